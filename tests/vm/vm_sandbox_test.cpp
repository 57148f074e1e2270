// Hostile and broken modules: each ends in its drop error in both back ends
// (or stays inside its image), never reaches host memory, and leaves the
// engine ready for the next module call.
#include <gtest/gtest.h>

#include <functional>
#include <limits.h>

#include "vm_test_util.h"

namespace {

enum { FRAME = 16 };

typedef std::function<void(TestImage &)> Body;

struct Hostile {
    const char *what;
    Body body;              // the entry function's body (between frame enter and leave)
    const char *fault;      // the expected fault text, or null when the call must return
    bool interpreted = true;
    bool compiled = true;
    bool wholeFunction = false;   // body builds the whole entry function itself
};

int RunHostile(const Hostile &h, int mode, std::string *message, vm_t **made = nullptr)
{
    TestImage image;
    image.bssBytes = 8192;
    if (!h.wholeFunction)
        VmTest_BeginEntry(image, FRAME);
    h.body(image);
    if (!h.wholeFunction)
        VmTest_EndEntry(image, FRAME);
    VmTest_Serve("vm/hostile.jvm", image.Bytes());
    vm_t *vm = VM_Create("hostile", VmTest_SystemCalls, mode);
    EXPECT_NE(vm, nullptr);
    if (made)
        *made = vm;
    int level = Test_CatchError([&] { VM_Call(vm, 0, 1, 2, 3); }, message);
    return level;
}

// After a fault: nothing of the call is left and a good module works.
void ExpectEngineKeepsRunning(vm_t *vm)
{
    VmTest_ExpectNoCallInProgress();
    if (vm && vm->moduleName[0]) {
        EXPECT_EQ(vm->programStack, vm->dataAddrMask + 1);
        EXPECT_EQ(vm->runningBytecode, 0);
        // The image's tail, beyond the module's reach, is untouched.
        for (int i = 0; i < VM_DATA_TAIL_BYTES - 300; i++) {
            if (vm->dataImage[vm->dataAddrMask + 1 + 300 + i]) {
                ADD_FAILURE() << "tail written at " << i + 300;
                break;
            }
        }
        VM_Release(vm);
    }
    VmTest_ServeModule("vmtest", "good");
    vm_t *good = VM_Create("good", VmTest_SystemCalls, VM_MODE_COMPILE);
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(VM_Call(good, 3, 6), 720);
    VM_Release(good);
}

void Pushes(TestImage &im, int n)
{
    for (int i = 0; i < n; i++)
        im.Const(i);
}

std::string Fault(const char *text)
{
    return std::string("VM fault in hostile: ") + text;
}

// Runs the module: with `fault` the call ends in that drop error, without
// one it returns; either way the engine goes on.
void ExpectOutcome(const Hostile &h, int mode, const char *fault)
{
    std::string message;
    vm_t *vm = nullptr;
    int level = RunHostile(h, mode, &message, &vm);
    if (fault) {
        EXPECT_EQ(level, ERRLVL_DROP);
        EXPECT_EQ(message, Fault(fault));
    } else {
        EXPECT_EQ(level, -1) << message;
    }
    ExpectEngineKeepsRunning(vm);
}

}  // namespace

