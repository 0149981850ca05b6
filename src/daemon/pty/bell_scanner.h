#pragma once
// Finds terminal bells (BEL, 0x07) in a session's output, ignoring the BEL that ends an
// operating-system command such as a window title (ESC ] ... BEL) and a BEL right after a lone
// ESC. The state carries over between chunks, so a sequence split across reads is still seen.

#include <cstdint>
#include <span>

namespace wexl {

class BellScanner {
 public:
  enum class State { normal, escape, command, command_escape };

  // Feeds one chunk; true when it held at least one bell.
  bool scan(std::span<const uint8_t> chunk);
  State state() const { return state_; }

 private:
  State state_ = State::normal;
};

}  // namespace wexl
