// Interpreter against code generator: every opcode, in the forms the
// peephole and the fusions treat differently, must give the same result
// and leave the same data image, bit for bit.
#include <gtest/gtest.h>

#include <functional>
#include <limits.h>
#include <math.h>

#include "vm_test_util.h"

namespace {

enum { FRAME = 32, LOCAL0 = 24, LOCAL1 = 28, ARG1 = FRAME + 12 };

typedef std::function<void(TestImage &)> Body;

int Bits(float f)
{
    int b;
    memcpy(&b, &f, 4);
    return b;
}

TestImage BaseImage()
{
    TestImage image;
    image.data.resize(64);
    for (int i = 0; i < 64; i++)
        image.data[i] = (uint8_t)(i * 37 + 11);
    image.lit = {'l', 'i', 't', 0};
    image.bssBytes = 4096;
    return image;
}

// Builds the entry function around a body, runs it both ways and compares.
void Check(const char *what, const Body &body)
{
    TestImage image = BaseImage();
    VmTest_BeginEntry(image, FRAME);
    body(image);
    VmTest_EndEntry(image, FRAME);
    SCOPED_TRACE(what);
    VmTest_ExpectSameOutcome(image.Bytes());
}

// Expect a result as well as agreement.
void CheckValue(const char *what, const Body &body, int expected)
{
    Check(what, body);
    TestImage image = BaseImage();
    VmTest_BeginEntry(image, FRAME);
    body(image);
    VmTest_EndEntry(image, FRAME);
    VmOutcome interp = VmTest_RunImage(image.Bytes(), VM_MODE_INTERPRET);
    EXPECT_EQ(interp.level, -1) << what << ": " << interp.message;
    EXPECT_EQ(interp.result, expected) << what;
}

// Operand sources: constants, data words, locals.
enum Source { FROM_CONST, FROM_DATA, FROM_LOCAL };

void Push(TestImage &im, int value, Source source, int slot)
{
    switch (source) {
    case FROM_CONST:
        im.Const(value);
        break;
    case FROM_DATA:
        // Store it into bss first, then load through a constant address.
        im.Const(1024 + 4 * slot);
        im.Const(value);
        im.Op(OP_WRITE_32);
        im.Const(1024 + 4 * slot);
        im.Op(OP_READ_32);
        break;
    case FROM_LOCAL:
        im.Op4(OP_PUSH_LOCAL, slot ? LOCAL1 : LOCAL0);
        im.Const(value);
        im.Op(OP_WRITE_32);
        im.Op4(OP_PUSH_LOCAL, slot ? LOCAL1 : LOCAL0);
        im.Op(OP_READ_32);
        break;
    }
}

Body Binary(int op, int a, int b, Source sa, Source sb)
{
    return [=](TestImage &im) {
        Push(im, a, sa, 0);
        Push(im, b, sb, 1);
        im.Op(op);
    };
}

Body Unary(int op, int a, Source sa)
{
    return [=](TestImage &im) {
        Push(im, a, sa, 0);
        im.Op(op);
    };
}

// r1 op r0 ? 1 : 0, through a branch.
Body Branch(int op, int a, int b, Source s)
{
    return [=](TestImage &im) {
        Push(im, a, s, 0);
        Push(im, b, s, 1);
        int br = im.Op4(op, 0);
        im.Const(0);
        int jump = im.Const(0);
        im.Op(OP_JUMP_TOP);
        int taken = im.Const(1);
        int end = im.Here();
        im.Op(OP_NONE);
        im.Patch(br, taken);
        im.Patch(jump, end);
    };
}

const int intValues[] = {0, 1, -1, 2, 7, -7, 31, 32, 33, 100, INT_MAX, INT_MIN, INT_MIN + 1,
                         0x7fff, 0x8000, 0xffff, 0x12345678, (int)0x87654321u};

const float floatValues[] = {0.0f, -0.0f, 1.0f, -1.5f, 2.7f, -2.7f, 3.0e38f, 1.0e-38f, 1.0e-45f,
                             16777217.0f, 3.0e9f, -3.0e9f, INFINITY, -INFINITY};

int NaN(uint32_t bits)
{
    return (int)bits;
}

const int floatBits[] = {
    Bits(0.0f), Bits(-0.0f), Bits(1.0f), Bits(-1.5f), Bits(2.7f), Bits(-2.7f), Bits(3.0e38f),
    Bits(1.0e-38f), Bits(1.0e-45f), Bits(16777216.0f), Bits(3.0e9f), Bits(-3.0e9f),
    Bits(INFINITY), Bits(-INFINITY), Bits(-2147483648.0f), Bits(2147483520.0f),
    NaN(0x7fc00000u), NaN(0xffc00001u), NaN(0x7f800001u) /* signalling */, NaN(0x7fa5a5a5u),
};

}  // namespace

TEST(VmDiff, IntegerArithmeticAllSources)
{
    VmTest_Init();
    const int ops[] = {OP_ADD_I, OP_SUB_I, OP_MUL_I, OP_MUL_U, OP_AND, OP_OR, OP_XOR,
                       OP_SHL, OP_SHR_I, OP_SHR_U};
    const int picks[] = {0, 1, 2, 5, 7, 8, 10, 11, 16};
    for (int op : ops)
        for (int ia : picks)
            for (int ib : picks)
                for (Source s : {FROM_CONST, FROM_DATA, FROM_LOCAL}) {
                    std::string what = std::string(VM_OpcodeName(op)) + " " +
                                       std::to_string(intValues[ia]) + " " +
                                       std::to_string(intValues[ib]) + " src " + std::to_string(s);
                    Check(what.c_str(), Binary(op, intValues[ia], intValues[ib], s, s));
                }
}

TEST(VmDiff, IntegerResults)
{
    VmTest_Init();
    CheckValue("add wraps", Binary(OP_ADD_I, INT_MAX, 1, FROM_CONST, FROM_CONST), INT_MIN);
    CheckValue("sub", Binary(OP_SUB_I, 5, 7, FROM_DATA, FROM_CONST), -2);
    CheckValue("mul low bits", Binary(OP_MUL_I, 0x10001, 0x10001, FROM_LOCAL, FROM_LOCAL), 0x20001);
    CheckValue("shl by 33 is by 1", Binary(OP_SHL, 3, 33, FROM_CONST, FROM_CONST), 6);
    CheckValue("sar", Binary(OP_SHR_I, -16, 2, FROM_CONST, FROM_CONST), -4);
    CheckValue("shr", Binary(OP_SHR_U, -16, 28, FROM_CONST, FROM_CONST), 15);
    CheckValue("shift by -1 is by 31", Binary(OP_SHR_U, INT_MIN, -1, FROM_DATA, FROM_DATA), 1);
    CheckValue("neg", Unary(OP_NEG_I, 5, FROM_CONST), -5);
    CheckValue("neg INT_MIN", Unary(OP_NEG_I, INT_MIN, FROM_DATA), INT_MIN);
    CheckValue("not", Unary(OP_NOT, 0x0f0f0f0f, FROM_LOCAL), (int)0xf0f0f0f0u);
    CheckValue("sext8", Unary(OP_EXTEND_S8, 0x1280, FROM_CONST), -128);
    CheckValue("sext8 positive", Unary(OP_EXTEND_S8, 0x17f, FROM_DATA), 127);
    CheckValue("sext16", Unary(OP_EXTEND_S16, 0x18000, FROM_CONST), -32768);
    CheckValue("sext16 positive", Unary(OP_EXTEND_S16, (int)0xffff7fffu, FROM_LOCAL), 32767);
}

TEST(VmDiff, Division)
{
    VmTest_Init();
    struct Case { int op, a, b, expected; } cases[] = {
        {OP_DIV_I, 7, 2, 3},     {OP_DIV_I, -7, 2, -3},   {OP_DIV_I, 7, -2, -3},
        {OP_DIV_I, -7, -2, 3},   {OP_DIV_I, INT_MIN, 2, INT_MIN / 2},
        {OP_DIV_I, INT_MIN, 1, INT_MIN}, {OP_DIV_I, INT_MAX, -1, -INT_MAX},
        {OP_MOD_I, 7, 2, 1},     {OP_MOD_I, -7, 2, -1},   {OP_MOD_I, 7, -2, 1},
        {OP_MOD_I, INT_MIN, 3, INT_MIN % 3},
        {OP_DIV_U, -1, 2, 0x7fffffff}, {OP_DIV_U, 7, INT_MIN, 0}, {OP_DIV_U, -2, -1, 0},
        {OP_MOD_U, -1, 10, (int)(0xffffffffu % 10)}, {OP_MOD_U, 7, INT_MIN, 7},
    };
    for (const Case &c : cases)
        for (Source s : {FROM_CONST, FROM_DATA, FROM_LOCAL}) {
            std::string what = std::string(VM_OpcodeName(c.op)) + " " + std::to_string(c.a) + " " +
                               std::to_string(c.b);
            CheckValue(what.c_str(), Binary(c.op, c.a, c.b, s, s), c.expected);
        }
}

// The result of a division stays in EAX for the next instruction: the
// reuse must give the same as reading it back.
TEST(VmDiff, ResultInRegisterFeedsNextInstruction)
{
    VmTest_Init();
    for (int op : {OP_DIV_I, OP_DIV_U, OP_MUL_I, OP_MUL_U}) {
        for (int next : {OP_ADD_I, OP_SUB_I, OP_AND, OP_OR, OP_XOR}) {
            std::string what = std::string(VM_OpcodeName(op)) + " then " + VM_OpcodeName(next);
            Check(what.c_str(), [=](TestImage &im) {
                im.Const(1000);
                Push(im, 84, FROM_DATA, 0);
                Push(im, 4, FROM_DATA, 1);
                im.Op(op);
                im.Op(next);
            });
        }
        // ... and as the address of a load.
        Check("division result as address", [=](TestImage &im) {
            Push(im, 120, FROM_LOCAL, 0);
            Push(im, 3, FROM_LOCAL, 1);
            im.Op(op);
            im.Op(OP_READ_32);
        });
    }
}

TEST(VmDiff, FloatArithmetic)
{
    VmTest_Init();
    const int n = (int)(sizeof(floatBits) / sizeof(floatBits[0]));
    for (int op : {OP_ADD_F, OP_SUB_F, OP_MUL_F, OP_DIV_F})
        for (int ia = 0; ia < n; ia++)
            for (int ib = 0; ib < n; ib += 3) {
                std::string what = std::string(VM_OpcodeName(op)) + " " + std::to_string(ia) + " " +
                                   std::to_string(ib);
                Source s = (ia + ib) % 2 ? FROM_DATA : FROM_CONST;
                Check(what.c_str(), Binary(op, floatBits[ia], floatBits[ib], s, s));
            }
    for (int ia = 0; ia < n; ia++) {
        Check("neg_f", Unary(OP_NEG_F, floatBits[ia], FROM_CONST));
        Check("float_to_int", Unary(OP_FLOAT_TO_INT, floatBits[ia], FROM_DATA));
    }
    for (int v : intValues)
        Check("int_to_float", Unary(OP_INT_TO_FLOAT, v, FROM_LOCAL));
}

