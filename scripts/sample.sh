#!/usr/bin/env bash
# Builds the five libraries and the sample host (no tests, no benchmarks), then
# runs the host on the bundled sample data: it builds the sample road network from
# its KVR source files, loads it and prints routes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build/plain"
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j "$(nproc)" --target sample_host
work="$dir/sample_network"
rm -rf "$work"
cp -r "$root/examples/sample_network" "$work"
"$dir/lib/sample_host" "$work"
