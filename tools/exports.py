#!/usr/bin/env python3
"""Export tables of the five libraries.

A table (exports/<LIB>.tsv) has one row per exported function:
    ordinal <TAB> name <TAB> result type <TAB> C argument list [<TAB> flags]
Lines starting with '#' and blank lines are ignored. The flag 'bound' marks a
KVRLIB40 export that KVRDIS40 imports by ordinal.

  generate --table T --out DIR   writes DIR/exports/<LIB>.map, <LIB>.def and
                                 DIR/include/<LIB>.h
  check --lib SO --table T [--bound-table T2] [--needed LIB ...]
        [--frozen F] [--all-defined | --pending P]
                                 checks a built library against its table
  stubdll --table T --def D --work DIR
                                 links the module-definition file into a stub
                                 Windows library with the mingw-w64 binutils and
                                 checks the ordinals and names of its export table

The default-object API of KVRLIB40 (KVR_*) is made of twins of the object
functions (KVR50_*): a twin has its function's result and its arguments less the
object. `generate` writes the pairs to DIR/exports/<LIB>.twins (KVR_ name, KVR50_
name, kind) for the tests that call both; `check` compares their signatures.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

# Functions of KVRLIB40 that KVRDIS40 imports, per family of the default-object API.
BOUND_FAMILIES = {"ADMN": 35, "DDIJ": 60, "TOLL": 8}


# Default-object rows whose object function has another family or verb.
TWIN_OVERRIDES = {
    "KVR_ADMN_IsFareExist": "KVR50_TOLL_IsFareExist",
    "KVR_ADMN_GetInternalLocCode": "KVR50_SDIJ_GetInternalLocCode",
    "KVR_ADMN_GetNodeWithinRange": "KVR50_DDIJ_GetNodeWithinRange",
}
# Default-object rows of their own although an object function has their name.
OWN_ROWS = {"KVR_TOLL_FareOpen", "KVR_TOLL_FareClose", "KVR_SDIJ_GetTableRouteXY", "KVR_SDIJ_GetTableRouteXYTrf"}
# Rows whose first argument is the host's fare handle, ignored: the default object
# takes its place.
HANDLE_ROWS = {"KVR_TOLL_GetFirstFare", "KVR_TOLL_GetNextFare", "KVR_TOLL_GetTotalFare", "KVR_TOLL_GetFirstFareLK",
               "KVR_TOLL_FareCloseLK", "KVR_TOLL_GetFareAtOnce"}
FARE_HANDLE = "FareState *"
OBJECT = "LibObject *"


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


def param_types(args):
    """The argument types of a C argument list, names dropped; [] for void."""
    if args.strip() == "void":
        return []
    types = []
    for param in args.split(","):
        param = param.strip()
        match = re.match(r"^(.*?[\s*])([A-Za-z_]\w*)$", param)
        types.append(re.sub(r"\s+", " ", (match.group(1) if match else param).strip()).replace(" *", " *"))
    return types


def twin_rows(entries):
    """(KVR_ entry, KVR50_ entry, kind) for every twin row of a table; kind is
    'plain' (object first), 'handle' (fare handle in place of the object) or
    'noobj' (the object function takes no object either)."""
    by_name = {e.name: e for e in entries}
    rows = []
    for e in entries:
        if not e.name.startswith("KVR_") or e.name in OWN_ROWS:
            continue
        twin = by_name.get(TWIN_OVERRIDES.get(e.name, "KVR50_" + e.name[len("KVR_"):]))
        if twin is None:
            continue
        takes_object = param_types(twin.args)[:1] == [OBJECT]
        kind = "handle" if e.name in HANDLE_ROWS else ("plain" if takes_object else "noobj")
        rows.append((e, twin, kind))
    return rows


def signature_failures(entries):
    """A twin row must have its object function's result and arguments less the
    object (the handle rows the fare handle in the object's place)."""
    failures = []
    for e, twin, kind in twin_rows(entries):
        want = param_types(twin.args)
        if kind in ("plain", "handle"):
            if want[:1] != [OBJECT]:
                failures.append(f"{e.name}: its twin {twin.name} does not take the object first")
                continue
            want = want[1:]
        if kind == "handle":
            want = [FARE_HANDLE] + want
        got = param_types(e.args)
        if e.result != twin.result or got != want:
            failures.append(f"{e.name}: {e.result}({', '.join(got) or 'void'}) differs from its twin "
                            f"{twin.name}: {twin.result}({', '.join(want) or 'void'}) less the object")
    return failures


def read_frozen(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.strip() and not line.startswith("#"):
                cols = line.split("\t")
                rows.append((int(cols[0]), cols[1], cols[2] if len(cols) > 2 else ""))
    return rows


def frozen_failures(entries, frozen_path):
    """The fixed (ordinal, name, bound) rows of the default-object API equal the
    frozen list, and the table's ordinals run from 1 without a gap."""
    failures = []
    got = sorted((e.ordinal, e.name, "bound" if "bound" in e.flags else "") for e in entries
                 if e.name.startswith("KVR_"))
    want = sorted(read_frozen(frozen_path))
    for row in sorted(set(want) - set(got)):
        failures.append(f"fixed row {row} is not in the table as frozen")
    for row in sorted(set(got) - set(want)):
        failures.append(f"table row {row} is not one of the frozen rows")
    ordinals = sorted(e.ordinal for e in entries)
    if ordinals != list(range(1, len(entries) + 1)):
        failures.append(f"ordinals are not 1 to {len(entries)} without a gap")
    return failures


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
    twins = twin_rows(entries)
    if twins:
        write_if_changed(f"{out}/exports/{lib}.twins",
                         "".join(f"{e.name}\t{t.name}\t{kind}\n" for e, t, kind in twins))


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
    failures += signature_failures(table)
    if args.frozen:
        failures += frozen_failures(table, args.frozen)
    if args.all_defined or args.pending:
        # Every row is defined, except those still listed as pending.
        pending = set()
        if args.pending:
            with open(args.pending, encoding="utf-8") as f:
                pending = {line.strip() for line in f if line.strip() and not line.startswith("#")}
        for name in sorted(names - defined - pending):
            failures.append(f"{lib}: {name} is in its table but not defined")
        for name in sorted(pending & defined):
            print(f"{lib}: {name} is defined now; drop it from {os.path.basename(args.pending)}")
    built = len(names & defined)
    print(f"{lib}: {built} of {len(names)} table entries built")
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


def stub_dll(args):
    """Links the module-definition file into a stub DLL (one `ret` per name) and
    compares the DLL's export table with the table's ordinals and names."""
    tools = {t: shutil.which(f"x86_64-w64-mingw32-{t}") for t in ("as", "ld", "objdump")}
    if not all(tools.values()):
        print("skipped: the mingw-w64 binutils (x86_64-w64-mingw32-as, -ld, -objdump; Debian package "
              "binutils-mingw-w64-x86-64) are not installed")
        return 77
    lib = lib_name(args.table)
    want = {(e.ordinal, e.name) for e in read_table(args.table)}
    os.makedirs(args.work, exist_ok=True)
    asm, obj, dll = (os.path.join(args.work, f"{lib}.{ext}") for ext in ("s", "o", "dll"))
    with open(asm, "w", encoding="utf-8") as f:
        f.write("\t.text\n" + "".join(f"\t.globl {name}\n{name}:\n\tret\n" for _, name in sorted(want)))
    subprocess.run([tools["as"], asm, "-o", obj], check=True)
    subprocess.run([tools["ld"], "-shared", "-o", dll, obj, args.defs], check=True)
    dump = subprocess.run([tools["objdump"], "-p", dll], check=True, capture_output=True, text=True).stdout
    base = int(re.search(r"Ordinal Base\s+(\d+)", dump).group(1))
    table = dump.split("[Ordinal/Name Pointer] Table", 1)[1]
    got = {(int(m.group(1)) + base, m.group(2)) for m in re.finditer(r"^\s*\[\s*(\d+)\]\s+(\S+)\s*$", table, re.M)}
    failures = [f"{lib}.dll exports {row}, not in the table" for row in sorted(got - want)]
    failures += [f"{lib}.dll lacks {row} of the table" for row in sorted(want - got)]
    print(f"{lib}.dll: {len(got)} exports by ordinal")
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
    c.add_argument("--frozen", help="frozen (ordinal, name, bound) rows of the default-object API")
    c.add_argument("--all-defined", action="store_true", help="every row of the table must be defined")
    c.add_argument("--pending", help="rows allowed to be missing still; every other row must be defined")
    d = sub.add_parser("stubdll")
    d.add_argument("--table", required=True)
    d.add_argument("--def", dest="defs", required=True)
    d.add_argument("--work", required=True)
    a = ap.parse_args()
    if a.cmd == "generate":
        generate(a.table, a.out)
        return 0
    if a.cmd == "stubdll":
        return stub_dll(a)
    return check(a)


if __name__ == "__main__":
    sys.exit(main())
