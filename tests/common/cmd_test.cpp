// The command buffer, the argument splitter and the command table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fs_tree.h"
#include "support/test_support.h"

namespace {

typedef std::vector<std::string> Words;

// Every run of the "rec" command, as the words it saw.
std::vector<Words> recorded;

Words CurrentArgs()
{
    Words w;
    for (int i = 0; i < Cmd_ArgCount(); i++)
        w.push_back(Cmd_ArgAt(i));
    return w;
}

void Rec_f(void)
{
    recorded.push_back(CurrentArgs());
}

int firstRuns, secondRuns;
void First_f(void) { firstRuns++; }
void Second_f(void) { secondRuns++; }

// Puts itself back at the front of the buffer, behind one rec.
void Again_f(void)
{
    Cbuf_InsertText("rec x;again");
}

// Runs its first argument as a command line of its own.
void Run_f(void)
{
    Cmd_RunCommandLine(Cmd_ArgAt(1));
}

class CmdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEngine_Init();
        recorded.clear();
        Cmd_AddCommand("rec", Rec_f);
    }
};

std::string RunAndCapture(const std::string &text)
{
    Test_StartPrintCapture();
    Cbuf_AddText(text.c_str());
    Cbuf_RunBuffer();
    return Test_StopPrintCapture();
}

}  // namespace

// ---------------------------------------------------------------------------
// Line splitting in the buffer

TEST_F(CmdTest, BufferSplitsLinesAtSeparatorsOutsideQuotes)
{
    struct Case {
        const char *text;
        std::vector<Words> lines;
    } cases[] = {
        {"rec x \"a;b\";rec c", {{"rec", "x", "a;b"}, {"rec", "c"}}},
        {"rec a\nrec b\rrec c", {{"rec", "a"}, {"rec", "b"}, {"rec", "c"}}},
        {"rec a;rec b;", {{"rec", "a"}, {"rec", "b"}}},
        {"rec \"x\" \"y;z\" ; rec w", {{"rec", "x", "y;z"}, {"rec", "w"}}},
        // An unterminated quote keeps every ';' after it, but not a line break.
        {"rec \"a;b\nrec c", {{"rec", "a;b"}, {"rec", "c"}}},
        {"rec \"a;rec b", {{"rec", "a;rec b"}}},
        {";;\n\nrec z", {{"rec", "z"}}},
        {"rec", {{"rec"}}},
    };
    for (const Case &c : cases) {
        recorded.clear();
        Cbuf_AddText(c.text);
        Cbuf_RunBuffer();
        EXPECT_EQ(recorded, c.lines) << c.text;
    }
}

TEST_F(CmdTest, AppendAcceptsUpToOneLessThanBufferSize)
{
    std::string full(16383, ' ');
    Test_StartPrintCapture();
    Cbuf_AddText(full.c_str());
    Cbuf_AddText("x");
    std::string out = Test_StopPrintCapture();
    EXPECT_NE(out.find("Cbuf_AddText: overflow\n"), std::string::npos);

    // The buffer kept its old contents: blanks only, nothing ran.
    Cbuf_RunBuffer();
    EXPECT_TRUE(recorded.empty());
    Cbuf_AddText("rec after");
    Cbuf_RunBuffer();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], (Words{"rec", "after"}));
}

TEST_F(CmdTest, AppendOverflowDropsTheWholeText)
{
    std::string big(16000, ' ');
    Cbuf_AddText(big.c_str());
    Test_StartPrintCapture();
    std::string more(383, 'a');
    more = "\nrec dropped\n" + more;
    Cbuf_AddText(more.c_str());
    std::string out = Test_StopPrintCapture();
    EXPECT_NE(out.find("Cbuf_AddText: overflow\n"), std::string::npos);
    Cbuf_RunBuffer();
    EXPECT_TRUE(recorded.empty());
}

