#include "src/framework/plugins/store.hpp"

#include <fcntl.h>

#include <algorithm>
#include <system_error>

#include "src/framework/plugins/json_text.hpp"
#include "src/sysutil/file_io.hpp"

namespace tarnel::framework::plugins {

namespace fs = std::filesystem;

// A value of the file up to this size is built when the file is read; a larger
// one (the Firestore cache) is kept as its text until used.
constexpr std::size_t kBuiltAtOnce = 64 * 1024;

std::optional<std::string> invalid_store_name(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
    return "store path must be a bare file name: " + name;
  return std::nullopt;
}

Store::Store(fs::path file, Json defaults, bool auto_save)
    : file_(std::move(file)),
      defaults_(defaults.is_object() ? std::move(defaults) : Json::object()),
      auto_save_(auto_save),
      values_(defaults_) {}

namespace {

StoreFileRead read_store_file(const fs::path& file) {
  StoreFileRead out;
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    out.missing = true;
    return out;
  }
  auto read = sysutil::read_regular_file(AT_FDCWD, file.c_str());
  if (read.error) {
    out.error = "failed to read store " + file.filename().string() + ": " + *read.error;
    return out;
  }
  // The file is checked whole, but a large value is built only when used.
  auto members = json_object_members(read.bytes);
  if (!members) {
    out.error = "store " + file.filename().string() + " does not hold a JSON object";
    return out;
  }
  for (auto& member : *members) {
    // The last of a name holds.
    if (member.value.size() < kBuiltAtOnce) {
      out.unread.erase(member.name);
      out.values[member.name] = Json::parse(member.value);
    } else {
      out.values.erase(member.name);
      out.unread[std::move(member.name)] = std::move(member.value);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> Store::reload() { return take(read_store_file(file_)); }

std::optional<std::string> Store::take(StoreFileRead read) {
  if (read.error) return read.error;
  std::lock_guard lock(mutex_);
  values_ = read.missing ? defaults_ : std::move(read.values);
  unread_ = std::move(read.unread);
  return std::nullopt;
}

Json* Store::value_locked(const std::string& key) const {
  if (auto text = unread_.find(key); text != unread_.end()) {
    values_[key] = Json::parse(text->second);
    unread_.erase(text);
  }
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &*it;
}

std::optional<std::string> Store::save() const {
  std::lock_guard lock(mutex_);
  return save_locked();
}

namespace {

// A value as compact text.
std::string dump_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The whole file, two-space indents, by name: the values in use and the texts
// not yet read, each laid out as Json::dump lays it out.
std::string file_text(const Json& values, const std::map<std::string, std::string>& unread) {
  if (unread.empty()) return values.dump(2, ' ', false, Json::error_handler_t::replace);
  std::string text = "{";
  nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(text), ' ', Json::error_handler_t::replace);
  auto value = values.items().begin();
  auto raw = unread.begin();
  while (value != values.items().end() || raw != unread.end()) {
    const bool from_values = raw == unread.end() || (value != values.items().end() && value.key() < raw->first);
    text += text.size() == 1 ? "\n  " : ",\n  ";
    text += dump_text(Json(from_values ? value.key() : raw->first));
    text += ": ";
    if (from_values) {
      writer.dump(value.value(), true, false, 2, 2);
      ++value;
    } else {
      append_indented_json(raw->second, 1, text);
      ++raw;
    }
  }
  return text + "\n}";
}

}  // namespace

std::optional<std::string> Store::save_locked() const {
  auto failure = sysutil::replace_file(file_, file_text(values_, unread_));
  if (!failure) return std::nullopt;
  return "failed to write store " + file_.filename().string() + (failure->empty() ? "" : ": " + *failure);
}

std::optional<std::string> Store::changed() { return auto_save_ ? save_locked() : std::nullopt; }

std::optional<Json> Store::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const Json* value = value_locked(key);
  if (!value) return std::nullopt;
  return *value;
}

std::optional<std::string> Store::get_text(const std::string& key, std::string_view before,
                                           std::string_view after) const {
  const auto wrapped = [&](std::string_view text) {
    std::string out;
    out.reserve(before.size() + text.size() + after.size() + kReplyRoom);
    out.append(before).append(text).append(after);
    return out;  // moved: returning the append chain would copy the text once more
  };
  std::lock_guard lock(mutex_);
  if (auto text = unread_.find(key); text != unread_.end()) return wrapped(text->second);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return wrapped(dump_text(*it));
}

std::optional<std::string> Store::set(const std::string& key, Json value) {
  std::lock_guard lock(mutex_);
  unread_.erase(key);
  values_[key] = std::move(value);
  return changed();
}

bool Store::has(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return values_.contains(key) || unread_.count(key) > 0;
}

std::pair<bool, std::optional<std::string>> Store::erase(const std::string& key) {
  std::lock_guard lock(mutex_);
  bool removed = (values_.erase(key) + unread_.erase(key)) > 0;
  return {removed, removed ? changed() : std::nullopt};
}

namespace {

// Why a change list is malformed, or nothing.
std::optional<std::string> malformed_changes(const Json& changes) {
  if (!changes.is_array()) return "changes must be a list";
  for (const auto& change : changes) {
    if (!change.is_array() || change.empty() || change.size() > 2) return "each change must be [path] or [path, value]";
    const Json& path = change[0];
    if (!path.is_array() || path.empty()) return "a change's path must be a non-empty list of member names";
    for (const auto& name : path)
      if (!name.is_string()) return "a change's path must be a non-empty list of member names";
  }
  return std::nullopt;
}

// The member names of a path, as one text for an error.
std::string path_text(const Json& path) {
  std::string text;
  for (const auto& name : path) text += (text.empty() ? "" : "/") + name.get<std::string>();
  return text;
}

}  // namespace

std::optional<std::string> Store::patch(const std::string& key, const Json& changes) {
  if (auto malformed = malformed_changes(changes)) return *malformed;
  std::lock_guard lock(mutex_);
  const Json* root = value_locked(key);
  if (root && !root->is_object() && !changes.empty())
    return "store value of " + key + " is not an object";
  // The parents that are there already must be objects.
  if (root) {
    for (const auto& change : changes) {
      const Json* node = &*root;
      const Json& path = change[0];
      for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        auto next = node->find(path[i].get<std::string>());
        if (next == node->end()) break;
        if (!next->is_object()) return "store value " + key + "/" + path_text(path) + " runs through a value that is not an object";
        node = &*next;
      }
    }
  }
  Json& value = values_[key];
  if (value.is_null()) value = Json::object();
  for (const auto& change : changes) {
    Json* node = &value;
    const Json& path = change[0];
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
      Json& next = (*node)[path[i].get<std::string>()];
      // Only an earlier change of the same list can have put a non-object here.
      if (!next.is_object()) next = Json::object();
      node = &next;
    }
    const std::string& last = path.back().get_ref<const std::string&>();
    if (change.size() == 2)
      (*node)[last] = change[1];
    else
      node->erase(last);
  }
  return changed();
}

