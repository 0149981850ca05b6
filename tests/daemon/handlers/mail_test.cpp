// Mail through the request dispatcher against a real state: sending with its unread marks,
// events and refusals, typing into real terminals (exact bytes for agents and shells), replays
// by idempotency key, inbox listing and acknowledgement with the attention going back to idle.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "daemon/handlers/dispatcher.h"
#include "daemon/state/state.h"
#include "daemon/store/sha256.h"
#include "proto/frame_io.h"
#include "proto/mail_budget.h"
#include "support/full_mailbox.h"
#include "support/process_util.h"
#include "support/temp_dir.h"
#include "tests/daemon/state_fixture.h"
#include "tests/daemon/store_test_util.h"

namespace wexl {
namespace {

using namespace std::chrono_literals;
using testing::DirectSubscriber;
using testing::eventually;
using testing::key;
using testing::read_file;
using testing::sid;
using testing::StateFixture;
using Outcome = std::expected<ResponseData, StructuredError>;

// A live terminal registered for a session whose program writes every byte it receives, raw,
// into a file.
class Recorder {
 public:
  Recorder(DaemonState& state, const SessionId& id, const std::filesystem::path& dir)
      : state_(state), id_(id), file_(dir / (id.str() + ".in")), ready_(dir / (id.str() + ".ok")) {
    struct Quiet : PtyEventSink {
      void on_output(PtyOutputChunk) override {}
      void on_attention(const SessionId&, uint64_t, AttentionState) override {}
      void on_exit(const SessionId&, uint64_t, int32_t) override {}
    };
    PtySpawnSpec spec;
    spec.program = "/bin/sh";
    spec.args = {"-c", "stty raw -echo && : > " + testing::shell_quote(file_.string()) +
                           " && touch " + testing::shell_quote(ready_.string()) +
                           " && exec cat > " + testing::shell_quote(file_.string())};
    spec.cwd = "/";
    auto handle =
        PtyHandle::spawn(id, state.next_pty_token(), spec, true, std::make_shared<Quiet>());
    EXPECT_TRUE(handle);
    if (handle) state.lock_ptys()->emplace(id, std::make_shared<PtyHandle>(*std::move(handle)));
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(ready_); }));
  }
  ~Recorder() {
    auto removed = state_.lock_ptys()->extract(id_);
    if (removed) reap_child(removed.mapped()->child_slot());
  }
  // What arrived once `size` bytes are there (or the wait ran out).
  std::string received(size_t size) const {
    eventually([&] { return read_file(file_).size() >= size; });
    return read_file(file_);
  }
  // What arrived after a short quiet wait, for checking that nothing came.
  std::string received_after_pause() const {
    std::this_thread::sleep_for(200ms);
    return read_file(file_);
  }

 private:
  DaemonState& state_;
  SessionId id_;
  std::filesystem::path file_;
  std::filesystem::path ready_;
};

class Mail : public ::testing::Test {
 protected:
  std::shared_ptr<DaemonState> state() { return fixture_.state(); }

  SessionSummary add(std::string id, std::string title, bool agent = false,
                     AttentionState attention = AttentionState::idle,
                     SessionLifecycle lifecycle = session_lifecycle::Running{}) {
    SessionSummary s = testing::sample_session(std::move(id), ++created_);
    s.title = std::move(title);
    if (agent) s.kind = session_kind::Agent{AgentCli::claude, *AccountId::parse("acc_claude")};
    s.attention = attention;
    s.lifecycle = lifecycle;
    auto db = state()->lock_db();
    EXPECT_TRUE(db->commit_session_with_event(s, std::nullopt));
    return s;
  }

  Outcome ask(Request request, std::optional<IdempotencyKey> k = std::nullopt) {
    RequestFrame frame{kSchemaVersion, ++request_id_, std::move(k), std::move(request)};
    return into_result(handle_request(state(), std::move(frame)));
  }

  std::vector<MailMessage> messages(const Outcome& answer) {
    EXPECT_TRUE(answer) << (answer ? "" : answer.error().message);
    if (!answer) return {};
    return std::get<response_data::Messages>(*answer).value;
  }

