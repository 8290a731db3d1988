#!/usr/bin/env bash
# Builds the suite and runs the sample host on the bundled sample data.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh" "$root/build/plain"
"$root/build/plain/lib/sample_host"
