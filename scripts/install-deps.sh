#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the example need,
# skipping those already present.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config
  libsqlite3-dev libexpat1-dev
  libboost-dev libboost-filesystem-dev libboost-system-dev
  libboost-serialization-dev libboost-regex-dev libboost-locale-dev
  libcrypto++-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 sqlite3 libxml2-utils locales
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
