// The input driver: mouse start-up paths, the cursor mouse, the DirectInput
// mouse (through a stand-in device), the window's mouse buttons, and the
// joystick and MIDI input through a stand-in device table.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "client/client.h"
#include "support/test_support.h"
#include "win32/win_input.h"
#include "tests/win32/input_events.h"

namespace {

using Ev = InputEvent;

Ev Key(int key, int down)
{
    return KeyEvent(key, down);
}

// ---------------------------------------------------------------------------
// A stand-in DirectInput mouse: buffered records and a motion state.
struct FakeMouse : public IDirectInputDeviceA {
    std::deque<DIDEVICEOBJECTDATA_DX3> records;
    DIMOUSESTATE state = {};
    int acquired = 0, acquireCalls = 0, failAcquire = 0, loseInput = 0, refs = 1;
    DWORD bufferSize = 0;

    STDMETHOD(QueryInterface)(REFIID, void **) override { return E_NOINTERFACE; }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(GetCapabilities)(LPDIDEVCAPS) override { return DI_OK; }
    STDMETHOD(EnumObjects)(LPDIENUMDEVICEOBJECTSCALLBACKA, LPVOID, DWORD) override { return DI_OK; }
    STDMETHOD(GetProperty)(REFGUID, LPDIPROPHEADER) override { return DI_OK; }
    STDMETHOD(SetProperty)(REFGUID, LPCDIPROPHEADER header) override
    {
        bufferSize = ((const DIPROPDWORD *)header)->dwData;
        return DI_OK;
    }
    STDMETHOD(Acquire)() override
    {
        acquireCalls++;
        if (failAcquire)
            return DIERR_OTHERAPPHASPRIO;
        acquired = 1;
        return DI_OK;
    }
    STDMETHOD(Unacquire)() override
    {
        acquired = 0;
        return DI_OK;
    }
    STDMETHOD(GetDeviceState)(DWORD size, LPVOID data) override
    {
        if (size != sizeof(state))
            return E_INVALIDARG;
        memcpy(data, &state, sizeof(state));
        memset(&state, 0, sizeof(state));
        return DI_OK;
    }
    STDMETHOD(GetDeviceData)(DWORD size, LPDIDEVICEOBJECTDATA out, LPDWORD count, DWORD) override
    {
        if (size != sizeof(DIDEVICEOBJECTDATA_DX3))
            return E_INVALIDARG;
        if (loseInput) {
            loseInput = 0;
            *count = 0;
            return DIERR_INPUTLOST;
        }
        if (records.empty()) {
            *count = 0;
            return DI_OK;
        }
        memcpy(out, &records.front(), sizeof(DIDEVICEOBJECTDATA_DX3));
        records.pop_front();
        *count = 1;
        return DI_OK;
    }
    STDMETHOD(SetDataFormat)(LPCDIDATAFORMAT format) override
    {
        return format->dwDataSize == sizeof(DIMOUSESTATE) && (format->dwFlags & DIDF_RELAXIS) ? DI_OK
                                                                                                : E_INVALIDARG;
    }
    STDMETHOD(SetEventNotification)(HANDLE) override { return DI_OK; }
    STDMETHOD(SetCooperativeLevel)(HWND, DWORD flags) override
    {
        return flags == (DISCL_EXCLUSIVE | DISCL_FOREGROUND) ? DI_OK : E_INVALIDARG;
    }
    STDMETHOD(GetObjectInfo)(LPDIDEVICEOBJECTINSTANCEA, DWORD, DWORD) override { return DI_OK; }
    STDMETHOD(GetDeviceInfo)(LPDIDEVICEINSTANCEA) override { return DI_OK; }
    STDMETHOD(RunControlPanel)(HWND, DWORD) override { return DI_OK; }
    STDMETHOD(Initialize)(HINSTANCE, DWORD, REFGUID) override { return DI_OK; }

