/*
 * Maps each AgentCli to the program it launches and to its display name, and compiles the session
 * JSON codecs. A value outside the three enumerators falls past the switch to the Antigravity
 * strings.
 */
#include "proto/model_session.h"

namespace wexl {

std::string_view agent_program(AgentCli cli) {
  switch (cli) {
    case AgentCli::claude:
      return "claude";
    case AgentCli::codex:
      return "codex";
    case AgentCli::antigravity:
      break;
  }
  return "agy";
}

std::string_view agent_label(AgentCli cli) {
  switch (cli) {
    case AgentCli::claude:
      return "Claude";
    case AgentCli::codex:
      return "Codex";
    case AgentCli::antigravity:
      break;
  }
  return "Antigravity";
}

}  // namespace wexl

namespace wexl::json {

WEXL_JSON_DEFINE_CODEC(SessionKind, TaggedCodec)
WEXL_JSON_DEFINE_CODEC(SessionLifecycle, TaggedCodec)
WEXL_JSON_DEFINE_CODEC(SessionSummary, RecordCodec)

}  // namespace wexl::json
