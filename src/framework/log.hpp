#pragma once
// The native log: every record of level Info and above goes, as one whole
// line, to `tarnel.log` in the log folder and to standard output.
//
//   [2026-12-17][03:04:05][tarnel::lib][INFO] message
//
// Times are UTC. The file holds at most 40,000 bytes: a file that already holds
// that much when it is opened is begun afresh, and a record that would take a
// non-empty file past the bound first deletes it and starts a new one. A record
// is never split, so a record longer than the bound is written whole into an
// empty file.
//
// Thread-safe: records may come from any thread; one mutex guards the file.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::framework::log {

enum class Level { trace, debug, info, warn, error };

inline constexpr std::uintmax_t kMaxFileBytes = 40'000;
inline constexpr std::string_view kFileName = "tarnel.log";

// "INFO", "WARN", "ERROR", "DEBUG", "TRACE".
std::string_view level_name(Level level);
// "trace" .. "error" (any case) or the numbers 1 (trace) to 5 (error), as pages send them.
std::optional<Level> parse_level(std::string_view text);

// One record as it is written, ending with a line feed.
std::string format_record(std::chrono::system_clock::time_point when, std::string_view source, Level level,
                          std::string_view message);

// Opens (and creates) `<folder>/tarnel.log` for the life of the process; from
// then on records go to the file as well as to standard output. Returns the
// error text when the folder or the file cannot be made; the log then keeps
// writing to standard output only.
std::optional<std::string> open_file(const std::filesystem::path& folder);
// Stops writing to the file (tests; the process never needs it).
void close_file();
// Writing to standard output can be switched off (the unit tests).
void set_stdout(bool enabled);
// Whether records go to the file now.
bool file_open();

// Records below Info are dropped.
void record(Level level, std::string_view source, std::string_view message);
inline void info(std::string_view source, std::string_view message) { record(Level::info, source, message); }
inline void warn(std::string_view source, std::string_view message) { record(Level::warn, source, message); }
inline void error(std::string_view source, std::string_view message) { record(Level::error, source, message); }

// A record for the file alone, of a line already written elsewhere.
void file_record(Level level, std::string_view source, std::string_view message);
// A failure of the host's menu, tray and window handlers or of the start-up:
// the line on standard error, and the same text as an ERROR record in the file
// (not on standard output, where it would show twice).
void failure(std::string_view source, std::string_view line);

}  // namespace tarnel::framework::log