TEST(VmSandbox, HostileModulesEndInTheirErrors)
{
    VmTest_Init();
    const char *opStack = "op stack out of range";
    const char *programStack = "program stack out of range";
    const char *badJump = "jump to a bad instruction";
    const Hostile cases[] = {
        {"pushes in a loop", [](TestImage &im) {
             int top = im.Const(1);
             im.Const(top);
             im.Op(OP_JUMP_TOP);
         }, opStack},
        {"pushes in a branch loop", [](TestImage &im) {
             int top = im.Const(1);
             im.Const(0);
             im.Const(0);
             im.Op4(OP_BR_EQ, top);
         }, opStack},
        {"two thousand pushes in a straight line", [](TestImage &im) { Pushes(im, 2000); }, opStack},
        {"pops of an empty stack", [](TestImage &im) {
             for (int i = 0; i < 300; i++)
                 im.Op(OP_DROP);
         }, opStack},
        {"arithmetic on an empty stack", [](TestImage &im) {
             for (int i = 0; i < 200; i++)
                 im.Op(OP_ADD_I);
         }, opStack},
        {"stores from an empty stack", [](TestImage &im) {
             for (int i = 0; i < 200; i++)
                 im.Op(OP_WRITE_32);
         }, opStack},
        {"a value left on the op stack at every level", [](TestImage &im) {
             // f: push 7, call f: one entry more per level until the op stack ends.
             int call = im.Const(0);
             im.Op(OP_CALL_TOP);
             int f = im.Op4(OP_FRAME_ENTER, 4);
             im.Const(7);
             int again = im.Const(0);
             im.Op(OP_CALL_TOP);
             im.Op4(OP_FRAME_LEAVE, 4);
             im.Patch(call, f);
             im.Patch(again, f);
         }, opStack},
        {"endless recursion", [](TestImage &im) {
             int call = im.Const(0);
             im.Op(OP_CALL_TOP);
             int f = im.Op4(OP_FRAME_ENTER, 64);
             im.Const(f);
             im.Op(OP_CALL_TOP);
             im.Op4(OP_FRAME_LEAVE, 64);
             im.Patch(call, f);
         }, programStack},
        {"a huge frame", [](TestImage &im) { im.Op4(OP_FRAME_ENTER, 0x7ffffff0); }, programStack},
        {"a negative frame", [](TestImage &im) { im.Op4(OP_FRAME_ENTER, -64); }, programStack},
        {"a frame beyond the image's end", [](TestImage &im) {
             im.Op4(OP_FRAME_LEAVE, 1024);
         }, programStack},
        {"leaving past the entry frame", [](TestImage &im) {
             im.Const(1);
             im.Op4(OP_FRAME_LEAVE, FRAME + 8);
         }, programStack},
        {"a jump past the code", [](TestImage &im) {
             im.Const(99999);
             im.Op(OP_JUMP_TOP);
         }, badJump},
        {"a jump to the instruction count", [](TestImage &im) {
             im.Const(im.Here() + 3);   // one past the last instruction
             im.Op(OP_JUMP_TOP);
         }, badJump},
        {"a negative jump", [](TestImage &im) {
             im.Const(-5);
             im.Op(OP_JUMP_TOP);
         }, badJump},
        {"a computed jump past the code", [](TestImage &im) {
             im.Const(100000);
             im.Const(5);
             im.Op(OP_ADD_I);
             im.Op(OP_JUMP_TOP);
         }, badJump},
        {"a call past the code", [](TestImage &im) {
             im.Const(0x40000000);
             im.Op(OP_CALL_TOP);
         }, badJump},
        {"signed division by zero", [](TestImage &im) {
             im.Const(5);
             im.Const(0);
             im.Op(OP_DIV_I);
         }, "integer division by zero"},
        {"signed remainder by zero", [](TestImage &im) {
             im.Const(5);
             im.Const(0);
             im.Op(OP_MOD_I);
         }, "integer division by zero"},
        {"unsigned division by zero", [](TestImage &im) {
             im.Const(5);
             im.Const(0);
             im.Op(OP_DIV_U);
         }, "integer division by zero"},
        {"unsigned remainder by zero", [](TestImage &im) {
             im.Const(-1);
             im.Const(0);
             im.Op(OP_MOD_U);
         }, "integer division by zero"},
        {"INT_MIN / -1", [](TestImage &im) {
             im.Const(INT_MIN);
             im.Const(-1);
             im.Op(OP_DIV_I);
         }, "integer division overflow"},
        {"INT_MIN % -1", [](TestImage &im) {
             im.Const(INT_MIN);
             im.Const(-1);
             im.Op(OP_MOD_I);
         }, "integer division overflow"},
        {"running off the end of the code", [](TestImage &im) {
             im.Op4(OP_FRAME_ENTER, FRAME);
             im.Const(1);
         }, "execution ran past the end of the code", true, true, true},
        {"wild loads and stores stay in the image", [](TestImage &im) {
             const int wild[] = {-1, -4, INT_MIN, INT_MAX, 0x7ffffffc, 1 << 30, 8192 * 5 + 3};
             for (int a : wild) {
                 for (int op : {OP_WRITE_8, OP_WRITE_16, OP_WRITE_32}) {
                     im.Const(a);
                     im.Const(-1);
                     im.Op(op);
                     im.Const(a);
                     im.Const(0);
                     im.Op(OP_ADD_I);
                     im.Const(0x11223344);
                     im.Op(op);
                 }
                 im.Const(a);
                 im.Op(OP_READ_32);
                 im.Op(OP_DROP);
                 im.Const(a);
                 im.Const(4096);   // (the copy stays clear of the entry frame)
                 im.Op4(OP_BLOCK_COPY, 0x7fffffff);
                 im.Const(0);
                 im.Const(a);
                 im.Op4(OP_BLOCK_COPY, 4096);
             }
             im.Const(1);
         }, nullptr},
        {"stores into the top frame's arguments", [](TestImage &im) {
             for (int n = 64; n < 256; n += 4) {   // past the image's end
                 im.Const(n);
                 im.Op1(OP_PUT_ARG, n);
             }
             im.Const(3);
         }, nullptr},
        {"a system call numbered INT_MIN", [](TestImage &im) {
             im.Const(INT_MIN);
             im.Op(OP_CALL_TOP);
         }, nullptr},
    };
    for (const Hostile &h : cases) {
        for (int mode : {VM_MODE_INTERPRET, VM_MODE_COMPILE}) {
            if ((mode == VM_MODE_INTERPRET && !h.interpreted) || (mode == VM_MODE_COMPILE && !h.compiled))
                continue;
            SCOPED_TRACE(std::string(h.what) + (mode == VM_MODE_COMPILE ? ", compiled" : ", interpreted"));
            ExpectOutcome(h, mode, h.fault);
        }
    }
}

