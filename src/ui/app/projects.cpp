/*
 * Looks up the active host's kept directory and flips a key's membership in the pinned set.
 */
#include "ui/app/projects.h"

namespace wexl::ui {

std::string Projects::current_dir() const {
  auto it = host_dirs.find(active_host);
  return it == host_dirs.end() ? "~" : it->second;
}

void Projects::toggle_pinned(const std::string& key) {
  if (!pinned_projects.erase(key)) pinned_projects.insert(key);
}

}  // namespace wexl::ui
