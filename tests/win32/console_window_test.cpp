// The console window: output conversion, layout, typed lines, visibility,
// closing, and the fatal-error box.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "win32/clipboard_lock.h"
#include "win32/win_local.h"

namespace {

std::string Convert(const char *text)
{
    static char out[CONSOLE_CONVERT_BUFFER];
    int n = Sys_ConsoleConvertText(text, out, sizeof(out));
    EXPECT_EQ(n, (int)strlen(out));
    return out;
}

std::string BoxText(HWND box)
{
    int length = GetWindowTextLengthA(box);
    std::string text(length + 1, '\0');
    int got = GetWindowTextA(box, &text[0], length + 1);
    text.resize(got);
    return text;
}

// Client-area rectangle of a child control.
RECT ChildRect(HWND parent, HWND child)
{
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, (POINT *)&r, 2);
    return r;
}

// Runs the window's messages that are already waiting.
void Pump(void)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

class ConsoleWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEngine_Init();
        Sys_SetMainThread();
        Sys_ConsoleWindowCreate();
        ASSERT_NE(Sys_ConsoleWindowHandle(), nullptr);
        Pump();
    }
    void TearDown() override { Sys_ConsoleWindowDestroy(); }

    // Types a line the way another process does: text, then Enter.
    void Type(const char *line)
    {
        HWND input = GetDlgItem(Sys_ConsoleWindowHandle(), 101);
        ASSERT_NE(input, nullptr);
        SendMessageA(input, WM_SETTEXT, 0, (LPARAM)line);
        SendMessageA(input, WM_CHAR, 13, 0);
    }
};

}  // namespace

TEST(ConsoleText, ConvertsLineEndsAndDropsColourCodes)
{
    struct convertCase_t {
        const char *in;
        const char *out;
    };
    const convertCase_t cases[] = {
        {"plain", "plain"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\rb", "a\r\nb"},
        {"a\n\rb", "a\r\nb"},       // newline then return: one break
        {"a\r\nb", "a\r\nb"},       // return then newline: one break
        {"a\n\nb", "a\r\n\r\nb"},
        {"a\n\r\n\rb", "a\r\n\r\nb"},
        {"^1red^7white", "redwhite"},
        {"x^^y", "x^^y"},           // a doubled caret keeps both
        {"end^", "end^"},           // a caret at the very end stays
        {"^^1", "^^1"},
        {"a^^^1b", "a^^b"},
        {"^a^b^c", ""},
        {"^\n", ""},                  // a caret takes any character with it
        {"", ""},
    };
    for (const convertCase_t &c : cases)
        EXPECT_EQ(Convert(c.in), c.out) << "input: " << c.in;
}

TEST(ConsoleText, ConversionNeverOverrunsItsBuffer)
{
    char out[8];
    memset(out, '#', sizeof(out));
    EXPECT_EQ(Sys_ConsoleConvertText("abcdefghijkl", out, 6), 5);
    EXPECT_STREQ(out, "abcde");
    EXPECT_EQ(out[6], '#');
    // A line break that no longer fits whole is left out.
    EXPECT_EQ(Sys_ConsoleConvertText("abcd\nx", out, 6), 4);
    EXPECT_STREQ(out, "abcd");

    std::string lines(20000, '\n');
    static char big[CONSOLE_CONVERT_BUFFER];
    int n = Sys_ConsoleConvertText(lines.c_str(), big, sizeof(big));
    EXPECT_EQ(n, 32766);
    EXPECT_EQ(big[n], 0);
}

TEST_F(ConsoleWindow, ClassTitleAndLayout)
{
    HWND w = Sys_ConsoleWindowHandle();
    char name[64];
    GetClassNameA(w, name, sizeof(name));
    EXPECT_STREQ(name, "J3 WinConsole");
    GetWindowTextA(w, name, sizeof(name));
    EXPECT_STREQ(name, "Pellion J3 console");
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(Sys_ConsoleVisLevel(), 1);
    // Activation gives the input line the focus.
    SendMessageA(w, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), Sys_ConsoleInputLine());

    RECT client;
    GetClientRect(w, &client);
    EXPECT_GE(client.right, 540);
    EXPECT_GE(client.bottom, 450);

    struct controlCase_t {
        int id;
        const char *className;
        const char *text;
        int x, y, w, h;
    };
    const controlCase_t cases[] = {
        {100, "Edit", "", 6, 40, 526, 354},
        {101, "Edit", "", 6, 400, 528, 20},
        {1, "Button", "copy", 5, 425, 72, 24},
        {3, "Button", "clear", 82, 425, 72, 24},
        {2, "Button", "quit", 462, 425, 72, 24},
    };
    for (const controlCase_t &c : cases) {
        HWND child = GetDlgItem(w, c.id);
        ASSERT_NE(child, nullptr) << c.id;
        GetClassNameA(child, name, sizeof(name));
        EXPECT_STRCASEEQ(name, c.className) << c.id;
        GetWindowTextA(child, name, sizeof(name));
        EXPECT_STREQ(name, c.text) << c.id;
        RECT r = ChildRect(w, child);
        EXPECT_EQ(r.left, c.x) << c.id;
        EXPECT_EQ(r.top, c.y) << c.id;
        EXPECT_EQ(r.right - r.left, c.w) << c.id;
        EXPECT_EQ(r.bottom - r.top, c.h) << c.id;
    }
    LONG outputStyle = GetWindowLongA(GetDlgItem(w, 100), GWL_STYLE);
    EXPECT_TRUE(outputStyle & ES_READONLY);
    EXPECT_TRUE(outputStyle & ES_MULTILINE);
    EXPECT_EQ(GetDlgItem(w, 10), nullptr);    // no error box before a fatal error
}