TEST_F(CmdTest, InsertRunsBeforeWaitingTextAndOverflowIsRefused)
{
    Cbuf_AddText("rec second\n");
    Cbuf_InsertText("rec first");
    Cbuf_RunBuffer();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0], (Words{"rec", "first"}));
    EXPECT_EQ(recorded[1], (Words{"rec", "second"}));

    recorded.clear();
    std::string big(16380, ' ');
    Cbuf_AddText(big.c_str());
    Test_StartPrintCapture();
    Cbuf_InsertText("rec x");  // 5 + 1 more would pass 16384
    std::string out = Test_StopPrintCapture();
    EXPECT_NE(out.find("Cbuf_InsertText overflowed\n"), std::string::npos);
    Cbuf_InsertText("rec");     // 3 + 1 fits exactly
    Cbuf_RunBuffer();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], (Words{"rec"}));
}

TEST_F(CmdTest, OverlongLineIsCutAndTheRestRunsAsANewLine)
{
    // 1030 characters: the first 1023 run, the 1024th is dropped with the
    // cut, the last 6 run as a line of their own.
    std::string text = "rec " + std::string(1019, 'a') + "Xrec bb";
    ASSERT_EQ(text.size(), 1030u);
    Cbuf_AddText(text.c_str());
    Cbuf_RunBuffer();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0], (Words{"rec", std::string(1019, 'a')}));
    EXPECT_EQ(recorded[1], (Words{"rec", "bb"}));
}

TEST_F(CmdTest, WaitDefersTheRestByBufferRuns)
{
    Cbuf_AddText("wait;rec a\n");
    Cbuf_RunBuffer();
    EXPECT_TRUE(recorded.empty());
    Cbuf_RunBuffer();
    ASSERT_EQ(recorded.size(), 1u);

    recorded.clear();
    Cbuf_AddText("wait 3;rec b\n");
    for (int run = 0; run < 3; run++) {
        Cbuf_RunBuffer();
        EXPECT_TRUE(recorded.empty()) << run;
    }
    Cbuf_RunBuffer();
    EXPECT_EQ(recorded.size(), 1u);

    // A count of zero or below defers nothing.
    recorded.clear();
    Cbuf_AddText("wait 0;rec c;wait -2;rec d\n");
    Cbuf_RunBuffer();
    EXPECT_EQ(recorded.size(), 2u);
}

TEST_F(CmdTest, CommandsMayAddTextWhileTheBufferRuns)
{
    Cvar_SetForced("script", "rec inner1;rec inner2");
    Cbuf_AddText("rec before;vstr script;rec after\n");
    Cbuf_RunBuffer();
    std::vector<Words> expect = {
        {"rec", "before"}, {"rec", "inner1"}, {"rec", "inner2"}, {"rec", "after"}};
    EXPECT_EQ(recorded, expect);
}

TEST_F(CmdTest, AScriptThatNeverEndsIsStopped)
{
    // A command that queues itself again (as a file that execs itself
    // does): without a wait it would never leave the buffer run.
    Cmd_AddCommand("again", Again_f);
    std::string out = RunAndCapture("again\nrec queued\n");
    EXPECT_NE(out.find("Cbuf_RunBuffer: more than 65536 lines in one run"), std::string::npos);
    EXPECT_GT(recorded.size(), 10000u);
    EXPECT_EQ(recorded.back(), (Words{"rec", "x"}));

    // The buffer is usable again; the next run starts a fresh count.
    recorded.clear();
    out = RunAndCapture("rec fine\n");
    EXPECT_EQ(out, "");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], (Words{"rec", "fine"}));

    // A value that runs itself leaves an empty line behind each time, so
    // the buffer fills up and refuses it long before the limit.
    Cvar_SetForced("loop", "rec y;vstr loop");
    recorded.clear();
    out = RunAndCapture("vstr loop\n");
    EXPECT_NE(out.find("Cbuf_InsertText overflowed\n"), std::string::npos);
    EXPECT_GT(recorded.size(), 10000u);

    // A loop that waits is a script that runs across buffer runs: untouched.
    Cvar_SetForced("slow", "rec tick;wait;vstr slow");
    recorded.clear();
    Cbuf_AddText("vstr slow\n");
    for (int run = 0; run < 100; run++)
        Cbuf_RunBuffer();
    EXPECT_EQ(recorded.size(), 100u);
}

