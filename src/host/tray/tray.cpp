#include "src/host/tray/tray.hpp"

#include <atomic>
#include <exception>
#include <mutex>

#include "src/framework/args.hpp"
#include "src/host/settings/settings_store.hpp"
#include "config/event_names.hpp"
#include "src/framework/log.hpp"
#include "src/host/window/presence.hpp"

namespace tarnel::tray {

// Failures of the handlers here go to standard error and to the log file.
constexpr std::string_view kFailureSource = "tarnel::tray";
namespace {

using platform::MenuEntry;

constexpr char kOpenMain[] = "tray_open_main";
constexpr char kRequests[] = "tray_open_firestore_requests";
constexpr char kIndexes[] = "tray_open_firestore_indexes";
constexpr char kSettings[] = "tray_settings";

// The live icon. Its two count entries are kept by id so their texts can change.
struct TrayState {
  std::string tray = kTrayId;
  std::string indexes_item = kIndexes;
  std::string requests_item = kRequests;
};

// The process-wide tray lock: made at the first `ensure_tray`, never before.
// A failure that leaves a holder by an exception marks it poisoned for good.
struct TrayLock {
  std::mutex mutex;  // guards poisoned and state
  bool poisoned = false;
  std::optional<TrayState> state;
};

std::atomic<TrayLock*> tray_lock{nullptr};
std::mutex tray_lock_creation;

TrayLock& tray_lock_made() {
  if (TrayLock* lock = tray_lock.load()) return *lock;
  std::lock_guard guard(tray_lock_creation);
  if (!tray_lock.load()) tray_lock.store(new TrayLock());  // lives until the process ends
  return *tray_lock.load();
}

// Holds the tray lock; an exception unwinding through it poisons the lock.
class TrayGuard {
 public:
  explicit TrayGuard(TrayLock& lock) : lock_(lock), hold_(lock.mutex), exceptions_(std::uncaught_exceptions()) {}
  ~TrayGuard() {
    if (std::uncaught_exceptions() > exceptions_) lock_.poisoned = true;
  }
  TrayLock* operator->() { return &lock_; }

