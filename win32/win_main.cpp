// The process entry: starts the console window, the clock, the core and the
// sockets, then runs engine frames for ever.  The process ends through the
// core's quit (Sys_Terminate) or a fatal error (Sys_FatalError).
#include "win32/win_local.h"

#include <direct.h>

#include "common/common.h"

// The command line lives for the whole run: the core's start-up lines point
// into it.
static char commandLineCopy[MAX_COMMAND_LINE];

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int)
{
    if (previousInstance)
        return 0;

    winState.instance = instance;
    Sys_SetMainThread();
    Sys_CopyCommandLine(commandLine, commandLineCopy);

    Sys_ConsoleWindowCreate();
    // Missing media must never raise a system dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS);
    // Fixes the clock's zero at this moment.
    Sys_ClockMsec();

    Com_Startup(commandLineCopy);
    NET_WinsockStartup();

    char cwd[256];
    if (!_getcwd(cwd, sizeof(cwd)))
        cwd[0] = 0;
    Com_PrintToConsole("Working directory: %s\n", cwd);

    if (!Cvar_IntValue("dedicated") && !Cvar_IntValue("viewlog"))
        Sys_ShowConsole(0, 0);

    cvarEntry_t *dedicated = Cvar_Lookup("dedicated");
    for (;;) {
        if (winState.minimized || (dedicated && dedicated->intValue))
            Sleep(5);
        IN_PerFrame();
        Com_RunFrame();
    }
}
