#pragma once
// The Firebase command-line tool's configuration store, firebase-tools.json,
// where it keeps its signed-in accounts. Its text holds tokens: it is handed
// to the page whole and never logged.
#include <optional>
#include <string>

#include "src/framework/command.hpp"

namespace tarnel::firebase_cli {

// $XDG_CONFIG_HOME/configstore/firebase-tools.json when XDG_CONFIG_HOME is set
// and not empty, else $HOME/.config/configstore/firebase-tools.json (an empty
// HOME gives a relative path), else the error "HOME environment variable is
// not set". Read from the environment at each call; nothing on disk is touched.
struct ConfigPath {
  std::optional<std::string> path;
  std::string error;
};
ConfigPath firebase_tools_config_path();

// Command {}: the file's whole text.
framework::CommandResult read_firebase_tools_config(const framework::Json& args,
                                                    const framework::CommandCaller& caller);

}  // namespace tarnel::firebase_cli
