// Console variables: the record table, the hash, the one routine that
// changes values under the flag rules (Cvar_ApplyValue), module mirrors, the
// console fallback, info strings, archive writing and the cvar commands.
#include "common/common.h"

#include <math.h>
#include <stdlib.h>

enum {
    CVAR_HASH_SIZE = 256,
    // "seta " + name + " \"" + text + "\"\n" must stay a buffered line of at
    // most 1023 characters.
    ARCHIVE_LINE_LIMIT = 1015,
    SET_VALUE_LIMIT = MAX_STRING_TOKENS - 2,
};

// ---------------------------------------------------------------------------
// State

// Records are handed out in order and never moved or reused, so the pointers
// that other subsystems keep stay valid for the whole run.
static cvarEntry_t cvarTable[MAX_CVARS];
static int cvarSlotsUsed;
static cvarEntry_t *cvarList;                     // newest first
static cvarEntry_t *cvarHash[CVAR_HASH_SIZE];
static cvarEntry_t *svCheats;

// Removed (user-created, cvar_restart) records point here, so that a stale
// pointer somewhere reads an empty cvar instead of freed memory.
static char removedText[1];

static char infoBuffer[MAX_INFO_CHARS];
static char bigInfoBuffer[BIG_INFO_STRING];

int cvarChangedFlags;

static const char *Cvar_ValidName(const char *name);
static void Cvar_ReadNumbers(cvarEntry_t *var);
static void Cvar_Unlink(cvarEntry_t **listLink, cvarEntry_t *var);
static int Cvar_NameWritable(const char *name);
static void Cvar_SetWithFlag(const char *command, int flag);
static void Cvar_Toggle_f(void);
static void Cvar_Set_f(void);
static void Cvar_SetU_f(void);
static void Cvar_SetS_f(void);
static void Cvar_SetA_f(void);
static void Cvar_Reset_f(void);
static void Cvar_List_f(void);
static void Cvar_Restart_f(void);

// ---------------------------------------------------------------------------
// Names and lookup

int Cvar_HashName(const char *name)
{
    int hash = 0;
    for (int i = 0; name[i]; i++) {
        signed char c = (signed char)name[i];
        if (c >= 'A' && c <= 'Z')
            c = (signed char)(c + ('a' - 'A'));
        hash += c * (i + 119);
    }
    return hash & (CVAR_HASH_SIZE - 1);
}

// A name with a backslash, a double quote or a ';' would break info strings
// and command lines; an empty name could never be looked up again.
static const char *Cvar_ValidName(const char *name)
{
    if (!name[0] || strchr(name, '\\') || strchr(name, '"') || strchr(name, ';')) {
        Com_PrintToConsole("invalid cvar name string: %s\n", name);
        return "BADNAME";
    }
    return name;
}

cvarEntry_t *Cvar_Lookup(const char *name)
{
    if (!name || !name[0])
        return nullptr;
    for (cvarEntry_t *var = cvarHash[Cvar_HashName(name)]; var; var = var->bucketNext) {
        if (!Str_CompareNoCase(var->name, name))
            return var;
    }
    return nullptr;
}

float Cvar_FloatValue(const char *name)
{
    cvarEntry_t *var = Cvar_Lookup(name);
    return var ? var->floatValue : 0.0f;
}

int Cvar_IntValue(const char *name)
{
    cvarEntry_t *var = Cvar_Lookup(name);
    return var ? var->intValue : 0;
}

const char *Cvar_StringValue(const char *name)
{
    cvarEntry_t *var = Cvar_Lookup(name);
    return var ? var->value : "";
}

int Cvar_FlagsOf(const char *name)
{
    cvarEntry_t *var = Cvar_Lookup(name);
    return var ? var->flags : -1;
}

void Cvar_CopyStringValue(const char *name, char *buffer, int bufsize)
{
    J_strncpyz(buffer, Cvar_StringValue(name), bufsize);
}

void Cvar_ForEachName(void (*callback)(const char *name))
{
    if (!callback)
        return;
    for (cvarEntry_t *var = cvarList; var; var = var->next)
        callback(var->name);
}

static void Cvar_ReadNumbers(cvarEntry_t *var)
{
    var->floatValue = (float)atof(var->value);
    var->intValue = atoi(var->value);
}

// ---------------------------------------------------------------------------
// Registration

