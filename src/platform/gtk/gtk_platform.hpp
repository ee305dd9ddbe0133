#pragma once
// The desktop on GTK 3 (X11) and WebKitGTK 4.1. Only this folder includes
// their headers.
#include <memory>

#include "src/platform/platform.hpp"

namespace tarnel::platform {

std::unique_ptr<Platform> make_gtk_platform();

}  // namespace tarnel::platform
