#pragma once
// The file-system plug-in: a handful of file operations for the pages, each
// limited to the paths that the calling window's grants reach.
#include "src/framework/plugins/plugin_args.hpp"

namespace tarnel::framework::plugins {

// exists, mkdir, read_dir, read_file, read_text_file, remove, write_file,
// write_text_file. Bytes cross as base64 text.
PluginCommands fs_commands(ScopeLookup scopes);

}  // namespace tarnel::framework::plugins
