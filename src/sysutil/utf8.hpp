#pragma once
// UTF-8 checks and the lossy decoding used for every text that comes from the
// system: file bytes, process arguments, paths, a child's output, HTTP heads.
#include <string>
#include <string_view>

namespace tarnel::sysutil {

inline constexpr char kInvalidUtf8[] = "stream did not contain valid UTF-8";

bool is_valid_utf8(std::string_view bytes);

// Each ill-formed sequence becomes one U+FFFD per maximal subpart, as a page's
// text decoder makes it; never fails.
std::string lossy_utf8(std::string_view bytes);

}  // namespace tarnel::sysutil
