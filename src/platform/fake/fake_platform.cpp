/*
 * Simulates a desktop in memory. Window, menu and tray calls change records directly, while posted
 * tasks wait in a queue until run_pending or run_until drains them on the test's thread. Host
 * events are sent synchronously from inside the call that causes them, so start must have stored
 * the host before any such call. Page replies and captures go through the queue, so they arrive
 * only while the test drains it. The mutex covers that queue alone; the window records and the
 * other state belong to the main thread.
 */
#include "src/platform/fake/fake_platform.hpp"

#include <algorithm>
#include <memory>

namespace tarnel::platform {

FakePlatform::FakePlatform() : main_(std::this_thread::get_id()) {}

std::optional<std::string> FakePlatform::start(const PlatformOptions&, PlatformHost& host) {
  // Only the address is kept, so the host must outlive its use here.
  host_ = &host;
  return std::nullopt;
}

// Calls started directly, then drains the queue until a quit code is set. Tasks posted before a
// quit inside started still run, because the queue is drained before the code is tested. After an
// hour without a quit the answer is 0.
int FakePlatform::run(std::function<void()> started) {
  if (started) started();
  run_until([this] { return quit_code_.has_value(); }, std::chrono::hours(1));
  return quit_code_.value_or(0);
}

void FakePlatform::quit(int code) {
  // The first code wins: quit(3) followed by quit(0) ends run with 3.
  if (!quit_code_) quit_code_ = code;
}

void FakePlatform::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  // Notified after the lock is released, so the woken loop can take the mutex at once.
  wake_.notify_one();
}

bool FakePlatform::is_main_thread() const { return std::this_thread::get_id() == main_; }

// Records the window under its label and sends the host no event. A label already in use is
// refused before anything changes.
std::optional<std::string> FakePlatform::create_window(const WindowOptions& options) {
  if (windows_.count(options.label)) return "a window with label `" + options.label + "` already exists";
  Window window;
  window.options = options;
  window.state.visible = options.visible;
  window.state.width = options.width;
  window.state.height = options.height;
  window.state.outer_width = options.width;
  // The 30 extra stand for a frame above the content: an inner height of 600 gives an outer height
  // of 630, while the widths stay equal.
  window.state.outer_height = options.height + 30;
  window.state.x = options.x.value_or(100);
  window.state.y = options.y.value_or(100);
  window.state.title = options.title;
  window.state.maximized = options.maximized;
  window.state.fullscreen = options.fullscreen;
  windows_.emplace(options.label, std::move(window));
  // The map sorts by label, so creation order is kept separately; every window must be in both,
  // and destroy removes it from both.
  order_.push_back(options.label);
  return std::nullopt;
}

std::vector<std::string> FakePlatform::window_labels() const { return order_; }

std::optional<WindowState> FakePlatform::window_state(const std::string& label) const {
  auto found = windows_.find(label);
  if (found == windows_.end()) return std::nullopt;
  // A copy, so a caller must ask again to see later changes.
  return found->second.state;
}

std::optional<std::string> FakePlatform::window_action(const std::string& label, WindowAction action) {
  auto found = windows_.find(label);
  if (found == windows_.end()) return "window not found";
  // A planned failure is used up by one action and returned before the state changes. The
  // missing-window test comes first, so a failure planned for an absent label stays until a window
  // of that name exists.
  if (auto failure = failures_.find(label); failure != failures_.end()) {
    std::string error = failure->second;
    failures_.erase(failure);
    return error;
  }
  WindowState& s = found->second.state;
  switch (action) {
    case WindowAction::show: s.visible = true; break;
    // A hidden window loses the focus in its record only; no focus_changed event is sent, unlike a
    // change through user_focus.
    case WindowAction::hide: s.visible = false; s.focused = false; break;
    case WindowAction::focus: user_focus(label); break;
    case WindowAction::unminimize: s.minimized = false; break;
    case WindowAction::minimize: s.minimized = true; break;
    case WindowAction::maximize: s.maximized = true; break;
    case WindowAction::unmaximize: s.maximized = false; break;
    case WindowAction::enter_fullscreen: s.fullscreen = true; break;
    case WindowAction::leave_fullscreen: s.fullscreen = false; break;
    case WindowAction::reload: ++found->second.reloads; break;
    case WindowAction::start_moving: ++found->second.moves_started; break;
    // Only asks the host. The record stays whatever prevent_close says afterwards; destroy is the
    // action that removes a window.
    case WindowAction::request_close: {
      WindowEvent event{WindowEventKind::close_requested};
      host_->window_event(label, event);
      break;
    }
    case WindowAction::destroy: {
      // Erased before the event goes out, so a host that looks the label up finds nothing. From
      // here on, found and s refer to a dead entry and must not be used.
      windows_.erase(found);
      order_.erase(std::remove(order_.begin(), order_.end(), label), order_.end());
      WindowEvent event{WindowEventKind::destroyed};
      host_->window_event(label, event);
      break;
    }
  }
  return std::nullopt;
}

