#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the DOS package of a build (build/dos/VELTRIM.ZIP) is laid out as a
# FreeDOS package: exactly APPINFO/VELTRIM.LSM, BIN/ with both programs as
# built, DOC/VELTRIM/README.TXT, DOC/VELTRIM/LICENSE.TXT and
# SOURCE/VELTRIM/SOURCES.ZIP; every name 8.3 in capitals; the text files
# with CR LF line ends; the licence the one at the top of the sources and
# named by the description, which is in the Begin3 ... End format with its
# required fields; the zip at most 1 MB;
# SOURCES.ZIP holding exactly the files git tracks in this tree, as they
# stand in it (no build folder, nothing untracked).
# Usage: packaging/check_dos_package.sh BUILD_DIR [ZIP]
set -euo pipefail
build=$(cd "${1:?usage: check_dos_package.sh BUILD_DIR}" && pwd)
zip=${2:-$build/dos/VELTRIM.ZIP}
top=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "VELTRIM.ZIP: $*"; exit 1; }

size=$(stat -c %s "$zip")
[ "$size" -le 1000000 ] || fail "is $size bytes, more than 1 MB"
unzip -q "$zip" -d "$scratch"
files=$(cd "$scratch" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
expected="APPINFO/VELTRIM.LSM BIN/DRVPROBE.COM BIN/VELTRIM.COM DOC/VELTRIM/LICENSE.TXT DOC/VELTRIM/README.TXT SOURCE/VELTRIM/SOURCES.ZIP "
[ "$files" = "$expected" ] || fail "holds '$files', not '$expected'"
(cd "$scratch" && find . -mindepth 1 | sed 's|^\./||' | tr '/' '\n') | while read -r name; do
  [[ $name =~ ^[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?$ ]] || fail "'$name' is not an 8.3 name in capitals"
done
for program in VELTRIM.COM DRVPROBE.COM; do
  cmp -s "$scratch/BIN/$program" "$build/dos/$program" || fail "BIN/$program is not the one built"
done
for text in APPINFO/VELTRIM.LSM DOC/VELTRIM/README.TXT DOC/VELTRIM/LICENSE.TXT; do
  # Every LF follows a CR.
  [ "$(tr -cd '\n' <"$scratch/$text" | wc -c)" = "$(grep -c $'\r$' "$scratch/$text")" ] ||
    fail "$text has line ends without CR"
done
lsm=$(tr -d '\r' <"$scratch/APPINFO/VELTRIM.LSM")
[ "$(head -n1 <<<"$lsm")" = "Begin3" ] || fail "the description does not start with Begin3"
[ "$(tail -n1 <<<"$lsm")" = "End" ] || fail "the description does not end with End"
for field in Title Version Entered-date Description Keywords Author Maintained-by \
             Primary-site Platforms Copying-policy; do
  grep -Eq "^$field: +[^ ]" <<<"$lsm" || fail "the description has no $field"
done
grep -Eq '^Entered-date: +[0-9]{4}-[0-9]{2}-[0-9]{2}$' <<<"$lsm" || fail "Entered-date is not YYYY-MM-DD"
grep -Eq '^Copying-policy: +MIT License' <<<"$lsm" || fail "Copying-policy names no MIT licence"
cmp -s <(tr -d '\r' <"$scratch/DOC/VELTRIM/LICENSE.TXT") "$top/LICENSE" ||
  fail "DOC/VELTRIM/LICENSE.TXT is not the sources' LICENSE"
sources=$scratch/sources
mkdir "$sources"
unzip -q "$scratch/SOURCE/VELTRIM/SOURCES.ZIP" -d "$sources"
(cd "$sources" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$scratch/packed"
(cd "$top" && git ls-files | while read -r f; do [ -f "$f" ] && echo "$f"; done | LC_ALL=C sort) >"$scratch/tracked"
untracked=$(LC_ALL=C comm -23 "$scratch/packed" "$scratch/tracked" | head -n 5 | tr '\n' ' ')
[ -z "$untracked" ] || fail "SOURCE/VELTRIM/SOURCES.ZIP holds files git does not track: $untracked"
missing=$(LC_ALL=C comm -13 "$scratch/packed" "$scratch/tracked" | head -n 5 | tr '\n' ' ')
[ -z "$missing" ] || fail "SOURCE/VELTRIM/SOURCES.ZIP lacks tracked files: $missing"
while read -r f; do
  cmp -s "$sources/$f" "$top/$f" || fail "SOURCE/VELTRIM/SOURCES.ZIP holds another $f than the tree"
done <"$scratch/tracked"
echo "== VELTRIM.ZIP ($size bytes) is a FreeDOS package: $files; SOURCES.ZIP: the $(wc -l <"$scratch/tracked") tracked files"
