#pragma once
// Small pieces the mutation handlers share: the record form of a request hash and the refusals
// that several families give in the same words.

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "daemon/handlers/mutation.h"
#include "proto/error.h"
#include "proto/ids.h"
#include "proto/json_codec.h"
#include "proto/text.h"

namespace wexl {

// SHA-256 of the compact JSON array of `members`, each written by its own JSON form.
template <class... Members>
std::string request_hash_array(const Members&... members) {
  std::string text = "[";
  bool first = true;
  ((text += first ? "" : ",", text += json::to_json(members), first = false), ...);
  text += "]";
  return request_hash_hex_json(text);
}

// A session launch under way on the host or in the folder that an operation would change.
inline StructuredError launch_in_progress(std::string_view what, std::string_view name) {
  return make_error(
      ErrorCode::in_progress,
      fmt::format("a session is still launching in {} '{}'", what, text::excerpt(name)), true,
      std::string("Retry after the launch finishes."));
}

inline StructuredError target_stopping(std::string_view display_name) {
  return make_error(ErrorCode::in_progress,
                    fmt::format("target '{}' is currently stopping", text::excerpt(display_name)),
                    true);
}

inline StructuredError session_not_found(const SessionId& id) {
  return make_error(ErrorCode::not_found, fmt::format("session '{}' not found", id.str()), false);
}

inline StructuredError invalid_argument(std::string message) {
  return make_error(ErrorCode::invalid_argument, std::move(message), false);
}

}  // namespace wexl
