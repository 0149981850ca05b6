#pragma once

#include <string>

#include "ui/kit/geometry.h"

namespace wexl::ui {

class WindowCore;

enum class MouseButton : uint8_t { Left, Right, Middle };

// ⌃, ⌥, ⇧ and ⌘ (the platform key: Command on macOS, the Super/Meta key elsewhere).
struct Modifiers {
  bool control = false, alt = false, shift = false, platform = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct MouseEvent {
  MouseButton button = MouseButton::Left;
  Point position;  // window coordinates
  int click_count = 1;
  Modifiers modifiers;
};

// A wheel notch arrives in lines, a touchpad's precise movement in pixels.
enum class ScrollUnit : uint8_t { Pixels, Lines };

struct ScrollEvent {
  Point position;
  Point delta;  // positive y: the wheel moved up, towards the top of the content
  ScrollUnit unit = ScrollUnit::Pixels;
  Modifiers modifiers;
};

// `key` is the key's name ("up", "enter", "escape", "backspace", "space", "tab", or the
// character in lower case such as "v" or "+"); `text` is what the key types, empty when nothing.
struct KeyEvent {
  std::string key;
  std::string text;
  Modifiers modifiers;
  bool repeat = false;
};

// Text an input method committed: a composed character (a dead key, a compose sequence) or
// what a text service converted. It arrives instead of key presses, never beside them.
struct TextInputEvent {
  std::string text;
};

// Handed to every listener: the window and the means to stop the event travelling on.
class EventContext {
 public:
  explicit EventContext(WindowCore& window) : window_(window) {}
  WindowCore& window() { return window_; }
  void stop_propagation() { stopped_ = true; }
  bool stopped() const { return stopped_; }

 private:
  WindowCore& window_;
  bool stopped_ = false;
};

}  // namespace wexl::ui
