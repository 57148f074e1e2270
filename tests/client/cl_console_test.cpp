// The console ring: printing with word wrap and colour codes, notify times,
// scrolling, clear and condump, the chat modes, and drawing the panel and the
// notify lines.
#include <gtest/gtest.h>

#include <string>

#include "client/cl_console.h"
#include "support/fs_tree.h"
#include "tests/client/cl_draw_recorder.h"

namespace {

class ConsoleTest : public FsTreeTest {
protected:
    void SetUp() override
    {
        FsTreeTest::SetUp();
        Start();
        Cvar_Get("cl_noprint", "0", 0);
        Cvar_Get("cl_conXOffset", "0", 0);
        Con_Setup();
        cls.state = CLS_ACTIVE;
        cls.keyCatchers = 0;
        cls.realTime = 1000;
    }
    void TearDown() override
    {
        DrawRecorder::Remove();
        FsTreeTest::TearDown();
    }

    // The text of the line `back` lines above the one being written.
    static std::string Line(int back) {
        char text[CON_LINE_WIDTH + 1];
        Con_LineText(con.current - back, text, sizeof(text));
        return text;
    }
    static int ColourAt(int back, int column)
    {
        return (con.text[((con.current - back) % con.totalLines) * con.lineWidth + column] >> 8) & 7;
    }
};

}  // namespace

TEST_F(ConsoleTest, WordsWrapWholeAndLongWordsSplit)
{
    std::string first(70, 'a');
    Con_PrintText((first + " wordy tail\n").c_str());
    EXPECT_EQ(Line(2), first + " wordy");   // "wordy" fits in 71..75
    EXPECT_EQ(Line(1), "tail");
    EXPECT_EQ(Line(0), "");

    std::string longWord(100, 'x');
    Con_PrintText(("ab " + longWord + "\n").c_str());
    EXPECT_EQ(Line(2), "ab " + std::string(75, 'x'));   // no whole-line word moves to a new line
    EXPECT_EQ(Line(1), std::string(25, 'x'));

    Con_PrintText("over\rOV\n");
    EXPECT_EQ(Line(1), "OVer");
}

TEST_F(ConsoleTest, ColourCodesAndCaretsThatAreNoCodes)
{
    // "^^" stores the first caret; the second one starts the code "^t".
    Con_PrintText("^1red^7white ^^two ^");
    EXPECT_EQ(Line(0), "redwhite ^wo ^");
    EXPECT_EQ(ColourAt(0, 0), 1);
    EXPECT_EQ(ColourAt(0, 3), 7);
    Con_PrintText("\n^3y^");   // a caret at the end of the text is text too
    EXPECT_EQ(Line(0), "y^");
    EXPECT_EQ(ColourAt(0, 0), 3);
    EXPECT_EQ(ColourAt(0, 1), 3);
    Con_PrintText("^\nz\n");   // a caret before a line end starts a code
    EXPECT_EQ(Line(1), "y^z");
    Con_PrintText("^2g");
    Con_PrintText("h\n");
    EXPECT_EQ(ColourAt(1, 0), 2);
    EXPECT_EQ(ColourAt(1, 1), 7);   // each print starts in colour 7
}

TEST_F(ConsoleTest, NotifyTimesAndSkipNotify)
{
    cls.realTime = 5000;
    Con_PrintText("seen\n");
    Con_PrintText("[skipnotify]hidden\n");
    Con_PrintText("[skipnotify]");
    EXPECT_EQ(Line(2), "seen");
    EXPECT_EQ(Line(1), "hidden");
    EXPECT_EQ(con.notifyTimes[(con.current - 2) % 4], 5000);
    EXPECT_EQ(con.notifyTimes[(con.current - 1) % 4], 0);

    DrawRecorder::Install();
    cls.realTime = 7000;
    Con_DrawAll();
    EXPECT_EQ(DrawRecorder::TextAt(0), "seen");
    EXPECT_EQ(DrawRecorder::TextAt(16), "");
    EXPECT_EQ(DrawRecorder::Glyphs()[0].x, 8);

    // Older than con_notifytime seconds: gone.
    DrawRecorder::pics.clear();
    cls.realTime = 5000 + 3001;
    Con_DrawAll();
    EXPECT_TRUE(DrawRecorder::Glyphs().empty());

    // cl_noprint stores nothing.
    Cvar_SetForced("cl_noprint", "1");
    int current = con.current;
    Con_PrintText("quiet\n");
    EXPECT_EQ(con.current, current);
}

TEST_F(ConsoleTest, ScrollingStaysInsideTheRing)
{
    for (int i = 0; i < 500; i++)
        Con_PrintText(Com_FormatTemp("line %d\n", i));
    int bottom = con.current;
    Con_ScrollUp();
    EXPECT_EQ(con.display, bottom - 2);
    Con_ScrollToTop();
    EXPECT_EQ(con.display, bottom - con.totalLines + 1);
    Con_ScrollUp();
    EXPECT_EQ(con.display, bottom - con.totalLines + 1);
    Con_ScrollToBottom();
    Con_ScrollDown();
    EXPECT_EQ(con.display, bottom);

    // While scrolled back, new text does not move the view.
    Con_ScrollUp();
    Con_PrintText("more\n");
    EXPECT_EQ(con.display, bottom - 2);
}

