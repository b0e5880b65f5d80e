#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz and runs the ASCII
# reader's target on a copy of its seed corpus.
#
#   bash fuzz/run.sh [seconds]     (default 60)
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DKESTWICK_FUZZ=ON -DKESTWICK_TESTS=OFF -DKESTWICK_BENCH=OFF >/dev/null
ninja -C "$build" fuzz_ascii_reader

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$root/fuzz/corpus/ascii_reader" "$work/corpus"
mkdir -p "$build/fuzz-artifacts"

# Crashing inputs are kept in build-fuzz/fuzz-artifacts/.
"$build/bin/fuzz_ascii_reader" "$work/corpus" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$build/fuzz-artifacts/" -print_final_stats=1
