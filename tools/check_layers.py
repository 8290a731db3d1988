#!/usr/bin/env python3
"""Fails on any #include that goes up the layer order of docs/architecture.md.

  check_layers.py [ROOT]

Layers, bottom to top (a folder may include its own files and those of the
folders below it, never a sibling of its own rank):

  platform -> utility -> formats, geometry -> roadnet -> builder -> tables
           -> hostapi -> analyses

polygon_maker may include platform, utility, geometry and the host API's polygon
core (hostapi/polygon_core.h, which itself may include only what polygon_maker
may). testing/, bench/, examples/, fuzz/ and every test beside the code
(*_test.cpp, *_test.c) may include anything.

The generated public headers count as the folder that defines their library:
WEQ40.h utility, KVRLIB40.h roadnet, KVRCMP40.h builder, KVRDIS40.h hostapi,
Isogon32.h polygon_maker. include/ (types shared by the public headers) is
open to all. An include that names none of these is a failure too, unless it is
a file beside the including one.

An include of a suite folder must name a file that exists. Every .c and .cpp
file must also be named in a CMakeLists.txt (source lists are
explicit, so a file left out would silently not be built, a test never run).

Product code (every folder but those that may include anything, and no test)
is also held to the house rules, read from its text with comments and literals
blanked out:

  - outside utility/ it neither includes WEQ40.h nor calls a WEQ_* function:
    code inside the suite calls the weq:: C++ forms, the exports are for hosts;
  - it starts threads (std::thread, std::jthread, pthread_create) and touches
    signal dispositions (sigaction, signal) only in the files PLACES names;
  - it keeps no thread_local object with a destructor. A thread_local of a
    scalar, a pointer or an all-capitals typedef (DWORD, HANDLE) passes; one of
    another type (or of a class the file defines) passes only when the file
    asserts std::is_trivially_destructible_v of that type.
"""
import pathlib
import re
import sys

