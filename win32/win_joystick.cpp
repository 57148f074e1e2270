// The joystick: probed at input start-up, polled once a frame.  Buttons,
// axis directions and hat directions become key events; the fifth and sixth
// axes (a trackball on some sticks) move the mouse.  The system is reached
// only through the device table (win_input.h), whose default is WinMM.
#include "win32/win_input.h"
#include "client/client.h"

#include <math.h>

inJoystick_t inJoystick;

// The system's entry points: the default device table.
static const inDeviceTable_t systemDevices = {
    joyGetNumDevs, joyGetPosEx, joyGetDevCapsA, midiInGetNumDevs, midiInGetDevCapsA,
    midiInOpen,    midiInStart, midiInClose,
};

const inDeviceTable_t *inDevices = &systemDevices;

void IN_SetDeviceTable(const inDeviceTable_t *table)
{
    inDevices = table ? table : &systemDevices;
}

// Direction bit -> key.  Bits 8 to 11 have keys but nothing sets them.
static constexpr int directionKeys[JOY_DIRECTION_BITS] = {
    K_LEFTARROW, K_RIGHTARROW, K_UPARROW, K_DOWNARROW,
    K_JOY1 + 15, K_JOY1 + 16, K_JOY1 + 17, K_JOY1 + 18,
    K_JOY1 + 19, K_JOY1 + 20, K_JOY1 + 21, K_JOY1 + 22,
    K_JOY1 + 23, K_JOY1 + 24, K_JOY1 + 25, K_JOY1 + 26,
};
static_assert(directionKeys[4] == 200 && directionKeys[15] == 211, "JOY16 .. JOY27");

// Hat positions (hundredths of a degree) and their direction bits.
struct hatDirection {
    DWORD position;
    int bit;
};
static constexpr hatDirection hatDirections[] = {
    {JOY_POVFORWARD, 12}, {JOY_POVBACKWARD, 13}, {JOY_POVRIGHT, 14}, {JOY_POVLEFT, 15},
};

float IN_JoyAxisNormalize(DWORD position)
{
    float f = ((float)position - (float)JOY_AXIS_CENTRE) * (1.0f / (float)JOY_AXIS_CENTRE);
    if (f < -1.0f)
        return -1.0f;
    if (f > 1.0f)
        return 1.0f;
    return f;
}

int IN_JoyAxisCentred(DWORD position)
{
    return (int)position - JOY_AXIS_CENTRE;
}

static MMRESULT IN_JoyReadPosition(int id, DWORD flags)
{
    memset(&inJoystick.info, 0, sizeof(inJoystick.info));
    inJoystick.info.dwSize = sizeof(inJoystick.info);
    inJoystick.info.dwFlags = flags;
    return inDevices->joyGetPosEx((UINT)id, &inJoystick.info);
}

void IN_JoystickProbe(void)
{
    inJoystick.available = 0;
    if (!Cvar_IntValue("in_joystick")) {
        Com_PrintToConsole("Joystick is not active.\n");
        return;
    }
    UINT count = inDevices->joyGetNumDevs();
    if (!count) {
        Com_PrintToConsole("joystick not found -- driver not present\n");
        return;
    }
    MMRESULT result = JOYERR_UNPLUGGED;
    UINT id;
    for (id = 0; id < count; id++) {
        result = IN_JoyReadPosition((int)id, JOY_RETURNCENTERED);
        if (result == JOYERR_NOERROR)
            break;
    }
    if (result != JOYERR_NOERROR) {
        Com_PrintToConsole("joystick not found -- no valid joysticks (%x)\n", (unsigned)result);
        return;
    }
    inJoystick.deviceId = (int)id;

    memset(&inJoystick.caps, 0, sizeof(inJoystick.caps));
    result = inDevices->joyGetDevCaps(id, &inJoystick.caps, sizeof(inJoystick.caps));
    if (result != JOYERR_NOERROR) {
        Com_PrintToConsole("joystick not found -- invalid joystick capabilities (%x)\n", (unsigned)result);
        return;
    }
    // The system's texts are fixed arrays: never trust their terminators.
    JOYCAPSA &c = inJoystick.caps;
    c.szPname[sizeof(c.szPname) - 1] = 0;
    c.szOEMVxD[sizeof(c.szOEMVxD) - 1] = 0;
    c.szRegKey[sizeof(c.szRegKey) - 1] = 0;
    Com_PrintToConsole("Joystick found.\n");
    Com_PrintToConsole("Pname: %s\n", c.szPname);
    Com_PrintToConsole("OemVxD: %s\n", c.szOEMVxD);
    Com_PrintToConsole("RegKey: %s\n", c.szRegKey);
    Com_PrintToConsole("Numbuttons: %i / %i\n", (int)c.wNumButtons, (int)c.wMaxButtons);
    Com_PrintToConsole("Axis: %i / %i\n", (int)c.wNumAxes, (int)c.wMaxAxes);
    Com_PrintToConsole("Caps: 0x%x\n", (unsigned)c.wCaps);
    Com_PrintToConsole((c.wCaps & JOYCAPS_HASPOV) ? "HASPOV\n" : "no POV\n");

    inJoystick.oldButtons = 0;
    inJoystick.oldDirections = 0;
    inJoystick.available = 1;
}

