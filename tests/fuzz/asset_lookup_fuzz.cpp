// libFuzzer target: any request path is answered from the embedded table (the
// entry page at worst), never with a key the table lacks, and never crashes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/embedded_assets.hpp"
#include "src/framework/asset_protocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const auto& table = tarnel::config::embedded_assets();
  const auto* direct = table.find(path);
  if (direct && direct->key != path) __builtin_trap();
  auto served = tarnel::framework::resolve_asset(table, path);
  if (!served) __builtin_trap();  // the entry page always exists
  const auto* asset = table.find(served->key);
  if (!asset || served->bytes.size() != asset->size) __builtin_trap();
  if (served->key.find("..") != std::string::npos) __builtin_trap();
  return 0;
}
