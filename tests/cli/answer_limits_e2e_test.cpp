// Answers that would outgrow a frame line, end to end with the real `wexl` binary and daemon:
// a fan-out to many sessions, a tail of control bytes and a directory of many entries answer
// with what fits and say what they left out; an inbox read in several pages is acknowledged only
// once the command has printed it, in one request (a stand-in socket between the command and
// the daemon counts the requests and can stop the daemon between two pages); and the paging
// cursor holds its place when the message it was made from is gone.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>

#include "support/full_mailbox.h"
#include "support/process_util.h"
#include "support/temp_dir.h"
#include "tests/cli/daemon_cli_fixture.h"
#include "tests/cli/request_relay.h"

namespace wexl::testing {
namespace {

// The login shell of every session: a session started in a folder holding a file `flood`
// first writes 400,000 bytes of 0x1f; every session then stays up reading its input.
constexpr const char* kShell = R"(#!/bin/sh
if [ -f ./flood ]; then head -c 400000 /dev/zero | tr '\0' '\037'; fi
exec cat > /dev/null
)";

constexpr size_t kFlood = 400000;

class AnswerLimits : public DaemonCli {
 protected:
  AnswerLimits() {
    std::filesystem::create_directories(bin());
    std::filesystem::create_directories(work());
    std::ofstream(bin() / "quiet-shell") << kShell;
    std::filesystem::permissions(bin() / "quiet-shell", std::filesystem::perms::owner_all);
    DaemonOptions options;
    options.env = {"SHELL=" + (bin() / "quiet-shell").string(), "HOME=" + user_home().string(),
                   "PATH=" + path_};
    daemon_ = home_.start_daemon(wexl_binary(), options);
    EXPECT_TRUE(daemon_) << "the daemon did not start";
  }

  std::filesystem::path bin() const { return home_.root() / "bin"; }
  std::filesystem::path work() const { return home_.root() / "work"; }

  std::string launch(const std::string& title, const std::filesystem::path& cwd) {
    auto session =
        answer<response_data::Session>({"term", "new", "--title", title, "--cwd", cwd.string()});
    return session.value.id.str();
  }

  // Stores `count` messages of 16,000 control bytes for `session`, each its own body.
  std::map<std::string, std::string> fill(const std::string& session, int count) {
    auto client = DaemonClient::connect_only(WexlPaths::from_root(home_.root()));
    EXPECT_TRUE(client);
    std::map<std::string, std::string> sent;
    for (int i = 0; client && i < count; ++i) {
      auto stored = client->call(request::MailSend{std::nullopt, session, control_body(i), false});
      EXPECT_TRUE(stored);
      if (stored)
        sent[std::get<response_data::Messages>(*stored).value.at(0).id.str()] = control_body(i);
    }
    return sent;
  }

  int64_t unread(const std::string& session) {
    return count("SELECT count(*) FROM messages WHERE to_session_id = ?1 AND acked_at_ms IS NULL",
                 {session});
  }

  // `wexl --json args…` against the stand-in socket in `relay_home`.
  WexlRun through(const std::filesystem::path& relay_home, std::vector<std::string> args) {
    args.insert(args.begin(), "--json");
    return run_wexl(args, {{"WEXL_HOME", relay_home.string()},
                           {"HOME", user_home().string()},
                           {"PATH", path_},
                           {"WEXL_LOG", std::nullopt},
                           {"WEXL_SESSION_ID", std::nullopt}});
  }

