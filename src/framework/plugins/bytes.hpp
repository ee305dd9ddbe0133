#pragma once
// Bytes cross the JSON bridge as base64 text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::framework::plugins {

std::string to_base64(std::string_view bytes);
std::optional<std::string> from_base64(std::string_view text);

// Invalid UTF-8 sequences become U+FFFD, as a page's text decoder would make
// them, so that any file can be answered as text.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace tarnel::framework::plugins
