// Local sessions through the request dispatcher against a real state: launches with their
// titles, idempotency and refusals; input, output, resize, attach, detach, close; attention
// marks and their events. Every session is a real login shell on a real pseudo-terminal.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "daemon/handlers/dispatcher.h"
#include "daemon/state/state.h"
#include "daemon/store/discovery.h"
#include "daemon/store/idempotency.h"
#include "support/process_util.h"
#include "tests/daemon/state_fixture.h"
#include "tests/daemon/store_test_util.h"

namespace wexl {
namespace {

using namespace std::chrono_literals;
using testing::DirectSubscriber;
using testing::StateFixture;
using testing::eventually;
using testing::key;
using Outcome = std::expected<ResponseData, StructuredError>;

// Each test gets a fresh StateFixture. SHELL is forced to /bin/sh so that every launched session
// runs a predictable shell. This setenv is process-wide, so it also undoes a test that changed
// SHELL.
class Sessions : public ::testing::Test {
 protected:
  Sessions() {
    ::setenv("SHELL", "/bin/sh", 1);
    std::filesystem::create_directories(work());
    auto db = state()->lock_db();
    // Without seeding, no target has the id "hst_local", and every `term()` would fail with
    // "target not found".
    EXPECT_TRUE(discovery::seed_discovery(*db));  // this machine as a target, as at start-up
  }

  std::shared_ptr<DaemonState> state() { return fixture_.state(); }
  std::filesystem::path work() const { return fixture_.dir() / "work"; }

  // Runs one request synchronously through the dispatcher, with an optional idempotency key, and
  // turns the response into an expected value for direct checks.
  Outcome ask(Request request, std::optional<IdempotencyKey> k = std::nullopt) {
    // Pre-increment gives every frame in a test a distinct request id, starting at 1.
    RequestFrame frame{kSchemaVersion, ++request_id_, std::move(k), std::move(request)};
    return into_result(handle_request(state(), std::move(frame)));
  }

  // Launches a terminal on the local target in `work()` unless `cwd` is given; a null title asks
  // for the default numbered title.
  SessionSummary term(std::optional<std::string> title = std::nullopt,
                      std::optional<std::filesystem::path> cwd = std::nullopt) {
    request::TermNew r{"hst_local", (cwd ? *cwd : work()).string()};
    r.title = std::move(title);
    auto answer = ask(r);
    EXPECT_TRUE(answer) << (answer ? "" : answer.error().message);
    return std::get<response_data::Session>(*answer).value;
  }

  std::optional<SessionSummary> stored(const SessionId& id) {
    auto db = state()->lock_db();
    auto session = db->get_session(id);
    // A failed lookup and an absent row both read as nullopt, so callers test only for presence.
    return session ? *session : std::nullopt;
  }

  size_t session_count() {
    auto db = state()->lock_db();
    return db->load_snapshot()->sessions.size();
  }

  void write(const SessionId& id, std::string_view text) {
    ASSERT_TRUE(ask(request::SessionWrite{id, {text.begin(), text.end()}}));
  }

  response_data::SessionOutput read(const SessionId& id, uint64_t tail = 4096, bool ack = false) {
    auto answer = ask(request::SessionRead{id, tail, ack});
    EXPECT_TRUE(answer) << (answer ? "" : answer.error().message);
    return std::get<response_data::SessionOutput>(*answer);
  }

  // Output arrives asynchronously from the shell, so the tail is re-read until the text shows up
  // or `eventually` gives up.
  bool output_contains(const SessionId& id, std::string_view text) {
    return eventually([&] { return read(id).text.find(text) != std::string::npos; });
  }

  // Polls the stored row, because the exit of the child is recorded by the daemon some time after
  // the shell ends.
  bool exited(const SessionId& id) {
    return eventually([&] {
      auto s = stored(id);
      return s && std::holds_alternative<session_lifecycle::Exited>(s->lifecycle);
    });
  }

  void add_account(AccountSummary account) {
    auto db = state()->lock_db();
    ASSERT_TRUE(db->upsert_account(account));
  }

