/*
 * Names requests and events by their wire tag, picks the events that go to the log, turns an
 * answer frame into a result, and refuses host texts holding NUL, line feed or carriage return.
 * The seven host members go to first_bad_text in a fixed order, and the first one that fails
 * decides the refusal.
 */
#include <fmt/format.h>

#include "proto/rpc_frame.h"
#include "proto/text.h"

namespace wexl {
namespace {

// One member to examine: its wire name for the refusal text, and a pointer to the request's own
// optional, which must outlive the scan.
struct NamedText {
  std::string_view name;
  const std::optional<std::string>* value;
};

// Returns a non-retryable invalid_argument for the first member in list order that holds a bad
// character. Absent members are skipped, and so are members that trim to empty when trimmed is
// set.
std::optional<StructuredError> first_bad_text(std::initializer_list<NamedText> members,
                                              bool trimmed) {
  for (const auto& member : members) {
    if (!*member.value) continue;
    std::string_view value = **member.value;
    if (trimmed) value = text::trim(value);
    if (value.empty() && trimmed) continue;
    // The explicit length 3 keeps the leading NUL. A view built from the bare literal would stop
    // at that NUL and be empty.
    if (value.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos) {
      return make_error(ErrorCode::invalid_argument,
                        fmt::format("{} cannot contain NUL or newline characters", member.name),
                        false);
    }
  }
  return std::nullopt;
}

}  // namespace

// Indexes the tag table by the alternative's position, so both must list the same types in the
// same order: HostAdd is alternative 3 and yields host_add.
std::string_view request_op(const Request& request) {
  return json::TaggedInfo<Request>::variants[request.index()];
}

// Both host requests carry the same seven texts; the order is that of the refusal.
template <class HostRequest>
std::optional<StructuredError> check_host_members(const HostRequest& r, bool trimmed) {
  return first_bad_text({{"display_name", &r.display_name},
                         {"compute_account_alias", &r.compute_account_alias},
                         {"default_cwd", &r.default_cwd},
                         {"exec_cmd", &r.exec_cmd},
                         {"attach_cmd", &r.attach_cmd},
                         {"provision_cmd", &r.provision_cmd},
                         {"teardown_cmd", &r.teardown_cmd}},
                        trimmed);
}

std::optional<StructuredError> check_host_text(const request::HostAdd& r) {
  return check_host_members(r, true);
}

std::optional<StructuredError> check_host_text(const request::HostConfigure& r) {
  return check_host_members(r, false);
}

std::string_view event_name(const DaemonEvent& event) {
  return json::TaggedInfo<DaemonEvent>::variants[event.index()];
}

bool is_logged_event(const DaemonEvent& event) {
  return !std::holds_alternative<daemon_event::PtyOutput>(event) &&
         !std::holds_alternative<daemon_event::FocusSession>(event) &&
         !std::holds_alternative<daemon_event::SplitPane>(event) &&
         !std::holds_alternative<daemon_event::OpenSettings>(event);
}

std::expected<ResponseData, StructuredError> into_result(ResponseFrame frame) {
  if (frame.ok) {
    if (frame.data) return std::move(*frame.data);
    return std::unexpected(make_error(ErrorCode::io, "daemon returned ok without data", true));
  }
  if (frame.error) return std::unexpected(std::move(*frame.error));
  return std::unexpected(make_error(ErrorCode::io, "daemon returned error without payload", true));
}

}  // namespace wexl
