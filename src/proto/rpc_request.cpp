// The JSON codecs of the types in rpc_request.h, compiled here once.
#include "proto/rpc_request.h"

namespace wexl::json {

WEXL_JSON_DEFINE_CODEC(Request, TaggedCodec)

}  // namespace wexl::json
