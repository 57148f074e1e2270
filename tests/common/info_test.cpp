// Info strings: reading, walking, removing and setting, in both sizes, with
// the refusals and the length limits.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

class Info : public ::testing::Test {
protected:
    void SetUp() override { TestEngine_Init(); }
};

TEST_F(Info, ValueForKeyIgnoresCaseAndLeadingBackslash)
{
    const char *s = "\\name\\Bob\\NAME\\second\\rate\\25000\\empty\\";
    EXPECT_STREQ(Info_ValueForKey(s, "name"), "Bob");
    EXPECT_STREQ(Info_ValueForKey(s, "Name"), "Bob");
    EXPECT_STREQ(Info_ValueForKey(s, "rate"), "25000");
    EXPECT_STREQ(Info_ValueForKey(s, "empty"), "");
    EXPECT_STREQ(Info_ValueForKey(s, "missing"), "");
    EXPECT_STREQ(Info_ValueForKey(s, "nam"), "");
    EXPECT_STREQ(Info_ValueForKey("a\\1\\b\\2", "b"), "2");
    EXPECT_STREQ(Info_ValueForKey("\\a", "a"), "");
    EXPECT_STREQ(Info_ValueForKey(nullptr, "a"), "");
    EXPECT_STREQ(Info_ValueForKey(s, nullptr), "");
    EXPECT_STREQ(Info_ValueForKey("", "a"), "");
}

TEST_F(Info, ValueBuffersRotate)
{
    const char *s = "\\a\\1\\b\\2";
    const char *a = Info_ValueForKey(s, "a");
    const char *b = Info_ValueForKey(s, "b");
    EXPECT_STREQ(a, "1");
    EXPECT_STREQ(b, "2");
    Info_ValueForKey(s, "a");
    EXPECT_STREQ(b, "2");
}

