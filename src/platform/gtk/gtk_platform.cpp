#include "src/platform/gtk/gtk_platform.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <variant>

#include "src/sysutil/shared_library.hpp"

namespace tarnel::platform {
namespace {

constexpr const char* kLabelKey = "tarnel-label";
constexpr const char* kMessageHandler = "tarnel";
constexpr const char* kDeliverBody = "if (window.__TARNEL_DELIVER__) window.__TARNEL_DELIVER__(e);";

class GtkPlatform;

// One application window: a GtkWindow holding one WebKitWebView. Main thread only.
struct GtkAppWindow {
  GtkPlatform* platform = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  GtkWidget* box = nullptr;      // the menu bar above the webview
  GtkWidget* menubar = nullptr;  // null until the application menu is set
  GtkAccelGroup* accels = nullptr;
  WebKitWebView* view = nullptr;
  bool minimized = false;
  bool maximized = false;
  bool fullscreen = false;
  // A new window is mapped once its page has loaded (see create_window); until then this
  // timer stands by in case the page takes too long.
  guint show_fallback = 0;
};

// Longest wait for a new window's page before the window is shown anyway.
constexpr guint kShowFallbackMs = 1000;

gboolean run_posted(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  (*task)();
  delete task;
  return G_SOURCE_REMOVE;
}

// "CmdOrCtrl+R" in the menu notation; false when the text cannot be read.
bool parse_accelerator(const std::string& text, guint* key, GdkModifierType* mods) {
  *key = 0;
  *mods = static_cast<GdkModifierType>(0);
  std::size_t start = 0;
  for (;;) {
    std::size_t plus = text.find('+', start);
    // A trailing "+" names the plus key itself ("CmdOrCtrl++").
    if (plus == std::string::npos || plus + 1 == text.size() || plus == start) {
      std::string name = text.substr(start);
      if (name.empty()) return false;
      if (name == ",") {
        *key = GDK_KEY_comma;
      } else if (name.size() == 1) {
        *key = gdk_unicode_to_keyval(static_cast<guint32>(g_ascii_tolower(name[0])));
      } else {
        *key = gdk_keyval_from_name(name.c_str());
      }
      return *key != 0 && *key != GDK_KEY_VoidSymbol;
    }
    std::string modifier = text.substr(start, plus - start);
    if (modifier == "CmdOrCtrl" || modifier == "CommandOrControl" || modifier == "Ctrl" || modifier == "Control") {
      *mods = static_cast<GdkModifierType>(*mods | GDK_CONTROL_MASK);
    } else if (modifier == "Shift") {
      *mods = static_cast<GdkModifierType>(*mods | GDK_SHIFT_MASK);
    } else if (modifier == "Alt") {
      *mods = static_cast<GdkModifierType>(*mods | GDK_MOD1_MASK);
    } else {
      return false;
    }
    start = plus + 1;
  }
}

const char* role_label(MenuRole role) {
  switch (role) {
    case MenuRole::about: return "About";
    case MenuRole::quit: return "Quit";
    case MenuRole::undo: return "Undo";
    case MenuRole::redo: return "Redo";
    case MenuRole::cut: return "Cut";
    case MenuRole::copy: return "Copy";
    case MenuRole::paste: return "Paste";
    case MenuRole::select_all: return "Select All";
    case MenuRole::minimize: return "Minimize";
    case MenuRole::maximize: return "Maximize";
    case MenuRole::close_window: return "Close Window";
  }
  return "";
}

// The shortcut each predefined item shows. Only Quit's is bound: the editing
// keys stay with the page, whose editors handle them first.
const char* role_accelerator(MenuRole role) {
  switch (role) {
    case MenuRole::quit: return "CmdOrCtrl+Q";
    case MenuRole::undo: return "CmdOrCtrl+Z";
    case MenuRole::redo: return "CmdOrCtrl+Shift+Z";
    case MenuRole::cut: return "CmdOrCtrl+X";
    case MenuRole::copy: return "CmdOrCtrl+C";
    case MenuRole::paste: return "CmdOrCtrl+V";
    case MenuRole::select_all: return "CmdOrCtrl+A";
    default: return nullptr;
  }
}

// Without a GPU render node (a virtual machine, a remote or headless display), or
// with software GL asked for, WebKit's GPU painting runs on Mesa's software
// rasterizer: slower than painting on the CPU, and every texture it caches
// (glyph atlases, layer tiles, filter buffers) lives in the web process's
// memory, about 65 MiB more than CPU painting on the settings page. There the
// web process is told to paint on the CPU, unless the user chose either way.
bool gl_is_software() {
  const char* forced = g_getenv("LIBGL_ALWAYS_SOFTWARE");
  if (forced && *forced && std::strcmp(forced, "0") != 0 && g_ascii_strcasecmp(forced, "false") != 0) return true;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return false;
  }
  return true;
}

// The frames the web process paints on the CPU reach the window through shared
// memory; WebKit's DMA-buffer renderer would first set up EGL in this process
// (on the software rasterizer, 100 ms and more before the page can start
// loading) to draw them. That renderer is left out too, unless the user chose.
void paint_on_cpu_without_gpu() {
  if (!gl_is_software()) return;
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  const char* cpu = g_getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  if (cpu && std::strcmp(cpu, "0") != 0) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

// The tray's indicator library (and the menu-export libraries it brings) is
// loaded with the first tray icon, after the first window has started loading.
struct Indicator {
  decltype(&app_indicator_new_with_path) new_with_path;
  decltype(&app_indicator_set_title) set_title;
  decltype(&app_indicator_set_menu) set_menu;
  decltype(&app_indicator_set_status) set_status;
};

// The loaded library, or why it could not be loaded.
std::variant<const Indicator*, std::string> load_indicator() {
  auto loaded = sysutil::load_functions<Indicator>(
      "libayatana-appindicator3.so.1", [](sysutil::SharedLibrary& library, Indicator& indicator) {
        library.bind(indicator.new_with_path, "app_indicator_new_with_path");
        library.bind(indicator.set_title, "app_indicator_set_title");
        library.bind(indicator.set_menu, "app_indicator_set_menu");
        library.bind(indicator.set_status, "app_indicator_set_status");
      });
  if (auto* error = std::get_if<std::string>(&loaded)) return "the tray icon needs the indicator library: " + *error;
  return std::get<const Indicator*>(loaded);
}

GdkPixbuf* pixbuf_from_rgba(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4) return nullptr;
  GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width),
                                                static_cast<int>(height), static_cast<int>(width) * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

// What a menu item does when chosen; owned by the item.
struct MenuAction {
  GtkPlatform* platform;
  std::string window;  // empty for tray menus
  bool predefined;
  MenuRole role;
  std::string id;
  std::shared_ptr<MenuActivated> activated;
  std::optional<AboutMetadata> about;
};

// A tray icon: the indicator, its private icon folder and its items by id. Main thread only.
struct GtkTray {
  const Indicator* api = nullptr;
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  std::string icon_dir;
  std::map<std::string, GtkWidget*> items;
  std::shared_ptr<MenuActivated> activated;
};

class GtkPlatform : public Platform {
 public:
  std::optional<std::string> start(const PlatformOptions& options, PlatformHost& host) override {
    main_ = std::this_thread::get_id();
    options_ = options;
    host_ = &host;
    // Window placement needs global screen coordinates; Wayland has none.
    gdk_set_allowed_backends("x11,*");
    if (!gtk_init_check(nullptr, nullptr)) return std::string("cannot open the display");
    // Read by the web process when it starts, with the first window.
    paint_on_cpu_without_gpu();

    WebKitWebsiteDataManager* data_manager =
        webkit_website_data_manager_new("base-data-directory", options.web_data_dir.c_str(), "base-cache-directory",
                                        options.web_cache_dir.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);
    webkit_web_context_register_uri_scheme(context_, "tarnel", on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, "tarnel");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tarnel");
    if (options.automation) {
      webkit_web_context_set_automation_allowed(context_, TRUE);
      g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
    }
    return std::nullopt;
  }

