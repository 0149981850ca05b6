#pragma once
// A project folder: a name and usually a directory on one target.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "proto/ids.h"
#include "proto/json_enum.h"
#include "proto/text_bounds.h"

namespace wexl {

struct FolderSummary {
  FolderId id;
  std::string name;
  std::optional<HostId> target_id;
  std::optional<std::string> cwd;
  int64_t sort_order = 0;
  bool operator==(const FolderSummary&) const = default;
};

// Whether a session's location belongs to the folder. A location that names a folder belongs
// only to that folder; otherwise the directory must match exactly (no normalisation) on the
// folder's target, which is this machine when the folder names none.
bool contains_location(const FolderSummary& folder, const std::optional<FolderId>& folder_id,
                       const HostId& target_id, std::string_view cwd);

}  // namespace wexl

namespace wexl::json {
template <>
struct RecordInfo<FolderSummary> {
  using R = FolderSummary;
  static constexpr std::string_view expecting = "struct FolderSummary";
  static constexpr std::array fields{
      field<&R::id>("id"),
      field<&R::name, CutTextCodec<kMaxNameBytes>>("name"),
      field<&R::target_id>("target_id", Presence::defaulted, Omit::when_none),
      field<&R::cwd, CutOptionalTextCodec<kMaxPathBytes>>("cwd", Presence::defaulted,
                                                          Omit::when_none),
      field<&R::sort_order>("sort_order"),
  };
};
WEXL_JSON_EXTERN_CODEC(FolderSummary);
}  // namespace wexl::json
