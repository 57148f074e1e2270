// Bot characters.
#include "botlib/bl_char.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_log.h"

#include <string.h>

static BotCharacter *botcharacters[MAX_CHARACTERS + 1];   // entry 0 unused

static char *Char_CopyString(const char *text)
{
    int length = (int)strlen(text);
    char *copy = (char *)BotMemAlloc(length + 1);
    if (copy)
        memcpy(copy, text, (size_t)length + 1);
    return copy;
}

static void Char_Free(BotCharacter *ch)
{
    if (!ch)
        return;
    for (int i = 0; i < MAX_CHARACTERISTICS; i++) {
        if (ch->chars[i].type == CT_STRING && ch->chars[i].value.string)
            BotMemFree(ch->chars[i].value.string);
    }
    BotMemFree(ch);
}

static int Char_FreeHandle(void)
{
    for (int h = 1; h <= MAX_CHARACTERS; h++) {
        if (!botcharacters[h])
            return h;
    }
    return 0;
}

BotCharacter *BotCharacterLookup(int handle)
{
    if (handle <= 0 || handle > MAX_CHARACTERS) {
        BotImport_Print(BOTPRINT_FATAL, "character handle %d out of range\n", handle);
        return nullptr;
    }
    if (!botcharacters[handle]) {
        BotImport_Print(BOTPRINT_FATAL, "invalid character %d\n", handle);
        return nullptr;
    }
    return botcharacters[handle];
}

void BotCharacterDestroy(int handle)
{
    if (!BotCharacterLookup(handle))
        return;
    Char_Free(botcharacters[handle]);
    botcharacters[handle] = nullptr;
}

void BotCharacterFree(int handle)
{
    if (!BotCharacterLookup(handle))
        return;
    // Cached characters are shared between bots: they stay until shutdown.
    if (!LibVarReadValue("bot_reloadcharacters"))
        return;
    BotCharacterDestroy(handle);
}

void BotCharacterShutdown(void)
{
    for (int h = 1; h <= MAX_CHARACTERS; h++) {
        if (botcharacters[h]) {
            Char_Free(botcharacters[h]);
            botcharacters[h] = nullptr;
        }
    }
}

void BotDumpCharacter(const BotCharacter *ch)
{
    BotLogPrint("%s", ch->filename);
    BotLogPrint("skill %d\n", (int)ch->skill);
    BotLogPrint("{\n");
    for (int i = 0; i < MAX_CHARACTERISTICS; i++) {
        switch (ch->chars[i].type) {
        case CT_INTEGER:
            BotLogPrint(" %4d %d\n", i, ch->chars[i].value.integer);
            break;
        case CT_FLOAT:
            BotLogPrint(" %4d %f\n", i, ch->chars[i].value._float);
            break;
        case CT_STRING:
            BotLogPrint(" %4d %s\n", i, ch->chars[i].value.string);
            break;
        }
    }
    BotLogPrint("}\n");
}

// ---------------------------------------------------------------------------
// Reading

// Skips a block whose opening brace was read.
static int Char_SkipBlock(PrecompSource *source)
{
    ScriptToken token;
    int depth = 1;
    while (depth > 0) {
        if (!PC_RequireToken(source, &token))
            return 0;
        if (!strcmp(token.text, "{"))
            depth++;
        else if (!strcmp(token.text, "}"))
            depth--;
    }
    return 1;
}

