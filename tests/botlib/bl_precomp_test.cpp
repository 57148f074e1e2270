// The precompiler: defines with and without parameters, the # and ##
// operators, conditionals, includes, expressions, global defines, the
// source handles of the game modules, and errors with file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bl_rig.h"

namespace {

class PrecompTest : public BotLibTest {
protected:
    // The expanded token texts of a file holding the text, joined by blanks,
    // up to the end or the first failed read (its messages are in the
    // prints).  Files are condensed: a final line break is dropped, so a
    // message at the end of a file names its last line.
    std::string Expand(const std::string &text, const std::string &name = "main.c")
    {
        WriteScript(name, text);
        PrecompSource *source = PC_OpenSourceFile(name.c_str());
        EXPECT_NE(source, nullptr) << name;
        if (!source)
            return "<no source>";
        std::string all = Test_SourceTexts(source);
        PC_CloseSource(source);
        return all;
    }
};

}  // namespace

TEST_F(PrecompTest, DefinesExpandInPlace)
{
    const struct {
        const char *text, *tokens;
    } cases[] = {
        {"#define A 1\nA", "1"},
        {"#define A 1 + 2\nx A y", "x 1 + 2 y"},
        {"#define F(x) #x\nF(a + b)", "\"a+b\""},
        {"#define G(a,b) a##b\nG(x,1) G(\"p\",\"q\")", "x1 \"pq\""},
        {"#define G3(a,b,c) a##b##c\nG3(one,two,3)", "onetwo3"},
        {"#define H(x) x\nH((1))", "( 1 )"},
        {"#define T(x, y) [y x]\nT(a, (b, c))", "[ ( b , c ) a ]"},
        {"#define A B\n#define B 7\nA", "7"},
        {"#define L(x) x\nL(\n 1\n )", "1"},
        {"#define S \"one\"\nS \"two\"", "\"onetwo\""},
        {"#define P (x)\nP", "( x )"},                    // a blank before "(": no parameters
        {"#define E() e\nE()", "e ( )"},                   // no parameters to read
        {"#define A 1\n#undef A\nA", "A"},
        {"#undef NEVER\nok", "ok"},
        {"__LINE__ __FILE__", "__LINE__ __FILE__"},       // ordinary names in every source
        {"#define C a \\\n b\nC", "a b"},                  // a backslash continues the line
    };
    for (const auto &c : cases)
        EXPECT_EQ(Expand(c.text), c.tokens) << c.text;
    EXPECT_EQ(TakePrints(), "");

    // An empty body ends the read when used, without a message.
    EXPECT_EQ(Expand("#define A\nx A y"), "x");
    EXPECT_EQ(TakePrints(), "");
}

