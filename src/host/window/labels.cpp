#include "src/host/window/labels.hpp"

namespace tarnel::window {

bool is_workspace_label(std::string_view label) noexcept {
  constexpr std::string_view prefix = "workspace-";
  // The length test comes first, so no byte past the label is ever read.
  if (label.size() < prefix.size() + 1 || label.size() > prefix.size() + 32) return false;
  if (label.substr(0, prefix.size()) != prefix) return false;
  for (char c : label.substr(prefix.size())) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool is_main_or_workspace_label(std::string_view label) noexcept {
  if (label.size() == kMainLabel.size()) return label == kMainLabel;
  return is_workspace_label(label);
}

}  // namespace tarnel::window
