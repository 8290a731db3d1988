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
        if name == "include":
            continue
        for path in sorted(sources):
            rel = path.relative_to(root).as_posix()
            if path.suffix in (".c", ".cpp") and path.name not in names and \
                    not any(p.match(path.name) for p in patterns):
                failures.append(f"{rel}: named in no CMakeLists.txt, never built")
            source_folder = "testing" if is_test(path) else name
            text = path.read_text(encoding="utf-8", errors="replace")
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
                if not may_include(source_folder, rel, target_folder, target):
                    failures.append(f"{rel}:{number}: {name} may not include {target} (up the layer order)")
    for line in failures:
        print(line, file=sys.stderr)
    if failures:
        print(f"{len(failures)} failure(s)", file=sys.stderr)
        return 1
    print(f"{checked} includes follow the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
