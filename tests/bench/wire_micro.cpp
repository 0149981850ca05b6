/*
 * Times how frame_line encodes two frames carrying the same 64 KiB of terminal-like bytes against
 * elementwise_line, and how decode_frame reads the result back with streaming on and off.
 * run_micro_benchmarks makes the bytes and the frames. micro averages each step over 200 rounds of
 * thread CPU time, checks that both encodings match and that both decodes return the frame, and
 * prints one line per frame.
 */
#include "bench/wire_micro.h"

#include <fmt/format.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "proto/json_codec.h"
#include "proto/rpc_frame.h"

namespace wexl::bench {
namespace {

// CPU seconds of the calling thread: on a machine shared with other work the wall clock
// measures the others too.
double thread_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::vector<uint8_t> terminal_like_bytes(size_t n) {
  // Lines of printable text with a few escape sequences, as a build log looks.
  std::mt19937 rng(7);
  std::vector<uint8_t> bytes;
  bytes.reserve(n);
  while (bytes.size() < n) {
    if (rng() % 8 == 0) {
      for (char c : std::string("\x1b[32m")) bytes.push_back(static_cast<uint8_t>(c));
    }
    // Only characters 32..126 are used. A line holds at most 98 of them plus CR LF, so it is 100
    // bytes, or 105 with the escape.
    for (int i = 0; i < 98 && bytes.size() < n; ++i) bytes.push_back(32 + rng() % 95);
    bytes.push_back('\r');
    bytes.push_back('\n');
  }
  // The escape and the CR LF are pushed without checking n, so the buffer can end a few bytes past
  // n; this cuts it back.
  bytes.resize(n);
  return bytes;
}

// The previous way of writing a byte string, element by element through a formatted
// temporary, into a line that starts at 128 bytes: the "before" of the encoding figures.
template <class Frame>
std::string elementwise_line(const Frame& frame, const std::vector<uint8_t>& bytes) {
  std::string full = frame_line(frame);
  // 9 is the length of "bytes":[, so open is the first index inside the array and close is its
  // ']'. For example, in {"bytes":[1,2]} open is 10 and close is 13.
  size_t open = full.find("\"bytes\":[") + 9;
  size_t close = full.find(']', open);
  std::string line;
  line.reserve(128);
  line.append(full, 0, open);
  bool first = true;
  for (uint8_t b : bytes) {
    if (!first) line += ',';
    first = false;
    line += fmt::format("{}", b);
  }
  line.append(full, close, std::string::npos);
  return line;
}

template <class Frame>
std::optional<Frame> decode_frame(std::string_view text, bool streaming) {
  try {
    json::TextReader r(text);
    r.set_streaming(streaming);
    Frame frame = json::Codec<Frame>::read(r);
    r.finish();
    return frame;
  } catch (json::JsonError&) {
    return std::nullopt;
  }
}

template <class Frame>
void micro(const char* name, const Frame& frame, const std::vector<uint8_t>& bytes) {
  constexpr int kRounds = 200;
  const double mb = bytes.size() / 1e6;
  auto timed = [&](auto&& body) {
    double start = thread_seconds();
    for (int i = 0; i < kRounds; ++i) body();
    // This is the average per round: 0.4 s over 200 rounds is 2 ms per frame, and 64 KiB (0.065536
    // MB) in 2 ms prints as 32.8 MB/s.
    return (thread_seconds() - start) / kRounds;
  };
  std::string line;
  double encode = timed([&] { line = frame_line(frame); });
  std::string old_line;
  double encode_before = timed([&] { old_line = elementwise_line(frame, bytes); });
  if (old_line != line) std::printf("%s: the two encodings differ\n", name);
  // The last character of the encoded line is left out of the text the decoder gets.
  std::string_view text(line.data(), line.size() - 1);
  bool ok = true;
  double decode = timed([&] { ok = ok && decode_frame<Frame>(text, true) == frame; });
  double decode_before = timed([&] { ok = ok && decode_frame<Frame>(text, false) == frame; });
  if (!ok) std::printf("%s: decoding failed\n", name);
  std::printf(
      "micro %-22s encode %7.3f ms %7.1f MB/s (element-wise %7.3f ms, %5.1fx)   decode %7.3f ms "
      "%7.1f MB/s (buffered %7.3f ms, %5.1fx)\n",
      name, encode * 1e3, mb / encode, encode_before * 1e3, encode_before / encode, decode * 1e3,
      mb / decode, decode_before * 1e3, decode_before / decode);
}

}  // namespace

void run_micro_benchmarks() {
  auto bytes = terminal_like_bytes(64 * 1024);
  SessionId id = *SessionId::parse("ses_benchmark01");
  micro("pty_output event", EventFrame{0, daemon_event::PtyOutput{id, 1 << 30, bytes}}, bytes);
  micro("session_write request",
        RequestFrame{kSchemaVersion, 7, std::nullopt, request::SessionWrite{id, bytes}}, bytes);
}

}  // namespace wexl::bench
