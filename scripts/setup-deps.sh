#!/usr/bin/env bash
# Installs every Debian package the project needs, skipping what is already there.
set -euo pipefail
PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-charts-dev qt6-webengine-dev libbz2-dev
          libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev clang libclang-rt-14-dev llvm
          qt6-httpserver-dev qt6-websockets-dev libsodium-dev libx11-dev libxdamage-dev libxtst-dev
          qt6-translations-l10n
          fonts-dejavu-core fonts-liberation2 xvfb xauth xdotool x11-utils imagemagick
          evilwm)
missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if ((${#missing[@]})); then
    SUDO=""
    if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
    echo "installing: ${missing[*]}"
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
