// The user-interface module's interface: its start, the data calls, and the
// dispatcher's refusals (checked from inside the real bytecode module
// through its probe command).
#include "cl_rig.h"

#include "client/ui_api.h"

class UserInterface : public ClientRig {
protected:
    void SetUp() override { StartClient(); }

    int Probe(const std::string &line, std::string *message, std::string *printed = nullptr)
    {
        EXPECT_NE(uivm, nullptr);
        Test_StartPrintCapture();
        int level = Catch([&] { Cmd_RunCommandLine(line.c_str()); }, message);
        std::string out = Test_StopPrintCapture();
        if (printed)
            *printed = out;
        return level;
    }
};

TEST_F(UserInterface, StartsOnceAndShowsItsMainMenu)
{
    EXPECT_TRUE(cls.uiStarted);
    EXPECT_TRUE(cls.rendererStarted);
    EXPECT_EQ(rendererLog.registrations, 1);
    vm_t *before = uivm;
    CL_StartSubsystems();
    EXPECT_EQ(uivm, before);
    EXPECT_EQ(rendererLog.registrations, 1);

    // Disconnected with no local server: the frame asks for the main menu,
    // which takes the keys, and the screen draws it.
    int pictures = rendererLog.pictures;
    Frame();
    EXPECT_TRUE(cls.keyCatchers & CATCH_UI);
    EXPECT_GT(rendererLog.pictures, pictures);
    EXPECT_EQ(rendererLog.beginFrames, rendererLog.finishFrames);
    std::string message, printed;
    EXPECT_EQ(Probe("ui_probe menu", &message, &printed), -1);
    EXPECT_NE(printed.find("ui_probe menu: 1 refreshes 1"), std::string::npos) << printed;

    // The main menu stays on escape; the in-game menu hands the keys back.
    VM_Call(uivm, UICALL_KEY_EVENT, 27, 1);
    EXPECT_TRUE(cls.keyCatchers & CATCH_UI);
    VM_Call(uivm, UICALL_SHOW_MENU, UIMENU_INGAME);
    VM_Call(uivm, UICALL_KEY_EVENT, 27, 1);
    EXPECT_FALSE(cls.keyCatchers & CATCH_UI);
}

TEST_F(UserInterface, ConfigStringsIntoTheModulesBuffer)
{
    cl.gameState.dataCount = 1;
    cl.gameState.stringOffsets[3] = 1;
    strcpy(cl.gameState.stringData + 1, "three");
    char buffer[8];
    memset(buffer, 'x', sizeof(buffer));
    EXPECT_FALSE(CL_ConfigStringIntoBuffer(1024, buffer, sizeof(buffer)));
    EXPECT_FALSE(CL_ConfigStringIntoBuffer(-1, buffer, sizeof(buffer)));
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_FALSE(CL_ConfigStringIntoBuffer(2, buffer, sizeof(buffer)));
    EXPECT_EQ(buffer[0], 0);
    EXPECT_TRUE(CL_ConfigStringIntoBuffer(3, buffer, 4));
    EXPECT_STREQ(buffer, "thr");

    std::string message, printed;
    EXPECT_EQ(Probe("ui_probe configstring 1024", &message, &printed), -1);
    EXPECT_NE(printed.find("ui_probe configstring: 0 [x]"), std::string::npos) << printed;
    EXPECT_EQ(Probe("ui_probe configstring 3", &message, &printed), -1);
    EXPECT_NE(printed.find("ui_probe configstring: 1 [three]"), std::string::npos) << printed;
}

TEST_F(UserInterface, SingleCallsAnswerThroughTheDispatcher)
{
    struct {
        const char *probe;
        const char *printed;
    } cases[] = {
        {"ui_probe state", "ui_probe state: 1 \n"},
        {"ui_probe cvar snaps", "ui_probe cvar: 20.00\n"},
        {"ui_probe cvarstring name", "ui_probe cvarstring: UnnamedPlayer\n"},
        {"ui_probe setcvar fs_game ..", "ui_probe setcvar: \n"},
        {"ui_probe setcvar fs_game .", "ui_probe setcvar: \n"},
        {"ui_probe setcvar fs_game \\\\share", "ui_probe setcvar: \n"},
        {"ui_probe setcvar e2e_ui mod", "ui_probe setcvar: mod\n"},
        {"ui_probe keybinding 65", "ui_probe keybinding: []\n"},
        {"ui_probe glconfig", "ui_probe glconfig: 640 480\n"},
        {"ui_probe memory", "ui_probe memory: 1\n"},
        {"ui_probe reserved", "ui_probe reserved: 0\n"},
        {"ui_probe catcher", "ui_probe catcher: 0\n"},
    };
    for (const auto &c : cases) {
        std::string message, printed;
        EXPECT_EQ(Probe(c.probe, &message, &printed), -1) << c.probe << ": " << message;
        EXPECT_NE(printed.find(c.printed), std::string::npos) << c.probe << ": " << printed;
    }
    EXPECT_STREQ(Cvar_StringValue("fs_game"), "");
}

TEST_F(UserInterface, PointersOutsideTheModuleAreDropErrors)
{
    struct {
        const char *probe;
        int call, arg;
    } cases[] = {
        {"outside print", UISYS_PRINT, 1},
        {"outside state", UISYS_GET_CLIENT_STATE, 1},
        {"outside glconfig", UISYS_GET_GLCONFIG, 1},
        {"outside extglconfig", UISYS_GET_EXT_GLCONFIG, 1},
        {"outside configstring", UISYS_GET_CONFIG_STRING, 2},
        {"overlong configstring", UISYS_GET_CONFIG_STRING, 2},
        {"outside keyname", UISYS_KEY_NAME, 2},
        {"overlong keyname", UISYS_KEY_NAME, 2},
        {"outside clipboard", UISYS_GET_CLIPBOARD, 1},
        {"outside pingget", UISYS_PING_GET, 4},
        {"outside serverinfo", UISYS_LAN_SERVER_INFO, 3},
        {"overlong serverinfo", UISYS_LAN_SERVER_INFO, 3},
        {"outside cvarinfo", UISYS_CVAR_INFO_STRING_BUFFER, 2},
        {"outside memcpy", UISYS_MEMCPY, 2},
        {"overlong memcpy", UISYS_MEMCPY, 1},
    };
    for (const auto &c : cases) {
        std::string message;
        EXPECT_EQ(Probe(std::string("ui_probe ") + c.probe, &message), ERRLVL_DROP) << c.probe;
        EXPECT_EQ(message, Com_FormatTemp("CL_DispatchUICall: call %i: argument %i is outside the module's memory",
                                          c.call, c.arg))
            << c.probe;
        // The drop restarts the interface.
        EXPECT_NE(uivm, nullptr);
    }
}

TEST_F(UserInterface, UnassignedCallNumbersAreDropErrors)
{
    for (int number : {30, 89, 99, 109}) {
        std::string message;
        EXPECT_EQ(Probe(Com_FormatTemp("ui_probe trap %d", number), &message), ERRLVL_DROP);
        EXPECT_EQ(message, Com_FormatTemp("Bad UI system trap: %d", number));
    }
}

TEST_F(UserInterface, ReleasedInterfaceTakesNoCommands)
{
    CL_ReleaseUI();
    EXPECT_EQ(uivm, nullptr);
    EXPECT_FALSE(cls.uiStarted);
    EXPECT_FALSE(CL_UIConsoleCommand());
    EXPECT_FALSE(cls.keyCatchers & CATCH_UI);
}
