#!/usr/bin/env python3
"""Digests of the files of a built calculation network, to prove that a change of
the code leaves the built network byte for byte as it was.

  network_digest.py write FOLDER MANIFEST   writes the digests of FOLDER's files
  network_digest.py check FOLDER MANIFEST   fails unless FOLDER matches MANIFEST

Every file of the folder counts, byte for byte, except the creation-time comment
that the builder writes into linkdef.dat. A file missing on either side fails.
"""
import hashlib
import pathlib
import sys

# linkdef.dat carries "; Created <date and time>"; nothing else in a network varies.
STAMPED = {"linkdef.dat": b"; Created "}


def digest(path: pathlib.Path) -> str:
    """Size and SHA-256 of the file's bytes, without the stamp line if it has one."""
    data = path.read_bytes()
    prefix = STAMPED.get(path.name.lower())
    if prefix is not None:
        lines = data.splitlines(keepends=True)
        data = b"".join(line for line in lines if not line.startswith(prefix))
    return f"{len(data)} {hashlib.sha256(data).hexdigest()}"


def digests(folder: pathlib.Path) -> dict:
    files = sorted(p for p in folder.iterdir() if p.is_file())
    return {p.name: digest(p) for p in files}


def read_manifest(path: pathlib.Path) -> dict:
    result = {}
    for line in path.read_text(encoding="ascii").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        name, size, sha = line.split()
        result[name] = f"{size} {sha}"
    return result


def main(argv) -> int:
    if len(argv) != 4 or argv[1] not in ("write", "check"):
        print(__doc__, file=sys.stderr)
        return 2
    folder, manifest = pathlib.Path(argv[2]), pathlib.Path(argv[3])
    if not folder.is_dir():
        print(f"no network folder: {folder}", file=sys.stderr)
        return 1
    found = digests(folder)
    if argv[1] == "write":
        lines = ["# file size sha256, of linkdef.dat without its creation-time line"]
        lines += [f"{name} {value}" for name, value in found.items()]
        manifest.write_text("\n".join(lines) + "\n", encoding="ascii")
        return 0
    expected = read_manifest(manifest)
    failures = []
    for name in sorted(set(expected) | set(found)):
        if name not in found:
            failures.append(f"{name}: missing from the built network")
        elif name not in expected:
            failures.append(f"{name}: not in {manifest.name}")
        elif found[name] != expected[name]:
            failures.append(f"{name}: differs (expected {expected[name]}, built {found[name]})")
    for line in failures:
        print(line, file=sys.stderr)
    if failures:
        return 1
    print(f"{len(found)} network files identical to {manifest.name}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
