/*
 * Rejects a request in which a stored text member exceeds its byte limit. check_text_bounds visits
 * the Request variant, and first_over_bound walks the TextBounds table for that request type in
 * order, returning an invalid_argument error for the first member over its limit. Request types
 * without a specialization get the empty table and always pass.
 */
#include "proto/request_bounds.h"

#include <fmt/format.h>

#include <array>
#include <string>
#include <string_view>

#include "proto/text.h"
#include "proto/text_bounds.h"

namespace wexl {
namespace {

// One stored text member of request R and its bound; exactly one of the pointers is set. A
// secret is refused without being quoted.
template <class R>
struct TextBound {
  std::string_view field;
  size_t max_bytes;
  // The bound helpers below set exactly one of text and maybe, and value() tests text first.
  std::string R::*text = nullptr;
  std::optional<std::string> R::*maybe = nullptr;
  bool secret = false;

  // An unset optional member yields null, which first_over_bound treats as within bounds.
  const std::string* value(const R& r) const {
    if (text) return &(r.*text);
    return (r.*maybe) ? &*(r.*maybe) : nullptr;
  }
};

// Overloads choose the pointer by member type, so one table can mix plain and optional strings.
template <class R>
constexpr TextBound<R> bound(std::string R::*member, std::string_view field, size_t max_bytes) {
  return {field, max_bytes, member, nullptr};
}
template <class R>
constexpr TextBound<R> bound(std::optional<std::string> R::*member, std::string_view field,
                             size_t max_bytes) {
  return {field, max_bytes, nullptr, member};
}
// The trailing true marks the member secret, so its value is never quoted in the error.
template <class R>
constexpr TextBound<R> secret_bound(std::string R::*member, std::string_view field,
                                    size_t max_bytes) {
  return {field, max_bytes, member, nullptr, true};
}

// The stored texts of each request, in the order they are checked. A request that stores no
// text of its own (it names records by selector, or carries texts that are bounded elsewhere:
// account aliases, variable names, mail bodies, session ids) has none.
template <class R>
struct TextBounds {
  // With zero members the loop in first_over_bound never runs, and the request passes.
  static constexpr std::array<TextBound<R>, 0> members{};
};

template <>
struct TextBounds<request::HostAdd> {
  using R = request::HostAdd;
  static constexpr std::array members{
      bound(&R::alias, "alias", kMaxNameBytes),
      bound(&R::display_name, "display_name", kMaxNameBytes),
      bound(&R::target_arg, "target_arg", kMaxNameBytes),
      bound(&R::exec_cmd, "exec_cmd", kMaxCommandBytes),
      bound(&R::attach_cmd, "attach_cmd", kMaxCommandBytes),
      bound(&R::provision_cmd, "provision_cmd", kMaxCommandBytes),
      bound(&R::teardown_cmd, "teardown_cmd", kMaxCommandBytes),
      bound(&R::compute_account_alias, "compute_account_alias", kMaxNameBytes),
      bound(&R::default_cwd, "default_cwd", kMaxPathBytes),
  };
};
template <>
struct TextBounds<request::HostConfigure> {
  using R = request::HostConfigure;
  static constexpr std::array members{
      bound(&R::display_name, "display_name", kMaxNameBytes),
      bound(&R::exec_cmd, "exec_cmd", kMaxCommandBytes),
      bound(&R::attach_cmd, "attach_cmd", kMaxCommandBytes),
      bound(&R::provision_cmd, "provision_cmd", kMaxCommandBytes),
      bound(&R::teardown_cmd, "teardown_cmd", kMaxCommandBytes),
      bound(&R::compute_account_alias, "compute_account_alias", kMaxNameBytes),
      bound(&R::default_cwd, "default_cwd", kMaxPathBytes),
  };
};
template <>
struct TextBounds<request::AccountAdd> {
  using R = request::AccountAdd;
  static constexpr std::array members{
      bound(&R::detail, "detail", kMaxPathBytes),
      bound(&R::login_cmd, "login_cmd", kMaxCommandBytes),
  };
};
template <>
struct TextBounds<request::AccountConfigure> {
  using R = request::AccountConfigure;
  static constexpr std::array members{bound(&R::login_cmd, "login_cmd", kMaxCommandBytes)};
};
template <>
struct TextBounds<request::AccountLoginSession> {
  using R = request::AccountLoginSession;
  static constexpr std::array members{bound(&R::cwd, "cwd", kMaxPathBytes)};
};
template <>
struct TextBounds<request::EnvSet> {
  using R = request::EnvSet;
  // The only secret member: an over-long variable value is reported by its size alone.
  static constexpr std::array members{secret_bound(&R::value, "value", kMaxEnvValueBytes)};
};
template <>
struct TextBounds<request::FolderCreate> {
  using R = request::FolderCreate;
  static constexpr std::array members{
      bound(&R::name, "name", kMaxNameBytes),
      bound(&R::cwd, "cwd", kMaxPathBytes),
  };
};
template <>
struct TextBounds<request::AgentNew> {
  using R = request::AgentNew;
  static constexpr std::array members{
      bound(&R::cwd, "cwd", kMaxPathBytes),
      bound(&R::compute_account, "compute_account", kMaxNameBytes),
      bound(&R::title, "title", kMaxNameBytes),
  };
};
template <>
struct TextBounds<request::TermNew> {
  using R = request::TermNew;
  static constexpr std::array members{
      bound(&R::cwd, "cwd", kMaxPathBytes),
      bound(&R::compute_account, "compute_account", kMaxNameBytes),
      bound(&R::title, "title", kMaxNameBytes),
  };
};

template <class R>
std::optional<StructuredError> first_over_bound(const R& request) {
  for (const auto& member : TextBounds<R>::members) {
    const std::string* value = member.value(request);
    // Size is counted in bytes, not characters: 30 four-byte UTF-8 characters measure 120 bytes.
    if (!value || value->size() <= member.max_bytes) continue;
    // Example: a 300-byte title against a 256-byte limit gives "title '<excerpt>' is 300 bytes,
    // over the 256 byte limit"; for a secret member the quoted part is left out.
    std::string quoted = member.secret ? "" : fmt::format(" '{}'", text::excerpt(*value));
    return make_error(ErrorCode::invalid_argument,
                      fmt::format("{}{} is {} bytes, over the {} byte limit", member.field, quoted,
                                  value->size(), member.max_bytes),
                      false);
  }
  return std::nullopt;
}

}  // namespace

std::optional<StructuredError> check_text_bounds(const Request& request) {
  // The generic lambda instantiates first_over_bound for every Request alternative, each using its
  // own TextBounds specialization or the empty default.
  return std::visit([](const auto& r) { return first_over_bound(r); }, request);
}

}  // namespace wexl