TEST_F(ConsoleWindow, AppendShowsConvertedText)
{
    Sys_WriteConsole("hello ^3world\n");
    Sys_ConsoleAppend("second\n\rline");
    EXPECT_EQ(BoxText(Sys_ConsoleOutputBox()), "hello world\r\nsecond\r\nline");
}

TEST_F(ConsoleWindow, NewTextGoesToTheEndWhereverTheCaretIs)
{
    Sys_ConsoleAppend("first\n");
    Sys_ConsoleAppend("second\n");
    SendMessageA(Sys_ConsoleOutputBox(), EM_SETSEL, 0, 3);    // as if the user selected "fir"
    Sys_ConsoleAppend("third\n");
    EXPECT_EQ(BoxText(Sys_ConsoleOutputBox()), "first\r\nsecond\r\nthird\r\n");
}

TEST_F(ConsoleWindow, LongTextKeepsItsLastCharacters)
{
    std::string text = "HEAD" + std::string(20000, 'a') + "TAIL";
    Sys_ConsoleAppend(text.c_str());
    std::string box = BoxText(Sys_ConsoleOutputBox());
    EXPECT_EQ(box.size(), 16383u);
    EXPECT_EQ(box.substr(box.size() - 4), "TAIL");
    EXPECT_EQ(box.find("HEAD"), std::string::npos);
}

TEST_F(ConsoleWindow, BoxIsEmptiedBeyond32767Characters)
{
    std::string line(99, 'x');
    line += "\n";    // 101 characters in the box
    for (int i = 0; i < 324; i++)    // 32724 characters
        Sys_ConsoleAppend(line.c_str());
    EXPECT_EQ(BoxText(Sys_ConsoleOutputBox()).size(), 32724u);
    Sys_ConsoleAppend("newest text\n");    // 32737: still fits
    EXPECT_EQ(BoxText(Sys_ConsoleOutputBox()).size(), 32737u);
    Sys_ConsoleAppend(line.c_str());    // 32838: the box starts again
    EXPECT_EQ(BoxText(Sys_ConsoleOutputBox()), std::string(99, 'x') + "\r\n");
    Sys_ConsoleAppend("after\n");
    EXPECT_EQ(BoxText(Sys_ConsoleOutputBox()), std::string(99, 'x') + "\r\nafter\r\n");
}

