// Edit-line completion of commands, cvars and file arguments; wildcard
// filters, substring search and the string hash.
#include <gtest/gtest.h>

#include <string>

#include "common/common.h"
#include "support/fs_tree.h"

static void Nothing(void) {}

class Completion : public FsTreeTest {
protected:
    editLine_t edit;

    void SetUp() override
    {
        FsTreeTest::SetUp();
        Com_ClearEditField(&edit);
        edit.width = 40;
    }

    // Types text, completes, and returns what was printed.
    std::string Complete(const char *text)
    {
        J_strncpyz(edit.text, text, sizeof(edit.text));
        edit.cursor = (int)strlen(edit.text);
        Test_StartPrintCapture();
        Com_TabComplete(&edit);
        return Test_StopPrintCapture();
    }

    // Types text, completes, and returns the line as completion left it.
    std::string CompletedLine(const char *text)
    {
        Complete(text);
        return edit.text;
    }
};

TEST_F(Completion, CommonPrefixAndTheListOfMatches)
{
    Cmd_AddCommand("zq_a", Nothing);
    Cmd_AddCommand("zq_ab", Nothing);
    Cvar_Get("zq_b", "some value", 0);
    std::string out = Complete("\\zq_");
    EXPECT_STREQ(edit.text, "\\zq_");
    EXPECT_EQ(edit.cursor, 4);
    EXPECT_NE(out.find("]\\zq_\n"), std::string::npos);
    EXPECT_NE(out.find("    zq_a\n"), std::string::npos);
    EXPECT_NE(out.find("    zq_ab\n"), std::string::npos);
    EXPECT_NE(out.find("    zq_b = \"some value\"\n"), std::string::npos);

    out = Complete("zq_a");   // no slash: the whole line becomes a command
    EXPECT_STREQ(edit.text, "\\zq_a");
    EXPECT_NE(out.find("    zq_ab\n"), std::string::npos);
}

TEST_F(Completion, SingleMatchGetsABlank)
{
    Cvar_Get("zq_running", "1", 0);
    EXPECT_EQ(Complete("\\zq_runn"), "");
    EXPECT_STREQ(edit.text, "\\zq_running ");
    EXPECT_EQ(edit.cursor, (int)strlen(edit.text));
    EXPECT_EQ(CompletedLine("/ZQ_RU"), "\\zq_running ");
    // No match, or nothing typed: the line stays.
    EXPECT_EQ(CompletedLine("\\qqqq"), "\\qqqq");
    EXPECT_EQ(CompletedLine("\\"), "\\");
}

TEST_F(Completion, FileArguments)
{
    Test_InstallPak("basic.pk3", base + "/basej3/pak0.pk3");
    Test_WriteFile(base + "/basej3/maps/xylo.bsp", "x");
    Test_WriteFile(base + "/basej3/my.cfg", "x");
    Test_WriteFile(base + "/basej3/demos/run1.dm_68", "x");
    Start();
    Cmd_AddCommand("map", Nothing);
    std::string out = Complete("\\map x");
    // x.bsp and xylo.bsp share "x": both listed, without extension.
    EXPECT_STREQ(edit.text, "\\map x");
    EXPECT_NE(out.find("    x\n"), std::string::npos);
    EXPECT_NE(out.find("    xylo\n"), std::string::npos);
    EXPECT_EQ(CompletedLine("\\map xy"), "\\map xylo ");
    EXPECT_EQ(CompletedLine("\\devmap su"), "\\devmap sub/y ");
    EXPECT_EQ(CompletedLine("\\exec m"), "\\exec my.cfg ");
    EXPECT_EQ(CompletedLine("\\demo r"), "\\demo run1 ");
    // Without a leading slash the line is chat: no argument completion.
    EXPECT_EQ(CompletedLine("map xy"), "map xy");
}

TEST_F(Completion, CvarArgumentsNestedCommandsAndBindings)
{
    Cvar_Get("zq_volume", "0.5", 0);
    Cmd_AddCommand("zq_restart", Nothing);
    Cmd_AddCommand("set", Nothing);
    EXPECT_EQ(CompletedLine("\\set zq_vo"), "\\set zq_volume ");
    // Only cvars after set.
    EXPECT_EQ(CompletedLine("\\set zq_re"), "\\set zq_re");
    EXPECT_EQ(CompletedLine("\\bind k zq_re"), "\\bind k zq_restart ");
    EXPECT_EQ(CompletedLine("\\rcon zq_res"), "\\rcon zq_restart ");
    EXPECT_EQ(CompletedLine("\\echo a; zq_vol"), "\\echo a; zq_volume ");
    // Anything else has no argument completion.
    EXPECT_EQ(CompletedLine("\\echo zq_vol"), "\\echo zq_vol");
}

