/*
 * Builds the command lists for page logging, operating system facts, path helpers and the
 * autostart entry. The system facts are read once into a struct and then answered as constants,
 * while the autostart commands go to the entry file on each call, so the file itself is the only
 * record of whether autostart is on. Failures travel as optional error texts or as command errors.
 */
#include "src/framework/plugins/small_plugins.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "src/framework/log.hpp"
#include "src/sysutil/file_io.hpp"

namespace tarnel::framework::plugins {

namespace fs = std::filesystem;

PluginCommands log_commands() {
  PluginCommands out;
  out.emplace_back("log", [](const Json& args, const CommandCaller&) {
    const Json& level_arg = member(args, "level");
    std::optional<log::Level> level;
    // A numeric level is turned into text so that numbers and names go through the same parser. A
    // missing level or one of another type leaves the optional empty and is refused below.
    if (level_arg.is_number_integer()) level = log::parse_level(std::to_string(level_arg.get<long long>()));
    if (level_arg.is_string()) level = log::parse_level(level_arg.get<std::string>());
    if (!level) return CommandResult::error("invalid log level: " + level_arg.dump());
    auto message = optional_string(args, "message").value_or("");
    auto location = optional_string(args, "location");
    std::string source = location && !location->empty() ? "webview:" + *location : "webview";
    log::record(*level, source, message);
    return CommandResult::ok();
  });
  return out;
}

std::optional<std::string> locale_tag(const std::string& posix) {
  // Cuts the encoding and modifier first, so "C.UTF-8" is recognized as "C" by the next test and
  // "sr_RS@latin" becomes "sr-RS". Without either mark the whole text is kept.
  std::string tag = posix.substr(0, posix.find_first_of(".@"));
  if (tag.empty() || tag == "C" || tag == "POSIX") return std::nullopt;
  for (auto& c : tag)
    if (c == '_') c = '-';
  return tag;
}

OsFacts read_os_facts(const Environment& env) {
  OsFacts facts;
  utsname name{};
  if (::uname(&name) == 0) {
    facts.arch = name.machine;
    // The kernel release is only the fallback; a non-empty VERSION_ID from /etc/os-release
    // replaces it below.
    facts.version = name.release;
  }
  std::ifstream release("/etc/os-release");
  std::string line;
  while (std::getline(release, line)) {
    if (line.rfind("VERSION_ID=", 0) != 0) continue;
    // 11 is the length of "VERSION_ID=".
    std::string value = line.substr(11);
    // The length test keeps a single quote character from counting as both the opening and the
    // closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (!value.empty()) facts.version = value;
  }
  // Follows the POSIX precedence for messages. The first non-empty variable decides, even when it
  // is "C": the locale then stays empty and LANG is not consulted.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = env(var);
    if (value && !value->empty()) {
      facts.locale = locale_tag(*value);
      break;
    }
  }
  return facts;
}

PluginCommands os_commands(OsFacts facts) {
  // The value is copied into the handler when the list is built, so later changes to the system or
  // environment do not show in the answers.
  auto constant = [](Json value) {
    return [value](const Json&, const CommandCaller&) { return CommandResult::ok(value); };
  };
  PluginCommands out;
  out.emplace_back("platform", constant("linux"));
  out.emplace_back("os_type", constant("linux"));
  out.emplace_back("family", constant("unix"));
  out.emplace_back("exe_extension", constant(""));
  out.emplace_back("arch", constant(facts.arch));
  out.emplace_back("version", constant(facts.version));
  // An unknown locale is answered as JSON null, not as an empty text.
  out.emplace_back("locale", constant(facts.locale ? Json(*facts.locale) : Json()));
  return out;
}

