#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Grows a tree with veltrim from the example station, then shows hcbtool's
# upkeep of it: export to a list, a dry run and a balanced rebuild, and the
# salvage of a copy whose link was broken on purpose, each exit code read
# by hcbtool's table (0 done, 1 problems found, 4 refused, nothing changed,
# 5 done with records dropped as asked; the others are failures).  Stops at
# the first failure.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" >/dev/null
cmake --build "$build" --target veltrim hcbtool >/dev/null
hcbtool=$build/platform/posix/hcbtool/hcbtool
station=$(mktemp -d)
trap 'rm -rf "$station"' EXIT
cp -r "$top/example/station/." "$station"
status=0
(cd "$station" && printf Y | "$build/platform/posix/converter/veltrim") >"$station/veltrim.out" || status=$?
if [ "$status" -ne 0 ]; then
  tr '\r' '\n' <"$station/veltrim.out" | grep -v '^ *Line' | cat -s
  echo "== veltrim failed with exit code $status"
  exit "$status"
fi
tree=$station/SYSTEM/KORVALD.HCB
echo "== hcbtool export SYSTEM/KORVALD.HCB (CR LF lines, shown with \$)"
"$hcbtool" export "$tree" | cat -A
echo "== hcbtool rebuild --dry-run SYSTEM/KORVALD.HCB (nothing written)"
"$hcbtool" rebuild --dry-run "$tree"
echo "== hcbtool rebuild SYSTEM/KORVALD.HCB"
"$hcbtool" rebuild "$tree"
echo "== hcbtool stats SYSTEM/KORVALD.HCB"
"$hcbtool" stats "$tree"
echo "== a copy with the root's right link pointing past the end"
cp "$tree" "$station/damaged.hcb"
printf '\377\377\377\177' | dd of="$station/damaged.hcb" bs=1 seek=19 conv=notrunc status=none
status=0
"$hcbtool" rebuild "$station/damaged.hcb" || status=$?
case $status in
  4) echo "(exit 4: refused, nothing changed)" ;;
  0) echo "== hcbtool rebuilt a damaged tree without --salvage"; exit 1 ;;
  *) exit "$status" ;;
esac
echo "== hcbtool rebuild --salvage damaged.hcb"
status=0
"$hcbtool" rebuild --salvage "$station/damaged.hcb" || status=$?
case $status in
  0) echo "(exit 0: every record kept)" ;;
  5) echo "(exit 5: rebuilt, with what could not be trusted dropped)" ;;
  *) exit "$status" ;;
esac
"$hcbtool" check "$station/damaged.hcb"
