#!/bin/sh
# installed_host_test.sh CMAKE BUILD SOURCE CC PYTHON LIBDIR INCLUDEDIR
# The suite as a host gets it: the build folder BUILD installed into a fresh
# temporary prefix, examples/installed_host.c compiled against that copy through
# pkg-config, the sample network built by the installed KVRCMP40.so and a route
# printed by the host. The host finds KVRDIS40.so by its run path only, and
# KVRLIB40.so through the installed KVRDIS40.so. Everything written, settings
# included, stays in the temporary folder, which goes at the end.
set -eu
cmake=$1 build=$2 source=$3 cc=$4 python=$5 libdir=$6 includedir=$7

# The host of the README is the one compiled here.
"$python" - "$source/examples/installed_host.c" "$source/README.md" <<'PY'
import sys
host, readme = (open(p, encoding="utf-8").read() for p in sys.argv[1:])
shown = "".join("    " + line if line.strip() else line for line in host.splitlines(True))
if shown not in readme:
    sys.exit("README.md does not show examples/installed_host.c as it is")
PY

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" WEQ_COMMON_APPDATA="$work/home/common"
unset LD_LIBRARY_PATH
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

# Only the five libraries, their headers and their pkg-config files.
expected=""
for lib in Isogon32 KVRCMP40 KVRDIS40 KVRLIB40 WEQ40; do expected="$expected ./$includedir/$lib.h"; done
expected="$expected ./$includedir/kvr_types.h"
for lib in Isogon32 KVRCMP40 KVRDIS40 KVRLIB40 WEQ40; do expected="$expected ./$libdir/$lib.so"; done
for lib in Isogon32 KVRCMP40 KVRDIS40 KVRLIB40 WEQ40; do expected="$expected ./$libdir/pkgconfig/$lib.pc"; done
installed=$(cd "$prefix" && find . -type f | LC_ALL=C sort | while read -r f; do printf ' %s' "$f"; done)
if [ "$installed" != "$expected" ]; then
  echo "installed:$installed"
  echo "expected: $expected"
  exit 1
fi

export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
"$cc" -o "$work/host" "$source/examples/installed_host.c" $(pkg-config --cflags --libs KVRDIS40) -Wl,-rpath,"$prefix/$libdir"
if ! ldd "$work/host" | grep -q "KVRLIB40.so => $prefix/$libdir/KVRLIB40.so"; then
  echo "the installed KVRDIS40.so does not find the KVRLIB40.so beside it:"
  ldd "$work/host"
  exit 1
fi

cp -r "$source/examples/sample_network" "$work/sample"
cd "$work/sample"
mkdir network
"$python" -c 'import ctypes, sys; sys.exit(ctypes.CDLL(sys.argv[1]).KVR_CMP_BuildRoadNetworksEx(None, b"kvrbuild.ini") != 1)' \
  "$prefix/$libdir/KVRCMP40.so" || { echo "the installed KVRCMP40.so did not build the sample network"; exit 1; }

# From the first road point to the middle one of the sample; a code is the
# prefecture followed by a twelve-digit id.
set -- $(sed -n "$(( $(wc -l < nodes.csv) / 2 + 1 ))p" nodes.csv |
         awk -F, '{ print substr($1, 1, length($1) - 12), substr($1, length($1) - 11) + 0 }')
route=$("$work/host" network 1 1 "$1" "$2") || { echo "the host found no route from 1 1 to $1 $2"; exit 1; }
echo "$route"
# A positive distance and time, at a road speed.
echo "$route" | awk '$2 == "m," && $4 == "s" && $1 > 0 && $3 > 0 && $1 / $3 * 3.6 >= 5 && $1 / $3 * 3.6 <= 150 { ok = 1 } END { exit !ok }' ||
  { echo "not a plausible route"; exit 1; }
