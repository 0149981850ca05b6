#include "proto/answer_budget.h"

#include "proto/frame_io.h"
#include "proto/json_escape.h"
#include "proto/utf8.h"

namespace wexl {
namespace {

// Every byte of output travels twice, as a character of `text` (at most six characters: an
// escaped control byte) and as a number of `bytes` (at most four: "255,").
constexpr size_t kMostJsonPerByte = 10;

// What the unit `raw[start, end)` (as `to_valid_utf8` divides it) adds to an answer: its text,
// escaped or replaced, and its bytes as array elements, each with a comma.
size_t unit_cost(std::string_view raw, size_t start, size_t end) {
  std::string_view unit = raw.substr(start, end - start);
  bool valid = utf8_sequence_length(unit) == unit.size();
  size_t cost = valid ? 0 : json::replaced_sequence_size();
  for (char c : unit) {
    auto b = static_cast<uint8_t>(c);
    if (valid) cost += json::string_byte_size(b);
    cost += json::array_element_size(b);
  }
  return cost;
}

// Where the newest bytes of `raw` begin whose text and byte array take at most `room` bytes
// beyond an empty "" and []. One walk back from the end, unit by unit, adding what each costs;
// of the first unit that does not fit whole, the last bytes that fit are kept, each of them then
// a unit of its own (a continuation byte that has lost its lead becomes one U+FFFD), as a tail
// that begins inside a character shows them. No longer tail fits: one that begins further back
// in that unit adds more of its bytes alone, and one that begins at its start or before pays for
// the whole unit.
size_t newest_fitting_start(std::string_view raw, size_t room) {
  // The elements are counted each with a comma, and the last has none.
  const size_t budget = room + 1;
  size_t used = 0;
  size_t end = raw.size();
  while (end > 0) {
    size_t start = utf8_unit_start(raw, end);
    size_t cost = unit_cost(raw, start, end);
    if (used + cost <= budget) {
      used += cost;
      end = start;
      continue;
    }
    size_t kept = end;
    while (kept > start + 1) {
      size_t alone = json::replaced_sequence_size() +
                     json::array_element_size(static_cast<uint8_t>(raw[kept - 1]));
      if (used + alone > budget) break;
      used += alone;
      --kept;
    }
    return kept;
  }
  return 0;
}

}  // namespace

void keep_newest_output_that_fits(response_data::SessionOutput& output, size_t budget) {
  std::string_view raw(reinterpret_cast<const char*>(output.bytes.data()), output.bytes.size());
  // What the answer takes with no output: its other members, "" and [].
  size_t fixed =
      json::to_json(response_data::SessionOutput{
                        output.session_id, {}, {}, output.stream_offset, output.attention})
          .size();
  if (fixed + raw.size() * kMostJsonPerByte > budget) {
    size_t start = newest_fitting_start(raw, fixed < budget ? budget - fixed : 0);
    output.bytes.erase(output.bytes.begin(), output.bytes.begin() + static_cast<ptrdiff_t>(start));
    raw = {reinterpret_cast<const char*>(output.bytes.data()), output.bytes.size()};
  }
  output.text = to_valid_utf8(raw);
}

void fit_session_output(response_data::SessionOutput& output) {
  keep_newest_output_that_fits(output, kMaxFrameLineBytes - kFrameOverheadBytes);
}

}  // namespace wexl