  uint64_t request_id_ = 0;
  StateFixture fixture_;
};

// The next control event that is a session record, skipping others.
std::optional<SessionSummary> next_session_event(DirectSubscriber& sub, int timeout_ms = 30000) {
  // Frames with other payloads are skipped. Each wait gets the full timeout, so the total wait can
  // exceed `timeout_ms` when other events keep arriving. A single timeout ends the search with
  // nullopt.
  while (auto frame = sub.next_control(timeout_ms)) {
    if (auto* s = std::get_if<SessionSummary>(&frame->payload)) return *s;
  }
  return std::nullopt;
}

// The launch answer, the stored row and the first published session record must all be the same
// summary.
TEST_F(Sessions, TermLaunchRunsTheShellAndPublishesTheSession) {
  DirectSubscriber sub(*state());
  SessionSummary s = term();
  EXPECT_EQ(s.title, "Terminal");
  EXPECT_EQ(s.target_id, local_host_id());
  EXPECT_EQ(s.cwd, work().string());
  EXPECT_EQ(s.compute_account_alias, "local:this-mac");
  EXPECT_EQ(s.kind, SessionKind(session_kind::Shell{}));
  EXPECT_EQ(s.lifecycle, SessionLifecycle(session_lifecycle::Running{}));
  EXPECT_EQ(s.attention, AttentionState::running);
  EXPECT_FALSE(s.tmux_session);
  EXPECT_EQ(stored(s.id), s);
  auto event = next_session_event(sub);
  ASSERT_TRUE(event);
  EXPECT_EQ(*event, s);

  // "\r" acts as Enter. The echoed input contains only the unexpanded `$WEXL_SESSION_ID`, `$(pwd)`
  // and `$((6*7))`, so the matches below can only come from the command's output: they prove the
  // session id variable and the working directory.
  write(s.id, "echo \"$WEXL_SESSION_ID:$(pwd)\"; echo marker-$((6*7))\r");
  EXPECT_TRUE(output_contains(s.id, s.id.str() + ":" + work().string()));
  EXPECT_TRUE(output_contains(s.id, "marker-42"));
}

TEST_F(Sessions, DefaultTitlesAreNumberedPerDirectoryAndTarget) {
  SessionSummary first = term();
  SessionSummary second = term();
  SessionSummary third = term();
  EXPECT_EQ(first.title, "Terminal");
  // Default titles count up among sessions with the same directory and target.
  EXPECT_EQ(second.title, "Terminal 2");
  EXPECT_EQ(third.title, "Terminal 3");

  write(second.id, "exit 3\r");
  ASSERT_TRUE(exited(second.id));
  EXPECT_EQ(stored(second.id)->lifecycle, SessionLifecycle(session_lifecycle::Exited{3}));
  // The exited "Terminal 2" still has a row, but no longer holds its number, so the next default
  // title reuses it.
  EXPECT_EQ(term().title, "Terminal 2");

  std::filesystem::create_directories(work() / "other");
  EXPECT_EQ(term(std::nullopt, work() / "other").title, "Terminal");
  // An explicit empty title stays empty instead of receiving a default.
  EXPECT_EQ(term("").title, "");
  EXPECT_EQ(term("Terminal").title, "Terminal");  // a given title is never numbered
}

TEST_F(Sessions, LaunchRefusals) {
  add_account(AccountSummary{*AccountId::parse("acc_awsmodel"), AccountKind::model,
                             AccountProvider::aws, "aws:model"});
  add_account(AccountSummary{*AccountId::parse("acc_compute"), AccountKind::compute,
                             AccountProvider::ssh, "ssh:box"});
  // Cases that omit the hint get nullopt, which must match a refusal that has no hint.
  struct Case {
    Request request;
    ErrorCode code;
    std::string message;
    std::optional<std::string> hint;
  } cases[] = {
      {request::TermNew{"hst_local", (work() / "missing").string()}, ErrorCode::invalid_argument,
       "working directory '" + (work() / "missing").string() +
           "' does not exist or is not a directory"},
      {request::TermNew{"nowhere", work().string()}, ErrorCode::not_found,
       "target 'nowhere' not found"},
      {request::AgentNew{"hst_local", work().string(), "  "}, ErrorCode::invalid_argument,
       "agent launch requires a non-empty --model-account"},
      {request::AgentNew{"hst_local", work().string(), "ssh:box"}, ErrorCode::not_found,
       "model account 'ssh:box' not found",
       "Run `wexl account ls --kind model --json` to list available model aliases."},
      {request::AgentNew{"hst_local", work().string(), "aws:model"}, ErrorCode::invalid_argument,
       "account 'aws:model' is not a supported model CLI"},
  };
  for (auto& c : cases) {
    auto answer = ask(c.request);
    ASSERT_FALSE(answer) << c.message;
    EXPECT_EQ(answer.error().code, c.code) << c.message;
    EXPECT_EQ(answer.error().message, c.message);
    EXPECT_EQ(answer.error().hint, c.hint) << c.message;
  }
  request::TermNew in_folder{"hst_local", work().string()};
  in_folder.folder = "nope";
  auto answer = ask(in_folder);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "folder 'nope' not found");
  // No refusal may leave a session row or a pending create entry on the local target behind.
  EXPECT_EQ(session_count(), 0u);
  EXPECT_FALSE(state()->has_pending_create_for(local_host_id()));
}

TEST_F(Sessions, TargetsFoldersAndTeardown) {
  {
    auto db = state()->lock_db();
    // The sample target is reached below by its ssh alias "devbox"; its host is not reachable from
    // the test.
    ASSERT_TRUE(db->upsert_target(testing::sample_ssh_target("hst_ssh_devbox", "Dev Box"), true));
    ASSERT_TRUE(db->upsert_folder(FolderSummary{*FolderId::parse("fld_proj"), "proj"}));
  }
  AccountSummary local_profile{*AccountId::parse("acc_claudedir"), AccountKind::model,
                               AccountProvider::claude, "claude:dir"};
  // The account's detail holds a directory on this machine, which is what makes it a local
  // profile.
  local_profile.detail = work().string();
  add_account(local_profile);

  // A remote profile directory cannot be applied; the working directory of a remote launch is
  // not checked on this machine, and an unreachable host answers the transport's error.
  auto remote_profile = ask(request::AgentNew{"devbox", "~/src", "claude:dir"});
  ASSERT_FALSE(remote_profile);
  EXPECT_EQ(remote_profile.error().message,
            "model account 'claude:dir' uses the local profile directory '" + work().string() +
                "', which is not applied on 'devbox'");
  // The nonexistent path is not rejected locally; the failure is the disconnected error of the
  // transport.
  auto remote = ask(request::TermNew{"devbox", "/does/not/exist/here"});
  ASSERT_FALSE(remote);
  EXPECT_EQ(remote.error().code, ErrorCode::disconnected) << remote.error().message;
  // A failed remote launch must leave no pending create entry on the remote target either.
  EXPECT_FALSE(state()->has_pending_create_for(*HostId::parse("hst_ssh_devbox")));

  // "local" selects the local target by its local word. The compute account "aws:team" was never
  // added, yet it is stored as the session's compute alias.
  request::TermNew in_folder{"local", work().string()};
  in_folder.folder = "proj";
  in_folder.compute_account = "aws:team";
  auto launched = ask(in_folder);
  ASSERT_TRUE(launched) << launched.error().message;
  const auto& s = std::get<response_data::Session>(*launched).value;
  EXPECT_EQ(s.folder_id, FolderId::parse("fld_proj").value());
  EXPECT_EQ(s.compute_account_alias, "aws:team");

  // The teardown handle stays in scope until the end of the test. While it is held, launches on
  // that target are refused as in progress, and the refusal names the target by its display name.
  auto teardown = state()->begin_teardown(local_host_id());
  auto stopping = ask(request::TermNew{"hst_local", work().string()});
  ASSERT_FALSE(stopping);
  EXPECT_EQ(stopping.error().code, ErrorCode::in_progress);
  EXPECT_EQ(stopping.error().message, "target 'This Mac' is currently stopping");
  EXPECT_EQ(stopping.error().hint, "Retry after teardown finishes.");
}

// Contrast with the next test: a validation refusal removes the pending idempotency row, so
// retrying the same request under the same key launches instead of replaying the refusal or
// conflicting.
TEST_F(Sessions, AValidationRefusalDeletesThePendingEntrySoARetryLaunches) {
  auto dir = work() / "later";
  request::TermNew r{"hst_local", dir.string()};
  auto refused = ask(r, key("k1"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ErrorCode::invalid_argument);
  std::filesystem::create_directories(dir);
  auto launched = ask(r, key("k1"));
  ASSERT_TRUE(launched) << launched.error().message;
}

TEST_F(Sessions, AnUnsupportedProviderKeepsThePendingEntry) {
  add_account(AccountSummary{*AccountId::parse("acc_awsmodel"), AccountKind::model,
                             AccountProvider::aws, "aws:model"});
  ASSERT_FALSE(ask(request::AgentNew{"hst_local", work().string(), "aws:model"}, key("kp")));
  auto db = state()->lock_db();
  // "other-hash" differs from the first request's hash, so the conflict proves that the first
  // request's pending row survived its refusal.
  auto again = idempotency::begin_idempotent(*db, "agent_new", key("kp"), "other-hash", "x");
  ASSERT_FALSE(again);  // the pending row of the first request is still there
  EXPECT_EQ(again.error().code, ErrorCode::idempotency_conflict);
}

TEST_F(Sessions, SameKeyReplaysOneSessionAndOtherParametersConflict) {
  DirectSubscriber sub(*state());
  request::TermNew r{"hst_local", work().string()};
  auto first = ask(r, key("once"));
  ASSERT_TRUE(first);
  ASSERT_TRUE(next_session_event(sub));
  auto second = ask(r, key("once"));
  ASSERT_TRUE(second);
  // The keyed retry replays the identical answer without launching a second shell.
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(session_count(), 1u);
  EXPECT_FALSE(sub.next_control(200));  // a replay publishes nothing

  std::filesystem::create_directories(work() / "b");
  // The same key with a different working directory has a different request hash, so the retry
  // conflicts instead of replaying.
  auto conflict = ask(request::TermNew{"hst_local", (work() / "b").string()}, key("once"));
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().code, ErrorCode::idempotency_conflict);

  // Without a key nothing is deduplicated, and the key's scope is the operation.
  ASSERT_TRUE(ask(r));
  ASSERT_TRUE(ask(r));
  // Three sessions: the keyed launch plus the two launches that carry no key.
  EXPECT_EQ(session_count(), 3u);
}

TEST_F(Sessions, ALaunchWhoseKeyIsUnderWayAnswersInProgress) {
  // Simulates a launch that is under way with the same operation and key; the request is refused
  // as retryable and launches nothing until the mark is cleared.
  ASSERT_TRUE(state()->try_mark_launching("term_new", "busy"));
  auto answer = ask(request::TermNew{"hst_local", work().string()}, key("busy"));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, ErrorCode::in_progress);
  EXPECT_TRUE(answer.error().retryable);
  EXPECT_EQ(answer.error().message,
            "operation 'term_new' with idempotency key 'busy' is currently in progress");
  EXPECT_EQ(session_count(), 0u);
  state()->clear_launching("term_new", "busy");
  EXPECT_TRUE(ask(request::TermNew{"hst_local", work().string()}, key("busy")));
}