TEST_F(CmdTest, ExecuteTextWhenValues)
{
    Cbuf_AddText("rec appended\n");
    // Now: one line at once, not split at ';'.
    Cbuf_ExecuteText(EXECWHEN_NOW, "rec now;x");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], (Words{"rec", "now;x"}));

    Cbuf_ExecuteText(EXECWHEN_INSERT, "rec inserted");
    Cbuf_ExecuteText(EXECWHEN_APPEND, "rec last\n");
    Cbuf_ExecuteText(EXECWHEN_NOW, nullptr);  // runs the whole buffer
    std::vector<Words> expect = {
        {"rec", "now;x"}, {"rec", "inserted"}, {"rec", "appended"}, {"rec", "last"}};
    EXPECT_EQ(recorded, expect);

    Cbuf_AddText("rec again\n");
    Cbuf_ExecuteText(EXECWHEN_NOW, "");
    EXPECT_EQ(recorded.size(), 5u);

    std::string message;
    EXPECT_EQ(Test_CatchError([] { Cbuf_ExecuteText(3, "rec"); }, &message), ERRLVL_FATAL);
    EXPECT_NE(message.find("Cbuf_ExecuteText: bad exec_when"), std::string::npos);
    EXPECT_EQ(Test_CatchError([] { Cbuf_ExecuteText(-1, "rec"); }), ERRLVL_FATAL);
}

// ---------------------------------------------------------------------------
// Argument splitting

TEST_F(CmdTest, SplittingTable)
{
    struct Case {
        const char *text;
        Words quoted;     // Cmd_ParseLine
        Words unquoted;   // Cmd_ParseLineNoQuotes
    } cases[] = {
        {"say hello // a note", {"say", "hello"}, {"say", "hello"}},
        {"say \"a // b\" c", {"say", "a // b", "c"}, {"say", "\"a"}},
        {"  \t a  b\t", {"a", "b"}, {"a", "b"}},
        {"a/*comment*/b", {"a", "b"}, {"a", "b"}},
        {"a /*/ b", {"a", "b"}, {"a", "b"}},
        {"a /* never closed b", {"a"}, {"a"}},
        {"a//b", {"a"}, {"a"}},
        {"x/y", {"x/y"}, {"x/y"}},
        {"\"\" \"\"", {"", ""}, {"\"\"", "\"\""}},
        {"\"unterminated text", {"unterminated text"}, {"\"unterminated", "text"}},
        {"a\"b\"c", {"a", "b", "c"}, {"a\"b\"c"}},
        {"\"a;b\" c", {"a;b", "c"}, {"\"a;b\"", "c"}},
        {"", {}, {}},
        {"   ", {}, {}},
        {"\x01\x02word\x1f", {"word"}, {"word"}},
        {"caf\xe9 cr\xe8me", {"caf\xe9", "cr\xe8me"}, {"caf\xe9", "cr\xe8me"}},
    };
    for (const Case &c : cases) {
        Cmd_ParseLine(c.text);
        EXPECT_EQ(CurrentArgs(), c.quoted) << c.text;
        EXPECT_STREQ(Cmd_RawText(), c.text);
        Cmd_ParseLineNoQuotes(c.text);
        EXPECT_EQ(CurrentArgs(), c.unquoted) << c.text;
    }
    Cmd_ParseLine(nullptr);
    EXPECT_EQ(Cmd_ArgCount(), 0);
}

