#pragma once
// A shared library opened when it is first needed instead of when the program
// starts, so that a program does not pay for loading (and relocating) libraries
// that its first moments never call. The library stays loaded for the rest of
// the process.
#include <string>
#include <variant>

namespace tarnel::sysutil {

class SharedLibrary {
 public:
  // Opens `soname` (resolving all its symbols at once). A failure is kept in error().
  explicit SharedLibrary(const char* soname);

  // Points `function` at the library's `name`, or at nothing: the first name
  // that cannot be found is kept in error().
  template <class Function>
  void bind(Function*& function, const char* name) {
    function = reinterpret_cast<Function*>(find(name));
  }

  // Empty while the library and every function bound so far were found;
  // otherwise says which library or function is missing, and why.
  const std::string& error() const { return error_; }

 private:
  void* find(const char* name);

  std::string soname_;
  void* handle_ = nullptr;
  std::string error_;
};

// The functions of `soname` that `bind(library, functions)` points a
// `Functions` at, loaded by the first call for that type and kept; or why the
// library or one of them could not be loaded.
template <class Functions, class Bind>
std::variant<const Functions*, std::string> load_functions(const char* soname, Bind bind) {
  static const auto loaded = [&]() -> std::variant<Functions, std::string> {
    SharedLibrary library(soname);
    Functions functions{};
    bind(library, functions);
    if (!library.error().empty()) return library.error();
    return functions;
  }();
  if (auto* error = std::get_if<std::string>(&loaded)) return *error;
  return &std::get<Functions>(loaded);
}

}  // namespace tarnel::sysutil
