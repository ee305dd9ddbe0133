#pragma once
// A fresh HOME-like folder per test, removed afterwards, with the
// application's folders resolved inside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "src/framework/plugins/app_folders.hpp"

namespace tarnel::test {

class TempHome {
 public:
  TempHome() {
    std::string templ = (std::filesystem::temp_directory_path() / "tarnel-plugins-XXXXXX").string();
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    root_ = std::filesystem::canonical(templ);
  }
  ~TempHome() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::filesystem::path& root() const { return root_; }

  framework::plugins::AppFolders folders(std::map<std::string, std::string> extra = {}) const {
    extra.emplace("HOME", root_.string());
    return framework::plugins::AppFolders::resolve("app.dunmark.tarnel", framework::plugins::fixed_environment(extra));
  }

 private:
  std::filesystem::path root_;
};

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_text(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

}  // namespace tarnel::test
