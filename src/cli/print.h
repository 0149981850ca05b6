#pragma once
// What the command line prints for a result: with --json one versioned envelope, otherwise
// tab-separated lines, one per record.

#include <expected>
#include <functional>
#include <string>

#include "proto/error.h"
#include "proto/json_writer.h"
#include "proto/rpc_response.h"
#include "proto/text.h"

namespace wexl::cli {

// Writes a result value into the envelope's `data` member.
using DataWriter = std::function<void(json::Writer&)>;

// The envelope: schema_version, ok, data (null without a writer), error (null without an
// error), indented by two blanks, ending in one line feed.
std::string envelope_text(const DataWriter* data, const StructuredError* error);
std::string response_envelope(const ResponseData& data);
std::string error_envelope(const StructuredError& error);

// The human lines of one answer; `tree` indents child sessions.
std::string human_text(const ResponseData& data, bool tree);

// Writes all of `text` to standard output; a failed write is an io error.
std::expected<void, StructuredError> write_stdout(std::string_view text);
std::expected<void, StructuredError> print_response(const ResponseData& data, bool json, bool tree);
std::expected<void, StructuredError> print_envelope(const DataWriter& data);

}  // namespace wexl::cli
