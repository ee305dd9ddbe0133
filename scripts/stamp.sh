# Sourced by the set-up and build scripts: a step that succeeded records the
# hash of its inputs in a stamp file, and runs again only when that hash
# changes (or the stamp is gone, e.g. with the folder it describes).

# One hash over the names and contents of the given files and folders
# (node_modules folders skipped), followed by any extra words given after "--".
inputs_hash() {
  local paths=() extra=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do paths+=("$1"); shift; done
  [ $# -gt 0 ] && shift && extra=("$@")
  {
    find "${paths[@]}" -name node_modules -prune -o -type f -print0 2>/dev/null |
      LC_ALL=C sort -z | xargs -0 -r sha256sum
    printf '%s\n' "${extra[@]}"
  } | sha256sum | cut -d' ' -f1
}

# stamp_matches FILE HASH: whether FILE holds HASH.
stamp_matches() { [ -f "$1" ] && [ "$(cat "$1")" = "$2" ]; }
