/*
 * Builds the wexl command table once and turns an argument list into a Cli record. build_tree
 * assembles the root with its global --json flag, its top-level commands in help order, its about
 * text and its version; command_tree caches the result in a function-local static.
 * parse_command_line runs the generic parser against that table, then calls the chosen node's
 * build function to make the typed command. A path holding only the root yields a Cli with no
 * command. Build failures are rendered as usage errors against the root.
 */
#include "cli/command_tree.h"

#include "cli/command_families.h"
#include "cli/help_text.h"

namespace wexl::cli {
namespace {

// The value is copied into the closure, so every build returns a fresh copy of it and reads no
// arguments.
CommandSpec no_argument_leaf(const char* name, const char* about, Commands value) {
  return leaf(name, about, {}, [value](ArgMatches&) { return value; });
}

CommandSpec build_tree() {
  CommandSpec root{.name = std::string(kProgramName)};
  // Globals live only on the root; option_rows in help_text reads them from path.front(), so they
  // appear under every subcommand's Options.
  root.globals.push_back(flag("json", "Emit versioned machine-readable JSON envelopes"));
  // The order of this list is the order of the Commands section in help.
  root.subcommands = {
      no_argument_leaf("app", "Open the desktop window", AppCommand{}),
      no_argument_leaf("daemon", "Run the single-writer local `reviv` daemon", DaemonCommand{}),
      group("host", "Inspect and manage target machines (`This Mac` and SSH hosts)",
            host_subcommands()),
      group("fs", "Browse files and directories on local or SSH targets (Git or non-Git)",
            fs_subcommands()),
      group("account",
            "Inspect, register, configure, or authenticate BYOK compute and model accounts",
            account_subcommands()),
      group("env", "Configure shared environment variables injected across local and SSH sessions",
            env_subcommands()),
      group("folder", "Organize sessions into named chat folders", folder_subcommands()),
      group("agent", "Launch a new AI agent session (requires a model account alias)",
            agent_subcommands()),
      group("term", "Launch a plain shell terminal (no model subscription required)",
            term_subcommands()),
      group("session", "List, inspect, attach, detach, or close sessions", session_subcommands()),
      read_command(),
      event_command(),
      group("pane",
            "Focus or split panes in the running desktop window (answers `ui_not_running` when "
            "the window is closed)",
            pane_subcommands()),
      group("mail",
            "Send, read, and acknowledge durable swarm mailbox messages (`msg_*`) across sessions",
            mail_subcommands()),
      tell_command(),
      inbox_command(),
      group("skill", "Print or install the built-in `skills/wexl/SKILL.md` agent guide",
            skill_subcommands()),
      bench_command(),
  };
  root.about =
      "`wexl` — runs coding agents and shells on this machine and remote targets, keeps them "
      "alive, and lets them mail each other";
  root.has_version = true;
  root.version = std::string(kVersion);
  return root;
}

}  // namespace

const CommandSpec& command_tree() {
  // A function-local static is initialized once, even under concurrent first calls, and lives for
  // the rest of the process.
  static const CommandSpec root = build_tree();
  return root;
}

std::expected<Cli, ParseStop> parse_command_line(std::span<const std::string> args) {
  const CommandSpec& root = command_tree();
  auto parsed = parse_args(root, args);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  Cli cli{.json = parsed->globals.flag("json")};
  // path holds the root plus each chosen command. For example, `wexl --json` gives a path of size
  // 1, so the result has json set and no command.
  if (parsed->path.size() == 1) return cli;
  // Building the record reads every argument the tables define; a failure here means a table
  // and its builder disagree, and is reported against the root like a parse failure.
  const CommandSpec* root_path[] = {&root};
  // The refusal uses the root's usage line rather than the chosen subcommand's.
  auto refuse = [&](const std::string& message) {
    return std::unexpected(
        ParseStop{ParseStop::Kind::usage_error, render_error(message, usage_line(root_path))});
  };
  const CommandSpec& command = *parsed->path.back();
  // A node without a build function, such as a group, cannot produce a command.
  if (!command.build) return refuse("a subcommand is required but one was not provided");
  try {
    // Only MissingArgument is turned into a refusal; any other exception propagates.
    cli.command = command.build(parsed->matches);
  } catch (const MissingArgument& missing) {
    return refuse(missing.what());
  }
  return cli;
}

}  // namespace wexl::cli
