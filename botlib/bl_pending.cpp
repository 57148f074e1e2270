// Placeholder bot library until the library lands (delete this file then):
// it refuses every version, so the server runs without bots.
#include "botlib/botlib.h"

BotLibExportTable *BotLibGetExportTable(int, BotLibImportTable *)
{
    return nullptr;
}
