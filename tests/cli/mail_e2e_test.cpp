// Mail end to end: the real `wexl` binary and daemon, with stand-in agents and a stand-in login
// shell that record every byte typed into their terminals. Covers tell/mail send with and
// without --inject, retries by key, senders that name no session, inbox listing and
// acknowledgement, and the human lines.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "proto/frame_io.h"
#include "support/full_mailbox.h"
#include "support/process_util.h"
#include "support/temp_dir.h"
#include "tests/cli/daemon_cli_fixture.h"

namespace wexl::testing {
namespace {

using namespace std::chrono_literals;

// Puts its terminal in raw mode, says so, and keeps every input byte in a file named after
// its session.
constexpr const char* kRecorder = R"(#!/bin/sh
out="$MAIL_OUT/$WEXL_SESSION_ID"
stty raw -echo && : > "$out.in" && touch "$out.ready" && exec cat > "$out.in"
)";

class MailEndToEnd : public DaemonCli {
 protected:
  MailEndToEnd() {
    for (auto dir : {bin(), out(), work()}) std::filesystem::create_directories(dir);
    for (const char* name : {"claude", "codex", "recorder-shell"}) {
      std::ofstream(bin() / name) << kRecorder;
      std::filesystem::permissions(bin() / name, std::filesystem::perms::owner_all);
    }
    path_ = bin().string() + ":/usr/bin:/bin";
  }

  std::filesystem::path bin() const { return home_.root() / "bin"; }
  std::filesystem::path out() const { return home_.root() / "out"; }
  std::filesystem::path work() const { return home_.root() / "work"; }

  // Every command runs with the recorders' environment: the first one starts the daemon.
  std::map<std::string, std::optional<std::string>> env(std::optional<std::string> self = {}) {
    return {{"SHELL", (bin() / "recorder-shell").string()},
            {"MAIL_OUT", out().string()},
            {"WEXL_SESSION_ID", self}};
  }
  Envelope run(std::vector<std::string> args, std::optional<std::string> self = {}) {
    return call(std::move(args), "", env(std::move(self)));
  }
  std::vector<MailMessage> mail(std::vector<std::string> args,
                                std::optional<std::string> self = {}) {
    auto envelope = run(args, std::move(self));
    EXPECT_TRUE(envelope.ok) << (envelope.error ? envelope.error->message : "");
    if (!envelope.ok || !envelope.data) return {};
    return std::get<response_data::Messages>(*envelope.data).value;
  }

  // Launches a session and waits until its recorder listens.
  std::string launch(std::vector<std::string> args) {
    args.insert(args.end(), {"--cwd", work().string()});
    auto envelope = run(args);
    EXPECT_TRUE(envelope.ok) << (envelope.error ? envelope.error->message : "");
    if (!envelope.ok) return "";
    std::string id = std::get<response_data::Session>(*envelope.data).value.id.str();
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(out() / (id + ".ready")); }))
        << "recorder of " << id << " did not start";
    return id;
  }

  std::string typed(const std::string& id, size_t at_least) {
    eventually([&] { return read_file(out() / (id + ".in")).size() >= at_least; });
    return read_file(out() / (id + ".in"));
  }
  // What arrived after a short quiet wait, for checking that nothing more came.
  std::string typed_after_pause(const std::string& id) {
    std::this_thread::sleep_for(300ms);
    return read_file(out() / (id + ".in"));
  }

  AttentionState attention(const std::string& id) {
    for (const auto& s : snapshot().sessions) {
      if (s.id.str() == id) return s.attention;
    }
    ADD_FAILURE() << "no session " << id;
    return AttentionState::idle;
  }
};

