// Bot characters: skill blocks and their messages, the default character,
// the fall-back chain, interpolation, the cache, and the typed readers.
#include <gtest/gtest.h>

#include "bl_rig.h"
#include "botlib/bl_char.h"
#include "botlib/bl_log.h"

namespace {

// The default character: every level sets 0 (float), 1 (int), 2 (string).
const char *kDefault =
    "skill 1 { 0 0.1 1 10 2 \"default one\" 5 1.0 }\n"
    "skill 4 { 0 0.4 1 40 2 \"default four\" 5 2 }\n"
    "skill 5 { 0 0.5 1 50 2 \"default five\" 5 3.0 }\n";

// A bot with levels 1 and 4 only; it leaves 2 to the default.
const char *kBot =
    "#define AIM 0\n"
    "skill 1\n"
    "{\n"
    "  AIM 0.2\n"
    "  1 11\n"
    "  3 \"bot\"\n"
    "  4 7\n"
    "}\n"
    "skill 4\n"
    "{\n"
    "  AIM 0.8\n"
    "  1 44\n"
    "  3 \"bot four\"\n"
    "  4 7.5\n"
    "}\n";

}  // namespace

class CharacterTest : public BotLibTest {
protected:
    void SetUp() override
    {
        BotLibTest::SetUp();
        WriteScript("botfiles/bots/default_c.c", kDefault);
        WriteScript("botfiles/bots/ann_c.c", kBot);
    }
    void TearDown() override
    {
        BotCharacterShutdown();
        BotLibTest::TearDown();
    }
};

TEST_F(CharacterTest, SkillLevelsLoadAndFillFromTheDefault)
{
    int h = BotCharacterLoad("bots/ann_c.c", 0.5f);   // skill 1
    ASSERT_GT(h, 0);
    EXPECT_EQ(TakePrints(), "1 loaded skill 1 from bots/default_c.c\n1 loaded skill 1 from bots/ann_c.c\n");
    EXPECT_FLOAT_EQ(BotCharacteristicFloat(h, 0), 0.2f);
    EXPECT_EQ(BotCharacteristicInt(h, 1), 11);
    char text[32] = "untouched";
    BotCharacteristicString(h, 2, text, sizeof(text));
    EXPECT_STREQ(text, "default one");                 // filled from the default
    EXPECT_FLOAT_EQ(BotCharacteristicFloat(h, 5), 1.0f);
    // Converting readers.
    EXPECT_FLOAT_EQ(BotCharacteristicFloat(h, 1), 11.0f);
    EXPECT_EQ(BotCharacteristicInt(h, 0), 0);          // 0.2 truncated
    EXPECT_EQ(BotCharacteristicBoundedInt(h, 1, 0, 5), 5);
    EXPECT_FLOAT_EQ(BotCharacteristicBoundedFloat(h, 0, 0.5f, 1), 0.5f);
    BotCharacteristicString(h, 3, text, 3);
    EXPECT_STREQ(text, "bo");
    EXPECT_EQ(TakePrints(), "");

    // The same file and skill again: the cached character.
    EXPECT_EQ(BotCharacterLoad("bots/ann_c.c", 1), h);
    EXPECT_EQ(TakePrints(), "1 loaded cached skill 1.000000 from bots/default_c.c\n"
                            "1 loaded cached skill 1.000000 from bots/ann_c.c\n");
    BotCharacterFree(h);   // cached: stays
    EXPECT_EQ(BotCharacteristicInt(h, 1), 11);

    // Skill 7 is skill 5; the bot has no level 5, so the default's is used.
    int five = BotCharacterLoad("bots/ann_c.c", 7);
    ASSERT_GT(five, 0);
    EXPECT_EQ(TakePrints(), "1 loaded skill 5 from bots/default_c.c\n"
                            "2 couldn't find skill 5 in bots/ann_c.c\n"
                            "1 loaded cached default skill 5 from bots/ann_c.c\n");
    EXPECT_EQ(BotCharacteristicInt(five, 1), 50);
}

TEST_F(CharacterTest, InBetweenSkillsInterpolateFloatsOnly)
{
    LibVarAssign("log", "1");
    BotLogOpen((root + "/dump.log").c_str());
    int h = BotCharacterLoad("bots/ann_c.c", 3);   // between 1 and 4, factor 2/3
    ASSERT_GT(h, 0);
    EXPECT_FLOAT_EQ(BotCharacteristicFloat(h, 0), 0.2f + (0.8f - 0.2f) * 2 / 3);
    EXPECT_EQ(BotCharacteristicInt(h, 1), 11);                  // integers from the lower level
    TakePrints();
    // A float in the lower level against an integer in the upper: unset.
    EXPECT_EQ(BotCharacteristicFloat(h, 5), 0);
    EXPECT_EQ(TakePrints(), "3 characteristic 5 is not initialized\n");
    BotLogShutdown();
    TakePrints();
    std::string dump = Test_ReadFile(root + "/dump.log");
    EXPECT_EQ(dump.find("bots/ann_c.cskill 3\n{\n    0 0.600000\n    1 11\n"), 0u) << dump;
    // Integer in the lower level, float in the upper: copied from the lower.
    EXPECT_EQ(BotCharacteristicInt(h, 4), 7);
    // The interpolated character is cached under its exact skill.
    EXPECT_EQ(BotCharacterLoad("bots/ann_c.c", 3), h);
    EXPECT_EQ(TakePrints(), "1 loaded cached skill 3.000000 from bots/ann_c.c\n");

    int h45 = BotCharacterLoad("bots/ann_c.c", 4.5f);   // 4 and the default's 5
    ASSERT_GT(h45, 0);
    EXPECT_FLOAT_EQ(BotCharacteristicFloat(h45, 0), 0.8f + (0.5f - 0.8f) / 2);
}

