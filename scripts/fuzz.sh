#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time:
# the embedded asset lookup and the scope matchers. Needs a finished
# scripts/build.sh (for the generated asset table). FUZZ_SECONDS sets the time
# per target (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
out=build/fuzz
mkdir -p "$out"
flags=(-std=c++20 -O1 -g -I. -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
brotli_flags=$(pkg-config --cflags --libs libbrotlidec)

clang++ "${flags[@]}" -o "$out/asset_lookup_fuzz" tests/fuzz/asset_lookup_fuzz.cpp \
  src/framework/asset_protocol.cpp config/embedded_assets.cpp build/config/embedded_assets_data.cpp $brotli_flags
clang++ "${flags[@]}" -o "$out/scope_match_fuzz" tests/fuzz/scope_match_fuzz.cpp src/framework/scope_match.cpp src/sysutil/url.cpp

# Seeds: every key of the table and a few hostile paths; URLs and paths at the scopes' edges.
mkdir -p "$out/assets-seed" "$out/scopes-seed"
i=0
while IFS= read -r -d '' file; do
  printf '/%s' "${file#dist/}" > "$out/assets-seed/key$i"; i=$((i + 1))
done < <(find dist -type f -print0)
for p in "" "/" "/../index.html" "/%2e%2e/index.html" "/assets/" "//index.html" "/index.html/"; do
  printf '%s' "$p" > "$out/assets-seed/path$i"; i=$((i + 1))
done
for u in "http://localhost:8080/x" "https://user@oauth2.googleapis.com/t" "https://www.googleapis.com/oauth2/%2e%2e/x" \
         "http://[::1]:1/" "https://storage.googleapis.com/upload/storage/v1/b/bucket/o?x=1"; do
  printf '\x00%s' "$u" > "$out/scopes-seed/url$i"; i=$((i + 1))
done
for p in "/nonexistent-tarnel-fuzz/Downloads/a" "/nonexistent-tarnel-fuzz/Downloads/../x" \
         "/nonexistent-tarnel-fuzz/data/app.dunmark.tarnel/a/../../b"; do
  printf '\x01%s' "$p" > "$out/scopes-seed/path$i"; i=$((i + 1))
done
printf '\x02workspace-*\nworkspace-1' > "$out/scopes-seed/glob$i"

for target in asset_lookup_fuzz:assets-seed scope_match_fuzz:scopes-seed; do
  name=${target%%:*}
  seed=${target##*:}
  mkdir -p "$out/$name-corpus"
  echo "fuzzing $name for ${seconds}s"
  "$out/$name" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/$name-" "$out/$name-corpus" "$out/$seed" 2>"$out/$name.log" ||
    { tail -40 "$out/$name.log"; exit 1; }
  grep -E "stat::number_of_executed_units" "$out/$name.log" || true
done
