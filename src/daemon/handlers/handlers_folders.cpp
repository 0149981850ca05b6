// Folder creation and removal. Listing is served from the snapshot.

#include <fmt/format.h>

#include <filesystem>

#include "daemon/handlers/handler_util.h"
#include "daemon/handlers/handlers.h"
#include "daemon/handlers/targets.h"
#include "daemon/state/state.h"
#include "proto/text.h"
#include "proto/text_bounds.h"
#include "proto/utf8.h"

namespace wexl {
namespace {

using Body = std::expected<MutationResult, StructuredError>;

// The last component of a directory path that names something; the whole path when none does
// (the root, ".", or a path ending in ".."). A directory may be far longer than a name may be:
// the name is cut to the name bound between two characters.
std::string folder_name_from_cwd(std::string_view cwd) {
  // Walks the path's components, keeping the last one that is not empty, '.' or the root. For
  // example, '/home/me/proj/' yields 'proj', because the trailing separator only adds an empty
  // component.
  std::string last;
  for (const auto& part : std::filesystem::path(std::string(cwd))) {
    std::string piece = part.string();
    if (piece.empty() || piece == "." || piece == "/") continue;
    last = piece;
  }
  // When no component is kept, or the last one is '..', the whole path is used: 'a/b/..' names
  // itself 'a/b/..', and '/' names itself '/'.
  std::string_view name = (last.empty() || last == "..") ? cwd : std::string_view(last);
  return std::string(utf8_prefix(name, kMaxNameBytes));
}

}  // namespace

Outcome operate(OperationContext& ctx, const request::FolderCreate& request) {
  // The hash is taken over the raw request fields, before any trimming, so ' x' and 'x' hash
  // differently.
  std::string hash = request_hash_array(request.name, request.target, request.cwd);
  return run_mutation(
      *ctx.state, "folder_new", hash, ctx.idempotency_key, [&](DaemonDb& db) -> Body {
        auto snapshot = db.load_snapshot();
        if (!snapshot) return std::unexpected(snapshot.error().to_structured());
        std::optional<HostId> target_id;
        // An explicit target is resolved in the snapshot. With only a cwd, the folder goes on the
        // local host. With neither, it has no target.
        if (request.target) {
          auto target = state::find_target(snapshot->targets, *request.target);
          if (!target) return std::unexpected(target.error());
          target_id = target->id;
        } else if (request.cwd) {
          target_id = local_host_id();
        }
        std::optional<std::string> cwd;
        // A whitespace-only cwd is stored as none and plays no part in naming, though target_id
        // above was still set to the local host for it.
        if (request.cwd && !text::trim(*request.cwd).empty()) {
          cwd = std::string(text::trim(*request.cwd));
        }
        std::string name;
        if (request.name) name = std::string(text::trim(*request.name));
        // An explicit name wins. Otherwise the name comes from the cwd, so a cwd of '/srv/app'
        // gives the name 'app'.
        if (name.empty() && cwd) name = folder_name_from_cwd(*cwd);
        if (name.empty()) {
          return std::unexpected(invalid_argument("folder creation requires --name or --cwd"));
        }
        // The creation time is taken from now_unix_ms, and the answer and event use the copy that
        // upsert_folder returned.
        FolderSummary candidate{FolderId::generate(), std::move(name), std::move(target_id),
                                std::move(cwd), db::now_unix_ms()};
        auto stored = db.upsert_folder(candidate);
        if (!stored) return std::unexpected(stored.error().to_structured());
        return MutationResult{
            stored->id.str(), response_data::Folder{*stored}, {DaemonEvent(*stored)}};
      });
}

Outcome operate(OperationContext& ctx, const request::FolderRemove& request) {
  std::string hash = request_hash_hex(request.selector);
  DaemonState& state = *ctx.state;
  return run_mutation(state, "folder_rm", hash, ctx.idempotency_key, [&](DaemonDb& db) -> Body {
    auto snapshot = db.load_snapshot();
    if (!snapshot) return std::unexpected(snapshot.error().to_structured());
    const FolderSummary* folder = nullptr;
    // The selector matches either the id string or the exact name. When several folders share a
    // name, the first one in snapshot order is removed.
    for (const auto& f : snapshot->folders) {
      if (f.id.str() == request.selector || f.name == request.selector) {
        folder = &f;
        break;
      }
    }
    if (!folder) {
      return std::unexpected(
          make_error(ErrorCode::not_found,
                     fmt::format("folder '{}' not found", text::excerpt(request.selector)), false));
    }
    // Checked against the state's pending launches before anything is deleted.
    if (state.has_pending_create_in(*folder)) {
      return std::unexpected(launch_in_progress("folder", folder->name));
    }
    if (auto deleted = db.delete_folder(folder->id); !deleted) {
      return std::unexpected(deleted.error().to_structured());
    }
    return MutationResult{folder->id.str(),
                          response_data::Deleted{folder->id.str()},
                          {DaemonEvent(daemon_event::FolderRemoved{folder->id})}};
  });
}

}  // namespace wexl
