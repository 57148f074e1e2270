// The module compiler (tools/gamemod/jbcc.py) against g++: the conformance
// module tools/gamemod/selftest/jb_selftest.cpp, built by both, must give the
// same result for every command and input, interpreted and compiled alike.
#include <gtest/gtest.h>

#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "vm_test_util.h"

namespace {

int FloatBits(float f)
{
    int bits;
    memcpy(&bits, &f, 4);
    return bits;
}

// System calls of the conformance module: 1 (a, b, text) -> a + 3 b + the
// text's length times 1000; 2 (float bits) -> the float times 4, as bits.
intptr_t SelftestCalls(intptr_t *args)
{
    switch (args[0]) {
    case 1: {
        const char *text = (const char *)VM_TranslatePointer(args[3]);
        return args[1] + 3 * args[2] + (text ? (intptr_t)strlen(text) * 1000 : -1);
    }
    case 2: {
        float f;
        int bits = (int)args[1];
        memcpy(&f, &bits, 4);
        return FloatBits(f * 4.0f);
    }
    default:
        ADD_FAILURE() << "unexpected system call " << args[0];
        return 0;
    }
}

struct Case {
    int command, a0, a1, a2;
};

std::vector<Case> Cases(void)
{
    const int nan = 0x7fc00000;
    std::vector<Case> cases;
    int ints[] = {0, 1, -1, 7, -13, 100, 255, 256, 1000, -32768, 65537, 123456};
    for (int a : ints) {
        for (int b : {1, -3, 7, 0, 1000}) {
            cases.push_back({0, a, b, b - 2});
            cases.push_back({1, a, b, a & 31});
            cases.push_back({2, a, b * 97, a ^ 0x5a5a});
            cases.push_back({6, a % 1000, b});
            cases.push_back({7, a, b});
            cases.push_back({8, a % 8 - 3, b});
            cases.push_back({9, a, b});
            cases.push_back({10, a % 5000, b});
            cases.push_back({11, a, b});
            cases.push_back({13, a % 5000, b});
            cases.push_back({14, a % 5000, b});
            cases.push_back({15, a % 5000, b});
        }
        cases.push_back({12, a % 100});
    }
    float floats[] = {0.0f, -0.0f, 1.0f, -1.5f, 0.1f, 3.75f, 1e6f, -2.5e-3f, 12345.678f, 0.5f};
    for (float x : floats) {
        for (float y : {2.0f, -0.75f, 0.0f, 1e-3f, 3.75f}) {
            cases.push_back({3, FloatBits(x), FloatBits(y), FloatBits(x - y)});
            cases.push_back({4, FloatBits(x), FloatBits(y)});
            cases.push_back({5, FloatBits(x * 100.0f), (int)(y * 1000.0f)});
        }
        cases.push_back({4, FloatBits(x), nan});
        cases.push_back({4, nan, FloatBits(x)});
    }
    cases.push_back({4, nan, nan});
    cases.push_back({-1, 0, 0});
    cases.push_back({99, 0, 0});
    return cases;
}

std::vector<int> RunAll(int mode)
{
    std::vector<int> results;
    vm_t *vm = VM_Create("jbselftest", SelftestCalls, mode);
    EXPECT_NE(vm, nullptr);
    if (!vm)
        return results;
    if (mode == VM_MODE_NATIVE) {
        EXPECT_NE(vm->libraryHandle, nullptr) << "the native conformance module did not load";
    }
    for (const Case &c : Cases()) {
        // an error raised in the module (a sandbox fault) counts as a result
        // of its own; the module is loaded again after one
        int r = 0;
        std::string message;
        if (Test_CatchError([&] { r = VM_Call(vm, c.command, c.a0, c.a1, c.a2); }, &message) != -1) {
            r = 0x7eadbeef;
            ADD_FAILURE() << "command " << c.command << " raised: " << message;
            VM_Release(vm);
            vm = VM_Create("jbselftest", SelftestCalls, mode);
            if (!vm)
                break;
        }
        results.push_back(r);
    }
    if (vm)
        VM_Release(vm);
    return results;
}

void BringUp(void)
{
    VmTest_Init();
    std::string base = std::string(JEXAL_BINARY_DIR) + "/tests";
    Cvar_Get("fs_basepath", "", 0);
    Cvar_Get("fs_cdpath", "", 0);
    Cvar_Get("fs_game", "", 0);
    Cvar_SetForced("fs_basepath", base.c_str());
    Cvar_SetForced("fs_game", "gamemod");
    SetDllDirectoryA((base + "/gamemod").c_str());
    VmTest_Serve("vm/jbselftest.jvm", VmTest_BuildFile("tests/gamemod/jbselftest.jvm"));
}

}  // namespace

TEST(ModuleCompiler, BytecodeMatchesTheNativeBuildOnEveryCase)
{
    BringUp();
    std::vector<int> native = RunAll(VM_MODE_NATIVE);
    std::vector<int> interpreted = RunAll(VM_MODE_INTERPRET);
    std::vector<int> compiled = RunAll(VM_MODE_COMPILE);
    std::vector<Case> cases = Cases();
    ASSERT_EQ(native.size(), cases.size());
    ASSERT_EQ(interpreted.size(), cases.size());
    ASSERT_EQ(compiled.size(), cases.size());
    int failures = 0;
    for (size_t i = 0; i < cases.size() && failures < 20; i++) {
        const Case &c = cases[i];
        if (native[i] != interpreted[i] || native[i] != compiled[i]) {
            failures++;
            ADD_FAILURE() << "command " << c.command << " (" << c.a0 << ", " << c.a1 << ", " << c.a2
                          << "): native " << native[i] << ", interpreted " << interpreted[i] << ", compiled "
                          << compiled[i];
        }
    }
}

TEST(ModuleCompiler, KnownAnswers)
{
    // a few results worked out by hand, so that both builds cannot be wrong
    // together unnoticed
    BringUp();
    for (int mode : {(int)VM_MODE_NATIVE, (int)VM_MODE_INTERPRET, (int)VM_MODE_COMPILE}) {
        vm_t *vm = VM_Create("jbselftest", SelftestCalls, mode);
        ASSERT_NE(vm, nullptr);
        EXPECT_EQ(VM_Call(vm, 9, 10, 3), 55 * 1000 + 9) << "fib(10), ackermann(2, 3)";
        EXPECT_EQ(VM_Call(vm, 14, 4, 5), 4 + 15 + 15000 + FloatBits(8.0f)) << "system calls";
        EXPECT_EQ(VM_Call(vm, 13, 1, 2), (1 + 6 + 5) * 100 + 5 * 10 + 5) << "comma operators";
        EXPECT_EQ(VM_Call(vm, 99), -1);
        VM_Release(vm);
    }
}
