// Process entry and start-up: the command-line copy, the OS checks, the
// processor cvars, the fatal-error exit and the machine queries.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "win32/win_local.h"

namespace {

std::string CopyLine(const char *in)
{
    char out[MAX_COMMAND_LINE];
    memset(out, 'x', sizeof(out));
    Sys_CopyCommandLine(in, out);
    return out;
}

// Runs the start-up and returns what it printed.
std::string StartupPrints(void)
{
    Test_StartPrintCapture();
    Sys_Startup();
    return Test_StopPrintCapture();
}

struct lineCase_t {
    const char *in;
    const char *out;
};

}  // namespace

TEST(CommandLine, CopiesAndUnwrapsQuotedCommands)
{
    const lineCase_t cases[] = {
        {"", ""},
        {"+set a 1 +map m1", "+set a 1 +map m1"},
        // A launcher quoted whole commands holding blanks.
        {"\"+set name Big Joe\" \"+map m1\"", "+set name Big Joe +map m1"},
        {"\"+set sv_hostname A B\" +map m1", "+set sv_hostname A B +map m1"},
        // Quotes inside such a command were escaped by the launcher.
        {"\"+set name \\\"Big Joe\\\"\"", "+set name \"Big Joe\""},
        // Trailing backslashes before the closing quote were doubled.
        {"\"+set p C:\\dir\\\\\"", "+set p C:\\dir\\"},
        {"\"+set p a\\b c\"", "+set p a\\b c"},
        // Other quoted arguments stay as they are: their '+' is protected.
        {"+set x \"a+b\" +map m1", "+set x \"a+b\" +map m1"},
        {"+set fs_basepath \"C:\\some dir\" +map m1", "+set fs_basepath \"C:\\some dir\" +map m1"},
        {"  +set  a\t1  ", "  +set  a\t1  "},
        // An unterminated quote runs to the end.
        {"\"+set a b", "+set a b"},
    };
    for (const lineCase_t &c : cases)
        EXPECT_EQ(CopyLine(c.in), c.out) << "input: " << c.in;
}

TEST(CommandLine, CutsAt1023Characters)
{
    std::string longLine(1500, 'a');
    std::string got = CopyLine(longLine.c_str());
    EXPECT_EQ(got.size(), 1023u);
    EXPECT_EQ(got, longLine.substr(0, 1023));

    // The cut also holds inside an unwrapped command.
    std::string quoted = "\"+" + std::string(1500, 'b') + "\"";
    got = CopyLine(quoted.c_str());
    EXPECT_EQ(got.size(), 1023u);
    EXPECT_EQ(got, "+" + std::string(1022, 'b'));

    EXPECT_EQ(CopyLine(nullptr), "");
}

TEST(Process, PreviousInstanceReturnsAtOnce)
{
    EXPECT_EQ(Sys_ProcessMain(GetModuleHandleA(nullptr), (HINSTANCE)0x400000, "+set dedicated 1"), 0);
    EXPECT_EQ(Sys_ConsoleWindowHandle(), nullptr);
    EXPECT_EQ(winState.instance, nullptr);
}

TEST(Startup, ArchNames)
{
    struct archCase_t {
        DWORD platform;
        DWORD build;
        const char *arch;
    };
    const archCase_t cases[] = {
        {VER_PLATFORM_WIN32_NT, 7601, "winnt"},
        {VER_PLATFORM_WIN32_WINDOWS, 1998, "win98"},
        {VER_PLATFORM_WIN32_WINDOWS, 2222, "win98"},
        {VER_PLATFORM_WIN32_WINDOWS, 1997, "win95 osr2.x"},
        {VER_PLATFORM_WIN32_WINDOWS, 1111, "win95 osr2.x"},
        {VER_PLATFORM_WIN32_WINDOWS, 1110, "win95"},
        // Only the low 16 bits of the build number count on Windows 9x.
        {VER_PLATFORM_WIN32_WINDOWS, 0x040A0000u | 1998, "win98"},
        {VER_PLATFORM_WIN32_WINDOWS, 0x04000000u | 950, "win95"},
        {3, 1, "unknown Windows variant"},
    };
    for (const archCase_t &c : cases) {
        OSVERSIONINFOA v = {};
        v.dwOSVersionInfoSize = sizeof(v);
        v.dwMajorVersion = 4;
        v.dwPlatformId = c.platform;
        v.dwBuildNumber = c.build;
        EXPECT_STREQ(Sys_ArchName(&v), c.arch) << c.platform << " " << c.build;
    }
}

