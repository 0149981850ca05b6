#pragma once
// Typed identifiers from literal texts, for the tests.

#include <string_view>

#include "proto/ids.h"

namespace wexl::testing {

inline SessionId sid(std::string_view text) { return *SessionId::parse(text); }
inline HostId host(std::string_view text) { return *HostId::parse(text); }

}  // namespace wexl::ui::testing
