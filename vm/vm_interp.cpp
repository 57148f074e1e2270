// The bytecode interpreter: prepares a loaded image for interpretation and
// runs entry calls on it.
//
// Preparation turns the byte stream into an int array indexed by byte
// offset: entry p holds the opcode of the instruction at p, entry p + 1 its
// operand (branch operands already turned into positions), so the loop does
// one table dispatch per instruction and no decoding.
//
// Nothing a module does may reach host memory: data accesses are masked into
// the image (which has a zeroed tail for unaligned reads of its last bytes),
// the op stack is checked before every instruction, the program stack on
// every change, jump, call and return targets before they are taken.
#include "vm/vm_local.h"

#include <math.h>

// Position past the last instruction: executing it is a fault.  Not a byte
// value, so no opcode of the file can look like it.
enum { VM_OP_CODE_END = 0x100 };

// Entries of the op stack's guard room on either side.  The stack top is
// checked before each instruction; one instruction moves it by at most two.
enum { VM_INTERP_GUARD = 8 };

int vm_interpDepth;

// Op stacks of nested interpreted calls.  Static so that no host stack
// contents ever show through an entry a module reads before writing.
static int vm_interpOpStacks[VM_MAX_NESTING][VM_INTERP_OPSTACK + 2 * VM_INTERP_GUARD];

// ---------------------------------------------------------------------------
// Preparation
void VM_PrepareInterpreter(vm_t *vm, const vmImageHeader *header, const byte *bytecode)
{
    int length = header->codeLength;
    int count = header->instrCount;

    int *code = (int *)Hunk_Alloc((length + 1) * 4, HUNK_PREF_ANY);
    byte *starts = (byte *)Hunk_Alloc(length + 1, HUNK_PREF_ANY);

    int p = 0;
    for (int i = 0; i < count; i++) {
        vm->instrOffsets[i] = p;
        if (p >= length)
            VM_LoadError(vm, ERRLVL_FATAL, "VM_PrepareInterpreter: pc > header->codeLength");
        int op = bytecode[p];
        int operand = VM_OperandSize(op);
        // The prepared array has one entry per code byte: an operand that
        // reaches past the code would be written past the array.
        if (p + 1 + operand > length)
            VM_LoadError(vm, ERRLVL_FATAL, "VM_PrepareInterpreter: pc > header->codeLength");
        code[p] = op;
        starts[p] = 1;
        if (operand == 4)
            code[p + 1] = (int)((uint32_t)bytecode[p + 1] | ((uint32_t)bytecode[p + 2] << 8) |
                                ((uint32_t)bytecode[p + 3] << 16) | ((uint32_t)bytecode[p + 4] << 24));
        else if (operand == 1)
            code[p + 1] = bytecode[p + 1];
        p += 1 + operand;
    }
    // Code bytes after the last instruction are never instructions.
    for (int q = p; q <= length; q++)
        code[q] = VM_OP_CODE_END;

    for (int i = 0; i < count; i++) {
        int at = vm->instrOffsets[i];
        int op = code[at];
        // Frames are whole words, as the compiled code relies on.
        if ((op == OP_FRAME_ENTER || op == OP_FRAME_LEAVE) && (code[at + 1] & 3))
            VM_LoadError(vm, ERRLVL_DROP, "VM_PrepareInterpreter: bad frame size %d at instruction %d",
                         code[at + 1], i);
        if (op >= OP_BR_EQ && op <= OP_BR_GE_F) {
            int target = code[at + 1];
            if (target < 0 || target >= count)
                VM_LoadError(vm, ERRLVL_DROP,
                             "VM_PrepareInterpreter: bad branch target %d at instruction %d", target, i);
            code[at + 1] = vm->instrOffsets[target];
        }
    }

    vm->codeImage = code;
    vm->instrStartMap = starts;
}

// ---------------------------------------------------------------------------
// Arithmetic with the exact results of the compiled code (SSE scalar
// instructions): a NaN operand gives the first NaN operand made quiet, the
// left one first, whatever order the compiler would pick for C's operator.
static inline int VM_IsNaN(uint32_t bits)
{
    return (bits & 0x7fffffffu) > 0x7f800000u;
}

