#include "daemon/pty/bell_scanner.h"

namespace wexl {
namespace {

constexpr uint8_t kBel = 0x07;
constexpr uint8_t kEsc = 0x1B;

}  // namespace

bool BellScanner::scan(std::span<const uint8_t> chunk) {
  bool bell = false;
  for (uint8_t byte : chunk) {
    switch (state_) {
      case State::normal:
        if (byte == kBel) bell = true;
        if (byte == kEsc) state_ = State::escape;
        break;
      case State::escape:
        // ESC followed by any byte except ] consumes that byte, so ESC BEL is not counted as a
        // bell.
        state_ = byte == ']' ? State::command : State::normal;
        break;
      case State::command:
        if (byte == kBel) state_ = State::normal;
        if (byte == kEsc) state_ = State::command_escape;
        break;
      case State::command_escape:
        if (byte == '\\' || byte == kBel) {
          state_ = State::normal;
        } else if (byte != kEsc) {
          state_ = State::command;
        }
        break;
    }
  }
  return bell;
}

}  // namespace wexl
