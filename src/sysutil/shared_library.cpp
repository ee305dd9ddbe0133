/*
 * Opens a library and looks up its functions, keeping the first failure as text.
 */
#include "src/sysutil/shared_library.hpp"

#include <dlfcn.h>

namespace tarnel::sysutil {

SharedLibrary::SharedLibrary(const char* soname) : soname_(soname) {
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error_ = "cannot load " + soname_ + (why ? std::string(": ") + why : std::string());
  }
}

// After a failed load it returns null and leaves the load error in place, so callers can bind
// everything and check error() once.
void* SharedLibrary::find(const char* name) {
  if (!handle_) return nullptr;
  dlerror();
  void* found = dlsym(handle_, name);
  if (!found && error_.empty()) error_ = "cannot find " + std::string(name) + " in " + soname_;
  return found;
}

}  // namespace tarnel::sysutil
