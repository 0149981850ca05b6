#include "daemon/pty/input_queue.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace wexl