TEST_F(Sessions, AnInterruptedLaunchResumesItsSessionId) {
  // A pending entry left by a launch that never finished (say the daemon died).
  auto resumed = SessionId::generate();
  request::TermNew r{"hst_local", work().string()};
  // A first launch records the request's hash; its entry is then turned back into a pending one
  // that names another session id.
  auto first = ask(r, key("resume"));
  ASSERT_TRUE(first);
  const SessionId first_id = std::get<response_data::Session>(*first).value.id;
  // Turns the committed row back into a pending one that reserves `resumed`, as a launch
  // interrupted after reserving its id would leave it.
  testing::exec_sql(fixture_.dir() / "state.db",
                    "UPDATE idempotency_log SET status = 'pending', response_json = NULL, "
                    "resource_id = '" +
                        resumed.str() + "' WHERE key = 'resume'");
  // The retry matches the pending row's hash and launches under the reserved id rather than
  // generating a new one.
  auto again = ask(r, key("resume"));
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(std::get<response_data::Session>(*again).value.id, resumed);
  EXPECT_NE(first_id, resumed);
  // Asked once more, the now committed answer is replayed.
  EXPECT_EQ(*ask(r, key("resume")), *again);
}

TEST_F(Sessions, WriteReadAndAttentionClearing) {
  DirectSubscriber sub(*state());
  SessionSummary s = term();
  ASSERT_TRUE(next_session_event(sub));

  // A write to a running session leaves the mark alone; an empty write too.
  ASSERT_TRUE(ask(request::SessionWrite{s.id, {}}));
  write(s.id, "true\r");
  // The 300 ms window is how long the test waits to be sure that no session record was published.
  EXPECT_FALSE(next_session_event(sub, 300));

  auto marked = ask(request::SessionEvent{s.id, AttentionState::needs_input});
  ASSERT_TRUE(marked);
  EXPECT_EQ(std::get<response_data::Session>(*marked).value.attention, AttentionState::needs_input);
  EXPECT_EQ(next_session_event(sub)->attention, AttentionState::needs_input);
  ASSERT_TRUE(ask(request::SessionWrite{s.id, {}}));  // empty: no clearing
  EXPECT_FALSE(next_session_event(sub, 300));
  // Non-empty input clears needs_input to idle and publishes that change once; the next input
  // finds nothing to clear and publishes nothing.
  write(s.id, "\r");
  auto cleared = next_session_event(sub);
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->attention, AttentionState::idle);
  write(s.id, "\r");
  EXPECT_FALSE(next_session_event(sub, 300));

  // Reading with ack clears an unread result, once.
  ASSERT_TRUE(ask(request::SessionEvent{s.id, AttentionState::unread_result}));
  ASSERT_TRUE(next_session_event(sub));
  // A read without ack reports the mark but neither clears nor publishes it.
  EXPECT_EQ(read(s.id).attention, AttentionState::unread_result);
  EXPECT_FALSE(next_session_event(sub, 200));
  // A tail of 10 bytes suffices: only the ack flag matters for clearing.
  EXPECT_EQ(read(s.id, 10, true).attention, AttentionState::idle);
  EXPECT_EQ(next_session_event(sub)->attention, AttentionState::idle);
  EXPECT_EQ(stored(s.id)->attention, AttentionState::idle);

  // The same mark twice publishes twice.
  ASSERT_TRUE(ask(request::SessionEvent{s.id, AttentionState::running}));
  ASSERT_TRUE(ask(request::SessionEvent{s.id, AttentionState::running}));
  EXPECT_TRUE(next_session_event(sub));
  EXPECT_TRUE(next_session_event(sub));
}

