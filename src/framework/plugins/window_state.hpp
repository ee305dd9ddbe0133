#pragma once
// Saved window placement: `.window-state.json` in the data folder, one entry
// per window label with its size, position and flags. Windows whose label is
// excluded are neither saved nor restored.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "src/framework/command.hpp"
#include "src/platform/platform.hpp"

namespace tarnel::framework::plugins {

inline constexpr char kWindowStateFile[] = ".window-state.json";

struct SavedWindow {
  int width = 0, height = 0;  // inner size
  int x = 0, y = 0;           // outer position
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
};

// Thread-safe: one mutex guards the entries and the file.
class WindowStateStore {
 public:
  WindowStateStore(std::filesystem::path file, std::set<std::string> excluded)
      : file_(std::move(file)), excluded_(std::move(excluded)) {}

  // Reads the file; a missing or unreadable file gives no entries (placement
  // is a convenience, never a reason to stop).
  void load();
  std::optional<SavedWindow> saved(const std::string& label) const;
  // Keeps the window's current state and writes the file when it changed.
  // A maximised or fullscreen window keeps its last plain size and position.
  void remember(const std::string& label, const platform::WindowState& state);
  // Puts a saved placement into the options of a window about to be created.
  // The saved position is taken only when a corner of the saved window lies
  // on one of the monitors present now, so a window last seen on a monitor
  // that has gone does not open out of sight.
  void apply(platform::WindowOptions& options, const std::vector<platform::Monitor>& monitors) const;
  bool excluded(const std::string& label) const { return excluded_.count(label) > 0; }
  const std::filesystem::path& file() const { return file_; }

 private:
  void save_locked() const;
  const std::filesystem::path file_;
  const std::set<std::string> excluded_;
  mutable std::mutex mutex_;
  std::map<std::string, SavedWindow> windows_;  // guarded by mutex_
};

}  // namespace tarnel::framework::plugins
