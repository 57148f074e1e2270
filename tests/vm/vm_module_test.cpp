// The test module as native library, interpreted bytecode and compiled
// bytecode: entry calls with their arguments, system calls, pointers,
// restarts, nested calls and the unwinding of errors raised inside system
// calls.
#include <gtest/gtest.h>

#include <windows.h>

#include "vm_test_util.h"

namespace {

const int kinds[] = {VM_MODE_NATIVE, VM_MODE_INTERPRET, VM_MODE_COMPILE};

const char *KindName(int mode)
{
    return mode == VM_MODE_NATIVE ? "native" : mode == VM_MODE_INTERPRET ? "interpreted" : "compiled";
}

vm_t *CreateKind(int mode, const char *name = "vmtest")
{
    VmTest_ServeModule("vmtest", name);
    vm_t *vm = VM_Create(name, VmTest_SystemCalls, mode);
    if (vm && mode == VM_MODE_NATIVE && !vm->libraryHandle)
        ADD_FAILURE() << "the native module did not load";
    return vm;
}

int FloatBits(float f)
{
    int b;
    memcpy(&b, &f, 4);
    return b;
}

// After any call, returning or unwound, the host holds no trace of it.
void ExpectIdle(vm_t *vm)
{
    VmTest_ExpectNoCallInProgress();
    if (vm && vm->dataImage) {
        EXPECT_EQ(vm->programStack, vm->dataAddrMask + 1);
        EXPECT_EQ(vm->runningBytecode, 0);
    }
}

// Every pairing of module kinds: `body` runs with a module "outer" whose
// system call reaches the module "inner"; both are released afterwards.
template <class Body> void ForEachNestedPair(Body body)
{
    for (int outer : kinds) {
        for (int inner : kinds) {
            SCOPED_TRACE(std::string(KindName(outer)) + " calling " + KindName(inner));
            vm_t *a = CreateKind(outer, "outer");
            vm_t *b = CreateKind(inner, "inner");
            ASSERT_TRUE(a && b);
            vmtest_nestedTarget = b;
            body(a, b, inner);
            VM_Release(a);
            VM_Release(b);
        }
    }
}

}  // namespace

TEST(VmModule, EntryCallsInEveryKind)
{
    VmTest_Init();
    VmTest_UseNativeModules();
    struct Case { int command, a1, a2, a3, expected; } cases[] = {
        {0, 2, 3, 0, 5},
        {0, -7, 7, 0, 0},
        {1, 4, 5, 6, 654},
        {3, 6, 0, 0, 720},
        {3, 1, 0, 0, 1},
        {8, 100, 0, 0, 4950},
        {8, 0, 0, 0, 0},
        {10, 3, 0, 0, FloatBits(2.75f)},
        {12, 17, 5, 0, 3},
        {12, -17, 5, 0, -3},
        {13, 0, 0, 0, 4321},
        {14, 0, 0, 0, -1},
        {-5, 0, 0, 0, -1},
    };
    for (int mode : kinds) {
        SCOPED_TRACE(KindName(mode));
        vm_t *vm = CreateKind(mode);
        ASSERT_NE(vm, nullptr);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.command);
            EXPECT_EQ(VM_Call(vm, c.command, c.a1, c.a2, c.a3), c.expected);
            ExpectIdle(vm);
        }
        // Nine arguments reach every kind.
        EXPECT_EQ(VM_Call(vm, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10), 285);
        // Module state persists between calls.
        EXPECT_EQ(VM_Call(vm, 2), 101);
        EXPECT_EQ(VM_Call(vm, 2), 102);
        EXPECT_EQ(VM_Call(vm, 11, 5), 5);
        EXPECT_EQ(VM_Call(vm, 11, 3), 8);
        VM_Release(vm);
    }
}

TEST(VmModule, SystemCallsSeeTheArgumentBlock)
{
    VmTest_Init();
    VmTest_UseNativeModules();
    for (int mode : kinds) {
        SCOPED_TRACE(KindName(mode));
        vm_t *vm = CreateKind(mode);
        ASSERT_NE(vm, nullptr);
        vmtest_lastArgs.clear();
        EXPECT_EQ(VM_Call(vm, 1, -1, 2, 300), -1 + 20 + 30000);
        ASSERT_EQ(vmtest_lastArgs.size(), 4u);
        EXPECT_EQ(vmtest_lastArgs[0], 1);
        EXPECT_EQ(vmtest_lastArgs[1], -1);
        EXPECT_EQ(vmtest_lastArgs[2], 2);
        EXPECT_EQ(vmtest_lastArgs[3], 300);
        VM_Release(vm);
    }
}

