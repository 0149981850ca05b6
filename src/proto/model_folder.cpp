/*
 * Decides whether a session's location lies in a folder, and defines the folder's JSON codec.
 */
#include "proto/model_folder.h"

namespace wexl {

bool contains_location(const FolderSummary& folder, const std::optional<FolderId>& folder_id,
                       const HostId& target_id, std::string_view cwd) {
  // A location that names a folder is decided by that id alone, even when its directory and target
  // match as well.
  if (folder_id) return *folder_id == folder.id;
  if (!folder.cwd || *folder.cwd != cwd) return false;
  if (folder.target_id) return *folder.target_id == target_id;
  // A folder without a target covers only this machine's host id.
  return target_id == local_host_id();
}

}  // namespace wexl

namespace wexl::json {

WEXL_JSON_DEFINE_CODEC(FolderSummary, RecordCodec)

}  // namespace wexl::json
