// Keys: the key numbers and their names, the state of every key and the
// command bound to it, the binding commands (bind, unbind, unbindall,
// bindlist), the bind lines of the configuration file, and the routing of
// key and character events: to the console, the chat line, the modules or
// the key's binding, by the key catchers.
//
// Key numbers run 0..339.  Printable characters are their own numbers
// (letters in lower case); the named keys are the rows of one table.  Each
// key has one record: whether it is down, how many presses it has had since
// it went down, and its binding.  Key and character events, edit fields and
// the command history build on these records.
#include "client/cl_console.h"
#include "client/cgame_api.h"
#include "client/ui_api.h"

#include <string.h>

// ---------------------------------------------------------------------------
// The name table

// A run of named keys: one row when count is 1, else `count` rows named
// prefix + index (from firstIndex) for consecutive numbers.
struct keyNameRun {
    const char *name;
    int number;
    int count;
    int firstIndex;
};

// In search order: the first row that matches wins.
static constexpr keyNameRun keyNameRuns[] = {
    {"TAB", K_TAB, 1, 0},
    {"ENTER", K_ENTER, 1, 0},
    {"ESCAPE", K_ESCAPE, 1, 0},
    {"SPACE", K_SPACE, 1, 0},
    {"BACKSPACE", K_BACKSPACE, 1, 0},
    {"UPARROW", K_UPARROW, 1, 0},
    {"DOWNARROW", K_DOWNARROW, 1, 0},
    {"LEFTARROW", K_LEFTARROW, 1, 0},
    {"RIGHTARROW", K_RIGHTARROW, 1, 0},
    {"ALT", K_ALT, 1, 0},
    {"CTRL", K_CTRL, 1, 0},
    {"SHIFT", K_SHIFT, 1, 0},
    {"COMMAND", K_COMMAND, 1, 0},
    {"CAPSLOCK", K_CAPSLOCK, 1, 0},
    {"F", K_F1, 15, 1},
    {"INS", K_INS, 1, 0},
    {"DEL", K_DEL, 1, 0},
    {"PGDN", K_PGDN, 1, 0},
    {"PGUP", K_PGUP, 1, 0},
    {"HOME", K_HOME, 1, 0},
    {"END", K_END, 1, 0},
    {"MOUSE", K_MOUSE1, 5, 1},
    {"MWHEELUP", K_MWHEELUP, 1, 0},
    {"MWHEELDOWN", K_MWHEELDOWN, 1, 0},
    {"JOY", K_JOY1, 32, 1},
    {"AUX", K_AUX1, 16, 1},
    {"KP_HOME", K_KP_HOME, 1, 0},
    {"KP_UPARROW", K_KP_UPARROW, 1, 0},
    {"KP_PGUP", K_KP_PGUP, 1, 0},
    {"KP_LEFTARROW", K_KP_LEFTARROW, 1, 0},
    {"KP_5", K_KP_5, 1, 0},
    {"KP_RIGHTARROW", K_KP_RIGHTARROW, 1, 0},
    {"KP_END", K_KP_END, 1, 0},
    {"KP_DOWNARROW", K_KP_DOWNARROW, 1, 0},
    {"KP_PGDN", K_KP_PGDN, 1, 0},
    {"KP_ENTER", K_KP_ENTER, 1, 0},
    {"KP_INS", K_KP_INS, 1, 0},
    {"KP_DEL", K_KP_DEL, 1, 0},
    {"KP_SLASH", K_KP_SLASH, 1, 0},
    {"KP_MINUS", K_KP_MINUS, 1, 0},
    {"KP_PLUS", K_KP_PLUS, 1, 0},
    {"KP_NUMLOCK", K_KP_NUMLOCK, 1, 0},
    {"KP_STAR", K_KP_STAR, 1, 0},
    {"KP_EQUALS", K_KP_EQUALS, 1, 0},
    {"PAUSE", K_PAUSE, 1, 0},
    {"SEMICOLON", ';', 1, 0},
    {"WORLD_", K_WORLD_0, 96, 0},
    {"WINDOWS", K_WINDOWS, 1, 0},
    {"COMPOSE", K_COMPOSE, 1, 0},
    {"MODE", K_MODE, 1, 0},
    {"HELP", K_HELP, 1, 0},
    {"PRINT", K_PRINT, 1, 0},
    {"SYSREQ", K_SYSREQ, 1, 0},
    {"SCROLLOCK", K_SCROLLOCK, 1, 0},
    {"BREAK", K_BREAK, 1, 0},
    {"MENU", K_MENU, 1, 0},
    {"POWER", K_POWER, 1, 0},
    {"EURO", K_EURO, 1, 0},
    {"UNDO", K_UNDO, 1, 0},
};

