// Keystroke to painted glyph, measured from outside the terminal as a user sees it: an XTest key
// press starts the clock, a tight XGetImage poll of the cell where the echo will appear stops it
// at the first changed pixel. Not a test: tests/bench/key_echo_bench.sh runs it beside other
// terminals on an X server of its own.
//
//   key_echo_probe WINDOW_ID [KEYS [SAMPLES_FILE]]
//   key_echo_probe --toggle WINDOW_ID X Y [COUNT]
//   key_echo_probe --first-paint COMMAND [ARGS...]
//
// The window must show a shell at its prompt with the keyboard focus. Two calibration keys find
// the echo row, the first cell and the cell width; then KEYS keys are timed, with random pauses
// between them, the line cleared with ^U every 60 keys. Prints p50 / p95 / p99 / max in ms, and
// appends each key's time to SAMPLES_FILE when given, so that runs can be pooled. The window is
// raised first: terminals measured in turn may overlap on the screen.
// With --toggle it times Super+B to the painted sidebar instead, COUNT times 150 ms apart: the
// pixel at X, Y shows the sidebar's colour at the start; the clock stops when it leaves that
// colour (sidebar hidden) or takes it again (shown), whatever the terminal beside it paints.
// With --first-paint it starts COMMAND and times its exec to the first time its window, once
// mapped, shows more than one colour in the sampled areas (the top-left corner and three rows
// across the window), then stops the command.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using FakeKeyFn = int (*)(Display*, unsigned int, int, unsigned long);

struct Box {
  int x0, y0, x1, y1;  // inclusive
};

// libXtst is loaded at run time: its development headers are not needed to build the probe.
FakeKeyFn load_xtest() {
  void* lib = dlopen("libXtst.so.6", RTLD_NOW);
  if (!lib) return nullptr;
  return reinterpret_cast<FakeKeyFn>(dlsym(lib, "XTestFakeKeyEvent"));
}

struct Snap {
  int w = 0, h = 0;
  std::vector<unsigned long> px;
};

Snap grab(Display* d, Window w, int x, int y, int width, int height) {
  Snap s{width, height, {}};
  XImage* img = XGetImage(d, w, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!img) return s;
  s.px.resize(size_t(width) * size_t(height));
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i)
      s.px[size_t(j) * size_t(width) + size_t(i)] = XGetPixel(img, i, j);
  XDestroyImage(img);
  return s;
}

// Whether any pixel differs, without decoding the whole image when the first row differs.
bool differs(Display* d, Window w, const Box& b, const Snap& before) {
  XImage* img = XGetImage(d, w, b.x0, b.y0, unsigned(b.x1 - b.x0 + 1), unsigned(b.y1 - b.y0 + 1),
                          AllPlanes, ZPixmap);
  if (!img) return false;
  bool changed = false;
  for (int j = 0; j < before.h && !changed; ++j)
    for (int i = 0; i < before.w; ++i)
      if (XGetPixel(img, i, j) != before.px[size_t(j) * size_t(before.w) + size_t(i)]) {
        changed = true;
        break;
      }
  XDestroyImage(img);
  return changed;
}

std::optional<Box> diff_box(const Snap& a, const Snap& b) {
  std::optional<Box> box;
  for (int j = 0; j < a.h; ++j)
    for (int i = 0; i < a.w; ++i) {
      if (a.px[size_t(j) * size_t(a.w) + size_t(i)] == b.px[size_t(j) * size_t(a.w) + size_t(i)])
        continue;
      if (!box) box = Box{i, j, i, j};
      box->x0 = std::min(box->x0, i);
      box->y0 = std::min(box->y0, j);
      box->x1 = std::max(box->x1, i);
      box->y1 = std::max(box->y1, j);
    }
  return box;
}

void tap(Display* d, FakeKeyFn fake, KeySym sym, bool control = false) {
  KeyCode ctl = XKeysymToKeycode(d, XK_Control_L);
  KeyCode code = XKeysymToKeycode(d, sym);
  if (control) fake(d, ctl, 1, 0);
  fake(d, code, 1, 0);
  fake(d, code, 0, 0);
  if (control) fake(d, ctl, 0, 0);
  XFlush(d);
}

