// The event stream of a subscribed connection: a snapshot first, then every event published
// after it, control events before terminal output. The subscriber is registered before the
// snapshot is read, so a logged event reaches it exactly once: inside the snapshot, or as a
// frame after it (queued copies the snapshot already covers are skipped).

#include <spdlog/spdlog.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

#include "client/unix_socket.h"
#include "daemon/server/connection.h"
#include "daemon/sys/pty_platform.h"
#include "proto/frame_io.h"

namespace wexl::connection {
namespace {

constexpr int kSubscriberSendBuffer = 4 << 20;

// Reads and discards whatever the client sends until it hangs up, then raises `hung_up` and
// wakes the send loop.
void watch_for_hangup(LineReader reader, std::shared_ptr<std::atomic<bool>> hung_up,
                      std::shared_ptr<Doorbell> doorbell) {
  while (true) {
    auto n = reader.discard_some(256);
    if (!n || *n == 0) break;
  }
  hung_up->store(true);
  doorbell->ring();
}

// The thread "reviv-sub-eof" of one subscription, joined when the subscription ends: the
// socket is shut down first, which ends the watcher's read.
struct HangupWatcher {
  explicit HangupWatcher(int socket) : socket(socket) {}
  HangupWatcher(const HangupWatcher&) = delete;
  HangupWatcher& operator=(const HangupWatcher&) = delete;
  ~HangupWatcher() {
    if (!thread.joinable()) return;
    ::shutdown(socket, SHUT_RDWR);
    thread.join();
  }

  int socket;  // the connection's, owned by the subscription, open until after the join
  std::thread thread;
};

// Held while the connection streams: dropping it removes the subscriber and shuts the socket
// down, which ends the hang-up watcher's read.
class SubscriberRegistration {
 public:
  SubscriberRegistration(std::shared_ptr<DaemonState> state, uint64_t id, UniqueFd socket)
      : state_(std::move(state)), id_(id), socket_(std::move(socket)) {}
  SubscriberRegistration(const SubscriberRegistration&) = delete;
  SubscriberRegistration& operator=(const SubscriberRegistration&) = delete;
  ~SubscriberRegistration() {
    if (!state_) return;
    state_->remove_subscriber(id_);
    ::shutdown(socket_.get(), SHUT_RDWR);
  }

  // Removes the subscriber but leaves the connection open, for requests to follow.
  void withdraw() {
    state_->remove_subscriber(id_);
    state_.reset();
  }