// The entries of the chosen block, up to its "}" (or the end of the file).
static int Char_ReadEntries(PrecompSource *source, BotCharacter *ch)
{
    ScriptToken token;
    while (PC_NextToken(source, &token)) {
        if (!strcmp(token.text, "}"))
            return 1;
        if (token.type != TOKEN_NUMBER || !(token.subtype & TOKEN_INTEGER)) {
            PC_ReportSourceError(source, "expected integer index, found %s\n", token.text);
            return 0;
        }
        int index = (int)token.intval;
        if (index < 0 || index >= MAX_CHARACTERISTICS) {
            PC_ReportSourceError(source, "characteristic index out of range [0, %d]\n", MAX_CHARACTERISTICS - 1);
            return 0;
        }
        BotCharacteristic *c = &ch->chars[index];
        if (c->type != CT_UNSET) {
            PC_ReportSourceError(source, "characteristic %d already initialized\n", index);
            return 0;
        }
        if (!PC_RequireToken(source, &token))
            return 0;
        if (token.type == TOKEN_NUMBER) {
            if (token.subtype & TOKEN_FLOAT) {
                c->type = CT_FLOAT;
                c->value._float = (float)token.floatval;
            } else {
                c->type = CT_INTEGER;
                c->value.integer = (int)token.intval;
            }
        } else if (token.type == TOKEN_STRING) {
            Script_StripQuotes(token.text);
            c->value.string = Char_CopyString(token.text);
            if (!c->value.string)
                return 0;
            c->type = CT_STRING;
        } else {
            PC_ReportSourceError(source, "expected integer, float or string, found %s\n", token.text);
            return 0;
        }
    }
    return 1;
}

BotCharacter *BotReadCharacterFile(const char *file, int skill)
{
    PC_SetScriptFolder("botfiles");
    PrecompSource *source = PC_OpenSourceFile(file);
    if (!source) {
        BotImport_Print(BOTPRINT_ERROR, "counldn't load %s\n", file);
        return nullptr;
    }
    BotCharacter *ch = (BotCharacter *)BotMemAllocCleared((int)sizeof(BotCharacter));
    if (!ch) {
        PC_CloseSource(source);
        return nullptr;
    }
    J_strncpyz(ch->filename, file, sizeof(ch->filename));
    ScriptToken token;
    while (PC_NextToken(source, &token)) {
        if (strcmp(token.text, "skill")) {
            PC_ReportSourceError(source, "unknown definition %s\n", token.text);
            break;
        }
        if (!PC_RequireType(source, TOKEN_NUMBER, 0, &token))
            break;
        float number = (float)token.floatval;
        if (!PC_RequireString(source, "{"))
            break;
        if (skill >= 0 && (int)number != skill) {
            if (!Char_SkipBlock(source))
                break;
            continue;
        }
        ch->skill = number;
        if (!Char_ReadEntries(source, ch))
            break;
        PC_CloseSource(source);
        return ch;
    }
    // An error, or the block was never found.
    PC_CloseSource(source);
    Char_Free(ch);
    return nullptr;
}

int BotFindCachedCharacter(const char *file, float skill)
{
    for (int h = 1; h <= MAX_CHARACTERS; h++) {
        BotCharacter *ch = botcharacters[h];
        if (!ch || strcmp(ch->filename, file))
            continue;
        if (skill < 0 || (ch->skill - skill < 0.01f && skill - ch->skill < 0.01f))
            return h;
    }
    return 0;
}

