// Library variables: the bot library's own named settings (independent of
// the engine's cvars).  The engine and the server game module assign them
// through the library slots; the library's readers register them with a
// default.  Names compare without regard to case; one record per name.
#pragma once

#include "botlib/bl_local.h"

struct LibVarRecord {
    char *name;           // stored right behind the record
    char *text;           // own block; null only between creation and the first assignment
    int modified;         // 1 after creation with a default or an assignment
    float value;          // LibVarParseNumber of text
    LibVarRecord *next;   // newest first
};

// Plain digits with at most one point; anything else (a sign, an exponent,
// a letter, a blank) reads 0.
float LibVarParseNumber(const char *text);
LibVarRecord *LibVarNew(const char *name);
void LibVarDelete(LibVarRecord *var);
void LibVarDeleteAll(void);
LibVarRecord *LibVarFind(const char *name);
// The text ("" when the variable does not exist) and the value (0).
const char *LibVarReadString(const char *name);
float LibVarReadValue(const char *name);
// The existing record unchanged, or a new one holding the default.
LibVarRecord *LibVarRegister(const char *name, const char *fallback);
const char *LibVarRegisterString(const char *name, const char *fallback);
float LibVarRegisterValue(const char *name, const char *fallback);
// Creates the variable when missing, stores a copy of the text.
void LibVarAssign(const char *name, const char *text);
int LibVarIsModified(const char *name);
void LibVarClearModified(const char *name);
