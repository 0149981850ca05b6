#pragma once
// A scripted daemon on a real Unix socket: every request line it reads is answered as a script
// decides (answer, answer and hang up, hang up without answering, or stay silent), and every
// request is recorded. Connections that send nothing (the daemon-alive probe) are harmless.

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "daemon/sys/unique_fd.h"
#include "proto/rpc_frame.h"

namespace wexl::testing {

struct ServerReply {
  enum class Kind { answer, answer_then_close, close, hold };
  Kind kind = Kind::answer;
  std::string lines;  // newline-ended lines sent for answer kinds
  // When set, an answer waits until it is ready. Meanwhile a space goes out every 100 ms: the
  // client's read never times out and its line does not end, so the client stays held.
  std::shared_future<void> release;
};

// Called on the connection's own thread with the request and the connection's serial number
// (1 for the first accepted connection).
using ServerScript = std::function<ServerReply(const RequestFrame& frame, int connection)>;

class LineServer {
 public:
  LineServer(const std::filesystem::path& socket_path, ServerScript script);
  ~LineServer();
  LineServer(const LineServer&) = delete;
  LineServer& operator=(const LineServer&) = delete;

  // Stops accepting and ends every connection, waiting for their threads; what was received
  // stays readable.
  void stop();

  std::vector<RequestFrame> received() const;
  // Connections the server ended itself (close kinds) and connections whose client hung up
  // after having sent at least one request.
  int closed_by_server() const { return closed_by_server_.load(); }
  int hung_up_by_client() const { return hung_up_by_client_.load(); }

 private:
  void accept_loop();
  void serve(int fd, int serial);

  ServerScript script_;
  UniqueFd listener_;
  UniqueFd wake_read_;
  UniqueFd wake_write_;
  std::atomic<int> closed_by_server_{0};
  std::atomic<int> hung_up_by_client_{0};
  mutable std::mutex mu_;  // guards received_, open_fds_, threads_
  std::vector<RequestFrame> received_;
  std::vector<int> open_fds_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

// One answer line for `frame`.
std::string answer_line(const RequestFrame& frame, ResponseData data);
std::string error_line(const RequestFrame& frame, ErrorCode code, std::string message);
std::string event_line(int64_t seq, DaemonEvent event);
ServerReply answer(const RequestFrame& frame, ResponseData data);
ServerReply error_answer(const RequestFrame& frame, ErrorCode code, std::string message = "x");

}  // namespace wexl::testing