 private:
  std::shared_ptr<DaemonState> state_;
  uint64_t id_;
  UniqueFd socket_;
};

// Frames are gathered into one buffer and written with one call while more are queued; a
// batch is closed once it holds this much.
constexpr size_t kBatchBytes = 512 * 1024;

enum class Gathered { some, none, ended };

// Appends an event's line to the batch. A line longer than a client may read is never sent:
// the event is left out for this subscriber and the loss is logged.
void append_event_line(std::string& batch, const EventFrame& frame) {
  size_t start = batch.size();
  append_frame_line(batch, frame);
  if (batch.size() - start <= kMaxFrameLineBytes) return;
  spdlog::warn("{} event of {} bytes is over the frame line limit; not sent",
               event_name(frame.payload), batch.size() - start);
  batch.resize(start);
}

// Moves what is queued into `batch` in the order a frame-by-frame loop would send it: the
// control queue emptied before each output frame. Control frames with a sequence number in
// 1..=covered_seq are already part of the snapshot and are skipped.
Gathered gather(EventReceiver& control, EventReceiver& output, int64_t covered_seq,
                std::string& batch) {
  EventFrame frame;
  while (batch.size() < kBatchBytes) {
    switch (control.try_receive(frame)) {
      case ReceiveStatus::frame:
        if (frame.seq < 1 || frame.seq > covered_seq) append_event_line(batch, frame);
        continue;
      case ReceiveStatus::disconnected:
        return Gathered::ended;
      case ReceiveStatus::empty:
        break;
    }
    switch (output.try_receive(frame)) {
      case ReceiveStatus::frame:
        append_event_line(batch, frame);
        continue;
      case ReceiveStatus::disconnected:
        return Gathered::ended;
      case ReceiveStatus::empty:
        break;
    }
    break;
  }
  return batch.empty() ? Gathered::none : Gathered::some;
}

// Sends queued events until the connection or the subscription ends. When both queues are
// empty the loop sleeps until either gets a frame or closes, a publisher leaves the rest of a
// frame with the lane, or the client hangs up: each of these rings the doorbell, so an idle
// stream takes no wake-ups at all. The lane is held while frames are gathered and sent, and open
// to publishers otherwise until the loop ends.
void send_loop(EventReceiver& control, EventReceiver& output, Doorbell& doorbell, DirectLane& lane,
               int writer, int64_t covered_seq, const std::atomic<bool>& hung_up) {
  struct OpenLane {
    explicit OpenLane(DirectLane& lane) : lane(lane) {
      auto held = lane.hold();
      lane.set_open(true);
    }
    ~OpenLane() {
      auto held = lane.hold();
      lane.set_open(false);
    }
    DirectLane& lane;
  } open_lane(lane);
  std::string batch;
  while (true) {
    uint64_t seen = doorbell.rings();
    Gathered gathered;
    {
      auto held = lane.hold();
      batch.clear();
      // A frame a publisher began goes on before anything else.
      batch += lane.take_rest();
      gathered = gather(control, output, covered_seq, batch);
      // What was gathered before a queue closed still goes out, in order.
      if (!batch.empty() && !send_line(writer, batch)) return;
    }
    if (gathered == Gathered::ended) return;
    if (gathered == Gathered::some) continue;
    if (hung_up.load()) return;
    // A burst's buffer is not kept for an idle stream.
    if (batch.capacity() > kBatchBytes) std::string().swap(batch);
    doorbell.wait_past(seen);
  }
}

}  // namespace

bool run_subscription(std::shared_ptr<DaemonState> state, LineReader& reader, UniqueFd& writer,
                      const RequestFrame& frame) {
  const auto& subscribe = std::get<request::Subscribe>(frame.request);

  auto doorbell = std::make_shared<Doorbell>();
  auto [control_tx, control_rx] = make_event_queue(kControlQueueCapacity, doorbell);
  auto [output_tx, output_rx] = make_event_queue(kOutputQueueCapacity, doorbell);

  auto registration_socket = unix_socket::duplicate(writer.get());
  if (!registration_socket) return true;
  // The connection itself holds what the subscriber has not read yet: megabytes of it, where
  // the system's default holds a few hundred kilobytes, so that a window busy or descheduled
  // for a moment during a flood finds the output waiting instead of dropped from a full queue.
  // A system that grants less still works, with less slack.
  (void)unix_socket::set_send_buffer(writer.get(), kSubscriberSendBuffer);

  // Opened by the send loop once the snapshot is out; publishers reach it only while the
  // subscriber is registered, and the connection outlives the registration.
  auto lane = std::make_shared<DirectLane>(writer.get(), doorbell);
  uint64_t id = state->next_subscriber_id();
  state->add_subscriber(
      Subscriber{std::move(control_tx), std::move(output_tx), id, subscribe.is_ui, lane});
  SubscriberRegistration registration(state, id, *std::move(registration_socket));

  std::optional<WorkspaceSnapshot> snapshot;
  {
    auto db = state->lock_db();
    auto loaded = db->load_snapshot();
    if (!loaded) return true;
    snapshot = *std::move(loaded);
  }
  int64_t covered_seq = snapshot->seq;

  ResponseFrame answer;
  answer.request_id = frame.request_id;
  answer.ok = true;
  answer.data = response_data::Snapshot{*std::move(snapshot)};
  std::string line = frame_line(answer);
  if (line.size() > kMaxFrameLineBytes) {
    // The error goes in the snapshot's place: no stream follows, and requests are read again.
    registration.withdraw();
    return !send_line(writer.get(), over_limit_line(frame.request_id, line.size(),
                                                    request_op(frame.request), false));
  }
  if (!send_line(writer.get(), line)) return true;
  std::string().swap(line);

  // The hang-up watcher takes the reader from here on: the connection streams until it ends.
  auto hung_up = std::make_shared<std::atomic<bool>>(false);
  HangupWatcher watcher(writer.get());
  try {
    watcher.thread = std::thread([reader = std::move(reader), hung_up, doorbell]() mutable {
      platform::set_current_thread_name("reviv-sub-eof");
      watch_for_hangup(std::move(reader), hung_up, doorbell);
    });
  } catch (const std::system_error&) {
    spdlog::warn("could not spawn subscriber hangup watcher");
  }

  send_loop(control_rx, output_rx, *doorbell, *lane, writer.get(), covered_seq, *hung_up);
  return true;
}

}  // namespace wexl::connection
