// Chat states: handles, the console-message queue over the shared heap,
// initial chats shared through the ichatdata table, sending and taking the
// pending message, names and genders.
#include <gtest/gtest.h>

#include <string.h>

#include "bl_rig.h"
#include "botlib/bl_ai.h"
#include "botlib/bl_chat.h"

namespace {

const char *kChats =
    "chat \"Ann\"\n"
    "{\n"
    "  type \"hello\" { \"hi there\"; \"good day\"; }\n"
    "  type \"bye\" { \"so long\"; }\n"
    "}\n"
    "chat \"Bob\" { type \"hello\" { \"yo\"; } }\n";

}  // namespace

class ChatStateTest : public BotLibTest {
protected:
    void SetUp() override
    {
        BotLibTest::SetUp();
        LibVarAssign("max_messages", "2");
        BotChatSetup();   // no data files: the chat AI runs without them
        TakePrints();
    }
    void TearDown() override
    {
        BotChatShutdown();
        BotLibTest::TearDown();
    }
};

TEST_F(ChatStateTest, HandlesRunFromOneTo64)
{
    for (int i = 1; i <= 64; i++)
        ASSERT_EQ(BotChatStateAlloc(), i);
    EXPECT_EQ(BotChatStateAlloc(), 0);
    BotChatStateFree(10);
    EXPECT_EQ(BotChatStateAlloc(), 10);
    for (int bad : {0, 65, -3}) {
        EXPECT_EQ(BotConsoleMessageCount(bad), 0);
        EXPECT_EQ(TakePrints(), "4 chat state handle " + std::to_string(bad) + " out of range\n");
    }
    BotChatStateFree(20);
    TakePrints();
    EXPECT_EQ(BotChatMessageLength(20), 0);
    EXPECT_EQ(TakePrints(), "4 invalid chat state 20\n");
    BotChatStateFree(20);
    EXPECT_EQ(TakePrints(), "4 invalid chat state 20\n");
}

TEST_F(ChatStateTest, ConsoleMessagesQueueOverTheSharedHeap)
{
    int a = BotChatStateAlloc(), b = BotChatStateAlloc();
    BotAddConsoleMessage(a, 7, "first");
    BotAddConsoleMessage(b, 9, std::string(300, 'x').c_str());
    BotAddConsoleMessage(a, 7, "third");   // the heap holds two
    EXPECT_EQ(TakePrints(), "3 empty console message heap\n");
    EXPECT_EQ(BotConsoleMessageCount(a), 1);

    BotQueuedMessage m;
    memset(&m, 0x55, sizeof(m));
    EXPECT_EQ(BotPeekConsoleMessage(b, &m), 1);
    EXPECT_EQ(m.type, 9);
    EXPECT_EQ(std::string(m.text), std::string(255, 'x'));
    EXPECT_EQ(m.prev, nullptr);
    EXPECT_EQ(m.next, nullptr);
    EXPECT_EQ(BotPeekConsoleMessage(b, &m), 1);   // still queued
    BotDeleteConsoleMessage(b, 99);                 // not queued: nothing
    EXPECT_EQ(BotConsoleMessageCount(b), 1);
    BotDeleteConsoleMessage(b, 1);
    EXPECT_EQ(BotConsoleMessageCount(b), 0);
    memset(&m, 0x55, sizeof(m));
    EXPECT_EQ(BotPeekConsoleMessage(b, &m), 0);
    EXPECT_EQ(m.handle, 0x55555555);               // left alone

    BotAddConsoleMessage(a, 8, "fits now");
    EXPECT_EQ(TakePrints(), "");
    EXPECT_EQ(BotConsoleMessageCount(a), 2);
    EXPECT_EQ(BotPeekConsoleMessage(a, &m), 1);
    EXPECT_STREQ(m.text, "first");
    BotDeleteConsoleMessage(a, 1);
    EXPECT_EQ(BotPeekConsoleMessage(a, &m), 2);
    EXPECT_STREQ(m.text, "fits now");
    // Freeing the state gives its records back.
    BotChatStateFree(a);
    BotAddConsoleMessage(b, 1, "one");
    BotAddConsoleMessage(b, 1, "two");
    EXPECT_EQ(TakePrints(), "");
}

TEST_F(ChatStateTest, MessageHandlesWrapAfter8192)
{
    int a = BotChatStateAlloc();
    BotQueuedMessage m;
    for (int i = 1; i <= 8193; i++) {
        BotAddConsoleMessage(a, 0, "m");
        int handle = BotPeekConsoleMessage(a, &m);
        ASSERT_EQ(handle, i <= 8192 ? i : 1);
        BotDeleteConsoleMessage(a, handle);
    }
}

