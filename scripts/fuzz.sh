#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time:
# the embedded asset lookup, the scope matchers and the reading of the page's
# calls with the writing of replies. Needs a finished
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
clang++ "${flags[@]}" -o "$out/page_call_fuzz" tests/fuzz/page_call_fuzz.cpp src/framework/bridge.cpp -lsodium

# Seeds: every key of the table and a few hostile paths; URLs and paths at the scopes' edges.
mkdir -p "$out/assets-seed" "$out/scopes-seed" "$out/calls-seed"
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
# Calls in the bridge script's form and in others; error texts.
for m in '{"id":1,"cmd":"capture_workspace_preview","args":{},"bytes":false,"key":"0a1b"}' \
         '{"id":2,"cmd":"plugin:store|set","args":{"k":"a}\"]\\","v":[1,{"x":null}],"u":"\u00e9"},"bytes":false,"key":"k"}' \
         '{"id":3,"cmd":"c","args":[1,2,255],"bytes":true,"key":"k"}' '{ "cmd" : "c" , "id" : -1.5e3 }' \
         '{"cmd":"\u0063","cmd":"d","args":null}' 'a "quoted"\ text' "$(printf 'line\nbreak \xff\xfe caf\xc3\xa9')"; do
  printf '%s' "$m" > "$out/calls-seed/call$i"; i=$((i + 1))
done

for target in asset_lookup_fuzz:assets-seed scope_match_fuzz:scopes-seed page_call_fuzz:calls-seed; do
  name=${target%%:*}
  seed=${target##*:}
  mkdir -p "$out/$name-corpus"
  echo "fuzzing $name for ${seconds}s"
  "$out/$name" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/$name-" "$out/$name-corpus" "$out/$seed" 2>"$out/$name.log" ||
    { tail -40 "$out/$name.log"; exit 1; }
  grep -E "stat::number_of_executed_units" "$out/$name.log" || true
done
