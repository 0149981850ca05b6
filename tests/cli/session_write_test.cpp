// `session write`: the bytes it sends, its chunks and its retries of refused chunks.

#include "cli/session_write.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace wexl::cli {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Standard input holding `text` (written before reading begins; small enough for a pipe).
struct PipedStdin {
  // The text goes into the write end and that end is then closed, so a reader sees the text
  // followed by end of file; because nothing reads yet, a text larger than the pipe's buffer would
  // block this write.
  explicit PipedStdin(const std::string& text) {
    EXPECT_EQ(::pipe(fds), 0);
    EXPECT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fds[1]);
  }
  // Only the read end is left to close, since the constructor has already closed the write end.
  ~PipedStdin() { ::close(fds[0]); }
  int fds[2];
};

// Each command gets a newly generated session id; the tests here look only at bytes and chunks and
// never check it.
SessionWrite command(std::optional<std::string> text, bool enter) {
  return SessionWrite{SessionId::generate(), std::move(text), enter};
}

TEST(SessionWriteBytes, TextStdinAndEnter) {
  PipedStdin empty("");
  auto enter_only = collect_write_bytes(command(std::nullopt, true), empty.fds[0]);
  ASSERT_TRUE(enter_only);
  // --enter with no text and an empty stdin gives the single byte 13, a carriage return.
  EXPECT_EQ(*enter_only, std::vector<uint8_t>{13});

  PipedStdin none("");
  auto nothing = collect_write_bytes(command(std::nullopt, false), none.fds[0]);
  // No text, no stdin bytes and no --enter is an invalid argument that retrying cannot fix.
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().code, ErrorCode::invalid_argument);
  EXPECT_FALSE(nothing.error().retryable);
  EXPECT_EQ(nothing.error().message, "nothing to write: pass TEXT, pipe stdin, or use --enter");

  // The explicit length keeps the embedded NUL, and bytes from stdin pass through raw, so '\n'
  // stays '\n' and does not become 13.
  PipedStdin piped(std::string("a\0b\n", 4));
  auto raw = collect_write_bytes(command(std::nullopt, false), piped.fds[0]);
  EXPECT_EQ(*raw, (std::vector<uint8_t>{'a', 0, 'b', '\n'}));

  PipedStdin ignored("stdin");
  // When text is given, stdin is left unread, and --enter adds 13 after the text.
  auto text = collect_write_bytes(command("hi", true), ignored.fds[0]);
  EXPECT_EQ(*text, (std::vector<uint8_t>{'h', 'i', 13}));

  // An fd of -1 cannot be read, so the result is an io error rather than an empty input.
  auto unreadable = collect_write_bytes(command(std::nullopt, false), -1);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().code, ErrorCode::io);
}

// Chunks are at most 65536 bytes: 150000 is 65536 + 65536 + 18928, and an exact multiple such as
// 65536 gives no empty trailing chunk.
TEST(SessionWriteChunks, ChunkSizes) {
  struct Case {
    size_t total;
    std::vector<size_t> chunks;
  } cases[] = {{150000, {65536, 65536, 18928}}, {65537, {65536, 1}}, {1, {1}}, {65536, {65536}}};
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes(c.total);
    // The i*7 pattern makes a reordered or repeated chunk show up as a mismatch in received.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> received;
    std::vector<size_t> sizes;
    auto sent = send_in_chunks(bytes, [&](std::span<const uint8_t> chunk) {
      sizes.push_back(chunk.size());
      received.insert(received.end(), chunk.begin(), chunk.end());
      return std::expected<void, StructuredError>();
    });
    ASSERT_TRUE(sent);
    EXPECT_EQ(sizes, c.chunks) << c.total;
    EXPECT_EQ(received, bytes);
  }
}

StructuredError backpressure() {
  return make_error(ErrorCode::backpressure, "PTY input queue is full; retry after a short backoff",
                    true);
}

// The chunk is refused twice with backpressure and accepted on the third call, so it counts once
// toward the 10 bytes; the gaps between calls show that each retry waits about 20ms and less than
// 500ms.
TEST(SessionWriteChunks, BackpressureIsRetriedAndCountedOnce) {
  std::vector<Clock::time_point> attempts;
  size_t accepted = 0;
  std::vector<uint8_t> bytes(10, 'x');
  auto sent = send_in_chunks(
      bytes, [&](std::span<const uint8_t> chunk) -> std::expected<void, StructuredError> {
        attempts.push_back(Clock::now());
        if (attempts.size() < 3) return std::unexpected(backpressure());
        accepted += chunk.size();
        return {};
      });
  ASSERT_TRUE(sent);
  ASSERT_EQ(attempts.size(), 3u);
  EXPECT_EQ(accepted, 10u);
  for (size_t i = 1; i < attempts.size(); ++i) {
    auto gap = attempts[i] - attempts[i - 1];
    EXPECT_GE(gap, 19ms);
    EXPECT_LT(gap, 500ms);
  }
}

TEST(SessionWriteChunks, FailuresBeforeAndAfterDelivery) {
  std::vector<uint8_t> bytes(65536 + 100, 'y');
  // These timing values keep a chunk that is refused forever from holding the test for long.
  WriteTiming quick{200ms, 20ms};

  // Refused for longer than the deadline on the second chunk: a partial write.
  int calls = 0;
  auto partial = send_in_chunks(
      bytes,
      [&](std::span<const uint8_t>) -> std::expected<void, StructuredError> {
        if (++calls == 1) return {};
        auto e = backpressure();
        e.hint = "slow down";
        return std::unexpected(e);
      },
      quick);
  ASSERT_FALSE(partial);
  EXPECT_EQ(partial.error().code, ErrorCode::backpressure);
  EXPECT_FALSE(partial.error().retryable);
  EXPECT_EQ(partial.error().hint, "slow down");
  // 65636 is 65536 + 100; the first chunk landed, so the error reports the partial write ahead of
  // the last refusal's message, keeps its hint, and is no longer retryable.
  EXPECT_EQ(partial.error().message,
            "partial write: 65536 of 65636 bytes delivered; PTY input queue is full; retry after "
            "a short backoff");
  // More than three calls means one delivery followed by several retries before giving up.
  EXPECT_GT(calls, 3);

  // Refused on the first chunk: the error as received.
  auto first = send_in_chunks(
      bytes,
      [](std::span<const uint8_t>) -> std::expected<void, StructuredError> {
        return std::unexpected(backpressure());
      },
      quick);
  ASSERT_FALSE(first);
  // When no byte was delivered, the refusal is returned exactly as received, still marked
  // retryable.
  EXPECT_EQ(first.error(), backpressure());

  // Anything but backpressure is not retried.
  calls = 0;
  auto gone = send_in_chunks(
      bytes,
      [&](std::span<const uint8_t>) -> std::expected<void, StructuredError> {
        ++calls;
        return std::unexpected(make_error(ErrorCode::not_found, "session 'x' not found", false));
      },
      quick);
  ASSERT_FALSE(gone);
  // A single call shows that a not_found error is returned at once, without a retry.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(gone.error().message, "session 'x' not found");
}

}  // namespace
}  // namespace wexl::cli
