#pragma once
// One row of the launcher menu: a session of the workspace (listed only while a query is typed),
// or something that can be launched at the menu's location: an agent profile (a model account)
// or the plain terminal.

#include <optional>
#include <string>
#include <variant>

#include "proto/ids.h"
#include "proto/model_session.h"
#include "ui/app/workspace_records.h"
#include "ui/assets/provider_brand.h"

namespace wexl::ui {

namespace launcher {
struct SessionRow {
  std::string title;
  SessionKind kind;
  SessionId session_id;
  bool operator==(const SessionRow&) const = default;
};
// `profile` and `brand` are absent for the terminal row.
struct LaunchRow {
  std::string label;
  std::optional<std::string> profile;
  std::optional<ProviderBrand> brand;
  bool operator==(const LaunchRow&) const = default;
};
}  // namespace launcher

using LauncherEntry = std::variant<launcher::SessionRow, launcher::LaunchRow>;

// What ⌘T starts once a launch row is starred: the terminal, or the agent of the row's profile.
inline StarredSessionChoice starred_kind(const launcher::LaunchRow& row) {
  if (row.profile) return starred::Agent{*row.profile};
  return starred::Terminal{};
}

}  // namespace wexl::ui