  std::vector<MailMessage> send(std::optional<std::string> from, std::string to, std::string body,
                                bool inject = false, std::optional<IdempotencyKey> k = {}) {
    std::optional<SessionId> sender;
    if (from) sender = sid(*from);
    return messages(ask(request::MailSend{sender, std::move(to), std::move(body), inject}, k));
  }

  AttentionState attention(const SessionId& id) {
    auto db = state()->lock_db();
    return (*db->get_session(id))->attention;
  }

  std::vector<MailMessage> stored(std::optional<std::string> inbox = {}, bool unacked = false) {
    auto db = state()->lock_db();
    std::optional<SessionId> id;
    if (inbox) id = sid(*inbox);
    return *db->list_messages(id, unacked);
  }

  // Every event published within a short wait, as "name:detail".
  std::vector<std::string> drain(DirectSubscriber& sub) {
    std::vector<std::string> out;
    while (auto frame = sub.next_control(150)) {
      std::string name(event_name(frame->payload));
      if (auto* m = std::get_if<MailMessage>(&frame->payload)) {
        name += ":" + m->to_session_id.str() + (m->acked_at_ms ? ":acked" : ":new");
      } else if (auto* s = std::get_if<SessionSummary>(&frame->payload)) {
        name += ":" + s->id.str() + ":" + json::to_json(s->attention);
      }
      EXPECT_NE(frame->seq, 0) << name;
      out.push_back(name);
    }
    return out;
  }

  StateFixture fixture_;
  uint64_t request_id_ = 0;
  int64_t created_ = 0;
};

TEST_F(Mail, SendStoresOneMessagePerRecipientAndMarksUnreadUnlessWaitingForInput) {
  add("ses_alpha", "alpha");
  add("ses_beta", "beta");
  add("ses_gamma", "gamma", true, AttentionState::needs_input);
  add("ses_delta", "delta", false, AttentionState::unread_result);
  add("ses_ended", "ended", false, AttentionState::idle, session_lifecycle::Exited{0});
  DirectSubscriber sub(*state());

  auto sent = send("ses_alpha", "  all \n", "  hello there \t");
  ASSERT_EQ(sent.size(), 3u);
  const char* want[] = {"ses_beta", "ses_gamma", "ses_delta"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i].to_session_id.str(), want[i]);
    EXPECT_EQ(sent[i].from_session_id, sid("ses_alpha"));
    EXPECT_EQ(sent[i].body, "hello there");
    EXPECT_FALSE(sent[i].acked_at_ms);
    EXPECT_EQ(sent[i].created_at_ms, sent[0].created_at_ms);
  }
  EXPECT_NE(sent[0].id, sent[1].id);
  EXPECT_EQ(stored(), sent);
  EXPECT_EQ(drain(sub), (std::vector<std::string>{
                            "mail_updated:ses_beta:new",
                            "session_updated:ses_beta:\"unread_result\"",
                            "mail_updated:ses_gamma:new",
                            "mail_updated:ses_delta:new",
                        }));
  EXPECT_EQ(attention(sid("ses_beta")), AttentionState::unread_result);
  EXPECT_EQ(attention(sid("ses_gamma")), AttentionState::needs_input);

  // From nobody (a person): no stored sender.
  auto from_user = send(std::nullopt, "beta", "ping");
  ASSERT_EQ(from_user.size(), 1u);
  EXPECT_FALSE(from_user[0].from_session_id);
  EXPECT_EQ(drain(sub), std::vector<std::string>{"mail_updated:ses_beta:new"});
}

