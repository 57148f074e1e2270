// The x86 code generator's output: what the op-stack cache makes of
// instruction sequences, the fusions, and the executable memory.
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

// Occurrences of `prefix` followed by conditional jump cc (given as the
// second byte of its long "0F 8x" form), in either form.
int ContainsJcc(const Bytes &code, const Bytes &prefix, int cc)
{
    return Contains(code, Cat({prefix, Bytes{0x0F, (uint8_t)cc}})) +
           Contains(code, Cat({prefix, Bytes{(uint8_t)(cc - 0x10)}}));
}

// Conditional jump cc over `displacement` bytes: the short form where the
// distance allows.
Bytes Jcc(int cc, int displacement)
{
    if (displacement >= -128 && displacement <= 127)
        return Bytes{(uint8_t)(cc - 0x10), (uint8_t)displacement};
    return Cat({Bytes{0x0F, (uint8_t)cc}, Word(displacement)});
}

// The entry function, its frame taken off ESI before the code under test:
// a frame is otherwise entered only where code first needs ESI to have
// moved.  A branch target does (a branch over nothing to the next
// instruction); its code comes before the test's first instruction.
void BeginEntry(TestImage &image)
{
    VmTest_BeginEntry(image);
    image.Const(0);
    image.Const(0);
    const int branch = image.Op4(OP_BR_EQ, 0);
    image.Patch(branch, image.Op(OP_NONE));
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
    BeginEntry(image);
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

// Pushes, drops and address arithmetic only change what the generator
// knows about the op stack's top: they emit no code.
TEST(VmX86, PushDropAndAddressArithmeticEmitNothing)
{
    VmTest_Init();
    TestImage image;
    BeginEntry(image);
    int first = image.Const(1);
    image.Op(OP_DROP);
    image.Op4(OP_PUSH_LOCAL, 12);
    image.Const(4);
    image.Op(OP_ADD_I);
    image.Op(OP_PUSH_SLOT);
    int last = image.Op(OP_DROP);
    image.Op(OP_READ_32);           // local 16
    VmTest_EndEntry(image);
    vm_t *vm = Compile(image);
    ASSERT_NE(vm, nullptr);
    EXPECT_TRUE(CodeOf(vm, first, last).empty());
    EXPECT_EQ(Contains(CodeOf(vm, last + 1, last + 2), Cat({Hex("8B 86"), Word(Image(vm) + 16)})), 1);
    VM_Release(vm);
}

// A value cached when a branch target follows is written to the op stack
// before the target's code, which starts with the forward target's check.
TEST(VmX86, BranchTargetGetsTheOpStackExact)
{
    VmTest_Init();
    TestImage image;
    BeginEntry(image);
    image.Const(0);
    image.Const(1);
    int branch = image.Op4(OP_BR_EQ, 0);   // never taken, but it targets the push
    int value = image.Const(7);
    int push = image.Op4(OP_PUSH_LOCAL, 12);
    image.Patch(branch, push);
    image.Op(OP_DROP);
    VmTest_EndEntry(image);
    vm_t *vm = Compile(image);
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(CodeOf(vm, value, value), Cat({Hex("C7 47 04"), Word(7), Hex("83 C7 04")}));
    Bytes code = CodeOf(vm, push, push);
    EXPECT_EQ(ContainsJcc(code, Cat({Hex("3B 3D"), Word((int)(uintptr_t)&vm_x86run.opLow)}), 0x82),
              1);   // cmp edi, [lowest top]; jb to the fault
    EXPECT_EQ(VM_Call(vm, 0), 7);
    VM_Release(vm);
}

// Reads of locals and constant addresses become memory operands of the
// instruction that uses them.
TEST(VmX86, LoadsFoldIntoTheirUse)
{
    VmTest_Init();
    TestImage image;
    image.bssBytes = 1000;   // a 1024-byte image: 100 stays, 5000 wraps
    BeginEntry(image);
    int first = image.Const(100);
    image.Op(OP_READ_32);
    image.Const(5000);
    image.Op(OP_READ_U8);
    int add = image.Op(OP_ADD_I);
    image.Op4(OP_PUSH_LOCAL, 8);
    image.Op(OP_READ_32);
    int sub = image.Op(OP_SUB_I);
    VmTest_EndEntry(image);
    vm_t *vm = Compile(image);
    ASSERT_NE(vm, nullptr);
    ASSERT_EQ(vm->dataAddrMask, 1023);
    EXPECT_EQ(CodeOf(vm, first, sub),
              Cat({Hex("0F B6 05"), Word(Image(vm) + (5000 & 1023)),   // movzx eax, byte [image + 904]
                   Hex("03 05"), Word(Image(vm) + 100),                // add eax, [image + 100]
                   Hex("2B 86"), Word(Image(vm) + 8)}));               // sub eax, [esi + image + 8]
    EXPECT_EQ(vm->instrOffsets[add], vm->instrOffsets[first] + 7);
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
        BeginEntry(image);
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

// A value dropped before the statement leaves nothing behind it.
TEST(VmX86, LocalIncrementAfterADroppedValue)
{
    VmTest_Init();
    TestImage image;
    BeginEntry(image);
    image.Const(1);
    int drop = image.Op(OP_DROP);
    VmTest_LocalIncrement(image, 8, 8, 1, OP_ADD_I);
    int last = image.Here() - 1;
    VmTest_EndEntry(image);
    vm_t *vm = Compile(image);
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(CodeOf(vm, drop, last), Cat({Hex("FF 86"), Word(Image(vm) + 8)}));
    VM_Release(vm);
}

// x = y + n and stores through computed or misaligned addresses: a load,
// an add with an immediate, a store; the masked forms where the address
// is not a direct local word.
TEST(VmX86, StoresTakeImmediatesAndDirectLocals)
{
    VmTest_Init();
    {
        TestImage image;
        BeginEntry(image);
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
        EXPECT_EQ(CodeOf(vm, first, last), Cat({Hex("8B 86"), Word(Image(vm) + 12),   // mov eax, y
                                                Hex("83 C0 05"),                      // add eax, 5
                                                Hex("89 86"), Word(Image(vm) + 8)}));  // mov x, eax
        VM_Release(vm);
    }
    struct Case { int offset; const char *code; bool masked; } cases[] = {
        {12, "66 C7 86", false},   // an aligned local word: straight through ESI
        {85, "66 C7 80", true},    // misaligned: the address is masked in EAX
    };
    for (const Case &c : cases) {
        TestImage image;
        BeginEntry(image);
        image.Op4(OP_PUSH_LOCAL, 8);
        int first = image.Const(c.offset - 8);
        image.Op(OP_ADD_I);
        image.Const(123);
        int last = image.Op(OP_WRITE_16);
        VmTest_EndEntry(image);
        vm_t *vm = Compile(image);
        ASSERT_NE(vm, nullptr);
        Bytes expected = c.masked ? Cat({Hex("8D 46"), Bytes{(uint8_t)c.offset},   // lea eax, [esi + 85]
                                         Hex("81 E0"), Word(vm->dataAddrMask & ~1),
                                         Hex(c.code), Word(Image(vm)), Hex("7B 00")})
                                  : Cat({Hex(c.code), Word(Image(vm) + c.offset), Hex("7B 00")});
        EXPECT_EQ(CodeOf(vm, first, last), expected) << c.offset;
        VM_Release(vm);
    }
}

// Results stay in registers from one instruction to the next: no op-stack
// access between the loads and the last use.
TEST(VmX86, ResultsStayInRegisters)
{
    VmTest_Init();
    TestImage image;
    BeginEntry(image);
    int first = image.Op4(OP_PUSH_LOCAL, 8);
    image.Op(OP_READ_32);
    image.Op4(OP_PUSH_LOCAL, 12);
    image.Op(OP_READ_32);
    image.Op(OP_ADD_I);
    image.Const(3);
    image.Op(OP_MUL_I);
    image.Const(2);
    int last = image.Op(OP_SHL);
    VmTest_EndEntry(image);
    vm_t *vm = Compile(image);
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(CodeOf(vm, first, last), Cat({Hex("8B 86"), Word(Image(vm) + 8),    // mov eax, [a]
                                            Hex("03 86"), Word(Image(vm) + 12),   // add eax, [b]
                                            Hex("6B C0 03"),                      // imul eax, eax, 3
                                            Hex("C1 E0 02")}));                   // shl eax, 2
    VM_Release(vm);
}

// A branch compares a local's word with a constant and jumps straight to
// its target.
TEST(VmX86, BranchesCompareAndJumpDirectly)
{
    VmTest_Init();
    TestImage image;
    BeginEntry(image);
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
    Bytes code = CodeOf(vm, branch - 2, branch);
    int after = vm->instrOffsets[branch + 1];
    EXPECT_EQ(code, Cat({Hex("83 BE"), Word(Image(vm) + 8), Hex("04"),
                         Jcc(0x8C, vm->instrOffsets[end] - after)}));
    VM_Release(vm);
}

// Every opcode that has a template compiles to something that runs; opcode
// values 0 and 2 compile to nothing at all.
TEST(VmX86, NoneAndDebugBreakEmitNothing)
{
    VmTest_Init();
    TestImage image;
    BeginEntry(image);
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
    BeginEntry(image);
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
    EXPECT_GT(vm->codeSize, (int)image.code.size() * 4);
    EXPECT_EQ(VM_Call(vm, 0), 12345685);
    VM_Release(vm);
}

// The backward jump of a loop repeats the loop's test: while it holds, one
// conditional jump back into the body; the jump to the exit is left out, as
// the exit follows.  Nothing in
// the loop moves EDI, so the jump needs no op-stack check of its own, and
// the loop keeps its counter in EBX.
TEST(VmX86, LoopEndRepeatsTheTest)
{
    VmTest_Init();
    TestImage image;
    BeginEntry(image);
    int head = image.Op4(OP_PUSH_LOCAL, 8);
    image.Op(OP_READ_32);
    image.Const(10);
    int test = image.Op4(OP_BR_GE_I, 0);
    int body = image.Here();
    VmTest_LocalIncrement(image, 8, 8, 1);
    image.Const(head);
    int back = image.Op(OP_JUMP_TOP);
    int exit = image.Here();
    image.Patch(test, exit);
    image.Op(OP_PUSH_SLOT);
    VmTest_EndEntry(image);
    vm_t *vm = Compile(image);
    ASSERT_NE(vm, nullptr);
    Bytes code = CodeOf(vm, back, back);
    // cmp ebx, 10, jl body
    Bytes tail = Cat({Hex("83 FB 0A"), Jcc(0x8C, vm->instrOffsets[body] - vm->instrOffsets[exit])});
    ASSERT_EQ(code.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), code.end() - tail.size()));
    VM_Release(vm);
}

