#pragma once
// The payloads with which the daemon answers requests that succeed, adjacently tagged
// {"type":…,"value":…}. The daemon also stores the compact text of an answer beside its
// idempotency key and replays it, so every payload must read back equal.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "proto/ids.h"
#include "proto/json_enum.h"
#include "proto/model.h"

namespace wexl {
namespace response_data {

struct Pong {
  uint32_t pid = 0;
  uint32_t schema_version = 0;
  bool operator==(const Pong&) const = default;
};
struct Snapshot {
  WorkspaceSnapshot value;
  bool operator==(const Snapshot&) const = default;
};
struct Targets {
  std::vector<TargetSummary> value;
  bool operator==(const Targets&) const = default;
};
struct Target {
  TargetSummary value;
  bool operator==(const Target&) const = default;
};
struct DirEntries {
  HostId target_id;
  std::string path;
  std::vector<DirEntryInfo> entries;
  // How many entries of the directory the answer leaves out: it holds the first that fit.
  std::optional<uint64_t> unlisted;
  bool operator==(const DirEntries&) const = default;
};
struct Accounts {
  std::vector<AccountSummary> value;
  bool operator==(const Accounts&) const = default;
};
struct Account {
  AccountSummary value;
  bool operator==(const Account&) const = default;
};
struct EnvVars {
  std::vector<SharedEnvVar> value;
  bool operator==(const EnvVars&) const = default;
};
struct EnvVar {
  SharedEnvVar value;
  bool operator==(const EnvVar&) const = default;
};
struct Folders {
  std::vector<FolderSummary> value;
  bool operator==(const Folders&) const = default;
};
struct Folder {
  FolderSummary value;
  bool operator==(const Folder&) const = default;
};
struct Sessions {
  std::vector<SessionSummary> value;
  bool operator==(const Sessions&) const = default;
};
struct Session {
  SessionSummary value;
  bool operator==(const Session&) const = default;
};
struct SessionOutput {
  SessionId session_id;
  std::string text;
  std::vector<uint8_t> bytes;
  uint64_t stream_offset = 0;
  AttentionState attention = AttentionState::idle;
  bool operator==(const SessionOutput&) const = default;
};
// What a list of mail leaves for later, written beside the list where readers that do not know
// it skip it: the cursor from which a listing goes on with older messages (the answer stopped
// at its byte budget or its count), and how many messages an acknowledgement acknowledged
// without listing them.
struct MailListRest {
  std::optional<std::string> next_cursor;
  std::optional<uint64_t> unlisted;
  bool operator==(const MailListRest&) const = default;
};
struct Messages {
  std::vector<MailMessage> value;
  MailListRest beside;
  bool operator==(const Messages&) const = default;
};
struct Ack {
  std::string id;
  bool operator==(const Ack&) const = default;
};
struct Deleted {
  std::string id;
  bool operator==(const Deleted&) const = default;
};

}  // namespace response_data

using ResponseData =
    std::variant<response_data::Pong, response_data::Snapshot, response_data::Targets,
                 response_data::Target, response_data::DirEntries, response_data::Accounts,
                 response_data::Account, response_data::EnvVars, response_data::EnvVar,
                 response_data::Folders, response_data::Folder, response_data::Sessions,
                 response_data::Session, response_data::SessionOutput, response_data::Messages,
                 response_data::Ack, response_data::Deleted>;

}  // namespace wexl

namespace wexl::json {

template <>
struct RecordInfo<response_data::Pong> {
  using R = response_data::Pong;
  static constexpr std::string_view expecting = "struct variant ResponseData::Pong";
  static constexpr std::array fields{field<&R::pid>("pid"),
                                     field<&R::schema_version>("schema_version")};
};
template <>
struct RecordInfo<response_data::DirEntries> {
  using R = response_data::DirEntries;
  static constexpr std::string_view expecting = "struct variant ResponseData::DirEntries";
  static constexpr std::array fields{
      field<&R::target_id>("target_id"), field<&R::path>("path"), field<&R::entries>("entries"),
      field<&R::unlisted>("unlisted", Presence::defaulted, Omit::when_none)};
};
template <>
struct RecordInfo<response_data::SessionOutput> {
  using R = response_data::SessionOutput;
  static constexpr std::string_view expecting = "struct variant ResponseData::SessionOutput";
  static constexpr std::array fields{
      field<&R::session_id>("session_id"), field<&R::text>("text"), field<&R::bytes>("bytes"),
      field<&R::stream_offset>("stream_offset"), field<&R::attention>("attention")};
};
template <>
struct RecordInfo<response_data::MailListRest> {
  using R = response_data::MailListRest;
  static constexpr std::string_view expecting = "struct MailListRest";
  static constexpr std::array fields{
      field<&R::next_cursor>("next_cursor", Presence::defaulted, Omit::when_none),
      field<&R::unlisted>("unlisted", Presence::defaulted, Omit::when_none),
  };
};
template <>
struct RecordInfo<response_data::Ack> {
  static constexpr std::string_view expecting = "struct variant ResponseData::Ack";
  static constexpr std::array fields{field<&response_data::Ack::id>("id")};
};
template <>
struct RecordInfo<response_data::Deleted> {
  static constexpr std::string_view expecting = "struct variant ResponseData::Deleted";
  static constexpr std::array fields{field<&response_data::Deleted::id>("id")};
};

template <>
struct AdjacentInfo<ResponseData> {
  static constexpr std::string_view expecting = "adjacently tagged enum ResponseData";
  static constexpr std::array<std::string_view, 17> variants{
      "pong",    "snapshot",       "targets",  "target",  "dir_entries", "accounts",
      "account", "env_vars",       "env_var",  "folders", "folder",      "sessions",
      "session", "session_output", "messages", "ack",     "deleted"};
};
WEXL_JSON_EXTERN_CODEC(ResponseData);

}  // namespace wexl::json
