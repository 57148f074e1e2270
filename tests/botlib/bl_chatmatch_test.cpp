// Chat matching and composition: the word helpers, synonyms, template
// matching and variables, initial chats with their line times, reply chats
// with their keys and priorities, and the expansion of references.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include "bl_rig.h"
#include "botlib/bl_chat.h"

namespace {

std::string Squeezed(const char *text)
{
    char buffer[MAX_MESSAGE_SIZE];
    strcpy(buffer, text);
    BotSqueezeWhiteSpace(buffer);
    return buffer;
}

}  // namespace

class ChatMatchTest : public BotLibTest {
protected:
    int state = 0;

    // Loads the chat data of the given files (empty texts are left out)
    // and a state named Ann with the chat "Ann" of ann_t.c.
    void Load(const char *syn, const char *rnd, const char *match, const char *rchat, const char *chats)
    {
        WriteScript("botfiles/syn.c", syn);
        WriteScript("botfiles/rnd.c", rnd);
        WriteScript("botfiles/match.c", match);
        WriteScript("botfiles/rchat.c", rchat);
        WriteScript("botfiles/ann_t.c", chats);
        BotChatSetup();
        state = BotChatStateAlloc();
        BotChatStateSetName(state, "Ann", 2);
        BotChatStateLoadFile(state, "ann_t.c", "Ann");
        TakePrints();
    }
    std::string Pending() { return BotChatStateLookup(state)->pending; }
    void TearDown() override
    {
        BotChatShutdown();
        BotLibTest::TearDown();
    }
};

TEST(BotChatWords, SqueezeFindAndWholeWords)
{
    EXPECT_EQ(Squeezed("  hello   \t there  "), "hello there");
    EXPECT_EQ(Squeezed("wow!!now"), "wow now");        // '!' is a gap
    EXPECT_EQ(Squeezed("a,b , c"), "a,b , c");          // ',' is not
    EXPECT_EQ(Squeezed("\t\t"), "");

    EXPECT_EQ(BotFindSubstring("Hello World", "world", 0), 6);
    EXPECT_EQ(BotFindSubstring("Hello World", "world", 1), -1);
    EXPECT_EQ(BotFindSubstring("abc", "", 0), 0);
    EXPECT_EQ(BotFindSubstring("ab", "abc", 0), -1);
    EXPECT_EQ(BotFindSubstring(nullptr, "a", 0), -1);

    char text[MAX_MESSAGE_SIZE];
    strcpy(text, "say hello! now");
    EXPECT_EQ(BotFindWholeWord(text, "HELLO", 0), text + 4);
    strcpy(text, "sayhello now");
    EXPECT_EQ(BotFindWholeWord(text, "hello", 0), nullptr);
    strcpy(text, "one, two");
    EXPECT_EQ(BotFindWholeWord(text, "two", 0), nullptr);   // the try after the comma lands on the blank
    strcpy(text, "one two");
    EXPECT_EQ(BotFindWholeWord(text, "two", 0), text + 4);

    strcpy(text, "hi there hi again");
    BotReplaceWholeWord(text, "hi", "hello");
    EXPECT_STREQ(text, "hello there hello again");
    strcpy(text, "hi there, hi again");   // after a comma and a blank: not found
    BotReplaceWholeWord(text, "hi", "hello");
    EXPECT_STREQ(text, "hello there, hi again");
    strcpy(text, "a good day");
    BotReplaceWholeWord(text, "day", "good day");   // inside the replacement: left alone
    EXPECT_STREQ(text, "a good day");
    strcpy(text, "a day");
    BotReplaceWholeWord(text, "day", "good day");
    EXPECT_STREQ(text, "a good day");
    std::string full(250, 'x');
    strcpy(text, (full + " hi").c_str());
    BotReplaceWholeWord(text, "hi", "a long greeting");   // would not fit: left out
    EXPECT_EQ(std::string(text), full + " hi");
}

