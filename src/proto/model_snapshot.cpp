// The JSON codecs of the types in model_snapshot.h, compiled here once.
#include "proto/model_snapshot.h"

namespace wexl::json {

WEXL_JSON_DEFINE_CODEC(DirEntryInfo, RecordCodec)
WEXL_JSON_DEFINE_CODEC(WorkspaceSnapshot, RecordCodec)

}  // namespace wexl::json
