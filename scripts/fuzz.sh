#!/usr/bin/env bash
# fuzz.sh TARGET SECONDS [libFuzzer options...]: runs one fuzz target of fuzz/ under
# libFuzzer for SECONDS, starting from its committed corpus. New inputs go to
# build/fuzz/corpus/TARGET (not committed); crashes to build/fuzz/crashes/TARGET.
# Targets: network_folder work_files kvr_source msr_source settings_ini text_records
# itrf_param location_file table_file toll_tables link_speed_rows mif_points
# from_to_rows matrix_core point_records opt_site_cache road_work_files range_lines
# super_polygons
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: fuzz.sh TARGET SECONDS [libFuzzer options...]}
seconds=${2:?usage: fuzz.sh TARGET SECONDS [libFuzzer options...]}
shift 2
[ -d "$root/fuzz/corpus/$target" ] || { echo "no such target: $target" >&2; exit 2; }
bash "$root/scripts/setup.sh"
build="$root/build/fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVR_FUZZ=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)" --target "fuzz_$target"
mkdir -p "$build/corpus/$target" "$build/crashes/$target"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build/crashes/$target"
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
     -artifact_prefix="$build/crashes/$target/" "$@" "$build/corpus/$target" "$root/fuzz/corpus/$target"
