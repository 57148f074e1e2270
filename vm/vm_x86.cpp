// The x86 code generator: translates a bytecode image once, when it is
// created, into 32-bit machine code with the interpreter's meaning.
//
// Register use of generated code:
//   EDI  address of the op stack's top entry (push adds 4, pop subtracts 4)
//   ESI  programStack, an offset into the data image
//   EBX  data address of a load or store, masked into the image
//   EAX  a value in transit; the op-stack top after "89 07" (mov [edi], eax)
//   ECX, EDX  shift and copy counts, division remainder, check scratch
//   EBP  address of the op stack's entry 0 (for the bounds checks)
// Every data access is [EBX + image] or [ESI + image] with the image address
// as displacement, so the code is tied to one module and never moves.
//
// Instructions are emitted from fixed byte templates in three passes: pass 0
// finds the forward branch targets, pass 1 lays the code out knowing them
// all, and pass 2 writes the same bytes again with direct jumps and calls
// aimed at the offsets of pass 1 (every jump has the 32-bit form, so no
// size depends on a target).  A small peephole on the last emitted op-stack
// instruction removes push/pop pairs and lets the top travel in EAX; loads
// of locals, constant operands, known jump and call targets and increments
// of a local are fused into the instructions that use them.  Computed jumps
// and calls go through the module's instruction-offset table, whose entries
// are always the start of a machine instruction.
//
// The sandbox is built in: addresses are masked; the program stack is
// checked whenever ESI changes; the op stack at every backward branch or
// jump, every forward target, call and return, and at least every 64
// instructions in a straight line (the op stack has guard room beyond the
// most those can move it); jump and call targets against the instruction
// count; divisors against 0 and the INT_MIN / -1 overflow; the host stack
// against a floor at every module call.  Floating
// point uses SSE scalar instructions so results match the interpreter bit
// for bit and comparisons follow IEEE ordering.
#include "vm/vm_local.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

vmX86Run_t vm_x86run;

// Op-stack entries of guard room on each side of a compiled call's op stack.
enum { VM_X86_GUARD = 256 };
// A check of the op stack is emitted at least this often (in instructions).
enum { VM_X86_CHECK_INTERVAL = 64 };
// Room kept free in the work buffer for one instruction's code.
enum { VM_X86_MAX_TEMPLATE = 512 };
enum { VM_X86_MAX_CODE = 256 * 1024 * 1024 };
// Local offsets read straight through ESI, unmasked.  ESI never leaves
// [stackBottom, stackTop] and stackTop is 48 bytes below the image's end,
// so such a word always lies within the image and its zeroed tail.
enum { VM_X86_DIRECT_LOCAL = VM_ENTRY_FRAME_BYTES + VM_DATA_TAIL_BYTES - 4 };

static int vmx_opStacks[VM_MAX_NESTING][VM_X86_OPSTACK + 2 * VM_X86_GUARD];

// ---------------------------------------------------------------------------
// Run-time support written in assembly: the entry trampoline and the call
// stub generated code reaches through vmx_callStubCell.
extern "C" void VMX_Enter(void *code, int programStack, int *opStack, int *out)
    __asm__("jx_vm_x86_enter");
extern "C" void VMX_CallStub(void) __asm__("jx_vm_callstub");
extern "C" int VMX_SystemCall(int target, int programStack) __asm__("jx_vm_x86_syscall");
extern "C" void VMX_FaultOpStack(void) __asm__("jx_vm_fault_opstack");
extern "C" void VMX_FaultProgramStack(void) __asm__("jx_vm_fault_programstack");
extern "C" void VMX_FaultBadJump(void) __asm__("jx_vm_fault_badjump");
extern "C" void VMX_FaultDivZero(void) __asm__("jx_vm_fault_divzero");
extern "C" void VMX_FaultDivOverflow(void) __asm__("jx_vm_fault_divoverflow");
extern "C" void VMX_FaultHostStack(void) __asm__("jx_vm_fault_hoststack");
extern "C" void VMX_FaultCodeEnd(void) __asm__("jx_vm_fault_codeend");

static_assert(offsetof(vmX86Run_t, instrOffsets) == 0, "call stub layout");
static_assert(offsetof(vmX86Run_t, instrCount) == 4, "call stub layout");
static_assert(offsetof(vmX86Run_t, opLow) == 8, "call stub layout");
static_assert(offsetof(vmX86Run_t, opHigh) == 12, "call stub layout");
static_assert(offsetof(vmX86Run_t, espFloor) == 16, "call stub layout");
static_assert(offsetof(vmX86Run_t, callCounts) == 20, "call stub layout");
static_assert(offsetof(vm_t, programStack) == 0, "call stub layout");
static_assert((VM_X86_OPSTACK - 1) * 4 == 4092, "the call stub's op-stack range");

// Entry: (code, programStack, op-stack entry 0, out[2]) -> out = ESI, EDI.
// Call stub: pops the target; a module instruction number continues there
// (the callee returns straight to the caller), a negative one is a system
// call, anything else a fault.
__asm__(
    ".section .text\n"
    ".intel_syntax noprefix\n"
    ".globl jx_vm_x86_enter\n"
    "jx_vm_x86_enter:\n"
    "    push ebp\n"
    "    push ebx\n"
    "    push esi\n"
    "    push edi\n"
    "    mov eax, dword ptr [esp+20]\n"
    "    mov esi, dword ptr [esp+24]\n"
    "    mov edi, dword ptr [esp+28]\n"
    "    mov ebp, edi\n"
    "    cld\n"
    "    call eax\n"
    "    mov eax, dword ptr [esp+32]\n"
    "    mov dword ptr [eax], esi\n"
    "    mov dword ptr [eax+4], edi\n"
    "    pop edi\n"
    "    pop esi\n"
    "    pop ebx\n"
    "    pop ebp\n"
    "    ret\n"
    "\n"
    ".globl jx_vm_callstub\n"
    "jx_vm_callstub:\n"
    "    mov eax, dword ptr [edi]\n"
    "    sub edi, 4\n"
    "    cmp eax, dword ptr [jx_vm_x86run+4]\n"
    "    jae .Lvmx_not_module\n"
    "    cmp esp, dword ptr [jx_vm_x86run+16]\n"
    "    jb .Lvmx_host_stack\n"
    "    mov ecx, edi\n"
    "    sub ecx, ebp\n"
    "    cmp ecx, 4092\n"
    "    ja .Lvmx_op_stack\n"
    "    mov ecx, dword ptr [jx_vm_x86run+20]\n"
    "    test ecx, ecx\n"
    "    jz .Lvmx_uncounted\n"
    "    inc dword ptr [ecx+eax*4]\n"
    ".Lvmx_uncounted:\n"
    "    mov ecx, dword ptr [jx_vm_x86run]\n"
    "    jmp dword ptr [ecx+eax*4]\n"
    ".Lvmx_not_module:\n"
    "    test eax, eax\n"
    "    jns .Lvmx_bad_jump\n"
    "    push ebp\n"
    "    mov ebp, esp\n"
    "    and esp, -16\n"
    "    sub esp, 8\n"
    "    push esi\n"
    "    push eax\n"
    "    call jx_vm_x86_syscall\n"
    "    mov esp, ebp\n"
    "    pop ebp\n"
    "    mov dword ptr [edi+4], eax\n"
    "    add edi, 4\n"
    "    ret\n"
    ".Lvmx_host_stack:\n"
    "    call jx_vm_fault_hoststack\n"
    ".Lvmx_op_stack:\n"
    "    call jx_vm_fault_opstack\n"
    ".Lvmx_bad_jump:\n"
    "    call jx_vm_fault_badjump\n"
    ".att_syntax prefix\n");

