// Local sessions end to end: the real `wexl` binary starts the real daemon, which launches
// stand-in agent programs (small shell scripts named claude, codex and agy, first on the search
// path) and login shells on real pseudo-terminals.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "client/client.h"
#include "daemon/store/paths.h"
#include "support/daemon_home.h"
#include "support/process_util.h"
#include "support/wexl_run.h"

namespace wexl::testing {
namespace {

using namespace std::chrono_literals;

// Records its program, arguments, directory and environment, then answers every line it reads
// with "got:<line>" until it reads "quit".
constexpr const char* kStandIn = R"(#!/bin/sh
out="$STANDIN_OUT/$WEXL_SESSION_ID"
{ echo "program=$0"; pwd | sed 's/^/pwd=/'; for a in "$@"; do echo "arg=$a"; done
  env | sort | sed 's/^/env:/'; } > "$out.tmp" && mv "$out.tmp" "$out"
echo ready
while IFS= read -r line; do
  case "$line" in quit) exit 7;; esac
  echo "got:$line"
done
)";

std::string first_id(const std::string& json) {
  std::smatch m;
  if (!std::regex_search(json, m, std::regex("\"id\": \"(ses_[A-Za-z0-9_-]+)\""))) return "";
  return m[1];
}

std::string member(const std::string& json, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(json, m, std::regex("\"" + name + "\": \"([^\"]*)\""))) return "";
  return m[1];
}

class LocalSessions : public ::testing::Test {
 protected:
  LocalSessions() {
    for (auto dir : {bin(), out(), work(), user_home()}) std::filesystem::create_directories(dir);
    for (const char* name : {"claude", "codex", "agy"}) {
      std::ofstream(bin() / name) << kStandIn;
      std::filesystem::permissions(bin() / name, std::filesystem::perms::owner_all);
    }
  }
  ~LocalSessions() override {
    if (auto pid = home_.pid_from_lock()) home_.adopt(*pid);
  }

  std::filesystem::path bin() const { return home_.root() / "bin"; }
  std::filesystem::path out() const { return home_.root() / "out"; }
  std::filesystem::path work() const { return home_.root() / "work"; }
  std::filesystem::path user_home() const { return home_.root() / "user"; }

  WexlRun wexl(const std::vector<std::string>& args, const std::string& stdin_text = "") {
    return run_wexl(args,
                    {{"WEXL_HOME", home_.root().string()},
                     {"HOME", user_home().string()},
                     {"PATH", bin().string() + ":/usr/bin:/bin"},
                     {"SHELL", "/bin/sh"},
                     {"STANDIN_OUT", out().string()},
                     {"CLAUDE_LEAK", "scrubbed-for-agents"},
                     {"WEXL_LOG", std::nullopt},
                     {"WEXL_SESSION_ID", std::nullopt},
                     {"NO_COLOR", "1"}},
                    stdin_text);
  }

  // Launches and answers the new session's JSON.
  std::string launch(std::vector<std::string> args) {
    args.insert(args.begin(), "--json");
    auto run = wexl(args);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    return run.out;
  }

  // What a stand-in recorded: program, pwd, args and env lines.
  std::map<std::string, std::vector<std::string>> recorded(const std::string& id) {
    std::map<std::string, std::vector<std::string>> lines;
    auto path = out() / id;
    if (!eventually([&] { return std::filesystem::exists(path); })) return lines;
    std::istringstream text(read_file(path));
    for (std::string line; std::getline(text, line);) {
      auto sep = line.find_first_of("=:");
      lines[line.substr(0, sep)].push_back(line.substr(sep + 1));
    }
    return lines;
  }

  bool output_has(const std::string& id, const std::string& text) {
    return eventually([&] { return wexl({"read", id}).out.find(text) != std::string::npos; });
  }