  std::optional<pid_t> daemon_;
};

// A fan-out whose answer would outgrow the line lists the first messages that fit and counts
// the rest; every recipient holds its copy, and a retry with the key replays the same answer.
TEST_F(AnswerLimits, AFanOutToManySessionsAnswersWithWhatFitsAndCountsTheRest) {
  std::set<std::string> sessions;
  for (int i = 0; i < 26; ++i) sessions.insert(launch("s" + std::to_string(i), work()));
  ASSERT_EQ(sessions.size(), 26u);
  std::string body = control_body(7);

  std::vector<std::string> send{"mail", "send", "--to", "all", "--idempotency-key", "fan-1", body};
  auto first = call(send);
  ASSERT_TRUE(first.ok) << (first.error ? first.error->message : "");
  const auto& sent = std::get<response_data::Messages>(*first.data);
  ASSERT_TRUE(sent.beside.unlisted) << "26 copies of this body cannot fit one answer";
  EXPECT_FALSE(sent.value.empty());
  EXPECT_EQ(sent.value.size() + *sent.beside.unlisted, 26u);
  EXPECT_EQ(
      count("SELECT count(*) FROM messages WHERE idempotency_key = 'fan-1' AND body = ?1", {body}),
      26);
  for (const auto& id : sessions) EXPECT_EQ(unread(id), 1) << id;
  for (const auto& m : sent.value) EXPECT_TRUE(sessions.contains(m.to_session_id.str()));

  auto again = call(send);
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(std::get<response_data::Messages>(*again.data), sent);
  EXPECT_EQ(count("SELECT count(*) FROM messages"), 26);

  // Human output: one line per listed message and one sentence for the rest.
  auto human = wexl({"mail", "send", "--to", "all", "--idempotency-key", "fan-1", body});
  EXPECT_EQ(human.exit_code, 0) << human.err;
  EXPECT_EQ(static_cast<size_t>(std::count(human.out.begin(), human.out.end(), '\n')),
            sent.value.size());
  EXPECT_EQ(human.err, fmt::format("{} more messages were sent than are listed: one reply holds "
                                   "only the first that fit in it.\n",
                                   *sent.beside.unlisted));
}

// A tail of control bytes answers with the newest bytes that fit, ending where the output ends;
// with --ack the unread mark is cleared by the answer that shows them.
TEST_F(AnswerLimits, AControlHeavyTailAnswersWithItsNewestBytes) {
  std::filesystem::create_directories(work() / "flood");
  std::ofstream(work() / "flood" / "flood").put('\n');
  std::string id = launch("flood", work() / "flood");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(eventually([&] {
    auto tail = raw(request::SessionRead{*SessionId::parse(id), 1, false});
    return tail && std::get<response_data::SessionOutput>(*tail).stream_offset == kFlood;
  }));
  auto told = call({"mail", "send", "--to", id, "look"});
  ASSERT_TRUE(told.ok);
  ASSERT_EQ(snapshot().sessions.at(0).attention, AttentionState::unread_result);

  for (bool ack : {false, true}) {
    std::vector<std::string> args{"--json", "read", id, "--tail", "262144"};
    if (ack) args.push_back("--ack");
    auto run = wexl(args);
    Envelope envelope = read_envelope(run);
    ASSERT_EQ(run.exit_code, 0) << run.out.substr(0, 400) << run.err;
    const auto& output = std::get<response_data::SessionOutput>(*envelope.data);
    EXPECT_EQ(output.stream_offset, kFlood);
    // Each byte takes nine characters of the answer: less than the whole tail fits, and the
    // bytes kept are the newest, all of them the flood's.
    EXPECT_LT(output.bytes.size(), 262144u);
    EXPECT_GT(output.bytes.size(), 200000u);
    EXPECT_TRUE(std::ranges::all_of(output.bytes, [](uint8_t b) { return b == 0x1f; }));
    EXPECT_EQ(output.text, std::string(output.bytes.size(), '\x1f'));
    EXPECT_EQ(output.attention, ack ? AttentionState::idle : AttentionState::unread_result);
  }
  EXPECT_EQ(snapshot().sessions.at(0).attention, AttentionState::idle);
}

// A directory of more entries than one answer holds lists the first in its order and counts
// the rest.
TEST_F(AnswerLimits, ADirectoryOfManyEntriesListsTheFirstThatFit) {
  TempDir dir;
  std::string stem(150, 'n');
  for (int i = 0; i < 8000; ++i) std::ofstream(dir.path() / fmt::format("{}{:05}", stem, i));
  auto listed = answer<response_data::DirEntries>({"fs", "ls", dir.path().string()});
  ASSERT_TRUE(listed.unlisted);
  EXPECT_EQ(listed.entries.size() + *listed.unlisted, 8000u);
  for (size_t i = 0; i < listed.entries.size(); ++i) {
    EXPECT_EQ(listed.entries[i].name, fmt::format("{}{:05}", stem, i));
  }
  auto human = wexl({"fs", "ls", dir.path().string()});
  EXPECT_EQ(human.exit_code, 0);
  EXPECT_EQ(human.err, fmt::format("{} more entries of this directory are not listed: one reply "
                                   "holds only the first that fit in it.\n",
                                   *listed.unlisted));
}

// An inbox is read whole without acknowledging, in one page or several, printed, and then
// acknowledged by one request; a daemon lost between two pages leaves every message unread.
TEST_F(AnswerLimits, AnInboxIsAcknowledgedOnlyOnceTheCommandHasPrintedIt) {
  std::string small = launch("small", work());
  std::string large = launch("large", work());
  ASSERT_FALSE(large.empty());
  fill(small, 3);
  std::map<std::string, std::string> sent = fill(large, 60);
  ASSERT_EQ(sent.size(), 60u);
  TempDir relay_home;
  auto relay_socket = relay_home.path() / "reviv.sock";

  {
    Relay relay(relay_socket, home_.socket_path());
    auto run = through(relay_home.path(), {"inbox", "--session", small});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(relay.ops(), (std::vector<std::string>{"mail_list", "mail_ack"}));
    EXPECT_EQ(unread(small), 0);
  }
  {
    // The daemon is killed when the second page is asked for.
    std::atomic<bool> killed = false;
    Relay relay(relay_socket, home_.socket_path(), [&](const Request& request, size_t count) {
      if (count < 2 || !std::holds_alternative<request::MailList>(request)) return true;
      ::kill(*daemon_, SIGKILL);
      killed = true;
      return false;
    });
    auto run = through(relay_home.path(), {"inbox", "--session", large});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(killed);
    Envelope envelope = read_envelope(run);
    EXPECT_FALSE(envelope.ok);
    EXPECT_EQ(relay.ops(), (std::vector<std::string>{"mail_list", "mail_list"}));
  }
  home_.stop_all();
  DaemonOptions options;
  options.env = {"PATH=" + path_};
  daemon_ = home_.start_daemon(wexl_binary(), options);
  ASSERT_TRUE(daemon_);
  EXPECT_EQ(unread(large), 60);

  Relay relay(relay_socket, home_.socket_path());
  auto run = through(relay_home.path(), {"inbox", "--session", large});
  ASSERT_EQ(run.exit_code, 0) << run.err << run.out;
  Envelope envelope = read_envelope(run);
  ASSERT_TRUE(envelope.data && std::holds_alternative<response_data::Messages>(*envelope.data));
  const auto& listed = std::get<response_data::Messages>(*envelope.data).value;
  ASSERT_EQ(listed.size(), 60u);
  for (const auto& m : listed) EXPECT_EQ(m.body, sent[m.id.str()]);
  std::vector<std::string> ops = relay.ops();
  size_t pages = static_cast<size_t>(std::ranges::count(ops, std::string("mail_list")));
  EXPECT_GE(pages, 3u);
  EXPECT_EQ(ops.size(), pages + 1);
  EXPECT_TRUE(std::all_of(ops.begin(), ops.begin() + static_cast<ptrdiff_t>(pages),
                          [](const std::string& op) { return op == "mail_list"; }));
  EXPECT_EQ(ops.back(), "mail_ack");
  EXPECT_EQ(unread(large), 0);
}

// Paging over every inbox goes on from the cursor's own place: when the session holding the
// message the cursor was made from closes between two pages, the other copies of that
// millisecond are still listed, each once.
TEST_F(AnswerLimits, PagingGoesOnFromTheCursorsPlaceWhenItsMessageIsGone) {
  std::vector<std::string> sessions;
  for (int i = 0; i < 6; ++i) sessions.push_back(launch("p" + std::to_string(i), work()));
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(call({"mail", "send", "--to", "all", control_body(i)}).ok);

  auto first = raw(request::MailList{std::nullopt, false, false, std::nullopt});
  ASSERT_TRUE(first);
  const auto& page = std::get<response_data::Messages>(*first);
  ASSERT_TRUE(page.beside.next_cursor);
  const MailMessage& edge = page.value.front();
  ASSERT_GT(count("SELECT count(*) FROM messages WHERE created_at_ms = " +
                      std::to_string(edge.created_at_ms) +
                      " AND rowid < (SELECT rowid FROM messages "
                      "WHERE id = ?1)",
                  {edge.id.str()}),
            0)
      << "the page must end inside one send for this test to show anything";

  ASSERT_TRUE(call({"session", "close", edge.to_session_id.str()}).ok);
  std::multiset<std::string> rest;
  size_t of_the_edge_time = 0;
  request::MailList next{std::nullopt, false, false, page.beside.next_cursor};
  while (next.cursor) {
    auto more = raw(next);
    ASSERT_TRUE(more) << more.error().message;
    const auto& listed = std::get<response_data::Messages>(*more);
    for (const auto& m : listed.value) {
      rest.insert(m.id.str());
      if (m.created_at_ms == edge.created_at_ms) ++of_the_edge_time;
    }
    if (listed.beside.next_cursor == next.cursor) break;
    next.cursor = listed.beside.next_cursor;
  }
  // What is left is every stored copy the first page did not list, each once.
  std::set<std::string> on_first;
  for (const auto& m : page.value) on_first.insert(m.id.str());
  std::multiset<std::string> expected;
  for (const auto& session : sessions) {
    if (session == edge.to_session_id.str()) continue;
    auto inbox = raw(request::MailList{session, false, false, std::nullopt});
    ASSERT_TRUE(inbox);
    for (const auto& m : std::get<response_data::Messages>(*inbox).value) {
      if (!on_first.contains(m.id.str())) expected.insert(m.id.str());
    }
  }
  EXPECT_EQ(rest, expected);
  EXPECT_GT(of_the_edge_time, 0u);
}

// The cursor's forms: "<ms>.<stored order>", and the older "<ms>.<message id>" while that
// message is stored; anything else is refused with the cursor quoted, cut and escaped.
TEST_F(AnswerLimits, CursorForms) {
  std::string inbox = launch("inbox", work());
  fill(inbox, 3);
  auto whole = raw(request::MailList{inbox, false, false, std::nullopt});
  ASSERT_TRUE(whole);
  const MailMessage& newest = std::get<response_data::Messages>(*whole).value.back();
  std::string ms = std::to_string(newest.created_at_ms);
  std::string order =
      std::to_string(count("SELECT rowid FROM messages WHERE id = ?1", {newest.id.str()}));
  std::string flood = "7.\x1b[2J\n" + std::string(3000, 'x');

  struct Case {
    std::string cursor;
    std::string refusal;  // empty: the two older messages are listed
  };
  auto invalid = [](std::string shown) { return "invalid mail cursor '" + shown + "'"; };
  std::vector<Case> cases{
      {ms + "." + order, ""},
      {ms + "." + newest.id.str(), ""},
      {"-5.x", invalid("-5.x")},
      {"1.notamessageid", invalid("1.notamessageid")},
      {"-5.3", invalid("-5.3")},
      {"5.-3", invalid("5.-3")},
      {"+5.3", invalid("+5.3")},
      {" 5.3", invalid(" 5.3")},
      {"5.3 ", invalid("5.3 ")},
      {"5", invalid("5")},
      {"5.", invalid("5.")},
      {".5", invalid(".5")},
      {"5.3.1", invalid("5.3.1")},
      {"1e3.5", invalid("1e3.5")},
      {"99999999999999999999.1", invalid("99999999999999999999.1")},
      {"5.msg_", invalid("5.msg_")},
      {flood, invalid("7.\\u{1b}[2J\\n" + std::string(107, 'x') + "…")},
      {"5.msg_gone",
       "mail cursor '5.msg_gone' names a message that is no longer stored; list "
       "again without a cursor"},
  };
  for (const auto& c : cases) {
    auto answer = raw(request::MailList{inbox, false, false, c.cursor});
    if (c.refusal.empty()) {
      ASSERT_TRUE(answer) << c.cursor << ": " << answer.error().message;
      const auto& listed = std::get<response_data::Messages>(*answer).value;
      ASSERT_EQ(listed.size(), 2u) << c.cursor;
      EXPECT_NE(listed.back().id, newest.id);
      continue;
    }
    ASSERT_FALSE(answer) << c.cursor;
    EXPECT_EQ(answer.error().code, ErrorCode::invalid_argument) << c.cursor;
    EXPECT_EQ(answer.error().message, c.refusal) << c.cursor;
  }
}

}  // namespace
}  // namespace wexl::testing
