#pragma once
// A sidebar project's key, as the pinned and collapsed sets hold it: the host id, ":" and the
// directory. Host ids never hold a colon, so the first colon separates the two.

#include <string>
#include <string_view>

#include "proto/ids.h"

namespace wexl::ui {

inline std::string project_key(const HostId& host, std::string_view dir) {
  std::string key = host.str();
  key += ':';
  key += dir;
  return key;
}

}  // namespace wexl::ui