int BotLoadCachedCharacter(const char *file, float skill, int reload)
{
    int handle = Char_FreeHandle();
    if (!handle)
        return 0;
    int n = (int)(skill + 0.5f);
    int cached;
    BotCharacter *ch;
    // The file at the skill, the default at it, then any block of either.
    if (!reload && (cached = BotFindCachedCharacter(file, skill)) != 0) {
        BotImport_Print(BOTPRINT_MESSAGE, "loaded cached skill %f from %s\n", botcharacters[cached]->skill, file);
        return cached;
    }
    if ((ch = BotReadCharacterFile(file, n)) != nullptr) {
        botcharacters[handle] = ch;
        BotImport_Print(BOTPRINT_MESSAGE, "loaded skill %d from %s\n", n, file);
        return handle;
    }
    BotImport_Print(BOTPRINT_WARNING, "couldn't find skill %d in %s\n", n, file);
    if (!reload && (cached = BotFindCachedCharacter(DEFAULT_CHARACTER, skill)) != 0) {
        BotImport_Print(BOTPRINT_MESSAGE, "loaded cached default skill %d from %s\n", n, file);
        return cached;
    }
    if ((ch = BotReadCharacterFile(DEFAULT_CHARACTER, n)) != nullptr) {
        botcharacters[handle] = ch;
        BotImport_Print(BOTPRINT_MESSAGE, "loaded default skill %d from %s\n", n, file);
        return handle;
    }
    if (!reload && (cached = BotFindCachedCharacter(file, -1)) != 0) {
        BotImport_Print(BOTPRINT_MESSAGE, "loaded cached skill %f from %s\n", botcharacters[cached]->skill, file);
        return cached;
    }
    if ((ch = BotReadCharacterFile(file, -1)) != nullptr) {
        botcharacters[handle] = ch;
        BotImport_Print(BOTPRINT_MESSAGE, "loaded skill %f from %s\n", ch->skill, file);
        return handle;
    }
    if (!reload && (cached = BotFindCachedCharacter(DEFAULT_CHARACTER, -1)) != 0) {
        BotImport_Print(BOTPRINT_MESSAGE, "loaded cached default skill %f from %s\n", botcharacters[cached]->skill,
                        file);
        return cached;
    }
    if ((ch = BotReadCharacterFile(DEFAULT_CHARACTER, -1)) != nullptr) {
        botcharacters[handle] = ch;
        BotImport_Print(BOTPRINT_MESSAGE, "loaded default skill %f from %s\n", ch->skill, file);
        return handle;
    }
    BotImport_Print(BOTPRINT_WARNING, "couldn't load any skill from %s\n", file);
    return 0;
}

void BotFillDefaultCharacteristics(BotCharacter *ch, const BotCharacter *defaults)
{
    for (int i = 0; i < MAX_CHARACTERISTICS; i++) {
        if (ch->chars[i].type != CT_UNSET)
            continue;
        const BotCharacteristic &d = defaults->chars[i];
        if (d.type == CT_STRING) {
            ch->chars[i].value.string = Char_CopyString(d.value.string);
            if (ch->chars[i].value.string)
                ch->chars[i].type = CT_STRING;
        } else {
            ch->chars[i] = d;
        }
    }
}

int BotLoadCharacterSkill(const char *file, float skill)
{
    int defaults = BotLoadCachedCharacter(DEFAULT_CHARACTER, skill, 0);
    int handle = BotLoadCachedCharacter(file, skill, (int)LibVarReadValue("bot_reloadcharacters"));
    // The default file may have been the character's own fall-back: a
    // character filled from itself changes nothing.
    if (defaults && handle && defaults != handle)
        BotFillDefaultCharacteristics(botcharacters[handle], botcharacters[defaults]);
    return handle;
}

int BotInterpolateCharacters(int handle1, int handle2, float skill)
{
    BotCharacter *a = BotCharacterLookup(handle1);
    BotCharacter *b = BotCharacterLookup(handle2);
    if (!a || !b)
        return 0;
    int handle = Char_FreeHandle();
    if (!handle)
        return 0;
    BotCharacter *out = (BotCharacter *)BotMemAllocCleared((int)sizeof(BotCharacter));
    if (!out)
        return 0;
    botcharacters[handle] = out;
    out->skill = skill;
    J_strncpyz(out->filename, a->filename, sizeof(out->filename));
    // Equal skills would divide by zero: the lower level's floats are kept.
    float span = b->skill - a->skill;
    float scale = span != 0 ? (skill - a->skill) / span : 0;
    for (int i = 0; i < MAX_CHARACTERISTICS; i++) {
        const BotCharacteristic &ca = a->chars[i], &cb = b->chars[i];
        if (ca.type == CT_FLOAT && cb.type == CT_FLOAT) {
            out->chars[i].type = CT_FLOAT;
            out->chars[i].value._float = ca.value._float + (cb.value._float - ca.value._float) * scale;
        } else if (ca.type == CT_INTEGER) {
            out->chars[i] = ca;
        } else if (ca.type == CT_STRING) {
            out->chars[i].value.string = Char_CopyString(ca.value.string);
            if (out->chars[i].value.string)
                out->chars[i].type = CT_STRING;
        }
    }
    return handle;
}

