// The command buffer (text waiting to run), the argument splitter whose
// result every command handler reads, and the table of console commands.
//
// Buffered lines end at '\n', '\r' or a ';' outside double quotes and run cut
// to 1023 characters.  A line whose first word names no command with a
// handler goes down the chain: cvar, client game module (while cl_running),
// server game module (while sv_running), user-interface module (while
// cl_running), then CL_ForwardUnknownCommand.
#pragma once

#include "common/j_shared.h"

enum execWhen_t {
    EXECWHEN_NOW = 0,
    EXECWHEN_INSERT = 1,
    EXECWHEN_APPEND = 2,
};

typedef void (*commandHandler_t)(void);

// Empties the buffer.
void Cbuf_Setup(void);
// Appends text unchanged (the caller supplies the line end); a text that would
// bring the buffer to 16384 characters is dropped with "Cbuf_AddText: overflow".
void Cbuf_AddText(const char *text);
// Puts text and "\n" at the front of the buffer, or drops it whole with
// "Cbuf_InsertText overflowed".
void Cbuf_InsertText(const char *text);
// Runs buffered lines until the buffer is empty or a wait defers the rest to
// a later run.
void Cbuf_RunBuffer(void);
// EXECWHEN_NOW runs the text as one line at once (null or "" runs the whole
// buffer), EXECWHEN_INSERT inserts, EXECWHEN_APPEND appends; anything else
// is a fatal error.
void Cbuf_ExecuteText(int when, const char *text);

// The line last split.  Argument 0 is the command name; indices out of range
// give "".  Texts live until the next split (join results until the next
// join); callers copy what they keep.
int Cmd_ArgCount(void);
const char *Cmd_ArgAt(int index);
void Cmd_CopyArg(int index, char *buffer, int bufferLength);
// Arguments 1.. joined by single blanks (at most 1023 characters).
const char *Cmd_JoinArgs(void);
// Arguments first.. joined by single blanks (at most 8191 characters).
const char *Cmd_JoinArgsFrom(int first);
void Cmd_CopyJoinedArgs(char *buffer, int bufferLength);
// The whole line last split (at most 8191 characters).
const char *Cmd_RawText(void);
// Splits into at most 1024 arguments; "//" ends the line and "/* */" is
// skipped.  The first form keeps quoted text together, the second treats
// quotes as ordinary characters.
void Cmd_ParseLine(const char *text);
void Cmd_ParseLineNoQuotes(const char *text);

// Registers a name (exact case) once; a null handler makes the name known for
// completion while its lines still go down the chain.
void Cmd_AddCommand(const char *name, commandHandler_t handler);
void Cmd_DeleteCommand(const char *name);
void Cmd_ForEachCommandName(void (*callback)(const char *name));
// Splits and runs one line (names match in any case).
void Cmd_RunCommandLine(const char *text);
// cmdlist, exec, vstr, echo, wait.
void Cmd_RegisterBuiltins(void);
