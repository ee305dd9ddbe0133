#!/usr/bin/env bash
# The browser end-to-end tests, against real emulators. Exits non-zero when a
# test fails, when none ran or when one was skipped.
# Test files run one at a time: each starts its own emulator suites (two Java emulators each).
set -euo pipefail
cd "$(dirname "$0")"
exec node ../scripts/node-tests.mjs --test-concurrency=1 harness/ browser/
