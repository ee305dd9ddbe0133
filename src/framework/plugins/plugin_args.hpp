#pragma once
// What a plug-in's command needs besides its arguments (src/framework/args.hpp):
// the checks of the scopes that admit its targets.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/framework/args.hpp"
#include "src/framework/command.hpp"
#include "src/framework/command_authority.hpp"

namespace tarnel::framework::plugins {

// The commands of one plug-in, by their own names (without "plugin:<name>|").
using PluginCommands = std::vector<std::pair<std::string, CommandHandler>>;

// What the scopes of one permitted call admit. Each check answers nothing when
// the target is admitted, else the refusal text for the page.
struct CallChecks {
  std::function<std::optional<std::string>(const std::string& path)> path;
  std::function<std::optional<std::string>(const std::string& url)> fetch_url;
  std::function<bool(const std::string& url)> link;
};

// The checks of a call: its command key ("plugin:fs|read_file") and the caller
// select the scopes in the command authority.
using ScopeLookup = std::function<CallChecks(const std::string& command_key, const CommandCaller& caller)>;

// The checks of the command authority's scopes for each call. The folders
// stand for the path variables of the scopes ("$APPDATA", "$DOWNLOAD", ...).
ScopeLookup authority_scopes(std::function<const CommandAuthority&()> authority, ScopeFolders folders);

}  // namespace tarnel::framework::plugins
