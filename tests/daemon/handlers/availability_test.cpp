// The availability a failed probe records: the first meaningful line of the failure, cut to
// 160 characters, and the SSO profile of an expired login.

#include "daemon/handlers/availability.h"

#include <gtest/gtest.h>

namespace wexl {
namespace {

// Each case pairs a probe failure with the reason it records. Blank lines and surrounding spaces
// or carriage returns are skipped, and a disconnect keeps only its first line. Text with no
// meaningful line falls back to the whole formatted failure message. 300 characters are cut to
// 160.
TEST(ProbeReason, FromTheFailureText) {
  struct Case {
    SshError error;
    std::string reason;
  } cases[] = {
      {command_failed("h", 255,
                      "\n  \r\n  ssh: connect to host h port 22: Connection refused \r\n"),
       "ssh: connect to host h port 22: Connection refused"},
      {SshError{SshError::Disconnected{"h", "first\nsecond"}}, "first"},
      {command_failed("h", 1, "   \n"), "remote command on 'h' failed (exit Some(1)):    \n"},
      {command_failed("h", 1, std::string(300, 'x')), std::string(160, 'x')},
  };
  for (const auto& c : cases) {
    auto availability = availability_from_probe_error(c.error);
    auto* unreachable = std::get_if<host_availability::Unreachable>(&availability);
    ASSERT_NE(unreachable, nullptr) << c.error.debug();
    EXPECT_EQ(unreachable->reason, c.reason) << c.error.debug();
  }
}

// 200 two-byte characters make 400 bytes; the cut keeps 160 characters, so the reason is 320 bytes
// and no character is split.
TEST(ProbeReason, CountsCharactersNotBytes) {
  std::string line;
  for (int i = 0; i < 200; ++i) line += "\xC3\xA9";  // é
  auto availability = availability_from_probe_error(command_failed("h", 1, line));
  auto& reason = std::get<host_availability::Unreachable>(availability).reason;
  EXPECT_EQ(reason.size(), 320u) << "160 two-byte characters";
}

// An expired login does not become Unreachable: it maps to SsoExpired with the same profile name.
TEST(ProbeReason, ExpiredLoginKeepsItsProfile) {
  auto availability = availability_from_probe_error(SshError{SshError::SsoExpired{"dev"}});
  EXPECT_EQ(availability, HostAvailability(host_availability::SsoExpired{"dev"}));
}

}  // namespace
}  // namespace wexl
