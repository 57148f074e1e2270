// The bot library tests' rig: a scratch data tree under a started file
// system, and engine services handed to the library through its entry point
// as the server hands them: prints are recorded with their print type and
// heap blocks are counted, so a test can see every message and every leak.
#pragma once

#include <string>
#include <vector>

#include "botlib/bl_libvar.h"
#include "botlib/bl_local.h"
#include "botlib/bl_main.h"
#include "support/fs_tree.h"

struct BotPrint {
    int type;
    std::string text;
};

class BotLibTest : public FsTreeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A file of the base game directory (found by the file system).
    void WriteScript(const std::string &path, const std::string &text);
    // The prints so far, one per line ("<type> <text>"), and forgets them.
    static std::string TakePrints();

public:
    // Filled by the engine services of the rig.
    static std::vector<BotPrint> prints;
    static int liveBlocks;   // heap blocks handed out and not yet released
    static BotLibExportTable *lib;   // what the entry point gave the rig
    static std::vector<std::string> commands;   // "<client> <text>" of clientcommand
};

// Reads every token of a source: their texts joined by single blanks.
std::string Test_SourceTexts(PrecompSource *source, int *last = nullptr);
