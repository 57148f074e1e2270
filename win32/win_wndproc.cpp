// The game window procedure: keyboard, mouse and window messages of the game
// window become system events; activation and minimising, the windowed
// position cvars, Alt+Enter, Alt-Tab blocking in fullscreen and the screen
// saver are handled here.  Scan codes map to the engine's key numbers through
// one table.
//
// Every event queued here carries winState.lastMessageTime, the stamp of the
// message being pumped, so key times agree with the order the system saw.
#include "win32/win_local.h"
#include "win32/win_glw.h"
#include "client/client.h"
#include "renderer/tr_platform.h"
#include "client/sound.h"

// ---------------------------------------------------------------------------
// Scan codes

// Scan code (bits 16..23 of a key message's long parameter) -> key number.
// Codes not listed are 0.  The keypad shares its scan codes with the grey
// arrow and editing keys: the extended flag tells them apart (below).
static constexpr byte scanToKey[128] = {
    0, K_ESCAPE, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', K_BACKSPACE, K_TAB,     // 0-15
    'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']', K_ENTER, K_CTRL, 'a', 's',           // 16-31
    'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', K_SHIFT, '\\', 'z', 'x', 'c', 'v',            // 32-47
    'b', 'n', 'm', ',', '.', '/', K_SHIFT, '*', K_ALT, K_SPACE, K_CAPSLOCK, K_F1, K_F1 + 1, K_F1 + 2,  // 48-61
    K_F1 + 3, K_F1 + 4,                                                                            // 62-63
    K_F1 + 5, K_F1 + 6, K_F1 + 7, K_F1 + 8, K_F1 + 9, K_PAUSE, 0, K_HOME, K_UPARROW, K_PGUP,         // 64-73
    K_KP_MINUS, K_LEFTARROW, K_KP_5, K_RIGHTARROW, K_KP_PLUS, K_END,                                // 74-79
    K_DOWNARROW, K_PGDN, K_INS, K_DEL, 0, 0, 0, K_F1 + 10, K_F1 + 11,                               // 80-88
};
static_assert(sizeof(scanToKey) == 128, "one entry per scan code");
static_assert(scanToKey[88] == 156 && scanToKey[59] == 145 && scanToKey[83] == K_DEL, "table rows in place");

// The keypad's second meaning (no extended flag) of the shared keys.
struct keypadPair {
    byte key;
    byte keypadKey;
};
static constexpr keypadPair keypadKeys[] = {
    {K_UPARROW, K_KP_UPARROW}, {K_DOWNARROW, K_KP_DOWNARROW}, {K_LEFTARROW, K_KP_LEFTARROW},
    {K_RIGHTARROW, K_KP_RIGHTARROW}, {K_INS, K_KP_INS}, {K_DEL, K_KP_DEL}, {K_PGDN, K_KP_PGDN},
    {K_PGUP, K_KP_PGUP}, {K_HOME, K_KP_HOME}, {K_END, K_KP_END},
};

// ---------------------------------------------------------------------------
// State

struct vidWindowState_t {
    UINT wheelRollMessage;      // "MSWHEEL_ROLLMSG", registered at window creation
    int altTabBlocked;
    int wheelToggle;            // next pressed flag of a wheel event under in_logitechbug
};

static vidWindowState_t vws = {0, 0, 1};

static void VID_QueueKey(int key, int down);
static void VID_QueueKeyClick(int key);
static void VID_QueueWheel(int notches);

int VID_TranslateScanCode(LPARAM lParam)
{
    int scan = (int)((lParam >> 16) & 255);
    if (scan > 127)
        return 0;
    int key = scanToKey[scan];
    if (lParam & (1 << 24)) {
        if (key == K_ENTER)
            return K_KP_ENTER;
        if (key == '/')
            return K_KP_SLASH;
        if (key == K_PAUSE)
            return K_KP_NUMLOCK;
        return key;
    }
    for (const keypadPair &p : keypadKeys)
        if (p.key == key)
            return p.keypadKey;
    return key;
}

// ---------------------------------------------------------------------------
// Events

