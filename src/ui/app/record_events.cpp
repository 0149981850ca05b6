// The daemon's targets, accounts, shared variables, folders and messages as their events change
// them: an update replaces the record where it stands, a new one is appended; accounts and
// variables are kept sorted by their text, compared byte by byte.

#include <algorithm>

#include "ui/app/daemon_event_branches.h"
#include "ui/app/home_dir.h"

namespace wexl::ui::events {
namespace {

// Replaces the record with the same key where it stands; false when there is none.
template <typename T, typename Key>
bool replace_in_place(std::vector<T>& list, T& record, Key key) {
  auto it =
      std::find_if(list.begin(), list.end(), [&](const T& r) { return key(r) == key(record); });
  if (it == list.end()) return false;
  *it = std::move(record);
  return true;
}

template <typename T, typename Key>
void upsert(std::vector<T>& list, T record, Key key) {
  if (!replace_in_place(list, record, key)) list.push_back(std::move(record));
}

// A new record is appended and the list sorted again, stably: the text's bytes decide.
template <typename T, typename Key, typename SortKey>
void upsert_sorted(std::vector<T>& list, T record, Key key, SortKey sort_key) {
  if (replace_in_place(list, record, key)) return;
  list.push_back(std::move(record));
  std::stable_sort(list.begin(), list.end(),
                   [&](const T& a, const T& b) { return sort_key(a) < sort_key(b); });
}

}  // namespace

void target_updated(WorkspaceView& view, TargetSummary target) {
  upsert(view.link.snapshot.targets, std::move(target),
         [](const TargetSummary& t) { return t.id; });
}

// Whatever pointed at the target falls back to this machine or closes.
void target_removed(WorkspaceView& view, const HostId& target) {
  std::erase_if(view.link.snapshot.targets, [&](const TargetSummary& t) { return t.id == target; });
  if (view.projects.active_host == target) view.projects.active_host = local_host_id();

  FolderPickerState& picker = view.folder_picker;
  if (picker.host == target) {
    picker.host = local_host_id();
    picker.show_hosts = false;
    picker.brand.reset();
    picker.path = home_directory();
    picker.entries.clear();
    picker.unlisted = 0;
    picker.loading = false;
    picker.error.reset();
    ++picker.generation;  // a listing still in flight is ignored when it lands
  }
  if (view.settings.editing_target == target) view.settings.cancel_edit_target();
  Overlays& overlays = view.overlays;
  if (auto* menu = overlays.get<LauncherMenu>(); menu && menu->host == target) {
    overlays.close(OverlayKind::Launcher);
  }
  if (auto* menu = overlays.get<ProjectMenu>(); menu && menu->host == target) {
    overlays.close(OverlayKind::ProjectMenu);
  }
}

void account_updated(WorkspaceView& view, AccountSummary account) {
  upsert_sorted(
      view.link.snapshot.accounts, std::move(account), [](const AccountSummary& a) { return a.id; },
      [](const AccountSummary& a) -> const std::string& { return a.alias; });
}

void account_removed(WorkspaceView& view, const daemon_event::AccountRemoved& removed) {
  auto& accounts = view.link.snapshot.accounts;
  std::erase_if(accounts, [&](const AccountSummary& a) { return a.id == removed.account_id; });
  if (view.last_agent_profile == removed.alias && !accounts.empty()) {
    auto model = std::find_if(accounts.begin(), accounts.end(),
                              [](const AccountSummary& a) { return a.kind == AccountKind::model; });
    if (model != accounts.end()) view.last_agent_profile = model->alias;
  }
  auto* agent =
      view.starred_session ? std::get_if<starred::Agent>(&*view.starred_session) : nullptr;
  if (agent && agent->profile == removed.alias) {
    view.starred_session.reset();
    view.save_starred_session();
  }
}

void env_var_updated(WorkspaceView& view, SharedEnvVar var) {
  auto name = [](const SharedEnvVar& v) -> const std::string& { return v.name; };
  upsert_sorted(view.link.snapshot.shared_env, std::move(var), name, name);
}

void env_var_removed(WorkspaceView& view, const std::string& name) {
  std::erase_if(view.link.snapshot.shared_env,
                [&](const SharedEnvVar& v) { return v.name == name; });
}

void folder_updated(WorkspaceView& view, FolderSummary folder) {
  upsert(view.link.snapshot.folders, std::move(folder),
         [](const FolderSummary& f) { return f.id; });
}

void folder_removed(WorkspaceView& view, const FolderId& folder) {
  std::erase_if(view.link.snapshot.folders, [&](const FolderSummary& f) { return f.id == folder; });
  for (auto& s : view.link.snapshot.sessions) {
    if (s.folder_id == folder) s.folder_id.reset();
  }
  if (view.projects.current_folder == folder) view.projects.current_folder.reset();
  if (auto* menu = view.overlays.get<LauncherMenu>(); menu && menu->folder == folder) {
    menu->folder.reset();
  }
}

void mail_updated(WorkspaceView& view, MailMessage message) {
  auto& messages = view.link.snapshot.messages;
  if (replace_in_place(messages, message, [](const MailMessage& m) { return m.id; })) return;
  messages.push_back(std::move(message));
  if (messages.size() > kMessagesKept) {
    size_t dropped = messages.size() - kMessagesKept;
    messages.erase(messages.begin(), messages.begin() + static_cast<ptrdiff_t>(dropped));
    auto& older = view.link.snapshot.older_messages;
    older = older.value_or(0) + dropped;
  }
}

}  // namespace wexl::ui::events
