/*
 * Defines the value records into which the command-line parser turns a command, nested as Cli,
 * then the Commands variant, then a group variant, then one record per subcommand. The parse
 * lambdas in the *_commands.cpp files fill these records with designated initialisers, so each
 * struct's field order must match the initialiser order used there. Every record has a defaulted
 * operator==, so whole Cli values compare field by field. Required or defaulted arguments become
 * plain strings or enums; omitted ones become empty optionals or false bools.
 */
#pragma once
// The typed records that a parsed command line becomes. Everything after parsing works on these
// records only. Each top-level word is one variant of `Commands`; a group's variant holds the
// group's own variant of second words. Field names are the argument ids they come from.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/value_lists.h"
#include "proto/ids.h"

namespace wexl::cli {

using OptText = std::optional<std::string>;
using OptKey = std::optional<IdempotencyKey>;

// Carries no fields; the variant alternative alone selects the command.
struct AppCommand {
  bool operator==(const AppCommand&) const = default;
};
struct DaemonCommand {
  bool operator==(const DaemonCommand&) const = default;
};

// host
struct HostLs {
  bool operator==(const HostLs&) const = default;
};
// alias is the only plain string because it is the only required argument of `host add`.
struct HostAdd {
  std::string alias;
  OptText name;
  std::optional<HostPresetArg> preset;
  OptText target_arg;
  OptText exec_cmd;
  OptText attach_cmd;
  OptText provision_cmd;
  OptText teardown_cmd;
  OptText compute_account;
  OptText default_cwd;
  OptKey idempotency_key;
  bool operator==(const HostAdd&) const = default;
};
// Each clear_* bool sits next to the optional it clears; the parser refuses a command line that
// sets both.
struct HostConfig {
  std::string selector;
  OptText name;
  OptText exec_cmd;
  OptText attach_cmd;
  OptText provision_cmd;
  bool clear_provision_cmd = false;
  OptText teardown_cmd;
  bool clear_teardown_cmd = false;
  OptText compute_account;
  bool clear_compute_account = false;
  OptText default_cwd;
  bool clear_default_cwd = false;
  OptKey idempotency_key;
  bool operator==(const HostConfig&) const = default;
};
struct HostProbe {
  std::string selector;
  bool operator==(const HostProbe&) const = default;
};
struct HostUp {
  std::string selector;
  OptKey idempotency_key;
  bool operator==(const HostUp&) const = default;
};
struct HostDown {
  std::string selector;
  OptKey idempotency_key;
  bool operator==(const HostDown&) const = default;
};
struct HostRm {
  std::string selector;
  OptKey idempotency_key;
  bool operator==(const HostRm&) const = default;
};
struct HostShow {
  std::string selector;
  bool operator==(const HostShow&) const = default;
};
using HostCommand =
    std::variant<HostLs, HostAdd, HostConfig, HostProbe, HostUp, HostDown, HostRm, HostShow>;

// fs
struct FsLs {
  std::string location;
  bool operator==(const FsLs&) const = default;
};
using FsCommand = std::variant<FsLs>;

// account
struct AccountLs {
  std::optional<AccountKindArg> kind;
  bool operator==(const AccountLs&) const = default;
};
struct AccountAdd {
  // Value-initialised with {} so a default-constructed record has defined values and compares
  // consistently.
  AccountKindArg kind{};
  AccountProviderArg provider{};
  std::string alias;
  OptText detail;
  OptText login_cmd;
  OptText auth_env;
  OptKey idempotency_key;
  bool operator==(const AccountAdd&) const = default;
};
struct AccountConfig {
  std::string selector;
  OptText login_cmd;
  bool clear_login_cmd = false;
  OptText auth_env;
  bool clear_auth_env = false;
  OptKey idempotency_key;
  bool operator==(const AccountConfig&) const = default;
};
struct AccountRm {
  std::string selector;
  OptKey idempotency_key;
  bool operator==(const AccountRm&) const = default;
};
struct AccountLogin {
  std::string alias;
  OptText target;
  OptText cwd;
  // A plain flag, false unless given.
  bool session = false;
  OptKey idempotency_key;
  bool operator==(const AccountLogin&) const = default;
};
using AccountCommand = std::variant<AccountLs, AccountAdd, AccountConfig, AccountRm, AccountLogin>;

// env
struct EnvLs {
  bool operator==(const EnvLs&) const = default;
};
struct EnvShare {
  std::string name;
  EnvScopeArg scope{};
  bool disable = false;
  OptKey idempotency_key;
  bool operator==(const EnvShare&) const = default;
};
struct EnvSet {
  std::string name;
  bool from_env = false;
  EnvScopeArg scope{};
  OptKey idempotency_key;
  bool operator==(const EnvSet&) const = default;
};
struct EnvUpdate {
  std::string name;
  // scope is optional here, unlike in EnvShare and EnvSet; enable and disable are separate bools,
  // so a record can hold both false.
  std::optional<EnvScopeArg> scope;
  bool enable = false;
  bool disable = false;
  OptKey idempotency_key;
  bool operator==(const EnvUpdate&) const = default;
};
struct EnvRm {
  std::string name;
  OptKey idempotency_key;
  bool operator==(const EnvRm&) const = default;
};
using EnvCommand = std::variant<EnvLs, EnvShare, EnvSet, EnvUpdate, EnvRm>;

// folder
struct FolderLs {
  bool operator==(const FolderLs&) const = default;
};
struct FolderNew {
  OptText name;
  OptText target;
  OptText cwd;
  OptKey idempotency_key;
  bool operator==(const FolderNew&) const = default;
};
struct FolderRm {
  std::string selector;
  OptKey idempotency_key;
  bool operator==(const FolderRm&) const = default;
};
using FolderCommand = std::variant<FolderLs, FolderNew, FolderRm>;

// agent, term
struct AgentNew {
  // target, cwd and model_account are plain strings because the parser either requires them or
  // supplies a default.
  std::string target;
  std::string cwd;
  std::string model_account;
  OptText compute_account;
  OptText folder;
  std::optional<SessionId> parent;
  OptText title;
  OptText prompt;
  OptKey idempotency_key;
  bool operator==(const AgentNew&) const = default;
};
using AgentCommand = std::variant<AgentNew>;

struct TermNew {
  std::string target;
  std::string cwd;
  OptText compute_account;
  OptText folder;
  std::optional<SessionId> parent;
  OptText title;
  OptKey idempotency_key;
  bool operator==(const TermNew&) const = default;
};
using TermCommand = std::variant<TermNew>;

// session
struct SessionLs {
  bool tree = false;
  bool operator==(const SessionLs&) const = default;
};
struct SessionShow {
  SessionId session_id;
  bool operator==(const SessionShow&) const = default;
};
struct SessionAttach {
  SessionId session_id;
  bool operator==(const SessionAttach&) const = default;
};
struct SessionDetach {
  SessionId session_id;
  OptKey idempotency_key;
  bool operator==(const SessionDetach&) const = default;
};
struct SessionClose {
  SessionId session_id;
  OptKey idempotency_key;
  bool operator==(const SessionClose&) const = default;
};
struct SessionWrite {
  SessionId session_id;
  OptText text;
  bool enter = false;
  bool operator==(const SessionWrite&) const = default;
};
struct SessionResize {
  SessionId session_id;
  // Zero by default, which a default-constructed record keeps until the parser fills it.
  uint16_t cols = 0;
  uint16_t rows = 0;
  bool operator==(const SessionResize&) const = default;
};
using SessionCommand = std::variant<SessionLs, SessionShow, SessionAttach, SessionDetach,
                                    SessionClose, SessionWrite, SessionResize>;

// read, event
struct ReadCommand {
  SessionId session_id;
  // The zero here only applies to a default-constructed record; the parser supplies 4096 when
  // --tail is omitted.
  uint64_t tail = 0;
  bool ack = false;
  bool operator==(const ReadCommand&) const = default;
};
struct EventCommand {
  SessionId session_id;
  EventStateArg state{};
  OptKey idempotency_key;
  bool operator==(const EventCommand&) const = default;
};

// pane
struct PaneFocus {
  SessionId session_id;
  bool operator==(const PaneFocus&) const = default;
};
struct PaneSplit {
  std::optional<SessionId> session_id;
  // direction is not optional because the parser always supplies a default word.
  SplitDirectionArg direction{};
  bool agent = false;
  bool operator==(const PaneSplit&) const = default;
};
struct PaneSettings {
  std::optional<SettingsTabArg> tab;
  bool close = false;
  bool operator==(const PaneSettings&) const = default;
};
using PaneCommand = std::variant<PaneFocus, PaneSplit, PaneSettings>;

// mail, tell, inbox
struct MailSend {
  std::string to;
  std::optional<SessionId> from;
  bool inject = false;
  OptKey idempotency_key;
  // One element per message word, in command-line order.
  std::vector<std::string> body;
  bool operator==(const MailSend&) const = default;
};
struct MailInbox {
  OptText session;
  bool all = false;
  bool ack = false;
  bool operator==(const MailInbox&) const = default;
};
struct MailAck {
  std::optional<MessageId> message_id;
  OptText session;
  bool operator==(const MailAck&) const = default;
};
using MailCommand = std::variant<MailSend, MailInbox, MailAck>;

// Declares body second, after to, unlike MailSend; the `tell` lambda's initialisers follow this
// order.
struct TellCommand {
  std::string to;
  std::vector<std::string> body;
  bool inject = false;
  std::optional<SessionId> from;
  OptKey idempotency_key;
  bool operator==(const TellCommand&) const = default;
};
struct InboxCommand {
  OptText session;
  bool all = false;
  bool keep_unread = false;
  bool operator==(const InboxCommand&) const = default;
};

// skill, bench
struct SkillShow {
  bool operator==(const SkillShow&) const = default;
};
struct SkillInstall {
  bool operator==(const SkillInstall&) const = default;
};
using SkillCommand = std::variant<SkillShow, SkillInstall>;

struct BenchCommand {
  OptText ssh_host;
  // Zero when default-constructed.
  uint64_t samples = 0;
  bool operator==(const BenchCommand&) const = default;
};

// One variant per top-level word, in the order the runner dispatches on.
using Commands = std::variant<AppCommand, DaemonCommand, HostCommand, FsCommand, AccountCommand,
                              EnvCommand, FolderCommand, AgentCommand, TermCommand, SessionCommand,
                              ReadCommand, EventCommand, PaneCommand, MailCommand, TellCommand,
                              InboxCommand, SkillCommand, BenchCommand>;

// The whole parsed command line: the global flag and the command, if one was named. No command
// means the desktop window.
struct Cli {
  // The global flag sits beside the command, so it is kept even when no command is named.
  bool json = false;
  std::optional<Commands> command;
  bool operator==(const Cli&) const = default;
};

}  // namespace wexl::cli
