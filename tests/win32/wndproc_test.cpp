// The game window procedure: scan codes to key numbers, key, character and
// wheel messages to events, Alt+Enter, activation, window moves, close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client.h"
#include "support/test_support.h"
#include "win32/win_input.h"
#include "tests/win32/input_events.h"
#include "support/command_recorder.h"

namespace {

using Ev = InputEvent;

LPARAM KeyParam(int scan, bool extended)
{
    return (LPARAM)((scan << 16) | (extended ? (1 << 24) : 0) | 1);
}

class WindowProcTest : public ::testing::Test {
protected:
    HWND window = nullptr;

    void SetUp() override
    {
        TestEngine_Init();
        Sys_SetMainThread();
        CommandRecorder::Register({"vid_restart", "quit"});
        Cvar_Get("r_fullscreen", "0", CVF_ARCHIVE | CVF_LATCH);
        Cvar_SetForced("r_fullscreen", "0");
        WNDCLASSA wc = {};
        wc.lpfnWndProc = VID_WindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "jexal wndproc test";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, wc.lpszClassName, "game", WS_OVERLAPPEDWINDOW, 40, 50, 320, 240, nullptr,
                                 nullptr, wc.hInstance, nullptr);
        ASSERT_TRUE(window);
        DrainInputEvents();
        CommandRecorder::CommandRecorder::Run();
    }
    void TearDown() override
    {
        if (window)
            DestroyWindow(window);
    }
};

}  // namespace

TEST(ScanCodes, TableAndExtendedFlag)
{
    const struct {
        int scan;
        bool extended;
        int key;
    } cases[] = {
        {1, false, K_ESCAPE},     {2, false, '1'},           {11, false, '0'},          {12, false, '-'},
        {13, false, '='},         {14, false, K_BACKSPACE},  {15, false, K_TAB},        {16, false, 'q'},
        {25, false, 'p'},         {26, false, '['},          {28, false, K_ENTER},      {28, true, K_KP_ENTER},
        {29, false, K_CTRL},      {30, false, 'a'},          {38, false, 'l'},          {39, false, ';'},
        {40, false, '\''},        {41, false, '`'},          {42, false, K_SHIFT},      {43, false, '\\'},
        {44, false, 'z'},         {50, false, 'm'},          {53, false, '/'},          {53, true, K_KP_SLASH},
        {54, false, K_SHIFT},     {55, false, '*'},          {56, false, K_ALT},        {57, false, K_SPACE},
        {58, false, K_CAPSLOCK},  {59, false, K_F1},         {68, false, K_F1 + 9},     {69, false, K_PAUSE},
        {69, true, K_KP_NUMLOCK}, {70, false, 0},            {71, false, K_KP_HOME},    {71, true, K_HOME},
        {72, false, K_KP_UPARROW}, {72, true, K_UPARROW},    {73, false, K_KP_PGUP},    {73, true, K_PGUP},
        {74, false, K_KP_MINUS},  {75, false, K_KP_LEFTARROW}, {75, true, K_LEFTARROW}, {76, false, K_KP_5},
        {77, false, K_KP_RIGHTARROW}, {77, true, K_RIGHTARROW}, {78, false, K_KP_PLUS}, {79, false, K_KP_END},
        {79, true, K_END},        {80, false, K_KP_DOWNARROW}, {80, true, K_DOWNARROW}, {81, false, K_KP_PGDN},
        {81, true, K_PGDN},       {82, false, K_KP_INS},     {82, true, K_INS},         {83, false, K_KP_DEL},
        {83, true, K_DEL},        {84, false, 0},            {86, false, 0},            {87, false, K_F1 + 10},
        {88, false, K_F1 + 11},   {89, false, 0},            {127, false, 0},           {0, false, 0},
        {200, false, 0},          {200, true, 0},            {29, true, K_CTRL},        {56, true, K_ALT},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VID_TranslateScanCode(KeyParam(c.scan, c.extended)), c.key) << c.scan << " " << c.extended;
}

