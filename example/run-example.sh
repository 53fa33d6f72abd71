#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the tools, copies the example station to a throw-away directory,
# runs veltrim there (answering Y) and shows the tree it wrote.  Stops at
# the first failure, with its exit code.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" >/dev/null
cmake --build "$build" --target veltrim hcbtool >/dev/null
station=$(mktemp -d)
trap 'rm -rf "$station"' EXIT
cp -r "$top/example/station/." "$station"
echo "== the list before the run: $station/SYSTEM/KORVALD.HBB"
cat "$station/SYSTEM/KORVALD.HBB"
echo "== veltrim (key: Y; the progress counts left out)"
status=0
(cd "$station" && printf Y | "$build/platform/posix/converter/veltrim") >"$station/veltrim.out" || status=$?
tr '\r' '\n' <"$station/veltrim.out" | grep -v '^ *Line' | cat -s
if [ "$status" -ne 0 ]; then
  echo "== veltrim failed with exit code $status"
  exit "$status"
fi
echo "== files left in SYSTEM"
ls -l "$station/SYSTEM"
echo "== hcbtool list SYSTEM/KORVALD.HCB"
"$build/platform/posix/hcbtool/hcbtool" list "$station/SYSTEM/KORVALD.HCB"
echo "== hcbtool check SYSTEM/KORVALD.HCB"
"$build/platform/posix/hcbtool/hcbtool" check "$station/SYSTEM/KORVALD.HCB"
