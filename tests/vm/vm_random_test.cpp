// Seeded random programs, interpreted against compiled: the result, the
// error raised and its text, the whole data image and the program stack
// must agree for every one of them, faulting programs included.
//
// The programs are built the way a compiler of a C-like language lays
// statements out (an empty op stack between statements, values joined at
// the end of both arms of a conditional expression), from the shapes the
// code generator treats specially: constant and local operands, address
// arithmetic with loads and stores, increments of variables, compare and
// branch, conditional values, calls and system calls, computed jumps and
// calls, block copies, and straight-line runs long enough for the periodic
// op-stack check to fall anywhere inside a fused sequence.  Now and then a
// program divides by zero, overflows a division, jumps or calls outside its
// code, recurses without end or has its system call raise an error.
//
// Stores stay below the program stack's frames (their return positions are
// read back by the interpreter only, so a program that overwrote one would
// differ by design, not by fault).
#include <gtest/gtest.h>

#include <limits.h>
#include <random>
#include <stdio.h>
#include <windows.h>

#include "vm_test_util.h"

namespace {

// The data image: 64 bytes of data, a literal, 4096 of bss: 8192 bytes in
// all, the program stack at its top.  Globals and arrays live below 2048.
enum {
    GLOBALS = 0,            // 64 words of globals
    ARRAY = 1024,           // 256 words, indexed masked
    STORE_LIMIT = 2048,
    MAX_ARGS = 4,           // outgoing arguments at 8 .. 23 of every frame
    FIRST_LOCAL = 8 + 4 * MAX_ARGS,
    MAIN_LOCALS = 8,        // 0..5 free, 6 and 7 loop counters
    HELPER_LOCALS = 4,      // 0..2 free, 3 the loop counter
    MAX_HELPERS = 4,
};

const int interestingInts[] = {0, 1, -1, 2, 3, 7, -7, 31, 32, 33, 255, 256, 0x7fff, 0x8000,
                               0xffff, INT_MAX, INT_MIN, INT_MIN + 1, 0x12345678,
                               (int)0x87654321u, 1000, -1000};

int FloatBits(float f)
{
    int b;
    memcpy(&b, &f, 4);
    return b;
}

const int interestingFloats[] = {
    FloatBits(0.0f), FloatBits(-0.0f), FloatBits(1.0f), FloatBits(-1.5f), FloatBits(0.1f),
    FloatBits(3.0e38f), FloatBits(1.0e-38f), FloatBits(1.0e-45f), FloatBits(16777217.0f),
    FloatBits(3.0e9f), FloatBits(-2147483648.0f), 0x7f800000, (int)0xff800000u,
    0x7fc00000, (int)0xffc00001u, 0x7f800001, 0x7fa5a5a5,
};

class ProgramMaker {
public:
    explicit ProgramMaker(uint32_t seed) : rng(seed) {}

    std::vector<uint8_t> Make()
    {
        im.data.resize(64);
        for (auto &b : im.data)
            b = (uint8_t)rng();
        im.lit = {'l', 'i', 't', 0};
        im.bssBytes = 4096;

        helperCount = Below(MAX_HELPERS + 1);
        for (int i = 0; i < helperCount; i++)
            helperArgs[i] = Below(MAX_ARGS);
        // Sometimes one long straight line, sometimes a nest of blocks.
        longLines = Chance(3);

        // The entry function.
        Function(MAIN_LOCALS, 0, -1);
        // Helpers: each may call the ones before it; helper 0 may recurse
        // on a counted argument.
        for (int i = 0; i < helperCount; i++) {
            helperAt[i] = im.Here();
            Function(HELPER_LOCALS, helperArgs[i], i);
        }
        // An endless recursion, for the program-stack fault.
        endlessAt = im.Here();
        im.Op4(OP_FRAME_ENTER, 64);
        CallPatched(-2);
        im.Op(OP_DROP);
        im.Const(0);
        im.Op4(OP_FRAME_LEAVE, 64);

        for (auto &p : patches)
            im.Patch(p.first, p.second == -2 ? endlessAt : helperAt[p.second]);
        return im.Bytes();
    }

private:
    std::mt19937 rng;
    TestImage im;
    int helperCount = 0;
    int helperArgs[MAX_HELPERS] = {};
    int helperAt[MAX_HELPERS] = {};
    int endlessAt = 0;
    bool longLines = false;
    std::vector<std::pair<int, int>> patches;   // PUSH_CONST instruction, helper (-2 endless)

