#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in their own build directory, then runs each
# for a bounded time from its seed corpus.  Fails on any crash, leak,
# undefined behaviour or hang (an input that runs longer than 10 s).
#
#   tests/fuzz/run_fuzz.sh [SECONDS_PER_TARGET] [BUILD_DIR]
#
# Defaults: 60 seconds, build-fuzz in the project's top directory.  New
# inputs that the run finds go to BUILD_DIR/fuzz-corpus/<target> (the seed
# corpora in tests/fuzz/corpus are only read); an input that found a fault
# goes to BUILD_DIR/fuzz-artifacts/: add it to the seed corpus (and to a
# unit test) once the fault is mended.
set -euo pipefail

seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${2:-$top/build-fuzz}
targets=(fuzz_list_text fuzz_hcb_insert fuzz_probe)
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $sanitizers" \
  -DCMAKE_C_FLAGS="$sanitizers" \
  -DKORVALD_FUZZ=ON -DKORVALD_DOS=OFF -DKORVALD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null

rm -rf "$build/fuzz-artifacts"
mkdir -p "$build/fuzz-artifacts"
status=0
for target in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$target"
  mkdir -p "$corpus"
  log="$build/fuzz-$target.log"
  echo "== $target: $seconds s"
  if ! "$build/tests/fuzz/$target" "$corpus" "$here/corpus/$target" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
      -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target-" >"$log" 2>&1; then
    echo "!! $target found a fault; its log: $log"
    tail -n 40 "$log"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  echo "   $target: ${runs:-?} executions (${speed:-?} per second), corpus $(ls "$corpus" | wc -l) inputs"
done
exit $status