TEST(Startup, OsChecksAreFatal)
{
    TestEngine_Init();
    struct osCase_t {
        DWORD major;
        DWORD platform;
        const char *message;
    };
    const osCase_t cases[] = {
        {3, VER_PLATFORM_WIN32_NT, "Jexal3 requires Windows version 4 or greater"},
        {3, VER_PLATFORM_WIN32s, "Jexal3 requires Windows version 4 or greater"},
        {4, VER_PLATFORM_WIN32s, "Jexal3 doesn't run on Win32s"},
    };
    for (const osCase_t &c : cases) {
        OSVERSIONINFOA v = {};
        v.dwOSVersionInfoSize = sizeof(v);
        v.dwMajorVersion = c.major;
        v.dwPlatformId = c.platform;
        std::string message;
        EXPECT_EQ(Test_CatchError([&] { Sys_CheckOsVersion(&v); }, &message), ERRLVL_FATAL);
        EXPECT_EQ(message, c.message);
    }

    OSVERSIONINFOA v = {};
    v.dwMajorVersion = 4;
    v.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
    v.dwBuildNumber = 1998;
    EXPECT_EQ(Test_CatchError([&] { Sys_CheckOsVersion(&v); }), -1);
    EXPECT_STREQ(Cvar_StringValue("arch"), "win98");
}

TEST(Startup, CpuTypeNames)
{
    struct nameCase_t {
        const char *text;
        int code;
    };
    const nameCase_t cases[] = {
        {"generic", CPUTYPE_GENERIC}, {"GENERIC", CPUTYPE_GENERIC}, {"x87", CPUTYPE_X86_NO_MMX},
        {"mmx", CPUTYPE_X86_MMX},     {"MMX", CPUTYPE_X86_MMX},     {"3dnow", CPUTYPE_AMD_3DNOW},
        {"PentiumIII", CPUTYPE_X86_SSE}, {"pentiumiii", CPUTYPE_X86_SSE}, {"axp", CPUTYPE_ALPHA},
        {"k6", -1},                   {"", -1},                     {"detect", -1},
        {"x86 (P5/Pentium2, MMX)", -1},
    };
    for (const nameCase_t &c : cases)
        EXPECT_EQ(Sys_CpuTypeForName(c.text), c.code) << c.text;

    EXPECT_STREQ(Sys_CpuTypeText(CPUTYPE_GENERIC), "generic");
    EXPECT_STREQ(Sys_CpuTypeText(CPUTYPE_ALPHA), "Alpha AXP");
    EXPECT_STREQ(Sys_CpuTypeText(CPUTYPE_X86_OLD), "x86 (pre-Pentium)");
    EXPECT_STREQ(Sys_CpuTypeText(CPUTYPE_X86_NO_MMX), "x86 (P5/PPro, non-MMX)");
    EXPECT_STREQ(Sys_CpuTypeText(CPUTYPE_X86_MMX), "x86 (P5/Pentium2, MMX)");
    EXPECT_STREQ(Sys_CpuTypeText(CPUTYPE_X86_SSE), "Intel Pentium III");
    EXPECT_STREQ(Sys_CpuTypeText(CPUTYPE_AMD_3DNOW), "AMD w/ 3DNow!");
    EXPECT_EQ(Sys_CpuTypeText(1), nullptr);
    EXPECT_EQ(Sys_CpuTypeText(36), nullptr);
}

TEST(Startup, DetectsCpuAndSetsCvars)
{
    TestEngine_Init();
    std::string printed = StartupPrints();

    int code = Sys_DetectCpuType();
    ASSERT_NE(Sys_CpuTypeText(code), nullptr);
    EXPECT_STREQ(Cvar_StringValue("sys_cpustring"), Sys_CpuTypeText(code));
    EXPECT_EQ(Cvar_IntValue("sys_cpuid"), code);
    EXPECT_NE(printed.find(std::string("...detecting CPU, found ") + Sys_CpuTypeText(code) + "\n"),
              std::string::npos)
        << printed;

    EXPECT_STREQ(Cvar_StringValue("arch"), "winnt");    // what this system reports
    EXPECT_EQ(winState.osVersion.dwOSVersionInfoSize, 148u);
    EXPECT_GE(winState.osVersion.dwMajorVersion, 4u);
    EXPECT_STRNE(Cvar_StringValue("username"), "");
    EXPECT_STREQ(Cvar_StringValue("username"), Sys_LoginName());

    char text[32];
    Com_sprintf(text, sizeof(text), "%i", (int)(intptr_t)&VID_WindowProc);
    EXPECT_STREQ(Cvar_StringValue("win_wndproc"), text);
    EXPECT_TRUE(Cvar_FlagsOf("win_wndproc") & CVF_ROM);
    EXPECT_TRUE(Cvar_FlagsOf("win_hinstance") & CVF_ROM);
    EXPECT_NE(Cvar_Lookup("win_hinstance"), nullptr);
}

