#include "daemon/pty/pty.h"

#include <unistd.h>

#include <cerrno>
#include <span>

#include "daemon/pty/pty_reader.h"
#include "daemon/pty/pty_shared.h"
#include "daemon/pty/pty_writer.h"
#include "daemon/sys/memory.h"
#include "daemon/sys/pty_platform.h"
#include "daemon/sys/thread_group.h"

namespace wexl {
namespace {

// Every session's reader and writer, in one group for the process: a session's threads are
// not joined when its handle goes (the reader may be the one dropping it, and a child that
// is not killed gets two seconds to end), but by whoever ends all sessions.
ThreadGroup& session_threads() {
  // Never destroyed: a thread that ends while the process exits still finds it.
  static ThreadGroup* group = new ThreadGroup;
  return *group;
}

}  // namespace

void join_session_threads() { session_threads().join_all(); }

std::expected<PtyHandle, PtyError> PtyHandle::spawn(const SessionId& session_id, uint64_t token,
                                                    const PtySpawnSpec& spec, bool kill_on_drop,
                                                    std::shared_ptr<PtyEventSink> sink) {
  auto started = spawn_on_pty(spec);
  if (!started) return std::unexpected(started.error());
  auto shared = std::make_shared<PtyShared>(std::move(started->master), started->child);

  if (!session_threads().spawn("wexl-pty-w-" + session_id.str(),
                               [shared] { run_pty_writer(shared); })) {
    reap_child(shared->child);
    shared->input.close_sender();
    return std::unexpected(PtyError::io(EAGAIN));
  }

  PtyReaderArgs args{session_id, token, std::move(sink), shared};
  if (!session_threads().spawn("wexl-pty-r-" + session_id.str(),
                               [args = std::move(args)]() mutable {
                                 run_pty_reader(std::move(args));
                                 // The session's ring and frames are gone (or go with the
                                 // handle): give them back.
                                 platform::release_free_memory();
                               })) {
    shared->stop.store(true, std::memory_order_relaxed);
    reap_child(shared->child);
    shared->input.close_sender();
    return std::unexpected(PtyError::io(EAGAIN));
  }
  return PtyHandle(std::move(shared), token, kill_on_drop);
}

PtyHandle::PtyHandle(std::shared_ptr<PtyShared> shared, uint64_t token, bool kill_on_drop)
    : shared_(std::move(shared)), token_(token), kill_on_drop_(kill_on_drop) {}

PtyHandle& PtyHandle::operator=(PtyHandle&& other) noexcept {
  if (this != &other) {
    release();
    shared_ = std::move(other.shared_);
    token_ = other.token_;
    kill_on_drop_ = other.kill_on_drop_;
  }
  return *this;
}

PtyHandle::~PtyHandle() { release(); }

void PtyHandle::release() {
  if (!shared_) return;
  shared_->stop.store(true, std::memory_order_relaxed);
  if (kill_on_drop_) reap_child(shared_->child);
  // The writer drains what is queued (dropping it, since the session is stopping) and ends.
  shared_->input.close_sender();
  shared_.reset();
}

std::expected<void, PtyError> PtyHandle::write_bytes(std::vector<uint8_t> bytes) {
  if (shared_->stop.load(std::memory_order_relaxed)) return std::unexpected(PtyError::closed());
  // Written here when the writer thread has nothing to do; a full terminal buffer or an error
  // leaves the rest to the writer, which waits the buffer out or ends the session as before.
  const int fd = shared_->master.get();
  auto write_now = [fd](std::span<const uint8_t> part) -> size_t {
    ssize_t n;
    while ((n = ::write(fd, part.data(), part.size())) < 0 && errno == EINTR) {
    }
    return n > 0 ? static_cast<size_t>(n) : 0;
  };
  switch (shared_->input.try_send(std::move(bytes), write_now)) {
    case InputQueue::SendResult::ok:
      return {};
    case InputQueue::SendResult::full:
      return std::unexpected(PtyError::queue_full());
    case InputQueue::SendResult::closed:
      break;
  }
  return std::unexpected(PtyError::closed());
}

std::expected<void, PtyError> PtyHandle::resize(uint16_t cols, uint16_t rows) {
  return set_window_size(shared_->master.get(), cols, rows);
}

OutputTail PtyHandle::read_tail(uint64_t max_bytes) const {
  std::lock_guard lock(shared_->output_mutex);
  return shared_->output.tail(max_bytes);
}

std::optional<int32_t> PtyHandle::exit_code() const { return shared_->exit_code.get(); }

bool PtyHandle::stopped() const { return shared_->stop.load(std::memory_order_relaxed); }

ChildSlot& PtyHandle::child_slot() { return shared_->child; }

}  // namespace wexl
