// The x86 code generator's output: the templates, the peephole on the last
// emitted op-stack instruction, the fusions, and the executable memory.
#include <gtest/gtest.h>

#include <windows.h>

#include "vm_test_util.h"

namespace {

typedef std::vector<uint8_t> Bytes;

intptr_t NoSystemCalls(intptr_t *)
{
    return 0;
}

vm_t *Compile(const TestImage &image, const char *name = "gen")
{
    VmTest_Serve(std::string("vm/") + name + ".jvm", image.Bytes());
    return VM_Create(name, NoSystemCalls, VM_MODE_COMPILE);
}

// The machine code of instructions first .. last.
Bytes CodeOf(vm_t *vm, int first, int last)
{
    const uint8_t *begin = (const uint8_t *)(uintptr_t)vm->instrOffsets[first];
    const uint8_t *end = last + 1 < vm->instrCount
                             ? (const uint8_t *)(uintptr_t)vm->instrOffsets[last + 1]
                             : (const uint8_t *)vm->codeImage + vm->codeSize;
    return Bytes(begin, end);
}

Bytes Hex(const char *text)
{
    Bytes out;
    for (const char *p = text; *p;) {
        if (*p == ' ') {
            p++;
            continue;
        }
        out.push_back((uint8_t)strtol(std::string(p, 2).c_str(), nullptr, 16));
        p += 2;
    }
    return out;
}

Bytes Word(int v)
{
    return Bytes{(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

int Contains(const Bytes &code, const Bytes &piece)
{
    int count = 0;
    for (size_t i = 0; i + piece.size() <= code.size(); i++)
        if (std::equal(piece.begin(), piece.end(), code.begin() + i))
            count++;
    return count;
}

int Image(vm_t *vm)
{
    return (int)(uintptr_t)vm->dataImage;
}

}  // namespace

TEST(VmX86, CodeIsExecutableAndNotWritable)
{
    VmTest_Init();
    TestImage image;
    VmTest_BeginEntry(image);
    image.Const(5);
    VmTest_EndEntry(image);
    Test_StartPrintCapture();
    vm_t *vm = Compile(image);
    std::string printed = Test_StopPrintCapture();
    ASSERT_NE(vm, nullptr);
    EXPECT_NE(printed.find("VM file gen compiled to " + std::to_string(vm->codeSize) + " bytes of code\n"),
              std::string::npos);
    MEMORY_BASIC_INFORMATION info;
    ASSERT_TRUE(VirtualQuery(vm->codeImage, &info, sizeof(info)));
    EXPECT_EQ(info.Protect, (DWORD)PAGE_EXECUTE_READ);
    EXPECT_EQ(info.State, (DWORD)MEM_COMMIT);
    // Instruction 0 is the entry; the offsets are absolute code addresses.
    EXPECT_EQ((uintptr_t)vm->instrOffsets[0], (uintptr_t)vm->codeImage);
    for (int i = 0; i < vm->instrCount; i++) {
        EXPECT_GE((uintptr_t)vm->instrOffsets[i], (uintptr_t)vm->codeImage);
        EXPECT_LT((uintptr_t)vm->instrOffsets[i], (uintptr_t)vm->codeImage + vm->codeSize);
    }
    EXPECT_EQ(VM_Call(vm, 0), 5);
    VM_Release(vm);
}

// OP_DROP then OP_PUSH_LOCAL at an instruction no branch reaches: the push
// cancels the pop, leaving only the address computation and its store.
TEST(VmX86, DropThenPushCancel)
{
    VmTest_Init();
    TestImage image;
    VmTest_BeginEntry(image);
    image.Const(1);
    int drop = image.Op(OP_DROP);
    int push = image.Op4(OP_PUSH_LOCAL, 12);
    VmTest_EndEntry(image);
    vm_t *vm = Compile(image);
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(CodeOf(vm, drop, push), Cat({Hex("8D 86"), Word(12), Hex("89 07")}));
    EXPECT_EQ(vm->instrOffsets[drop], vm->instrOffsets[push]);
    VM_Release(vm);
}

TEST(VmX86, BranchTargetKeepsDropAndPush)
{
    VmTest_Init();
    TestImage image;
    VmTest_BeginEntry(image);
    image.Const(0);
    image.Const(1);
    int branch = image.Op4(OP_BR_EQ, 0);   // never taken, but it targets the push
    image.Const(1);
    int drop = image.Op(OP_DROP);
    int push = image.Op4(OP_PUSH_LOCAL, 12);
    image.Patch(branch, push);
    VmTest_EndEntry(image);
    vm_t *vm = Compile(image);
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(CodeOf(vm, drop, drop), Hex("83 EF 04"));
    // (A forward target starts with the op-stack check of the branch.)
    Bytes code = CodeOf(vm, push, push);
    Bytes tail = Cat({Hex("83 C7 04 8D 86"), Word(12), Hex("89 07")});
    ASSERT_GE(code.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), code.end() - tail.size()));
    EXPECT_EQ(Contains(code, Hex("8B CF 2B CD 81 F9")), 1);
    VM_Release(vm);
}

// A double drop before a push becomes a single drop.
TEST(VmX86, DoubleDropThenPushLeavesOneDrop)
{
    VmTest_Init();
    TestImage image;
    VmTest_BeginEntry(image);
    image.Op4(OP_PUSH_LOCAL, 12);
    image.Op4(OP_PUSH_LOCAL, 8);
    image.Op(OP_READ_32);
    int write = image.Op(OP_WRITE_32);
    int push = image.Op(OP_PUSH_SLOT);
    VmTest_EndEntry(image);
    vm_t *vm = Compile(image);
    ASSERT_NE(vm, nullptr);
    Bytes code = CodeOf(vm, write, push);
    EXPECT_EQ(Contains(code, Hex("83 EF 08")), 0);
    EXPECT_EQ(Contains(code, Hex("83 C7 04")), 0);
    EXPECT_EQ(Contains(code, Hex("83 EF 04 C7 07 00 00 00 00")), 1);
    VM_Release(vm);
}

TEST(VmX86, ConstantAddressLoadIsOneInstruction)
{
    VmTest_Init();
    TestImage image;
    image.bssBytes = 1000;   // a 1024-byte image: 100 stays, 5000 wraps
    VmTest_BeginEntry(image);
    int load = image.Const(100);
    image.Op(OP_READ_32);
    int wrapped = image.Const(5000);
    image.Op(OP_READ_U8);
    image.Op(OP_ADD_I);
    VmTest_EndEntry(image);
    vm_t *vm = Compile(image);
    ASSERT_NE(vm, nullptr);
    ASSERT_EQ(vm->dataAddrMask, 1023);
    EXPECT_EQ(CodeOf(vm, load, load + 1),
              Cat({Hex("83 C7 04 BB"), Word(Image(vm) + 100), Hex("8B 03 89 07")}));
    EXPECT_EQ(vm->instrOffsets[load + 1], vm->instrOffsets[load]);   // absorbed
    Bytes code = CodeOf(vm, wrapped, wrapped + 1);
    EXPECT_EQ(Contains(code, Cat({Hex("BB"), Word(Image(vm) + (5000 & 1023)), Hex("0F B6 03")})), 1);
    VM_Release(vm);
}

// i = i + n on a local: the whole statement is one instruction on the
// local's word.
TEST(VmX86, LocalIncrementIsOneInstruction)
{
    VmTest_Init();
    struct Case { int arith, n; const char *code; bool withN; } cases[] = {
        {OP_ADD_I, 1, "FF 86", false},
        {OP_SUB_I, 1, "FF 8E", false},
        {OP_ADD_I, 5, "81 86", true},
        {OP_SUB_I, -3, "81 AE", true},
    };
    for (const Case &c : cases) {
        TestImage image;
        VmTest_BeginEntry(image);
        int first = image.Op4(OP_PUSH_LOCAL, 8);
        image.Op4(OP_PUSH_LOCAL, 8);
        image.Op(OP_READ_32);
        image.Const(c.n);
        image.Op(c.arith);
        int last = image.Op(OP_WRITE_32);
        image.Op(OP_PUSH_SLOT);
        VmTest_EndEntry(image);
        vm_t *vm = Compile(image);
        ASSERT_NE(vm, nullptr);
        Bytes expected = Cat({Hex(c.code), Word(Image(vm) + 8)});
        if (c.withN)
            expected = Cat({expected, Word(c.n)});
        EXPECT_EQ(CodeOf(vm, first, last), expected);
        for (int i = first; i <= last; i++)   // a jump to any of them runs the statement
            EXPECT_EQ(vm->instrOffsets[i], vm->instrOffsets[first]);
        VM_Release(vm);
    }
}

// When the first address push has lost its own push to the peephole, the
// second push goes and the address in EAX serves the increment.
TEST(VmX86, LocalIncrementAfterACancelledDrop)
{
    VmTest_Init();
    TestImage image;
    VmTest_BeginEntry(image);
    image.Const(1);
    int drop = image.Op(OP_DROP);
    image.Op4(OP_PUSH_LOCAL, 8);
    image.Op4(OP_PUSH_LOCAL, 8);
    image.Op(OP_READ_32);
    image.Const(1);
    image.Op(OP_ADD_I);
    int last = image.Op(OP_WRITE_32);
    VmTest_EndEntry(image);   // (a push here would take the drop back)
    vm_t *vm = Compile(image);
    ASSERT_NE(vm, nullptr);
    Bytes expected = Cat({Hex("8D 86"), Word(8),                       // the one address, in EAX
                          Hex("8B D8 81 E3"), Word(vm->dataAddrMask & ~3), // ebx = eax & mask
                          Hex("FF 83"), Word(Image(vm)),                // inc [ebx + image]
                          Hex("83 EF 04")});
    EXPECT_EQ(CodeOf(vm, drop, last), expected);
    VM_Release(vm);
}

TEST(VmX86, IncrementOfAnotherVariableKeepsTheLongForm)
{
    VmTest_Init();
    TestImage image;
    VmTest_BeginEntry(image);
    int first = image.Op4(OP_PUSH_LOCAL, 8);
    image.Op4(OP_PUSH_LOCAL, 12);
    image.Op(OP_READ_32);
    image.Const(5);
    image.Op(OP_ADD_I);
    int last = image.Op(OP_WRITE_32);
    image.Op(OP_PUSH_SLOT);
    VmTest_EndEntry(image);
    vm_t *vm = Compile(image);
    ASSERT_NE(vm, nullptr);
    Bytes code = CodeOf(vm, first, last);
    EXPECT_EQ(Contains(code, Cat({Hex("8B 86"), Word(Image(vm) + 12)})), 1);   // the read
    EXPECT_EQ(Contains(code, Cat({Hex("81 07"), Word(5)})), 1);                 // + 5 on the top
    EXPECT_EQ(Contains(code, Cat({Hex("89 83"), Word(Image(vm))})), 1);         // the masked store
    EXPECT_EQ(Contains(code, Hex("FF 86")), 0);
    VM_Release(vm);
}

TEST(VmX86, ConstantFoldedIntoAddAndStore)
{
    VmTest_Init();
    TestImage image;
    VmTest_BeginEntry(image);
    image.Op4(OP_PUSH_LOCAL, 8);
    int add = image.Const(77);
    image.Op(OP_ADD_I);
    int store = image.Const(123);
    image.Op(OP_WRITE_16);
    VmTest_EndEntry(image);
    vm_t *vm = Compile(image);
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(CodeOf(vm, add, add + 1), Cat({Hex("81 07"), Word(77)}));
    Bytes code = CodeOf(vm, store, store + 1);
    EXPECT_EQ(code, Cat({Hex("8B 1F 81 E3"), Word(vm->dataAddrMask & ~1), Hex("B8"), Word(123),
                         Hex("66 89 83"), Word(Image(vm)), Hex("83 EF 04")}));
    VM_Release(vm);
}

// The top travels in EAX: a store to the top followed by a use of it.
TEST(VmX86, TopTravelsInEax)
{
    VmTest_Init();
    TestImage image;
    VmTest_BeginEntry(image);
    image.Const(3);
    int local = image.Op4(OP_PUSH_LOCAL, 8);
    int add = image.Op(OP_ADD_I);
    VmTest_EndEntry(image);
    vm_t *vm = Compile(image);
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(CodeOf(vm, local, add),
              Cat({Hex("83 C7 04 8D 86"), Word(8), Hex("03 47 FC 83 EF 04 89 07")}));
    VM_Release(vm);
}

// A branch compares with a constant just pushed and jumps straight to its
// target.
TEST(VmX86, BranchesCompareAndJumpDirectly)
{
    VmTest_Init();
    TestImage image;
    VmTest_BeginEntry(image);
    image.Op4(OP_PUSH_LOCAL, 8);
    image.Op(OP_READ_32);
    image.Const(4);
    int branch = image.Op4(OP_BR_LT_I, 0);
    image.Const(1);
    int end = image.Here();
    image.Patch(branch, end);
    image.Const(2);
    VmTest_EndEntry(image);
    vm_t *vm = Compile(image);
    ASSERT_NE(vm, nullptr);
    Bytes code = CodeOf(vm, branch, branch);
    int after = vm->instrOffsets[branch + 1];
    Bytes tail = Cat({Hex("83 EF 08 81 7F 04"), Word(4), Hex("0F 8C"),
                      Word(vm->instrOffsets[end] - after)});
    ASSERT_GE(code.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), code.end() - tail.size()));
    VM_Release(vm);
}