int BotCharacterLoad(const char *file, float skill)
{
    if (skill < 1)
        skill = 1;
    else if (skill > 5)
        skill = 5;
    if (skill == 1 || skill == 4 || skill == 5)
        return BotLoadCharacterSkill(file, skill);
    int cached = BotFindCachedCharacter(file, skill);
    if (cached) {
        BotImport_Print(BOTPRINT_MESSAGE, "loaded cached skill %f from %s\n", botcharacters[cached]->skill, file);
        return cached;
    }
    int low, high;
    if (skill < 4) {
        low = BotLoadCharacterSkill(file, 1);
        if (!low)
            return 0;
        high = BotLoadCharacterSkill(file, 4);
    } else {
        low = BotLoadCharacterSkill(file, 4);
        if (!low)
            return 0;
        high = BotLoadCharacterSkill(file, 5);
    }
    if (!high)
        return low;
    int handle = BotInterpolateCharacters(low, high, skill);
    if (!handle)
        return 0;
    BotDumpCharacter(botcharacters[handle]);
    return handle;
}

// ---------------------------------------------------------------------------
// Reading characteristics

int BotCharacteristicCheck(int handle, int index)
{
    BotCharacter *ch = BotCharacterLookup(handle);
    if (!ch)
        return 0;
    if (index < 0 || index >= MAX_CHARACTERISTICS) {
        BotImport_Print(BOTPRINT_ERROR, "characteristic %d does not exist\n", index);
        return 0;
    }
    if (ch->chars[index].type == CT_UNSET) {
        BotImport_Print(BOTPRINT_ERROR, "characteristic %d is not initialized\n", index);
        return 0;
    }
    return 1;
}

float BotCharacteristicFloat(int handle, int index)
{
    if (!BotCharacteristicCheck(handle, index))
        return 0;
    const BotCharacteristic &c = botcharacters[handle]->chars[index];
    if (c.type == CT_INTEGER)
        return (float)c.value.integer;
    if (c.type == CT_FLOAT)
        return c.value._float;
    BotImport_Print(BOTPRINT_ERROR, "characteristic %d is not a float\n", index);
    return 0;
}

float BotCharacteristicBoundedFloat(int handle, int index, float min, float max)
{
    if (max < min) {
        BotImport_Print(BOTPRINT_ERROR, "cannot bound characteristic %d between %f and %f\n", index, min, max);
        return 0;
    }
    float value = BotCharacteristicFloat(handle, index);
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

int BotCharacteristicInt(int handle, int index)
{
    if (!BotCharacteristicCheck(handle, index))
        return 0;
    const BotCharacteristic &c = botcharacters[handle]->chars[index];
    if (c.type == CT_INTEGER)
        return c.value.integer;
    if (c.type == CT_FLOAT)
        return (int)c.value._float;
    BotImport_Print(BOTPRINT_ERROR, "characteristic %d is not a integer\n", index);
    return 0;
}

int BotCharacteristicBoundedInt(int handle, int index, int min, int max)
{
    if (max < min) {
        BotImport_Print(BOTPRINT_ERROR, "cannot bound characteristic %d between %d and %d\n", index, min, max);
        return 0;
    }
    int value = BotCharacteristicInt(handle, index);
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

void BotCharacteristicString(int handle, int index, char *buffer, int size)
{
    if (!BotCharacteristicCheck(handle, index))
        return;
    const BotCharacteristic &c = botcharacters[handle]->chars[index];
    if (c.type != CT_STRING) {
        BotImport_Print(BOTPRINT_ERROR, "characteristic %d is not a string\n", index);
        return;
    }
    if (!buffer || size < 1)
        return;
    strncpy(buffer, c.value.string, (size_t)size - 1);
    buffer[size - 1] = 0;
}
