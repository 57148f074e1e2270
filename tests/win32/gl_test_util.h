// Shared by the GL window side's tests: the renderer's import table wired
// to the engine, with every renderer print collected, and the cvars the
// window code reads from the platform start-up.
#pragma once

#include <stdarg.h>

#include <string>

#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "common/memory.h"
#include "support/test_support.h"
#include "win32/win_glw.h"

namespace gltest {

inline std::string &Printed(void)
{
    static std::string text;
    return text;
}

inline void Print(int level, const char *fmt, ...)
{
    char text[16384];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    if (level == PRINT_WARNING)
        Printed() += "[W]";
    Printed() += text;
}

inline int Milliseconds(void) { return (int)GetTickCount(); }

// The engine's services, as the client will hand them over.
inline void WireImports(void)
{
    RendererImportTable &t = ri;
    t = RendererImportTable{};
    t.Print = Print;
    t.Error = Com_RaiseError;
    t.Milliseconds = Milliseconds;
    t.Hunk_Alloc = Hunk_Alloc;
    t.Hunk_AllocateTempMemory = Hunk_AllocateTempMemory;
    t.Hunk_FreeTempMemory = Hunk_FreeTempMemory;
    t.Free = Z_Free;
    t.Cvar_Get = Cvar_Get;
    t.Cvar_Set = Cvar_SetForced;
    t.Cmd_AddCommand = Cmd_AddCommand;
    t.Cmd_RemoveCommand = Cmd_DeleteCommand;
    t.Cmd_ArgCount = Cmd_ArgCount;
    t.Cmd_ArgAt = Cmd_ArgAt;
    t.Cbuf_ExecuteText = Cbuf_ExecuteText;
    t.FS_ReadFile = FS_ReadFile;
    t.FS_FreeFile = FS_FreeFile;
    t.FS_WriteFile = FS_WriteFile;
}

inline void SetCvar(const char *name, const char *value)
{
    Cvar_Get(name, value, 0);
    Cvar_SetForced(name, value);
}

// Engine, imports, and the cvars the process start-up publishes; windowed
// 640x480 on the system GL library unless a test says otherwise.
inline void Setup(void)
{
    TestEngine_Init();
    WireImports();
    Printed().clear();
    char text[32];
    snprintf(text, sizeof(text), "%i", (int)(intptr_t)GetModuleHandleA(nullptr));
    SetCvar("win_hinstance", text);
    snprintf(text, sizeof(text), "%i", (int)(intptr_t)&VID_WindowProc);
    SetCvar("win_wndproc", text);
    SetCvar("r_fullscreen", "0");
    SetCvar("r_mode", "3");
    winState.appActive = 1;
}

inline bool Contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// Runs the window's waiting messages.
inline void Pump(void)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace gltest
