/*
 * Runs a scripted fake daemon on a Unix socket. The constructor listens and starts an acceptor
 * thread, which polls the listener together with a self-pipe and starts one serving thread per
 * accepted connection. Each serving thread reads request lines, records the parsed frames under
 * mu_, asks the script for a reply, and then sends it, holds, or closes. stop() wakes the acceptor
 * through the pipe, shuts down the sockets still open, and joins the connection threads outside
 * the lock. Free helpers turn frames into answer, error and event lines.
 */
#include "tests/ui/app/line_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "client/line_reader.h"
#include "client/unix_socket.h"
#include "proto/frame_io.h"
#include "proto/text.h"

namespace wexl::testing {

LineServer::LineServer(const std::filesystem::path& socket_path, ServerScript script)
    : script_(std::move(script)) {
  // A socket file left by an earlier run would make listen fail, so it is removed first.
  std::filesystem::remove(socket_path);
  auto listener = unix_socket::listen(socket_path, 64);
  if (!listener) throw std::runtime_error("listen: " + listener.error().message);
  listener_ = *std::move(listener);
  int fds[2];
  // The pipe's read end sits in accept_loop's poll, so one byte written by stop() ends an
  // otherwise endless wait.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  wake_read_ = UniqueFd(fds[0]);
  wake_write_ = UniqueFd(fds[1]);
  // Started last, so the thread sees the listener and the pipe already set.
  acceptor_ = std::thread([this] { accept_loop(); });
}

LineServer::~LineServer() { stop(); }

void LineServer::stop() {
  // After the first call the acceptor is no longer joinable, so the destructor's second call does
  // nothing.
  if (!acceptor_.joinable()) return;
  (void)::write(wake_write_.get(), "x", 1);
  acceptor_.join();
  // Closed only after join, so the acceptor never polls a closed descriptor.
  listener_.reset();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    // Shutdown, not close: the serving thread closes fd itself in finish, and the shutdown makes
    // its blocked read return so it gets there.
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    // Joining happens outside mu_ because each finishing thread must take mu_ to erase its fd.
    threads.swap(threads_);
  }
  for (auto& thread : threads) thread.join();
}

std::vector<RequestFrame> LineServer::received() const {
  std::lock_guard lock(mu_);
  return received_;
}

void LineServer::accept_loop() {
  int serial = 0;
  while (true) {
    pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // The wake end is checked first, so a stop wins even while a connection is pending.
    if (fds[1].revents) return;
    auto accepted = unix_socket::accept(listener_.get());
    if (!accepted) continue;
    // The raw fd is owned from here by serve's finish; open_fds_ only lets stop() shut it down.
    int fd = accepted->release();
    std::lock_guard lock(mu_);
    open_fds_.push_back(fd);
    threads_.emplace_back([this, fd, n = ++serial] { serve(fd, n); });
  }
}

void LineServer::serve(int fd, int serial) {
  // The reader gets its own descriptor for the socket, so fd stays usable for sends and for
  // finish's close.
  LineReader reader{UniqueFd(::dup(fd))};
  bool sent_any = false;
  // The fd leaves open_fds_ under the lock before it is closed, so stop() never shuts down a
  // closed or reused number.
  auto finish = [&] {
    std::lock_guard lock(mu_);
    std::erase(open_fds_, fd);
    ::close(fd);
  };
  while (true) {
    std::string line;
    auto n = reader.read_line(line, kMaxFrameLineBytes + 1);
    // A read error or end of stream ends the connection; it counts as a client hang-up only after
    // a parsed request, so silent probes do not count.
    if (!n || *n == 0) {
      if (sent_any) ++hung_up_by_client_;
      finish();
      return;
    }
    auto frame = json::from_json<RequestFrame>(text::trim(line));
    // Unparsable lines get no reply and do not mark the connection as having sent anything.
    if (!frame) continue;
    sent_any = true;
    {
      std::lock_guard lock(mu_);
      received_.push_back(*frame);
    }
    // The script runs without mu_, so a slow or holding script does not block received() or other
    // connections.
    ServerReply reply = script_(*frame, serial);
    if (reply.release.valid()) {
      while (reply.release.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        // A failed send means the client is gone, so waiting stops. MSG_NOSIGNAL keeps that
        // failure from raising SIGPIPE.
        if (::send(fd, " ", 1, MSG_NOSIGNAL) != 1) break;
      }
    }
    // The hold kind sends nothing here and loops back to read the next line.
    if (reply.kind == ServerReply::Kind::answer ||
        reply.kind == ServerReply::Kind::answer_then_close) {
      (void)send_line(fd, reply.lines);
    }
    if (reply.kind == ServerReply::Kind::answer_then_close ||
        reply.kind == ServerReply::Kind::close) {
      ::shutdown(reader.fd(), SHUT_RDWR);
      finish();
      ++closed_by_server_;
      return;
    }
  }
}

std::string answer_line(const RequestFrame& frame, ResponseData data) {
  ResponseFrame answer{kSchemaVersion, frame.request_id, true, std::move(data), std::nullopt};
  return frame_line(answer);
}

std::string error_line(const RequestFrame& frame, ErrorCode code, std::string message) {
  ResponseFrame answer{kSchemaVersion, frame.request_id, false, std::nullopt,
                       make_error(code, std::move(message), false)};
  return frame_line(answer);
}

std::string event_line(int64_t seq, DaemonEvent event) {
  return frame_line(EventFrame{seq, std::move(event)});
}

ServerReply answer(const RequestFrame& frame, ResponseData data) {
  return {ServerReply::Kind::answer, answer_line(frame, std::move(data))};
}

// Error replies also use Kind::answer, so the connection stays open after them.
ServerReply error_answer(const RequestFrame& frame, ErrorCode code, std::string message) {
  return {ServerReply::Kind::answer, error_line(frame, code, std::move(message))};
}

}  // namespace wexl::testing
