// The script lexer: token kinds and values, string joining and escapes,
// length limits, messages with file and line, and the checked reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bl_rig.h"

namespace {

class LexerTest : public BotLibTest {
protected:
    void TearDown() override
    {
        for (ScriptRecord *s : scripts)
            Script_Free(s);
        BotLibTest::TearDown();
    }

    ScriptRecord *Memory(const std::string &text, int flags = 0)
    {
        ScriptRecord *s = Script_LoadMemory(text.data(), (int)text.size(), "mem");
        EXPECT_NE(s, nullptr);
        Script_SetFlags(s, flags);
        scripts.push_back(s);
        return s;
    }

    // Every token until the first failed read.
    std::vector<ScriptToken> Lex(const std::string &text, int flags = 0)
    {
        ScriptRecord *s = Memory(text, flags);
        std::vector<ScriptToken> tokens;
        ScriptToken t;
        while (Script_NextToken(s, &t))
            tokens.push_back(t);
        return tokens;
    }

    std::vector<ScriptRecord *> scripts;
};

}  // namespace

TEST_F(LexerTest, TokenKindsAndValues)
{
    const struct {
        const char *text;
        int type, subtype;
        const char *tokenText;
        unsigned intval;
        double floatval;
    } cases[] = {
        {"0x1F", TOKEN_NUMBER, 0x1100, "0x1F", 31, 31},
        {"0XfF", TOKEN_NUMBER, 0x1100, "0XfF", 255, 255},
        {"0b101", TOKEN_NUMBER, 0x1400, "0b101", 5, 5},
        {"017", TOKEN_NUMBER, 0x1200, "017", 15, 15},
        {"019", TOKEN_NUMBER, 0x1008, "019", 19, 19},
        {"0", TOKEN_NUMBER, 0x1200, "0", 0, 0},
        {"1.5", TOKEN_NUMBER, 0x808, "1.5", 1, 1.5},
        {"0.25", TOKEN_NUMBER, 0xa00, "0.25", 0, 0.25},
        {".5", TOKEN_NUMBER, 0x808, ".5", 0, 0.5},
        {"7.", TOKEN_NUMBER, 0x808, "7.", 7, 7},
        {"10ul", TOKEN_NUMBER, 0x7008, "10", 10, 10},
        {"10LU", TOKEN_NUMBER, 0x7008, "10", 10, 10},
        {"2.5l", TOKEN_NUMBER, 0x2808, "2.5", 2, 2.5},
        {"1.2.3", TOKEN_NUMBER, 0x808, "1.2.3", 0, 1.2},
        {"4294967297", TOKEN_NUMBER, 0x1008, "4294967297", 1, 1},
        {"name_1", TOKEN_NAME, 6, "name_1", 0, 0},
        {"_x", TOKEN_NAME, 2, "_x", 0, 0},
        {"\"a b\"", TOKEN_STRING, 5, "\"a b\"", 0, 0},
        {"'lit'", TOKEN_LITERAL, 5, "'lit'", 0, 0},
        {">>=", TOKEN_PUNCTUATION, 1, ">>=", 0, 0},
        {"->", TOKEN_PUNCTUATION, 23, "->", 0, 0},
        {"$", TOKEN_PUNCTUATION, 52, "$", 0, 0},
        {"##", TOKEN_PUNCTUATION, 4, "##", 0, 0},
        {"\\", TOKEN_PUNCTUATION, 50, "\\", 0, 0},
        {"...", TOKEN_PUNCTUATION, 3, "...", 0, 0},
    };
    for (const auto &c : cases) {
        std::vector<ScriptToken> t = Lex(c.text);
        ASSERT_EQ(t.size(), 1u) << c.text;
        EXPECT_EQ(t[0].type, c.type) << c.text;
        EXPECT_EQ(t[0].subtype, c.subtype) << c.text;
        EXPECT_STREQ(t[0].text, c.tokenText) << c.text;
        EXPECT_EQ(t[0].intval, c.intval) << c.text;
        EXPECT_DOUBLE_EQ(t[0].floatval, c.floatval) << c.text;
        EXPECT_EQ(t[0].line, 1) << c.text;
    }
    EXPECT_EQ(TakePrints(), "");
}

