// The JSON codecs of the types in rpc_event.h, compiled here once.
#include "proto/rpc_event.h"

namespace wexl::json {

WEXL_JSON_DEFINE_CODEC(DaemonEvent, TaggedCodec)

}  // namespace wexl::json