// A system call from compiled code: the number goes in the word above the
// return position, the arguments OP_PUT_ARG stored follow it.  The record
// gets the stack pointer first so that an entry call made from inside the
// system call builds its frame below this one.
int VMX_SystemCall(int target, int programStack)
{
    vm_t *vm = vm_x86run.vm;
    vm_t *savedCurrent = vm_current;
    if (!vm->syscallHandler)
        VM_Fault(vm, VMFAULT_RELEASED);
    const int instance = vm->instance;
    vm->programStack = programStack - 4;
    intptr_t *args = (intptr_t *)(vm->dataImage + programStack + 4);
    args[0] = -1 - target;
    int result = (int)vm->syscallHandler(args);
    if (vm->instance != instance)
        VM_EndReleasedCall();   // its code and image may be gone
    vm_current = savedCurrent;
    return result;
}

// Called from generated code with whatever stack alignment it has.
#define VMX_FAULT_ENTRY(fn, fault)                                          \
    __attribute__((force_align_arg_pointer)) void fn(void)                  \
    {                                                                       \
        VM_Fault(vm_x86run.vm, fault);                                      \
    }
VMX_FAULT_ENTRY(VMX_FaultOpStack, VMFAULT_OPSTACK)
VMX_FAULT_ENTRY(VMX_FaultProgramStack, VMFAULT_PROGRAM_STACK)
VMX_FAULT_ENTRY(VMX_FaultBadJump, VMFAULT_BAD_JUMP)
VMX_FAULT_ENTRY(VMX_FaultDivZero, VMFAULT_DIV_ZERO)
VMX_FAULT_ENTRY(VMX_FaultDivOverflow, VMFAULT_DIV_OVERFLOW)
VMX_FAULT_ENTRY(VMX_FaultHostStack, VMFAULT_NESTING)
VMX_FAULT_ENTRY(VMX_FaultCodeEnd, VMFAULT_CODE_END)
#undef VMX_FAULT_ENTRY

// Cells holding the addresses generated code calls indirectly.
static void *vmx_callStubCell = (void *)VMX_CallStub;
static void *vmx_faultCells[VMFAULT_COUNT] = {
    (void *)VMX_FaultOpStack,     // VMFAULT_OPSTACK
    (void *)VMX_FaultProgramStack,// VMFAULT_PROGRAM_STACK
    (void *)VMX_FaultBadJump,     // VMFAULT_BAD_JUMP
    (void *)VMX_FaultDivZero,     // VMFAULT_DIV_ZERO
    (void *)VMX_FaultDivOverflow, // VMFAULT_DIV_OVERFLOW
    (void *)VMX_FaultHostStack,   // VMFAULT_NESTING
    nullptr,                      // VMFAULT_BAD_RETURN: returns use the host stack
    (void *)VMX_FaultCodeEnd,     // VMFAULT_CODE_END
    nullptr,                      // VMFAULT_RELEASED: raised by the system-call path
};

// ---------------------------------------------------------------------------
// Generator state
enum vmLastEmitted_t {
    LAST_NONE = 0,
    LAST_STORE_EAX,   // "89 07": EAX holds the op-stack top
    LAST_DROP1,       // "83 EF 04"
    LAST_DROP2,       // "83 EF 08"
};

// Remembered opcode of an instruction that was part of a fusion: matches no
// peephole rule.
enum { VMX_FUSED = -1 };

static struct {
    vm_t *vm;
    const byte *code;
    int codeLength;
    int instrCount;
    int *bcOffsets;     // bytecode position of every instruction
    byte *buf;          // work buffer (system heap)
    int bufSize;
    int fill;
    byte *marks;        // jump-target marks, one per instruction
    byte *forwardTargets;   // targets of forward jumps: they check the op stack
    int instr;          // instruction being compiled
    int last;           // vmLastEmitted_t
    int prevOp[2];      // [0] previous instruction, [1] the one before
    int localOperand[2];// operands of the two most recent OP_PUSH_LOCAL
    int localCodeAt[2]; // where their own code (push, lea, store) starts
    int localCodeEnd[2];// and ends
    int lastConst;
    int constStoreEnd;  // fill right after an OP_PUSH_CONST's "C7 07" store, or -1
    int sinceCheck;     // instructions since the last op-stack check
    int pass;
    int *finalOffsets;  // offsets of pass 1, which pass 2 repeats byte for byte
    int counting;       // calls are counted for vmprofile (symbols load in developer mode)
} gen;

void VM_AbandonCompile(void)
{
    free(gen.buf);
    free(gen.bcOffsets);
    free(gen.marks);
    free(gen.finalOffsets);
    free(gen.forwardTargets);
    gen.finalOffsets = nullptr;
    gen.forwardTargets = nullptr;
    gen.buf = nullptr;
    gen.bcOffsets = nullptr;
    gen.marks = nullptr;
}

// ---------------------------------------------------------------------------
// Emitting
static int Hex(int c)
{
    int value = Com_HexDigitValue(c);
    if (value < 0)
        Com_RaiseError(ERRLVL_DROP, "Hex: bad char '%c'", c);
    return value;
}

static void VM_EmitByte(int v)
{
    gen.buf[gen.fill++] = (byte)v;
    gen.last = LAST_NONE;
}

static void VM_EmitInt(int v)
{
    VM_EmitByte(v & 0xff);
    VM_EmitByte((v >> 8) & 0xff);
    VM_EmitByte((v >> 16) & 0xff);
    VM_EmitByte((v >> 24) & 0xff);
}

static void VM_EmitAddress(const void *p)
{
    VM_EmitInt((int)(uintptr_t)p);
}

// A direct jump, conditional jump or call to an instruction: always the
// 32-bit displacement form, so the sizes of passes 1 and 2 are the same and
// pass 2 can aim at the offsets pass 1 found.  condition is the second byte
// of the "0F 8x" form, 0 for "E9" (jmp) and 1 for "E8" (call).
enum { VMX_JMP = 0, VMX_CALL = 1 };
static void VM_EmitJumpTo(int condition, int target)
{
    if (condition == VMX_JMP)
        VM_EmitByte(0xE9);
    else if (condition == VMX_CALL)
        VM_EmitByte(0xE8);
    else {
        VM_EmitByte(0x0F);
        VM_EmitByte(condition);
    }
    int displacement = 0;
    if (gen.pass == 2)
        displacement = gen.finalOffsets[target] - (gen.fill + 4);
    VM_EmitInt(displacement);
}

