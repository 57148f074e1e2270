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

// OR of the flags of every cvar changed since it was cleared; its
// CVF_ARCHIVE bit makes the frame rewrite the configuration file.
extern int cvarChangedFlags;

// Finds or creates (registers) a cvar; flags merge into an existing one, and
// a user-created cvar registered by code keeps its value but takes the code's
// default.  A waiting latched value is applied here.
cvarEntry_t *Cvar_Get(const char *name, const char *defaultValue, int flags);
void Cvar_LinkMirror(cvarMirror_t *mirror, const char *name, const char *defaultValue, int flags);
void Cvar_Update(cvarMirror_t *mirror);
// The one routine that changes cvars.  A null value means the default.
// Unforced, the flag rules apply in order: read only, write protected,
// latched (the value waits for the next registration), cheat protected.
// Forced sets ignore them and drop any latched value.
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
// Case-insensitive, through the 256-bucket hash.
cvarEntry_t *Cvar_Lookup(const char *name);
int Cvar_HashName(const char *name);
void Cvar_ForEachName(void (*callback)(const char *name));
// The console fallback: shows or sets the cvar named by argument 0; false
// when there is none.
int Cvar_HandleCommand(void);
// One "seta name \"value\"" line per archived cvar (its latched value when it
// has one).
void Cvar_WriteArchived(int fileHandle);
const char *Cvar_BuildInfo(int bits);
const char *Cvar_BuildBigInfo(int bits);
void Cvar_CopyInfo(int bits, char *buffer, int bufsize);
// Registers sv_cheats and the cvar commands.
void Cvar_Setup(void);