TEST_F(Mail, SendRefusalsLeaveNothingBehind) {
  add("ses_alpha", "alpha");
  add("ses_beta", "beta");
  struct Refusal {
    std::optional<std::string> from;
    std::string to;
    std::string body;
    ErrorCode code;
    std::string message;
  };
  const Refusal refusals[] = {
      {"ses_alpha", "beta", " \n\t ", ErrorCode::invalid_argument,
       "message body must not be empty"},
      {"ses_alpha", "beta", std::string(16385, 'x'), ErrorCode::invalid_argument,
       "message body exceeds 16384 byte limit"},
      {"ses_alpha", "  ", "hi", ErrorCode::invalid_argument,
       "recipient selector (--to) must not be empty"},
      {"ses_alpha", "nobody", "hi", ErrorCode::not_found, "session 'nobody' not found"},
      {std::nullopt, "folder", "hi", ErrorCode::invalid_argument,
       "recipient 'folder' requires --from or $WEXL_SESSION_ID"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.message);
    std::optional<SessionId> from;
    if (r.from) from = sid(*r.from);
    auto answer = ask(request::MailSend{from, r.to, r.body, false}, key("k-refused"));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, r.code);
    EXPECT_EQ(answer.error().message, r.message);
  }
  EXPECT_TRUE(stored().empty());
  EXPECT_EQ(attention(sid("ses_beta")), AttentionState::idle);
  // The key was left unused: it works for a real send now.
  EXPECT_EQ(send("ses_alpha", "beta", "hi", false, key("k-refused")).size(), 1u);

  // The limit counts bytes of the trimmed body: 16384 bytes of two-byte characters pass.
  std::string limit;
  for (int i = 0; i < 8192; ++i) limit += "\xc3\xa9";
  auto at_limit = send("ses_alpha", "beta", "  " + limit + "\n");
  ASSERT_EQ(at_limit.size(), 1u);
  EXPECT_EQ(at_limit[0].body, limit);
  auto over = ask(request::MailSend{sid("ses_alpha"), "beta", limit + "x", false});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "message body exceeds 16384 byte limit");
}

// A sender that names no session, such as a parent that has closed: its mail is stored under
// the id as given, the id is its label, and its live children are still its children.
TEST_F(Mail, SenderThatNamesNoSessionIsStoredUnderItsId) {
  auto agent = add("ses_agent", "agent", true);
  for (auto [id, exited] : {std::pair{"ses_kid1", false}, std::pair{"ses_kid2", true}}) {
    SessionSummary kid = testing::sample_session(id, ++created_);
    kid.title = id;
    kid.parent_session_id = sid("ses_gone");
    if (exited) kid.lifecycle = session_lifecycle::Exited{0};
    auto db = state()->lock_db();
    ASSERT_TRUE(db->commit_session_with_event(kid, std::nullopt));
  }
  Recorder agent_in(*state(), agent.id, fixture_.dir());
  DirectSubscriber sub(*state());

  auto sent = send("ses_gone", "agent", "still here", true);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].from_session_id, sid("ses_gone"));
  EXPECT_EQ(sent[0].to_session_id, agent.id);
  EXPECT_EQ(stored(), sent);
  std::string typed = "\x1b[200~[from ses_gone]: still here\x1b[201~\r";
  EXPECT_EQ(agent_in.received(typed.size()), typed);
  EXPECT_EQ(drain(sub), std::vector<std::string>{"mail_updated:ses_agent:new"});

  // Its children that are still running are reached; the ended one is not.
  auto to_children = send("ses_gone", "children", "report");
  ASSERT_EQ(to_children.size(), 1u);
  EXPECT_EQ(to_children[0].to_session_id, sid("ses_kid1"));
  EXPECT_EQ(to_children[0].from_session_id, sid("ses_gone"));
  EXPECT_EQ(attention(sid("ses_kid1")), AttentionState::unread_result);

  // What needs the sender's own row still cannot work without one.
  auto parent = ask(request::MailSend{sid("ses_gone"), "parent", "hi", false});
  ASSERT_FALSE(parent);
  EXPECT_EQ(parent.error().message, "sender session has no parent session");
  auto folder = ask(request::MailSend{sid("ses_gone"), "folder", "hi", false});
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, "recipient 'folder' requires --from or $WEXL_SESSION_ID");
  EXPECT_EQ(stored().size(), 2u);
}

