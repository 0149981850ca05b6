#pragma once
// The JSON form of the structured error: code, message, retryable, and hint only when present.
// The array form must hold all four values (the hint may be null).

#include "proto/error.h"
#include "proto/json_enum.h"

namespace wexl::json {

template <>
struct EnumInfo<ErrorCode> {
  static constexpr const auto& names = kErrorCodeWireNames;
};

template <>
struct RecordInfo<StructuredError> {
  static constexpr std::string_view expecting = "struct StructuredError";
  static constexpr std::array fields{
      field<&StructuredError::code>("code"),
      field<&StructuredError::message>("message"),
      field<&StructuredError::retryable>("retryable"),
      field<&StructuredError::hint>("hint", Presence::optional, Omit::when_none),
  };
};
WEXL_JSON_EXTERN_CODEC(StructuredError);

}  // namespace wexl::json
