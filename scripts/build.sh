#!/usr/bin/env bash
# Builds the web interface into dist/, then the native host that embeds it.
set -euo pipefail
cd "$(dirname "$0")/.."
npm run build --silent
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build
