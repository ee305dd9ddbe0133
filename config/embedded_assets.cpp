/*
 * Finds embedded files by key and decompresses them on request: get() chains find() and
 * brotli_decompress(), while embedded_assets() wraps the generated arrays in one shared table
 * without copying them.
 */
#include "config/embedded_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace tarnel::config {

namespace detail {
extern const EmbeddedAsset kAssets[];
extern const std::size_t kAssetCount;
extern const ScriptHash kScriptHashes[];
extern const std::size_t kScriptHashCount;
}  // namespace detail

const EmbeddedAsset* EmbeddedAssetTable::find(std::string_view key) const {
  // Binary search, so the entries must be sorted by key in string_view order. lower_bound gives
  // the first key not below the wanted one, hence the equality test after it.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const EmbeddedAsset& asset, std::string_view k) { return asset.key < k; });
  if (it == entries_.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssetTable::get(std::string_view key) const {
  const EmbeddedAsset* asset = find(key);
  if (!asset) return std::nullopt;
  return brotli_decompress(asset->stored, asset->size);
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::string_view stored, std::size_t size) {
  std::vector<std::uint8_t> out(size);
  std::size_t decoded = size;
  // An empty file still decodes from a (tiny) valid stream; the buffer just needs a valid address.
  std::uint8_t dummy = 0;
  auto result = BrotliDecoderDecompress(stored.size(), reinterpret_cast<const std::uint8_t*>(stored.data()), &decoded,
                                        size ? out.data() : &dummy);
  // decoded goes in as the buffer's capacity and comes back as the bytes written, so a stream
  // shorter than the recorded size is refused too.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != size) return std::nullopt;
  return out;
}

const EmbeddedAssetTable& embedded_assets() {
  static const EmbeddedAssetTable table({detail::kAssets, detail::kAssetCount},
                                        {detail::kScriptHashes, detail::kScriptHashCount});
  return table;
}

}  // namespace tarnel::config
