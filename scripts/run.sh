#!/usr/bin/env bash
# Sets up, builds and starts Tarnel, with a demo emulator suite beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

# A seeded emulator suite for Tarnel to find, in the background until Tarnel exits.
ready_dir=$(mktemp -d)
node e2e/harness/cli.mjs demo --endpoints-file "$ready_dir/emulators.json" &
emulators=$!
trap 'kill -TERM "$emulators" 2>/dev/null || true; wait "$emulators" 2>/dev/null || true; rm -rf "$ready_dir"' EXIT
until [ -f "$ready_dir/emulators.json" ]; do
  if ! kill -0 "$emulators" 2>/dev/null; then
    echo "run: the emulator suite did not start; Tarnel starts without it" >&2
    break
  fi
  sleep 0.5
done
./build/src/tarnel "$@"
