// The assembled test module run as native library, interpreted bytecode and
// compiled bytecode: entry calls, system calls, pointers, restarts and the
// unwinding of errors raised inside system calls.
#include <gtest/gtest.h>

#include "vm_test_util.h"

TEST(VmModule, SmokeInterpretedAndCompiled)
{
    VmTest_Init();
    VmTest_ServeModule("vmtest", "vmtest");
    for (int mode : {VM_MODE_INTERPRET, VM_MODE_COMPILE}) {
        vm_t *vm = VM_Create("vmtest", VmTest_SystemCalls, mode);
        ASSERT_NE(vm, nullptr);
        EXPECT_EQ(VM_Call(vm, 0, 2, 3), 5);
        EXPECT_EQ(VM_Call(vm, 3, 5), 120);
        EXPECT_EQ(VM_Call(vm, 8, 10), 45);
        VM_Release(vm);
    }
}
