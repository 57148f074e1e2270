// The command buffer, the argument splitter and the table of console
// commands.  Every line of console text the engine runs, from whatever
// source, goes through Cmd_RunCommandLine; lines that name no command with a
// handler fall down the chain cvar -> client game -> server game -> user
// interface -> the connected server.
#include "common/common.h"

#include <stdlib.h>

#include "client/client.h"
#include "server/server.h"

// ---------------------------------------------------------------------------
// Limits

enum {
    CBUF_SIZE = 16384,           // the buffer never holds more than CBUF_SIZE - 1 characters
    CBUF_LINE_SIZE = 1024,       // a buffered line runs cut to 1023 characters
    // No script that ends needs this many lines in one run (a full buffer
    // holds at most 8192 lines); past it the buffer is taken for a loop, such
    // as a file that execs itself, and emptied so that the engine goes on.
    CBUF_MAX_LINES_PER_RUN = 65536,
    // A file that execs itself as its last line never grows the buffer, so
    // nothing else would end it; no sound script set-up execs this many
    // files between two waits.
    MAX_EXECS_PER_RUN = 256,
    MAX_ARGS = MAX_STRING_TOKENS,
    ARG_TEXT_SIZE = 9216,        // 8191 characters of line plus one NUL per argument fit
    RAW_LINE_SIZE = BIG_INFO_STRING,
    JOIN_SIZE = MAX_STRING_CHARS,
    JOIN_FROM_SIZE = BIG_INFO_STRING,
};

struct commandEntry_t {
    commandEntry_t *next;
    char *name;
    commandHandler_t handler;   // null: the name is known, its lines go down the chain
};

// ---------------------------------------------------------------------------
// State

static struct {
    char text[CBUF_SIZE];
    int used;       // characters held; text is not NUL-terminated
    int waitCount;  // buffer runs still to skip
    int execCount;  // files exec'd since the current buffer run began
} cbuf;

static struct {
    int count;
    const char *argv[MAX_ARGS];
    char text[ARG_TEXT_SIZE];
    char raw[RAW_LINE_SIZE];
} args;

static char joinBuffer[JOIN_SIZE];
static char joinFromBuffer[JOIN_FROM_SIZE];

static commandEntry_t *commandList;   // most recently run or registered first

static void Cbuf_InsertLine(const char *text, const char *suffix);
static void Cmd_SplitIntoArgs(const char *text, int honourQuotes);
static int Cmd_IsBlank(char c);
static void Cmd_Join(int first, char *out, int size);
static void Cmd_List_f(void);
static void Cmd_Exec_f(void);
static void Cmd_Vstr_f(void);
static void Cmd_Echo_f(void);
static void Cmd_Wait_f(void);

// ---------------------------------------------------------------------------
// Command buffer

void Cbuf_Setup(void)
{
    cbuf.used = 0;
    cbuf.waitCount = 0;
}

void Cbuf_AddText(const char *text)
{
    if (!text)
        return;
    int length = (int)strlen(text);
    if (length + cbuf.used >= CBUF_SIZE) {
        Com_PrintToConsole("Cbuf_AddText: overflow\n");
        return;
    }
    memcpy(cbuf.text + cbuf.used, text, length);
    cbuf.used += length;
}

// Puts text, then suffix, then '\n' at the front of the buffer, all or
// nothing.
static void Cbuf_InsertLine(const char *text, const char *suffix)
{
    int length = (int)strlen(text);
    int suffixLength = (int)strlen(suffix);
    int total = length + suffixLength;
    if (cbuf.used + total + 1 > CBUF_SIZE) {
        Com_PrintToConsole("Cbuf_InsertText overflowed\n");
        return;
    }
    memmove(cbuf.text + total + 1, cbuf.text, cbuf.used);
    memcpy(cbuf.text, text, length);
    memcpy(cbuf.text + length, suffix, suffixLength);
    cbuf.text[total] = '\n';
    cbuf.used += total + 1;
}