cvarEntry_t *Cvar_Get(const char *name, const char *defaultValue, int flags)
{
    if (!name || !defaultValue)
        Com_RaiseError(ERRLVL_FATAL, "Cvar_Get: NULL parameter");
    name = Cvar_ValidName(name);

    cvarEntry_t *var = Cvar_Lookup(name);
    if (var) {
        // Code registering a cvar that a set created: the user's value
        // stays, the code's default and flags take over.
        if ((var->flags & CVF_USER_CREATED) && !(flags & CVF_USER_CREATED) && defaultValue[0]) {
            var->flags &= ~CVF_USER_CREATED;
            Z_Free(var->defaultText);
            var->defaultText = Z_StrDup(defaultValue);
            cvarChangedFlags |= flags;
        }
        var->flags |= flags;

        if (!var->defaultText[0]) {
            Z_Free(var->defaultText);
            var->defaultText = Z_StrDup(defaultValue);
        } else if (defaultValue[0] && strcmp(var->defaultText, defaultValue)) {
            Com_DevPrint("Warning: cvar \"%s\" given initial values: \"%s\" and \"%s\"\n",
                         var->name, var->defaultText, defaultValue);
        }

        // A latched change waited for exactly this moment.
        if (var->pendingText) {
            char *pending = var->pendingText;
            var->pendingText = nullptr;
            Cvar_ApplyValue(var->name, pending, 1);
            Z_Free(pending);
        }
        return var;
    }

    if (cvarSlotsUsed >= MAX_CVARS)
        Com_RaiseError(ERRLVL_FATAL, "MAX_CVARS");

    var = &cvarTable[cvarSlotsUsed++];
    var->name = Z_StrDup(name);
    var->value = Z_StrDup(defaultValue);
    var->defaultText = Z_StrDup(defaultValue);
    var->pendingText = nullptr;
    var->flags = flags;
    var->changed = 1;
    var->changeCount = 1;
    Cvar_ReadNumbers(var);

    var->next = cvarList;
    cvarList = var;
    int bucket = Cvar_HashName(var->name);
    var->bucketNext = cvarHash[bucket];
    cvarHash[bucket] = var;
    return var;
}

// ---------------------------------------------------------------------------
// Setting

cvarEntry_t *Cvar_ApplyValue(const char *name, const char *value, int force)
{
    if (!name)
        return nullptr;
    name = Cvar_ValidName(name);

    cvarEntry_t *var = Cvar_Lookup(name);
    if (!var) {
        if (!value)
            return nullptr;
        return Cvar_Get(name, value, force ? 0 : CVF_USER_CREATED);
    }

    if (!value)
        value = var->defaultText;

    const char *compare =
        ((var->flags & CVF_LATCH) && var->pendingText) ? var->pendingText : var->value;
    if (!strcmp(value, compare))
        return var;

    // Marked even when the rules below refuse the change.
    cvarChangedFlags |= var->flags;

    // The new text, once copied; taken before anything is freed, since the
    // value may be one of the record's own texts.
    char *text = nullptr;

    if (force) {
        if (var->pendingText) {
            text = Z_StrDup(value);
            value = text;
            Z_Free(var->pendingText);
            var->pendingText = nullptr;
        }
    } else {
        if (var->flags & CVF_ROM) {
            Com_PrintToConsole("%s is read only.\n", name);
            return var;
        }
        if (var->flags & CVF_INIT) {
            Com_PrintToConsole("%s is write protected.\n", name);
            return var;
        }
        if (var->flags & CVF_LATCH) {
            if (var->pendingText && !strcmp(value, var->pendingText))
                return var;
            char *pending = Z_StrDup(value);
            if (var->pendingText)
                Z_Free(var->pendingText);
            var->pendingText = pending;
            Com_PrintToConsole("%s will be changed upon restarting.\n", name);
            var->changeCount++;
            var->changed = 1;
            return var;
        }
        if ((var->flags & CVF_CHEAT) && svCheats && !svCheats->intValue) {
            Com_PrintToConsole("%s is cheat protected.\n", name);
            return var;
        }
    }

    if (!strcmp(value, var->value)) {
        if (text)
            Z_Free(text);
        return var;
    }

    if (!text)
        text = Z_StrDup(value);
    Z_Free(var->value);
    var->value = text;
    var->changeCount++;
    var->changed = 1;
    Cvar_ReadNumbers(var);
    return var;
}

