#include "bl_rig.h"

#include <stdarg.h>
#include <stdio.h>

std::vector<BotPrint> BotLibTest::prints;
int BotLibTest::liveBlocks;
BotLibExportTable *BotLibTest::lib;
std::vector<std::string> BotLibTest::commands;

namespace {

void RecordPrint(int type, const char *fmt, ...)
{
    char text[4096];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    BotLibTest::prints.push_back({type, text});
}

void RecordCommand(int client, const char *text)
{
    BotLibTest::commands.push_back(std::to_string(client) + " " + text);
}

void *CountedAlloc(int size)
{
    BotLibTest::liveBlocks++;
    return Z_TagMalloc(size, ZTAG_BOTLIB);
}

void CountedRelease(void *block)
{
    BotLibTest::liveBlocks--;
    Z_Free(block);
}

void *HunkBlock(int size)
{
    return Hunk_Alloc(size, HUNK_PREF_LOW);
}

}  // namespace

void BotLibTest::SetUp()
{
    FsTreeTest::SetUp();
    Start("", false, true);
    prints.clear();
    commands.clear();
    liveBlocks = 0;
    BotLibImportTable imports{};
    imports.print = RecordPrint;
    imports.clientcommand = RecordCommand;
    imports.alloc = CountedAlloc;
    imports.release = CountedRelease;
    imports.memavailable = Z_MainZoneFreeBytes;
    imports.hunkalloc = HunkBlock;
    imports.fileopen = FSH_FOpenFile;
    imports.fileread = FS_ReadStreamed;
    imports.filewrite = FS_Write;
    imports.fileclose = FS_CloseHandle;
    imports.fileseek = FS_Seek;
    lib = BotLibGetExportTable(BOTLIB_API_VERSION, &imports);
    ASSERT_NE(lib, nullptr);
    // The library's set-up needs a weapon and an item configuration.
    WriteScript("botfiles/weapons.c", "projectileinfo { name \"shot\" }\n"
                                      "weaponinfo { number 1 name \"Gun\" projectile \"shot\" }\n");
    WriteScript("botfiles/items.c", "iteminfo \"item_thing\" { name \"Thing\" modelindex 1 }\n");
}

void BotLibTest::TearDown()
{
    // A test that left the library set up shuts it down here, so that what
    // it holds is counted.
    if (botlibglobals.setup)
        lib->shutdown();
    LibVarDeleteAll();
    PC_DeleteAllGlobalDefines();
    EXPECT_EQ(liveBlocks, 0) << "heap blocks left behind";
    FsTreeTest::TearDown();
}

void BotLibTest::WriteScript(const std::string &path, const std::string &text)
{
    std::string full = base + "/basej3/" + path;
    Test_MakeDirs(full.substr(0, full.rfind('/')));
    Test_WriteFile(full, text);
}

std::string BotLibTest::TakePrints()
{
    std::string all;
    for (const BotPrint &p : prints)
        all += std::to_string(p.type) + " " + p.text;
    prints.clear();
    return all;
}

std::string Test_SourceTexts(PrecompSource *source, int *last)
{
    std::string all;
    ScriptToken token;
    int ok;
    while ((ok = PC_NextToken(source, &token)) != 0) {
        if (!all.empty())
            all += " ";
        all += token.text;
    }
    if (last)
        *last = ok;
    return all;
}