  // Runs `sh -c script` in `dir` with the environment of wexl(), `wexl` first on the path as
  // the executable under test; answers what it printed, or nothing when it did not end in time.
  std::optional<std::string> shell_in(const std::filesystem::path& dir, const std::string& script) {
    auto wexl_dir = std::filesystem::path(wexl_binary()).parent_path();
    auto r = run_process(
        {"/usr/bin/env", "-C", dir.string(), "-u", "WEXL_LOG", "-u", "WEXL_SESSION_ID",
         "WEXL_HOME=" + home_.root().string(), "HOME=" + user_home().string(),
         "PATH=" + wexl_dir.string() + ":" + bin().string() + ":/usr/bin:/bin", "SHELL=/bin/sh",
         "STANDIN_OUT=" + out().string(), "NO_COLOR=1", "sh", "-c", script},
        180000);
    if (r.status == -1) return std::nullopt;
    EXPECT_TRUE(r.exited_zero()) << script << ": " << r.output;
    return r.output;
  }

  DaemonHome home_;
};

// Where each open descriptor of `pid` points.
std::vector<std::string> descriptor_targets(pid_t pid) {
  std::vector<std::string> targets;
  std::error_code error;
  auto dir = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    std::error_code unreadable;
    auto target = std::filesystem::read_symlink(entry.path(), unreadable);
    targets.push_back(entry.path().filename().string() + " -> " + target.string());
  }
  return targets;
}

// The processes whose parent is `pid`.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code error;
  auto dir = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(dir, error)) {
    std::ifstream in(task.path() / "children");
    for (pid_t child; in >> child;) children.push_back(child);
  }
  return children;
}

bool has_env(const std::vector<std::string>& env, const std::string& entry) {
  return std::ranges::find(env, entry) != env.end();
}
bool has_env_name(const std::vector<std::string>& env, const std::string& name) {
  return std::ranges::any_of(env, [&](const auto& e) { return e.starts_with(name + "="); });
}

TEST_F(LocalSessions, AgentsGetTheirProgramPromptDirectoryAndEnvironment) {
  std::string parent = first_id(launch({"term", "new", "--cwd", work().string()}));
  ASSERT_FALSE(parent.empty());
  std::string json = launch({"agent", "new", "--cwd", work().string(), "--model-account",
                             "claude:default", "--prompt=-p fix it", "--parent", parent});
  std::string id = first_id(json);
  ASSERT_FALSE(id.empty()) << json;
  EXPECT_EQ(member(json, "title"), "Claude");
  EXPECT_EQ(member(json, "model_account_alias"), "claude:default");
  EXPECT_EQ(member(json, "agent_cli"), "claude");

  auto rec = recorded(id);
  ASSERT_FALSE(rec.empty());
  EXPECT_EQ(rec["program"], std::vector<std::string>{(bin() / "claude").string()});
  EXPECT_EQ(rec["arg"], (std::vector<std::string>{"--", "-p fix it"}));
  EXPECT_EQ(rec["pwd"], std::vector<std::string>{work().string()});
  const auto& env = rec["env"];
  EXPECT_TRUE(has_env(env, "WEXL_SESSION_ID=" + id));
  EXPECT_TRUE(has_env(env, "WEXL_PROJECT_CWD=" + work().string()));
  EXPECT_TRUE(has_env(env, "WEXL_HOME=" + home_.root().string()));
  EXPECT_TRUE(has_env(env, "WEXL_PARENT_SESSION_ID=" + parent));
  EXPECT_TRUE(has_env(env, "TERM=xterm-256color"));
  EXPECT_TRUE(has_env(env, "COLORTERM=truecolor"));
  EXPECT_TRUE(has_env_name(env, "WEXL_SWARM_HINT"));
  EXPECT_FALSE(has_env_name(env, "CLAUDE_LEAK"));  // agent variables of the daemon are removed
  EXPECT_TRUE(std::ranges::any_of(
      env, [&](const auto& e) { return e.starts_with("PATH=" + bin().string() + ":"); }));

  // Numbered per directory; other programs have their own names.
  EXPECT_EQ(member(launch({"agent", "new", "--cwd", work().string(), "--model-account",
                           "claude:default"}),
                   "title"),
            "Claude 2");
  std::string codex =
      launch({"agent", "new", "--cwd", work().string(), "--model-account", "codex:default"});
  EXPECT_EQ(member(codex, "title"), "Codex");
  EXPECT_TRUE(recorded(first_id(codex))["arg"].empty());  // no prompt, no arguments
  EXPECT_EQ(
      member(launch({"agent", "new", "--cwd", work().string(), "--model-account", "agy:default"}),
             "title"),
      "Antigravity");
}

