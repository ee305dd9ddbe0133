/*
 * Reads facts about processes from the files and links under /proc. Calls open what they need anew
 * and keep nothing, so a process may end between two of them; the answer is then empty, false or
 * missing, not an error.
 */
#include "src/host/process_info/proc_table.hpp"

#include <dirent.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/sysutil/utf8.hpp"

namespace tarnel::process_info {

namespace {

std::string proc_path(std::uint32_t pid, const char* name) { return "/proc/" + std::to_string(pid) + "/" + name; }

// Takes a whole decimal number that fits 32 bits, or answers nothing. This also filters the
// entries of /proc: "123" passes, while "self" and "12a" do not.
std::optional<std::uint32_t> parse_pid(std::string_view text) {
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

// readdir promises no order, so the ids are sorted; the port lookup relies on this to settle on
// the lowest id.
std::vector<std::uint32_t> list_process_ids() {
  std::vector<std::uint32_t> ids;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return ids;
  while (dirent* entry = ::readdir(proc)) {
    if (auto pid = parse_pid(entry->d_name)) ids.push_back(*pid);
  }
  ::closedir(proc);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A thread's id has a status file too, although a listing of /proc leaves it out, so opening the
// file proves nothing. For thread 4321 of process 4300 the Tgid line says 4300 and the answer is
// false.
bool is_process(std::uint32_t pid) {
  std::ifstream status(proc_path(pid, "status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Tgid:", 0) == 0) {
      std::string_view value(line);
      value.remove_prefix(5);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      return parse_pid(value) == pid;
    }
  }
  return false;
}

std::vector<std::string> read_command_line(std::uint32_t pid) {
  std::ifstream in(proc_path(pid, "cmdline"), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string text = bytes.str();
  std::vector<std::string> args;
  std::size_t start = 0;
  // A zero byte ends an argument, so the final one adds no empty entry, while an empty argument in
  // the middle is kept. Text without a final zero still yields its last piece.
  while (start < text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    args.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

std::string joined_command_line(std::uint32_t pid) {
  std::string joined;
  bool first = true;
  for (const auto& arg : read_command_line(pid)) {
    if (!first) joined += ' ';
    joined += sysutil::lossy_utf8(arg);
    first = false;
  }
  return joined;
}

std::optional<std::uint32_t> parent_process_id(std::uint32_t pid) {
  std::ifstream in(proc_path(pid, "stat"));
  std::string stat;
  std::getline(in, stat);
  // The state and the parent id follow the command name, which ends at the last ")".
  std::size_t close = stat.rfind(')');
  // The name may itself hold spaces and brackets: "42 (a) b) S 17" is cut after the last bracket,
  // which leaves the state "S" and the parent 17.
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string state, parent;
  if (!(fields >> state >> parent)) return std::nullopt;
  return parse_pid(parent);
}

bool is_emulator_suite_command_line(std::string_view line) {
  return line.find("firebase") != std::string_view::npos && line.find("emulators:start") != std::string_view::npos;
}

std::optional<std::string> read_process_link(std::uint32_t pid, const char* name) {
  std::error_code ec;
  // The error_code form turns a vanished process or a denied link into nothing instead of an
  // exception.
  auto target = std::filesystem::read_symlink(proc_path(pid, name), ec);
  if (ec) return std::nullopt;
  return sysutil::lossy_utf8(target.native());
}

}  // namespace tarnel::process_info
