/*
 * Feeds the process's real environment and file system to session_bus_would_autolaunch through
 * SessionBusEnv, so the decision can also be tested against a fake environment, while
 * refuse_session_bus_autolaunch writes the real environment directly.
 */
#include "ui/kit/session_bus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

namespace wexl::ui {

SessionBusEnv process_session_bus_env() {
  return {.get = [](const char* name) -> std::optional<std::string> {
            const char* v = std::getenv(name);
            if (!v) return std::nullopt;
            return std::string(v);
          },
          .exists = [](const std::string& path) {
            struct stat st;
            return ::stat(path.c_str(), &st) == 0;
          }};
}

bool session_bus_would_autolaunch(const SessionBusEnv& env, const std::string& platform) {
  auto non_empty = [&](const char* name) {
    std::optional<std::string> v = env.get(name);
    return v && !v->empty();
  };
  // Being set is enough: an empty DBUS_SESSION_BUS_ADDRESS still returns false, while DISPLAY
  // below must be non-empty.
  if (env.get("DBUS_SESSION_BUS_ADDRESS")) return false;
  if (std::optional<std::string> runtime = env.get("XDG_RUNTIME_DIR");
      runtime && !runtime->empty() && env.exists(*runtime + "/bus")) {
    return false;
  }
  if (!non_empty("DISPLAY")) return false;
  // Offscreen, minimal, VNC and the like have no accessibility bridge and never ask.
  std::string_view name(platform);
  // An empty platform counts as the build's default and goes on. For example, "xcb" or
  // "wayland-egl" go on, but "offscreen" returns false.
  if (!name.empty() && !name.starts_with("xcb") && !name.starts_with("wayland")) return false;
  // Each of these only has to be set, even to an empty value, to leave the bus alone.
  for (const char* sandboxed : {"IBUS_USE_PORTAL", "FLATPAK_ID", "SNAP"}) {
    if (env.get(sandboxed)) return false;
  }
  return true;
}

void refuse_session_bus_autolaunch() {
  // An address that is already set, even an empty one, is kept. The overwrite flag below therefore
  // only matters when the variable was unset.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) return;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", kRefusingSessionBusAddress, 1);
}

}  // namespace wexl::ui
