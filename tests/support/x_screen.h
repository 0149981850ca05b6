#pragma once
// What an X server shows, read over one connection kept open: where a window lies on the screen
// and the screen's pixels there. A screenshot is one request to the server, not a program
// started for it (which on a loaded machine costs seconds: the program's start and its
// connection's setup each wait for the server to be scheduled).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct xcb_connection_t;

namespace wexl::testing {

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// The pixels of a window's content from one screenshot, each 0xRRGGBB, row by row.
struct WindowShot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

class XScreen {
 public:
  explicit XScreen(std::string display) : display_(std::move(display)) {}
  ~XScreen();
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  // Where `window` (an X window id, as xdotool prints it) lies on the screen, and its size.
  std::optional<WindowGeometry> geometry(const std::string& window);
  // The screen over `window` as it is now (with whatever lies on top of it), from one image;
  // none when the window is gone or not wholly on the screen.
  std::optional<WindowShot> capture(const std::string& window);
  // Where the pointer is, in `window`'s coordinates; none when it is on another screen.
  std::optional<std::pair<int, int>> pointer(const std::string& window);

 private:
  // The connection, made again after an error; null when the server cannot be reached.
  xcb_connection_t* connection();

  std::string display_;
  xcb_connection_t* connection_ = nullptr;
};

}  // namespace wexl::testing
