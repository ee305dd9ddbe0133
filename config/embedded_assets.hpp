#pragma once
// The built web interface, embedded in the executable as brotli-compressed
// constant data. Read-only for the life of the process; safe from any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::config {

struct EmbeddedAsset {
  std::string_view key;     // "/index.html": forward slashes, one leading "/"
  std::string_view stored;  // brotli stream
  std::string_view mime;
  std::size_t size;         // decompressed size
};

struct ScriptHash {
  enum class Kind { script, style };
  Kind kind;
  std::string_view text;  // "'sha256-<base64>'"
};

class EmbeddedAssetTable {
 public:
  EmbeddedAssetTable(std::span<const EmbeddedAsset> entries, std::span<const ScriptHash> script_hashes)
      : entries_(entries), script_hashes_(script_hashes) {}

  // Exact, case-sensitive key lookup.
  const EmbeddedAsset* find(std::string_view key) const;
  // The file's bytes, decompressed anew into a buffer the caller owns.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  std::span<const EmbeddedAsset> entries() const { return entries_; }
  // The hashes of every script of the table; no page has inline scripts of its own.
  std::span<const ScriptHash> script_hashes(std::string_view /*page_key*/ = {}) const { return script_hashes_; }

 private:
  std::span<const EmbeddedAsset> entries_;  // sorted by key
  std::span<const ScriptHash> script_hashes_;
};

// The table generated from dist/ at build time.
const EmbeddedAssetTable& embedded_assets();

// Decompresses one brotli stream of known size; nothing if the stream is damaged.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::string_view stored, std::size_t size);

}  // namespace tarnel::config