TEST_F(MailEndToEnd, TellInjectsIntoAgentsAndShellsAndMarksTheRestUnread) {
  std::string lead =
      launch({"agent", "new", "--model-account", "claude:default", "--title", "lead"});
  ASSERT_FALSE(lead.empty());
  std::string worker = launch(
      {"agent", "new", "--model-account", "codex:default", "--title", "worker", "--parent", lead});
  std::string shell = launch({"term", "new", "--title", "shell", "--parent", lead});
  ASSERT_FALSE(worker.empty());
  ASSERT_FALSE(shell.empty());

  AttentionState worker_before = attention(worker);
  AttentionState shell_before = attention(shell);
  // An agent gets the labelled paste and Enter; the carriage return in the text is dropped.
  auto told = mail({"tell", "worker", "--inject", "build", "the\rthing"}, lead);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].body, "build the\rthing");
  std::string to_worker = "\x1b[200~[from lead]: build thething\x1b[201~\r";
  EXPECT_EQ(typed(worker, to_worker.size()), to_worker);
  // A shell gets the bare paste, waiting on its command line.
  mail({"mail", "send", "--to", "shell", "--inject", "--", "-n", "ls"}, lead);
  std::string to_shell = "\x1b[200~-n ls\x1b[201~";
  EXPECT_EQ(typed(shell, to_shell.size()), to_shell);
  // Typed-in recipients are not marked.
  EXPECT_EQ(attention(worker), worker_before);
  EXPECT_EQ(attention(shell), shell_before);

  // To the children, retried with the same key: typed once, stored once per child.
  std::vector<std::string> send = {
      "mail", "send", "--to", "children", "--inject", "--idempotency-key", "ask-1", "status?"};
  auto first = mail(send, lead);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(mail(send, lead), first);
  std::string twice = to_worker + "\x1b[200~[from lead]: status?\x1b[201~\r";
  EXPECT_EQ(typed(worker, twice.size()), twice);
  EXPECT_EQ(typed_after_pause(worker), twice);
  EXPECT_EQ(count("SELECT count(*) FROM messages WHERE idempotency_key = 'ask-1'"), 2);

  // Without --inject: the lead is marked unread and nothing is typed.
  auto up = mail({"tell", "parent", "done"}, worker);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(attention(lead), AttentionState::unread_result);
  EXPECT_EQ(typed_after_pause(lead), "");
}

// A sender need not be a session of the daemon: a closed parent still reaches its children.
TEST_F(MailEndToEnd, SenderThatNamesNoSessionIsStoredAndLabelledByItsId) {
  std::string lead = launch({"term", "new", "--title", "lead"});
  std::string worker = launch(
      {"agent", "new", "--model-account", "codex:default", "--title", "worker", "--parent", lead});
  std::string shell = launch({"term", "new", "--title", "shell", "--parent", lead});
  ASSERT_FALSE(worker.empty());
  ASSERT_FALSE(shell.empty());

  auto told = mail({"tell", "worker", "--from", "ses_ghost", "hi"});
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].from_session_id->str(), "ses_ghost");
  EXPECT_EQ(told[0].to_session_id.str(), worker);
  EXPECT_EQ(count("SELECT count(*) FROM messages WHERE from_session_id = 'ses_ghost'"), 1);
  auto human = wexl({"mail", "inbox", "--session", "worker", "--all"}, "", env());
  EXPECT_EQ(human.exit_code, 0) << human.err;
  EXPECT_EQ(human.out, told[0].id.str() + "\t[new]\tses_ghost -> " + worker + "\thi\n");

  // The parent closes; mail from its id still reaches its live children, labelled by the id.
  auto closed = run({"session", "close", lead});
  ASSERT_TRUE(closed.ok) << (closed.error ? closed.error->message : "");
  auto to_children = mail({"tell", "children", "--from", lead, "--inject", "carry", "on"});
  ASSERT_EQ(to_children.size(), 2u);
  EXPECT_EQ(to_children[0].to_session_id.str(), worker);
  EXPECT_EQ(to_children[1].to_session_id.str(), shell);
  for (const auto& m : to_children) EXPECT_EQ(m.from_session_id->str(), lead);
  std::string to_worker = "\x1b[200~[from " + lead + "]: carry on\x1b[201~\r";
  EXPECT_EQ(typed(worker, to_worker.size()), to_worker);
  std::string to_shell = "\x1b[200~carry on\x1b[201~";
  EXPECT_EQ(typed(shell, to_shell.size()), to_shell);
}

TEST_F(MailEndToEnd, InboxListsAndAcknowledgesThenTheLeadIsIdleAgain) {
  std::string lead = launch({"term", "new", "--title", "lead"});
  std::string worker = launch({"term", "new", "--title", "worker", "--parent", lead});
  ASSERT_FALSE(worker.empty());
  auto one = mail({"tell", "parent", "one"}, worker);
  mail({"tell", "parent", "two"}, worker);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(attention(lead), AttentionState::unread_result);

  // `inbox` inside a session reads its unread mail; --keep-unread leaves it unread.
  EXPECT_EQ(mail({"inbox", "--keep-unread"}, lead).size(), 2u);
  EXPECT_EQ(mail({"mail", "inbox"}).size(), 2u);  // outside a session: everyone's mail
  EXPECT_EQ(attention(lead), AttentionState::unread_result);
  auto acked = mail({"mail", "ack", one[0].id.str()});
  ASSERT_EQ(acked.size(), 1u);
  EXPECT_TRUE(acked[0].acked_at_ms);
  EXPECT_EQ(attention(lead), AttentionState::unread_result);
  EXPECT_EQ(mail({"mail", "inbox"}, lead).size(), 1u);
  EXPECT_EQ(mail({"mail", "inbox", "--all"}, lead).size(), 2u);

  // Human lines: one per message, tab separated, new or acknowledged.
  auto human = wexl({"mail", "inbox", "--session", "lead", "--all"}, "", env());
  EXPECT_EQ(human.exit_code, 0) << human.err;
  EXPECT_NE(human.out.find(one[0].id.str() + "\t[ack]\t" + worker + " -> " + lead + "\tone"),
            std::string::npos)
      << human.out;

  // What `inbox` prints shows the mail as it was listed, unread; it is acknowledged once printed.
  auto listed = mail({"inbox"}, lead);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_FALSE(listed[0].acked_at_ms);
  EXPECT_EQ(attention(lead), AttentionState::idle);
  EXPECT_TRUE(mail({"mail", "inbox"}, lead).empty());

  // Acknowledging needs to know whose inbox.
  auto refused = run({"mail", "ack"});
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.error->message, "mail ack requires a message ID or --session");
  mail({"tell", "lead", "three"}, worker);
  EXPECT_EQ(mail({"mail", "ack"}, lead).size(), 1u);
  EXPECT_EQ(attention(lead), AttentionState::idle);
}