TEST(VmDiff, FloatResults)
{
    VmTest_Init();
    CheckValue("add", Binary(OP_ADD_F, Bits(1.5f), Bits(2.25f), FROM_CONST, FROM_CONST), Bits(3.75f));
    CheckValue("sub order", Binary(OP_SUB_F, Bits(1.0f), Bits(4.0f), FROM_DATA, FROM_DATA), Bits(-3.0f));
    CheckValue("div order", Binary(OP_DIV_F, Bits(1.0f), Bits(4.0f), FROM_LOCAL, FROM_LOCAL), Bits(0.25f));
    CheckValue("inf - inf is the default NaN",
               Binary(OP_SUB_F, Bits(INFINITY), Bits(INFINITY), FROM_CONST, FROM_CONST), (int)0xffc00000u);
    CheckValue("left NaN wins, made quiet",
               Binary(OP_ADD_F, (int)0x7f800001u, (int)0x7fc00002u, FROM_CONST, FROM_CONST), 0x7fc00001);
    CheckValue("right NaN made quiet",
               Binary(OP_MUL_F, Bits(2.0f), (int)0xff800003u, FROM_DATA, FROM_DATA), (int)0xffc00003u);
    CheckValue("neg keeps the payload", Unary(OP_NEG_F, 0x7f800001, FROM_CONST), (int)0xff800001u);
    CheckValue("float_to_int -2.7", Unary(OP_FLOAT_TO_INT, Bits(-2.7f), FROM_CONST), -2);
    CheckValue("float_to_int NaN", Unary(OP_FLOAT_TO_INT, 0x7fc00000, FROM_CONST), INT_MIN);
    CheckValue("float_to_int too big", Unary(OP_FLOAT_TO_INT, Bits(3.0e9f), FROM_DATA), INT_MIN);
    CheckValue("int_to_float 2^24+1", Unary(OP_INT_TO_FLOAT, (1 << 24) + 1, FROM_CONST),
               Bits(16777216.0f));
    CheckValue("denormal product", Binary(OP_MUL_F, Bits(1.0e-38f), Bits(1.0e-5f), FROM_CONST, FROM_CONST),
               Bits(1.0e-38f * 1.0e-5f));
}

TEST(VmDiff, IntegerBranches)
{
    VmTest_Init();
    const int pairs[][2] = {{1, 2}, {2, 1}, {2, 2}, {-1, 1}, {1, -1}, {INT_MIN, INT_MAX},
                            {INT_MAX, INT_MIN}, {0, 0}};
    for (int op = OP_BR_EQ; op <= OP_BR_GE_U; op++)
        for (auto &p : pairs)
            for (Source s : {FROM_CONST, FROM_LOCAL}) {
                std::string what = std::string(VM_OpcodeName(op)) + " " + std::to_string(p[0]) + " " +
                                   std::to_string(p[1]);
                Check(what.c_str(), Branch(op, p[0], p[1], s));
            }
    CheckValue("lt_u -1 1 not taken", Branch(OP_BR_LT_U, -1, 1, FROM_CONST), 0);
    CheckValue("lt_i -1 1 taken", Branch(OP_BR_LT_I, -1, 1, FROM_CONST), 1);
    CheckValue("ge_u -1 1 taken", Branch(OP_BR_GE_U, -1, 1, FROM_DATA), 1);
}

TEST(VmDiff, FloatBranchesFollowIeeeOrdering)
{
    VmTest_Init();
    const int n = (int)(sizeof(floatBits) / sizeof(floatBits[0]));
    for (int op = OP_BR_EQ_F; op <= OP_BR_GE_F; op++)
        for (int ia = 0; ia < n; ia += 2)
            for (int ib = 1; ib < n; ib += 3) {
                std::string what = std::string(VM_OpcodeName(op)) + " " + std::to_string(ia) + " " +
                                   std::to_string(ib);
                Check(what.c_str(), Branch(op, floatBits[ia], floatBits[ib], FROM_CONST));
            }
    // With a NaN only "not equal" branches.
    int nan = 0x7fc00000;
    struct Case { int op; int expected; } cases[] = {
        {OP_BR_EQ_F, 0}, {OP_BR_NE_F, 1}, {OP_BR_LT_F, 0},
        {OP_BR_LE_F, 0}, {OP_BR_GT_F, 0}, {OP_BR_GE_F, 0},
    };
    for (auto &c : cases) {
        CheckValue(VM_OpcodeName(c.op), Branch(c.op, nan, nan, FROM_CONST), c.expected);
        CheckValue(VM_OpcodeName(c.op), Branch(c.op, Bits(1.0f), nan, FROM_DATA), c.expected);
        CheckValue(VM_OpcodeName(c.op), Branch(c.op, nan, Bits(1.0f), FROM_LOCAL), c.expected);
    }
    CheckValue("-0 == +0", Branch(OP_BR_EQ_F, Bits(-0.0f), Bits(0.0f), FROM_CONST), 1);
    CheckValue("1 < 2", Branch(OP_BR_LT_F, Bits(1.0f), Bits(2.0f), FROM_CONST), 1);
    CheckValue("2 <= 2", Branch(OP_BR_LE_F, Bits(2.0f), Bits(2.0f), FROM_CONST), 1);
    CheckValue("2 > 1", Branch(OP_BR_GT_F, Bits(2.0f), Bits(1.0f), FROM_CONST), 1);
    CheckValue("1 >= 2", Branch(OP_BR_GE_F, Bits(1.0f), Bits(2.0f), FROM_CONST), 0);
}

TEST(VmDiff, LoadsAndStoresAtEveryAlignmentAndBeyondTheImage)
{
    VmTest_Init();
    // The image is 8192 bytes; addresses above and below wrap by the mask.
    const int addresses[] = {0, 1, 2, 3, 6, 63, 1024, 1027, 8188, 8189, 8190, 8191, 8192 + 5,
                             -1, -4, INT_MIN + 2, INT_MAX};
    for (int a : addresses) {
        for (int op : {OP_READ_U8, OP_READ_U16, OP_READ_32}) {
            std::string what = std::string(VM_OpcodeName(op)) + " at " + std::to_string(a);
            Check(what.c_str(), [=](TestImage &im) {   // constant address: fused
                im.Const(a);
                im.Op(op);
            });
            Check(what.c_str(), [=](TestImage &im) {   // address from memory
                Push(im, a, FROM_DATA, 0);
                im.Op(op);
            });
            Check(what.c_str(), [=](TestImage &im) {   // address from a local
                Push(im, a, FROM_LOCAL, 0);
                im.Op(op);
            });
        }
        for (int op : {OP_WRITE_8, OP_WRITE_16, OP_WRITE_32}) {
            std::string what = std::string(VM_OpcodeName(op)) + " at " + std::to_string(a);
            Check(what.c_str(), [=](TestImage &im) {   // constant value: fused store
                Push(im, a, FROM_DATA, 0);
                im.Const(0x5a6b7c8d);
                im.Op(op);
                im.Const(0);
            });
            Check(what.c_str(), [=](TestImage &im) {   // computed value
                im.Const(a);
                Push(im, (int)0xa1b2c3d4u, FROM_LOCAL, 1);
                im.Op(op);
                im.Const(a);
                im.Op(OP_READ_32);
            });
        }
    }
    CheckValue("write_32 to 6 stores at 4", [](TestImage &im) {
        im.Const(6);
        im.Const(0x01020304);
        im.Op(OP_WRITE_32);
        im.Const(4);
        im.Op(OP_READ_32);
    }, 0x01020304);
    CheckValue("read_32 from 6 reads at 6", [](TestImage &im) {
        im.Const(6);
        im.Op(OP_READ_32);
    }, (int)(((uint32_t)(6 * 37 + 11) & 0xff) | (((9 * 37 + 11) & 0xff) << 24) |
             (((7 * 37 + 11) & 0xff) << 8) | (((8 * 37 + 11) & 0xff) << 16)));
    CheckValue("read_u8 one image above", [](TestImage &im) {
        im.Const(8192 + 3);
        im.Op(OP_READ_U8);
    }, (3 * 37 + 11) & 0xff);
}

TEST(VmDiff, BlockCopies)
{
    VmTest_Init();
    struct Case { int dest, src, n; } cases[] = {
        {1024, 0, 16},        // aligned
        {1024, 0, 6},         // length not a whole word: one word, a warning
        {1025, 1, 8},         // unaligned addresses
        {4, 0, 32},           // overlapping, destination above
        {0, 4, 32},           // overlapping, destination below
        {8192 - 8, 0, 64},    // destination reaches past the end: cut
        {0, 8192 - 12, 64},   // source reaches past the end: cut
        {8192 - 16, 0, 16},   // ends exactly at the end: copied whole
        {2048, 0, 0},         // nothing
        {2048, 0, -8},        // negative: nothing
        {2048 + 8192, 8192 * 3, 12},   // wrapped addresses
        {100, 200, 0x7ffffff0},        // huge: cut at the end
    };
    for (auto &c : cases) {
        std::string what = "copy " + std::to_string(c.dest) + " <- " + std::to_string(c.src) + " x " +
                           std::to_string(c.n);
        Check(what.c_str(), [=](TestImage &im) {
            im.Const(c.dest);
            im.Const(c.src);
            im.Op4(OP_BLOCK_COPY, c.n);
            im.Const(c.dest);
            im.Op(OP_READ_32);
        });
        Check(what.c_str(), [=](TestImage &im) {   // addresses from memory
            Push(im, c.dest, FROM_DATA, 0);
            Push(im, c.src, FROM_DATA, 1);
            im.Op4(OP_BLOCK_COPY, c.n);
            im.Op(OP_PUSH_SLOT);
        });
    }
    CheckValue("a copy ending at the end copies", [](TestImage &im) {
        im.Const(8192 - 4);
        im.Const(0);
        im.Op4(OP_BLOCK_COPY, 4);
        im.Const(8192 - 4);
        im.Op(OP_READ_32);
    }, (int)(11u | (48u << 8) | (85u << 16) | (122u << 24)));
}

TEST(VmDiff, PeepholeSequences)
{
    VmTest_Init();
    // A drop cancelled by a push, and a double drop shortened.
    Check("drop then push_local", [](TestImage &im) {
        im.Const(5);
        im.Op(OP_DROP);
        im.Op4(OP_PUSH_LOCAL, LOCAL0);
        im.Const(77);
        im.Op(OP_WRITE_32);
        im.Op4(OP_PUSH_LOCAL, LOCAL0);
        im.Op(OP_READ_32);
    });
    Check("store then push_const", [](TestImage &im) {
        im.Const(1024);
        im.Const(9);
        im.Op(OP_WRITE_32);
        im.Const(1024);
        im.Op(OP_READ_32);
        im.Const(3);
        im.Op(OP_ADD_I);
    });
    Check("put_arg then push", [](TestImage &im) {
        im.Const(41);
        im.Op1(OP_PUT_ARG, 8);
        im.Op4(OP_PUSH_LOCAL, 8);
        im.Op(OP_READ_32);
    });
    Check("constant then every consumer", [](TestImage &im) {
        im.Const(1024);
        im.Const(0x30);
        im.Op(OP_AND);
        im.Const(2);
        im.Op(OP_SHL);
        im.Op(OP_READ_U16);
        im.Const(12);
        im.Op(OP_XOR);
    });
    // i = i + n on locals: matched (one increment), n other than 1, and
    // different locals; also through a data address.
    for (int n : {1, -1, 7}) {
        for (int arith : {OP_ADD_I, OP_SUB_I}) {
            Check("increment of a local", [=](TestImage &im) {
                Push(im, 40, FROM_LOCAL, 0);
                im.Op(OP_DROP);
                VmTest_LocalIncrement(im, LOCAL0, LOCAL0, n, arith);
                im.Op4(OP_PUSH_LOCAL, LOCAL0);
                im.Op(OP_READ_32);
            });
            Check("local from another local", [=](TestImage &im) {
                Push(im, 40, FROM_LOCAL, 1);
                im.Op(OP_DROP);
                VmTest_LocalIncrement(im, LOCAL0, LOCAL1, n, arith);
                im.Op4(OP_PUSH_LOCAL, LOCAL0);
                im.Op(OP_READ_32);
            });
            Check("increment through data", [=](TestImage &im) {
                im.Const(1024);
                im.Const(1024);
                im.Op(OP_READ_32);
                im.Const(n);
                im.Op(arith);
                im.Op(OP_WRITE_32);
                im.Const(1024);
                im.Op(OP_READ_32);
            });
            Check("unaligned local increment", [=](TestImage &im) {
                VmTest_LocalIncrement(im, LOCAL0 + 1, LOCAL0 + 1, n, arith);
                im.Op4(OP_PUSH_LOCAL, LOCAL0);
                im.Op(OP_READ_32);
            });
        }
    }
    for (int n : {1, -1, 9}) {
        Check("a whole statement on a local", [=](TestImage &im) {
            Push(im, 1000, FROM_LOCAL, 1);
            VmTest_LocalIncrement(im, LOCAL1, LOCAL1, n);
            im.Op4(OP_PUSH_LOCAL, LOCAL1);
            im.Op(OP_READ_32);
            im.Op(OP_ADD_I);
        });
    }
    // A branch target without code of its own between a value and its use:
    // the value must still be in memory when the branch arrives.
    CheckValue("marked empty instruction before a use", [](TestImage &im) {
        im.Const(5);
        im.Const(7);
        im.Const(1);
        im.Const(1);
        int branch = im.Op4(OP_BR_EQ, 0);   // always taken
        im.Op4(OP_PUSH_LOCAL, LOCAL0);      // (never run: leaves its sum in EAX)
        im.Op(OP_ADD_I);
        int target = im.Op(OP_NONE);
        im.Patch(branch, target);
        im.Op(OP_ADD_I);
    }, 12);
    Check("push_slot is zero", [](TestImage &im) { im.Op(OP_PUSH_SLOT); });
    Check("none and debug_break do nothing", [](TestImage &im) {
        im.Const(5);
        im.Op(OP_NONE);
        im.Op(OP_DEBUG_BREAK);
    });
}