// An op-stack check is left out only where EDI is the value the last one
// passed on every path: a forward branch's target checks when the branch or
// the code falling into the target moved EDI since a check; a backward jump
// checks when something moved it since the target's check or the entry's.
TEST(VmX86, OpStackRecheckedOnlyAfterAChange)
{
    VmTest_Init();
    // A check compares EDI with both bounds, or, where EDI moved a known
    // way from a checked value, with the one it moved toward.
    const Bytes low = Cat({Hex("3B 3D"), Word((int)(uintptr_t)&vm_x86run.opLow)});
    const Bytes high = Cat({Hex("3B 3D"), Word((int)(uintptr_t)&vm_x86run.opHigh)});
    auto checks = [&](const Bytes &code) {
        return std::max(ContainsJcc(code, low, 0x82), ContainsJcc(code, high, 0x87));
    };
    struct {
        int beforeBranch, beforeTarget, beforeJump;   // a value left on the op stack
        int targetChecks, jumpChecks;
    } cases[] = {
        {0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 1, 0}, {0, 0, 1, 0, 1}, {1, 0, 1, 1, 1},
    };
    for (const auto &c : cases) {
        TestImage image;
        BeginEntry(image);
        int head = image.Op(OP_NONE);         // not a loop test the jump repeats
        if (c.beforeBranch)
            image.Const(5);                    // written out at the branch: EDI moves
        image.Op4(OP_PUSH_LOCAL, 8);
        image.Op(OP_READ_32);
        image.Const(0);
        int skip = image.Op4(OP_BR_NE, 0);     // forward: the target may check
        VmTest_LocalIncrement(image, 12, 12, 1);
        if (c.beforeTarget)
            image.Const(6);
        int target = image.Here();
        image.Patch(skip, target);
        if (c.beforeJump)
            image.Const(7);
        int back = image.Const(head);
        image.Op(OP_JUMP_TOP);
        image.Op(OP_PUSH_SLOT);
        VmTest_EndEntry(image);
        vm_t *vm = Compile(image);
        ASSERT_NE(vm, nullptr);
        SCOPED_TRACE(testing::Message() << c.beforeBranch << c.beforeTarget << c.beforeJump);
        EXPECT_EQ(checks(CodeOf(vm, target, target)), c.targetChecks);
        EXPECT_EQ(checks(CodeOf(vm, back + 1, back + 1)), c.jumpChecks);
        VM_Release(vm);
    }
}