// Input skips the database once it has seen a session without a mark to clear; a mark that
// the attention worker writes later is still cleared by the next input.
TEST_F(Sessions, InputClearsAMarkWrittenAfterEarlierInput) {
  DirectSubscriber sub(*state());
  SessionSummary s = term();
  ASSERT_TRUE(next_session_event(sub));
  // Two unmarked inputs let the input path record that this session has no mark to clear.
  write(s.id, "true\r");
  write(s.id, "true\r");
  EXPECT_FALSE(next_session_event(sub, 300));

  // The mark is set with the current PTY handle's token, the way the attention worker writes it,
  // bypassing the request path.
  uint64_t token = state()->lock_ptys()->at(s.id)->token();
  state()->set_attention(s.id, token, AttentionState::needs_input);
  EXPECT_EQ(next_session_event(sub)->attention, AttentionState::needs_input);
  write(s.id, "\r");
  auto cleared = next_session_event(sub);
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->attention, AttentionState::idle);
  EXPECT_EQ(stored(s.id)->attention, AttentionState::idle);
}

TEST_F(Sessions, AFullInputQueueAnswersBackpressure) {
  SessionSummary s = term();
  // The shell parsed the whole line before it printed the mark, so once the mark shows it reads
  // nothing more: it runs sleep in its place, and nothing reads the terminal any more. In raw
  // mode the terminal keeps what it was sent instead of dropping an overlong line, so it fills
  // and holds the writer back.
  write(s.id, "stty raw -echo; echo RE''ADY; exec sleep 600\r");
  ASSERT_TRUE(output_contains(s.id, "READY"));
  // Up to 700 writes of 64 KiB each, about 44 MiB in all; the loop stops at the first refused
  // write.
  std::vector<uint8_t> chunk(65536, 'z');
  std::optional<StructuredError> refused;
  for (int i = 0; i < 700 && !refused; ++i) {
    auto answer = ask(request::SessionWrite{s.id, chunk});
    if (!answer) refused = answer.error();
  }
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, ErrorCode::backpressure);
  EXPECT_TRUE(refused->retryable);
  EXPECT_EQ(refused->message, "PTY input queue is full; retry after a short backoff");
  // Closing ends the sleeping shell, so nothing outlives the test.
  EXPECT_TRUE(ask(request::SessionClose{s.id}));
}