TEST_F(Info, OversizeStringsAreDropErrors)
{
    std::string big = "\\k\\" + std::string(8200, 'v');
    std::string message;
    EXPECT_EQ(Test_CatchError([&] { Info_ValueForKey(big.c_str(), "k"); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "Info_ValueForKey: oversize infostring");

    std::string ordinary = "\\k\\" + std::string(1030, 'v');
    std::vector<char> buf(ordinary.begin(), ordinary.end());
    buf.push_back(0);
    EXPECT_EQ(Test_CatchError([&] { Info_RemoveKey(buf.data(), "k"); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "Info_RemoveKey: oversize infostring");
    EXPECT_EQ(Test_CatchError([&] { Info_SetValueForKey(buf.data(), "k", "v"); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "Info_SetValueForKey: oversize infostring");

    std::vector<char> huge(big.begin(), big.end());
    huge.push_back(0);
    EXPECT_EQ(Test_CatchError([&] { Info_RemoveKey_Big(huge.data(), "k"); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "Info_RemoveKey_Big: oversize infostring");
    EXPECT_EQ(Test_CatchError([&] { Info_SetKeyInBigString(huge.data(), "k", "v"); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "Info_SetValueForKey: oversize infostring");

    // Just below the limits they are read normally.
    std::string fits = "\\k\\" + std::string(8191 - 3, 'v');
    EXPECT_EQ(strlen(Info_ValueForKey(fits.c_str(), "k")), 8188u);
}

TEST_F(Info, NextKeyValueWalksPairs)
{
    const char *s = "\\a\\1\\bb\\22\\c\\";
    char key[MAX_INFO_CHARS], value[MAX_INFO_CHARS];
    const char *cursor = s;
    Info_NextKeyValue(&cursor, key, value);
    EXPECT_STREQ(key, "a");
    EXPECT_STREQ(value, "1");
    Info_NextKeyValue(&cursor, key, value);
    EXPECT_STREQ(key, "bb");
    EXPECT_STREQ(value, "22");
    Info_NextKeyValue(&cursor, key, value);
    EXPECT_STREQ(key, "c");
    EXPECT_STREQ(value, "");
    Info_NextKeyValue(&cursor, key, value);
    EXPECT_STREQ(key, "");
    EXPECT_STREQ(value, "");

    // Pairs of a big string longer than the buffers are cut, not overrun.
    std::string big = "\\" + std::string(3000, 'k') + "\\" + std::string(4000, 'v') + "\\x\\y";
    static char bigKey[MAX_INFO_CHARS + 16], bigValue[MAX_INFO_CHARS + 16];
    memset(bigKey, '#', sizeof(bigKey));
    memset(bigValue, '#', sizeof(bigValue));
    cursor = big.c_str();
    Info_NextKeyValue(&cursor, bigKey, bigValue);
    EXPECT_EQ(strlen(bigKey), (size_t)MAX_INFO_CHARS - 1);
    EXPECT_EQ(strlen(bigValue), (size_t)MAX_INFO_CHARS - 1);
    EXPECT_EQ(bigKey[MAX_INFO_CHARS], '#');
    EXPECT_EQ(bigValue[MAX_INFO_CHARS], '#');
    Info_NextKeyValue(&cursor, bigKey, bigValue);
    EXPECT_STREQ(bigKey, "x");
    EXPECT_STREQ(bigValue, "y");
}

TEST_F(Info, RemoveKeyIsExactAndCaseSensitive)
{
    struct Case {
        const char *before;
        const char *key;
        const char *after;
    } cases[] = {
        {"\\a\\1\\b\\2\\c\\3", "b", "\\a\\1\\c\\3"},
        {"\\a\\1\\b\\2\\c\\3", "a", "\\b\\2\\c\\3"},
        {"\\a\\1\\b\\2\\c\\3", "c", "\\a\\1\\b\\2"},
        {"\\NAME\\x", "name", "\\NAME\\x"},
        {"\\ab\\1\\a\\2", "a", "\\ab\\1"},
        {"\\a\\1", "a\\1", "\\a\\1"},          // a key holding '\' removes nothing
        {"\\a\\1\\a\\2", "a", "\\a\\2"},      // only the first
        {"", "a", ""},
    };
    for (const Case &c : cases) {
        char buf[MAX_INFO_CHARS];
        J_strncpyz(buf, c.before, sizeof(buf));
        Info_RemoveKey(buf, c.key);
        EXPECT_STREQ(buf, c.after) << c.before << " - " << c.key;
        static char big[BIG_INFO_STRING];
        J_strncpyz(big, c.before, sizeof(big));
        Info_RemoveKey_Big(big, c.key);
        EXPECT_STREQ(big, c.after) << c.before << " - " << c.key;
    }
}

TEST_F(Info, SetPutsNewPairsInFrontAndReplacesOldOnes)
{
    char s[MAX_INFO_CHARS] = "";
    Info_SetValueForKey(s, "name", "Bob");
    EXPECT_STREQ(s, "\\name\\Bob");
    Info_SetValueForKey(s, "rate", "3000");
    EXPECT_STREQ(s, "\\rate\\3000\\name\\Bob");
    Info_SetValueForKey(s, "name", "Al");
    EXPECT_STREQ(s, "\\name\\Al\\rate\\3000");
    Info_SetValueForKey(s, "rate", "");
    EXPECT_STREQ(s, "\\name\\Al");
    Info_SetValueForKey(s, "name", nullptr);
    EXPECT_STREQ(s, "");
}

TEST_F(Info, BigSetAppendsNewPairs)
{
    static char s[BIG_INFO_STRING] = "";
    Info_SetKeyInBigString(s, "a", "1");
    Info_SetKeyInBigString(s, "b", "2");
    EXPECT_STREQ(s, "\\a\\1\\b\\2");
    Info_SetKeyInBigString(s, "a", "3");
    EXPECT_STREQ(s, "\\b\\2\\a\\3");
    Info_SetKeyInBigString(s, "b", "");
    EXPECT_STREQ(s, "\\a\\3");
}

TEST_F(Info, RefusedCharactersLeaveTheStringUnchanged)
{
    struct Case {
        const char *key, *value;
        char refused;
    } cases[] = {
        {"na;me", "x", ';'}, {"name", "x;y", ';'}, {"a\\b", "x", '\\'},
        {"name", "x\\y", '\\'}, {"name", "say \"hi\"", '"'}, {"a\"", "b;", ';'},
    };
    for (const Case &c : cases) {
        char s[MAX_INFO_CHARS] = "\\name\\Bob";
        Test_StartPrintCapture();
        Info_SetValueForKey(s, c.key, c.value);
        std::string out = Test_StopPrintCapture();
        EXPECT_STREQ(s, "\\name\\Bob") << c.key << " = " << c.value;
        char expected[256];
        snprintf(expected, sizeof(expected), "^3Can't use keys or values with a '%c': %s = %s\n",
                 c.refused, c.key, c.value);
        EXPECT_EQ(out, expected);

        static char big[BIG_INFO_STRING];
        J_strncpyz(big, "\\name\\Bob", sizeof(big));
        Test_StartPrintCapture();
        Info_SetKeyInBigString(big, c.key, c.value);
        out = Test_StopPrintCapture();
        EXPECT_STREQ(big, "\\name\\Bob");
        EXPECT_EQ(out, expected);
    }
}

// A new value that does not fit must not lose the old one.
TEST_F(Info, ValueThatDoesNotFitKeepsTheOldPair)
{
    char s[MAX_INFO_CHARS] = "\\name\\Bob\\rate\\25000";
    std::string tooLong(1010, 'x');
    Test_StartPrintCapture();
    Info_SetValueForKey(s, "name", tooLong.c_str());
    std::string out = Test_StopPrintCapture();
    EXPECT_EQ(out, "Info string length exceeded\n");
    EXPECT_STREQ(s, "\\name\\Bob\\rate\\25000");

    // A pair longer than any info string is refused the same way, never cut.
    std::string huge(3000, 'y');
    Test_StartPrintCapture();
    Info_SetValueForKey(s, "name", huge.c_str());
    out = Test_StopPrintCapture();
    EXPECT_EQ(out, "Info string length exceeded\n");
    EXPECT_STREQ(s, "\\name\\Bob\\rate\\25000");

    // Replacing counts the room the old pair frees: this one just fits.
    std::string fits(1023 - 11 - 6, 'z');     // "\rate\25000" stays, "\name\" + value
    Info_SetValueForKey(s, "name", fits.c_str());
    EXPECT_EQ(strlen(s), 1023u);
    EXPECT_EQ(std::string(Info_ValueForKey(s, "name")), fits);
    EXPECT_STREQ(Info_ValueForKey(s, "rate"), "25000");

    static char big[BIG_INFO_STRING] = "\\name\\Bob";
    std::string bigTooLong(8190, 'x');
    Test_StartPrintCapture();
    Info_SetKeyInBigString(big, "name", bigTooLong.c_str());
    out = Test_StopPrintCapture();
    EXPECT_EQ(out, "BIG Info string length exceeded\n");
    EXPECT_STREQ(big, "\\name\\Bob");
}

// Random sets against a simple model of the string: what is read back is
// what was last set, and the string never exceeds its limit.
TEST_F(Info, RandomSetsAgreeWithAModel)
{
    char s[MAX_INFO_CHARS] = "";
    std::vector<std::pair<std::string, std::string>> model;   // front first
    int seed = 99;
    Test_StartPrintCapture();
    for (int step = 0; step < 3000; step++) {
        std::string key = "k" + std::to_string(Rand_NextInt(&seed) & 15);
        int length = (Rand_NextInt(&seed) >> 8) & 127;
        if ((Rand_NextInt(&seed) & 7) == 0)
            length = 0;
        std::string value(length, (char)('a' + step % 26));

        size_t restLength = 0;
        for (auto &p : model)
            if (p.first != key)
                restLength += 2 + p.first.size() + p.second.size();
        bool fits = value.empty() || restLength + 2 + key.size() + value.size() <= 1023;
        Info_SetValueForKey(s, key.c_str(), value.c_str());
        if (fits) {
            for (auto it = model.begin(); it != model.end(); ++it)
                if (it->first == key) {
                    model.erase(it);
                    break;
                }
            if (!value.empty())
                model.insert(model.begin(), {key, value});
        }
        std::string expected;
        for (auto &p : model)
            expected += "\\" + p.first + "\\" + p.second;
        ASSERT_EQ(std::string(s), expected) << "step " << step;
        ASSERT_LE(strlen(s), 1023u);
    }
    Test_StopPrintCapture();
}

} // namespace
