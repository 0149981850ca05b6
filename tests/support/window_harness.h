#pragma once
// End-to-end harness of the desktop window: a private X server, the real `wexl` in a temporary
// HOME and WEXL_HOME, and the tools a user's hands would be.
//
//   XvfbDisplay display;                  // Xvfb on a free display number (-displayfd)
//   WindowHarness w(display);             // fresh HOME and WEXL_HOME
//   w.launch();                           // `wexl` with no command, on that display
//   auto win = w.find_window();           // xdotool search --sync --onlyvisible --pid
//   w.key(*win, "super+shift+l");         // keys, text, clicks and wheel through xdotool
//   w.pixel(*win, 640, 410);              // the screen over the window, at window coords
//   w.cli({"--json", "session", "ls"});   // the command line against the same home
//
// Everything waits for a condition with a generous limit, never for a fixed time, so it holds
// on a loaded machine. Everything it starts (the X server, the window, the daemons of its home)
// is stopped by process id when it goes away.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/daemon_home.h"
#include "support/temp_dir.h"
#include "support/wexl_run.h"
#include "support/x_screen.h"

namespace wexl::testing {

// How long an end-to-end window test waits for a condition: long enough for a loaded machine,
// and only ever reached when the condition never comes.
inline constexpr int kWindowWaitMs = 60000;

using EnvOverrides = std::map<std::string, std::optional<std::string>>;

// Starts `argv` (argv[0] looked up on PATH) with the test's environment and `env` applied on
// top; its output goes to `log` (appended) when given. The child's pid, or none.
std::optional<pid_t> spawn_process(const std::vector<std::string>& argv, const EnvOverrides& env,
                                   const std::optional<std::string>& log = std::nullopt);

// A private X server. Xvfb picks a free display number itself and writes it to a pipe once it
// accepts clients, so there is no guessing and no fixed wait.
class XvfbDisplay {
 public:
  XvfbDisplay();
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  bool ok() const { return pid_.has_value() && !name_.empty(); }
  // ":N"
  const std::string& name() const { return name_; }

 private:
  void start();

  std::optional<pid_t> pid_;
  std::string name_;
};

// A test suite whose tests share one X server, started before the first test.
class XvfbSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display = new XvfbDisplay(); }
  static void TearDownTestSuite() {
    delete display;
    display = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(display->ok()) << "Xvfb did not start"; }

  static inline XvfbDisplay* display = nullptr;
};

class WindowHarness {
 public:
  explicit WindowHarness(const XvfbDisplay& display);
  ~WindowHarness();
  WindowHarness(const WindowHarness&) = delete;
  WindowHarness& operator=(const WindowHarness&) = delete;

  const std::filesystem::path& home() const { return home_.path(); }
  DaemonHome& state() { return state_; }
  // DISPLAY, HOME, WEXL_HOME and the X platform, as the window runs with them.
  EnvOverrides env() const;
  // The window's standard error so far.
  std::string log() const;

  // Starts `wexl` with `args` (none: the window); false when it could not start.
  bool launch(const std::vector<std::string>& args = {});
  std::optional<pid_t> pid() const { return pid_; }
  // Whether the launched process has ended; its wait status then.
  std::optional<int> exit_status(int timeout_ms);

  // Starts the window and waits until it is shown and subscribed to the daemon: its X window
  // id, or none when it did not get there (`log()` says why).
  std::optional<std::string> open();
  // The launched process's visible top-level window (an X window id).
  std::optional<std::string> find_window(int timeout_ms = 120000) const;
  // A visible window whose title matches `name` (a dialog the window opened).
  std::optional<std::string> find_window_named(const std::string& name,
                                               int timeout_ms = 120000) const;
  std::optional<WindowGeometry> geometry(const std::string& window) const;
  bool key(const std::string& window, const std::string& keys) const;
  bool type(const std::string& window, const std::string& text) const;
  // A click, or with button 4 / 5 one notch of the wheel up / down, at window coordinates;
  // `count` clicks in a row make a double click.
  bool click(const std::string& window, int x, int y, int button = 1, int count = 1) const;
  // Moves the pointer to window coordinates.
  bool hover(const std::string& window, int x, int y) const;
  // The window's content as it is on the screen now.
  std::optional<WindowShot> capture(const std::string& window) const;
  // The colour (0xRRGGBB) of the screen at window coordinates.
  std::optional<uint32_t> pixel(const std::string& window, int x, int y) const;
  // The colours of the pixels (x, y0) .. (x, y1 - 1), from one screenshot.
  std::optional<std::vector<uint32_t>> column(const std::string& window, int x, int y0,
                                              int y1) const;

  // The command line against the same home and display.
  WexlRun cli(const std::vector<std::string>& args) const;
  // Whether a window is subscribed to the daemon: `pane settings --close` reaches a window only
  // then.
  bool ui_subscribed() const;
  // The pid in reviv.lock when that process is alive.
  std::optional<pid_t> live_daemon_pid() const;

 private:
  bool xdotool(const std::vector<std::string>& args, std::string* out = nullptr,
               int timeout_ms = 120000) const;

  std::string display_;
  mutable XScreen screen_{display_};
  TempDir home_;
  DaemonHome state_;
  std::optional<pid_t> pid_;
  std::optional<int> status_;
};

}  // namespace wexl::testing
