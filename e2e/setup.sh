#!/usr/bin/env bash
# Installs what the emulator harness and the browser end-to-end tests need: Java, the Google Cloud
# CLI's Firestore and Pub/Sub emulators, Chromium (Debian packages), and the npm packages of e2e/
# and of the harness's functions folder, each from its own lock file.
set -euo pipefail
cd "$(dirname "$0")"

platform=/usr/lib/google-cloud-sdk/platform
missing=()
command -v java >/dev/null 2>&1 || missing+=(openjdk-17-jre-headless)
[ -f "$platform/cloud-firestore-emulator/cloud-firestore-emulator.jar" ] || missing+=(google-cloud-cli-firestore-emulator)
[ -x "$platform/pubsub-emulator/bin/cloud-pubsub-emulator" ] || missing+=(google-cloud-cli-pubsub-emulator)
[ -x /usr/bin/chromium ] || missing+=(chromium)
if [ "${#missing[@]}" -gt 0 ]; then
  echo "e2e/setup.sh: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

# Each folder's packages only when its lock file (or Node) changed since its last install.
. ../scripts/stamp.sh
for folder in . harness/functions; do
  lock_hash=$(inputs_hash "$folder/package-lock.json" -- "$(node --version)")
  if stamp_matches "$folder/node_modules/.tarnel-lock-hash" "$lock_hash"; then
    echo "e2e/setup.sh: node_modules in e2e/$folder matches its lock file"
  else
    echo "e2e/setup.sh: npm ci in e2e/$folder"
    (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
    echo "$lock_hash" > "$folder/node_modules/.tarnel-lock-hash"
  fi
done

# Names anything still missing, and fails if so.
node harness/cli.mjs check
