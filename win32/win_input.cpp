// The input driver: start, stop and per-frame poll of the input devices, and
// the mouse, read through DirectInput when it can be had and through the
// system cursor otherwise.  Keyboard input comes through the game window
// procedure; the joystick and MIDI have files of their own.
//
// The mouse is "active" while the game owns it: cursor captured, clipped to
// the window and hidden, the DirectInput device acquired.  It is let go
// whenever the application loses the focus and while the console is open in
// a window, where the user needs the cursor.
#include "win32/win_input.h"
#include "client/client.h"

inMouse_t inMouse;
static int inAppActive;
// Set while this process holds the cursor (captured, clipped, hidden): the
// release gives back only what the capture took, so a mouse that never
// captured anything touches no other program's clip.
static int cursorCaptured;

static void IN_DInputMouseActivate(void);
static void IN_DInputMouseRead(int *dx, int *dy);
static void IN_DInputMouseUnacquire(void);
static void IN_CursorMouseCapture(void);
static void IN_CursorMouseRelease(void);
static void IN_CursorMouseDelta(int *dx, int *dy);

// ---------------------------------------------------------------------------
// Start and stop

struct inputCvarRow {
    const char *name;
    const char *value;
    int flags;
};

// Registered in this order.
static const inputCvarRow inputCvars[] = {
    {"in_midi", "0", CVF_ARCHIVE},
    {"in_midiport", "1", CVF_ARCHIVE},
    {"in_midichannel", "1", CVF_ARCHIVE},
    {"in_mididevice", "0", CVF_ARCHIVE},
    {"in_mouse", "1", CVF_ARCHIVE | CVF_LATCH},
    {"in_logitechbug", "0", CVF_ARCHIVE},
    {"in_joystick", "0", CVF_ARCHIVE | CVF_LATCH},
    {"in_joyBallScale", "0.02", CVF_ARCHIVE},
    {"in_debugjoystick", "0", CVF_TEMP},
    {"joy_threshold", "0.15", CVF_ARCHIVE},
};

void IN_StartDevices(void)
{
    Com_PrintToConsole("\n------- Input Initialization -------\n");
    IN_MouseSetup();
    IN_JoystickProbe();
    IN_MidiOpen();
    Com_PrintToConsole("------------------------------------\n");
    if (cvarEntry_t *v = Cvar_Lookup("in_mouse"))
        v->changed = 0;
    if (cvarEntry_t *v = Cvar_Lookup("in_joystick"))
        v->changed = 0;
}

void IN_StartInput(void)
{
    for (const inputCvarRow &row : inputCvars)
        Cvar_Get(row.name, row.value, row.flags);
    Cmd_AddCommand("midiinfo", IN_MidiInfoCommand);
    IN_StartDevices();
}

void IN_StopInput(void)
{
    IN_MouseOff();
    IN_DInputMouseShutdown();
    IN_MidiClose();
    Cmd_DeleteCommand("midiinfo");
}

void IN_RestartCommand(void)
{
    IN_StopInput();
    IN_StartInput();
}

void IN_SetAppActive(int active)
{
    inAppActive = active;
    if (!active)
        IN_MouseOff();
}

int IN_AppIsActive(void)
{
    return inAppActive;
}

// ---------------------------------------------------------------------------
// Per frame

void IN_PerFrame(void)
{
    IN_JoystickPoll();

    if (!inMouse.initialized) {
        if (inMouse.startupDelayed && winState.window) {
            Com_PrintToConsole("Proceeding with delayed mouse init\n");
            IN_MouseSetup();
            inMouse.startupDelayed = 0;
        }
        return;
    }

    if ((Key_GetCatchers() & CATCH_CONSOLE) && !Cvar_IntValue("r_fullscreen") &&
        strcmp(Cvar_StringValue("r_glDriver"), "3dfxvgl") != 0) {
        IN_MouseOff();
        return;
    }
    if (!inAppActive) {
        IN_MouseOff();
        return;
    }
    IN_MouseOn();
    IN_QueueMouseMotion();
}

// ---------------------------------------------------------------------------
// The mouse

void IN_MouseSetup(void)
{
    inMouse.initialized = 0;
    inMouse.startupDelayed = 0;

    if (!Cvar_IntValue("in_mouse")) {
        Com_PrintToConsole("Mouse control not active.\n");
        return;
    }
    if (winState.osVersion.dwPlatformId == VER_PLATFORM_WIN32_NT && winState.osVersion.dwMajorVersion == 4) {
        Com_PrintToConsole("Disallowing DirectInput on NT 4.0\n");
        Cvar_SetForced("in_mouse", "-1");
    }
    if (Cvar_IntValue("in_mouse") == -1) {
        Com_PrintToConsole("Skipping check for DirectInput\n");
        inMouse.initialized = 1;
        return;
    }
    if (!winState.window) {
        Com_PrintToConsole("No window for DirectInput mouse init, delaying\n");
        inMouse.startupDelayed = 1;
        return;
    }
    if (!IN_DInputMouseInit())
        Com_PrintToConsole("Falling back to Win32 mouse support...\n");
    inMouse.initialized = 1;
}