// "83 EF 04": pairs of hex digits, each pair followed by one separator; the
// text ends after a pair followed by its terminator.
static void VM_EmitHexString(const char *text)
{
    for (;;) {
        int hi = Hex(text[0]);
        int lo = Hex(text[1]);
        VM_EmitByte(hi * 16 + lo);
        if (!text[2])
            return;
        text += 3;
    }
}

static void VM_EnsureRoom(void)
{
    if (gen.fill <= gen.bufSize - VM_X86_MAX_TEMPLATE)
        return;
    int size = gen.bufSize * 2;
    if (size > VM_X86_MAX_CODE)
        VM_LoadError(gen.vm, ERRLVL_FATAL, "VM_CompileX86: maxLength exceeded");
    byte *grown = (byte *)realloc(gen.buf, size);
    if (!grown)
        VM_LoadError(gen.vm, ERRLVL_FATAL, "VM_CompileX86: maxLength exceeded");
    gen.buf = grown;
    gen.bufSize = size;
}

// Removes the last n bytes (code of the previous instructions).  Every
// instruction whose code started inside them now starts where they began:
// an offset-table entry must always be the start of a machine instruction.
static void VM_RemoveBytes(int n)
{
    gen.fill -= n;
    for (int j = gen.instr; j >= 0 && gen.vm->instrOffsets[j] > gen.fill; j--)
        gen.vm->instrOffsets[j] = gen.fill;
    gen.last = LAST_NONE;
}

// Rules that reuse or remove code of the previous instruction apply only
// where no branch can arrive: not at a marked instruction, nor at a marked
// one without code of its own just before it.
static int VM_MayReuse(void)
{
    if (gen.marks[gen.instr])
        return 0;
    int start = gen.vm->instrOffsets[gen.instr];
    for (int j = gen.instr - 1; j >= 0 && gen.vm->instrOffsets[j] == start; j--) {
        if (gen.marks[j])
            return 0;
    }
    return 1;
}

static int VM_PreviousLeftTopInEAX(void)
{
    int op = gen.prevOp[0];
    return op == OP_DIV_I || op == OP_DIV_U || op == OP_MUL_I || op == OP_MUL_U;
}

static int VM_PreviousConstStore(void)
{
    return gen.prevOp[0] == OP_PUSH_CONST && gen.constStoreEnd == gen.fill;
}

static void VM_Mark(int instr)
{
    if (instr >= 0 && instr < gen.instrCount)
        gen.marks[instr] = 1;
}

// ---------------------------------------------------------------------------
// Peephole helpers
static void VM_EmitStackPush(void)
{
    if (VM_MayReuse() && gen.last == LAST_DROP1) {
        VM_RemoveBytes(3);   // the push cancels the pop
        return;
    }
    if (VM_MayReuse() && gen.last == LAST_DROP2) {
        VM_RemoveBytes(3);
        VM_EmitHexString("83 EF 04");
        return;
    }
    VM_EmitHexString("83 C7 04");
}

static void VM_EmitLoadTopEAX(void)
{
    if (VM_MayReuse() && gen.last == LAST_STORE_EAX) {
        VM_RemoveBytes(2);   // EAX already holds the top
        return;
    }
    if (VM_MayReuse() && VM_PreviousLeftTopInEAX())
        return;
    if (VM_MayReuse() && VM_PreviousConstStore()) {
        VM_RemoveBytes(6);
        VM_EmitByte(0xB8);
        VM_EmitInt(gen.lastConst);
        return;
    }
    VM_EmitHexString("8B 07");
}

static void VM_EmitLoadTopEBX(int mask)
{
    if (VM_MayReuse() && gen.last == LAST_STORE_EAX) {
        VM_RemoveBytes(2);
        VM_EmitHexString("8B D8");
    } else if (VM_MayReuse() && VM_PreviousLeftTopInEAX()) {
        VM_EmitHexString("8B D8");
    } else if (VM_MayReuse() && VM_PreviousConstStore()) {
        VM_RemoveBytes(6);
        VM_EmitByte(0xBB);
        VM_EmitInt(gen.lastConst & mask);
        return;
    } else {
        VM_EmitHexString("8B 1F");
    }
    VM_EmitHexString("81 E3");   // and ebx, mask
    VM_EmitInt(mask);
}

// ---------------------------------------------------------------------------
// Checks
static void VM_EmitFaultCall(int fault)
{
    VM_EmitHexString("FF 15");
    VM_EmitAddress(&vmx_faultCells[fault]);
}

static void VM_EmitOpStackCheck(void)
{
    VM_EmitHexString("8B CF 2B CD");    // ecx = edi - op-stack base
    VM_EmitHexString("81 F9");          // cmp ecx, last valid entry (unsigned)
    VM_EmitInt((VM_X86_OPSTACK - 1) * 4);
    VM_EmitHexString("76 06");          // jbe ok
    VM_EmitFaultCall(VMFAULT_OPSTACK);
    gen.sinceCheck = 0;
}

// ESI is inside [stackBottom, stackTop] wherever module code runs: the entry
// puts it there and each change is checked here.  So a frame change needs
// only the bound it moves toward.  Going down, the signed compare also
// catches a subtraction that wrapped below 0; going up, the unsigned one
// catches an addition past 2^31.
// The op-stack check of a jump or branch: at the source when it goes back
// (every loop passes one), at the target when it goes forward (the target
// checks on arrival, and a branch that leaves a loop costs nothing per
// iteration).  Either way no path runs more than the check interval of
// instructions in a straight line between two checks.
static void VM_CheckTransferTo(int target)
{
    if (target <= gen.instr)
        VM_EmitOpStackCheck();
    else
        gen.forwardTargets[target] = 1;
}

static void VM_EmitProgramStackCheck(int downward)
{
    vm_t *vm = gen.vm;
    if (downward) {
        VM_EmitHexString("81 FE");      // cmp esi, stackBottom
        VM_EmitInt(vm->stackBottom);
        VM_EmitHexString("7D 06");      // jge ok
    } else {
        VM_EmitHexString("81 FE");      // cmp esi, stackTop
        VM_EmitInt(vm->stackTop);
        VM_EmitHexString("76 06");      // jbe ok
    }
    VM_EmitFaultCall(VMFAULT_PROGRAM_STACK);
}

// ---------------------------------------------------------------------------
// Templates
static int VM_OpAt(int instr)
{
    if (instr < 0 || instr >= gen.instrCount)
        return -1;
    return gen.code[gen.bcOffsets[instr]];
}

static int VM_OperandAt(int instr)
{
    const byte *p = gen.code + gen.bcOffsets[instr] + 1;
    return (int)((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) |
                 ((uint32_t)p[3] << 24));
}