TEST_F(LocalSessions, SharedVariablesAndProfileDirectories) {
  // A stored value (not in the daemon's own environment, which every child inherits).
  auto share = wexl({"env", "set", "WEXL_SECRET_DEMO", "--scope", "agents"}, "secret-value");
  auto account =
      wexl({"account", "add", "--kind", "model", "--provider", "claude", "--alias", "claude:work"});
  ASSERT_EQ(share.exit_code, 0) << share.err;
  ASSERT_EQ(account.exit_code, 0) << account.err;

  std::string agent = first_id(
      launch({"agent", "new", "--cwd", work().string(), "--model-account", "claude:work"}));
  auto rec = recorded(agent);
  EXPECT_TRUE(has_env(rec["env"], "WEXL_SECRET_DEMO=secret-value"));
  auto profile = home_.root() / "profiles" / "claude" / "work";
  EXPECT_TRUE(has_env(rec["env"], "CLAUDE_CONFIG_DIR=" + profile.string()));
  EXPECT_EQ(std::filesystem::status(profile).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  // A terminal is no agent: the agents-only variable does not reach it.
  std::string shell = first_id(launch({"term", "new", "--cwd", work().string()}));
  ASSERT_EQ(
      wexl({"session", "write", shell, "echo \"demo=[$WEXL_SECRET_DEMO]\"", "--enter"}).exit_code,
      0);
  EXPECT_TRUE(output_has(shell, "demo=[]"));
}

TEST_F(LocalSessions, WriteReadAttachResizeEventsDetachAndClose) {
  std::string id = first_id(
      launch({"agent", "new", "--cwd", work().string(), "--model-account", "claude:default"}));
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(output_has(id, "ready"));

  auto wrote = wexl({"session", "write", id, "hello", "--enter"});
  EXPECT_EQ(wrote.exit_code, 0) << wrote.err;
  EXPECT_EQ(wrote.out, "wrote 6 bytes to " + id + "\n");
  EXPECT_TRUE(output_has(id, "got:hello"));

  // 150000 bytes from standard input, in three chunks, all delivered in order.
  std::string lines;
  for (int i = 0; lines.size() < 150000; ++i) lines += "line-" + std::to_string(i) + "\n";
  lines.resize(150000 - 4);
  lines += "end\n";
  auto json_write = wexl({"--json", "session", "write", id}, lines);
  EXPECT_EQ(json_write.exit_code, 0) << json_write.err;
  EXPECT_EQ(json_write.out,
            "{\n  \"schema_version\": 1,\n  \"ok\": true,\n  \"data\": {\n"
            "    \"session_id\": \"" +
                id +
                "\",\n"
                "    \"bytes_written\": 150000\n  },\n  \"error\": null\n}\n");
  EXPECT_TRUE(output_has(id, "got:end"));

  auto tail = wexl({"read", id, "--tail", "7"});
  EXPECT_EQ(tail.exit_code, 0);
  EXPECT_EQ(tail.out.size(), 7u);

  auto nothing = wexl({"session", "write", id});
  EXPECT_EQ(nothing.exit_code, 1);
  EXPECT_EQ(nothing.err,
            "error: [InvalidArgument] nothing to write: pass TEXT, pipe stdin, or use --enter\n");

  EXPECT_EQ(wexl({"session", "resize", id, "--cols", "100", "--rows", "30"}).exit_code, 0);
  auto attach = wexl({"session", "attach", id});
  EXPECT_EQ(attach.exit_code, 0) << attach.err;
  EXPECT_NE(attach.out.find("got:end"), std::string::npos);

  // Attention: set by `event`, cleared by input and by reading with --ack.
  auto marked = wexl({"--json", "event", id, "needs-input"});
  EXPECT_EQ(marked.exit_code, 0) << marked.err;
  EXPECT_EQ(member(marked.out, "attention"), "needs_input");
  EXPECT_EQ(wexl({"session", "write", id, "x", "--enter"}).exit_code, 0);
  EXPECT_TRUE(eventually([&] {
    return member(wexl({"--json", "session", "show", id}).out, "attention") == "idle";
  }));
  EXPECT_EQ(member(wexl({"--json", "event", id, "turn-done"}).out, "attention"), "unread_result");
  EXPECT_EQ(member(wexl({"--json", "read", id}).out, "attention"), "unread_result");
  EXPECT_EQ(member(wexl({"--json", "read", id, "--ack"}).out, "attention"), "idle");

  // Detaching a local session leaves it running; closing ends it.
  EXPECT_EQ(wexl({"session", "detach", id}).exit_code, 0);
  EXPECT_EQ(wexl({"session", "write", id, "again", "--enter"}).exit_code, 0);
  EXPECT_TRUE(output_has(id, "got:again"));
  auto closed = wexl({"--json", "session", "close", id});
  EXPECT_EQ(closed.exit_code, 0) << closed.err;
  EXPECT_EQ(member(closed.out, "type"), "deleted");
  EXPECT_EQ(wexl({"session", "ls"}).out.find(id), std::string::npos);
  auto gone = wexl({"session", "write", id, "late"});
  EXPECT_EQ(gone.exit_code, 1);
  EXPECT_EQ(gone.err, "error: [NotFound] session '" + id + "' not found\n");
}

TEST_F(LocalSessions, AnAgentThatEndsIsRecordedWithItsCode) {
  std::string id = first_id(
      launch({"agent", "new", "--cwd", work().string(), "--model-account", "claude:default"}));
  ASSERT_TRUE(output_has(id, "ready"));
  EXPECT_EQ(wexl({"session", "write", id, "quit", "--enter"}).exit_code, 0);
  EXPECT_TRUE(eventually([&] {
    return wexl({"--json", "session", "show", id}).out.find("\"code\": 7") != std::string::npos;
  }));
}

TEST_F(LocalSessions, OneSessionPerIdempotencyKey) {
  std::vector<std::string> args{
      "--json", "term", "new", "--cwd", work().string(), "--idempotency-key", "launch-1"};
  auto first = wexl(args);
  auto second = wexl(args);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(second.out, first.out);

  // Launched at the same time with one key: one session; the others get it or in_progress.
  std::vector<std::string> racing{
      "--json", "term", "new", "--cwd", work().string(), "--idempotency-key", "launch-2"};
  std::vector<std::future<WexlRun>> runs;
  for (int i = 0; i < 4; ++i)
    runs.push_back(std::async(std::launch::async, [&] { return wexl(racing); }));
  std::set<std::string> ids;
  for (auto& run : runs) {
    WexlRun r = run.get();
    if (r.exit_code == 0) {
      ids.insert(first_id(r.out));
    } else {
      EXPECT_NE(r.out.find("\"code\": \"in_progress\""), std::string::npos) << r.out << r.err;
    }
  }
  EXPECT_EQ(ids.size(), 1u);
  auto listed = wexl({"--json", "session", "ls"}).out;
  size_t count = 0;
  for (size_t at = listed.find("\"id\": \"ses_"); at != std::string::npos;
       at = listed.find("\"id\": \"ses_", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 2u);

  auto conflict = wexl({"term", "new", "--cwd", "/tmp", "--idempotency-key", "launch-1"});
  EXPECT_EQ(conflict.exit_code, 1);
  EXPECT_NE(conflict.err.find("[IdempotencyConflict]"), std::string::npos) << conflict.err;
}

TEST_F(LocalSessions, PaneCommandsWithAndWithoutAWindow) {
  std::string id = first_id(launch({"term", "new", "--cwd", work().string()}));
  for (std::vector<std::string> args :
       {std::vector<std::string>{"pane", "focus", id}, {"pane", "split"}, {"pane", "settings"}}) {
    auto run = wexl(args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err,
              "error: [UiNotRunning] Qt desktop window is not running (hint: Start the desktop "
              "app with `wexl` first.)\n")
        << args[1];
  }

  auto paths = WexlPaths::from_root(home_.root());
  auto client = DaemonClient::connect_only(paths);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->set_rpc_timeout(5000ms));
  auto stream = DaemonClient::subscribe(*std::move(client), true, 0);
  ASSERT_TRUE(stream) << stream.error().message;
  auto& events = stream->second;

  auto focus = wexl({"pane", "focus", id});
  EXPECT_EQ(focus.exit_code, 0) << focus.err;
  std::optional<EventFrame> frame;
  do {
    frame = events.next_event();
  } while (frame && !std::holds_alternative<daemon_event::FocusSession>(frame->payload));
  ASSERT_TRUE(frame);
  EXPECT_EQ(std::get<daemon_event::FocusSession>(frame->payload).session_id.str(), id);

  EXPECT_EQ(wexl({"pane", "split", "--direction", "down"}).exit_code, 0);
  frame = events.next_event();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->payload,
            DaemonEvent(daemon_event::SplitPane{std::nullopt, SplitDirection::down, true}));
  EXPECT_EQ(wexl({"pane", "settings", "--close"}).exit_code, 0);
  frame = events.next_event();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->payload, DaemonEvent(daemon_event::OpenSettings{false, std::nullopt}));
}

}  // namespace
}  // namespace wexl::testing

