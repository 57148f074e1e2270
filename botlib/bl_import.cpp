// The library's copy of the engine services.  The library reaches the
// engine only through it; the copy is taken at the entry point, before
// anything else (even when the entry refuses the caller).
#include "botlib/bl_local.h"

#include <stdarg.h>
#include <stdio.h>

BotLibImportTable botimport;

void BotImport_Print(int type, const char *fmt, ...)
{
    if (!botimport.print)
        return;
    char text[MAX_TOKEN * 2];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    text[sizeof(text) - 1] = 0;
    botimport.print(type, "%s", text);
}