    // The function being made.
    int frame = 0;
    int locals = 0;
    int args = 0;
    int self = -1;        // helper number, -1 for the entry
    int budget = 0;       // statements left

    int Below(int n) { return n > 0 ? (int)(rng() % (uint32_t)n) : 0; }
    bool Chance(int oneIn) { return Below(oneIn) == 0; }

    int Local(int i) const { return FIRST_LOCAL + 4 * i; }
    int FreeLocals() const { return locals - (self < 0 ? 2 : 1); }
    int CounterLocal(int depth) const { return self < 0 ? Local(6 + (depth & 1)) : Local(3); }
    // The caller's i-th argument, above this frame.
    int Argument(int i) const { return self < 0 ? frame + 12 + 4 * i : frame + 8 + 4 * i; }

    int AnyInt()
    {
        if (Chance(2))
            return interestingInts[Below((int)(sizeof(interestingInts) / sizeof(int)))];
        return Below(200) - 100;
    }

    void Function(int localCount, int argCount, int helper)
    {
        locals = localCount;
        args = argCount;
        self = helper;
        frame = FIRST_LOCAL + 4 * localCount;
        budget = helper < 0 ? 12 + Below(30) : 3 + Below(6);
        im.Op4(OP_FRAME_ENTER, frame);
        // Locals start known: a frame's memory holds whatever an earlier
        // call left there, the same either way, but zero reads better.
        for (int i = 0; i < localCount; i++) {
            im.Op4(OP_PUSH_LOCAL, Local(i));
            im.Const(0);
            im.Op(OP_WRITE_32);
        }
        if (helper == 0 && argCount > 0 && Chance(2)) {
            // Counted recursion: if (arg0 & 7) > 0, value + self(arg0 - 1).
            im.Op4(OP_PUSH_LOCAL, Argument(0));
            im.Op(OP_READ_32);
            im.Const(7);
            im.Op(OP_AND);
            im.Op4(OP_PUSH_LOCAL, Local(0));
            im.Op(OP_READ_32);     // zero, compared with the count
            int br = im.Op4(OP_BR_LE_I, 0);
            Block(0, 2);
            im.Op4(OP_PUSH_LOCAL, Argument(0));
            im.Op(OP_READ_32);
            im.Const(7);
            im.Op(OP_AND);
            im.Const(1);
            im.Op(OP_SUB_I);
            im.Op1(OP_PUT_ARG, 8);
            for (int i = 1; i < argCount; i++) {
                Int(1, true);
                im.Op1(OP_PUT_ARG, 8 + 4 * i);
            }
            CallPatched(0);
            Int(1, true);
            im.Op(OP_ADD_I);
            im.Op4(OP_FRAME_LEAVE, frame);
            im.Patch(br, im.Here());
        }
        Block(0, budget);
        Int(0, false);
        im.Op4(OP_FRAME_LEAVE, frame);
    }

    void Block(int depth, int statements)
    {
        for (int i = 0; i < statements; i++)
            Statement(depth);
    }

