#include "proto/answer_budget.h"

#include "proto/frame_io.h"
#include "proto/utf8.h"

namespace wexl {
namespace {

// Every byte of output travels twice, as a character of `text` (at most six characters: an
// escaped control byte) and as a number of `bytes` (at most four: "255,").
constexpr size_t kMostJsonPerByte = 10;

size_t json_size(const response_data::SessionOutput& output) {
  return json::to_json(output).size();
}

}  // namespace

void fit_session_output(response_data::SessionOutput& output) {
  constexpr size_t kBudget = kMaxFrameLineBytes - kFrameOverheadBytes;
  if (output.bytes.size() * kMostJsonPerByte <= kBudget) return;
  size_t size = json_size(output);
  while (size > kBudget && !output.bytes.empty()) {
    // Drop at least what the excess could take at the most per byte; measuring again settles
    // it, since the kept bytes may cost less than the most.
    size_t drop = std::max<size_t>((size - kBudget + kMostJsonPerByte - 1) / kMostJsonPerByte, 1);
    drop = std::min(drop, output.bytes.size());
    output.bytes.erase(output.bytes.begin(), output.bytes.begin() + static_cast<ptrdiff_t>(drop));
    std::string_view raw(reinterpret_cast<const char*>(output.bytes.data()), output.bytes.size());
    output.text = to_valid_utf8(raw);
    size = json_size(output);
  }
}

}  // namespace wexl