static void VID_QueueKey(int key, int down)
{
    Sys_QueEvent((int)winState.lastMessageTime, SYSEV_KEY, key, down, 0, nullptr);
}

static void VID_QueueKeyClick(int key)
{
    VID_QueueKey(key, 1);
    VID_QueueKey(key, 0);
}

// One event per notch: a click, or under in_logitechbug a single event whose
// pressed flag alternates (that driver sends each notch as half a click).
static void VID_QueueWheel(int notches)
{
    int key = notches > 0 ? K_MWHEELUP : K_MWHEELDOWN;
    int count = notches > 0 ? notches : -notches;
    for (int i = 0; i < count; i++) {
        if (Cvar_IntValue("in_logitechbug")) {
            VID_QueueKey(key, vws.wheelToggle);
            vws.wheelToggle ^= 1;
        } else {
            VID_QueueKeyClick(key);
        }
    }
}

// ---------------------------------------------------------------------------
// Alt-Tab

void VID_BlockAltTab(void)
{
    if (vws.altTabBlocked)
        return;
    if (Cvar_IntValue("win_allowAltTab")) {
        Com_DevPrint("Alt-Tab support enabled (win_allowAltTab = 1)\n");
        return;
    }
    Com_DevPrint("Alt-Tab support disabled (win_allowAltTab = 0)\n");
    if (!Str_CompareNoCase(Cvar_StringValue("arch"), "winnt"))
        RegisterHotKey(nullptr, 0, MOD_ALT, VK_TAB);
    else
        SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, 1, nullptr, 0);
    vws.altTabBlocked = 1;
}

void VID_UnblockAltTab(void)
{
    if (!vws.altTabBlocked)
        return;
    if (!Str_CompareNoCase(Cvar_StringValue("arch"), "winnt"))
        UnregisterHotKey(nullptr, 0);
    else
        SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, 0, nullptr, 0);
    vws.altTabBlocked = 0;
}

int VID_AltTabBlocked(void)
{
    return vws.altTabBlocked;
}

// ---------------------------------------------------------------------------
// Activation

void VID_AppActivate(int minimized, int active)
{
    int wasMinimized = winState.minimized;
    winState.minimized = minimized;
    Com_DevPrint("VID_AppActivate: %i\n", active);
    // Keys held while the focus leaves would never see their release.
    Key_ReleaseAll();

    if (active && !minimized) {
        winState.appActive = 1;
        IN_SetAppActive(1);
        if (Cvar_IntValue("r_fullscreen") && wasMinimized) {
            if (!GLimp_RestoreFullscreen())
                Cbuf_AddText("vid_restart\n");
            R_UpdateGammaTables();
        }
        return;
    }
    winState.appActive = 0;
    IN_SetAppActive(0);
    if (Cvar_IntValue("r_fullscreen")) {
        GLW_RestoreDesktopGamma();
        if (winState.window)
            ShowWindow(winState.window, SW_MINIMIZE);
        ChangeDisplaySettingsA(nullptr, 0);
    }
}

// ---------------------------------------------------------------------------
// The procedure

static void VID_WindowCreated(HWND window)
{
    winState.window = window;
    Cvar_Get("vid_xpos", "3", CVF_ARCHIVE);
    Cvar_Get("vid_ypos", "22", CVF_ARCHIVE);
    Cvar_Get("r_fullscreen", "1", CVF_ARCHIVE | CVF_LATCH);
    Cvar_Get("win_allowAltTab", "1", CVF_ARCHIVE | CVF_LATCH);
    vws.wheelRollMessage = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
    if (Cvar_IntValue("r_fullscreen"))
        VID_BlockAltTab();
    else
        VID_UnblockAltTab();
}

// The outer frame's position from the client area's (windowed mode only).
static void VID_WindowMoved(HWND window, LPARAM lParam)
{
    if (Cvar_IntValue("r_fullscreen"))
        return;
    RECT r = {0, 0, 1, 1};
    AdjustWindowRect(&r, (DWORD)GetWindowLongA(window, GWL_STYLE), FALSE);
    int x = (short)LOWORD(lParam);
    int y = (short)HIWORD(lParam);
    Cvar_SetNumber("vid_xpos", (float)(x + r.left));
    Cvar_SetNumber("vid_ypos", (float)(y + r.top));
    // A move is no configuration change of the user's: it must not trigger
    // a window rebuild through the modified flags.
    if (cvarEntry_t *v = Cvar_Lookup("vid_xpos"))
        v->changed = 0;
    if (cvarEntry_t *v = Cvar_Lookup("vid_ypos"))
        v->changed = 0;
    if (winState.appActive)
        IN_SetAppActive(1);
}

