#include "src/sysutil/os_error.hpp"

#include <cstring>

namespace tarnel::sysutil {

std::string os_error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r may answer a static text instead of filling the buffer.
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace tarnel::sysutil
