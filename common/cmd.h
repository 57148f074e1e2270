// The command buffer (text waiting to run), the argument splitter whose
// result every command handler reads, and the table of console commands.
#pragma once

#include "common/j_shared.h"

enum execWhen_t {
    EXECWHEN_NOW = 0,
    EXECWHEN_INSERT = 1,
    EXECWHEN_APPEND = 2,
};

typedef void (*commandHandler_t)(void);

void Cbuf_Setup(void);
void Cbuf_AddText(const char *text);
void Cbuf_InsertText(const char *text);
void Cbuf_RunBuffer(void);
void Cbuf_ExecuteText(int when, const char *text);

int Cmd_ArgCount(void);
const char *Cmd_ArgAt(int index);
void Cmd_CopyArg(int index, char *buffer, int bufferLength);
const char *Cmd_JoinArgs(void);
const char *Cmd_JoinArgsFrom(int first);
void Cmd_CopyJoinedArgs(char *buffer, int bufferLength);
const char *Cmd_RawText(void);
void Cmd_ParseLine(const char *text);
void Cmd_ParseLineNoQuotes(const char *text);

void Cmd_AddCommand(const char *name, commandHandler_t handler);
void Cmd_DeleteCommand(const char *name);
void Cmd_ForEachCommandName(void (*callback)(const char *name));
void Cmd_RunCommandLine(const char *text);
void Cmd_RegisterBuiltins(void);
