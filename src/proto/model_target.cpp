/*
 * Answers whether any session runs on a given target by comparing target ids, so an empty list
 * gives false, and compiles the target JSON codecs.
 */
#include "proto/model_target.h"

#include <algorithm>

#include "proto/model_session.h"

namespace wexl {

bool sessions_on_target(const std::vector<SessionSummary>& sessions, const HostId& target) {
  return std::any_of(sessions.begin(), sessions.end(),
                     [&](const SessionSummary& s) { return s.target_id == target; });
}

}  // namespace wexl

namespace wexl::json {

WEXL_JSON_DEFINE_CODEC(TargetKind, TaggedCodec)
WEXL_JSON_DEFINE_CODEC(HostAvailability, TaggedCodec)
WEXL_JSON_DEFINE_CODEC(TargetSummary, RecordCodec)

}  // namespace wexl::json