TEST(VmModule, PointersAreTranslatedIntoTheModule)
{
    VmTest_Init();
    VmTest_UseNativeModules();
    for (int mode : kinds) {
        SCOPED_TRACE(KindName(mode));
        vm_t *vm = CreateKind(mode);
        ASSERT_NE(vm, nullptr);
        int address = VM_Call(vm, 4);
        EXPECT_STREQ((const char *)VM_TranslatePointer(address), "hello, module");
        EXPECT_STREQ((const char *)VM_TranslatePointerFor(vm, address), "hello, module");
        EXPECT_EQ(VM_TranslatePointer(0), nullptr);
        if (mode == VM_MODE_NATIVE) {
            int cell = 0;
            EXPECT_EQ(VM_Call(vm, 5, (int)(intptr_t)&cell, 77), 77);
            EXPECT_EQ(cell, 77);
            EXPECT_EQ(VM_TranslatePointer((intptr_t)&cell), &cell);
        } else {
            int at = 0x60;   // bssRecord
            EXPECT_EQ(VM_Call(vm, 5, at, 77), 77);
            int value;
            memcpy(&value, VM_TranslatePointer(at), 4);
            EXPECT_EQ(value, 77);
            // An address outside the image wraps into it.
            EXPECT_EQ(VM_Call(vm, 5, at + vm->dataAddrMask + 1, 78), 78);
            memcpy(&value, VM_TranslatePointer(at), 4);
            EXPECT_EQ(value, 78);
        }
        VM_Release(vm);
    }
}

TEST(VmModule, NativeModuleIsListedAndRestartsByReloading)
{
    VmTest_Init();
    VmTest_UseNativeModules();
    Test_StartPrintCapture();
    vm_t *vm = CreateKind(VM_MODE_NATIVE);
    EXPECT_EQ(Test_StopPrintCapture(), "Loading dll file vmtest.\n");
    ASSERT_NE(vm, nullptr);
    EXPECT_STREQ(vm->libraryPath, "vmtestx86.dll");
    EXPECT_EQ(vm->dataImage, nullptr);
    Test_StartPrintCapture();
    Cmd_RunCommandLine("vminfo");
    EXPECT_EQ(Test_StopPrintCapture(), "Registered virtual machines:\nvmtest : native\n");
    EXPECT_EQ(VM_Call(vm, 2), 101);
    vm_t *again = VM_Restart(vm);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->libraryHandle);
    EXPECT_EQ(VM_Call(again, 2), 101);   // a fresh copy of the library's data
    VM_Release(again);
}

TEST(VmModule, NestedCallLeavesTheOuterModuleCurrent)
{
    VmTest_Init();
    VmTest_UseNativeModules();
    ForEachNestedPair([](vm_t *a, vm_t *b, int) {
        vmtest_nestedCommand = 0;
        vmtest_currentAfterNested = nullptr;
        EXPECT_EQ(VM_Call(a, 6, 7, 8), 1015);
        EXPECT_EQ(vmtest_currentAfterNested, a);
        EXPECT_EQ(vm_current, a);
        // The same module called from inside its own system call.
        vmtest_nestedTarget = a;
        vmtest_nestedCommand = 3;
        EXPECT_EQ(VM_Call(a, 6, 5, 0), 1120);
        ExpectIdle(a);
        ExpectIdle(b);
    });
}

// A drop error raised inside a system call unwinds through native frames,
// the interpreter and generated code to the recovery point; the host's
// module state is as it was and the next call works.
TEST(VmModule, DropErrorInSystemCallUnwindsEveryKind)
{
    VmTest_Init();
    VmTest_UseNativeModules();
    for (int mode : kinds) {
        SCOPED_TRACE(KindName(mode));
        vm_t *vm = CreateKind(mode);
        ASSERT_NE(vm, nullptr);
        for (int i = 0; i < 50; i++) {
            std::string message;
            EXPECT_EQ(Test_CatchError([&] { VM_Call(vm, 7, i); }, &message), ERRLVL_DROP);
            EXPECT_EQ(message, "test drop " + std::to_string(i));
            ExpectIdle(vm);
            EXPECT_EQ(vm_current, vm);
        }
        EXPECT_EQ(VM_Call(vm, 3, 5), 120);
        EXPECT_EQ(VM_Call(vm, 0, 20, 22), 42);
        VM_Release(vm);
    }
}

TEST(VmModule, DropErrorUnwindsNestedModules)
{
    VmTest_Init();
    VmTest_UseNativeModules();
    ForEachNestedPair([](vm_t *a, vm_t *b, int inner) {
        // The inner module raises through its own system call ...
        vmtest_nestedCommand = 7;
        std::string message;
        EXPECT_EQ(Test_CatchError([&] { VM_Call(a, 6, 3, 0); }, &message), ERRLVL_DROP);
        EXPECT_EQ(message, "test drop 3");
        ExpectIdle(a);
        ExpectIdle(b);
        EXPECT_EQ(vm_current, a);
        // ... or faults in its sandbox (bytecode only: division by zero).
        if (inner != VM_MODE_NATIVE) {
            vmtest_nestedCommand = 12;
            EXPECT_EQ(Test_CatchError([&] { VM_Call(a, 6, 3, 0); }, &message), ERRLVL_DROP);
            EXPECT_EQ(message, "VM fault in inner: integer division by zero");
            ExpectIdle(a);
            ExpectIdle(b);
        }
        vmtest_nestedCommand = 0;
        EXPECT_EQ(VM_Call(a, 6, 1, 2), 1003);
        EXPECT_EQ(VM_Call(b, 3, 4), 24);
    });
}