// The op stack is checked at least every so many instructions of a
// straight line, wherever that falls: also inside "x = x + n", between the
// two address pushes the increment fuses.
TEST(VmDiff, IncrementAtEveryDistanceFromTheOpStackCheck)
{
    VmTest_Init();
    for (int before = 0; before < 140; before++) {
        for (int n : {1, 5}) {
            std::string what = "increment at instruction " + std::to_string(before + 7) + " by " +
                               std::to_string(n);
            CheckValue(what.c_str(), [=](TestImage &im) {
                im.Op4(OP_PUSH_LOCAL, LOCAL1);
                im.Const(0);
                im.Op(OP_WRITE_32);
                im.Op4(OP_PUSH_LOCAL, LOCAL0);   // the last address of a store
                im.Const(9);
                im.Op(OP_WRITE_32);
                for (int i = 0; i < before; i++)
                    im.Op(OP_NONE);
                VmTest_LocalIncrement(im, LOCAL1, LOCAL1, n);
                im.Op4(OP_PUSH_LOCAL, LOCAL1);
                im.Op(OP_READ_32);
            }, n);
        }
    }
}

TEST(VmDiff, CallsAndSystemCalls)
{
    VmTest_Init();
    // entry: f(a1 + 1) where f(x) = x * 3 + syscall 1 (x, 2, 3)
    Check("module call and system call", [](TestImage &im) {
        im.Op4(OP_PUSH_LOCAL, ARG1);
        im.Op(OP_READ_32);
        im.Const(1);
        im.Op(OP_ADD_I);
        im.Op1(OP_PUT_ARG, 8);
        int callee = im.Const(0);
        im.Op(OP_CALL_TOP);
        int skip = im.Const(0);
        im.Op(OP_JUMP_TOP);
        int f = im.Op4(OP_FRAME_ENTER, 24);
        im.Op4(OP_PUSH_LOCAL, 32);
        im.Op(OP_READ_32);
        im.Const(3);
        im.Op(OP_MUL_I);
        im.Op4(OP_PUSH_LOCAL, 32);
        im.Op(OP_READ_32);
        im.Op1(OP_PUT_ARG, 8);
        im.Const(2);
        im.Op1(OP_PUT_ARG, 12);
        im.Const(3);
        im.Op1(OP_PUT_ARG, 16);
        im.Const(-2);
        im.Op(OP_CALL_TOP);
        im.Op(OP_ADD_I);
        im.Op4(OP_FRAME_LEAVE, 24);
        int end = im.Here();
        im.Op(OP_NONE);
        im.Patch(callee, f);
        im.Patch(skip, end);
    });
    // Targets computed at run time go through the call stub.
    CheckValue("computed module call and system call", [](TestImage &im) {
        Push(im, 0, FROM_DATA, 0);
        int callee = im.Const(0);
        im.Op(OP_ADD_I);
        im.Op(OP_CALL_TOP);              // f() -> 30
        Push(im, -3, FROM_LOCAL, 1);
        im.Const(1);
        im.Op(OP_ADD_I);
        im.Const(4);
        im.Op1(OP_PUT_ARG, 8);
        im.Const(5);
        im.Op1(OP_PUT_ARG, 12);
        im.Const(6);
        im.Op1(OP_PUT_ARG, 16);
        im.Op(OP_CALL_TOP);              // system call 1 (4, 5, 6) -> 654
        im.Op(OP_ADD_I);
        int skip = im.Const(0);
        im.Op(OP_JUMP_TOP);
        int f = im.Op4(OP_FRAME_ENTER, 8);
        im.Const(30);
        im.Op4(OP_FRAME_LEAVE, 8);
        int end = im.Here();
        im.Op(OP_NONE);
        im.Patch(callee, f);
        im.Patch(skip, end);
    }, 684);
    Check("unknown system call", [](TestImage &im) {
        im.Const(-100);
        im.Op(OP_CALL_TOP);
    });
    Check("computed jump", [](TestImage &im) {
        Push(im, 0, FROM_DATA, 0);
        int target = im.Const(0);
        im.Op(OP_ADD_I);
        im.Op(OP_JUMP_TOP);
        im.Const(111);
        int there = im.Const(222);
        im.Patch(target, there);
    });
}

// Where the generator's op-stack cache must be written out or read: a
// branch arriving in the middle of a cached sequence, forward and back, a
// computed jump to an instruction whose fast code expects cached values, a
// system call with cached values below it and its number and arguments
// computed, stores over words read but not yet loaded, and more values
// than registers.
TEST(VmDiff, CacheFlushPoints)
{
    VmTest_Init();
    for (int v : {0, 1}) {
        // 1000 is cached when the branch leaves; the fall-through adds 1.
        CheckValue("forward branch into a cached sequence", [v](TestImage &im) {
            im.Const(1000);
            Push(im, v, FROM_LOCAL, 0);
            im.Const(0);
            int br = im.Op4(OP_BR_EQ, 0);
            im.Const(1);
            im.Op(OP_ADD_I);
            int there = im.Const(7);
            im.Op(OP_ADD_I);
            im.Patch(br, there);
        }, v == 0 ? 1007 : 1008);
    }
    CheckValue("backward branch into a cached sequence", [](TestImage &im) {
        im.Op4(OP_PUSH_LOCAL, LOCAL0);
        im.Const(0);
        im.Op(OP_WRITE_32);
        im.Const(0);                      // the sum, cached across the loop head
        int head = im.Const(3);
        im.Op(OP_ADD_I);
        VmTest_LocalIncrement(im, LOCAL0, LOCAL0, 1);
        im.Op4(OP_PUSH_LOCAL, LOCAL0);
        im.Op(OP_READ_32);
        im.Const(5);
        im.Op4(OP_BR_LT_I, head);
    }, 15);
    for (int k : {0, 1}) {
        // To NEG_I (nothing cached) or to the PUSH_CONST after it, whose
        // fast code holds the negated value in a register.
        CheckValue("computed jump into a cached sequence", [k](TestImage &im) {
            im.Const(50);
            Push(im, k, FROM_DATA, 0);
            int base = im.Const(0);
            im.Op(OP_ADD_I);
            im.Op(OP_JUMP_TOP);
            int x = im.Op(OP_NEG_I);
            im.Const(3);
            im.Op(OP_ADD_I);
            im.Const(2);
            im.Op(OP_MUL_I);
            im.Patch(base, x);
        }, k == 0 ? -94 : 106);
    }
    CheckValue("system call between cached values", [](TestImage &im) {
        im.Const(9);                      // below the call
        Push(im, 4, FROM_LOCAL, 0);
        im.Op1(OP_PUT_ARG, 8);
        im.Const(5);
        im.Op1(OP_PUT_ARG, 12);
        Push(im, 6, FROM_DATA, 0);
        im.Op1(OP_PUT_ARG, 16);
        Push(im, -3, FROM_DATA, 1);
        im.Const(1);
        im.Op(OP_ADD_I);                  // system call 1, computed
        im.Op(OP_CALL_TOP);
        im.Op(OP_ADD_I);
    }, 9 + 654);
    CheckValue("float in a register across a system call", [](TestImage &im) {
        im.ConstF(1.5f);
        im.ConstF(2.25f);
        im.Op(OP_ADD_F);
        im.Const(-5);                     // an unknown system call: -12345
        im.Op(OP_CALL_TOP);
        im.Op(OP_DROP);
    }, Bits(3.75f));
    CheckValue("store over a word read before", [](TestImage &im) {
        Push(im, 11, FROM_LOCAL, 0);      // read, not yet loaded
        im.Op4(OP_PUSH_LOCAL, LOCAL0);
        im.Const(22);
        im.Op(OP_WRITE_32);
        im.Op4(OP_PUSH_LOCAL, LOCAL0);
        im.Op(OP_READ_32);
        im.Op(OP_ADD_I);
    }, 33);
    CheckValue("argument store over a word read before", [](TestImage &im) {
        Push(im, 11, FROM_LOCAL, 0);
        im.Const(77);
        im.Op1(OP_PUT_ARG, LOCAL0);
        im.Op4(OP_PUSH_LOCAL, LOCAL0);
        im.Op(OP_READ_32);
        im.Op(OP_ADD_I);
    }, 88);
    CheckValue("increment over a word read before", [](TestImage &im) {
        Push(im, 11, FROM_LOCAL, 0);
        VmTest_LocalIncrement(im, LOCAL0, LOCAL0, 5);
        im.Op4(OP_PUSH_LOCAL, LOCAL0);
        im.Op(OP_READ_32);
        im.Op(OP_ADD_I);
    }, 27);
    CheckValue("computed store over a word read before", [](TestImage &im) {
        Push(im, 11, FROM_LOCAL, 0);
        im.Op4(OP_PUSH_LOCAL, LOCAL0);
        Push(im, 0, FROM_DATA, 1);
        im.Op(OP_ADD_I);                  // the local's address, computed
        im.Const(40);
        im.Op(OP_WRITE_32);
        im.Op4(OP_PUSH_LOCAL, LOCAL0);
        im.Op(OP_READ_32);
        im.Op(OP_ADD_I);
    }, 51);
    CheckValue("more integers than registers", [](TestImage &im) {
        Push(im, 7, FROM_LOCAL, 0);
        im.Op(OP_DROP);
        for (int i = 0; i < 6; i++) {
            im.Op4(OP_PUSH_LOCAL, LOCAL0);
            im.Op(OP_READ_32);
            im.Op(OP_NEG_I);
        }
        for (int i = 0; i < 5; i++)
            im.Op(OP_ADD_I);
    }, -42);
    CheckValue("more floats than registers", [](TestImage &im) {
        Push(im, Bits(1.25f), FROM_LOCAL, 0);
        im.Op(OP_DROP);
        for (int i = 0; i < 10; i++) {
            im.Op4(OP_PUSH_LOCAL, LOCAL0);
            im.Op(OP_READ_32);
            im.Op(OP_NEG_F);
        }
        for (int i = 0; i < 9; i++)
            im.Op(OP_ADD_F);
    }, Bits(-12.5f));
    CheckValue("more entries than the cache holds", [](TestImage &im) {
        for (int i = 1; i <= 20; i++)
            im.Const(i);
        for (int i = 0; i < 19; i++)
            im.Op(OP_ADD_I);
    }, 210);
}

