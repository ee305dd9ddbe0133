#pragma once
// Bytes cross the JSON bridge as base64 text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::framework::plugins {

std::string to_base64(std::string_view bytes);
std::optional<std::string> from_base64(std::string_view text);

}  // namespace tarnel::framework::plugins