// The instruction after the current one, when a fusion may absorb it.
static int VM_AbsorbableOp(int ahead)
{
    int instr = gen.instr + ahead;
    if (instr >= gen.instrCount || gen.marks[instr])
        return -1;
    return VM_OpAt(instr);
}

static int VM_StoreMask(int op)
{
    int mask = gen.vm->dataAddrMask;
    if (op == OP_WRITE_16)
        return mask & ~1;
    if (op == OP_WRITE_32)
        return mask & ~3;
    return mask;
}

static void VM_EmitStoreFromEAX(int op)
{
    const char *store = op == OP_WRITE_8 ? "88 83" : op == OP_WRITE_16 ? "66 89 83" : "89 83";
    VM_EmitHexString(store);
    VM_EmitAddress(gen.vm->dataImage);
}

static int VM_EmitPushConst(int c)
{
    vm_t *vm = gen.vm;
    int next = VM_AbsorbableOp(1);
    if (next == OP_READ_U8 || next == OP_READ_U16 || next == OP_READ_32) {
        VM_EmitStackPush();
        VM_EmitByte(0xBB);   // mov ebx, image + (c AND mask)
        VM_EmitInt((int)((uintptr_t)vm->dataImage + (uint32_t)(c & vm->dataAddrMask)));
        VM_EmitHexString(next == OP_READ_U8 ? "0F B6 03" : next == OP_READ_U16 ? "0F B7 03" : "8B 03");
        VM_EmitHexString("89 07");
        gen.last = LAST_STORE_EAX;
        return 1;
    }
    if (next == OP_WRITE_8 || next == OP_WRITE_16 || next == OP_WRITE_32) {
        VM_EmitLoadTopEBX(VM_StoreMask(next));   // the address is the current top
        VM_EmitByte(0xB8);                       // mov eax, c
        VM_EmitInt(c);
        VM_EmitStoreFromEAX(next);
        VM_EmitHexString("83 EF 04");
        gen.last = LAST_DROP1;
        return 1;
    }
    if (next == OP_ADD_I || next == OP_SUB_I) {
        VM_EmitHexString(next == OP_ADD_I ? "81 07" : "81 2F");   // add/sub [edi], c
        VM_EmitInt(c);
        return 1;
    }
    if (next == OP_JUMP_TOP && c >= 0 && c < gen.instrCount) {
        // A jump to a known instruction: no push, no pop, no range check.
        VM_Mark(c);
        VM_CheckTransferTo(c);
        VM_EmitJumpTo(VMX_JMP, c);
        return 1;
    }
    if (next == OP_CALL_TOP && c >= 0 && c < gen.instrCount) {
        // A call of a known function: the call stub's checks, inline.
        VM_EmitHexString("C7 86");       // mov [esi + image], return position
        VM_EmitAddress(vm->dataImage);
        VM_EmitInt(gen.bcOffsets[gen.instr + 1] + 1);
        VM_EmitHexString("3B 25");       // cmp esp, [host stack floor]
        VM_EmitAddress(&vm_x86run.espFloor);
        VM_EmitHexString("73 06");
        VM_EmitFaultCall(VMFAULT_NESTING);
        VM_EmitOpStackCheck();
        if (gen.counting) {
            VM_EmitHexString("8B 0D");   // mov ecx, [call counts]
            VM_EmitAddress(&vm_x86run.callCounts);
            VM_EmitHexString("85 C9 74 06 FF 81");   // test; jz; inc [ecx + 4t]
            VM_EmitInt(4 * c);
        }
        VM_EmitJumpTo(VMX_CALL, c);
        return 1;
    }
    VM_EmitStackPush();
    VM_EmitHexString("C7 07");
    VM_EmitInt(c);
    gen.lastConst = c;
    gen.constStoreEnd = gen.fill;
    if (VM_OpAt(gen.instr + 1) == OP_JUMP_TOP)
        VM_Mark(c);
    return 0;
}

static int VM_EmitRead32(void)
{
    vm_t *vm = gen.vm;
    int mask = vm->dataAddrMask;

    // x = x + n / x = x - n: READ_32, PUSH_CONST n, ADD_I or SUB_I, WRITE_32.
    int constOp = VM_AbsorbableOp(1);
    int arithOp = VM_AbsorbableOp(2);
    int writeOp = VM_AbsorbableOp(3);
    if (constOp == OP_PUSH_CONST && (arithOp == OP_ADD_I || arithOp == OP_SUB_I) &&
        writeOp == OP_WRITE_32) {
        int n = VM_OperandAt(gen.instr + 1);
        int add = arithOp == OP_ADD_I;
        // The same local pushed twice: its address is on the op stack once.
        // Only an aligned local (frames are whole words) reads and writes
        // the same word, as WRITE_32 clears the low address bits.
        // The second push's code must be the last 11 bytes and follow the
        // first one's store directly: an op-stack check emitted at the
        // second push sits between them, and removing the push must leave
        // the first push's "89 07" at the end, not the check's bytes.
        int matched = VM_MayReuse() && gen.last == LAST_STORE_EAX && !gen.marks[gen.instr - 1] &&
                      gen.prevOp[0] == OP_PUSH_LOCAL && gen.prevOp[1] == OP_PUSH_LOCAL &&
                      gen.localOperand[0] == gen.localOperand[1] && (gen.localOperand[0] & 3) == 0 &&
                      gen.localCodeEnd[0] == gen.fill && gen.localCodeEnd[0] - gen.localCodeAt[0] == 11 &&
                      gen.localCodeAt[0] == gen.localCodeEnd[1];
        int local = gen.localOperand[0];
        if (matched && local >= 0 && local <= VM_X86_DIRECT_LOCAL) {
            // Both address pushes go too when the first is a plain push
            // ("83 C7 04", lea, store): the statement becomes one
            // instruction on [ESI + image + local].
            int firstAt = gen.vm->instrOffsets[gen.instr - 2];
            int secondAt = gen.vm->instrOffsets[gen.instr - 1];
            if (secondAt - firstAt == 11 && gen.fill - secondAt == 11 && gen.buf[firstAt] == 0x83 &&
                gen.buf[firstAt + 1] == 0xC7) {
                VM_RemoveBytes(22);
                if (n == 1) {
                    VM_EmitHexString(add ? "FF 86" : "FF 8E");   // inc / dec [esi + image + v]
                    VM_EmitInt((int)((uintptr_t)vm->dataImage + (uint32_t)local));
                } else {
                    VM_EmitHexString(add ? "81 86" : "81 AE");   // add / sub [esi + image + v], n
                    VM_EmitInt((int)((uintptr_t)vm->dataImage + (uint32_t)local));
                    VM_EmitInt(n);
                }
                return 3;
            }
        }
        if (matched) {
            VM_RemoveBytes(11);   // the second OP_PUSH_LOCAL: add edi; lea; store
            gen.last = LAST_STORE_EAX;   // the first one's address is in EAX again
        }
        VM_EmitLoadTopEBX(matched ? (mask & ~3) : mask);
        if (matched && n == 1) {
            VM_EmitHexString(add ? "FF 83" : "FF 8B");   // inc / dec [ebx + image]
            VM_EmitAddress(vm->dataImage);
        } else {
            VM_EmitHexString("8B 83");
            VM_EmitAddress(vm->dataImage);
            VM_EmitByte(add ? 0x05 : 0x2D);
            VM_EmitInt(n);
            if (!matched) {
                VM_EmitHexString("83 EF 04");   // the store's address, below
                VM_EmitHexString("8B 1F");
                VM_EmitHexString("81 E3");
                VM_EmitInt(mask & ~3);
            }
            VM_EmitHexString("89 83");
            VM_EmitAddress(vm->dataImage);
        }
        VM_EmitHexString("83 EF 04");
        gen.last = LAST_DROP1;
        return 3;
    }

    if (VM_MayReuse() && gen.last == LAST_STORE_EAX) {
        VM_RemoveBytes(2);           // EAX holds the address
        VM_EmitByte(0x25);           // and eax, mask
        VM_EmitInt(mask);
        VM_EmitHexString("8B 80");   // mov eax, [eax + image]
        VM_EmitAddress(vm->dataImage);
    } else {
        VM_EmitLoadTopEBX(mask);
        VM_EmitHexString("8B 83");
        VM_EmitAddress(vm->dataImage);
    }
    VM_EmitHexString("89 07");
    gen.last = LAST_STORE_EAX;
    return 0;
}

