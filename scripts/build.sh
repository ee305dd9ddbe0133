#!/usr/bin/env bash
# Builds the web interface into dist/, then the native host that embeds it.
# The web build runs only when its sources, settings or packages changed since
# the last one (build/.web-inputs); ninja decides what of the native build to redo.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/stamp.sh

# Deployment values. The builds of the test command (TARNEL_TEST_BUILD=1) point
# the release host, the reporting service and the analytics host at a loopback
# port that nothing serves, so no test reaches or resolves anything beyond this
# machine; every other build keeps the configured values.
offline=https://127.0.0.2:9
deployment=()
if [ "${TARNEL_TEST_BUILD:-}" = 1 ]; then
  export VITE_REPORT_SERVICE_BASE_URL=$offline VITE_ANALYTICS_HOST=$offline
  deployment=(-DTARNEL_RELEASE_HOST=$offline -DTARNEL_REPORT_SERVICE_URL=$offline)
elif grep -q "^TARNEL_RELEASE_HOST:STRING=$offline\$" build/CMakeCache.txt 2>/dev/null; then
  # A test build before: back to the configured values.
  deployment=(-UTARNEL_RELEASE_HOST -UTARNEL_REPORT_SERVICE_URL)
fi
web_hash=$(inputs_hash web config/events.json vite.config.ts tsconfig.json package.json package-lock.json -- "$(env | grep '^VITE_' | LC_ALL=C sort)")
if [ -f dist/index.html ] && stamp_matches build/.web-inputs "$web_hash"; then
  echo "build: the web interface is up to date"
else
  npm run build --silent
  mkdir -p build
  echo "$web_hash" > build/.web-inputs
fi
if [ ! -f build/build.ninja ] || [ ${#deployment[@]} -gt 0 ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${deployment[@]}" >/dev/null
fi
ninja -C build ${TARNEL_BUILD_JOBS:+-j"$TARNEL_BUILD_JOBS"}
