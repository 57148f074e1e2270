// The chat data files: chat lines and their encoding, synonym contexts,
// random strings, match templates, reply-chat keys and their warnings,
// initial chats, and the integrity check of chat lines.
#include <gtest/gtest.h>

#include <string.h>

#include "bl_rig.h"
#include "botlib/bl_chat.h"
#include "botlib/bl_log.h"

class ChatFileTest : public BotLibTest {
protected:
    // Reads one chat line from the text: the result and the line.
    int ReadLine(const std::string &text, std::string *line)
    {
        PrecompSource *source = PC_OpenSourceMemory(text.c_str(), (int)text.size(), "l.c");
        char out[MAX_MESSAGE_SIZE];
        int ok = BotReadChatLine(source, out);
        PC_CloseSource(source);
        *line = ok ? out : "";
        return ok;
    }
};

TEST_F(ChatFileTest, ChatLinesEncodeVariablesAndRandomStrings)
{
    std::string line;
    ASSERT_EQ(ReadLine("\"hi \", 2, \", \", greet;", &line), 1);
    EXPECT_EQ(line, "hi \x01v2\x01, \x01rgreet\x01");
    ASSERT_EQ(ReadLine("\"" + std::string(255, 'a') + "\";", &line), 1);
    EXPECT_EQ(line.size(), 255u);
    struct Case {
        std::string text;
        const char *prints;
    } cases[] = {
        {"\"" + std::string(256, 'a') + "\";", "3 file l.c, line 1: chat message too long\n\n"},
        {"\"" + std::string(250, 'a') + "\", 1;", "3 file l.c, line 1: chat message too long\n\n"},
        {"\"" + std::string(252, 'a') + "\", 1;", "3 file l.c, line 1: chat message too long\n\n"},
        {"\"a\", 2.5;", "3 file l.c, line 1: unknown message component 2.5\n\n"},
        {"\"a\", +;", "3 file l.c, line 1: unknown message component +\n\n"},
        {"\"a\" 1;", "3 file l.c, line 1: expected ,, found 1\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ReadLine(c.text, &line), 0) << c.text;
        EXPECT_EQ(TakePrints(), c.prints) << c.text;
    }
    ASSERT_EQ(ReadLine("\"" + std::string(249, 'a') + "\", 1;", &line), 1);   // room for the reference
}

TEST_F(ChatFileTest, SynonymContextsNestAndClearTheirBits)
{
    WriteScript("botfiles/syn.c",
                "1 { [(\"hello\", 1), (\"hi\", 2)] 2 { [(\"bye\", 1), (\"ciao\", 1)] } [(\"a\", 1), (\"b\", 1)] }\n"
                "5 { 3 { } [(\"x\", 1), (\"y\", 1)] }\n"
                "\"skipped\" skipped\n"
                "[(\"loose\", 1), (\"set\", 1)]\n");
    SynonymSet *sets = BotReadSynonymFile("syn.c");
    ASSERT_NE(sets, nullptr);
    EXPECT_EQ(TakePrints(), "1 loaded syn.c\n");
    int contexts[5], i = 0;
    for (SynonymSet *s = sets; s && i < 5; s = s->next)
        contexts[i++] = s->context;
    ASSERT_EQ(i, 5);
    EXPECT_EQ(contexts[0], 1);
    EXPECT_EQ(contexts[1], 3);
    EXPECT_EQ(contexts[2], 1);
    EXPECT_EQ(contexts[3], 4);   // 5 with 3's bits cleared: 1 went too
    EXPECT_EQ(contexts[4], 0);
    EXPECT_STREQ(sets->entries->text, "hello");
    EXPECT_STREQ(sets->entries->next->text, "hi");
    EXPECT_EQ(sets->totalweight, 3);

    std::string deep, close;
    for (int n = 0; n < 31; n++) {
        deep += "1 { ";
        close += "} ";
    }
    WriteScript("botfiles/deep.c", deep + close);
    EXPECT_EQ(BotReadSynonymFile("deep.c"), nullptr);   // loads, holds no set
    EXPECT_EQ(TakePrints(), "1 loaded deep.c\n");
    struct Case {
        std::string text;
        const char *prints;
    } cases[] = {
        {deep + "1 { " + close + "}", "3 file bad.c, line 1: more than 32 context levels\n"},
        {"1 { } }", "3 file bad.c, line 1: too many }\n"},
        {"1 { [(\"one\", 1)] }", "3 file bad.c, line 1: synonym must have at least two entries\n\n"},
        {"1 { [(\"\", 1), (\"b\", 1)] }", "3 file bad.c, line 1: empty string\n"},
        {"1 { ; }", "3 file bad.c, line 1: unexpected ;\n"},
        {"1 { [(\"a\", 1), (\"b\", 1)]", "3 file bad.c, line 1: missing }\n"},
    };
    for (const Case &c : cases) {
        WriteScript("botfiles/bad.c", c.text);
        EXPECT_EQ(BotReadSynonymFile("bad.c"), nullptr) << c.text;
        EXPECT_EQ(TakePrints(), c.prints) << c.text;
    }
    EXPECT_EQ(BotReadSynonymFile("none.c"), nullptr);
    EXPECT_EQ(TakePrints(), "3 counldn't load none.c\n");
}

TEST_F(ChatFileTest, RandomStringsAndTheirPick)
{
    WriteScript("botfiles/rnd.c", "greet = { \"hello\"; \"hey\"; \"howdy\"; }\nempty = { }\nself = { self; }\n");
    chatRandomStrings = BotReadRandomFile("rnd.c");
    ASSERT_NE(chatRandomStrings, nullptr);
    EXPECT_EQ(TakePrints(), "1 loaded rnd.c\n");
    EXPECT_EQ(chatRandomStrings->count, 3);
    EXPECT_STREQ(chatRandomStrings->entries->text, "howdy");   // reverse file order
    int seen[3] = {};
    for (int i = 0; i < 200; i++) {
        const char *s = BotPickRandomString("greet");
        ASSERT_NE(s, nullptr);
        seen[!strcmp(s, "hello") ? 0 : !strcmp(s, "hey") ? 1 : 2]++;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
    EXPECT_EQ(BotPickRandomString("empty"), nullptr);
    EXPECT_EQ(BotPickRandomString("Greet"), nullptr);
    EXPECT_STREQ(BotPickRandomString("self"), "\x01rself\x01");
    chatRandomStrings = nullptr;

    WriteScript("botfiles/bad.c", "\"greet\" = { }");
    EXPECT_EQ(BotReadRandomFile("bad.c"), nullptr);
    EXPECT_EQ(TakePrints(), "3 file bad.c, line 1: unknown random \"greet\"\n");
}

TEST_F(ChatFileTest, MatchTemplatesAndTheirElements)
{
    WriteScript("botfiles/match.c",
                "#define MSG_HELLO 3\n"
                "4 { \"hello \", 0 = (MSG_HELLO, 1);\n"
                "    0, \" says \" | \" said \", 1 = (2, 0); }\n"
                "8 { 0, \"\" | \"!\", \"x\", 1 = (4, 4); }\n");
    MatchTemplate *t = BotReadMatchFile("match.c");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(TakePrints(), "1 loaded match.c\n");
    EXPECT_EQ(t->context, 4);
    EXPECT_EQ(t->type, 3);
    EXPECT_EQ(t->subtype, 1);
    ASSERT_NE(t->next, nullptr);
    EXPECT_STREQ(t->next->elements->next->alternatives->next->text, " said ");
    EXPECT_EQ(t->next->next->context, 8);
    BotFreeTemplates(t);

    struct Case {
        const char *text;
        const char *prints;
    } cases[] = {
        {"{ }", "3 file bad.c, line 1: expected integer, found {\n\n"},
        {"1 { 0, 1 = (1, 1); }", "3 file bad.c, line 1: not allowed to have adjacent variables\n\n"},
        {"1 { 0, \"\" | \"a\", 1 = (1, 1); }", "3 file bad.c, line 1: not allowed to have adjacent variables\n\n"},
        {"1 { 8 = (1, 1); }", "3 file bad.c, line 1: can't have more than 8 match variables\n\n"},
        {"1 { 1.5 = (1, 1); }", "3 file bad.c, line 1: invalid token 1.5\n\n"},
        {"1 { \"a\" = (1 1); }", "3 file bad.c, line 1: expected ,, found 1\n"},
    };
    for (const Case &c : cases) {
        WriteScript("botfiles/bad.c", c.text);
        EXPECT_EQ(BotReadMatchFile("bad.c"), nullptr) << c.text;
        EXPECT_EQ(TakePrints(), c.prints) << c.text;
    }
    // A string without an empty alternative separates two variables; the
    // end of the file inside a block ends the file.
    WriteScript("botfiles/ok.c", "1 { 0, \"a\", 1 = (1, 1);");
    MatchTemplate *ok = BotReadMatchFile("ok.c");
    EXPECT_NE(ok, nullptr);
    EXPECT_EQ(TakePrints(), "1 loaded ok.c\n");
    BotFreeTemplates(ok);
}

TEST_F(ChatFileTest, ReplyChatKeysAndWarnings)
{
    WriteScript("botfiles/rchat.c",
                "[\"hello\", name] = 5 { \"hi \", 0; \"hey\"; }\n"
                "[&\"thanks\", (\"nice\", 0)] = 2.5 { \"welcome\"; }\n"
                "[&\"yes\"] = 1 { \"ok\"; }\n"
                "[!\"ell\", \"hello\", (\"well \" | \"fine\", 0), <\"Ann\", \"Bob\">, female] = 3 { \"x\"; }\n");
    ReplyChat *chats = BotReadReplyChatFile("rchat.c");
    ASSERT_NE(chats, nullptr);
    // Keys are kept in the reverse of the file order, and warned about in
    // that order.
    EXPECT_EQ(TakePrints(),
              "2 file rchat.c, line 3: all keys have a & or ! prefix\n"
              "2 file rchat.c, line 4: the key ell with prefix ! is inside the match template string well \n"
              "2 file rchat.c, line 4: the key ell with prefix ! is inside the key hello\n"
              "2 file rchat.c, line 4: variables from the match template(s) could be invalid when outputting one of "
              "the chat messages\n"
              "1 loaded rchat.c\n");
    // Reverse file order throughout.
    ReplyChat *last = chats;
    EXPECT_EQ(last->priority, 3);
    const ReplyChatKey *k = last->keys;
    EXPECT_EQ(k->flags, KEY_FEMALE);
    k = k->next;
    EXPECT_EQ(k->flags, KEY_NAME_LIST);
    EXPECT_STREQ(k->text, "Ann\\Bob");
    k = k->next;
    EXPECT_EQ(k->flags, KEY_TEMPLATE);
    k = k->next;
    EXPECT_EQ(k->flags, KEY_WORD);
    k = k->next;
    EXPECT_EQ(k->flags, KEY_WORD | KEY_MUST_FAIL);
    ReplyChat *first = chats->next->next->next;
    EXPECT_EQ(first->priority, 5);
    EXPECT_EQ(first->numchatmessages, 2);
    EXPECT_STREQ(first->lines->text, "hey");
    EXPECT_EQ(first->lines->time, -40);
    EXPECT_EQ(first->keys->flags, KEY_BOT_NAME);
    BotFreeReplyChats(chats);

    // An "&" word that no template leaves room for.
    WriteScript("botfiles/room.c", "[&\"sorry\", (\"fine\"), \"a\"] = 1 { \"b\"; }");
    ReplyChat *room = BotReadReplyChatFile("room.c");
    EXPECT_EQ(TakePrints(), "2 file room.c, line 1: one of the match templates does not leave space for the key "
                            "sorry with the & prefix\n"
                            "1 loaded room.c\n");
    BotFreeReplyChats(room);
    WriteScript("botfiles/empty.c", "");
    EXPECT_EQ(BotReadReplyChatFile("empty.c"), nullptr);
    EXPECT_EQ(TakePrints(), "1 loaded empty.c\n1 no rchats\n");
    WriteScript("botfiles/bad.c", "(\"a\") = 1 { }");
    EXPECT_EQ(BotReadReplyChatFile("bad.c"), nullptr);
    EXPECT_EQ(TakePrints(), "3 file bad.c, line 1: expected [, found (\n");
}

TEST_F(ChatFileTest, InitialChatsOfOneName)
{
    WriteScript("botfiles/chat.c",
                "chat \"A\" { type \"t1\" { \"one\"; \"two\"; } }\n"
                "chat \"B\" { type \"t1\" { \"bee\"; } type \"nested\" { \"x\"; } }\n"
                "chat \"A\" { type \"" + std::string(40, 'n') + "\" { \"three\"; } }\n");
    InitialChat *chat = BotReadInitialChatFile("chat.c", "a");
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(TakePrints(), "1 loaded a from chat.c\n");
    // Types in reverse file order, both chats named A in one block.
    ASSERT_NE(chat->types, nullptr);
    EXPECT_EQ(std::string(chat->types->name), std::string(31, 'n'));
    ChatType *t1 = chat->types->next;
    ASSERT_NE(t1, nullptr);
    EXPECT_STREQ(t1->name, "t1");
    EXPECT_EQ(t1->count, 2);
    EXPECT_STREQ(t1->lines->text, "two");
    EXPECT_EQ(t1->next, nullptr);
    EXPECT_EQ(liveBlocks, 1);   // one block for all of it
    BotMemFree(chat);

    EXPECT_EQ(BotReadInitialChatFile("chat.c", "C"), nullptr);
    EXPECT_EQ(TakePrints(), "3 couldn't find chat C in chat.c\n");
    WriteScript("botfiles/bad.c", "chat \"A\" { kind \"x\" { } }");
    EXPECT_EQ(BotReadInitialChatFile("bad.c", "A"), nullptr);
    EXPECT_EQ(TakePrints(), "3 file bad.c, line 1: expected type found kind\n\n");
    WriteScript("botfiles/bad.c", "talk \"A\" { }");
    EXPECT_EQ(BotReadInitialChatFile("bad.c", "A"), nullptr);
    EXPECT_EQ(TakePrints(), "3 file bad.c, line 1: unknown definition talk\n\n");
}

TEST_F(ChatFileTest, DeveloperCheckLogsMissingRandomStringsOnce)
{
    WriteScript("botfiles/chat.c", "chat \"A\" { type \"t\" { \"x \", nosuch; nosuch, \"y\"; known; } }\n");
    WriteScript("botfiles/rnd.c", "known = { \"k\"; }\n");
    chatRandomStrings = BotReadRandomFile("rnd.c");
    LibVarAssign("log", "1");
    BotLogOpen((root + "/check.log").c_str());
    botlibglobals.developer = 1;
    InitialChat *chat = BotReadInitialChatFile("chat.c", "A");
    botlibglobals.developer = 0;
    ASSERT_NE(chat, nullptr);
    BotLogShutdown();
    EXPECT_EQ(Test_ReadFile(root + "/check.log"), "nosuch = {\"nosuch\"} //MISSING RANDOM\r\n");
    BotMemFree(chat);
    chatRandomStrings = nullptr;
    TakePrints();
}
