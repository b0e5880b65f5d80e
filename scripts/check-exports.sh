#!/usr/bin/env bash
# Compares the symbols a built libkestwick.so exports with the committed list.
#   scripts/check-exports.sh LIBRARY [LIST]   (LIST: container/kestwick.symbols)
#   scripts/check-exports.sh --write LIBRARY  rewrites the list from the library
# Names are demangled and sorted, one a line; a change of the binary interface
# shows as a change of that list.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
write=false
if [[ ${1:-} == --write ]]; then
  write=true
  shift
fi
if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: check-exports.sh [--write] LIBRARY [LIST]" >&2
  exit 2
fi
library=$1
list=${2:-$here/container/kestwick.symbols}
[[ -f $library ]] || { echo "check-exports.sh: $library: no such file" >&2; exit 2; }

exported() {
  nm -D --defined-only --format=posix "$library" | awk '{print $1}' | sed 's/@.*//' | c++filt | LC_ALL=C sort -u
}

if $write; then
  exported >"$list.tmp" && mv "$list.tmp" "$list"
  echo "check-exports.sh: wrote $(wc -l <"$list") symbols to $list"
  exit 0
fi
if ! diff -u --label "$list" --label "$library" "$list" <(exported); then
  echo "check-exports.sh: $library exports other symbols than $list lists" >&2
  echo "(lines with + are exported but not listed; rerun with --write after a deliberate change)" >&2
  exit 1
fi
echo "check-exports.sh: $library exports exactly the $(wc -l <"$list") listed symbols"
