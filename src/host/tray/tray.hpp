#pragma once
// The tray icon "main-tray": its menu, its two Firestore counts and its
// tooltip, and the two commands that keep it in step with the pages.
//
// Threads: the setup hook calls `ensure_tray` on the main thread before the
// event loop runs; afterwards only worker threads take the tray lock, and
// every change to the icon itself is carried out on the main thread while the
// worker waits holding the lock. So no code on the main thread waits for the
// tray lock once the event loop runs.
#include <cstdint>
#include <optional>
#include <string>

#include "src/framework/app.hpp"

namespace tarnel::tray {

inline constexpr char kTrayId[] = "main-tray";
inline constexpr char kPoisonedLock[] = "poisoned lock: another task failed inside";

// The texts a count update gives the two count entries and the icon.
std::string indexes_label(std::optional<std::uint32_t> count);
std::string requests_label(std::optional<std::uint32_t> count);
std::string tooltip_text(std::optional<std::uint32_t> total);

// The tray's menu as created: four entries of ours, a separator and Quit.
std::vector<platform::MenuEntry> tray_menu();

// Creates the icon unless one is stored; the error is the platform's or the poisoned-lock text.
std::optional<std::string> ensure_tray(framework::App& app);
// Hides and forgets the icon; answers whether there was one to remove.
bool remove_tray(framework::App& app);
// Relabels the count entries and the tooltip of a stored icon; a missing or
// poisoned lock, or no icon, changes nothing.
void update_stored_tray_counts(framework::App& app, std::optional<std::uint32_t> index_count,
                               std::optional<std::uint32_t> request_count);

// The tray menu's ids (those beginning with "tray_"); failures go to standard error.
void handle_tray_menu_event(framework::App& app, const std::string& id);

// Commands.
framework::CommandResult update_tray_firestore_counts(framework::App& app, const framework::Json& args,
                                                      const framework::CommandCaller& caller);
framework::CommandResult set_menu_bar_icon_enabled(framework::App& app, const framework::Json& args,
                                                   const framework::CommandCaller& caller);

namespace testing {
// Marks the tray lock poisoned, as a holder failing inside it would.
void poison_tray_lock();
// Forgets the lock and its state, as at process start (the icon itself is not touched).
void reset_tray_lock();
bool tray_lock_exists();
}  // namespace testing

}  // namespace tarnel::tray
