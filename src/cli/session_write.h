#pragma once
// `session write`: input for a running session, sent in chunks of at most 64 KiB over one
// daemon connection. A chunk the daemon refuses with backpressure (the session's input queue
// is full) is sent again every 20 ms for up to 5 s.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <vector>

#include "cli/parsed_command.h"
#include "daemon/store/paths.h"
#include "proto/error.h"

namespace wexl::cli {

inline constexpr size_t kWriteChunkBytes = 65536;

struct WriteTiming {
  std::chrono::milliseconds chunk_deadline{5000};
  std::chrono::milliseconds retry_pause{20};
};

// Sends one chunk and waits for its answer.
using ChunkSender = std::function<std::expected<void, StructuredError>(std::span<const uint8_t>)>;

// The text's bytes, or all of `stdin_fd` when there is no text; a carriage return after them
// with --enter. Nothing at all is refused.
std::expected<std::vector<uint8_t>, StructuredError> collect_write_bytes(
    const SessionWrite& command, int stdin_fd);

// Sends `bytes` chunk by chunk; the error of a failed chunk, turned into a partial-write error
// (not retryable) once an earlier chunk was delivered.
std::expected<void, StructuredError> send_in_chunks(std::span<const uint8_t> bytes,
                                                    const ChunkSender& send,
                                                    const WriteTiming& timing = {});

std::expected<int, StructuredError> handle_session_write(const WexlPaths& paths,
                                                         const SessionWrite& command, bool json);

}  // namespace wexl::cli
