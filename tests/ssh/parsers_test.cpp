// The readers of remote replies and failures: failure classification, the stage reply line,
// the listing stream, alias checks and the wire form of SshError.

#include <gtest/gtest.h>

#include <cstdlib>

#include "ssh/classify.h"
#include "ssh/fs.h"
#include "ssh/stage.h"
#include "ssh/tmux.h"
#include "support/process_util.h"

namespace wexl::ssh {
namespace {

using std::nullopt;
using std::optional;
using std::string;

// Each case gives a profile, an exit code and error text, and expects a debug form. A "--profile
// NAME" in the text overrides the given profile ("prof" becomes "dev"); when nothing name-like
// follows the flag the given one is kept; with no profile, "default" is used. Exit 255 with
// connection-like text is Disconnected and with other text CommandFailed; at exit 1, broken-pipe
// (matched regardless of case) and key-exchange text is also Disconnected. Details lose
// surrounding blanks and CR/LF.
TEST(ClassifySshFailure, Table) {
  struct Case {
    optional<string> profile;
    optional<int> code;
    string text;
    string debug;
  } cases[] = {
      {string("prof"), 255,
       "An error occurred (ExpiredToken) when calling ... aws ssm --profile dev, retry",
       R"(SsoExpired { profile: "dev" })"},
      {string("prof"), 1, "Error loading SSO Token: expired", R"(SsoExpired { profile: "prof" })"},
      {nullopt, 1, "The SSO session associated with this profile has expired",
       R"(SsoExpired { profile: "default" })"},
      {string("p"), 1, "UnauthorizedException --profile \"'.,\" ",
       R"(SsoExpired { profile: "p" })"},
      {string("p"), 1, "token has expired; run with --profile", R"(SsoExpired { profile: "p" })"},
      {nullopt, 255, "ssh: connect to host x port 22: Connection refused\n",
       R"(Disconnected { host: "h", detail: "ssh: connect to host x port 22: Connection refused" })"},
      {nullopt, 255, "  \r\n  ssh: Could not resolve hostname\r\n",
       R"(Disconnected { host: "h", detail: "ssh: Could not resolve hostname" })"},
      {nullopt, 255, "Permission denied (publickey).",
       R"(Disconnected { host: "h", detail: "Permission denied (publickey)." })"},
      {nullopt, 255, "client_loop: send disconnect",
       R"(Disconnected { host: "h", detail: "client_loop: send disconnect" })"},
      {nullopt, 255, "my tool failed",
       R"(CommandFailed { host: "h", code: Some(255), detail: "my tool failed" })"},
      {nullopt, 1, "write: Broken PIPE",
       R"(Disconnected { host: "h", detail: "write: Broken PIPE" })"},
      {nullopt, 1, "kex_exchange_identification: read",
       R"(Disconnected { host: "h", detail: "kex_exchange_identification: read" })"},
      {nullopt, 1, "ssh: not a marker for exit 1",
       R"(CommandFailed { host: "h", code: Some(1), detail: "ssh: not a marker for exit 1" })"},
      {nullopt, 2, "", R"(CommandFailed { host: "h", code: Some(2), detail: "" })"},
      {nullopt, nullopt, " killed \n",
       R"(CommandFailed { host: "h", code: None, detail: "killed" })"},
  };
  for (const auto& c : cases) {
    // Every case uses host "h", which each expected debug form repeats.
    EXPECT_EQ(transport::classify_ssh_failure("h", c.profile, c.code, c.text).debug(), c.debug)
        << c.text;
  }
}

// Each error maps to a message, an error code, a retryable flag and an optional hint. Only the
// expired sign-in carries a hint; it and the path and alias errors are not retryable, while
// connection, command and local I/O failures are.
TEST(SshErrorWireForm, Table) {
  struct Case {
    SshError error;
    string text;
    ErrorCode code;
    bool retryable;
    optional<string> hint;
  } cases[] = {
      {SshError{SshError::SsoExpired{"dev"}}, "AWS SSO session expired for profile 'dev'",
       ErrorCode::sso_expired, false, string("Run: wexl account login aws:dev")},
      {SshError{SshError::Disconnected{"h", "gone"}}, "SSH connection to 'h' failed: gone",
       ErrorCode::disconnected, true, nullopt},
      {command_failed("h", 7, "boom"), "remote command on 'h' failed (exit Some(7)): boom",
       ErrorCode::io, true, nullopt},
      {command_failed("h", nullopt, "x"), "remote command on 'h' failed (exit None): x",
       ErrorCode::io, true, nullopt},
      {errno_error(ENOENT), "local I/O error: No such file or directory", ErrorCode::io, true,
       nullopt},
      {SshError{SshError::SocketPathTooLong{"/p"}}, "SSH control socket path exceeds 100 bytes: /p",
       ErrorCode::invalid_argument, false, nullopt},
      {SshError{SshError::InvalidControlPath{"/p\""}},
       "SSH control socket path contains a quote, backslash, or control character: /p\"",
       ErrorCode::invalid_argument, false, nullopt},
      {SshError{SshError::InvalidAlias{"-oX"}},
       "invalid target alias '-oX': must be non-empty, must not start with '-', and cannot "
       "contain whitespace or control characters",
       ErrorCode::invalid_argument, false, nullopt},
  };
  for (const auto& c : cases) {
    // The message, code, retryable flag and hint are all read from the one structured value.
    StructuredError s = c.error.to_structured();
    EXPECT_EQ(s.message, c.text);
    EXPECT_EQ(s.code, c.code) << c.text;
    EXPECT_EQ(s.retryable, c.retryable) << c.text;
    EXPECT_EQ(s.hint, c.hint) << c.text;
  }
}

// Two validators: the SSH alias rejects empty input, a leading '-', any whitespace including the
// no-break space, and control characters such as DEL; the target alias also rejects '/' and
// anything longer than 96 bytes (96 passes, 97 fails). '@' and '.' pass both.
TEST(AliasChecks, Table) {
  struct Case {
    string alias;
    bool ssh_ok, target_ok;
  } cases[] = {
      {"web", true, true},
      {"", false, false},
      {"-oProxyCommand=x", false, false},
      {"a b", false, false},
      {"a\tb", false, false},
      {"a\xc2\xa0"
       "b",
       false, false},  // no-break space
      {"a\x7f", false, false},
      {"a/b", true, false},
      {string(97, 'a'), true, false},
      {string(96, 'a'), true, true},
      {"user@host.example", true, true},
  };
  for (const auto& c : cases) {
    // Each case checks both validators on the same alias.
    EXPECT_EQ(transport::validate_ssh_alias(c.alias).has_value(), c.ssh_ok) << c.alias;
    EXPECT_EQ(transport::validate_target_alias(c.alias).has_value(), c.target_ok) << c.alias;
  }
}

// Of all lines in a stage reply, the last valid WEXL_STAGE line is used; other text and a trailing
// CR are ignored.
TEST(StageReply, LastValidLineWins) {
  auto reply =
      tmux::parse_stage_response("box", "hello there\n\nWEXL_STAGE=TMUX:/tmp/wexl-att.Ab12Cd\r\n");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply, (tmux::StageReply{tmux::StageKind::Tmux, "/tmp/wexl-att.Ab12Cd"}));

