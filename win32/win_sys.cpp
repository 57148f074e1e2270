// Platform start-up and exits: the command-line copy, the OS and processor
// checks of Sys_Startup, the fatal-error exit that keeps the console window
// up until the user closes it, the normal exit, and two machine queries.
#include "win32/win_local.h"

#include <direct.h>
#include <stdio.h>
#include <stdlib.h>

#include "common/common.h"

winPlatformState_t winState;

jmp_buf *sys_fatalTrap;
char sys_fatalMessage[4096];

static int timerPeriodHeld;

// The command line lives for the whole run: the core's start-up lines point
// into it.
static char commandLineCopy[MAX_COMMAND_LINE];

static int Sys_IsBlank(char c);
static const char *Sys_UnwrapArgument(const char *s, char *out, int *o, int limit);

// ---------------------------------------------------------------------------
// The processor table: code, text after detection, forcing text (or null).
struct cpuTypeName_t {
    int code;
    const char *detected;
    const char *forcing;
};
static const cpuTypeName_t cpuTypeNames[] = {
    {CPUTYPE_GENERIC, "generic", "generic"},
    {CPUTYPE_ALPHA, "Alpha AXP", "axp"},
    {CPUTYPE_X86_OLD, "x86 (pre-Pentium)", nullptr},
    {CPUTYPE_X86_NO_MMX, "x86 (P5/PPro, non-MMX)", "x87"},
    {CPUTYPE_X86_MMX, "x86 (P5/Pentium2, MMX)", "mmx"},
    {CPUTYPE_X86_SSE, "Intel Pentium III", "PentiumIII"},
    {CPUTYPE_AMD_3DNOW, "AMD w/ 3DNow!", "3dnow"},
};

// The forcing texts are tried in this order; the first match wins.
static const char *const cpuForcingOrder[] = {"generic", "x87", "mmx", "3dnow", "PentiumIII", "axp"};

const char *Sys_CpuTypeText(int code)
{
    for (const cpuTypeName_t &t : cpuTypeNames)
        if (t.code == code)
            return t.detected;
    return nullptr;
}

