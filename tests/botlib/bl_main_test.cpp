// The entry point, the export table and the library slots: version check,
// every slot filled, the set-up guard, set-up order and defaults, the
// variable slots, entity-number checks and shutdown.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "bl_rig.h"

TEST_F(BotLibTest, EntryRefusesAnotherVersionAndFillsEverySlotOtherwise)
{
    // Every slot of the table the rig got is filled.
    void *const *slots = (void *const *)lib;
    int count = (int)(sizeof(BotLibExportTable) / sizeof(void *));
    for (int i = 0; i < count; i++)
        EXPECT_NE(slots[i], nullptr) << "export slot " << i;
    EXPECT_EQ(lib->initialize, BotLibInitialize);

    BotLibImportTable imports = botimport;
    EXPECT_EQ(BotLibGetExportTable(1, &imports), nullptr);
    EXPECT_EQ(TakePrints(), "3 Mismatched BOTLIB_API_VERSION: expected 2, got 1\n");
    for (int i = 0; i < count; i++)
        EXPECT_EQ(slots[i], nullptr) << "export slot " << i << " after a refusal";
    ASSERT_EQ(BotLibGetExportTable(BOTLIB_API_VERSION, &imports), lib);
}

TEST_F(BotLibTest, GuardedSlotsRefuseUntilSetUp)
{
    EXPECT_EQ(lib->shutdown(), 1);
    EXPECT_EQ(lib->startFrame(1.0f), 1);
    EXPECT_EQ(lib->loadMap("jx_rooms"), 1);
    EXPECT_EQ(lib->updateEntity(0, nullptr), 1);
    EXPECT_EQ(TakePrints(), "3 BotLibShutdown: bot library used before being setup\n"
                            "3 BotStartFrame: bot library used before being setup\n"
                            "3 BotLoadMap: bot library used before being setup\n"
                            "3 BotUpdateEntity: bot library used before being setup\n");
    // The variable and debug slots work at any time.
    EXPECT_EQ(lib->assignVar("anything", "5"), 0);
    char buffer[8];
    EXPECT_EQ(lib->readVar("anything", buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "5");
    EXPECT_EQ(lib->debugTest(1, "x", nullptr, nullptr), 0);
    EXPECT_EQ(TakePrints(), "");
}

TEST_F(BotLibTest, ReadVarCutsAndAlwaysTerminates)
{
    char buffer[6];
    memset(buffer, 'x', sizeof(buffer));
    lib->readVar("never_assigned", buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "");
    lib->assignVar("long", "abcdefghij");
    memset(buffer, 'x', sizeof(buffer));
    lib->readVar("long", buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "abcde");
    memset(buffer, 'x', sizeof(buffer));
    lib->readVar("long", buffer, 1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 'x');
}

TEST_F(BotLibTest, SetUpKeepsAssignedVariablesChecksEntitiesAndShutsDown)
{
    lib->assignVar("maxclients", "16");
    lib->assignVar("bot_developer", "1");
    ASSERT_EQ(lib->initialize(), 0);
    EXPECT_EQ(botlibglobals.setup, 1);
    EXPECT_EQ(botlibglobals.developer, 1);
    EXPECT_EQ(botlibglobals.maxclients, 16);      // assigned before set-up
    EXPECT_EQ(botlibglobals.maxentities, 1024);   // the default
    std::string log = TakePrints();
    EXPECT_EQ(log.find("1 ------- BotLib Initialization -------\n"), 0u) << log;
    EXPECT_EQ(log.find("Opened log"), std::string::npos) << "\"log\" is 0";

    // The top of the range is maxentities - 1.
    for (int bad : {1024, -1, 5000}) {
        EXPECT_EQ(lib->updateEntity(bad, nullptr), 2) << bad;
        EXPECT_EQ(TakePrints(), "3 BotUpdateEntity: invalid entity number " + std::to_string(bad) + ", [0, 1023]\n");
    }
    EXPECT_NE(lib->updateEntity(1023, nullptr), 2);
    EXPECT_EQ(TakePrints().find("invalid entity number"), std::string::npos);
    EXPECT_EQ(BotLibCheckClientNumber(16, "test"), 0);
    EXPECT_EQ(TakePrints(), "3 test: invalid client number 16, [0, 15]\n");
    EXPECT_EQ(BotLibCheckClientNumber(15, "test"), 1);

    EXPECT_EQ(lib->shutdown(), 0);
    EXPECT_EQ(botlibglobals.setup, 0);
    // The shutdown deleted every variable: the engine sets them again.
    char buffer[8];
    lib->readVar("maxclients", buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(lib->startFrame(0), 1);
}

TEST_F(BotLibTest, ShutdownNamesSourceHandlesLeftOpen)
{
    WriteScript("botfiles/left.c", "left open\n");
    ASSERT_EQ(lib->initialize(), 0);
    int handle = lib->openSourceHandle("botfiles/left.c");
    ASSERT_GT(handle, 0);
    TakePrints();
    EXPECT_EQ(lib->shutdown(), 0);
    EXPECT_NE(TakePrints().find("3 file botfiles/left.c still open in precompiler\n"), std::string::npos);
    // Reported, not closed.
    EXPECT_EQ(lib->closeSourceHandle(handle), 1);
}

TEST_F(BotLibTest, SetUpOpensTheLogInTheWorkingDirectory)
{
    char saved[1024];
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    ASSERT_EQ(chdir(root.c_str()), 0);
    lib->assignVar("log", "1");
    ASSERT_EQ(lib->initialize(), 0);
    std::string log = TakePrints();
    EXPECT_EQ(log.find("1 Opened log botlib.log\n1 ------- BotLib Initialization -------\n"), 0u) << log;
    EXPECT_EQ(lib->shutdown(), 0);
    EXPECT_NE(TakePrints().find("1 Closed log botlib.log\n"), std::string::npos);
    EXPECT_EQ(chdir(saved), 0);
    EXPECT_EQ(Test_ReadFile(root + "/botlib.log"), "");
}

TEST_F(BotLibTest, SetUpStopsAtTheFirstFailingPart)
{
    // Without a weapon configuration the weapon set-up gives 12 and the
    // library stays unusable.
    remove((base + "/basej3/botfiles/weapons.c").c_str());
    EXPECT_EQ(lib->initialize(), 12);
    EXPECT_EQ(botlibglobals.setup, 0);
    std::string log = TakePrints();
    EXPECT_NE(log.find("4 couldn't load the weapon config\n"), std::string::npos) << log;
    EXPECT_EQ(lib->startFrame(1.0f), 1);
    EXPECT_EQ(TakePrints(), "3 BotStartFrame: bot library used before being setup\n");
}