TEST_F(CmdTest, ArgAtOutOfRangeGivesEmptyText)
{
    Cmd_ParseLine("one two");
    ASSERT_EQ(Cmd_ArgCount(), 2);
    EXPECT_STREQ(Cmd_ArgAt(2), "");
    EXPECT_STREQ(Cmd_ArgAt(-1), "");
    EXPECT_STREQ(Cmd_ArgAt(1 << 30), "");

    char small[4];
    Cmd_CopyArg(0, small, sizeof(small));
    EXPECT_STREQ(small, "one");
    Cmd_ParseLine("abcdef");
    Cmd_CopyArg(0, small, sizeof(small));
    EXPECT_STREQ(small, "abc");
    Cmd_CopyArg(5, small, sizeof(small));
    EXPECT_STREQ(small, "");
}

TEST_F(CmdTest, AtMost1024ArgumentsAreKept)
{
    std::string text;
    for (int i = 0; i < 1100; i++)
        text += "w" + std::to_string(i) + " ";
    Cmd_ParseLine(text.c_str());
    ASSERT_EQ(Cmd_ArgCount(), 1024);
    EXPECT_STREQ(Cmd_ArgAt(1023), "w1023");
    EXPECT_STREQ(Cmd_ArgAt(1024), "");
}

TEST_F(CmdTest, RawCopyHoldsAtMost8191Characters)
{
    std::string text(9000, 'q');
    Cmd_ParseLine(text.c_str());
    EXPECT_EQ(strlen(Cmd_RawText()), 8191u);
    ASSERT_EQ(Cmd_ArgCount(), 1);
    EXPECT_EQ(strlen(Cmd_ArgAt(0)), 8191u);

    // The fullest store there can be: 1024 arguments over 8191 characters.
    std::string many;
    for (int i = 0; i < 1023; i++)
        many += "abcdefg ";
    many += std::string(8191 - many.size(), 'z');
    Cmd_ParseLine(many.c_str());
    ASSERT_EQ(Cmd_ArgCount(), 1024);
    EXPECT_EQ(strlen(Cmd_ArgAt(1023)), 8191u - 1023u * 8u);
}

TEST_F(CmdTest, SplittingTextThatLivesInTheStore)
{
    Cmd_ParseLine("outer \"inner one\" tail");
    Cmd_ParseLine(Cmd_ArgAt(1));
    EXPECT_EQ(CurrentArgs(), (Words{"inner", "one"}));
    Cmd_ParseLine(Cmd_RawText());
    EXPECT_EQ(CurrentArgs(), (Words{"inner", "one"}));
    EXPECT_STREQ(Cmd_RawText(), "inner one");

    // A handler running its own argument.
    Cmd_AddCommand("run", Run_f);
    Cbuf_AddText("run \"rec nested words\"\n");
    Cbuf_RunBuffer();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], (Words{"rec", "nested", "words"}));
}

TEST_F(CmdTest, JoiningArguments)
{
    Cmd_ParseLine("cmd a \"b c\" d");
    EXPECT_STREQ(Cmd_JoinArgs(), "a b c d");
    EXPECT_STREQ(Cmd_JoinArgsFrom(2), "b c d");
    EXPECT_STREQ(Cmd_JoinArgsFrom(0), "cmd a b c d");
    EXPECT_STREQ(Cmd_JoinArgsFrom(-5), "cmd a b c d");
    EXPECT_STREQ(Cmd_JoinArgsFrom(4), "");
    EXPECT_STREQ(Cmd_JoinArgsFrom(99), "");
    char buffer[6];
    Cmd_CopyJoinedArgs(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "a b c");

    Cmd_ParseLine("cmd");
    EXPECT_STREQ(Cmd_JoinArgs(), "");

    Cmd_ParseLine("cmd \"\" x");
    EXPECT_STREQ(Cmd_JoinArgs(), " x");
}

