// The `host` group: registering, configuring, probing, starting, stopping and removing targets.
#include "cli/command_families.h"

namespace wexl::cli {
namespace {

// Host commands that act on one existing target take this positional under the id "selector"; the
// parse lambdas read it back with m.text("selector"), so both strings must stay the same.
ArgSpec selector(const char* help) { return positional("selector", help); }

// Only the alias is positional and required; every other argument is optional, so a bare `add
// <alias>` yields a HostAdd with all optionals empty.
CommandSpec host_add() {
  return leaf(
      "add", "Register an SSH host, container, VM, or custom CLI sandbox target",
      {
          positional("alias", "Target alias (SSH alias, `user@host`, or custom/command alias)"),
          option("name", "Optional display name"),
          option("preset",
                 "Optional connector preset (`ssh`, `aws`, `plim`, `docker`, `k8s`, `orbstack`, "
                 "`custom`)")
              .of_words<HostPresetArg>(),
          option("target_arg",
                 "Optional target argument for preset expansion (container name, `[ns/]pod`, VM, "
                 "EC2 ID, Plim sandbox)"),
          option("exec_cmd",
                 "Non-interactive command accepting a POSIX `sh` script on stdin (e.g. `docker "
                 "exec -i ctr /bin/sh -s`)"),
          option("attach_cmd",
                 "Interactive TTY command receiving `/bin/sh <script>` as trailing args or via "
                 "`{cmd}`"),
          option("provision_cmd", "Optional lifecycle start/provision command (`wexl host up`)"),
          option("teardown_cmd", "Optional lifecycle stop/teardown command (`wexl host down`)"),
          option("compute_account",
                 "Optional compute account alias (e.g. `aws:prod`, `plim:default`)"),
          option("default_cwd",
                 "Optional default working directory (e.g. `/workspace` or `/mnt/nvme`)"),
          idempotency_key_arg(),
      },
      [](ArgMatches& m) -> Commands {
        // Each id string read here must match one declared above. The preset is read with the same
        // HostPresetArg type given to of_words, so the words shown in help and the enum stored
        // agree; an omitted option leaves the optional empty.
        return HostCommand{HostAdd{
            .alias = m.text("alias"),
            .name = m.opt_text("name"),
            .preset = m.opt_word<HostPresetArg>("preset"),
            .target_arg = m.opt_text("target_arg"),
            .exec_cmd = m.opt_text("exec_cmd"),
            .attach_cmd = m.opt_text("attach_cmd"),
            .provision_cmd = m.opt_text("provision_cmd"),
            .teardown_cmd = m.opt_text("teardown_cmd"),
            .compute_account = m.opt_text("compute_account"),
            .default_cwd = m.opt_text("default_cwd"),
            .idempotency_key = m.optional<IdempotencyKey>("idempotency_key"),
        }};
      });
}

// Each clearable setting has a clear_* flag marked conflicts_with its option, so one command line
// cannot both set and clear the same field. name, exec_cmd and attach_cmd have no clear flag.
CommandSpec host_config() {
  return leaf(
      "config",
      "Configure an existing target's display name, default cwd, compute alias, or command "
      "templates",
      {
          selector("Host ID or alias selector"),
          option("name", "Updated display name"),
          option("exec_cmd",
                 "Updated non-interactive stdin-script command (`Command` targets only)"),
          option("attach_cmd", "Updated interactive TTY attach command (`Command` targets only)"),
          option("provision_cmd",
                 "Updated lifecycle provision/start command (`Command` targets only)"),
          flag("clear_provision_cmd", "Clear `provision_cmd`").conflicts_with("provision_cmd"),
          option("teardown_cmd",
                 "Updated lifecycle teardown/stop command (`Command` targets only)"),
          flag("clear_teardown_cmd", "Clear `teardown_cmd`").conflicts_with("teardown_cmd"),
          option("compute_account", "Updated compute account alias (e.g. `aws:prod`, `plim:team`)"),
          flag("clear_compute_account", "Clear `compute_account`")
              .conflicts_with("compute_account"),
          option("default_cwd", "Updated default working directory"),
          flag("clear_default_cwd", "Clear `default_cwd`").conflicts_with("default_cwd"),
          idempotency_key_arg(),
      },
      [](ArgMatches& m) -> Commands {
        // The clear flags arrive as plain bools; an omitted option paired with an unset flag
        // leaves both the optional empty and the bool false in the record.
        return HostCommand{HostConfig{
            .selector = m.text("selector"),
            .name = m.opt_text("name"),
            .exec_cmd = m.opt_text("exec_cmd"),
            .attach_cmd = m.opt_text("attach_cmd"),
            .provision_cmd = m.opt_text("provision_cmd"),
            .clear_provision_cmd = m.flag("clear_provision_cmd"),
            .teardown_cmd = m.opt_text("teardown_cmd"),
            .clear_teardown_cmd = m.flag("clear_teardown_cmd"),
            .compute_account = m.opt_text("compute_account"),
            .clear_compute_account = m.flag("clear_compute_account"),
            .default_cwd = m.opt_text("default_cwd"),
            .clear_default_cwd = m.flag("clear_default_cwd"),
            .idempotency_key = m.optional<IdempotencyKey>("idempotency_key"),
        }};
      });
}

// `up`, `down` and `rm`: a selector and a key.
template <class Record>
CommandSpec keyed_host_command(const char* name, const char* about, const char* selector_help,
                               const char* key_help) {
  // Shared by up, down and rm. Record must have fields named selector and idempotency_key declared
  // in that order, since the lambda fills them with designated initialisers. Unlike host_add, the
  // key's help text is passed in by the caller.
  return leaf(name, about, {selector(selector_help), idempotency_key_arg(key_help)},
              [](ArgMatches& m) -> Commands {
                return HostCommand{Record{
                    .selector = m.text("selector"),
                    .idempotency_key = m.optional<IdempotencyKey>("idempotency_key"),
                }};
              });
}

// `probe` and `show`: a selector only.
template <class Record>
CommandSpec plain_host_command(const char* name, const char* about, const char* selector_help) {
  // Shared by probe and show, whose records hold only a selector, so no idempotency key is
  // declared or read.
  return leaf(name, about, {selector(selector_help)}, [](ArgMatches& m) -> Commands {
    return HostCommand{Record{.selector = m.text("selector")}};
  });
}

}  // namespace

// The vector's order sets the order of the host subcommands. `ls` declares no arguments and its
// lambda ignores the matches. `rm` differs from up and down only in its selector help and the key
// help constant it passes.
std::vector<CommandSpec> host_subcommands() {
  return {
      leaf("ls",
           "List saved and auto-discovered targets (`This Mac`, SSH hosts, containers, and "
           "sandboxes)",
           {}, [](ArgMatches&) -> Commands { return HostCommand{HostLs{}}; }),
      host_add(),
      host_config(),
      plain_host_command<HostProbe>("probe",
                                    "Probe target reachability and update its availability status",
                                    "Host ID or alias selector"),
      keyed_host_command<HostUp>(
          "up", "Start/provision a target via its `provision_cmd` and probe reachability",
          "Host ID or alias selector", "Optional idempotency key"),
      keyed_host_command<HostDown>(
          "down",
          "Stop/teardown a target via its `teardown_cmd` (refused while active sessions exist)",
          "Host ID or alias selector", "Optional idempotency key"),
      keyed_host_command<HostRm>("rm", "Remove a saved target", "Host ID or alias", kKeyForRetries),
      plain_host_command<HostShow>("show", "Show details for one target host", "Host ID or alias"),
  };
}

}  // namespace wexl::cli
