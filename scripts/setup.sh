#!/usr/bin/env bash
# Installs everything Tarnel needs to build, run and test on Debian 12 (as root).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  nlohmann-json3-dev libbrotli-dev libcurl4-openssl-dev libsodium-dev libgtest-dev
  xvfb xauth dbus dbus-x11 webkit2gtk-driver chromium
  iproute2 xdotool strace
  at-spi2-core python3-gi gir1.2-atspi-2.0
  clang libclang-rt-14-dev brotli
  fonts-noto-color-emoji
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The machine image brings Node 20 with its own npm; Debian's npm package would conflict with it.
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi

# The npm packages, again only when the lock file (or Node) changed since the last install.
. scripts/stamp.sh
lock_hash=$(inputs_hash package-lock.json -- "$(node --version)")
if stamp_matches node_modules/.tarnel-lock-hash "$lock_hash"; then
  echo "setup: node_modules matches package-lock.json"
else
  npm ci --no-audit --no-fund --loglevel=error
  echo "$lock_hash" > node_modules/.tarnel-lock-hash
fi

# The emulator harness of the end-to-end tests and of the run command's demo suite.
bash e2e/setup.sh
