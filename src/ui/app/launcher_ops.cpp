// The launcher menu: which rows it offers for the typed query, what Enter on a row does, and
// closing it.

#include <algorithm>

#include "ui/app/display_labels.h"
#include "ui/app/text_match.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {

namespace {

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n\f\v";
  size_t begin = text.find_first_not_of(kBlank);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kBlank) - begin + 1);
}

}  // namespace

// Sessions only while a query is typed, then the model accounts (compute accounts are no
// profiles), then the terminal.
std::vector<LauncherEntry> WorkspaceView::launcher_entries() const {
  const LauncherMenu* menu = overlays.get<LauncherMenu>();
  std::string_view query = menu ? trimmed(menu->query) : std::string_view();
  std::vector<LauncherEntry> rows;
  if (!query.empty()) {
    for (const SessionSummary& s : link.snapshot.sessions) {
      if (palette::fuzzy_matches(s.title + " " + s.cwd, query)) {
        rows.push_back(launcher::SessionRow{s.title, s.kind, s.id});
      }
    }
  }
  for (const AccountSummary& account : link.snapshot.accounts) {
    if (account.kind != AccountKind::model) continue;
    std::string label = sidebar::provider_display_name(account.alias);
    if (!query.empty() && !palette::fuzzy_matches(label + " " + account.alias, query)) continue;
    rows.push_back(launcher::LaunchRow{std::move(label), account.alias,
                                       ProviderBrand::for_account_provider(account.provider)});
  }
  if (query.empty() || palette::fuzzy_matches("Terminal shell zsh bash", query)) {
    rows.push_back(launcher::LaunchRow{"Terminal", std::nullopt, std::nullopt});
  }
  return rows;
}

// The location is copied before anything runs, so the launch happens where the menu was opened
// even if the active host moved while it was open.
void WorkspaceView::activate_launcher_entry(LauncherEntry entry, WindowCore& window, Cx& cx) {
  std::optional<LauncherMenu> menu = overlays.take<LauncherMenu>();
  if (!menu) return;
  HostId host = std::move(menu->host);
  std::string dir = std::move(menu->dir);
  std::optional<FolderId> folder = std::move(menu->folder);
  if (auto* launch = std::get_if<launcher::LaunchRow>(&entry)) {
    launch_session(std::move(host), std::move(dir), std::move(folder), std::move(launch->profile),
                   cx);
  } else {
    select_session(std::get<launcher::SessionRow>(entry).session_id, cx);
    restore_focus(window);
  }
  cx.notify();
}

void WorkspaceView::close_launcher(WindowCore& window, Cx& cx) {
  overlays.close(OverlayKind::Launcher);
  restore_focus(window);
  cx.notify();
}

void WorkspaceView::set_launcher_query(std::string query, Cx& cx) {
  LauncherMenu* menu = overlays.get<LauncherMenu>();
  if (!menu) return;
  menu->query = std::move(query);
  menu->selected = 0;
  cx.notify();
}

void WorkspaceView::set_launcher_selection(size_t index, Cx& cx) {
  LauncherMenu* menu = overlays.get<LauncherMenu>();
  if (!menu) return;
  menu->selected = index;
  cx.notify();
}

void WorkspaceView::toggle_starred_session(StarredSessionChoice kind, Cx& cx) {
  if (starred_session == kind) {
    starred_session.reset();
  } else {
    starred_session = std::move(kind);
  }
  save_starred_session();
  cx.notify();
}

}  // namespace wexl::ui
