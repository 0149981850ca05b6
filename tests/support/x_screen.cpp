#include "support/x_screen.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace wexl::testing {
namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* r) {
  return Reply<T>(r, &std::free);
}

std::optional<xcb_window_t> window_id(const std::string& text) {
  char* end = nullptr;
  unsigned long id = std::strtoul(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || id == 0) return std::nullopt;
  return static_cast<xcb_window_t>(id);
}

// Where the window lies on its screen, with that screen's root.
struct Placed {
  WindowGeometry geometry;
  xcb_window_t root = 0;
};

// Where window `text` (an id, as xdotool prints it) lies; none without a connection.
std::optional<Placed> place(xcb_connection_t* c, const std::string& text) {
  auto id = window_id(text);
  if (!c || !id) return std::nullopt;
  xcb_window_t window = *id;
  auto g = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
  if (!g) return std::nullopt;
  auto t = reply(xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, window, g->root, 0, 0), nullptr));
  if (!t) return std::nullopt;
  return Placed{{t->dst_x, t->dst_y, g->width, g->height}, g->root};
}

// The screen whose root is `root`.
const xcb_screen_t* screen_of(xcb_connection_t* c, xcb_window_t root) {
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
    if (it.data->root == root) return it.data;
  }
  return nullptr;
}

// Bits a pixel takes in an image of `depth`.
int bits_per_pixel(xcb_connection_t* c, uint8_t depth) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const xcb_format_t* f = xcb_setup_pixmap_formats(setup);
  for (int i = 0; i < xcb_setup_pixmap_formats_length(setup); ++i) {
    if (f[i].depth == depth) return f[i].bits_per_pixel;
  }
  return 0;
}

}  // namespace

XScreen::~XScreen() {
  if (connection_) xcb_disconnect(connection_);
}

xcb_connection_t* XScreen::connection() {
  if (connection_ && xcb_connection_has_error(connection_)) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
  }
  if (!connection_) {
    connection_ = xcb_connect(display_.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) {
      xcb_disconnect(connection_);
      connection_ = nullptr;
    }
  }
  return connection_;
}

std::optional<WindowGeometry> XScreen::geometry(const std::string& window) {
  auto placed = place(connection(), window);
  if (!placed) return std::nullopt;
  return placed->geometry;
}

std::optional<std::pair<int, int>> XScreen::pointer(const std::string& window) {
  xcb_connection_t* c = connection();
  auto id = window_id(window);
  if (!c || !id) return std::nullopt;
  auto p = reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, *id), nullptr));
  if (!p || !p->same_screen) return std::nullopt;
  return std::pair<int, int>{p->win_x, p->win_y};
}

std::optional<WindowShot> XScreen::capture(const std::string& window) {
  xcb_connection_t* c = connection();
  auto placed = place(c, window);
  if (!placed) return std::nullopt;
  const WindowGeometry& g = placed->geometry;
  const xcb_screen_t* screen = screen_of(c, placed->root);
  if (!screen || g.x < 0 || g.y < 0 || g.width <= 0 || g.height <= 0 ||
      g.x + g.width > screen->width_in_pixels || g.y + g.height > screen->height_in_pixels) {
    return std::nullopt;
  }
  // Read from the root, as a screenshot would be: what covers the window is what shows.
  auto image = reply(xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, placed->root, static_cast<int16_t>(g.x),
                    static_cast<int16_t>(g.y), static_cast<uint16_t>(g.width),
                    static_cast<uint16_t>(g.height), ~0u),
      nullptr));
  if (!image) return std::nullopt;
  // A true-colour screen of 24 bits keeps each pixel in 32, blue first when the server says
  // so; that is what the harness's Xvfb has, and anything else is refused rather than misread.
  const size_t pixels = static_cast<size_t>(g.width) * g.height;
  if (image->depth != 24 || bits_per_pixel(c, image->depth) != 32 ||
      xcb_get_setup(c)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST ||
      static_cast<size_t>(xcb_get_image_data_length(image.get())) < pixels * 4) {
    return std::nullopt;
  }
  const uint8_t* data = xcb_get_image_data(image.get());
  WindowShot shot{g.width, g.height, {}};
  shot.pixels.reserve(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = data + i * 4;
    shot.pixels.push_back((uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]);
  }
  return shot;
}

}  // namespace wexl::testing
