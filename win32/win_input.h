// Input driver internals shared by the mouse, joystick and MIDI files and
// their tests.  The joystick and MIDI reach the system's multimedia services
// only through one table of entry points, so that a machine without such
// devices (or a test) can stand in its own.
#pragma once

#define DIRECTINPUT_VERSION 0x0300
#include "win32/win_local.h"

#include <dinput.h>
#include <mmsystem.h>

// ---------------------------------------------------------------------------
// The device seam: the multimedia entry points the joystick and MIDI use.
struct inDeviceTable_t {
    UINT(WINAPI *joyGetNumDevs)(void);
    MMRESULT(WINAPI *joyGetPosEx)(UINT id, LPJOYINFOEX info);
    MMRESULT(WINAPI *joyGetDevCaps)(UINT_PTR id, LPJOYCAPSA caps, UINT size);
    UINT(WINAPI *midiInGetNumDevs)(void);
    MMRESULT(WINAPI *midiInGetDevCaps)(UINT_PTR id, LPMIDIINCAPSA caps, UINT size);
    MMRESULT(WINAPI *midiInOpen)(LPHMIDIIN handle, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
    MMRESULT(WINAPI *midiInStart)(HMIDIIN handle);
    MMRESULT(WINAPI *midiInClose)(HMIDIIN handle);
};
// Replaces the table (null puts the system's entry points back).  The table
// must outlive its use.
void IN_SetDeviceTable(const inDeviceTable_t *table);
extern const inDeviceTable_t *inDevices;

// The creation entry point of DirectInput.
typedef HRESULT(WINAPI *directInputCreate_t)(HINSTANCE instance, DWORD version, LPDIRECTINPUTA *out,
                                               LPUNKNOWN outer);
// Test seam: use this creation entry point instead of the one in
// "dinput.dll" (null goes back to the library's).
void IN_SetDirectInputCreate(directInputCreate_t create);

// ---------------------------------------------------------------------------
// Mouse (win_input.cpp)
struct inMouse_t {
    int oldButtons;         // bit 0 left, 1 right, 2 middle, as last reported
    int active;             // taken by the game: captured, hidden, acquired
    int initialized;        // the start-up ran (with or without DirectInput)
    int startupDelayed;     // DirectInput waits for the game window
    int centreX, centreY;   // the recentring point, screen pixels
    HMODULE library;        // "dinput.dll", kept once loaded
    directInputCreate_t create;
    LPDIRECTINPUTA directInput;
    LPDIRECTINPUTDEVICEA device;
};
extern inMouse_t inMouse;
// Test seam: the input's own active flag.
int IN_AppIsActive(void);

void IN_MouseSetup(void);
void IN_MouseOn(void);
void IN_MouseOff(void);
void IN_QueueMouseMotion(void);
int IN_DInputMouseInit(void);
void IN_DInputMouseShutdown(void);
void IN_ResetMouseButtons(void);
void IN_StartDevices(void);

// ---------------------------------------------------------------------------
// Joystick (win_joystick.cpp)
enum { JOY_DIRECTION_BITS = 16, JOY_AXIS_CENTRE = 32768 };
struct inJoystick_t {
    int available;
    int deviceId;
    JOYCAPSA caps;
    int oldButtons;
    int oldDirections;
    JOYINFOEX info;
};
static_assert(sizeof(JOYINFOEX) == 52, "extended position record");
static_assert(sizeof(JOYCAPSA) == 404, "joystick capabilities record");
extern inJoystick_t inJoystick;

void IN_JoystickProbe(void);
void IN_JoystickPoll(void);
float IN_JoyAxisNormalize(DWORD position);
int IN_JoyAxisCentred(DWORD position);

// ---------------------------------------------------------------------------
// MIDI (win_midi.cpp)
enum { MIDI_DESCRIBED_DEVICES = 8, MIDI_FIRST_NOTE = 60, MIDI_LAST_NOTE = 98, MIDI_NOTE_KEY_OFFSET = 157 };
struct inMidi_t {
    int deviceCount;
    MIDIINCAPSA caps[MIDI_DESCRIBED_DEVICES];
    HMIDIIN handle;
};
extern inMidi_t inMidi;

void IN_MidiOpen(void);
void IN_MidiClose(void);
void CALLBACK IN_MidiInputCallback(HMIDIIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                   DWORD_PTR param2);
void IN_MidiNotePress(int note, int velocity);
void IN_MidiNoteRelease(int note);
void IN_MidiInfoCommand(void);