// A backward jump to a loop's test repeats the test in place and jumps
// back into the body: loops counting up and down, testing a word of an
// array, an unsigned bound, a value kept on the op stack across the loop,
// and a loop entered at its test by a branch from elsewhere.
TEST(VmDiff, LoopTestsRepeatedAtTheBackwardJump)
{
    VmTest_Init();
    auto loop = [](TestImage &im, int testOp, int bound, int step, int start) {
        im.Op4(OP_PUSH_LOCAL, LOCAL0);
        im.Const(start);
        im.Op(OP_WRITE_32);
        im.Const(0);                           // iterations, on the op stack
        int head = im.Op4(OP_PUSH_LOCAL, LOCAL0);
        im.Op(OP_READ_32);
        im.Const(bound);
        int test = im.Op4(testOp, 0);
        im.Const(1);
        im.Op(OP_ADD_I);
        VmTest_LocalIncrement(im, LOCAL0, LOCAL0, step);
        im.Const(head);
        im.Op(OP_JUMP_TOP);
        im.Patch(test, im.Here());
    };
    CheckValue("count up", [&](TestImage &im) { loop(im, OP_BR_GE_I, 10, 1, 0); }, 10);
    CheckValue("count down", [&](TestImage &im) { loop(im, OP_BR_LE_I, -5, -3, 7); }, 4);
    CheckValue("unsigned bound", [&](TestImage &im) { loop(im, OP_BR_GE_U, 3, 1, -2); }, 0);
    CheckValue("unsigned wrap", [&](TestImage &im) { loop(im, OP_BR_EQ, 3, 1, -2); }, 5);
    CheckValue("array scan", [](TestImage &im) {
        for (int i = 0; i < 6; i++) {      // words 1, 2, .., 6, then 0
            im.Const(1024 + 4 * i);
            im.Const(i + 1);
            im.Op(OP_WRITE_32);
        }
        im.Op4(OP_PUSH_LOCAL, LOCAL0);
        im.Const(1024);
        im.Op(OP_WRITE_32);
        int head = im.Op4(OP_PUSH_LOCAL, LOCAL0);
        im.Op(OP_READ_32);
        im.Op(OP_READ_32);
        im.Const(0);
        int test = im.Op4(OP_BR_EQ, 0);
        VmTest_LocalIncrement(im, LOCAL0, LOCAL0, 4);
        im.Const(head);
        im.Op(OP_JUMP_TOP);
        im.Patch(test, im.Here());
        im.Op4(OP_PUSH_LOCAL, LOCAL0);
        im.Op(OP_READ_32);
    }, 1024 + 24);
    CheckValue("entered at the test", [](TestImage &im) {
        im.Op4(OP_PUSH_LOCAL, LOCAL0);
        im.Const(0);
        im.Op(OP_WRITE_32);
        int skip = im.Const(0);
        im.Op(OP_JUMP_TOP);                    // straight to the test
        VmTest_LocalIncrement(im, LOCAL0, LOCAL0, 100);   // never runs
        int head = im.Op4(OP_PUSH_LOCAL, LOCAL0);
        im.Op(OP_READ_32);
        im.Const(9);
        int test = im.Op4(OP_BR_GT_I, 0);
        VmTest_LocalIncrement(im, LOCAL0, LOCAL0, 2);
        im.Const(head);
        im.Op(OP_JUMP_TOP);
        im.Patch(skip, head);
        im.Patch(test, im.Here());
        im.Op4(OP_PUSH_LOCAL, LOCAL0);
        im.Op(OP_READ_32);
    }, 10);
}

// target = target + source, both locals.
static void AddLocal(TestImage &im, int target, int source)
{
    im.Op4(OP_PUSH_LOCAL, target);
    im.Op4(OP_PUSH_LOCAL, target);
    im.Op(OP_READ_32);
    im.Op4(OP_PUSH_LOCAL, source);
    im.Op(OP_READ_32);
    im.Op(OP_ADD_I);
    im.Op(OP_WRITE_32);
}

// Locals a loop keeps in registers: every way their words can change or be
// read other than by the loop's own loads and stores, and every way into
// the loop other than its head.  The loop is `for (i = 0; i < 10; i++)
// { body; sum = sum + i; }` returning sum; `before` runs ahead of it.
TEST(VmDiff, LoopLocalsInRegisters)
{
    VmTest_Init();
    enum { I = LOCAL0, SUM = LOCAL1, X = 20, G = 1024 };
    struct Loop {
        int bodyStart = -1;
        std::vector<int> toBody;     // operands patched to the body's first instruction
    };
    typedef std::function<void(TestImage &, Loop &)> Part;
    auto build = [](const Part &before, const Part &body) {
        return [=](TestImage &im) {
            Loop loop;
            im.Op4(OP_PUSH_LOCAL, I);
            im.Const(0);
            im.Op(OP_WRITE_32);
            im.Op4(OP_PUSH_LOCAL, SUM);
            im.Const(0);
            im.Op(OP_WRITE_32);
            im.Const(G);                      // G holds the counter's address
            im.Op4(OP_PUSH_LOCAL, I);
            im.Op(OP_WRITE_32);
            before(im, loop);
            int head = im.Op4(OP_PUSH_LOCAL, I);
            im.Op(OP_READ_32);
            im.Const(10);
            int test = im.Op4(OP_BR_GE_I, 0);
            loop.bodyStart = im.Here();
            body(im, loop);
            AddLocal(im, SUM, I);
            VmTest_LocalIncrement(im, I, I, 1);
            im.Const(head);
            im.Op(OP_JUMP_TOP);
            im.Patch(test, im.Here());
            for (int at : loop.toBody)
                im.Patch(at, loop.bodyStart);
            im.Op4(OP_PUSH_LOCAL, SUM);
            im.Op(OP_READ_32);
        };
    };
    const Part nothing = [](TestImage &, Loop &) {};
    // i += 2 through the pointer in G, at a width.
    auto throughPointer = [](int op) {
        return [op](TestImage &im, Loop &) {
            im.Const(G);
            im.Op(OP_READ_32);
            im.Const(G);
            im.Op(OP_READ_32);
            im.Op(OP_READ_32);
            im.Const(2);
            im.Op(OP_ADD_I);
            im.Op(op);
        };
    };
    // System call 5: the word at the address in G grows by n.
    auto systemCallOnCounter = [](int n) {
        return [n](TestImage &im, Loop &) {
            im.Const(G);
            im.Op(OP_READ_32);
            im.Op1(OP_PUT_ARG, 8);
            im.Const(n);
            im.Op1(OP_PUT_ARG, 12);
            im.Const(-6);
            im.Op(OP_CALL_TOP);
        };
    };
    struct Case {
        const char *what;
        Part before, body;
        int expected;
    };
    const Case cases[] = {
        {"plain", nothing, nothing, 45},
        {"a branch from before the loop into its body", [](TestImage &im, Loop &loop) {
             im.Op4(OP_PUSH_LOCAL, I);
             im.Const(5);
             im.Op(OP_WRITE_32);
             im.Const(1);
             im.Const(0);
             loop.toBody.push_back(im.Op4(OP_BR_NE, 0));
         }, nothing, 35},
        {"a computed jump into the loop's body", [](TestImage &im, Loop &loop) {
             im.Op4(OP_PUSH_LOCAL, I);
             im.Const(7);
             im.Op(OP_WRITE_32);
             im.Const(1028);
             loop.toBody.push_back(im.Const(0));
             im.Op(OP_WRITE_32);
             im.Const(1028);
             im.Op(OP_READ_32);
             im.Op(OP_JUMP_TOP);
         }, nothing, 24},
        {"a computed jump inside the loop", nothing, [](TestImage &im, Loop &) {
             im.Const(1028);
             int at = im.Const(0);
             im.Op(OP_WRITE_32);
             im.Const(1028);
             im.Op(OP_READ_32);
             im.Op(OP_JUMP_TOP);
             im.Patch(at, im.Op(OP_NONE));
         }, 45},
        {"a word store through a pointer to the counter", nothing, throughPointer(OP_WRITE_32), 26},
        {"a half-word store through a pointer to the counter", nothing, throughPointer(OP_WRITE_16), 26},
        {"a byte store through a pointer to the counter", nothing, throughPointer(OP_WRITE_8), 26},
        {"a byte store into the second byte of the sum", nothing, [](TestImage &im, Loop &) {
             im.Op4(OP_PUSH_LOCAL, SUM + 1);
             im.Const(1);
             im.Op(OP_WRITE_8);
         }, 301},
        {"a byte store through a pointer into the sum", [](TestImage &im, Loop &) {
             im.Const(G + 4);
             im.Op4(OP_PUSH_LOCAL, SUM);
             im.Const(1);
             im.Op(OP_ADD_I);
             im.Op(OP_WRITE_32);
         }, [](TestImage &im, Loop &) {
             im.Const(G + 4);
             im.Op(OP_READ_32);
             im.Const(1);
             im.Op(OP_WRITE_8);
         }, 301},
        {"a byte store straight into the counter", nothing, [](TestImage &im, Loop &) {
             im.Op4(OP_PUSH_LOCAL, I);
             im.Op4(OP_PUSH_LOCAL, I);
             im.Op(OP_READ_32);
             im.Const(1);
             im.Op(OP_ADD_I);
             im.Op(OP_WRITE_8);
         }, 25},
        {"an argument store into the counter", nothing, [](TestImage &im, Loop &) {
             im.Op4(OP_PUSH_LOCAL, I);
             im.Op(OP_READ_32);
             im.Const(1);
             im.Op(OP_ADD_I);
             im.Op1(OP_PUT_ARG, I);
         }, 25},
        {"a system call reading the counter's word", nothing, [&](TestImage &im, Loop &l) {
             im.Op4(OP_PUSH_LOCAL, SUM);
             im.Op4(OP_PUSH_LOCAL, SUM);
             im.Op(OP_READ_32);
             systemCallOnCounter(0)(im, l);
             im.Op(OP_ADD_I);
             im.Op(OP_WRITE_32);
         }, 90},
        {"a system call writing the counter's word", nothing, [&](TestImage &im, Loop &l) {
             systemCallOnCounter(2)(im, l);
             im.Op(OP_DROP);
         }, 26},
        {"a call of a function writing the counter through a pointer", [&](TestImage &im, Loop &) {
             int skip = im.Const(0);
             im.Op(OP_JUMP_TOP);
             int helper = im.Op4(OP_FRAME_ENTER, 16);
             Loop none;
             throughPointer(OP_WRITE_32)(im, none);
             im.Const(0);
             im.Op4(OP_FRAME_LEAVE, 16);
             im.Patch(skip, im.Here());
             im.Const(G + 8);
             im.Const(helper);
             im.Op(OP_WRITE_32);
         }, [](TestImage &im, Loop &) {
             im.Const(G + 8);
             im.Op(OP_READ_32);
             im.Op(OP_CALL_TOP);              // through the stub
             im.Op(OP_DROP);
         }, 26},
        {"a local's old value kept below its update", nothing, [](TestImage &im, Loop &) {
             // old = sum; sum = sum + i; x = old; sum = sum + x
             im.Op4(OP_PUSH_LOCAL, SUM);
             im.Op(OP_READ_32);
             AddLocal(im, SUM, I);
             im.Op1(OP_PUT_ARG, X);
             AddLocal(im, SUM, X);
         }, 2026},
        {"a division in the loop", nothing, [](TestImage &im, Loop &) {
             im.Op4(OP_PUSH_LOCAL, SUM);
             im.Op4(OP_PUSH_LOCAL, SUM);
             im.Op(OP_READ_32);
             im.Const(100);
             im.Op4(OP_PUSH_LOCAL, I);
             im.Op(OP_READ_32);
             im.Const(1);
             im.Op(OP_ADD_I);
             im.Op(OP_DIV_I);
             im.Op(OP_ADD_I);
             im.Op(OP_WRITE_32);
         }, 336},
        {"more locals than registers", nothing, [](TestImage &im, Loop &) {
             for (int v = 8; v <= 20; v += 4) {
                 VmTest_LocalIncrement(im, v, v, v);
                 im.Op4(OP_PUSH_LOCAL, SUM);
                 im.Op4(OP_PUSH_LOCAL, SUM);
                 im.Op(OP_READ_32);
                 im.Op4(OP_PUSH_LOCAL, v);
                 im.Op(OP_READ_32);
                 im.Op(OP_SUB_I);
                 im.Op(OP_WRITE_32);
             }
         }, INT_MIN},   // the other locals start from what the frame held
        {"an inner loop", nothing, [](TestImage &im, Loop &) {
             // for (x = 0; x < i; x++) sum = sum + x
             im.Op4(OP_PUSH_LOCAL, X);
             im.Const(0);
             im.Op(OP_WRITE_32);
             int head = im.Op4(OP_PUSH_LOCAL, X);
             im.Op(OP_READ_32);
             im.Op4(OP_PUSH_LOCAL, I);
             im.Op(OP_READ_32);
             int test = im.Op4(OP_BR_GE_I, 0);
             AddLocal(im, SUM, X);
             VmTest_LocalIncrement(im, X, X, 1);
             im.Const(head);
             im.Op(OP_JUMP_TOP);
             im.Patch(test, im.Here());
         }, 45 + 120},
    };
    for (const Case &c : cases) {
        if (c.expected == INT_MIN)
            Check(c.what, build(c.before, c.body));
        else
            CheckValue(c.what, build(c.before, c.body), c.expected);
    }

    // A shift by a constant the periodic op-stack check wrote out, with
    // three locals in registers (ECX among them): at some padding the
    // check falls between the constant and the shift.
    for (int pad = 0; pad < 70; pad++) {
        Check("a shift whose count was written out", build(nothing, [pad](TestImage &im, Loop &) {
            for (int k = 0; k < pad; k++)
                im.Op(OP_NONE);
            VmTest_LocalIncrement(im, X, X, 1);
            im.Op4(OP_PUSH_LOCAL, SUM);
            im.Op4(OP_PUSH_LOCAL, SUM);
            im.Op(OP_READ_32);
            im.Op4(OP_PUSH_LOCAL, I);
            im.Op(OP_READ_32);
            im.Const(2);
            im.Op(OP_SHL);
            im.Op(OP_ADD_I);
            im.Op(OP_WRITE_32);
        }));
    }
    // A float local in an SSE register across a system call (the system
    // call's code may use every SSE register): f = f + 1.5 ten times.
    CheckValue("a float local across a system call", [](TestImage &im) {
        im.Op4(OP_PUSH_LOCAL, I);
        im.Const(0);
        im.Op(OP_WRITE_32);
        im.Op4(OP_PUSH_LOCAL, X);
        im.ConstF(0.0f);
        im.Op(OP_WRITE_32);
        int head = im.Op4(OP_PUSH_LOCAL, I);
        im.Op(OP_READ_32);
        im.Const(10);
        int test = im.Op4(OP_BR_GE_I, 0);
        im.Op4(OP_PUSH_LOCAL, X);
        im.Op4(OP_PUSH_LOCAL, X);
        im.Op(OP_READ_32);
        im.ConstF(1.5f);
        im.Op(OP_ADD_F);
        im.Op(OP_WRITE_32);
        im.Const(-5);                     // an unknown system call: -12345
        im.Op(OP_CALL_TOP);
        im.Op(OP_DROP);
        im.Op4(OP_PUSH_LOCAL, X);
        im.Op(OP_READ_32);
        im.Op4(OP_PUSH_LOCAL, X);
        im.Op(OP_READ_32);
        im.Op(OP_MUL_F);
        im.Op(OP_DROP);
        VmTest_LocalIncrement(im, I, I, 1);
        im.Const(head);
        im.Op(OP_JUMP_TOP);
        im.Patch(test, im.Here());
        im.Op4(OP_PUSH_LOCAL, X);
        im.Op(OP_READ_32);
        im.Op(OP_FLOAT_TO_INT);
    }, 15);
}