  // Two valid lines: the later DIRECT one wins over the earlier TMUX one.
  auto two = tmux::parse_stage_response(
      "box", "WEXL_STAGE=TMUX:/tmp/wexl-att.one\nWEXL_STAGE=DIRECT:/tmp/wexl-direct.two\nbye");
  EXPECT_EQ(two.value(), (tmux::StageReply{tmux::StageKind::Direct, "/tmp/wexl-direct.two"}));

  // The later line's path holds ';', so it is refused and the earlier valid line stands.
  auto later_bad = tmux::parse_stage_response(
      "box", "WEXL_STAGE=TMUX:/tmp/wexl-att.one\nWEXL_STAGE=TMUX:/tmp/wexl-att.b;d\n");
  EXPECT_EQ(later_bad.value().path, "/tmp/wexl-att.one");
}

TEST(StageReply, RefusedLines) {
  // A line is refused when its kind and path prefix disagree, when the suffix is empty, longer
  // than 64 characters or holds '/', a quote or other punctuation, or when the line has leading or
  // trailing text; an empty reply is refused too.
  for (string output : std::vector<string>{
           "WEXL_STAGE=TMUX:/tmp/wexl-direct.abc\n",
           "WEXL_STAGE=DIRECT:/tmp/wexl-att.abc\n",
           "WEXL_STAGE=DIRECT:/tmp/wexl-direct.\n",
           "WEXL_STAGE=DIRECT:/tmp/wexl-direct." + string(65, 'a') + "\n",
           "WEXL_STAGE=TMUX:/tmp/wexl-att.a/b\n",
           " WEXL_STAGE=TMUX:/tmp/wexl-att.abc\n",
           "WEXL_STAGE=TMUX:/tmp/wexl-att.abc trailing\n",
           "WEXL_STAGE=TMUX:/tmp/wexl-att.a'b\n",
           "",
       }) {
    auto reply = tmux::parse_stage_response("box", output);
    ASSERT_FALSE(reply.has_value()) << output;
    // Every refusal gives the same message, reported with no exit code.
    EXPECT_EQ(reply.error().message(),
              "remote command on 'box' failed (exit None): target did not emit a valid "
              "WEXL_STAGE path");
  }
  // A suffix of exactly 64 characters is accepted, even with no newline after it.
  EXPECT_TRUE(
      tmux::parse_stage_response("b", "WEXL_STAGE=DIRECT:/tmp/wexl-direct." + string(64, 'a'))
          .has_value());
}

using Entries = std::vector<DirEntryInfo>;

TEST(ListingReply, RecordsKindsAndOrder) {
  using namespace std::string_literals;
  // The stream is the marker, the resolved directory, then "KIND<TAB>name" records, each ended by
  // NUL. F is a file, D a directory, DG a directory that is a repository; the entries come back
  // directories first.
  auto listing = fs::parse_listing_output(
      "box", "~", "WEXL_LS_START\0/home/u\0F\tb.txt\0D\tAlpha\0DG\tbeta\0"s);
  ASSERT_TRUE(listing) << listing.error().message();
  EXPECT_EQ(listing->first, "/home/u");
  EXPECT_EQ(listing->second, (Entries{{"Alpha", "/home/u/Alpha", true, false},
                                      {"beta", "/home/u/beta", true, true},
                                      {"b.txt", "/home/u/b.txt", false, false}}));
}

TEST(ListingReply, EdgeCases) {
  using namespace std::string_literals;
  // Each case gives raw output and the expected directory and entries, all parsed against the
  // requested directory "/requested".
  struct Case {
    string output;
    string dir;
    Entries entries;
  } cases[] = {
      {"WEXL_LS_START\0/\0F\tetc\0"s, "/", {{"etc", "/etc", false, false}}},
      {"WEXL_LS_START\0/srv/\0D\tx\0"s, "/srv/", {{"x", "/srv/x", true, false}}},
      // A login greeting before the marker is passed over.
      {"greeting\nWEXL_LS_START\0/d\0X\tname\0D\ta/b\0notab\0F\t\0F\tlast"s,
       "/d",
       {{"last", "/d/last", false, false}, {"name", "/d/name", false, false}}},
      {"WEXL_LS_START\0/empty\0"s, "/empty", {}},
      // Without the marker, a reply in the listing's own form is still read.
      {"/nomarker\0F\tf\0"s, "/nomarker", {{"f", "/nomarker/f", false, false}}},
      {"/nomarker\0D\ta\0F\tb"s,
       "/nomarker",
       {{"a", "/nomarker/a", true, false}, {"b", "/nomarker/b", false, false}}},
      {"/bare\0"s, "/bare", {}},
      {"WEXL_LS_START\0\0F\ta\tb\0"s, "/requested", {{"a\tb", "/requested/a\tb", false, false}}},
  };
  for (const auto& c : cases) {
    // A trailing slash stays in the reported directory but paths are joined without doubling it
    // ("/srv/" gives "/srv/x"). An unknown kind counts as a file, records with a slash in the
    // name, no TAB or an empty name are dropped, and an unterminated last record is kept. An empty
    // directory field falls back to the requested path, and a name keeps everything after its
    // first TAB.
    auto listing = fs::parse_listing_output("box", "/requested", c.output);
    ASSERT_TRUE(listing) << c.dir << ": " << listing.error().message();
    EXPECT_EQ(listing->first, c.dir);
    EXPECT_EQ(listing->second, c.entries) << c.dir;
  }
}

TEST(ListingReply, AReplyThatIsNoListingIsAnErrorQuotingItsStart) {
  using namespace std::string_literals;
  // The listing script itself is used as a reply, as a shell that echoes its input back would
  // give.
  const string script = fs::listing_script("/tmp");
  const string prefix =
      "remote command on 'box' failed (exit None): the target's command did not run the "
      "directory listing; it printed ";
  struct Case {
    const char* label;
    string output;
    string printed;
  } cases[] = {
      {"the script echoed back", script, "\"" + script.substr(0, 80) + "…\""},
      {"a plain word", "hello\n", "\"hello\""},
      {"an empty reply", "", "nothing"},
      {"only blanks", " \n\n", "nothing"},
      {"controls escaped", "\x1b]0;x\x07\tok\r\nbye\0"s,
       "\"\\u{1b}]0;x\\u{7}\\tok\\r\\nbye\\u{0}\""},
      {"80 characters are quoted whole", string(79, 'x') + "\xc3\xa9",
       "\"" + string(79, 'x') + "\xc3\xa9\""},
      {"a cut after 80 characters", string(80, '\xe2') + "z",
       "\"" +
           [] {
             // Each lone 0xE2 byte is shown as one replacement character; 80 of them fill the
             // limit, so the trailing "z" is cut.
             string s;
             for (int i = 0; i < 80; ++i) s += "\uFFFD";
             return s;
           }() +
           "…\""},
      {"a relative directory", "tmp\0F\tf\0"s, "\"tmp\\u{0}F\\tf\\u{0}\""},
      {"a directory not ended", "/tmp", "\"/tmp\""},
      {"a record without a TAB", "/tmp\0junk\0"s, "\"/tmp\\u{0}junk\\u{0}\""},
  };
  for (const auto& c : cases) {
    auto listing = fs::parse_listing_output("box", "/tmp", c.output);
    ASSERT_FALSE(listing) << c.label;
    EXPECT_EQ(listing.error().message(), prefix + c.printed) << c.label;
    // These replies are I/O errors, not argument errors.
    EXPECT_EQ(listing.error().to_structured().code, ErrorCode::io) << c.label;
  }
}

TEST(ListingReply, SortIsDirectoriesFirstThenCaseless) {
  // Sorting puts directories first, then orders names without regard to case; here the names with
  // non-ASCII first letters end up after the ASCII ones.
  Entries entries{{"zeta", "", true, false},    {"b", "", false, false},
                  {"Beta", "", true, false},    {"alpha", "", true, false},
                  {"A", "", false, false},      {"ÉCOLE", "", false, false},
                  {"école2", "", false, false}, {"a", "", false, false}};
  fs::sort_entries(entries);
  std::vector<string> names;
  for (auto& e : entries) names.push_back(e.name);
  EXPECT_EQ(names,
            (std::vector<string>{"alpha", "Beta", "zeta", "A", "a", "b", "ÉCOLE", "école2"}));
}

TEST(ScrubVars, EnvironmentOrderThenFixedNames) {
  // Clear any inherited agent variables so the order below is the only one.
  std::vector<std::unique_ptr<testing::ScopedEnv>> cleared;
  // Unsets every name the function reports now, so only the two variables set below decide the
  // variable part of the result.
  for (const auto& name : tmux::collect_agent_scrub_vars()) {
    cleared.push_back(std::make_unique<testing::ScopedEnv>(name, std::nullopt));
  }
  testing::ScopedEnv aws("AWS_WEXL_TEST", "1");
  testing::ScopedEnv claude("CLAUDECODE", "1");
  // The two set variables come first, then the fixed names, which appear whether or not they are
  // set.
  auto names = tmux::collect_agent_scrub_vars();
  EXPECT_EQ(names, (std::vector<string>{"AWS_WEXL_TEST", "CLAUDECODE", "CLAUDE_CONFIG_DIR",
                                        "ANTHROPIC_API_KEY", "OPENAI_API_KEY", "CODEX_HOME"}));
}

}  // namespace
}  // namespace wexl::ssh
