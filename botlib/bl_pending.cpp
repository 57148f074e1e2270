// Stubs for library functions whose owners have not landed them yet (the
// owner named on each line deletes its stubs with bl_pending.h's lines when
// the real ones land).  Each gives its failure value; the sub-set-ups give 0
// so that the library's set-up runs through.
#include "botlib/bl_pending.h"

#include <stdarg.h>
#include <stdio.h>

#include "botlib/bl_aas.h"
#include "botlib/bl_ai.h"

#include <string.h>