// A return leaves its value in EAX as well as on the op stack, and the
// code right after a call takes it from there: a call's or a system call's
// result used at once, returned at once, and the instruction after a call
// reached from elsewhere by a branch or a computed jump (with another value
// on the op stack and anything in EAX).
TEST(VmDiff, CallResultsTakenFromEax)
{
    VmTest_Init();
    // f(a) = 3 a; g(a) = f(a + 1).  Laid out before the body, jumped over.
    struct Functions {
        int f, g;
    };
    auto functions = [](TestImage &im) {
        Functions fn;
        int skip = im.Const(0);
        im.Op(OP_JUMP_TOP);
        fn.f = im.Op4(OP_FRAME_ENTER, 12);
        im.Op4(OP_PUSH_LOCAL, 20);
        im.Op(OP_READ_32);
        im.Const(3);
        im.Op(OP_MUL_I);
        im.Op4(OP_FRAME_LEAVE, 12);
        fn.g = im.Op4(OP_FRAME_ENTER, 12);
        im.Op4(OP_PUSH_LOCAL, 20);
        im.Op(OP_READ_32);
        im.Const(1);
        im.Op(OP_ADD_I);
        im.Op1(OP_PUT_ARG, 8);
        im.Const(fn.f);
        im.Op(OP_CALL_TOP);
        im.Op4(OP_FRAME_LEAVE, 12);
        im.Patch(skip, im.Here());
        return fn;
    };
    auto call = [](TestImage &im, int function, int arg) {
        im.Const(arg);
        im.Op1(OP_PUT_ARG, 8);
        im.Const(function);
        im.Op(OP_CALL_TOP);
    };
    CheckValue("a call's result used at once", [&](TestImage &im) {
        Functions fn = functions(im);
        im.Const(100);
        call(im, fn.f, 5);
        im.Op(OP_ADD_I);
    }, 115);
    CheckValue("a call's result returned at once", [&](TestImage &im) {
        Functions fn = functions(im);
        call(im, fn.g, 4);
    }, 15);
    CheckValue("a system call's result used at once", [&](TestImage &im) {
        im.Const(1);
        for (int i = 0; i < 3; i++) {
            im.Const(2 + i);
            im.Op1(OP_PUT_ARG, 8 + 4 * i);
        }
        im.Const(-2);
        im.Op(OP_CALL_TOP);
        im.Op(OP_ADD_I);
    }, 433);
    for (int computed : {0, 1}) {
        for (int k : {0, 1}) {
            CheckValue(computed ? "a computed jump to the instruction after a call"
                                : "a branch to the instruction after a call",
                       [&](TestImage &im) {
                Functions fn = functions(im);
                im.Const(1000);
                Push(im, k, FROM_DATA, 0);
                im.Const(0);
                int toCall = im.Op4(OP_BR_EQ, 0);
                im.Const(50);
                int there;
                if (computed) {
                    im.Const(1028);
                    there = im.Const(0);
                    im.Op(OP_WRITE_32);
                    im.Const(1028);
                    im.Op(OP_READ_32);
                } else {
                    there = im.Const(0);
                }
                im.Op(OP_JUMP_TOP);
                im.Patch(toCall, im.Here());
                call(im, fn.f, 5);
                im.Patch(there, im.Op(OP_ADD_I));
            }, k ? 1050 : 1015);
        }
    }
    for (int k : {0, 1}) {
        // The other path made a call too, then changed EAX, not EDI: its
        // jump needs no op-stack check where it lands.
        CheckValue("a path that changed EAX after its call", [&](TestImage &im) {
            Functions fn = functions(im);
            im.Const(1000);
            Push(im, k, FROM_DATA, 0);
            im.Const(0);
            int toCall = im.Op4(OP_BR_EQ, 0);
            call(im, fn.f, 10);
            Push(im, 41, FROM_LOCAL, 0);
            im.Const(1);
            im.Op(OP_ADD_I);
            im.Op1(OP_PUT_ARG, 12);
            int there = im.Const(0);
            im.Op(OP_JUMP_TOP);
            im.Patch(toCall, im.Here());
            call(im, fn.f, 5);
            im.Patch(there, im.Op(OP_ADD_I));
        }, k ? 1030 : 1015);
    }
}

namespace {

// Functions made too long to be laid out again at their call sites (by
// empty instructions at their start), so that they are called.
bool padFunctions = false;

// Lays out a function after a jump over it: FRAME_ENTER frame, the body,
// FRAME_LEAVE frame (or `leave`, when that is given).  Returns its first
// instruction.
int Function(TestImage &im, int frame, const Body &body, int leave = -1)
{
    int skip = im.Const(0);
    im.Op(OP_JUMP_TOP);
    int f = im.Op4(OP_FRAME_ENTER, frame);
    for (int i = 0; padFunctions && i < 32; i++)
        im.Op(OP_NONE);
    body(im);
    im.Op4(OP_FRAME_LEAVE, leave < 0 ? frame : leave);
    im.Patch(skip, im.Here());
    return f;
}

// Runs cases with small functions laid out at their call sites, then with
// every function too long for that (called).
void CopiedAndCalled(void (*cases)())
{
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "functions called" : "small functions copied at their call sites");
        padFunctions = pad;
        cases();
    }
    padFunctions = false;
}

// A direct call with one argument: the form that hands it over in a register.
void CallWith(TestImage &im, int function, const Body &argument)
{
    argument(im);
    im.Op1(OP_PUT_ARG, 8);
    im.Const(function);
    im.Op(OP_CALL_TOP);
}

Body Constant(int value)
{
    return [value](TestImage &im) { im.Const(value); };
}

// The callee's address of its own first argument, computed so that no
// instruction shape sees a local: -(-(ESI + offset)).
void PointerToLocal(TestImage &im, int offset)
{
    im.Op4(OP_PUSH_LOCAL, offset);
    im.Op(OP_NEG_I);
    im.Op(OP_NEG_I);
}

// 0 or 1 from the data image, known only at run time.
void Selector(TestImage &im, int k)
{
    Push(im, k, FROM_DATA, 3);
}

// A branch taken when k is 0, decided at run time by a data byte (11 at
// address 0, 48 at 1) with no store on the way.  Returns the branch.
int BranchUnlessOne(TestImage &im, int k)
{
    im.Const(k);
    im.Op(OP_READ_U8);
    im.Const(11);
    return im.Op4(OP_BR_EQ, 0);
}

}  // namespace

// A direct call hands its first argument over in a register as well as in
// the argument word, and every call's result comes back in EAX alone.  The
// callee's register copy must end wherever memory may change or another
// path arrives; the word itself must always hold the value.  Small
// functions are laid out again at their call sites: every case runs with
// them copied and with them called.
void ArgumentsAndResults();

TEST(VmDiff, ArgumentsAndResultsInRegisters)
{
    VmTest_Init();
    CopiedAndCalled(ArgumentsAndResults);
}

