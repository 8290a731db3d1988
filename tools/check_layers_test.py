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
                run = subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True)
                self.assertEqual(run.returncode == 0, passes, run.stderr)


if __name__ == "__main__":
    unittest.main()
