// Reading an inbox acknowledges exactly what the command printed, end to end with the real
// `wexl` binary and daemon and a stand-in socket between them that counts the requests: output
// that fails (a reader that leaves after one line, a full disk, a closed standard output) leaves
// every message unread, in one page or many; a printed inbox of 2,000 messages is acknowledged by
// one request, and a message that arrives meanwhile stays unread; a daemon that does not know
// the list of ids is asked message by message. And every role started with its standard
// descriptors closed holds them on /dev/null, so a command sends nothing but its requests.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "proto/json_codec.h"
#include "support/full_mailbox.h"
#include "support/process_util.h"
#include "support/temp_dir.h"
#include "tests/cli/daemon_cli_fixture.h"
#include "tests/cli/request_relay.h"

namespace wexl::testing {
namespace {

// Every session's login shell: it stays up reading its input.
constexpr const char* kQuietShell = "#!/bin/sh\nexec cat > /dev/null\n";

class InboxAck : public DaemonCli {
 protected:
  InboxAck() {
    std::filesystem::create_directories(home_.root() / "bin");
    std::ofstream(shell()) << kQuietShell;
    std::filesystem::permissions(shell(), std::filesystem::perms::owner_all);
    DaemonOptions options;
    options.env = {"SHELL=" + shell().string(), "HOME=" + user_home().string(), "PATH=" + path_};
    EXPECT_TRUE(home_.start_daemon(wexl_binary(), options)) << "the daemon did not start";
  }

  std::filesystem::path shell() const { return home_.root() / "bin" / "quiet-shell"; }
  std::filesystem::path relay_socket() const { return relay_home_.path() / "reviv.sock"; }

  std::string launch(const std::string& title) {
    auto session = answer<response_data::Session>(
        {"term", "new", "--title", title, "--cwd", user_home().string()});
    return session.value.id.str();
  }

  // Sends `count` messages to `session`, the i-th with body(i); their ids in the order sent.
  template <class Body>
  std::vector<std::string> fill(const std::string& session, int count, Body body) {
    auto client = DaemonClient::connect_only(WexlPaths::from_root(home_.root()));
    EXPECT_TRUE(client);
    std::vector<std::string> ids;
    for (int i = 0; client && i < count; ++i) {
      auto stored = client->call(request::MailSend{std::nullopt, session, body(i), false});
      EXPECT_TRUE(stored);
      if (stored) ids.push_back(std::get<response_data::Messages>(*stored).value.at(0).id.str());
    }
    return ids;
  }

  int64_t unread(const std::string& session) {
    return count("SELECT count(*) FROM messages WHERE to_session_id = ?1 AND acked_at_ms IS NULL",
                 {session});
  }

  // Runs `script` with sh, where "$W" is the binary under test pointed at the relay's home and
  // "$D" a scratch directory.
  void in_shell(const std::string& script, const std::filesystem::path& scratch) {
    std::string whole = "export WEXL_HOME='" + relay_home_.path().string() + "' HOME='" +
                        user_home().string() + "' PATH='" + path_ +
                        "' NO_COLOR=1; unset WEXL_SESSION_ID WEXL_LOG; W='" + wexl_binary() +
                        "'; D='" + scratch.string() + "'; " + script;
    auto done = run_process({"sh", "-c", whole}, 120000);
    EXPECT_TRUE(done.exited_zero()) << done.output;
  }