TEST_F(ChatStateTest, ChatFilesAreSharedWhileNotReloading)
{
    WriteScript("botfiles/ann_t.c", kChats);
    int a = BotChatStateAlloc(), b = BotChatStateAlloc(), c = BotChatStateAlloc();
    EXPECT_EQ(BotChatStateLoadFile(a, "ann_t.c", "Ann"), 0);
    EXPECT_EQ(TakePrints(), "1 loaded Ann from ann_t.c\n");
    EXPECT_EQ(BotChatStateLoadFile(b, "ann_t.c", "Ann"), 0);
    EXPECT_EQ(TakePrints(), "");   // read once
    EXPECT_EQ(BotChatStateLookup(a)->chat, BotChatStateLookup(b)->chat);
    EXPECT_EQ(BotChatStateLoadFile(c, "ann_t.c", "ann"), 0);   // another entry
    EXPECT_EQ(TakePrints(), "1 loaded ann from ann_t.c\n");
    EXPECT_NE(BotChatStateLookup(c)->chat, BotChatStateLookup(a)->chat);
    EXPECT_EQ(BotInitialChatCount(a, "HELLO"), 2);
    EXPECT_EQ(BotInitialChatCount(a, "missing"), 0);
    BotChatStateFree(a);
    EXPECT_EQ(BotInitialChatCount(b, "bye"), 1);   // the shared chat stays

    EXPECT_EQ(BotChatStateLoadFile(b, "ann_t.c", "Carl"), 8);
    EXPECT_EQ(TakePrints(), "3 couldn't find chat Carl in ann_t.c\n4 couldn't load chat Carl from ann_t.c\n");
    EXPECT_EQ(BotChatStateLookup(b)->chat, nullptr);

    LibVarAssign("bot_reloadcharacters", "1");
    int before = liveBlocks;
    EXPECT_EQ(BotChatStateLoadFile(b, "ann_t.c", "Ann"), 0);
    EXPECT_EQ(TakePrints(), "1 loaded Ann from ann_t.c\n");
    EXPECT_EQ(liveBlocks, before + 1);   // a copy of its own
    BotChatStateFree(b);
    EXPECT_EQ(liveBlocks, before - 1);   // gone with the state
    LibVarAssign("bot_testichat", "1");
    EXPECT_EQ(BotInitialChatCount(c, "hello"), 2);
    EXPECT_EQ(TakePrints(), "1 hello has 2 chat lines\n1 -------------------\n");
}

TEST_F(ChatStateTest, TheIchatTableHolds64Chats)
{
    std::string text;
    for (int i = 0; i < 65; i++)
        text += "chat \"c" + std::to_string(i) + "\" { type \"t\" { \"x\"; } }\n";
    WriteScript("botfiles/many.c", text);
    int a = BotChatStateAlloc();
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(BotChatStateLoadFile(a, "many.c", ("c" + std::to_string(i)).c_str()), 0);
    TakePrints();
    EXPECT_EQ(BotChatStateLoadFile(a, "many.c", "c64"), 8);
    EXPECT_EQ(TakePrints(), "4 ichatdata table full; couldn't load chat c64 from many.c\n");
}

TEST_F(ChatStateTest, NamesGendersTildesAndTaking)
{
    int a = BotChatStateAlloc();
    BotChatStateSetName(a, std::string(40, 'n').c_str(), 3);
    EXPECT_EQ(std::string(BotChatStateLookup(a)->name), std::string(31, 'n'));
    EXPECT_EQ(BotChatStateLookup(a)->client, 3);
    for (int g : {1, 2, 0, 7, -1}) {
        BotChatStateSetGender(a, g);
        EXPECT_EQ(BotChatStateLookup(a)->gender, g == 1 || g == 2 ? g : 0) << g;
    }
    struct Case {
        const char *in, *out;
    } tildes[] = {{"a~~~b", "a~b"}, {"a~b", "ab"}, {"~~~~", "~~"}, {"plain", "plain"}, {"~", ""}};
    for (const Case &c : tildes) {
        char text[16];
        strcpy(text, c.in);
        BotStripTildes(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
    BotChatState *cs = BotChatStateLookup(a);
    strcpy(cs->pending, "x~~y");
    EXPECT_EQ(BotChatMessageLength(a), 4);
    char out[8] = "full";
    BotTakeChatMessage(a, out, 1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(BotChatMessageLength(a), 0);   // emptied all the same
    strcpy(cs->pending, "x~~y");
    BotTakeChatMessage(a, out, sizeof(out));
    EXPECT_STREQ(out, "x~y");
}

TEST_F(ChatStateTest, SendingUnderTestIchatPrintsTheMessageInstead)
{
    int a = BotChatStateAlloc();
    BotChatState *cs = BotChatStateLookup(a);
    LibVarAssign("bot_testichat", "1");
    strcpy(cs->pending, "a~b");
    BotSendChat(a, 3, 0);
    EXPECT_EQ(cs->pending[0], 0);
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(TakePrints(), "1 ab\n");
    BotSendChat(a, 3, 0);   // nothing pending: nothing at all
    EXPECT_EQ(TakePrints(), "");
}

TEST_F(ChatStateTest, SendingIssuesTheCommandForTheSendType)
{
    lib->assignVar("maxclients", "8");
    BotActionSetup();
    int a = BotChatStateAlloc();
    BotChatStateSetName(a, "Ann", 5);
    BotChatState *cs = BotChatStateLookup(a);
    struct Case {
        int type;
        const char *command;
    } cases[] = {{0, "say hi~there"}, {1, "say_team hi~there"}, {2, "tell 3 hi~there"}, {5, "say hi~there"}};
    for (const Case &c : cases) {
        strcpy(cs->pending, "hi~~there");
        BotSendChat(a, 3, c.type);
        EXPECT_EQ(cs->pending[0], 0);
        ASSERT_EQ(commands.size(), 1u) << c.type;
        EXPECT_EQ(commands[0], "5 " + std::string(c.command));
        commands.clear();
    }
    BotSendChat(a, 3, 0);   // nothing pending: nothing sent
    EXPECT_TRUE(commands.empty());
    BotActionShutdown();
}
