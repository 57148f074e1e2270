// Key and character events: routing by the key catchers, bindings with their
// '+' commands and release commands, the console keys, ESCAPE, releasing all
// keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/cl_console.h"
#include "support/command_recorder.h"
#include "support/test_support.h"

namespace {

class KeyEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEngine_Init();
        Key_RegisterBindCommands();
        Cmd_RunCommandLine("unbindall");
        CommandRecorder::Register({"+attack", "-attack", "+forward", "-forward", "+speed", "-speed", "note",
                                   "toggleconsole", "disconnect", "clear"});
        Key_ReleaseAll();
        CommandRecorder::CommandRecorder::Run();
        cls.state = CLS_ACTIVE;
        cls.keyCatchers = 0;
        clConn.demoPlaying = 0;
        Con_ClearLines();
    }

};

}  // namespace

TEST_F(KeyEventsTest, PlusBindingCarriesKeyAndTimeAndItsReleaseRepeatsTheRest)
{
    Key_Bind(K_MOUSE1, "+attack;note x");
    CL_KeyStateEvent(K_MOUSE1, 1, 1234);
    EXPECT_EQ(CommandRecorder::Run(), (std::vector<std::string>{"+attack 178 1234", "note x"}));
    CL_KeyStateEvent(K_MOUSE1, 0, 1300);
    EXPECT_EQ(CommandRecorder::Run(), (std::vector<std::string>{"-attack 178 1300", "note x"}));

    // Blanks and empty parts are skipped.
    Key_Bind('f', "+forward;  note a;; +speed");
    CL_KeyStateEvent('f', 1, 50);
    EXPECT_EQ(CommandRecorder::Run(), (std::vector<std::string>{"+forward 102 50", "note a", "+speed 102 50"}));
    CL_KeyStateEvent('f', 0, 60);
    EXPECT_EQ(CommandRecorder::Run(), (std::vector<std::string>{"-forward 102 60", "note a", "-speed 102 60"}));

    // A binding that does not start with '+' is queued whole; its release
    // repeats only what follows its first '+' part.
    Key_Bind('g', "note a;+speed;note b");
    CL_KeyStateEvent('g', 1, 70);
    EXPECT_EQ(CommandRecorder::Run(), (std::vector<std::string>{"note a", "+speed", "note b"}));
    CL_KeyStateEvent('g', 0, 80);
    EXPECT_EQ(CommandRecorder::Run(), (std::vector<std::string>{"-speed 103 80", "note b"}));
}

TEST_F(KeyEventsTest, PlainBindingRunsWholeAndUnboundHighKeysSaySo)
{
    Key_Bind('e', "note one; note two");
    CL_KeyStateEvent('e', 1, 5);
    EXPECT_EQ(CommandRecorder::Run(), (std::vector<std::string>{"note one", " note two"}));
    CL_KeyStateEvent('e', 0, 6);
    EXPECT_TRUE(CommandRecorder::Run().empty());

    Test_StartPrintCapture();
    CL_KeyStateEvent(K_JOY1 + 20, 1, 7);
    CL_KeyStateEvent('q', 1, 8);
    EXPECT_EQ(Test_StopPrintCapture(), "JOY21 is unbound, use controls menu to set.\n");
}

TEST_F(KeyEventsTest, KeyCountsAndOutOfRangeKeys)
{
    CL_KeyStateEvent('a', 1, 1);
    CL_KeyStateEvent('a', 1, 2);   // auto-repeat
    CL_KeyStateEvent('b', 1, 3);
    EXPECT_EQ(anyKeyDown, 2);
    EXPECT_TRUE(Key_IsKeyDown('a'));
    CL_KeyStateEvent('a', 0, 4);
    CL_KeyStateEvent('a', 0, 5);   // a stray release never goes below zero
    CL_KeyStateEvent('b', 0, 6);
    CL_KeyStateEvent('b', 0, 7);
    EXPECT_EQ(anyKeyDown, 0);
    CL_KeyStateEvent(-1, 1, 8);
    CL_KeyStateEvent(MAX_KEYS, 1, 9);
    EXPECT_EQ(anyKeyDown, 0);
}

