// The game-module host: loading, entry calls and system calls.
#pragma once

#include "common/common.h"

void VM_Startup(void);
void VM_ResetAll(void);