// A loop keeps the locals it uses most in registers: its counter is loaded
// once at the head and written through at each increment; the test and the
// increment work on the register.
TEST(VmX86, LoopLocalsStayInRegisters)
{
    VmTest_Init();
    TestImage image;
    BeginEntry(image);
    image.Op4(OP_PUSH_LOCAL, 8);
    image.Const(0);
    image.Op(OP_WRITE_32);
    int head = image.Op4(OP_PUSH_LOCAL, 8);
    image.Op(OP_READ_32);
    image.Const(100);
    int test = image.Op4(OP_BR_GE_I, 0);
    VmTest_LocalIncrement(image, 8, 8, 3);
    image.Const(head);
    int back = image.Op(OP_JUMP_TOP);
    image.Patch(test, image.Here());
    image.Op4(OP_PUSH_LOCAL, 8);
    image.Op(OP_READ_32);
    VmTest_EndEntry(image);
    vm_t *vm = Compile(image);
    ASSERT_NE(vm, nullptr);
    Bytes loop = CodeOf(vm, head, back);
    const Bytes word = Word(Image(vm) + 8);
    EXPECT_EQ(Contains(loop, Cat({Hex("8B 9E"), word})), 1);         // mov ebx, [local]
    EXPECT_EQ(Contains(loop, Cat({Hex("89 9E"), word})), 1);         // mov [local], ebx
    EXPECT_EQ(Contains(loop, word), 2);
    EXPECT_EQ(Contains(loop, Hex("83 C3 03")), 1);                   // add ebx, 3
    EXPECT_EQ(ContainsJcc(loop, Hex("83 FB 64"), 0x8D), 1);             // cmp ebx, 100; jge exit
    EXPECT_EQ(ContainsJcc(loop, Hex("83 FB 64"), 0x8C), 1);             // the repeated test
    EXPECT_EQ(VM_Call(vm, 0), 102);
    VM_Release(vm);
}

