// Modules read through the real file system: "vm/<name>.jvm" and its map
// from the search path, "<name>x86.dll" from the base path's game
// directory, and every failure giving its file back.
#include <gtest/gtest.h>

#include "support/fs_tree.h"
#include "vm_test_util.h"

namespace {

class VmFiles : public FsTreeTest {
protected:
    void SetUp() override
    {
        FsTreeTest::SetUp();
        VmTest_Init();
        // The real file system, not the test's in-memory files.
        vm_readFile = FS_ReadFile;
        vm_freeFile = FS_FreeFile;
        Test_MakeDirs(base + "/basej3/vm");
        Install("tests/vm/modules/vmtest.jvm", base + "/basej3/vm/vmtest.jvm");
        Install("tests/vm/modules/vmtest.map", base + "/basej3/vm/vmtest.map");
    }

    void Install(const std::string &built, const std::string &target)
    {
        std::vector<uint8_t> bytes = VmTest_BuildFile(built);
        ASSERT_FALSE(bytes.empty()) << built;
        Test_WriteFile(target, std::string(bytes.begin(), bytes.end()));
    }
};

}  // namespace

TEST_F(VmFiles, BytecodeComesFromTheSearchPath)
{
    Start();
    for (int mode : {VM_MODE_INTERPRET, VM_MODE_COMPILE}) {
        vm_t *vm = VM_Create("vmtest", VmTest_SystemCalls, mode);
        ASSERT_NE(vm, nullptr);
        EXPECT_EQ(FS_PendingLoads(), 0);
        EXPECT_EQ(VM_Call(vm, 3, 7), 5040);
        EXPECT_EQ(VM_Call(vm, 2), 101);
        VM_Restart(vm);
        EXPECT_EQ(FS_PendingLoads(), 0);
        EXPECT_EQ(VM_Call(vm, 2), 101);
        VM_Release(vm);
    }
}

TEST_F(VmFiles, SymbolMapInDeveloperMode)
{
    Start();
    Cvar_SetForced("developer", "1");
    Test_StartPrintCapture();
    vm_t *vm = VM_Create("vmtest", VmTest_SystemCalls, VM_MODE_INTERPRET);
    std::string printed = Test_StopPrintCapture();
    ASSERT_NE(vm, nullptr);
    EXPECT_NE(printed.find("20 symbols parsed from vm/vmtest.map\n"), std::string::npos);
    EXPECT_EQ(FS_PendingLoads(), 0);
}

TEST_F(VmFiles, NativeLibraryFromTheGameDirectory)
{
    Install("tests/vmdll/vmtestx86.dll", base + "/basej3/vmtestx86.dll");
    Start();
    vm_t *vm = VM_Create("vmtest", VmTest_SystemCalls, VM_MODE_NATIVE);
    ASSERT_NE(vm, nullptr);
    EXPECT_NE(vm->libraryHandle, nullptr);
    EXPECT_EQ(VM_Call(vm, 1, 1, 2, 3), 321);
    VM_Release(vm);
}

TEST_F(VmFiles, FailuresGiveTheFileBack)
{
    Start();
    EXPECT_EQ(VM_Create("absent", VmTest_SystemCalls, VM_MODE_COMPILE), nullptr);
    EXPECT_EQ(FS_PendingLoads(), 0);

    std::vector<uint8_t> image = VmTest_BuildFile("tests/vm/modules/vmtest.jvm");
    struct Case { int field, value, level; } cases[] = {
        {HDR_MAGIC, 7, ERRLVL_FATAL},
        {HDR_CODE_LENGTH, 0, ERRLVL_FATAL},
        {HDR_INSTR_COUNT, 100000, ERRLVL_FATAL},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bad = image;
        VmTest_SetHeaderWord(bad, c.field, c.value);
        Test_WriteFile(base + "/basej3/vm/bad.jvm", std::string(bad.begin(), bad.end()));
        for (int mode : {VM_MODE_INTERPRET, VM_MODE_COMPILE}) {
            EXPECT_EQ(Test_CatchError([&] { VM_Create("bad", VmTest_SystemCalls, mode); }), c.level);
            EXPECT_EQ(FS_PendingLoads(), 0);
        }
    }
    // A drop error while translating (a frame of two bytes).
    TestImage odd;
    odd.Op4(OP_FRAME_ENTER, 2);
    std::vector<uint8_t> bytes = odd.Bytes();
    Test_WriteFile(base + "/basej3/vm/odd.jvm", std::string(bytes.begin(), bytes.end()));
    for (int mode : {VM_MODE_INTERPRET, VM_MODE_COMPILE}) {
        EXPECT_EQ(Test_CatchError([&] { VM_Create("odd", VmTest_SystemCalls, mode); }), ERRLVL_DROP);
        EXPECT_EQ(FS_PendingLoads(), 0);
    }
    // The module table is still whole.
    vm_t *vm = VM_Create("vmtest", VmTest_SystemCalls, VM_MODE_COMPILE);
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(VM_Call(vm, 0, 40, 2), 42);
}

TEST_F(VmFiles, SystemCallTraceIsAppendedToItsLog)
{
    Start();
    intptr_t args[5] = {12, 1, -2, 3, 4};
    VM_TraceSystemCall(nullptr, args);
    args[0] = 13;
    VM_TraceSystemCall(nullptr, args);
    FS_Teardown();   // closes the log
    std::string text = Test_ReadFile(home + "/basej3/syscalls.log");
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    ASSERT_EQ(lines.size(), 2u) << text;
    EXPECT_EQ(lines[0].substr(0, 3), "0: ");
    EXPECT_NE(lines[0].find(" (12) = 1 -2 3 4"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].substr(0, 3), "1: ");
    EXPECT_NE(lines[1].find(" (13) = 1 -2 3 4"), std::string::npos) << lines[1];
}
