// Placeholder collision model until collision/ lands (delete this file then).
#include "collision/collision.h"

int cm_traceCount, cm_brushTraceCount, cm_patchTraceCount, cm_pointCount;
void CM_ResetMap(void) {}