int Sys_CpuTypeForName(const char *text)
{
    for (const char *name : cpuForcingOrder) {
        if (Str_CompareNoCase(text, name))
            continue;
        for (const cpuTypeName_t &t : cpuTypeNames)
            if (t.forcing && !strcmp(t.forcing, name))
                return t.code;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Command line

static int Sys_IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Reads one argument by the system's quoting rules (2n backslashes before a
// quote give n and toggle quoting, 2n + 1 give n and a literal quote; other
// backslashes are literal) and writes the argument's value.  Gives the
// position behind the argument.
static const char *Sys_UnwrapArgument(const char *s, char *out, int *o, int limit)
{
    int quoted = 0;
    while (*s && (quoted || !Sys_IsBlank(*s))) {
        if (*s == '\\') {
            int n = 0;
            while (s[n] == '\\')
                n++;
            if (s[n] == '"') {
                for (int k = 0; k < n / 2 && *o < limit; k++)
                    out[(*o)++] = '\\';
                s += n;
                if (n & 1) {
                    if (*o < limit)
                        out[(*o)++] = '"';
                } else {
                    quoted = !quoted;
                }
                s++;
            } else {
                for (int k = 0; k < n && *o < limit; k++)
                    out[(*o)++] = '\\';
                s += n;
            }
            continue;
        }
        if (*s == '"') {
            quoted = !quoted;
            s++;
            continue;
        }
        if (*o < limit)
            out[(*o)++] = *s;
        s++;
    }
    return s;
}

void Sys_CopyCommandLine(const char *commandLine, char out[MAX_COMMAND_LINE])
{
    const int limit = MAX_COMMAND_LINE - 1;
    int o = 0;
    const char *s = commandLine ? commandLine : "";
    while (*s && o < limit) {
        if (Sys_IsBlank(*s)) {
            out[o++] = *s++;
            continue;
        }
        if (s[0] == '"' && s[1] == '+') {
            // A launcher quoted a whole '+' command because it holds blanks:
            // hand the core the command text itself.
            s = Sys_UnwrapArgument(s, out, &o, limit);
            continue;
        }
        // Any other argument is copied byte for byte up to the next blank
        // outside quotes.
        int quoted = 0;
        while (*s && (quoted || !Sys_IsBlank(*s)) && o < limit) {
            if (s[0] == '\\' && s[1] == '"') {
                out[o++] = *s++;
                if (o < limit)
                    out[o++] = *s++;
                continue;
            }
            if (*s == '"')
                quoted = !quoted;
            out[o++] = *s++;
        }
    }
    out[o] = 0;
}

// ---------------------------------------------------------------------------
// Start-up

const char *Sys_ArchName(const OSVERSIONINFOA *version)
{
    if (version->dwPlatformId == VER_PLATFORM_WIN32_NT)
        return "winnt";
    if (version->dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        unsigned build = version->dwBuildNumber & 0xffff;
        if (build >= 1998)
            return "win98";
        if (build >= 1111)
            return "win95 osr2.x";
        return "win95";
    }
    return "unknown Windows variant";
}

void Sys_CheckOsVersion(const OSVERSIONINFOA *version)
{
    if (version->dwMajorVersion < 4)
        Sys_FatalError("Jexal3 requires Windows version 4 or greater");
    if (version->dwPlatformId == VER_PLATFORM_WIN32s)
        Sys_FatalError("Jexal3 doesn't run on Win32s");
    Cvar_SetForced("arch", Sys_ArchName(version));
}

void Sys_BeginTimerPeriod(void)
{
    if (timerPeriodHeld)
        return;
    timeBeginPeriod(1);
    timerPeriodHeld = 1;
}

void Sys_EndTimerPeriod(void)
{
    if (!timerPeriodHeld)
        return;
    timeEndPeriod(1);
    timerPeriodHeld = 0;
}

void Sys_Startup(void)
{
    Sys_BeginTimerPeriod();

    Cmd_AddCommand("in_restart", IN_RestartCommand);
    Cmd_AddCommand("net_restart", NET_RestartCommand);

    memset(&winState.osVersion, 0, sizeof(winState.osVersion));
    winState.osVersion.dwOSVersionInfoSize = sizeof(winState.osVersion);
    if (!GetVersionExA(&winState.osVersion))
        Sys_FatalError("Couldn't get OS info");
    Sys_CheckOsVersion(&winState.osVersion);

    // The GL window code reads these back as a handle and as the address of
    // its window procedure.  A configuration file runs before this point
    // and may have created them with other values: the real values are
    // forced, so no file can hand the window code an address to call.
    char text[32];
    Com_sprintf(text, sizeof(text), "%i", (int)(intptr_t)winState.instance);
    Cvar_Get("win_hinstance", text, CVF_ROM);
    Cvar_SetForced("win_hinstance", text);
    Com_sprintf(text, sizeof(text), "%i", (int)(intptr_t)&VID_WindowProc);
    Cvar_Get("win_wndproc", text, CVF_ROM);
    Cvar_SetForced("win_wndproc", text);

    cvarEntry_t *cpuString = Cvar_Get("sys_cpustring", "detect", 0);
    int code;
    if (!Str_CompareNoCase(cpuString->value, "detect")) {
        Com_PrintToConsole("...detecting CPU, found ");
        code = Sys_DetectCpuType();
        const char *name = Sys_CpuTypeText(code);
        if (!name)
            Com_RaiseError(ERRLVL_FATAL, "Unknown cpu type %d\n", code);
        Cvar_SetForced("sys_cpustring", name);
    } else {
        Com_PrintToConsole("...forcing CPU type to ");
        code = Sys_CpuTypeForName(cpuString->value);
        if (code < 0) {
            Com_PrintToConsole("WARNING: unknown sys_cpustring '%s'\n", cpuString->value);
            code = CPUTYPE_GENERIC;
        }
    }
    Cvar_SetNumber("sys_cpuid", (float)code);
    Com_PrintToConsole("%s\n", Cvar_StringValue("sys_cpustring"));

    Cvar_SetForced("username", Sys_LoginName());

    IN_StartInput();
}

// ---------------------------------------------------------------------------
// Exits

void Sys_FatalError(const char *fmt, ...)
{
    static char text[4096];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    text[sizeof(text) - 1] = 0;

    Sys_ConsoleAppend(text);
    Sys_ConsoleAppend("\n");
    Sys_ConsoleErrorText(text);
    Sys_ShowConsole(1, 1);

    Sys_EndTimerPeriod();
    IN_StopInput();

    if (sys_fatalTrap) {
        J_strncpyz(sys_fatalMessage, text, sizeof(sys_fatalMessage));
        longjmp(*sys_fatalTrap, 1);
    }

    // Wait until the user has read the message: the console window posts
    // the quit message when it is closed or its quit button is pressed.
    // Without a console window nobody could ever close it, so don't wait.
    if (Sys_ConsoleWindowHandle()) {
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    Com_QuitEngine();
}

void Sys_Terminate(void)
{
    Sys_EndTimerPeriod();
    IN_StopInput();
    Sys_ConsoleWindowDestroy();
    exit(0);
}

void Sys_WriteConsole(const char *text)
{
    Sys_ConsoleAppend(text);
}

int Sys_MemoryIsLowFor(unsigned long long totalBytes)
{
    return totalBytes <= 96ull * 1024 * 1024;
}

int Sys_MemoryIsLow(void)
{
    MEMORYSTATUSEX status;
    memset(&status, 0, sizeof(status));
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    return Sys_MemoryIsLowFor(status.ullTotalPhys);
}

int Sys_HasVectorUnit(void)
{
    return 0;
}

// ---------------------------------------------------------------------------
// The process

int Sys_ProcessMain(HINSTANCE instance, HINSTANCE previousInstance, const char *commandLine)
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