TEST_F(ConsoleWindow, TypedLineIsEchoedAndTaken)
{
    Type("status");
    EXPECT_EQ(BoxText(Sys_ConsoleInputLine()), "");
    EXPECT_NE(BoxText(Sys_ConsoleOutputBox()).find("]status\r\n"), std::string::npos);

    eventRecord_t ev = Sys_PollEvent();
    ASSERT_EQ(ev.type, SYSEV_CONSOLE);
    EXPECT_STREQ((const char *)ev.data, "status");
    EXPECT_EQ(ev.dataLength, 8);
    Z_Free(ev.data);
    EXPECT_EQ(Sys_ConsoleTakeLine(), nullptr);
}

TEST_F(ConsoleWindow, PendingInputNeverOverruns)
{
    // Far more typed text than the buffer holds, in lines of every length.
    std::string line;
    for (int i = 0; i < 60; i++) {
        line.assign(17 * i % 1100, (char)('a' + i % 26));
        Type(line.c_str());
        char *taken = Sys_ConsoleTakeLine();
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(std::string(taken), line.substr(0, 507) + "\n");
    }
    // Now type many lines without taking any.
    for (int i = 0; i < 40; i++) {
        line.assign(1 + 37 * i % 1023, (char)('A' + i % 26));
        Type(line.c_str());
    }
    char *taken = Sys_ConsoleTakeLine();
    ASSERT_NE(taken, nullptr);
    size_t length = strlen(taken);
    EXPECT_LE(length, 508u);
    EXPECT_EQ(taken[length - 1], '\n');
    EXPECT_EQ(Sys_ConsoleTakeLine(), nullptr);
}

TEST(ConsoleInput, PendingLinesAreCutToTheBuffer)
{
    TestEngine_Init();
    std::string first(500, 'a');
    Sys_ConsoleAddPendingLine(first.c_str());
    Sys_ConsoleAddPendingLine("bcdefghijk");    // only 6 characters still fit
    Sys_ConsoleAddPendingLine("dropped");       // no room at all
    char *taken = Sys_ConsoleTakeLine();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(std::string(taken), first + "\n" + "bcdefg" + "\n");
    EXPECT_EQ(strlen(taken), 508u);

    std::string huge(5000, 'z');
    Sys_ConsoleAddPendingLine(huge.c_str());
    taken = Sys_ConsoleTakeLine();
    EXPECT_EQ(std::string(taken), std::string(507, 'z') + "\n");
    EXPECT_EQ(Sys_ConsoleTakeLine(), nullptr);
}

TEST_F(ConsoleWindow, VisibilityLevels)
{
    HWND w = Sys_ConsoleWindowHandle();
    Sys_ShowConsole(0, 0);
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_EQ(Sys_ConsoleVisLevel(), 0);
    Sys_ShowConsole(2, 0);
    EXPECT_TRUE(IsIconic(w));
    Sys_ShowConsole(1, 0);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_FALSE(IsIconic(w));
    EXPECT_EQ(Sys_ConsoleVisLevel(), 1);

    // The same level again changes nothing but the quit flag.
    ShowWindow(w, SW_HIDE);
    Sys_ShowConsole(1, 1);
    EXPECT_FALSE(IsWindowVisible(w));
}

