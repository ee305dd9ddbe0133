#!/usr/bin/env bash
# Sets up, builds and runs every test headless: native (CTest), web (Vitest),
# browser end-to-end (Chromium) and desktop end-to-end (the real executable under Xvfb).
# A stage that runs no test, or skips one, fails.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || exit 1
TARNEL_TEST_BUILD=1 bash scripts/build.sh || exit 1

failed=()
stage() {
  local name=$1
  shift
  echo
  echo "==== $name"
  if "$@"; then
    echo "==== $name: passed"
  else
    echo "==== $name: FAILED"
    failed+=("$name")
  fi
}

stage "native tests (CTest)" ctest --test-dir build --output-on-failure --no-tests=error
stage "fuzzing the asset lookup and the scope matchers (bounded)" bash scripts/fuzz.sh
stage "web tests (Vitest)" npx vitest run
stage "browser end-to-end tests (real emulators)" bash e2e/run-browser-tests.sh
stage "desktop end-to-end tests" xvfb-run -a dbus-run-session -- node scripts/node-tests.mjs --test-concurrency=1 e2e/desktop/

echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED stages: ${failed[*]}"
  exit 1
fi
echo "All test stages passed."
