#!/usr/bin/env bash
# Builds the suite, then runs the sample host on the bundled sample data: it builds
# the sample road network from its KVR source files, loads it and prints routes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh" "$root/build/plain"
work="$root/build/plain/sample_network"
rm -rf "$work"
cp -r "$root/examples/sample_network" "$work"
"$root/build/plain/lib/sample_host" "$work"
