#pragma once
// The tail of the application's own log, tarnel.log in the log folder, which
// goes with a bug report.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/framework/command.hpp"

namespace tarnel::logs {

// The log folder, or "Failed to get log directory: unknown path".
struct LogDirectory {
  std::optional<std::string> path;
  std::string error;
};
LogDirectory log_directory();

// The last `count` lines of `text`, joined by line feeds. A line ends at a line
// feed (a carriage return right before it goes too) or at the end of the text,
// which never starts a line of its own.
std::string last_lines(std::string_view text, std::uint64_t count);

// Command {lines}: the last lines of tarnel.log; the empty text when there is
// no log yet.
framework::CommandResult read_last_log_lines(const framework::Json& args, const framework::CommandCaller& caller);

}  // namespace tarnel::logs
