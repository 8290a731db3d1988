#!/usr/bin/env bash
# Builds and runs every test twice: a plain build, then one with AddressSanitizer
# and UndefinedBehaviorSanitizer; then the threaded dialog tests of the utility
# library (the progress protocol), of the headless UI and of the host dialogs
# (driven from a second thread), and the table makes (worker threads, two makes at
# once) and the traced traffic-rule sums read by several threads under
# ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/build.sh" "$root/build/plain"
(cd "$root/build/plain" && ctest --output-on-failure -j "$jobs")

bash "$root/scripts/build.sh" "$root/build/sanitize" -DKVR_SANITIZE=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# LeakSanitizer's exit-time tracer sometimes dies by itself under load ("Tracer
# caught signal 11"), after a test has passed: failed tests get one more run, so
# only a failure that comes again fails the job.
(cd "$root/build/sanitize" && { ctest --output-on-failure -j "$jobs" || {
    echo "Running the failed tests once more"; ctest --rerun-failed --output-on-failure; }; })

cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVR_TSAN=ON >/dev/null
cmake --build "$root/build/tsan" -j "$jobs" --target utility_tests tables_tests platform_tests host_dialog_tests roadnet_tests host_api_tests
(cd "$root/build/tsan" && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j "$jobs" \
    -R '^(ProgressTest|ExProgressTest|MessageBoxTest|MemoryView|BatchReads|FileViews|OpeningTest|TableMake|TableHierarchy|TableHierarchyMake|UiListView|AboutBoxes|PointDialog|QobExports|TrfRouteSums|DerivedBlocksTest|HostRanges)\.')
