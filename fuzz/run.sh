#!/usr/bin/env bash
# Builds the fuzz targets with AddressSanitizer and UBSan and runs each for a
# bounded time, one after the other, from its seeds and its corpus so far.
#
#   fuzz/run.sh [SECONDS] [TARGET...]
#
# SECONDS per target: 60 when CI=true, else 10; give 3600 or more for a long
# run. TARGETS: expand_fuzzer and tree_fuzzer by default. Prints one line per
# target (executions, coverage, corpus, findings) and exits 1 on any finding,
# which is left in build/fuzz/findings/TARGET/ (FUZZ_BUILD names another
# build directory than build/fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-}
[ $# -gt 0 ] && shift
if [ -z "$seconds" ]; then
  if [ "${CI:-}" = true ]; then seconds=60; else seconds=10; fi
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(expand_fuzzer tree_fuzzer)

build=${FUZZ_BUILD:-build/fuzz}
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DRAVELIN_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-2}" --target "${targets[@]}" >/dev/null

status=0
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  findings=$build/findings/$target
  log=$build/$target.log
  mkdir -p "$corpus" "$findings"
  # -timeout catches a hang, -rss_limit_mb growth without bound.
  set +e
  "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -dict=fuzz/ravelin.dict -artifact_prefix="$findings/" -print_final_stats=1 \
    "$corpus" "fuzz/seeds/$target" >"$log" 2>&1
  code=$?
  set -e
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  features=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus_size=$(sed -n 's/.* corp: \([0-9]*\/[0-9a-zA-Z]*\).*/\1/p' <<<"$last")
  found=$(find "$findings" -type f | wc -l)
  printf '%s: %s s, %s executions (%s/s), coverage %s edges %s features, corpus %s, %s finding(s)\n' \
    "$target" "$seconds" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${features:-?}" \
    "${corpus_size:-?}" "$found"
  if [ "$code" -ne 0 ] || [ "$found" -ne 0 ]; then
    status=1
    echo "$target failed (exit $code); its log: $log"
    grep -E 'property violated|ERROR|SUMMARY|Test unit written' -A3 "$log" | head -n 40 || true
  fi
done
exit "$status"
