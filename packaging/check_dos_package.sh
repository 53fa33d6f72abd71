#!/usr/bin/env bash
# Checks the DOS package of a build (build/dos/VELTRIM.ZIP) is laid out as a
# FreeDOS package: exactly APPINFO/VELTRIM.LSM, BIN/ with both programs as
# built, DOC/VELTRIM/README.TXT and SOURCE/VELTRIM/SOURCES.ZIP; every name
# 8.3 in capitals; the text files with CR LF line ends; the description in
# the Begin3 ... End format with its required fields.
# Usage: packaging/check_dos_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: check_dos_package.sh BUILD_DIR}" && pwd)
zip=$build/dos/VELTRIM.ZIP
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "VELTRIM.ZIP: $*"; exit 1; }

unzip -q "$zip" -d "$scratch"
files=$(cd "$scratch" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
expected="APPINFO/VELTRIM.LSM BIN/DRVPROBE.COM BIN/VELTRIM.COM DOC/VELTRIM/README.TXT SOURCE/VELTRIM/SOURCES.ZIP "
[ "$files" = "$expected" ] || fail "holds '$files', not '$expected'"
(cd "$scratch" && find . -mindepth 1 | sed 's|^\./||' | tr '/' '\n') | while read -r name; do
  [[ $name =~ ^[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?$ ]] || fail "'$name' is not an 8.3 name in capitals"
done
for program in VELTRIM.COM DRVPROBE.COM; do
  cmp -s "$scratch/BIN/$program" "$build/dos/$program" || fail "BIN/$program is not the one built"
done
for text in APPINFO/VELTRIM.LSM DOC/VELTRIM/README.TXT; do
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
unzip -l "$scratch/SOURCE/VELTRIM/SOURCES.ZIP" | grep ' converter/convert.cpp$' >/dev/null ||
  fail "SOURCE/VELTRIM/SOURCES.ZIP does not hold the sources"
echo "== VELTRIM.ZIP is a FreeDOS package: $files"
