#pragma once
// With no D-Bus session bus to find, the D-Bus library "autolaunches" one when Qt's accessibility
// bridge asks for the bus as the event loop starts: it forks the window process and runs
// dbus-launch for the X display, and the UI thread waits for that before it can draw anything.
// A bus started that way is a new, empty one: it holds no accessibility bus, input method or
// portal to find. So the window points the session bus address at one that refuses at once,
// before any thread starts, and keeps it for its whole life: the environment never changes while
// another thread may read it. The daemon it starts is not given that address.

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

// The address that refuses; the daemon's start leaves the same entry out of the daemon's
// environment.
inline constexpr const char* kRefusingSessionBusAddress = "unix:path=/dev/null";

// Sets the refusing address when the variable is unset (an address of the user's, even empty,
// stays). Call before any thread starts; nothing takes it back.
void refuse_session_bus_autolaunch();

}  // namespace wexl::ui