TEST_F(MailEndToEnd, AFullMailboxIsListedAcknowledgedAndSubscribedToOverOneOpenConnection) {
  std::string inbox = launch({"term", "new", "--title", "inbox"});
  ASSERT_FALSE(inbox.empty());
  auto paths = WexlPaths::from_root(home_.root());
  auto sender = DaemonClient::connect_only(paths);
  ASSERT_TRUE(sender);
  std::map<std::string, std::string> sent = fill_mailbox(*sender, inbox);
  ASSERT_EQ(sent.size(), 163u);

  // The inbox lists every message, exactly, oldest first.
  auto listed = mail({"mail", "inbox", "--session", inbox});
  ASSERT_EQ(listed.size(), sent.size());
  std::set<std::string> seen;
  for (size_t i = 0; i < listed.size(); ++i) {
    const auto& m = listed[i];
    ASSERT_TRUE(sent.contains(m.id.str())) << m.id.str();
    EXPECT_EQ(m.body, sent[m.id.str()]) << m.id.str();
    EXPECT_TRUE(seen.insert(m.id.str()).second);
    if (i > 0) {
      EXPECT_LE(listed[i - 1].created_at_ms, m.created_at_ms);
    }
  }
  auto human = wexl({"mail", "inbox", "--session", inbox}, "", env());
  EXPECT_EQ(human.exit_code, 0) << human.err;
  EXPECT_EQ(std::count(human.out.begin(), human.out.end(), '\n'), 163);

  // Acknowledging the whole inbox takes all of it, whatever the bodies.
  auto acked = run({"mail", "ack", "--session", inbox});
  ASSERT_TRUE(acked.ok) << (acked.error ? acked.error->message : "");
  EXPECT_TRUE(mail({"mail", "inbox", "--session", inbox}).empty());
  EXPECT_EQ(mail({"mail", "inbox", "--session", inbox, "--all"}).size(), sent.size());
  EXPECT_EQ(attention(inbox), AttentionState::idle);

  // A subscription's snapshot arrives whole: the newest mail that fits, the older counted.
  auto connection = DaemonClient::connect_only(paths);
  ASSERT_TRUE(connection);
  ASSERT_TRUE(connection->set_rpc_timeout(std::chrono::seconds(60)));
  auto subscribed = DaemonClient::subscribe(*std::move(connection), true, 0);
  ASSERT_TRUE(subscribed) << subscribed.error().message;
  const WorkspaceSnapshot& snapshot = subscribed->first;
  ASSERT_FALSE(snapshot.messages.empty());
  EXPECT_EQ(snapshot.messages.size() + snapshot.older_messages.value_or(0), sent.size());
  for (const auto& m : snapshot.messages) {
    EXPECT_EQ(m.body, sent[m.id.str()]);
    EXPECT_TRUE(m.acked_at_ms);
  }
  EXPECT_EQ(snapshot.messages.back().id, listed.back().id);
  ResponseFrame frame{kSchemaVersion, 1, true, response_data::Snapshot{snapshot}, std::nullopt};
  size_t snapshot_line = frame_line(frame).size();
  EXPECT_LE(snapshot_line, kMaxFrameLineBytes);
  std::cout << "snapshot line: " << snapshot_line << " bytes, " << snapshot.messages.size()
            << " messages\n";

  // The stream stays open: the next message arrives on it as an event.
  auto after = sender->call(request::MailSend{std::nullopt, inbox, "after the snapshot", false});
  ASSERT_TRUE(after);
  std::string next = std::get<response_data::Messages>(*after).value.at(0).id.str();
  bool arrived = false;
  while (auto event = subscribed->second.next_event()) {
    const auto* m = std::get_if<MailMessage>(&event->payload);
    if (m && m->id.str() == next) {
      arrived = true;
      break;
    }
  }
  EXPECT_TRUE(arrived);
}

}  // namespace
}  // namespace wexl::testing
