/*
 * Opens shared libraries by name and binds C functions into typed pointers, with strlen from the C
 * library as the known good case. A failed open or lookup leaves a null pointer and a text in
 * error(), which the first two tests read straight from SharedLibrary. The last test goes through
 * load_functions, which answers either a pointer to a filled struct or the error text.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "src/sysutil/shared_library.hpp"

using tarnel::sysutil::load_functions;
using tarnel::sysutil::SharedLibrary;

namespace {

TEST(SharedLibrary, BindsTheFunctionsOfALibraryOpenedAtFirstUse) {
  SharedLibrary library("libc.so.6");
  decltype(&std::strlen) length = nullptr;
  library.bind(length, "strlen");
  ASSERT_TRUE(library.error().empty()) << library.error();
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("four"), 4u);
}

TEST(SharedLibrary, SaysWhichLibraryOrFunctionIsMissing) {
  SharedLibrary absent("libtarnel-absent.so.9");
  // Starts out non-null, so the null checked below can come from nowhere but bind clearing the
  // pointer.
  decltype(&std::strlen) length = &std::strlen;
  absent.bind(length, "strlen");
  EXPECT_EQ(length, nullptr);
  EXPECT_EQ(absent.error().rfind("cannot load libtarnel-absent.so.9: ", 0), 0u) << absent.error();

  SharedLibrary libc("libc.so.6");
  decltype(&std::strlen) found = nullptr;
  decltype(&std::strlen) missing = &std::strlen;
  libc.bind(missing, "tarnel_absent_function");
  libc.bind(found, "strlen");
  EXPECT_EQ(missing, nullptr);
  EXPECT_NE(found, nullptr);
  // The first missing name is the one reported.
  EXPECT_EQ(libc.error(), "cannot find tarnel_absent_function in libc.so.6");
}

struct Strings {
  decltype(&std::strlen) length;
};
struct Absent {
  decltype(&std::strlen) length;
};

TEST(SharedLibrary, LoadsASetOfFunctionsOnceOrSaysWhyNot) {
  int binds = 0;
  const auto bind = [&binds](SharedLibrary& library, auto& functions) {
    ++binds;
    library.bind(functions.length, "strlen");
  };
  auto first = load_functions<Strings>("libc.so.6", bind);
  auto again = load_functions<Strings>("libc.so.6", bind);
  ASSERT_TRUE(std::holds_alternative<const Strings*>(first));
  EXPECT_EQ(std::get<const Strings*>(first), std::get<const Strings*>(again));
  EXPECT_EQ(std::get<const Strings*>(first)->length("four"), 4u);

  auto absent = load_functions<Absent>("libtarnel-absent.so.9", bind);
  ASSERT_TRUE(std::holds_alternative<std::string>(absent));
  EXPECT_NE(std::get<std::string>(absent).find("libtarnel-absent.so.9"), std::string::npos);
  // One bind for the first Strings load, none for the repeat, one for Absent: 1 + 0 + 1.
  EXPECT_EQ(binds, 2);
}

}  // namespace
