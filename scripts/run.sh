#!/usr/bin/env bash
# Sets up, builds and starts Tarnel.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec ./build/src/tarnel "$@"
