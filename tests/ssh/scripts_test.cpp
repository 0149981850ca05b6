// Golden tests: the remote scripts and option lists are the protocol with the far side and must
// come out character for character.

#include <gtest/gtest.h>

#include "ssh/fs.h"
#include "ssh/launch_script.h"
#include "ssh/stage.h"
#include "ssh/tmux.h"
#include "ssh/transport.h"
#include "support/temp_dir.h"

namespace wexl::ssh {
namespace {

// The fixed texts, written out independently of the library.
const std::string kPE =
    R"(export PATH="$HOME/.local/bin:$HOME/.cargo/bin:/usr/local/bin:/opt/homebrew/bin:$PATH";)";
const std::string kScrub =
    R"(for wexl_v in $(env | awk -F= '/^(CLAUDE|ANTHROPIC_|OPENAI_|CODEX_|AWS_)[A-Za-z0-9_]*=/ {print $1}'); do unset "$wexl_v"; done; unset wexl_v;)";
// The path reaches the remote shell single-quoted, so the shell does no tilde expansion on it;
// this case statement does it by hand, turning '~' into "$HOME" and '~/src' into "$HOME/src",
// while any other path passes unchanged.
const std::string kCdHome = R"(case "$p" in '~') p="$HOME";; '~/'*) p="$HOME/${p#'~/'}";; esac;)";

// A plain terminal: only the session id and working directory are set, with no agent, prompt,
// command or profile. Each test starts from this and sets the fields it needs.
RemoteLaunchSpec terminal_spec(std::string cwd = "~/src") {
  return RemoteLaunchSpec{.session_id = SessionId::parse("ses_01TEST").value(), .cwd = cwd};
}

// Quoting wraps the whole text in single quotes. Each embedded quote becomes '\'' (close, escaped
// quote, reopen), so "it's" gives 'it'\''s'. The empty string still yields '' so it stays one
// argument. Dollar signs, backticks, backslashes and newlines stay literal inside the quotes.
TEST(ShellQuote, EdgeCases) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", "''"},
      {"plain", "'plain'"},
      {"a b", "'a b'"},
      {"it's", R"('it'\''s')"},
      {"'", R"(''\''')"},
      {"$(rm -rf /); `x` \"q\" \\", "'$(rm -rf /); `x` \"q\" \\'"},
      {"line\nbreak", "'line\nbreak'"},
  };
  for (const auto& c : cases) EXPECT_EQ(tmux::shell_quote(c.in), c.out) << c.in;
}

// The library constants are compared with copies written out in this file. The length check pins
// the scrub text's byte count as a separate guard.
TEST(FixedTexts, MatchTheProtocol) {
  EXPECT_EQ(tmux::kPathExport, kPE);
  EXPECT_EQ(tmux::kScrub, kScrub);
  EXPECT_EQ(tmux::kScrub.size(), 141u);
  EXPECT_EQ(tmux::kCdHome, kCdHome);
}

// With nothing to launch there is no launch script, and the session gets tmux's default shell (see
// TerminalWithoutLaunchScript).
TEST(LaunchScript, NoneForAPlainTerminal) {
  EXPECT_FALSE(tmux::build_agent_launch_script(terminal_spec()).has_value());
}

// The script runs in this order: delete its own staged file ($0), set PATH, scrub, export the
// session id and then the user variables, prepare the profile, and exec the agent. The prompt
// follows `--`, so it cannot be read as an option.
TEST(LaunchScript, AgentWithEverything) {
  RemoteLaunchSpec spec = terminal_spec();
  spec.agent = AgentCli::codex;
  spec.prompt = "fix it";
  // "1BAD" and "BAD-NAME" are not shell identifiers and are left out. "A" is kept, and its value
  // x'y is quoted as 'x'\''y'.
  spec.env = {{"A", "x'y"}, {"1BAD", "v"}, {"BAD-NAME", "v"}, {"_ok", "1"}};
  // The profile directory is placed under $HOME/.wexl/profiles. Each level is set to mode 700, and
  // a failure of mkdir or chmod is ignored through "|| true", so the variable is still exported.
  spec.profile_env = "CODEX_HOME";
  spec.profile_dir = "codex/work";
  EXPECT_EQ(
      tmux::build_agent_launch_script(spec).value(),
      R"(rm -f "$0"; )" + kPE + " " + kScrub +
          R"( export WEXL_SESSION_ID='ses_01TEST'; export A='x'\''y'; export _ok='1';)"
          R"( mkdir -p "$HOME/.wexl/profiles/codex/work" && chmod 700 "$HOME/.wexl" "$HOME/.wexl/profiles" "$HOME/.wexl/profiles/codex/work" 2>/dev/null || true; export CODEX_HOME="$HOME/.wexl/profiles/codex/work";)"
          R"( exec codex -- 'fix it')");
}

// An empty prompt ends the same way as no prompt, with no `--` tail. A bare command runs through
// /bin/sh -c. With neither an agent nor a command, the script ends in a login shell from $SHELL,
// falling back to /bin/sh.
TEST(LaunchScript, ProgramEndings) {
  struct Case {
    std::optional<AgentCli> agent;
    std::optional<std::string> prompt, command;
    bool scrub;
    std::string ending;
  } cases[] = {
      {AgentCli::codex, std::string(""), std::nullopt, false, " exec codex"},
      {AgentCli::claude, std::nullopt, std::nullopt, false, " exec claude"},
      {AgentCli::antigravity, std::string("go"), std::nullopt, false, " exec agy -- 'go'"},
      {std::nullopt, std::nullopt, std::string("aws sso login"), false,
       " exec /bin/sh -c 'aws sso login'"},
      {std::nullopt, std::nullopt, std::nullopt, true, R"( exec "${SHELL:-/bin/sh}" -l)"},
  };
  for (const auto& c : cases) {
    RemoteLaunchSpec spec = terminal_spec();
    spec.agent = c.agent;
    spec.prompt = c.prompt;
    spec.command = c.command;
    spec.scrub_agent_env = c.scrub;
    // Every case here has a program or a scrub request, so the builder returns a script.
    std::string script = tmux::build_agent_launch_script(spec).value();
    EXPECT_TRUE(script.ends_with(c.ending)) << script;
    bool scrubbed = script.find(kScrub) != std::string::npos;
    // The scrub appears when an agent is set or when scrubbing is asked for explicitly. A plain
    // command without the flag keeps its environment.
    EXPECT_EQ(scrubbed, c.agent.has_value() || c.scrub) << script;
  }
}

// Each of these directory forms is rejected: an uppercase letter, a single segment, a trailing
// slash, an absolute path, three segments and a space. The whole profile part is then dropped,
// with neither mkdir nor the export. The builder still returns a script even with no agent or
// command.
TEST(LaunchScript, ProfileDirectoryOfAnotherFormIsLeftOut) {
  for (std::string dir : {"claude/Work", "claude", "claude/", "/work", "claude/a/b", "cl aude/x"}) {
    RemoteLaunchSpec spec = terminal_spec();
    spec.profile_env = "CLAUDE_CONFIG_DIR";
    spec.profile_dir = dir;
    std::string script = tmux::build_agent_launch_script(spec).value();
    EXPECT_EQ(script.find("mkdir"), std::string::npos) << dir;
    EXPECT_EQ(script.find("CLAUDE_CONFIG_DIR"), std::string::npos) << dir;
  }
  // A well-formed directory paired with a variable name that is not a shell identifier is dropped
  // as well.
  RemoteLaunchSpec spec = terminal_spec();
  spec.profile_env = "BAD-VAR";
  spec.profile_dir = "claude/work";
  EXPECT_EQ(tmux::build_agent_launch_script(spec).value().find("mkdir"), std::string::npos);
}

// Exit 127 reports that tmux is missing. "-L wexl" uses a separate tmux server, and "-f /dev/null"
// skips the user's tmux configuration. "=name" asks tmux for an exact session-name match. The
// scrub runs in a subshell, so the unset variables affect only new-session. If new-session fails,
// the step still succeeds when the session exists by then, for example when another caller made it
// first. The later steps run only after the session exists.
TEST(EnsureScript, TerminalWithoutLaunchScript) {
  EXPECT_EQ(
      tmux::ensure_session_script(terminal_spec()),
      kPE +
          R"( command -v tmux >/dev/null 2>&1 || exit 127; tmux -L wexl set-environment -g PATH "$PATH" 2>/dev/null || true; p='~/src'; )" +
          kCdHome + R"( if ! tmux -L wexl has-session -t =ses_01TEST 2>/dev/null; then ( )" +
          kScrub +
          R"( tmux -L wexl -f /dev/null new-session -d -s 'ses_01TEST' -c "$p" ) || { tmux -L wexl has-session -t =ses_01TEST 2>/dev/null; }; fi && tmux -L wexl set-environment -t =ses_01TEST WEXL_SESSION_ID 'ses_01TEST' && tmux -L wexl set-environment -t =ses_01TEST WEXL_PROJECT_CWD "$p" && tmux -L wexl set-option -t =ses_01TEST: status off)");
}

// A launch script is first written under umask 077 to a mktemp file. The session then runs it as
// "/bin/sh $wexl_f", and the script's own rm -f "$0" deletes that file. If new-session fails, the
// file is removed here instead. The apostrophe in the directory comes out as '/srv/it'\''s'.
TEST(EnsureScript, StagesTheLaunchScript) {
  RemoteLaunchSpec spec = terminal_spec("/srv/it's");
  spec.command = "echo hi";
  std::string launch = tmux::build_agent_launch_script(spec).value();
  EXPECT_EQ(
      tmux::ensure_session_script(spec),
      kPE +
          R"( command -v tmux >/dev/null 2>&1 || exit 127; tmux -L wexl set-environment -g PATH "$PATH" 2>/dev/null || true; p='/srv/it'\''s'; )" +
          kCdHome +
          R"( if ! tmux -L wexl has-session -t =ses_01TEST 2>/dev/null; then umask 077; wexl_f=$(mktemp /tmp/wexl-agent.XXXXXX) || exit 1; printf '%s\n' )" +
          tmux::shell_quote(launch) + R"( > "$wexl_f" || { rm -f "$wexl_f"; exit 1; }; ( )" +
          kScrub +
          R"( tmux -L wexl -f /dev/null new-session -d -s 'ses_01TEST' -c "$p" "/bin/sh $wexl_f" ) || { rm -f "$wexl_f"; tmux -L wexl has-session -t =ses_01TEST 2>/dev/null; }; fi && tmux -L wexl set-environment -t =ses_01TEST WEXL_SESSION_ID 'ses_01TEST' && tmux -L wexl set-environment -t =ses_01TEST WEXL_PROJECT_CWD "$p" && tmux -L wexl set-option -t =ses_01TEST: status off)");
}

// The has-session script answers with YES or NO on standard output. The kill script acts only when
// the session exists, so killing an absent session is not an error.
TEST(SessionScripts, HasAndKill) {
  EXPECT_EQ(
      tmux::has_session_script("ses_X"),
      kPE +
          R"( command -v tmux >/dev/null 2>&1 || exit 127; if tmux -L wexl has-session -t =ses_X 2>/dev/null; then printf YES; else printf NO; fi)");
  EXPECT_EQ(
      tmux::kill_session_script("ses_X"),
      kPE +
          R"( command -v tmux >/dev/null 2>&1 || exit 127; if tmux -L wexl has-session -t =ses_X 2>/dev/null; then tmux -L wexl kill-session -t =ses_X; fi)");
}

// Names are placed unquoted after "-t =" in the scripts above, so empty names, spaces, shell
// metacharacters, quotes and tmux's ':' target separator are refused. Letters, digits, '_' and '-'
// pass.
TEST(SessionScripts, NamesThatCannotStandUnquotedAreRefused) {
  for (std::string name : {"", "a b", "x;rm -rf ~", "$(id)", "a'b", "ses_X:0"}) {
    auto checked = tmux::check_session_name("host", name);
    ASSERT_FALSE(checked.has_value()) << name;
    EXPECT_EQ(
        checked.error().message(),
        "remote command on 'host' failed (exit None): invalid tmux session name '" + name + "'");
  }
  EXPECT_TRUE(tmux::check_session_name("host", "ses_01ABC-x_y").has_value());
}

// The expected base list is nine "-o" pairs, 18 entries in all. The ControlPath value is wrapped
// in double quotes.
std::vector<std::string> expected_base(const std::string& socket) {
  return {"-o", "ControlMaster=auto",     "-o", "ControlPath=\"" + socket + "\"",
          "-o", "ControlPersist=600",     "-o", "ServerAliveInterval=10",
          "-o", "ServerAliveCountMax=3",  "-o", "ConnectTimeout=8",
          "-o", "ForwardAgent=no",        "-o", "ForwardX11=no",
          "-o", "ClearAllForwardings=yes"};
}

// The control socket lives in the directory passed to create. Its file name is derived from the
// alias and is fixed here for "abc". Batch mode only appends "-o BatchMode=yes". The attach adds
// -tt to force a terminal and `--` before the alias. The remote command is one sh -c argument, so
// the PATH export precedes tmux, and status off must succeed before exec attaches.
TEST(SshOptions, BaseArgumentsAndAttach) {
  testing::TempDir dir;
  auto transport = SshTransport::create(dir.path() / "ssh").value();
  std::string socket = (dir.path() / "ssh" / "cm-ba7816bf8f01cfea.sock").string();
  EXPECT_EQ(transport.control_socket_path("abc").value().string(), socket);

  auto base = expected_base(socket);
  EXPECT_EQ(transport.base_ssh_args("abc", false).value(), base);
  auto batch = base;
  batch.insert(batch.end(), {"-o", "BatchMode=yes"});
  EXPECT_EQ(transport.base_ssh_args("abc", true).value(), batch);
  EXPECT_EQ(base.size(), 18u);

  auto attach = base;
  attach.insert(attach.end(),
                {"-tt", "--", "abc",
                 "sh -c " + tmux::shell_quote(kPE + " tmux -L wexl set-option -t =ses_X: status "
                                                    "off && exec tmux -L wexl attach-session -t "
                                                    "=ses_X")});
  EXPECT_EQ(tmux::attach_ssh_args(transport, "abc", "ses_X").value(), attach);
  EXPECT_TRUE(attach.back().starts_with("sh -c 'export PATH="));
}

// '%' is doubled because ssh expands %-tokens in ControlPath.
TEST(SshOptions, ControlPathOption) {
  EXPECT_EQ(transport::control_path_option("/a%b/cm-1.sock").value(),
            R"(ControlPath="/a%%b/cm-1.sock")");
  // The literal is split in two so that the 'b' is not taken as another hex digit of the \x01
  // escape. The cases cover a double quote, a backslash, control characters in single-byte and
  // multi-byte form, and a byte that is not valid UTF-8.
  for (std::string bad : {"/a\"b/x", "/a\\b/x",
                          "/a\x01"
                          "b/x",
                          "/a\x7f/x", "/a\xc2\x85/x", "/bad\xff/x"}) {
    auto option = transport::control_path_option(bad);
    ASSERT_FALSE(option.has_value()) << bad;
    EXPECT_TRUE(option.error().as<SshError::InvalidControlPath>());
  }
}

TEST(SshOptions, SocketPathLimitIsCheckedBeforeAnythingRuns) {
  testing::TempDir dir;
  // "/cm-" + 16 digits + ".sock" is 25 bytes; pad the directory to reach exactly 100 and 101.
  std::string base = dir.path().string() + "/";
  auto make = [&](size_t total) {
    // The padding is total minus the 25-byte file part minus the base length. A 20-byte base gives
    // 55 'd's for total 100, since 20+55+25=100.
    std::string d = base + std::string(total - 25 - base.size(), 'd');
    return SshTransport::create(d).value();
  };
  auto at_limit = make(100);
  EXPECT_EQ(at_limit.control_socket_path("abc").value().string().size(), 100u);
  // Creating the transport still succeeds for the 101-byte case. The length is checked when a
  // socket path is needed.
  auto over = make(101);
  auto path = over.control_socket_path("abc");
  ASSERT_FALSE(path.has_value());
  EXPECT_TRUE(path.error().message().starts_with("SSH control socket path exceeds 100 bytes: "));
  // run_remote fails with the same limit before starting ssh.
  auto run = over.run_remote("abc", std::nullopt, "true");
  ASSERT_FALSE(run.has_value());
  EXPECT_TRUE(run.error().as<SshError::SocketPathTooLong>());
}

// The remote shell reads the script itself from standard input (sh -s), as the transport tests
// show. Redirecting the block's input to /dev/null keeps commands inside it from reading the rest
// of the script.
TEST(SshOptions, WrappedScriptReadsNoStdin) {
  EXPECT_EQ(transport::wrap_script("echo hi"), "{ echo hi\n} </dev/null\n");
}

// The attach script deletes itself and tolerates a failed status change before exec. The direct
// script exits 2 when cd fails and exports WEXL_PROJECT_CWD as the resolved $PWD. The reattach
// script exits 3 if the session is gone. It stages the attach script in a mktemp file, deletes
// that file after 60 seconds if it was never run, and prints a WEXL_STAGE marker. The marker is
// preceded by a newline, so it starts its own line.
TEST(StageScripts, AttachDirectAndReattach) {
  EXPECT_EQ(
      tmux::attach_script("ses_X"),
      R"(rm -f "$0"; )" + kPE +
          R"( tmux -L wexl set-option -t =ses_X: status off 2>/dev/null || true; exec tmux -L wexl attach-session -t =ses_X)");
  RemoteLaunchSpec spec = terminal_spec("~");
  spec.env = {{"K", "v v"}};
  EXPECT_EQ(
      tmux::direct_script(spec),
      R"(rm -f "$0"; )" + kPE + " p='~'; " + kCdHome +
          R"( cd "$p" || exit 2; export WEXL_PROJECT_CWD="$PWD"; export WEXL_SESSION_ID='ses_01TEST'; export K='v v'; exec "${SHELL:-/bin/sh}" -l)");
  EXPECT_EQ(
      tmux::command_reattach_script("ses_X"),
      kPE +
          R"( command -v tmux >/dev/null 2>&1 || exit 127; tmux -L wexl has-session -t =ses_X 2>/dev/null || { printf 'tmux session not found\n' >&2; exit 3; }; umask 077; wexl_a=$(mktemp /tmp/wexl-att.XXXXXX) || exit 1; printf '%s\n' )" +
          tmux::shell_quote(tmux::attach_script("ses_X")) +
          R"( > "$wexl_a" || { rm -f "$wexl_a"; exit 1; }; ( sleep 60; rm -f "$wexl_a" ) >/dev/null 2>&1 </dev/null & printf '\nWEXL_STAGE=TMUX:%s\n' "$wexl_a")");
}

// A missing directory exits 2. With tmux present, the script ensures the session and stages an
// attach script (marker TMUX). Without tmux, it stages the direct script instead (marker DIRECT).
// No launch script is staged, because the spec is a plain terminal.
TEST(StageScripts, CommandSession) {
  RemoteLaunchSpec spec = terminal_spec("/w");
  EXPECT_EQ(
      tmux::command_session_script(spec),
      kPE + " p='/w'; " + kCdHome +
          R"( [ -d "$p" ] || { printf 'directory not found: %s\n' "$p" >&2; exit 2; }; if command -v tmux >/dev/null 2>&1; then tmux -L wexl set-environment -g PATH "$PATH" 2>/dev/null || true; if ! tmux -L wexl has-session -t =ses_01TEST 2>/dev/null; then ( )" +
          kScrub +
          R"( tmux -L wexl -f /dev/null new-session -d -s 'ses_01TEST' -c "$p" ) || { tmux -L wexl has-session -t =ses_01TEST 2>/dev/null; }; fi && tmux -L wexl set-environment -t =ses_01TEST WEXL_SESSION_ID 'ses_01TEST' && tmux -L wexl set-environment -t =ses_01TEST WEXL_PROJECT_CWD "$p" && tmux -L wexl set-option -t =ses_01TEST: status off && { umask 077; wexl_a=$(mktemp /tmp/wexl-att.XXXXXX) || exit 1; printf '%s\n' )" +
          tmux::shell_quote(tmux::attach_script("ses_01TEST")) +
          R"( > "$wexl_a" || { rm -f "$wexl_a"; exit 1; }; ( sleep 60; rm -f "$wexl_a" ) >/dev/null 2>&1 </dev/null & printf '\nWEXL_STAGE=TMUX:%s\n' "$wexl_a"; }; else umask 077; wexl_d=$(mktemp /tmp/wexl-direct.XXXXXX) || exit 1; printf '%s\n' )" +
          tmux::shell_quote(tmux::direct_script(spec)) +
          R"( > "$wexl_d" || { rm -f "$wexl_d"; exit 1; }; ( sleep 60; rm -f "$wexl_d" ) >/dev/null 2>&1 </dev/null & printf '\nWEXL_STAGE=DIRECT:%s\n' "$wexl_d"; fi)");
}

// Surrounding whitespace is trimmed. Each {cmd}, with any single or double quotes around it
// removed, is replaced by the single-quoted "/bin/sh <path>". When no {cmd} appears, the same
// words are appended unquoted.
TEST(StageScripts, AttachShell) {
  const std::string quoted = "'/bin/sh /tmp/wexl-att.Q1'";
  for (std::string cmd :
       {"docker exec -it box sh -c '{cmd}'", "docker exec -it box sh -c {cmd}",
        "docker exec -it box sh -c \"{cmd}\"", "  docker exec -it box sh -c {cmd}\t"}) {
    EXPECT_EQ(tmux::build_command_attach_shell(cmd, "/tmp/wexl-att.Q1").value(),
              "docker exec -it box sh -c " + quoted)
        << cmd;
  }
  EXPECT_EQ(tmux::build_command_attach_shell("x {cmd} y '{cmd}'", "/tmp/wexl-att.Q1").value(),
            "x " + quoted + " y " + quoted);
  EXPECT_EQ(tmux::build_command_attach_shell("orb -m dev", "/tmp/wexl-att.Q1").value(),
            "orb -m dev /bin/sh /tmp/wexl-att.Q1");

  auto empty = tmux::build_command_attach_shell("  \t", "/tmp/wexl-att.Q1");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().message(),
            "remote command on 'command' failed (exit None): attach_cmd cannot be empty");
  // The staged path must be /tmp/wexl-att. followed by a non-empty suffix with no slash, space,
  // separator or '..'. A path under another staging prefix is also refused.
  for (std::string bad : {"/tmp/wexl-att.Q1;rm -rf ~", "/tmp/wexl-att.", "/tmp/wexl-agent.Q1",
                          "/tmp/wexl-att.a/b", "/tmp/wexl-att.Q1 x", "/tmp/../wexl-att.Q1"}) {
    auto refused = tmux::build_command_attach_shell("orb", bad);
    ASSERT_FALSE(refused.has_value()) << bad;
    EXPECT_EQ(refused.error().message(),
              "remote command on 'command' failed (exit None): refusing unsafe staged script "
              "path '" +
                  bad + "'");
  }
}

// Records are NUL-terminated: a start marker with the resolved $PWD, then one entry per name. DG
// marks a directory holding .git, D any other directory, and F everything else. The -e test skips
// the literal '*' left when the glob matches nothing, and the * glob leaves out dot files. A
// failed cd exits 2.
TEST(ListingScript, Golden) {
  EXPECT_EQ(
      fs::listing_script("~/my dir"),
      R"(p='~/my dir'; case "$p" in '~') p="$HOME";; '~/'*) p="$HOME/${p#'~/'}";; esac; cd "$p" >/dev/null 2>&1 || exit 2; printf 'WEXL_LS_START\0%s\0' "$PWD"; for f in *; do [ -e "$f" ] || continue; if [ -d "$f" ]; then if [ -e "$f/.git" ]; then printf 'DG\t%s\0' "$f"; else printf 'D\t%s\0' "$f"; fi; else printf 'F\t%s\0' "$f"; fi; done)");
}

}  // namespace
}  // namespace wexl::ssh
