#!/usr/bin/env python3
"""Export tables of the five libraries.

A table (exports/<LIB>.tsv) has one row per exported function:
    ordinal <TAB> name <TAB> result type <TAB> C argument list [<TAB> flags]
Lines starting with '#' and blank lines are ignored. The flag 'bound' marks a
KVRLIB40 export that KVRDIS40 imports by ordinal.

  generate --table T --out DIR   writes DIR/exports/<LIB>.map, <LIB>.def and
                                 DIR/include/<LIB>.h
  check --lib SO --table T [--bound-table T2] [--needed LIB ...]
                                 checks a built library against its table
"""
import argparse
import os
import subprocess
import sys

# Functions of KVRLIB40 that KVRDIS40 imports, per family of the default-object API.
BOUND_FAMILIES = {"ADMN": 35, "DDIJ": 60, "TOLL": 8}


class Entry:
    def __init__(self, ordinal, name, result, args, flags):
        self.ordinal, self.name, self.result, self.args, self.flags = ordinal, name, result, args, flags


def read_table(path):
    entries, names, ordinals = [], set(), set()
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            cols = line.split("\t")
            if len(cols) < 4:
                sys.exit(f"{path}:{lineno}: expected ordinal, name, result, arguments")
            ordinal = int(cols[0])
            name = cols[1].strip()
            flags = set(cols[4].split(",")) if len(cols) > 4 and cols[4].strip() else set()
            if name in names:
                sys.exit(f"{path}:{lineno}: {name} listed twice")
            if ordinal in ordinals:
                sys.exit(f"{path}:{lineno}: ordinal {ordinal} used twice")
            names.add(name)
            ordinals.add(ordinal)
            entries.append(Entry(ordinal, name, cols[2].strip(), cols[3].strip(), flags))
    return entries


def lib_name(table):
    return os.path.splitext(os.path.basename(table))[0]


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def generate(table, out):
    lib = lib_name(table)
    entries = read_table(table)
    names = "".join(f"    {e.name};\n" for e in entries)
    write_if_changed(f"{out}/exports/{lib}.map", "{\n  global:\n" + names + "  local:\n    *;\n};\n")
    deflines = "".join(f"    {e.name} @{e.ordinal}\n" for e in sorted(entries, key=lambda e: e.ordinal))
    write_if_changed(f"{out}/exports/{lib}.def", f"LIBRARY {lib}\nEXPORTS\n" + deflines)
    guard = f"{lib.upper()}_H"
    decls = "".join(f"KVR_API {e.result} {e.name}({e.args}); /* @{e.ordinal} */\n" for e in entries)
    header = (f"/* Exports of {lib}. Generated from exports/{lib}.tsv; do not edit. */\n"
              f"#ifndef {guard}\n#define {guard}\n\n#include \"kvr_types.h\"\n\n"
              "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n" + decls +
              "\n#ifdef __cplusplus\n}\n#endif\n\n" + f"#endif /* {guard} */\n")
    write_if_changed(f"{out}/include/{lib}.h", header)


def dynamic_symbols(so, defined):
    flag = "--defined-only" if defined else "--undefined-only"
    out = subprocess.run(["nm", "-D", flag, so], check=True, capture_output=True, text=True).stdout
    syms = set()
    for line in out.splitlines():
        parts = line.split()
        if not parts:
            continue
        name = parts[-1].split("@")[0]
        syms.add(name)
    return syms


def needed(so):
    out = subprocess.run(["readelf", "-d", so], check=True, capture_output=True, text=True).stdout
    libs = []
    for line in out.splitlines():
        if "(NEEDED)" in line:
            libs.append(line.split("[", 1)[1].split("]", 1)[0])
    return libs


def check(args):
    lib = lib_name(args.table)
    table = read_table(args.table)
    names = {e.name for e in table}
    failures = []
    defined = dynamic_symbols(args.lib, True)
    # Symbols that every shared object carries and no table lists.
    defined -= {"_init", "_fini", "_edata", "_end", "__bss_start"}
    for sym in sorted(defined - names):
        failures.append(f"{lib}: exports {sym}, which is not in its table")
    if args.bound_table:
        bound = {e.name for e in read_table(args.bound_table) if "bound" in e.flags}
        provider = {e.name for e in read_table(args.bound_table)}
        # The bound set is the binary interface between the two libraries: 103
        # functions of the default-object API, by family.
        families = {f: sum(1 for n in bound if n.startswith(f"KVR_{f}_")) for f in BOUND_FAMILIES}
        if families != BOUND_FAMILIES or len(bound) != sum(BOUND_FAMILIES.values()):
            failures.append(f"{lib}: bound imports {len(bound)} {families}, "
                            f"expected {sum(BOUND_FAMILIES.values())} {BOUND_FAMILIES}")
        for sym in sorted(dynamic_symbols(args.lib, False) & provider):
            if sym not in bound:
                failures.append(f"{lib}: imports {sym}, which is not one of the bound imports")
    deliverables = {"KVRLIB40.so", "KVRDIS40.so", "KVRCMP40.so", "WEQ40.so", "Isogon32.so"}
    got = {os.path.basename(n) for n in needed(args.lib)} & deliverables
    want = set(args.needed or [])
    if got != want:
        failures.append(f"{lib}: needs {sorted(got)} of the suite, expected {sorted(want)}")
    built = len(names & defined)
    print(f"{lib}: {built} of {len(names)} table entries built")
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="cmd", required=True)
    g = sub.add_parser("generate")
    g.add_argument("--table", required=True)
    g.add_argument("--out", required=True)
    c = sub.add_parser("check")
    c.add_argument("--lib", required=True)
    c.add_argument("--table", required=True)
    c.add_argument("--bound-table")
    c.add_argument("--needed", nargs="*")
    a = ap.parse_args()
    if a.cmd == "generate":
        generate(a.table, a.out)
        return 0
    return check(a)


if __name__ == "__main__":
    sys.exit(main())
