#pragma once
// The file-system plug-in: a handful of file operations for the pages, each
// limited to the paths that the calling window's grants reach.
#include "src/framework/plugins/app_folders.hpp"
#include "src/framework/plugins/plugin_args.hpp"

namespace tarnel::framework::plugins {

class FsPlugin {
 public:
  FsPlugin(AppFolders folders, ScopeLookup scopes) : folders_(std::move(folders)), scopes_(std::move(scopes)) {}

  // exists, mkdir, read_dir, read_file, read_text_file, remove, write_file, write_text_file
  PluginCommands commands() const;

 private:
  AppFolders folders_;
  ScopeLookup scopes_;
};

}  // namespace tarnel::framework::plugins