void Cbuf_InsertText(const char *text)
{
    if (!text)
        return;
    Cbuf_InsertLine(text, "");
}

void Cbuf_RunBuffer(void)
{
    char line[CBUF_LINE_SIZE];
    int linesRun = 0;
    cbuf.execCount = 0;

    while (cbuf.used > 0) {
        if (cbuf.waitCount > 0) {
            // Leave the rest for a later run of the buffer.
            cbuf.waitCount--;
            break;
        }
        if (linesRun++ >= CBUF_MAX_LINES_PER_RUN) {
            Com_PrintToConsole("Cbuf_RunBuffer: more than %i lines in one run, dropping %i "
                               "characters of commands\n",
                               CBUF_MAX_LINES_PER_RUN, cbuf.used);
            cbuf.used = 0;
            break;
        }

        // A ';' splits lines only outside quotes; line breaks always do.
        int quotes = 0;
        int end;
        for (end = 0; end < cbuf.used; end++) {
            char c = cbuf.text[end];
            if (c == '"')
                quotes++;
            if (!(quotes & 1) && c == ';')
                break;
            if (c == '\n' || c == '\r')
                break;
        }

        int length = end;
        if (length > CBUF_LINE_SIZE - 1)
            length = CBUF_LINE_SIZE - 1;
        memcpy(line, cbuf.text, length);
        line[length] = 0;

        // Drop the line and the one character after it (its terminator, or
        // for a cut line the character after the cut).
        int removed = length + 1;
        if (removed >= cbuf.used) {
            cbuf.used = 0;
        } else {
            cbuf.used -= removed;
            memmove(cbuf.text, cbuf.text + removed, cbuf.used);
        }

        // The command may add or insert text; the loop sees it.
        Cmd_RunCommandLine(line);
    }
}

void Cbuf_ExecuteText(int when, const char *text)
{
    switch (when) {
    case EXECWHEN_NOW:
        if (text && text[0])
            Cmd_RunCommandLine(text);
        else
            Cbuf_RunBuffer();
        break;
    case EXECWHEN_INSERT:
        Cbuf_InsertText(text);
        break;
    case EXECWHEN_APPEND:
        Cbuf_AddText(text);
        break;
    default:
        Com_RaiseError(ERRLVL_FATAL, "Cbuf_ExecuteText: bad exec_when");
    }
}

// ---------------------------------------------------------------------------
// Argument store

int Cmd_ArgCount(void)
{
    return args.count;
}

const char *Cmd_ArgAt(int index)
{
    if (index < 0 || index >= args.count)
        return "";
    return args.argv[index];
}

void Cmd_CopyArg(int index, char *buffer, int bufferLength)
{
    J_strncpyz(buffer, Cmd_ArgAt(index), bufferLength);
}

// Joins arguments from `first` on with single blanks, never past size - 1
// characters.
static void Cmd_Join(int first, char *out, int size)
{
    int used = 0;
    out[0] = 0;
    for (int i = first; i < args.count; i++) {
        if (i > first) {
            if (used >= size - 1)
                break;
            out[used++] = ' ';
        }
        const char *a = args.argv[i];
        while (*a && used < size - 1)
            out[used++] = *a++;
        if (*a)
            break;
    }
    out[used] = 0;
}

const char *Cmd_JoinArgs(void)
{
    Cmd_Join(1, joinBuffer, sizeof(joinBuffer));
    return joinBuffer;
}

const char *Cmd_JoinArgsFrom(int first)
{
    if (first < 0)
        first = 0;
    Cmd_Join(first, joinFromBuffer, sizeof(joinFromBuffer));
    return joinFromBuffer;
}

void Cmd_CopyJoinedArgs(char *buffer, int bufferLength)
{
    J_strncpyz(buffer, Cmd_JoinArgs(), bufferLength);
}

const char *Cmd_RawText(void)
{
    return args.raw;
}