// The entry calls f(5), f(n) = n < 2 ? n : n + 100, with `pad` empty
// instructions at f's start (32 make it too long to be laid out again at
// its call site).
namespace {

struct LeafCall {
    int argument, callee, call, f, leave;
};

LeafCall BuildLeafCall(TestImage &image, int pad)
{
    LeafCall at;
    BeginEntry(image);
    at.argument = image.Const(5);
    image.Op1(OP_PUT_ARG, 8);
    at.callee = image.Const(0);
    at.call = image.Op(OP_CALL_TOP);
    VmTest_EndEntry(image);
    at.f = image.Op4(OP_FRAME_ENTER, 12);
    for (int i = 0; i < pad; i++)
        image.Op(OP_NONE);
    image.Op4(OP_PUSH_LOCAL, 20);
    image.Op(OP_READ_32);
    image.Const(2);
    int big = image.Op4(OP_BR_GE_I, 0);
    image.Op4(OP_PUSH_LOCAL, 20);
    image.Op(OP_READ_32);
    at.leave = image.Op4(OP_FRAME_LEAVE, 12);
    image.Patch(big, image.Here());
    image.Op4(OP_PUSH_LOCAL, 20);
    image.Op(OP_READ_32);
    image.Const(100);
    image.Op(OP_ADD_I);
    image.Op4(OP_FRAME_LEAVE, 12);
    image.Patch(at.callee, at.f);
    return at;
}

// f(n) = n < 2 ? n : f(n - 1) + f(n - 2), too long to be copied, called
// by the entry with n; its second call direct or (computed) through the
// call stub.  Returns f's first instruction.
int BuildFib(TestImage &image, int n, bool computed)
{
    BeginEntry(image);
    image.Const(n);
    image.Op1(OP_PUT_ARG, 8);
    const int callee = image.Const(0);
    image.Op(OP_CALL_TOP);
    VmTest_EndEntry(image);
    const int f = image.Op4(OP_FRAME_ENTER, 12);
    for (int i = 0; i < 32; i++)
        image.Op(OP_NONE);
    image.Op4(OP_PUSH_LOCAL, 20);
    image.Op(OP_READ_32);
    image.Const(2);
    const int big = image.Op4(OP_BR_GE_I, 0);
    image.Op4(OP_PUSH_LOCAL, 20);
    image.Op(OP_READ_32);
    image.Op4(OP_FRAME_LEAVE, 12);
    image.Patch(big, image.Here());
    for (int k = 1; k <= 2; k++) {
        image.Op4(OP_PUSH_LOCAL, 20);
        image.Op(OP_READ_32);
        image.Const(k);
        image.Op(OP_SUB_I);
        image.Op1(OP_PUT_ARG, 8);
        if (computed && k == 2) {
            image.Const(-f);
            image.Op(OP_NEG_I);
        } else {
            image.Const(f);
        }
        image.Op(OP_CALL_TOP);
    }
    image.Op(OP_ADD_I);
    image.Op4(OP_FRAME_LEAVE, 12);
    image.Patch(callee, f);
    return f;
}

}  // namespace

