#pragma once
// File URIs for the desktop's opener.
#include <filesystem>
#include <string>

namespace tarnel::framework {

// "file://" followed by the absolute path with every byte outside the
// unreserved ASCII set and "/" percent-encoded (the locale plays no part).
std::string file_uri(const std::filesystem::path& path);

}  // namespace tarnel::framework
