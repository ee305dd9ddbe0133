#include "src/framework/plugins/plugin_args.hpp"

namespace tarnel::framework::plugins {

ScopeLookup authority_scopes(std::function<const CommandAuthority&()> authority, ScopeFolders folders) {
  return [authority, folders](const std::string& key, const CommandCaller& caller) {
    // The scope sets live in the authority for the life of the process.
    auto scopes = std::make_shared<CallScopes>(authority().scopes(caller.window_label, key));
    CallChecks c;
    c.path = [scopes, folders](const std::string& path) { return scopes->check_path(path, folders); };
    c.fetch_url = [scopes](const std::string& url) { return scopes->check_fetch_url(url); };
    c.link = [scopes](const std::string& url) { return scopes->allows_link(url); };
    return c;
  };
}

}  // namespace tarnel::framework::plugins