TEST_F(CmdTest, JoinedArgumentsStayInsideTheirBuffers)
{
    // 2000 characters of arguments: the short join stops at 1023.
    std::string text = "cmd";
    for (int i = 0; i < 200; i++)
        text += " abcdefghi";
    Cmd_ParseLine(text.c_str());
    const char *joined = Cmd_JoinArgs();
    ASSERT_EQ(strlen(joined), 1023u);
    EXPECT_EQ(std::string(joined), text.substr(4, 1023));
    EXPECT_EQ(std::string(Cmd_JoinArgsFrom(1)), text.substr(4));

    std::string huge = "cmd " + std::string(8000, 'x');
    Cmd_ParseLine(huge.c_str());
    EXPECT_EQ(strlen(Cmd_JoinArgs()), 1023u);
    EXPECT_EQ(strlen(Cmd_JoinArgsFrom(0)), huge.size());
}

// ---------------------------------------------------------------------------
// Command table

TEST_F(CmdTest, RegisteringTwiceKeepsTheFirstHandler)
{
    Cmd_AddCommand("first", First_f);
    Test_StartPrintCapture();
    Cmd_AddCommand("first", Second_f);
    Cmd_AddCommand("first", nullptr);   // silent
    std::string out = Test_StopPrintCapture();
    EXPECT_EQ(out, "Cmd_AddCommand: first already defined\n");
    Cmd_RunCommandLine("first");
    Cmd_RunCommandLine("FIRST");
    Cmd_RunCommandLine("FiRsT with args");
    EXPECT_EQ(firstRuns, 3);
    EXPECT_EQ(secondRuns, 0);

    // Registration compares exactly: another spelling is another entry, and
    // lookups find whichever comes first in the list.
    Cmd_AddCommand("First", Second_f);
    Cmd_RunCommandLine("first");
    EXPECT_EQ(secondRuns, 1);
}

TEST_F(CmdTest, UnknownWordsReachTheForwardingEnd)
{
    std::string out = RunAndCapture("nosuchcommand a b\n");
    EXPECT_NE(out.find("Unknown command \"nosuchcommand\"\n"), std::string::npos);

    // A name registered without a handler still goes down the chain.
    Cmd_AddCommand("known", nullptr);
    out = RunAndCapture("known 1\n");
    EXPECT_NE(out.find("Unknown command \"known\""), std::string::npos);

    // ... and reaches a cvar of that name first.
    Cvar_Get("known", "0", 0);
    out = RunAndCapture("known 7\n");
    EXPECT_EQ(out.find("Unknown command"), std::string::npos);
    EXPECT_STREQ(Cvar_StringValue("known"), "7");
}

TEST_F(CmdTest, DeletingCommands)
{
    Cmd_AddCommand("first", First_f);
    Cmd_DeleteCommand("FIRST");     // exact names only
    Cmd_RunCommandLine("first");
    EXPECT_EQ(firstRuns, 1);
    Cmd_DeleteCommand("first");
    Cmd_DeleteCommand("first");     // unknown: nothing
    Cmd_DeleteCommand("never-registered");
    std::string out = RunAndCapture("first\n");
    EXPECT_EQ(firstRuns, 1);
    EXPECT_NE(out.find("Unknown command \"first\""), std::string::npos);

    // It can be registered again.
    Cmd_AddCommand("first", First_f);
    Cmd_RunCommandLine("first");
    EXPECT_EQ(firstRuns, 2);
}

namespace {
std::vector<std::string> names;
void CollectName(const char *name) { names.push_back(name); }
}  // namespace