RANK = {
    "platform": 0,
    "utility": 1,
    "formats": 2,
    "geometry": 2,
    "roadnet": 3,
    "builder": 4,
    "tables": 5,
    "hostapi": 6,
    "analyses": 7,
}
# Folders that may include anything.
TOP = {"testing", "bench", "examples", "fuzz"}
POLYGON_MAKER_MAY = {"platform", "utility", "geometry", "polygon_maker"}
POLYGON_CORE = {"hostapi/polygon_core.h"}
GENERATED = {
    "WEQ40.h": "utility",
    "KVRLIB40.h": "roadnet",
    "KVRCMP40.h": "builder",
    "KVRDIS40.h": "hostapi",
    "Isogon32.h": "polygon_maker",
}
# Folders that hold no C or C++ sources of a layer.
NOT_SOURCES = {"cmake", "docs", "exports", "scripts", "tools", "deliverables"}
SOURCE_SUFFIXES = {".c", ".cpp", ".h", ".hpp", ".inl"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')

# The only files of product code that may start threads or touch signal
# dispositions (docs/architecture.md points here): the worker team that spreads
# a call's work and joins it before the call returns, the stand-in's
# CreateThread, and process creation (the signals it resets in the child it
# spawns).
PLACES = {
    "thread": {"utility/worker_team.h", "utility/worker_team.cpp", "platform/thread.cpp"},
    "signal": {"platform/process.cpp"},
}
WEQ_CALL = re.compile(r"(?<![\w.])(?<!->)WEQ_\w+\s*\(")
THREAD = re.compile(r"\bstd::j?thread\b(?!\s*::)|(?<![\w.])(?<!->)pthread_create\s*\(")
SIGNAL = re.compile(r"(?<![\w.])(?<!->)(?:sigaction|signal)\s*\(")
THREAD_LOCAL = re.compile(r"\bthread_local\b([^;={(\[]*)")
QUALIFIERS = {"static", "const", "constexpr", "constinit", "volatile", "inline", "extern"}
SCALAR_WORDS = {"bool", "char", "signed", "unsigned", "short", "int", "long", "float", "double", "wchar_t",
                "char8_t", "char16_t", "char32_t"}
SCALAR = re.compile(r"(?:std::)?(?:u?int(?:_fast|_least)?(?:8|16|32|64)_t|u?intptr_t|u?intmax_t|s?size_t|ptrdiff_t)")
ALL_CAPITALS = re.compile(r"[A-Z][A-Z0-9_]+")


def blank_comments_and_literals(text: str) -> str:
    """The text with comments, string and character literals blanked (lines kept)."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
        elif c == 'R' and text.startswith('R"', i) and not (i and (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.compile(r'R"([^()\\ ]{0,16})\(').match(text, i)
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', m.end())
            end = n if end < 0 else end + len(m.group(1)) + 2
        elif c in "\"'":
            word = re.search(r"\w*$", text[max(0, i - 64):i]).group(0)
            if c == "'" and word[:1].isdigit():  # a digit separator: 1'000
                out.append(c)
                i += 1
                continue
            end = i + 1
            while end < n and text[end] != c and text[end] != "\n":
                end += 2 if text[end] == "\\" else 1
            end = min(end + 1, n)
        else:
            out.append(c)
            i += 1
            continue
        out.append(re.sub(r"[^\n]", " ", text[i:end]))
        i = end
    return "".join(out)


def thread_local_with_destructor(declared: str, code: str) -> bool:
    """Whether `thread_local <declared>` may have a destructor (see the module note)."""
    words = declared.split()
    while words and words[0] in QUALIFIERS:
        words.pop(0)
    kind = " ".join(w for w in words[:-1] if w not in QUALIFIERS)  # less the object's name
    if kind.endswith("*") or (words and words[-1].startswith("*")):
        return False
    if kind and (all(w in SCALAR_WORDS for w in kind.split()) or SCALAR.fullmatch(kind)):
        return False
    if ALL_CAPITALS.fullmatch(kind) and not re.search(r"\b(?:struct|class|union)\s+" + kind + r"\b", code):
        return False  # a typedef of the platform's (a class of the file's own must assert)
    asserted = re.compile(r"std::is_trivially_destructible(?:_v\s*<\s*" + re.escape(kind) +
                          r"\s*>|\s*<\s*" + re.escape(kind) + r"\s*>\s*::\s*value)")
    return not (kind and asserted.search(code))


def house_rules(rel: str, folder: str, text: str):
    """(line, rule, message) for each break of the house rules in product code."""
    code = blank_comments_and_literals(text)
    found = []

    def line_of(offset):
        return code.count("\n", 0, offset) + 1

    if folder != "utility":
        for m in WEQ_CALL.finditer(code):
            found.append((line_of(m.start()), "weq", f"{m.group(0).rstrip('( ')} called outside utility/ "
                          "(call its weq:: form)"))
    for rule, pattern in (("thread", THREAD), ("signal", SIGNAL)):
        if rel in PLACES[rule]:
            continue
        for m in pattern.finditer(code):
            found.append((line_of(m.start()), rule, f"{m.group(0).rstrip('( ')} outside the files "
                          f"PLACES[\"{rule}\"] of tools/check_layers.py names"))
    for m in THREAD_LOCAL.finditer(code):
        if thread_local_with_destructor(m.group(1), code):
            found.append((line_of(m.start()), "thread_local", f"thread_local {' '.join(m.group(1).split())}: "
                          "a per-thread object whose type may have a destructor (assert "
                          "std::is_trivially_destructible_v of a type that has none)"))
    return found


def is_build_tree(folder: pathlib.Path) -> bool:
    """A build folder (build/, build-*/ or any folder CMake configured)."""
    return folder.name == "build" or folder.name.startswith("build-") or any(folder.glob("*/CMakeCache.txt")) \
        or (folder / "CMakeCache.txt").exists()


def is_test(path: pathlib.Path) -> bool:
    return path.stem.endswith("_test")


def may_include(source_folder: str, source_rel: str, target_folder: str, target_rel: str) -> bool:
    if source_folder in TOP:
        return True
    if source_folder == "polygon_maker" or source_rel in POLYGON_CORE:
        return target_folder in POLYGON_MAKER_MAY or target_rel in POLYGON_CORE
    if target_folder == source_folder:
        return True
    if target_folder == "polygon_maker":
        return False
    return RANK[target_folder] < RANK[source_folder]


def listed_names(root: pathlib.Path):
    """Words of every CMakeLists.txt; a word with ${...} becomes a pattern."""
    names, patterns = set(), []
    for lists in root.rglob("CMakeLists.txt"):
        if is_build_tree(root / lists.relative_to(root).parts[0]):
            continue
        for word in re.findall(r"[\w./${}-]+\.c(?:pp)?\b", lists.read_text(encoding="utf-8")):
            base = word.rsplit("/", 1)[-1]
            if "${" in base:
                patterns.append(re.compile(re.sub(r"\\\$\\\{[^}]*\\\}", ".+", re.escape(base)) + "$"))
            else:
                names.add(base)
    return names, patterns


def main(argv) -> int:
    root = pathlib.Path(argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    known = set(RANK) | TOP | {"polygon_maker", "include"}
    names, patterns = listed_names(root)
    failures = []
    checked = 0
    for folder in sorted(p for p in root.iterdir() if p.is_dir() and not p.name.startswith(".")):
        name = folder.name
        if name in NOT_SOURCES or is_build_tree(folder):
            continue
        sources = [p for p in folder.rglob("*") if p.suffix in SOURCE_SUFFIXES and p.is_file()]
        if not sources:
            continue
        if name not in known:
            failures.append(f"{name}/: a folder of sources with no place in the layer order "
                            "(add it to tools/check_layers.py and docs/architecture.md)")
            continue
        for path in sorted(sources):
            rel = path.relative_to(root).as_posix()
            if path.suffix in (".c", ".cpp") and path.name not in names and \
                    not any(p.match(path.name) for p in patterns):
                failures.append(f"{rel}: named in no CMakeLists.txt, never built")
            source_folder = "testing" if is_test(path) else name
            text = path.read_text(encoding="utf-8", errors="replace")
            if source_folder not in TOP:
                for number, rule, message in house_rules(rel, name, text):
                    failures.append(f"{rel}:{number}: {message}")
            if name == "include":
                continue
            for number, line in enumerate(text.splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                checked += 1
                target = m.group(1)
                first = target.split("/", 1)[0]
                if "/" in target and first in known:
                    target_folder = first
                    if not (root / target).is_file():
                        failures.append(f"{rel}:{number}: #include \"{target}\": no such file")
                        continue
                elif target in GENERATED:
                    target_folder = GENERATED[target]
                elif "/" not in target and (root / "include" / target).is_file():
                    continue
                elif (path.parent / target).is_file():
                    continue  # a file beside this one
                elif line.lstrip().startswith("#include <") or "/" not in target and "." not in target:
                    continue  # a system or third-party header
                else:
                    failures.append(f"{rel}:{number}: #include \"{target}\" names no folder of the suite")
                    continue
                if target_folder == "include":
                    continue
                if target == "WEQ40.h" and source_folder not in TOP | {"utility"}:
                    failures.append(f"{rel}:{number}: {name} may not include WEQ40.h (code outside utility/ "
                                    "calls the weq:: forms of its header)")
                    continue
                if not may_include(source_folder, rel, target_folder, target):
                    failures.append(f"{rel}:{number}: {name} may not include {target} (up the layer order)")
    for line in failures:
        print(line, file=sys.stderr)
    if failures:
        print(f"{len(failures)} failure(s)", file=sys.stderr)
        return 1
    print(f"{checked} includes follow the layer order; product code keeps the house rules")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
