/*
 * Declares the records of the events that have no model type of their own, the DaemonEvent variant
 * over them and the model records, and their JSON tables. Each removal, focus and pane record gets
 * a RecordInfo field table, and TaggedInfo<DaemonEvent> maps each alternative's index to its wire
 * name under the tag "event". event_name and the tagged codec rely on that index order. The codec
 * is declared extern here and compiled once in rpc_event.cpp.
 */
#pragma once
// Everything the daemon announces to subscribers, tagged by "event". The variants that carry
// a whole record put its members beside the tag. The compact text of every event but
// pty_output, focus_session, split_pane and open_settings is kept in the daemon's event log.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "proto/ids.h"
#include "proto/json_enum.h"
#include "proto/model.h"
#include "proto/text_bounds.h"

namespace wexl {
namespace daemon_event {

struct SessionClosed {
  SessionId session_id;
  bool operator==(const SessionClosed&) const = default;
};
// Terminal output for one session. bytes travels as a byte string, which expected_line_size in
// rpc_frame.h budgets at four characters a byte.
struct PtyOutput {
  SessionId session_id;
  uint64_t end_offset = 0;
  std::vector<uint8_t> bytes;
  bool operator==(const PtyOutput&) const = default;
};
struct TargetRemoved {
  HostId target_id;
  bool operator==(const TargetRemoved&) const = default;
};
// Carries the alias beside the id, so subscribers can name the account that is gone.
struct AccountRemoved {
  AccountId account_id;
  std::string alias;
  bool operator==(const AccountRemoved&) const = default;
};
struct EnvVarRemoved {
  std::string name;
  bool operator==(const EnvVarRemoved&) const = default;
};
struct FolderRemoved {
  FolderId folder_id;
  bool operator==(const FolderRemoved&) const = default;
};
struct FocusSession {
  SessionId session_id;
  bool operator==(const FocusSession&) const = default;
};
// With no session_id the member is left off the wire. direction is always written, while
// spawn_shell is always written but may be missing when read.
struct SplitPane {
  std::optional<SessionId> session_id;
  SplitDirection direction = SplitDirection::right;
  bool spawn_shell = false;
  bool operator==(const SplitPane&) const = default;
};
// tab is written only when set. A reader that finds it missing gets no tab.
struct OpenSettings {
  bool open = false;
  std::optional<SettingsTab> tab;
  bool operator==(const OpenSettings&) const = default;
};

}  // namespace daemon_event

// The variants in wire order: snapshot, session_updated, session_closed, pty_output,
// target_updated, target_removed, account_updated, account_removed, env_var_updated,
// env_var_removed, folder_updated, folder_removed, focus_session, split_pane, open_settings,
// mail_updated.
using DaemonEvent = std::variant<
    WorkspaceSnapshot, SessionSummary, daemon_event::SessionClosed, daemon_event::PtyOutput,
    TargetSummary, daemon_event::TargetRemoved, AccountSummary, daemon_event::AccountRemoved,
    SharedEnvVar, daemon_event::EnvVarRemoved, FolderSummary, daemon_event::FolderRemoved,
    daemon_event::FocusSession, daemon_event::SplitPane, daemon_event::OpenSettings, MailMessage>;

// Looks the name up in TaggedInfo<DaemonEvent>::variants by the alternative's index, so
// mail_updated, alternative 15, is the last entry.
std::string_view event_name(const DaemonEvent& event);
// pty_output and the three pane commands go only to the subscribers of the moment.
bool is_logged_event(const DaemonEvent& event);

}  // namespace wexl

namespace wexl::json {

// expecting is the text a decode error gives for what it wanted to find.
template <>
struct RecordInfo<daemon_event::SessionClosed> {
  static constexpr std::string_view expecting = "struct variant DaemonEvent::SessionClosed";
  static constexpr std::array fields{field<&daemon_event::SessionClosed::session_id>("session_id")};
};
template <>
struct RecordInfo<daemon_event::PtyOutput> {
  using R = daemon_event::PtyOutput;
  static constexpr std::string_view expecting = "struct variant DaemonEvent::PtyOutput";
  static constexpr std::array fields{field<&R::session_id>("session_id"),
                                     field<&R::end_offset>("end_offset"),
                                     field<&R::bytes>("bytes")};
};
template <>
struct RecordInfo<daemon_event::TargetRemoved> {
  static constexpr std::string_view expecting = "struct variant DaemonEvent::TargetRemoved";
  static constexpr std::array fields{field<&daemon_event::TargetRemoved::target_id>("target_id")};
};
template <>
struct RecordInfo<daemon_event::AccountRemoved> {
  using R = daemon_event::AccountRemoved;
  static constexpr std::string_view expecting = "struct variant DaemonEvent::AccountRemoved";
  // The alias goes through CutTextCodec bounded by kMaxNameBytes instead of the plain string codec
  // used for EnvVarRemoved::name.
  static constexpr std::array fields{field<&R::account_id>("account_id"),
                                     field<&R::alias, CutTextCodec<kMaxNameBytes>>("alias")};
};
template <>
struct RecordInfo<daemon_event::EnvVarRemoved> {
  static constexpr std::string_view expecting = "struct variant DaemonEvent::EnvVarRemoved";
  static constexpr std::array fields{field<&daemon_event::EnvVarRemoved::name>("name")};
};
template <>
struct RecordInfo<daemon_event::FolderRemoved> {
  static constexpr std::string_view expecting = "struct variant DaemonEvent::FolderRemoved";
  static constexpr std::array fields{field<&daemon_event::FolderRemoved::folder_id>("folder_id")};
};
template <>
struct RecordInfo<daemon_event::FocusSession> {
  static constexpr std::string_view expecting = "struct variant DaemonEvent::FocusSession";
  static constexpr std::array fields{field<&daemon_event::FocusSession::session_id>("session_id")};
};
template <>
struct RecordInfo<daemon_event::SplitPane> {
  using R = daemon_event::SplitPane;
  static constexpr std::string_view expecting = "struct variant DaemonEvent::SplitPane";
  // session_id is defaulted and left out when none, so an event with no session writes only
  // direction and spawn_shell.
  static constexpr std::array fields{
      field<&R::session_id>("session_id", Presence::defaulted, Omit::when_none),
      field<&R::direction>("direction"),
      field<&R::spawn_shell>("spawn_shell", Presence::defaulted)};
};
template <>
struct RecordInfo<daemon_event::OpenSettings> {
  using R = daemon_event::OpenSettings;
  static constexpr std::string_view expecting = "struct variant DaemonEvent::OpenSettings";
  static constexpr std::array fields{field<&R::open>("open"),
                                     field<&R::tab>("tab", Presence::defaulted, Omit::when_none)};
};

template <>
struct TaggedInfo<DaemonEvent> {
  static constexpr std::string_view tag = "event";
  static constexpr std::string_view expecting = "internally tagged enum DaemonEvent";
  // The names must follow the DaemonEvent alternatives one for one. Adding an alternative means
  // adding its name at the same position and raising the count of 16.
  static constexpr std::array<std::string_view, 16> variants{
      "snapshot",        "session_updated", "session_closed",  "pty_output",
      "target_updated",  "target_removed",  "account_updated", "account_removed",
      "env_var_updated", "env_var_removed", "folder_updated",  "folder_removed",
      "focus_session",   "split_pane",      "open_settings",   "mail_updated"};
};
// The codec is declared extern so that each includer does not instantiate it.
// WEXL_JSON_DEFINE_CODEC in rpc_event.cpp supplies the one definition.
WEXL_JSON_EXTERN_CODEC(DaemonEvent);

}  // namespace wexl::json
