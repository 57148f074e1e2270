// Temporary stand-ins for records and entries whose owners have not landed
// yet: the fields and entries other renderer code uses, named as those
// owners' records will be.  The owner moves each into its own header and deletes it
// here in the same commit.
#pragma once

#include "common/j_math.h"
#include "renderer/renderer.h"
#include "renderer/tr_backend.h"

struct ImageRecord;
struct ShaderRecord;
