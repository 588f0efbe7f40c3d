#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need, when missing.
# Usage: tools/install_deps.sh [extra packages...]
set -euo pipefail
packages=(cmake g++ make pkg-config libsdl2-dev libgtest-dev libbenchmark-dev libpng-dev
          xvfb xdotool x11-apps imagemagick clang libclang-rt-dev "$@")
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
