#pragma once
// Operating-system failures as the user sees them: "<message> (os error <n>)".
#include <string>

namespace tarnel::sysutil {

std::string os_error_text(int error_number);

}  // namespace tarnel::sysutil