std::vector<std::string> Store::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [k, v] : values_.items()) out.push_back(k);
  for (const auto& [k, v] : unread_) out.push_back(k);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> Store::keys_of(const std::string& key) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  if (auto text = unread_.find(key); text != unread_.end()) {
    // Read from the text: the value stays unbuilt.
    out = json_object_names(text->second);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
  auto it = values_.find(key);
  if (it != values_.end() && it->is_object())
    for (const auto& [k, v] : it->items()) out.push_back(k);
  return out;
}

std::size_t Store::size() const {
  std::lock_guard lock(mutex_);
  return values_.size() + unread_.size();
}

std::optional<std::string> Store::clear() {
  std::lock_guard lock(mutex_);
  values_ = Json::object();
  unread_.clear();
  return changed();
}

std::optional<std::string> Store::reset() {
  std::lock_guard lock(mutex_);
  values_ = defaults_;
  unread_.clear();
  return changed();
}

Json Store::entries() const {
  std::lock_guard lock(mutex_);
  while (!unread_.empty()) value_locked(unread_.begin()->first);
  return values_;
}

std::shared_ptr<StoreRegistry> StoreRegistry::of_folder(const fs::path& data_folder) {
  static std::mutex registries_mutex;
  static std::map<fs::path, std::shared_ptr<StoreRegistry>> registries;
  std::lock_guard lock(registries_mutex);
  auto& registry = registries[data_folder];
  if (!registry) registry = std::make_shared<StoreRegistry>(data_folder);
  return registry;
}

std::uint64_t StoreRegistry::add_locked(const std::string& name, std::shared_ptr<Store> store) {
  auto rid = next_rid_++;
  stores_[rid] = std::move(store);
  by_name_[name] = rid;
  return rid;
}

std::variant<std::uint64_t, std::string> StoreRegistry::load(const std::string& name, Json defaults, bool auto_save) {
  if (auto invalid = invalid_store_name(name)) return *invalid;
  std::lock_guard lock(mutex_);
  if (auto it = by_name_.find(name); it != by_name_.end()) return it->second;
  auto store = std::make_shared<Store>(data_folder_ / name, std::move(defaults), auto_save);
  std::optional<std::string> err;
  if (auto ahead = ahead_.find(name); ahead != ahead_.end()) {
    err = store->take(ahead->second.get());
    ahead_.erase(ahead);
  } else {
    err = store->reload();
  }
  if (err) return *err;
  return add_locked(name, std::move(store));
}

void StoreRegistry::read_ahead(const std::string& name) {
  if (invalid_store_name(name)) return;
  std::lock_guard lock(mutex_);
  if (by_name_.count(name) || ahead_.count(name)) return;
  ahead_.emplace(name, std::async(std::launch::async, read_store_file, data_folder_ / name));
}