TEST_F(Mail, ReplayWithTheSameKeyStoresNoSecondCopy) {
  add("ses_alpha", "alpha");
  add("ses_beta", "beta");
  add("ses_gamma", "gamma");
  DirectSubscriber sub(*state());
  auto first = send("ses_alpha", "all", "once", false, key("k-1"));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(drain(sub).size(), 4u);
  // The recipients read their mail; a replay must not mark them again.
  ASSERT_TRUE(ask(request::MailAck{std::nullopt, "beta"}));
  drain(sub);

  auto again = send("ses_alpha", "all", "  once ", false, key("k-1"));
  EXPECT_EQ(again, first);
  EXPECT_EQ(stored().size(), 2u);
  EXPECT_TRUE(drain(sub).empty());
  EXPECT_EQ(attention(sid("ses_beta")), AttentionState::idle);

  // The key is tied to the sender, the trimmed selector and body, and the inject flag.
  auto hash_of = [&](const std::string& k) {
    return testing::query_text(fixture_.dir() / "state.db",
                               "SELECT request_hash FROM idempotency_log WHERE scope = "
                               "'mail_send' AND key = '" +
                                   k + "'");
  };
  EXPECT_EQ(hash_of("k-1"), sha256_hex(R"(["ses_alpha","all","once",false])"));
  send(std::nullopt, " beta ", " \"quoted\" ", true, key("k-user"));
  EXPECT_EQ(hash_of("k-user"), sha256_hex(R"([null,"beta","\"quoted\"",true])"));

  auto conflict = ask(request::MailSend{sid("ses_alpha"), "all", "twice", false}, key("k-1"));
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().code, ErrorCode::idempotency_conflict);
  // Another key, or none, sends again.
  EXPECT_EQ(send("ses_alpha", "all", "once", false, key("k-2")).size(), 2u);
  EXPECT_EQ(send("ses_alpha", "all", "once").size(), 2u);
  EXPECT_EQ(stored().size(), 7u);
}

TEST_F(Mail, InjectionTypesExactBytesIntoLiveIdleRecipients) {
  add("ses_alpha", "alpha");
  auto agent = add("ses_agent", "agent", true);
  auto shell = add("ses_shell", "shell");
  auto prompt = add("ses_prompt", "prompt", true, AttentionState::needs_input);
  add("ses_nopty", "nopty", true);
  add("ses_gone", "gone", true, AttentionState::idle, session_lifecycle::Exited{1});
  add("ses_remote", "remote", true, AttentionState::idle, session_lifecycle::Disconnected{});
  Recorder agent_in(*state(), agent.id, fixture_.dir());
  Recorder shell_in(*state(), shell.id, fixture_.dir());
  Recorder prompt_in(*state(), prompt.id, fixture_.dir());
  DirectSubscriber sub(*state());

  // Carriage returns, escapes and C1 controls are stored but never typed; tab and LF are.
  std::string body = "line one\r\n\tline\x1b[31m two\xc2\x85 end";
  std::string cleaned = "line one\n\tline[31m two end";
  auto sent = send("ses_alpha", "all", body, true, key("k-inject"));
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0].body, body);

  std::string to_agent = "\x1b[200~[from alpha]: " + cleaned + "\x1b[201~\r";
  std::string to_shell = "\x1b[200~" + cleaned + "\x1b[201~";
  EXPECT_EQ(agent_in.received(to_agent.size()), to_agent);
  EXPECT_EQ(shell_in.received(to_shell.size()), to_shell);
  // An agent waiting at a prompt gets no keystrokes: they would answer the prompt.
  EXPECT_EQ(prompt_in.received_after_pause(), "");

  // Typed-in recipients keep their attention, and so does the one waiting at a prompt; the
  // rest are marked unread instead.
  EXPECT_EQ(attention(agent.id), AttentionState::idle);
  EXPECT_EQ(attention(shell.id), AttentionState::idle);
  EXPECT_EQ(attention(prompt.id), AttentionState::needs_input);
  for (const char* id : {"ses_nopty", "ses_remote"}) {
    EXPECT_EQ(attention(sid(id)), AttentionState::unread_result) << id;
  }
  EXPECT_EQ(drain(sub), (std::vector<std::string>{
                            "mail_updated:ses_agent:new",
                            "mail_updated:ses_shell:new",
                            "mail_updated:ses_prompt:new",
                            "mail_updated:ses_nopty:new",
                            "mail_updated:ses_remote:new",
                            "session_updated:ses_nopty:\"unread_result\"",
                            "session_updated:ses_remote:\"unread_result\"",
                        }));

  // A replay types nothing again.
  EXPECT_EQ(send("ses_alpha", "all", body, true, key("k-inject")), sent);
  EXPECT_EQ(agent_in.received_after_pause(), to_agent);
  EXPECT_TRUE(drain(sub).empty());

  // An ended session is named on its own; it gets the mark too.
  send("ses_alpha", "gone", "late", true);
  EXPECT_EQ(attention(sid("ses_gone")), AttentionState::unread_result);

  // A person sending is labelled "user".
  send(std::nullopt, "agent", "from a person", true);
  std::string from_user = to_agent + "\x1b[200~[from user]: from a person\x1b[201~\r";
  EXPECT_EQ(agent_in.received(from_user.size()), from_user);
}

