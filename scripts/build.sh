#!/usr/bin/env bash
# Builds the web interface into dist/, then the native host that embeds it.
# The web build runs only when its sources, settings or packages changed since
# the last one (build/.web-inputs); ninja decides what of the native build to redo.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/stamp.sh
web_hash=$(inputs_hash web vite.config.ts tsconfig.json package.json package-lock.json -- "$(env | grep '^VITE_' | LC_ALL=C sort)")
if [ -f dist/index.html ] && stamp_matches build/.web-inputs "$web_hash"; then
  echo "build: the web interface is up to date"
else
  npm run build --silent
  mkdir -p build
  echo "$web_hash" > build/.web-inputs
fi
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build ${TARNEL_BUILD_JOBS:+-j"$TARNEL_BUILD_JOBS"}
