// Placeholder input devices until the input layer lands (delete this file
// then).
#include "win32/win_local.h"

void IN_StartInput(void) {}
void IN_StopInput(void) {}
void IN_RestartCommand(void) {}
void IN_PerFrame(void) {}