TEST_F(PrecompTest, DefineDirectiveMessages)
{
    const struct {
        const char *text, *tokens, *prints;
    } cases[] = {
        {"#define A(x) x\nA", "", "3 file main.c, line 2: define A missing parms\n"},
        {"#define A(x) x\nA 1", "", "3 file main.c, line 2: define A missing parms\n"},
        {"#define A(x) x\nA(1", "", "3 file main.c, line 2: define A incomplete\n"},
        {"#define A(x) x\nA(1,2) z", "", "2 file main.c, line 2: define A has too many parms\n"},
        {"#define A(x,y) x y\nA(1) z", "1 z", "2 file main.c, line 2: too few define parms\n"},
        {"#define A(x,y) x y\nA(,2) z", "2 z", "2 file main.c, line 2: too many comma's\n"},
        {"#define A 1\n#define A 2\nA", "2", "2 file main.c, line 2: redefinition of A\n"},
        {"#define R R + 1\nR", "+ 1", "2 file main.c, line 1: recursive define (removed recursion)\n"},
        {"#define M(x) ## x\nM(1)", "", "3 file main.c, line 2: define with misplaced ##\n"},
        {"#define N(x) x ##\nN(1)", "", "3 file main.c, line 2: define with misplaced ##\n"},
        {"#define K(a,b) a##b\nK(1,x)", "", "3 file main.c, line 2: can't merge 1 with x\n"},
        {"#define Q(x) # y x\nQ(1)", "y 1", "2 file main.c, line 2: stringizing operator without define parameter\n"},
        {"#define\nx", "", "3 file main.c, line 2: #define without name\n"},
        {"#define 5 x\n", "", "3 file main.c, line 1: expected name after #define, found 5\n"},
        {"#define D(a,a) a\n", "", "3 file main.c, line 1: two the same define parameters\n"},
        {"#define D(a 1\n", "", "3 file main.c, line 1: define not terminated\n"},
        {"#define D(a,\n", "", "3 file main.c, line 1: expected define parameter\n"},
        {"#define D(5) x\n", "", "3 file main.c, line 1: invalid define parameter\n"},
        {"#define D(a\n", "", "3 file main.c, line 1: define parameters not terminated\n"},
        {"#undef\n", "", "3 file main.c, line 1: undef without name\n"},
        {"#undef 3\n", "", "3 file main.c, line 1: expected name, found 3\n"},
        {"#\nx", "", "3 file main.c, line 2: found # at end of line\n"},
        {"#", "", "3 file main.c, line 1: found # without name\n"},
        {"#frobnicate\n", "", "3 file main.c, line 1: unknown precompiler directive frobnicate\n"},
        {"$frob\n", "", "3 file main.c, line 1: unknown precompiler directive frob\n"},
        {"#line 5\n", "", "3 file main.c, line 1: #line directive not supported\n"},
        {"#error stop here\n", "", "3 file main.c, line 1: #error directive: stop\n"},
        {"#pragma once\nafter", "after", "2 file main.c, line 1: #pragma directive not supported\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Expand(c.text), c.tokens) << c.text;
        EXPECT_EQ(TakePrints(), c.prints) << c.text;
    }
}

TEST_F(PrecompTest, AFailedReadLeavesTheSourceUsable)
{
    WriteScript("main.c", "#define A(x) x\none A two\nthree");
    PrecompSource *source = PC_OpenSourceFile("main.c");
    ASSERT_NE(source, nullptr);
    ScriptToken t;
    ASSERT_TRUE(PC_NextToken(source, &t));
    EXPECT_STREQ(t.text, "one");
    EXPECT_FALSE(PC_NextToken(source, &t));   // A has no arguments
    EXPECT_EQ(TakePrints(), "3 file main.c, line 2: define A missing parms\n");
    EXPECT_EQ(Test_SourceTexts(source), "two three");
    PC_CloseSource(source);
}

TEST_F(PrecompTest, Conditionals)
{
    const struct {
        const char *text, *tokens;
    } cases[] = {
        {"#if 0\na\n#else\nb\n#endif\nc", "b c"},
        {"#if 1\na\n#else\nb\n#endif", "a"},
        {"#define X\n#ifdef X\na\n#endif\n#ifndef X\nb\n#endif\n#ifdef Y\nc\n#else\nd\n#endif", "a d"},
        {"#if 0\n#if 1\na\n#else\nb\n#endif\n#else\nc\n#endif", "c"},
        {"#if 0\n#define D 1\n#endif\n#ifdef D\nyes\n#else\nno\n#endif", "no"},
        {"#if 0\na\n#elif 1\nb\n#else\nc\n#endif", "b"},
        // An elif decides by its own expression alone.
        {"#if 1\na\n#elif 1\nb\n#endif", "a b"},
        {"#if 1\na\n#elif 0\nb\n#endif", "a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Expand(c.text), c.tokens) << c.text;
    EXPECT_EQ(TakePrints(), "");

    const struct {
        const char *text, *tokens, *prints;
    } errors[] = {
        {"#else\n", "", "3 file main.c, line 1: misplaced #else\n"},
        {"#endif\n", "", "3 file main.c, line 1: misplaced #endif\n"},
        {"#elif 1\n", "", "3 file main.c, line 1: misplaced #elif\n"},
        {"#if 1\n#else\n#else\n", "", "3 file main.c, line 3: #else after #else\n"},
        {"#ifdef\n", "", "3 file main.c, line 1: #ifdef without name\n"},
        {"#ifndef 4\n", "", "3 file main.c, line 1: expected name after #ifdef, found 4\n"},
        // Inside an inactive block an error directive still fails the read.
        {"#if 0\n#error inside\n#endif\nx", "", "3 file main.c, line 2: #error directive: inside\n"},
        {"#if 0\na\n", "", "2 file main.c, line 2: missing #endif\n"},
    };
    for (const auto &c : errors) {
        EXPECT_EQ(Expand(c.text), c.tokens) << c.text;
        EXPECT_EQ(TakePrints(), c.prints) << c.text;
    }
}

TEST_F(PrecompTest, Includes)
{
    WriteScript("inc/values.h", "#define V 5\nfrom_values");
    WriteScript("inc/open.h", "#if 0\nhidden\n");
    WriteScript("inc/self.h", "self_start\n#include \"inc/self.h\"\nself_end");
    EXPECT_EQ(Expand("#include \"inc/values.h\"\nV"), "from_values 5");
    EXPECT_EQ(Expand("#include \"inc//values.h\"\nV"), "from_values 5");   // the path is normalised
    EXPECT_EQ(Expand("#include <inc/values.h>\nV"), "from_values 5");
    EXPECT_EQ(TakePrints(), "");

    // An unterminated block ends with its file; the including file goes on.
    EXPECT_EQ(Expand("before\n#include \"inc/open.h\"\nafter"), "before after");
    EXPECT_EQ(TakePrints(), "2 file inc\\open.h, line 2: missing #endif\n");

    // A file that includes itself is reported once and read on.
    EXPECT_EQ(Expand("#include \"inc/self.h\"\nlast", "inc/top.c"), "self_start self_end last");
    EXPECT_EQ(TakePrints(), "3 file inc\\self.h, line 2: inc\\self.h recursively included\n");

    const struct {
        const char *text, *prints;
    } errors[] = {
        {"#include \"inc/none.h\"\n", "3 file main.c, line 1: file inc\\none.h not found\n"},
        {"#include <inc/none.h>\n", "3 file main.c, line 1: file inc\\none.h not found\n"},
        {"#include\nx", "3 file main.c, line 2: #include without file name\n"},
        {"#include 5\n", "3 file main.c, line 1: #include without file name\n"},
        {"#include <>\n", "3 file main.c, line 1: #include without file name between < >\n"},
        {"#include <inc/values.h\nx",
         "2 file main.c, line 2: #include missing trailing >\n"},
    };
    for (const auto &c : errors) {
        Expand(c.text);
        EXPECT_EQ(TakePrints(), c.prints) << c.text;
    }
}

TEST_F(PrecompTest, ErrorsNameTheInnermostFileAndLine)
{
    WriteScript("inc/bad.h", "one\ntwo\n#bogus\n");
    EXPECT_EQ(Expand("first\n#include \"inc/bad.h\"\nlast"), "first one two");
    EXPECT_EQ(TakePrints(), "3 file inc\\bad.h, line 3: unknown precompiler directive bogus\n");
}

TEST_F(PrecompTest, Expressions)
{
    const struct {
        const char *expr;
        const char *tokens;
    } cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"10 - 4 - 3", "3"},               // equal priorities go left to right
        {"7 / 2", "3"},
        {"-7 / 2", "- 3"},                 // truncated toward zero, a minus in front
        {"7 % 3", "1"},
        {"1 << 4 | 1", "17"},
        {"-16 >> 2", "- 4"},               // arithmetic shift
        {"6 & 3 ^ 1", "3"},
        {"~0", "- 1"},
        {"!0 + !5", "1"},
        {"3 > 2 && 2 >= 2 && 1 < 2 && 2 <= 1 || 0", "0"},
        {"1 == 1 && 1 != 2", "1"},
        {"1 ? 2 : 3", "2"},
        {"0 ? 2 : 3", "3"},
        {"0x10 + 010", "24"},
        {"2147483647 + 1", "- 2147483648"},  // 32-bit wrap
        {"-2147483647 - 1", "- 2147483648"},
        {"(-2147483647 - 1) / -1", "- 2147483648"},   // wraps instead of trapping
        {"(-2147483647 - 1) % -1", "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Expand(std::string("#eval ") + c.expr + "\n"), c.tokens) << c.expr;
    EXPECT_EQ(TakePrints(), "");

    const struct {
        const char *text, *tokens;
    } forms[] = {
        {"#define X\n#if defined(X) && !defined Y\nyes\n#endif", "yes"},
        {"#define N 3\n#if N * 2 == 6\nsix\n#endif", "six"},
        {"#define N 3\n#eval N + 1", "4"},
        {"#evalfloat 1.5 * 2", "3.00"},
        {"#evalfloat 1 - 3.25", "- 2.25"},
        {"#evalfloat 1 ? 0.5 : 2", "0.50"},
        {"a $evalint(2 * (3 + 4)) b", "a 14 b"},
        {"a $evalfloat(1 / 4) b", "a 0.25 b"},
        {"#define W 2\nv[$evalint(W\n*\nW)]", "v [ 4 ]"},   // not bound to one line
    };
    for (const auto &c : forms)
        EXPECT_EQ(Expand(c.text), c.tokens) << c.text;
    EXPECT_EQ(TakePrints(), "");

    // The pushed-back numbers carry their kind and values.
    WriteScript("num.c", "#eval 0 - 5\n#evalfloat 2.75\n");
    PrecompSource *source = PC_OpenSourceFile("num.c");
    ASSERT_NE(source, nullptr);
    ScriptToken t;
    ASSERT_TRUE(PC_NextToken(source, &t));
    EXPECT_STREQ(t.text, "-");
    EXPECT_EQ(t.subtype, P_SUB);
    ASSERT_TRUE(PC_NextToken(source, &t));
    EXPECT_EQ(t.subtype, 0x3008);
    EXPECT_EQ((int)t.intval, -5);
    EXPECT_DOUBLE_EQ(t.floatval, -5.0);
    ASSERT_TRUE(PC_NextToken(source, &t));
    EXPECT_STREQ(t.text, "2.75");
    EXPECT_EQ(t.subtype, 0x2808);
    EXPECT_EQ(t.intval, 2u);
    PC_CloseSource(source);
}

TEST_F(PrecompTest, ExpressionErrors)
{
    const struct {
        const char *line, *message;
    } cases[] = {
        {"#if 10 / 0", "divide by zero in #if/#elif\n"},
        {"#if 10 % 0", "divide by zero in #if/#elif\n"},
        {"#evalfloat 1 / 0.5", "divide by zero in #if/#elif\n"},   // its integer value is 0
        {"#if", "no value after #if/#elif"},
        {"#if 1 +", "trailing operator in #if/#elif"},
        {"#if (1", "too many ( in #if/#elif"},
        {"#if 1)", "too many ) in #if/#elsif"},
        {"#if 1 2", "syntax error in #if/#elif"},
        {"#if -(1)", "misplaced minus sign in #if/#elif"},
        {"#if 1 * * 2", "operator * after operator in #if/#elif"},
        {"#if 1 !", "! or ~ after value in #if/#elif"},
        {"#if 1 ++", "++ or -- used in #if/#elif"},
        {"#if 1 = 2", "invalid operator = in #if/#elif"},
        {"#if UNSET", "can't evaluate UNSET, not defined"},
        {"#if \"s\"", "can't evaluate \"s\""},
        {"#if defined", "defined without name in #if/#elif"},
        {"#if defined(X", "defined without ) in #if/#elif"},
        {"#if 1 ? 2 ? 3 : 4 : 5", "? after ? in #if/#elif"},
        {"#if 1 : 2", ": without ? in #if/#elif"},
        {"#evalfloat 1 % 2", "illigal operator % on floating point operands\n"},
        {"#evalfloat 1 << 2", "illigal operator << on floating point operands\n"},
        {"a $evalint 1", "no leading ( after $evalint/$evalfloat"},
        {"a $evalint(", "nothing to evaluate"},
    };
    for (const auto &c : cases) {
        Expand(c.line);
        EXPECT_EQ(TakePrints(), std::string("3 file main.c, line 1: ") + c.message + "\n") << c.line;
    }

    // 64 values fit, the 65th does not.
    std::string sum = "#eval 1";
    for (int i = 1; i < 64; i++)
        sum += " + 1";
    EXPECT_EQ(Expand(sum), "64");
    Expand(sum + " + 1");
    EXPECT_EQ(TakePrints(), "3 file main.c, line 1: out of value space\n\n");
    std::string nots = "#if ";
    for (int i = 0; i < 65; i++)
        nots += "!";
    Expand(nots + "0");
    EXPECT_EQ(TakePrints(), "3 file main.c, line 1: out of operator space\n\n");
}

TEST_F(PrecompTest, GlobalDefinesReachSourcesOpenedAfterThem)
{
    EXPECT_EQ(PC_InsertGlobalDefine("TWICE(x) x x"), 1);
    EXPECT_EQ(PC_InsertGlobalDefine("V first"), 1);
    EXPECT_EQ(PC_InsertGlobalDefine("V second"), 1);   // not checked for duplicates
    EXPECT_EQ(Expand("TWICE(V)"), "first first");     // the one inserted first is found
    EXPECT_EQ(PC_InsertGlobalDefine("5 bad"), 0);
    EXPECT_EQ(PC_InsertGlobalDefine(""), 0);
    EXPECT_EQ(TakePrints(),
              "3 file *extern, line 1: expected name after #define, found 5\n"
              "3 file *extern, line 1: #define without name\n");

    // A source's own defines never reach another source, and a define
    // inserted later reaches only sources opened later.
    WriteScript("a.c", "#define LOCAL 1\nLATE");
    WriteScript("b.c", "LOCAL LATE");
    PrecompSource *a = PC_OpenSourceFile("a.c");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(PC_InsertGlobalDefine("LATE late"), 1);
    EXPECT_EQ(Test_SourceTexts(a), "LATE");
    PC_CloseSource(a);
    EXPECT_EQ(Expand("LOCAL LATE", "b.c"), "LOCAL late");

    EXPECT_EQ(PC_DeleteGlobalDefine("LATE"), 1);
    EXPECT_EQ(PC_DeleteGlobalDefine("LATE"), 0);
    EXPECT_EQ(Expand("LATE", "b.c"), "LATE");
}

TEST_F(PrecompTest, BuiltinDefinesAreFixed)
{
    WriteScript("main.c", "__LINE__\n__FILE__ __DATE__\n#define __LINE__ 1\n");
    PrecompSource *source = PC_OpenSourceFile("main.c");
    ASSERT_NE(source, nullptr);
    PC_AddBuiltins(source);
    ScriptToken t;
    ASSERT_TRUE(PC_NextToken(source, &t));
    EXPECT_STREQ(t.text, "1");
    EXPECT_EQ(t.type, TOKEN_NUMBER);
    EXPECT_EQ(t.subtype, 0x1008);
    ASSERT_TRUE(PC_NextToken(source, &t));
    EXPECT_STREQ(t.text, "main.c");
    EXPECT_EQ(t.type, TOKEN_NAME);
    ASSERT_TRUE(PC_NextToken(source, &t));
    EXPECT_EQ(t.type, TOKEN_NAME);
    EXPECT_EQ(strlen(t.text), 13u) << t.text;   // "Mmm dd yyyy" in quotes
    EXPECT_FALSE(PC_NextToken(source, &t));
    EXPECT_EQ(TakePrints(), "3 file main.c, line 3: can't redefine __LINE__\n");
    PC_CloseSource(source);
}

TEST_F(PrecompTest, SourceHandlesOfTheGameModules)
{
    WriteScript("ui/menu.txt", "#define TITLE \"Main\" \" menu\"\nitem TITLE 2.5 -3\n");
    int h = PC_OpenSourceHandle("ui/menu.txt");
    ASSERT_GE(h, 1);
    HandleToken t;
    const struct {
        int type;
        const char *text;
        int intvalue;
        float floatvalue;
    } expected[] = {
        {TOKEN_NAME, "item", 0, 0},
        {TOKEN_STRING, "Main menu", 0, 0},
        {TOKEN_NUMBER, "2.5", 2, 2.5f},
        {TOKEN_PUNCTUATION, "-", 0, 0},
        {TOKEN_NUMBER, "3", 3, 3},
    };
    for (const auto &e : expected) {
        ASSERT_EQ(PC_HandleNextToken(h, &t), 1) << e.text;
        EXPECT_EQ(t.type, e.type) << e.text;
        EXPECT_STREQ(t.text, e.text);
        EXPECT_EQ(t.intvalue, e.intvalue) << e.text;
        EXPECT_FLOAT_EQ(t.floatvalue, e.floatvalue) << e.text;
    }
    char name[BOTREC_SOURCE_NAME_BYTES];
    int line = -1;
    EXPECT_EQ(PC_HandleFileAndLine(h, name, &line), 1);
    EXPECT_STREQ(name, "ui/menu.txt");
    EXPECT_EQ(line, 2);
    EXPECT_EQ(PC_HandleNextToken(h, &t), 0);
    EXPECT_EQ(t.type, 0);
    EXPECT_STREQ(t.text, "");

    for (int bad : {0, -1, 64, h + 1}) {
        EXPECT_EQ(PC_HandleNextToken(bad, &t), 0) << bad;
        EXPECT_EQ(PC_HandleFileAndLine(bad, name, &line), 0) << bad;
        EXPECT_EQ(PC_CloseSourceHandle(bad), 0) << bad;
    }
    EXPECT_EQ(PC_OpenSourceHandle("ui/missing.txt"), 0);

    // 63 handles, then none; a closed one is handed out again.
    int handles[63];
    handles[0] = h;
    for (int i = 1; i < 63; i++) {
        handles[i] = PC_OpenSourceHandle("ui/menu.txt");
        EXPECT_EQ(handles[i], i + 1);
    }
    EXPECT_EQ(PC_OpenSourceHandle("ui/menu.txt"), 0);
    EXPECT_EQ(PC_CloseSourceHandle(handles[9]), 1);
    EXPECT_EQ(PC_OpenSourceHandle("ui/menu.txt"), 10);
    PC_CloseSourceHandle(62);
    PC_CloseSourceHandle(63);
    TakePrints();
    PC_ReportOpenHandles();
    std::string report = TakePrints();
    EXPECT_EQ(report.find("3 file ui/menu.txt still open in precompiler\n"), 0u) << report;
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 61);
    for (int i = 1; i < 64; i++)
        PC_CloseSourceHandle(i);
}

TEST_F(PrecompTest, HandlesReadWithoutTheBotLibrarysFolder)
{
    // The library's own loaders read under "botfiles"; a module's source
    // handle reads from the top of the data tree.
    WriteScript("botfiles/x.c", "in_botfiles");
    WriteScript("x.c", "at_top");
    PC_SetScriptFolder("botfiles");
    PrecompSource *source = PC_OpenSourceFile("x.c");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(Test_SourceTexts(source), "in_botfiles");
    PC_CloseSource(source);
    int h = PC_OpenSourceHandle("x.c");
    ASSERT_GE(h, 1);
    HandleToken t;
    ASSERT_EQ(PC_HandleNextToken(h, &t), 1);
    EXPECT_STREQ(t.text, "at_top");
    PC_CloseSourceHandle(h);
}

TEST_F(PrecompTest, CheckedReadsOfASource)
{
    WriteScript("main.c", "#define N 12\nname N ; \"s\" \"t\"");
    PrecompSource *source = PC_OpenSourceFile("main.c");
    ASSERT_NE(source, nullptr);
    ScriptToken t;
    EXPECT_FALSE(PC_AcceptString(source, "other"));
    EXPECT_TRUE(PC_RequireString(source, "name"));
    EXPECT_TRUE(PC_RequireType(source, TOKEN_NUMBER, TOKEN_DECIMAL | TOKEN_INTEGER, &t));
    EXPECT_EQ(t.intval, 12u);
    PC_PushBackLastToken(source);
    EXPECT_FALSE(PC_RequireType(source, TOKEN_NUMBER, TOKEN_HEX, &t));
    EXPECT_FALSE(PC_RequireType(source, TOKEN_PUNCTUATION, P_COMMA, &t));
    EXPECT_TRUE(PC_AcceptType(source, TOKEN_STRING, 0, &t));
    EXPECT_STREQ(t.text, "\"st\"");
    EXPECT_FALSE(PC_RequireToken(source, &t));
    EXPECT_EQ(TakePrints(),
              "3 file main.c, line 2: expected hex, found 12\n"
              "3 file main.c, line 2: found ;\n"
              "3 file main.c, line 2: couldn't read expected token\n");
    PC_CloseSource(source);
}

TEST_F(PrecompTest, JoinedStringsHaveALimit)
{
    // Strings the lexer does not join itself (one comes from a define);
    // the joined text, quotes included, stays below 1023 characters.
    std::string a(600, 'a'), b(421, 'b');
    EXPECT_EQ(Expand("#define A \"" + a + "\"\nA \"" + b + "\""), "");
    EXPECT_EQ(TakePrints(), "3 file main.c, line 2: string longer than MAX_TOKEN 1024\n\n");
    b.pop_back();
    EXPECT_EQ(Expand("#define A \"" + a + "\"\nA \"" + b + "\""), "\"" + a + b + "\"");
}