TEST_F(Completion, LongLinesStayWithinTheField)
{
    Cvar_Get("zq_a_very_long_variable_name_that_goes_on", "1", 0);
    std::string text = "\\bind k " + std::string(230, 'x') + ";zq_a_very";
    Complete(text.c_str());
    EXPECT_LT(strlen(edit.text), sizeof(edit.text));
    EXPECT_EQ(std::string(edit.text).substr(0, 20), text.substr(0, 20));
}

TEST(Wildcards, Filters)
{
    struct { const char *filter, *name; int cs, match; } cases[] = {
        {"*jmp*", "xjmpy", 0, 1}, {"*jmp*", "xjmy", 0, 0}, {"*JMP*", "xjmpy", 1, 0},
        {"a?c", "abc", 0, 1}, {"a?c", "abcd", 0, 1}, {"a?c", "ab", 0, 0},
        {"[a-c]x", "bx", 0, 1}, {"[a-c]x", "Bx", 0, 1}, {"[a-c]x", "Bx", 1, 0}, {"[a-c]x", "dx", 0, 0},
        {"cl_", "cl_anything", 0, 1}, {"", "whatever", 0, 1}, {"*", "", 0, 1},
        {"[]]x", "]x", 0, 1}, {"[]]x", "x", 0, 0}, {"[]]]x", "]x", 0, 1}, {"[ab]]]", "]", 0, 1},
        {"[", "a", 0, 0}, {"[]", "a", 0, 0}, {"[[a]x", "ax", 0, 1}, {"[[x", "[x", 0, 0}, {"[a-]", "-", 0, 1},
        {"[a-]", "a", 0, 1}, {"*.bsp", "maps/x.bsp", 0, 1}, {"x*y*z", "x123y456z", 0, 1},
        {"x*y*z", "x123z456y", 0, 0}, {"?", "", 0, 1}, {"a", "", 0, 0}, {"[xa", "a", 0, 1},
        {"[xb", "a", 0, 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(Com_WildcardMatch(c.filter, c.name, c.cs), c.match)
            << c.filter << " vs " << c.name << " cs " << c.cs;
    // A literal run longer than any buffer.
    std::string run(3000, 'q');
    EXPECT_TRUE(Com_WildcardMatch(("*" + run).c_str(), ("zz" + run + "tail").c_str(), 0));
    EXPECT_FALSE(Com_WildcardMatch(("*" + run + "r").c_str(), ("zz" + run).c_str(), 0));
}

TEST(Wildcards, PathsTreatSeparatorsAlike)
{
    EXPECT_TRUE(Com_WildcardMatchPath("maps/*.bsp", "maps\\x.bsp", 0));
    EXPECT_TRUE(Com_WildcardMatchPath("a:b", "a/b", 0));
    std::string longName(500, 'n');
    EXPECT_TRUE(Com_WildcardMatchPath("n*", longName.c_str(), 0));
}

TEST(Wildcards, SubstringSeparatorAndHash)
{
    const char *text = "Hello World";
    EXPECT_EQ(Com_FindSubstring(text, "world", 0), text + 6);
    EXPECT_EQ(Com_FindSubstring(text, "world", 1), nullptr);
    EXPECT_EQ(Com_FindSubstring(text, "", 0), text);
    EXPECT_EQ(Com_FindSubstring(text, "Worlds", 0), nullptr);
    char cmd[] = "a \"b;c\";d";
    EXPECT_EQ(Com_FindCommandSeparator(cmd), cmd + 4);
    char none[] = "abc";
    EXPECT_EQ(Com_FindCommandSeparator(none), nullptr);

    EXPECT_EQ(Com_StringHash("", 32), 0);
    int h = 'a' * 119 + 'b' * 120;
    EXPECT_EQ(Com_StringHash("ab", 32), h ^ (h >> 10) ^ (h >> 20));
    EXPECT_EQ(Com_StringHash("abcdef", 2), Com_StringHash("ab", 32));
    // Characters are signed bytes.
    int s = (signed char)0xe9 * 119;
    EXPECT_EQ(Com_StringHash("\xe9", 1), s ^ (s >> 10) ^ (s >> 20));
}

TEST(EditField, ClearKeepsTheWidth)
{
    editLine_t e;
    e.width = 33;
    e.cursor = 5;
    e.scroll = 2;
    strcpy(e.text, "something");
    Com_ClearEditField(&e);
    EXPECT_EQ(e.width, 33);
    EXPECT_EQ(e.cursor, 0);
    EXPECT_EQ(e.scroll, 0);
    EXPECT_STREQ(e.text, "");
}
