#!/usr/bin/env bash
# Builds and runs every test twice: a plain build, then one with AddressSanitizer
# and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/build.sh" "$root/build/plain"
(cd "$root/build/plain" && ctest --output-on-failure -j "$jobs")

bash "$root/scripts/build.sh" "$root/build/sanitize" -DKVR_SANITIZE=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$root/build/sanitize" && ctest --output-on-failure -j "$jobs")
