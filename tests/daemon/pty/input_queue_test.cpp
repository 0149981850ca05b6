#include "daemon/pty/input_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <thread>

namespace wexl {
namespace {

using Result = InputQueue::SendResult;

TEST(InputQueueTest, RefusesWhenFullAndAcceptsAgainAfterAReceive) {
  InputQueue queue(3);
  EXPECT_EQ(queue.try_send({1}), Result::ok);
  EXPECT_EQ(queue.try_send({}), Result::ok);  // an empty write is an entry too
  EXPECT_EQ(queue.try_send({3, 3}), Result::ok);
  EXPECT_EQ(queue.try_send({4}), Result::full);
  EXPECT_EQ(queue.receive(), std::vector<uint8_t>{1});
  EXPECT_EQ(queue.try_send({4}), Result::ok);
}

TEST(InputQueueTest, ClosedSenderDrainsThenEndsTheReceiver) {
  InputQueue queue(8);
  queue.try_send({1});
  queue.try_send({2});
  queue.close_sender();
  EXPECT_EQ(queue.try_send({3}), Result::closed);
  EXPECT_EQ(queue.receive(), std::vector<uint8_t>{1});
  EXPECT_EQ(queue.receive(), std::vector<uint8_t>{2});
  EXPECT_EQ(queue.receive(), std::nullopt);
}

TEST(InputQueueTest, ClosingTheSenderWakesAWaitingReceiver) {
  InputQueue queue(8);
  std::optional<std::vector<uint8_t>> got{std::vector<uint8_t>{9}};
  std::thread receiver([&] { got = queue.receive(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  queue.close_sender();
  receiver.join();
  EXPECT_EQ(got, std::nullopt);
}

TEST(InputQueueTest, ClosedReceiverRefusesSends) {
  InputQueue queue(8);
  queue.close_receiver();
  EXPECT_EQ(queue.try_send({1}), Result::closed);
}

// What a write-now function was handed, taking at most `take` bytes of each call.
struct Recorder {
  size_t take = SIZE_MAX;
  std::vector<std::vector<uint8_t>> calls;
  InputQueue::WriteNow fn() {
    return [this](std::span<const uint8_t> part) {
      calls.emplace_back(part.begin(), part.end());
      return std::min(take, part.size());
    };
  }
};

// What the receiver gets once the sender is closed.
std::vector<std::vector<uint8_t>> drain(InputQueue& queue) {
  queue.close_sender();
  std::vector<std::vector<uint8_t>> got;
  while (auto entry = queue.receive()) got.push_back(*entry);
  return got;
}

using Entries = std::vector<std::vector<uint8_t>>;

TEST(InputQueueTest, AnIdleQueueWritesAtOnceAndQueuesOnlyWhatWasNotTaken) {
  struct Case {
    const char* name;
    size_t take;
    std::vector<uint8_t> bytes;
    Entries written;  // what write-now was handed
    Entries queued;   // what the receiver gets afterwards
  };
  const Case cases[] = {
      {"all taken", SIZE_MAX, {1, 2, 3}, {{1, 2, 3}}, {}},
      {"part taken", 2, {1, 2, 3, 4, 5}, {{1, 2, 3, 4, 5}}, {{3, 4, 5}}},
      {"none taken (full buffer or error)", 0, {1, 2}, {{1, 2}}, {{1, 2}}},
      {"an empty write is queued, not written", SIZE_MAX, {}, {}, {{}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InputQueue queue(4);
    Recorder recorder{c.take};
    EXPECT_EQ(queue.try_send(c.bytes, recorder.fn()), Result::ok);
    EXPECT_EQ(recorder.calls, c.written);
    EXPECT_EQ(drain(queue), c.queued);
  }
}

// Input must reach the terminal in the order it was sent: while anything is queued, or the
// receiver still holds an entry it may be writing, a send queues behind it.
TEST(InputQueueTest, ASendNeverOvertakesQueuedOrHeldInput) {
  InputQueue queue(4);
  Recorder recorder;
  ASSERT_EQ(queue.try_send({1}), Result::ok);
  ASSERT_EQ(queue.try_send({2}, recorder.fn()), Result::ok);
  ASSERT_TRUE(recorder.calls.empty()) << "written past a queued entry";

  ASSERT_EQ(queue.receive(), std::vector<uint8_t>{1});
  ASSERT_EQ(queue.receive(), std::vector<uint8_t>{2});
  // The receiver holds {2} until it asks again.
  ASSERT_EQ(queue.try_send({3}, recorder.fn()), Result::ok);
  ASSERT_TRUE(recorder.calls.empty()) << "written while the receiver held an entry";

  ASSERT_EQ(queue.receive(), std::vector<uint8_t>{3});

  // A receiver back waiting holds nothing: the next send is written at once.
  std::optional<std::vector<uint8_t>> last;
  std::thread waiting([&] { last = queue.receive(); });
  // Only once the receiver waits again is the queue idle; until then the send queues, which
  // the receiver then takes, so either way {4} arrives exactly once.
  ASSERT_EQ(queue.try_send({4}, recorder.fn()), Result::ok);
  if (recorder.calls.empty()) {
    waiting.join();
    EXPECT_EQ(last, std::vector<uint8_t>{4});
  } else {
    EXPECT_EQ(recorder.calls, Entries{{4}});
    queue.close_sender();
    waiting.join();
    EXPECT_EQ(last, std::nullopt);
  }
}

TEST(InputQueueTest, RefusalsComeBeforeAnyWrite) {
  Recorder recorder;
  InputQueue closed(4);
  closed.close_receiver();
  EXPECT_EQ(closed.try_send({1}, recorder.fn()), Result::closed);
  InputQueue sender_closed(4);
  sender_closed.close_sender();
  EXPECT_EQ(sender_closed.try_send({1}, recorder.fn()), Result::closed);
  InputQueue full(1);
  ASSERT_EQ(full.try_send({1}), Result::ok);
  EXPECT_EQ(full.try_send({2}, recorder.fn()), Result::full);
  EXPECT_TRUE(recorder.calls.empty());
}

}  // namespace
}  // namespace wexl