TEST_F(CmdTest, RunningACommandMovesItToTheFront)
{
    Cmd_AddCommand("alpha", First_f);
    Cmd_AddCommand("beta", Second_f);
    names.clear();
    Cmd_ForEachCommandName(CollectName);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "beta");
    EXPECT_EQ(names[1], "alpha");
    EXPECT_EQ(names[2], "rec");

    Cmd_RunCommandLine("ALPHA");
    Cmd_RunCommandLine("rec");
    names.clear();
    Cmd_ForEachCommandName(CollectName);
    EXPECT_EQ(names[0], "rec");
    EXPECT_EQ(names[1], "alpha");
    EXPECT_EQ(names[2], "beta");

    // cmdlist prints in list order and counts what it printed.
    std::string out = RunAndCapture("cmdlist\n");
    EXPECT_EQ(out.find("cmdlist\nrec\nalpha\nbeta\n"), 0u) << out;
    EXPECT_NE(out.find(std::to_string(names.size()) + " commands\n"), std::string::npos);
    out = RunAndCapture("cmdlist alpha\n");
    EXPECT_EQ(out, "alpha\n1 commands\n");
    out = RunAndCapture("cmdlist AL*\n");
    EXPECT_EQ(out, "alpha\n1 commands\n");
    out = RunAndCapture("cmdlist *LPH*\n");
    EXPECT_EQ(out, "alpha\n1 commands\n");
    out = RunAndCapture("cmdlist zz*\n");
    EXPECT_EQ(out, "0 commands\n");
}

// ---------------------------------------------------------------------------
// Built-ins

TEST_F(CmdTest, EchoPrintsEachArgumentWithABlank)
{
    EXPECT_EQ(RunAndCapture("echo a \"b c\"\n"), "a b c \n");
    EXPECT_EQ(RunAndCapture("echo\n"), "\n");
}

TEST_F(CmdTest, VstrRunsTheValueBeforeWaitingText)
{
    Cvar_SetForced("combo", "rec one;rec two");
    Cbuf_AddText("vstr combo\nrec three\n");
    Cbuf_RunBuffer();
    std::vector<Words> expect = {{"rec", "one"}, {"rec", "two"}, {"rec", "three"}};
    EXPECT_EQ(recorded, expect);

    recorded.clear();
    std::string out = RunAndCapture("vstr nosuchcvar;rec x\n");
    EXPECT_EQ(recorded.size(), 1u);
    EXPECT_EQ(out.find("Unknown"), std::string::npos);

    out = RunAndCapture("vstr\nvstr a b\n");
    EXPECT_EQ(out, "vstr <variablename> : execute a variable command\n"
                   "vstr <variablename> : execute a variable command\n");
}

TEST_F(CmdTest, ExecUsage)
{
    EXPECT_EQ(RunAndCapture("exec\n"), "exec <filename> : execute a script file\n");
    EXPECT_EQ(RunAndCapture("exec a b\n"), "exec <filename> : execute a script file\n");
}

// ---------------------------------------------------------------------------
// exec over a real data tree

namespace {

class CmdExecTest : public FsTreeTest {
protected:
    void SetUp() override
    {
        FsTreeTest::SetUp();
        recorded.clear();
        Cmd_AddCommand("rec", Rec_f);
        Start();
    }

    void WriteConfig(const std::string &name, const std::string &text)
    {
        Test_WriteFile(home + "/basej3/" + name, text);
    }
};

}  // namespace

TEST_F(CmdExecTest, FileLinesRunBeforeCommandsAlreadyWaiting)
{
    WriteConfig("multi.cfg", "rec one\nrec two;rec \"three;four\"\r\n// a note\nrec five");
    std::string out = RunAndCapture("exec multi\nrec after\n");
    EXPECT_EQ(out, "execing multi\n");
    std::vector<Words> expect = {
        {"rec", "one"}, {"rec", "two"}, {"rec", "three;four"}, {"rec", "five"}, {"rec", "after"}};
    // The file's last line had no line end: it still does not run into the
    // command that follows.
    EXPECT_EQ(recorded, expect);

    recorded.clear();
    out = RunAndCapture("exec multi.cfg\n");
    EXPECT_EQ(out, "execing multi.cfg\n");
    EXPECT_EQ(recorded.size(), 4u);
}