    // ---------------------------------------------------------------------
    // Statements: the op stack is empty before and after each.
    void Statement(int depth)
    {
        int kind = Below(longLines ? 30 : 24);
        if (kind >= 24)
            kind = 1 + Below(4);   // long lines: mostly plain assignments
        switch (kind) {
        case 0:
        case 1:   // local = expression
            im.Op4(OP_PUSH_LOCAL, Local(Below(FreeLocals())));
            if (Chance(3))
                Float(0, false);
            else
                Int(0, false);
            im.Op(OP_WRITE_32);
            break;
        case 2:
        case 3:   // local += n, sometimes from another local, sometimes unaligned
            Increment();
            break;
        case 4:   // global = expression, at any width
            {
                int op = OP_WRITE_8 + Below(3);
                im.Const(GLOBALS + Below(256));
                Int(0, false);
                im.Op(op);
            }
            break;
        case 5:   // global += n
            {
                int a = GLOBALS + 4 * Below(64);
                im.Const(a);
                im.Const(Chance(4) ? a + 4 : a);
                im.Op(OP_READ_32);
                im.Const(Chance(2) ? 1 : AnyInt());
                im.Op(Chance(2) ? OP_ADD_I : OP_SUB_I);
                im.Op(OP_WRITE_32);
            }
            break;
        case 6:   // array[index] = expression
            ArrayAddress();
            Int(1, false);
            im.Op(OP_WRITE_32);
            break;
        case 7:   // expression, value dropped
            Int(0, false);
            im.Op(OP_DROP);
            break;
        case 8:
        case 9:   // if / if-else
            if (depth < 3)
                IfElse(depth);
            else
                Increment();
            break;
        case 10:  // counted loop (helpers loop only at their top level)
            if (depth < (self < 0 ? 2 : 1))
                Loop(depth);
            else
                Increment();
            break;
        case 11:  // call or system call, value dropped
            Call(0);
            im.Op(OP_DROP);
            break;
        case 12:  // block copy inside the stores' area
            im.Const(Below(STORE_LIMIT - 128));
            im.Const(Below(STORE_LIMIT - 128));
            im.Op4(OP_BLOCK_COPY, Chance(4) ? Below(9) : 4 * Below(32));
            break;
        case 13:  // computed jump over the next statement
            ComputedJump(depth);
            break;
        case 14:  // argument of the helper, into a local
            if (args > 0) {
                im.Op4(OP_PUSH_LOCAL, Local(Below(FreeLocals())));
                im.Op4(OP_PUSH_LOCAL, Argument(Below(args)));
                im.Op(OP_READ_32);
                im.Op(OP_WRITE_32);
            } else {
                Increment();
            }
            break;
        case 15:  // a run of no-ops and drops the peephole cancels
            im.Const(AnyInt());
            im.Op(OP_DROP);
            if (Chance(2))
                im.Op(OP_NONE);
            break;
        case 16:  // a fault, now and then
            if (Chance(6))
                Fault();
            else
                Increment();
            break;
        default:  // a plain store of a constant or a local
            im.Op4(OP_PUSH_LOCAL, Local(Below(FreeLocals())));
            if (Chance(2)) {
                im.Const(AnyInt());
            } else {
                im.Op4(OP_PUSH_LOCAL, Local(Below(FreeLocals())));
                im.Op(OP_READ_32);
            }
            im.Op(OP_WRITE_32);
            break;
        }
    }

    void Increment()
    {
        int target = Local(Below(FreeLocals()));
        int source = Chance(5) ? Local(Below(FreeLocals())) : target;
        if (Chance(10))
            source = target = target + 1;   // unaligned: no single increment
        int n = Chance(2) ? 1 : AnyInt();
        VmTest_LocalIncrement(im, target, source, n, Chance(2) ? OP_ADD_I : OP_SUB_I);
    }

    // A word address in the array: ARRAY + (index & 255) * 4.
    void ArrayAddress()
    {
        im.Const(ARRAY);
        Int(2, true);
        im.Const(255);
        im.Op(OP_AND);
        im.Const(2);
        im.Op(OP_SHL);
        im.Op(OP_ADD_I);
    }

    // Two operands and a branch to a target patched later; returns the
    // branch instruction.
    int Condition(int depth)
    {
        if (Chance(3)) {
            Float(depth + 1, true);
            Float(depth + 1, true);
            return im.Op4(OP_BR_EQ_F + Below(6), 0);
        }
        Int(depth + 1, true);
        if (Chance(2))
            im.Const(AnyInt());
        else
            Int(depth + 1, true);
        return im.Op4(OP_BR_EQ + Below(10), 0);
    }

