#!/usr/bin/env bash
# Installs the Debian packages a task needs, when missing.
#   install-deps.sh demo   what building the component and the demo needs
#   install-deps.sh        everything: also tests, benchmarks, fuzzing, lint,
#                          packaging, and the de_DE.UTF-8 locale that the
#                          decimal-comma tests use
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config make libpugixml-dev)
all=true
case ${1:-all} in
  demo) all=false ;;
  all)
    packages+=(libgtest-dev libgmock-dev libbenchmark-dev locales clang libclang-rt-14-dev
               clang-format clang-tidy dpkg-dev file)
    ;;
  *)
    echo "install-deps.sh: unknown task '$1' (demo, or nothing for all)" >&2
    exit 2
    ;;
esac

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

if $all && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "generating locale de_DE.UTF-8"
  as_root sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  as_root locale-gen >/dev/null
fi
