// The library's own state and the guards every part of the library uses:
// the set-up flag, the client and entity counts, the developer flag.
#pragma once

#include "botlib/bl_local.h"

struct BotLibGlobals {
    int setup;          // 1 after a successful BotLibInitialize
    int maxclients;     // "maxclients"
    int maxentities;    // "maxentities"
    float time;         // seconds; zeroed at set-up, read by the stamped log
    int developer;      // "bot_developer" at set-up: extra diagnostics
};
extern BotLibGlobals botlibglobals;

// 1 when set up; else "%s: bot library used before being setup\n" (error).
int BotLibCheckSetup(const char *caller);
// 1 for 0 <= number < maxentities (maxclients); else a message and 0.
int BotLibCheckEntityNumber(int number, const char *caller);
int BotLibCheckClientNumber(int number, const char *caller);
// The library's random draws from the process's generator (never seeded
// here): a fraction in 0..1 and one in -1..1.
float BotRandomFraction(void);
float BotRandomSymmetric(void);
// The processor clock in whole milliseconds (work budgets per frame).
int BotLibClockMs(void);

// The library slots.
int BotLibInitialize(void);
int BotLibShutdown(void);
int BotLibAssignVar(const char *name, const char *value);
int BotLibReadVar(const char *name, char *buffer, int size);
int BotStartFrame(float time);
int BotLoadMap(const char *mapName);
int BotUpdateEntity(int entity, const BotEntityUpdate *update);
int BotLibDebugTest(int a, const char *b, float *c, float *d);

// Each writes one sub-table of the export table.
void BotLibFillAASTable(BotLibAASExports *t);
void BotLibFillActionTable(BotLibActionExports *t);
void BotLibFillAITable(BotLibAIExports *t);
