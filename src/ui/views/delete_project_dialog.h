#pragma once
// The confirmation shown before a project leaves the sidebar: a card over the dimmed window
// with what removing it closes, Cancel and Remove.

#include <cstddef>
#include <optional>
#include <string>

#include "proto/ids.h"
#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/theme/theme.h"

namespace wexl::ui {

// The project's path as the dialog shows it: a local path at or under `home` starts with "~".
// Only whole path components count, so /home/al does not shorten /home/alice; a remote path is
// never shortened, since the home meant is this machine's. `home` none, empty, "/" or not UTF-8
// shortens nothing.
std::string shorten_home_path(const std::string& path, const HostId& host,
                              const std::optional<std::string>& home);

// What removing the project does, by the number of its open sessions.
std::string delete_project_description(size_t sessions);

// Whether a key confirms the removal: Enter, with ⇧ allowed and none of ⌃, ⌥ and ⌘.
bool confirms_delete(const KeyEvent& key);

// Drawn while a delete is pending; the path line reads HOME from the environment.
Element render_delete_project_modal(const WorkspaceView& view, const Theme& theme,
                                    WorkspaceView::Cx& cx);

}  // namespace wexl::ui
