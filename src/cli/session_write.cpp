/*
 * Turns a `session write` command into bytes, sends them to the daemon as a series of SessionWrite
 * requests over one connection, and reports how many bytes went. collect_write_bytes takes the
 * TEXT or drains the given descriptor and then appends the Enter key. send_in_chunks slices the
 * bytes and retries each slice on backpressure until that slice's deadline. handle_session_write
 * collects the bytes before it connects, so empty or unreadable input fails without starting the
 * daemon. Only after every chunk is delivered does it print a JSON envelope or a line of text.
 */
#include "cli/session_write.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "cli/print.h"
#include "cli/runner.h"
#include "client/client.h"

namespace wexl::cli {

std::expected<std::vector<uint8_t>, StructuredError> collect_write_bytes(
    const SessionWrite& command, int stdin_fd) {
  std::vector<uint8_t> bytes;
  if (command.text) {
    bytes.assign(command.text->begin(), command.text->end());
  } else {
    // The read buffer is 64 KiB, the same as kWriteChunkBytes.
    uint8_t buffer[65536];
    for (;;) {
      ssize_t n = ::read(stdin_fd, buffer, sizeof buffer);
      // A zero-byte read is end of file, and only that ends the loop, so a pipe is drained whole
      // before anything is sent.
      if (n == 0) break;
      if (n < 0) {
        // An interrupted read is simply repeated; any other read error becomes a retryable io
        // error carrying the errno text.
        if (errno == EINTR) continue;
        return std::unexpected(
            make_error(ErrorCode::io, std::system_category().message(errno), true));
      }
      bytes.insert(bytes.end(), buffer, buffer + n);
    }
  }
  // `--enter` adds a carriage return after the input, so `--enter` with no TEXT and empty stdin
  // still yields one byte and passes the check below.
  if (command.enter) bytes.push_back('\r');
  // An empty TEXT without `--enter` gives zero bytes and is refused as a non-retryable
  // invalid_argument.
  if (bytes.empty()) {
    return std::unexpected(make_error(ErrorCode::invalid_argument,
                                      "nothing to write: pass TEXT, pipe stdin, or use --enter",
                                      false));
  }
  return bytes;
}

std::expected<void, StructuredError> send_in_chunks(std::span<const uint8_t> bytes,
                                                    const ChunkSender& send,
                                                    const WriteTiming& timing) {
  using Clock = std::chrono::steady_clock;
  size_t delivered = 0;
  while (delivered < bytes.size()) {
    // Each chunk is min(65536, remaining) bytes; for example, 150000 bytes go as 65536, 65536 and
    // 18928.
    auto chunk = bytes.subspan(delivered, std::min(kWriteChunkBytes, bytes.size() - delivered));
    // The deadline restarts for every chunk, so a long write can spend more than one
    // chunk_deadline waiting in total.
    const auto deadline = Clock::now() + timing.chunk_deadline;
    for (;;) {
      auto sent = send(chunk);
      if (sent) break;
      StructuredError error = std::move(sent.error());
      // Only backpressure is retried, and only before the deadline; any other error, or
      // backpressure after it, ends the write.
      if (error.code == ErrorCode::backpressure && Clock::now() < deadline) {
        std::this_thread::sleep_for(timing.retry_pause);  // resumes after an interruption
        continue;
      }
      // If nothing was delivered, the chunk's own error is returned unchanged, with its retryable
      // flag. Otherwise it becomes non-retryable, e.g. "partial write: 65536 of 150000 bytes
      // delivered; …", so that delivered input is not resent.
      if (delivered == 0) return std::unexpected(std::move(error));
      return std::unexpected(make_error(error.code,
                                        fmt::format("partial write: {} of {} bytes delivered; {}",
                                                    delivered, bytes.size(), error.message),
                                        false, error.hint));
    }
    delivered += chunk.size();
  }
  return {};
}

std::expected<int, StructuredError> handle_session_write(const WexlPaths& paths,
                                                         const SessionWrite& command, bool json) {
  auto bytes = collect_write_bytes(command, STDIN_FILENO);
  if (!bytes) return std::unexpected(bytes.error());
  auto client = DaemonClient::connect_or_start(paths);
  if (!client) {
    return std::unexpected(make_error(ErrorCode::disconnected, client.error().message, true));
  }
  if (auto timeout = client->set_rpc_timeout(std::chrono::seconds(kRpcTimeoutSeconds)); !timeout) {
    return std::unexpected(make_error(ErrorCode::io, timeout.error().message, true));
  }
  // Each chunk is copied into its own SessionWrite request on the same client and waits for its
  // answer; no idempotency key is sent.
  auto sender = [&](std::span<const uint8_t> chunk) -> std::expected<void, StructuredError> {
    request::SessionWrite request{command.session_id, {chunk.begin(), chunk.end()}};
    auto answer = client->call(request);
    if (!answer) return std::unexpected(std::move(answer.error()));
    return {};
  };
  // With the default WriteTiming, a refused chunk is retried every 20 ms for up to 5000 ms.
  if (auto sent = send_in_chunks(*bytes, sender); !sent) return std::unexpected(sent.error());

  // The total reported is the full byte count, including any appended carriage return.
  const uint64_t total = bytes->size();
  std::expected<void, StructuredError> printed;
  if (json) {
    printed = print_envelope([&](json::Writer& w) {
      w.begin_object();
      w.key("session_id");
      w.string(command.session_id.str());
      w.key("bytes_written");
      w.unsigned_int(total);
      w.end_object();
    });
  } else {
    printed = write_stdout(fmt::format("wrote {} bytes to {}\n", total, command.session_id.str()));
  }
  if (!printed) return std::unexpected(printed.error());
  return 0;
}

}  // namespace wexl::cli