void IN_MouseOn(void)
{
    if (!inMouse.initialized)
        return;
    if (!Cvar_IntValue("in_mouse")) {
        inMouse.active = 0;
        return;
    }
    if (inMouse.active)
        return;
    inMouse.active = 1;
    if (Cvar_IntValue("in_mouse") != -1)
        IN_DInputMouseActivate();
    IN_CursorMouseCapture();
}

void IN_MouseOff(void)
{
    if (!inMouse.initialized || !inMouse.active)
        return;
    inMouse.active = 0;
    if (inMouse.device)
        IN_DInputMouseUnacquire();
    IN_CursorMouseRelease();
}

void IN_ResetMouseButtons(void)
{
    inMouse.oldButtons = 0;
}

void IN_QueueMouseMotion(void)
{
    int dx = 0, dy = 0;
    if (inMouse.device)
        IN_DInputMouseRead(&dx, &dy);
    else
        IN_CursorMouseDelta(&dx, &dy);
    if (dx || dy)
        Sys_QueEvent(0, SYSEV_MOUSE, dx, dy, 0, nullptr);
}

void IN_MouseButtonState(int mask)
{
    if (!inMouse.initialized)
        return;
    // The DirectInput device reports the buttons itself; the system still
    // posts button messages to the window under an exclusive device on some
    // platforms, and counting both would press every button twice.
    if (inMouse.device && inMouse.active) {
        inMouse.oldButtons = mask;
        return;
    }
    for (int n = 0; n < 3; n++) {
        int bit = 1 << n;
        if ((mask & bit) && !(inMouse.oldButtons & bit))
            Sys_QueEvent((int)winState.lastMessageTime, SYSEV_KEY, K_MOUSE1 + n, 1, 0, nullptr);
        if (!(mask & bit) && (inMouse.oldButtons & bit))
            Sys_QueEvent((int)winState.lastMessageTime, SYSEV_KEY, K_MOUSE1 + n, 0, 0, nullptr);
    }
    inMouse.oldButtons = mask;
}

// ---------------------------------------------------------------------------
// The cursor mouse

static void IN_CursorMouseCapture(void)
{
    RECT r;
    if (!winState.window || !GetWindowRect(winState.window, &r))
        return;
    int width = GetSystemMetrics(SM_CXSCREEN);
    int height = GetSystemMetrics(SM_CYSCREEN);
    if (r.left < 0)
        r.left = 0;
    if (r.top < 0)
        r.top = 0;
    if (r.right >= width)
        r.right = width - 1;
    if (r.bottom >= height)
        r.bottom = height - 1;
    inMouse.centreX = (r.left + r.right) / 2;
    inMouse.centreY = (r.top + r.bottom) / 2;
    SetCursorPos(inMouse.centreX, inMouse.centreY);
    SetCapture(winState.window);
    ClipCursor(&r);
    while (ShowCursor(FALSE) >= 0) {
    }
    cursorCaptured = 1;
}

static void IN_CursorMouseRelease(void)
{
    if (!cursorCaptured)
        return;
    cursorCaptured = 0;
    ClipCursor(nullptr);
    ReleaseCapture();
    while (ShowCursor(TRUE) < 0) {
    }
}

static void IN_CursorMouseDelta(int *dx, int *dy)
{
    POINT p;
    if (!GetCursorPos(&p)) {
        *dx = *dy = 0;
        return;
    }
    *dx = p.x - inMouse.centreX;
    *dy = p.y - inMouse.centreY;
    SetCursorPos(inMouse.centreX, inMouse.centreY);
}

// ---------------------------------------------------------------------------
// The DirectInput mouse

// The relative-axis mouse format: X, Y (required), Z (the wheel), buttons 0
// and 1 (required), 2 and 3, laid out as DIMOUSESTATE.
static DIOBJECTDATAFORMAT mouseObjects[] = {
    {&GUID_XAxis, DIMOFS_X, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0},
    {&GUID_YAxis, DIMOFS_Y, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0},
    {&GUID_ZAxis, DIMOFS_Z, 0x80000000u | DIDFT_AXIS | DIDFT_ANYINSTANCE, 0},
    {nullptr, DIMOFS_BUTTON0, DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0},
    {nullptr, DIMOFS_BUTTON1, DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0},
    {nullptr, DIMOFS_BUTTON2, 0x80000000u | DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0},
    {nullptr, DIMOFS_BUTTON3, 0x80000000u | DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0},
};
static_assert(sizeof(DIMOUSESTATE) == 16, "mouse state record");

static DIDATAFORMAT mouseFormat = {
    sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, sizeof(DIMOUSESTATE),
    sizeof(mouseObjects) / sizeof(mouseObjects[0]), mouseObjects,
};

enum { DI_MOUSE_BUFFER = 16 };

void IN_SetDirectInputCreate(directInputCreate_t create)
{
    inMouse.create = create;
}