    // An unconditional jump, patched later: the two forms compilers use.
    int Jump()
    {
        if (Chance(2)) {
            int at = im.Const(0);
            im.Op(OP_JUMP_TOP);
            return at;
        }
        im.Const(0);
        im.Const(0);
        return im.Op4(OP_BR_EQ, 0);
    }

    void IfElse(int depth)
    {
        int br = Condition(depth);
        Block(depth + 1, 1 + Below(3));
        if (Chance(2)) {
            im.Patch(br, im.Here());
            return;
        }
        int over = Jump();
        im.Patch(br, im.Here());
        Block(depth + 1, 1 + Below(3));
        im.Patch(over, im.Here());
    }

    void Loop(int depth)
    {
        int counter = CounterLocal(depth);
        im.Op4(OP_PUSH_LOCAL, counter);
        im.Const(1 + Below(4));
        im.Op(OP_WRITE_32);
        int top = im.Here();
        Block(depth + 1, 1 + Below(4));
        VmTest_LocalIncrement(im, counter, counter, 1, OP_SUB_I);
        im.Op4(OP_PUSH_LOCAL, counter);
        im.Op(OP_READ_32);
        im.Const(0);
        im.Op4(OP_BR_GT_I, top);
    }

    // PUSH_CONST (target - k), PUSH_CONST k, ADD_I, JUMP_TOP: a computed
    // jump, so its target is listed in the image's jump table.
    void ComputedJump(int depth)
    {
        int k = Below(9) - 4;
        int base = im.Const(0);
        im.Const(k);
        im.Op(OP_ADD_I);
        im.Op(OP_JUMP_TOP);
        Statement(depth + 1);   // skipped
        int target = im.Here();
        im.Patch(base, target - k);
        im.jumpTargets.push_back(target);
    }

    // Calls a helper whose PUSH_CONST is patched once all are placed.
    void CallPatched(int helper)
    {
        int at = im.Const(0);
        patches.push_back({at, helper});
        im.Op(OP_CALL_TOP);
    }

    // A call that leaves one value: a helper before this function, a system
    // call, or (through the call stub) a computed one.
    void Call(int depth)
    {
        int limit = self < 0 ? helperCount : self;
        int choice = Below(4);
        if (choice < 2 && limit > 0) {
            int h = Below(limit);
            for (int i = 0; i < helperArgs[h]; i++) {
                Int(depth + 1, true);
                im.Op1(OP_PUT_ARG, 8 + 4 * i);
            }
            if (choice == 0) {
                CallPatched(h);
            } else {
                // Through the call stub: a target the code cannot see.
                int at = im.Const(0);
                patches.push_back({at, h});
                Int(depth + 1, true);
                im.Op(OP_DROP);
                im.Op(OP_CALL_TOP);
            }
            return;
        }
        // System call 1: a + 10 b + 100 c; -100 is unknown and gives -12345.
        for (int i = 0; i < 3; i++) {
            Int(depth + 1, true);
            im.Op1(OP_PUT_ARG, 8 + 4 * i);
        }
        if (Chance(2)) {
            im.Const(Chance(8) ? -100 : -2);
        } else {
            im.Const(-4);
            im.Const(2);
            im.Op(OP_ADD_I);
        }
        im.Op(OP_CALL_TOP);
    }

