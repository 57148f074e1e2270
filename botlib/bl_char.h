// Bot characters: 80 numbered characteristics (integers, floats, strings)
// per character, read per skill level from character files in "botfiles",
// completed from the default character, interpolated for in-between skills
// and cached by file and skill (unless "bot_reloadcharacters" is set).
// The meaning of each number is the game module's.
#pragma once

#include "botlib/bl_local.h"

enum {
    MAX_CHARACTERISTICS = 80,
    MAX_CHARACTERS = 64,        // handles 1..64
    CT_UNSET = 0,
    CT_INTEGER = 1,
    CT_FLOAT = 2,
    CT_STRING = 3,
};

#define DEFAULT_CHARACTER "bots/default_c.c"

struct BotCharacteristic {
    char type;          // CT_*
    union {
        int integer;
        float _float;
        char *string;   // own heap block
    } value;
};

struct BotCharacter {
    char filename[64];
    float skill;
    BotCharacteristic chars[MAX_CHARACTERISTICS];
};

int BotCharacterLoad(const char *file, float skill);
void BotCharacterFree(int handle);
float BotCharacteristicFloat(int handle, int index);
float BotCharacteristicBoundedFloat(int handle, int index, float min, float max);
int BotCharacteristicInt(int handle, int index);
int BotCharacteristicBoundedInt(int handle, int index, int min, int max);
void BotCharacteristicString(int handle, int index, char *buffer, int size);
void BotCharacterShutdown(void);

BotCharacter *BotCharacterLookup(int handle);
void BotCharacterDestroy(int handle);
int BotCharacteristicCheck(int handle, int index);
// The block of that skill number, or the first block for -1.
BotCharacter *BotReadCharacterFile(const char *file, int skill);
int BotFindCachedCharacter(const char *file, float skill);
int BotLoadCachedCharacter(const char *file, float skill, int reload);
int BotLoadCharacterSkill(const char *file, float skill);
void BotFillDefaultCharacteristics(BotCharacter *ch, const BotCharacter *defaults);
int BotInterpolateCharacters(int handle1, int handle2, float skill);
void BotDumpCharacter(const BotCharacter *ch);
