// Console variables: named text values with float and integer readings,
// registered by code with a default and flag bits, gathered into the user,
// server and system info strings, and mirrored into game-module memory.
#pragma once

#include "common/j_shared.h"

enum {
    CVF_ARCHIVE = 1,
    CVF_USERINFO = 2,
    CVF_SERVERINFO = 4,
    CVF_SYSTEMINFO = 8,
    CVF_INIT = 16,
    CVF_LATCH = 32,
    CVF_ROM = 64,
    CVF_USER_CREATED = 128,
    CVF_TEMP = 256,
    CVF_CHEAT = 512,
    CVF_NORESTART = 1024,
    CVF_SERVER_CREATED = 2048,
};

enum { MAX_CVARS = 1024, MAX_CVAR_VALUE_STRING = 256 };

struct cvarEntry_t {
    char *name;
    char *value;
    char *defaultText;
    char *pendingText;      // latched value waiting for the next registration
    int flags;
    int changed;            // set by every change; whoever watches clears it
    int changeCount;
    float floatValue;
    int intValue;
    cvarEntry_t *next;      // all cvars, newest first
    cvarEntry_t *bucketNext;
};

// A game module's copy of a cvar in module memory (272 bytes, fixed offsets).
struct cvarMirror_t {
    int handle;
    int changeCount;
    float floatValue;
    int intValue;
    char text[MAX_CVAR_VALUE_STRING];
};
static_assert(sizeof(cvarMirror_t) == 272, "module ABI");

extern int cvarChangedFlags;

cvarEntry_t *Cvar_Get(const char *name, const char *defaultValue, int flags);
void Cvar_LinkMirror(cvarMirror_t *mirror, const char *name, const char *defaultValue, int flags);
void Cvar_Update(cvarMirror_t *mirror);
cvarEntry_t *Cvar_ApplyValue(const char *name, const char *value, int force);
void Cvar_SetForced(const char *name, const char *value);
void Cvar_SetChecked(const char *name, const char *value);
void Cvar_SetNumber(const char *name, float value);
void Cvar_RestoreDefault(const char *name);
void Cvar_RestoreDefaultForced(const char *name);
void Cvar_ResetCheats(void);
float Cvar_FloatValue(const char *name);
int Cvar_IntValue(const char *name);
const char *Cvar_StringValue(const char *name);
int Cvar_FlagsOf(const char *name);
void Cvar_CopyStringValue(const char *name, char *buffer, int bufsize);
cvarEntry_t *Cvar_Lookup(const char *name);
void Cvar_ForEachName(void (*callback)(const char *name));
int Cvar_HandleCommand(void);
void Cvar_WriteArchived(int fileHandle);
const char *Cvar_BuildInfo(int bits);
const char *Cvar_BuildBigInfo(int bits);
void Cvar_CopyInfo(int bits, char *buffer, int bufsize);
void Cvar_Setup(void);
