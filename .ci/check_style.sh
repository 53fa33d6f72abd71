#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The code style gate: every tracked .cpp, .h and .c file as clang-format 14
# formats it with .clang-format.  Other versions format some constructs
# differently, so only 14 is taken: clang-format-14, or a clang-format that
# says it is 14 (CLANG_FORMAT names one to use instead of searching).
set -euo pipefail
cd "$(dirname "$0")/.."
wanted=14
version_of() { "$1" --version 2>/dev/null | grep -Eo 'version [0-9]+' | head -n1 | cut -d' ' -f2; }

found=
seen=
for tool in ${CLANG_FORMAT:-clang-format-$wanted clang-format}; do
  command -v "$tool" >/dev/null || continue
  version=$(version_of "$tool")
  if [ "$version" = "$wanted" ]; then
    found=$tool
    break
  fi
  seen="$seen $tool (version ${version:-unknown})"
done
if [ -z "$found" ]; then
  echo "code style: needs clang-format $wanted (Debian: apt-get install clang-format-$wanted);" \
       "found${seen:- none}" >&2
  exit 1
fi
echo "code style: $found, version $wanted"
git ls-files '*.cpp' '*.h' '*.c' | xargs "$found" --dry-run --Werror || {
  echo "code style: the files above differ from clang-format $wanted's layout (run $found -i on them)" >&2
  exit 1
}
