// The folder picker's operations: opening it, listing a directory of its host, switching host,
// starting a stopped target and listing again, choosing a folder, and the system's chooser.
// Every listing raises the picker's generation; an answer is applied only while it belongs to
// the newest request and the picker is still open, so a slow old answer never overwrites a
// newer listing.

#include <spdlog/spdlog.h>

#include <algorithm>

#include "proto/utf8.h"
#include "ui/app/request_task.h"
#include "ui/app/workspace_view.h"
#include "ui/kit/folder_chooser.h"

namespace wexl::ui {
namespace {

std::optional<ProviderBrand> brand_of(const WorkspaceSnapshot& snapshot, const HostId& host) {
  auto target = std::ranges::find(snapshot.targets, host, &TargetSummary::id);
  if (target == snapshot.targets.end()) return std::nullopt;
  return ProviderBrand::for_target(*target);
}

enum class ListingKind { load, start_and_list };

// Applies a listing's answer under the generation and open test.
void apply_listing(WorkspaceView& v, WorkspaceView::Cx& cx, uint64_t generation, ListingKind kind,
                   CallResult result) {
  FolderPickerState& picker = v.folder_picker;
  if (picker.generation != generation || !v.overlays.is_open(OverlayKind::FolderPicker)) return;
  picker.loading = false;
  if (!result) {
    picker.error = error_text(result.error());
  } else if (auto* listing = std::get_if<response_data::DirEntries>(&*result)) {
    if (kind == ListingKind::load) {
      for (const DirEntryInfo& entry : listing->entries) {
        if (entry.is_git_repo) v.projects.git_repo_dirs.insert(entry.path);
      }
      picker.selected = 0;
    }
    picker.path = std::move(listing->path);
    picker.entries = std::move(listing->entries);
    picker.unlisted = listing->unlisted.value_or(0);
    picker.error.reset();
  }
  cx.notify();
}

request::FsList listing_request(const FolderPickerState& picker, std::string path) {
  return request::FsList{picker.host.str(), std::move(path)};
}

}  // namespace

void WorkspaceView::open_folder_picker(WindowCore& window, Cx& cx) {
  if (!overlays.open(FolderPickerOpen{})) return;
  HostId host = projects.active_host;
  std::string dir = current_dir();
  folder_picker.show_hosts = false;
  folder_picker.brand = brand_of(link.snapshot, host);
  folder_picker.host = host;
  folder_picker.query.clear();
  folder_picker.selected = 0;
  folder_picker.error.reset();
  focus_on(overlays.focus_on_open(OverlayKind::FolderPicker), window);
  picker_load_directory(std::move(dir), cx);
}

void WorkspaceView::picker_load_directory(std::string path, Cx& cx) {
  folder_picker.path = path;
  folder_picker.entries.clear();
  folder_picker.unlisted = 0;
  folder_picker.loading = true;
  folder_picker.error.reset();
  folder_picker.query.clear();
  folder_picker.selected = 0;
  folder_picker.entered_repository.reset();
  focus_pending = true;  // the next frame puts the focus into the picker's filter
  cx.notify();
  uint64_t generation = ++folder_picker.generation;
  spawn_request(cx.app(), cx.weak_handle(), link.client, listing_request(folder_picker, path),
                std::nullopt, [generation](WorkspaceView& v, Cx& cx, CallResult result) {
                  apply_listing(v, cx, generation, ListingKind::load, std::move(result));
                });
}

void WorkspaceView::picker_switch_host(HostId host, std::string path, Cx& cx) {
  folder_picker.brand = brand_of(link.snapshot, host);
  folder_picker.show_hosts = false;
  folder_picker.host = host;
  folder_picker.query.clear();
  folder_picker.selected = 0;
  folder_picker.error.reset();
  focus_pending = true;
  picker_load_directory(std::move(path), cx);
}

void WorkspaceView::picker_start_target(Cx& cx) {
  folder_picker.loading = true;
  folder_picker.error.reset();
  uint64_t generation = ++folder_picker.generation;
  focus_pending = true;
  cx.notify();
  // The host and path as they are now: the listing is of what the user pressed the button on.
  request::HostProvision provision{folder_picker.host.str()};
  request::FsList listing = listing_request(folder_picker, folder_picker.path);
  spawn_request_job(
      cx.app(), cx.weak_handle(), link.client,
      [provision = std::move(provision), listing = std::move(listing),
       key = fresh_request_key()](const UiRpcClient& client) -> CallResult {
        auto started = client.call(provision, key);
        if (!started) return std::unexpected(started.error());
        return client.call(listing);
      },
      [generation](WorkspaceView& v, Cx& cx, CallResult result) {
        apply_listing(v, cx, generation, ListingKind::start_and_list, std::move(result));
      });
}

void WorkspaceView::choose_picker_folder(HostId host, std::string path, WindowCore& window,
                                         Cx& cx) {
  overlays.close(OverlayKind::FolderPicker);
  restore_focus(window);
  open_folder(std::move(host), std::move(path), cx);
}

void WorkspaceView::choose_folder_with_system_dialog(WindowCore& window, Cx& cx) {
  overlays.close(OverlayKind::FolderPicker);
  restore_focus(window);
  cx.notify();
  FolderChooser* chooser = window.folder_chooser();
  if (!chooser) return;
  FolderChooserRequest ask{
      .prompt = "Add Project Folder", .files = false, .directories = true, .multiple = false};
  // The answer comes later on the UI thread; the view may be gone by then.
  chooser->choose(ask, [weak = cx.weak_handle()](std::vector<std::string> chosen) {
    if (chosen.empty()) return;
    // A path that is not UTF-8 has no text form that names the same folder; opening a mended
    // copy would open a folder that does not exist.
    if (!is_valid_utf8(chosen.front())) {
      spdlog::debug("the chosen folder's path is not UTF-8; nothing opened");
      return;
    }
    auto view = weak.upgrade();
    if (!view) return;
    view->update([&](WorkspaceView& v, Cx& cx) {
      v.open_folder(local_host_id(), std::move(chosen.front()), cx);
    });
  });
}

}  // namespace wexl::ui
