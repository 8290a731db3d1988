#!/usr/bin/env python3
"""The layer check on small trees: each case is one file with one include."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parent / "check_layers.py"

# (file, the include it holds, passes)
CASES = [
    ("roadnet/a.cpp", "formats/network_files.h", True),
    ("roadnet/a.cpp", "roadnet/b.h", True),
    ("roadnet/a.cpp", "builder/jobs.h", False),           # up: the old folder cycle
    ("formats/a.h", "roadnet/b.h", False),
    ("formats/a.h", "geometry/b.h", False),              # siblings of one rank
    ("utility/a.cpp", "platform/b.h", True),
    ("platform/a.cpp", "utility/b.h", False),
    ("roadnet/a.cpp", "KVRCMP40.h", False),              # a generated header counts as its library's folder
    ("builder/a.cpp", "KVRLIB40.h", True),
    ("hostapi/a.cpp", "roadnet/lib_object.h", True),
    ("polygon_maker/a.cpp", "hostapi/polygon_core.h", True),
    ("polygon_maker/a.cpp", "hostapi/other.h", False),
    ("polygon_maker/a.cpp", "roadnet/lib_object.h", False),
    ("hostapi/polygon_core.h", "roadnet/lib_object.h", False),  # the core stays as low as its users
    ("roadnet/a_test.cpp", "builder/jobs.h", True),      # tests belong to testing/
    ("roadnet/a.cpp", "testing/oracle.h", False),
    ("testing/a.cpp", "analyses/b.h", True),
    ("roadnet/a.cpp", "kvr_types.h", True),              # include/ is open to all
    ("roadnet/a.cpp", "nowhere/b.h", False),
    ("builder/a.cpp", "builder/gone.h", False),          # an include left behind by a move (no file made)
    ("newfolder/a.cpp", "platform/b.h", False),          # a folder with no place in the order
]


class LayerCheckTest(unittest.TestCase):
    def test_cases(self):
        for source, target, passes in CASES:
            with self.subTest(source=source, include=target), tempfile.TemporaryDirectory() as root:
                (pathlib.Path(root) / "include").mkdir()
                (pathlib.Path(root) / "include" / "kvr_types.h").write_text("")
                path = pathlib.Path(root) / source
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(f'#include <cstdint>\n#include "{target}"\n')
                if "/" in target and not target.endswith("/gone.h"):
                    (pathlib.Path(root) / target).parent.mkdir(parents=True, exist_ok=True)
                    (pathlib.Path(root) / target).touch()
                (path.parent / "CMakeLists.txt").write_text(f"add_library(x STATIC {path.name})\n")
                self.assertEqual(self.check(root) == 0, passes)

    def test_every_source_is_built(self):
        # (CMakeLists.txt of the folder, passes with roadnet/a.cpp and roadnet/b_test.cpp present)
        cases = [
            ("add_library(x STATIC a.cpp)\nadd_executable(t b_test.cpp)\n", True),
            ("add_library(x STATIC a.cpp)\n", False),          # a test left out of the lists
            ("foreach(n a b_test)\n  add_library(${n} STATIC ${n}.cpp)\nendforeach()\n", True),
        ]
        for lists, passes in cases:
            with self.subTest(lists=lists), tempfile.TemporaryDirectory() as root:
                folder = pathlib.Path(root) / "roadnet"
                folder.mkdir()
                (folder / "a.cpp").write_text("")
                (folder / "b_test.cpp").write_text("")
                (folder / "CMakeLists.txt").write_text(lists)
                self.assertEqual(self.check(root) == 0, passes)

    @staticmethod
    def check(root):
        return subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True).returncode


if __name__ == "__main__":
    unittest.main()
