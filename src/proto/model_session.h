/*
 * Declares the session model and binds each type to the JSON layer: enums through name arrays,
 * structs through field tables, and variants through a tag key plus variant names. SessionKind is
 * written with a "kind" key and SessionLifecycle with a "state" key, their payload fields sitting
 * beside the tag, so an exited session reads {"state":"exited","code":N}. Each name array lists
 * its values in the declaration order of the enum or variant it describes.
 */
#pragma once
// A session: one agent program or login shell that the daemon keeps running. Its kind and
// lifecycle are stored by the daemon as their compact JSON texts, its attention as a JSON string.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "proto/ids.h"
#include "proto/json_enum.h"
#include "proto/text_bounds.h"

namespace wexl {

enum class AgentCli { claude, codex, antigravity };
enum class AttentionState { idle, running, needs_input, unread_result };

// The program started for an agent ("claude", "codex", "agy") and its label ("Claude", ...).
std::string_view agent_program(AgentCli cli);
std::string_view agent_label(AgentCli cli);
// Display label for a shell session, the counterpart of agent_label for agents.
inline constexpr std::string_view kShellLabel = "Terminal";

namespace session_kind {
// agent_cli defaults to claude, so a default-constructed SessionKind, whose first alternative is
// Agent, is a Claude agent.
struct Agent {
  AgentCli agent_cli = AgentCli::claude;
  AccountId model_account_id;
  bool operator==(const Agent&) const = default;
};
struct Shell {
  bool operator==(const Shell&) const = default;
};
}  // namespace session_kind
using SessionKind = std::variant<session_kind::Agent, session_kind::Shell>;

namespace session_lifecycle {
// A default-constructed SessionLifecycle is Starting, its first alternative.
struct Starting {
  bool operator==(const Starting&) const = default;
};
struct Running {
  bool operator==(const Running&) const = default;
};
struct Disconnected {
  bool operator==(const Disconnected&) const = default;
};
// The only lifecycle state that carries data, the program's exit code, which defaults to 0.
struct Exited {
  int32_t code = 0;
  bool operator==(const Exited&) const = default;
};
}  // namespace session_lifecycle
using SessionLifecycle = std::variant<session_lifecycle::Starting, session_lifecycle::Running,
                                      session_lifecycle::Disconnected, session_lifecycle::Exited>;

struct SessionSummary {
  SessionId id;
  std::string title;
  std::optional<FolderId> folder_id;
  std::optional<SessionId> parent_session_id;
  HostId target_id;
  std::string cwd;
  std::string compute_account_alias;
  std::optional<std::string> model_account_alias;
  SessionKind kind;
  SessionLifecycle lifecycle;
  AttentionState attention = AttentionState::idle;
  std::optional<std::string> tmux_session;
  int64_t created_at_ms = 0;
  bool operator==(const SessionSummary&) const = default;
};

}  // namespace wexl

namespace wexl::json {

template <>
struct EnumInfo<AgentCli> {
  static constexpr std::array<std::string_view, 3> names{"claude", "codex", "antigravity"};
};
template <>
struct EnumInfo<AttentionState> {
  static constexpr std::array<std::string_view, 4> names{"idle", "running", "needs_input",
                                                         "unread_result"};
};

template <>
struct RecordInfo<session_kind::Agent> {
  using R = session_kind::Agent;
  static constexpr std::string_view expecting = "struct variant SessionKind::Agent";
  static constexpr std::array fields{
      field<&R::agent_cli>("agent_cli"),
      field<&R::model_account_id>("model_account_id"),
  };
};
template <>
struct TaggedInfo<SessionKind> {
  static constexpr std::string_view tag = "kind";
  static constexpr std::string_view expecting = "internally tagged enum SessionKind";
  // "agent" and "shell" follow the order of SessionKind's alternatives, Agent then Shell.
  static constexpr std::array<std::string_view, 2> variants{"agent", "shell"};
};
WEXL_JSON_EXTERN_CODEC(SessionKind);

template <>
struct RecordInfo<session_lifecycle::Exited> {
  static constexpr std::string_view expecting = "struct variant SessionLifecycle::Exited";
  static constexpr std::array fields{field<&session_lifecycle::Exited::code>("code")};
};
template <>
struct TaggedInfo<SessionLifecycle> {
  static constexpr std::string_view tag = "state";
  static constexpr std::string_view expecting = "internally tagged enum SessionLifecycle";
  // The four state names follow the order of SessionLifecycle's alternatives.
  static constexpr std::array<std::string_view, 4> variants{"starting", "running", "disconnected",
                                                            "exited"};
};
WEXL_JSON_EXTERN_CODEC(SessionLifecycle);

template <>
struct RecordInfo<SessionSummary> {
  using R = SessionSummary;
  static constexpr std::string_view expecting = "struct SessionSummary";
  // Text members are decoded through CutTextCodec bounded by the text_bounds.h limits: the title
  // and account aliases by kMaxNameBytes, the cwd by kMaxPathBytes. Optional ids and texts are
  // left out of the output when absent.
  static constexpr std::array fields{
      field<&R::id>("id"),
      field<&R::title, CutTextCodec<kMaxNameBytes>>("title"),
      field<&R::folder_id>("folder_id", Presence::optional, Omit::when_none),
      field<&R::parent_session_id>("parent_session_id", Presence::optional, Omit::when_none),
      field<&R::target_id>("target_id"),
      field<&R::cwd, CutTextCodec<kMaxPathBytes>>("cwd"),
      field<&R::compute_account_alias, CutTextCodec<kMaxNameBytes>>("compute_account_alias"),
      field<&R::model_account_alias, CutOptionalTextCodec<kMaxNameBytes>>(
          "model_account_alias", Presence::optional, Omit::when_none),
      field<&R::kind>("kind"),
      field<&R::lifecycle>("lifecycle"),
      field<&R::attention>("attention"),
      field<&R::tmux_session, CutOptionalTextCodec<kMaxNameBytes>>(
          "tmux_session", Presence::optional, Omit::when_none),
      field<&R::created_at_ms>("created_at_ms"),
  };
};
// Declared extern here and defined once in model_session.cpp, so files that include this header do
// not each compile the codec.
WEXL_JSON_EXTERN_CODEC(SessionSummary);

}  // namespace wexl::json
