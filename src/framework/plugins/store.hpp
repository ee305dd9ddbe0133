#pragma once
// The key-value store: JSON objects in files named by a bare file name inside
// the application data folder (settings.json, store.json). It is the one JSON
// file store of the process: the pages reach it through the plug-in's commands,
// the native host through the registry of its data folder, and both get the
// same store object for the same file.
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "src/framework/plugins/plugin_args.hpp"

namespace tarnel::framework::plugins {

// The pages' own store file. The host reads it ahead while the window starts,
// so that its large values are ready when a page first asks for them.
inline constexpr char kPageStoreFile[] = "store.json";

// A store file as read: its values, a large one as its compact text, or why
// it cannot be used.
struct StoreFileRead {
  bool missing = false;
  std::optional<std::string> error;
  Json values = Json::object();
  std::map<std::string, std::string> unread;
};

// One open store file. Thread-safe: every member takes the store's own lock.
class Store {
 public:
  Store(std::filesystem::path file, Json defaults, bool auto_save);

  // Reads the file; a missing file gives the defaults. Fails with a text when
  // the file cannot be read (a FIFO or a device is refused unread) or is not
  // a JSON object, leaving the values as they were, so a damaged file is never
  // overwritten by accident.
  std::optional<std::string> reload();
  std::optional<std::string> save() const;

  std::optional<Json> get(const std::string& key) const;
  // The value of `key` as compact JSON text, between `before` and `after`: a
  // value not used since the file was read is answered as read, without being
  // built, and copied once, leaving kReplyRoom for the bridge.
  std::optional<std::string> get_text(const std::string& key, std::string_view before = {},
                                      std::string_view after = {}) const;
  std::optional<std::string> set(const std::string& key, Json value);
  bool has(const std::string& key) const;
  std::pair<bool, std::optional<std::string>> erase(const std::string& key);
  // Changes parts of one key's value. Each change is [path] or [path, value]:
  // the path is a non-empty list of member names below the key; with a value it
  // is put there (objects on the way are made as needed), without one that
  // member is removed. All changes are checked before any is made: a malformed
  // change, or a path that runs through a value that is not an object, refuses
  // the whole list and changes nothing.
  std::optional<std::string> patch(const std::string& key, const Json& changes);
  std::vector<std::string> keys() const;
  // The member names of the object stored under `key`; none for another value.
  std::vector<std::string> keys_of(const std::string& key) const;
  std::size_t size() const;
  std::optional<std::string> clear();
  std::optional<std::string> reset();
  Json entries() const;  // the whole object
  const std::filesystem::path& file() const { return file_; }

 private:
  friend class StoreRegistry;
  // Takes what was read of the file; an error leaves the values as they were.
  std::optional<std::string> take(StoreFileRead read);
  std::optional<std::string> changed();  // saves when auto-save is on; lock held
  std::optional<std::string> save_locked() const;
  // The value of a key read from the file, built now if it was not yet; lock held.
  Json* value_locked(const std::string& key) const;

  const std::filesystem::path file_;
  const Json defaults_;
  const bool auto_save_;
  mutable std::mutex mutex_;
  // Each key is in one of the two: a value in use, or its compact text as the
  // file held it, which a large value keeps until a change needs its members.
  mutable Json values_;                               // guarded by mutex_
  mutable std::map<std::string, std::string> unread_;  // guarded by mutex_
};

// The open stores of the process, each under a resource id that the pages
// hold. Opening the same file again answers the same store.
class StoreRegistry {
 public:
  explicit StoreRegistry(std::filesystem::path data_folder) : data_folder_(std::move(data_folder)) {}

  // The registry of a data folder for the life of the process: the store
  // plug-in's and the host's, so that each file has one store object.
  static std::shared_ptr<StoreRegistry> of_folder(const std::filesystem::path& data_folder);

  // A name with a folder part, "." or ".." is refused.
  std::variant<std::uint64_t, std::string> load(const std::string& name, Json defaults, bool auto_save);
  // Begins reading a file on a thread of its own; the first load of that name
  // takes what it read instead of reading the file again.
  void read_ahead(const std::string& name);
  // The store of a file the host keeps for itself, opened on first use with no
  // defaults and saved on every change: a missing file, or one that does not
  // hold a JSON object, gives an empty store. A file that is there but cannot
  // be read answers the system's error text, as does a name that is not a bare
  // file name, and nothing is opened.
  std::variant<std::shared_ptr<Store>, std::string> open_or_empty(const std::string& name);
  std::optional<std::uint64_t> find(const std::string& name) const;
  std::shared_ptr<Store> get(std::uint64_t rid) const;

  // clear, delete, entries, get, get_store, has, keys, length, load, reload,
  // reset, save, set, values
  PluginCommands commands();

 private:
  const std::filesystem::path data_folder_;
  mutable std::mutex mutex_;
  std::uint64_t next_rid_ = 1;                              // guarded by mutex_
  std::map<std::uint64_t, std::shared_ptr<Store>> stores_;  // guarded by mutex_
  std::map<std::string, std::uint64_t> by_name_;            // guarded by mutex_
  std::map<std::string, std::future<StoreFileRead>> ahead_;  // guarded by mutex_

  std::uint64_t add_locked(const std::string& name, std::shared_ptr<Store> store);
};

// Why a store name is refused, or nothing when it is a bare file name.
std::optional<std::string> invalid_store_name(const std::string& name);

}  // namespace tarnel::framework::plugins