void Cvar_SetForced(const char *name, const char *value)
{
    Cvar_ApplyValue(name, value, 1);
}

void Cvar_SetChecked(const char *name, const char *value)
{
    Cvar_ApplyValue(name, value, 0);
}

void Cvar_SetNumber(const char *name, float value)
{
    char text[128];
    // Only values inside the int range can be compared with their
    // truncation; the cast is undefined outside it.
    if (fabsf(value) < 2147483648.0f && value == (float)(int)value)
        Com_sprintf(text, sizeof(text), "%i", (int)value);
    else
        Com_sprintf(text, sizeof(text), "%f", value);
    Cvar_ApplyValue(name, text, 1);
}

void Cvar_RestoreDefault(const char *name)
{
    Cvar_ApplyValue(name, nullptr, 0);
}

void Cvar_RestoreDefaultForced(const char *name)
{
    Cvar_ApplyValue(name, nullptr, 1);
}

void Cvar_ResetCheats(void)
{
    for (cvarEntry_t *var = cvarList; var; var = var->next) {
        if (!(var->flags & CVF_CHEAT))
            continue;
        if (var->pendingText) {
            Z_Free(var->pendingText);
            var->pendingText = nullptr;
        }
        if (strcmp(var->value, var->defaultText))
            Cvar_ApplyValue(var->name, var->defaultText, 1);
    }
}

// ---------------------------------------------------------------------------
// Module mirrors

void Cvar_LinkMirror(cvarMirror_t *mirror, const char *name, const char *defaultValue, int flags)
{
    cvarEntry_t *var = Cvar_Get(name, defaultValue, flags);
    if (!mirror)
        return;
    mirror->handle = (int)(var - cvarTable);
    mirror->changeCount = -1;
    Cvar_Update(mirror);
}

void Cvar_Update(cvarMirror_t *mirror)
{
    if (!mirror)
        return;
    // The handle comes from module memory: check both ends.
    if (mirror->handle < 0 || mirror->handle >= cvarSlotsUsed)
        Com_RaiseError(ERRLVL_DROP, "Cvar_Update: handle out of range");

    cvarEntry_t *var = &cvarTable[mirror->handle];
    if (var->changeCount == mirror->changeCount || !var->value || !var->name[0])
        return;

    mirror->changeCount = var->changeCount;
    int length = (int)strlen(var->value);
    if (length + 1 > MAX_CVAR_VALUE_STRING)
        Com_RaiseError(ERRLVL_DROP, "Cvar_Update: src %s length %d exceeds MAX_CVAR_VALUE_STRING",
                       var->value, length);
    J_strncpyz(mirror->text, var->value, MAX_CVAR_VALUE_STRING);
    mirror->floatValue = var->floatValue;
    mirror->intValue = var->intValue;
}

// ---------------------------------------------------------------------------
// Console fallback

int Cvar_HandleCommand(void)
{
    cvarEntry_t *var = Cvar_Lookup(Cmd_ArgAt(0));
    if (!var)
        return 0;

    if (Cmd_ArgCount() == 1) {
        char shownValue[64];
        char shownDefault[64];
        Com_ShortenForDisplay(shownValue, var->value);
        Com_ShortenForDisplay(shownDefault, var->defaultText);
        Com_PrintToConsole("\"%s\" is:\"%s^7\" default:\"%s^7\"\n", var->name, shownValue,
                           shownDefault);
        if (var->pendingText)
            Com_PrintToConsole("latched: \"%s\"\n", var->pendingText);
        return 1;
    }

    Cvar_ApplyValue(var->name, Cmd_ArgAt(1), 0);
    return 1;
}

// ---------------------------------------------------------------------------
// Archive writing

// A name comes back from "seta name ..." as one word only when it holds no
// blank, control character or quote and no comment mark.
static int Cvar_NameWritable(const char *name)
{
    if (!name[0])
        return 0;
    for (const char *p = name; *p; p++) {
        if ((unsigned char)*p <= ' ' || *p == '"')
            return 0;
        if (p[0] == '/' && (p[1] == '/' || p[1] == '*'))
            return 0;
    }
    return 1;
}

