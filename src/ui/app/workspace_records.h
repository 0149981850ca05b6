#pragma once
// Small records the root view keeps about projects and new sessions.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "proto/ids.h"
#include "proto/model_pane.h"

namespace wexl::ui {

// One recently opened folder.
struct RecentFolderEntry {
  HostId host;
  std::string path;
  bool operator==(const RecentFolderEntry&) const = default;
};

// What ⌘T starts directly: a plain terminal, or an agent of a profile ("claude:default").
namespace starred {
struct Terminal {
  bool operator==(const Terminal&) const = default;
};
struct Agent {
  std::string profile;
  bool operator==(const Agent&) const = default;
};
}  // namespace starred
using StarredSessionChoice = std::variant<starred::Terminal, starred::Agent>;

// Where a split launch puts its new session: beside `session`, in `direction`.
struct SplitTarget {
  SessionId session;
  SplitDirection direction = SplitDirection::right;
  bool operator==(const SplitTarget&) const = default;
};

// The open context menu of one sidebar project.
struct ProjectMenu {
  HostId host;
  std::string path;
  std::string name;
  std::optional<FolderId> folder_id;
  std::vector<SessionId> session_ids;  // what removing the project closes
  float anchor_x = 0, anchor_y = 0;    // window px; the frame keeps the card inside the window
};

// The open delete-project confirmation.
struct PendingProjectDelete {
  std::string name;
  std::string path;
  std::vector<SessionId> session_ids;
  HostId host;
  std::optional<FolderId> folder_id;
};

}  // namespace wexl::ui
