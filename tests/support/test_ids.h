#pragma once
// Typed identifiers from the literal texts of tests; a text that is no identifier throws.

#include <string_view>

#include "proto/ids.h"

namespace wexl::testing {

inline SessionId sid(std::string_view text) { return SessionId::parse(text).value(); }
inline HostId host(std::string_view text) { return HostId::parse(text).value(); }
inline IdempotencyKey key(std::string_view text) { return IdempotencyKey::parse(text).value(); }

}  // namespace wexl::testing