TEST_F(Mail, ListReadsInboxesAndAcknowledgesWhatItListed) {
  add("ses_alpha", "alpha");
  add("ses_beta", "beta");
  add("ses_gamma", "gamma");
  auto to_beta = send("ses_alpha", "beta", "one");
  send("ses_alpha", "gamma", "two");
  std::this_thread::sleep_for(2ms);
  auto first_ack = messages(ask(request::MailAck{to_beta[0].id, std::nullopt}));
  send("ses_alpha", "beta", "three");
  DirectSubscriber sub(*state());

  EXPECT_EQ(messages(ask(request::MailList{std::nullopt, false, false})).size(), 3u);
  EXPECT_EQ(messages(ask(request::MailList{std::nullopt, true, false})).size(), 2u);
  auto beta_all = messages(ask(request::MailList{" BETA ", false, false}));
  ASSERT_EQ(beta_all.size(), 2u);
  EXPECT_EQ(beta_all[0].body, "one");
  EXPECT_EQ(beta_all[1].body, "three");
  EXPECT_EQ(messages(ask(request::MailList{"beta", true, false})).size(), 1u);
  EXPECT_TRUE(drain(sub).empty());

  auto refused = ask(request::MailList{"  ", true, true});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "acknowledging inbox requires --session or $WEXL_SESSION_ID");
  auto unknown = ask(request::MailList{"nobody", false, true});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, ErrorCode::not_found);

  // With ack: every listed message shows a time; the one acknowledged before keeps its own.
  std::this_thread::sleep_for(2ms);
  auto acked = messages(ask(request::MailList{"beta", false, true}));
  ASSERT_EQ(acked.size(), 2u);
  EXPECT_EQ(acked[0].acked_at_ms, first_ack[0].acked_at_ms);
  ASSERT_TRUE(acked[1].acked_at_ms);
  EXPECT_GT(*acked[1].acked_at_ms, *acked[0].acked_at_ms);
  EXPECT_EQ(drain(sub), (std::vector<std::string>{"mail_updated:ses_beta:acked",
                                                  "session_updated:ses_beta:\"idle\""}));
  EXPECT_EQ(attention(sid("ses_beta")), AttentionState::idle);
  EXPECT_EQ(attention(sid("ses_gamma")), AttentionState::unread_result);
}