  TempDir relay_home_;
};

// A command whose printing fails acknowledges nothing, whether the inbox takes one page or
// many; the next reading that prints whole acknowledges it all.
TEST_F(InboxAck, PrintingThatFailsLeavesEveryMessageUnread) {
  struct Size {
    const char* name;
    int count;
    std::string (*body)(int);
  };
  // Sixteen plain bodies of 16,000 bytes fit one reply, and their lines overfill a pipe that a
  // reader has stopped reading; sixty control-heavy ones take several replies.
  const Size sizes[] = {{"one page", 16, plain_body}, {"many pages", 60, control_body}};
  struct Output {
    const char* name;
    const char* script;  // `ARGS` stands for the command's arguments
    const char* error;   // what the command says on its standard error
  };
  const Output outputs[] = {
      {"a reader that leaves after one line",
       R"({ "$W" ARGS 2>"$D/err"; echo $? >"$D/status"; } | head -n 1 >"$D/out")",
       "error: [Io] Broken pipe\n"},
      {"a full disk", R"("$W" ARGS >/dev/full 2>"$D/err"; echo $? >"$D/status")",
       "error: [Io] No space left on device\n"},
      {"a closed standard output", R"("$W" ARGS >&- 2>"$D/err"; echo $? >"$D/status")",
       "error: [Io] Bad file descriptor\n"},
      // The error envelope cannot be written either: standard error is where it is told.
      {"JSON to a full disk", R"("$W" --json ARGS >/dev/full 2>"$D/err"; echo $? >"$D/status")",
       "error: the JSON output could not be written (No space left on device): [Io] No space left "
       "on device\n"},
  };
  for (const auto& size : sizes) {
    std::string session = launch(size.name);
    std::vector<std::string> ids = fill(session, size.count, size.body);
    ASSERT_EQ(ids.size(), static_cast<size_t>(size.count));
    std::string args = "inbox --session " + session;
    for (const auto& output : outputs) {
      SCOPED_TRACE(std::string(size.name) + ", " + output.name);
      TempDir scratch;
      Relay relay(relay_socket(), home_.socket_path());
      std::string script = output.script;
      script.replace(script.find("ARGS"), 4, args);
      in_shell(script, scratch.path());
      EXPECT_EQ(read_file(scratch.path() / "status"), "1\n");
      EXPECT_EQ(read_file(scratch.path() / "err"), output.error);
      std::vector<std::string> ops = relay.ops();
      EXPECT_FALSE(ops.empty());
      EXPECT_TRUE(std::ranges::all_of(ops, [](const auto& op) { return op == "mail_list"; }))
          << ops.back();
      EXPECT_EQ(unread(session), size.count);
      if (std::filesystem::exists(scratch.path() / "out")) {
        EXPECT_TRUE(read_file(scratch.path() / "out").starts_with(ids.front() + "\t[new]\t"));
      }
    }
    Relay relay(relay_socket(), home_.socket_path());
    TempDir scratch;
    in_shell(R"("$W" )" + args + R"( >"$D/out"; echo $? >"$D/status")", scratch.path());
    EXPECT_EQ(read_file(scratch.path() / "status"), "0\n");
    std::string out = read_file(scratch.path() / "out");
    EXPECT_EQ(std::ranges::count(out, '\n'), size.count);
    EXPECT_EQ(relay.ops().back(), "mail_ack");
    EXPECT_EQ(unread(session), 0);
  }
}

// Two thousand messages, listed in pages and printed, are acknowledged by one request in one
// transaction (one time on all of them), and the unread mark stays for a message that arrived
// after the listing: it was not printed.
TEST_F(InboxAck, APrintedInboxIsAcknowledgedInOneRequest) {
  std::string session = launch("many");
  auto ids = fill(session, 2000, [](int i) { return fmt::format("note {:04}", i); });
  ASSERT_EQ(ids.size(), 2000u);
  std::atomic<bool> late_sent = false;
  Relay relay(relay_socket(), home_.socket_path(), [&](const Request& request, size_t) {
    if (std::holds_alternative<request::MailAck>(request)) {
      late_sent = raw(request::MailSend{std::nullopt, session, "late", false}).has_value();
    }
    return true;
  });
  auto run = run_wexl({"inbox", "--session", session}, {{"WEXL_HOME", relay_home_.path().string()},
                                                        {"HOME", user_home().string()},
                                                        {"PATH", path_},
                                                        {"WEXL_LOG", std::nullopt},
                                                        {"WEXL_SESSION_ID", std::nullopt}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(late_sent);

  // Every line shows the message as it was listed: new.
  EXPECT_EQ(std::ranges::count(run.out, '\n'), 2000);
  size_t at = 0;
  for (const auto& id : ids) {
    std::string line = id + "\t[new]\tuser -> " + session + "\t";
    ASSERT_EQ(run.out.compare(at, line.size(), line), 0) << run.out.substr(at, 200);
    at = run.out.find('\n', at) + 1;
  }
  std::vector<std::string> ops = relay.ops();
  ASSERT_GE(ops.size(), 11u);  // at most 200 messages a page
  EXPECT_EQ(std::ranges::count(ops, std::string("mail_ack")), 1);
  EXPECT_EQ(ops.back(), "mail_ack");

  EXPECT_EQ(unread(session), 1);
  EXPECT_EQ(count("SELECT count(*) FROM messages WHERE to_session_id = ?1 AND body = 'late' AND "
                  "acked_at_ms IS NULL",
                  {session}),
            1);
  EXPECT_EQ(count("SELECT count(DISTINCT acked_at_ms) FROM messages WHERE to_session_id = ?1 AND "
                  "acked_at_ms IS NOT NULL",
                  {session}),
            1);
  EXPECT_EQ(snapshot().sessions.at(0).attention, AttentionState::unread_result);
}

// A daemon from before the list of ids reads an acknowledgement that names nothing and refuses
// it untouched; the command then acknowledges each printed message by its own request.
TEST_F(InboxAck, ADaemonThatDoesNotKnowTheListIsAskedMessageByMessage) {
  std::string session = launch("older");
  fill(session, 5, [](int i) { return fmt::format("m{}", i); });
  // The older daemon's reading of the request: the member it does not know is skipped.
  auto as_older = [](const RequestFrame& frame, const std::string& line) {
    const auto* ack = std::get_if<request::MailAck>(&frame.request);
    if (!ack || ack->message_ids.empty()) return line;
    RequestFrame older = frame;
    std::get<request::MailAck>(older.request).message_ids.clear();
    return json::to_json(older);
  };
  Relay relay(relay_socket(), home_.socket_path(), {}, as_older);
  auto run = run_wexl({"inbox", "--session", session}, {{"WEXL_HOME", relay_home_.path().string()},
                                                        {"HOME", user_home().string()},
                                                        {"PATH", path_},
                                                        {"WEXL_LOG", std::nullopt},
                                                        {"WEXL_SESSION_ID", std::nullopt}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(std::ranges::count(run.out, '\n'), 5);
  EXPECT_EQ(relay.ops(), (std::vector<std::string>{"mail_list", "mail_ack", "mail_ack", "mail_ack",
                                                   "mail_ack", "mail_ack", "mail_ack"}));
  EXPECT_EQ(unread(session), 0);
  EXPECT_EQ(snapshot().sessions.at(0).attention, AttentionState::idle);
}

// `mail inbox --ack` needs to know whose inbox, and says so before it asks anything.
TEST_F(InboxAck, AcknowledgingWithoutASessionIsRefused) {
  launch("someone");
  for (std::string session : {"", "  "}) {
    std::vector<std::string> args{"mail", "inbox", "--ack"};
    if (!session.empty()) args.insert(args.end(), {"--session", session});
    auto refused = refusal(args);
    EXPECT_EQ(refused.code, ErrorCode::invalid_argument);
    EXPECT_EQ(refused.message, "acknowledging inbox requires --session or $WEXL_SESSION_ID");
  }
}

// An acknowledgement whose answer never came may have been carried out: the command says so
// rather than that the messages stay unread, which it says only where nothing was acknowledged
// for certain. Exit 1 either way.
TEST_F(InboxAck, ALostAnswerLeavesTheAcknowledgementUnknown) {
  auto acking = [](const Request& request) {
    return std::holds_alternative<request::MailAck>(request);
  };
  // A request the daemon must refuse: one message and the list together.
  auto refused = [&](const RequestFrame& frame, const std::string& line) {
    if (!acking(frame.request)) return line;
    RequestFrame bad = frame;
    auto& ack = std::get<request::MailAck>(bad.request);
    ack.message_id = ack.message_ids.at(0);
    return json::to_json(bad);
  };
  // The daemon from before the list of ids (see above), whose third single acknowledgement is
  // carried out but not answered.
  auto as_older = [&](const RequestFrame& frame, const std::string& line) {
    if (!acking(frame.request)) return line;
    RequestFrame older = frame;
    std::get<request::MailAck>(older.request).message_ids.clear();
    return json::to_json(older);
  };
  std::atomic<int> answered_acks = 0;
  struct Case {
    const char* name;
    Relay::Hook before;
    Relay::Rewrite rewrite;
    Relay::Answered answered;
    const char* said;  // after "The messages were printed, but "
    int unread;
  };
  const std::string lost = "[Disconnected] reviv closed the connection";
  const Case cases[] = {
      {"the answer is lost",
       {},
       {},
       [&](const Request& r) { return !acking(r); },
       "the answer to acknowledging them was lost after 0 of 5: {}; whether the others were "
       "acknowledged is unknown.\n",
       0},
      {"the connection closes as the request arrives",
       [&](const Request& r, size_t) { return !acking(r); },
       {},
       {},
       "the answer to acknowledging them was lost after 0 of 5: {}; whether the others were "
       "acknowledged is unknown.\n",
       5},
      {"an older daemon's third answer is lost",
       {},
       as_older,
       [&](const Request& r) { return !acking(r) || ++answered_acks != 4; },
       "the answer to acknowledging them was lost after 2 of 5: {}; whether the next one was "
       "acknowledged is unknown, and the 2 after it stay unread.\n",
       2},
      {"the daemon refuses it",
       {},
       refused,
       {},
       "acknowledging them failed after 0 of 5: [InvalidArgument] mail ack takes one message ID "
       "or a list of them, not both; the others stay unread.\n",
       5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string session = launch(c.name);
    fill(session, 5, [](int i) { return fmt::format("m{}", i); });
    answered_acks = 0;
    Relay relay(relay_socket(), home_.socket_path(), c.before, c.rewrite, c.answered);
    auto run =
        run_wexl({"inbox", "--session", session}, {{"WEXL_HOME", relay_home_.path().string()},
                                                   {"HOME", user_home().string()},
                                                   {"PATH", path_},
                                                   {"WEXL_LOG", std::nullopt},
                                                   {"WEXL_SESSION_ID", std::nullopt}});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(std::ranges::count(run.out, '\n'), 5);
    EXPECT_EQ(run.err, "The messages were printed, but " + fmt::format(fmt::runtime(c.said), lost));
    EXPECT_EQ(unread(session), c.unread);
  }
}

// Starts the binary with the given descriptors of 0–2 closed and, when `out` is given, its
// standard output on that file.
pid_t start_with_closed(const std::vector<std::string>& args, const std::vector<int>& closed,
                        const std::map<std::string, std::optional<std::string>>& env,
                        const std::optional<std::filesystem::path>& out = std::nullopt) {
  std::vector<std::string> argv_strings{wexl_binary()};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv = c_strings(argv_strings);
  std::vector<std::string> env_strings = merged_environment(env);
  std::vector<char*> envp = c_strings(env_strings);
  std::string out_path = out ? out->string() : "";
  pid_t pid = ::fork();
  if (pid == 0) {
    if (!out_path.empty()) {
      int fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd != 1) {
        ::dup2(fd, 1);
        ::close(fd);
      }
    }
    for (int fd : closed) ::close(fd);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// Where each of descriptors 0–2 of `pid` leads.
std::vector<std::string> standard_descriptors(pid_t pid) {
  std::vector<std::string> targets;
  for (int fd = 0; fd <= 2; ++fd) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(
        "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error);
    targets.push_back(error ? "closed" : target.string());
  }
  return targets;
}

int exit_status(pid_t pid) {
  int status = 0;
  EXPECT_TRUE(wait_for_exit(pid, 120000, &status));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A command started with descriptors of 0–2 closed holds each on /dev/null while it runs and
// sends the daemon nothing but its requests: what it prints cannot reach the socket.
TEST_F(InboxAck, ACommandStartedWithoutItsStandardDescriptorsSendsOnlyItsRequests) {
  std::string session = launch("closed");
  std::map<std::string, std::optional<std::string>> env{{"WEXL_HOME", relay_home_.path().string()},
                                                        {"HOME", user_home().string()},
                                                        {"PATH", path_},
                                                        {"WEXL_LOG", "debug"},
                                                        {"WEXL_SESSION_ID", std::nullopt}};

  struct Case {
    const char* name;
    std::vector<int> closed;
    bool to_file;  // standard output on a file, else closed
    std::vector<std::string> args;
    int status;
    std::vector<std::string> ops;
  };
  const Case cases[] = {
      // Carried out; only its answer cannot be printed.
      {"all three closed", {0, 1, 2}, false, {"tell", session, "hello"}, 1, {"mail_send"}},
      {"input and error closed",
       {0, 2},
       true,
       {"inbox", "--session", session},
       0,
       {"mail_list", "mail_ack"}},
      {"output closed", {1}, false, {"inbox", "--session", session}, 1, {"mail_list"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fill(session, 3, [](int i) { return fmt::format("m{}", i); });
    int64_t unread_before = unread(session);
    std::atomic<pid_t> pid = 0;
    std::mutex mutex;
    std::vector<std::vector<std::string>> seen;  // guarded by mutex
    Relay relay(relay_socket(), home_.socket_path(), [&](const Request&, size_t) {
      eventually([&] { return pid.load() != 0; });
      std::lock_guard lock(mutex);
      seen.push_back(standard_descriptors(pid));
      return true;
    });
    TempDir scratch;
    std::optional<std::filesystem::path> out;
    if (c.to_file) out = scratch.path() / "out";
    pid = start_with_closed(c.args, c.closed, env, out);
    EXPECT_EQ(exit_status(pid), c.status);
    EXPECT_EQ(relay.ops(), c.ops);
    std::lock_guard lock(mutex);
    ASSERT_FALSE(seen.empty());
    for (const auto& targets : seen) {
      for (int fd : c.closed) EXPECT_EQ(targets[static_cast<size_t>(fd)], "/dev/null") << fd;
    }
    if (c.args.front() == "tell") {
      EXPECT_EQ(count("SELECT count(*) FROM messages WHERE body = 'hello'"), 1);
    } else if (c.status == 0) {
      EXPECT_EQ(std::ranges::count(read_file(*out), '\n'), unread_before);
      EXPECT_EQ(unread(session), 0);
    } else {
      EXPECT_EQ(unread(session), unread_before);
    }
  }
}

// The daemon and the window started without descriptors 0–2 hold them on /dev/null: the
// daemon's lock, database and socket take other places, and it serves.
TEST(StandardDescriptors, TheDaemonAndTheWindowHoldClosedOnesOnDevNull) {
  DaemonHome home;
  std::filesystem::create_directories(home.root() / "user");
  std::map<std::string, std::optional<std::string>> env{{"WEXL_HOME", home.root().string()},
                                                        {"HOME", (home.root() / "user").string()},
                                                        {"WEXL_LOG", "debug"},
                                                        {"WEXL_SESSION_ID", std::nullopt},
                                                        {"QT_QPA_PLATFORM", "offscreen"}};
  const std::vector<std::string> held{"/dev/null", "/dev/null", "/dev/null"};

  pid_t daemon = start_with_closed({"daemon"}, {0, 1, 2}, env);
  home.adopt(daemon);
  ASSERT_TRUE(eventually([&] { return socket_answers(home.socket_path()); }));
  EXPECT_EQ(standard_descriptors(daemon), held);
  auto client = DaemonClient::connect_only(WexlPaths::from_root(home.root()));
  ASSERT_TRUE(client);
  EXPECT_TRUE(client->call(request::HostList{}));
  home.stop_all();  // wholly gone: no thread of it holds the socket or the lock any more

  // The window starts a daemon of its own once it is up: its main holds the closed descriptors
  // before anything else, and the daemon is forked later from the window's own process, when it
  // first connects. So the window's daemon being up (its id in the lock, a live process other
  // than the one stopped above, and its socket answering) proves the window has exec'd and
  // settled its descriptors; before that they may still be the test's own, or closed.
  pid_t window = start_with_closed({"app"}, {0, 1, 2}, env);
  std::optional<pid_t> own;
  bool up = eventually([&] {
    own = home.pid_from_lock();
    return own && *own != daemon && !process_ended(*own) && socket_answers(home.socket_path());
  });
  EXPECT_TRUE(up) << "the window's daemon did not come up";
  if (up) {
    home.adopt(*own);
    EXPECT_EQ(standard_descriptors(window), held);
  }
  terminate_process(window);
}

}  // namespace
}  // namespace wexl::testing
