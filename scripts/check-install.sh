#!/usr/bin/env bash
# Installs an already-built tree into a staging folder and checks it as an
# integrator would: the installed library exports exactly the listed
# symbols, examples/embed builds against the installed CMake package and
# runs, and builds once more through pkg-config and runs; cpack's Debian
# package holds the library, the headers, the CMake package and the .pc file.
#   scripts/check-install.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[[ -f $build/CMakeCache.txt ]] || { echo "check-install.sh: $build is not a configured build tree" >&2; exit 2; }
stage=$(mktemp -d "${TMPDIR:-/tmp}/kestwick-stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT INT TERM

cmake --install "$build" --prefix "$stage/prefix" >/dev/null
library=$(find "$stage/prefix" -name 'libkestwick.so.1' -print -quit)
[[ -n $library ]] || { echo "check-install.sh: no libkestwick.so.1 installed" >&2; exit 1; }
bash scripts/check-exports.sh "$library"

echo "check-install.sh: examples/embed through find_package(Kestwick)"
cmake -G Ninja -S examples/embed -B "$stage/embed" -DCMAKE_PREFIX_PATH="$stage/prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$stage/embed" >/dev/null
"$stage/embed/embed"

echo "check-install.sh: examples/embed through pkg-config"
export PKG_CONFIG_PATH="$(dirname "$library")/pkgconfig"
# shellcheck disable=SC2046  # the flags are words
g++ -o "$stage/embed-pc" examples/embed/main.cpp $(pkg-config --cflags --libs kestwick-sim) \
  -Wl,-rpath,"$(pkg-config --variable=libdir kestwick)"
"$stage/embed-pc" >/dev/null
echo "check-install.sh: cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$stage/deb" >/dev/null 2>&1)
contents=$(dpkg-deb -c "$stage"/deb/kestwick_*.deb)
for wanted in /lib/libkestwick.so.1 /include/kestwick/host/ContainerObj.h /cmake/Kestwick/KestwickConfig.cmake \
  /pkgconfig/kestwick.pc; do
  grep -q -- "$wanted" <<<"$contents" || { echo "check-install.sh: the package lacks $wanted" >&2; exit 1; }
done
echo "check-install.sh: the staged install works; $(basename "$stage"/deb/kestwick_*.deb) holds library, headers, config and .pc"