TEST_F(Mail, AckByMessageAndBySessionClearsTheUnreadMarkWhenTheInboxIsEmpty) {
  add("ses_alpha", "alpha");
  add("ses_beta", "beta");
  add("ses_busy", "busy", true, AttentionState::needs_input);
  auto one = send("ses_alpha", "beta", "one");
  auto two = send("ses_alpha", "beta", "two");
  send("ses_alpha", "busy", "three");
  DirectSubscriber sub(*state());

  // The first of two: the mark stays while mail is left.
  auto acked = messages(ask(request::MailAck{one[0].id, "no such session"}));
  ASSERT_EQ(acked.size(), 1u);
  ASSERT_TRUE(acked[0].acked_at_ms);
  EXPECT_EQ(drain(sub), std::vector<std::string>{"mail_updated:ses_beta:acked"});
  EXPECT_EQ(attention(sid("ses_beta")), AttentionState::unread_result);
  // Acknowledging it again answers the first time and publishes nothing.
  std::this_thread::sleep_for(2ms);
  EXPECT_EQ(messages(ask(request::MailAck{one[0].id, std::nullopt})), acked);
  EXPECT_TRUE(drain(sub).empty());
  // The last one: back to idle, after its mail_updated.
  ASSERT_EQ(messages(ask(request::MailAck{two[0].id, std::nullopt})).size(), 1u);
  EXPECT_EQ(drain(sub), (std::vector<std::string>{"mail_updated:ses_beta:acked",
                                                  "session_updated:ses_beta:\"idle\""}));
  EXPECT_EQ(attention(sid("ses_beta")), AttentionState::idle);

  // By session: a session waiting for input keeps its mark.
  auto whole = messages(ask(request::MailAck{std::nullopt, "busy"}));
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(drain(sub), std::vector<std::string>{"mail_updated:ses_busy:acked"});
  EXPECT_EQ(attention(sid("ses_busy")), AttentionState::needs_input);
  // Nothing left: an empty answer and no events.
  EXPECT_TRUE(messages(ask(request::MailAck{std::nullopt, "busy"})).empty());
  EXPECT_TRUE(drain(sub).empty());

  struct Refusal {
    request::MailAck request;
    ErrorCode code;
    std::string message;
  };
  const Refusal refusals[] = {
      {{std::nullopt, std::nullopt},
       ErrorCode::invalid_argument,
       "mail ack requires a message ID or --session"},
      {{std::nullopt, " "},
       ErrorCode::invalid_argument,
       "mail ack requires a message ID or --session"},
      {{*MessageId::parse("msg_nothing"), std::nullopt},
       ErrorCode::not_found,
       "message 'msg_nothing' not found"},
      {{std::nullopt, "nobody"}, ErrorCode::not_found, "session 'nobody' not found"},
  };
  for (const auto& r : refusals) {
    auto answer = ask(r.request);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, r.code);
    EXPECT_EQ(answer.error().message, r.message);
  }
}

// A list of ids is acknowledged in one transaction, each named message once, with one
// mail_updated for each it changed and the unread mark cleared where nothing is left; a message
// no longer stored is passed over, and a session selector beside the list is not looked at.
TEST_F(Mail, AckByListAcknowledgesExactlyTheNamedMessagesTogether) {
  add("ses_alpha", "alpha");
  add("ses_beta", "beta");
  add("ses_gamma", "gamma");
  auto b1 = send("ses_alpha", "beta", "b1");
  auto b2 = send("ses_alpha", "beta", "b2");
  auto b3 = send("ses_alpha", "beta", "b3");
  auto g1 = send("ses_alpha", "gamma", "g1");
  DirectSubscriber sub(*state());

  request::MailAck first;
  first.session = "nobody";
  first.message_ids = {b1[0].id, g1[0].id, b2[0].id, b1[0].id, *MessageId::parse("msg_gone")};
  auto acked = messages(ask(first));
  ASSERT_EQ(acked.size(), 3u);
  EXPECT_EQ(acked[0].body, "b1");
  EXPECT_EQ(acked[1].body, "g1");
  EXPECT_EQ(acked[2].body, "b2");
  for (const auto& m : acked) EXPECT_EQ(m.acked_at_ms, acked[0].acked_at_ms);
  EXPECT_EQ(drain(sub), (std::vector<std::string>{
                            "mail_updated:ses_beta:acked", "mail_updated:ses_gamma:acked",
                            "mail_updated:ses_beta:acked", "session_updated:ses_gamma:\"idle\""}));
  // b3 was not named: it stays unread, and so does its session.
  auto left = stored("ses_beta", true);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, b3[0].id);
  EXPECT_EQ(attention(sid("ses_beta")), AttentionState::unread_result);

  // Named again beside the last one: answered with their first time, only b3 is published.
  std::this_thread::sleep_for(2ms);
  request::MailAck second;
  second.message_ids = {b1[0].id, b3[0].id};
  auto again = messages(ask(second));
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].acked_at_ms, acked[0].acked_at_ms);
  EXPECT_GT(again[1].acked_at_ms, acked[0].acked_at_ms);
  EXPECT_EQ(drain(sub), (std::vector<std::string>{"mail_updated:ses_beta:acked",
                                                  "session_updated:ses_beta:\"idle\""}));

  request::MailAck both;
  both.message_id = b1[0].id;
  both.message_ids = {b2[0].id};
  request::MailAck too_many;
  too_many.message_ids.assign(request::kMailAckIdsMax + 1, b1[0].id);
  struct Refusal {
    request::MailAck request;
    std::string message;
  };
  const Refusal refusals[] = {
      {both, "mail ack takes one message ID or a list of them, not both"},
      {too_many,
       fmt::format("mail ack takes at most {} message IDs at once", request::kMailAckIdsMax)},
  };
  for (const auto& r : refusals) {
    auto answer = ask(r.request);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, ErrorCode::invalid_argument);
    EXPECT_EQ(answer.error().message, r.message);
  }
  EXPECT_TRUE(drain(sub).empty());
}

