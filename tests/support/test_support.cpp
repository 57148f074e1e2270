// Shared helpers for the unit tests.
#include "support/test_support.h"

#include <direct.h>
#include <windows.h>

#include "common/sys.h"
#include "win32/win_local.h"

static bool engineUp;
static bool hunkUp;
static std::string printed;
static char captureBuffer[32768];

static void Test_FlushCapture(char *text)
{
    printed += text;
}

void TestEngine_Init(void)
{
    if (engineUp)
        return;
    engineUp = true;
    Z_SetupSmallZone();
    Cvar_Setup();
    com_cvarsReady = 1;
    Cbuf_Setup();
    Z_SetupMainZone();
    Cmd_RegisterBuiltins();
}

void TestEngine_InitHunk(int megs)
{
    TestEngine_Init();
    if (hunkUp)
        return;
    hunkUp = true;
    char text[16];
    Com_sprintf(text, sizeof(text), "%d", megs);
    Cvar_Get("com_hunkMegs", text, CVF_ARCHIVE | CVF_LATCH);
    Cvar_SetForced("com_hunkMegs", text);
    Hunk_Setup();
}

void Test_PublishWindowCvars(void)
{
    char text[32];
    snprintf(text, sizeof(text), "%i", (int)(intptr_t)GetModuleHandleA(nullptr));
    Cvar_Get("win_hinstance", text, 0);
    Cvar_SetForced("win_hinstance", text);
    snprintf(text, sizeof(text), "%i", (int)(intptr_t)&VID_WindowProc);
    Cvar_Get("win_wndproc", text, 0);
    Cvar_SetForced("win_wndproc", text);
    winState.appActive = 1;
}

int Test_CatchError(const std::function<void()> &fn, std::string *message)
{
    static jmp_buf fatalTrap;
    static volatile int level;
    level = -1;
    jmp_buf saved;
    memcpy(saved, com_recoveryPoint, sizeof(jmp_buf));
    sys_fatalTrap = &fatalTrap;
    if (setjmp(fatalTrap)) {
        level = ERRLVL_FATAL;
        if (message)
            *message = sys_fatalMessage;
    } else if (setjmp(com_recoveryPoint)) {
        // A non-fatal error resumed the recovery point; its text is the
        // last error message.
        level = com_lastErrorLevel;
        if (message)
            *message = errorMessage;
    } else {
        fn();
    }
    sys_fatalTrap = nullptr;
    memcpy(com_recoveryPoint, saved, sizeof(jmp_buf));
    Com_ResetErrorState();
    return level;
}

void Test_StartPrintCapture(void)
{
    printed.clear();
    Com_StartPrintCapture(captureBuffer, sizeof(captureBuffer), Test_FlushCapture);
}

std::string Test_StopPrintCapture(void)
{
    Com_StopPrintCapture();
    return printed;
}

static void Test_RemoveTree(const std::string &dir)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = fd.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string path = dir + "\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                Test_RemoveTree(path);
                RemoveDirectoryA(path.c_str());
            } else {
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
}

// One directory per test process, so that parallel test runs never share.
static std::string Test_ScratchRoot(void)
{
    return std::string(JEXAL_BINARY_DIR_FOR_TESTS) + "/scratch/" + std::to_string(GetCurrentProcessId());
}

std::string Test_ScratchDir(const std::string &name)
{
    _mkdir((std::string(JEXAL_BINARY_DIR_FOR_TESTS) + "/scratch").c_str());
    std::string root = Test_ScratchRoot();
    _mkdir(root.c_str());
    std::string dir = root + "/" + name;
    _mkdir(dir.c_str());
    Test_RemoveTree(dir);
    return dir;
}

void Test_RemoveScratch(void)
{
    std::string root = Test_ScratchRoot();
    if (GetFileAttributesA(root.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    // Files an engine test left open stay behind; the test script empties
    // the whole scratch tree before each run anyway.
    Test_RemoveTree(root);
    RemoveDirectoryA(root.c_str());
}

std::string Test_Hex(const byte *data, int length)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < length; i++) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}