// Inline copy of n bytes from [EDI] to [EDI - 4] (both masked), cut at the
// end of the image and safe for overlapping blocks, as the interpreter's.
static void VM_EmitBlockCopy(int n)
{
    vm_t *vm = gen.vm;
    if (n <= 0) {
        VM_EmitHexString("83 EF 08");
        gen.last = LAST_DROP2;
        return;
    }
    int size = vm->dataAddrMask + 1;
    VM_EmitHexString("56 57");         // push esi; push edi
    VM_EmitHexString("8B 37");         // mov esi, [edi]       source
    VM_EmitHexString("8B 7F FC");      // mov edi, [edi - 4]   destination
    VM_EmitHexString("81 E6");         // and esi, mask
    VM_EmitInt(vm->dataAddrMask);
    VM_EmitHexString("81 E7");         // and edi, mask
    VM_EmitInt(vm->dataAddrMask);
    VM_EmitByte(0xB9);                 // mov ecx, n
    VM_EmitInt(n);
    VM_EmitByte(0xB8);                 // mov eax, size
    VM_EmitInt(size);
    VM_EmitHexString("2B C6");         // sub eax, esi
    VM_EmitHexString("3B C8 76 02 8B C8");   // ecx = min(ecx, eax)
    VM_EmitByte(0xB8);
    VM_EmitInt(size);
    VM_EmitHexString("2B C7");         // sub eax, edi
    VM_EmitHexString("3B C8 76 02 8B C8");
    VM_EmitHexString("C1 E9 02");      // shr ecx, 2           words
    VM_EmitHexString("81 C6");         // add esi, image
    VM_EmitAddress(vm->dataImage);
    VM_EmitHexString("81 C7");         // add edi, image
    VM_EmitAddress(vm->dataImage);
    VM_EmitHexString("3B FE 76 15");   // cmp edi, esi; jbe forward
    VM_EmitHexString("8D 04 8E");      // lea eax, [esi + ecx*4]
    VM_EmitHexString("3B F8 73 0E");   // cmp edi, eax; jae forward
    VM_EmitHexString("8D 74 8E FC");   // lea esi, [esi + ecx*4 - 4]
    VM_EmitHexString("8D 7C 8F FC");   // lea edi, [edi + ecx*4 - 4]
    VM_EmitHexString("FD F3 A5 FC");   // std; rep movsd; cld   (from the last word down)
    VM_EmitHexString("EB 02");         // jmp done
    VM_EmitHexString("F3 A5");         // forward: rep movsd
    VM_EmitHexString("5F 5E");         // done: pop edi; pop esi
    VM_EmitHexString("83 EF 08");
    gen.last = LAST_DROP2;
}

static void VM_EmitIntBranch(int op, int target)
{
    // je, jne, jl, jle, jg, jge, jb, jbe, ja, jae
    static const byte taken[] = {
        0x84, 0x85, 0x8C, 0x8E, 0x8F, 0x8D, 0x82, 0x86, 0x87, 0x83,
    };
    // r0 in EAX or a constant just pushed: compare r1 with it directly.
    // (Decided before the check below, which ends the peephole's view.)
    int fromEax = VM_MayReuse() && gen.last == LAST_STORE_EAX;
    int fromConst = !fromEax && VM_MayReuse() && VM_PreviousConstStore();
    int constant = gen.lastConst;
    if (fromEax)
        VM_RemoveBytes(2);
    else if (fromConst)
        VM_RemoveBytes(6);
    VM_CheckTransferTo(target);
    VM_EmitHexString("83 EF 08");
    if (fromEax) {
        VM_EmitHexString("39 47 04");      // cmp [edi + 4], eax   r1 against r0
    } else if (fromConst) {
        VM_EmitHexString("81 7F 04");      // cmp [edi + 4], c
        VM_EmitInt(constant);
    } else {
        VM_EmitHexString("8B 47 04");      // mov eax, [edi + 4]   r1
        VM_EmitHexString("3B 47 08");      // cmp eax, [edi + 8]   r0
    }
    VM_EmitJumpTo(taken[op - OP_BR_EQ], target);
}

// ucomiss sets ZF, PF and CF all for an unordered pair: every jump below
// leaves a NaN comparison untaken, except not-equal.
static void VM_EmitFloatBranch(int op, int target)
{
    VM_EmitHexString("83 EF 08");
    switch (op) {
    case OP_BR_EQ_F:
        VM_EmitHexString("F3 0F 10 47 04 0F 2E 47 08");   // r1 against r0
        VM_EmitHexString("7A 06");                        // unordered: not equal
        VM_EmitJumpTo(0x84, target);                      // je
        break;
    case OP_BR_NE_F:
        VM_EmitHexString("F3 0F 10 47 04 0F 2E 47 08");
        VM_EmitJumpTo(0x8A, target);                      // jp: unordered is not equal
        VM_EmitJumpTo(0x85, target);                      // jne
        break;
    case OP_BR_LT_F:
        VM_EmitHexString("F3 0F 10 47 08 0F 2E 47 04");   // r0 against r1: r0 above
        VM_EmitJumpTo(0x87, target);
        break;
    case OP_BR_LE_F:
        VM_EmitHexString("F3 0F 10 47 08 0F 2E 47 04");   // r0 above or equal
        VM_EmitJumpTo(0x83, target);
        break;
    case OP_BR_GT_F:
        VM_EmitHexString("F3 0F 10 47 04 0F 2E 47 08");   // r1 above
        VM_EmitJumpTo(0x87, target);
        break;
    default:   // OP_BR_GE_F
        VM_EmitHexString("F3 0F 10 47 04 0F 2E 47 08");   // r1 above or equal
        VM_EmitJumpTo(0x83, target);
        break;
    }
}

