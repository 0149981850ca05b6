// The lane past the queues, over a real socket pair: a publisher writes only while the lane is
// open, free and idle; a connection that takes part of a frame leaves the rest for the send
// loop; a full or failed connection never makes the publisher wait.

#include "daemon/state/direct_lane.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "daemon/sys/unique_fd.h"

namespace wexl {
namespace {

struct Pair {
  Pair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ours = UniqueFd(fds[0]);
    theirs = UniqueFd(fds[1]);
  }
  // Everything readable now.
  std::string drain() {
    std::string got;
    char buf[65536];
    ssize_t n;
    while ((n = ::recv(theirs.get(), buf, sizeof buf, MSG_DONTWAIT)) > 0) got.append(buf, n);
    return got;
  }
  UniqueFd ours, theirs;
};

struct Lane {
  explicit Lane(int fd) : lane(fd, bell) {}
  bool write(const std::string& line, bool idle = true) {
    asked_for_line = false;
    return lane.try_write(
        [&]() -> std::string_view {
          asked_for_line = true;
          return line;
        },
        [&] { return idle; });
  }
  void open(bool open = true) {
    auto held = lane.hold();
    lane.set_open(open);
  }
  std::shared_ptr<Doorbell> bell = std::make_shared<Doorbell>();
  DirectLane lane;
  bool asked_for_line = false;
};

TEST(DirectLane, WritesOnlyWhileOpenFreeAndIdle) {
  Pair pair;
  Lane lane(pair.ours.get());
  EXPECT_FALSE(lane.write("a\n")) << "written before the send loop opened the lane";

  lane.open();
  EXPECT_FALSE(lane.write("b\n", false)) << "written past queued frames";
  EXPECT_FALSE(lane.asked_for_line) << "the line is made only to be written";
  {
    auto held = lane.lane.hold();
    EXPECT_FALSE(lane.write("c\n")) << "written while the send loop held the lane";
  }
  uint64_t rings = lane.bell->rings();
  EXPECT_TRUE(lane.write("d\n"));
  EXPECT_EQ(pair.drain(), "d\n");
  EXPECT_EQ(lane.bell->rings(), rings) << "a whole write needs no send loop";

  lane.open(false);
  EXPECT_FALSE(lane.write("e\n")) << "written after the send loop ended";
  EXPECT_EQ(pair.drain(), "");
}

TEST(DirectLane, APartWrittenFrameLeavesItsRestForTheSendLoopAndAFullOneIsQueued) {
  Pair pair;
  int small = 4096;
  ASSERT_EQ(::setsockopt(pair.ours.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  Lane lane(pair.ours.get());
  lane.open();

  std::string big(1 << 20, 'x');
  big.back() = '\n';
  uint64_t rings = lane.bell->rings();
  ASSERT_TRUE(lane.write(big));
  EXPECT_GT(lane.bell->rings(), rings) << "the send loop is woken for the rest";
  EXPECT_FALSE(lane.write("next\n")) << "a frame overtook the rest of the one before";

  std::string rest;
  {
    auto held = lane.lane.hold();
    rest = lane.lane.take_rest();
  }
  std::string sent = pair.drain();
  EXPECT_FALSE(rest.empty());
  EXPECT_FALSE(sent.empty());
  EXPECT_EQ(sent + rest, big);

  // Fill the connection: a frame it takes none of is the queue's, not lost.
  while (::send(pair.ours.get(), big.data(), big.size(), MSG_DONTWAIT) > 0) {
  }
  EXPECT_FALSE(lane.write("queued\n"));
  {
    auto held = lane.lane.hold();
    EXPECT_EQ(lane.lane.take_rest(), "");
  }
}

TEST(DirectLane, AFailedConnectionClosesTheLaneWithoutWaiting) {
  Pair pair;
  Lane lane(pair.ours.get());
  lane.open();
  pair.theirs.reset();
  uint64_t rings = lane.bell->rings();
  EXPECT_TRUE(lane.write("lost\n")) << "the frame goes with its connection";
  EXPECT_GT(lane.bell->rings(), rings) << "the send loop is woken to find the end";
  EXPECT_FALSE(lane.write("later\n")) << "the lane stays closed";
}

}  // namespace
}  // namespace wexl
