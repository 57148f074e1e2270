// Bounded copies, comparisons, formatting, colour codes, file names and
// character sets.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

class Strings : public ::testing::Test {
protected:
    void SetUp() override { TestEngine_Init(); }
};

TEST_F(Strings, CopyTruncatesTerminatesAndClearsTheRest)
{
    char buf[8];
    memset(buf, 'x', sizeof(buf));
    J_strncpyz(buf, "abcdef", 4);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], 'x');     // nothing written past the size
    J_strncpyz(buf, "abcdef", 1);
    EXPECT_STREQ(buf, "");
    memset(buf, 'x', sizeof(buf));
    J_strncpyz(buf, "ab", 8);
    for (int i = 2; i < 8; i++)
        EXPECT_EQ(buf[i], 0) << i;

    // Overlapping source and destination within one buffer.
    char shift[16] = "0123456789";
    J_strncpyz(shift, shift + 3, sizeof(shift));
    EXPECT_STREQ(shift, "3456789");
}

TEST_F(Strings, CopyRefusesNullsAndBadSizes)
{
    char buf[4];
    struct Case {
        char *dest;
        const char *src;
        int size;
        const char *message;
    } cases[] = {
        {nullptr, "a", 4, "J_strncpyz: NULL dest"},
        {buf, nullptr, 4, "J_strncpyz: NULL src"},
        {buf, "a", 0, "J_strncpyz: destsize < 1"},
        {buf, "a", -3, "J_strncpyz: destsize < 1"},
    };
    for (const Case &c : cases) {
        std::string message;
        EXPECT_EQ(Test_CatchError([&] { J_strncpyz(c.dest, c.src, c.size); }, &message), ERRLVL_FATAL);
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(Strings, ConcatenateWithinTheTotalSize)
{
    char buf[8] = "abc";
    J_strcat(buf, sizeof(buf), "def");
    EXPECT_STREQ(buf, "abcdef");
    J_strcat(buf, sizeof(buf), "ghij");
    EXPECT_STREQ(buf, "abcdefg");

    char full[4] = {'a', 'b', 'c', 'd'};     // no terminator inside the size
    std::string message;
    EXPECT_EQ(Test_CatchError([&] { J_strcat(full, sizeof(full), "x"); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "J_strcat: already overflowed");
}

TEST_F(Strings, CompareNoCase)
{
    struct Case {
        const char *a, *b;
        int n;
        int expect;
    } cases[] = {
        {"Quit", "quit", 99999, 0},
        {"abc", "ABD", 99999, -1},
        {"abd", "ABC", 99999, 1},
        {"abc", "abcd", 99999, -1},
        {"abcd", "ab", 99999, 1},
        {"abcX", "ABCy", 3, 0},
        {"x", "y", 0, 0},
        {"[", "{", 99999, -1},       // '{' (above 'z') is not folded to '['
        {"a{", "A[", 99999, 1},
        {"\xe9", "a", 99999, -1},    // signed bytes: 0xe9 sorts below 'a'
        {nullptr, "a", 5, -1},
        {"a", nullptr, 5, 1},
        {nullptr, nullptr, 5, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Str_CompareNoCaseN(c.a, c.b, c.n), c.expect)
            << (c.a ? c.a : "(null)") << " / " << (c.b ? c.b : "(null)") << " n=" << c.n;
    EXPECT_EQ(Str_CompareNoCase("Quit", "quit"), 0);
    EXPECT_EQ(Str_CompareNoCase(nullptr, nullptr), -1);
    EXPECT_EQ(Str_CompareNoCase("a", nullptr), -1);
    EXPECT_NE(Str_CompareNoCase("quit", "quiT2"), 0);
}

TEST_F(Strings, CompareCaseSensitive)
{
    EXPECT_EQ(Str_CompareN("abc", "abc", 10), 0);
    EXPECT_EQ(Str_CompareN("abc", "abd", 2), 0);
    EXPECT_EQ(Str_CompareN("abc", "abd", 3), -1);
    EXPECT_EQ(Str_CompareN("Abc", "abc", 3), -1);
    EXPECT_EQ(Str_CompareN("abc", "ab", 3), 1);
}

TEST_F(Strings, CaseAndSearch)
{
    char text[] = "MiXeD 12 {}";
    EXPECT_EQ(Str_ToLower(text), text);
    EXPECT_STREQ(text, "mixed 12 {}");
    EXPECT_STREQ(Str_ToUpper(text), "MIXED 12 {}");

    const char *path = "a/b.c/d.e";
    EXPECT_EQ(Str_FindLastChar(path, '.'), path + 7);
    EXPECT_EQ(Str_FindLastChar(path, 'z'), nullptr);
    EXPECT_EQ(Str_FindLastChar(path, 0), path + 9);
    EXPECT_STREQ(Com_PathTail("maps/q/x.bsp"), "x.bsp");
    EXPECT_STREQ(Com_PathTail("x.bsp"), "x.bsp");
    EXPECT_STREQ(Com_PathTail("dir/"), "");
    EXPECT_EQ(Swap_Bytes16(0x6d38), 0x386d);

    // The registries' name sum: 'a' x 119 + 'b' x 120, whatever the case,
    // slash kind or extension; a name's bytes above 127 count unsigned.
    EXPECT_EQ(Str_PathNameSum("ab"), 97u * 119 + 98u * 120);
    EXPECT_EQ(Str_PathNameSum("AB.tga"), Str_PathNameSum("ab"));
    EXPECT_EQ(Str_PathNameSum("x\\y"), Str_PathNameSum("x/y"));
    EXPECT_EQ(Str_PathNameSum(".tga"), 0u);
    EXPECT_EQ(Str_PathNameSum("\xe9"), 0xe9u * 119);
}

TEST_F(Strings, SprintfCutsAndReportsOverflow)
{
    char buf[8];
    Test_StartPrintCapture();
    int length = Com_sprintf(buf, sizeof(buf), "%s-%d", "abc", 42);
    std::string out = Test_StopPrintCapture();
    EXPECT_EQ(length, 6);
    EXPECT_STREQ(buf, "abc-42");
    EXPECT_EQ(out, "");

    Test_StartPrintCapture();
    Com_sprintf(buf, sizeof(buf), "%s", "abcdefghij");
    out = Test_StopPrintCapture();
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_EQ(out, "Com_sprintf: overflow of 10 in 8\n");

    // C99 formatting, whatever the C runtime.
    Com_sprintf(buf, sizeof(buf), "%lld", 1234567ll);
    EXPECT_STREQ(buf, "1234567");
    Com_sprintf(buf, sizeof(buf), "%1.1f", 0.5f);
    EXPECT_STREQ(buf, "0.5");

    std::string huge(40000, 'q');
    std::string message;
    EXPECT_EQ(Test_CatchError([&] { char small[4]; Com_sprintf(small, 4, "%s", huge.c_str()); }, &message),
              ERRLVL_FATAL);
    EXPECT_EQ(message, "Com_sprintf: overflowed bigbuffer");
}

TEST_F(Strings, FormatTempAlternatesTwoBuffers)
{
    char *a = Com_FormatTemp("%d", 1);
    char *b = Com_FormatTemp("%d", 2);
    EXPECT_NE(a, b);
    EXPECT_STREQ(a, "1");
    EXPECT_STREQ(b, "2");
    char *c = Com_FormatTemp("%d", 3);
    EXPECT_EQ(c, a);
    EXPECT_STREQ(b, "2");

    std::string huge(40000, 'w');
    char *cut = Com_FormatTemp("%s", huge.c_str());
    EXPECT_EQ(strlen(cut), 31999u);
}

TEST_F(Strings, ShortenForDisplay)
{
    char out[64];
    std::string text;
    for (int i = 0; i < 100; i++)
        text += (char)('a' + i % 26);
    Com_ShortenForDisplay(out, text.c_str());
    EXPECT_EQ(strlen(out), 62u);
    EXPECT_EQ(std::string(out), text.substr(0, 28) + " ... " + text.substr(71));

    std::string exact(64, 'k');
    Com_ShortenForDisplay(out, exact.c_str());
    EXPECT_EQ(std::string(out), std::string(63, 'k'));
    Com_ShortenForDisplay(out, "short");
    EXPECT_STREQ(out, "short");
}

TEST_F(Strings, ColourCodes)
{
    struct Case {
        const char *text;
        int printable;
        const char *stripped;
    } cases[] = {
        {"^1red^7white", 8, "redwhite"},
        {"no codes", 8, "no codes"},
        {"^^1", 1, "^"},             // "^^" is not a code; "^1" after it is
        {"end^", 4, "end^"},
        {"^a^Zx", 1, "x"},
        {"tab\there\x01", 9, "tabhere"},
        {"", 0, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Str_PrintableLength(c.text), c.printable) << c.text;
        char buf[64];
        J_strncpyz(buf, c.text, sizeof(buf));
        EXPECT_STREQ(Str_StripColorCodes(buf), c.stripped) << c.text;
    }
    EXPECT_EQ(Str_PrintableLength(nullptr), 0);
    EXPECT_EQ(colorCodeTable['1' & 7][0], 1.0f);
    EXPECT_EQ(colorCodeTable['7' & 7][1], 1.0f);
    EXPECT_EQ(colorCodeTable['4' & 7][0], 0.0f);
}

TEST_F(Strings, ExtensionsAreHandledAfterTheLastSlash)
{
    struct Remove {
        const char *in;
        int size;
        const char *out;
    } removes[] = {
        {"maps/q1.bsp", 64, "maps/q1"},
        {"a.b/c", 64, "a.b/c"},
        {"a.b/c.d.e", 64, "a.b/c.d"},
        {".hidden", 64, ".hidden"},
        {"noext", 64, "noext"},
        {"long.name.tga", 7, "long"},
    };
    for (const Remove &r : removes) {
        char buf[64];
        Com_RemoveExtension(r.in, buf, r.size);
        EXPECT_STREQ(buf, r.out) << r.in;
    }

    struct Add {
        const char *in;
        const char *out;
    } adds[] = {
        {"maps/a.b", "maps/a.b"},
        {"maps/ab", "maps/ab.cfg"},
        {"a.b/c", "a.b/c.cfg"},
        {".x", ".x.cfg"},       // the first character is not examined
        {"x", "x.cfg"},
    };
    for (const Add &a : adds) {
        char buf[64];
        J_strncpyz(buf, a.in, sizeof(buf));
        Com_AddDefaultExtension(buf, sizeof(buf), ".cfg");
        EXPECT_STREQ(buf, a.out) << a.in;
    }
    char small[8] = "abcdef";
    Test_StartPrintCapture();
    Com_AddDefaultExtension(small, sizeof(small), ".cfg");
    Test_StopPrintCapture();
    EXPECT_STREQ(small, "abcdef.");
}

TEST_F(Strings, CharacterSets)
{
    EXPECT_TRUE(Com_CharInSet('b', "abc"));
    EXPECT_FALSE(Com_CharInSet('d', "abc"));
    EXPECT_FALSE(Com_CharInSet(0, "abc"));
    EXPECT_STREQ(Com_SkipSetChars("  \tword ", " \t"), "word ");
    EXPECT_STREQ(Com_SkipSetChars("   ", " "), "");

    struct Case {
        const char *text;
        int count;
        const char *expect;
    } cases[] = {
        {"one two  three", 0, "one two  three"},
        {"one two  three", 1, "two  three"},
        {"one two  three", 2, "three"},
        {"one two  three", 3, ""},
        {"one two  three", 4, "one two  three"},
        {"", 1, ""},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(Com_SkipFields(c.text, c.count, " "), c.expect) << c.text << " " << c.count;
}

} // namespace