static void VM_EmitSignedDivide(int remainder)
{
    VM_EmitHexString("8B 0F 85 C9 75 06");          // divisor; jnz ok
    VM_EmitFaultCall(VMFAULT_DIV_ZERO);
    VM_EmitHexString("83 F9 FF 75 0F");             // cmp ecx, -1; jne ok
    VM_EmitHexString("81 7F FC 00 00 00 80 75 06"); // cmp [edi - 4], INT_MIN; jne ok
    VM_EmitFaultCall(VMFAULT_DIV_OVERFLOW);
    VM_EmitHexString("8B 47 FC 99 F7 3F");          // eax = r1; cdq; idiv [edi]
    VM_EmitHexString(remainder ? "89 57 FC" : "89 47 FC");
    VM_EmitHexString("83 EF 04");
}

static void VM_EmitUnsignedDivide(int remainder)
{
    VM_EmitHexString("8B 0F 85 C9 75 06");
    VM_EmitFaultCall(VMFAULT_DIV_ZERO);
    VM_EmitHexString("8B 47 FC 33 D2 F7 37");       // eax = r1; edx = 0; div [edi]
    VM_EmitHexString(remainder ? "89 57 FC" : "89 47 FC");
    VM_EmitHexString("83 EF 04");
}

// Emits one instruction; returns how many of the following instructions it
// absorbed.
static int VM_EmitInstruction(int op, int pc)
{
    vm_t *vm = gen.vm;
    int v = VM_OperandSize(op) == 4 ? VM_OperandAt(gen.instr)
            : VM_OperandSize(op) == 1 ? gen.code[pc + 1] : 0;

    switch (op) {
    case OP_NONE:
    case OP_DEBUG_BREAK:
        return 0;

    case OP_FRAME_ENTER:
    case OP_FRAME_LEAVE:
        // Frames are whole words, which keeps every local word aligned.
        if (v & 3)
            VM_LoadError(vm, ERRLVL_DROP, "VM_CompileX86: bad frame size %d at instruction %d", v,
                         gen.instr);
        VM_EmitHexString(op == OP_FRAME_ENTER ? "81 EE" : "81 C6");   // sub / add esi, v
        VM_EmitInt(v);
        VM_EmitProgramStackCheck((op == OP_FRAME_ENTER) == (v >= 0));
        // Entering changes nothing on the op stack (whatever reached this
        // instruction checked it); returning checks it, or a chain of
        // returns could each leave values behind.
        if (op == OP_FRAME_LEAVE) {
            VM_EmitOpStackCheck();
            VM_EmitHexString("C3");
        }
        return 0;

    case OP_CALL_TOP:
        VM_EmitHexString("C7 86");       // mov [esi + image], return position
        VM_EmitAddress(vm->dataImage);
        VM_EmitInt(pc + 1);
        VM_EmitHexString("FF 15");       // call [stub cell]
        VM_EmitAddress(&vmx_callStubCell);
        return 0;

    case OP_PUSH_SLOT:
        VM_EmitStackPush();
        VM_EmitHexString("C7 07 00 00 00 00");
        return 0;

    case OP_DROP:
        VM_EmitHexString("83 EF 04");
        gen.last = LAST_DROP1;
        return 0;

    case OP_PUSH_CONST:
        return VM_EmitPushConst(v);

    case OP_PUSH_LOCAL: {
        // A local read at once: one load through ESI.  (Not when this push
        // starts "x = x + n", which the OP_READ_32 fusion takes whole.)
        int next = VM_AbsorbableOp(1);
        int increment = next == OP_READ_32 && VM_OpAt(gen.instr + 2) == OP_PUSH_CONST &&
                        (VM_OpAt(gen.instr + 3) == OP_ADD_I || VM_OpAt(gen.instr + 3) == OP_SUB_I) &&
                        VM_OpAt(gen.instr + 4) == OP_WRITE_32 && gen.prevOp[0] == OP_PUSH_LOCAL &&
                        gen.localOperand[0] == v;
        if ((next == OP_READ_U8 || next == OP_READ_U16 || next == OP_READ_32) && !increment && v >= 0 &&
            v <= VM_X86_DIRECT_LOCAL) {
            VM_EmitStackPush();
            VM_EmitHexString(next == OP_READ_U8 ? "0F B6 86" : next == OP_READ_U16 ? "0F B7 86" : "8B 86");
            VM_EmitInt((int)((uintptr_t)vm->dataImage + (uint32_t)v));
            VM_EmitHexString("89 07");
            gen.last = LAST_STORE_EAX;
            return 1;
        }
    }
        gen.localCodeAt[1] = gen.localCodeAt[0];
        gen.localCodeEnd[1] = gen.localCodeEnd[0];
        gen.localCodeAt[0] = gen.fill;
        VM_EmitStackPush();
        VM_EmitHexString("8D 86");       // lea eax, [esi + v]
        VM_EmitInt(v);
        VM_EmitHexString("89 07");
        gen.last = LAST_STORE_EAX;
        gen.localCodeEnd[0] = gen.fill;
        gen.localOperand[1] = gen.localOperand[0];
        gen.localOperand[0] = v;
        return 0;

    case OP_JUMP_TOP:
        VM_EmitHexString("83 EF 04");
        VM_EmitHexString("8B 47 04");    // mov eax, [edi + 4]   the target
        VM_EmitByte(0x3D);               // cmp eax, instrCount
        VM_EmitInt(gen.instrCount);
        VM_EmitHexString("72 06");       // jb ok (unsigned: negative is above)
        VM_EmitFaultCall(VMFAULT_BAD_JUMP);
        VM_EmitOpStackCheck();
        VM_EmitHexString("FF 24 85");    // jmp [instrOffsets + eax*4]
        VM_EmitAddress(vm->instrOffsets);
        return 0;

    case OP_BR_EQ: case OP_BR_NE:
    case OP_BR_LT_I: case OP_BR_LE_I: case OP_BR_GT_I: case OP_BR_GE_I:
    case OP_BR_LT_U: case OP_BR_LE_U: case OP_BR_GT_U: case OP_BR_GE_U:
    case OP_BR_EQ_F: case OP_BR_NE_F:
    case OP_BR_LT_F: case OP_BR_LE_F: case OP_BR_GT_F: case OP_BR_GE_F:
        if (v < 0 || v >= gen.instrCount)
            VM_LoadError(vm, ERRLVL_DROP, "VM_CompileX86: bad branch target %d at instruction %d", v,
                         gen.instr);
        if (op >= OP_BR_EQ_F) {
            VM_CheckTransferTo(v);
            VM_EmitFloatBranch(op, v);
        } else {
            VM_EmitIntBranch(op, v);
        }
        VM_Mark(v);
        return 0;

    case OP_READ_U8:
    case OP_READ_U16:
        VM_EmitLoadTopEBX(vm->dataAddrMask);
        VM_EmitHexString(op == OP_READ_U8 ? "0F B6 83" : "0F B7 83");
        VM_EmitAddress(vm->dataImage);
        VM_EmitHexString("89 07");
        gen.last = LAST_STORE_EAX;
        return 0;

    case OP_READ_32:
        return VM_EmitRead32();

    case OP_WRITE_8:
    case OP_WRITE_16:
    case OP_WRITE_32:
        VM_EmitLoadTopEAX();             // the value
        VM_EmitHexString("8B 5F FC");    // mov ebx, [edi - 4]   the address
        VM_EmitHexString("81 E3");
        VM_EmitInt(VM_StoreMask(op));
        VM_EmitStoreFromEAX(op);
        VM_EmitHexString("83 EF 08");
        gen.last = LAST_DROP2;
        return 0;

    case OP_PUT_ARG:
        VM_EmitLoadTopEAX();
        VM_EmitHexString("89 86");       // mov [esi + image + n], eax
        VM_EmitInt((int)((uintptr_t)vm->dataImage + (uint32_t)v));
        VM_EmitHexString("83 EF 04");
        gen.last = LAST_DROP1;
        return 0;

    case OP_BLOCK_COPY:
        VM_EmitBlockCopy(v);
        return 0;

    case OP_EXTEND_S8:
    case OP_EXTEND_S16:
        VM_EmitHexString(op == OP_EXTEND_S8 ? "0F BE 07" : "0F BF 07");
        VM_EmitHexString("89 07");
        gen.last = LAST_STORE_EAX;
        return 0;

    case OP_NEG_I:
        VM_EmitHexString("F7 1F");
        return 0;

    case OP_ADD_I:
    case OP_SUB_I:
    case OP_AND:
    case OP_OR:
    case OP_XOR:
        // Computed in EAX, which then holds the new top for the next
        // instruction to take.
        VM_EmitLoadTopEAX();             // r0
        VM_EmitHexString(op == OP_ADD_I ? "03 47 FC" : op == OP_SUB_I ? "F7 D8 03 47 FC"
                         : op == OP_AND ? "23 47 FC" : op == OP_OR ? "0B 47 FC" : "33 47 FC");
        VM_EmitHexString("83 EF 04 89 07");
        gen.last = LAST_STORE_EAX;
        return 0;

    case OP_DIV_I:
    case OP_MOD_I:
        VM_EmitSignedDivide(op == OP_MOD_I);
        return 0;

    case OP_DIV_U:
    case OP_MOD_U:
        VM_EmitUnsignedDivide(op == OP_MOD_U);
        return 0;

    case OP_MUL_I:
    case OP_MUL_U:
        if (VM_MayReuse() && gen.last == LAST_STORE_EAX) {
            VM_RemoveBytes(2);           // r0 in EAX: multiply by r1 in place
            VM_EmitHexString(op == OP_MUL_I ? "F7 6F FC" : "F7 67 FC");
            VM_EmitHexString("83 EF 04 89 07");
            gen.last = LAST_STORE_EAX;
            return 0;
        }
        VM_EmitHexString("8B 47 FC");
        VM_EmitHexString(op == OP_MUL_I ? "F7 2F" : "F7 27");
        VM_EmitHexString("89 47 FC 83 EF 04");
        return 0;

    case OP_NOT:
        VM_EmitHexString("F7 17");
        return 0;

    case OP_SHL:
    case OP_SHR_I:
    case OP_SHR_U:
        // The processor takes the count's low 5 bits, as the instruction set.
        if (VM_MayReuse() && VM_PreviousConstStore()) {
            int count = gen.lastConst & 31;
            VM_RemoveBytes(6);
            VM_EmitHexString("8B 47 FC");   // eax = r1
            VM_EmitHexString(op == OP_SHL ? "C1 E0" : op == OP_SHR_I ? "C1 F8" : "C1 E8");
            VM_EmitByte(count);
        } else {
            if (VM_MayReuse() && gen.last == LAST_STORE_EAX) {
                VM_RemoveBytes(2);
                VM_EmitHexString("8B C8");   // ecx = the count, from EAX
            } else {
                VM_EmitHexString("8B 0F");   // ecx = the count
            }
            VM_EmitHexString("8B 47 FC");
            VM_EmitHexString(op == OP_SHL ? "D3 E0" : op == OP_SHR_I ? "D3 F8" : "D3 E8");
        }
        VM_EmitHexString("83 EF 04 89 07");
        gen.last = LAST_STORE_EAX;
        return 0;

    case OP_NEG_F:
        VM_EmitHexString("81 37 00 00 00 80");   // flip the sign bit
        return 0;

    case OP_ADD_F:
        VM_EmitHexString("F3 0F 10 47 FC F3 0F 58 07 F3 0F 11 47 FC 83 EF 04");
        return 0;

    case OP_SUB_F:
    case OP_DIV_F:
    case OP_MUL_F:
        VM_EmitHexString("83 EF 04 F3 0F 10 07");   // xmm0 = r1
        VM_EmitHexString(op == OP_SUB_F ? "F3 0F 5C 47 04" : op == OP_DIV_F ? "F3 0F 5E 47 04"
                                                                              : "F3 0F 59 47 04");
        VM_EmitHexString("F3 0F 11 07");
        return 0;

    case OP_INT_TO_FLOAT:
        VM_EmitHexString("F3 0F 2A 07 F3 0F 11 07");   // cvtsi2ss; store
        return 0;

    case OP_FLOAT_TO_INT:
        VM_EmitHexString("F3 0F 2C 07 89 07");         // cvttss2si eax, [edi]
        gen.last = LAST_STORE_EAX;
        return 0;

    default:
        VM_LoadError(vm, ERRLVL_DROP, "VM_CompileX86: bad opcode %i at offset %i", op, pc);
    }
}