// Every opcode that has a template compiles to something that runs; opcode
// values 0 and 2 compile to nothing at all.
TEST(VmX86, NoneAndDebugBreakEmitNothing)
{
    VmTest_Init();
    TestImage image;
    VmTest_BeginEntry(image);
    image.Const(4);
    int none = image.Op(OP_NONE);
    int brk = image.Op(OP_DEBUG_BREAK);
    VmTest_EndEntry(image);
    vm_t *vm = Compile(image);
    ASSERT_NE(vm, nullptr);
    EXPECT_TRUE(CodeOf(vm, none, brk).empty());
    EXPECT_EQ(VM_Call(vm, 0), 4);
    VM_Release(vm);
}

// A long module grows the work buffer past its first size.
TEST(VmX86, LargeModule)
{
    VmTest_Init();
    TestImage image;
    VmTest_BeginEntry(image);
    image.Const(12345678);
    for (int i = 0; i < 40000; i++) {
        image.Const(1);
        image.Op(OP_DIV_I);
    }
    image.Const(7);
    image.Op(OP_ADD_I);
    VmTest_EndEntry(image);
    vm_t *vm = Compile(image);
    ASSERT_NE(vm, nullptr);
    EXPECT_GT(vm->codeSize, (int)image.code.size() * 8);
    EXPECT_EQ(VM_Call(vm, 0), 12345685);
    VM_Release(vm);
}