    void Fault()
    {
        switch (Below(6)) {
        case 0:   // division by a zero it computes
            Int(1, true);
            Int(2, true);
            im.Op4(OP_PUSH_LOCAL, Local(0));
            im.Op(OP_READ_32);
            im.Op4(OP_PUSH_LOCAL, Local(0));
            im.Op(OP_READ_32);
            im.Op(OP_SUB_I);
            im.Op(Chance(2) ? OP_DIV_I : OP_MOD_U);
            im.Op(OP_ADD_I);
            im.Op(OP_DROP);
            break;
        case 1:   // INT_MIN / -1
            im.Const(INT_MIN);
            im.Const(-1);
            im.Op(OP_DIV_I);
            im.Op(OP_DROP);
            break;
        case 2:   // a computed jump past the code or below it
            im.Const(Chance(2) ? 1 << 20 : -5);
            im.Const(0);
            im.Op(OP_ADD_I);
            im.Op(OP_JUMP_TOP);
            break;
        case 3:   // a call of an instruction that does not exist
            im.Const(1 << 24);
            im.Op(OP_CALL_TOP);
            im.Op(OP_DROP);
            break;
        case 4:   // a system call that raises an error
            Int(1, true);
            im.Op1(OP_PUT_ARG, 8);
            im.Const(-4);
            im.Op(OP_CALL_TOP);
            im.Op(OP_DROP);
            break;
        default:  // recursion without end
            CallPatched(-2);
            im.Op(OP_DROP);
            break;
        }
    }

    // A value chosen by a condition: the arms leave their values at the
    // same op-stack depth and join after both.
    template <class Arm> void Conditional(int depth, Arm arm)
    {
        int br = Condition(depth);
        arm();
        int over = Jump();
        im.Patch(br, im.Here());
        arm();
        im.Patch(over, im.Here());
    }

    // ---------------------------------------------------------------------
    // Expressions: each leaves one value on the op stack.  `plain` keeps
    // calls out (an argument being evaluated must not call: its callee
    // would overwrite the arguments already stored).
    void Int(int depth, bool plain)
    {
        int kind = depth >= 4 ? Below(4) : Below(plain ? 15 : 18);
        switch (kind) {
        case 0:
            im.Const(AnyInt());
            break;
        case 1:
        case 2:
            im.Op4(OP_PUSH_LOCAL, Local(Below(locals)));
            im.Op(OP_READ_32);
            break;
        case 3:   // a global, at any width
            {
                int op = OP_READ_U8 + Below(3);
                im.Const(GLOBALS + Below(256));
                im.Op(op);
                if (op != OP_READ_32 && Chance(2))
                    im.Op(op == OP_READ_U8 ? OP_EXTEND_S8 : OP_EXTEND_S16);
            }
            break;
        case 4:
        case 5:
        case 6:
        case 7: {   // binary operation
            static const int ops[] = {OP_ADD_I, OP_SUB_I, OP_MUL_I, OP_MUL_U, OP_AND, OP_OR, OP_XOR,
                                      OP_SHL, OP_SHR_I, OP_SHR_U, OP_DIV_I, OP_DIV_U, OP_MOD_I,
                                      OP_MOD_U};
            int op = ops[Below((int)(sizeof(ops) / sizeof(int)))];
            Int(depth + 1, plain);
            if (Chance(3))
                im.Const(AnyInt());
            else
                Int(depth + 1, plain);
            if (op >= OP_DIV_I && op <= OP_MOD_U) {
                // Never zero (an INT_MIN / -1 still faults).
                im.Const(1);
                im.Op(OP_OR);
            }
            im.Op(op);
            break;
        }
        case 8: {   // unary operation
            static const int ops[] = {OP_NEG_I, OP_NOT, OP_EXTEND_S8, OP_EXTEND_S16};
            Int(depth + 1, plain);
            im.Op(ops[Below(4)]);
            break;
        }
        case 9:
            Float(depth + 1, plain);
            im.Op(OP_FLOAT_TO_INT);
            break;
        case 10:  // an array element through a computed address
            ArrayAddress();
            im.Op(OP_READ_32);
            break;
        case 11:
        case 12:   // condition ? a : b
            Conditional(depth, [&] { Int(depth + 1, plain); });
            break;
        case 13:  // a local's address, read through it
            im.Op4(OP_PUSH_LOCAL, Local(Below(locals)) + (Chance(4) ? Below(4) : 0));
            im.Op(Chance(2) ? OP_READ_32 : OP_READ_U16);
            break;
        case 14:
            if (args > 0) {
                im.Op4(OP_PUSH_LOCAL, Argument(Below(args)));
                im.Op(OP_READ_32);
            } else {
                im.Const(AnyInt());
            }
            break;
        default:  // a call's value
            Call(depth);
            break;
        }
    }

