#pragma once
// Records that clients receive whole: one entry of a directory listing, and the workspace
// snapshot from which a client draws everything at once.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proto/json_enum.h"
#include "proto/model_account.h"
#include "proto/model_env.h"
#include "proto/model_folder.h"
#include "proto/model_mail.h"
#include "proto/model_session.h"
#include "proto/model_target.h"

namespace wexl {

struct DirEntryInfo {
  std::string name;
  std::string path;
  bool is_dir = false;
  bool is_git_repo = false;
  bool operator==(const DirEntryInfo&) const = default;
};

struct WorkspaceSnapshot {
  int64_t seq = 0;
  std::vector<TargetSummary> targets;
  std::vector<AccountSummary> accounts;
  std::vector<FolderSummary> folders;
  std::vector<SessionSummary> sessions;
  std::vector<MailMessage> messages;
  std::vector<SharedEnvVar> shared_env;
  std::vector<std::string> detected_env_names;
  // How many stored messages are older than those in `messages` (none when it holds them all):
  // a snapshot carries only the newest mail, as much as fits beside the rest of it.
  std::optional<uint64_t> older_messages;
  bool operator==(const WorkspaceSnapshot&) const = default;
};

}  // namespace wexl

namespace wexl::json {

template <>
struct RecordInfo<DirEntryInfo> {
  using R = DirEntryInfo;
  static constexpr std::string_view expecting = "struct DirEntryInfo";
  static constexpr std::array fields{
      field<&R::name>("name"),
      field<&R::path>("path"),
      field<&R::is_dir>("is_dir"),
      field<&R::is_git_repo>("is_git_repo"),
  };
};
WEXL_JSON_EXTERN_CODEC(DirEntryInfo);

template <>
struct RecordInfo<WorkspaceSnapshot> {
  using R = WorkspaceSnapshot;
  static constexpr std::string_view expecting = "struct WorkspaceSnapshot";
  static constexpr std::array fields{
      field<&R::seq>("seq"),
      field<&R::targets>("targets"),
      field<&R::accounts>("accounts"),
      field<&R::folders>("folders"),
      field<&R::sessions>("sessions"),
      field<&R::messages>("messages", Presence::defaulted),
      field<&R::shared_env>("shared_env", Presence::defaulted),
      field<&R::detected_env_names>("detected_env_names", Presence::defaulted, Omit::when_empty),
      field<&R::older_messages>("older_messages", Presence::defaulted, Omit::when_none),
  };
};
WEXL_JSON_EXTERN_CODEC(WorkspaceSnapshot);

}  // namespace wexl::json
