#pragma once
// Commands for the desktop window that other clients send through the daemon.

#include "proto/json_enum.h"

namespace wexl {

enum class SplitDirection { right, down };
enum class SettingsTab { accounts, targets, environment, general };

}  // namespace wexl

namespace wexl::json {
template <>
struct EnumInfo<SplitDirection> {
  static constexpr std::array<std::string_view, 2> names{"right", "down"};
};
template <>
struct EnumInfo<SettingsTab> {
  static constexpr std::array<std::string_view, 4> names{"accounts", "targets", "environment",
                                                         "general"};
};
}  // namespace wexl::json