// Blanks and control characters separate arguments.  Bytes of 128 and above
// are ordinary characters, so names in 8-bit encodings stay whole.
static int Cmd_IsBlank(char c)
{
    return (unsigned char)c <= ' ';
}

static void Cmd_SplitIntoArgs(const char *text, int honourQuotes)
{
    args.count = 0;
    if (!text)
        return;

    // The text may itself live in the store (a handler running one of its
    // own arguments, or the raw copy): move, never copy over itself.
    size_t length = strlen(text);
    if (length > sizeof(args.raw) - 1)
        length = sizeof(args.raw) - 1;
    memmove(args.raw, text, length);
    args.raw[length] = 0;
    const char *p = args.raw;
    char *out = args.text;
    // One argument can never overrun the store: the raw copy is at most
    // RAW_LINE_SIZE - 1 characters and each argument adds one NUL, so
    // MAX_ARGS arguments fit in ARG_TEXT_SIZE.  The bound below keeps that
    // true should the sizes ever change.
    char *const outEnd = args.text + sizeof(args.text) - 1;

    while (args.count < MAX_ARGS) {
        // Skip blanks and comments.
        for (;;) {
            while (*p && Cmd_IsBlank(*p))
                p++;
            if (!*p)
                return;
            if (p[0] == '/' && p[1] == '/')
                return;     // the rest of the line is a comment
            if (p[0] == '/' && p[1] == '*') {
                // The search for the closing pair starts at the opening
                // slash, so "/*/" is a whole comment.
                const char *q = p;
                while (*q && !(q[0] == '*' && q[1] == '/'))
                    q++;
                if (!*q)
                    return;
                p = q + 2;
                continue;
            }
            break;
        }

        args.argv[args.count] = out;

        if (honourQuotes && *p == '"') {
            p++;
            while (*p && *p != '"' && out < outEnd)
                *out++ = *p++;
            *out++ = 0;
            args.count++;
            if (!*p || out >= outEnd)
                return;
            p++;    // the closing quote
            continue;
        }

        while (*p && !Cmd_IsBlank(*p) && out < outEnd) {
            if (honourQuotes && *p == '"')
                break;
            if (p[0] == '/' && (p[1] == '/' || p[1] == '*'))
                break;
            *out++ = *p++;
        }
        *out++ = 0;
        args.count++;
        if (!*p || out >= outEnd)
            return;
    }
}

void Cmd_ParseLine(const char *text)
{
    Cmd_SplitIntoArgs(text, 1);
}

void Cmd_ParseLineNoQuotes(const char *text)
{
    Cmd_SplitIntoArgs(text, 0);
}

// ---------------------------------------------------------------------------
// Command table

void Cmd_AddCommand(const char *name, commandHandler_t handler)
{
    if (!name || !name[0])
        return;
    for (commandEntry_t *e = commandList; e; e = e->next) {
        if (!strcmp(e->name, name)) {
            if (handler)
                Com_PrintToConsole("Cmd_AddCommand: %s already defined\n", name);
            return;
        }
    }
    commandEntry_t *e = (commandEntry_t *)Z_SmallMalloc(sizeof(commandEntry_t));
    e->name = Z_StrDup(name);
    e->handler = handler;
    e->next = commandList;
    commandList = e;
}

void Cmd_DeleteCommand(const char *name)
{
    if (!name)
        return;
    for (commandEntry_t **link = &commandList; *link; link = &(*link)->next) {
        commandEntry_t *e = *link;
        if (!strcmp(e->name, name)) {
            *link = e->next;
            Z_Free(e->name);
            Z_Free(e);
            return;
        }
    }
}

void Cmd_ForEachCommandName(void (*callback)(const char *name))
{
    if (!callback)
        return;
    for (commandEntry_t *e = commandList; e; e = e->next)
        callback(e->name);
}

