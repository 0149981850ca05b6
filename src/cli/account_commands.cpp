// The `account` group: BYOK compute and model accounts.
#include "cli/command_families.h"

namespace wexl::cli {

// Builds the subcommand table of the `account` group. Each leaf pairs its argument specs with a
// builder lambda that turns the parsed ArgMatches into an AccountCommand record. A builder must
// read every id its spec declares, with the same type and word list, because ArgMatches aborts on
// an unknown id or a type mismatch, and unread() lists any id a builder skipped.
std::vector<CommandSpec> account_subcommands() {
  return {
      leaf("ls", "List discovered and registered BYOK accounts",
           {option("kind", "Filter by compute or model accounts").of_words<AccountKindArg>()},
           [](ArgMatches& m) -> Commands {
             // `kind` is optional here, so opt_word yields nullopt when the option is absent. The
             // AccountKindArg given to opt_word must be the same list passed to of_words, or the
             // read aborts with "the value list differs".
             return AccountCommand{AccountLs{.kind = m.opt_word<AccountKindArg>("kind")}};
           }),
      leaf("add", "Register a BYOK account alias",
           {
               option("kind", "Compute or model kind").of_words<AccountKindArg>().req(),
               option("provider", "Provider family").of_words<AccountProviderArg>().req(),
               option("alias",
                      "Alias shown before launch (e.g. `claude:work`, `codex:team`, "
                      "`aws:staging`)")
                   .req(),
               option("detail", "Non-secret detail (profile or config dir)"),
               option("login_cmd",
                      "Optional custom interactive login command overriding provider default"),
               option("auth_env",
                      "Optional environment variable name providing API-key/token auth (e.g. "
                      "`ANTHROPIC_API_KEY`)"),
               idempotency_key_arg(),
           },
           [](ArgMatches& m) -> Commands {
             // kind, provider and alias are marked req(), so the parser refuses the line before
             // this builder runs; without that, word and text would throw MissingArgument here.
             // The other options become nullopt when absent.
             return AccountCommand{AccountAdd{
                 .kind = m.word<AccountKindArg>("kind"),
                 .provider = m.word<AccountProviderArg>("provider"),
                 .alias = m.text("alias"),
                 .detail = m.opt_text("detail"),
                 .login_cmd = m.opt_text("login_cmd"),
                 .auth_env = m.opt_text("auth_env"),
                 .idempotency_key = m.optional<IdempotencyKey>("idempotency_key"),
             }};
           }),
      leaf("config", "Configure an account's login command or API-key environment variable",
           {
               positional("selector",
                          "Account ID or alias selector (e.g. `claude:work`, `aws:prod`)"),
               option("login_cmd",
                      "Custom interactive login command (e.g. `codex login --device-auth`)"),
               flag("clear_login_cmd", "Reset login command back to the provider default")
                   .conflicts_with("login_cmd"),
               option("auth_env", "Environment variable name providing API-key/token auth"),
               flag("clear_auth_env",
                    "Clear API-key environment variable binding (use interactive login)")
                   .conflicts_with("auth_env"),
               idempotency_key_arg(),
           },
           [](ArgMatches& m) -> Commands {
             // Each clear flag is declared in conflict with its value option, so the parser
             // rejects a line giving both login_cmd and clear_login_cmd (or both auth_env and
             // clear_auth_env). This record therefore never holds a value together with its clear
             // flag set.
             return AccountCommand{AccountConfig{
                 .selector = m.text("selector"),
                 .login_cmd = m.opt_text("login_cmd"),
                 .clear_login_cmd = m.flag("clear_login_cmd"),
                 .auth_env = m.opt_text("auth_env"),
                 .clear_auth_env = m.flag("clear_auth_env"),
                 .idempotency_key = m.optional<IdempotencyKey>("idempotency_key"),
             }};
           }),
      leaf("rm", "Remove a user-added BYOK account profile",
           {positional("selector", "Account ID or alias selector"), idempotency_key_arg()},
           [](ArgMatches& m) -> Commands {
             // The positional is not marked req(), so if the parser supplied no selector, m.text
             // throws MissingArgument rather than returning an empty string.
             return AccountCommand{AccountRm{
                 .selector = m.text("selector"),
                 .idempotency_key = m.optional<IdempotencyKey>("idempotency_key"),
             }};
           }),
      leaf("login",
           "Run interactive provider login (in current terminal or inside a live `--session` tab)",
           {
               positional("alias",
                          "Account alias or ID (e.g. `claude:work`, `codex:default`, `aws:prod`)"),
               option("target", "Optional target host (`hst_local` or SSH alias) to run login on"),
               option("cwd", "Optional working directory on target"),
               flag("session",
                    "Spawn a tracked interactive login terminal session (`ses_*`) in the `reviv` "
                    "daemon and the desktop window"),
               idempotency_key_arg("Optional idempotency key (used with `--session`)"),
           },
           [](ArgMatches& m) -> Commands {
             // target and cwd stay nullopt when absent. handle_account_login treats an absent
             // target, "local" in any letter case, or exactly "hst_local" as this machine.
             return AccountCommand{AccountLogin{
                 .alias = m.text("alias"),
                 .target = m.opt_text("target"),
                 .cwd = m.opt_text("cwd"),
                 .session = m.flag("session"),
                 .idempotency_key = m.optional<IdempotencyKey>("idempotency_key"),
             }};
           }),
  };
}

}  // namespace wexl::cli