static inline float VM_Float(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

static inline uint32_t VM_Bits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

enum { VM_QUIET_BIT = 0x00400000 };

static inline uint32_t VM_FloatOp(int op, uint32_t left, uint32_t right)
{
    if (VM_IsNaN(left))
        return left | VM_QUIET_BIT;
    if (VM_IsNaN(right))
        return right | VM_QUIET_BIT;
    float a = VM_Float(left);
    float b = VM_Float(right);
    switch (op) {
    case OP_ADD_F: return VM_Bits(a + b);
    case OP_SUB_F: return VM_Bits(a - b);
    case OP_MUL_F: return VM_Bits(a * b);
    default: return VM_Bits(a / b);
    }
}

// Truncation toward zero; NaN and values outside the int range give
// 0x80000000, as the processor's truncating conversion does.
static inline int VM_FloatToInt(uint32_t bits)
{
    float f = VM_Float(bits);
    if (!(f >= -2147483648.0f && f < 2147483648.0f))
        return (int)0x80000000u;
    return (int)f;
}

static inline int VM_ReadData32(const byte *image, int address)
{
    int v;
    memcpy(&v, image + address, 4);
    return v;
}

static inline void VM_WriteData32(byte *image, int address, int value)
{
    memcpy(image + address, &value, 4);
}

// Copies words inside the image.  The length is cut so that neither block
// passes the end of the image (a block that ends exactly at the end is
// copied whole); overlapping blocks copy as if through a buffer.
static void VM_BlockCopy(vm_t *vm, int dest, int src, int n)
{
    byte *image = vm->dataImage;
    int mask = vm->dataAddrMask;
    int size = mask + 1;
    if (n <= 0)
        return;
    int s = src & mask;
    int d = dest & mask;
    int count = n;
    if (count > size - s)
        count = size - s;
    if (count > size - d)
        count = size - d;
    if ((((uintptr_t)(image + s)) | ((uintptr_t)(image + d)) | (uintptr_t)count) & 3)
        Com_PrintToConsole("^3Warning: OP_BLOCK_COPY not dword aligned\n");
    memmove(image + d, image + s, (size_t)(count >> 2) * 4);
}

// ---------------------------------------------------------------------------
// Running
int VM_RunInterpreted(vm_t *vm, int *args)
{
    vm->runningBytecode = 1;
    vm_debugLevel = 0;
    vm->callDepth = 0;

    if (vm_interpDepth >= VM_MAX_NESTING)
        VM_Fault(vm, VMFAULT_NESTING);
    int *opStack = vm_interpOpStacks[vm_interpDepth++] + VM_INTERP_GUARD;

    byte *const image = vm->dataImage;
    const int mask = vm->dataAddrMask;
    const int *const code = (const int *)vm->codeImage;
    const int *const offsets = vm->instrOffsets;
    const byte *const starts = vm->instrStartMap;
    const unsigned instrCount = (unsigned)vm->instrCount;
    const unsigned codeLength = (unsigned)vm->codeLength;
    // Frames live between stackBottom and the entry frame of a call made
    // at the top of the image.
    const int stackBottom = vm->stackBottom;
    const unsigned stackRange = (unsigned)(vm->stackTop - stackBottom);

    const int entryStack = vm->programStack;
    const int instance = vm->instance;
    int ps = entryStack - VM_ENTRY_FRAME_BYTES;
    // (An image too small for one entry frame has no valid range at all.)
    if (vm->stackTop < stackBottom || (unsigned)(ps - stackBottom) > stackRange)
        VM_Fault(vm, VMFAULT_PROGRAM_STACK);

    VM_WriteData32(image, ps, -1);
    VM_WriteData32(image, ps + 4, 0);
    for (int i = 0; i < 10; i++)
        VM_WriteData32(image, ps + 8 + 4 * i, args[i]);

    int *top = opStack;   // entry 0 is the spare; the first push writes entry 1
    int pc = 0;

    for (;;) {
        if ((uintptr_t)(top - opStack) >= VM_INTERP_OPSTACK)
            VM_Fault(vm, VMFAULT_OPSTACK);

        int op = code[pc];
        switch (op) {
        case OP_FRAME_ENTER:
            ps = (int)((unsigned)ps - (unsigned)code[pc + 1]);
            if ((unsigned)(ps - stackBottom) > stackRange)
                VM_Fault(vm, VMFAULT_PROGRAM_STACK);
            pc += 5;
            break;

        case OP_FRAME_LEAVE: {
            ps = (int)((unsigned)ps + (unsigned)code[pc + 1]);
            if ((unsigned)(ps - stackBottom) > stackRange)
                VM_Fault(vm, VMFAULT_PROGRAM_STACK);
            int back = VM_ReadData32(image, ps);
            if (back == -1)
                goto done;
            // Module memory holds the return position: only an instruction
            // start is taken.
            if ((unsigned)back >= codeLength || !starts[back])
                VM_Fault(vm, VMFAULT_BAD_RETURN);
            pc = back;
            break;
        }

        case OP_CALL_TOP: {
            VM_WriteData32(image, ps, pc + 1);
            int target = *top--;
            if ((unsigned)target < instrCount) {
                if (vm->callCounts)
                    vm->callCounts[target]++;
                pc = offsets[target];
                break;
            }
            if (target >= 0)
                VM_Fault(vm, VMFAULT_BAD_JUMP);
            // A system call: the number goes in the word above the return
            // position, the arguments PUT_ARG stored follow it.  The record
            // gets the stack pointer so that an entry call made from inside
            // the system call builds its frame below this one.
            if (!vm->syscallHandler)
                VM_Fault(vm, VMFAULT_RELEASED);
            int savedDepth = vm->callDepth;
            vm->programStack = ps - 4;
            VM_WriteData32(image, ps + 4, -1 - target);
            int result = (int)vm->syscallHandler((intptr_t *)(image + ps + 4));
            if (vm->instance != instance)
                VM_EndReleasedCall();   // its code and image may be gone
            vm->callDepth = savedDepth;
            *++top = result;
            pc += 1;
            break;
        }

        case OP_PUSH_SLOT:
            // Written as 0: the compiled code pushes the same, so the value
            // of a void call is the same in both.
            *++top = 0;
            pc += 1;
            break;
        case OP_DROP:
            top--;
            pc += 1;
            break;
        case OP_PUSH_CONST:
            *++top = code[pc + 1];
            pc += 5;
            break;
        case OP_PUSH_LOCAL:
            *++top = (int)((unsigned)ps + (unsigned)code[pc + 1]);
            pc += 5;
            break;
        case OP_JUMP_TOP: {
            int target = *top--;
            if ((unsigned)target >= instrCount)
                VM_Fault(vm, VMFAULT_BAD_JUMP);
            pc = offsets[target];
            break;
        }

#define VM_BRANCH(opcode, type, cond)             \
    case opcode: {                                \
        type r0 = (type)top[0];                   \
        type r1 = (type)top[-1];                  \
        top -= 2;                                 \
        pc = (cond) ? code[pc + 1] : pc + 5;      \
        break;                                    \
    }
        VM_BRANCH(OP_BR_EQ, int, r1 == r0)
        VM_BRANCH(OP_BR_NE, int, r1 != r0)
        VM_BRANCH(OP_BR_LT_I, int, r1 < r0)
        VM_BRANCH(OP_BR_LE_I, int, r1 <= r0)
        VM_BRANCH(OP_BR_GT_I, int, r1 > r0)
        VM_BRANCH(OP_BR_GE_I, int, r1 >= r0)
        VM_BRANCH(OP_BR_LT_U, unsigned, r1 < r0)
        VM_BRANCH(OP_BR_LE_U, unsigned, r1 <= r0)
        VM_BRANCH(OP_BR_GT_U, unsigned, r1 > r0)
        VM_BRANCH(OP_BR_GE_U, unsigned, r1 >= r0)
#undef VM_BRANCH

#define VM_FLOAT_BRANCH(opcode, cond)                       \
    case opcode: {                                          \
        float r0 = VM_Float((uint32_t)top[0]);              \
        float r1 = VM_Float((uint32_t)top[-1]);             \
        top -= 2;                                           \
        pc = (cond) ? code[pc + 1] : pc + 5;                \
        break;                                              \
    }
        VM_FLOAT_BRANCH(OP_BR_EQ_F, r1 == r0)
        VM_FLOAT_BRANCH(OP_BR_NE_F, r1 != r0)
        VM_FLOAT_BRANCH(OP_BR_LT_F, r1 < r0)
        VM_FLOAT_BRANCH(OP_BR_LE_F, r1 <= r0)
        VM_FLOAT_BRANCH(OP_BR_GT_F, r1 > r0)
        VM_FLOAT_BRANCH(OP_BR_GE_F, r1 >= r0)
#undef VM_FLOAT_BRANCH

        case OP_READ_U8:
            *top = image[*top & mask];
            pc += 1;
            break;
        case OP_READ_U16: {
            uint16_t v;
            memcpy(&v, image + (*top & mask), 2);
            *top = v;
            pc += 1;
            break;
        }
        case OP_READ_32:
            *top = VM_ReadData32(image, *top & mask);
            pc += 1;
            break;
        case OP_WRITE_8:
            image[top[-1] & mask] = (byte)top[0];
            top -= 2;
            pc += 1;
            break;
        case OP_WRITE_16: {
            uint16_t v = (uint16_t)top[0];
            memcpy(image + (top[-1] & mask & ~1), &v, 2);
            top -= 2;
            pc += 1;
            break;
        }
        case OP_WRITE_32:
            VM_WriteData32(image, top[-1] & mask & ~3, top[0]);
            top -= 2;
            pc += 1;
            break;
        case OP_PUT_ARG:
            // ps is inside the stack range and the operand below 256: the
            // store lands in the image or its tail.
            VM_WriteData32(image, ps + code[pc + 1], *top--);
            pc += 2;
            break;
        case OP_BLOCK_COPY:
            VM_BlockCopy(vm, top[-1], top[0], code[pc + 1]);
            top -= 2;
            pc += 5;
            break;

        case OP_EXTEND_S8:
            *top = (int8_t)*top;
            pc += 1;
            break;
        case OP_EXTEND_S16:
            *top = (int16_t)*top;
            pc += 1;
            break;
        case OP_NEG_I:
            *top = (int)(0u - (unsigned)*top);
            pc += 1;
            break;

#define VM_INT_BINARY(opcode, expr)                 \
    case opcode: {                                  \
        unsigned r0 = (unsigned)top[0];             \
        unsigned r1 = (unsigned)top[-1];            \
        (void)r0;                                   \
        (void)r1;                                   \
        top--;                                      \
        *top = (int)(expr);                         \
        pc += 1;                                    \
        break;                                      \
    }
        VM_INT_BINARY(OP_ADD_I, r1 + r0)
        VM_INT_BINARY(OP_SUB_I, r1 - r0)
        VM_INT_BINARY(OP_MUL_I, r1 * r0)
        VM_INT_BINARY(OP_MUL_U, r1 * r0)
        VM_INT_BINARY(OP_AND, r1 & r0)
        VM_INT_BINARY(OP_OR, r1 | r0)
        VM_INT_BINARY(OP_XOR, r1 ^ r0)
        VM_INT_BINARY(OP_SHL, r1 << (r0 & 31))
        VM_INT_BINARY(OP_SHR_I, (unsigned)((int)r1 >> (r0 & 31)))
        VM_INT_BINARY(OP_SHR_U, r1 >> (r0 & 31))
#undef VM_INT_BINARY

        case OP_DIV_I:
        case OP_MOD_I: {
            int r0 = top[0];
            int r1 = top[-1];
            if (r0 == 0)
                VM_Fault(vm, VMFAULT_DIV_ZERO);
            if (r0 == -1 && r1 == (int)0x80000000u)
                VM_Fault(vm, VMFAULT_DIV_OVERFLOW);
            top--;
            *top = op == OP_DIV_I ? r1 / r0 : r1 % r0;
            pc += 1;
            break;
        }
        case OP_DIV_U:
        case OP_MOD_U: {
            unsigned r0 = (unsigned)top[0];
            unsigned r1 = (unsigned)top[-1];
            if (r0 == 0)
                VM_Fault(vm, VMFAULT_DIV_ZERO);
            top--;
            *top = (int)(op == OP_DIV_U ? r1 / r0 : r1 % r0);
            pc += 1;
            break;
        }
        case OP_NOT:
            *top = ~*top;
            pc += 1;
            break;

        case OP_NEG_F:
            // The sign bit alone, so NaN payloads pass unchanged.
            *top = (int)((uint32_t)*top ^ 0x80000000u);
            pc += 1;
            break;
        case OP_ADD_F:
        case OP_SUB_F:
        case OP_DIV_F:
        case OP_MUL_F:
            top[-1] = (int)VM_FloatOp(op, (uint32_t)top[-1], (uint32_t)top[0]);
            top--;
            pc += 1;
            break;
        case OP_INT_TO_FLOAT:
            *top = (int)VM_Bits((float)*top);
            pc += 1;
            break;
        case OP_FLOAT_TO_INT:
            *top = VM_FloatToInt((uint32_t)*top);
            pc += 1;
            break;

        case VM_OP_CODE_END:
            VM_Fault(vm, VMFAULT_CODE_END);

        default:
            // OP_NONE, OP_SKIP, OP_DEBUG_BREAK and unknown opcodes.
            pc += 1;
            break;
        }
    }

done:
    vm_interpDepth--;
    vm->runningBytecode = 0;
    if (top - opStack != 1)
        Com_RaiseError(ERRLVL_DROP, "Interpreter error: opStack = %ld", (long)(top - opStack));
    vm->programStack = entryStack;
    return *top;
}