void ArgumentsAndResults()
{
    enum { F = 12, A = F + 8 };   // a callee's frame and its first argument
    auto readArg = [](TestImage &im) {
        im.Op4(OP_PUSH_LOCAL, A);
        im.Op(OP_READ_32);
    };
    // fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2)
    auto fib = [&](TestImage &im) {
        int f = im.Here() + 2;
        return Function(im, F, [&](TestImage &im) {
            readArg(im);
            im.Const(2);
            int recurse = im.Op4(OP_BR_GE_I, 0);
            readArg(im);
            im.Op4(OP_FRAME_LEAVE, F);
            im.Patch(recurse, im.Here());
            CallWith(im, f, [&](TestImage &im) { readArg(im); im.Const(1); im.Op(OP_SUB_I); });
            CallWith(im, f, [&](TestImage &im) { readArg(im); im.Const(2); im.Op(OP_SUB_I); });
            im.Op(OP_ADD_I);
        });
    };
    CheckValue("recursion", [&](TestImage &im) {
        int f = fib(im);
        CallWith(im, f, Constant(12));
    }, 144);
    CheckValue("the argument read through a pointer and from its word", [&](TestImage &im) {
        int f = Function(im, F, [&](TestImage &im) {
            readArg(im);
            PointerToLocal(im, A);
            im.Op(OP_READ_32);
            im.Const(100);
            im.Op(OP_MUL_I);
            im.Op(OP_ADD_I);
        });
        CallWith(im, f, Constant(7));
    }, 707);
    CheckValue("the argument written through a pointer, then read", [&](TestImage &im) {
        int f = Function(im, F, [&](TestImage &im) {
            readArg(im);               // old value, kept below the store
            readArg(im);               // twice: two entries share the register
            PointerToLocal(im, A);
            im.Const(40);
            im.Op(OP_WRITE_32);
            readArg(im);
            im.Op(OP_ADD_I);
            im.Op(OP_ADD_I);
        });
        CallWith(im, f, Constant(1));
    }, 42);
    for (int op : {OP_WRITE_32, OP_WRITE_16, OP_WRITE_8}) {
        CheckValue("the caller's argument area written by the callee", [&](TestImage &im) {
            int f = Function(im, F, [&](TestImage &im) {
                readArg(im);
                im.Op4(OP_PUSH_LOCAL, A);
                im.Const(0x100);
                im.Op(op);
                readArg(im);
                im.Op(OP_ADD_I);
            });
            CallWith(im, f, Constant(0x1000005));
            // The caller sees the word as the callee left it.
            im.Op4(OP_PUSH_LOCAL, 8);
            im.Op(OP_READ_32);
            im.Op(OP_ADD_I);
        }, op == OP_WRITE_32 ? 0x1000005 + 0x100 + 0x100
           : op == OP_WRITE_16 ? 0x1000005 + 2 * 0x1000100 : 0x1000005 + 2 * 0x1000000);
    }
    CheckValue("an argument increment in the callee", [&](TestImage &im) {
        int f = Function(im, F, [&](TestImage &im) {
            readArg(im);
            VmTest_LocalIncrement(im, A, A, 5);
            readArg(im);
            im.Op(OP_ADD_I);
        });
        CallWith(im, f, Constant(10));
    }, 25);
    CheckValue("a system call inside the callee", [&](TestImage &im) {
        // A frame with room for the system call's arguments below the
        // return position.
        auto readArg = [](TestImage &im) {
            im.Op4(OP_PUSH_LOCAL, 24 + 8);
            im.Op(OP_READ_32);
        };
        int f = Function(im, 24, [&](TestImage &im) {
            readArg(im);               // kept on the op stack across the call
            readArg(im);
            im.Op1(OP_PUT_ARG, 8);
            im.Const(2);
            im.Op1(OP_PUT_ARG, 12);
            im.Const(3);
            im.Op1(OP_PUT_ARG, 16);
            im.Const(-2);
            im.Op(OP_CALL_TOP);        // system call 1 (x, 2, 3)
            readArg(im);
            im.Op(OP_ADD_I);
            im.Op(OP_ADD_I);
        });
        CallWith(im, f, Constant(4));
    }, 4 + 324 + 4);
    for (int k : {0, 1}) {
        // The same function reached by a computed call and by a direct call
        // that stores another argument last: both enter where the argument
        // is loaded from its word.
        CheckValue("a computed call and a call without the register", [&](TestImage &im) {
            int f = Function(im, F, [&](TestImage &im) {
                readArg(im);
                im.Op4(OP_PUSH_LOCAL, A + 4);
                im.Op(OP_READ_32);
                im.Op(OP_SUB_I);
            });
            im.Const(30);
            im.Op1(OP_PUT_ARG, 8);
            im.Const(k);
            im.Op1(OP_PUT_ARG, 12);
            Selector(im, k);
            im.Const(f);
            im.Op(OP_ADD_I);
            im.Const(k);
            im.Op(OP_SUB_I);
            im.Op(OP_CALL_TOP);
            im.Const(50);
            im.Op1(OP_PUT_ARG, 8);
            im.Const(8);
            im.Op1(OP_PUT_ARG, 12);
            im.Const(f);
            im.Op(OP_CALL_TOP);
            im.Op(OP_ADD_I);
        }, 30 - k + 42);
    }
    for (int k : {0, 1}) {
        // A branch target the argument reaches in its register on one path
        // and not on the other (a store came between).
        CheckValue("a branch target one path reaches after a store", [&](TestImage &im) {
            int f = Function(im, F, [&](TestImage &im) {
                int over = BranchUnlessOne(im, k);
                im.Op4(OP_PUSH_LOCAL, A);
                im.Const(9);
                im.Op(OP_WRITE_32);
                im.Patch(over, im.Here());
                readArg(im);
            });
            CallWith(im, f, Constant(3));
        }, k ? 9 : 3);
        CheckValue("a branch target reached with the argument on every path", [&](TestImage &im) {
            int f = Function(im, F, [&](TestImage &im) {
                readArg(im);
                int over = BranchUnlessOne(im, k);
                im.Const(5);
                im.Op(OP_ADD_I);
                im.Patch(over, im.Here());
                readArg(im);
                im.Op(OP_MUL_I);
            });
            CallWith(im, f, Constant(3));
        }, k ? 24 : 9);
    }
    // A target reached by a forward branch and the fall-through with the
    // argument in its register, and by a backward jump without.  (The
    // block copy keeps the loop's locals in memory, the empty instruction
    // keeps the backward jump from repeating the test.)
    CheckValue("a target a backward jump reaches as well", [&](TestImage &im) {
        int f = Function(im, F, [&](TestImage &im) {
            readArg(im);
            im.Const(100);
            int ahead = im.Op4(OP_BR_GE_I, 0);
            int head = im.Op(OP_NONE);
            im.Patch(ahead, head);
            readArg(im);
            im.Const(10);
            int done = im.Op4(OP_BR_GE_I, 0);
            im.Const(1024 + 32);
            im.Const(1024 + 36);
            im.Op4(OP_BLOCK_COPY, 4);
            VmTest_LocalIncrement(im, A, A, 4);
            im.Const(head);
            im.Op(OP_JUMP_TOP);
            im.Patch(done, im.Here());
            readArg(im);
        });
        CallWith(im, f, Constant(3));
    }, 11);
    CheckValue("a system call with no arguments inside the callee", [&](TestImage &im) {
        int f = Function(im, F, [&](TestImage &im) {
            readArg(im);
            im.Const(-100);
            im.Op(OP_CALL_TOP);        // an unknown system call: -12345
            readArg(im);
            im.Op(OP_ADD_I);
            im.Op(OP_ADD_I);
        });
        CallWith(im, f, Constant(4));
    }, 4 - 12345 + 4);
    CheckValue("a loop counting the argument down", [&](TestImage &im) {
        int f = Function(im, F, [&](TestImage &im) {
            im.Op4(OP_PUSH_LOCAL, 8);
            im.Const(0);
            im.Op(OP_WRITE_32);
            int head = im.Here();
            readArg(im);
            im.Const(0);
            int done = im.Op4(OP_BR_EQ, 0);
            VmTest_LocalIncrement(im, 8, 8, 3);
            VmTest_LocalIncrement(im, A, A, 1, OP_SUB_I);
            im.Const(head);
            im.Op(OP_JUMP_TOP);
            im.Patch(done, im.Here());
            im.Op4(OP_PUSH_LOCAL, 8);
            im.Op(OP_READ_32);
        });
        CallWith(im, f, Constant(6));
    }, 18);
    CheckValue("a result below other values and a return of nothing pushed", [&](TestImage &im) {
        int three = Function(im, F, [&](TestImage &im) {
            im.Const(1);
            im.Const(2);
            readArg(im);
        });
        int none = Function(im, 8, [](TestImage &) {});
        im.Const(100);
        CallWith(im, three, Constant(30));
        im.Op(OP_ADD_I);
        im.Op(OP_ADD_I);
        im.Op(OP_ADD_I);                 // 133
        im.Const(7);
        im.Const(none);
        im.Op(OP_CALL_TOP);              // leaves the 7 as its result
        im.Op(OP_ADD_I);
    }, 140);
    for (int k : {0, 1}) {
        // Three ways out of a function (two returns and a jump over one),
        // with values below the call's result on the caller's op stack.
        CheckValue("returns from several places", [&](TestImage &im) {
            int f = Function(im, F, [&](TestImage &im) {
                int second = BranchUnlessOne(im, k);
                readArg(im);
                im.Const(1);
                im.Op(OP_ADD_I);
                im.Op4(OP_FRAME_LEAVE, F);
                im.Patch(second, im.Here());
                readArg(im);
                im.Const(0);
                int over = im.Const(0);
                im.Op(OP_JUMP_TOP);
                im.Op4(OP_FRAME_LEAVE, F);
                im.Patch(over, im.Here());
                im.Op(OP_SUB_I);
            });
            im.Const(1000);
            im.Const(200);
            CallWith(im, f, Constant(30));
            im.Op(OP_ADD_I);
            CallWith(im, f, Constant(4));
            im.Op(OP_ADD_I);
            im.Op(OP_ADD_I);
        }, k ? 1000 + 200 + 31 + 5 : 1000 + 200 + 30 + 4);
    }
    CheckValue("a function calling itself and another", [&](TestImage &im) {
        // g(x) = 2x;  h(x) = x < 1 ? 0 : g(x) + h(x - 1)
        int g = Function(im, F, [&](TestImage &im) {
            readArg(im);
            im.Const(2);
            im.Op(OP_MUL_I);
        });
        int h = im.Here() + 2;
        Function(im, F, [&](TestImage &im) {
            readArg(im);
            im.Const(1);
            int more = im.Op4(OP_BR_GE_I, 0);
            im.Const(0);
            im.Op4(OP_FRAME_LEAVE, F);
            im.Patch(more, im.Here());
            CallWith(im, g, readArg);
            CallWith(im, h, [&](TestImage &im) { readArg(im); im.Const(1); im.Op(OP_SUB_I); });
            im.Op(OP_ADD_I);
        });
        CallWith(im, h, Constant(20));
    }, 420);
}

// Callees whose returns do not give the caller back its frame or its op
// stack as it left them, or that the code generator cannot see through.
// After such a call the caller must keep its frame-exit check and its
// op-stack checks; every case runs with the callees copied at their call
// sites and with them called.
void UntrustedCallees();

TEST(VmDiff, CallsWhoseReturnsCannotBeTrusted)
{
    VmTest_Init();
    CopiedAndCalled(UntrustedCallees);
}

namespace {

enum { CF = 12, CA = CF + 8 };   // a callee's frame and its first argument

void ReadCalleeArg(TestImage &im)
{
    im.Op4(OP_PUSH_LOCAL, CA);
    im.Op(OP_READ_32);
}

// The same; returns its first instruction.
int ReadCalleeArgAt(TestImage &im)
{
    const int at = im.Op4(OP_PUSH_LOCAL, CA);
    im.Op(OP_READ_32);
    return at;
}

// Copies the word at local `from` to local `to`: a return position moved
// along with a frame, so that the interpreter returns to the right place.
void MoveWord(TestImage &im, int to, int from)
{
    im.Op4(OP_PUSH_LOCAL, to);
    im.Op4(OP_PUSH_LOCAL, from);
    im.Op(OP_READ_32);
    im.Op(OP_WRITE_32);
}

// A function entering a frame of CF and leaving one of CF + shift: the
// caller's frame moves up by `shift` bytes.  `body` leaves its result.
int ShiftingFunction(TestImage &im, int shift, const Body &body)
{
    return Function(im, CF, [&](TestImage &im) {
        body(im);
        MoveWord(im, CF + shift, CF);
    }, CF + shift);
}

}  // namespace

