#!/usr/bin/env bash
# Runs each benchmark command given (one argument per program: its path and
# options), keeps their reports, then prints the summary of all their ratios.
set -u -o pipefail
# Files on a memory file system, so that the disk does not dominate.
if [ -z "${TMPDIR:-}" ] && [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then
    export TMPDIR=/dev/shm
fi
echo "temporary files in ${TMPDIR:-/tmp} ($(stat -f -c %T "${TMPDIR:-/tmp}"))"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
for command in "$@"; do
    # shellcheck disable=SC2086 # a command line is split into its words
    $command | tee -a "$log" || status=1
done
echo
echo "== all benchmarks =="
ratios=$(grep -cE ': (holds|MISSED)$' "$log")
missed=$(grep -cE ': MISSED$' "$log")
echo "ratios: $ratios, holding: $((ratios - missed)), MISSED: $missed"
grep -E ': MISSED$' "$log"
exit $status
