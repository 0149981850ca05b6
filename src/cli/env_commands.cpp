// The `env` group: shared environment variables injected into sessions. No command takes a
// variable's value as an argument; `env set` reads it from stdin or the caller's environment.
#include "cli/command_families.h"

namespace wexl::cli {
namespace {

// The default help line for name_arg; share passes its own text with examples instead.
constexpr const char* kNameHelp = "POSIX environment variable name";

ArgSpec name_arg(const char* help = kNameHelp) { return positional("name", help); }

// share and set both get scope "all" when --scope is omitted. update declares its own scope with
// no default and reads it with opt_word, so there an omitted scope stays distinct from "all".
ArgSpec scope_with_default() {
  return option("scope", "Which sessions receive this variable")
      .of_words<EnvScopeArg>()
      .defaults_to(word_of(EnvScopeArg::all));
}

}  // namespace

std::vector<CommandSpec> env_subcommands() {
  return {
      leaf("ls",
           "List configured shared environment variables (metadata only; values are never "
           "printed)",
           {}, [](ArgMatches&) -> Commands { return EnvCommand{EnvLs{}}; }),
      leaf("share", "Share `$NAME` dynamically from the local host environment (`HostEnv`)",
           {
               // The second example is this program's own logging filter variable.
               name_arg("POSIX environment variable name (e.g. `GITHUB_TOKEN`, `WEXL_LOG`)"),
               scope_with_default(),
               flag("disable", "Register as disabled initially"),
               idempotency_key_arg(),
           },
           [](ArgMatches& m) -> Commands {
             // Each name read here must match a name declared above; a missing one throws
             // MissingArgument, which parse_command_line reports as a usage error.
             return EnvCommand{EnvShare{
                 .name = m.text("name"),
                 .scope = m.word<EnvScopeArg>("scope"),
                 .disable = m.flag("disable"),
                 .idempotency_key = m.optional<IdempotencyKey>("idempotency_key"),
             }};
           }),
      leaf("set",
           "Store a shared variable value in `0600 ~/.wexl/secrets.json` (reads stdin or "
           "`--from-env`; never CLI args)",
           {
               name_arg(),
               flag("from_env",
                    "Read the value from `$NAME` in the current shell environment instead of "
                    "stdin"),
               scope_with_default(),
               idempotency_key_arg(),
           },
           [](ArgMatches& m) -> Commands {
             // The record carries only where to read the value from (from_env), never the value
             // itself; handle_env_set reads it at run time.
             return EnvCommand{EnvSet{
                 .name = m.text("name"),
                 .from_env = m.flag("from_env"),
                 .scope = m.word<EnvScopeArg>("scope"),
                 .idempotency_key = m.optional<IdempotencyKey>("idempotency_key"),
             }};
           }),
      leaf("update",
           "Update sharing scope or enabled status on an existing variable without modifying "
           "stored secrets",
           {
               name_arg(),
               option("scope", "Updated session scope").of_words<EnvScopeArg>(),
               flag("enable", "Enable sharing for this variable"),
               flag("disable", "Disable sharing for this variable").conflicts_with("enable"),
               idempotency_key_arg(),
           },
           [](ArgMatches& m) -> Commands {
             // Both flags are read separately; conflicts_with on disable stops the parser from
             // accepting --enable and --disable together.
             return EnvCommand{EnvUpdate{
                 .name = m.text("name"),
                 .scope = m.opt_word<EnvScopeArg>("scope"),
                 .enable = m.flag("enable"),
                 .disable = m.flag("disable"),
                 .idempotency_key = m.optional<IdempotencyKey>("idempotency_key"),
             }};
           }),
      leaf("rm", "Remove a shared environment variable (and delete any stored `0600` secret value)",
           {name_arg(), idempotency_key_arg()},
           [](ArgMatches& m) -> Commands {
             // rm takes only the name and the optional idempotency key.
             return EnvCommand{EnvRm{
                 .name = m.text("name"),
                 .idempotency_key = m.optional<IdempotencyKey>("idempotency_key"),
             }};
           }),
  };
}

}  // namespace wexl::cli
