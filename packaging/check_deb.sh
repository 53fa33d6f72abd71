#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Debian package of a host build: cpack makes it, lintian finds
# no error or warning (the overrides in packaging/debian say why), and the
# programs unpacked from it into a scratch root run the example station to
# the same tree the built veltrim writes.
# Usage: packaging/check_deb.sh BUILD_DIR
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: check_deb.sh BUILD_DIR}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G DEB >/dev/null 2>&1)
deb=$(ls "$build"/korvald-tools_*.deb)
echo "== $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends Installed-Size
lintian --fail-on error,warning "$deb"
lintian --show-overrides "$deb" | grep '^O:' || true   # each one's reason is in the overrides file

dpkg -x "$deb" "$scratch/root"
for f in usr/bin/veltrim usr/bin/drvprobe usr/bin/hcbtool \
         usr/share/man/man1/veltrim.1.gz usr/share/man/man1/drvprobe.1.gz \
         usr/share/man/man1/hcbtool.1.gz usr/share/doc/korvald-tools/copyright; do
  [ -e "$scratch/root/$f" ] || { echo "missing from the package: $f"; exit 1; }
done

# The example station, once with the unpacked veltrim and once with the
# built one: both must succeed and write the same tree.
run_station() {
  local veltrim=$1 station=$2
  cp -r "$top/example/station" "$station"
  (cd "$station" && printf Y | "$veltrim" >"$station.out")
  grep -q "Done" "$station.out" || { echo "no summary from $veltrim"; cat "$station.out"; exit 1; }
  [ ! -e "$station/SYSTEM/KORVALD.HBB" ] || { echo "the list is still there after $veltrim"; exit 1; }
}
run_station "$scratch/root/usr/bin/veltrim" "$scratch/unpacked"
run_station "$build/platform/posix/converter/veltrim" "$scratch/built"
cmp "$scratch/unpacked/SYSTEM/KORVALD.HCB" "$scratch/built/SYSTEM/KORVALD.HCB"
cmp "$scratch/unpacked.out" "$scratch/built.out"
"$scratch/root/usr/bin/hcbtool" check "$scratch/unpacked/SYSTEM/KORVALD.HCB"
echo "== the unpacked veltrim ran the example station: $(wc -c <"$scratch/unpacked/SYSTEM/KORVALD.HCB") bytes of tree"
