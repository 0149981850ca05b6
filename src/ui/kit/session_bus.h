#pragma once
// With no D-Bus session bus to find, the D-Bus library "autolaunches" one when Qt's accessibility
// bridge asks for the bus as the event loop starts: it forks the window process and runs
// dbus-launch for the X display, and the UI thread waits for that before it can draw anything.
// A bus started that way is a new, empty one: it holds no accessibility bus or input method to
// find. So while the window starts, the session bus address points at one that refuses at once,
// and the environment is given back as it was before the window starts anything of its own.

#include <functional>
#include <optional>
#include <string>

namespace wexl::ui {

// How the start-up sees the process: its environment and whether a path exists.
struct SessionBusEnv {
  std::function<std::optional<std::string>(const char* name)> get;
  std::function<bool(const std::string& path)> exists;
};

// The real environment and file system.
SessionBusEnv process_session_bus_env();

// Whether asking for the session bus would autolaunch one: no DBUS_SESSION_BUS_ADDRESS (set,
// even empty, it is the user's choice), no bus at $XDG_RUNTIME_DIR/bus, an X display to launch
// one for, a platform that asks for the bus (an X or Wayland one; `platform` empty is the
// build's default), and no input method that goes through the session bus (the IBus portal,
// used in sandboxes): there the bus is left to be found or started as before.
bool session_bus_would_autolaunch(const SessionBusEnv& env, const std::string& platform);

// Sets the refusing address until restore() or destruction, which unset the variable again.
// Both run on the UI thread, restore() before the window starts any thread or program of its
// own, so nothing else reads the environment while it changes.
class NoSessionBusWhileStarting {
 public:
  static constexpr const char* kAddress = "unix:path=/dev/null";

  NoSessionBusWhileStarting();
  ~NoSessionBusWhileStarting();
  NoSessionBusWhileStarting(const NoSessionBusWhileStarting&) = delete;
  NoSessionBusWhileStarting& operator=(const NoSessionBusWhileStarting&) = delete;

  void restore();

 private:
  bool set_ = false;
};

}  // namespace wexl::ui