std::optional<std::string> FakePlatform::set_position(const std::string& label, int x, int y) {
  Window* w = window(label);
  if (!w) return "window not found";
  w->state.x = x;
  w->state.y = y;
  return std::nullopt;
}

// Changes the record without a resized event; user_resize is the call that tells the host.
std::optional<std::string> FakePlatform::set_size(const std::string& label, int width, int height) {
  Window* w = window(label);
  if (!w) return "window not found";
  w->state.width = width;
  w->state.height = height;
  return std::nullopt;
}

std::optional<std::pair<int, int>> FakePlatform::cursor_position() const { return cursor_; }

// The outcome is fixed now and delivered later: a window of 800 by 600 labelled main gives "PNG
// main 800x600" even if it is resized before the queue runs. A planned failure is answered first,
// even for a label without a window.
void FakePlatform::capture_window(const std::string& label, CaptureDone done) {
  Capture capture;
  if (auto failure = capture_failures_.find(label); failure != capture_failures_.end()) {
    capture.error = failure->second;
    capture_failures_.erase(failure);
  } else if (Window* w = window(label)) {
    capture.png = "PNG " + label + " " + std::to_string(w->state.width) + "x" + std::to_string(w->state.height);
  } else {
    capture.error = "window not found: " + label;
  }
  post([done = std::move(done), capture = std::move(capture)]() mutable { done(std::move(capture)); });
}

void FakePlatform::deliver_event(const std::string& label, const std::string& event_json) {
  // An event for an unknown label is dropped silently.
  if (Window* w = window(label)) w->events.push_back(event_json);
}

std::optional<std::string> FakePlatform::open_external(const std::string& uri) {
  opened_.push_back(uri);
  return std::nullopt;
}

// Hands out a planned failure once and forgets it. The tray and menu calls ask here before
// touching anything, so a planned failure leaves menu and trays as they were.
std::optional<std::string> FakePlatform::take_tray_failure(const std::string& what) {
  auto found = tray_failures_.find(what);
  if (found == tray_failures_.end()) return std::nullopt;
  std::string error = found->second;
  tray_failures_.erase(found);
  return error;
}

std::optional<std::string> FakePlatform::set_app_menu(const std::vector<MenuEntry>& bar, MenuActivated activated) {
  if (auto error = take_tray_failure("menu")) return error;
  menu_ = bar;
  menu_activated_ = std::move(activated);
  return std::nullopt;
}

std::optional<std::string> FakePlatform::create_tray(const TrayOptions& options, MenuActivated activated) {
  if (auto error = take_tray_failure("create")) return error;
  if (trays_.count(options.id)) return "a tray icon with id `" + options.id + "` already exists";
  trays_[options.id] = Tray{options, std::move(activated)};
  // Counted only on success; a planned failure or a repeated id does not raise it.
  ++trays_created_;
  return std::nullopt;
}

std::optional<std::string> FakePlatform::set_tray_item_text(const std::string& tray, const std::string& item,
                                                            const std::string& text) {
  if (auto error = take_tray_failure("text")) return error;
  auto found = trays_.find(tray);
  if (found == trays_.end()) return "tray icon not found";
  for (auto& entry : found->second.options.menu) {
    // An entry of another kind is passed over even when its id matches, and then the item counts
    // as not found.
    if (entry.kind == MenuEntry::Kind::text && entry.id == item) {
      entry.label = text;
      return std::nullopt;
    }
  }
  return "menu item not found";
}

