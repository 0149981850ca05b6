// The idempotent mutation transaction, driven with a small test operation that stores a folder
// and announces it.

#include "daemon/handlers/mutation.h"

#include <gtest/gtest.h>

#include "daemon/state/state.h"
#include "daemon/store/sha256.h"
#include "tests/daemon/state_fixture.h"
#include "tests/daemon/store_test_util.h"

namespace wexl {
namespace {

using testing::DirectSubscriber;
using testing::StateFixture;
using testing::key;

// Stores a folder named `name` and announces it; fails its check for the name "bad".
MutationBody store_folder(std::string name, int* runs) {
  // The body counts its own invocations through `runs`, so each test can tell a real run from a
  // replayed answer by how far the counter moves.
  return [name, runs](DaemonDb& db) -> std::expected<MutationResult, StructuredError> {
    ++*runs;
    if (name == "bad")
      return std::unexpected(make_error(ErrorCode::invalid_argument, "bad", false));
    FolderSummary folder{FolderId::generate(), name, std::nullopt, std::nullopt, db::now_unix_ms()};
    auto stored = db.upsert_folder(folder);
    if (!stored) return std::unexpected(stored.error().to_structured());
    // The last member is what gets published: with a subscriber attached, the tests expect exactly
    // one control event whose payload is a FolderSummary.
    return MutationResult{stored->id.str(), response_data::Folder{*stored}, {*stored}};
  };
}

// Counts idempotency rows with SQL run directly on state.db, so the tests check what was
// persisted; `value()` throws if the query returns nothing.
size_t idempotency_rows(const StateFixture& f) {
  return std::stoul(
      testing::query_text(f.dir() / "state.db", "SELECT count(*) FROM idempotency_log").value());
}

// The request hash is the SHA-256 of the JSON form of the input: a string is quoted with `"` and
// `\` escaped, and a pair becomes a two-element array. Its hex form is 64 characters long.
TEST(RequestHash, JsonFormsOfTheInput) {
  EXPECT_EQ(request_hash_hex("abc"), sha256_hex("\"abc\""));
  EXPECT_EQ(request_hash_hex("a\"b\\"), sha256_hex("\"a\\\"b\\\\\""));
  EXPECT_EQ(request_hash_hex_pair("host_up", "box"), sha256_hex("[\"host_up\",\"box\"]"));
  EXPECT_EQ(request_hash_hex("abc").size(), 64u);
}

TEST(Mutation, ReplayWithTheSameKeyAnswersTheFirstAnswerAndPublishesOnce) {
  StateFixture f;
  DirectSubscriber sub(*f.state());
  int runs = 0;
  auto first = run_mutation(*f.state(), "folder_new", request_hash_hex("p"), key("k1"),
                            store_folder("p", &runs));
  auto second = run_mutation(*f.state(), "folder_new", request_hash_hex("p"), key("k1"),
                             store_folder("p", &runs));
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(*first, *second);
  // One run with two equal answers shows the second call replayed the stored result without
  // calling the body again.
  EXPECT_EQ(runs, 1);
  auto event = sub.next_control();
  ASSERT_TRUE(event);
  EXPECT_GT(event->seq, 0);
  EXPECT_TRUE(std::holds_alternative<FolderSummary>(event->payload));
  // Waiting 200 ms with no further event shows the replay published nothing.
  EXPECT_FALSE(sub.next_control(200));
  EXPECT_EQ(idempotency_rows(f), 1u);
}

TEST(Mutation, AKeyReusedWithOtherParametersIsAConflict) {
  StateFixture f;
  int runs = 0;
  ASSERT_TRUE(run_mutation(*f.state(), "folder_new", request_hash_hex("p"), key("k1"),
                           store_folder("p", &runs)));
  // Same scope and key as before, but the hash of "q" differs from the stored hash of "p".
  auto conflict = run_mutation(*f.state(), "folder_new", request_hash_hex("q"), key("k1"),
                               store_folder("q", &runs));
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().code, ErrorCode::idempotency_conflict);
  EXPECT_FALSE(conflict.error().retryable);
  EXPECT_EQ(runs, 1);
  // The same key in another scope is another row.
  EXPECT_TRUE(run_mutation(*f.state(), "folder_rm", request_hash_hex("q"), key("k1"),
                           store_folder("q", &runs)));
  // The count rises to 2 because "folder_rm" with k1 is a fresh row, so its body runs.
  EXPECT_EQ(runs, 2);
}

TEST(Mutation, WithoutAKeyEveryRequestRuns) {
  StateFixture f;
  int runs = 0;
  for (int i = 0; i < 3; ++i) {
    // Without a key, the same hash never blocks a run and no log row is written; the names p0, p1
    // and p2 keep the three folders distinct.
    ASSERT_TRUE(run_mutation(*f.state(), "folder_new", request_hash_hex("p"), std::nullopt,
                             store_folder("p" + std::to_string(i), &runs)));
  }
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(idempotency_rows(f), 0u);
}

TEST(Mutation, AFailedCheckLeavesNothingAndTheSameKeyRunsAgain) {
  StateFixture f;
  DirectSubscriber sub(*f.state());
  int runs = 0;
  auto failed = run_mutation(*f.state(), "folder_new", request_hash_hex("bad"), key("k2"),
                             store_folder("bad", &runs));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "bad");
  // A failed body records no row, so the key is not spent.
  EXPECT_EQ(idempotency_rows(f), 0u);
  EXPECT_FALSE(sub.next_control(200));
  auto folders = f.state()->lock_db()->load_snapshot()->folders;
  EXPECT_TRUE(folders.empty());
  auto again = run_mutation(*f.state(), "folder_new", request_hash_hex("bad"), key("k2"),
                            store_folder("bad", &runs));
  EXPECT_FALSE(again);
  // The second failure raises the count to 2, which shows it ran the body again instead of
  // replaying a stored error.
  EXPECT_EQ(runs, 2);
}

TEST(Mutation, EventsMayBePublishedAfterTheLockIsReleased) {
  StateFixture f;
  DirectSubscriber sub(*f.state());
  int runs = 0;
  // With after_unlock, publishing happens once the lock is released, yet the subscriber still
  // receives an event with a positive sequence number.
  ASSERT_TRUE(run_mutation(*f.state(), "mail_send", request_hash_hex("m"), std::nullopt,
                           store_folder("m", &runs), PublishEvents::after_unlock));
  auto event = sub.next_control();
  ASSERT_TRUE(event);
  EXPECT_GT(event->seq, 0);
}

}  // namespace
}  // namespace wexl
