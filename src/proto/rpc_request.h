/*
 * Declares one record per operation a client may send, the Request variant that holds one of them,
 * and for most records a RecordInfo table that sets each member's wire name, presence class and
 * when writing leaves it out. TaggedInfo<Request> lists the op names in the variant's alternative
 * order. request_op and the tagged codec both index by that order, so adding an operation means
 * adding its record, its alternative and its name at the same position. The codec is declared
 * extern here and compiled once in rpc_request.cpp.
 */
#pragma once
// Everything a client may ask of the daemon: 42 operations, each a record of named members,
// tagged by "op" on the wire. Every member's presence class is declared in its field table:
// required, optional (written as null, must stand in the array form) or defaulted (left out
// when absent, may be missing at the end of the array form).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "proto/error.h"
#include "proto/ids.h"
#include "proto/json_enum.h"
#include "proto/model_account.h"
#include "proto/model_env.h"
#include "proto/model_pane.h"
#include "proto/model_preset.h"
#include "proto/model_session.h"

namespace wexl {
namespace request {

// A record with no members: on the wire it is the op tag alone. The same holds for Snapshot,
// HostList, EnvList, FolderList and SessionList.
struct Ping {
  bool operator==(const Ping&) const = default;
};
struct Snapshot {
  bool operator==(const Snapshot&) const = default;
};
struct HostList {
  bool operator==(const HostList&) const = default;
};
// alias is the one member a host_add must carry. Its table entry also lists the name ssh_alias.
// Every other member is defaulted and left out when none. check_host_text examines seven of these
// members trimmed, but not alias, preset or target_arg.
struct HostAdd {
  std::string alias;
  std::optional<std::string> display_name;
  std::optional<TargetPreset> preset;
  std::optional<std::string> target_arg;
  std::optional<std::string> exec_cmd;
  std::optional<std::string> attach_cmd;
  std::optional<std::string> provision_cmd;
  std::optional<std::string> teardown_cmd;
  std::optional<std::string> compute_account_alias;
  std::optional<std::string> default_cwd;
  bool operator==(const HostAdd&) const = default;
};
// Names an existing host by selector and carries the same seven optional texts as HostAdd, but no
// preset or target_arg. check_host_text checks them untrimmed, so an all-space value is examined
// as sent.
struct HostConfigure {
  std::string selector;
  std::optional<std::string> display_name;
  std::optional<std::string> exec_cmd;
  std::optional<std::string> attach_cmd;
  std::optional<std::string> provision_cmd;
  std::optional<std::string> teardown_cmd;
  std::optional<std::string> compute_account_alias;
  std::optional<std::string> default_cwd;
  bool operator==(const HostConfigure&) const = default;
};
// HostProbe, HostProvision, HostTeardown, HostRemove and HostShow each carry only a selector, a
// required member.
struct HostProbe {
  std::string selector;
  bool operator==(const HostProbe&) const = default;
};
struct HostProvision {
  std::string selector;
  bool operator==(const HostProvision&) const = default;
};
struct HostTeardown {
  std::string selector;
  bool operator==(const HostTeardown&) const = default;
};
struct HostRemove {
  std::string selector;
  bool operator==(const HostRemove&) const = default;
};
struct HostShow {
  std::string selector;
  bool operator==(const HostShow&) const = default;
};
// Both texts are required members. The request gives a target and a path within it.
struct FsList {
  std::string target;
  std::string path;
  bool operator==(const FsList&) const = default;
};
// kind is optional rather than defaulted, so the writer puts a null in place of a missing kind
// instead of leaving the member out.
struct AccountList {
  std::optional<AccountKind> kind;
  bool operator==(const AccountList&) const = default;
};
// kind and provider are value-initialized, so a default-built record holds each enum's zero value.
// Decoding requires both, so a decoded record never relies on that value.
struct AccountAdd {
  AccountKind kind{};
  AccountProvider provider{};
  std::string alias;
  // detail is optional, written as null when none, while login_cmd and auth_env are defaulted and
  // left out when none.
  std::optional<std::string> detail;
  std::optional<std::string> login_cmd;
  std::optional<std::string> auth_env;
  bool operator==(const AccountAdd&) const = default;
};
// Each of the three members after selector is defaulted and left out when none, so a request can
// carry any subset of them.
struct AccountConfigure {
  std::string selector;
  std::optional<std::string> login_cmd;
  std::optional<std::string> auth_env;
  std::optional<LoginState> login_state;
  bool operator==(const AccountConfigure&) const = default;
};
struct AccountRemove {
  std::string selector;
  bool operator==(const AccountRemove&) const = default;
};
// target and cwd are both defaulted and left out when none. Only selector is required.
struct AccountLoginSession {
  std::string selector;
  std::optional<std::string> target;
  std::optional<std::string> cwd;
  bool operator==(const AccountLoginSession&) const = default;
};
struct EnvList {
  bool operator==(const EnvList&) const = default;
};
// A missing scope or enabled takes the initializer here, all_sessions and true, because both are
// defaulted. Both have no omit rule, so they are always written.
struct EnvShare {
  std::string name;
  EnvScope scope = EnvScope::all_sessions;
  bool enabled = true;
  bool operator==(const EnvShare&) const = default;
};
struct EnvSet {
  std::string name;
  std::string value;
  EnvScope scope = EnvScope::all_sessions;
  bool enabled = true;
  bool operator==(const EnvSet&) const = default;
};
// Unlike EnvShare, scope and enabled are optionals left out when none. A missing member can then
// be told apart from one set to all_sessions or true.
struct EnvUpdate {
  std::string name;
  std::optional<EnvScope> scope;
  std::optional<bool> enabled;
  bool operator==(const EnvUpdate&) const = default;
};
struct EnvRemove {
  std::string name;
  bool operator==(const EnvRemove&) const = default;
};
struct FolderList {
  bool operator==(const FolderList&) const = default;
};
// Every member is defaulted and left out when none, so an empty folder_create is a valid request.
struct FolderCreate {
  std::optional<std::string> name;
  std::optional<std::string> target;
  std::optional<std::string> cwd;
  bool operator==(const FolderCreate&) const = default;
};
struct FolderRemove {
  std::string selector;
  bool operator==(const FolderRemove&) const = default;
};
// target, cwd and model_account are required. The five optionals are of the optional class,
// written as null when none, so in the array form each must keep its position.
struct AgentNew {
  std::string target;
  std::string cwd;
  std::string model_account;
  std::optional<std::string> compute_account;
  std::optional<std::string> folder;
  std::optional<SessionId> parent;
  std::optional<std::string> title;
  std::optional<std::string> prompt;
  bool operator==(const AgentNew&) const = default;
};
// The same layout as AgentNew without model_account and prompt. compute_account through title are
// written as null when none.
struct TermNew {
  std::string target;
  std::string cwd;
  std::optional<std::string> compute_account;
  std::optional<std::string> folder;
  std::optional<SessionId> parent;
  std::optional<std::string> title;
  bool operator==(const TermNew&) const = default;
};
struct SessionList {
  bool operator==(const SessionList&) const = default;
};
struct SessionShow {
  SessionId session_id;
  bool operator==(const SessionShow&) const = default;
};
// cols and rows start at 0 but are required members of the table, so a decoded attach always has
// the sizes the client sent.
struct SessionAttach {
  SessionId session_id;
  uint16_t cols = 0;
  uint16_t rows = 0;
  bool operator==(const SessionAttach&) const = default;
};
struct SessionDetach {
  SessionId session_id;
  bool operator==(const SessionDetach&) const = default;
};
struct SessionClose {
  SessionId session_id;
  bool operator==(const SessionClose&) const = default;
};
// tail_bytes is read and written through UsizeCodec, not the default codec of a uint64_t. All
// three members are required.
struct SessionRead {
  SessionId session_id;
  uint64_t tail_bytes = 0;
  bool ack = false;
  bool operator==(const SessionRead&) const = default;
};
// expected_line_size budgets a write's line at 256 plus 4 characters a byte. A 1000-byte write
// reserves 4256 characters before encoding.
struct SessionWrite {
  SessionId session_id;
  std::vector<uint8_t> bytes;
  bool operator==(const SessionWrite&) const = default;
};
// The same three required members as SessionAttach: the session and its new size.
struct SessionResize {
  SessionId session_id;
  uint16_t cols = 0;
  uint16_t rows = 0;
  bool operator==(const SessionResize&) const = default;
};
// attention is value-initialized to the enum's zero value. The table makes it required, so
// decoding always sets it.
struct SessionEvent {
  SessionId session_id;
  AttentionState attention{};
  bool operator==(const SessionEvent&) const = default;
};
struct PaneFocus {
  SessionId session_id;
  bool operator==(const PaneFocus&) const = default;
};
// With no session_id the member is left out. direction is required, and spawn_shell is defaulted
// to false but always written.
struct PaneSplit {
  std::optional<SessionId> session_id;
  SplitDirection direction{};
  bool spawn_shell = false;
  bool operator==(const PaneSplit&) const = default;
};
// open is required. tab is defaulted and left out when none.
struct PaneSettings {
  bool open = false;
  std::optional<SettingsTab> tab;
  bool operator==(const PaneSettings&) const = default;
};
// from is defaulted and left out when none, and inject is defaulted to false but always written.
// to and body are required.
struct MailSend {
  std::optional<SessionId> from;
  std::string to;
  std::string body;
  bool inject = false;
  bool operator==(const MailSend&) const = default;
};
// Every member is defaulted, so an empty mail_list is valid and takes false for each flag and no
// session or cursor.
struct MailList {
  std::optional<std::string> session;
  bool unacked_only = false;
  bool ack = false;
  // Where to go on: the `next_cursor` of the answer before, for the messages older than it.
  std::optional<std::string> cursor;
  // With `ack`: acknowledge only when the answer lists the whole inbox, so that a reader that
  // needs several pages acknowledges what it printed once it has all of it.
  bool ack_whole_only = false;
  bool operator==(const MailList&) const = default;
};
// All three members are defaulted and each is left out when empty or none. A plain mail_ack with
// no member at all therefore names nothing, the case kMailAckNamesNothing describes.
struct MailAck {
  std::optional<MessageId> message_id;
  std::optional<std::string> session;
  // Messages acknowledged together in one transaction: what a reader has printed. Given alone
  // (no message_id, no session), so that a daemon that does not know this member finds nothing
  // named and refuses the request instead of acknowledging the whole inbox.
  std::vector<MessageId> message_ids;
  bool operator==(const MailAck&) const = default;
};
// The most messages one `mail_ack` names in `message_ids`: about 350 KB of a request line.
inline constexpr size_t kMailAckIdsMax = 10000;
// The refusal of a `mail_ack` that names neither a message nor a session; a reader that sent
// `message_ids` and gets it back is talking to a daemon that does not know the list.
inline constexpr std::string_view kMailAckNamesNothing =
    "mail ack requires a message ID or --session";
// Both members are required. after_seq is signed 64-bit.
struct Subscribe {
  bool is_ui = false;
  int64_t after_seq = 0;
  bool operator==(const Subscribe&) const = default;
};
}  // namespace request

using Request = std::variant<
    request::Ping, request::Snapshot, request::HostList, request::HostAdd, request::HostConfigure,
    request::HostProbe, request::HostProvision, request::HostTeardown, request::HostRemove,
    request::HostShow, request::FsList, request::AccountList, request::AccountAdd,
    request::AccountConfigure, request::AccountRemove, request::AccountLoginSession,
    request::EnvList, request::EnvShare, request::EnvSet, request::EnvUpdate, request::EnvRemove,
    request::FolderList, request::FolderCreate, request::FolderRemove, request::AgentNew,
    request::TermNew, request::SessionList, request::SessionShow, request::SessionAttach,
    request::SessionDetach, request::SessionClose, request::SessionRead, request::SessionWrite,
    request::SessionResize, request::SessionEvent, request::PaneFocus, request::PaneSplit,
    request::PaneSettings, request::MailSend, request::MailList, request::MailAck,
    request::Subscribe>;

// The operation's wire name ("host_add").
std::string_view request_op(const Request& request);

// The daemon refuses host requests whose command, name or directory texts hold NUL, line feed
// or carriage return: they would end up on a command line or in a line-based file. The members
// of a host_add are examined trimmed (an empty one counts as absent), those of a
// host_configure as given.
std::optional<StructuredError> check_host_text(const request::HostAdd& add);
// Overloads on the request type pick the trim rule: HostAdd passes trimmed to first_bad_text,
// HostConfigure does not.
std::optional<StructuredError> check_host_text(const request::HostConfigure& configure);

}  // namespace wexl

