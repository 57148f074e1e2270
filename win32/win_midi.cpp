// MIDI input: the notes of a MIDI keyboard become key events.  The system
// calls IN_MidiInputCallback on a thread of the MIDI driver; the events it
// queues cross to the main thread through the event queue's hand-off ring.
#include "win32/win_input.h"
#include "client/client.h"

inMidi_t inMidi;
// The channel listened to, read when the input opens: the callback runs on
// the driver's thread and must not walk the cvar table.
static volatile int midiChannel;

// The product name of a device, "" for one that was never described.
static const char *IN_MidiDeviceName(int device)
{
    if (device < 0 || device >= inMidi.deviceCount || device >= MIDI_DESCRIBED_DEVICES)
        return "";
    return inMidi.caps[device].szPname;
}

void IN_MidiOpen(void)
{
    if (!Cvar_IntValue("in_midi"))
        return;
    int count = (int)inDevices->midiInGetNumDevs();
    inMidi.deviceCount = count < 0 ? 0 : count;
    for (int i = 0; i < inMidi.deviceCount && i < MIDI_DESCRIBED_DEVICES; i++) {
        memset(&inMidi.caps[i], 0, sizeof(inMidi.caps[i]));
        inDevices->midiInGetDevCaps((UINT_PTR)i, &inMidi.caps[i], sizeof(inMidi.caps[i]));
        inMidi.caps[i].szPname[sizeof(inMidi.caps[i].szPname) - 1] = 0;
    }

    // A device number from the configuration that names no device is
    // refused before anything indexes the descriptions with it.
    int device = Cvar_IntValue("in_mididevice");
    if (device < 0 || device >= inMidi.deviceCount) {
        Com_PrintToConsole("WARNING: no MIDI device %d (%d devices)\n", device, inMidi.deviceCount);
        return;
    }
    midiChannel = Cvar_IntValue("in_midichannel");
    HMIDIIN handle = nullptr;
    if (inDevices->midiInOpen(&handle, (UINT)device, (DWORD_PTR)IN_MidiInputCallback, 0, CALLBACK_FUNCTION) !=
        MMSYSERR_NOERROR) {
        Com_PrintToConsole("WARNING: could not open MIDI device %d: '%s'\n", device, IN_MidiDeviceName(device));
        return;
    }
    inMidi.handle = handle;
    inDevices->midiInStart(handle);
}

void IN_MidiClose(void)
{
    if (inMidi.handle)
        inDevices->midiInClose(inMidi.handle);
    memset(&inMidi, 0, sizeof(inMidi));
}

static int IN_MidiNoteKey(int note)
{
    if (note < MIDI_FIRST_NOTE || note > MIDI_LAST_NOTE)
        return 0;
    return note + MIDI_NOTE_KEY_OFFSET;
}

void IN_MidiNoteRelease(int note)
{
    if (int key = IN_MidiNoteKey(note))
        Sys_QueEvent((int)winState.lastMessageTime, SYSEV_KEY, key, 0, 0, nullptr);
}

void IN_MidiNotePress(int note, int velocity)
{
    // A note-on of velocity 0 is a note-off.
    if (!velocity) {
        IN_MidiNoteRelease(note);
        return;
    }
    if (int key = IN_MidiNoteKey(note))
        Sys_QueEvent((int)winState.lastMessageTime, SYSEV_KEY, key, 1, 0, nullptr);
}

void CALLBACK IN_MidiInputCallback(HMIDIIN, UINT message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR)
{
    if (message != MIM_DATA)
        return;
    int status = (int)(param1 & 0xFF);
    int note = (int)((param1 >> 8) & 0xFF);
    int velocity = (int)((param1 >> 16) & 0xFF);
    int channel = (status & 15) + 1;
    if (channel != midiChannel)
        return;
    if ((status & 0xF0) == 0x90)
        IN_MidiNotePress(note, velocity);
    else if ((status & 0xF0) == 0x80)
        IN_MidiNoteRelease(note);
}

void IN_MidiInfoCommand(void)
{
    int current = Cvar_IntValue("in_mididevice");
    Com_PrintToConsole("\nMIDI control:       %s\n", Cvar_IntValue("in_midi") ? "enabled" : "disabled");
    Com_PrintToConsole("port:               %d\n", Cvar_IntValue("in_midiport"));
    Com_PrintToConsole("channel:            %d\n", Cvar_IntValue("in_midichannel"));
    Com_PrintToConsole("current device:     %d\n", current);
    Com_PrintToConsole("number of devices:  %d\n", inMidi.deviceCount);
    // Only the first devices are described.
    for (int i = 0; i < inMidi.deviceCount && i < MIDI_DESCRIBED_DEVICES; i++) {
        const MIDIINCAPSA &c = inMidi.caps[i];
        Com_PrintToConsole(i == current ? "***" : "...");
        Com_PrintToConsole("device %2d:       %s\n", i, c.szPname);
        Com_PrintToConsole("...manufacturer ID: 0x%hx\n", c.wMid);
        Com_PrintToConsole("...product ID:      0x%hx\n", c.wPid);
        Com_PrintToConsole("\n");
    }
}