// /bin/false exits with status 1 immediately. The launch still answers Running, and then publishes
// Running followed by Exited{1}, in that order. The next fixture constructor restores SHELL.
TEST_F(Sessions, AChildThatEndsBeforeItsRowExistsIsRecordedAsExited) {
  ::setenv("SHELL", "/bin/false", 1);
  DirectSubscriber sub(*state());
  SessionSummary s = term();
  EXPECT_EQ(s.lifecycle, SessionLifecycle(session_lifecycle::Running{}));
  auto running = next_session_event(sub);
  ASSERT_TRUE(running);
  EXPECT_EQ(running->lifecycle, SessionLifecycle(session_lifecycle::Running{}));
  auto ended = next_session_event(sub);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->lifecycle, SessionLifecycle(session_lifecycle::Exited{1}));
  EXPECT_EQ(stored(s.id)->lifecycle, SessionLifecycle(session_lifecycle::Exited{1}));
}

TEST_F(Sessions, ReadTails) {
  SessionSummary s = term();
  // printf repeats 'x' once per argument, producing 300000 bytes, then writes the three bytes of a
  // euro sign, then END-5 once the arithmetic has been evaluated.
  write(s.id, "printf 'x%.0s' $(seq 1 300000); printf '\\342\\202\\254'; echo END-$((2+3))\r");
  ASSERT_TRUE(output_contains(s.id, "END-5"));
  auto big = read(s.id, 10 * 1024 * 1024);
  // A 10 MiB request returns only 262144 bytes (256 KiB), even though more than 300000 were
  // written.
  EXPECT_EQ(big.bytes.size(), 262144u);
  auto none = read(s.id, 0);
  EXPECT_TRUE(none.bytes.empty());
  // A zero tail returns no bytes but the same stream offset, so the offset does not depend on the
  // size of the tail.
  EXPECT_EQ(none.stream_offset, big.stream_offset);
  // Starting inside the three bytes of the euro sign: the text begins with U+FFFD.
  auto bytes = read(s.id, 4096).bytes;
  size_t euro = std::string(bytes.begin(), bytes.end()).rfind("\xe2\x82\xac");
  ASSERT_NE(euro, std::string::npos);
  // The tail starts one byte past the euro's first byte. For example, with 4096 bytes and the euro
  // at index 4000, a tail of 95 starts at index 4001 with the orphaned 0x82.
  auto cut = read(s.id, bytes.size() - euro - 1);
  EXPECT_TRUE(cut.text.starts_with("\xef\xbf\xbd")) << cut.text;
  EXPECT_EQ(cut.bytes[0], 0x82);

  auto unknown = ask(request::SessionRead{SessionId::generate(), 10, false});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, ErrorCode::not_found);
}

