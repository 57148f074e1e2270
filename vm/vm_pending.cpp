// Placeholder module host until vm/ lands (delete this file then).
#include "vm/vm.h"

void VM_Startup(void) {}
void VM_ResetAll(void) {}
