// Library variables, one singly linked list, newest first.
#include "botlib/bl_libvar.h"

#include <string.h>

static LibVarRecord *libVarList;

float LibVarParseNumber(const char *text)
{
    // Single precision throughout, as the readers of these values compute.
    float value = 0;
    float scale = 1;
    int fraction = 0;
    if (!text)
        return 0;
    for (const char *p = text; *p; p++) {
        if (*p == '.' && !fraction) {
            fraction = 1;
            continue;
        }
        if (*p < '0' || *p > '9')
            return 0;
        int digit = *p - '0';
        if (!fraction) {
            value = value * 10 + (float)digit;
        } else {
            scale /= 10;
            value += (float)digit * scale;
        }
    }
    return value;
}

LibVarRecord *LibVarNew(const char *name)
{
    int length = (int)strlen(name);
    LibVarRecord *var = (LibVarRecord *)BotMemAllocCleared((int)sizeof(LibVarRecord) + length + 1);
    if (!var)
        return nullptr;
    var->name = (char *)(var + 1);
    memcpy(var->name, name, (size_t)length + 1);
    var->next = libVarList;
    libVarList = var;
    return var;
}

void LibVarDelete(LibVarRecord *var)
{
    if (var->text)
        BotMemFree(var->text);
    BotMemFree(var);
}

void LibVarDeleteAll(void)
{
    while (libVarList) {
        LibVarRecord *next = libVarList->next;
        LibVarDelete(libVarList);
        libVarList = next;
    }
}

LibVarRecord *LibVarFind(const char *name)
{
    if (!name)
        return nullptr;
    for (LibVarRecord *var = libVarList; var; var = var->next) {
        if (!Str_CompareNoCase(var->name, name))
            return var;
    }
    return nullptr;
}

const char *LibVarReadString(const char *name)
{
    LibVarRecord *var = LibVarFind(name);
    return var && var->text ? var->text : "";
}

float LibVarReadValue(const char *name)
{
    LibVarRecord *var = LibVarFind(name);
    return var ? var->value : 0;
}

// Replaces the record's text with a copy; the record keeps its old text
// when no memory is left for the new one.
static void LibVar_SetText(LibVarRecord *var, const char *text)
{
    if (!text)
        text = "";
    int length = (int)strlen(text);
    char *copy = (char *)BotMemAlloc(length + 1);
    if (!copy)
        return;
    memcpy(copy, text, (size_t)length + 1);
    if (var->text)
        BotMemFree(var->text);
    var->text = copy;
    var->value = LibVarParseNumber(copy);
    var->modified = 1;
}

LibVarRecord *LibVarRegister(const char *name, const char *fallback)
{
    LibVarRecord *var = LibVarFind(name);
    if (var)
        return var;
    var = LibVarNew(name);
    if (var)
        LibVar_SetText(var, fallback);
    return var;
}

const char *LibVarRegisterString(const char *name, const char *fallback)
{
    LibVarRecord *var = LibVarRegister(name, fallback);
    return var && var->text ? var->text : "";
}

float LibVarRegisterValue(const char *name, const char *fallback)
{
    LibVarRecord *var = LibVarRegister(name, fallback);
    return var ? var->value : 0;
}

void LibVarAssign(const char *name, const char *text)
{
    if (!name)
        return;
    LibVarRecord *var = LibVarFind(name);
    if (!var)
        var = LibVarNew(name);
    if (var)
        LibVar_SetText(var, text);
}

int LibVarIsModified(const char *name)
{
    LibVarRecord *var = LibVarFind(name);
    return var ? var->modified : 0;
}

void LibVarClearModified(const char *name)
{
    LibVarRecord *var = LibVarFind(name);
    if (var)
        var->modified = 0;
}