PluginCommands path_commands(AppFolders folders) {
  PluginCommands out;
  out.emplace_back("resolve_directory", [folders](const Json& args, const CommandCaller&) {
    const Json& code = member(args, "directory");
    // A code that is not an integer takes the same way as an unknown folder and gives the same
    // error.
    auto folder = code.is_number_integer() ? base_directory(folders, code.get<int>()) : std::nullopt;
    if (!folder) return CommandResult::error("unknown path");
    auto below = optional_string(args, "path");
    return CommandResult::ok((below && !below->empty() ? *folder / *below : *folder).lexically_normal().string());
  });
  out.emplace_back("join", [](const Json& args, const CommandCaller&) {
    const Json& paths = member(args, "paths");
    if (!paths.is_array()) return CommandResult::error("missing list argument `paths`");
    // An empty list leaves the path empty, and the answer is then an empty text.
    fs::path joined;
    for (const auto& p : paths) {
      if (!p.is_string()) return CommandResult::error("argument `paths` must hold texts");
      joined /= p.get<std::string>();
    }
    return CommandResult::ok(joined.lexically_normal().string());
  });
  // Turns a function on a path into a command handler, so the helpers below share the reading of
  // the `path` argument.
  auto text_of = [](auto f) {
    return [f](const Json& args, const CommandCaller&) { return f(fs::path(required_string(args, "path"))); };
  };
  out.emplace_back("normalize", text_of([](const fs::path& p) { return CommandResult::ok(p.lexically_normal().string()); }));
  out.emplace_back("dirname", text_of([](const fs::path& p) { return CommandResult::ok(p.parent_path().string()); }));
  out.emplace_back("basename", text_of([](const fs::path& p) { return CommandResult::ok(p.filename().string()); }));
  // The extension comes with its dot, which is cut off: "a.tar.gz" answers "gz". A name like
  // ".profile" has no extension and answers an empty text.
  out.emplace_back("extname", text_of([](const fs::path& p) {
    auto ext = p.extension().string();
    return CommandResult::ok(ext.empty() ? ext : ext.substr(1));
  }));
  out.emplace_back("is_absolute", text_of([](const fs::path& p) { return CommandResult::ok(p.is_absolute()); }));
  return out;
}

fs::path current_executable() {
  std::error_code ec;
  // Linux appends " (deleted)" to this link's target once the running file has been replaced, so
  // the path has to be read before an update does that.
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe;
}

// The quotes are added in every case, so an argument with spaces stays one argument. The text $5
// becomes "\\$5" with two backslashes, and one backslash becomes four.
std::string desktop_exec_argument(const std::string& arg) {
  // Inside double quotes the Exec key escapes ", `, $ and \ with a backslash;
  // the key's value is then a string, whose own escaping doubles the
  // backslashes again. A literal % is written %%.
  std::string quoted = "\"";
  for (char c : arg) {
    // Adds only the escape; the character itself is appended at the end of the loop body.
    if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
    if (c == '\\') {
      quoted += "\\\\\\\\";
      continue;
    }
    if (c == '%') {
      quoted += "%%";
      continue;
    }
    quoted += c;
  }
  return quoted + "\"";
}

// The identifier names the entry file, so a changed identifier would leave an older entry behind,
// out of reach of disable and is_enabled.
Autostart::Autostart(fs::path folder, std::string identifier, std::string app_name, fs::path executable,
                     std::vector<std::string> args)
    : entry_(folder / (identifier + ".desktop")),
      app_name_(std::move(app_name)),
      executable_(std::move(executable)),
      args_(std::move(args)) {}

std::string Autostart::entry_text() const {
  // The executable is quoted like the arguments, since its path may contain spaces or a percent
  // sign.
  std::string exec = desktop_exec_argument(executable_.string());
  for (const auto& a : args_) exec += " " + desktop_exec_argument(a);
  return "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + app_name_ + "\nExec=" + exec +
         "\nTerminal=false\nStartupNotify=false\nX-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> Autostart::enable() const {
  auto failure = sysutil::replace_file(entry_, entry_text());
  if (!failure) return std::nullopt;
  // The failure may carry an empty text; the colon is then left out.
  return "failed to write the autostart entry " + entry_.string() + (failure->empty() ? "" : ": " + *failure);
}

std::optional<std::string> Autostart::disable() const {
  std::error_code ec;
  // Removing a missing file sets no error, so disabling twice succeeds.
  fs::remove(entry_, ec);
  if (ec) return "failed to remove the autostart entry " + entry_.string() + ": " + ec.message();
  return std::nullopt;
}

bool Autostart::is_enabled() const {
  // An entry that the desktop's own settings turned off counts as off.
  std::ifstream in(entry_);
  // No readable entry file means autostart is off.
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  }
  return true;
}

PluginCommands Autostart::commands() const {
  // The handlers hold their own copy, so the command list stays usable after this object is gone.
  Autostart self = *this;
  PluginCommands out;
  out.emplace_back("enable", [self](const Json&, const CommandCaller&) {
    auto err = self.enable();
    return err ? CommandResult::error(*err) : CommandResult::ok();
  });
  out.emplace_back("disable", [self](const Json&, const CommandCaller&) {
    auto err = self.disable();
    return err ? CommandResult::error(*err) : CommandResult::ok();
  });
  out.emplace_back("is_enabled", [self](const Json&, const CommandCaller&) { return CommandResult::ok(self.is_enabled()); });
  return out;
}

}  // namespace tarnel::framework::plugins