static void IN_JoyQueueKey(int key, int down)
{
    Sys_QueEvent((int)winState.lastMessageTime, SYSEV_KEY, key, down, 0, nullptr);
}

void IN_JoystickPoll(void)
{
    if (!inJoystick.available)
        return;
    if (IN_JoyReadPosition(inJoystick.deviceId, JOY_RETURNALL) != JOYERR_NOERROR)
        return;
    const JOYINFOEX &info = inJoystick.info;

    if (Cvar_IntValue("in_debugjoystick"))
        Com_PrintToConsole("%8x %5i %5.2f %5.2f %5.2f %5.2f %6i %6i\n", (unsigned)info.dwButtons, (int)info.dwPOV,
                           IN_JoyAxisNormalize(info.dwXpos), IN_JoyAxisNormalize(info.dwYpos),
                           IN_JoyAxisNormalize(info.dwZpos), IN_JoyAxisNormalize(info.dwRpos),
                           IN_JoyAxisCentred(info.dwUpos), IN_JoyAxisCentred(info.dwVpos));

    // Buttons
    int buttons = (int)inJoystick.caps.wNumButtons;
    if (buttons > 32)
        buttons = 32;
    for (int n = 0; n < buttons; n++) {
        unsigned bit = 1u << n;
        if ((info.dwButtons & bit) && !((unsigned)inJoystick.oldButtons & bit))
            IN_JoyQueueKey(K_JOY1 + n, 1);
        if (!(info.dwButtons & bit) && ((unsigned)inJoystick.oldButtons & bit))
            IN_JoyQueueKey(K_JOY1 + n, 0);
    }
    inJoystick.oldButtons = (int)info.dwButtons;

    // Directions of X, Y, Z, R, then the hat.
    const DWORD axes[4] = {info.dwXpos, info.dwYpos, info.dwZpos, info.dwRpos};
    int axisCount = (int)inJoystick.caps.wNumAxes;
    if (axisCount > 4)
        axisCount = 4;
    float threshold = Cvar_FloatValue("joy_threshold");
    int directions = 0;
    for (int a = 0; a < axisCount; a++) {
        float f = IN_JoyAxisNormalize(axes[a]);
        if (f < -threshold)
            directions |= 1 << (a * 2);
        if (f > threshold)
            directions |= 1 << (a * 2 + 1);
    }
    if ((inJoystick.caps.wCaps & JOYCAPS_HASPOV) && info.dwPOV != 65535) {
        for (const hatDirection &h : hatDirections)
            if (info.dwPOV == h.position)
                directions |= 1 << h.bit;
    }
    for (int b = 0; b < JOY_DIRECTION_BITS; b++) {
        int bit = 1 << b;
        if ((directions & bit) && !(inJoystick.oldDirections & bit))
            IN_JoyQueueKey(directionKeys[b], 1);
        if (!(directions & bit) && (inJoystick.oldDirections & bit))
            IN_JoyQueueKey(directionKeys[b], 0);
    }
    inJoystick.oldDirections = directions;

    // The ball axes as mouse motion.
    if (inJoystick.caps.wNumAxes >= 6) {
        float scale = Cvar_FloatValue("in_joyBallScale");
        int dx = (int)(IN_JoyAxisCentred(info.dwUpos) * scale);
        int dy = (int)(IN_JoyAxisCentred(info.dwVpos) * scale);
        if (dx || dy)
            Sys_QueEvent((int)winState.lastMessageTime, SYSEV_MOUSE, dx, dy, 0, nullptr);
    }
}
