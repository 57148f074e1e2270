// Services of client parts that other engineers are building, with their
// real signatures: each owner removes its stubs in the commit that lands the
// real functions.  Bodies do nothing (or the least that keeps the client's
// records consistent) and return 0, empty texts or "none".
#include "client/cl_local.h"

#include <stdlib.h>

// ---------------------------------------------------------------------------
// Console
void Con_Setup(void) {}
void Con_Hide(void) { cls.keyCatchers &= ~CATCH_CONSOLE; }
void Con_Slide(void) {}
void Con_DrawAll(void) {}
void Con_ResetNotifyTimes(void) {}
void Con_SetLineWidth(int) {}
void Con_PrintText(const char *) {}

// ---------------------------------------------------------------------------
// Keys
int anyKeyDown;
void CL_KeyStateEvent(int, int, unsigned) {}
void CL_CharacterEvent(int) {}
int Key_InOverstrikeMode(void) { return 0; }
void Key_SetOverstrike(int) {}
void Key_ReleaseAll(void) { anyKeyDown = 0; }
