/*
 * Keeps window placements in a map by label and mirrors that map to one JSON file. load fills the
 * map, remember changes one entry and rewrites the whole file under the same lock, and apply
 * copies an entry into the options of a window about to open. A save writes just what the map
 * holds, so load has to run before the first remember, or the entries of the earlier session are
 * overwritten.
 */
#include "src/framework/plugins/window_state.hpp"

#include <fcntl.h>

#include "src/framework/log.hpp"
#include "src/sysutil/file_io.hpp"

namespace tarnel::framework::plugins {

namespace fs = std::filesystem;

namespace {

Json to_json(const SavedWindow& w) {
  return {{"width", w.width},         {"height", w.height},   {"x", w.x},
          {"y", w.y},                 {"maximized", w.maximized}, {"visible", w.visible},
          {"decorated", w.decorated}, {"fullscreen", w.fullscreen}};
}

// Width and height must be positive integers, or the whole entry is dropped. The other keys are
// optional: a missing or mistyped one leaves the default of SavedWindow.
std::optional<SavedWindow> from_json(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  SavedWindow w;
  auto number = [&](const char* key, int& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    out = it->get<int>();
    return true;
  };
  auto boolean = [&](const char* key, bool& out) {
    auto it = j.find(key);
    if (it != j.end() && it->is_boolean()) out = it->get<bool>();
  };
  if (!number("width", w.width) || !number("height", w.height) || w.width <= 0 || w.height <= 0) return std::nullopt;
  number("x", w.x);
  number("y", w.y);
  boolean("maximized", w.maximized);
  boolean("visible", w.visible);
  boolean("decorated", w.decorated);
  boolean("fullscreen", w.fullscreen);
  return w;
}

// The far edges are exclusive: a monitor at x 0 with width 1920 holds 0 to 1919. The sum is taken
// in long long so that it cannot overflow int.
bool on_monitor(long long x, long long y, const platform::Monitor& m) {
  return m.x <= x && x < static_cast<long long>(m.x) + m.width && m.y <= y && y < static_cast<long long>(m.y) + m.height;
}

bool any_corner_on(const SavedWindow& w, const std::vector<platform::Monitor>& monitors) {
  // The last pixel of each edge is the window's own; the next one is not.
  long long left = w.x, top = w.y, right = left + w.width - 1, bottom = top + w.height - 1;
  for (const auto& m : monitors) {
    if (on_monitor(left, top, m) || on_monitor(right, top, m) || on_monitor(left, bottom, m) ||
        on_monitor(right, bottom, m)) {
      return true;
    }
  }
  return false;
}

}  // namespace

void WindowStateStore::load() {
  auto read = sysutil::read_regular_file(AT_FDCWD, file_.c_str());
  if (read.error) return;
  // With exceptions turned off, broken text gives a discarded value, which is not an object and so
  // ends the load below.
  Json all = Json::parse(read.bytes, nullptr, false);
  if (!all.is_object()) return;
  std::lock_guard lock(mutex_);
  for (const auto& [label, entry] : all.items()) {
    if (excluded(label)) continue;
    if (auto w = from_json(entry)) windows_[label] = *w;
  }
}

std::optional<SavedWindow> WindowStateStore::saved(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

void WindowStateStore::remember(const std::string& label, const platform::WindowState& state) {
  if (excluded(label) || state.minimized) return;
  std::lock_guard lock(mutex_);
  SavedWindow next;
  auto previous = windows_.find(label);
  // A maximised or fullscreen window starts from its earlier entry, so a stored 800x600 survives;
  // with no earlier entry the current size is taken instead.
  if ((state.maximized || state.fullscreen) && previous != windows_.end()) next = previous->second;
  if (!(state.maximized || state.fullscreen) || previous == windows_.end()) {
    next.width = state.width;
    next.height = state.height;
    next.x = state.x;
    next.y = state.y;
  }
  next.maximized = state.maximized;
  next.fullscreen = state.fullscreen;
  next.visible = state.visible;
  if (next.width <= 0 || next.height <= 0) return;
  if (previous != windows_.end() && to_json(previous->second) == to_json(next)) return;
  windows_[label] = next;
  save_locked();
}

void WindowStateStore::apply(platform::WindowOptions& options, const std::vector<platform::Monitor>& monitors) const {
  // saved takes the lock and returns a copy, so the rest runs without the mutex.
  auto w = saved(options.label);
  if (!w || excluded(options.label)) return;
  options.width = w->width;
  options.height = w->height;
  if (any_corner_on(*w, monitors)) {
    options.x = w->x;
    options.y = w->y;
    options.center = false;
  }
  options.maximized = w->maximized;
  options.fullscreen = w->fullscreen;
  options.decorations = w->decorated;
}

// The caller holds mutex_, which is not recursive, so locking here would deadlock. After a failed
// write the map keeps the new state, and the next change writes all of it again.
void WindowStateStore::save_locked() const {
  Json all = Json::object();
  for (const auto& [label, w] : windows_) all[label] = to_json(w);
  if (auto failure = sysutil::replace_file(file_, all.dump(2)))
    log::warn("tarnel::window_state", "failed to save " + file_.string() + (failure->empty() ? "" : ": " + *failure));
}

}  // namespace tarnel::framework::plugins