// A direct call with one argument: the caller hands it over in EAX and
// calls past the function's own load of it; the callee compares EAX and
// returns its result in EAX without writing the op stack.
TEST(VmX86, ArgumentInEaxAndResultInEax)
{
    VmTest_Init();
    TestImage image;
    const LeafCall at = BuildLeafCall(image, 32);
    vm_t *vm = Compile(image);
    ASSERT_NE(vm, nullptr);
    const Bytes entry = CodeOf(vm, at.f, at.f);
    const Bytes load = Cat({Hex("8B 86"), Word(Image(vm) + 8)});   // mov eax, [esi + image + 8]
    ASSERT_GE(entry.size(), load.size());
    EXPECT_TRUE(std::equal(load.begin(), load.end(), entry.begin()));
    // The call lands just past that load.
    const Bytes site = CodeOf(vm, at.argument, at.call);
    ASSERT_GE(site.size(), 5u);
    const uint8_t *after = (const uint8_t *)(uintptr_t)vm->instrOffsets[at.call + 1];
    int displacement;
    memcpy(&displacement, after - 4, 4);
    EXPECT_EQ(after[-5], 0xE8);
    EXPECT_EQ((uintptr_t)(after + displacement), (uintptr_t)vm->instrOffsets[at.f] + load.size());
    EXPECT_EQ(Contains(site, Hex("B8 05 00 00 00")), 1);             // mov eax, 5
    EXPECT_EQ(Contains(site, Cat({Hex("89 86"), Word(Image(vm) + 8)})), 1);   // and into its word
    const Bytes leaf = CodeOf(vm, at.f + 1, at.leave);
    EXPECT_EQ(ContainsJcc(leaf, Hex("83 F8 02"), 0x8D), 1);             // cmp eax, 2; jge
    EXPECT_EQ(Contains(leaf, Word(Image(vm) + 20)), 0);              // the word is not read
    EXPECT_EQ(Contains(leaf, Hex("89 47")), 0);                      // no op-stack store
    EXPECT_EQ(leaf.back(), 0xC3);
    EXPECT_EQ(VM_Call(vm, 0), 105);
    VM_Release(vm);
}

// A small function is laid out again at its direct call site: no call, the
// callee's compare on EAX inline, its return a jump past the copy, and the
// original still there for other callers.
TEST(VmX86, SmallFunctionsAreCopiedAtTheirCallSites)
{
    VmTest_Init();
    TestImage image;
    const LeafCall at = BuildLeafCall(image, 0);
    vm_t *vm = Compile(image);
    ASSERT_NE(vm, nullptr);
    const Bytes site = CodeOf(vm, at.argument, at.call);
    EXPECT_EQ(Contains(site, Hex("E8")), 0);                          // no call
    EXPECT_EQ(Contains(site, Hex("C3")), 0);                          // no return
    EXPECT_EQ(ContainsJcc(site, Hex("83 F8 02"), 0x8D), 1);              // the callee's cmp eax, 2
    EXPECT_EQ(Contains(site, Cat({Hex("C7 86"), Word(Image(vm)), Word(image.starts[at.call] + 1)})), 1);
    // Its frame: the bound checked on entry, ESI moved (sub esi, 12) only
    // on the path that needs it.
    const Bytes bound = Cat({Hex("81 FE"), Word(vm->stackBottom + 12)});   // cmp esi, bottom + 12
    EXPECT_EQ(Contains(site, bound), 1);
    EXPECT_EQ(Contains(site, Hex("83 EE 0C")), 1);
    EXPECT_EQ(Contains(CodeOf(vm, at.f, at.f), bound), 1);   // the original
    EXPECT_EQ(Contains(CodeOf(vm, at.f, at.leave), Hex("83 EE 0C")), 0);
    EXPECT_EQ(Contains(CodeOf(vm, at.leave + 1, at.leave + 1), Hex("83 EE 0C")), 1);
    EXPECT_EQ(VM_Call(vm, 0), 105);
    VM_Release(vm);
}

