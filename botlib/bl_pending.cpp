// Placeholder bot library until the library lands (delete this file then):
// it keeps the engine services, which the precompiler serves the client's
// modules from, and refuses every version, so the server runs without bots.
#include "botlib/bl_local.h"

BotLibExportTable *BotLibGetExportTable(int, BotLibImportTable *import)
{
    if (import)
        botimport = *import;
    return nullptr;
}