// The interpreter takes its return positions from module memory: only an
// instruction start is accepted.  (Compiled code returns on the host stack
// and never reads them.)
TEST(VmSandbox, InterpreterChecksReturnPositions)
{
    VmTest_Init();
    // Overwrites the entry frame's end marker, then returns.
    auto overwrite = [](int position) {
        return [position](TestImage &im) {
            im.Op4(OP_PUSH_LOCAL, FRAME);
            im.Const(position);
            im.Op(OP_WRITE_32);
            im.Const(8);
        };
    };
    struct Case { const char *what; int position; } bad[] = {
        {"beyond the code", 12345},
        {"inside an operand", 2},
        {"the end of the code", -2},   // patched below: the code length
        {"negative", -7},
    };
    for (auto &c : bad) {
        SCOPED_TRACE(c.what);
        TestImage probe;
        VmTest_BeginEntry(probe, FRAME);
        overwrite(0)(probe);
        VmTest_EndEntry(probe, FRAME);
        int position = c.position == -2 ? (int)probe.code.size() : c.position;
        Hostile h = {c.what, overwrite(position), "bad return address"};
        ExpectOutcome(h, VM_MODE_INTERPRET, "bad return address");
        ExpectOutcome(h, VM_MODE_COMPILE, nullptr);
    }
    // A real instruction start is a valid place to continue: instruction 1
    // runs again, in a frame that now reaches past the stack's top.
    Hostile again = {"restart", overwrite(5), nullptr};
    ExpectOutcome(again, VM_MODE_INTERPRET, "program stack out of range");
}

// Compiled recursion that does not consume the program stack ends at the
// host stack floor instead of overflowing the host stack.
TEST(VmSandbox, CompiledRecursionStopsAtTheHostStackFloor)
{
    VmTest_Init();
    Hostile h = {"recursion without a frame", [](TestImage &im) {
        int call = im.Const(0);
        im.Op(OP_CALL_TOP);
        int f = im.Op4(OP_FRAME_ENTER, 0);
        im.Const(f);
        im.Op(OP_CALL_TOP);
        im.Op4(OP_FRAME_LEAVE, 0);
        im.Patch(call, f);
    }, "module calls nested too deeply"};
    ExpectOutcome(h, VM_MODE_COMPILE, "module calls nested too deeply");
}