static constexpr int Key_CountNameRows(void)
{
    int rows = 0;
    for (const keyNameRun &run : keyNameRuns)
        rows += run.count;
    return rows;
}

enum {
    KEY_NAME_ROWS = 218,
    KEY_NAME_LENGTH = 16,   // longest name ("KP_RIGHTARROW") and its terminator fit
};
static_assert(Key_CountNameRows() == KEY_NAME_ROWS, "the name table has 218 rows");

struct keyNameRow {
    char name[KEY_NAME_LENGTH];
    int number;
};

// ---------------------------------------------------------------------------
// State

// One key.
struct keyState_t {
    int down;
    int repeats;              // down events since the key went down
    char *binding;            // zone copy of the bound command text; null = never bound
};

struct keysState_t {
    keyState_t keys[MAX_KEYS];
    int overstrikeMode;
    keyNameRow names[KEY_NAME_ROWS];
    int namesBuilt;
};

static keysState_t kst;
int anyKeyDown;               // keys down, never below 0

static void Key_BuildNames(void);
static const char *Key_TableNameOf(int keynum);
static int Key_HexValue(int c);
static int Key_ArgumentKey(void);
static void Key_Bind_f(void);
static void Key_Unbind_f(void);
static void Key_Unbindall_f(void);
static void Key_Bindlist_f(void);

// ---------------------------------------------------------------------------
// Names

static void Key_BuildNames(void)
{
    if (kst.namesBuilt)
        return;
    int row = 0;
    for (const keyNameRun &run : keyNameRuns) {
        for (int i = 0; i < run.count; i++, row++) {
            if (run.count == 1)
                J_strncpyz(kst.names[row].name, run.name, KEY_NAME_LENGTH);
            else
                Com_sprintf(kst.names[row].name, KEY_NAME_LENGTH, "%s%i", run.name, run.firstIndex + i);
            kst.names[row].number = run.number + i;
        }
    }
    kst.namesBuilt = 1;
}

static const char *Key_TableNameOf(int keynum)
{
    Key_BuildNames();
    for (const keyNameRow &row : kst.names)
        if (row.number == keynum)
            return row.name;
    return nullptr;
}

// Digits 0-9 and a-f; anything else counts as 0.
static int Key_HexValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

int Key_NameToNumber(const char *name)
{
    if (!name || !name[0])
        return -1;
    if (!name[1])
        return (unsigned char)name[0];
    if (name[0] == '0' && name[1] == 'x' && strlen(name) == 4)
        return Key_HexValue(name[2]) * 16 + Key_HexValue(name[3]);
    Key_BuildNames();
    for (const keyNameRow &row : kst.names)
        if (!Str_CompareNoCase(name, row.name))
            return row.number;
    return -1;
}

const char *Key_NumberToName(int keynum)
{
    static char text[8];
    if (keynum == -1)
        return "<KEY NOT FOUND>";
    if (keynum < 0 || keynum >= MAX_KEYS)
        return "<OUT OF RANGE>";
    // The quote and the semicolon would break a bind line of the
    // configuration file: they go by name or number.
    if (keynum > 32 && keynum < 127 && keynum != '"' && keynum != ';') {
        text[0] = (char)keynum;
        text[1] = 0;
        return text;
    }
    const char *name = Key_TableNameOf(keynum);
    if (name)
        return name;
    Com_sprintf(text, sizeof(text), "0x%02x", keynum);
    return text;
}

// ---------------------------------------------------------------------------
// Bindings

void Key_Bind(int keynum, const char *binding)
{
    if (keynum < 0 || keynum >= MAX_KEYS)
        return;
    keyState_t *k = &kst.keys[keynum];
    if (k->binding)
        Z_Free(k->binding);
    k->binding = Z_StrDup(binding ? binding : "");
    // Bindings live in the configuration file: have it written again.
    cvarChangedFlags |= CVF_ARCHIVE;
}

const char *Key_BindingOf(int keynum)
{
    if (keynum < 0 || keynum >= MAX_KEYS)
        return "";
    return kst.keys[keynum].binding;
}

int Key_FindKeyForCommand(const char *command)
{
    for (int i = 0; i < MAX_KEYS; i++) {
        const char *b = kst.keys[i].binding;
        if (b && !Str_CompareNoCase(b, command))
            return i;
    }
    return -1;
}

int Key_IsKeyDown(int keynum)
{
    if (keynum < 0 || keynum >= MAX_KEYS)
        return 0;
    return kst.keys[keynum].down;
}

// An empty binding counts as none.
static int Key_IsBound(int keynum)
{
    const char *b = kst.keys[keynum].binding;
    return b && b[0];
}

