#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks need,
# only when something is missing.
set -euo pipefail

packages=(cmake ninja-build g++ gcc binutils python3 googletest libgtest-dev libgmock-dev libbenchmark-dev proj-bin libboost-graph-dev libboost-dev gdal-bin libgeos-dev libgeographiclib-dev pkg-config
          clang libclang-rt-14-dev binutils-mingw-w64-x86-64)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
