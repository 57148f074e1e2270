// The client's services that the core, the message layer, the server and
// the platform layer call.
#pragma once

#include "common/common.h"
#include "client/sound.h"

// ---------------------------------------------------------------------------
// Life cycle and frame

// Start-up of the client (unless dedicated): console, cvars, commands, the
// renderer link, the identity key.
void CL_InitClient(void);
// Leaves the server, stops sound, shuts the renderer down with its window and
// releases the user interface; the client's records are zeroed.
void CL_Shutdown(void);
// One client frame of msec milliseconds, after the server frame.
void CL_RunFrame(int msec);
// Leaves the server (telling it, from the connected state on) and resets the
// connection; with showMainMenu the user interface is told to show no menu.
void CL_DisconnectAndReset(int showMainMenu);
// Called by the server before it loads a map for a local game.
void CL_PrepareMapLoad(void);

// ---------------------------------------------------------------------------
// The parts that draw and play: the renderer, sound and the user interface.
// Each starts once; the releases run before the hunk is cleared.
void CL_StartSubsystems(void);
void CL_ReleaseSubsystems(void);
void CL_ReloadSubsystems(void);
void CL_ReleaseCGame(void);
void CL_ReleaseUI(void);
void CIN_CloseAll(void);

// ---------------------------------------------------------------------------
// Events from the core's event loop
void CL_KeyStateEvent(int key, int down, unsigned time);
void CL_CharacterEvent(int key);
void CL_MouseMoveEvent(int dx, int dy, int time);
void CL_JoystickEvent(int axis, int value, int time);
// A datagram for the client: connectionless ones are answered here, sequenced
// ones go through the net channel to the parser.
void CL_PacketReceived(netAddress_t from, msg_t *msg);

// ---------------------------------------------------------------------------
// The command chain: the modules are offered a command nobody else knows,
// then it is sent to the server.
int CL_CGameConsoleCommand(void);
int CL_UIConsoleCommand(void);
void CL_ForwardUnknownCommand(const char *line);

// ---------------------------------------------------------------------------
// Who receives key input (cls.keyCatchers); the platform's input reads them.
enum {
    CATCH_CONSOLE = 1,
    CATCH_UI = 2,
    CATCH_CHAT = 4,
    CATCH_CGAME = 8,
};
int Key_GetCatchers(void);
void Key_SetCatchers(int catchers);
// Releases every held key (focus loss, the user interface's call).
void Key_ReleaseAll(void);

// ---------------------------------------------------------------------------
// Other client parts the core calls
void Con_PrintText(const char *text);
void S_FlushSoundBuffer(void);

// ---------------------------------------------------------------------------
// Keys (cl_keys.cpp).  Key numbers run 0..MAX_KEYS-1; printable characters
// are their own numbers (letters in lower case).
enum keyNum_t {
    K_TAB = 9,
    K_ENTER = 13,
    K_ESCAPE = 27,
    K_SPACE = 32,
    K_BACKSPACE = 127,
    K_COMMAND = 128,
    K_CAPSLOCK = 129,
    K_POWER = 130,
    K_PAUSE = 131,
    K_UPARROW = 132,
    K_DOWNARROW = 133,
    K_LEFTARROW = 134,
    K_RIGHTARROW = 135,
    K_ALT = 136,
    K_CTRL = 137,
    K_SHIFT = 138,
    K_INS = 139,
    K_DEL = 140,
    K_PGDN = 141,
    K_PGUP = 142,
    K_HOME = 143,
    K_END = 144,
    K_F1 = 145,                // F1..F15 = 145..159
    K_KP_HOME = 160,
    K_KP_UPARROW = 161,
    K_KP_PGUP = 162,
    K_KP_LEFTARROW = 163,
    K_KP_5 = 164,
    K_KP_RIGHTARROW = 165,
    K_KP_END = 166,
    K_KP_DOWNARROW = 167,
    K_KP_PGDN = 168,
    K_KP_ENTER = 169,
    K_KP_INS = 170,
    K_KP_DEL = 171,
    K_KP_SLASH = 172,
    K_KP_MINUS = 173,
    K_KP_PLUS = 174,
    K_KP_NUMLOCK = 175,
    K_KP_STAR = 176,
    K_KP_EQUALS = 177,
    K_MOUSE1 = 178,            // MOUSE1..MOUSE5 = 178..182
    K_MWHEELDOWN = 183,
    K_MWHEELUP = 184,
    K_JOY1 = 185,              // JOY1..JOY32 = 185..216
    K_AUX1 = 217,              // AUX1..AUX16 = 217..232
    K_WORLD_0 = 233,           // WORLD_0..WORLD_95 = 233..328
    K_WINDOWS = 329,
    K_COMPOSE = 330,
    K_MODE = 331,
    K_HELP = 332,
    K_PRINT = 333,
    K_SYSREQ = 334,
    K_SCROLLOCK = 335,
    K_BREAK = 336,
    K_MENU = 337,
    K_EURO = 338,
    K_UNDO = 339,
    MAX_KEYS = 340,
};

// A name (one character, "0x" and two hex digits, or a table name in any
// case) to its number; -1 when it names no key.
int Key_NameToNumber(const char *name);
// The name written for a key; "<KEY NOT FOUND>" for -1, "<OUT OF RANGE>"
// outside 0..339.  A static buffer.
const char *Key_NumberToName(int keynum);
// Stores a copy of the text (keys out of range are ignored) and has the
// configuration written again.
void Key_Bind(int keynum, const char *binding);
// The binding ("" out of range; null when the key was never bound).
const char *Key_BindingOf(int keynum);
// The first key bound to the command (compared in any case), else -1.
int Key_FindKeyForCommand(const char *command);
int Key_IsKeyDown(int keynum);
// bind, unbind, unbindall, bindlist; the core calls it before the
// configuration files run.
void Key_RegisterBindCommands(void);
// "unbindall", then one bind line per key with a binding.
void Key_SaveBindings(int fileHandle);
