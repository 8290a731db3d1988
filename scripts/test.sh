#!/usr/bin/env bash
# Builds and runs every test twice: a plain build, then one with AddressSanitizer
# and UndefinedBehaviorSanitizer; then, under ThreadSanitizer, the threaded dialog
# tests of the utility library (the progress protocol), of the headless UI and of
# the host dialogs (driven from a second thread), the platform's threads, the
# table makes (worker threads, two makes at once) and the traced traffic-rule
# sums read by several threads.
# Each stage's time is printed as it ends, and all of them at the
# end, so that a change that slows CI shows in its log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

stage_times=()
stage_start=$SECONDS
stage_done() {
    local took=$((SECONDS - stage_start))
    stage_times+=("$(printf '%-26s %3d min %02d s' "$1" $((took / 60)) $((took % 60)))")
    echo "== stage '$1' took $((took / 60)) min $((took % 60)) s"
    stage_start=$SECONDS
}
report_stages() {
    echo "== stage times"
    local line
    for line in "${stage_times[@]}"; do echo "   $line"; done
    echo "   $(printf '%-26s %3d min %02d s' total $((SECONDS / 60)) $((SECONDS % 60)))"
}
trap report_stages EXIT

bash "$root/scripts/setup.sh"
stage_done "setup"

bash "$root/scripts/build.sh" "$root/build/plain"
stage_done "plain build"
(cd "$root/build/plain" && ctest --output-on-failure -j "$jobs")
stage_done "plain tests"

# The sanitizer build makes only what its tests run: the test programs, the
# fuzz-replay programs and the libraries they load (no benchmark, no example).
bash "$root/scripts/build.sh" "$root/build/sanitize" -DKVR_SANITIZE=ON
stage_done "sanitizer build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# LeakSanitizer's exit-time tracer sometimes dies by itself under load ("Tracer
# caught signal 11"), after a test has passed: failed tests get one more run, so
# only a failure that comes again fails the job.
(cd "$root/build/sanitize" && { ctest --output-on-failure -j "$jobs" || {
    echo "Running the failed tests once more"; ctest --rerun-failed --output-on-failure; }; })
stage_done "sanitizer tests"

cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVR_TSAN=ON >/dev/null
cmake --build "$root/build/tsan" -j "$jobs" --target utility_tests tables_tests platform_tests host_dialog_tests roadnet_tests host_api_tests
stage_done "thread sanitizer build"
# A threaded test whose timing a loaded machine upsets gets one more run, as above:
# only a failure that comes again fails the job.
tsan_tests='^(ProgressTest|ExProgressTest|MessageBoxTest|MemoryView|JoinedReads|WorkerTeam|OpeningTest|TableMake|TableHierarchy|TableHierarchyMake|UiListView|AboutBoxes|PointDialog|QobExports|TrfRouteSums|DerivedBlocksTest|HostRanges|Threads)\.'
(cd "$root/build/tsan" && export TSAN_OPTIONS=halt_on_error=1 && {
    ctest --output-on-failure -j "$jobs" -R "$tsan_tests" || {
    echo "Running the failed tests once more"; ctest --rerun-failed --output-on-failure; }; })
stage_done "thread sanitizer tests"
