#pragma once
// The labels a user reads for hosts, model accounts and compute accounts. Pure functions, shared
// by the controller (launch labels, launcher rows) and the views.

#include <string>
#include <string_view>
#include <vector>

#include "proto/model_target.h"

namespace wexl::ui {

// "hst_local" is "Local Mac"; a target's id its display name (the first such target); any other
// id is shown as it is.
std::string host_display_name(const std::vector<TargetSummary>& targets, std::string_view host);

namespace sidebar {

// "claude:default" → "Claude", "codex:work" → "Codex · work"; an id without ":" is unchanged.
std::string provider_display_name(std::string_view id);
// "local:this-mac" → "This Mac", "ssh:box" → "box", "aws:p" → "AWS · p", "plim:x" → "Plim · x".
std::string target_display_name(std::string_view id);

}  // namespace sidebar
}  // namespace wexl::ui