void Key_SaveBindings(int fileHandle)
{
    FS_PrintToFile(fileHandle, "unbindall\n");
    for (int i = 0; i < MAX_KEYS; i++) {
        if (Key_IsBound(i))
            FS_PrintToFile(fileHandle, "bind %s \"%s\"\n", Key_NumberToName(i), kst.keys[i].binding);
    }
}

// ---------------------------------------------------------------------------
// Console commands

// The key named by argument 1, or -1 (said on the console).
static int Key_ArgumentKey(void)
{
    int keynum = Key_NameToNumber(Cmd_ArgAt(1));
    if (keynum == -1)
        Com_PrintToConsole("\"%s\" isn't a valid key\n", Cmd_ArgAt(1));
    return keynum;
}

static void Key_Bind_f(void)
{
    int c = Cmd_ArgCount();
    if (c < 2) {
        Com_PrintToConsole("bind <key> [command] : attach a command to a key\n");
        return;
    }
    int keynum = Key_ArgumentKey();
    if (keynum == -1)
        return;
    if (c == 2) {
        if (Key_IsBound(keynum))
            Com_PrintToConsole("\"%s\" = \"%s\"\n", Cmd_ArgAt(1), kst.keys[keynum].binding);
        else
            Com_PrintToConsole("\"%s\" is not bound\n", Cmd_ArgAt(1));
        return;
    }
    Key_Bind(keynum, Cmd_JoinArgsFrom(2));
}

static void Key_Unbind_f(void)
{
    if (Cmd_ArgCount() != 2) {
        Com_PrintToConsole("unbind <key> : remove commands from a key\n");
        return;
    }
    int keynum = Key_ArgumentKey();
    if (keynum == -1)
        return;
    Key_Bind(keynum, "");
}

static void Key_Unbindall_f(void)
{
    for (int i = 0; i < MAX_KEYS; i++)
        if (Key_IsBound(i))
            Key_Bind(i, "");
}

static void Key_Bindlist_f(void)
{
    for (int i = 0; i < MAX_KEYS; i++)
        if (Key_IsBound(i))
            Com_PrintToConsole("%s \"%s\"\n", Key_NumberToName(i), kst.keys[i].binding);
}

void Key_RegisterBindCommands(void)
{
    Cmd_AddCommand("bind", Key_Bind_f);
    Cmd_AddCommand("unbind", Key_Unbind_f);
    Cmd_AddCommand("unbindall", Key_Unbindall_f);
    Cmd_AddCommand("bindlist", Key_Bindlist_f);
}

// ---------------------------------------------------------------------------
// Accessors for the modules

int Key_InOverstrikeMode(void)
{
    return kst.overstrikeMode;
}

void Key_SetOverstrike(int on)
{
    kst.overstrikeMode = on;
}

int Key_GetCatchers(void)
{
    return cls.keyCatchers;
}

void Key_SetCatchers(int catchers)
{
    cls.keyCatchers = catchers;
}

// ---------------------------------------------------------------------------
// Key events

// The next ';'-separated part of a binding, its leading blanks, control
// characters and separators skipped; gives the text after it (null at the
// end).
static const char *Key_NextBindingPart(const char *p, char *part, int size)
{
    while (*p && ((unsigned char)*p <= ' ' || *p == ';'))
        p++;
    if (!*p)
        return nullptr;
    int n = 0;
    while (*p && *p != ';') {
        if (n < size - 1)
            part[n++] = *p;
        p++;
    }
    part[n] = 0;
    return p;
}

void Key_QueueReleaseCommand(int key, const char *binding, unsigned time)
{
    if (!binding)
        return;
    char part[MAX_STRING_CHARS];
    int afterButton = 0;
    for (const char *p = binding; (p = Key_NextBindingPart(p, part, sizeof(part))) != nullptr;) {
        if (part[0] == '+') {
            Cbuf_AddText(Com_FormatTemp("-%s %i %i\n", part + 1, key, (int)time));
            afterButton = 1;
        } else if (afterButton) {
            Cbuf_AddText(part);
            Cbuf_AddText("\n");
        }
    }
}

// Runs the binding of a pressed key: '+' commands carry the key and the
// time so that their release can be matched to them.
static void Key_RunBinding(int key, unsigned time)
{
    const char *binding = kst.keys[key].binding;
    if (!binding || !binding[0]) {
        if (key >= 200)
            Com_PrintToConsole("%s is unbound, use controls menu to set.\n", Key_NumberToName(key));
        return;
    }
    if (binding[0] != '+') {
        Cbuf_AddText(binding);
        Cbuf_AddText("\n");
        return;
    }
    char part[MAX_STRING_CHARS];
    for (const char *p = binding; (p = Key_NextBindingPart(p, part, sizeof(part))) != nullptr;) {
        if (part[0] == '+') {
            Cbuf_AddText(Com_FormatTemp("%s %i %i\n", part, key, (int)time));
        } else {
            Cbuf_AddText(part);
            Cbuf_AddText("\n");
        }
    }
}