  int run(std::function<void()> started) override {
    post(std::move(started));
    if (!quit_requested_) {
      running_ = true;
      gtk_main();
      running_ = false;
    }
    return exit_code_;
  }

  void quit(int code) override {
    if (quit_requested_) return;
    quit_requested_ = true;
    exit_code_ = code;
    if (running_) gtk_main_quit();
  }

  void post(std::function<void()> task) override {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(task)), nullptr);
  }

  bool is_main_thread() const override { return std::this_thread::get_id() == main_; }

  std::optional<std::string> create_window(const WindowOptions& options) override {
    if (windows_.count(options.label)) return "a window with label `" + options.label + "` already exists";
    auto owned = std::make_unique<GtkAppWindow>();
    GtkAppWindow* w = owned.get();
    w->platform = this;
    w->label = options.label;

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    static const char* const kOwnPages[] = {"tarnel://*/*", nullptr};
    for (const auto& source : options.page_scripts) {
      WebKitUserScript* script =
          webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kOwnPages, nullptr);
      webkit_user_content_manager_add_script(content, script);
      webkit_user_script_unref(script);
    }
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr);
    g_signal_connect(content, "script-message-with-reply-received::tarnel", G_CALLBACK(on_script_message), w);

    bool automated = options_.automation && !automation_view_;
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                              content, "is-controlled-by-automation", automated ? TRUE : FALSE,
                                              nullptr));
    g_object_unref(content);
    w->view = WEBKIT_WEB_VIEW(view);
    if (automated) automation_view_ = w->view;
    g_object_set_data_full(G_OBJECT(view), kLabelKey, g_strdup(options.label.c_str()), g_free);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), w);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), w);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), w);
    // The page starts loading before the window around it is built: starting the web process
    // takes a while, and the window is made meanwhile (the page shows it once it has loaded).
    order_.push_back(options.label);
    windows_.emplace(options.label, std::move(owned));
    webkit_web_view_load_uri(w->view, options.url.c_str());
    w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(w->window);
    gtk_window_set_title(window, options.title.c_str());
    gtk_window_set_default_size(window, options.width, options.height);
    gtk_window_set_resizable(window, options.resizable ? TRUE : FALSE);
    gtk_window_set_decorated(window, options.decorations ? TRUE : FALSE);
    if (options.min_width > 0 || options.min_height > 0) {
      GdkGeometry geometry{};
      geometry.min_width = options.min_width;
      geometry.min_height = options.min_height;
      gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    if (options.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (GdkPixbuf* icon = pixbuf_from_rgba(options.icon_rgba, options.icon_width, options.icon_height)) {
      gtk_window_set_icon(window, icon);
      g_object_unref(icon);
    }
    if (options.x && options.y) gtk_window_move(window, *options.x, *options.y);
    gtk_widget_set_name(w->window, options.label.c_str());

    w->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(w->window), w->box);
    gtk_box_pack_end(GTK_BOX(w->box), view, TRUE, TRUE, 0);
    gtk_widget_show(view);
    gtk_widget_show(w->box);
    w->accels = gtk_accel_group_new();
    gtk_window_add_accel_group(window, w->accels);
    if (!app_menu_.empty()) attach_menubar(w);

    g_signal_connect(w->window, "delete-event", G_CALLBACK(on_delete), w);
    g_signal_connect(w->window, "destroy", G_CALLBACK(on_destroy), w);
    g_signal_connect(w->window, "notify::is-active", G_CALLBACK(on_active_changed), w);
    g_signal_connect(w->window, "configure-event", G_CALLBACK(on_configure), w);
    g_signal_connect(w->window, "window-state-event", G_CALLBACK(on_window_state), w);

    // GTK 3 has no theme variant per window: the application's preference goes
    // to every window when it is realized. Setting it reloads the theme (tens of
    // milliseconds) even when the value stays the same, so it is set only when it
    // changes, and after the page has started loading.
    if (options.dark_theme) {
      GtkSettings* settings = gtk_settings_get_default();
      gboolean dark = FALSE;
      g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
      if (!dark != !*options.dark_theme) {
        g_object_set(settings, "gtk-application-prefer-dark-theme", *options.dark_theme ? TRUE : FALSE, nullptr);
      }
    }
    if (options.maximized) gtk_window_maximize(window);
    if (options.fullscreen) gtk_window_fullscreen(window);
    // Mapping the window and drawing its first frames take the main thread for tens of
    // milliseconds, while the page cannot go on until this thread answers its first
    // requests (the response's approval, then its scripts and style sheet). So a visible
    // window is shown once its page has loaded them, while the page is busy with its
    // modules; by the time it has anything to paint, the window is on the screen.
    if (options.visible) {
      w->show_fallback = g_timeout_add(kShowFallbackMs, on_show_fallback, w);
    }
    return std::nullopt;
  }

  std::vector<std::string> window_labels() const override { return order_; }

  std::optional<WindowState> window_state(const std::string& label) const override {
    GtkAppWindow* w = find(label);
    if (!w) return std::nullopt;
    GtkWindow* window = GTK_WINDOW(w->window);
    WindowState s;
    s.focused = gtk_window_is_active(window);
    s.visible = gtk_widget_get_visible(w->window) || w->show_fallback != 0;
    s.minimized = w->minimized;
    s.maximized = w->maximized;
    s.fullscreen = w->fullscreen;
    gtk_window_get_position(window, &s.x, &s.y);
    gtk_window_get_size(window, &s.width, &s.height);
    s.outer_width = s.width;
    s.outer_height = s.height;
    if (GdkWindow* gdk = gtk_widget_get_window(w->window)) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdk, &frame);
      s.outer_width = frame.width;
      s.outer_height = frame.height;
    }
    s.scale_factor = gtk_widget_get_scale_factor(w->window);
    if (const char* title = gtk_window_get_title(window)) s.title = title;
    return s;
  }

  std::optional<std::string> window_action(const std::string& label, WindowAction action) override {
    GtkAppWindow* w = find(label);
    if (!w) return "window not found: " + label;
    GtkWindow* window = GTK_WINDOW(w->window);
    // Any of these settles whether the window shows; a deferred first showing is not left to undo it
    // (a destroyed window's goes with its record).
    if (action == WindowAction::show || action == WindowAction::hide || action == WindowAction::focus) {
      cancel_deferred_show(w);
    }
    switch (action) {
      case WindowAction::show: gtk_widget_show(w->window); break;
      case WindowAction::hide: gtk_widget_hide(w->window); break;
      case WindowAction::focus: gtk_window_present(window); break;
      case WindowAction::unminimize: gtk_window_deiconify(window); break;
      case WindowAction::minimize: gtk_window_iconify(window); break;
      case WindowAction::maximize: gtk_window_maximize(window); break;
      case WindowAction::unmaximize: gtk_window_unmaximize(window); break;
      case WindowAction::enter_fullscreen: gtk_window_fullscreen(window); break;
      case WindowAction::leave_fullscreen: gtk_window_unfullscreen(window); break;
      case WindowAction::reload: webkit_web_view_reload(w->view); break;
      case WindowAction::start_moving: {
        // The window manager moves the window with the pointer until its button is let go.
        auto pointer = cursor_position();
        if (!pointer) return std::string("the pointer position is unknown");
        gtk_window_begin_move_drag(window, 1, pointer->first, pointer->second, gtk_get_current_event_time());
        break;
      }
      case WindowAction::request_close: {
        WindowEvent event{WindowEventKind::close_requested};
        host_->window_event(label, event);
        break;
      }
      case WindowAction::destroy: gtk_widget_destroy(w->window); break;
    }
    return std::nullopt;
  }

  std::optional<std::string> set_position(const std::string& label, int x, int y) override {
    GtkAppWindow* w = find(label);
    if (!w) return "window not found: " + label;
    gtk_window_move(GTK_WINDOW(w->window), x, y);
    return std::nullopt;
  }

  std::optional<std::string> set_size(const std::string& label, int width, int height) override {
    GtkAppWindow* w = find(label);
    if (!w) return "window not found: " + label;
    gtk_window_resize(GTK_WINDOW(w->window), width, height);
    return std::nullopt;
  }

  std::vector<Monitor> monitors() const override {
    std::vector<Monitor> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return out;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
      GdkRectangle area;
      gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
      out.push_back({area.x, area.y, area.width, area.height});
    }
    return out;
  }

  std::optional<std::pair<int, int>> cursor_position() const override {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return std::nullopt;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return std::pair{x, y};
  }

  void capture_window(const std::string& label, CaptureDone done) override {
    GtkAppWindow* w = find(label);
    if (!w) {
      done({{}, "window not found: " + label});
      return;
    }
    // The task keeps the view alive until it answers, even if the window closes meanwhile.
    webkit_web_view_get_snapshot(w->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 on_snapshot, new CaptureDone(std::move(done)));
  }

  void deliver_event(const std::string& label, const std::string& event_json) override {
    GtkAppWindow* w = find(label);
    if (!w) return;
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert_value(&dict, "e", g_variant_new_string(event_json.c_str()));
    webkit_web_view_call_async_javascript_function(w->view, kDeliverBody, -1, g_variant_dict_end(&dict), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
  }

  std::optional<std::string> set_app_menu(const std::vector<MenuEntry>& bar, MenuActivated activated) override {
    app_menu_ = bar;
    menu_activated_ = std::make_shared<MenuActivated>(std::move(activated));
    for (auto& [label, w] : windows_) attach_menubar(w.get());
    return std::nullopt;
  }

  std::optional<std::string> create_tray(const TrayOptions& options, MenuActivated activated) override {
    if (trays_.count(options.id)) return "a tray icon with id `" + options.id + "` already exists";
    auto loaded = load_indicator();
    if (auto* missing = std::get_if<std::string>(&loaded)) return *missing;
    const Indicator& indicator = *std::get<const Indicator*>(loaded);
    GdkPixbuf* pixbuf = pixbuf_from_rgba(options.icon_rgba, options.icon_width, options.icon_height);
    if (!pixbuf) return std::string("the tray icon's image is not a whole RGBA picture");
    // The indicator names its icon by file; the picture goes into a folder of this process's own.
    std::string pattern = "tarnel-tray-XXXXXX";
    GError* error = nullptr;
    gchar* dir = g_dir_make_tmp(pattern.c_str(), &error);
    if (!dir) {
      g_object_unref(pixbuf);
      std::string text = error ? error->message : "cannot create the tray icon's folder";
      if (error) g_error_free(error);
      return text;
    }
    std::string icon_name = "tray-icon-" + std::to_string(++tray_serial_);
    std::string file = std::string(dir) + "/" + icon_name + ".png";
    gboolean saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
      std::string text = error ? error->message : "cannot write the tray icon";
      if (error) g_error_free(error);
      std::filesystem::remove_all(dir);
      g_free(dir);
      return text;
    }

    auto tray = std::make_unique<GtkTray>();
    tray->icon_dir = dir;
    g_free(dir);
    tray->activated = std::make_shared<MenuActivated>(std::move(activated));
    tray->menu = gtk_menu_new();
    g_object_ref_sink(tray->menu);
    fill_menu(tray->menu, options.menu, "", tray->activated, nullptr, &tray->items);
    gtk_widget_show_all(tray->menu);
    tray->api = &indicator;
    tray->indicator = indicator.new_with_path(options.id.c_str(), icon_name.c_str(),
                                              APP_INDICATOR_CATEGORY_APPLICATION_STATUS, tray->icon_dir.c_str());
    // With no tray host there is nowhere to show the hover text; the title carries it.
    indicator.set_title(tray->indicator, options.tooltip.c_str());
    indicator.set_menu(tray->indicator, GTK_MENU(tray->menu));
    indicator.set_status(tray->indicator, APP_INDICATOR_STATUS_ACTIVE);
    trays_.emplace(options.id, std::move(tray));
    return std::nullopt;
  }

  std::optional<std::string> set_tray_item_text(const std::string& tray, const std::string& item,
                                                const std::string& text) override {
    auto found = trays_.find(tray);
    if (found == trays_.end()) return "tray icon not found: " + tray;
    auto entry = found->second->items.find(item);
    if (entry == found->second->items.end()) return "menu item not found: " + item;
    gtk_menu_item_set_label(GTK_MENU_ITEM(entry->second), text.c_str());
    return std::nullopt;
  }

  std::optional<std::string> set_tray_tooltip(const std::string& tray, const std::string& text) override {
    auto found = trays_.find(tray);
    if (found == trays_.end()) return "tray icon not found: " + tray;
    found->second->api->set_title(found->second->indicator, text.c_str());
    return std::nullopt;
  }

  std::optional<std::string> remove_tray(const std::string& tray) override {
    auto found = trays_.find(tray);
    if (found == trays_.end()) return std::nullopt;
    std::unique_ptr<GtkTray> gone = std::move(found->second);
    trays_.erase(found);
    gone->api->set_status(gone->indicator, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(gone->indicator);
    gtk_widget_destroy(gone->menu);
    g_object_unref(gone->menu);
    std::error_code ignored;
    std::filesystem::remove_all(gone->icon_dir, ignored);
    return std::nullopt;
  }

  std::optional<std::string> open_external(const std::string& uri) override {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::nullopt;
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
  }

 private:
  // Gives the window its own copy of the application menu, replacing any earlier one.
  void attach_menubar(GtkAppWindow* w) {
    if (w->menubar) {
      gtk_widget_destroy(w->menubar);
      gtk_window_remove_accel_group(GTK_WINDOW(w->window), w->accels);
      g_object_unref(w->accels);
      w->accels = gtk_accel_group_new();
      gtk_window_add_accel_group(GTK_WINDOW(w->window), w->accels);
    }
    w->menubar = gtk_menu_bar_new();
    fill_menu(w->menubar, app_menu_, w->label, menu_activated_, w->accels, nullptr);
    gtk_box_pack_start(GTK_BOX(w->box), w->menubar, FALSE, FALSE, 0);
    gtk_widget_show_all(w->menubar);
  }

  void fill_menu(GtkWidget* shell, const std::vector<MenuEntry>& entries, const std::string& window,
                 const std::shared_ptr<MenuActivated>& activated, GtkAccelGroup* accels,
                 std::map<std::string, GtkWidget*>* items) {
    for (const MenuEntry& entry : entries) {
      GtkWidget* item = nullptr;
      switch (entry.kind) {
        case MenuEntry::Kind::separator: item = gtk_separator_menu_item_new(); break;
        case MenuEntry::Kind::submenu: {
          item = gtk_menu_item_new_with_label(entry.label.c_str());
          GtkWidget* sub = gtk_menu_new();
          if (accels) gtk_menu_set_accel_group(GTK_MENU(sub), accels);
          fill_menu(sub, entry.entries, window, activated, accels, items);
          gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
          break;
        }
        case MenuEntry::Kind::text:
        case MenuEntry::Kind::predefined: {
          bool predefined = entry.kind == MenuEntry::Kind::predefined;
          std::string label = entry.label.empty() && predefined ? role_label(entry.role) : entry.label;
          item = gtk_menu_item_new_with_label(label.c_str());
          auto* action = new MenuAction{this, window, predefined, entry.role, entry.id, activated, entry.about};
          g_signal_connect_data(item, "activate", G_CALLBACK(on_menu_item), action,
                                [](gpointer data, GClosure*) { delete static_cast<MenuAction*>(data); },
                                static_cast<GConnectFlags>(0));
          const char* shortcut = predefined ? role_accelerator(entry.role) : entry.accelerator.c_str();
          guint key = 0;
          GdkModifierType mods;
          // An unreadable shortcut leaves the item without one.
          if (shortcut && *shortcut && parse_accelerator(shortcut, &key, &mods)) {
            bool bound = !predefined || entry.role == MenuRole::quit;
            if (bound && accels) {
              gtk_widget_add_accelerator(item, "activate", accels, key, mods, GTK_ACCEL_VISIBLE);
            } else if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(item)); child && GTK_IS_ACCEL_LABEL(child)) {
              gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), key, mods);
            }
          }
          if (items && !predefined) (*items)[entry.id] = item;
          break;
        }
      }
      gtk_widget_set_sensitive(item, entry.enabled ? TRUE : FALSE);
      gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
    }
  }

  static void on_menu_item(GtkMenuItem*, gpointer data) {
    auto* action = static_cast<MenuAction*>(data);
    GtkPlatform* self = action->platform;
    if (!action->predefined) {
      if (action->activated && *action->activated) (*action->activated)(action->id);
      return;
    }
    if (action->role == MenuRole::quit) {
      self->quit(0);
      return;
    }
    GtkAppWindow* w = self->find(action->window);
    if (!w) return;
    switch (action->role) {
      case MenuRole::about: self->show_about(w, action->about); break;
      case MenuRole::undo: webkit_web_view_execute_editing_command(w->view, WEBKIT_EDITING_COMMAND_UNDO); break;
      case MenuRole::redo: webkit_web_view_execute_editing_command(w->view, WEBKIT_EDITING_COMMAND_REDO); break;
      case MenuRole::cut: webkit_web_view_execute_editing_command(w->view, WEBKIT_EDITING_COMMAND_CUT); break;
      case MenuRole::copy: webkit_web_view_execute_editing_command(w->view, WEBKIT_EDITING_COMMAND_COPY); break;
      case MenuRole::paste: webkit_web_view_execute_editing_command(w->view, WEBKIT_EDITING_COMMAND_PASTE); break;
      case MenuRole::select_all:
        webkit_web_view_execute_editing_command(w->view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
        break;
      case MenuRole::minimize: gtk_window_iconify(GTK_WINDOW(w->window)); break;
      case MenuRole::maximize:
        if (w->maximized) {
          gtk_window_unmaximize(GTK_WINDOW(w->window));
        } else {
          gtk_window_maximize(GTK_WINDOW(w->window));
        }
        break;
      case MenuRole::close_window: self->window_action(w->label, WindowAction::request_close); break;
      case MenuRole::quit: break;
    }
  }

  void show_about(GtkAppWindow* w, const std::optional<AboutMetadata>& about) {
    GtkWidget* dialog = gtk_about_dialog_new();
    GtkAboutDialog* box = GTK_ABOUT_DIALOG(dialog);
    if (about) {
      gtk_about_dialog_set_program_name(box, about->name.c_str());
      gtk_about_dialog_set_version(box, about->version.c_str());
      if (!about->website.empty()) gtk_about_dialog_set_website(box, about->website.c_str());
      if (GdkPixbuf* logo = pixbuf_from_rgba(about->icon_rgba, about->icon_width, about->icon_height)) {
        gtk_about_dialog_set_logo(box, logo);
        g_object_unref(logo);
      }
    }
    gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(w->window));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
  }

  GtkAppWindow* find(const std::string& label) const {
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.get();
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkPlatform*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto response = self->host_->serve(path ? path : "/");
    if (!response) {
      GError* error = g_error_new_literal(g_quark_from_static_string("tarnel-scheme"), 404, "asset not found");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    auto* owned = new std::vector<std::uint8_t>(std::move(response->bytes));
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* reply =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(reply, response->mime.c_str());
    // Pages read these through fetch(); the content type alone is not exposed as a header.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", response->mime.c_str());
    soup_message_headers_append(headers, "Content-Length", std::to_string(g_bytes_get_size(bytes)).c_str());
    if (!response->content_security_policy.empty()) {
      soup_message_headers_append(headers, "Content-Security-Policy", response->content_security_policy.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes ownership
    webkit_uri_scheme_response_set_status(reply, 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, reply);
    g_object_unref(reply);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // One call's reply to the page. The answer goes back in the reply to the page's
  // message, so it needs no script run in the page; the WebKit objects are
  // touched on the main thread only.
  struct PendingReply {
    GtkPlatform* platform;
    WebKitScriptMessageReply* reply;
    JSCContext* context;

    PendingReply(GtkPlatform* owner, WebKitScriptMessageReply* message_reply, JSCValue* message)
        : platform(owner),
          reply(webkit_script_message_reply_ref(message_reply)),
          context(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    ~PendingReply() {
      // Dropped without an answer: the page's call fails when the reply goes.
      if (!reply) return;
      platform->post([reply = reply, context = context] {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
      });
    }

    void answer(const std::string& text) {
      // From bytes, the text is taken as it is: an ASCII answer becomes the string in one copy,
      // where jsc_value_new_string first widens a C string to UTF-16 (several times slower for
      // the megabytes of a stored cache, all of it on the main thread).
      GBytes* bytes = g_bytes_new_static(text.data(), text.size());
      JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
      g_bytes_unref(bytes);
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
      reply = nullptr;
    }
  };

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) {
    auto* w = static_cast<GtkAppWindow*>(data);
    GtkPlatform* self = w->platform;
    gchar* message = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    const char* uri = webkit_web_view_get_uri(w->view);
    auto pending = std::make_shared<PendingReply>(self, reply, value);
    // An answer made on the main thread goes back at once; one from a worker is posted.
    Responder respond = [self, pending](std::string answer) {
      if (self->is_main_thread()) {
        pending->answer(answer);
      } else {
        self->post([pending, answer = std::move(answer)] { pending->answer(answer); });
      }
    };
    self->host_->page_message(w->label, uri ? uri : "", message ? message : "", std::move(respond));
    g_free(message);
    return TRUE;
  }

  static cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  }

  static void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<CaptureDone> done(static_cast<CaptureDone*>(data));
    GError* error = nullptr;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!surface) {
      std::string text = std::string("window capture failed: ") + (error ? error->message : "no picture");
      if (error) g_error_free(error);
      (*done)({{}, std::move(text)});
      return;
    }
    Capture capture;
    cairo_status_t status = cairo_surface_write_to_png_stream(surface, append_png, &capture.png);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
      capture.png.clear();
      capture.error = std::string("window capture failed: ") + cairo_status_to_string(status);
    }
    (*done)(std::move(capture));
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* w = static_cast<GtkAppWindow*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    Navigation answer = w->platform->host_->navigation(uri ? uri : "",
                                                       type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                                                       webkit_navigation_action_is_user_gesture(action));
    if (answer == Navigation::allow) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent load, gpointer data) {
    auto* w = static_cast<GtkAppWindow*>(data);
    if (load == WEBKIT_LOAD_STARTED) w->platform->host_->page_loading(w->label);
    // A page that fails to load finishes too.
    if (load == WEBKIT_LOAD_FINISHED && w->show_fallback) show_deferred(w);
  }

  static void cancel_deferred_show(GtkAppWindow* w) {
    if (w->show_fallback) g_source_remove(w->show_fallback);
    w->show_fallback = 0;
  }

  static void show_deferred(GtkAppWindow* w) {
    cancel_deferred_show(w);
    gtk_widget_show(w->window);
  }

  static gboolean on_show_fallback(gpointer data) {
    auto* w = static_cast<GtkAppWindow*>(data);
    w->show_fallback = 0;  // this source ends with this call
    gtk_widget_show(w->window);
    return G_SOURCE_REMOVE;
  }

  // The automation session ends by closing its view; the window goes with it.
  static void on_view_close(WebKitWebView*, gpointer data) {
    auto* w = static_cast<GtkAppWindow*>(data);
    gtk_widget_destroy(w->window);
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<GtkAppWindow*>(data);
    WindowEvent event{WindowEventKind::close_requested};
    w->platform->host_->window_event(w->label, event);
    return TRUE;  // the host destroys the window itself unless a listener kept it
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* w = static_cast<GtkAppWindow*>(data);
    GtkPlatform* self = w->platform;
    std::string label = w->label;
    if (self->automation_view_ == w->view) self->automation_view_ = nullptr;
    cancel_deferred_show(w);
    // Nothing of the dying window may call back into the freed record.
    g_signal_handlers_disconnect_by_data(w->window, w);
    g_signal_handlers_disconnect_by_data(w->view, w);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(w->view), w);
    std::erase(self->order_, label);
    if (w->accels) g_object_unref(w->accels);
    self->windows_.erase(label);  // frees w
    WindowEvent event{WindowEventKind::destroyed};
    self->host_->window_event(label, event);
  }

  static void on_active_changed(GObject*, GParamSpec*, gpointer data) {
    auto* w = static_cast<GtkAppWindow*>(data);
    WindowEvent event{WindowEventKind::focus_changed};
    event.focused = gtk_window_is_active(GTK_WINDOW(w->window));
    w->platform->host_->window_event(w->label, event);
  }

  static gboolean on_configure(GtkWidget*, GdkEventConfigure* configure, gpointer data) {
    auto* w = static_cast<GtkAppWindow*>(data);
    WindowEvent moved{WindowEventKind::moved};
    moved.x = configure->x;
    moved.y = configure->y;
    w->platform->host_->window_event(w->label, moved);
    WindowEvent resized{WindowEventKind::resized};
    resized.width = configure->width;
    resized.height = configure->height;
    w->platform->host_->window_event(w->label, resized);
    return FALSE;
  }

  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* state, gpointer data) {
    auto* w = static_cast<GtkAppWindow*>(data);
    w->minimized = state->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    w->maximized = state->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    w->fullscreen = state->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
    return FALSE;
  }

  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<GtkPlatform*>(data)->automation_view_;
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<GtkPlatform*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->options_.app_name.c_str());
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(self->options_.app_version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), self);
  }

  std::thread::id main_;
  PlatformOptions options_;
  PlatformHost* host_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* automation_view_ = nullptr;
  std::vector<std::string> order_;
  std::map<std::string, std::unique_ptr<GtkAppWindow>> windows_;
  std::vector<MenuEntry> app_menu_;
  std::shared_ptr<MenuActivated> menu_activated_;
  std::map<std::string, std::unique_ptr<GtkTray>> trays_;
  int tray_serial_ = 0;
  bool running_ = false;
  bool quit_requested_ = false;
  int exit_code_ = 0;
};

}  // namespace

std::unique_ptr<Platform> make_gtk_platform() { return std::make_unique<GtkPlatform>(); }

}  // namespace tarnel::platform
