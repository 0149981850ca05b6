// The tail of a session's output that one answer carries: measured from what each byte costs
// on the wire, it must be what writing the answer shows: the newest bytes that fit the line,
// and not one byte fewer.

#include "proto/answer_budget.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "proto/frame_io.h"
#include "proto/rpc_frame.h"
#include "proto/utf8.h"

namespace wexl {
namespace {

constexpr size_t kLineBudget = kMaxFrameLineBytes - kFrameOverheadBytes;

std::string repeat(std::string_view unit, size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += unit;
  return out;
}

std::string random_bytes(size_t size, uint32_t seed, std::span<const std::string_view> pieces) {
  std::mt19937 random(seed);
  std::string out;
  while (out.size() < size) out += pieces[random() % pieces.size()];
  return out;
}

// `size` bytes, each any of the 256.
std::string random_any_bytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string out;
  while (out.size() < size) out += static_cast<char>(random() % 256);
  return out;
}

std::vector<uint8_t> as_bytes(std::string_view text) { return {text.begin(), text.end()}; }

response_data::SessionOutput answer_of(std::string_view tail) {
  return {*SessionId::parse("ses_01JBUDGET0000000000000000"), to_valid_utf8(tail), as_bytes(tail),
          5'000'000'000, AttentionState::unread_result};
}

size_t written_size(std::string_view tail) { return json::to_json(answer_of(tail)).size(); }

// The cut as it is found by writing the whole answer again after each drop of the oldest bytes
// (at most ten characters a byte, so a drop never passes the first tail that fits).
size_t kept_by_rewriting(std::string_view raw, size_t budget) {
  size_t start = 0;
  for (size_t size = written_size(raw); size > budget && start < raw.size();
       size = written_size(raw.substr(start))) {
    start = std::min(raw.size(), start + std::max<size_t>((size - budget + 9) / 10, 1));
  }
  return raw.size() - start;
}

// Checks what `keep` made of `tail` for `budget`: the kept bytes end the output and their text
// is their decoding; the answer fits, and one, two, three or four bytes more (a character that
// did not fit whole, or more of it) would not. Returns how many bytes were kept.
size_t check_newest_that_fit(std::string_view tail, size_t budget,
                             const std::function<void(response_data::SessionOutput&)>& keep) {
  response_data::SessionOutput output = answer_of(tail);
  output.text.clear();
  keep(output);
  size_t kept = output.bytes.size();
  std::string_view newest = tail.substr(tail.size() - kept);
  EXPECT_EQ(output.bytes, as_bytes(newest));
  EXPECT_EQ(output.text, to_valid_utf8(newest));
  EXPECT_EQ(output.stream_offset, 5'000'000'000u);
  EXPECT_LE(json::to_json(output).size(), budget);
  for (size_t more = 1; more <= 4 && kept + more <= tail.size(); ++more) {
    EXPECT_GT(written_size(tail.substr(tail.size() - kept - more)), budget)
        << more << " more bytes would still fit";
  }
  return kept;
}

std::string all_bytes() {
  std::string out;
  for (int b = 0; b < 256; ++b) out += static_cast<char>(b);
  return out;
}

const std::string_view kMixedPieces[] = {
    "\x1b[31m",     "\x1f",     "\"",   "\\",   "\xf0\x9f\x91\xa9",
    "\xe2\x82\xac", "\xc3\xa9", "\xff", "\x80", "\xe2\x82",
    "\xed\xa0\x80", "plain ",   "\n",   "\t",   "\x7f"};

// Every budget from one that holds no byte to one that holds them all, over outputs of the
// costliest kinds: each keeps the newest bytes that fit and not one fewer, and the cut is the
// one that writing the answer again after each drop finds.
TEST(SessionOutputBudget, KeepsAsManyOfTheNewestBytesAsFitAnyBudget) {
  std::string every = all_bytes();
  struct Case {
    std::string name;
    std::string tail;
  } cases[] = {
      {"unit separators", std::string(24, '\x1f')},
      {"quotes and backslashes", repeat("\"\\", 24)},
      {"invalid bytes", std::string(24, '\xff')},
      {"lone continuation bytes", std::string(24, '\x80')},
      {"cut three-byte sequences", repeat("\xe2\x82", 24)},
      {"encoded surrogates", repeat("\xed\xa0\x80", 24)},
      {"two-byte characters", repeat("\xc3\xa9", 24)},
      {"three-byte characters", repeat("\xe2\x82\xac", 24)},
      {"four-byte characters", repeat("\xf0\x9f\x91\xa9", 24)},
      {"four-byte characters after plain", "ab" + repeat("\xf0\x9f\x91\xa9", 24)},
      {"bytes 0 to 63", every.substr(0, 64)},
      {"bytes 64 to 127", every.substr(64, 64)},
      {"bytes 128 to 191", every.substr(128, 64)},
      {"bytes 192 to 255", every.substr(192, 64)},
      {"random bytes", random_any_bytes(48, 7)},
      {"mixed", random_bytes(48, 78, kMixedPieces)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t empty = written_size("");
    size_t whole = written_size(c.tail);
    for (size_t budget = empty; budget <= whole + 1; ++budget) {
      SCOPED_TRACE(budget);
      size_t kept = check_newest_that_fit(
          c.tail, budget, [&](auto& output) { keep_newest_output_that_fits(output, budget); });
      EXPECT_EQ(kept, kept_by_rewriting(c.tail, budget));
      if (budget >= whole) {
        EXPECT_EQ(kept, c.tail.size());
      }
    }
  }
}

// The tails an answer really carries, at the line's own bound: the largest tail read returns,
// of the costliest bytes, is cut to the newest bytes that fit; a tail of plain text fits whole.
TEST(SessionOutputBudget, ALineHoldsTheNewestBytesOfALargeTail) {
  struct Case {
    std::string name;
    std::string tail;
    bool cut;
  } cases[] = {
      {"unit separators", std::string(262144, '\x1f'), true},
      {"random bytes", random_any_bytes(400000, 7), true},
      {"mixed", random_bytes(600000, 78, kMixedPieces), true},
      {"plain text", repeat("0123456789abcdef\n", 262144), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t kept = check_newest_that_fit(c.tail, kLineBudget, fit_session_output);
    EXPECT_EQ(kept < c.tail.size(), c.cut) << kept;
    response_data::SessionOutput output = answer_of(c.tail.substr(c.tail.size() - kept));
    EXPECT_LE(frame_line(ResponseFrame{kSchemaVersion, UINT64_MAX, true, output, {}}).size(),
              kMaxFrameLineBytes);
  }
}

// Walking the units of a text back from its end finds the units that decoding it from the
// start finds, however its bad sequences lie.
TEST(Utf8Units, WalkedBackAsDecodedForward) {
  const std::string_view pieces[] = {"a",        "\x80",     "\xbf",         "\xc3",
                                     "\xc3\xa9", "\xe2",     "\xe2\x82",     "\xe2\x82\xac",
                                     "\xed\xa0", "\xf0\x9f", "\xf0\x9f\x91", "\xf0\x9f\x91\xa9",
                                     "\xf4\x90", "\xc0",     "\xff",         "\x1f"};
  for (uint32_t seed = 0; seed < 300; ++seed) {
    std::string text = random_bytes(seed % 40, seed, pieces);
    std::vector<size_t> forward;
    for (size_t at = 0; at < text.size();
         at += utf8_unit_length(std::string_view(text).substr(at))) {
      forward.push_back(at);
    }
    std::vector<size_t> backward;
    for (size_t end = text.size(); end > 0; end = backward.front()) {
      backward.insert(backward.begin(), utf8_unit_start(text, end));
    }
    EXPECT_EQ(backward, forward) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace wexl
