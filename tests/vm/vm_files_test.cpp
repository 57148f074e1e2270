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

namespace {

// System call 1 of the test module opens one file in every mode through
// the module open call and keeps the handles; a non-zero first argument
// then drops the module with an error, as a broken module would.
std::vector<int> openedHandles;

intptr_t OpeningSystemCall(intptr_t *args)
{
    if (args[0] != 1)
        return 0;
    const struct { const char *path; int mode; } opens[] = {
        {"written.txt", FSH_MODE_WRITE},
        {"appended.txt", FSH_MODE_APPEND},
        {"flushed.txt", FSH_MODE_APPEND_FLUSH},
        {"input.txt", FSH_MODE_READ},
    };
    for (const auto &o : opens) {
        int h = 0;
        FSH_FOpenFile(o.path, &h, o.mode);
        if (h)
            openedHandles.push_back(h);
    }
    if (args[1])
        Com_RaiseError(ERRLVL_DROP, "module gave up");
    return (intptr_t)openedHandles.size();
}

// True while the handle is open: a one-byte write goes through, or a read
// of the input file does.
bool HandleIsOpen(int h)
{
    char c = 'x';
    Test_StartPrintCapture();
    int moved = FS_Write(&c, 1, h);
    if (moved <= 0)
        moved = FS_Read(&c, 1, h);
    Test_StopPrintCapture();
    return moved > 0;
}

}  // namespace

TEST_F(VmFiles, ReleasingAModuleClosesEveryHandleItOpened)
{
    Install("tests/vmdll/vmtestx86.dll", base + "/basej3/vmtestx86.dll");
    Test_WriteFile(home + "/basej3/input.txt", "some input");
    Start();
    for (int mode : {VM_MODE_NATIVE, VM_MODE_INTERPRET, VM_MODE_COMPILE}) {
        SCOPED_TRACE(mode);
        // Dropped by an error, map after map: far more handles than the
        // table holds, if the released modules kept theirs.
        for (int load = 0; load < 70; load++) {
            openedHandles.clear();
            vm_t *vm = VM_Create("vmtest", OpeningSystemCall, mode);
            ASSERT_NE(vm, nullptr);
            std::string message;
            ASSERT_EQ(Test_CatchError([&] { VM_Call(vm, 1, 1, 0, 0); }, &message), ERRLVL_DROP)
                << "load " << load << ": " << message;
            ASSERT_EQ(openedHandles.size(), 4u) << "load " << load;
            VM_Release(vm);
        }
        EXPECT_EQ(FS_HandleForFile(), 1);

        // Only the released module's handles go, and a restart starts the
        // module's files over too.
        openedHandles.clear();
        vm_t *kept = VM_Create("vmtest", OpeningSystemCall, mode);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(VM_Call(kept, 1, 0, 0, 0), 4);
        std::vector<int> keptHandles = openedHandles;
        openedHandles.clear();
        Test_WriteFile(base + "/basej3/vm/other.jvm", Test_ReadFile(base + "/basej3/vm/vmtest.jvm"));
        vm_t *released = VM_Create("other", OpeningSystemCall,
                                   mode == VM_MODE_NATIVE ? VM_MODE_INTERPRET : mode);
        ASSERT_NE(released, nullptr);
        EXPECT_EQ(VM_Call(released, 1, 0, 0, 0), 4);
        std::vector<int> releasedHandles = openedHandles;
        VM_Release(released);
        for (int h : releasedHandles)
            EXPECT_FALSE(HandleIsOpen(h)) << h;
        for (int h : keptHandles)
            EXPECT_TRUE(HandleIsOpen(h)) << h;
        kept = VM_Restart(kept);
        ASSERT_NE(kept, nullptr);
        for (int h : keptHandles)
            EXPECT_FALSE(HandleIsOpen(h)) << h;
        VM_Release(kept);
        EXPECT_EQ(FS_HandleForFile(), 1);
    }
}