void Cvar_WriteArchived(int fileHandle)
{
    char text[ARCHIVE_LINE_LIMIT];

    for (cvarEntry_t *var = cvarList; var; var = var->next) {
        if (!(var->flags & CVF_ARCHIVE))
            continue;
        if (!Cvar_NameWritable(var->name)) {
            Com_PrintToConsole("^3WARNING: name of variable \"%s\" cannot be written to file\n",
                               var->name);
            continue;
        }

        const char *source = var->pendingText ? var->pendingText : var->value;
        int nameLength = (int)strlen(var->name);
        // A quote would end the quoted value early and a line break would
        // end the line: either lets the rest run as commands when the file
        // is executed.  Such characters are left out.
        int length = 0;
        int dropped = 0;
        for (const char *p = source; *p; p++) {
            if (*p == '"' || *p == '\n' || *p == '\r') {
                dropped = 1;
                continue;
            }
            if (nameLength + length + 1 >= ARCHIVE_LINE_LIMIT) {
                length = ARCHIVE_LINE_LIMIT;   // too long: flagged below
                break;
            }
            text[length++] = *p;
        }
        if (nameLength + length >= ARCHIVE_LINE_LIMIT) {
            Com_PrintToConsole("^3WARNING: value of variable \"%s\" too long to write to file\n",
                               var->name);
            continue;
        }
        text[length] = 0;
        if (dropped)
            Com_PrintToConsole(
                "^3WARNING: value of variable \"%s\" written without its quotes and line breaks\n",
                var->name);
        FS_PrintToFile(fileHandle, "seta %s \"%s\"\n", var->name, text);
    }
}

// ---------------------------------------------------------------------------
// Info strings

// Every cvar with one of `bits` set, through the setter of the buffer's size.
static const char *Cvar_FillInfo(char *buffer, int bits, void (*set)(char *, const char *, const char *))
{
    buffer[0] = 0;
    for (cvarEntry_t *var = cvarList; var; var = var->next) {
        if (var->flags & bits)
            set(buffer, var->name, var->value);
    }
    return buffer;
}

const char *Cvar_BuildInfo(int bits)
{
    return Cvar_FillInfo(infoBuffer, bits, Info_SetValueForKey);
}

const char *Cvar_BuildBigInfo(int bits)
{
    return Cvar_FillInfo(bigInfoBuffer, bits, Info_SetKeyInBigString);
}

void Cvar_CopyInfo(int bits, char *buffer, int bufsize)
{
    J_strncpyz(buffer, Cvar_BuildInfo(bits), bufsize);
}

// ---------------------------------------------------------------------------
// Commands

static void Cvar_Toggle_f(void)
{
    if (Cmd_ArgCount() != 2) {
        Com_PrintToConsole("usage: toggle <variable>\n");
        return;
    }
    char text[16];
    Com_sprintf(text, sizeof(text), "%i", !Cvar_IntValue(Cmd_ArgAt(1)));
    Cvar_SetChecked(Cmd_ArgAt(1), text);
}

static void Cvar_Set_f(void)
{
    int count = Cmd_ArgCount();
    if (count < 3) {
        Com_PrintToConsole("usage: set <variable> <value>\n");
        return;
    }

    // Each word counts with its blank; a word that would reach the limit is
    // left out with all that follow.
    char combined[MAX_STRING_TOKENS];
    int counted = 0;
    int used = 0;
    combined[0] = 0;
    for (int i = 2; i < count; i++) {
        const char *word = Cmd_ArgAt(i);
        int length = (int)strlen(word) + 1;
        if (counted + length >= SET_VALUE_LIMIT)
            break;
        // The blank goes in only before a word that follows, so a cut
        // value never ends in a blank.
        if (i > 2)
            combined[used++] = ' ';
        memcpy(combined + used, word, length - 1);
        used += length - 1;
        combined[used] = 0;
        counted += length;
    }
    Cvar_SetChecked(Cmd_ArgAt(1), combined);
}

static void Cvar_SetWithFlag(const char *usage, int flag)
{
    if (Cmd_ArgCount() != 3) {
        Com_PrintToConsole("%s", usage);
        return;
    }
    Cvar_Set_f();
    cvarEntry_t *var = Cvar_Lookup(Cmd_ArgAt(1));
    if (!var || (var->flags & flag))
        return;
    var->flags |= flag;
    // A newly archived (or newly shared) cvar must reach the configuration
    // file (or the info string) even when its value did not change.
    cvarChangedFlags |= flag;
}

