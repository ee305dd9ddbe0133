#pragma once
// Failures of menu, tray and window handlers go to standard error and the process goes on.
#include <string_view>

namespace tarnel::sysutil {

// Writes the line and a newline to standard error, flushed at once.
void print_error_line(std::string_view line);

}  // namespace tarnel::sysutil