TEST_F(Sessions, ResizeAttachAndTheEndOfTheProcess) {
  SessionSummary s = term();
  // A 0x0 resize is accepted; `stty size` then reports "1 1", so each dimension is raised to at
  // least 1.
  ASSERT_TRUE(ask(request::SessionResize{s.id, 0, 0}));
  write(s.id, "stty size; echo sized\r");
  EXPECT_TRUE(output_contains(s.id, "1 1"));
  ASSERT_TRUE(ask(request::SessionAttach{s.id, 100, 40}));
  write(s.id, "stty size\r");
  EXPECT_TRUE(output_contains(s.id, "40 100"));
  // Attach answers with the current output as well as resizing: the earlier "40 100" is in its
  // text.
  auto attached = ask(request::SessionAttach{s.id, 100, 40});
  ASSERT_TRUE(attached);
  auto& out = std::get<response_data::SessionOutput>(*attached);
  EXPECT_NE(out.text.find("40 100"), std::string::npos);

  // Detaching a local session leaves it running.
  ASSERT_TRUE(ask(request::SessionDetach{s.id}));
  write(s.id, "echo still-$((1+1))\r");
  EXPECT_TRUE(output_contains(s.id, "still-2"));

  write(s.id, "echo bye; exit\r");
  ASSERT_TRUE(exited(s.id));
  // Even after the row reads Exited, a resize may still succeed for a while, so it is polled until
  // it is refused as disconnected.
  ASSERT_TRUE(eventually([&] {
    auto r = ask(request::SessionResize{s.id, 80, 24});
    return !r && r.error().code == ErrorCode::disconnected;
  }));
  auto resize = ask(request::SessionResize{s.id, 80, 24});
  EXPECT_EQ(resize.error().message, "session '" + s.id.str() + "' has no running process");
  auto write_after = ask(request::SessionWrite{s.id, {'x'}});
  ASSERT_FALSE(write_after);
  EXPECT_EQ(write_after.error().code, ErrorCode::disconnected);
  EXPECT_EQ(write_after.error().message, "PTY session is closed");
  // The final output of an ended local session can still be attached.
  auto final_view = ask(request::SessionAttach{s.id, 80, 24});
  ASSERT_TRUE(final_view);
  EXPECT_NE(std::get<response_data::SessionOutput>(*final_view).text.find("bye"),
            std::string::npos);
}