// f(n) = n < 2 ? n : f(n - 1) + f(n - 2), too long to be copied, its
// second call direct or (computed) through the call stub.  Every return of
// f gives its caller's frame back, so with direct calls alone no frame
// exit of f compares ESI with the stack's top; a computed call hides that
// and the compare stays.
TEST(VmX86, FrameExitCheckOnlyAfterUntrustedCalls)
{
    VmTest_Init();
    for (bool computed : {false, true}) {
        SCOPED_TRACE(computed ? "computed call" : "direct calls");
        TestImage image;
        const int f = BuildFib(image, 10, computed);
        vm_t *vm = Compile(image);
        ASSERT_NE(vm, nullptr);
        const Bytes code = CodeOf(vm, f, image.Here() - 1);
        const Bytes exitCheck = Cat({Hex("81 FE"), Word(vm->stackTop)});   // cmp esi, stackTop
        if (computed)
            EXPECT_GE(Contains(code, exitCheck), 1);
        else
            EXPECT_EQ(Contains(code, exitCheck), 0);
        EXPECT_EQ(VM_Call(vm, 0), 55);
        VM_Release(vm);
    }
}

// fib's first result waits on the host stack while the second call runs
// (push, pop): EDI never moves in fib, so it neither writes the op stack
// nor compares EDI anywhere, at its calls or at its returns.  Behind a
// computed call the result goes to the op stack, which the stub checks.
TEST(VmX86, ValuesBelowABalancedCallWaitOnTheHostStack)
{
    VmTest_Init();
    for (bool computed : {false, true}) {
        SCOPED_TRACE(computed ? "computed call" : "direct calls");
        TestImage image;
        const int f = BuildFib(image, 20, computed);
        vm_t *vm = Compile(image);
        ASSERT_NE(vm, nullptr);
        const Bytes code = CodeOf(vm, f, image.Here() - 1);
        const int ediCompares = Contains(code, Hex("3B 3D"));     // cmp edi, [bound]
        const int opStackWrites = Contains(code, Hex("89 47 04"));   // mov [edi + 4], eax
        if (computed) {
            EXPECT_GE(opStackWrites, 1);
        } else {
            EXPECT_EQ(ediCompares, 0);
            EXPECT_EQ(opStackWrites, 0);
            EXPECT_EQ(Contains(code, Hex("50 C7 86")), 1);   // push eax: fib(n - 1); the return position
            EXPECT_GE(Contains(code, Hex("5A 03 C2")), 1);   // pop edx; add eax, edx
        }
        EXPECT_EQ(VM_Call(vm, 0), 6765);
        VM_Release(vm);
    }
}

// A small function with an early return that leaves a value behind is
// laid out at its call site keeping that return's op-stack compare; one
// whose every return is balanced compares nothing at its returns.
TEST(VmX86, CopiedReturnsCompareTheOpStackUnlessBalanced)
{
    VmTest_Init();
    for (bool leavesValue : {false, true}) {
        SCOPED_TRACE(leavesValue ? "a value left behind" : "balanced");
        TestImage image;
        BeginEntry(image);
        image.Const(0);
        image.Op1(OP_PUT_ARG, 8);
        const int callee = image.Const(0);
        const int call = image.Op(OP_CALL_TOP);
        if (leavesValue)
            image.Op(OP_DROP);
        VmTest_EndEntry(image);
        const int f = image.Op4(OP_FRAME_ENTER, 12);
        image.Op4(OP_PUSH_LOCAL, 20);
        image.Op(OP_READ_32);
        image.Const(0);
        const int normal = image.Op4(OP_BR_NE, 0);
        if (leavesValue)
            image.Const(5);
        image.Const(6);
        image.Op4(OP_FRAME_LEAVE, 12);
        image.Patch(normal, image.Here());
        image.Const(1);
        image.Op4(OP_FRAME_LEAVE, 12);
        image.Patch(callee, f);
        vm_t *vm = Compile(image);
        ASSERT_NE(vm, nullptr);
        const Bytes site = CodeOf(vm, callee, call);
        EXPECT_EQ(Contains(site, Hex("E8")), 0);   // laid out here
        const Bytes high = Cat({Hex("3B 3D"), Word((int)(uintptr_t)&vm_x86run.opHigh)});
        EXPECT_EQ(Contains(site, high), leavesValue ? 1 : 0);   // cmp edi, [highest valid top]
        EXPECT_EQ(VM_Call(vm, 0), leavesValue ? 5 : 6);
        VM_Release(vm);
    }
}
