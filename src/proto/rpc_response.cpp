// The JSON codecs of the types in rpc_response.h, compiled here once.
#include "proto/rpc_response.h"

namespace wexl::json {

WEXL_JSON_DEFINE_CODEC(ResponseData, AdjacentCodec)

}  // namespace wexl::json