TEST_F(Sessions, SessionsOfAPreviousDaemonRun) {
  // A row with no tmux session and no PTY in this daemon stands for a local session of an earlier
  // run.
  SessionSummary old = testing::sample_session(SessionId::generate().str(), 1);
  old.target_id = local_host_id();
  old.tmux_session = std::nullopt;
  {
    auto db = state()->lock_db();
    ASSERT_TRUE(db->commit_session_with_event(old, std::nullopt));
  }
  auto attach = ask(request::SessionAttach{old.id, 80, 24});
  ASSERT_FALSE(attach);
  EXPECT_EQ(attach.error().code, ErrorCode::not_found);
  EXPECT_EQ(attach.error().message,
            "session '" + old.id.str() + "' has no running process (wexld restarted)");
  EXPECT_EQ(attach.error().hint, "Close it: wexl session close " + old.id.str());

  auto write_old = ask(request::SessionWrite{old.id, {'x'}});
  ASSERT_FALSE(write_old);
  EXPECT_EQ(write_old.error().message, "session '" + old.id.str() + "' not found");
  // A read of such a session returns an empty tail at offset 0 instead of an error.
  auto r = read(old.id);
  EXPECT_TRUE(r.bytes.empty());
  EXPECT_EQ(r.stream_offset, 0u);
  // Attention marks still apply to the stored row, even though no process is running.
  EXPECT_TRUE(ask(request::SessionEvent{old.id, AttentionState::needs_input}));

  auto show = ask(request::SessionShow{old.id});
  ASSERT_TRUE(show);
  auto missing = ask(request::SessionShow{SessionId::generate()});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ErrorCode::not_found);
  auto event_missing = ask(request::SessionEvent{SessionId::generate(), AttentionState::idle});
  ASSERT_FALSE(event_missing);
  EXPECT_EQ(event_missing.error().code, ErrorCode::not_found);
}

TEST_F(Sessions, CloseKillsTheShellDeletesItsInboxAndPublishesOnce) {
  SessionSummary a = term();
  SessionSummary b = term();
  write(a.id, "echo $$\r");
  // Waiting for any newline ensures that the shell is up and running before messages are inserted
  // and the session is closed.
  ASSERT_TRUE(output_contains(a.id, "\n"));
  {
    auto db = state()->lock_db();
    // One message in each direction between `a` and `b`; after the close, `a` has none listed
    // while `b`'s listing still holds one.
    ASSERT_TRUE(db->insert_message(
        MailMessage{MessageId::generate(), b.id, a.id, "to a", 1, std::nullopt}, std::nullopt));
    ASSERT_TRUE(db->insert_message(
        MailMessage{MessageId::generate(), a.id, b.id, "from a", 2, std::nullopt}, std::nullopt));
  }
  // The handle is copied before the close, so the child's exit can still be observed after the
  // session leaves the PTY table.
  auto handle = state()->lock_ptys()->at(a.id);
  DirectSubscriber sub(*state());
  auto closed = ask(request::SessionClose{a.id});
  ASSERT_TRUE(closed);
  EXPECT_EQ(std::get<response_data::Deleted>(*closed).id, a.id.str());
  auto frame = sub.next_control();
  ASSERT_TRUE(frame);
  // The closed event carries a positive sequence number, unlike the focus events below, which
  // carry 0.
  EXPECT_GT(frame->seq, 0);
  EXPECT_EQ(frame->payload, DaemonEvent(daemon_event::SessionClosed{a.id}));
  EXPECT_FALSE(sub.next_control(300));  // the killed child's exit is not reported
  EXPECT_TRUE(eventually([&] { return handle->exit_code().has_value(); }));
  EXPECT_FALSE(stored(a.id));
  EXPECT_FALSE(state()->lock_ptys()->contains(a.id));
  {
    auto db = state()->lock_db();
    EXPECT_TRUE(db->list_messages(a.id, false)->empty());
    EXPECT_EQ(db->list_messages(b.id, false)->size(), 1u);
  }
  // Closing again, or an id nobody knows, answers deleted as well.
  EXPECT_TRUE(ask(request::SessionClose{a.id}));
  EXPECT_TRUE(ask(request::SessionClose{SessionId::generate()}));
}