void UntrustedCallees()
{
    // The entry's frame ends where the program stack does: any upward move
    // of ESI under it must fault at the entry's own frame exit (or, moved
    // far enough, at the callee's).
    for (int shift = 4; shift <= 48; shift += 4) {
        SCOPED_TRACE(shift);
        Check("a callee leaving a larger frame than it entered", [&](TestImage &im) {
            int f = ShiftingFunction(im, shift, [](TestImage &im) { im.Const(7); });
            CallWith(im, f, Constant(1));
        });
        // A branch past the call, not taken: the frame where the branch
        // arrives is known on one path only.
        Check("a branch target reached past a callee moving the frame", [&](TestImage &im) {
            int f = ShiftingFunction(im, shift, [](TestImage &im) { im.Const(7); });
            im.Const(3);
            int past = BranchUnlessOne(im, 1);
            CallWith(im, f, Constant(1));
            im.Op(OP_DROP);
            im.Patch(past, im.Here());
        });
        // a(n) = n == 0 ? 7 : b(n), b(n) = a(n - 1) leaving the frame moved;
        // a moves its own return position after it, so that only the
        // entry's exit can see the move.  (A move by a's frame would put
        // b's return position over a's.)
        if (shift == CF)
            continue;
        Check("mutual recursion through a callee moving the frame", [&](TestImage &im) {
            int a = im.Here() + 2;
            int bAt = -1;
            Function(im, CF, [&](TestImage &im) {
                ReadCalleeArg(im);
                im.Const(0);
                int more = im.Op4(OP_BR_NE, 0);
                im.Const(7);
                im.Op4(OP_FRAME_LEAVE, CF);
                im.Patch(more, im.Here());
                ReadCalleeArg(im);
                im.Op1(OP_PUT_ARG, 8);
                bAt = im.Const(0);
                im.Op(OP_CALL_TOP);
                MoveWord(im, CF, CF - shift);
            });
            int b = ShiftingFunction(im, shift, [&](TestImage &im) {
                CallWith(im, a, [](TestImage &im) {
                    ReadCalleeArg(im);
                    im.Const(1);
                    im.Op(OP_SUB_I);
                });
            });
            im.Patch(bAt, b);
            CallWith(im, a, Constant(1));
        });
        // The same move behind a call whose target is computed.
        Check("a computed call of a callee moving the frame", [&](TestImage &im) {
            int b = ShiftingFunction(im, shift, [](TestImage &im) { im.Const(7); });
            int a = Function(im, CF, [&](TestImage &im) {
                im.Const(1);
                im.Op1(OP_PUT_ARG, 8);
                im.Const(-b);
                im.Op(OP_NEG_I);
                im.Op(OP_CALL_TOP);
                MoveWord(im, CF, CF - shift);
            });
            CallWith(im, a, Constant(1));
        });
    }
    // g(0) returns with a value left behind on the op stack; h(n) calls g
    // and itself n deep, so the values left pile up (kept within the interpreter's op stack, which is the
    // smaller).  The entry drops all but one of the values on top.
    for (int n : {1, 2, 40, 200}) {
        SCOPED_TRACE(n);
        Check("a callee with an early return leaving a value behind", [&](TestImage &im) {
            int g = Function(im, CF, [](TestImage &im) {
                ReadCalleeArg(im);
                im.Const(0);
                int normal = im.Op4(OP_BR_NE, 0);
                im.Const(5);
                im.Const(6);
                im.Op4(OP_FRAME_LEAVE, CF);
                im.Patch(normal, im.Here());
                im.Const(1);
            });
            int h = im.Here() + 2;
            Function(im, CF, [&](TestImage &im) {
                ReadCalleeArg(im);
                im.Const(0);
                int more = im.Op4(OP_BR_NE, 0);
                im.Const(0);
                im.Op4(OP_FRAME_LEAVE, CF);
                im.Patch(more, im.Here());
                CallWith(im, g, Constant(0));
                im.Op(OP_DROP);
                CallWith(im, h, [](TestImage &im) {
                    ReadCalleeArg(im);
                    im.Const(1);
                    im.Op(OP_SUB_I);
                });
            });
            CallWith(im, h, Constant(n));
            for (int k = 0; k < n; k++)
                im.Op(OP_DROP);
        });
    }
}

// The entries below a call of a function that takes nothing of the caller's
// op stack wait elsewhere while it runs and come back in order below its
// result: constants, local addresses, registers, floats, words not read yet
// (which the callee then changes), a loop's locals, more entries than
// there are registers to take them back, and a callee that does take the
// caller's entries.  Every case runs with its functions copied and called.
void HeldAcrossCalls();

TEST(VmDiff, EntriesBelowACallComeBackInOrder)
{
    VmTest_Init();
    CopiedAndCalled(HeldAcrossCalls);
}

namespace {

enum { WORD = 1024 };

// g(a): the word at WORD becomes 2a and the caller's first local 1000; a + 1.
int WritingFunction(TestImage &im)
{
    return Function(im, CF, [](TestImage &im) {
        im.Const(WORD);
        ReadCalleeArg(im);
        im.Const(2);
        im.Op(OP_MUL_I);
        im.Op(OP_WRITE_32);
        im.Op4(OP_PUSH_LOCAL, CF + LOCAL0);
        im.Const(1000);
        im.Op(OP_WRITE_32);
        ReadCalleeArg(im);
        im.Const(1);
        im.Op(OP_ADD_I);
    });
}

// An entry computed into a register: the word at WORD times m.
void Computed(TestImage &im, int m)
{
    im.Const(WORD);
    im.Op(OP_READ_32);
    im.Const(m);
    im.Op(OP_MUL_I);
}

}  // namespace

void HeldAcrossCalls()
{
    CheckValue("a constant, a local's address, a word not read yet and a register", [](TestImage &im) {
        int g = WritingFunction(im);
        Push(im, 77, FROM_DATA, 0);        // WORD = 77
        im.Op(OP_DROP);
        im.Const(5000);
        im.Op4(OP_PUSH_LOCAL, LOCAL1);
        im.Const(WORD);
        im.Op(OP_READ_32);                 // 77, read before g writes 2 * 5
        Computed(im, 3);                   // 231
        CallWith(im, g, Constant(5));      // 6
        im.Op(OP_SUB_I);                   // 225
        im.Op(OP_SUB_I);                   // 77 - 225 = -148
        im.Op(OP_WRITE_32);                // local 1 = -148
        im.Op4(OP_PUSH_LOCAL, LOCAL1);
        im.Op(OP_READ_32);
        im.Op(OP_SUB_I);                   // 5000 + 148
        Computed(im, 1);                   // + 10
        im.Op(OP_ADD_I);
    }, 5158);
    // With no argument stored before the call, the word is still unread
    // when the call comes.
    CheckValue("a word not read yet below a call without arguments", [](TestImage &im) {
        int g = Function(im, CF, [](TestImage &im) {
            im.Const(WORD);
            im.Const(9);
            im.Op(OP_WRITE_32);
            im.Const(1);
        });
        Push(im, 50, FROM_DATA, 0);
        im.Op(OP_DROP);
        im.Const(WORD);
        im.Op(OP_READ_32);                 // 50
        im.Const(g);
        im.Op(OP_CALL_TOP);                // 1, WORD = 9
        im.Op(OP_SUB_I);
        im.Const(WORD);
        im.Op(OP_READ_32);
        im.Op(OP_SUB_I);                   // 49 - 9
    }, 40);
    CheckValue("a float, a register and a word not read yet", [](TestImage &im) {
        int g = WritingFunction(im);
        Push(im, 40, FROM_DATA, 0);
        im.Op(OP_DROP);
        im.ConstF(1.5f);
        im.ConstF(3.0f);
        im.Op(OP_MUL_F);                   // 4.5 in an SSE register
        Computed(im, 5);                   // 200
        im.Const(WORD);
        im.Op(OP_READ_32);                 // 40
        CallWith(im, g, Constant(8));      // 9, WORD = 16
        im.Op(OP_SUB_I);                   // 31
        im.Op(OP_SUB_I);                   // 169
        im.Op(OP_INT_TO_FLOAT);
        im.Op(OP_ADD_F);                   // 173.5
        im.ConstF(2.0f);
        im.Op(OP_MUL_F);
        im.Op(OP_FLOAT_TO_INT);            // 347
    }, 347);
    CheckValue("more entries than registers to take them back", [](TestImage &im) {
        int g = WritingFunction(im);
        Push(im, 3, FROM_DATA, 0);
        im.Op(OP_DROP);
        for (int m = 1; m <= 5; m++)
            Computed(im, m * m);           // 3, 12, 27, 48, 75
        CallWith(im, g, Constant(1));      // 2
        for (int k = 0; k < 5; k++)
            im.Op(OP_SUB_I);               // 3 - (12 - (27 - (48 - (75 - 2))))
    }, 3 - (12 - (27 - (48 - (75 - 2)))));
    // s = s * 3 - g(i) ten times, with s kept in a register by the loop:
    // g changes s's word and WORD under the held values.
    CheckValue("a loop's local below the call", [](TestImage &im) {
        int g = WritingFunction(im);
        im.Op4(OP_PUSH_LOCAL, LOCAL0);
        im.Const(1);
        im.Op(OP_WRITE_32);
        im.Op4(OP_PUSH_LOCAL, LOCAL1);
        im.Const(0);
        im.Op(OP_WRITE_32);
        int head = im.Op4(OP_PUSH_LOCAL, LOCAL1);
        im.Op(OP_READ_32);
        im.Const(10);
        int out = im.Op4(OP_BR_GE_I, 0);
        im.Op4(OP_PUSH_LOCAL, LOCAL0);
        im.Op4(OP_PUSH_LOCAL, LOCAL0);
        im.Op(OP_READ_32);
        im.Const(3);
        im.Op(OP_MUL_I);
        im.Op4(OP_PUSH_LOCAL, LOCAL0);
        im.Op(OP_READ_32);                 // s itself below the call
        CallWith(im, g, [](TestImage &im) {
            im.Op4(OP_PUSH_LOCAL, LOCAL1);
            im.Op(OP_READ_32);
        });
        im.Op(OP_SUB_I);
        im.Op(OP_SUB_I);
        im.Op(OP_WRITE_32);                // s = 3s - (s - (i + 1))
        VmTest_LocalIncrement(im, LOCAL1, LOCAL1, 1);
        im.Const(head);
        im.Op(OP_JUMP_TOP);
        im.Patch(out, im.Here());
        im.Op4(OP_PUSH_LOCAL, LOCAL0);
        im.Op(OP_READ_32);
    }, [] {
        int s = 1;
        for (int i = 0; i < 10; i++)
            s = 3 * s - (s - (i + 1));
        return s;
    }());
    // A callee subtracting the caller's two top entries: it must see them,
    // and the caller goes on with their difference and the callee's
    // argument below the result.  Its depth is the same on every path and
    // it returns one entry above where it started, as if it were balanced.
    CheckValue("a callee that takes the caller's entries", [](TestImage &im) {
        int f = Function(im, CF, [](TestImage &im) {
            im.Op(OP_SUB_I);
            ReadCalleeArg(im);
            ReadCalleeArg(im);
        });
        im.Const(100);
        Computed(im, 1);                   // 0
        im.Const(20);
        CallWith(im, f, Constant(7));      // leaves 0 - 20 and 7, returns 7
        im.Op(OP_SUB_I);
        im.Op(OP_ADD_I);
        im.Op(OP_ADD_I);
    }, 80);
    // sum(n) = n + sum(n - 1): every level holds its n below the call.
    // The deep one ends where the program stack does (its frames are
    // large, so that it ends before the interpreter's op stack would).
    for (int n : {10, 200, 100000}) {
        SCOPED_TRACE(n);
        const int frame = n > 200 ? 124 : CF;
        Check("recursion holding a value at every level", [n, frame](TestImage &im) {
            int sum = im.Here() + 2;
            auto arg = [frame](TestImage &im) {
                im.Op4(OP_PUSH_LOCAL, frame + 8);
                im.Op(OP_READ_32);
            };
            Function(im, frame, [&](TestImage &im) {
                arg(im);
                im.Const(0);
                int more = im.Op4(OP_BR_NE, 0);
                im.Const(0);
                im.Op4(OP_FRAME_LEAVE, frame);
                im.Patch(more, im.Here());
                arg(im);
                CallWith(im, sum, [&](TestImage &im) {
                    arg(im);
                    im.Const(1);
                    im.Op(OP_SUB_I);
                });
                im.Op(OP_ADD_I);
            });
            CallWith(im, sum, Constant(n));
        });
    }
}