 private:
  TrayLock& lock_;
  std::lock_guard<std::mutex> hold_;
  int exceptions_;
};

// Every change to the icon is made on the main thread; a worker waits for it.
std::optional<std::string> on_main(framework::App& app, std::function<std::optional<std::string>()> task) {
  return app.call_on_main<std::optional<std::string>>(std::move(task));
}

// Runs under the tray lock with a stored state.
void update_tray_counts(framework::App& app, const TrayState& state, std::optional<std::uint32_t> index_count,
                        std::optional<std::uint32_t> request_count) {
  auto& platform = app.platform();
  // Each change is made whatever became of the one before.
  on_main(app, [&] { return platform.set_tray_item_text(state.tray, state.indexes_item, indexes_label(index_count)); });
  on_main(app,
          [&] { return platform.set_tray_item_text(state.tray, state.requests_item, requests_label(request_count)); });
  std::uint32_t total = index_count.value_or(0) + request_count.value_or(0);  // wraps modulo 2^32
  std::optional<std::uint32_t> shown = total == 0 ? std::nullopt : std::optional<std::uint32_t>(total);
  on_main(app, [&] { return platform.set_tray_tooltip(state.tray, tooltip_text(shown)); });
}

// Held from reading or writing the icon setting until the icon follows it, so that counts
// read while the icon is being switched off cannot bring back the icon just removed.
std::mutex icon_wish;

std::optional<std::uint32_t> nonzero(std::optional<std::uint32_t> count) {
  return count && *count != 0 ? count : std::nullopt;
}

}  // namespace

std::string indexes_label(std::optional<std::uint32_t> count) {
  return count && *count ? "Firestore Indexes (" + std::to_string(*count) + ")..." : "Firestore Indexes...";
}

std::string requests_label(std::optional<std::uint32_t> count) {
  return count && *count ? "Firestore Requests (" + std::to_string(*count) + ")..." : "Firestore Requests...";
}

std::string tooltip_text(std::optional<std::uint32_t> total) {
  if (!total || *total == 0) return "Tarnel";
  return "Tarnel: " + std::to_string(*total) + " issue" + (*total == 1 ? "" : "s");
}

std::vector<MenuEntry> tray_menu() {
  return {MenuEntry::text(kOpenMain, "Open Tarnel"), MenuEntry::text(kRequests, "Firestore Requests..."),
          MenuEntry::text(kIndexes, "Firestore Indexes..."), MenuEntry::text(kSettings, "Settings..."),
          MenuEntry::separator(), MenuEntry::predefined(platform::MenuRole::quit)};
}

std::optional<std::string> ensure_tray(framework::App& app) {
  TrayGuard guard(tray_lock_made());
  if (guard->poisoned) return std::string(kPoisonedLock);
  if (guard->state) return std::nullopt;

  platform::TrayOptions options;
  options.id = kTrayId;
  options.menu = tray_menu();
  const auto& icon = app.context().default_window_icon;
  options.icon_rgba.assign(icon.rgba.begin(), icon.rgba.end());
  options.icon_width = icon.width;
  options.icon_height = icon.height;
  const std::string& product = app.context().configuration.product_name;
  options.tooltip = product.empty() ? "Tarnel" : product;
  options.menu_on_left_click = true;
  options.icon_as_template = false;

  framework::App* a = &app;
  auto activated = [a](const std::string& id) { handle_tray_menu_event(*a, id); };
  if (auto error = on_main(app, [&] { return app.platform().create_tray(options, activated); })) return error;
  guard->state = TrayState{};
  return std::nullopt;
}

bool remove_tray(framework::App& app) {
  TrayLock* lock = tray_lock.load();
  if (!lock) return false;
  TrayGuard guard(*lock);
  if (guard->poisoned) return false;
  std::optional<TrayState> state = std::move(guard->state);
  guard->state.reset();
  if (!state) return false;
  on_main(app, [&] { return app.platform().remove_tray(state->tray); });  // a failure to hide is not kept
  return true;
}

void update_stored_tray_counts(framework::App& app, std::optional<std::uint32_t> index_count,
                               std::optional<std::uint32_t> request_count) {
  TrayLock* lock = tray_lock.load();
  if (!lock) return;
  TrayGuard guard(*lock);
  if (guard->poisoned || !guard->state) return;
  update_tray_counts(app, *guard->state, nonzero(index_count), nonzero(request_count));
}

void handle_tray_menu_event(framework::App& app, const std::string& id) {
  struct Entry {
    const char* id;
    std::string_view event;  // empty: only bring a window forward
    const char* failure;
  };
  namespace events = config::events;
  static const Entry kEntries[] = {
      {kOpenMain, {}, "Failed to show Tarnel window: "},
      {kSettings, events::kTrayOpenSettings, "Failed to open settings: "},
      {kIndexes, events::kTrayOpenFirestoreIndexes, "Failed to open firestore indexes: "},
      {kRequests, events::kTrayOpenFirestoreRequests, "Failed to open firestore requests: "},
  };
  for (const Entry& entry : kEntries) {
    if (id != entry.id) continue;
    if (entry.event.empty()) {
      window::Revealed revealed = window::reveal_app_window(app);
      if (!revealed.label) framework::log::failure(kFailureSource, entry.failure + revealed.error);
    } else if (auto error = window::reveal_and_emit(app, std::string(entry.event))) {
      framework::log::failure(kFailureSource, entry.failure + *error);
    }
    return;
  }
}

framework::CommandResult update_tray_firestore_counts(framework::App& app, const framework::Json& args,
                                                      const framework::CommandCaller& caller) {
  framework::ArgReader reader(args, caller, "update_tray_firestore_counts");
  std::optional<std::uint32_t> index_count = nonzero(reader.optional_u32("indexCount"));
  std::optional<std::uint32_t> request_count = nonzero(reader.optional_u32("requestCount"));

  std::lock_guard wish(icon_wish);
  settings::BoolSettingRead wanted = settings::read_bool_setting(settings::kShowMenuBarIcon);
  if (wanted.error) return framework::CommandResult::error(*wanted.error);
  if (wanted.value != false) {
    if (auto error = ensure_tray(app)) return framework::CommandResult::error(*error);
  }
  update_stored_tray_counts(app, index_count, request_count);
  return framework::CommandResult::ok();
}

framework::CommandResult set_menu_bar_icon_enabled(framework::App& app, const framework::Json& args,
                                                   const framework::CommandCaller& caller) {
  framework::ArgReader reader(args, caller, "set_menu_bar_icon_enabled");
  bool enabled = reader.boolean("enabled");
  std::unique_lock wish(icon_wish);
  if (auto error = settings::write_bool_setting(settings::kShowMenuBarIcon, enabled)) {
    return framework::CommandResult::error(*error);
  }
  if (enabled) {
    if (auto error = ensure_tray(app)) return framework::CommandResult::error(*error);
    return framework::CommandResult::ok();
  }
  // Every window sends its stored value when its page starts; bringing a
  // window forward on each of those would undo a hidden start and steal the
  // focus for every new window. Only the loss of a shown icon needs a window.
  bool removed = remove_tray(app);
  wish.unlock();
  if (removed) {
    window::Revealed revealed = window::reveal_app_window(app);
    if (!revealed.label) return framework::CommandResult::error(revealed.error);
  }
  return framework::CommandResult::ok();
}

namespace testing {

void poison_tray_lock() {
  TrayLock& lock = tray_lock_made();
  std::lock_guard guard(lock.mutex);
  lock.poisoned = true;
}

void reset_tray_lock() {
  std::lock_guard guard(tray_lock_creation);
  delete tray_lock.exchange(nullptr);
}

bool tray_lock_exists() { return tray_lock.load() != nullptr; }

}  // namespace testing

}  // namespace tarnel::tray