TEST_F(LexerTest, SequencesSplitWhereTheRulesSay)
{
    const struct {
        const char *text, *tokens;
    } cases[] = {
        {"1e5", "1|e5"},                       // no exponent
        {">>= >> >", ">>=|>>|>"},
        {"a>>=b", "a|>>=|b"},
        {"x.5", "x|.5"},                       // a point before a digit starts a number
        {"a\xc8" "b", "a|b"},                  // a byte of 200 is white space
        {"a/**/b//c\nd", "a|b|d"},
        {"/*/ still a comment */e", "e"},
        {"f(x,y);", "f|(|x|,|y|)|;"},
        {"\"ab\" \"cd\"", "\"abcd\""},
        {"\"ab\" /* between */ \"cd\" e", "\"abcd\"|e"},
        {"'a' 'b'", "'ab'"},
        {"\"a\" 'b'", "\"a\"|'b'"},
    };
    for (const auto &c : cases) {
        std::string joined;
        for (const ScriptToken &t : Lex(c.text))
            joined += (joined.empty() ? "" : "|") + std::string(t.text);
        EXPECT_EQ(joined, c.tokens) << c.text;
    }
    // Only white space and comments: no token, and no complaint.
    EXPECT_TRUE(Lex("  \n\t// note\n/* more */  \n").empty());
    EXPECT_EQ(TakePrints(), "");
}

TEST_F(LexerTest, StringJoiningKeepsTheFirstLineAndCanBeSwitchedOff)
{
    std::vector<ScriptToken> t = Lex("\n\"one\"\n\n\"two\" next");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_STREQ(t[0].text, "\"onetwo\"");
    EXPECT_EQ(t[0].line, 2);
    EXPECT_EQ(t[0].linespassed, 1);
    EXPECT_EQ(t[1].line, 4);
    EXPECT_EQ(t[1].linespassed, 0);   // the lines inside the joined string count for it

    t = Lex("\"one\" \"two\"", LEXF_NO_STRING_JOIN);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_STREQ(t[1].text, "\"two\"");
}

TEST_F(LexerTest, Escapes)
{
    std::vector<ScriptToken> t = Lex("\"\\n\\t\\\\\\\"\\'\\?\\x41\\101b\\x1ff\"");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_STREQ(t[0].text, "\"\n\t\\\"'?Aeb\xff\"");   // \101 is decimal: 'e'
    EXPECT_EQ(TakePrints(), "2 file mem, line 1: too large value in escape character\n");
    // Without escapes the backslash is an ordinary character.
    t = Lex("\"a\\nb\"", LEXF_NO_ESCAPES);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_STREQ(t[0].text, "\"a\\nb\"");
    // An unknown escape is reported, stores a zero byte, and reading goes
    // on with the character as text.
    t = Lex("\"a\\qb\" c");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(std::string(t[0].text, 5), std::string("\"a\0qb", 5));
    EXPECT_STREQ(t[1].text, "c");
    EXPECT_EQ(TakePrints(), "3 file mem, line 1: unknown escape char\n");
}

TEST_F(LexerTest, LengthLimits)
{
    const struct {
        std::string text;
        bool ok;
        const char *message;
    } cases[] = {
        {"\"" + std::string(1020, 's') + "\"", true, ""},
        {"\"" + std::string(1021, 's') + "\"", false, "string longer than MAX_TOKEN = 1024"},
        {"\"" + std::string(600, 's') + "\" \"" + std::string(421, 's') + "\"", false,
         "string longer than MAX_TOKEN = 1024"},
        {std::string(1023, 'n'), true, ""},
        {std::string(1024, 'n'), false, "name longer than MAX_TOKEN = 1024"},
        {std::string(1022, '7'), true, ""},
        {std::string(1023, '7'), false, "number longer than MAX_TOKEN = 1024"},
        {"0x" + std::string(1021, 'f'), true, ""},
        {"0x" + std::string(1022, 'f'), false, "hexadecimal number longer than MAX_TOKEN = 1024"},
        {"0b" + std::string(1022, '1'), false, "binary number longer than MAX_TOKEN = 1024"},
    };
    for (const auto &c : cases) {
        std::vector<ScriptToken> t = Lex(c.text);
        EXPECT_EQ(t.size(), c.ok ? 1u : 0u) << c.text.substr(0, 20) << " " << c.text.size();
        std::string expected = c.ok ? "" : std::string("3 file mem, line 1: ") + c.message + "\n";
        EXPECT_EQ(TakePrints(), expected) << c.text.size();
    }
}

