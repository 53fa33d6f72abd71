#!/bin/sh
# SPDX-License-Identifier: MIT
# under_wine.sh WINE PROGRAM... -- COMMAND...: runs COMMAND where Wine and
# every PROGRAM (the built .exe files) are there, and otherwise ends with
# code 77, the skip code of ctest.  With KORVALD_REQUIRE_WINE set (as in CI)
# a missing one is a failure instead.
missing=""
wine="$1"
shift
[ -x "$wine" ] || missing="wine"
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
    [ -f "$1" ] || missing="$missing $1"
    shift
done
shift
if [ -n "$missing" ]; then
    echo "missing: $missing (mingw-w64 and Wine are needed)"
    [ -n "$KORVALD_REQUIRE_WINE" ] && exit 1
    exit 77
fi
exec "$@"