    void Float(int depth, bool plain)
    {
        int kind = depth >= 4 ? Below(2) : Below(7);
        switch (kind) {
        case 0:
            im.Const(interestingFloats[Below((int)(sizeof(interestingFloats) / sizeof(int)))]);
            break;
        case 1:
            im.Op4(OP_PUSH_LOCAL, Local(Below(locals)));
            im.Op(OP_READ_32);
            break;
        case 2:
        case 3:
            Float(depth + 1, plain);
            Float(depth + 1, plain);
            im.Op(OP_ADD_F + Below(4));
            break;
        case 4:
            Float(depth + 1, plain);
            im.Op(OP_NEG_F);
            break;
        case 5:
            Int(depth + 1, plain);
            im.Op(OP_INT_TO_FLOAT);
            break;
        default:
            Conditional(depth, [&] { Float(depth + 1, plain); });
            break;
        }
    }
};

// A program that the code generator gets wrong may never end (a loop
// whose counter it misses): then the watchdog names the seed and ends the
// run, where the test would time out without a word.  Every program here
// takes well under a second.
class Watchdog {
public:
    Watchdog()
    {
        wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        thread = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
    }
    ~Watchdog()
    {
        stop = 1;
        SetEvent(wake);
        WaitForSingleObject(thread, INFINITE);   // no thread outlives the test
        CloseHandle(thread);
        CloseHandle(wake);
    }
    void Feed(uint32_t seed)
    {
        current = seed;
        fedAt = GetTickCount();
    }

private:
    enum { LIMIT_MS = 20000 };
    HANDLE wake, thread;
    volatile LONG stop = 0;
    volatile uint32_t current = 0;
    volatile DWORD fedAt = GetTickCount();

    static DWORD WINAPI Watch(LPVOID self)
    {
        Watchdog *w = (Watchdog *)self;
        while (!w->stop) {
            WaitForSingleObject(w->wake, 1000);
            if (!w->stop && GetTickCount() - w->fedAt > LIMIT_MS) {
                fprintf(stderr, "the program of seed %u did not end\n", (unsigned)w->current);
                fflush(stderr);
                TerminateProcess(GetCurrentProcess(), 3);
            }
        }
        return 0;
    }
};

// Runs programs of the seeds [first, first + count); stops at the first
// that disagrees and names its seed.
void RunSeeds(uint32_t first, int count, int *faulted)
{
    VmTest_Init();
    Watchdog watchdog;
    for (int i = 0; i < count; i++) {
        uint32_t seed = first + (uint32_t)i;
        watchdog.Feed(seed);
        std::vector<uint8_t> bytes = ProgramMaker(seed).Make();
        SCOPED_TRACE("seed " + std::to_string(seed));
        VmOutcome interp;
        if (!VmTest_ExpectSameOutcome(bytes, &interp))
            return;
        if (faulted && interp.level >= 0)
            (*faulted)++;
    }
}

}  // namespace

// Ten thousand programs, in parts that run side by side.
TEST(VmRandom, ProgramsAgreeSeeds0To2499)
{
    int faulted = 0;
    RunSeeds(0, 2500, &faulted);
    // The mix holds programs that fault, and many more that do not.
    EXPECT_GT(faulted, 200);
    EXPECT_LT(faulted, 1250);
}

TEST(VmRandom, ProgramsAgreeSeeds2500To4999)
{
    RunSeeds(2500, 2500, nullptr);
}

TEST(VmRandom, ProgramsAgreeSeeds5000To7499)
{
    RunSeeds(5000, 2500, nullptr);
}

TEST(VmRandom, ProgramsAgreeSeeds7500To9999)
{
    RunSeeds(7500, 2500, nullptr);
}
