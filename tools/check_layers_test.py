#!/usr/bin/env python3
"""The layer check on small trees: each case is one file with one include, or
one file of code held to the house rules."""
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

# (file, its code, passes): each forbidden form once, then the places and forms allowed
RULE_CASES = [
    ("hostapi/a.cpp", '#include "WEQ40.h"\n', False),
    ("roadnet/a.cpp", "void F(HWND h) { WEQ_CenterOnParent(h); }\n", False),
    ("analyses/a.cpp", "void F() { std::thread t(Run); t.join(); }\n", False),
    ("tables/a.cpp", "std::vector<std::jthread> team;\n", False),
    ("hostapi/a.cpp", "void F() { pthread_create(&t, nullptr, Run, nullptr); }\n", False),
    ("hostapi/a.cpp", "void F() { ::sigaction(SIGBUS, &handler, nullptr); }\n", False),
    ("roadnet/a.cpp", "void F() { std::signal(SIGPIPE, SIG_IGN); }\n", False),
    ("roadnet/a.cpp", "thread_local std::vector<uint8_t> seen;\n", False),
    ("platform/a.cpp", "void F() { static thread_local QueueGuard guard{me}; }\n", False),
    ("utility/a.cpp", "void F() { std::thread(Run).detach(); }\n", False),  # utility/ has one place for it
    ("roadnet/a.cpp", "int n = 1'000;\nthread_local std::string s;\n", False),  # a digit separator hides nothing
    ("roadnet/a.h", "struct Row { std::string s; };\nstatic_assert(std::is_trivially_destructible_v<Hint>);\n"
                    "thread_local Row t_row;\n", False),  # the assertion must name the object's type
    ("roadnet/a.h", "struct MEMO { std::string s; };\nthread_local MEMO t_memo;\n", False),  # not a typedef
    ("utility/a.cpp", '#include "WEQ40.h"\nchar *F(char *t) { return WEQ_InsertDigitComma(t, 8); }\n', True),
    ("roadnet/a_test.cpp", '#include "WEQ40.h"\nvoid F() { WEQ_X(); std::thread t; ::sigaction(1, 0, 0); '
                           "thread_local std::string s; }\n", True),  # tests may do all of it
    ("testing/a.cpp", '#include "WEQ40.h"\nvoid F() { WEQ_X(); std::thread t; }\n', True),
    ("fuzz/a.cpp", '#include "WEQ40.h"\nvoid F() { WEQ_X(); }\n', True),
    ("bench/a.cpp", '#include "WEQ40.h"\nvoid F() { WEQ_X(); }\n', True),
    ("examples/a.c", '#include "WEQ40.h"\nint main(void) { return WEQ_X(); }\n', True),
    ("utility/worker_team.cpp", "void F() { std::thread t(Run); t.join(); }\n", True),
    ("platform/thread.cpp", "void F() { std::thread(Run).detach(); }\n", True),
    ("platform/process.cpp", "void F() { signal(SIGPIPE, SIG_DFL); }\n", True),
    ("platform/process.cpp", "void F() { std::thread(Reap).detach(); }\n", False),  # no thread waits for a child
    ("platform/a.cpp", "unsigned F() { return std::thread::hardware_concurrency(); }\n", True),
    ("roadnet/a.cpp", "// WEQ_CenterOnParent(h), std::thread, thread_local std::string\n"
                      "/* sigaction(SIGBUS, ...) */ const char *k = \"WEQ_X(\"; char q = '\\'';\n"
                      "void F(Event &e) { e.signal(); }\n", True),
    ("platform/a.cpp", "thread_local DWORD tid = 0;\nthread_local LPOFNHOOKPROC t_hook = nullptr;\n"
                       "static thread_local const Node *t_last = nullptr;\nthread_local unsigned long t_n;\n"
                       "thread_local uint64_t t_drops;\nthread_local char t_text[64];\n", True),
    ("roadnet/a.cpp", "struct Recent { const int *at = nullptr; };\n"
                      "static_assert(std::is_trivially_destructible_v<Recent>);\nthread_local Recent t_recent;\n",
     True),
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

    def test_house_rules(self):
        for source, code, passes in RULE_CASES:
            with self.subTest(source=source, code=code), tempfile.TemporaryDirectory() as root:
                path = pathlib.Path(root) / source
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(code)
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