static int Key_IsConsoleKey(int key)
{
    return key == '`' || key == '~' || (key == K_ESCAPE && kst.keys[K_SHIFT].down);
}

// Tells the module that holds the keys that a key went up.
static void Key_TellModuleReleased(int key)
{
    if ((cls.keyCatchers & CATCH_UI) && uivm)
        VM_Call(uivm, UICALL_KEY_EVENT, key, 0);
    else if ((cls.keyCatchers & CATCH_CGAME) && cgvm)
        VM_Call(cgvm, CGCALL_KEY_EVENT, key, 0);
}

static void Key_EscapePressed(void)
{
    if (cls.keyCatchers & CATCH_CHAT) {
        Con_CloseChat();
        return;
    }
    if (cls.keyCatchers & CATCH_CGAME) {
        cls.keyCatchers &= ~CATCH_CGAME;
        if (cgvm)
            VM_Call(cgvm, CGCALL_SET_EVENT_MODE, 0);
        return;
    }
    if (cls.keyCatchers & CATCH_UI) {
        if (uivm)
            VM_Call(uivm, UICALL_KEY_EVENT, K_ESCAPE, 1);
        return;
    }
    if (cls.state != CLS_ACTIVE || clConn.demoPlaying) {
        Cbuf_ExecuteText(EXECWHEN_NOW, "disconnect\n");
        S_HaltAllSounds();
        if (uivm)
            VM_Call(uivm, UICALL_SHOW_MENU, UIMENU_MAIN);
        return;
    }
    if (uivm)
        VM_Call(uivm, UICALL_SHOW_MENU, UIMENU_INGAME);
}

void CL_KeyStateEvent(int key, int down, unsigned time)
{
    if (key < 0 || key >= MAX_KEYS)
        return;
    keyState_t *k = &kst.keys[key];
    k->down = down;
    if (down) {
        k->repeats++;
        if (k->repeats == 1)
            anyKeyDown++;
    } else {
        k->repeats = 0;
        anyKeyDown--;
        if (anyKeyDown < 0)
            anyKeyDown = 0;
    }

    if (Key_IsConsoleKey(key)) {
        if (down) {
            Con_Toggle_f();
            Key_ReleaseAll();
        }
        return;
    }

    // Any key skips a demo or a cinematic (unless the camera is being
    // steered); it then counts as ESCAPE.
    if ((clConn.demoPlaying || cls.state == CLS_CINEMATIC) && !cls.keyCatchers && down &&
        !(com_cameraMode && com_cameraMode->intValue) && (key < 128 || key == K_MOUSE1)) {
        Cvar_SetForced("nextdemo", "");
        key = K_ESCAPE;
    }

    if (key == K_ESCAPE && down) {
        Key_EscapePressed();
        return;
    }

    if (!down) {
        Key_QueueReleaseCommand(key, k->binding, time);
        Key_TellModuleReleased(key);
        return;
    }

    if (cls.keyCatchers & CATCH_CONSOLE) {
        Con_HandleKey(key);
    } else if (cls.keyCatchers & CATCH_UI) {
        if (uivm)
            VM_Call(uivm, UICALL_KEY_EVENT, key, 1);
    } else if (cls.keyCatchers & CATCH_CGAME) {
        if (cgvm)
            VM_Call(cgvm, CGCALL_KEY_EVENT, key, 1);
    } else if (cls.keyCatchers & CATCH_CHAT) {
        Con_HandleChatKey(key);
    } else if (cls.state == CLS_DISCONNECTED) {
        Con_HandleKey(key);
    } else {
        Key_RunBinding(key, time);
    }
}

void Key_ReleaseAll(void)
{
    anyKeyDown = 0;
    for (int i = 0; i < MAX_KEYS; i++) {
        keyState_t *k = &kst.keys[i];
        if (!k->down)
            continue;
        int consoleKey = Key_IsConsoleKey(i);
        k->down = 0;
        k->repeats = 0;
        if (consoleKey)
            continue;
        Key_QueueReleaseCommand(i, k->binding, 0);
        Key_TellModuleReleased(i);
    }
}

void CL_CharacterEvent(int ch)
{
    if (ch == '`' || ch == '~' || ch == 127)
        return;
    if ((cls.keyCatchers & CATCH_CONSOLE) || (cls.state == CLS_DISCONNECTED && !cls.keyCatchers)) {
        Field_HandleChar(&conLine, ch);
    } else if (cls.keyCatchers & CATCH_UI) {
        if (uivm)
            VM_Call(uivm, UICALL_KEY_EVENT, ch + 1024, 1);
    } else if (cls.keyCatchers & CATCH_CHAT) {
        Field_HandleChar(&chatField, ch);
    }
}
