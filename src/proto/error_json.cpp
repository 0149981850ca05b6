// The JSON codecs of the types in error_json.h, compiled here once.
#include "proto/error_json.h"

namespace wexl::json {

WEXL_JSON_DEFINE_CODEC(StructuredError, RecordCodec)

}  // namespace wexl::json
