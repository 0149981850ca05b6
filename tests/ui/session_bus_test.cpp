// When the window keeps the D-Bus library from launching a session bus of its own, and that an
// address of the user's is never replaced.

#include "ui/kit/session_bus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

namespace wexl::ui {
namespace {

// One scenario: the variables that are set, the paths that exist, the platform name handed in and
// whether autolaunch is expected.
struct BusCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::set<std::string> paths;
  std::string platform;
  bool autolaunch;
};

// Both lookups capture the case by reference, so the result is used only while c lives, as in the
// loop below. An absent key gives nullopt, unlike a key set to an empty string; this separates the
// empty-address and empty-display cases from unset ones.
SessionBusEnv fake_env(const BusCase& c) {
  return {.get = [&c](const char* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            if (it == c.env.end()) return std::nullopt;
            return it->second;
          },
          .exists = [&c](const std::string& path) { return c.paths.contains(path); }};
}

TEST(SessionBus, AutolaunchIsForeseenOnlyWithNoBusToFindAndADisplayThatWouldGetOne) {
  const std::map<std::string, std::string> x = {{"DISPLAY", ":0"}};
  // Adds DISPLAY=:0 to the extra variables; insert keeps any key already present.
  auto with = [&](std::map<std::string, std::string> more) {
    more.insert(x.begin(), x.end());
    return more;
  };
  // An empty address still counts as the user's choice. An empty runtime directory name does not
  // make an existing /bus count as a bus.
  const BusCase cases[] = {
      {"an X display and nothing else", x, {}, "", true},
      {"the xcb platform asked for", x, {}, "xcb", true},
      {"a list starting with wayland", x, {}, "wayland;xcb", true},
      {"an address of the user's", with({{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/b"}}), {},
       "", false},
      {"an empty address set by the user", with({{"DBUS_SESSION_BUS_ADDRESS", ""}}), {}, "",
       false},
      {"a bus in the runtime directory", with({{"XDG_RUNTIME_DIR", "/run/user/1"}}),
       {"/run/user/1/bus"}, "", false},
      {"a runtime directory without a bus", with({{"XDG_RUNTIME_DIR", "/run/user/1"}}),
       {"/run/user/1"}, "", true},
      {"an empty runtime directory name", with({{"XDG_RUNTIME_DIR", ""}}), {"/bus"}, "", true},
      {"no display", {}, {}, "", false},
      {"an empty display", {{"DISPLAY", ""}}, {}, "", false},
      {"the offscreen platform", x, {}, "offscreen", false},
      {"the VNC platform", x, {}, "vnc", false},
      {"the IBus portal", with({{"IBUS_USE_PORTAL", "1"}}), {}, "", false},
      {"a Flatpak sandbox", with({{"FLATPAK_ID", "org.example.App"}}), {}, "", false},
      {"a Snap sandbox", with({{"SNAP", "/snap/app/1"}}), {}, "", false},
  };
  for (const BusCase& c : cases) {
    EXPECT_EQ(session_bus_would_autolaunch(fake_env(c), c.platform), c.autolaunch) << c.name;
  }
}

// Restores the variable as it was before the test.
class BusVariable : public ::testing::Test {
 protected:
  void SetUp() override {
    // An unset variable stays nullopt, so TearDown can tell it apart from an empty value and unset
    // it rather than set it.
    if (const char* v = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = v;
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
    } else {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }
  static std::optional<std::string> now() {
    const char* v = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return v ? std::optional<std::string>(v) : std::nullopt;
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(BusVariable, TheRefusingAddressIsSetOnlyWhereTheUserGaveNone) {
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // Starting from unset, the call stores kRefusingSessionBusAddress; a real address and an empty
  // one are both left as given.
  refuse_session_bus_autolaunch();
  EXPECT_EQ(now(), kRefusingSessionBusAddress);
  for (const char* users : {"unix:path=/run/user/1/bus", ""}) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", users, 1);
    refuse_session_bus_autolaunch();
    EXPECT_EQ(now(), users);
  }
}

}  // namespace
}  // namespace wexl::ui
