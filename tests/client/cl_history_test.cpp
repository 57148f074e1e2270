// The console line: ENTER, recall through the history, and the history file
// "j3history" (written newest first, read back oldest first, checked
// against a crafted file).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/cl_console.h"
#include "support/command_recorder.h"
#include "support/fs_tree.h"

namespace {

class HistoryTest : public FsTreeTest {
protected:
    void SetUp() override
    {
        FsTreeTest::SetUp();
        Start();
        CommandRecorder::Register({"note", "cmd", "clear"});
        cls.state = CLS_DISCONNECTED;
        cls.keyCatchers = CATCH_CONSOLE;
        Con_ClearLines();
    }

    std::string HistoryPath(void) { return home + "/basej3/j3history"; }

    static void Enter(const char *text)
    {
        for (const char *p = text; *p; p++)
            CL_CharacterEvent((unsigned char)*p);
        CL_KeyStateEvent(K_ENTER, 1, 0);
        CL_KeyStateEvent(K_ENTER, 0, 0);
    }
    static void Press(int key)
    {
        CL_KeyStateEvent(key, 1, 0);
        CL_KeyStateEvent(key, 0, 0);
    }
    static std::string Load(void)
    {
        Test_StartPrintCapture();
        Con_LoadHistory();
        return Test_StopPrintCapture();
    }
};

}  // namespace

TEST_F(HistoryTest, EnteredLinesRunAndAreSavedNewestFirst)
{
    Test_StartPrintCapture();
    Enter("note one");
    Enter("/note two");
    Enter("");
    std::string printed = Test_StopPrintCapture();
    EXPECT_EQ(printed, "]\\note one\n]/note two\n]\\\n");
    EXPECT_EQ(CommandRecorder::Run(), (std::vector<std::string>{"note one", "note two"}));
    // The empty line while disconnected is recorded as a lone backslash.
    EXPECT_EQ(Test_ReadFile(HistoryPath()), "1 0 1 \\ 9 0 9 /note two 9 0 9 \\note one ");
    EXPECT_EQ(conHistory.historyLine, 3);

    // In a game a line without a slash is chat; an empty one does nothing.
    cls.state = CLS_ACTIVE;
    Enter("hello all");
    Enter("");
    EXPECT_EQ(CommandRecorder::Run(), (std::vector<std::string>{"cmd say hello all"}));
    EXPECT_EQ(conHistory.historyLine, 4);
}

TEST_F(HistoryTest, ArrowsAndControlKeysWalkTheHistory)
{
    Enter("note a");
    Enter("note b");
    CommandRecorder::Run();
    Press(K_UPARROW);
    EXPECT_STREQ(conLine.text, "\\note b");
    Press(K_KP_UPARROW);
    EXPECT_STREQ(conLine.text, "\\note a");
    Press(K_UPARROW);   // the oldest stays
    EXPECT_STREQ(conLine.text, "\\note a");
    Press(K_DOWNARROW);
    EXPECT_STREQ(conLine.text, "\\note b");
    Press(K_DOWNARROW);
    EXPECT_STREQ(conLine.text, "");
    Press(K_DOWNARROW);   // past the newest: still the empty line
    EXPECT_STREQ(conLine.text, "");
    Press(K_UPARROW);
    EXPECT_STREQ(conLine.text, "\\note b");

    CL_KeyStateEvent(K_CTRL, 1, 0);
    Press('p');
    EXPECT_STREQ(conLine.text, "\\note a");
    Press('n');
    EXPECT_STREQ(conLine.text, "\\note b");
    Press('l');
    CL_KeyStateEvent(K_CTRL, 0, 0);
    EXPECT_EQ(CommandRecorder::Run(), (std::vector<std::string>{"clear"}));

    CL_KeyStateEvent(K_SHIFT, 1, 0);
    Press(K_MWHEELUP);
    EXPECT_STREQ(conLine.text, "\\note a");
    CL_KeyStateEvent(K_SHIFT, 0, 0);
}

TEST_F(HistoryTest, FileRoundTripAndTheSizeLimit)
{
    // 40 lines of 40 characters: the file keeps what fits below 1024.
    for (int i = 0; i < 40; i++)
        Enter(Com_FormatTemp("note %035d", i));
    std::string file = Test_ReadFile(HistoryPath());
    EXPECT_LT(file.size(), 1024u);
    EXPECT_EQ(file.rfind("41 0 41 \\note 00000000000000000000000000000000039 ", 0), 0u);

    Con_ClearLines();
    EXPECT_EQ(Load(), "");
    int kept = conHistory.historyLine;
    EXPECT_EQ(kept, (int)(file.size() / 50));
    EXPECT_EQ(kept, 20);
    // Entry 0 is the oldest kept; the newest is recalled first.
    EXPECT_EQ(std::string(conHistory.lines[kept - 1].text), "\\note 00000000000000000000000000000000039");
    EXPECT_EQ(std::string(conHistory.lines[0].text), "\\note 00000000000000000000000000000000020");
    Press(K_UPARROW);
    EXPECT_STREQ(conLine.text, "\\note 00000000000000000000000000000000039");
}

TEST_F(HistoryTest, MissingTooLongAndCorruptFiles)
{
    EXPECT_EQ(Load(), "Couldn't read j3history.\n");
    EXPECT_EQ(conHistory.historyLine, 0);

    Test_WriteFile(HistoryPath(), std::string(1025, ' '));
    EXPECT_EQ(Load(), "Couldn't read j3history.\n");

    const struct {
        const char *file;
        const char *printed;
        int entries;
    } cases[] = {
        {"0 0 3 abc 0 0 2 de ", "", 2},
        {"0 0 3 abc 0 0 9 de ", "^3WARNING: probable corrupt history\n", 1},       // runs past the end
        {"0 0 300 abc ", "^3WARNING: probable corrupt history\n", 0},              // longer than a field
        {"0 0 -4 abc ", "^3WARNING: probable corrupt history\n", 0},
        {"0 0 3 abc junk", "", 1},                                                 // no more numbers
        {"", "", 0},
    };
    for (const auto &c : cases) {
        Test_WriteFile(HistoryPath(), c.file);
        Con_ClearLines();
        EXPECT_EQ(Load(), c.printed) << c.file;
        EXPECT_EQ(conHistory.historyLine, c.entries) << c.file;
        EXPECT_EQ(conHistory.nextHistoryLine, c.entries) << c.file;
    }
}

TEST_F(HistoryTest, CraftedCursorAndScrollAreClampedToTheLine)
{
    // A history file from a pak whose cursor and scroll point far outside
    // the edit buffer: recalled and edited, they must stay in the line.
    Test_WriteFile(HistoryPath(), "100000 -70000 3 abc 2 9 2 xy ");
    EXPECT_EQ(Load(), "");
    EXPECT_EQ(conHistory.lines[1].cursor, 3);
    EXPECT_EQ(conHistory.lines[1].scroll, 0);
    EXPECT_EQ(conHistory.lines[0].cursor, 2);
    EXPECT_EQ(conHistory.lines[0].scroll, 2);

    Press(K_UPARROW);
    EXPECT_STREQ(conLine.text, "abc");
    CL_CharacterEvent('d');
    Press(K_DEL);
    CL_CharacterEvent(8);
    EXPECT_STREQ(conLine.text, "abc");
    EXPECT_EQ(conLine.cursor, 3);
}