TEST(Startup, ForcedCpuTypeKeepsItsText)
{
    TestEngine_Init();
    Cvar_Get("sys_cpustring", "MMX", 0);
    std::string printed = StartupPrints();
    EXPECT_EQ(Cvar_IntValue("sys_cpuid"), 34);
    EXPECT_STREQ(Cvar_StringValue("sys_cpustring"), "MMX");
    EXPECT_NE(printed.find("...forcing CPU type to MMX\n"), std::string::npos) << printed;
}

TEST(Startup, UnknownForcedCpuTypeWarnsAndIsGeneric)
{
    TestEngine_Init();
    Cvar_Get("sys_cpustring", "k6", 0);
    std::string printed = StartupPrints();
    EXPECT_EQ(Cvar_IntValue("sys_cpuid"), 0);
    EXPECT_STREQ(Cvar_StringValue("sys_cpustring"), "k6");
    EXPECT_NE(printed.find("WARNING: unknown sys_cpustring 'k6'\n"), std::string::npos) << printed;
}

TEST(Startup, ConfigurationCannotPlantTheWindowProcedure)
{
    TestEngine_Init();
    // As if a configuration file had run "set win_wndproc 4660".
    Cvar_SetChecked("win_wndproc", "4660");
    Cvar_SetChecked("win_hinstance", "77");
    ASSERT_STREQ(Cvar_StringValue("win_wndproc"), "4660");
    winState.instance = GetModuleHandleA(nullptr);
    Sys_Startup();
    char text[32];
    Com_sprintf(text, sizeof(text), "%i", (int)(intptr_t)&VID_WindowProc);
    EXPECT_STREQ(Cvar_StringValue("win_wndproc"), text);
    Com_sprintf(text, sizeof(text), "%i", (int)(intptr_t)GetModuleHandleA(nullptr));
    EXPECT_STREQ(Cvar_StringValue("win_hinstance"), text);
    // And they stay read-only for users.
    Cvar_SetChecked("win_wndproc", "4660");
    EXPECT_STRNE(Cvar_StringValue("win_wndproc"), "4660");
}

TEST(Startup, RegistersPlatformCommands)
{
    TestEngine_Init();
    Sys_Startup();
    std::string names;
    static std::string *collected;
    collected = &names;
    Cmd_ForEachCommandName([](const char *name) { *collected += std::string(name) + " "; });
    EXPECT_NE(names.find("in_restart "), std::string::npos);
    EXPECT_NE(names.find("net_restart "), std::string::npos);
}

TEST(FatalError, CutsLongMessagesAndShowsTheErrorBox)
{
    TestEngine_Init();
    Sys_ConsoleWindowCreate();
    ASSERT_NE(Sys_ConsoleWindowHandle(), nullptr);
    Sys_ShowConsole(0, 0);

    std::string longText(5000, 'e');
    std::string message;
    EXPECT_EQ(Test_CatchError([&] { Sys_FatalError("%s", longText.c_str()); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message.size(), 4095u);

    message.clear();
    EXPECT_EQ(Test_CatchError([&] { Sys_FatalError("disk %d on fire", 3); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "disk 3 on fire");

    // The first fatal message stays in the error box (79 characters of it).
    HWND box = Sys_ConsoleErrorBox();
    ASSERT_NE(box, nullptr);
    char text[256];
    GetWindowTextA(box, text, sizeof(text));
    EXPECT_EQ(std::string(text), std::string(79, 'e'));
    EXPECT_EQ(Sys_ConsoleInputLine(), nullptr);
    EXPECT_EQ(Sys_ConsoleVisLevel(), 1);
    EXPECT_TRUE(IsWindowVisible(Sys_ConsoleWindowHandle()));

    static char output[40000];
    GetWindowTextA(Sys_ConsoleOutputBox(), output, sizeof(output));
    EXPECT_NE(std::string(output).find("disk 3 on fire\r\n"), std::string::npos);
    Sys_ConsoleWindowDestroy();
}

TEST(Machine, MemoryAndVectorUnit)
{
    EXPECT_EQ(Sys_HasVectorUnit(), 0);
    const unsigned long long MiB = 1024ull * 1024;
    EXPECT_EQ(Sys_MemoryIsLowFor(64 * MiB), 1);
    EXPECT_EQ(Sys_MemoryIsLowFor(96 * MiB), 1);
    EXPECT_EQ(Sys_MemoryIsLowFor(96 * MiB + 1), 0);
    EXPECT_EQ(Sys_MemoryIsLowFor(8192 * MiB), 0);
    EXPECT_EQ(Sys_MemoryIsLow(), 0);    // this machine has far more
}