namespace wexl::json {

// The order of the entries sets the positions of the array form, so reordering them changes how
// array-form requests decode.
template <>
struct RecordInfo<request::HostAdd> {
  using R = request::HostAdd;
  static constexpr std::string_view expecting = "struct variant Request::HostAdd";
  // The fourth argument gives alias the extra name ssh_alias. Required with Omit::never, alias is
  // always written.
  static constexpr std::array fields{
      field<&R::alias>("alias", Presence::required, Omit::never, "ssh_alias"),
      field<&R::display_name>("display_name", Presence::defaulted, Omit::when_none),
      field<&R::preset>("preset", Presence::defaulted, Omit::when_none),
      field<&R::target_arg>("target_arg", Presence::defaulted, Omit::when_none),
      field<&R::exec_cmd>("exec_cmd", Presence::defaulted, Omit::when_none),
      field<&R::attach_cmd>("attach_cmd", Presence::defaulted, Omit::when_none),
      field<&R::provision_cmd>("provision_cmd", Presence::defaulted, Omit::when_none),
      field<&R::teardown_cmd>("teardown_cmd", Presence::defaulted, Omit::when_none),
      field<&R::compute_account_alias>("compute_account_alias", Presence::defaulted,
                                       Omit::when_none),
      field<&R::default_cwd>("default_cwd", Presence::defaulted, Omit::when_none),
  };
};
template <>
struct RecordInfo<request::HostConfigure> {
  using R = request::HostConfigure;
  static constexpr std::string_view expecting = "struct variant Request::HostConfigure";
  // selector comes first and is required. The seven texts follow in the same order as the
  // HostConfigure members.
  static constexpr std::array fields{
      field<&R::selector>("selector"),
      field<&R::display_name>("display_name", Presence::defaulted, Omit::when_none),
      field<&R::exec_cmd>("exec_cmd", Presence::defaulted, Omit::when_none),
      field<&R::attach_cmd>("attach_cmd", Presence::defaulted, Omit::when_none),
      field<&R::provision_cmd>("provision_cmd", Presence::defaulted, Omit::when_none),
      field<&R::teardown_cmd>("teardown_cmd", Presence::defaulted, Omit::when_none),
      field<&R::compute_account_alias>("compute_account_alias", Presence::defaulted,
                                       Omit::when_none),
      field<&R::default_cwd>("default_cwd", Presence::defaulted, Omit::when_none),
  };
};
template <>
struct RecordInfo<request::HostProbe> {
  using R = request::HostProbe;
  static constexpr std::string_view expecting = "struct variant Request::HostProbe";
  static constexpr std::array fields{
      field<&R::selector>("selector"),
  };
};
template <>
struct RecordInfo<request::HostProvision> {
  using R = request::HostProvision;
  static constexpr std::string_view expecting = "struct variant Request::HostProvision";
  static constexpr std::array fields{
      field<&R::selector>("selector"),
  };
};
template <>
struct RecordInfo<request::HostTeardown> {
  using R = request::HostTeardown;
  static constexpr std::string_view expecting = "struct variant Request::HostTeardown";
  static constexpr std::array fields{
      field<&R::selector>("selector"),
  };
};
template <>
struct RecordInfo<request::HostRemove> {
  using R = request::HostRemove;
  static constexpr std::string_view expecting = "struct variant Request::HostRemove";
  static constexpr std::array fields{
      field<&R::selector>("selector"),
  };
};
template <>
struct RecordInfo<request::HostShow> {
  using R = request::HostShow;
  static constexpr std::string_view expecting = "struct variant Request::HostShow";
  static constexpr std::array fields{
      field<&R::selector>("selector"),
  };
};
template <>
struct RecordInfo<request::FsList> {
  using R = request::FsList;
  static constexpr std::string_view expecting = "struct variant Request::FsList";
  static constexpr std::array fields{
      field<&R::target>("target"),
      field<&R::path>("path"),
  };
};
template <>
struct RecordInfo<request::AccountList> {
  using R = request::AccountList;
  static constexpr std::string_view expecting = "struct variant Request::AccountList";
  // Presence::optional with no omit rule: a missing kind is written as null and, in the array
  // form, must still stand in its place.
  static constexpr std::array fields{
      field<&R::kind>("kind", Presence::optional),
  };
};
template <>
struct RecordInfo<request::AccountAdd> {
  using R = request::AccountAdd;
  static constexpr std::string_view expecting = "struct variant Request::AccountAdd";
  // kind, provider and alias are required. detail is optional and so written as null, and the last
  // two are defaulted and left out when none.
  static constexpr std::array fields{
      field<&R::kind>("kind"),
      field<&R::provider>("provider"),
      field<&R::alias>("alias"),
      field<&R::detail>("detail", Presence::optional),
      field<&R::login_cmd>("login_cmd", Presence::defaulted, Omit::when_none),
      field<&R::auth_env>("auth_env", Presence::defaulted, Omit::when_none),
  };
};
template <>
struct RecordInfo<request::AccountConfigure> {
  using R = request::AccountConfigure;
  static constexpr std::string_view expecting = "struct variant Request::AccountConfigure";
  static constexpr std::array fields{
      field<&R::selector>("selector"),
      field<&R::login_cmd>("login_cmd", Presence::defaulted, Omit::when_none),
      field<&R::auth_env>("auth_env", Presence::defaulted, Omit::when_none),
      field<&R::login_state>("login_state", Presence::defaulted, Omit::when_none),
  };
};
template <>
struct RecordInfo<request::AccountRemove> {
  using R = request::AccountRemove;
  static constexpr std::string_view expecting = "struct variant Request::AccountRemove";
  static constexpr std::array fields{
      field<&R::selector>("selector"),
  };
};
template <>
struct RecordInfo<request::AccountLoginSession> {
  using R = request::AccountLoginSession;
  static constexpr std::string_view expecting = "struct variant Request::AccountLoginSession";
  static constexpr std::array fields{
      field<&R::selector>("selector"),
      field<&R::target>("target", Presence::defaulted, Omit::when_none),
      field<&R::cwd>("cwd", Presence::defaulted, Omit::when_none),
  };
};
template <>
struct RecordInfo<request::EnvShare> {
  using R = request::EnvShare;
  static constexpr std::string_view expecting = "struct variant Request::EnvShare";
  // No Omit rule, so scope and enabled are always written. Read, they may be missing and then keep
  // the record's initializers.
  static constexpr std::array fields{
      field<&R::name>("name"),
      field<&R::scope>("scope", Presence::defaulted),
      field<&R::enabled>("enabled", Presence::defaulted),
  };
};
template <>
struct RecordInfo<request::EnvSet> {
  using R = request::EnvSet;
  static constexpr std::string_view expecting = "struct variant Request::EnvSet";
  static constexpr std::array fields{
      field<&R::name>("name"),
      field<&R::value>("value"),
      field<&R::scope>("scope", Presence::defaulted),
      field<&R::enabled>("enabled", Presence::defaulted),
  };
};
template <>
struct RecordInfo<request::EnvUpdate> {
  using R = request::EnvUpdate;
  static constexpr std::string_view expecting = "struct variant Request::EnvUpdate";
  // Both optionals are left out when none, so an update naming only enabled writes just name and
  // enabled.
  static constexpr std::array fields{
      field<&R::name>("name"),
      field<&R::scope>("scope", Presence::defaulted, Omit::when_none),
      field<&R::enabled>("enabled", Presence::defaulted, Omit::when_none),
  };
};
template <>
struct RecordInfo<request::EnvRemove> {
  using R = request::EnvRemove;
  static constexpr std::string_view expecting = "struct variant Request::EnvRemove";
  static constexpr std::array fields{
      field<&R::name>("name"),
  };
};
template <>
struct RecordInfo<request::FolderCreate> {
  using R = request::FolderCreate;
  static constexpr std::string_view expecting = "struct variant Request::FolderCreate";
  // Every member is defaulted and left out when none. An empty folder_create writes only the op
  // tag.
  static constexpr std::array fields{
      field<&R::name>("name", Presence::defaulted, Omit::when_none),
      field<&R::target>("target", Presence::defaulted, Omit::when_none),
      field<&R::cwd>("cwd", Presence::defaulted, Omit::when_none),
  };
};
template <>
struct RecordInfo<request::FolderRemove> {
  using R = request::FolderRemove;
  static constexpr std::string_view expecting = "struct variant Request::FolderRemove";
  static constexpr std::array fields{
      field<&R::selector>("selector"),
  };
};
template <>
struct RecordInfo<request::AgentNew> {
  using R = request::AgentNew;
  static constexpr std::string_view expecting = "struct variant Request::AgentNew";
  // The first three entries are required. The five after them are of the optional class, so each
  // is written, as null when none, and holds its array position.
  static constexpr std::array fields{
      field<&R::target>("target"),
      field<&R::cwd>("cwd"),
      field<&R::model_account>("model_account"),
      field<&R::compute_account>("compute_account", Presence::optional),
      field<&R::folder>("folder", Presence::optional),
      field<&R::parent>("parent", Presence::optional),
      field<&R::title>("title", Presence::optional),
      field<&R::prompt>("prompt", Presence::optional),
  };
};
template <>
struct RecordInfo<request::TermNew> {
  using R = request::TermNew;
  static constexpr std::string_view expecting = "struct variant Request::TermNew";
  // The same pattern as AgentNew: three required texts, then four optional members written as null
  // when none.
  static constexpr std::array fields{
      field<&R::target>("target"),
      field<&R::cwd>("cwd"),
      field<&R::compute_account>("compute_account", Presence::optional),
      field<&R::folder>("folder", Presence::optional),
      field<&R::parent>("parent", Presence::optional),
      field<&R::title>("title", Presence::optional),
  };
};
template <>
struct RecordInfo<request::SessionShow> {
  using R = request::SessionShow;
  static constexpr std::string_view expecting = "struct variant Request::SessionShow";
  static constexpr std::array fields{
      field<&R::session_id>("session_id"),
  };
};
template <>
struct RecordInfo<request::SessionAttach> {
  using R = request::SessionAttach;
  static constexpr std::string_view expecting = "struct variant Request::SessionAttach";
  static constexpr std::array fields{
      field<&R::session_id>("session_id"),
      field<&R::cols>("cols"),
      field<&R::rows>("rows"),
  };
};
template <>
struct RecordInfo<request::SessionDetach> {
  using R = request::SessionDetach;
  static constexpr std::string_view expecting = "struct variant Request::SessionDetach";
  static constexpr std::array fields{
      field<&R::session_id>("session_id"),
  };
};
template <>
struct RecordInfo<request::SessionClose> {
  using R = request::SessionClose;
  static constexpr std::string_view expecting = "struct variant Request::SessionClose";
  static constexpr std::array fields{
      field<&R::session_id>("session_id"),
  };
};
template <>
struct RecordInfo<request::SessionRead> {
  using R = request::SessionRead;
  static constexpr std::string_view expecting = "struct variant Request::SessionRead";
  // tail_bytes takes UsizeCodec in place of the default integer codec. ack is required here, with
  // no default.
  static constexpr std::array fields{
      field<&R::session_id>("session_id"),
      field<&R::tail_bytes, UsizeCodec>("tail_bytes"),
      field<&R::ack>("ack"),
  };
};
template <>
struct RecordInfo<request::SessionWrite> {
  using R = request::SessionWrite;
  static constexpr std::string_view expecting = "struct variant Request::SessionWrite";
  static constexpr std::array fields{
      field<&R::session_id>("session_id"),
      field<&R::bytes>("bytes"),
  };
};
template <>
struct RecordInfo<request::SessionResize> {
  using R = request::SessionResize;
  static constexpr std::string_view expecting = "struct variant Request::SessionResize";
  static constexpr std::array fields{
      field<&R::session_id>("session_id"),
      field<&R::cols>("cols"),
      field<&R::rows>("rows"),
  };
};
template <>
struct RecordInfo<request::SessionEvent> {
  using R = request::SessionEvent;
  static constexpr std::string_view expecting = "struct variant Request::SessionEvent";
  static constexpr std::array fields{
      field<&R::session_id>("session_id"),
      field<&R::attention>("attention"),
  };
};
template <>
struct RecordInfo<request::PaneFocus> {
  using R = request::PaneFocus;
  static constexpr std::string_view expecting = "struct variant Request::PaneFocus";
  static constexpr std::array fields{
      field<&R::session_id>("session_id"),
  };
};
template <>
struct RecordInfo<request::PaneSplit> {
  using R = request::PaneSplit;
  static constexpr std::string_view expecting = "struct variant Request::PaneSplit";
  // direction is required even though session_id before it is defaulted. spawn_shell is defaulted
  // but always written.
  static constexpr std::array fields{
      field<&R::session_id>("session_id", Presence::defaulted, Omit::when_none),
      field<&R::direction>("direction"),
      field<&R::spawn_shell>("spawn_shell", Presence::defaulted),
  };
};
template <>
struct RecordInfo<request::PaneSettings> {
  using R = request::PaneSettings;
  static constexpr std::string_view expecting = "struct variant Request::PaneSettings";
  static constexpr std::array fields{
      field<&R::open>("open"),
      field<&R::tab>("tab", Presence::defaulted, Omit::when_none),
  };
};
template <>
struct RecordInfo<request::MailSend> {
  using R = request::MailSend;
  static constexpr std::string_view expecting = "struct variant Request::MailSend";
  // from comes first but is defaulted and left out when none. to and body are required, and inject
  // is always written.
  static constexpr std::array fields{
      field<&R::from>("from", Presence::defaulted, Omit::when_none),
      field<&R::to>("to"),
      field<&R::body>("body"),
      field<&R::inject>("inject", Presence::defaulted),
  };
};
template <>
struct RecordInfo<request::MailList> {
  using R = request::MailList;
  static constexpr std::string_view expecting = "struct variant Request::MailList";
  // ack_whole_only is the only member here with Omit::when_false: it is written only when true, so
  // a line without it reads as false.
  static constexpr std::array fields{
      field<&R::session>("session", Presence::defaulted, Omit::when_none),
      field<&R::unacked_only>("unacked_only", Presence::defaulted),
      field<&R::ack>("ack", Presence::defaulted),
      field<&R::cursor>("cursor", Presence::defaulted, Omit::when_none),
      field<&R::ack_whole_only>("ack_whole_only", Presence::defaulted, Omit::when_false),
  };
};
template <>
struct RecordInfo<request::MailAck> {
  using R = request::MailAck;
  static constexpr std::string_view expecting = "struct variant Request::MailAck";
  // message_ids is left out when empty. An ack naming only message_id or only session writes just
  // that member.
  static constexpr std::array fields{
      field<&R::message_id>("message_id", Presence::defaulted, Omit::when_none),
      field<&R::session>("session", Presence::defaulted, Omit::when_none),
      field<&R::message_ids>("message_ids", Presence::defaulted, Omit::when_empty),
  };
};
template <>
struct RecordInfo<request::Subscribe> {
  using R = request::Subscribe;
  static constexpr std::string_view expecting = "struct variant Request::Subscribe";
  // Both members are required and always written.
  static constexpr std::array fields{
      field<&R::is_ui>("is_ui"),
      field<&R::after_seq>("after_seq"),
  };
};
template <>
struct TaggedInfo<Request> {
  static constexpr std::string_view tag = "op";
  static constexpr std::string_view expecting = "internally tagged enum Request";
  // The names must follow the Request alternatives one for one: ping is alternative 0 and
  // subscribe is 41. Adding an operation means adding its name at the same position and raising
  // the count of 42.
  static constexpr std::array<std::string_view, 42> variants{
      "ping",           "snapshot",          "host_list",      "host_add",
      "host_configure", "host_probe",        "host_provision", "host_teardown",
      "host_remove",    "host_show",         "fs_list",        "account_list",
      "account_add",    "account_configure", "account_remove", "account_login_session",
      "env_list",       "env_share",         "env_set",        "env_update",
      "env_remove",     "folder_list",       "folder_create",  "folder_remove",
      "agent_new",      "term_new",          "session_list",   "session_show",
      "session_attach", "session_detach",    "session_close",  "session_read",
      "session_write",  "session_resize",    "session_event",  "pane_focus",
      "pane_split",     "pane_settings",     "mail_send",      "mail_list",
      "mail_ack",       "subscribe",
  };
};
// The codec is declared extern so includers do not instantiate it. The one definition is in
// rpc_request.cpp.
WEXL_JSON_EXTERN_CODEC(Request);

}  // namespace wexl::json
