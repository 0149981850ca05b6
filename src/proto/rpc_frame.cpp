// The JSON codecs of the types in rpc_frame.h, compiled here once.
#include "proto/rpc_frame.h"

namespace wexl::json {

WEXL_JSON_DEFINE_CODEC(RequestFrame, RecordCodec)
WEXL_JSON_DEFINE_CODEC(ResponseFrame, RecordCodec)
WEXL_JSON_DEFINE_CODEC(EventFrame, RecordCodec)

}  // namespace wexl::json
