// The collision model of a BSP map.
#pragma once

#include "common/common.h"

void CM_ResetMap(void);

// Statistics reported and zeroed by the frame loop's com_showtrace line.
extern int cm_traceCount, cm_brushTraceCount, cm_patchTraceCount, cm_pointCount;