TEST_F(KeyEventsTest, CatchersRouteKeysAndCharacters)
{
    Key_Bind('x', "note bound");
    // The console takes keys and characters.
    cls.keyCatchers = CATCH_CONSOLE;
    CL_CharacterEvent('h');
    CL_CharacterEvent('i');
    CL_KeyStateEvent('x', 1, 1);
    EXPECT_STREQ(conLine.text, "hi");
    EXPECT_TRUE(CommandRecorder::Run().empty());
    CL_KeyStateEvent('x', 0, 2);

    // The chat line, when only it holds the keys.
    cls.keyCatchers = CATCH_CHAT;
    CL_CharacterEvent('y');
    EXPECT_STREQ(chatField.text, "y");
    CL_KeyStateEvent(K_ESCAPE, 1, 3);
    EXPECT_EQ(cls.keyCatchers, 0);
    EXPECT_STREQ(chatField.text, "");
    CL_KeyStateEvent(K_ESCAPE, 0, 4);

    // Disconnected without a catcher, typing goes to the console line;
    // backquote, tilde and 127 never do.
    cls.state = CLS_DISCONNECTED;
    Con_ClearLines();
    for (int c : {(int)'`', (int)'~', 127, (int)'o', (int)'k'})
        CL_CharacterEvent(c);
    EXPECT_STREQ(conLine.text, "ok");

    // In a game without a catcher characters are dropped and keys run
    // their bindings.
    cls.state = CLS_ACTIVE;
    Con_ClearLines();
    CL_CharacterEvent('z');
    EXPECT_STREQ(conLine.text, "");
    CL_KeyStateEvent('x', 1, 5);
    EXPECT_EQ(CommandRecorder::Run(), (std::vector<std::string>{"note bound"}));
}

TEST_F(KeyEventsTest, ConsoleKeysToggleAndReleaseEverything)
{
    Key_Bind('w', "+forward");
    CL_KeyStateEvent('w', 1, 10);
    EXPECT_EQ(CommandRecorder::Run(), (std::vector<std::string>{"+forward 119 10"}));

    for (int key : {'`', '~'}) {
        CL_KeyStateEvent(key, 1, 20);
        EXPECT_EQ(cls.keyCatchers & CATCH_CONSOLE, CATCH_CONSOLE) << key;
        // The held key was released with time 0.
        EXPECT_EQ(CommandRecorder::Run(), (std::vector<std::string>{"-forward 119 0"})) << key;
        EXPECT_EQ(anyKeyDown, 0);
        CL_KeyStateEvent(key, 0, 21);
        CL_KeyStateEvent(key, 1, 22);
        EXPECT_EQ(cls.keyCatchers & CATCH_CONSOLE, 0) << key;
        CL_KeyStateEvent(key, 0, 23);
        EXPECT_TRUE(CommandRecorder::Run().empty());
        CL_KeyStateEvent('w', 1, 24);
        CommandRecorder::Run();
    }

    // SHIFT-ESCAPE is a console key too, and its press is no ESCAPE.
    CL_KeyStateEvent(K_SHIFT, 1, 30);
    CL_KeyStateEvent(K_ESCAPE, 1, 31);
    EXPECT_EQ(cls.keyCatchers, CATCH_CONSOLE);
    EXPECT_EQ(CommandRecorder::Run(), (std::vector<std::string>{"-forward 119 0"}));
}

TEST_F(KeyEventsTest, ClosingTheConsoleOutsideAGameStartsTheDemoLoop)
{
    CommandRecorder::Register({"d1"});
    cls.state = CLS_DISCONNECTED;
    cls.keyCatchers = CATCH_CONSOLE;
    CL_KeyStateEvent('`', 1, 1);
    EXPECT_EQ(cls.keyCatchers, 0);
    EXPECT_EQ(CommandRecorder::Run(), (std::vector<std::string>{"d1"}));
    Cmd_DeleteCommand("d1");
}

TEST_F(KeyEventsTest, EscapeClosesTheClientGameCatcherAndLeavesOutsideAGame)
{
    cls.keyCatchers = CATCH_CGAME;
    CL_KeyStateEvent(K_ESCAPE, 1, 1);
    EXPECT_EQ(cls.keyCatchers, 0);
    CL_KeyStateEvent(K_ESCAPE, 0, 2);

    cls.state = CLS_CONNECTED;
    CL_KeyStateEvent(K_ESCAPE, 1, 3);
    EXPECT_EQ(CommandRecorder::Run(), (std::vector<std::string>{"disconnect\n"}));

    // A demo skips to ESCAPE on any ordinary key.
    Cvar_Get("nextdemo", "", 0);
    Cvar_SetForced("nextdemo", "demo two");
    cls.state = CLS_ACTIVE;
    clConn.demoPlaying = 1;
    CL_KeyStateEvent('k', 1, 4);
    EXPECT_EQ(CommandRecorder::Run(), (std::vector<std::string>{"disconnect\n"}));
    EXPECT_STREQ(Cvar_StringValue("nextdemo"), "");
    clConn.demoPlaying = 0;
}

TEST_F(KeyEventsTest, ReleaseAllSkipsConsoleKeysAndClearsCounts)
{
    Key_Bind('`', "+speed");
    Key_Bind('a', "+attack");
    cls.keyCatchers = CATCH_CONSOLE;   // presses go to the console line
    CL_KeyStateEvent('a', 1, 1);
    CL_KeyStateEvent('a', 1, 2);
    Key_ReleaseAll();
    EXPECT_EQ(CommandRecorder::Run(), (std::vector<std::string>{"-attack 97 0"}));
    EXPECT_FALSE(Key_IsKeyDown('a'));
    CL_KeyStateEvent('a', 1, 3);
    EXPECT_EQ(anyKeyDown, 1);
}
