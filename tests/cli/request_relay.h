#pragma once
// A stand-in for the daemon's socket in a home of its own: it passes each request line to the
// real daemon and its answer back, and keeps the operation of every line it was sent ("?" for a
// line that is no request), so that a test counts what a command asked and sees whether it wrote
// anything else.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "proto/json_codec.h"
#include "proto/rpc_frame.h"
#include "support/raw_socket.h"

namespace wexl::testing {

class Relay {
 public:
  // Called as a request arrives, with the number of requests so far: false closes the
  // connection instead of passing the request on.
  using Hook = std::function<bool(const Request&, size_t count)>;
  // Gives the line to pass on in place of a request line as it was sent.
  using Rewrite = std::function<std::string(const RequestFrame&, const std::string& line)>;
  // Called once the daemon has answered a request: false closes the connection instead of
  // passing the answer back, as when the daemon dies just after acting.
  using Answered = std::function<bool(const Request&)>;

  Relay(std::filesystem::path listen_at, std::filesystem::path daemon, Hook before = {},
        Rewrite rewrite = {}, Answered answered = {})
      : listen_at_(std::move(listen_at)),
        daemon_(std::move(daemon)),
        before_(std::move(before)),
        rewrite_(std::move(rewrite)),
        answered_(std::move(answered)) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", listen_at_.c_str());
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(listener_, 4), 0);
    thread_ = std::thread([this] { serve(); });
  }
  // The socket file outlives a closed listener: it goes with the relay, so that the next relay
  // can bind the same place and no client finds a socket that no one answers.
  ~Relay() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    std::filesystem::remove(listen_at_);
  }

  // The operations of the requests relayed or refused so far, in order; "?" for a line that is
  // no request.
  std::vector<std::string> ops() {
    std::lock_guard lock(mutex_);
    return ops_;
  }

 private:
  void serve() {
    while (true) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      RawSocket client(fd);
      RawSocket daemon(daemon_);
      while (auto line = client.read_line(120000)) {
        auto frame = json::from_json<RequestFrame>(*line);
        size_t count = 0;
        {
          std::lock_guard lock(mutex_);
          ops_.push_back(
              frame ? std::string(json::TaggedInfo<Request>::variants[frame->request.index()])
                    : "?");
          count = ops_.size();
        }
        if (frame && before_ && !before_(frame->request, count)) break;
        std::string passed = frame && rewrite_ ? rewrite_(*frame, *line) : *line;
        if (!daemon.send(passed + "\n")) break;
        auto answer = daemon.read_line(120000);
        if (!answer || (frame && answered_ && !answered_(frame->request))) break;
        if (!client.send(*answer + "\n")) break;
      }
    }
  }

  std::filesystem::path listen_at_;
  std::filesystem::path daemon_;
  Hook before_;
  Rewrite rewrite_;
  Answered answered_;
  int listener_ = -1;
  std::thread thread_;
  std::mutex mutex_;  // guards ops_
  std::vector<std::string> ops_;
};

}  // namespace wexl::testing
