/*
 * Answers a request for the end of the log. The command finds the folder, reads tarnel.log whole,
 * checks it as UTF-8 and then has the tail cut, so the cost grows with the file and not with the
 * number of lines asked for. A missing file gives an empty text, while an unknown folder or a
 * failed read gives an error.
 */
#include "src/host/logs/log_tail.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "src/host/app_paths/app_paths.hpp"
#include "src/framework/args.hpp"
#include "src/sysutil/file_io.hpp"
#include "src/sysutil/utf8.hpp"

namespace tarnel::logs {

LogDirectory log_directory() {
  auto paths = app_paths::resolve();
  if (!paths) return {std::nullopt, std::string("Failed to get log directory: ") + app_paths::kUnknownPath};
  return {paths->log.string(), {}};
}

// Splits the text into views first and copies just the chosen tail. For "a\r\nb\n" and a count of
// 1 the views are "a" and "b", the start is 2 - 1 = 1 and the answer is "b"; a count of 0 gives an
// empty text.
std::string last_lines(std::string_view text, std::uint64_t count) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  // The comparison comes first because the unsigned subtraction would wrap for a count above the
  // number of lines.
  std::size_t first = count >= lines.size() ? 0 : lines.size() - static_cast<std::size_t>(count);
  std::string answer;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i > first) answer += '\n';
    answer.append(lines[i]);
  }
  return answer;
}

framework::CommandResult read_last_log_lines(const framework::Json& args, const framework::CommandCaller& caller) {
  using framework::CommandResult;
  std::uint64_t count = framework::ArgReader(args, caller, "read_last_log_lines").u64("lines");
  auto folder = log_directory();
  if (!folder.path) return CommandResult::error(folder.error);
  std::string file = *folder.path + "/tarnel.log";

  // No log yet, or none within reach: nothing to send.
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return CommandResult::ok("");

  auto read = sysutil::read_regular_file(AT_FDCWD, file.c_str());
  if (read.error) {
    switch (read.stage) {
      case sysutil::ReadStage::open: return CommandResult::error("Failed to open log file: " + *read.error);
      case sysutil::ReadStage::metadata: return CommandResult::error("Failed to get file metadata: " + *read.error);
      case sysutil::ReadStage::read: return CommandResult::error("Failed to read line: " + *read.error);
    }
  }
  // Line feeds and carriage returns never occur inside a multi-byte sequence,
  // so checking the whole file checks every line, also those not sent.
  if (!sysutil::is_valid_utf8(read.bytes)) {
    return CommandResult::error(std::string("Failed to read line: ") + sysutil::kInvalidUtf8);
  }
  return CommandResult::ok(last_lines(read.bytes, count));
}

}  // namespace tarnel::logs
