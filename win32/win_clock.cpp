// The engine clock: milliseconds since its first call, from the multimedia
// timer (the same time base as window-message time stamps).
#include "win32/win_local.h"

static DWORD clockBase;
static int clockBaseSet;

int Sys_ClockMsec(void)
{
    // One reading: the first call is 0 even when the timer ticks between
    // two reads.
    const DWORD now = timeGetTime();
    if (!clockBaseSet) {
        clockBase = now;
        clockBaseSet = 1;
    }
    // Unsigned difference, so the timer's own wrap does not matter; the int
    // result wraps after about 24.8 days.
    return (int)(now - clockBase);
}
