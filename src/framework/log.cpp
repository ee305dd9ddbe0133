/*
 * Formats records and writes them to standard output and a size-bounded file. All output state
 * sits in one process-wide sink; each function that touches it takes the sink's mutex once, and
 * the public entry points filter by level before reaching the shared writer. Until open_file
 * succeeds, the file part of a write is skipped.
 */
#include "src/framework/log.hpp"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>

#include "src/sysutil/ascii.hpp"
#include "src/sysutil/stderr_line.hpp"

namespace tarnel::framework::log {
namespace {

struct Sink {
  std::mutex mutex;  // guards every member
  std::FILE* file = nullptr;
  std::filesystem::path path;
  std::uintmax_t size = 0;
  bool to_stdout = true;
};

// Built on first use, which C++ makes thread-safe, so records may come before any set-up.
Sink& sink() {
  static Sink instance;
  return instance;
}

// A failed removal can be ignored, since "wb" empties a file that is still there.
std::FILE* open_fresh(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return std::fopen(path.c_str(), "wb");
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::trace: return "TRACE";
    case Level::debug: return "DEBUG";
    case Level::info: return "INFO";
    case Level::warn: return "WARN";
    case Level::error: return "ERROR";
  }
  return "INFO";
}

std::optional<Level> parse_level(std::string_view text) {
  std::string lower = sysutil::ascii_lower(text);
  if (lower == "trace" || lower == "1") return Level::trace;
  if (lower == "debug" || lower == "2") return Level::debug;
  if (lower == "info" || lower == "3") return Level::info;
  if (lower == "warn" || lower == "warning" || lower == "4") return Level::warn;
  if (lower == "error" || lower == "5") return Level::error;
  return std::nullopt;
}

std::string format_record(std::chrono::system_clock::time_point when, std::string_view source, Level level,
                          std::string_view message) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d]", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  std::string line(stamp);
  // The 12 covers the fixed characters: six of brackets, space and line feed, plus a level name of
  // at most five.
  line.reserve(line.size() + source.size() + message.size() + 12);
  line += '[';
  line += source;
  line += "][";
  line += level_name(level);
  line += "] ";
  line += message;
  line += '\n';
  return line;
}

std::optional<std::string> open_file(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return "Failed to create log folder " + folder.string() + ": " + ec.message();
  std::filesystem::path path = folder / kFileName;
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  // A file that does not exist yet also lands here and counts as empty.
  if (ec) size = 0;
  std::FILE* file = size >= kMaxFileBytes ? open_fresh(path) : std::fopen(path.c_str(), "ab");
  if (!file) return "Failed to open " + path.string() + ": " + std::generic_category().message(errno);
  if (size >= kMaxFileBytes) size = 0;

  Sink& s = sink();
  std::lock_guard lock(s.mutex);
  // The old file is closed only once the new one is open, so a failed call leaves the current log
  // running.
  if (s.file) std::fclose(s.file);
  s.file = file;
  s.path = std::move(path);
  s.size = size;
  return std::nullopt;
}

void close_file() {
  Sink& s = sink();
  std::lock_guard lock(s.mutex);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
}

void set_stdout(bool enabled) {
  Sink& s = sink();
  std::lock_guard lock(s.mutex);
  s.to_stdout = enabled;
}

namespace {

void write(Level level, std::string_view source, std::string_view message, bool echo_to_stdout) {
  std::string line = format_record(std::chrono::system_clock::now(), source, level, message);
  Sink& s = sink();
  // Held across both outputs, so lines from different threads do not mix and keep the same order
  // in each.
  std::lock_guard lock(s.mutex);
  if (echo_to_stdout && s.to_stdout) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  if (!s.file) return;
  // At 39,950 bytes a 50-byte record still fits, while one of 51 starts a new file. The test for a
  // non-empty file lets an overlong record through without a pointless restart.
  if (s.size > 0 && s.size + line.size() > kMaxFileBytes) {
    std::fclose(s.file);
    s.file = open_fresh(s.path);
    s.size = 0;
    // The file stays closed after this, and later records skip it until open_file succeeds again.
    if (!s.file) return;
  }
  std::size_t written = std::fwrite(line.data(), 1, line.size(), s.file);
  std::fflush(s.file);
  // Counts the bytes fwrite accepted, which may be fewer than the line holds.
  s.size += written;
}

}  // namespace

bool file_open() {
  Sink& s = sink();
  std::lock_guard lock(s.mutex);
  return s.file != nullptr;
}

void record(Level level, std::string_view source, std::string_view message) {
  // Relies on the enumerators being declared in rising severity.
  if (level < Level::info) return;
  write(level, source, message, true);
}

void file_record(Level level, std::string_view source, std::string_view message) {
  if (level < Level::info) return;
  write(level, source, message, false);
}

void failure(std::string_view source, std::string_view line) {
  sysutil::print_error_line(line);
  file_record(Level::error, source, line);
}

}  // namespace tarnel::framework::log