// A module released from inside its own system call runs no further: the
// entry call ends there (answering 0), and its code is freed once the call
// has unwound.
intptr_t ReleasingSystemCall(intptr_t *args)
{
    if (args[0] == 1 && vm_current) {
        VM_Release(vm_current);
        return 5;
    }
    return 0;
}

TEST(VmModule, ReleaseDuringOwnSystemCallIsSafe)
{
    VmTest_Init();
    for (int mode : {VM_MODE_INTERPRET, VM_MODE_COMPILE}) {
        SCOPED_TRACE(KindName(mode));
        VmTest_ServeModule("vmtest", "selfish");
        vm_t *vm = VM_Create("selfish", ReleasingSystemCall, mode);
        ASSERT_NE(vm, nullptr);
        void *code = vm->codeImage;
        EXPECT_EQ(VM_Call(vm, 1, 0, 0, 0), 0);
        EXPECT_EQ(vm->moduleName[0], 0);
        ExpectIdle(nullptr);
        EXPECT_EQ(vm_current, nullptr);
        if (mode == VM_MODE_COMPILE) {
            MEMORY_BASIC_INFORMATION info;
            ASSERT_TRUE(VirtualQuery(code, &info, sizeof(info)));
            EXPECT_NE(info.State, (DWORD)MEM_COMMIT);   // freed once the call was over
        }
    }
}

// The creator shuts the module down from inside its system call, clears
// the hunk and loads a module of the same name, which takes the same record
// and the same memory.  The old module's code after the system call (a
// store into its data image and a result) must not run: it would write
// into the new module's image.
vm_t *replacement;
std::vector<uint8_t> replacementImage;

intptr_t ReplacingSystemCall(intptr_t *args)
{
    if (args[0] != 1 || !vm_current)
        return 0;
    VM_Release(vm_current);
    Hunk_Clear();
    VmTest_Serve("vm/replaced.jvm", replacementImage);
    replacement = VM_Create("replaced", ReplacingSystemCall, vm_x86run.depth ? VM_MODE_COMPILE
                                                                              : VM_MODE_INTERPRET);
    return 5;
}

TEST(VmModule, ModuleReplacedDuringItsSystemCallRunsNoFurther)
{
    VmTest_Init();
    // Entry: system call 1; then image[100] = 0x5555; return 77.
    TestImage old;
    old.bssBytes = 4096;
    VmTest_BeginEntry(old);
    old.Const(-2);
    old.Op(OP_CALL_TOP);
    old.Op(OP_DROP);
    old.Const(100);
    old.Const(0x5555);
    old.Op(OP_WRITE_32);
    old.Const(77);
    VmTest_EndEntry(old);
    // The replacement answers image[100] + 1.
    TestImage fresh;
    fresh.bssBytes = 4096;
    VmTest_BeginEntry(fresh);
    fresh.Const(100);
    fresh.Op(OP_READ_32);
    fresh.Const(1);
    fresh.Op(OP_ADD_I);
    VmTest_EndEntry(fresh);
    replacementImage = fresh.Bytes();

    for (int mode : {VM_MODE_INTERPRET, VM_MODE_COMPILE}) {
        SCOPED_TRACE(KindName(mode));
        Hunk_Clear();
        VmTest_Serve("vm/replaced.jvm", old.Bytes());
        vm_t *vm = VM_Create("replaced", ReplacingSystemCall, mode);
        ASSERT_NE(vm, nullptr);
        byte *oldImage = vm->dataImage;
        replacement = nullptr;
        EXPECT_EQ(VM_Call(vm, 0), 0);
        ExpectIdle(nullptr);
        ASSERT_EQ(replacement, vm);                 // the same record ...
        EXPECT_EQ(replacement->dataImage, oldImage);   // ... and the same memory
        ExpectIdle(replacement);
        EXPECT_EQ(VM_Call(replacement, 0), 1);      // image[100] was never written
        VM_Release(replacement);
        Hunk_Clear();
    }
}

TEST(VmModule, CallsNestTooDeepAreRefused)
{
    VmTest_Init();
    for (int mode : {VM_MODE_INTERPRET, VM_MODE_COMPILE}) {
        SCOPED_TRACE(KindName(mode));
        vm_t *vm = CreateKind(mode);
        ASSERT_NE(vm, nullptr);
        // Every level calls the module again from its system call.
        vmtest_nestedTarget = vm;
        vmtest_nestedCommand = 6;
        std::string message;
        EXPECT_EQ(Test_CatchError([&] { VM_Call(vm, 6, 1, 1); }, &message), ERRLVL_DROP);
        EXPECT_EQ(message, "VM fault in vmtest: module calls nested too deeply");
        ExpectIdle(vm);
        vmtest_nestedCommand = 0;
        EXPECT_EQ(VM_Call(vm, 6, 1, 1), 1002);
        VM_Release(vm);
    }
}
