// The library log: opened only while "log" is set, its messages, plain and
// stamped lines, closing.
#include <gtest/gtest.h>

#include "bl_rig.h"
#include "botlib/bl_log.h"

TEST_F(BotLibTest, LogStaysClosedWhileLogIsZero)
{
    std::string path = root + "/never.log";
    BotLogOpen(path.c_str());
    EXPECT_EQ(BotLogFile(), nullptr);
    BotLogPrint("nothing %d\n", 1);
    BotLogPrintStamped("nothing");
    BotLogClose();
    EXPECT_EQ(TakePrints(), "");
    EXPECT_STREQ(LibVarReadString("log"), "0");   // registered by the open
    EXPECT_EQ(Test_ReadFile(path), "<missing>");
}

TEST_F(BotLibTest, LogOpensWritesAndCloses)
{
    LibVarAssign("log", "1");
    BotLogOpen("");
    EXPECT_EQ(TakePrints(), "1 openlog <filename>\n");
    std::string path = root + "/bot.log";
    BotLogOpen(path.c_str());
    ASSERT_NE(BotLogFile(), nullptr);
    EXPECT_EQ(TakePrints(), "1 Opened log " + path + "\n");
    BotLogOpen((root + "/other.log").c_str());
    EXPECT_EQ(TakePrints(), "3 log file " + path + " is already opened\n");

    BotLogPrint("plain %s\n", "line");
    BotLogPrintStamped("first %d", 7);
    botlibglobals.time = 3725.5f;   // the fields are not reduced modulo 60
    BotLogPrintStamped("second");
    botlibglobals.time = 0;
    EXPECT_EQ(Test_ReadFile(path), "plain line\n"
                                   "0   00:00:00:00   first 7\r\n"
                                   "1   01:62:3725:50   second\r\n");
    BotLogShutdown();
    EXPECT_EQ(TakePrints(), "1 Closed log " + path + "\n");
    EXPECT_EQ(BotLogFile(), nullptr);
    BotLogShutdown();   // closed already: silent
    EXPECT_EQ(TakePrints(), "");

    BotLogOpen((root + "/no/such/dir/x.log").c_str());
    EXPECT_EQ(TakePrints(), "3 can't open the log file " + root + "/no/such/dir/x.log\n");
    EXPECT_EQ(BotLogFile(), nullptr);
}