TEST_F(LexerTest, ErrorsNameFileAndLineAndCanBeSilenced)
{
    const struct {
        const char *text, *message;
    } cases[] = {
        {"a\n\"open", "3 file mem, line 2: missing trailing quote\n"},
        {"\n\n\"two\nlines\"", "3 file mem, line 3: newline inside string \"two\n"},
        {"a\n@", "3 file mem, line 2: can't read token\n"},
        {"`", "3 file mem, line 1: can't read token\n"},
    };
    for (const auto &c : cases) {
        Lex(c.text);
        EXPECT_EQ(TakePrints(), c.message) << c.text;
        Lex(c.text, LEXF_NO_ERRORS);
        EXPECT_EQ(TakePrints(), "") << c.text;
    }
    Lex("\"\\x100\"", LEXF_NO_WARNINGS);
    EXPECT_EQ(TakePrints(), "");
}

TEST_F(LexerTest, FilesAreCondensedAndReadUnderTheScriptFolder)
{
    WriteScript("botfiles/lines.c", "\n\n\n  first // comment\n\n/* two\nlines */ second\tthird \"a  //  b\"\n");
    EXPECT_EQ(Script_LoadFile("lines.c"), nullptr);   // not without the folder
    Script_SetFolder("botfiles");
    ScriptRecord *s = Script_LoadFile("lines.c");
    Script_SetFolder("");
    ASSERT_NE(s, nullptr);
    scripts.push_back(s);
    EXPECT_STREQ(s->filename, "lines.c");
    ScriptToken t;
    ASSERT_TRUE(Script_NextToken(s, &t));
    EXPECT_STREQ(t.text, "first");
    EXPECT_EQ(t.line, 2);   // three line breaks fold into one
    ASSERT_TRUE(Script_NextToken(s, &t));
    EXPECT_STREQ(t.text, "second");
    EXPECT_EQ(t.line, 3);
    ASSERT_TRUE(Script_NextToken(s, &t));
    ASSERT_TRUE(Script_NextToken(s, &t));
    EXPECT_STREQ(t.text, "\"a  //  b\"");   // quoted text is kept as it is
    EXPECT_FALSE(Script_NextToken(s, &t));
    EXPECT_TRUE(Script_AtEnd(s));
    // A missing file is a null script without a message.
    EXPECT_EQ(Script_LoadFile("nowhere.c"), nullptr);
    EXPECT_EQ(TakePrints(), "");
}