TEST_F(Mail, MoreThanTwoHundredUnread) {
  add("ses_beta", "beta", false, AttentionState::unread_result);
  {
    auto db = state()->lock_db();
    for (int i = 0; i < 205; ++i) {
      MailMessage m{MessageId::generate(), std::nullopt, sid("ses_beta"),
                    fmt::format("m{}", i), 1000 + i,     std::nullopt};
      ASSERT_TRUE(db->insert_message(m, std::nullopt));
    }
  }
  DirectSubscriber sub(*state());
  // Listing with ack acknowledges only the newest 200 it listed; the mark stays.
  auto listed = messages(ask(request::MailList{"beta", true, true}));
  ASSERT_EQ(listed.size(), 200u);
  EXPECT_EQ(listed.front().body, "m5");
  EXPECT_EQ(drain(sub).size(), 200u);
  EXPECT_EQ(stored("ses_beta", true).size(), 5u);
  EXPECT_EQ(attention(sid("ses_beta")), AttentionState::unread_result);

  // Acknowledging the inbox takes all of them.
  {
    auto db = state()->lock_db();
    for (int i = 0; i < 200; ++i) {
      MailMessage m{MessageId::generate(), std::nullopt, sid("ses_beta"),
                    fmt::format("n{}", i), 2000 + i,     std::nullopt};
      ASSERT_TRUE(db->insert_message(m, std::nullopt));
    }
  }
  auto whole = messages(ask(request::MailAck{std::nullopt, "beta"}));
  EXPECT_EQ(whole.size(), 200u);
  EXPECT_EQ(drain(sub).size(), 201u);  // 200 mail_updated, then the session back to idle
  EXPECT_TRUE(stored("ses_beta", true).empty());
  EXPECT_EQ(attention(sid("ses_beta")), AttentionState::idle);
}