TEST_F(CmdExecTest, NestedExecsRunInPlace)
{
    WriteConfig("outer.cfg", "rec outer1\nexec inner\nrec outer2\n");
    WriteConfig("inner.cfg", "rec inner\n");
    RunAndCapture("exec outer;rec last\n");
    std::vector<Words> expect = {
        {"rec", "outer1"}, {"rec", "inner"}, {"rec", "outer2"}, {"rec", "last"}};
    EXPECT_EQ(recorded, expect);
}

TEST_F(CmdExecTest, MissingAndUnusableFiles)
{
    std::string out = RunAndCapture("exec nosuchfile\n");
    EXPECT_EQ(out, "couldn't exec nosuchfile\n");
    out = RunAndCapture("exec ../../escape\n");
    EXPECT_NE(out.find("couldn't exec ../../escape\n"), std::string::npos);

    // A file bigger than the buffer can hold is refused whole.
    std::string big;
    while (big.size() < 20000)
        big += "rec many\n";
    WriteConfig("big.cfg", big);
    out = RunAndCapture("exec big\n");
    EXPECT_NE(out.find("Cbuf_InsertText overflowed\n"), std::string::npos);
    EXPECT_TRUE(recorded.empty());

    // An empty file runs nothing.
    WriteConfig("empty.cfg", "");
    out = RunAndCapture("exec empty;rec after\n");
    EXPECT_EQ(out, "execing empty\n");
    ASSERT_EQ(recorded.size(), 1u);
}

TEST_F(CmdExecTest, LongNamesAreCutBeforeTheExtension)
{
    // 63 characters is the most a game path holds.
    std::string name(63, 'n');
    WriteConfig(name, "rec cut\n");
    std::string out = RunAndCapture("exec " + name + "tail\n");
    EXPECT_NE(out.find("execing " + name + "tail\n"), std::string::npos) << out;
    ASSERT_EQ(recorded.size(), 1u);
}

TEST_F(CmdExecTest, AFileThatExecsItselfDoesNotFreezeTheEngine)
{
    // No line end after the last line: each pass leaves the buffer exactly
    // as it found it, so only the count of files ends it.
    WriteConfig("self.cfg", "rec pass\nexec self");
    std::string out = RunAndCapture("exec self\nrec queued\n");
    EXPECT_NE(out.find("couldn't exec self: more than 256 files executed in one buffer run\n"),
              std::string::npos);
    ASSERT_EQ(recorded.size(), 257u);
    EXPECT_EQ(recorded[255], (Words{"rec", "pass"}));
    // What waited behind the loop still runs.
    EXPECT_EQ(recorded[256], (Words{"rec", "queued"}));

    // The count starts again with the next run.
    recorded.clear();
    out = RunAndCapture("exec self\n");
    EXPECT_EQ(recorded.size(), 256u);
}

TEST_F(CmdExecTest, FilesThatExecEachOtherEndToo)
{
    // With line ends the buffer grows by one empty line per pass; the
    // count of files ends the loop long before the buffer fills.
    WriteConfig("ping.cfg", "rec ping\nexec pong\n");
    WriteConfig("pong.cfg", "rec pong\nexec ping\n");
    std::string out = RunAndCapture("exec ping\n");
    EXPECT_NE(out.find("couldn't exec "), std::string::npos);
    EXPECT_EQ(out.find("overflowed"), std::string::npos);
    EXPECT_EQ(recorded.size(), 256u);

    // Many different files in one run are fine up to the count.
    recorded.clear();
    std::string text;
    for (int i = 0; i < 200; i++) {
        WriteConfig("part" + std::to_string(i) + ".cfg", "rec part\n");
        text += "exec part" + std::to_string(i) + "\n";
    }
    out = RunAndCapture(text);
    EXPECT_EQ(recorded.size(), 200u);
    EXPECT_EQ(out.find("couldn't"), std::string::npos);
}