std::optional<std::string> FakePlatform::set_tray_tooltip(const std::string& tray, const std::string& text) {
  if (auto error = take_tray_failure("tooltip")) return error;
  auto found = trays_.find(tray);
  if (found == trays_.end()) return "tray icon not found";
  found->second.options.tooltip = text;
  return std::nullopt;
}

std::optional<std::string> FakePlatform::remove_tray(const std::string& tray) {
  if (auto error = take_tray_failure("remove")) return error;
  // Removing an unknown tray succeeds, whereas changing its text or tooltip reports an error.
  trays_.erase(tray);
  return std::nullopt;
}

void FakePlatform::choose_menu_item(const std::string& id) {
  // Runs the callback at once on the calling thread, without checking that the id is in the menu.
  if (menu_activated_) menu_activated_(id);
}

void FakePlatform::choose_tray_item(const std::string& tray, const std::string& id) {
  auto found = trays_.find(tray);
  if (found != trays_.end() && found->second.activated) found->second.activated(id);
}

// Changes the outer width and scale without touching the inner size and without an event; an
// unknown label is ignored.
void FakePlatform::set_geometry(const std::string& label, int x, int y, int outer_width, double scale_factor) {
  if (Window* w = window(label)) {
    w->state.x = x;
    w->state.y = y;
    w->state.outer_width = outer_width;
    w->state.scale_factor = scale_factor;
  }
}

// The lock is dropped before each task, so a task may post without blocking itself. Tasks added
// that way run in the same drain, which ends when the queue is found empty.
void FakePlatform::run_pending() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

bool FakePlatform::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    run_pending();
    if (done()) return true;
    std::unique_lock lock(mutex_);
    // Sleeps until something is queued or the deadline passes. The condition is tested again only
    // after a post, so a worker that makes it true without posting is noticed only at the timeout.
    if (!wake_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) {
      // run_pending takes the same mutex, which cannot be locked twice by one thread.
      lock.unlock();
      run_pending();
      return done();
    }
  }
}

// Sends the message to the host and drains the queue until the reply arrives, by default for up to
// five seconds; a timeout gives an empty text.
std::string FakePlatform::page_call(const std::string& label, const std::string& message,
                                    const std::string& page_uri) {
  // Shared rather than local, because a late answer may still write here after this call has timed
  // out and returned.
  auto reply = std::make_shared<std::optional<std::string>>();
  auto reply_mutex = std::make_shared<std::mutex>();
  host_->page_message(label, page_uri, message, [this, reply, reply_mutex](std::string text) {
    // Answers from workers travel through the event loop, as they do in the real backend.
    post([reply, reply_mutex, text = std::move(text)] {
      std::lock_guard lock(*reply_mutex);
      *reply = text;
    });
  });
  run_until([&] {
    std::lock_guard lock(*reply_mutex);
    return reply->has_value();
  });
  std::lock_guard lock(*reply_mutex);
  return reply->value_or("");
}

void FakePlatform::user_focus(const std::string& label) {
  // Walks a copy, since the host's event handler may create or destroy windows; each name is
  // looked up again for the same reason.
  for (auto& name : std::vector<std::string>(order_)) {
    Window* w = window(name);
    if (!w) continue;
    bool focus = name == label;
    // Windows whose focus does not change send no event. Events follow creation order, so moving
    // from a later window to an earlier one reports the gain before the loss. A label without a
    // window leaves none focused.
    if (w->state.focused == focus) continue;
    w->state.focused = focus;
    WindowEvent event{WindowEventKind::focus_changed};
    event.focused = focus;
    host_->window_event(name, event);
  }
}

void FakePlatform::user_close(const std::string& label) {
  if (!window(label)) return;
  WindowEvent event{WindowEventKind::close_requested};
  host_->window_event(label, event);
}

void FakePlatform::user_resize(const std::string& label, int width, int height) {
  Window* w = window(label);
  if (!w) return;
  // The record is updated before the event, so a host that reads the state while handling it sees
  // the new size.
  w->state.width = width;
  w->state.height = height;
  WindowEvent event{WindowEventKind::resized};
  event.width = width;
  event.height = height;
  host_->window_event(label, event);
}

// The pointer goes into a map node, so it survives the creation of other windows but not the
// removal of this one.
FakePlatform::Window* FakePlatform::window(const std::string& label) {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : &found->second;
}

}  // namespace tarnel::platform
