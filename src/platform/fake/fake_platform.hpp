#pragma once
// An in-memory desktop for tests: windows are records, the event loop is a
// queue that the test drains on its own thread (the "main thread" is the
// thread that made the platform), and pages are simulated by calling the
// bridge directly and reading the events delivered to each window.
//
// Thread-safe where the interface says so (`post`); the queue has its own mutex.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "src/platform/platform.hpp"

namespace tarnel::platform {

class FakePlatform : public Platform {
 public:
  struct Window {
    WindowOptions options;
    WindowState state;
    std::vector<std::string> events;  // event JSON texts delivered to the page
    int reloads = 0;
    int moves_started = 0;
  };

  FakePlatform();

  std::optional<std::string> start(const PlatformOptions& options, PlatformHost& host) override;
  int run(std::function<void()> started) override;
  void quit(int code) override;
  void post(std::function<void()> task) override;
  bool is_main_thread() const override;

  std::optional<std::string> create_window(const WindowOptions& options) override;
  std::vector<std::string> window_labels() const override;
  std::optional<WindowState> window_state(const std::string& label) const override;
  std::optional<std::string> window_action(const std::string& label, WindowAction action) override;
  std::optional<std::string> set_position(const std::string& label, int x, int y) override;
  std::optional<std::string> set_size(const std::string& label, int width, int height) override;
  std::vector<Monitor> monitors() const override { return monitors_; }
  std::optional<std::pair<int, int>> cursor_position() const override;
  void capture_window(const std::string& label, CaptureDone done) override;
  void deliver_event(const std::string& label, const std::string& event_json) override;
  std::optional<std::string> open_external(const std::string& uri) override;
  std::optional<std::string> set_app_menu(const std::vector<MenuEntry>& bar, MenuActivated activated) override;
  std::optional<std::string> create_tray(const TrayOptions& options, MenuActivated activated) override;
  std::optional<std::string> set_tray_item_text(const std::string& tray, const std::string& item,
                                                const std::string& text) override;
  std::optional<std::string> set_tray_tooltip(const std::string& tray, const std::string& text) override;
  std::optional<std::string> remove_tray(const std::string& tray) override;

  struct Tray {
    TrayOptions options;  // menu texts and tooltip as they stand now
    MenuActivated activated;
  };

  // ---- for tests, on the main thread
  // Runs posted tasks until `done` holds or the time runs out; answers `done()`.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  void run_pending();
  // A page call as the bridge script sends it; answers the reply's JSON text.
  std::string page_call(const std::string& label, const std::string& message,
                        const std::string& page_uri = "tarnel://localhost/index.html");
  // The user gives a window the focus (the others lose it), or asks to close it.
  void user_focus(const std::string& label);
  void user_close(const std::string& label);
  // The user resizes a window to this inner size, logical pixels.
  void user_resize(const std::string& label, int width, int height);
  Window* window(const std::string& label);
  std::optional<int> quit_code() const { return quit_code_; }
  const std::vector<std::string>& opened_externally() const { return opened_; }
  PlatformHost* host() { return host_; }
  // Makes the next window action on this label fail with this text.
  void fail_next_action(const std::string& label, std::string error) { failures_[label] = std::move(error); }
  // The installed menu bar (empty before one is set), and the user choosing an
  // item of it or of a tray's menu by id.
  const std::vector<MenuEntry>& app_menu() const { return menu_; }
  void choose_menu_item(const std::string& id);
  void choose_tray_item(const std::string& tray, const std::string& id);
  // Shown trays by id; removed ones are gone. `trays_created` counts every creation.
  const std::map<std::string, Tray>& trays() const { return trays_; }
  int trays_created() const { return trays_created_; }
  // Makes the next tray call of this kind fail with the text: "create", "text", "tooltip", "remove", "menu".
  void fail_next_tray(const std::string& what, std::string error) { tray_failures_[what] = std::move(error); }
  // A capture answers later, from the queue, with "PNG <label> <width>x<height>"
  // as its picture, or with the error text set here for the window's next one.
  void fail_next_capture(const std::string& label, std::string error) { capture_failures_[label] = std::move(error); }
  void set_monitors(std::vector<Monitor> monitors) { monitors_ = std::move(monitors); }
  void set_cursor(std::optional<std::pair<int, int>> cursor) { cursor_ = cursor; }
  // Sets what the window reports about itself, as the desktop would change it.
  void set_geometry(const std::string& label, int x, int y, int outer_width, double scale_factor);

 private:
  std::thread::id main_;
  PlatformHost* host_ = nullptr;
  std::vector<std::string> order_;
  std::map<std::string, Window> windows_;
  std::map<std::string, std::string> failures_;
  std::vector<std::string> opened_;
  std::optional<int> quit_code_;
  std::vector<MenuEntry> menu_;
  MenuActivated menu_activated_;
  std::map<std::string, Tray> trays_;
  int trays_created_ = 0;
  std::map<std::string, std::string> tray_failures_;
  std::map<std::string, std::string> capture_failures_;
  std::optional<std::pair<int, int>> cursor_ = std::pair{400, 300};
  std::vector<Monitor> monitors_{{0, 0, 1920, 1080}};
  std::optional<std::string> take_tray_failure(const std::string& what);

  std::mutex mutex_;  // guards queue_
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace tarnel::platform