TEST_F(WindowProcTest, KeysCharactersAndAltEnter)
{
    SendMessageA(window, WM_KEYDOWN, 'A', KeyParam(30, false));
    SendMessageA(window, WM_CHAR, 'a', KeyParam(30, false));
    SendMessageA(window, WM_KEYUP, 'A', KeyParam(30, false));
    SendMessageA(window, WM_SYSKEYDOWN, VK_MENU, KeyParam(56, false));
    SendMessageA(window, WM_SYSKEYDOWN, VK_RETURN, KeyParam(28, false));
    SendMessageA(window, WM_SYSKEYUP, VK_MENU, KeyParam(56, false));
    SendMessageA(window, WM_KEYDOWN, VK_RETURN, KeyParam(28, true));
    EXPECT_EQ(DrainInputEvents(), (std::vector<Ev>{{SYSEV_KEY, 'a', 1, 0},
                                        {SYSEV_CHAR, 'a', 0, 0},
                                        {SYSEV_KEY, 'a', 0, 0},
                                        {SYSEV_KEY, K_ALT, 1, 0},
                                        {SYSEV_KEY, K_ALT, 0, 0},
                                        {SYSEV_KEY, K_KP_ENTER, 1, 0}}));
    // Alt+Enter: no key event, fullscreen flipped and the window rebuilt.
    EXPECT_EQ(Cvar_IntValue("r_fullscreen"), 1);
    EXPECT_EQ(CommandRecorder::Run(), (std::vector<std::string>{"vid_restart"}));
    SendMessageA(window, WM_SYSKEYDOWN, VK_RETURN, KeyParam(28, false));
    EXPECT_EQ(Cvar_IntValue("r_fullscreen"), 0);
    Cvar_SetForced("r_fullscreen", "0");

    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(CommandRecorder::Run(), (std::vector<std::string>{"vid_restart", "quit"}));
    // The screen saver never starts.
    EXPECT_EQ(SendMessageA(window, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
}

TEST_F(WindowProcTest, WheelNotchesAndTheDriverWorkaround)
{
    Cvar_Get("in_mouse", "1", 0);
    Cvar_Get("in_logitechbug", "0", 0);
    Cvar_SetForced("in_mouse", "-1");
    SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0);
    SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)-120), 0);
    SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, 60), 0);
    EXPECT_EQ(DrainInputEvents(), (std::vector<Ev>{{SYSEV_KEY, K_MWHEELUP, 1, 0},
                                        {SYSEV_KEY, K_MWHEELUP, 0, 0},
                                        {SYSEV_KEY, K_MWHEELUP, 1, 0},
                                        {SYSEV_KEY, K_MWHEELUP, 0, 0},
                                        {SYSEV_KEY, K_MWHEELDOWN, 1, 0},
                                        {SYSEV_KEY, K_MWHEELDOWN, 0, 0}}));

    Cvar_SetForced("in_logitechbug", "1");
    SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, 360), 0);
    EXPECT_EQ(DrainInputEvents(), (std::vector<Ev>{{SYSEV_KEY, K_MWHEELUP, 1, 0},
                                        {SYSEV_KEY, K_MWHEELUP, 0, 0},
                                        {SYSEV_KEY, K_MWHEELUP, 1, 0}}));
    Cvar_SetForced("in_logitechbug", "0");

    // The old drivers' registered message.
    UINT roll = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
    SendMessageA(window, roll, (WPARAM)-120, 0);
    EXPECT_EQ(DrainInputEvents(), (std::vector<Ev>{{SYSEV_KEY, K_MWHEELDOWN, 1, 0}, {SYSEV_KEY, K_MWHEELDOWN, 0, 0}}));

    // With the DirectInput mouse the device reports the wheel, except in the
    // windowed console.
    Cvar_SetForced("in_mouse", "1");
    SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    SendMessageA(window, roll, 120, 0);
    EXPECT_TRUE(DrainInputEvents().empty());
    Key_SetCatchers(CATCH_CONSOLE);
    SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    Key_SetCatchers(0);
    EXPECT_EQ(DrainInputEvents(), (std::vector<Ev>{{SYSEV_KEY, K_MWHEELUP, 1, 0}, {SYSEV_KEY, K_MWHEELUP, 0, 0}}));
}

TEST_F(WindowProcTest, MovesActivationAndAltTab)
{
    // Windowed: the outer frame's position from the client area's.
    RECT r = {0, 0, 1, 1};
    AdjustWindowRect(&r, (DWORD)GetWindowLongA(window, GWL_STYLE), FALSE);
    SendMessageA(window, WM_MOVE, 0, MAKELPARAM(100, 200));
    EXPECT_EQ(Cvar_IntValue("vid_xpos"), 100 + r.left);
    EXPECT_EQ(Cvar_IntValue("vid_ypos"), 200 + r.top);
    EXPECT_EQ(Cvar_Lookup("vid_xpos")->changed, 0);
    // Fullscreen moves change nothing.
    Cvar_SetForced("r_fullscreen", "1");
    SendMessageA(window, WM_MOVE, 0, MAKELPARAM(5, 6));
    EXPECT_EQ(Cvar_IntValue("vid_xpos"), 100 + r.left);
    Cvar_SetForced("r_fullscreen", "0");

    // Activation releases held keys and follows the active flag.
    CL_KeyStateEvent('w', 1, 0);
    SendMessageA(window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    EXPECT_EQ(winState.appActive, 0);
    EXPECT_EQ(IN_AppIsActive(), 0);
    EXPECT_FALSE(Key_IsKeyDown('w'));
    SendMessageA(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    EXPECT_EQ(winState.appActive, 1);
    EXPECT_EQ(IN_AppIsActive(), 1);
    SendMessageA(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), 0);   // minimised
    EXPECT_EQ(winState.appActive, 0);
    EXPECT_EQ(winState.minimized, 1);

    // Alt-Tab: allowed by default; blocked in fullscreen when not allowed.
    EXPECT_EQ(VID_AltTabBlocked(), 0);
    Cvar_SetForced("win_allowAltTab", "0");
    VID_BlockAltTab();
    EXPECT_EQ(VID_AltTabBlocked(), 1);
    VID_UnblockAltTab();
    EXPECT_EQ(VID_AltTabBlocked(), 0);

    EXPECT_EQ(winState.window, window);
    DestroyWindow(window);
    window = nullptr;
    EXPECT_EQ(winState.window, nullptr);
}
