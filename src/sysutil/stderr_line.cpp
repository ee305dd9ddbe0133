/*
 * Prints by explicit length, since a string_view need not end in NUL.
 */
#include "src/sysutil/stderr_line.hpp"

#include <cstdio>

namespace tarnel::sysutil {

void print_error_line(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

}  // namespace tarnel::sysutil