// Waits until the whole window has been still for a while (the echo of a calibration key drawn).
Snap settle(Display* d, Window w, int width, int height) {
  Snap last = grab(d, w, 0, 0, width, height);
  for (int still = 0; still < 5;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    Snap now = grab(d, w, 0, 0, width, height);
    still = now.px == last.px ? still + 1 : 0;
    last = std::move(now);
  }
  return last;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p / 100.0 * double(v.size())))];
}

}  // namespace

unsigned long pixel_at(Display* d, Window w, int x, int y) {
  XImage* img = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return 0;
  unsigned long p = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return p;
}

int toggle_main(Display* d, FakeKeyFn fake, Window win, int x, int y, int count) {
  const unsigned long sidebar = pixel_at(d, win, x, y);
  KeyCode super = XKeysymToKeycode(d, XK_Super_L), b = XKeysymToKeycode(d, XK_b);
  std::vector<double> ms;
  bool shown = true;
  for (int k = 0; k < count; ++k) {
    fake(d, super, 1, 0);
    fake(d, b, 1, 0);
    XFlush(d);
    auto start = Clock::now();
    bool seen = false;
    while (Clock::now() - start < std::chrono::seconds(5)) {
      if ((pixel_at(d, win, x, y) == sidebar) != shown) {
        seen = true;
        break;
      }
    }
    auto end = Clock::now();
    fake(d, b, 0, 0);
    fake(d, super, 0, 0);
    XFlush(d);
    if (!seen) {
      std::fprintf(stderr, "key_echo_probe: Super+B %d was not painted within 5 s\n", k);
      return 1;
    }
    shown = !shown;
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  std::printf("Super+B -> painted sidebar, %d presses: p50 %.2f ms  p95 %.2f ms  max %.2f ms\n",
              count, percentile(ms, 50), percentile(ms, 95), percentile(ms, 100));
  return 0;
}

// Whether the sampled areas of the window hold one colour only (or cannot be read yet).
bool looks_blank(Display* d, Window w, int width, int height) {
  const Box areas[] = {{0, 0, std::min(width, 320) - 1, std::min(height, 80) - 1},
                       {0, height / 4, width - 1, height / 4},
                       {0, height / 2, width - 1, height / 2},
                       {0, 3 * height / 4, width - 1, 3 * height / 4}};
  std::optional<unsigned long> first;
  for (const Box& b : areas) {
    Snap s = grab(d, w, b.x0, b.y0, b.x1 - b.x0 + 1, b.y1 - b.y0 + 1);
    if (s.px.empty()) return true;
    for (unsigned long p : s.px) {
      if (!first) first = p;
      if (p != *first) return false;
    }
  }
  return true;
}

int first_paint_main(char** command) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  // A window not yet viewable answers XGetImage with an error: it just is not painted yet.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, False);
  const auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stderr);  // the program's own chatter is not the figure
    execvp(command[0], command);
    _exit(127);
  }
  auto stop = [&](int code) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(d);
    return code;
  };
  const auto deadline = start + std::chrono::seconds(20);
  Window win = 0;
  while (!win) {
    if (Clock::now() > deadline) return stop(1);
    if (XPending(d) == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MapNotify && !e.xmap.override_redirect) win = e.xmap.window;
  }
  XWindowAttributes attrs;
  XGetWindowAttributes(d, win, &attrs);
  while (looks_blank(d, win, attrs.width, attrs.height)) {
    if (Clock::now() > deadline) return stop(1);
  }
  std::printf("%.1f\n", std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  return stop(0);
}

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--first-paint") return first_paint_main(argv + 2);
  if (argc > 4 && std::string(argv[1]) == "--toggle") {
    Display* d = XOpenDisplay(nullptr);
    FakeKeyFn fake = load_xtest();
    if (!d || !fake) return 1;
    Window win = std::strtoul(argv[2], nullptr, 0);
    XSetInputFocus(d, win, RevertToParent, CurrentTime);
    return toggle_main(d, fake, win, std::atoi(argv[3]), std::atoi(argv[4]),
                       argc > 5 ? std::atoi(argv[5]) : 40);
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: key_echo_probe WINDOW_ID [KEYS [SAMPLES_FILE]]\n");
    return 2;
  }
  Window win = std::strtoul(argv[1], nullptr, 0);
  int keys = argc > 2 ? std::atoi(argv[2]) : 250;
  const char* samples_path = argc > 3 ? argv[3] : nullptr;
  Display* d = XOpenDisplay(nullptr);
  FakeKeyFn fake = load_xtest();
  if (!d || !fake) {
    std::fprintf(stderr, "key_echo_probe: no display or no libXtst\n");
    return 1;
  }
  XRaiseWindow(d, win);
  XSetInputFocus(d, win, RevertToParent, CurrentTime);
  XSync(d, False);
  XWindowAttributes attrs;
  XGetWindowAttributes(d, win, &attrs);
  const int width = attrs.width, height = attrs.height;

  // Calibration: two characters show where the line's echo goes and how wide a cell is.
  Snap s0 = settle(d, win, width, height);
  tap(d, fake, XK_x);
  Snap s1 = settle(d, win, width, height);
  tap(d, fake, XK_x);
  Snap s2 = settle(d, win, width, height);
  auto b1 = diff_box(s0, s1), b2 = diff_box(s1, s2);
  if (!b1 || !b2 || b2->x0 <= b1->x0) {
    std::fprintf(stderr, "key_echo_probe: the calibration keys were not echoed\n");
    return 1;
  }
  const int cell = b2->x0 - b1->x0;
  const int first = b1->x0;  // the cell of the first calibration character
  const int y0 = std::min(b1->y0, b2->y0), y1 = std::max(b1->y1, b2->y1);
  tap(d, fake, XK_u, true);
  settle(d, win, width, height);

  std::mt19937 rng(46);
  std::uniform_int_distribution<int> pause_ms(15, 60);
  std::vector<double> ms;
  int col = 0;
  for (int k = 0; k < keys; ++k) {
    if (col == 60) {
      tap(d, fake, XK_u, true);
      settle(d, win, width, height);
      col = 0;
    }
    // The echo cell, a little of its neighbours' edges left out.
    Box b{first + col * cell + 1, y0, first + col * cell + cell - 2, y1};
    Snap before = grab(d, win, b.x0, b.y0, b.x1 - b.x0 + 1, b.y1 - b.y0 + 1);
    KeyCode code = XKeysymToKeycode(d, XK_a + KeySym(k % 26));
    fake(d, code, 1, 0);
    XFlush(d);
    auto start = Clock::now();
    bool seen = false;
    while (Clock::now() - start < std::chrono::seconds(2)) {
      if (differs(d, win, b, before)) {
        seen = true;
        break;
      }
    }
    auto end = Clock::now();
    fake(d, code, 0, 0);
    XFlush(d);
    if (!seen) {
      std::fprintf(stderr, "key_echo_probe: key %d was not echoed within 2 s\n", k);
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    ++col;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(rng)));
  }
  tap(d, fake, XK_u, true);
  if (samples_path) {
    FILE* out = std::fopen(samples_path, "a");
    if (!out) {
      std::fprintf(stderr, "key_echo_probe: cannot write %s\n", samples_path);
      return 1;
    }
    for (double m : ms) std::fprintf(out, "%.4f\n", m);
    std::fclose(out);
  }
  std::printf("key -> painted glyph, %d keys: p50 %.2f ms  p95 %.2f ms  p99 %.2f ms  max %.2f ms\n",
              keys, percentile(ms, 50), percentile(ms, 95), percentile(ms, 99),
              percentile(ms, 100));
  XCloseDisplay(d);
  return 0;
}
