#pragma once
// The one interface between the framework and the desktop: windows with a
// webview each, the application's own URI scheme, the page bridge's transport,
// the event loop and the system's default programs. Two backends stand behind
// it: GTK/WebKitGTK (gtk/) and an in-memory fake for tests (fake/).
//
// Threads: every method runs on the event loop's thread, except `post` and
// `is_main_thread`, which any thread may call. Every `PlatformHost` callback is
// made on the event loop's thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::platform {

struct SchemeResponse {
  std::string mime;
  std::vector<std::uint8_t> bytes;
  std::string content_security_policy;  // sent as the response's header; empty: none
};

struct WindowOptions {
  std::string label;
  std::string title = "Tarnel";
  std::string url;  // full address, "tarnel://localhost/index.html"
  int width = 800;  // inner size in logical pixels
  int height = 600;
  int min_width = 0;  // 0: none
  int min_height = 0;
  bool resizable = true;
  bool visible = true;
  bool center = false;
  bool decorations = true;
  bool maximized = false;
  bool fullscreen = false;
  std::optional<int> x;  // outer position in logical pixels
  std::optional<int> y;
  // The window's icon as RGBA rows (empty: none); the bytes are copied.
  std::vector<std::uint8_t> icon_rgba;
  std::uint32_t icon_width = 0, icon_height = 0;
  // Asks the desktop theme's dark (true) or light (false) variant; none: the desktop's choice.
  std::optional<bool> dark_theme;
  // Added to the top frame of every page of the application's own origin that
  // this window shows, before the page's scripts, in this order.
  std::vector<std::string> page_scripts;
};

enum class WindowEventKind { focus_changed, close_requested, destroyed, moved, resized };

struct WindowEvent {
  WindowEventKind kind;
  bool focused = false;        // focus_changed
  int x = 0, y = 0;            // moved
  int width = 0, height = 0;   // resized
  bool prevent_close = false;  // close_requested: a listener sets it to keep the window
};

struct WindowState {
  bool focused = false;
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool fullscreen = false;
  int x = 0, y = 0;           // outer position, logical pixels
  int width = 0, height = 0;  // inner size, logical pixels
  int outer_width = 0, outer_height = 0;
  double scale_factor = 1.0;
  std::string title;
};

// A monitor's area on the screen, logical pixels.
struct Monitor {
  int x = 0, y = 0;
  int width = 0, height = 0;
};

enum class WindowAction { show, hide, focus, unminimize, minimize, maximize, unmaximize, request_close, destroy, reload,
                          enter_fullscreen, leave_fullscreen, start_moving };

enum class Navigation { allow, refuse, open_externally };

// ---- menus: the application's menu bar and the tray icon's menu are data
// that the backend turns into native menus.

// Items whose action the backend carries out itself; the Edit roles act on the
// webview of the window whose menu was used (the focused one).
enum class MenuRole { about, quit, undo, redo, cut, copy, paste, select_all, minimize, maximize, close_window };

struct AboutMetadata {
  std::string name;
  std::string version;
  std::string website;
  std::vector<std::uint8_t> icon_rgba;  // empty: no icon
  std::uint32_t icon_width = 0, icon_height = 0;
};

struct MenuEntry {
  enum class Kind { text, predefined, separator, submenu };
  Kind kind = Kind::text;
  std::string id;           // text items: delivered when chosen
  std::string label;        // text items and submenus; predefined: empty for the backend's own
  bool enabled = true;
  std::string accelerator;  // text items: "CmdOrCtrl+R", "CmdOrCtrl+,"; empty for none
  MenuRole role = MenuRole::quit;      // predefined
  std::optional<AboutMetadata> about;  // predefined about
  std::vector<MenuEntry> entries;      // submenus

  static MenuEntry text(std::string id, std::string label, std::string accelerator = {}) {
    MenuEntry e;
    e.id = std::move(id);
    e.label = std::move(label);
    e.accelerator = std::move(accelerator);
    return e;
  }
  static MenuEntry predefined(MenuRole role) {
    MenuEntry e;
    e.kind = Kind::predefined;
    e.role = role;
    return e;
  }
  static MenuEntry separator() {
    MenuEntry e;
    e.kind = Kind::separator;
    return e;
  }
  static MenuEntry submenu(std::string label, std::vector<MenuEntry> entries) {
    MenuEntry e;
    e.kind = Kind::submenu;
    e.label = std::move(label);
    e.entries = std::move(entries);
    return e;
  }
};

