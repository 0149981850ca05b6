// A subscriber of the real daemon receives every byte a session prints: several megabytes, in
// bursts that each fit the subscriber's output queue, arrive with contiguous offsets and exactly
// the content printed. The bursts are paced by the test (the session prints the next one only
// when a key arrives), so a slow machine makes the test slower, never a dropped frame. The
// terminal's output processing is off: with it, each line's end is written to the terminal on
// its own, and a daemon that reads as fast as that can make a frame of every few bytes, so
// that one burst no longer fits the queue of 512 frames.

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "client/client.h"
#include "daemon/store/paths.h"
#include "proto/json_codec.h"
#include "proto/rpc_frame.h"
#include "support/daemon_home.h"
#include "support/raw_socket.h"

namespace wexl {
namespace {

using testing::DaemonHome;
using testing::RawSocket;

constexpr int kBursts = 48;
constexpr int kLinesPerBurst = 12000;  // about 80 KB a burst, 3.9 MB in all

// What the session prints for lines `first`..`last` of `seq`, passed through as printed.
std::string seq_output(int first, int last) {
  std::string out;
  for (int i = first; i <= last; ++i) out += std::to_string(i) + "\n";
  return out;
}

class Subscriber {
 public:
  explicit Subscriber(const std::filesystem::path& socket) : socket_(socket) {
    socket_.send(frame_line(RequestFrame{kSchemaVersion, 1, std::nullopt, request::Subscribe{}}));
    snapshot_ok_ = socket_.read_line(60000).has_value();
  }
  bool started() const { return socket_.valid() && snapshot_ok_; }

  // Reads frames until the session's output so far ends with `suffix`; false when the stream
  // ends or stays silent for a minute, or the offsets of a frame do not follow on.
  bool read_until_ends_with(const SessionId& id, const std::string& suffix) {
    while (!received.ends_with(suffix)) {
      auto line = socket_.read_line(60000);
      if (!line) return false;
      auto frame = json::from_json<EventFrame>(*line);
      if (!frame) continue;
      auto* output = std::get_if<daemon_event::PtyOutput>(&frame->payload);
      if (!output || output->session_id != id) continue;
      uint64_t start = output->end_offset - output->bytes.size();
      if (next_offset && start != *next_offset) {
        ADD_FAILURE() << "a gap: the frame starts at " << start << ", expected " << *next_offset;
        return false;
      }
      next_offset = output->end_offset;
      received.append(output->bytes.begin(), output->bytes.end());
    }
    return true;
  }

  std::string received;
  std::optional<uint64_t> next_offset;

 private:
  RawSocket socket_;
  bool snapshot_ok_ = false;
};

TEST(OutputDelivery, ASubscriberReceivesEveryOffsetOfAMultiMegabytePrint) {
  DaemonHome home;
  ASSERT_TRUE(home.start_daemon(WEXL_BIN_PATH, {.env = {"SHELL=/bin/sh", "ENV="}}));
  auto client = DaemonClient::connect_only(WexlPaths::from_root(home.root()));
  ASSERT_TRUE(client);
  Subscriber subscriber(home.socket_path());
  ASSERT_TRUE(subscriber.started());

  auto made = client->call(request::TermNew{"hst_local", home.root().string()});
  ASSERT_TRUE(made) << made.error().message;
  SessionId id = std::get<response_data::Session>(*made).value.id;
  auto type = [&](const std::string& text) {
    auto sent = client->call(request::SessionWrite{id, {text.begin(), text.end()}});
    ASSERT_TRUE(sent) << sent.error().message;
  };

  // Each burst goes through `cat`, which writes in large blocks: `seq` alone would write a
  // line at a time to a terminal. The last `read` holds the prompt back, so that the output
  // ends with the last burst.
  type("stty -echo -opost; printf '%s-%s\\n' bursts ready; for k in $(seq 0 " +
       std::to_string(kBursts - 1) + "); do read x; seq $((k*" + std::to_string(kLinesPerBurst) +
       "+1)) $((k*" + std::to_string(kLinesPerBurst) + "+" + std::to_string(kLinesPerBurst) +
       ")) | cat; done; read x\r");
  ASSERT_TRUE(subscriber.read_until_ends_with(id, "bursts-ready\n")) << subscriber.received;
  size_t start = subscriber.received.size();

  for (int k = 0; k < kBursts; ++k) {
    type("\r");
    int last = (k + 1) * kLinesPerBurst;
    ASSERT_TRUE(subscriber.read_until_ends_with(id, "\n" + std::to_string(last) + "\n"))
        << "burst " << k << "; the last bytes: "
        << subscriber.received.substr(subscriber.received.size() -
                                      std::min<size_t>(200, subscriber.received.size()));
  }
  std::string printed = subscriber.received.substr(start);
  // Compared as sizes first: a mismatch of megabytes would drown the report.
  std::string expected = seq_output(1, kBursts * kLinesPerBurst);
  ASSERT_EQ(printed.size(), expected.size());
  EXPECT_TRUE(printed == expected);
  EXPECT_GT(printed.size(), 3'900'000u);
}

// The largest send buffer the system grants a socket; a machine that grants little can only
// hold that much.
size_t max_send_buffer() {
  std::ifstream in("/proc/sys/net/core/wmem_max");
  size_t bytes = 0;
  in >> bytes;
  return bytes;
}

// A subscriber that stops reading for a while finds what the daemon sent meanwhile waiting in
// its connection: megabytes, not the few hundred kilobytes a socket holds by default, so a
// window that is busy for a moment during a flood loses nothing.
TEST(OutputDelivery, ASubscribersConnectionHoldsMegabytesWhileItDoesNotRead) {
  DaemonHome home;
  ASSERT_TRUE(home.start_daemon(WEXL_BIN_PATH, {.env = {"SHELL=/bin/sh", "ENV="}}));
  auto client = DaemonClient::connect_only(WexlPaths::from_root(home.root()));
  ASSERT_TRUE(client);
  RawSocket subscriber(home.socket_path());
  ASSERT_TRUE(subscriber.valid());
  subscriber.send(frame_line(RequestFrame{kSchemaVersion, 1, std::nullopt, request::Subscribe{}}));
  ASSERT_TRUE(subscriber.read_line(60000));

  auto made = client->call(request::TermNew{"hst_local", home.root().string()});
  ASSERT_TRUE(made) << made.error().message;
  SessionId id = std::get<response_data::Session>(*made).value.id;
  // About 9 MB, far more than the output queue and the connection hold together.
  const std::string command = "stty -echo -opost; seq 1 1200000 | cat\r";
  ASSERT_TRUE(client->call(request::SessionWrite{id, {command.begin(), command.end()}}));

  // The daemon's sending thread goes on writing into the connection until it is full.
  const size_t expected = std::min<size_t>(2u << 20, max_send_buffer());
  int waiting = 0;
  for (int tries = 0; tries < 3000 && size_t(waiting) < expected; ++tries) {
    ASSERT_EQ(::ioctl(subscriber.fd(), FIONREAD, &waiting), 0);
    if (size_t(waiting) < expected) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GE(size_t(waiting), expected) << "the system grants at most " << max_send_buffer();
}

}  // namespace
}  // namespace wexl