// ---------------------------------------------------------------------------
// Translation
static void VM_CompilePass(void)
{
    vm_t *vm = gen.vm;
    gen.fill = 0;
    gen.last = LAST_NONE;
    gen.prevOp[0] = -43435;
    gen.prevOp[1] = -545455;
    gen.localOperand[0] = -23423;
    gen.localOperand[1] = -234354;
    gen.localCodeAt[0] = gen.localCodeAt[1] = -1;
    gen.localCodeEnd[0] = gen.localCodeEnd[1] = -1;
    gen.constStoreEnd = -1;
    gen.sinceCheck = 0;

    int i = 0;
    while (i < gen.instrCount) {
        VM_EnsureRoom();
        gen.instr = i;
        vm->instrOffsets[i] = gen.fill;
        int pc = gen.bcOffsets[i];
        int op = gen.code[pc];
        if (gen.forwardTargets[i] || gen.sinceCheck >= VM_X86_CHECK_INTERVAL)
            VM_EmitOpStackCheck();
        int absorbed = VM_EmitInstruction(op, pc);
        // Instructions inside a fusion have no code of their own; a jump to
        // one lands at the start of the fused code.
        for (int k = 1; k <= absorbed; k++)
            vm->instrOffsets[i + k] = vm->instrOffsets[i];
        gen.prevOp[1] = gen.prevOp[0];
        gen.prevOp[0] = absorbed ? VMX_FUSED : op;
        if (absorbed)
            gen.constStoreEnd = -1;
        i += 1 + absorbed;
        gen.sinceCheck += 1 + absorbed;
    }
    // Falling off the last instruction lands here, not in whatever memory
    // follows the code.
    VM_EnsureRoom();
    VM_EmitFaultCall(VMFAULT_CODE_END);
}