TEST_F(ConsoleTest, ClearThenCondumpWritesAnEmptyFile)
{
    Con_PrintText("first\n  indented  \nlast");
    Test_StartPrintCapture();
    Cmd_RunCommandLine("condump dump1.txt");
    Cmd_RunCommandLine("condump");
    std::string printed = Test_StopPrintCapture();
    EXPECT_EQ(printed, "Dumped console text to dump1.txt.\nusage: condump <filename>\n");
    EXPECT_EQ(Test_ReadFile(home + "/basej3/dump1.txt"), "first\n  indented\nlast\n");

    Cmd_RunCommandLine("clear");
    EXPECT_EQ(con.display, con.current);
    Cmd_RunCommandLine("condump dump2.txt");
    EXPECT_EQ(Test_ReadFile(home + "/basej3/dump2.txt"), "");
}

TEST_F(ConsoleTest, ChatModesOpenTheChatLine)
{
    Cmd_RunCommandLine("messagemode");
    EXPECT_EQ(cls.keyCatchers, CATCH_CHAT);
    EXPECT_EQ(chatField.width, CHAT_WIDTH);
    EXPECT_EQ(chatTarget, -1);
    EXPECT_EQ(chatTeam, 0);
    Cmd_RunCommandLine("messagemode");
    EXPECT_EQ(cls.keyCatchers, 0);   // flipped

    Cmd_RunCommandLine("messagemode2");
    EXPECT_EQ(chatField.width, CHAT_TEAM_WIDTH);
    EXPECT_EQ(chatTeam, 1);

    // No player under the crosshair (no client game to ask): nothing opens.
    cls.keyCatchers = 0;
    Cmd_RunCommandLine("messagemode3");
    Cmd_RunCommandLine("messagemode4");
    EXPECT_EQ(cls.keyCatchers, 0);
    EXPECT_EQ(chatTarget, -1);

    // The chat prompt and line are drawn under the notify lines.
    DrawRecorder::Install();
    Cmd_RunCommandLine("messagemode2");
    CL_CharacterEvent('h');
    CL_CharacterEvent('i');
    cls.realTime = 256;   // cursor off
    Con_DrawAll();
    std::string drawn;
    for (const RecordedPic &p : DrawRecorder::Glyphs())
        if (p.colour[0] == 1 && p.colour[1] == 1)
            drawn += (char)p.ch;
    EXPECT_EQ(drawn, "say_team:hi");
    EXPECT_EQ(DrawRecorder::Glyphs().back().x, 160 + 16);

    // ESCAPE closes it; outside a game ENTER sends nothing and closes it.
    cls.state = CLS_CONNECTED;
    CL_KeyStateEvent(K_ENTER, 1, 0);
    EXPECT_EQ(cls.keyCatchers, 0);
    EXPECT_EQ(clConn.reliableSequence, 0);
}

TEST_F(ConsoleTest, TheDroppedConsoleDrawsTextVersionAndInputLine)
{
    DrawRecorder::Install(640, 480);
    Con_PrintText("hello console\n");
    cls.state = CLS_DISCONNECTED;
    conLine.text[0] = 0;
    strcpy(conLine.text, "cmd");
    conLine.cursor = 3;
    cls.realTime = 256;
    Con_DrawAll();

    // Full screen: the console picture, the red bar, the version text.
    const RecordedPic &back = DrawRecorder::pics[0];
    EXPECT_EQ(back.shader, DrawRecorder::CONSOLE);
    EXPECT_EQ(back.h, 478);
    const RecordedPic &bar = DrawRecorder::pics[1];
    EXPECT_EQ(bar.shader, DrawRecorder::WHITE);
    EXPECT_EQ(bar.y, 478);
    EXPECT_EQ(bar.colour[1], 0.0f);
    EXPECT_EQ(DrawRecorder::TextAt(480 - 24), "Pelvo1.0.");
    EXPECT_EQ(DrawRecorder::TextAt(480 - 48), "helloconsole");
    EXPECT_EQ(DrawRecorder::TextAt(480 - 32), "]cmd");

    // Scrolled back, a row of carets marks the bottom line.
    for (int i = 0; i < 10; i++)
        Con_PrintText("x\n");
    Con_ScrollUp();
    DrawRecorder::pics.clear();
    Con_DrawAll();
    EXPECT_EQ(DrawRecorder::TextAt(480 - 48), std::string(20, '^'));

    // In a game the console drops by its fraction.
    cls.state = CLS_ACTIVE;
    cls.keyCatchers = CATCH_CONSOLE;
    cls.realFrameMsec = 100;
    Con_Slide();
    EXPECT_FLOAT_EQ(con.displayFrac, 0.3f);
    Con_Slide();
    EXPECT_FLOAT_EQ(con.displayFrac, 0.5f);
    Con_ScrollToBottom();
    DrawRecorder::pics.clear();
    Con_DrawAll();
    EXPECT_EQ(DrawRecorder::pics[0].h, 238);
    EXPECT_EQ(con.visibleLines, 240);
    EXPECT_EQ(DrawRecorder::TextAt(240 - 48), "x");
    cls.keyCatchers = 0;
    Con_Slide();
    EXPECT_FLOAT_EQ(con.displayFrac, 0.2f);
    Con_Hide();
    EXPECT_EQ(con.displayFrac, 0.0f);
}