TEST_F(ConsoleWindow, InvalidVisibilityLevelIsFatal)
{
    std::string message;
    EXPECT_EQ(Test_CatchError([] { Sys_ShowConsole(7, 0); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "Invalid visLevel 7 sent to Sys_ShowConsole\n");
    // The fatal exit showed the window again, with its error box.
    EXPECT_EQ(Sys_ConsoleVisLevel(), 1);
    EXPECT_NE(Sys_ConsoleErrorBox(), nullptr);
}

TEST_F(ConsoleWindow, ClosingInAGameOnlyHides)
{
    Cvar_Get("dedicated", "0", 0);
    Cvar_Get("viewlog", "1", CVF_CHEAT);
    Sys_ShowConsole(1, 0);
    SendMessageA(Sys_ConsoleWindowHandle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(Sys_ConsoleWindowHandle()));
    EXPECT_FALSE(IsWindowVisible(Sys_ConsoleWindowHandle()));
    EXPECT_EQ(Sys_ConsoleVisLevel(), 0);
    EXPECT_STREQ(Cvar_StringValue("viewlog"), "0");
    EXPECT_EQ(Sys_PollEvent().type, SYSEV_NONE);
}

TEST_F(ConsoleWindow, ClosingADedicatedServerQueuesQuit)
{
    Cvar_Get("dedicated", "1", 0);
    SendMessageA(Sys_ConsoleWindowHandle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindowVisible(Sys_ConsoleWindowHandle()));
    eventRecord_t ev = Sys_PollEvent();
    ASSERT_EQ(ev.type, SYSEV_CONSOLE);
    EXPECT_STREQ((const char *)ev.data, "quit");
    EXPECT_EQ(ev.dataLength, 5);
    Z_Free(ev.data);
}

TEST_F(ConsoleWindow, QuitButton)
{
    Cvar_Get("dedicated", "0", 0);
    Sys_ShowConsole(1, 0);
    SendMessageA(Sys_ConsoleWindowHandle(), WM_COMMAND, 2, 0);
    eventRecord_t ev = Sys_PollEvent();
    ASSERT_EQ(ev.type, SYSEV_CONSOLE);
    EXPECT_STREQ((const char *)ev.data, "quit");
    Z_Free(ev.data);

    // With quit-on-close the button posts the quit message instead.
    Sys_ShowConsole(1, 1);
    SendMessageA(Sys_ConsoleWindowHandle(), WM_COMMAND, 2, 0);
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(ConsoleWindow, ClearButtonEmptiesTheBox)
{
    Sys_ConsoleAppend("some text\n");
    SendMessageA(Sys_ConsoleWindowHandle(), WM_COMMAND, 3, 0);
    EXPECT_EQ(BoxText(Sys_ConsoleOutputBox()), "");
    Sys_ConsoleAppend("more\n");
    EXPECT_EQ(BoxText(Sys_ConsoleOutputBox()), "more\r\n");
}

TEST_F(ConsoleWindow, CopyButtonPutsTheOutputOnTheClipboard)
{
    ClipboardLock lock;
    Sys_ConsoleAppend("copied line\nsecond\n");
    SendMessageA(Sys_ConsoleWindowHandle(), WM_COMMAND, 1, 0);
    char *clip = Sys_ClipboardText();
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip, "copied line");
    Z_Free(clip);
}

TEST_F(ConsoleWindow, ManualMinimiseFollowsViewlog)
{
    Cvar_Get("dedicated", "0", 0);
    Cvar_Get("viewlog", "1", CVF_CHEAT);
    HWND w = Sys_ConsoleWindowHandle();
    SendMessageA(w, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
    EXPECT_STREQ(Cvar_StringValue("viewlog"), "2");
    SendMessageA(w, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    EXPECT_STREQ(Cvar_StringValue("viewlog"), "1");
    // A dedicated server leaves viewlog alone.
    Cvar_SetForced("dedicated", "1");
    SendMessageA(w, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
    EXPECT_STREQ(Cvar_StringValue("viewlog"), "1");
}

TEST_F(ConsoleWindow, ErrorBoxReplacesTheInputLineAndBlinks)
{
    std::string longMessage = "the map exploded: " + std::string(100, '!');
    Sys_ConsoleErrorText(longMessage.c_str());
    HWND box = Sys_ConsoleErrorBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(GetDlgItem(Sys_ConsoleWindowHandle(), 10), box);
    EXPECT_EQ(BoxText(box), longMessage.substr(0, 79));
    EXPECT_EQ(Sys_ConsoleInputLine(), nullptr);
    EXPECT_EQ(GetDlgItem(Sys_ConsoleWindowHandle(), 101), nullptr);
    RECT r = ChildRect(Sys_ConsoleWindowHandle(), box);
    EXPECT_EQ(r.left, 6);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.right - r.left, 526);
    EXPECT_EQ(r.bottom - r.top, 30);
    EXPECT_TRUE(GetWindowLongA(box, GWL_STYLE) & SS_SUNKEN);

    // A second message does not replace the first.
    Sys_ConsoleErrorText("another");
    EXPECT_EQ(Sys_ConsoleErrorBox(), box);
    EXPECT_EQ(BoxText(box), longMessage.substr(0, 79));

    // The timer flips the colour of the error text between red and black.
    HDC dc = CreateCompatibleDC(nullptr);
    COLORREF seen[2];
    for (int i = 0; i < 2; i++) {
        SendMessageA(Sys_ConsoleWindowHandle(), WM_TIMER, 1, 0);
        LRESULT brush = SendMessageA(Sys_ConsoleWindowHandle(), WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)box);
        EXPECT_NE(brush, 0);
        seen[Sys_ConsoleErrorBlink()] = GetTextColor(dc);
        EXPECT_EQ(GetBkColor(dc), RGB(128, 128, 128));
    }
    EXPECT_EQ(seen[1], RGB(255, 0, 0));
    EXPECT_EQ(seen[0], RGB(0, 0, 0));

    // The output box's colours: yellow on dark blue.
    SendMessageA(Sys_ConsoleWindowHandle(), WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)Sys_ConsoleOutputBox());
    EXPECT_EQ(GetTextColor(dc), RGB(255, 255, 0));
    EXPECT_EQ(GetBkColor(dc), RGB(0, 0, 176));
    DeleteDC(dc);
}

TEST_F(ConsoleWindow, BlinkTimerRunsOncePerSecond)
{
    Sys_ConsoleErrorText("blink");
    int start = Sys_ConsoleErrorBlink();
    int flips = 0;
    int last = start;
    DWORD begin = GetTickCount();
    while (GetTickCount() - begin < 2500) {
        Pump();
        if (Sys_ConsoleErrorBlink() != last) {
            last = Sys_ConsoleErrorBlink();
            flips++;
        }
        Sleep(20);
    }
    EXPECT_GE(flips, 2);
    EXPECT_LE(flips, 3);
}

TEST_F(ConsoleWindow, ClosingAfterAFatalErrorEndsTheWait)
{
    // Even on a dedicated server: no frame runs any more to take a "quit".
    Cvar_Get("dedicated", "1", 0);
    Test_CatchError([] { Sys_FatalError("stopped"); });
    SendMessageA(Sys_ConsoleWindowHandle(), WM_CLOSE, 0, 0);
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST(ConsoleWindowAbsent, EverythingIsQuietWithoutAWindow)
{
    TestEngine_Init();
    Sys_ConsoleAppend("nowhere\n");
    Sys_ShowConsole(0, 0);
    Sys_ShowConsole(2, 0);
    Sys_ConsoleErrorText("no box");
    EXPECT_EQ(Sys_ConsoleErrorBox(), nullptr);
    EXPECT_EQ(Sys_ConsoleTakeLine(), nullptr);
}

TEST(ConsoleWindowLifetime, DestroyForgetsTheWindowAndCreateWorksAgain)
{
    TestEngine_Init();
    Sys_ConsoleWindowCreate();
    HWND first = Sys_ConsoleWindowHandle();
    ASSERT_NE(first, nullptr);
    Sys_ConsoleWindowDestroy();
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(Sys_ConsoleWindowHandle(), nullptr);
    Sys_ConsoleWindowCreate();
    EXPECT_NE(Sys_ConsoleWindowHandle(), nullptr);
    Sys_ConsoleAppend("again\n");
    EXPECT_EQ(BoxText(Sys_ConsoleOutputBox()), "again\r\n");
    Sys_ConsoleWindowDestroy();
}
