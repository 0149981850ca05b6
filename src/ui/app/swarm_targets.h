#pragma once
// Whom the peer message bar can write to: the recipient targets offered for the window's state,
// and the sessions a chosen target stands for. Plain rules over the tab strip and the session
// list; the bar's operations (swarm_ops.cpp) apply them.

#include <string>
#include <string_view>
#include <vector>

#include "proto/model_session.h"
#include "ui/app/tab_strip.h"

namespace wexl::ui {

// One recipient target: its key ("split", "folder", "parent", "children", a session id or
// "all") and the label the bar's chip shows.
struct SwarmTarget {
  std::string key;
  std::string label;
  bool operator==(const SwarmTarget&) const = default;
};

// The targets offered now, in the chip's order; always ends with "all".
std::vector<SwarmTarget> swarm_targets(const TabStrip& tabs,
                                       const std::vector<SessionSummary>& sessions);

// The `to` of each message a send to `key` makes, in order; empty when the target stands for
// no one now.
std::vector<std::string> swarm_recipients(std::string_view key, const TabStrip& tabs,
                                          const std::vector<SessionSummary>& sessions);

}  // namespace wexl::ui
