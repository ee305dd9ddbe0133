#pragma once
// A fresh HOME-like folder per test, removed afterwards, with the
// application's folders resolved inside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "src/framework/application_context.hpp"
#include "src/framework/plugins/app_folders.hpp"
#include "src/framework/plugins/plugin_args.hpp"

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

// The application's own command authority, built once from the built-in
// capability, so the plug-ins are tested against the real scopes.
inline const framework::CommandAuthority& app_authority() {
  static auto context = framework::build_application_context().context;
  return context->authority;
}

inline framework::plugins::ScopeLookup app_scopes(const framework::plugins::AppFolders& folders) {
  return framework::plugins::authority_scopes([]() -> const framework::CommandAuthority& { return app_authority(); },
                                              framework::plugins::scope_folders(folders));
}

// A plug-in's commands by name, in the guard the application registers them
// in, called from the main window.
struct Commands {
  std::map<std::string, framework::CommandHandler> table;
  explicit Commands(const framework::plugins::PluginCommands& list) {
    for (const auto& [name, handler] : list) table[name] = framework::guarded(name, handler);
  }
  framework::CommandResult operator()(const std::string& name, const framework::Json& args = framework::Json::object(),
                                      const std::string& window = "main") const {
    return table.at(name)(args, framework::CommandCaller{window});
  }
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
