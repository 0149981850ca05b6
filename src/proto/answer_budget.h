#pragma once
// How much of a list or an output one answer carries. A frame line holds at most 2 MiB, and a
// text from outside may take six times its size once its control bytes are escaped, so an
// answer whose list is unbounded in count, or whose output is mostly control bytes, is cut to
// what fits and says what it left out, rather than outgrowing the line and failing.

#include <cstddef>
#include <cstdint>
#include <ranges>

#include "proto/json_codec.h"
#include "proto/rpc_response.h"

namespace wexl {

// What a frame takes besides its payload's lists: its own members, the payload's tag and the
// members beside the lists, with room to spare.
inline constexpr size_t kFrameOverheadBytes = 4096;

// The most one list of an answer takes of a frame line: a page of an inbox, the messages of a
// snapshot, the sent messages of a fan-out, the entries of a directory. Half the line, so that
// whatever stands beside the list always keeps the other half.
inline constexpr size_t kAnswerListBytes = 1024 * 1024;

// How many of the leading elements of `items` fit in `budget` bytes as one JSON array.
template <std::ranges::input_range Range>
size_t count_that_fit(const Range& items, size_t budget) {
  size_t used = 2;  // the brackets
  size_t count = 0;
  for (const auto& item : items) {
    size_t next = json::to_json(item).size() + (count ? 1 : 0);  // the comma before all but one
    if (used + next > budget) break;
    used += next;
    ++count;
  }
  return count;
}

// Keeps the leading elements of `items` that fit in `budget` bytes; returns how many it dropped.
template <class T>
uint64_t keep_first_that_fit(std::vector<T>& items, size_t budget) {
  size_t kept = count_that_fit(items, budget);
  uint64_t dropped = items.size() - kept;
  items.resize(kept);
  return dropped;
}

// Keeps the newest bytes of a session's output whose answer takes at most `budget` bytes, and
// writes `text` from them; the end offset stays, so the kept bytes begin at
// `stream_offset - bytes.size()`. The bytes kept are the most that fit: one more would not.
void keep_newest_output_that_fits(response_data::SessionOutput& output, size_t budget);

// Keeps the newest bytes of a session's output that fit the answer in a frame line.
void fit_session_output(response_data::SessionOutput& output);

}  // namespace wexl