std::variant<std::shared_ptr<Store>, std::string> StoreRegistry::open_or_empty(const std::string& name) {
  if (auto invalid = invalid_store_name(name)) return *invalid;
  std::lock_guard lock(mutex_);
  if (auto it = by_name_.find(name); it != by_name_.end()) return stores_.at(it->second);
  ahead_.erase(name);  // read again below, with this kind of store's own rules
  auto file = data_folder_ / name;
  // A file that is there but cannot be read (a folder, no permission) is not
  // taken for an empty one: its first save would replace what the user has.
  std::error_code ec;
  if (fs::exists(file, ec) || ec) {
    auto read = sysutil::read_regular_file(AT_FDCWD, file.c_str());
    if (read.error) return *read.error;
  }
  auto store = std::make_shared<Store>(file, Json::object(), /*auto_save=*/true);
  // Text that is no JSON object leaves the store empty: its first save replaces it.
  (void)store->reload();
  add_locked(name, store);
  return store;
}

std::optional<std::uint64_t> StoreRegistry::find(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = by_name_.find(name);
  if (it == by_name_.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<Store> StoreRegistry::get(std::uint64_t rid) const {
  std::lock_guard lock(mutex_);
  auto it = stores_.find(rid);
  return it == stores_.end() ? nullptr : it->second;
}

namespace {

CommandResult done(const std::optional<std::string>& err, Json value = nullptr) {
  return err ? CommandResult::error(*err) : CommandResult::ok(std::move(value));
}

}  // namespace

PluginCommands StoreRegistry::commands() {
  // Every command but load and get_store acts on an open store by its id.
  auto on_store = [this](auto body) {
    return [this, body](const Json& args, const CommandCaller&) -> CommandResult {
      auto store = get(required_id(args, "rid"));
      if (!store) return CommandResult::error("store not loaded: " + member(args, "rid").dump());
      return body(*store, args);
    };
  };
  PluginCommands out;
  out.emplace_back("load", [this](const Json& args, const CommandCaller&) {
    const Json& options = member(args, "options");
    Json defaults = member(options, "defaults");
    // Auto-save is on unless the caller turns it off; a number counts as on.
    const Json& auto_save = member(options, "autoSave");
    bool save_each_change = !(auto_save.is_boolean() && !auto_save.get<bool>());
    auto result = load(required_string(args, "path"), defaults.is_object() ? defaults : Json::object(),
                       save_each_change);
    if (auto* err = std::get_if<std::string>(&result)) return CommandResult::error(*err);
    return CommandResult::ok(std::get<std::uint64_t>(result));
  });
  out.emplace_back("get_store", [this](const Json& args, const CommandCaller&) {
    auto rid = find(required_string(args, "path"));
    return CommandResult::ok(rid ? Json(*rid) : Json());
  });
  out.emplace_back("get", on_store([](Store& s, const Json& args) {
    // As text: a large value goes to the page as the file held it, never built here.
    auto text = s.get_text(required_string(args, "key"), "[", ",true]");
    return CommandResult::ok_json_text(text ? std::move(*text) : "[null,false]");
  }));
  // With a list of changes in place of a value, set changes parts of the key's
  // value: a large value is written a piece at a time.
  out.emplace_back("set", on_store([](Store& s, const Json& args) {
    if (args.contains("changes")) return done(s.patch(required_string(args, "key"), member(args, "changes")));
    return done(s.set(required_string(args, "key"), member(args, "value")));
  }));
  out.emplace_back("has", on_store([](Store& s, const Json& args) {
    return CommandResult::ok(s.has(required_string(args, "key")));
  }));
  out.emplace_back("delete", on_store([](Store& s, const Json& args) {
    auto [removed, err] = s.erase(required_string(args, "key"));
    return done(err, removed);
  }));
  out.emplace_back("clear", on_store([](Store& s, const Json&) { return done(s.clear()); }));
  out.emplace_back("reset", on_store([](Store& s, const Json&) { return done(s.reset()); }));
  // With a key: the member names of that key's value, which is not sent.
  out.emplace_back("keys", on_store([](Store& s, const Json& args) {
    return CommandResult::ok(args.contains("key") ? s.keys_of(required_string(args, "key")) : s.keys());
  }));
  out.emplace_back("values", on_store([](Store& s, const Json&) {
    Json values = Json::array();
    const Json all = s.entries();
    for (const auto& [k, v] : all.items()) values.push_back(v);
    return CommandResult::ok(std::move(values));
  }));
  out.emplace_back("entries", on_store([](Store& s, const Json&) {
    Json entries = Json::array();
    const Json all = s.entries();
    for (const auto& [k, v] : all.items()) entries.push_back(Json::array({k, v}));
    return CommandResult::ok(std::move(entries));
  }));
  out.emplace_back("length", on_store([](Store& s, const Json&) { return CommandResult::ok(s.size()); }));
  out.emplace_back("reload", on_store([](Store& s, const Json&) { return done(s.reload()); }));
  out.emplace_back("save", on_store([](Store& s, const Json&) { return done(s.save()); }));
  return out;
}

}  // namespace tarnel::framework::plugins