TEST_F(ChatMatchTest, SynonymsApplyByContext)
{
    Load("1 { [(\"hello\", 1), (\"hi\", 1), (\"hey\", 1)] }\n2 { [(\"bye\", 0), (\"ciao\", 0)] }\n", "", "", "", "");
    char text[MAX_MESSAGE_SIZE];
    strcpy(text, "hi and hey, ciao");
    BotApplySynonyms(text, 1);
    EXPECT_STREQ(text, "hello and hello, ciao");
    strcpy(text, "ciao");
    BotApplySynonyms(text, 4);   // no shared bit
    EXPECT_STREQ(text, "ciao");
    strcpy(text, "hey hello hi");
    BotApplyReplySynonyms(text, 1);
    EXPECT_STREQ(text, "hello hello hello");
    // Random synonyms: every other entry becomes the chosen one; a set of
    // total weight 0 is left alone.
    srand(3);
    strcpy(text, "hello hi hey ciao");
    BotPickRandomSynonyms(text, 3);
    std::string out = text;
    EXPECT_TRUE(out == "hello hello hello ciao" || out == "hi hi hi ciao" || out == "hey hey hey ciao") << out;
}

TEST_F(ChatMatchTest, TemplatesSplitTextsIntoVariables)
{
    Load("", "",
         "1 { \"hello\", 0 = (10, 1);\n"
         "    0, \" says \", 1 = (11, 2);\n"
         "    \"x\", 0, \"y\" | \"z\", 1 = (12, 3);\n"
         "    0, \"\" | \" please\" = (13, 4); }\n"
         "2 { \"only\" = (20, 0); }\n",
         "", "");
    BotMatchRecord m;
    ASSERT_EQ(BotFindTemplateMatch("hello bot\n", &m, 1), 1);
    EXPECT_EQ(m.type, 10);
    EXPECT_EQ(m.subtype, 1);
    EXPECT_STREQ(m.text, "hello bot");
    EXPECT_EQ(m.variables[0].offset, 5);
    EXPECT_EQ(m.variables[0].length, 4);
    char buffer[MAX_MESSAGE_SIZE];
    BotMatchVariable(&m, 0, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, " bot");
    BotMatchVariable(&m, 1, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "");   // unset

    ASSERT_EQ(BotFindTemplateMatch("Ann says good morning", &m, 1), 1);
    EXPECT_EQ(m.type, 11);
    BotMatchVariable(&m, 0, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "Ann");
    BotMatchVariable(&m, 1, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "good morning");
    BotMatchVariable(&m, 1, buffer, 3);
    EXPECT_STREQ(buffer, "go");
    BotMatchVariable(&m, 8, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(TakePrints(), "4 BotMatchVariable: variable out of range\n");

    // With a variable open the first alternative in order wins, even when
    // another occurs earlier.
    ASSERT_EQ(BotFindTemplateMatch("xAAzBByCC", &m, 1), 1);
    EXPECT_EQ(m.type, 12);
    BotMatchVariable(&m, 0, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "AAzBB");
    BotMatchVariable(&m, 1, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "CC");
    // An optional string: the variable takes the rest.
    ASSERT_EQ(BotFindTemplateMatch("give it please", &m, 1), 1);
    EXPECT_EQ(m.type, 13);
    BotMatchVariable(&m, 0, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "give it please");
    EXPECT_EQ(BotFindTemplateMatch("only", &m, 1), 1);   // context 1 matches "0, ..." first
    EXPECT_EQ(m.type, 13);
    EXPECT_EQ(BotFindTemplateMatch("only", &m, 2), 1);
    EXPECT_EQ(m.type, 20);
    EXPECT_EQ(BotFindTemplateMatch("nothing", &m, 2), 0);

    // A variable starting at offset 130 cannot be recorded.
    std::string longText = std::string(130, 'a') + " says late";
    ASSERT_EQ(BotFindTemplateMatch(longText.c_str(), &m, 1), 1);
    EXPECT_EQ(m.type, 11);
    EXPECT_EQ(m.variables[1].offset, -1);
    BotMatchVariable(&m, 1, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "");
}

TEST_F(ChatMatchTest, InitialChatsUseEveryLineBeforeRepeating)
{
    Load("", "name = { \"Ann\"; }\n", "", "",
         "chat \"Ann\" { type \"hello\" { \"hi \", 0, \"!\"; \"hey \", 1; } type \"me\" { \"I am \", name; } }\n");
    srand(5);
    std::string seen[3];
    for (std::string &s : seen) {
        BotComposeInitialChat(state, "hello", 0, "Bob", "Carl", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        s = Pending();
    }
    EXPECT_TRUE((seen[0] == "hi Bob!" && seen[1] == "hey Carl") || (seen[0] == "hey Carl" && seen[1] == "hi Bob!"))
        << seen[0] << " / " << seen[1];
    // None available: the line used longest ago; both were used at the
    // same library time here, so the first of them in list order.
    EXPECT_EQ(seen[2], "hey Carl");
    BotComposeInitialChat(state, "me", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Pending(), "I am Ann");
    BotChatStateLookup(state)->pending[0] = 0;
    BotComposeInitialChat(state, "missing", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Pending(), "");
    EXPECT_EQ(TakePrints(), "");
}

TEST_F(ChatMatchTest, RepliesPickTheBestCandidate)
{
    Load("", "", "",
         "[\"hello\"] = 5.5 { \"high\"; }\n"
         "[\"hello\"] = 5.2 { \"low\"; }\n"
         "[&(\"nomatch\"), \"hello\"] = 9 { \"rejected\"; }\n"
         "[!name, \"hello\"] = 8 { \"not for Ann\"; }\n"
         "[(0, \" likes \", 1), &female] = 1 { 0, \" likes \", 1, \" too\"; }\n"
         "[\"quiet\"] = 4 { }\n"
         "[\"test\"] = 1 { \"t one\"; \"t two\"; }\n",
         "");
    EXPECT_EQ(BotComposeReplyChat(state, "hello Ann", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr),
              1);
    // In list order (the reverse of the file) 5.2 comes first and the 5.5
    // after it still beats its truncated 5; 8 and 9 were rejected.
    EXPECT_EQ(Pending(), "high");
    EXPECT_EQ(BotComposeReplyChat(state, "hello there", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr),
              1);
    EXPECT_EQ(Pending(), "not for Ann");
    EXPECT_EQ(BotComposeReplyChat(state, "Bob likes tea", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr),
              0);   // not female
    BotChatStateSetGender(state, CHAT_GENDER_FEMALE);
    EXPECT_EQ(BotComposeReplyChat(state, "Bob likes tea", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr),
              1);
    EXPECT_EQ(Pending(), "Bob likes tea too");
    EXPECT_EQ(BotComposeReplyChat(state, "quiet", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr),
              0);   // no lines: never chosen
    LibVarAssign("bot_testrchat", "1");
    EXPECT_EQ(BotComposeReplyChat(state, "a test", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr),
              1);
    EXPECT_EQ(TakePrints(), "1 t two\n1 t one\n");   // every line, in list order
}

TEST_F(ChatMatchTest, ExpansionStopsOnBadReferencesAndEndlessLoops)
{
    Load("", "self = { self; }\nword = { \"w\"; }\n", "", "", "");
    BotChatState *cs = BotChatStateLookup(state);
    BotMatchRecord m;
    memset(&m, 0, sizeof(m));
    BotExpandChatText(cs, "\x01rself\x01", 0, &m, 0, 0);
    EXPECT_EQ(TakePrints(), "2 too many expansions in chat message\n2 \x01rself\x01\n");
    EXPECT_EQ(BotConstructChat(cs->pending, "a\x01rnone\x01", 0, &m, 0, 0), 0);
    EXPECT_EQ(TakePrints(), "3 BotConstructChat: unknown random string none\n");
    EXPECT_EQ(BotConstructChat(cs->pending, "a\x01v9\x01", 0, &m, 0, 0), 0);
    EXPECT_EQ(TakePrints(), "3 BotConstructChat: message a\x01v9\x01 variable 9 out of range\n");
    EXPECT_EQ(BotConstructChat(cs->pending, "a\x01qb", 0, &m, 0, 0), 0);
    EXPECT_EQ(TakePrints(), "4 BotConstructChat: message \"a\x01qb\" invalid escape char\n");
    EXPECT_STREQ(cs->pending, "aqb");
    EXPECT_EQ(BotConstructChat(cs->pending, "x\x01rword\x01y", 0, &m, 0, 0), 1);   // another pass asked for
    EXPECT_STREQ(cs->pending, "xwy");
    std::string longLine(300, 'l');
    EXPECT_EQ(BotConstructChat(cs->pending, longLine.c_str(), 0, &m, 0, 0), 0);
    EXPECT_EQ(std::string(cs->pending), std::string(255, 'l'));
    EXPECT_EQ(TakePrints(), "3 BotConstructChat: message \"" + longLine + "\" too long\n");
}
