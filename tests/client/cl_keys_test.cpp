// Key names and numbers, the binding commands and the bind lines of the
// configuration file.
#include <gtest/gtest.h>

#include <string>

#include "client/client.h"
#include "support/fs_tree.h"

namespace {

class KeysTest : public FsTreeTest {
protected:
    void SetUp() override
    {
        FsTreeTest::SetUp();
        Key_RegisterBindCommands();
        Cmd_RunCommandLine("unbindall");
    }

    static std::string Run(const char *line)
    {
        Test_StartPrintCapture();
        Cmd_RunCommandLine(line);
        return Test_StopPrintCapture();
    }

    static std::string Binding(int key)
    {
        const char *b = Key_BindingOf(key);
        return b ? b : "<none>";
    }
};

}  // namespace

TEST(KeyNames, NamesToNumbers)
{
    const struct {
        const char *name;
        int number;
    } cases[] = {
        {"TAB", 9},           {"tab", 9},           {"Enter", 13},        {"ESCAPE", 27},
        {"SPACE", 32},        {"BACKSPACE", 127},   {"COMMAND", 128},     {"POWER", 130},
        {"UPARROW", 132},     {"F1", 145},          {"F15", 159},         {"KP_HOME", 160},
        {"kp_equals", 177},   {"MOUSE1", 178},      {"MOUSE5", 182},      {"MWHEELDOWN", 183},
        {"MWHEELUP", 184},    {"JOY1", 185},        {"JOY32", 216},       {"AUX1", 217},
        {"AUX16", 232},       {"WORLD_0", 233},     {"WORLD_95", 328},    {"WINDOWS", 329},
        {"SCROLLOCK", 335},   {"EURO", 338},        {"UNDO", 339},        {"SEMICOLON", ';'},
        {"a", 'a'},           {"A", 'A'},           {";", ';'},           {"\xe9", 0xe9},
        {"0x41", 0x41},       {"0xff", 0xff},       {"0xzz", 0},          {"0xF1", 0x01},
        {"0X41", -1},         {"0x4", -1},          {"0x411", -1},        {"F16", -1},
        {"JOY0", -1},         {"nosuchkey", -1},    {"", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Key_NameToNumber(c.name), c.number) << c.name;
    EXPECT_EQ(Key_NameToNumber(nullptr), -1);
}

TEST(KeyNames, NumbersToNames)
{
    const struct {
        int number;
        const char *name;
    } cases[] = {
        {-1, "<KEY NOT FOUND>"}, {-2, "<OUT OF RANGE>"}, {340, "<OUT OF RANGE>"}, {'a', "a"},
        {'~', "~"},              {'!', "!"},              {'"', "0x22"},          {';', "SEMICOLON"},
        {' ', "SPACE"},          {9, "TAB"},              {1, "0x01"},            {127, "BACKSPACE"},
        {150, "F6"},             {200, "JOY16"},          {233, "WORLD_0"},       {339, "UNDO"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(Key_NumberToName(c.number), c.name) << c.number;
    // Every key's name leads back to it.
    for (int k = 0; k < MAX_KEYS; k++)
        EXPECT_EQ(Key_NameToNumber(Key_NumberToName(k)), k) << k << " " << Key_NumberToName(k);
}

TEST_F(KeysTest, BindCommandsAndTheirMessages)
{
    const struct {
        const char *line, *printed;
    } cases[] = {
        {"bind", "bind <key> [command] : attach a command to a key\n"},
        {"bind nosuchkey +attack", "\"nosuchkey\" isn't a valid key\n"},
        {"bind x", "\"x\" is not bound\n"},
        {"bind x say   hello \"big world\"", ""},
        {"bind x", "\"x\" = \"say hello big world\"\n"},
        {"bind TAB +scores", ""},
        {"bind tab", "\"tab\" = \"+scores\"\n"},
        {"bindlist", "TAB \"+scores\"\nx \"say hello big world\"\n"},
        {"unbind", "unbind <key> : remove commands from a key\n"},
        {"unbind x y", "unbind <key> : remove commands from a key\n"},
        {"unbind nosuchkey", "\"nosuchkey\" isn't a valid key\n"},
        {"unbind x", ""},
        {"bind x", "\"x\" is not bound\n"},
        {"bindlist", "TAB \"+scores\"\n"},
        {"unbindall", ""},
        {"bindlist", ""},
        {"bind tab", "\"tab\" is not bound\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Run(c.line), c.printed) << c.line;
}

TEST_F(KeysTest, BindingsAreStoredAndFound)
{
    cvarChangedFlags = 0;
    Key_Bind(K_F1, "+Zoom");
    EXPECT_TRUE(cvarChangedFlags & CVF_ARCHIVE);   // the configuration is written again
    EXPECT_EQ(Binding(K_F1), "+Zoom");
    EXPECT_EQ(Key_FindKeyForCommand("+zoom"), K_F1);
    EXPECT_EQ(Key_FindKeyForCommand("+nothing"), -1);
    Key_Bind(K_F1, "+other");
    EXPECT_EQ(Binding(K_F1), "+other");
    // Out of range: ignored, and nothing is bound there.
    Key_Bind(MAX_KEYS, "x");
    Key_Bind(-3, "x");
    EXPECT_EQ(Binding(MAX_KEYS), "");
    EXPECT_EQ(Binding(-1), "");
    EXPECT_EQ(Key_IsKeyDown(K_F1), 0);
    EXPECT_EQ(Key_IsKeyDown(MAX_KEYS), 0);
}

TEST_F(KeysTest, SavedBindingsComeBackInKeyOrder)
{
    Start("", false, true);   // writes land in base/basej3
    Run("bind SEMICOLON \"say ;\"");
    Run("bind a +moveleft");
    Run("bind TAB +scores");
    Run("bind 0x22 quote");
    Run("bind MWHEELUP weapnext");
    int f = FS_FOpenFileWrite("binds.cfg");
    ASSERT_NE(f, 0);
    Key_SaveBindings(f);
    FS_CloseHandle(f);
    std::string text = Test_ReadFile(base + "/basej3/binds.cfg");
    EXPECT_EQ(text,
              "unbindall\n"
              "bind TAB \"+scores\"\n"
              "bind 0x22 \"quote\"\n"
              "bind SEMICOLON \"say ;\"\n"
              "bind a \"+moveleft\"\n"
              "bind MWHEELUP \"weapnext\"\n");
    // Run back, the file gives the same bindings and drops any others.
    Run("unbindall");
    Run("bind z stray");
    Cbuf_AddText("exec binds.cfg\n");
    Cbuf_RunBuffer();
    EXPECT_EQ(Binding('z'), "");
    EXPECT_EQ(Binding(';'), "say ;");
    EXPECT_EQ(Binding('"'), "quote");
    EXPECT_EQ(Binding(K_TAB), "+scores");
    EXPECT_EQ(Binding(K_MWHEELUP), "weapnext");
}
