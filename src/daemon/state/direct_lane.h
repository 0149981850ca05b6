#pragma once
// A way past the queues for terminal output. While a subscriber's send loop is idle and nothing
// is queued for it, the publishing thread (a session's reader) writes the frame to the
// subscriber's connection itself, without waiting, instead of waking the send loop to do it: a
// keystroke's echo reaches the window one scheduling delay sooner.
//
// Order holds because the send loop holds the lane while it gathers and sends: a publisher that
// finds the lane held, closed, the queues not empty, or the connection full queues the frame as
// before. A frame the connection took only in part leaves its rest with the lane, and the send
// loop sends that rest before anything else.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "daemon/state/event_queue.h"

namespace wexl {

class DirectLane {
 public:
  // `fd` is the subscriber's connection, open for as long as the lane is; `doorbell` wakes its
  // send loop when a rest is left for it.
  DirectLane(int fd, std::shared_ptr<Doorbell> doorbell)
      : fd_(fd), doorbell_(std::move(doorbell)) {}

  // The publisher's side. True when the frame is the lane's to deliver: written whole, begun
  // (the rest left for the send loop), or lost with a connection that failed (its send loop
  // ends on it). False when it must be queued: the lane is held or closed, `idle` (asked with
  // the lane held) says something is queued, or the connection takes nothing now. `line` gives
  // the frame's line, asked for only when it is to be written.
  bool try_write(const std::function<std::string_view()>& line,
                 const std::function<bool()>& idle);

  // The send loop's side: holding the lane keeps publishers out.
  std::unique_lock<std::mutex> hold() { return std::unique_lock(mutex_); }
  // With the lane held: what a publisher left unsent, to go out first.
  std::string take_rest() { return std::move(rest_); }
  // With the lane held: publishers may write (once the snapshot is out), or no longer.
  void set_open(bool open) { open_ = open; }

 private:
  const int fd_;
  const std::shared_ptr<Doorbell> doorbell_;
  std::mutex mutex_;  // guards open_ and rest_, and the connection's writes
  bool open_ = false;
  std::string rest_;
};

}  // namespace wexl