TEST_F(LexerTest, CheckedReads)
{
    ScriptToken t;
    const struct {
        const char *text;
        int type, subtype;
        const char *message;
    } cases[] = {
        {"abc", TOKEN_NUMBER, 0, "expected a number, found abc"},
        {"12", TOKEN_NUMBER, TOKEN_HEX | TOKEN_INTEGER, "expected hex integer, found 12"},
        {"12", TOKEN_NUMBER, TOKEN_DECIMAL | TOKEN_OCTAL | TOKEN_LONG | TOKEN_UNSIGNED | TOKEN_FLOAT,
         "expected octal long unsigned float, found 12"},
        {",", TOKEN_PUNCTUATION, P_SEMICOLON, "expected ;, found ,"},
        {",", TOKEN_PUNCTUATION, -1, "BUG: wrong punctuation subtype"},
        {"\"s\"", TOKEN_NAME, 0, "expected a name, found \"s\""},
        {"", TOKEN_NAME, 0, "couldn't read expected token"},
        {"0x10", TOKEN_NUMBER, TOKEN_HEX, ""},
        {";", TOKEN_PUNCTUATION, P_SEMICOLON, ""},
    };
    for (const auto &c : cases) {
        ScriptRecord *s = Memory(c.text);
        EXPECT_EQ(Script_RequireType(s, c.type, c.subtype, &t), c.message[0] ? 0 : 1) << c.text;
        EXPECT_EQ(TakePrints(), c.message[0] ? std::string("3 file mem, line 1: ") + c.message + "\n" : "")
            << c.text;
    }

    ScriptRecord *s = Memory("alpha beta - 5 -2.5 7 x");
    EXPECT_FALSE(Script_AcceptString(s, "beta"));   // put back
    EXPECT_TRUE(Script_AcceptString(s, "alpha"));
    EXPECT_FALSE(Script_AcceptType(s, TOKEN_NUMBER, 0, &t));
    EXPECT_TRUE(Script_RequireString(s, "beta"));
    EXPECT_EQ(Script_ParseSignedInt(s), -5);
    EXPECT_DOUBLE_EQ(Script_ParseSignedFloat(s), -2.5);
    EXPECT_EQ(Script_ParseSignedInt(s), 7);
    EXPECT_EQ(Script_ParseSignedInt(s), 0);
    EXPECT_EQ(TakePrints(), "3 file mem, line 1: expected integer value, found x\n\n");
    EXPECT_FALSE(Script_RequireString(s, "more"));
    EXPECT_EQ(TakePrints(), "3 file mem, line 1: couldn't find expected more\n");

    s = Memory("one two");
    ASSERT_TRUE(Script_NextToken(s, &t));
    Script_PushBackLastToken(s);
    ASSERT_TRUE(Script_NextToken(s, &t));
    EXPECT_STREQ(t.text, "one");
    ASSERT_TRUE(Script_NextToken(s, &t));
    EXPECT_EQ(Script_TakeWhiteSpaceChar(s), ' ');
    EXPECT_EQ(Script_TakeWhiteSpaceChar(s), 0);
    Script_Reset(s);
    EXPECT_TRUE(Script_SkipPastString(s, "one"));
    EXPECT_FALSE(Script_SkipPastString(s, "three"));

    s = Memory("skip /* here */ to here: yes");
    EXPECT_TRUE(Script_SkipToString(s, "here:"));
    ASSERT_TRUE(Script_NextToken(s, &t));
    EXPECT_STREQ(t.text, "here");
    EXPECT_STREQ(Script_PunctuationName(s, P_PRECOMPMERGE), "##");
    EXPECT_STREQ(Script_PunctuationName(s, 99), "unkown punctuation");
    EXPECT_EQ(TakePrints(), "");
}

TEST_F(LexerTest, QuotesStripAndCharacterLiterals)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"\"abc\"", "abc"}, {"\"abc", "abc"}, {"abc\"", "abc"}, {"\"", ""}, {"", ""}, {"\"\"\"", "\""},
    };
    for (const auto &c : cases) {
        char text[16];
        J_strncpyz(text, c.in, sizeof(text));
        Script_StripQuotes(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
    ScriptToken t = {};
    J_strncpyz(t.text, "'x'", sizeof(t.text));
    Script_StripSingleQuotes(&t);
    EXPECT_STREQ(t.text, "x");

    ScriptRecord *s = Memory("'a' '\\n' 'xyz' '");
    ASSERT_TRUE(Script_LexCharLiteral(s, &t));
    EXPECT_EQ(t.type, TOKEN_LITERAL);
    EXPECT_EQ(t.subtype, 'a');
    s->readpos++;
    ASSERT_TRUE(Script_LexCharLiteral(s, &t));
    EXPECT_EQ(t.subtype, '\n');
    s->readpos++;
    ASSERT_TRUE(Script_LexCharLiteral(s, &t));
    EXPECT_EQ(t.subtype, 'x');
    EXPECT_EQ(TakePrints(), "2 file mem, line 1: too many characters in literal, ignored\n");
    s->readpos++;
    EXPECT_FALSE(Script_LexCharLiteral(s, &t));
    EXPECT_EQ(TakePrints(), "3 file mem, line 1: end of file before trailing '\n");
}

TEST_F(LexerTest, PrimitiveTokensEndAtBlanksAndSemicolons)
{
    std::vector<ScriptToken> t = Lex("a+b;c \"q\" 12", LEXF_PRIMITIVE);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_STREQ(t[0].text, "a+b");
    EXPECT_EQ(t[0].type, 0);
    EXPECT_STREQ(t[1].text, ";");
    EXPECT_STREQ(t[2].text, "c");
    EXPECT_EQ(t[3].type, TOKEN_STRING);   // quotes and numbers keep their own readers
    EXPECT_EQ(t[4].type, TOKEN_NUMBER);
}