// Bodies at the size limit whose control bytes take six characters each in JSON: no list of
// them that travels whole may outgrow a frame line.
TEST_F(Mail, AFullMailboxIsListedInPagesThatFitAFrameLine) {
  add("ses_beta", "beta", false, AttentionState::unread_result);
  std::vector<MailMessage> inserted;
  auto insert = [&](int count, int64_t first_ms) {
    auto db = state()->lock_db();
    for (int i = 0; i < count; ++i) {
      // Two messages a millisecond: a page may end between two of the same time.
      MailMessage m{MessageId::generate(),    std::nullopt,     sid("ses_beta"),
                    testing::control_body(i), first_ms + i / 2, std::nullopt};
      ASSERT_TRUE(db->insert_message(m, std::nullopt));
      inserted.push_back(m);
    }
  };
  insert(23, 1000);

  // Each page is the newest of what is left, oldest first, and fits a frame line; its cursor
  // leads to the rest, and together the pages are the whole inbox in stored order.
  auto read_pages = [&](bool ack) {
    std::vector<std::vector<MailMessage>> pages;
    request::MailList next{"beta", false, ack, std::nullopt};
    while (true) {
      RequestFrame frame{kSchemaVersion, ++request_id_, std::nullopt, next};
      ResponseFrame answer = handle_request(state(), std::move(frame));
      EXPECT_LE(frame_line(answer).size(), kMaxFrameLineBytes);
      auto page = into_result(std::move(answer));
      EXPECT_TRUE(page);
      if (!page) break;
      auto& listed = std::get<response_data::Messages>(*page);
      EXPECT_FALSE(listed.value.empty());
      pages.push_back(listed.value);
      if (!listed.beside.next_cursor) break;
      next.cursor = listed.beside.next_cursor;
    }
    std::vector<MailMessage> whole;
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
      whole.insert(whole.end(), it->begin(), it->end());
    }
    return std::pair{pages.size(), whole};
  };
  auto [count, whole] = read_pages(false);
  EXPECT_GE(count, 3u);
  EXPECT_EQ(whole, inserted);

  // Asked to acknowledge only a whole inbox, a listing that takes several pages acknowledges
  // nothing, neither on its first page nor on a later one.
  auto whole_only = ask(request::MailList{"beta", true, true, std::nullopt, true});
  ASSERT_TRUE(whole_only);
  const auto& unacked_page = std::get<response_data::Messages>(*whole_only);
  ASSERT_TRUE(unacked_page.beside.next_cursor);
  for (const auto& m : unacked_page.value) EXPECT_FALSE(m.acked_at_ms);
  EXPECT_TRUE(
      messages(ask(request::MailList{"beta", true, true, unacked_page.beside.next_cursor, true}))
          .size());
  EXPECT_EQ(stored("ses_beta", true).size(), inserted.size());

  // Listing with ack acknowledges page by page, only what each page lists.
  auto first = messages(ask(request::MailList{"beta", true, true}));
  EXPECT_EQ(stored("ses_beta", true).size(), inserted.size() - first.size());
  auto [acked_pages, acked] = read_pages(true);
  ASSERT_EQ(acked.size(), inserted.size());
  for (const auto& m : acked) EXPECT_TRUE(m.acked_at_ms);
  EXPECT_EQ(attention(sid("ses_beta")), AttentionState::idle);

  // The snapshot carries the newest mail that fits beside the rest and counts the older.
  {
    auto db = state()->lock_db();
    auto snapshot = db->load_snapshot();
    ASSERT_TRUE(snapshot);
    ASSERT_FALSE(snapshot->messages.empty());
    EXPECT_EQ(snapshot->messages.back().id, inserted.back().id);
    EXPECT_EQ(snapshot->older_messages, inserted.size() - snapshot->messages.size());
    EXPECT_LE(json::to_json(snapshot->messages).size(), kAnswerListBytes);
  }

  // Acknowledging a whole inbox lists the newest that fit and counts the rest.
  insert(23, 5000);
  DirectSubscriber sub(*state());
  auto answer = ask(request::MailAck{std::nullopt, "beta"});
  ASSERT_TRUE(answer);
  const auto& listed = std::get<response_data::Messages>(*answer);
  ASSERT_FALSE(listed.value.empty());
  EXPECT_EQ(listed.value.back().id, inserted.back().id);
  EXPECT_EQ(listed.beside.unlisted, 23 - listed.value.size());
  EXPECT_TRUE(stored("ses_beta", true).empty());
  EXPECT_EQ(drain(sub).size(), 23u);  // every acknowledged message, the bodies with them

  for (std::string cursor : {"nonsense", "12", "12.", "x.msg_a", ".msg_a", "1e3.msg_a"}) {
    auto refused = ask(request::MailList{"beta", false, false, cursor});
    ASSERT_FALSE(refused) << cursor;
    EXPECT_EQ(refused.error().code, ErrorCode::invalid_argument);
    EXPECT_EQ(refused.error().message, "invalid mail cursor '" + cursor + "'");
  }
}

}  // namespace
}  // namespace wexl
