#pragma once
// Case folding for protocol words (URL schemes and hosts, header names, log
// level names): only ASCII letters change, whatever locale the toolkit set.
#include <string>
#include <string_view>

namespace tarnel::sysutil {

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace tarnel::sysutil