namespace wexl::testing {
namespace {

TEST_F(LocalSessions, TheDaemonAndItsSessionsKeepOnlyWhatTheyOpened) {
  // The starting command holds a pipe to `cat` on descriptor 7 and a marked file on 8; a daemon
  // that kept either would keep the pipeline (and anything reading it) waiting for its life.
  auto marker = home_.root() / "inherited-marker";
  std::ofstream(marker) << "x";
  auto ended =
      shell_in(work(), "( wexl host ls 7>&1 8<'" + marker.string() + "' >/dev/null ) | cat");
  ASSERT_TRUE(ended) << "the pipeline did not end: the daemon holds its write end";

  auto daemon = home_.pid_from_lock();
  ASSERT_TRUE(daemon);
  std::string id = first_id(launch({"term", "new", "--cwd", work().string()}));
  ASSERT_FALSE(id.empty());
  // A prompt means the shell runs (no longer a fork of the daemon) and has set its terminal up.
  ASSERT_TRUE(eventually([&] { return !wexl({"read", id}).out.empty(); }));

  for (const auto& target : descriptor_targets(*daemon)) {
    EXPECT_EQ(target.find(marker.string()), std::string::npos) << target;
  }
  std::vector<pid_t> shells;
  ASSERT_TRUE(eventually([&] { return !(shells = children_of(*daemon)).empty(); }));
  for (pid_t shell : shells) {
    auto targets = descriptor_targets(shell);
    ASSERT_FALSE(targets.empty());
    // Standard streams and the shell's own copies, all on its terminal: nothing of the daemon's.
    for (const auto& target : targets) {
      bool terminal = target.find("-> /dev/pts/") != std::string::npos ||
                      target.ends_with("-> /dev/tty");  // the shell's own job-control copy
      EXPECT_TRUE(terminal) << target;
    }
  }
}

TEST_F(LocalSessions, RelativeLocalPathsAreTheCommandsOwn) {
  auto sub = work() / "sub";
  std::filesystem::create_directories(sub);
  std::ofstream(sub / "only-here.txt") << "x";
  // Started here, with a limit that holds on a loaded machine; the commands below find it.
  ASSERT_TRUE(home_.start_daemon(
      wexl_binary(),
      {.env = {"PATH=" + bin().string() + ":/usr/bin:/bin", "HOME=" + user_home().string(),
               "SHELL=/bin/sh", "STANDIN_OUT=" + out().string(), "NO_COLOR=1"}}));

  // fs ls . lists the command's directory, not the daemon's "/".
  auto listed = shell_in(sub, "wexl --json fs ls .");
  ASSERT_TRUE(listed);
  EXPECT_NE(listed->find("only-here.txt"), std::string::npos) << *listed;

  auto term = shell_in(work(), "wexl --json term new --cwd sub");
  ASSERT_TRUE(term);
  std::string shell_id = first_id(*term);
  ASSERT_FALSE(shell_id.empty()) << *term;
  EXPECT_EQ(member(*term, "cwd"), sub.string());

  auto agent = shell_in(sub, "wexl --json agent new --cwd ../sub/. --model-account claude:default");
  ASSERT_TRUE(agent);
  std::string agent_id = first_id(*agent);
  ASSERT_FALSE(agent_id.empty()) << *agent;
  EXPECT_EQ(member(*agent, "cwd"), sub.string());
  EXPECT_EQ(recorded(agent_id)["pwd"], std::vector<std::string>{sub.string()});

  auto folder = shell_in(work(), "wexl --json folder new --name here --cwd ./sub");
  ASSERT_TRUE(folder);
  EXPECT_EQ(member(*folder, "cwd"), sub.string()) << *folder;

  // "~/…" is not relative to the command's directory: it reaches the daemon as typed.
  auto home_term = shell_in(work(), "wexl --json term new --cwd '~/proj' || true");
  ASSERT_TRUE(home_term);
  EXPECT_EQ(home_term->find(work().string() + "/~"), std::string::npos) << *home_term;
}

// Titles that read alike unless their invisible characters are shown: the listing for people
// shows each such character as an escape, keeps the joiner an emoji sequence needs, and
// --json keeps every title exactly.
TEST_F(LocalSessions, TheListingShowsInvisibleCharactersOfTitles) {
  struct Case {
    std::string title, shown;
  } cases[] = {
      {"snap6", "snap6"},
      {"sn\u200Bap6", "sn\\u{200b}ap6"},
      {"\uFEFFsnap6\u00AD", "\\u{feff}snap6\\u{ad}"},
      {"sn\u200Dap6\u2060", "sn\\u{200d}ap6\\u{2060}"},
      {"\U0001F469\u200D\U0001F4BB snap6", "\U0001F469\u200D\U0001F4BB snap6"},
      // The combining grapheme joiner, a Hangul filler, a selector after a plain letter.
      {"de\u034Fploy", "de\\u{34f}ploy"},
      {"deploy\u3164", "deploy\\u{3164}"},
      {"snap\uFE0F6", "snap\\u{fe0f}6"},
      {"\u2764\uFE0F snap6", "\u2764\uFE0F snap6"},
  };
  std::vector<std::string> ids;
  for (const Case& c : cases) {
    ids.push_back(first_id(launch({"term", "new", "--cwd", work().string(), "--title", c.title})));
    ASSERT_FALSE(ids.back().empty()) << c.shown;
  }
  auto listing = wexl({"session", "ls"});
  EXPECT_EQ(listing.exit_code, 0) << listing.err;
  auto exact = wexl({"--json", "session", "ls"});
  EXPECT_EQ(exact.exit_code, 0) << exact.err;
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(cases[i].shown);
    EXPECT_NE(listing.out.find(ids[i] + "\t" + cases[i].shown + "\t"), std::string::npos)
        << listing.out;
    EXPECT_NE(exact.out.find("\"title\": \"" + cases[i].title + "\""), std::string::npos)
        << exact.out;
    auto shown = wexl({"session", "show", ids[i]});
    EXPECT_EQ(shown.exit_code, 0) << shown.err;
    EXPECT_NE(shown.out.find(ids[i] + "\t" + cases[i].shown + "\t"), std::string::npos)
        << shown.out;
  }
  // Of the characters that draw nothing alone only the emoji's joiner and the heart's selector
  // reach the terminal.
  for (const char* raw : {"\u200B", "\uFEFF", "\u00AD", "\u2060", "\u034F", "\u3164"}) {
    EXPECT_EQ(listing.out.find(raw), std::string::npos) << listing.out;
  }
  EXPECT_EQ(listing.out.find("\u200D"), listing.out.find("\U0001F469\u200D") + 4);
  EXPECT_EQ(listing.out.find("\uFE0F"), listing.out.find("\u2764\uFE0F") + 3);
}

}  // namespace
}  // namespace wexl::testing
