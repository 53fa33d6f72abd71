#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Debian package of a host build: cpack makes it (unless DEB
# names one to check); it is the project's version; its copyright names
# MIT with LICENSE's own text; Built-Using names the source and version of
# the C library and of the compiler's runtime that the static veltrim is
# linked from; /usr/share/doc/korvald-tools holds README.md, NEWS.md (each
# compressed where larger than 4 kB) and a compressed changelog of this
# version and the one before; the lintian
# override is the package's alone (`cmake --install` writes none); lintian
# finds no error or warning (the overrides in packaging/debian say why); and
# the programs unpacked from it into a scratch root run the example
# station to the same tree the built veltrim writes.
# Usage: packaging/check_deb.sh BUILD_DIR [DEB]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: check_deb.sh BUILD_DIR [DEB]}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "korvald-tools.deb: $*"; exit 1; }
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

if [ $# -ge 2 ]; then
  deb=$2
else
  (cd "$build" && cpack -G DEB >/dev/null 2>&1)
  deb=$(ls "$build"/korvald-tools_*.deb)
fi
echo "== $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends Built-Using Installed-Size
version=$(cache CMAKE_PROJECT_VERSION)
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "is not version $version"

root=$scratch/root
dpkg -x "$deb" "$root"
doc=$root/usr/share/doc/korvald-tools
for f in usr/bin/veltrim usr/bin/drvprobe usr/bin/hcbtool \
         usr/share/man/man1/veltrim.1.gz usr/share/man/man1/drvprobe.1.gz \
         usr/share/man/man1/hcbtool.1.gz usr/share/doc/korvald-tools/copyright \
         usr/share/doc/korvald-tools/changelog.gz usr/share/lintian/overrides/korvald-tools; do
  [ -e "$root/$f" ] || fail "lacks $f"
done

# The licence: the files under MIT, and the MIT paragraph holding LICENSE's
# text after its copyright line, in the format's indented form.
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$doc/copyright" ||
  fail "copyright is not in the machine-readable format"
awk '/^Files: \*$/ {inside = 1} inside && $0 == "" {exit} inside' "$doc/copyright" |
  grep -q '^License: MIT$' || fail "copyright puts the files under no MIT licence"
awk 'previous == "" && $0 == "License: MIT" {inside = 1; previous = $0; next}
     inside && $0 == "" {exit}
     inside {sub(/^ /, ""); if ($0 == ".") $0 = ""; print}
     {previous = $0}' "$doc/copyright" >"$scratch/licence.packaged"
[ -s "$scratch/licence.packaged" ] || fail "copyright has no MIT paragraph"
sed '1,/^Copyright (c)/d' "$top/LICENSE" | sed '1{/^$/d}' >"$scratch/licence.top"
cmp -s "$scratch/licence.top" "$scratch/licence.packaged" || fail "copyright's MIT paragraph is not LICENSE's text"

# Built-Using: the sources of the packages that hold the C library and the
# compiler's runtime that a static link of this compiler takes.
cxx=$(cache CMAKE_CXX_COMPILER)
expected=$(for library in libc.a libgcc.a libstdc++.a; do
  file=$(readlink -f "$("$cxx" -print-file-name=$library)")
  package=$(dpkg-query -S "$file" 2>/dev/null || dpkg-query -S "/usr$file") || fail "no package holds $file"
  dpkg-query -W -f='${source:Package} (= ${source:Version})\n' "${package%%:*}"
done | LC_ALL=C sort -u | paste -sd, | sed 's/,/, /g')
built_using=$(dpkg-deb --field "$deb" Built-Using)
[ "$built_using" = "$expected" ] || fail "Built-Using is '$built_using', not '$expected'"

# The documents: the sources' own README.md and NEWS.md, and a changelog
# whose newest entry is this version, with the one before it below.
# A document larger than 4 kB is compressed, as Debian's policy asks.
for document in README.md NEWS.md; do
  if [ -e "$doc/$document.gz" ]; then
    cmp -s <(gzip -dc "$doc/$document.gz") "$top/$document" || fail "$document.gz is not $document"
  elif [ -e "$doc/$document" ]; then
    [ "$(stat -c %s "$doc/$document")" -le 4096 ] || fail "$document is larger than 4 kB and not compressed"
    cmp -s "$doc/$document" "$top/$document" || fail "$document is not the sources' $document"
  else
    fail "lacks usr/share/doc/korvald-tools/$document"
  fi
done
gzip -dc "$doc/changelog.gz" >"$scratch/changelog"
versions=$(dpkg-parsechangelog -l "$scratch/changelog" --format rfc822 --all |
  sed -n 's/^Version: //p' | paste -sd' ')
[ "${versions%% *}" = "$version" ] || fail "the changelog's newest entry is '${versions%% *}', not $version"
[ "$versions" != "$version" ] || fail "the changelog has no entry before $version"
grep -q "^## $version " "$top/NEWS.md" || fail "NEWS.md says nothing of $version"

# The override is installed by the package alone.
cmake --install "$build" --prefix "$scratch/plain" >/dev/null
[ ! -e "$scratch/plain/share/lintian" ] || fail "cmake --install wrote share/lintian"

lintian --fail-on error,warning "$deb"
lintian --show-overrides "$deb" | grep '^O:' || true   # each one's reason is in the overrides file

# The example station, once with the unpacked veltrim and once with the
# built one: both must succeed and write the same tree.
run_station() {
  local veltrim=$1 station=$2
  cp -r "$top/example/station" "$station"
  (cd "$station" && printf Y | "$veltrim" >"$station.out")
  grep -q "Done" "$station.out" || { echo "no summary from $veltrim"; cat "$station.out"; exit 1; }
  [ ! -e "$station/SYSTEM/KORVALD.HBB" ] || { echo "the list is still there after $veltrim"; exit 1; }
}
run_station "$root/usr/bin/veltrim" "$scratch/unpacked"
run_station "$build/platform/posix/converter/veltrim" "$scratch/built"
cmp "$scratch/unpacked/SYSTEM/KORVALD.HCB" "$scratch/built/SYSTEM/KORVALD.HCB"
cmp "$scratch/unpacked.out" "$scratch/built.out"
"$root/usr/bin/hcbtool" check "$scratch/unpacked/SYSTEM/KORVALD.HCB"
echo "== the unpacked veltrim ran the example station: $(wc -c <"$scratch/unpacked/SYSTEM/KORVALD.HCB") bytes of tree"
