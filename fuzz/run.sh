#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz and runs each on a copy
# of its seed corpus.
#
#   bash fuzz/run.sh [seconds]     (default 60)
#
# WERROR=ON (as CI sets it) makes every warning of the build an error.
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DKESTWICK_FUZZ=ON -DKESTWICK_TESTS=OFF -DKESTWICK_BENCH=OFF -DKESTWICK_WERROR="${WERROR:-OFF}" >/dev/null
ninja -C "$build" fuzz_ascii_reader fuzz_tool_document fuzz_nested_document fuzz_numbers fuzz_profile_reader \
  fuzz_flr_protocol fuzz_place_data fuzz_tcp_lunet fuzz_container

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/fuzz-artifacts"

# The tool-data reader and the whole container (whose inputs are long
# sequences of host actions) get the whole time, the other targets a third
# of it each. Inputs go up to 1 MiB. Crashing inputs are kept in build-fuzz/fuzz-artifacts/.
run() {
  local target="$1" time="$2" log="$work/$1.log"
  echo "== fuzz_$target for ${time}s"
  cp -r "$root/fuzz/corpus/$target" "$work/$target"
  if ! "$build/bin/fuzz_$target" "$work/$target" \
      -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 -max_len=1048576 \
      -artifact_prefix="$build/fuzz-artifacts/$target-" -print_final_stats=1 >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz_$target failed; the input is in build-fuzz/fuzz-artifacts/"
    exit 1
  fi
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log"
}
run ascii_reader "$seconds"
run container "$seconds"
for target in tool_document nested_document numbers profile_reader flr_protocol place_data tcp_lunet; do
  run "$target" $(( (seconds + 2) / 3 ))
done