static void Cvar_SetU_f(void)
{
    Cvar_SetWithFlag("usage: setu <variable> <value>\n", CVF_USERINFO);
}

static void Cvar_SetS_f(void)
{
    Cvar_SetWithFlag("usage: sets <variable> <value>\n", CVF_SERVERINFO);
}

static void Cvar_SetA_f(void)
{
    Cvar_SetWithFlag("usage: seta <variable> <value>\n", CVF_ARCHIVE);
}

static void Cvar_Reset_f(void)
{
    if (Cmd_ArgCount() != 2) {
        Com_PrintToConsole("usage: reset <variable>\n");
        return;
    }
    Cvar_RestoreDefault(Cmd_ArgAt(1));
}

static void Cvar_List_f(void)
{
    const char *filter = Cmd_ArgCount() > 1 ? Cmd_ArgAt(1) : nullptr;
    int total = 0;
    for (cvarEntry_t *var = cvarList; var; var = var->next) {
        total++;
        if (filter && !Com_WildcardMatch(filter, var->name, 0))
            continue;
        char columns[8];
        columns[0] = (var->flags & CVF_SERVERINFO) ? 'S' : ' ';
        columns[1] = (var->flags & CVF_USERINFO) ? 'U' : ' ';
        columns[2] = (var->flags & CVF_ROM) ? 'R' : ' ';
        columns[3] = (var->flags & CVF_INIT) ? 'I' : ' ';
        columns[4] = (var->flags & CVF_ARCHIVE) ? 'A' : ' ';
        columns[5] = (var->flags & CVF_LATCH) ? 'L' : ' ';
        columns[6] = (var->flags & CVF_CHEAT) ? 'C' : ' ';
        columns[7] = 0;
        Com_PrintToConsole("%s %s \"%s\"\n", columns, var->name, var->value);
    }
    Com_PrintToConsole("\n%i total cvars\n", total);
    Com_PrintToConsole("%i cvar indexes\n", cvarSlotsUsed);
}

// Takes a record out of the list (through its link) and out of its chain.
static void Cvar_Unlink(cvarEntry_t **listLink, cvarEntry_t *var)
{
    *listLink = var->next;
    for (cvarEntry_t **chain = &cvarHash[Cvar_HashName(var->name)]; *chain;
         chain = &(*chain)->bucketNext) {
        if (*chain == var) {
            *chain = var->bucketNext;
            break;
        }
    }
    var->next = nullptr;
    var->bucketNext = nullptr;
}

static void Cvar_Restart_f(void)
{
    cvarEntry_t **link = &cvarList;
    while (*link) {
        cvarEntry_t *var = *link;
        if (var->flags & (CVF_ROM | CVF_INIT | CVF_NORESTART)) {
            link = &var->next;
            continue;
        }
        if (var->flags & CVF_USER_CREATED) {
            Cvar_Unlink(link, var);
            Z_Free(var->name);
            Z_Free(var->value);
            Z_Free(var->defaultText);
            if (var->pendingText)
                Z_Free(var->pendingText);
            // The slot is not reused; whoever still holds the record reads
            // an empty cvar.
            var->name = removedText;
            var->value = removedText;
            var->defaultText = removedText;
            var->pendingText = nullptr;
            var->flags = 0;
            var->floatValue = 0.0f;
            var->intValue = 0;
            continue;   // *link is now the next record
        }
        Cvar_ApplyValue(var->name, var->defaultText, 1);
        link = &var->next;
    }
}

void Cvar_Setup(void)
{
    svCheats = Cvar_Get("sv_cheats", "1", CVF_ROM | CVF_SYSTEMINFO);
    Cmd_AddCommand("toggle", Cvar_Toggle_f);
    Cmd_AddCommand("set", Cvar_Set_f);
    Cmd_AddCommand("setu", Cvar_SetU_f);
    Cmd_AddCommand("sets", Cvar_SetS_f);
    Cmd_AddCommand("seta", Cvar_SetA_f);
    Cmd_AddCommand("reset", Cvar_Reset_f);
    Cmd_AddCommand("cvarlist", Cvar_List_f);
    Cmd_AddCommand("cvar_restart", Cvar_Restart_f);
}