// Called on the event loop's thread with the id of the chosen text item.
using MenuActivated = std::function<void(const std::string& id)>;

struct TrayOptions {
  std::string id;  // "main-tray"
  std::vector<MenuEntry> menu;
  std::vector<std::uint8_t> icon_rgba;
  std::uint32_t icon_width = 0, icon_height = 0;
  std::string tooltip;
  bool menu_on_left_click = true;
  bool icon_as_template = false;
};

// Answers one page message exactly once; may be called from any thread.
using Responder = std::function<void(std::string reply_json)>;

// The answer of a window capture: PNG bytes, or the error text when `error` is set.
struct Capture {
  std::string png;
  std::optional<std::string> error;
};
// Called exactly once, on the event loop's thread.
using CaptureDone = std::function<void(Capture capture)>;

class PlatformHost {
 public:
  virtual ~PlatformHost() = default;
  // A request of the application's scheme, by path ("/assets/x.js").
  virtual std::optional<SchemeResponse> serve(std::string_view path) = 0;
  // One bridge message from the page of window `label`, whose top frame shows `page_uri`.
  // The texts are valid during the call only.
  virtual void page_message(const std::string& label, std::string_view page_uri, std::string_view message,
                            Responder respond) = 0;
  virtual void window_event(const std::string& label, WindowEvent& event) = 0;
  // Every navigation of every frame, and every request for a new window;
  // `user_action` when it follows the user's click or key press.
  virtual Navigation navigation(const std::string& uri, bool new_window, bool user_action) = 0;
  // The window's top frame begins loading a page: what the old page set up is gone.
  virtual void page_loading(const std::string& label) { (void)label; }
};

struct PlatformOptions {
  std::string app_name;     // reported to automation sessions
  std::string app_version;  // "1.8.0"
  std::string web_data_dir;
  std::string web_cache_dir;
  bool automation = false;  // let WebKitWebDriver drive the first window
};

class Platform {
 public:
  virtual ~Platform() = default;

  virtual std::optional<std::string> start(const PlatformOptions& options, PlatformHost& host) = 0;
  // Runs the event loop; `started` runs first thing inside it. Returns the exit code.
  virtual int run(std::function<void()> started) = 0;
  virtual void quit(int code) = 0;
  virtual void post(std::function<void()> task) = 0;
  virtual bool is_main_thread() const = 0;

  virtual std::optional<std::string> create_window(const WindowOptions& options) = 0;
  virtual std::vector<std::string> window_labels() const = 0;  // in creation order
  virtual std::optional<WindowState> window_state(const std::string& label) const = 0;
  virtual std::optional<std::string> window_action(const std::string& label, WindowAction action) = 0;
  virtual std::optional<std::string> set_position(const std::string& label, int x, int y) = 0;
  virtual std::optional<std::string> set_size(const std::string& label, int width, int height) = 0;
  // The monitors present now.
  virtual std::vector<Monitor> monitors() const = 0;
  // The pointer's position on the screen, logical pixels.
  virtual std::optional<std::pair<int, int>> cursor_position() const = 0;
  // A picture of what the window's page shows now, made asynchronously: the
  // loop keeps running until `done` is called.
  virtual void capture_window(const std::string& label, CaptureDone done) = 0;
  // Hands one event (a JSON text) to the page of the window.
  virtual void deliver_event(const std::string& label, const std::string& event_json) = 0;
  // Opens an address or a folder with the desktop's default program.
  virtual std::optional<std::string> open_external(const std::string& uri) = 0;

  // The menu bar of every window, those open now and those made later.
  virtual std::optional<std::string> set_app_menu(const std::vector<MenuEntry>& bar, MenuActivated activated) = 0;
  // A tray icon with its menu; shown at once. A desktop without a tray host is
  // not a failure: the icon simply has nowhere to appear.
  virtual std::optional<std::string> create_tray(const TrayOptions& options, MenuActivated activated) = 0;
  virtual std::optional<std::string> set_tray_item_text(const std::string& tray, const std::string& item,
                                                        const std::string& text) = 0;
  virtual std::optional<std::string> set_tray_tooltip(const std::string& tray, const std::string& text) = 0;
  // Hides the icon and forgets it.
  virtual std::optional<std::string> remove_tray(const std::string& tray) = 0;
};

}  // namespace tarnel::platform