// Jumps take their short form where the distance allows: branches forward
// (taken and not) and a loop's jump back over bodies from well inside the
// short form's reach to well past it.
TEST(VmDiff, JumpsOverBodiesAroundTheShortFormsReach)
{
    VmTest_Init();
    for (int n = 8; n <= 30; n++) {
        SCOPED_TRACE(n);
        for (int k : {0, 1}) {
            CheckValue("a forward branch over the body", [n, k](TestImage &im) {
                im.Op4(OP_PUSH_LOCAL, LOCAL1);
                im.Const(100);
                im.Op(OP_WRITE_32);
                Selector(im, k);
                im.Const(0);
                int skip = im.Op4(OP_BR_NE, 0);
                for (int i = 0; i < n; i++)
                    VmTest_LocalIncrement(im, LOCAL1, LOCAL1, i + 1);
                im.Patch(skip, im.Here());
                im.Op4(OP_PUSH_LOCAL, LOCAL1);
                im.Op(OP_READ_32);
            }, k ? 100 : 100 + n * (n + 1) / 2);
        }
        CheckValue("a loop over the body", [n](TestImage &im) {
            im.Op4(OP_PUSH_LOCAL, LOCAL0);
            im.Const(0);
            im.Op(OP_WRITE_32);
            im.Op4(OP_PUSH_LOCAL, LOCAL1);
            im.Const(0);
            im.Op(OP_WRITE_32);
            int head = im.Op4(OP_PUSH_LOCAL, LOCAL0);
            im.Op(OP_READ_32);
            im.Const(3);
            int out = im.Op4(OP_BR_GE_I, 0);
            for (int i = 0; i < n; i++)
                VmTest_LocalIncrement(im, LOCAL1, LOCAL1, i + 1);
            VmTest_LocalIncrement(im, LOCAL0, LOCAL0, 1);
            im.Const(head);
            im.Op(OP_JUMP_TOP);
            im.Patch(out, im.Here());
            im.Op4(OP_PUSH_LOCAL, LOCAL1);
            im.Op(OP_READ_32);
        }, 3 * n * (n + 1) / 2);
    }
}

// A loop whose frame is at the very bottom of the program stack keeps its
// locals in registers; a store through a pointer into one of them must
// still reach the register.  (Stores far enough below the program stack's
// bottom cannot touch a local; this one is as low as a local can be.)
TEST(VmDiff, StoresIntoLocalsAtTheBottomOfTheProgramStack)
{
    VmTest_Init();
    enum { F = 32, I = 24, SUM = 28, G = 8, LIMIT = 56 };
    for (int op : {OP_WRITE_32, OP_WRITE_16, OP_WRITE_8}) {
        SCOPED_TRACE(op);
        // f(): ESI >= LIMIT ? f() : the loop's sum, with i += 2 through
        // the pointer in G every round.
        CheckValue("a store through a pointer to a loop's counter", [op](TestImage &im) {
            const int f = im.Here() + 2;
            Function(im, F, [&](TestImage &im) {
                im.Op4(OP_PUSH_LOCAL, 0);
                im.Const(LIMIT);
                const int deeper = im.Op4(OP_BR_GE_U, 0);
                im.Op4(OP_PUSH_LOCAL, I);
                im.Const(0);
                im.Op(OP_WRITE_32);
                im.Op4(OP_PUSH_LOCAL, SUM);
                im.Const(0);
                im.Op(OP_WRITE_32);
                im.Const(G);
                im.Op4(OP_PUSH_LOCAL, I);
                im.Op(OP_WRITE_32);
                const int head = im.Op4(OP_PUSH_LOCAL, I);
                im.Op(OP_READ_32);
                im.Const(10);
                const int out = im.Op4(OP_BR_GE_I, 0);
                im.Const(G);
                im.Op(OP_READ_32);
                im.Const(G);
                im.Op(OP_READ_32);
                im.Op(OP_READ_32);
                im.Const(2);
                im.Op(OP_ADD_I);
                im.Op(op);
                AddLocal(im, SUM, I);
                VmTest_LocalIncrement(im, I, I, 1);
                im.Const(head);
                im.Op(OP_JUMP_TOP);
                im.Patch(out, im.Here());
                im.Op4(OP_PUSH_LOCAL, SUM);
                im.Op(OP_READ_32);
                im.Op4(OP_FRAME_LEAVE, F);
                im.Patch(deeper, im.Here());
                im.Const(f);
                im.Op(OP_CALL_TOP);
            });
            im.Const(f);
            im.Op(OP_CALL_TOP);
        }, 2 + 7 + 6 + 11);
    }
}

// A frame entry checks its bound at once but moves ESI only where code
// first needs it; a path that leaves the frame at once never moves it.
// What arrives where the frame is still pending, or takes it there, must
// see the frame the interpreter sees.  Every case runs with its functions
// copied and called.
void PendingFrames();

TEST(VmDiff, FramesEnteredWhereCodeFirstNeedsThem)
{
    VmTest_Init();
    CopiedAndCalled(PendingFrames);
}

namespace {

// f(n) = n == 0 ? 0 : f(n - 1) with a frame of `frame` bytes: every level
// but the last takes the frame, the last leaves it at once.
int CountDown(TestImage &im, int frame)
{
    const int f = im.Here() + 2;
    Function(im, frame, [&](TestImage &im) {
        im.Op4(OP_PUSH_LOCAL, frame + 8);
        im.Op(OP_READ_32);
        im.Const(0);
        const int more = im.Op4(OP_BR_NE, 0);
        im.Const(0);
        im.Op4(OP_FRAME_LEAVE, frame);
        im.Patch(more, im.Here());
        CallWith(im, f, [frame](TestImage &im) {
            im.Op4(OP_PUSH_LOCAL, frame + 8);
            im.Op(OP_READ_32);
            im.Const(1);
            im.Op(OP_SUB_I);
        });
    });
    return f;
}

}  // namespace

void PendingFrames()
{
    // With an image larger than the program stack, the stack's bottom lies
    // inside the image: a frame entered below it would write the data
    // there.  The entry's bound must stop the level that does not fit.
    for (int n : {3, 100000}) {
        SCOPED_TRACE(n);
        TestImage image = BaseImage();
        image.bssBytes = 256 * 1024;
        VmTest_BeginEntry(image, FRAME);
        CallWith(image, CountDown(image, 124), Constant(n));
        VmTest_EndEntry(image, FRAME);
        SCOPED_TRACE("the frame's bound at the program stack's bottom");
        VmTest_ExpectSameOutcome(image.Bytes());
    }
    // Two branches to one target: one while the frame is pending, one after
    // the frame was taken.  Either must arrive with the frame taken.
    for (int k : {0, 1, 2}) {
        SCOPED_TRACE(k);
        CheckValue("a target reached with and without the frame pending", [k](TestImage &im) {
            const int f = Function(im, CF, [](TestImage &im) {
                ReadCalleeArg(im);
                im.Const(0);
                const int first = im.Op4(OP_BR_EQ, 0);
                ReadCalleeArg(im);
                im.Const(1);
                im.Op(OP_ADD_I);             // takes the frame
                im.Const(2);
                const int second = im.Op4(OP_BR_EQ, 0);
                im.Const(9);
                im.Op4(OP_FRAME_LEAVE, CF);
                const int target = ReadCalleeArgAt(im);
                im.Const(100);
                im.Op(OP_ADD_I);
                im.Patch(first, target);
                im.Patch(second, target);
            });
            CallWith(im, f, Constant(k));
        }, k == 2 ? 9 : 100 + k);
    }
    // A loop at the frame's entry: its head is reached again from the
    // loop's end, where the frame has long been taken.
    CheckValue("a loop right at the frame's entry", [](TestImage &im) {
        const int f = Function(im, CF, [](TestImage &im) {
            const int head = im.Op4(OP_PUSH_LOCAL, CA);
            im.Op(OP_READ_32);
            im.Const(0);
            const int out = im.Op4(OP_BR_EQ, 0);
            VmTest_LocalIncrement(im, CA, CA, 1, OP_SUB_I);
            VmTest_LocalIncrement(im, CA + 4, CA + 4, 3);
            im.Const(head);
            im.Op(OP_JUMP_TOP);
            im.Patch(out, im.Here());
            im.Op4(OP_PUSH_LOCAL, CA + 4);
            im.Op(OP_READ_32);
        });
        im.Const(0);
        im.Op1(OP_PUT_ARG, 12);
        CallWith(im, f, Constant(5));
    }, 15);
    // The same with the loop's end a conditional branch back, a call and
    // a block copy in the loop (which keeps no local in a register then).
    CheckValue("a loop back by a branch right at the frame's entry", [](TestImage &im) {
        const int g = Function(im, CF, [](TestImage &im) { im.Const(3); });
        const int f = Function(im, CF, [g](TestImage &im) {
            const int head = im.Op4(OP_PUSH_LOCAL, CA + 4);
            im.Op4(OP_PUSH_LOCAL, CA + 4);
            im.Op(OP_READ_32);
            im.Const(g);
            im.Op(OP_CALL_TOP);
            im.Op(OP_ADD_I);
            im.Op(OP_WRITE_32);
            im.Const(1028);
            im.Const(1024);
            im.Op4(OP_BLOCK_COPY, 4);
            VmTest_LocalIncrement(im, CA, CA, 1, OP_SUB_I);
            ReadCalleeArg(im);
            im.Const(0);
            im.Patch(im.Op4(OP_BR_NE, 0), head);
            im.Op4(OP_PUSH_LOCAL, CA + 4);
            im.Op(OP_READ_32);
        });
        im.Const(0);
        im.Op1(OP_PUT_ARG, 12);
        CallWith(im, f, Constant(5));
    }, 15);
    // Sixteen entries while the frame is pending, the lowest eight the
    // addresses of a local and the next four held in every register the
    // cache has: writing the eight out finds no register for an address.
    CheckValue("local addresses written out while the frame is pending", [](TestImage &im) {
        const int f = Function(im, CF, [](TestImage &im) {
            for (int i = 0; i < 8; i++)
                im.Op4(OP_PUSH_LOCAL, 4);
            for (int i = 0; i < 4; i++) {
                ReadCalleeArg(im);           // a pointer to the word at 1024
                im.Op(OP_READ_32);
            }
            for (int i = 0; i < 5; i++)
                im.Const(i);
            for (int i = 0; i < 9; i++)
                im.Op(OP_DROP);
            im.Const(55);
            im.Op(OP_WRITE_32);              // through the highest address of the local
            for (int i = 0; i < 7; i++)
                im.Op(OP_DROP);
            im.Op4(OP_PUSH_LOCAL, 4);
            im.Op(OP_READ_32);
        });
        Push(im, 1024, FROM_DATA, 0);
        im.Op(OP_DROP);
        CallWith(im, f, Constant(1024));
    }, 55);
}
