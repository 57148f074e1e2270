// The token parser, its helpers and the text condenser.
#include <gtest/gtest.h>

#include <vector>

#include "support/test_support.h"

namespace {

class Parse : public ::testing::Test {
protected:
    void SetUp() override { TestEngine_Init(); }
};

std::vector<std::string> TokensAcrossLines(const char *text)
{
    std::vector<std::string> tokens;
    const char *p = text;
    for (int guard = 0; guard < 10000; guard++) {
        const char *token = Com_ParseAcrossLines(&p);
        if (!p) {
            EXPECT_STREQ(token, "");
            break;
        }
        tokens.push_back(token);
    }
    return tokens;
}

TEST_F(Parse, TokenKinds)
{
    struct Case {
        const char *text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a=-1.5e-3", {"a", "=", "-1.5e-3"}},
        {"x+=2", {"x", "+=", "2"}},
        {"2e)", {"2e)"}},
        {"1E+5 .5 -.5 -5 -x", {"1E+5", ".5", "-.5", "-5", "-", "x"}},
        {"1.2.3abc", {"1.2.3", "abc"}},
        {"textures/base/wall.tga", {"textures/base/wall.tga"}},
        {"$whiteimage *white _x a-b:c@d", {"$whiteimage", "*white", "_x", "a-b:c@d"}},
        {"\\path\\to", {"\\path\\to"}},
        {"( 1 , 2 ) { }", {"(", "1", ",", "2", ")", "{", "}"}},
        {"a||b&&c<=d>=e==f!=g", {"a", "||", "b", "&&", "c", "<=", "d", ">=", "e", "==", "f", "!=", "g"}},
        {"i++ j-- k&=1 l|=2 m-=3", {"i", "++", "j--", "k", "&=", "1", "l", "|=", "2", "m-", "=", "3"}},
        {"a*=b", {"a*", "=", "b"}},        // '*' continues the word, so "*=" never forms
        {"  \t\r\n  spaced  ", {"spaced"}},
        {"", {}},
        {"// only a comment", {}},
        {"/* open comment", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TokensAcrossLines(c.text), c.tokens) << c.text;
}

TEST_F(Parse, CommentsAreSkipped)
{
    EXPECT_EQ(TokensAcrossLines("a // b c\n d /* e \n f */ g /**/h"),
              (std::vector<std::string>{"a", "d", "g", "h"}));
    // The closing pair is searched after the opening pair: "/*/" stays open.
    EXPECT_EQ(TokensAcrossLines("a /*/ b */ c"), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(TokensAcrossLines("a/b /c"), (std::vector<std::string>{"a/b", "/c"}));
}

TEST_F(Parse, QuotedTokens)
{
    struct Case {
        const char *text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"\"a b\" c", {"a b", "c"}},
        {"\"a\\\"b\"", {"a\\b"}},         // backslash kept, escaped quote dropped
        {"\"unterminated", {"unterminated"}},
        {"\"\" x", {"", "x"}},
        {"\"// not a comment\"", {"// not a comment"}},
        {"\"line\nbreak\"", {"line\nbreak"}},
        {"\"ends with backslash\\", {"ends with backslash\\"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TokensAcrossLines(c.text), c.tokens) << c.text;
}

TEST_F(Parse, LineBreaksEndALineWhenNotAllowed)
{
    const char *text = "first second\n  third /* a\nb */ fourth\n// c\nfifth";
    const char *p = text;
    EXPECT_STREQ(Com_ParseExt(&p, 0), "first");
    EXPECT_STREQ(Com_ParseExt(&p, 0), "second");
    EXPECT_STREQ(Com_ParseExt(&p, 0), "");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, 't');    // left at the first character after the blank run
    EXPECT_STREQ(Com_ParseExt(&p, 0), "third");
    // a line break inside a block comment is not crossed
    EXPECT_STREQ(Com_ParseExt(&p, 0), "fourth");
    EXPECT_STREQ(Com_ParseExt(&p, 0), "");
    // a line comment ends at its line break, which is crossed
    EXPECT_STREQ(Com_ParseExt(&p, 0), "");
    EXPECT_STREQ(Com_ParseExt(&p, 0), "fifth");
    EXPECT_STREQ(Com_ParseExt(&p, 0), "");
    EXPECT_EQ(p, nullptr);
    EXPECT_STREQ(Com_ParseExt(&p, 0), "");
    EXPECT_EQ(p, nullptr);
}

TEST_F(Parse, NullCursorPointerIsFatal)
{
    std::string message;
    EXPECT_EQ(Test_CatchError([] { Com_ParseExt(nullptr, 1); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "Com_ParseExt: NULL data_p");
}

TEST_F(Parse, LongTokensAreCutAndNeverOverrun)
{
    struct Case {
        std::string text;
        size_t rest;   // what follows the long token
    } cases[] = {
        {std::string(5000, 'w') + " next", 1},
        {"\"" + std::string(5000, 'q') + "\" next", 1},
        {std::string(3000, '7') + "e" + std::string(3000, '1') + " next", 1},
    };
    for (const Case &c : cases) {
        const char *p = c.text.c_str();
        const char *token = Com_ParseAcrossLines(&p);
        EXPECT_EQ(strlen(token), (size_t)MAX_TOKEN_CHARS - 1);
        EXPECT_STREQ(Com_ParseAcrossLines(&p), "next");
    }
}

// Every way the text can end in the middle of a construct stops at the
// terminator.  The texts sit at the very end of a page-sized buffer so a
// read past the terminator would go into the next allocation's guard.
TEST_F(Parse, TruncatedConstructsStopAtTheTerminator)
{
    const char *texts[] = {"1e", "1e-", "-1.5E+", "\"abc", "\"abc\\", "/*", "/* x *", "//", "a/", "-", "-.", "+"};
    for (const char *text : texts) {
        size_t n = strlen(text) + 1;
        char *copy = (char *)Z_Malloc((int)n);
        memcpy(copy, text, n);
        const char *p = copy;
        for (int i = 0; i < 10 && p; i++)
            Com_ParseAcrossLines(&p);
        EXPECT_EQ(p, nullptr) << text;
        Z_Free(copy);   // the guard word after the text is intact
    }
}

TEST_F(Parse, MatchTokenAndFloatArrays)
{
    const char *p = "( 1 2.5 -3 ) ( ( 1 2 ) ( 3 4 ) ) ( ( ( 1 2 ) ) ( ( 3 4 ) ) )";
    float v[3];
    Com_ParseFloats1D(&p, 3, v);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 2.5f);
    EXPECT_EQ(v[2], -3.0f);
    float m[2][2];
    Com_ParseFloats2D(&p, 2, 2, &m[0][0]);
    EXPECT_EQ(m[1][0], 3.0f);
    EXPECT_EQ(m[1][1], 4.0f);
    float c[2][1][2];
    Com_ParseFloats3D(&p, 2, 1, 2, &c[0][0][0]);
    EXPECT_EQ(c[1][0][1], 4.0f);

    std::string message;
    const char *bad = "( 1 2 3 ]";
    EXPECT_EQ(Test_CatchError([&] { Com_ParseFloats1D(&bad, 3, v); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "MatchToken: ] != )");
    const char *missing = "1 2";
    EXPECT_EQ(Test_CatchError([&] { Com_ParseFloats1D(&missing, 2, v); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "MatchToken: 1 != (");
    const char *word = "{";
    EXPECT_EQ(Test_CatchError([&] { MatchToken(&word, "{"); }), -1);
    EXPECT_STREQ(word, "");
}

TEST_F(Parse, SkipBraceBlockAndLine)
{
    const char *p = "{ a { b } c } after";
    Com_SkipBraceBlock(&p);
    EXPECT_STREQ(Com_ParseAcrossLines(&p), "after");

    const char *unclosed = "{ a { b }";
    Com_SkipBraceBlock(&unclosed);
    EXPECT_EQ(unclosed, nullptr);

    const char *notBrace = "word { x }";
    Com_SkipBraceBlock(&notBrace);
    EXPECT_STREQ(Com_ParseAcrossLines(&notBrace), "{");

    const char *lines = "one two\nthree";
    Com_SkipToNextLine(&lines);
    EXPECT_STREQ(lines, "three");
    Com_SkipToNextLine(&lines);
    EXPECT_STREQ(lines, "");
    const char *none = nullptr;
    Com_SkipToNextLine(&none);
    EXPECT_EQ(none, nullptr);
}

TEST_F(Parse, CondenseText)
{
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"one   two \n three", "one two\nthree"},
        {"a \t b", "a b"},
        {"a \r\n\r\n b", "a\nb"},
        {"a // comment\nb", "a\nb"},
        {"a /* block\n comment */ b", "a b"},
        {"a/**/b", "ab"},
        {"\"keep   these  blanks\"  z", "\"keep   these  blanks\" z"},
        {"\"// kept\" /* gone */", "\"// kept\""},
        {"\"open quote   ", "\"open quote   "},
        {"trailing   \n\n", "trailing"},
        {"", ""},
    };
    for (const Case &c : cases) {
        char buf[128];
        J_strncpyz(buf, c.in, sizeof(buf));
        int length = Com_CondenseText(buf);
        EXPECT_STREQ(buf, c.out) << c.in;
        EXPECT_EQ(length, (int)strlen(c.out)) << c.in;
    }
    // A slash, an asterisk and a slash form a whole comment.
    char buf[32] = "a /*/ b";
    Com_CondenseText(buf);
    EXPECT_STREQ(buf, "a b");
}

} // namespace
