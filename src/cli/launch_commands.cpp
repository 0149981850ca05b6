// Launching sessions (`agent new`, `term new`), chat folders and directory listings.
#include "cli/command_families.h"

namespace wexl::cli {
namespace {

// Shared by `agent new` and `term new`, so both show the same target help.
constexpr const char* kTargetHelp = "Target host ID or alias (`hst_local`, `<ssh-alias>`)";
// Given to defaults_to for --target in `agent new` and `term new`; the lambdas read target with
// m.text into a plain std::string rather than an optional.
constexpr const char* kLocalHost = "hst_local";

}  // namespace

// One `ls` leaf. The location is stored as one string exactly as typed; no splitting into target
// and path happens here.
std::vector<CommandSpec> fs_subcommands() {
  return {leaf(
      "ls", "List directory entries on `<target>:<path>` or a local `<path>`",
      {positional("location", "Local path (`/tmp`) or remote spec (`<ssh-alias>:/path`)")},
      [](ArgMatches& m) -> Commands { return FsCommand{FsLs{.location = m.text("location")}}; })};
}

// Folder subcommands in the order ls, new, rm; `ls` takes no arguments and its lambda ignores the
// matches.
std::vector<CommandSpec> folder_subcommands() {
  return {
      leaf("ls", "List named chat folders", {},
           [](ArgMatches&) -> Commands { return FolderCommand{FolderLs{}}; }),
      leaf("new", "Pin a workspace/chat folder (optionally bound to `(target, cwd)`)",
           {
               option("name", "Optional folder display name (defaults to basename of `--cwd`)"),
               option("target",
                      "Optional target host ID or SSH alias (`hst_local` or `<ssh-alias>`)"),
               option("cwd", "Optional directory path on target"),
               idempotency_key_arg(),
           },
           [](ArgMatches& m) -> Commands {
             // Every field is optional, so `folder new` with no options yields a FolderNew whose
             // fields are all empty. No default for name is applied here; an omitted name stays
             // empty.
             return FolderCommand{FolderNew{
                 .name = m.opt_text("name"),
                 .target = m.opt_text("target"),
                 .cwd = m.opt_text("cwd"),
                 .idempotency_key = m.optional<IdempotencyKey>("idempotency_key"),
             }};
           }),
      leaf("rm", "Remove a chat folder",
           {positional("selector", "Folder ID or name"), idempotency_key_arg()},
           [](ArgMatches& m) -> Commands {
             // The selector is kept as text, so one string carries either an ID or a name.
             return FolderCommand{FolderRm{
                 .selector = m.text("selector"),
                 .idempotency_key = m.optional<IdempotencyKey>("idempotency_key"),
             }};
           }),
  };
}

// cwd and model_account are marked req() and read with m.text into plain strings; parent is typed
// as a session ID and read with optional<SessionId>, so it is empty when omitted.
std::vector<CommandSpec> agent_subcommands() {
  return {
      leaf("new", "Start an interactive agent session on a target folder",
           {
               option("target", kTargetHelp).defaults_to(kLocalHost),
               option("cwd", "Working directory on target").req(),
               option("model_account", "BYOK model account alias (required for agents)").req(),
               option("compute_account", "Optional explicit compute account alias"),
               option("folder", "Optional chat folder ID or name"),
               option("parent", "Optional parent session ID (`ses_*`)").of(ValueType::session_id),
               option("title", "Optional display title"),
               option("prompt", "Optional initial prompt argument"),
               idempotency_key_arg("Idempotency key for safe retries after lost replies"),
           },
           [](ArgMatches& m) -> Commands {
             // Each id read here must match one declared above; the field order follows AgentNew's
             // declaration, as designated initialisers require.
             return AgentCommand{AgentNew{
                 .target = m.text("target"),
                 .cwd = m.text("cwd"),
                 .model_account = m.text("model_account"),
                 .compute_account = m.opt_text("compute_account"),
                 .folder = m.opt_text("folder"),
                 .parent = m.optional<SessionId>("parent"),
                 .title = m.opt_text("title"),
                 .prompt = m.opt_text("prompt"),
                 .idempotency_key = m.optional<IdempotencyKey>("idempotency_key"),
             }};
           })};
}

// The same options as `agent new` without model_account and prompt; cwd is still required and
// target still defaults to kLocalHost.
std::vector<CommandSpec> term_subcommands() {
  return {
      leaf("new", "Start a plain shell session (no model account needed)",
           {
               option("target", kTargetHelp).defaults_to(kLocalHost),
               option("cwd", "Working directory on target").req(),
               option("compute_account", "Optional explicit compute account alias"),
               option("folder", "Optional chat folder ID or name"),
               option("parent", "Optional parent session ID (`ses_*`)").of(ValueType::session_id),
               option("title", "Optional display title"),
               idempotency_key_arg("Idempotency key for safe retries"),
           },
           [](ArgMatches& m) -> Commands {
             // Fills TermNew in its declared field order; parent is empty when --parent is
             // omitted.
             return TermCommand{TermNew{
                 .target = m.text("target"),
                 .cwd = m.text("cwd"),
                 .compute_account = m.opt_text("compute_account"),
                 .folder = m.opt_text("folder"),
                 .parent = m.optional<SessionId>("parent"),
                 .title = m.opt_text("title"),
                 .idempotency_key = m.optional<IdempotencyKey>("idempotency_key"),
             }};
           })};
}

}  // namespace wexl::cli
