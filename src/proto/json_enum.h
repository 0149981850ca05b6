#pragma once
// The three enumeration forms of the wire: name enumerations, values tagged by a member, and
// adjacently tagged values.

#include "proto/json_adjacent.h"
#include "proto/json_name_enum.h"
#include "proto/json_tagged.h"