void Cmd_RunCommandLine(const char *text)
{
    Cmd_SplitIntoArgs(text, 1);
    if (!args.count)
        return;

    const char *word = args.argv[0];
    for (commandEntry_t **link = &commandList; *link; link = &(*link)->next) {
        commandEntry_t *e = *link;
        if (Str_CompareNoCase(e->name, word))
            continue;
        // Move to the front so that frequent commands are found at once.
        *link = e->next;
        e->next = commandList;
        commandList = e;
        if (e->handler) {
            e->handler();
            return;
        }
        break;  // known name without a handler: down the chain
    }

    if (Cvar_HandleCommand())
        return;

    int clientRunning = Cvar_IntValue("cl_running");
    if (clientRunning && CL_CGameConsoleCommand())
        return;
    if (Cvar_IntValue("sv_running") && SV_GameConsoleCommand())
        return;
    if (clientRunning && CL_UIConsoleCommand())
        return;

    // The raw copy, not the caller's text: that may have been an argument
    // of the store, overwritten by the split above.
    CL_ForwardUnknownCommand(args.raw);
}

// ---------------------------------------------------------------------------
// Built-in commands

static void Cmd_List_f(void)
{
    const char *filter = Cmd_ArgCount() > 1 ? Cmd_ArgAt(1) : nullptr;
    int printed = 0;
    for (commandEntry_t *e = commandList; e; e = e->next) {
        if (filter && !Com_WildcardMatch(filter, e->name, 0))
            continue;
        Com_PrintToConsole("%s\n", e->name);
        printed++;
    }
    Com_PrintToConsole("%i commands\n", printed);
}

static void Cmd_Exec_f(void)
{
    if (Cmd_ArgCount() != 2) {
        Com_PrintToConsole("exec <filename> : execute a script file\n");
        return;
    }
    if (cbuf.execCount >= MAX_EXECS_PER_RUN) {
        Com_PrintToConsole("couldn't exec %s: more than %i files executed in one buffer run\n",
                           Cmd_ArgAt(1), MAX_EXECS_PER_RUN);
        return;
    }

    char fileName[MAX_JPATH];
    J_strncpyz(fileName, Cmd_ArgAt(1), sizeof(fileName));
    Com_AddDefaultExtension(fileName, sizeof(fileName), ".cfg");

    void *contents = nullptr;
    FS_ReadFile(fileName, &contents);
    if (!contents) {
        Com_PrintToConsole("couldn't exec %s\n", Cmd_ArgAt(1));
        return;
    }
    cbuf.execCount++;
    Com_PrintToConsole("execing %s\n", Cmd_ArgAt(1));
    Cbuf_InsertText((const char *)contents);
    FS_FreeFile(contents);
}

static void Cmd_Vstr_f(void)
{
    if (Cmd_ArgCount() != 2) {
        Com_PrintToConsole("vstr <variablename> : execute a variable command\n");
        return;
    }
    // The value goes in with its own line end and Cbuf_InsertText adds
    // another, so it runs before whatever was waiting.
    Cbuf_InsertLine(Cvar_StringValue(Cmd_ArgAt(1)), "\n");
}

static void Cmd_Echo_f(void)
{
    for (int i = 1; i < Cmd_ArgCount(); i++)
        Com_PrintToConsole("%s ", Cmd_ArgAt(i));
    Com_PrintToConsole("\n");
}

static void Cmd_Wait_f(void)
{
    if (Cmd_ArgCount() == 2)
        cbuf.waitCount = atoi(Cmd_ArgAt(1));
    else
        cbuf.waitCount = 1;
}

void Cmd_RegisterBuiltins(void)
{
    Cmd_AddCommand("cmdlist", Cmd_List_f);
    Cmd_AddCommand("exec", Cmd_Exec_f);
    Cmd_AddCommand("vstr", Cmd_Vstr_f);
    Cmd_AddCommand("echo", Cmd_Echo_f);
    Cmd_AddCommand("wait", Cmd_Wait_f);
}