// Gives 0 after printing why DirectInput cannot be used.
int IN_DInputMouseInit(void)
{
    Com_PrintToConsole("Initializing DirectInput...\n");
    if (!inMouse.create) {
        if (!inMouse.library) {
            inMouse.library = LoadLibraryA("dinput.dll");
            if (!inMouse.library) {
                Com_PrintToConsole("Couldn't load dinput.dll\n");
                return 0;
            }
        }
        inMouse.create = (directInputCreate_t)(void *)GetProcAddress(inMouse.library, "DirectInputCreateA");
        if (!inMouse.create) {
            Com_PrintToConsole("Couldn't get DI proc addr\n");
            return 0;
        }
    }
    if (FAILED(inMouse.create(winState.instance ? winState.instance : GetModuleHandleA(nullptr), 0x300,
                              &inMouse.directInput, nullptr))) {
        inMouse.directInput = nullptr;
        Com_PrintToConsole("iDirectInputCreate failed\n");
        return 0;
    }
    if (FAILED(inMouse.directInput->CreateDevice(GUID_SysMouse, &inMouse.device, nullptr))) {
        inMouse.device = nullptr;
        Com_PrintToConsole("Couldn't open DI mouse device\n");
        IN_DInputMouseShutdown();
        return 0;
    }
    if (FAILED(inMouse.device->SetDataFormat(&mouseFormat))) {
        Com_PrintToConsole("Couldn't set DI mouse format\n");
        IN_DInputMouseShutdown();
        return 0;
    }
    if (FAILED(inMouse.device->SetCooperativeLevel(winState.window, DISCL_EXCLUSIVE | DISCL_FOREGROUND))) {
        Com_PrintToConsole("Couldn't set DI coop level\n");
        IN_DInputMouseShutdown();
        return 0;
    }
    DIPROPDWORD size;
    size.diph.dwSize = sizeof(DIPROPDWORD);
    size.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    size.diph.dwObj = 0;
    size.diph.dwHow = DIPH_DEVICE;
    size.dwData = DI_MOUSE_BUFFER;
    if (FAILED(inMouse.device->SetProperty(DIPROP_BUFFERSIZE, &size.diph))) {
        Com_PrintToConsole("Couldn't set DI buffersize\n");
        IN_DInputMouseShutdown();
        return 0;
    }
    // Whatever the device gathered before now is no input of this game.
    int dx, dy;
    IN_DInputMouseRead(&dx, &dy);
    IN_DInputMouseRead(&dx, &dy);
    Com_PrintToConsole("DirectInput initialized.\n");
    return 1;
}

// Failures past the device's creation leave neither object behind, so the
// cursor mouse takes over cleanly (it runs whenever there is no device).
void IN_DInputMouseShutdown(void)
{
    if (inMouse.device) {
        inMouse.device->Unacquire();
        inMouse.device->Release();
        inMouse.device = nullptr;
    }
    if (inMouse.directInput) {
        inMouse.directInput->Release();
        inMouse.directInput = nullptr;
    }
}

static void IN_DInputMouseActivate(void)
{
    if (!inMouse.device)
        return;
    if (SUCCEEDED(inMouse.device->Acquire()))
        return;
    IN_DInputMouseShutdown();
    if (!IN_DInputMouseInit()) {
        Com_PrintToConsole("Falling back to Win32 mouse support...\n");
        Cvar_SetForced("in_mouse", "-1");
    }
}

static void IN_DInputMouseUnacquire(void)
{
    if (inMouse.device)
        inMouse.device->Unacquire();
}

static void IN_DInputMouseRead(int *dx, int *dy)
{
    *dx = *dy = 0;
    if (!inMouse.device)
        return;
    for (;;) {
        DIDEVICEOBJECTDATA_DX3 record;
        DWORD count = 1;
        HRESULT hr = inMouse.device->GetDeviceData(sizeof(record), (LPDIDEVICEOBJECTDATA)&record, &count, 0);
        if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) {
            inMouse.device->Acquire();
            return;
        }
        if (FAILED(hr) || count == 0)
            break;
        int time = (int)record.dwTimeStamp;
        switch (record.dwOfs) {
        case DIMOFS_Z:
            if ((int)record.dwData) {
                int key = (int)record.dwData > 0 ? K_MWHEELUP : K_MWHEELDOWN;
                Sys_QueEvent(time, SYSEV_KEY, key, 1, 0, nullptr);
                Sys_QueEvent(time, SYSEV_KEY, key, 0, 0, nullptr);
            }
            break;
        case DIMOFS_BUTTON0:
        case DIMOFS_BUTTON1:
        case DIMOFS_BUTTON2:
        case DIMOFS_BUTTON3:
            Sys_QueEvent(time, SYSEV_KEY, K_MOUSE1 + (int)(record.dwOfs - DIMOFS_BUTTON0),
                         (record.dwData & 0x80) ? 1 : 0, 0, nullptr);
            break;
        default:
            break;   // X and Y motion: the state read below sums it
        }
    }
    DIMOUSESTATE state;
    if (FAILED(inMouse.device->GetDeviceState(sizeof(state), &state)))
        return;
    *dx = (int)state.lX;
    *dy = (int)state.lY;
}
