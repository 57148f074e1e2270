// The engine clock: milliseconds since its first call, from the multimedia
// timer (the same time base as window-message time stamps).
#include "win32/win_local.h"

static DWORD clockBase;
static int clockBaseSet;

int Sys_ClockMsec(void)
{
    if (!clockBaseSet) {
        clockBase = timeGetTime();
        clockBaseSet = 1;
    }
    // Unsigned difference, so the timer's own wrap does not matter; the int
    // result wraps after about 24.8 days.
    return (int)(timeGetTime() - clockBase);
}
