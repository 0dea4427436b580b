#pragma once
// A measurement record as one JSON object, fields under their record names.

#include "shell/Json.h"
#include "shell/OndrelConst.h"

namespace ondrel::cli {

// Writes the members of `record` into the object `json` has open; `td` holds
// the RealMissionCnt valid samples (clamped to the slots present).
void WriteOndrelAllMembers(JsonWriter& json, const TOndrelAll& record);

} // namespace ondrel::cli