TEST_F(CharacterTest, FallBacksAndBadBlocks)
{
    // No level 4 in the file: the default's level 4, announced first.
    WriteScript("botfiles/bots/one_c.c", "skill 1 { 1 5 }\n");
    int h = BotCharacterLoad("bots/one_c.c", 4);
    ASSERT_GT(h, 0);
    EXPECT_EQ(TakePrints(), "1 loaded skill 4 from bots/default_c.c\n"
                            "2 couldn't find skill 4 in bots/one_c.c\n"
                            "1 loaded cached default skill 4 from bots/one_c.c\n");
    EXPECT_EQ(BotCharacteristicInt(h, 1), 40);

    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"skill 1 { 80 1 }", "3 file bots/bad_c.c, line 1: characteristic index out of range [0, 79]\n\n"},
        {"skill 1 { 1 1 1 2 }", "3 file bots/bad_c.c, line 1: characteristic 1 already initialized\n\n"},
        {"skill 1 { 1.5 1 }", "3 file bots/bad_c.c, line 1: expected integer index, found 1.5\n\n"},
        {"skill 1 { 1 , }", "3 file bots/bad_c.c, line 1: expected integer, float or string, found ,\n\n"},
        {"level 1 { }", "3 file bots/bad_c.c, line 1: unknown definition level\n\n"},
    };
    for (const Case &c : cases) {
        WriteScript("botfiles/bots/bad_c.c", c.text);
        EXPECT_EQ(BotReadCharacterFile("bots/bad_c.c", 1), nullptr) << c.text;
        EXPECT_EQ(TakePrints(), c.message) << c.text;
    }
    // A skill block that is not there, skipping nested braces on the way.
    WriteScript("botfiles/bots/skip_c.c", "skill 2 { 1 { 2 } 3 }\nskill 3 { 1 7 }\n");
    EXPECT_EQ(BotReadCharacterFile("bots/skip_c.c", 5), nullptr);
    BotCharacter *first = BotReadCharacterFile("bots/skip_c.c", 3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->chars[1].value.integer, 7);
    BotMemFree(first);
    EXPECT_EQ(TakePrints(), "");

    // Neither file usable: 0.
    WriteScript("botfiles/bots/default_c.c", "skill 1 { 90 1 }\n");
    BotCharacterShutdown();
    EXPECT_EQ(BotCharacterLoad("bots/nothing_c.c", 1), 0);
    std::string all = TakePrints();
    EXPECT_NE(all.find("3 counldn't load bots/nothing_c.c\n"), std::string::npos) << all;
    EXPECT_NE(all.find("2 couldn't load any skill from bots/nothing_c.c\n"), std::string::npos) << all;
}

TEST_F(CharacterTest, HandlesAndTypesAreChecked)
{
    int h = BotCharacterLoad("bots/ann_c.c", 1);
    ASSERT_GT(h, 0);
    TakePrints();
    struct Case {
        int handle, index;
        const char *message;
    } cases[] = {
        {0, 1, "4 character handle 0 out of range\n"},
        {65, 1, "4 character handle 65 out of range\n"},
        {h + 5, 1, nullptr},
        {h, 80, "3 characteristic 80 does not exist\n"},
        {h, -1, "3 characteristic -1 does not exist\n"},
        {h, 70, "3 characteristic 70 is not initialized\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BotCharacteristicInt(c.handle, c.index), 0);
        std::string expected = c.message ? c.message : "4 invalid character " + std::to_string(c.handle) + "\n";
        EXPECT_EQ(TakePrints(), expected) << c.handle << " " << c.index;
    }
    EXPECT_EQ(BotCharacteristicInt(h, 3), 0);
    EXPECT_EQ(TakePrints(), "3 characteristic 3 is not a integer\n");
    EXPECT_EQ(BotCharacteristicFloat(h, 3), 0);
    EXPECT_EQ(TakePrints(), "3 characteristic 3 is not a float\n");
    char text[8] = "keep";
    BotCharacteristicString(h, 1, text, sizeof(text));
    EXPECT_STREQ(text, "keep");
    EXPECT_EQ(TakePrints(), "3 characteristic 1 is not a string\n");
    EXPECT_EQ(BotCharacteristicBoundedInt(h, 1, 5, 1), 0);
    EXPECT_EQ(TakePrints(), "3 cannot bound characteristic 1 between 5 and 1\n");
    EXPECT_EQ(BotCharacteristicBoundedFloat(h, 1, 5, 1), 0);
    EXPECT_EQ(TakePrints(), "3 cannot bound characteristic 1 between 5.000000 and 1.000000\n");

    // Freeing really frees only while reloading.
    LibVarAssign("bot_reloadcharacters", "1");
    int again = BotCharacterLoad("bots/ann_c.c", 1);
    EXPECT_NE(again, h);
    BotCharacterFree(again);
    EXPECT_EQ(BotCharacterLookup(again), nullptr);
    TakePrints();
}