static int VID_MouseMask(WPARAM wParam)
{
    int mask = 0;
    if (wParam & MK_LBUTTON)
        mask |= 1;
    if (wParam & MK_RBUTTON)
        mask |= 2;
    if (wParam & MK_MBUTTON)
        mask |= 4;
    return mask;
}

// Keys, characters and the mouse (moves, buttons, wheel): neither the
// handling here nor the default one draws on the window.
static int VID_IsInputMessage(UINT message)
{
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR)
        return 1;
    return message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL;
}

LRESULT CALLBACK VID_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (vws.wheelRollMessage && message == vws.wheelRollMessage && Cvar_IntValue("in_mouse") != 1) {
        VID_QueueKeyClick((int)wParam > 0 ? K_MWHEELUP : K_MWHEELDOWN);
        return DefWindowProcA(window, message, wParam, lParam);
    }

    // The default handling of the other messages may draw on the window
    // (frame, caption and its icon, background) or change the display; so
    // may ours.  The GL window has no off-screen surface under Wine: that
    // drawing goes straight to the display connection the GL driver swaps
    // through.  Blending the caption icon reads the window back there while
    // holding the connection's lock (to catch the read's error); when the
    // render thread, waiting for its own swap's reply, is the one that
    // receives that error, it waits for the lock to report it, this thread
    // waits for the reply it took, and both stay stuck for good.  So with a
    // render thread, the message first waits until the thread has finished
    // its list and is out of the driver; it stays idle until this thread
    // posts again, after the message.
    if (!VID_IsInputMessage(message))
        GLimp_ReclaimContextForMainThread();

    switch (message) {
    case WM_CREATE:
        VID_WindowCreated(window);
        break;
    case WM_DESTROY:
        winState.window = nullptr;
        if (Cvar_IntValue("r_fullscreen"))
            VID_UnblockAltTab();
        break;
    case WM_MOVE:
        VID_WindowMoved(window, lParam);
        break;
    case WM_ACTIVATE:
        VID_AppActivate(HIWORD(wParam) != 0, LOWORD(wParam) != 0);
        SNDDMA_SetFocusWindow();
        break;
    case WM_CLOSE:
        Cbuf_ExecuteText(EXECWHEN_APPEND, "quit");
        break;
    case WM_SYSKEYDOWN:
        if (wParam == VK_RETURN) {
            // Alt+Enter: the key itself is not an event.
            if (Cvar_Lookup("r_fullscreen")) {
                Cvar_SetNumber("r_fullscreen", Cvar_IntValue("r_fullscreen") ? 0.0f : 1.0f);
                Cbuf_AddText("vid_restart\n");
            }
            return 0;
        }
        VID_QueueKey(VID_TranslateScanCode(lParam), 1);
        break;
    case WM_KEYDOWN:
        VID_QueueKey(VID_TranslateScanCode(lParam), 1);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        VID_QueueKey(VID_TranslateScanCode(lParam), 0);
        break;
    case WM_CHAR:
        Sys_QueEvent((int)winState.lastMessageTime, SYSEV_CHAR, (int)wParam, 0, 0, nullptr);
        break;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_SCREENSAVE)
            return 0;
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        IN_MouseButtonState(VID_MouseMask(wParam));
        break;
    case WM_MOUSEWHEEL:
        // The DirectInput mouse reports the wheel itself, except in the
        // windowed console, where the device is not acquired.
        if (Cvar_IntValue("in_mouse") == 1 &&
            (Cvar_IntValue("r_fullscreen") || !(Key_GetCatchers() & CATCH_CONSOLE)))
            break;
        VID_QueueWheel((short)HIWORD(wParam) / 120);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
