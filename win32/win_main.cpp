// The process entry; the work is Sys_ProcessMain's (win_sys.cpp), which
// never returns once the engine has started.
#include "win32/win_local.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int)
{
    return Sys_ProcessMain(instance, previousInstance, commandLine);
}
