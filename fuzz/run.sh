#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build one after the other.
#   fuzz/run.sh <build directory> <seconds per target> [target ...]
# The build is configured with
#   CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DLYR_CORR_BUILD_FUZZ=ON -DLYR_CORR_BUILD_TESTS=OFF
# Seeds come from fuzz_make_seeds (into <build>/fuzz-corpus/seeds); each target first replays
# its seeds and its corpus (<build>/fuzz-corpus/<target>, kept between runs), then fuzzes for
# the given time. Crashing inputs are written to <build>/fuzz-corpus/crashes. The exit status
# is that of the first target that failed.
set -euo pipefail
build=${1:?usage: fuzz/run.sh <build directory> <seconds per target> [target ...]}
seconds=${2:?usage: fuzz/run.sh <build directory> <seconds per target> [target ...]}
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_open_db fuzz_open_gz_db fuzz_streams)
corpus=$build/fuzz-corpus
mkdir -p "$corpus/crashes"
if [ ! -d "$corpus/seeds" ]; then
  "$build/bin/fuzz_make_seeds" "$corpus/seeds"
fi
seeds_of() {
  case $1 in
    fuzz_open_db) echo "$corpus/seeds/open_db" ;;
    fuzz_open_gz_db) echo "$corpus/seeds/open_gz_db" ;;
    fuzz_streams) echo "$corpus/seeds/streams" ;;
  esac
}
status=0
for target in "${targets[@]}"; do
  mkdir -p "$corpus/$target"
  log=$corpus/$target.log
  # Every sanitizer report stops the run, leaks included.
  set +e
  "$build/bin/$target" -max_total_time="$seconds" -max_len=32768 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -detect_leaks=1 -artifact_prefix="$corpus/crashes/$target-" \
    "$corpus/$target" "$(seeds_of "$target")" >"$log" 2>&1
  result=$?
  set -e
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  echo "$target: exit $result, $runs executions in ${seconds}s (log $log)"
  if [ $result -ne 0 ]; then
    tail -n 40 "$log"
    [ $status -ne 0 ] || status=$result
  fi
done
exit $status