// The same two bounds where each call hands its argument over in a
// register (one argument, a direct call): a frame per call ends at the
// program stack's bound, no frame at the host stack floor.  A system call
// at every level makes the callee's code leave and take up its register.
TEST(VmSandbox, RecursionPassingItsArgumentStopsAtTheBounds)
{
    VmTest_Init();
    for (int frame : {64, 0}) {
        for (int syscall : {0, 1}) {
            Hostile h = {"recursion with an argument", [frame, syscall](TestImage &im) {
                im.Const(1);
                im.Op1(OP_PUT_ARG, 8);
                int call = im.Const(0);
                im.Op(OP_CALL_TOP);
                int f = im.Op4(OP_FRAME_ENTER, frame);
                if (syscall) {
                    im.Const(-100);
                    im.Op(OP_CALL_TOP);
                    im.Op(OP_DROP);
                }
                im.Op4(OP_PUSH_LOCAL, frame + 8);
                im.Op(OP_READ_32);
                im.Const(1);
                im.Op(OP_ADD_I);
                im.Op1(OP_PUT_ARG, 8);
                im.Const(f);
                im.Op(OP_CALL_TOP);
                im.Op4(OP_FRAME_LEAVE, frame);
                im.Patch(call, f);
            }, nullptr};
            SCOPED_TRACE(std::to_string(frame) + (syscall ? " with system calls" : ""));
            const char *fault = frame ? "program stack out of range" : "module calls nested too deeply";
            ExpectOutcome(h, VM_MODE_COMPILE, fault);
            if (frame)
                ExpectOutcome(h, VM_MODE_INTERPRET, fault);
        }
    }
}

// Jumps into the middle of fused code (an old image has no jump table to
// warn the code generator) give wrong values at worst, never a crash.
TEST(VmSandbox, JumpsIntoFusedCodeStayInside)
{
    VmTest_Init();
    for (int skip = 1; skip <= 5; skip++) {
        Hostile h = {"into a fusion", [skip](TestImage &im) {
            im.version = 1;
            int target = im.Here() + 3 + skip;   // past the computed jump below
            im.Const(target - 7);
            im.Const(7);
            im.Op(OP_ADD_I);
            im.Op(OP_JUMP_TOP);
            im.Op4(OP_PUSH_LOCAL, 8);
            im.Op4(OP_PUSH_LOCAL, 8);
            im.Op(OP_READ_32);
            im.Const(1);
            im.Op(OP_ADD_I);
            im.Op(OP_WRITE_32);
            im.Const(1024);
            im.Op(OP_READ_32);
        }, nullptr};
        for (int mode : {VM_MODE_INTERPRET, VM_MODE_COMPILE}) {
            std::string message;
            vm_t *vm = nullptr;
            int level = RunHostile(h, mode, &message, &vm);
            EXPECT_TRUE(level == -1 || level == ERRLVL_DROP) << message;
            ExpectEngineKeepsRunning(vm);
        }
    }
}

// A path that only goes forward, over code it skips, meets an op-stack
// check at each place it lands: the overflow stops it before it does
// anything more (here: a system call after the pushes).
TEST(VmSandbox, ForwardBranchesMeetChecksWhereTheyLand)
{
    VmTest_Init();
    Hostile h = {"pushes along forward branches", [](TestImage &im) {
        // Each block pushes one value and branches over 60 instructions to
        // the next: the 64-instruction checks all sit in the skipped part.
        int pending = -1;
        for (int block = 0; block < 1500; block++) {
            int start = im.Const(block);
            if (pending >= 0)
                im.Patch(pending, start);
            im.Const(1);
            im.Const(1);
            pending = im.Op4(OP_BR_EQ, 0);
            for (int k = 0; k < 60; k++)
                im.Op(OP_NONE);
        }
        im.Patch(pending, im.Here());
        im.Const(-2);
        im.Op(OP_CALL_TOP);
    }, "op stack out of range"};
    for (int mode : {VM_MODE_INTERPRET, VM_MODE_COMPILE}) {
        int calls = vmtest_systemCallCount;
        std::string message;
        vm_t *vm = nullptr;
        EXPECT_EQ(RunHostile(h, mode, &message, &vm), ERRLVL_DROP);
        EXPECT_EQ(message, Fault("op stack out of range"));
        EXPECT_EQ(vmtest_systemCallCount, calls);
        ExpectEngineKeepsRunning(vm);
    }
}