void VM_CompileX86(vm_t *vm, const vmImageHeader *header, const byte *code)
{
    VM_AbandonCompile();
    memset(&gen, 0, sizeof(gen));
    gen.vm = vm;
    gen.code = code;
    gen.codeLength = header->codeLength;
    gen.instrCount = header->instrCount;
    gen.bcOffsets = (int *)malloc((size_t)(gen.instrCount + 1) * sizeof(int));
    gen.marks = (byte *)calloc((size_t)gen.instrCount + 2, 1);
    gen.forwardTargets = (byte *)calloc((size_t)gen.instrCount + 2, 1);
    gen.counting = com_developer && com_developer->intValue;
    gen.bufSize = gen.codeLength * 8 > 65536 ? gen.codeLength * 8 : 65536;
    gen.buf = (byte *)malloc(gen.bufSize);
    if (!gen.bcOffsets || !gen.marks || !gen.forwardTargets || !gen.buf)
        VM_LoadError(vm, ERRLVL_FATAL, "VM_CompileX86: maxLength exceeded");

    // Where each instruction starts; the stream must hold instrCount whole
    // instructions.
    int p = 0;
    for (int i = 0; i < gen.instrCount; i++) {
        if (p >= gen.codeLength)
            VM_LoadError(vm, ERRLVL_FATAL, "VM_CompileX86: pc > header->codeLength");
        gen.bcOffsets[i] = p;
        p += 1 + VM_OperandSize(code[p]);
        if (p > gen.codeLength)
            VM_LoadError(vm, ERRLVL_FATAL, "VM_CompileX86: pc > header->codeLength");
    }
    gen.bcOffsets[gen.instrCount] = p;

    for (int i = 0; i < vm->jumpTargetCount; i++)
        VM_Mark(vm->jumpTargets[i]);

    // Pass 0 marks the forward branch targets; pass 1 lays the code out
    // with every mark known; pass 2 writes it again with the jumps aimed at
    // the offsets of pass 1, which it reproduces exactly.
    gen.finalOffsets = (int *)malloc((size_t)(gen.instrCount + 1) * sizeof(int));
    if (!gen.finalOffsets)
        VM_LoadError(vm, ERRLVL_FATAL, "VM_CompileX86: maxLength exceeded");
    for (gen.pass = 0; gen.pass < 3; gen.pass++) {
        VM_CompilePass();
        if (gen.pass == 1) {
            memcpy(gen.finalOffsets, vm->instrOffsets, (size_t)gen.instrCount * sizeof(int));
            gen.finalOffsets[gen.instrCount] = gen.fill;
        }
    }
    for (int i = 0; i < gen.instrCount; i++) {
        if (vm->instrOffsets[i] != gen.finalOffsets[i])
            VM_LoadError(vm, ERRLVL_FATAL, "VM_CompileX86: passes disagree at instruction %d", i);
    }

    int size = gen.fill;
    byte *exec = (byte *)VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!exec)
        VM_LoadError(vm, ERRLVL_DROP, "VM_CompileX86: VirtualAlloc failed");
    memcpy(exec, gen.buf, size);
    // Written once, then executable and never writable again.
    DWORD oldProtect;
    if (!VirtualProtect(exec, size, PAGE_EXECUTE_READ, &oldProtect)) {
        VirtualFree(exec, 0, MEM_RELEASE);
        VM_LoadError(vm, ERRLVL_DROP, "VM_CompileX86: VirtualProtect failed");
    }
    FlushInstructionCache(GetCurrentProcess(), exec, size);
    VM_AbandonCompile();

    vm->codeImage = exec;
    vm->codeSize = size;
    vm->releaseCode = VM_FreeCompiledCode;
    for (int i = 0; i < gen.instrCount; i++)
        vm->instrOffsets[i] += (int)(uintptr_t)exec;
    Com_PrintToConsole("VM file %s compiled to %i bytes of code\n", vm->moduleName, size);
}

// ---------------------------------------------------------------------------
// Running
static void VMX_FreeExecutable(void *code)
{
    VirtualFree(code, 0, MEM_RELEASE);
}

void VM_FreeCompiledCode(vm_t *vm)
{
    if (vm->codeImage)
        VM_ReleaseWhenIdle(VMX_FreeExecutable, vm->codeImage);
    vm->codeImage = nullptr;
    vm->releaseCode = nullptr;
}

int VM_RunCompiled(vm_t *vm, int *args)
{
    if (vm_x86run.depth >= VM_MAX_NESTING)
        VM_Fault(vm, VMFAULT_NESTING);

    const int entryStack = vm->programStack;
    const int ps = entryStack - VM_ENTRY_FRAME_BYTES;
    if (vm->stackTop < vm->stackBottom ||
        (unsigned)(ps - vm->stackBottom) > (unsigned)(vm->stackTop - vm->stackBottom))
        VM_Fault(vm, VMFAULT_PROGRAM_STACK);

    vmX86Run_t saved = vm_x86run;
    int *opStack = vmx_opStacks[saved.depth] + VM_X86_GUARD;
    vm_x86run.instrOffsets = vm->instrOffsets;
    vm_x86run.instrCount = vm->instrCount;
    vm_x86run.opLow = (uintptr_t)opStack;
    vm_x86run.opHigh = (uintptr_t)(opStack + VM_X86_OPSTACK - 1);
    vm_x86run.espFloor = vm_hostStackFloor;
    vm_x86run.callCounts = vm->callCounts;
    vm_x86run.vm = vm;
    vm_x86run.depth = saved.depth + 1;
    vm->runningBytecode = 1;

    byte *image = vm->dataImage;
    int frame[12] = {-1, 0};
    for (int i = 0; i < 10; i++)
        frame[2 + i] = args[i];
    memcpy(image + ps, frame, sizeof(frame));

    int out[2];
    VMX_Enter((void *)(uintptr_t)vm->instrOffsets[0], ps, opStack, out);

    vm_x86run = saved;
    vm->runningBytecode = 0;
    if (out[1] != (int)(uintptr_t)(opStack + 1))
        Com_RaiseError(ERRLVL_DROP, "opStack corrupted in compiled code");
    if (out[0] != ps)
        Com_RaiseError(ERRLVL_DROP, "programStack corrupted in compiled code");
    vm->programStack = entryStack;
    return opStack[1];
}
