#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer
# (KORVALD_SANITIZE=ON) in its own build directory and runs every host test
# under them; any error report, leak or undefined behaviour fails the run.
# The DOS programs are real-mode code and are built and tested without the
# sanitizers elsewhere, so they are left out here.
#
#   tests/reliability/run_sanitized.sh [BUILD_DIR] [PARALLEL_TESTS]
#
# Defaults: build-asan in the project's top directory, one test per core.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-$top/build-asan}
jobs=${2:-$(nproc)}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVALD_SANITIZE=ON \
  -DKORVALD_DOS=OFF -DKORVALD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
ctest --test-dir "$build" -j "$jobs" --output-on-failure