    void Add(DWORD offset, DWORD data, DWORD time)
    {
        DIDEVICEOBJECTDATA_DX3 r = {offset, data, time, 0};
        records.push_back(r);
    }
};

struct FakeDirectInput : public IDirectInputA {
    FakeMouse *mouse = nullptr;
    int refs = 1;
    STDMETHOD(QueryInterface)(REFIID, void **) override { return E_NOINTERFACE; }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(CreateDevice)(REFGUID guid, LPDIRECTINPUTDEVICEA *out, LPUNKNOWN) override
    {
        if (!mouse || !IsEqualGUID(guid, GUID_SysMouse))
            return DIERR_DEVICENOTREG;
        *out = mouse;
        return DI_OK;
    }
    STDMETHOD(EnumDevices)(DWORD, LPDIENUMDEVICESCALLBACKA, LPVOID, DWORD) override { return DI_OK; }
    STDMETHOD(GetDeviceStatus)(REFGUID) override { return DI_OK; }
    STDMETHOD(RunControlPanel)(HWND, DWORD) override { return DI_OK; }
    STDMETHOD(Initialize)(HINSTANCE, DWORD) override { return DI_OK; }
};

FakeDirectInput fakeDirectInput;
DWORD createdVersion;

HRESULT WINAPI FakeCreate(HINSTANCE, DWORD version, LPDIRECTINPUTA *out, LPUNKNOWN)
{
    createdVersion = version;
    *out = &fakeDirectInput;
    return DI_OK;
}

// ---------------------------------------------------------------------------
// A stand-in joystick and MIDI system.
struct FakeSystem {
    UINT joysticks = 0;
    int answeringJoystick = -1;
    JOYINFOEX position = {};
    JOYCAPSA caps = {};
    MMRESULT capsResult = JOYERR_NOERROR;
    std::vector<std::string> midiNames;
    int openedMidi = -1, startedMidi = 0, closedMidi = 0;
    DWORD_PTR midiCallback = 0;
};
FakeSystem fake;

UINT WINAPI FakeJoyCount(void)
{
    return fake.joysticks;
}
MMRESULT WINAPI FakeJoyPos(UINT id, LPJOYINFOEX info)
{
    if ((int)id != fake.answeringJoystick || info->dwSize != sizeof(JOYINFOEX))
        return JOYERR_UNPLUGGED;
    DWORD flags = info->dwFlags;
    *info = fake.position;
    info->dwSize = sizeof(JOYINFOEX);
    info->dwFlags = flags;
    return JOYERR_NOERROR;
}
MMRESULT WINAPI FakeJoyCaps(UINT_PTR, LPJOYCAPSA caps, UINT size)
{
    if (size != sizeof(JOYCAPSA))
        return MMSYSERR_INVALPARAM;
    *caps = fake.caps;
    return fake.capsResult;
}
UINT WINAPI FakeMidiCount(void)
{
    return (UINT)fake.midiNames.size();
}
MMRESULT WINAPI FakeMidiCaps(UINT_PTR id, LPMIDIINCAPSA caps, UINT)
{
    if (id >= fake.midiNames.size())
        return MMSYSERR_BADDEVICEID;
    memset(caps, 0, sizeof(*caps));
    caps->wMid = (WORD)(0x10 + id);
    caps->wPid = (WORD)(0x20 + id);
    J_strncpyz(caps->szPname, fake.midiNames[id].c_str(), sizeof(caps->szPname));
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI FakeMidiOpen(LPHMIDIIN handle, UINT id, DWORD_PTR callback, DWORD_PTR, DWORD flags)
{
    if (id >= fake.midiNames.size() || fake.midiNames[id] == "busy" || flags != CALLBACK_FUNCTION)
        return MMSYSERR_ALLOCATED;
    fake.openedMidi = (int)id;
    fake.midiCallback = callback;
    *handle = (HMIDIIN)(uintptr_t)0x1234;
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI FakeMidiStart(HMIDIIN)
{
    fake.startedMidi++;
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI FakeMidiClose(HMIDIIN)
{
    fake.closedMidi++;
    return MMSYSERR_NOERROR;
}

const inDeviceTable_t fakeDevices = {FakeJoyCount,  FakeJoyPos,   FakeJoyCaps,   FakeMidiCount,
                                     FakeMidiCaps, FakeMidiOpen, FakeMidiStart, FakeMidiClose};

void(CALLBACK *midiTestCallback)(HMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);
DWORD WINAPI PlayNoteFromAnotherThread(LPVOID)
{
    midiTestCallback(inMidi.handle, MIM_DATA, 0, 0x90 | (76 << 8) | (1 << 16), 0);
    return 0;
}

class InputTest : public ::testing::Test {
protected:
    HWND window = nullptr;

    void SetUp() override
    {
        TestEngine_Init();
        Sys_SetMainThread();
        fake = FakeSystem();
        IN_SetDeviceTable(&fakeDevices);
    }
    void TearDown() override
    {
        IN_StopInput();
        IN_SetDeviceTable(nullptr);
        IN_SetDirectInputCreate(nullptr);
        if (window)
            DestroyWindow(window);
        winState.window = nullptr;
    }

    void OpenWindow(void)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "jexal input test";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, wc.lpszClassName, "game", WS_POPUP | WS_VISIBLE, 100, 100, 200, 160, nullptr,
                                 nullptr, wc.hInstance, nullptr);
        winState.window = window;
    }

    static std::string Start(void)
    {
        Test_StartPrintCapture();
        IN_StartInput();
        return Test_StopPrintCapture();
    }
    static std::string Frame(void)
    {
        Test_StartPrintCapture();
        IN_PerFrame();
        return Test_StopPrintCapture();
    }

    static void UseMidi(std::vector<std::string> names)
    {
        fake.midiNames = names;
        Cvar_Get("in_mouse", "1", CVF_ARCHIVE | CVF_LATCH);
        Cvar_SetForced("in_mouse", "0");
        Cvar_Get("in_midi", "0", CVF_ARCHIVE);
        Cvar_SetForced("in_midi", "1");
    }

    void UseJoystick(int buttons, int axes, bool pov)
    {
        Cvar_Get("in_joystick", "0", CVF_ARCHIVE | CVF_LATCH);
        Cvar_SetForced("in_joystick", "1");
        Cvar_Get("in_mouse", "1", CVF_ARCHIVE | CVF_LATCH);
        Cvar_SetForced("in_mouse", "0");
        fake.joysticks = 2;
        fake.answeringJoystick = 1;
        J_strncpyz(fake.caps.szPname, "Stick", sizeof(fake.caps.szPname));
        fake.caps.wNumButtons = (UINT)buttons;
        fake.caps.wMaxButtons = 32;
        fake.caps.wNumAxes = (UINT)axes;
        fake.caps.wMaxAxes = 6;
        fake.caps.wCaps = pov ? JOYCAPS_HASPOV : 0;
        Centre();
    }
    static void Centre(void)
    {
        fake.position.dwXpos = fake.position.dwYpos = fake.position.dwZpos = fake.position.dwRpos =
            fake.position.dwUpos = fake.position.dwVpos = 32768;
        fake.position.dwPOV = 65535;
        fake.position.dwButtons = 0;
    }
};

}  // namespace

TEST_F(InputTest, MouseStartUpPaths)
{
    Cvar_Get("in_mouse", "1", CVF_ARCHIVE | CVF_LATCH);
    Cvar_SetForced("in_mouse", "0");
    std::string printed = Start();
    EXPECT_EQ(printed, "\n------- Input Initialization -------\nMouse control not active.\nJoystick is not active.\n"
                       "------------------------------------\n");
    EXPECT_EQ(inMouse.initialized, 0);
    IN_StopInput();

    Cvar_SetForced("in_mouse", "-1");
    EXPECT_NE(Start().find("Skipping check for DirectInput\n"), std::string::npos);
    EXPECT_EQ(inMouse.initialized, 1);
    // Without DirectInput the window's button messages are the buttons.
    IN_MouseButtonState(1 | 4);
    IN_MouseButtonState(4);
    IN_MouseButtonState(4);
    EXPECT_EQ(DrainInputEvents(), (std::vector<Ev>{Key(K_MOUSE1, 1), Key(K_MOUSE1 + 2, 1), Key(K_MOUSE1, 0)}));
    IN_StopInput();

    // No window yet: delayed until the first frame that has one.
    Cvar_SetForced("in_mouse", "1");
    fakeDirectInput.mouse = nullptr;
    IN_SetDirectInputCreate(FakeCreate);
    EXPECT_NE(Start().find("No window for DirectInput mouse init, delaying\n"), std::string::npos);
    EXPECT_EQ(Frame(), "");
    OpenWindow();
    EXPECT_EQ(Frame(), "Proceeding with delayed mouse init\nInitializing DirectInput...\n"
                       "Couldn't open DI mouse device\nFalling back to Win32 mouse support...\n");
    EXPECT_EQ(inMouse.initialized, 1);
    EXPECT_EQ(inMouse.device, nullptr);
    EXPECT_EQ(createdVersion, 0x300u);
}

TEST_F(InputTest, DirectInputRecordsBecomeKeysAndMotion)
{
    // A handle that is no window: the mouse code sees a game window, but
    // the cursor is never captured, clipped or moved (the pointer belongs to
    // the whole display; the end-to-end tests drive it on a display of
    // their own).
    winState.window = (HWND)(uintptr_t)0x7ff0;
    static FakeMouse mouse;
    fakeDirectInput.mouse = &mouse;
    IN_SetDirectInputCreate(FakeCreate);
    Cvar_Get("in_mouse", "1", CVF_ARCHIVE | CVF_LATCH);
    Cvar_SetForced("in_mouse", "1");
    Cvar_Get("r_fullscreen", "1", 0);
    Cvar_SetForced("r_fullscreen", "1");
    std::string printed = Start();
    EXPECT_NE(printed.find("Initializing DirectInput...\nDirectInput initialized.\n"), std::string::npos);
    EXPECT_EQ(mouse.bufferSize, 16u);
    IN_SetAppActive(1);

    mouse.Add(DIMOFS_Z, 120, 10);
    mouse.Add(DIMOFS_Z, 240, 11);     // one notch whatever its size
    mouse.Add(DIMOFS_Z, 0, 12);
    mouse.Add(DIMOFS_BUTTON0, 0x80, 13);
    mouse.Add(DIMOFS_X, 5, 14);
    mouse.Add(DIMOFS_BUTTON3, 0x80, 15);
    mouse.Add(DIMOFS_BUTTON0, 0, 16);
    mouse.Add(DIMOFS_Z, (DWORD)-120, 17);
    mouse.state.lX = 7;
    mouse.state.lY = -3;
    Frame();
    EXPECT_EQ(mouse.acquired, 1);
    std::vector<Ev> events = DrainInputEvents();
    EXPECT_EQ(events, (std::vector<Ev>{Key(K_MWHEELUP, 1), Key(K_MWHEELUP, 0), Key(K_MWHEELUP, 1),
                                       Key(K_MWHEELUP, 0), Key(K_MOUSE1, 1), Key(K_MOUSE1 + 3, 1),
                                       Key(K_MOUSE1, 0), Key(K_MWHEELDOWN, 1), Key(K_MWHEELDOWN, 0),
                                       {SYSEV_MOUSE, 7, -3, 0}}));
    EXPECT_EQ(events[4].time, 13);   // the record's own time stamp

    // The window's button messages do not count a second time.
    IN_MouseButtonState(1);
    IN_MouseButtonState(0);
    EXPECT_TRUE(DrainInputEvents().empty());

    // No motion: no event.  Lost input: acquired again, no motion.
    Frame();
    EXPECT_TRUE(DrainInputEvents().empty());
    mouse.loseInput = 1;
    mouse.state.lX = 50;
    int calls = mouse.acquireCalls;
    Frame();
    EXPECT_EQ(mouse.acquireCalls, calls + 1);
    EXPECT_TRUE(DrainInputEvents().empty());

    // Losing the focus lets the device go.
    IN_SetAppActive(0);
    EXPECT_EQ(mouse.acquired, 0);
    EXPECT_EQ(inMouse.active, 0);

    // An acquire that keeps failing switches to the cursor mouse for good.
    mouse.failAcquire = 1;
    fakeDirectInput.mouse = nullptr;   // and so does the start-up it retries
    IN_SetAppActive(1);
    printed = Frame();
    EXPECT_NE(printed.find("Falling back to Win32 mouse support...\n"), std::string::npos);
    EXPECT_EQ(Cvar_IntValue("in_mouse"), -1);
}

TEST_F(InputTest, JoystickProbeMessages)
{
    UseJoystick(4, 4, true);
    fake.joysticks = 0;
    EXPECT_NE(Start().find("joystick not found -- driver not present\n"), std::string::npos);
    IN_StopInput();
    fake.joysticks = 2;
    fake.answeringJoystick = 5;
    EXPECT_NE(Start().find("joystick not found -- no valid joysticks (a7)\n"), std::string::npos);
    IN_StopInput();
    fake.answeringJoystick = 1;
    fake.capsResult = MMSYSERR_NODRIVER;
    EXPECT_NE(Start().find("joystick not found -- invalid joystick capabilities (6)\n"), std::string::npos);
    EXPECT_EQ(inJoystick.available, 0);
    IN_StopInput();
    fake.capsResult = JOYERR_NOERROR;
    EXPECT_NE(Start().find("Joystick found.\nPname: Stick\nOemVxD: \nRegKey: \nNumbuttons: 4 / 32\n"
                           "Axis: 4 / 6\nCaps: 0x10\nHASPOV\n"),
              std::string::npos);
    EXPECT_EQ(inJoystick.available, 1);
    EXPECT_EQ(inJoystick.deviceId, 1);
}

TEST_F(InputTest, JoystickButtonsDirectionsHatAndBall)
{
    UseJoystick(3, 6, true);
    Start();
    DrainInputEvents();

    fake.position.dwButtons = 1 | 4 | 8;   // button 3 is beyond the stick's count
    fake.position.dwXpos = 27000;          // about -0.176: left
    fake.position.dwPOV = 0;
    IN_PerFrame();
    EXPECT_EQ(DrainInputEvents(), (std::vector<Ev>{Key(K_JOY1, 1), Key(K_JOY1 + 2, 1), Key(K_LEFTARROW, 1),
                                        Key(K_JOY1 + 23, 1)}));

    fake.position.dwButtons = 4;
    fake.position.dwXpos = 30000;          // about -0.084: inside the dead zone
    fake.position.dwYpos = 65535;
    fake.position.dwRpos = 0;
    fake.position.dwPOV = 9000;
    IN_PerFrame();
    EXPECT_EQ(DrainInputEvents(), (std::vector<Ev>{Key(K_JOY1, 0), Key(K_LEFTARROW, 0), Key(K_DOWNARROW, 1),
                                        Key(K_JOY1 + 17, 1), Key(K_JOY1 + 23, 0), Key(K_JOY1 + 25, 1)}));

    // A diagonal hat sets no hat bit; the ball moves the mouse.
    Centre();
    fake.position.dwButtons = 4;
    fake.position.dwPOV = 4500;
    fake.position.dwUpos = 32768 + 1000;
    IN_PerFrame();
    EXPECT_EQ(DrainInputEvents(), (std::vector<Ev>{Key(K_DOWNARROW, 0), Key(K_JOY1 + 17, 0), Key(K_JOY1 + 25, 0),
                                        {SYSEV_MOUSE, 20, 0, 0}}));

    // The debug line.
    Cvar_SetForced("in_debugjoystick", "1");
    EXPECT_EQ(Frame(), "       4  4500  0.00  0.00  0.00  0.00   1000      0\n");
}

TEST_F(InputTest, FourAxisJoystickNeverMovesTheMouse)
{
    UseJoystick(0, 4, false);
    Start();
    DrainInputEvents();
    fake.position.dwUpos = 65535;
    fake.position.dwVpos = 0;
    fake.position.dwPOV = 0;   // no hat on this stick
    IN_PerFrame();
    EXPECT_TRUE(DrainInputEvents().empty());
    EXPECT_FLOAT_EQ(IN_JoyAxisNormalize(0), -1.0f);
    EXPECT_FLOAT_EQ(IN_JoyAxisNormalize(65535), 32767.0f / 32768.0f);
    EXPECT_EQ(IN_JoyAxisCentred(1000), 1000 - 32768);
}

TEST_F(InputTest, MidiNotesOnTheChosenChannel)
{
    UseMidi({"first", "second", "third"});
    Start();
    EXPECT_EQ(fake.openedMidi, 0);
    EXPECT_EQ(fake.startedMidi, 1);
    auto callback = (void(CALLBACK *)(HMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR))fake.midiCallback;
    ASSERT_TRUE(callback);

    callback(inMidi.handle, MIM_DATA, 0, 0x90 | (60 << 8) | (100 << 16), 0);   // note on, channel 1
    callback(inMidi.handle, MIM_DATA, 0, 0x91 | (61 << 8) | (100 << 16), 0);   // channel 2: ignored
    callback(inMidi.handle, MIM_DATA, 0, 0x90 | (99 << 8) | (100 << 16), 0);   // note 99: ignored
    callback(inMidi.handle, MIM_DATA, 0, 0x90 | (98 << 8) | (0 << 16), 0);     // velocity 0: a release
    callback(inMidi.handle, MIM_DATA, 0, 0x80 | (60 << 8), 0);                 // note off
    callback(inMidi.handle, MIM_DATA, 0, 0xB0 | (60 << 8), 0);                 // a controller: ignored
    callback(inMidi.handle, MIM_OPEN, 0, 0x90 | (62 << 8) | (1 << 16), 0);
    EXPECT_EQ(DrainInputEvents(), (std::vector<Ev>{Key(K_AUX1, 1), Key(255, 0), Key(K_AUX1, 0)}));

    // From the driver's own thread the events reach the main thread too.
    midiTestCallback = callback;
    HANDLE t = CreateThread(nullptr, 0, PlayNoteFromAnotherThread, nullptr, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    EXPECT_EQ(DrainInputEvents(), (std::vector<Ev>{Key(K_WORLD_0, 1)}));

    IN_StopInput();
    EXPECT_EQ(fake.closedMidi, 1);
    EXPECT_EQ(inMidi.handle, nullptr);
}

TEST_F(InputTest, MidiInfoAndDevicesThatCannotBeOpened)
{
    UseMidi({"first", "busy", "third"});
    Cvar_Get("in_mididevice", "0", CVF_ARCHIVE);
    Cvar_SetForced("in_mididevice", "1");
    EXPECT_NE(Start().find("WARNING: could not open MIDI device 1: 'busy'\n"), std::string::npos);
    EXPECT_EQ(inMidi.handle, nullptr);

    Test_StartPrintCapture();
    Cmd_RunCommandLine("midiinfo");
    EXPECT_EQ(Test_StopPrintCapture(),
              "\nMIDI control:       enabled\nport:               1\nchannel:            1\n"
              "current device:     1\nnumber of devices:  3\n"
              "...device  0:       first\n...manufacturer ID: 0x10\n...product ID:      0x20\n\n"
              "***device  1:       busy\n...manufacturer ID: 0x11\n...product ID:      0x21\n\n"
              "...device  2:       third\n...manufacturer ID: 0x12\n...product ID:      0x22\n\n");
    IN_StopInput();

    // A device number outside the list is refused before anything reads a
    // description with it.
    for (const char *device : {"3", "-1", "100000"}) {
        Cvar_SetForced("in_mididevice", device);
        std::string printed = Start();
        EXPECT_NE(printed.find(std::string("WARNING: no MIDI device ") + device + " (3 devices)\n"),
                  std::string::npos)
            << printed;
        EXPECT_EQ(fake.openedMidi, -1);
        IN_StopInput();
    }
    // The command goes with the input.
    Test_StartPrintCapture();
    Cmd_RunCommandLine("midiinfo");
    EXPECT_EQ(Test_StopPrintCapture().find("MIDI control"), std::string::npos);
}
