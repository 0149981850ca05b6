// Command lines the parser refuses: each ends as a usage error (exit status 2) whose screen names
// the fault, shows the usage line of the command and points to --help.
#include <gtest/gtest.h>

#include "cli/command_tree.h"
#include "cli_test_util.h"

namespace wexl::cli {
namespace {

using testing::words;

// One refused command line and the exact screen expected for it; check builds the full text around
// the two strings, so a case gives only what follows "error: " and what follows "Usage: ".
struct Refusal {
  // The words after the program name, as parse_command_line receives them: words("frobnicate") is
  // refused as a subcommand of the top level, whose usage is "wexl [OPTIONS] [COMMAND]".
  std::vector<std::string> args;
  std::string message;  // the "error: " line(s), exactly
  std::string usage;    // the usage line, without "Usage: "
};

// Every case must be refused with kind usage_error and exit status 2, and its text must match
// character for character. For words("host ls extra") the expected text is "error: unexpected
// argument 'extra' found", a blank line, "Usage: wexl host ls [OPTIONS]", a blank line and the
// --help pointer, ending in one newline.
void check(const std::vector<Refusal>& cases) {
  for (const auto& c : cases) {
    // The trace adds the joined words to any failure in this iteration, which is how a broken
    // entry in a long list is found.
    SCOPED_TRACE(testing::joined(c.args));
    auto parsed = parse_command_line(c.args);
    // Fatal, because error() below is only meaningful when the parse failed; it also ends check at
    // the first accepted line, so later cases in the same list are not run.
    ASSERT_FALSE(parsed.has_value());
    const ParseStop& stop = parsed.error();
    EXPECT_EQ(stop.kind, ParseStop::Kind::usage_error);
    // Kind and status are both checked, so a change to either the kind chosen or the status that
    // kind maps to shows up.
    EXPECT_EQ(stop.exit_code(), 2);
    // The whole text is compared, so the blank lines, the two-space indent of tips and the final
    // newline are part of what is tested.
    EXPECT_EQ(stop.text, "error: " + c.message + "\n\nUsage: " + c.usage +
                             "\n\nFor more information, try '--help'.\n");
  }
}

// Every character passes the character rule, so only the length rule can refuse the key; 97 is one
// past the bound of 96 named in the length message.
std::string key_of(size_t n) { return std::string(n, 'a'); }

// Unknown words are refused at the deepest command reached, whose usage is shown: "host
// frobnicate" shows the usage of host. Names match exactly and in full, so "Session" and the
// abbreviation "s" are refused.
TEST(Refusals, UnknownCommandsAndArguments) {
  // Here the "-- value" tip appears only for commands that take positionals (session write, tell,
  // env share, host probe); host ls, env ls and session ls get the bare line even for words
  // starting with '-'. After "--" every word is positional and the top level takes none, so
  // "session" is refused. A flag given "=value" is refused with the value named.
  check({
      {words("frobnicate"), "unrecognized subcommand 'frobnicate'", "wexl [OPTIONS] [COMMAND]"},
      {words("host frobnicate"), "unrecognized subcommand 'frobnicate'",
       "wexl host [OPTIONS] <COMMAND>"},
      {words("Session ls"), "unrecognized subcommand 'Session'", "wexl [OPTIONS] [COMMAND]"},
      {words("s ls"), "unrecognized subcommand 's'", "wexl [OPTIONS] [COMMAND]"},
      {words("host ls extra"), "unexpected argument 'extra' found", "wexl host ls [OPTIONS]"},
      {words("folder ls extra"), "unexpected argument 'extra' found", "wexl folder ls [OPTIONS]"},
      {words("env ls X"), "unexpected argument 'X' found", "wexl env ls [OPTIONS]"},
      {words("env set API_TOKEN secret"), "unexpected argument 'secret' found",
       "wexl env set [OPTIONS] <NAME>"},
      {words("session ls ses_01ABC"), "unexpected argument 'ses_01ABC' found",
       "wexl session ls [OPTIONS]"},
      {words("skill show x"), "unexpected argument 'x' found", "wexl skill show [OPTIONS]"},
      {words("mail ack msg_1 msg_2"), "unexpected argument 'msg_2' found",
       "wexl mail ack [OPTIONS] [MESSAGE_ID]"},
      {words("session write ses_01ABC ls -la"),
       "unexpected argument '-la' found\n\n  tip: to pass '-la' as a value, use '-- -la'",
       "wexl session write [OPTIONS] <SESSION_ID> [TEXT]"},
      {words("session write ses_01ABC ls la"), "unexpected argument 'la' found",
       "wexl session write [OPTIONS] <SESSION_ID> [TEXT]"},
      {words("tell ses_01 -x"),
       "unexpected argument '-x' found\n\n  tip: to pass '-x' as a value, use '-- -x'",
       "wexl tell [OPTIONS] <TO> <BODY>..."},
      {words("env share X --enable"),
       "unexpected argument '--enable' found\n\n  tip: to pass '--enable' as a value, use '-- "
       "--enable'",
       "wexl env share [OPTIONS] <NAME>"},
      {words("host probe b --idempotency-key k"),
       "unexpected argument '--idempotency-key' found\n\n  tip: to pass '--idempotency-key' as a "
       "value, use '-- --idempotency-key'",
       "wexl host probe [OPTIONS] <SELECTOR>"},
      {words("host ls --idempotency-key k"), "unexpected argument '--idempotency-key' found",
       "wexl host ls [OPTIONS]"},
      {words("env ls --idempotency-key k"), "unexpected argument '--idempotency-key' found",
       "wexl env ls [OPTIONS]"},
      {words("account --version"), "unexpected argument '--version' found",
       "wexl account [OPTIONS] <COMMAND>"},
      {words("session ls -V"), "unexpected argument '-V' found", "wexl session ls [OPTIONS]"},
      {words("session ls -t"), "unexpected argument '-t' found", "wexl session ls [OPTIONS]"},
      {words("-- session"), "unexpected argument 'session' found", "wexl [OPTIONS] [COMMAND]"},
      {words("--json=true"), "unexpected value 'true' for '--json' found; no more were expected",
       "wexl [OPTIONS] [COMMAND]"},
      {words("session ls --tree=yes"),
       "unexpected value 'yes' for '--tree' found; no more were expected",
       "wexl session ls [OPTIONS]"},
      {words("help nope"), "unrecognized subcommand 'nope'", "wexl help [COMMAND]..."},
      {words("session help write extra"), "unrecognized subcommand 'extra'",
       "wexl session help [COMMAND]..."},
  });
}

// One missing argument gives the singular header; several give the plural one with each name on
// its own line, indented by two spaces, in usage order ("--cwd <CWD>" before "--model-account
// <MODEL_ACCOUNT>"). Variadic positionals keep their "...".
TEST(Refusals, MissingArgumentsAndSubcommands) {
  // In "--cwd --model-account m" a word starting with "--" is not taken as a value, and the tip
  // offers the "=" form. "session --json" gets the short subcommand message because an option
  // follows the group name; a bare group shows its help instead, as
  // GroupWithoutSubcommandShowsItsHelpAsUsageError checks.
  check({
      {words("host add"), "the following required argument was not provided:\n  <ALIAS>",
       "wexl host add [OPTIONS] <ALIAS>"},
      {words("host rm"), "the following required argument was not provided:\n  <SELECTOR>",
       "wexl host rm [OPTIONS] <SELECTOR>"},
      {words("fs ls"), "the following required argument was not provided:\n  <LOCATION>",
       "wexl fs ls [OPTIONS] <LOCATION>"},
      {words("folder rm"), "the following required argument was not provided:\n  <SELECTOR>",
       "wexl folder rm [OPTIONS] <SELECTOR>"},
      {words("env rm"), "the following required argument was not provided:\n  <NAME>",
       "wexl env rm [OPTIONS] <NAME>"},
      {words("account add --kind model --provider claude"),
       "the following required argument was not provided:\n  --alias <ALIAS>",
       "wexl account add [OPTIONS] --kind <KIND> --provider <PROVIDER> --alias <ALIAS>"},
      {words("account login"), "the following required argument was not provided:\n  <ALIAS>",
       "wexl account login [OPTIONS] <ALIAS>"},
      {words("agent new --cwd /tmp"),
       "the following required argument was not provided:\n  --model-account <MODEL_ACCOUNT>",
       "wexl agent new [OPTIONS] --cwd <CWD> --model-account <MODEL_ACCOUNT>"},
      {words("agent new --model-account claude:work"),
       "the following required argument was not provided:\n  --cwd <CWD>",
       "wexl agent new [OPTIONS] --cwd <CWD> --model-account <MODEL_ACCOUNT>"},
      {words("agent new"),
       "the following required arguments were not provided:\n  --cwd <CWD>\n  --model-account "
       "<MODEL_ACCOUNT>",
       "wexl agent new [OPTIONS] --cwd <CWD> --model-account <MODEL_ACCOUNT>"},
      {words("term new --target hst_local"),
       "the following required argument was not provided:\n  --cwd <CWD>",
       "wexl term new [OPTIONS] --cwd <CWD>"},
      {words("session show"), "the following required argument was not provided:\n  <SESSION_ID>",
       "wexl session show [OPTIONS] <SESSION_ID>"},
      {words("session resize ses_1 --cols 80"),
       "the following required argument was not provided:\n  --rows <ROWS>",
       "wexl session resize [OPTIONS] --cols <COLS> --rows <ROWS> <SESSION_ID>"},
      {words("read"), "the following required argument was not provided:\n  <SESSION_ID>",
       "wexl read [OPTIONS] <SESSION_ID>"},
      {words("event ses_01"), "the following required argument was not provided:\n  <STATE>",
       "wexl event [OPTIONS] <SESSION_ID> <STATE>"},
      {words("pane focus"), "the following required argument was not provided:\n  <SESSION_ID>",
       "wexl pane focus [OPTIONS] <SESSION_ID>"},
      {words("mail send --to all"),
       "the following required argument was not provided:\n  <BODY>...",
       "wexl mail send [OPTIONS] --to <TO> <BODY>..."},
      {words("mail send hello"), "the following required argument was not provided:\n  --to <TO>",
       "wexl mail send [OPTIONS] --to <TO> <BODY>..."},
      {words("tell parent"), "the following required argument was not provided:\n  <BODY>...",
       "wexl tell [OPTIONS] <TO> <BODY>..."},
      {words("tell"), "the following required arguments were not provided:\n  <TO>\n  <BODY>...",
       "wexl tell [OPTIONS] <TO> <BODY>..."},
      {words("agent new --cwd"), "a value is required for '--cwd <CWD>' but none was supplied",
       "wexl agent new [OPTIONS] --cwd <CWD> --model-account <MODEL_ACCOUNT>"},
      {words("agent new --cwd --model-account m"),
       "a value is required for '--cwd <CWD>' but none was supplied\n\n  tip: to pass "
       "'--model-account' as the value, "
       "use '--cwd=--model-account'",
       "wexl agent new [OPTIONS] --cwd <CWD> --model-account <MODEL_ACCOUNT>"},
      {words("session --json"), "a subcommand is required but one was not provided",
       "wexl session [OPTIONS] <COMMAND>"},
  });
}

// Listed values match exactly: a change of case ("K8S", "Docker", "Turn-Done"), an underscore for
// a dash ("turn_done", "orb_stack") or another spelling ("kubernetes") is refused. The allowed
// values follow on a second line, indented by two spaces, in a fixed order that is not
// alphabetical, and a positional such as <STATE> is checked like an option.
TEST(Refusals, ValuesOutsideTheirLists) {
  check({
      {words("account ls --kind Compute"),
       "invalid value 'Compute' for '--kind <KIND>'\n  [possible values: compute, model]",
       "wexl account ls [OPTIONS]"},
      {words("account add --kind model --provider local --alias a"),
       "invalid value 'local' for '--provider <PROVIDER>'\n  [possible values: aws, ssh, plim, "
       "claude, codex, antigravity]",
       "wexl account add [OPTIONS] --kind <KIND> --provider <PROVIDER> --alias <ALIAS>"},
      {words("host add box --preset kubernetes"),
       "invalid value 'kubernetes' for '--preset <PRESET>'\n  [possible values: ssh, aws, plim, "
       "docker, k8s, orbstack, custom]",
       "wexl host add [OPTIONS] <ALIAS>"},
      {words("host add box --preset K8S"),
       "invalid value 'K8S' for '--preset <PRESET>'\n  [possible values: ssh, aws, plim, docker, "
       "k8s, orbstack, custom]",
       "wexl host add [OPTIONS] <ALIAS>"},
      {words("host add box --preset orb_stack"),
       "invalid value 'orb_stack' for '--preset <PRESET>'\n  [possible values: ssh, aws, plim, "
       "docker, k8s, orbstack, custom]",
       "wexl host add [OPTIONS] <ALIAS>"},
      {words("host add box --preset Docker"),
       "invalid value 'Docker' for '--preset <PRESET>'\n  [possible values: ssh, aws, plim, "
       "docker, k8s, orbstack, custom]",
       "wexl host add [OPTIONS] <ALIAS>"},
      {words("env share X --scope All"),
       "invalid value 'All' for '--scope <SCOPE>'\n  [possible values: all, agents, shells]",
       "wexl env share [OPTIONS] <NAME>"},
      {words("env share X --scope agents_only"),
       "invalid value 'agents_only' for '--scope <SCOPE>'\n  [possible values: all, agents, "
       "shells]",
       "wexl env share [OPTIONS] <NAME>"},
      {words("env set X --scope none"),
       "invalid value 'none' for '--scope <SCOPE>'\n  [possible values: all, agents, shells]",
       "wexl env set [OPTIONS] <NAME>"},
      {words("env update X --scope all_sessions"),
       "invalid value 'all_sessions' for '--scope <SCOPE>'\n  [possible values: all, agents, "
       "shells]",
       "wexl env update [OPTIONS] <NAME>"},
      {words("event ses_01ABC done"),
       "invalid value 'done' for '<STATE>'\n  [possible values: idle, running, turn-done, "
       "needs-input]",
       "wexl event [OPTIONS] <SESSION_ID> <STATE>"},
      {words("event ses_01ABC turn_done"),
       "invalid value 'turn_done' for '<STATE>'\n  [possible values: idle, running, turn-done, "
       "needs-input]",
       "wexl event [OPTIONS] <SESSION_ID> <STATE>"},
      {words("event ses_01 Turn-Done"),
       "invalid value 'Turn-Done' for '<STATE>'\n  [possible values: idle, running, turn-done, "
       "needs-input]",
       "wexl event [OPTIONS] <SESSION_ID> <STATE>"},
      {words("pane split --direction left"),
       "invalid value 'left' for '--direction <DIRECTION>'\n  [possible values: right, down]",
       "wexl pane split [OPTIONS] [SESSION_ID]"},
      {words("pane settings --tab Accounts"),
       "invalid value 'Accounts' for '--tab <TAB>'\n  [possible values: accounts, targets, "
       "environment, general]",
       "wexl pane settings [OPTIONS]"},
  });
}

// The reason follows "invalid value '<value>' for '<argument>': ". The prefix depends on the
// argument: --parent, --from and <SESSION_ID> want "ses_", [MESSAGE_ID] wants "msg_". The prefix
// is checked before the length: "ses_" passes it and leaves zero characters after it, below the
// bound of 1, though the whole word has 4.
TEST(Refusals, IdentifiersAndKeys) {
  const std::string prefix = "identifier must start with 'ses_'";
  const std::string length = "identifier length out of bounds (1..=96)";
  const std::string chars = "identifier may only contain ASCII alphanumerics, '-', and '_'";
  // Idempotency keys carry no prefix, so the length counts the whole value: key_of(97) is one too
  // long, the empty value after "--idempotency-key=" one too short, and "a.b" fails only on its
  // dot.
  check({
      {words("agent new --cwd /tmp --model-account x --parent 123"),
       "invalid value '123' for '--parent <PARENT>': " + prefix,
       "wexl agent new [OPTIONS] --cwd <CWD> --model-account <MODEL_ACCOUNT>"},
      {words("term new --cwd /w --parent fld_1"),
       "invalid value 'fld_1' for '--parent <PARENT>': " + prefix,
       "wexl term new [OPTIONS] --cwd <CWD>"},
      {words("mail send --to parent --from title-of-a-session hi"),
       "invalid value 'title-of-a-session' for '--from <FROM>': " + prefix,
       "wexl mail send [OPTIONS] --to <TO> <BODY>..."},
      {words("tell peer hi --from fld_1"), "invalid value 'fld_1' for '--from <FROM>': " + prefix,
       "wexl tell [OPTIONS] <TO> <BODY>..."},
      {words("session show 01ABC"), "invalid value '01ABC' for '<SESSION_ID>': " + prefix,
       "wexl session show [OPTIONS] <SESSION_ID>"},
      {words("session show ses_"), "invalid value 'ses_' for '<SESSION_ID>': " + length,
       "wexl session show [OPTIONS] <SESSION_ID>"},
      {words("read ses_a.b"), "invalid value 'ses_a.b' for '<SESSION_ID>': " + chars,
       "wexl read [OPTIONS] <SESSION_ID>"},
      {words("mail ack ses_1"),
       "invalid value 'ses_1' for '[MESSAGE_ID]': identifier must start with 'msg_'",
       "wexl mail ack [OPTIONS] [MESSAGE_ID]"},
      {words("account rm a --idempotency-key " + key_of(97)),
       "invalid value '" + key_of(97) + "' for '--idempotency-key <IDEMPOTENCY_KEY>': " + length,
       "wexl account rm [OPTIONS] <SELECTOR>"},
      {words("host up b --idempotency-key="),
       "invalid value '' for '--idempotency-key <IDEMPOTENCY_KEY>': " + length,
       "wexl host up [OPTIONS] <SELECTOR>"},
      {words("host up b --idempotency-key a.b"),
       "invalid value 'a.b' for '--idempotency-key <IDEMPOTENCY_KEY>': " + chars,
       "wexl host up [OPTIONS] <SELECTOR>"},
  });
}

// Numbers take decimal digits only, so a sign ("-1", "+"), hex ("0x10"), an exponent ("1e3"), a
// word ("ten") and the empty value all get the same message. Digits that overflow name the range
// instead: --cols stops at 65535, the largest 16-bit unsigned value, --tail at the largest 64-bit
// one, and each case uses the next number up.
TEST(Refusals, Numbers) {
  const std::string digits = "expected a whole number in decimal digits";
  // "-1" after an option that takes a value is consumed as that value and reaches the number
  // check, unlike a word starting with "--". In "--tail= " nothing follows the equals sign, so the
  // message quotes ''.
  check({
      {words("session resize ses_1 --cols 65536 --rows 1"),
       "invalid value '65536' for '--cols <COLS>': 65536 is not in 0..=65535",
       "wexl session resize [OPTIONS] --cols <COLS> --rows <ROWS> <SESSION_ID>"},
      {words("session resize ses_1 --cols -1 --rows 1"),
       "invalid value '-1' for '--cols <COLS>': " + digits,
       "wexl session resize [OPTIONS] --cols <COLS> --rows <ROWS> <SESSION_ID>"},
      {words("session resize ses_1 --cols 0x10 --rows 1"),
       "invalid value '0x10' for '--cols <COLS>': " + digits,
       "wexl session resize [OPTIONS] --cols <COLS> --rows <ROWS> <SESSION_ID>"},
      {words("read ses_01 --tail -5"), "invalid value '-5' for '--tail <TAIL>': " + digits,
       "wexl read [OPTIONS] <SESSION_ID>"},
      {words("read ses_01 --tail 1e3"), "invalid value '1e3' for '--tail <TAIL>': " + digits,
       "wexl read [OPTIONS] <SESSION_ID>"},
      {words("read ses_01 --tail +"), "invalid value '+' for '--tail <TAIL>': " + digits,
       "wexl read [OPTIONS] <SESSION_ID>"},
      {words("read ses_01 --tail= "), "invalid value '' for '--tail <TAIL>': " + digits,
       "wexl read [OPTIONS] <SESSION_ID>"},
      {words("read ses_01 --tail 18446744073709551616"),
       "invalid value '18446744073709551616' for '--tail <TAIL>': 18446744073709551616 is not in "
       "0..=18446744073709551615",
       "wexl read [OPTIONS] <SESSION_ID>"},
      {words("bench --samples -1"), "invalid value '-1' for '--samples <SAMPLES>': " + digits,
       "wexl bench [OPTIONS]"},
      {words("bench --samples ten"), "invalid value 'ten' for '--samples <SAMPLES>': " + digits,
       "wexl bench [OPTIONS]"},
  });
}

// Each exclusive pair is tried in both orders, and the message names the argument that came later
// against the earlier one: "env update T --enable --disable" gives "the argument '--disable'
// cannot be used with '--enable'", and the swapped order trades the two names.
TEST(Refusals, ExclusionsHoldBothWays) {
  // prefix is the command with its positional, value_option the words as typed, value_display the
  // name as messages show it, flag the argument excluded with it. In the pane split row the value
  // side is a positional, typed "ses_01" and shown "[SESSION_ID]".
  struct Pair {
    std::string prefix;
    std::string usage;
    std::string value_option;  // as typed, with its value
    std::string value_display;
    std::string flag;
  };
  std::vector<Pair> pairs = {
      {"account config s", "wexl account config [OPTIONS] <SELECTOR>", "--login-cmd x",
       "--login-cmd <LOGIN_CMD>", "--clear-login-cmd"},
      {"account config s", "wexl account config [OPTIONS] <SELECTOR>", "--auth-env X",
       "--auth-env <AUTH_ENV>", "--clear-auth-env"},
      {"host config b", "wexl host config [OPTIONS] <SELECTOR>", "--provision-cmd x",
       "--provision-cmd <PROVISION_CMD>", "--clear-provision-cmd"},
      {"host config b", "wexl host config [OPTIONS] <SELECTOR>", "--teardown-cmd x",
       "--teardown-cmd <TEARDOWN_CMD>", "--clear-teardown-cmd"},
      {"host config b", "wexl host config [OPTIONS] <SELECTOR>", "--compute-account x",
       "--compute-account <COMPUTE_ACCOUNT>", "--clear-compute-account"},
      {"host config b", "wexl host config [OPTIONS] <SELECTOR>", "--default-cwd x",
       "--default-cwd <DEFAULT_CWD>", "--clear-default-cwd"},
      {"env update T", "wexl env update [OPTIONS] <NAME>", "--enable", "--enable", "--disable"},
      {"pane split", "wexl pane split [OPTIONS] [SESSION_ID]", "ses_01", "[SESSION_ID]", "--agent"},
  };
  // Two cases per pair go through a single check call, each expecting the usage of the command in
  // prefix.
  std::vector<Refusal> cases;
  for (const auto& p : pairs) {
    // The later of the two is named against the earlier.
    cases.push_back({words(p.prefix + " " + p.value_option + " " + p.flag),
                     "the argument '" + p.flag + "' cannot be used with '" + p.value_display + "'",
                     p.usage});
    cases.push_back({words(p.prefix + " " + p.flag + " " + p.value_option),
                     "the argument '" + p.value_display + "' cannot be used with '" + p.flag + "'",
                     p.usage});
  }
  check(cases);
}

// Every argument may be given once, with or without a value, and a second use in the "=" form
// counts too. The global --json before the command and again after it is one argument used twice;
// the usage shown is that of session ls, where the second use was read.
TEST(Refusals, RepeatedArguments) {
  check({
      {words("host add a --name x --name y"),
       "the argument '--name <NAME>' cannot be used multiple times",
       "wexl host add [OPTIONS] <ALIAS>"},
      {words("host config a --clear-default-cwd --clear-default-cwd"),
       "the argument '--clear-default-cwd' cannot be used multiple times",
       "wexl host config [OPTIONS] <SELECTOR>"},
      {words("env share X --scope all --scope=agents"),
       "the argument '--scope <SCOPE>' cannot be used multiple times",
       "wexl env share [OPTIONS] <NAME>"},
      {words("read ses_1 --ack --ack"), "the argument '--ack' cannot be used multiple times",
       "wexl read [OPTIONS] <SESSION_ID>"},
      {words("--json session ls --json"), "the argument '--json' cannot be used multiple times",
       "wexl session ls [OPTIONS]"},
  });
}

// Every top-level command with subcommand_required set must fail with status 2, both bare and
// after a leading --json, with the same text as "<name> -h". The list comes from command_tree, so
// a new group is covered without a new case; nested groups are not walked.
TEST(Refusals, GroupWithoutSubcommandShowsItsHelpAsUsageError) {
  for (const auto& sub : command_tree().subcommands) {
    if (!sub.subcommand_required) continue;
    SCOPED_TRACE(sub.name);
    // A global option before the group leaves the outcome unchanged, unlike "session --json",
    // where an option after the group name gives the short message.
    for (const auto& args :
         {std::vector<std::string>{sub.name}, std::vector<std::string>{"--json", sub.name}}) {
      auto parsed = parse_command_line(args);
      ASSERT_FALSE(parsed.has_value());
      EXPECT_EQ(parsed.error().exit_code(), 2);
      // Help requested with -h also comes back as an error value from parse_command_line; only its
      // text is compared here, not its kind or status.
      auto short_help = parse_command_line(std::vector<std::string>{sub.name, "-h"});
      ASSERT_FALSE(short_help.has_value());
      EXPECT_EQ(parsed.error().text, short_help.error().text);
    }
  }
}

}  // namespace
}  // namespace wexl::cli