TEST_F(Sessions, ACloseWhoseDeleteFailsRecordsTheStoppedProcess) {
  SessionSummary s = term();
  // The trigger makes every delete from sessions abort, so the close fails at its database step
  // after the process has been stopped.
  testing::exec_sql(fixture_.dir() / "state.db",
                    "CREATE TRIGGER no_delete BEFORE DELETE ON sessions "
                    "BEGIN SELECT RAISE(ABORT, 'deletes are off'); END");
  DirectSubscriber sub(*state());
  auto closed = ask(request::SessionClose{s.id});
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().code, ErrorCode::sqlite);
  EXPECT_TRUE(closed.error().retryable);
  auto row = stored(s.id);
  ASSERT_TRUE(row);
  // Although the close failed, the row records the stopped process as Exited, publishes that
  // record, and drops the PTY entry.
  EXPECT_TRUE(std::holds_alternative<session_lifecycle::Exited>(row->lifecycle));
  auto event = next_session_event(sub);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->lifecycle, row->lifecycle);
  EXPECT_FALSE(state()->lock_ptys()->contains(s.id));
}

TEST_F(Sessions, PaneCommandsNeedAWindow) {
  SessionSummary s = term();
  // Pane commands need a window subscriber; with only this one, each is refused as non-retryable,
  // and nothing is sent to it.
  DirectSubscriber cli(*state());  // a command-line subscriber is no window
  Request requests[] = {request::PaneFocus{s.id},
                        request::PaneSplit{std::nullopt, SplitDirection::right, true},
                        request::PaneSettings{true, std::nullopt}};
  for (const auto& r : requests) {
    auto answer = ask(r);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, ErrorCode::ui_not_running);
    EXPECT_FALSE(answer.error().retryable);
    EXPECT_EQ(answer.error().message, "Qt desktop window is not running");
    EXPECT_EQ(answer.error().hint, "Start the desktop app with `wexl` first.");
  }
  EXPECT_FALSE(cli.next_control(100));
}

TEST_F(Sessions, PaneCommandsReachEveryWindow) {
  SessionSummary s = term();
  ASSERT_TRUE(ask(request::SessionEvent{s.id, AttentionState::unread_result}));
  // The second constructor argument makes these subscribers windows, and every window receives
  // each pane event.
  DirectSubscriber one(*state(), true);
  DirectSubscriber two(*state(), true);

  auto focus = ask(request::PaneFocus{s.id});
  ASSERT_TRUE(focus);
  EXPECT_EQ(std::get<response_data::Ack>(*focus).id, s.id.str());
  for (auto* window : {&one, &two}) {
    auto updated = window->next_control();
    ASSERT_TRUE(updated);
    // Focusing clears the unread_result mark first, so each window sees the idle session record
    // before the focus event.
    EXPECT_EQ(std::get<SessionSummary>(updated->payload).attention, AttentionState::idle);
    auto focused = window->next_control();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->seq, 0);
    EXPECT_EQ(focused->payload, DaemonEvent(daemon_event::FocusSession{s.id}));
  }

  auto split = ask(request::PaneSplit{std::nullopt, SplitDirection::down, true});
  ASSERT_TRUE(split);
  // A split with no session names "active" in its ack.
  EXPECT_EQ(std::get<response_data::Ack>(*split).id, "active");
  EXPECT_EQ(one.next_control()->payload,
            DaemonEvent(daemon_event::SplitPane{std::nullopt, SplitDirection::down, true}));
  // A split that names an unknown session is refused before it is published; see the final check.
  auto unknown = ask(request::PaneSplit{SessionId::generate(), SplitDirection::right, false});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, ErrorCode::not_found);

  auto settings = ask(request::PaneSettings{true, SettingsTab{}});
  ASSERT_TRUE(settings);
  EXPECT_EQ(std::get<response_data::Ack>(*settings).id, "settings");
  EXPECT_EQ(one.next_control()->payload,
            DaemonEvent(daemon_event::OpenSettings{true, SettingsTab{}}));
  // The 200 ms wait confirms that window `one` received nothing after the settings event.
  EXPECT_FALSE(one.next_control(200));  // the unknown split published nothing
}

}  // namespace
}  // namespace wexl
