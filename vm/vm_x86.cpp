// The x86 code generator: translates a bytecode image once, when it is
// created, into 32-bit machine code with the interpreter's meaning.
//
// Register use of generated code:
//   EDI  address of the top op-stack entry in memory (push adds 4, pop subtracts 4)
//   ESI  programStack, an offset into the data image
//   EAX, ECX, EDX, EBX, XMM0-7  the op-stack cache
//   EBP, EBX, ECX, XMM6, XMM7  inside a loop: locals the loop uses most
// Every data access is [reg + image], [ESI + image + offset] or an absolute
// image address, so the code is tied to one module and never moves.
//
// The top entries of the op stack stay out of memory while a straight line
// of instructions runs: the generator keeps, for each, where its value is
// (a constant, a local's address, a register, an SSE register, or a word
// of the image not read yet), and each instruction works on those, so a
// constant becomes an immediate operand, a local's word a memory operand,
// a compare and its branch one cmp and one jcc, and a float stays in an SSE
// register between the instructions that use it.  The cache goes to memory
// wherever the op stack must be exact: before every branch target, function
// entry, call, system call, return and computed jump, and at the op-stack
// checks; a word not read yet is read before any store.  Instructions are
// laid out in two passes: pass 1 with every flush point known from the
// bytecode, pass 2 with the same bytes and direct jumps and calls aimed at
// the offsets of pass 1 (every jump has the 32-bit form, so no size depends
// on a target).  Computed jumps and calls go through the module's
// instruction-offset table, whose entries are always the start of a machine
// instruction.
//
// Calls between module functions: a return hands its value over in EAX
// alone (the call site pushes it); a direct call whose last argument store
// is the first argument hands that over in EAX as well as in its word and
// enters the callee past the callee's own load of it.  A small function
// without loops is laid out again at each direct call site outside loops
// (inside a copy only its own function's, two deep; other calls there are
// real calls): it runs in the caller's code with its own frame, return
// position store and checks, and its returns jump past the copy.
//
// The sandbox is built in: addresses are masked; the program stack is
// checked whenever ESI changes; the op stack at every backward branch or
// jump, every forward target, call and return, and at least every 64
// instructions in a straight line (the op stack has guard room beyond the
// most those and the cache can move it); jump and call targets against the
// instruction count; divisors against 0 and the INT_MIN / -1 overflow; the
// host stack against a floor at every module call.  Floating point uses SSE
// scalar instructions so results match the interpreter bit for bit and
// comparisons follow IEEE ordering.
#include "vm/vm_local.h"

#include <windows.h>

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

vmX86Run_t vm_x86run;

// Op-stack entries of guard room on each side of a compiled call's op stack.
enum { VM_X86_GUARD = 256 };
// A check of the op stack is emitted at least this often (in instructions).
enum { VM_X86_CHECK_INTERVAL = 64 };
// Room kept free in the work buffer for one instruction's code.
enum { VM_X86_MAX_TEMPLATE = 1024 };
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

// Entry: (code, programStack, op-stack entry 0, out[2]) -> out = ESI, EDI;
// the result, which module code returns in EAX, goes on the op stack.
// Call stub: pops the target; a module instruction number continues there
// (the callee returns straight to the caller), a negative one is a system
// call, anything else a fault.  Either way the result comes back in EAX
// alone, with EDI below it, as from every module call.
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
    "    cld\n"
    "    call eax\n"
    "    mov dword ptr [edi+4], eax\n"
    "    add edi, 4\n"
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
    "    cmp edi, dword ptr [jx_vm_x86run+8]\n"
    "    jb .Lvmx_op_stack\n"
    "    cmp edi, dword ptr [jx_vm_x86run+12]\n"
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
enum { R_EAX = 0, R_ECX = 1, R_EDX = 2, R_EBX = 3, R_ESP = 4, R_EBP = 5, R_ESI = 6, R_EDI = 7 };
enum { VMX_NO_BASE = -1 };

// An op-stack entry the generated code has not written to the op stack:
// the top entries live here while a straight line of instructions runs.
enum vmxKind_t {
    VK_CONST,   // a known number (value)
    VK_LOCAL,   // the number ESI + value: the address of a local
    VK_REG,     // in general register value
    VK_XMM,     // in SSE register value (a float on its way)
    VK_MEM,     // the word at [base + disp], not read yet; base is ESI, a
                // general register holding a masked address, or none
    VK_LREG,    // the value of the loop local kept in general register value
    VK_LXMM,    // the value of the loop local kept in SSE register value
                // (both read only: an instruction changing one works on a copy)
};

struct vmxEntry_t {
    int kind;
    int value;
    int base;
    int disp;
};

// Entries kept at most before the lowest go to memory.
enum { VMX_CACHE_ENTRIES = 16 };
enum { VMX_EDI_UNKNOWN = INT_MIN };
// Distinct float constants kept in memory beside the code; the others are
// built in a register.
enum { VMX_POOL_ENTRIES = 1024 };
// Instructions of a function copied at its call sites, at most, and how
// deep copies nest: a copy holds copies of its own function only (a
// recursive function runs VMX_COPY_DEPTH levels of every VMX_COPY_DEPTH + 1
// inline).
enum { VMX_INLINE_MAX = 24, VMX_COPY_DEPTH = 2 };

struct vmxMem_t {
    int base;   // a register, or VMX_NO_BASE for an absolute address
    int disp;
};

// A loop whose most used locals live in registers while it runs.  Every
// path into it but its head comes from inside it, so the registers are
// loaded at the head, and they are written through: a local's word in the
// image always holds its value, so leaving the loop by any branch costs
// nothing.  They are loaded again after every call (the callee may change
// any register and any word) and after every store that may land on one of
// the words (a computed address is compared with the frame at run time).
enum { VMX_LOOP_GPRS = 3, VMX_LOOP_XMMS = 2, VMX_LOOP_LOCALS = VMX_LOOP_GPRS + VMX_LOOP_XMMS };
struct vmxLoop_t {
    int head, end;          // instructions head .. end, end the last backward transfer
    int count;              // locals kept
    int local[VMX_LOOP_LOCALS];   // their offsets in the frame (aligned words)
    int reg[VMX_LOOP_LOCALS];     // register (general, or SSE when isXmm)
    int isXmm[VMX_LOOP_LOCALS];
    int lo, hi;             // lowest and highest offset kept
};

// ESI + (the lowest local kept - 3) of the running loop: a store's address
// minus this, unsigned, at most the span, may land on a kept local.  Set at
// the loop's head and after every call, which may have run another loop.
static int vmx_loopFrame;

static struct {
    vm_t *vm;
    const byte *code;
    int codeLength;
    int instrCount;
    int *bcOffsets;     // bytecode position of every instruction
    byte *buf;          // work buffer (system heap)
    int bufSize;
    int fill;
    byte *marks;        // flush points: branch and call targets, function entries
    byte *forwardTargets;   // targets of forward jumps: they check the op stack
    int instr;          // instruction being compiled
    int sinceCheck;     // instructions since the last op-stack check
    int ediDelta;       // EDI minus the value the last check passed, in bytes, the
                        // same on every path here; VMX_EDI_UNKNOWN when not known
    int pass;
    int *finalOffsets;  // offsets of the pass before (pass 3 repeats pass 2 byte for byte)
    int faultAt[VMFAULT_COUNT];         // the shared fault calls
    int finalFaultAt[VMFAULT_COUNT];    // and where the pass before put them
    // Every jump in emission order: where pass 1 ended it (long), and the
    // form pass 2 chose for it.
    int *jumpEnd;
    byte *jumpForm;
    int jumpCount;
    int jumpCap;
    int *exactOffsets;  // where each instruction starts in the exact copy
    byte *cacheEmpty;   // the fast code at the instruction may be entered with
                        // the op stack exact in memory and nothing else known
                        // (nothing cached, no frame state proven)
    int *finalExactOffsets; // where pass 1 put each instruction of the exact copy
    int at;             // instruction whose code is being laid out (a loop test
                        // repeated at a backward jump is laid out there)
    int deadEnd;        // the code laid out last does not fall through
    // Set by forward branches as they are laid out (every one comes
    // before its target): some arrival's EDI is not the value a check passed.
    byte *arrivalUnchecked;
    vmxLoop_t *loops;   // the loops with locals in registers
    int loopCount;
    int *loopOf;        // per instruction: its loop, or -1
    int loop;           // the loop being laid out, or -1
    int reservedRegs;   // general registers the loop's locals hold (bit mask)
    int reservedXmms;
    int writingLocal;   // a kept local's register takes a value (nothing else may)
    int *bodyOffsets;   // a loop head's code after the loading of its locals
    int *finalBodyOffsets;
    // Reload paths of stores that may have written a kept local (after the
    // fast code): where each returns to, and where pass 1 put it.
    int *reloadReturn;
    int *reloadLoop;
    int *reloadReg;     // a store's address register the path checks first, or -1
                        // when the fast code checked it
    int *reloadSpan;
    int *reloadAt;
    int *finalReloadAt;
    int reloadCount;
    // A function's first argument in a register: a direct call hands it
    // over in EAX as well as in the argument word, and the callee reads
    // it from there until anything may write memory or needs the register.
    byte *argEntry;     // functions (FRAME_ENTER) some direct call names
    int *fastAt;        // their entry past the argument's load, and where
    int *finalFastAt;   // pass 1 put it
    int argReg;         // callee: register holding the local argLocal, or -1
    int argLocal;
    byte *otherArrival; // marks some transfer but a forward branch or jump reaches
    // A frame entered but not yet taken from ESI: ESI is framePending
    // above the frame's ESI, and every ESI-based address is emitted that
    // much lower.  Only from a frame entry through code that reads ESI
    // nowhere but in addresses, and into forward targets no other path
    // reaches (which take it off ESI first): a path that leaves the frame
    // again at once never moves ESI.
    int framePending;
    int *pendingArrival;    // per forward target: the branch's framePending + 1
    byte *branchArrivals;   // per instruction: branches and known jumps to it (at most 2)
    int *frameArrival;  // per forward target, from the branches laid out so far:
                        // 0 none yet, esiFrame + 1 when each had that one,
                        // -1 when one did not
    int *argArrival;    // per forward target, from the branches laid out so far:
                        // 0 none yet, local + 1 when each held that argument
                        // in EAX, -1 when one did not
    // Small functions laid out again at their direct call sites (no call,
    // no return): their code follows the caller's, with branches inside the
    // copy aimed at the copy.
    int *inlineEnd;     // per function: its last instruction when it is copied, or 0
    // Per frame entry: 1 when every return reached from it by its own
    // branches and direct calls leaves ESI as it found it and EDI just
    // below the result at the value it found, taking no op-stack entry
    // below that value on the way (see VM_FindBalanced).
    byte *balanced;
    int *copyOffsets;   // where each copy's instructions start, copies in
    int *finalCopyOffsets;  // layout order, each followed by where it ends
    int copyCap;
    int copyFill;
    int finalCopyCount; // entries pass 1 wrote
    int copying;        // laying out a copy of instructions copyFirst .. copyLast
                        // (the number of copies it is nested in)
    int copyFirst, copyLast, copyBase;
    int copyPassed;     // the call site handed the first argument over in EAX
    int passReg;        // caller: register holding the argument just stored
                        // for the direct call that follows, or -1
    int esiFrame;       // n >= 0: ESI is n below a value inside [stackBottom,
                        // stackTop] (a frame of n entered since, no call but
                        // of balanced functions, no branch target but of
                        // forward branches with the same n); -1 unknown
    int *loopTest;      // at a backward jump: the branch of the loop test it repeats
    int computedTransfers;  // some jump or call takes its target from the op stack
    int exact;          // laying out the exact copy: no entry stays cached
                        // from one instruction to the next
    int counting;       // calls are counted for vmprofile (symbols load in developer mode)
    // Float constants the code reads from memory, stored after the code.
    int pool[VMX_POOL_ENTRIES];
    short poolSlots[2 * VMX_POOL_ENTRIES];  // hash of pool: index + 1, 0 when free
    int poolCount;
    uintptr_t poolAddress;  // where the pool will be (pass 2)
    vmxEntry_t cache[VMX_CACHE_ENTRIES];   // [0] lowest, [depth - 1] the top
    int depth;
    int pinned;         // top entries the current instruction works on: never
                        // written out to make room
} gen;

// The sign bit of a float, for NEG_F on an SSE register (xorps needs 16
// aligned bytes).
alignas(16) static const uint32_t vmx_floatSign[4] = {0x80000000u, 0, 0, 0};

// Frees a work buffer and forgets it.
template <typename T> static void VM_FreeBuffer(T *&p)
{
    free(p);
    p = nullptr;
}

void VM_AbandonCompile(void)
{
    VM_FreeBuffer(gen.buf);
    VM_FreeBuffer(gen.bcOffsets);
    VM_FreeBuffer(gen.marks);
    VM_FreeBuffer(gen.finalOffsets);
    VM_FreeBuffer(gen.forwardTargets);
    VM_FreeBuffer(gen.exactOffsets);
    VM_FreeBuffer(gen.cacheEmpty);
    VM_FreeBuffer(gen.loopTest);
    VM_FreeBuffer(gen.finalExactOffsets);
    VM_FreeBuffer(gen.arrivalUnchecked);
    VM_FreeBuffer(gen.loops);
    VM_FreeBuffer(gen.loopOf);
    VM_FreeBuffer(gen.bodyOffsets);
    VM_FreeBuffer(gen.finalBodyOffsets);
    VM_FreeBuffer(gen.reloadReturn);
    VM_FreeBuffer(gen.reloadLoop);
    VM_FreeBuffer(gen.reloadReg);
    VM_FreeBuffer(gen.reloadSpan);
    VM_FreeBuffer(gen.reloadAt);
    VM_FreeBuffer(gen.finalReloadAt);
    VM_FreeBuffer(gen.argEntry);
    VM_FreeBuffer(gen.fastAt);
    VM_FreeBuffer(gen.finalFastAt);
    VM_FreeBuffer(gen.otherArrival);
    VM_FreeBuffer(gen.argArrival);
    VM_FreeBuffer(gen.frameArrival);
    VM_FreeBuffer(gen.pendingArrival);
    VM_FreeBuffer(gen.branchArrivals);
    VM_FreeBuffer(gen.inlineEnd);
    VM_FreeBuffer(gen.balanced);
    VM_FreeBuffer(gen.copyOffsets);
    VM_FreeBuffer(gen.finalCopyOffsets);
    VM_FreeBuffer(gen.jumpEnd);
    VM_FreeBuffer(gen.jumpForm);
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

// A direct jump, conditional jump or call to an instruction.  condition is
// the second byte of the "0F 8x" form, 0 for a jump and 1 for "E8" (a
// call, always in the 32-bit form).
enum { VMX_JMP = 0, VMX_CALL = 1 };
// Jumps are laid out three times.  Pass 1 gives every jump its long form.
// Pass 2 gives each the shortest form its pass-1 distance allows, or
// leaves it out where it would land on the next byte.  Pass 3 repeats
// pass 2 byte for byte with the distances of pass 2.  Nothing but jumps
// changes size from pass 1 to pass 2, and they only shrink, so the bytes
// between a jump and its target shrink or stay: a pass-2 distance is the
// pass-1 distance plus at most what the jump itself saved.
enum { VMX_JUMP_LEFT_OUT = 0, VMX_JUMP_SHORT = 1, VMX_JUMP_LONG = 2 };

// A jump (condition 0) or a conditional jump (a "0F 8x" condition byte)
// to `target`: an offset of the pass before (any value in pass 1).
static void VM_EmitRelJump(int condition, int target)
{
    const int k = gen.jumpCount++;
    if (gen.pass == 1 && k >= gen.jumpCap) {
        const int cap = 2 * k + 256;
        int *end = (int *)realloc(gen.jumpEnd, (size_t)cap * sizeof(int));
        if (end)
            gen.jumpEnd = end;
        byte *form = (byte *)realloc(gen.jumpForm, (size_t)cap);
        if (form)
            gen.jumpForm = form;
        if (!end || !form)
            VM_LoadError(gen.vm, ERRLVL_FATAL, "VM_CompileX86: maxLength exceeded");
        gen.jumpCap = cap;
    }
    if (k >= gen.jumpCap)
        VM_LoadError(gen.vm, ERRLVL_FATAL, "VM_CompileX86: passes disagree at instruction %d", gen.instr);
    const int longLength = condition ? 6 : 5;
    int form = VMX_JUMP_LONG;
    if (gen.pass == 2) {
        const int distance = target - gen.jumpEnd[k];
        const int bound = distance + longLength - 2;
        if (distance == 0)
            form = VMX_JUMP_LEFT_OUT;
        else if (bound >= -128 && bound <= 127)
            form = VMX_JUMP_SHORT;
        gen.jumpForm[k] = (byte)form;
    } else if (gen.pass == 3) {
        form = gen.jumpForm[k];
    }
    if (form == VMX_JUMP_SHORT) {
        VM_EmitByte(condition ? 0x70 + (condition & 0x0F) : 0xEB);
        const int displacement = gen.pass == 3 ? target - (gen.fill + 1) : 0;
        if (displacement < -128 || displacement > 127)
            VM_LoadError(gen.vm, ERRLVL_FATAL, "VM_CompileX86: passes disagree at instruction %d", gen.instr);
        VM_EmitByte(displacement & 0xFF);
    } else if (form == VMX_JUMP_LONG) {
        if (condition) {
            VM_EmitByte(0x0F);
            VM_EmitByte(condition);
        } else {
            VM_EmitByte(0xE9);
        }
        VM_EmitInt(gen.pass == 3 ? target - (gen.fill + 4) : 0);
    }
    if (gen.pass == 1)
        gen.jumpEnd[k] = gen.fill;
}

static void VM_EmitJumpTo(int condition, int target)
{
    if (condition != VMX_CALL && !gen.exact && target > gen.at && target < gen.instrCount) {
        int &arrival = gen.argArrival[target];
        const int now = gen.argReg == R_EAX ? gen.argLocal + 1 : -1;
        arrival = arrival == 0 || arrival == now ? now : -1;
        gen.pendingArrival[target] = gen.framePending ? gen.framePending + 1 : 0;
        int &frame = gen.frameArrival[target];
        const int frameNow = gen.esiFrame >= 0 ? gen.esiFrame + 1 : -1;
        frame = frame == 0 || frame == frameNow ? frameNow : -1;
    }
    int to = 0;
    if (gen.pass >= 2) {
        // The exact copy jumps to the fast code only where that assumes
        // nothing; elsewhere to its own copy of the target.
        to = gen.finalOffsets[target];
        if (gen.copying && condition != VMX_CALL && target >= gen.copyFirst && target <= gen.copyLast)
            to = gen.finalCopyOffsets[gen.copyBase + target - gen.copyFirst];
        if (gen.exact && condition != VMX_CALL && !gen.cacheEmpty[target])
            to = gen.finalExactOffsets[target];
        // Inside a loop its head is reached past the loading of its locals.
        if (!gen.exact && condition != VMX_CALL && gen.loop >= 0 && gen.loops[gen.loop].head == target)
            to = gen.finalBodyOffsets[target];
    }
    if (condition == VMX_CALL) {
        VM_EmitByte(0xE8);
        VM_EmitInt(gen.pass == 3 ? to - (gen.fill + 4) : 0);
    } else {
        VM_EmitRelJump(condition, to);
    }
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

static vmxMem_t VM_Mem(int base, int disp)
{
    vmxMem_t m = {base, disp};
    return m;
}

// The word of the data image at local offset v of the current frame.
static vmxMem_t VM_LocalMem(int v)
{
    return VM_Mem(R_ESI, (int)((uintptr_t)gen.vm->dataImage + (uint32_t)v));
}

// The op-stack slot of cache entry k: EDI addresses the top entry in memory.
static vmxMem_t VM_SlotMem(int k)
{
    return VM_Mem(R_EDI, 4 * (k + 1));
}

// ModRM (and displacement) for register or extension reg and memory m.
// ESP is never a base, so no SIB byte is needed.
static void VM_EmitModRM(int reg, vmxMem_t m)
{
    if (m.base == R_ESI)
        m.disp -= gen.framePending;
    if (m.base == VMX_NO_BASE) {
        VM_EmitByte(0x05 | reg << 3);
        VM_EmitInt(m.disp);
    } else if (m.disp >= -128 && m.disp <= 127) {
        VM_EmitByte(0x40 | reg << 3 | m.base);
        VM_EmitByte(m.disp);
    } else {
        VM_EmitByte(0x80 | reg << 3 | m.base);
        VM_EmitInt(m.disp);
    }
}

// Opcode bytes, then ModRM with memory operand m.
static void VM_EmitOpMem(const char *op, int reg, vmxMem_t m)
{
    VM_EmitHexString(op);
    VM_EmitModRM(reg, m);
}

// Opcode bytes, then ModRM with register operand rm.
static void VM_EmitOpReg(const char *op, int reg, int rm)
{
    VM_EmitHexString(op);
    VM_EmitByte(0xC0 | reg << 3 | rm);
}

// op r/m32, imm with the short form for small numbers; ext is the ModRM
// extension (0 add, 1 or, 4 and, 5 sub, 6 xor, 7 cmp).
static int VM_ShortImmediate(int imm)
{
    return imm >= -128 && imm <= 127;
}

static void VM_EmitImmediate(int imm)
{
    if (VM_ShortImmediate(imm))
        VM_EmitByte(imm);
    else
        VM_EmitInt(imm);
}

static void VM_EmitArithImmReg(int ext, int reg, int imm)
{
    VM_EmitOpReg(VM_ShortImmediate(imm) ? "83" : "81", ext, reg);
    VM_EmitImmediate(imm);
}

static void VM_EmitArithImmMem(int ext, vmxMem_t m, int imm)
{
    VM_EmitOpMem(VM_ShortImmediate(imm) ? "83" : "81", ext, m);
    VM_EmitImmediate(imm);
}

static void VM_Mark(int instr)
{
    if (instr >= 0 && instr < gen.instrCount)
        gen.marks[instr] = 1;
}

// A mark reached by more than forward branches and jumps.
static void VM_MarkOther(int instr)
{
    VM_Mark(instr);
    if (instr >= 0 && instr < gen.instrCount)
        gen.otherArrival[instr] = 1;
}

// ---------------------------------------------------------------------------
// Checks
static void VM_EmitFaultCall(int fault)
{
    VM_EmitHexString("FF 15");
    VM_EmitAddress(&vmx_faultCells[fault]);
}

// A short conditional jump (a "7x" opcode) over the code that follows, up
// to VM_EndSkip: that code's jumps may take either form.
static int VM_EmitSkip(int opcode)
{
    VM_EmitByte(opcode);
    VM_EmitByte(0);
    return gen.fill;
}

static void VM_EndSkip(int from)
{
    gen.buf[from - 1] = (byte)(gen.fill - from);
}

// A check's failure: a conditional jump to the shared call of the fault,
// after the fast code, so that a passing check runs straight on.
static void VM_EmitFaultJump(int condition, int fault)
{
    VM_EmitRelJump(condition, gen.finalFaultAt[fault]);
}

enum { JCC_B = 0x82, JCC_AE = 0x83, JCC_E = 0x84, JCC_A = 0x87, JCC_L = 0x8C };

// The lowest valid top <= EDI <= the highest, without a scratch register
// (the cache and a loop's locals may hold values in all of them); changes
// only the flags.
static void VM_EmitOpStackCheck(void)
{
    VM_EmitHexString("3B 3D");          // cmp edi, [lowest valid top]
    VM_EmitAddress(&vm_x86run.opLow);
    VM_EmitFaultJump(JCC_B, VMFAULT_OPSTACK);
    VM_EmitHexString("3B 3D");          // cmp edi, [highest valid top]
    VM_EmitAddress(&vm_x86run.opHigh);
    VM_EmitFaultJump(JCC_A, VMFAULT_OPSTACK);
    gen.sinceCheck = 0;
    gen.ediDelta = 0;
}

// A check where EDI may have changed since the last one on every path
// here.  Where it cannot have, the value is the one checked already; where
// it moved by a known amount from a checked value, only the bound it moved
// toward can be crossed.
static void VM_EmitOpStackRecheck(void)
{
    if (gen.ediDelta == VMX_EDI_UNKNOWN) {
        VM_EmitOpStackCheck();
        return;
    }
    if (gen.ediDelta > 0) {
        VM_EmitHexString("3B 3D");      // cmp edi, [highest valid top]
        VM_EmitAddress(&vm_x86run.opHigh);
        VM_EmitFaultJump(JCC_A, VMFAULT_OPSTACK);
    } else if (gen.ediDelta < 0) {
        VM_EmitHexString("3B 3D");      // cmp edi, [lowest valid top]
        VM_EmitAddress(&vm_x86run.opLow);
        VM_EmitFaultJump(JCC_B, VMFAULT_OPSTACK);
    }
    gen.sinceCheck = 0;
    gen.ediDelta = 0;
}

// EDI moves by `bytes` in the code just emitted.
static void VM_MoveEdi(int bytes)
{
    if (gen.ediDelta == VMX_EDI_UNKNOWN)
        return;
    gen.ediDelta += bytes;
    if (gen.ediDelta > (1 << 20) || gen.ediDelta < -(1 << 20))
        gen.ediDelta = VMX_EDI_UNKNOWN;
}

// The op-stack check of a jump or branch: at the source when it goes back
// (every loop passes one), at the target when it goes forward (the target
// checks on arrival, and a branch that leaves a loop costs nothing per
// iteration).  Either way no path runs more than the check interval of
// instructions in a straight line between two checks.  The forward targets
// are known before any code is laid out; a forward branch tells its target,
// laid out later, whether its EDI is a checked value, and the target leaves
// out its check when every arrival's is.  The exact copy, laid out after
// everything, checks at the source.
static void VM_CheckTransferTo(int target)
{
    if (target <= gen.at || gen.exact) {
        VM_EmitOpStackRecheck();
        return;
    }
    if (gen.ediDelta != 0)
        gen.arrivalUnchecked[target] = 1;
}

// ESI is inside [stackBottom, stackTop] wherever module code runs: the entry
// puts it there and each change is checked here.  So a frame change needs
// only the bound it moves toward.  Going down, the signed compare also
// catches a subtraction that wrapped below 0; going up, the unsigned one
// catches an addition past 2^31.
static void VM_EmitProgramStackCheck(int downward)
{
    vm_t *vm = gen.vm;
    if (downward) {
        VM_EmitHexString("81 FE");      // cmp esi, stackBottom
        VM_EmitInt(vm->stackBottom);
        VM_EmitFaultJump(JCC_L, VMFAULT_PROGRAM_STACK);
    } else {
        VM_EmitHexString("81 FE");      // cmp esi, stackTop
        VM_EmitInt(vm->stackTop);
        VM_EmitFaultJump(JCC_A, VMFAULT_PROGRAM_STACK);
    }
}

// ---------------------------------------------------------------------------
// The op-stack cache.  Entries are addressed from the top (0 the top), as
// writing out the lowest ones to make room moves the others down.
static vmxEntry_t *VM_Top(int t)
{
    return &gen.cache[gen.depth - 1 - t];
}

// The cache entry using general register r, or -1.
static int VM_RegUser(int r)
{
    for (int k = 0; k < gen.depth; k++) {
        const vmxEntry_t *e = &gen.cache[k];
        if ((e->kind == VK_REG && e->value == r) || (e->kind == VK_MEM && e->base == r))
            return k;
    }
    return -1;
}

static int VM_XmmUser(int x)
{
    for (int k = 0; k < gen.depth; k++) {
        if (gen.cache[k].kind == VK_XMM && gen.cache[k].value == x)
            return k;
    }
    return -1;
}

static vmxMem_t VM_EntryMem(const vmxEntry_t *e)
{
    return VM_Mem(e->base, e->disp);
}

// A general register no entry from index `from` up uses, or -1.
static int VM_FreeRegFrom(int from, int avoid)
{
    static const int order[4] = {R_EAX, R_EDX, R_EBX, R_ECX};
    avoid |= gen.reservedRegs;
    for (int i = 0; i < 4; i++) {
        int r = order[i];
        if (avoid & (1 << r))
            continue;
        int user = VM_RegUser(r);
        if (user < 0 || user < from)
            return r;
    }
    return -1;
}

// Writes entry k to op-stack memory m.  Entries below k are written
// already, so their registers are free for scratch.  Changes the flags.
static void VM_StoreEntry(int k, vmxMem_t m)
{
    const vmxEntry_t e = gen.cache[k];
    switch (e.kind) {
    case VK_CONST:
        VM_EmitOpMem("C7", 0, m);
        VM_EmitInt(e.value);
        break;
    case VK_REG:
        VM_EmitOpMem("89", e.value, m);
        break;
    case VK_XMM:
    case VK_LXMM:
        VM_EmitOpMem("F3 0F 11", e.value, m);
        break;
    case VK_LREG:
        VM_EmitOpMem("89", e.value, m);
        break;
    case VK_LOCAL: {
        int r = VM_FreeRegFrom(k + 1, 0);
        if (r >= 0) {
            VM_EmitOpMem("8D", r, VM_Mem(R_ESI, e.value));   // lea r, [esi + v]
            VM_EmitOpMem("89", r, m);
        } else {
            VM_EmitOpMem("89", R_ESI, m);                     // mov [m], esi
            VM_EmitArithImmMem(0, m, e.value - gen.framePending);   // add [m], v
        }
        break;
    }
    case VK_MEM:
        if (e.base >= 0 && e.base != R_ESI) {
            VM_EmitOpMem("8B", e.base, VM_EntryMem(&e));      // the address register takes the word
            VM_EmitOpMem("89", e.base, m);
        } else {
            int r = VM_FreeRegFrom(k + 1, 0);
            if (r >= 0) {
                VM_EmitOpMem("8B", r, VM_EntryMem(&e));
                VM_EmitOpMem("89", r, m);
            } else {
                VM_EmitOpMem("FF", 6, VM_EntryMem(&e));       // push [word]
                VM_EmitOpMem("8F", 0, m);                     // pop [m]
            }
        }
        break;
    }
}

// Writes the lowest n entries to the op stack, in order, and moves EDI
// over them.
static void VM_FlushBottom(int n)
{
    if (n <= 0)
        return;
    for (int k = 0; k < n; k++)
        VM_StoreEntry(k, VM_SlotMem(k));
    VM_EmitHexString("83 C7");      // add edi, 4n
    VM_EmitByte(4 * n);
    VM_MoveEdi(4 * n);
    memmove(gen.cache, gen.cache + n, (size_t)(gen.depth - n) * sizeof(gen.cache[0]));
    gen.depth -= n;
}

// The op stack exact in memory: at flush points.
static void VM_FlushAll(void)
{
    VM_FlushBottom(gen.depth);
}

// Room for an instruction's registers: everything but its own operands
// goes to memory.
static void VM_MakeRoom(void)
{
    if (gen.depth > gen.pinned)
        VM_FlushBottom(gen.depth - gen.pinned);
    else
        VM_LoadError(gen.vm, ERRLVL_FATAL, "VM_CompileX86: no register free at instruction %d", gen.instr);
}

static int VM_AllocReg(int avoid)
{
    for (;;) {
        int r = VM_FreeRegFrom(0, avoid);
        if (r >= 0)
            return r;
        VM_MakeRoom();
    }
}

// An SSE register no entry and no loop local uses, or -1.
static int VM_FreeXmm(void)
{
    for (int x = 0; x < 8; x++) {
        if (!(gen.reservedXmms & (1 << x)) && VM_XmmUser(x) < 0)
            return x;
    }
    return -1;
}

static int VM_AllocXmm(void)
{
    for (;;) {
        int x = VM_FreeXmm();
        if (x >= 0)
            return x;
        VM_MakeRoom();
    }
}

static void VM_Push(int kind, int value)
{
    if (gen.depth == VMX_CACHE_ENTRIES)
        VM_FlushBottom(VMX_CACHE_ENTRIES / 2);
    vmxEntry_t *e = &gen.cache[gen.depth++];
    e->kind = kind;
    e->value = value;
    e->base = VMX_NO_BASE;
    e->disp = 0;
}

static void VM_PushMem(int base, int disp)
{
    VM_Push(VK_MEM, 0);
    VM_Top(0)->base = base;
    VM_Top(0)->disp = disp;
}

static void VM_Pop(int n)
{
    gen.depth -= n;
}

// At least n entries in the cache (and pinned): missing ones come back
// from op-stack memory into registers.
static void VM_EnsureDepth(int n)
{
    gen.pinned = n;
    if (gen.depth >= n)
        return;
    int m = n - gen.depth;
    memmove(gen.cache + m, gen.cache, (size_t)gen.depth * sizeof(gen.cache[0]));
    gen.depth = n;
    for (int j = 0; j < m; j++) {
        gen.cache[j].kind = VK_CONST;   // a placeholder using no register
        gen.cache[j].value = 0;
    }
    for (int j = 0; j < m; j++) {
        int r = VM_FreeRegFrom(0, 0);   // n <= 2: two entries leave two free
        VM_EmitOpMem("8B", r, VM_Mem(R_EDI, -4 * (m - 1 - j)));
        gen.cache[j].kind = VK_REG;
        gen.cache[j].value = r;
    }
    VM_EmitHexString("83 EF");          // sub edi, 4m
    VM_EmitByte(4 * m);
    VM_MoveEdi(-4 * m);
}

// Loads entry t (from the top) into register r, first moving whatever
// else uses r to another register.
static void VM_LoadInto(int t, int r);

static void VM_EvictReg(int r, int avoid)
{
    int user, to;
    for (;;) {
        user = VM_RegUser(r);   // making room may have written it out
        if (user < 0)
            return;
        to = VM_FreeRegFrom(0, avoid | (1 << r));
        if (to >= 0)
            break;
        VM_MakeRoom();
    }
    vmxEntry_t *e = &gen.cache[user];
    VM_EmitOpReg("8B", to, r);   // mov to, r
    if (e->kind == VK_REG)
        e->value = to;
    else
        e->base = to;
}

static void VM_LoadInto(int t, int r)
{
    if ((gen.reservedRegs & (1 << r)) && !gen.writingLocal)
        VM_LoadError(gen.vm, ERRLVL_FATAL, "VM_CompileX86: register %d taken at instruction %d", r, gen.instr);
    vmxEntry_t *e = VM_Top(t);
    if (e->kind == VK_REG && e->value == r)
        return;
    int self = gen.depth - 1 - t;
    int user = VM_RegUser(r);
    if (user >= 0 && user != self) {
        VM_EvictReg(r, 0);
        e = VM_Top(t);
    }
    switch (e->kind) {
    case VK_CONST:
        VM_EmitByte(0xB8 + r);   // mov r, c
        VM_EmitInt(e->value);
        break;
    case VK_LOCAL:
        VM_EmitOpMem("8D", r, VM_Mem(R_ESI, e->value));
        break;
    case VK_REG:
    case VK_LREG:
        if (e->value != r)
            VM_EmitOpReg("8B", r, e->value);
        break;
    case VK_XMM:
    case VK_LXMM:
        VM_EmitOpReg("66 0F 7E", e->value, r);   // movd r, xmm
        break;
    case VK_MEM:
        VM_EmitOpMem("8B", r, VM_EntryMem(e));
        break;
    }
    e->kind = VK_REG;
    e->value = r;
    e->base = VMX_NO_BASE;
}

// Entry t in a general register (not one in avoid); returns it.
static int VM_ToReg(int t, int avoid)
{
    vmxEntry_t *e = VM_Top(t);
    if (e->kind == VK_REG && !(avoid & (1 << e->value)))
        return e->value;
    int r;
    if (e->kind == VK_MEM && e->base >= 0 && e->base != R_ESI && !(avoid & (1 << e->base)))
        r = e->base;
    else
        r = VM_AllocReg(avoid);
    VM_LoadInto(t, r);
    return r;
}

// The pool word holding value, found or (pass 1) added; 0 when the pool
// is full.  Pass 2 finds exactly the words pass 1 added.
static int VM_PoolWord(int value, vmxMem_t *m)
{
    uint32_t h = ((uint32_t)value * 2654435761u) >> 21;   // 11 bits
    for (;;) {
        h &= 2 * VMX_POOL_ENTRIES - 1;
        int slot = gen.poolSlots[h];
        if (!slot)
            break;
        if (gen.pool[slot - 1] == value) {
            *m = VM_Mem(VMX_NO_BASE, (int)(gen.poolAddress + 4 * (uint32_t)(slot - 1)));
            return 1;
        }
        h++;
    }
    if (gen.pass != 1 || gen.poolCount == VMX_POOL_ENTRIES)
        return 0;
    gen.pool[gen.poolCount] = value;
    gen.poolSlots[h] = (short)++gen.poolCount;
    *m = VM_Mem(VMX_NO_BASE, (int)(gen.poolAddress + 4 * (uint32_t)(gen.poolCount - 1)));
    return 1;
}

// Entry t into SSE register x (free, or a loop local's, which then takes
// the value).
static void VM_LoadIntoXmm(int t, int x)
{
    vmxEntry_t *e = VM_Top(t);
    if (e->kind == VK_LOCAL)
        VM_ToReg(t, 0);
    e = VM_Top(t);
    vmxMem_t pooled;
    if (e->kind == VK_XMM || e->kind == VK_LXMM) {
        if (e->value != x)
            VM_EmitOpReg("0F 28", x, e->value);   // movaps x, xmm
    } else if (e->kind == VK_CONST) {
        if (e->value == 0) {
            VM_EmitOpReg("0F 57", x, x);   // xorps x, x
        } else if (VM_PoolWord(e->value, &pooled)) {
            VM_EmitOpMem("F3 0F 10", x, pooled);   // movss x, [constant]
        } else {
            // A scratch register: no entry takes it between the two.
            int r = VM_AllocReg(0);
            e = VM_Top(t);
            VM_EmitByte(0xB8 + r);
            VM_EmitInt(e->value);
            VM_EmitOpReg("66 0F 6E", x, r);   // movd x, r
        }
    } else if (e->kind == VK_REG || e->kind == VK_LREG) {
        VM_EmitOpReg("66 0F 6E", x, e->value);
    } else {   // VK_MEM
        VM_EmitOpMem("F3 0F 10", x, VM_EntryMem(e));   // movss x, [word]
    }
    e->kind = VK_XMM;
    e->value = x;
    e->base = VMX_NO_BASE;
}

// Entry t in an SSE register of its own; returns it.
static int VM_ToXmm(int t)
{
    vmxEntry_t *e = VM_Top(t);
    if (e->kind == VK_XMM)
        return e->value;
    if (e->kind == VK_LOCAL)
        VM_ToReg(t, 0);
    int x = VM_AllocXmm();
    VM_LoadIntoXmm(t, x);
    return x;
}

// Entries below the top `keep` holding a loop local's register get their
// own copy: a store follows that may change the local.
static void VM_DetachLocals(int keep)
{
    for (int k = 0; k < gen.depth - keep; k++) {
        vmxEntry_t *e = &gen.cache[k];
        if (e->kind != VK_LREG && e->kind != VK_LXMM)
            continue;
        int isXmm = e->kind == VK_LXMM;
        int r = isXmm ? VM_FreeXmm() : VM_FreeRegFrom(0, 0);
        if (r < 0) {
            VM_MakeRoom();
            k = -1;
            continue;
        }
        VM_EmitOpReg(isXmm ? "0F 28" : "8B", r, e->value);   // movaps / mov
        e->kind = isXmm ? VK_XMM : VK_REG;
        e->value = r;
    }
}

// Every word not read yet is read now: a store follows that may change it.
static void VM_ReadPending(void)
{
    for (int k = 0; k < gen.depth; k++) {
        vmxEntry_t *e = &gen.cache[k];
        if (e->kind != VK_MEM)
            continue;
        int r = e->base >= 0 && e->base != R_ESI ? e->base : VM_FreeRegFrom(0, 0);
        if (r < 0) {
            VM_MakeRoom();   // written out, each read on the way
            k = -1;
            continue;
        }
        VM_EmitOpMem("8B", r, VM_EntryMem(e));
        e->kind = VK_REG;
        e->value = r;
        e->base = VMX_NO_BASE;
    }
}

// ---------------------------------------------------------------------------
// The first argument in a register.  The register is reserved while it is
// known: entries reading the local are VK_LREG on it (read only, as a loop
// local's).  What ends the knowledge hands those entries the register (the
// first) or a copy (the others): the local was not written meanwhile, so
// each still holds the value read.
static void VM_DropArg(void)
{
    const int r = gen.argReg;
    if (r < 0)
        return;
    gen.argReg = -1;
    // Still reserved while the entries are handed over: making room must
    // not take it as scratch before every entry reading it is stored.
    for (int k = 0; k < gen.depth; k++) {
        vmxEntry_t *e = &gen.cache[k];
        if (e->kind != VK_LREG || e->value != r)
            continue;
        if (VM_RegUser(r) < 0) {
            e->kind = VK_REG;
            continue;
        }
        int to = VM_FreeRegFrom(0, 0);
        if (to < 0) {
            VM_MakeRoom();   // written out, the register's value with them
            k = -1;
            continue;
        }
        VM_EmitOpReg("8B", to, r);   // mov to, r
        e->kind = VK_REG;
        e->value = to;
    }
    gen.reservedRegs &= ~(1 << r);
}

// The caller's argument register goes back to the cache's use.
static void VM_DropPass(void)
{
    if (gen.passReg < 0)
        return;
    gen.reservedRegs &= ~(1 << gen.passReg);
    gen.passReg = -1;
}

// Instructions that keep the argument known: no store to memory, no call,
// no frame change and no register of their own (division and shifts take
// EAX, EDX and ECX).  A local increment, laid out from PUSH_LOCAL, stores:
// it ends the knowledge itself.
static int VM_ArgKeptOver(int op)
{
    switch (op) {
    case OP_NONE: case OP_DEBUG_BREAK:
    case OP_PUSH_LOCAL: case OP_PUSH_CONST: case OP_PUSH_SLOT: case OP_DROP:
    case OP_READ_U8: case OP_READ_U16: case OP_READ_32:
    case OP_ADD_I: case OP_SUB_I: case OP_AND: case OP_OR: case OP_XOR:
    case OP_MUL_I: case OP_MUL_U: case OP_NEG_I: case OP_NOT:
    case OP_EXTEND_S8: case OP_EXTEND_S16:
    case OP_BR_EQ: case OP_BR_NE: case OP_BR_LT_I: case OP_BR_LE_I: case OP_BR_GT_I:
    case OP_BR_GE_I: case OP_BR_LT_U: case OP_BR_LE_U: case OP_BR_GT_U: case OP_BR_GE_U:
        return 1;
    default:
        return 0;
    }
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

// Whether the PUT_ARG at instruction `at` stores the first argument of the
// direct call that follows, which then hands it over in a register.
static int VM_PassesArgument(int at)
{
    if (at + 2 >= gen.instrCount || VM_OpAt(at) != OP_PUT_ARG || gen.code[gen.bcOffsets[at] + 1] != 8)
        return 0;
    const int c = VM_OpAt(at + 1) == OP_PUSH_CONST ? VM_OperandAt(at + 1) : -1;
    return !gen.exact && gen.loop < 0 && VM_OpAt(at + 2) == OP_CALL_TOP && !gen.marks[at + 1] &&
           !gen.marks[at + 2] && c >= 0 && c < gen.instrCount && gen.argEntry[c];
}

// The op of instruction `ahead` after the current one, when no branch
// arrives between (a fusion may absorb it).
static int VM_AbsorbableOp(int ahead)
{
    for (int k = 1; k <= ahead; k++) {
        int instr = gen.instr + k;
        if (instr >= gen.instrCount || gen.marks[instr] || gen.exact)
            return -1;
    }
    return VM_OpAt(gen.instr + ahead);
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

// A local read or written straight through ESI, unmasked (see
// VM_X86_DIRECT_LOCAL); `align` is the store's alignment.
static int VM_DirectLocal(int v, int align)
{
    return v >= 0 && v <= VM_X86_DIRECT_LOCAL && (v & (align - 1)) == 0;
}

// The memory operand an address entry (t from the top) names, masked with
// mask; a computed address is masked in its own register.
static vmxMem_t VM_AddressOperand(int t, int mask, int align)
{
    vmxEntry_t *e = VM_Top(t);
    byte *image = gen.vm->dataImage;
    if (e->kind == VK_CONST)
        return VM_Mem(VMX_NO_BASE, (int)((uintptr_t)image + (uint32_t)(e->value & mask)));
    if (e->kind == VK_LOCAL && VM_DirectLocal(e->value, align))
        return VM_LocalMem(e->value);
    int r = VM_ToReg(t, 0);
    VM_EmitOpReg("81", 4, r);   // and r, mask
    VM_EmitInt(mask);
    return VM_Mem(r, (int)(uintptr_t)image);
}

// Registers an address operand uses (for the value's register choice).
static int VM_MemRegs(vmxMem_t m)
{
    return m.base >= 0 && m.base != R_ESI ? 1 << m.base : 0;
}

// Stores the top entry to m with the width of op.
static void VM_EmitStoreTop(int op, vmxMem_t m)
{
    vmxEntry_t *e = VM_Top(0);
    if (e->kind == VK_CONST) {
        if (op == OP_WRITE_8) {
            VM_EmitOpMem("C6", 0, m);
            VM_EmitByte(e->value);
        } else if (op == OP_WRITE_16) {
            VM_EmitOpMem("66 C7", 0, m);
            VM_EmitByte(e->value);
            VM_EmitByte(e->value >> 8);
        } else {
            VM_EmitOpMem("C7", 0, m);
            VM_EmitInt(e->value);
        }
        return;
    }
    if ((e->kind == VK_XMM || e->kind == VK_LXMM) && op == OP_WRITE_32) {
        VM_EmitOpMem("F3 0F 11", e->value, m);   // movss [m], x
        return;
    }
    // (A byte store takes AL, CL, DL or BL: EBP has no low byte.)
    int r = e->kind == VK_LREG && (op != OP_WRITE_8 || e->value < 4) ? e->value
                                                                       : VM_ToReg(0, VM_MemRegs(m));
    VM_EmitOpMem(op == OP_WRITE_8 ? "88" : op == OP_WRITE_16 ? "66 89" : "89", r, m);
}

// Inline copy of n bytes from [EDI] to [EDI - 4] (both masked), cut at the
// end of the image and safe for overlapping blocks, as the interpreter's.
// The op stack is in memory here.
static void VM_EmitBlockCopy(int n)
{
    vm_t *vm = gen.vm;
    if (n <= 0) {
        VM_EmitHexString("83 EF 08");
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
}

// ---------------------------------------------------------------------------
// Loop locals in registers

// The kept local at frame offset v in the loop being laid out, or -1.
static int VM_LoopLocal(int v)
{
    if (gen.loop < 0)
        return -1;
    const vmxLoop_t *l = &gen.loops[gen.loop];
    for (int k = 0; k < l->count; k++) {
        if (l->local[k] == v)
            return k;
    }
    return -1;
}

static void VM_EmitLoadLocal(const vmxLoop_t *l, int k)
{
    if (l->isXmm[k])
        VM_EmitOpMem("F3 0F 10", l->reg[k], VM_LocalMem(l->local[k]));   // movss x, [local]
    else
        VM_EmitOpMem("8B", l->reg[k], VM_LocalMem(l->local[k]));
}

// Loads every kept local of loop `index` and sets the frame the store
// checks compare with.  Changes the flags.
static void VM_EmitLoopLoad(int index)
{
    const vmxLoop_t *l = &gen.loops[index];
    for (int k = 0; k < l->count; k++)
        VM_EmitLoadLocal(l, k);
    VM_EmitHexString("89 35");              // mov [loop frame], esi
    VM_EmitAddress(&vmx_loopFrame);
    VM_EmitHexString("81 05");              // add [loop frame], lo - 3
    VM_EmitAddress(&vmx_loopFrame);
    VM_EmitInt(l->lo - 3);
}

// After a store of `width` bytes to [m] (m masked, base a register, ESI or
// none) in a loop: the kept locals it may have written are loaded again.
// A local's word written directly is known here; an address in a register
// (free once the store is done) or a constant one that may lie in the
// frame is compared at run time, and a hit goes to a reload path after the
// code that comes back here.
static void VM_EmitStoreCheck(vmxMem_t m, int width)
{
    if (gen.loop < 0)
        return;
    const vmxLoop_t *l = &gen.loops[gen.loop];
    const int image = (int)(uintptr_t)gen.vm->dataImage;
    if (m.base == R_ESI) {
        int v = m.disp - image;
        for (int k = 0; k < l->count; k++) {
            if (v < l->local[k] + 4 && l->local[k] < v + width)
                VM_EmitLoadLocal(l, k);
        }
        return;
    }
    int r = m.base;
    if (r == VMX_NO_BASE) {
        int c = m.disp - image;
        // ESI stays within [stackBottom, stackTop].
        if (c + width <= gen.vm->stackBottom + l->lo || c >= gen.vm->stackTop + l->hi + 4)
            return;
        r = VM_AllocReg(0);
        VM_EmitByte(0xB8 + r);
        VM_EmitInt(c);
    }
    const int span = l->hi - l->lo + 6;
    // ESI never goes below stackBottom: a store ending below the lowest
    // kept local's place there cannot touch one.  Those pass one compare
    // of the address; the others compare it with the frame on their way
    // to the reload path.
    const int below = m.base == VMX_NO_BASE ? 0 : gen.vm->stackBottom + l->lo - width + 1;
    const int at = gen.pass >= 2 ? gen.finalReloadAt[gen.reloadCount] : 0;
    if (below > 0) {
        VM_EmitArithImmReg(7, r, below);                                          // cmp r, below
        VM_EmitRelJump(JCC_AE, at);                                               // jae check and reload
        gen.reloadReg[gen.reloadCount] = r;
    } else {
        VM_EmitOpMem("2B", r, VM_Mem(VMX_NO_BASE, (int)(uintptr_t)&vmx_loopFrame));   // sub r, [loop frame]
        VM_EmitArithImmReg(7, r, span);                                           // cmp r, span
        VM_EmitRelJump(0x86, at);                                                 // jbe reload
        gen.reloadReg[gen.reloadCount] = -1;
    }
    gen.reloadSpan[gen.reloadCount] = span;
    gen.reloadReturn[gen.reloadCount] = gen.fill;
    gen.reloadLoop[gen.reloadCount] = gen.loop;
    gen.reloadCount++;
}

// The reload paths, after the fast code.
static void VM_EmitReloadPaths(void)
{
    for (int k = 0; k < gen.reloadCount; k++) {
        VM_EnsureRoom();
        gen.reloadAt[k] = gen.fill;
        const vmxLoop_t *l = &gen.loops[gen.reloadLoop[k]];
        const int r = gen.reloadReg[k];
        if (r >= 0) {
            VM_EmitOpMem("2B", r, VM_Mem(VMX_NO_BASE, (int)(uintptr_t)&vmx_loopFrame));   // sub r, [loop frame]
            VM_EmitArithImmReg(7, r, gen.reloadSpan[k]);                                 // cmp r, span
            VM_EmitByte(0x0F);
            VM_EmitByte(JCC_A);                                       // ja back: no local hit
            VM_EmitInt(gen.reloadReturn[k] - (gen.fill + 4));
        }
        for (int j = 0; j < l->count; j++)
            VM_EmitLoadLocal(l, j);
        VM_EmitByte(0xE9);
        VM_EmitInt(gen.reloadReturn[k] - (gen.fill + 4));
    }
}

// Stores the top entry into kept local k (its register, then its word).
static void VM_EmitWriteLocal(int k)
{
    const vmxLoop_t *l = &gen.loops[gen.loop];
    int r = l->reg[k];
    if (l->isXmm[k]) {
        VM_LoadIntoXmm(0, r);
        VM_EmitOpMem("F3 0F 11", r, VM_LocalMem(l->local[k]));   // movss [local], x
    } else {
        gen.writingLocal = 1;
        VM_LoadInto(0, r);
        gen.writingLocal = 0;
        VM_EmitOpMem("89", r, VM_LocalMem(l->local[k]));
    }
    VM_Pop(1);
}

static int VM_FoldInt(int op, int a, int b)
{
    uint32_t ua = (uint32_t)a, ub = (uint32_t)b;
    switch (op) {
    case OP_ADD_I: return (int)(ua + ub);
    case OP_SUB_I: return (int)(ua - ub);
    case OP_AND: return a & b;
    case OP_OR: return a | b;
    case OP_XOR: return a ^ b;
    case OP_MUL_I:
    case OP_MUL_U: return (int)(ua * ub);
    case OP_SHL: return (int)(ua << (ub & 31));
    case OP_SHR_I: return a >> (ub & 31);
    default: return (int)(ua >> (ub & 31));   // OP_SHR_U
    }
}

// ADD_I, SUB_I, AND, OR, XOR, MUL_I, MUL_U: r1 op r0.
static void VM_EmitIntBinary(int op)
{
    VM_EnsureDepth(2);
    vmxEntry_t a = *VM_Top(1), b = *VM_Top(0);
    if (a.kind == VK_CONST && b.kind == VK_CONST) {
        VM_Pop(2);
        VM_Push(VK_CONST, VM_FoldInt(op, a.value, b.value));
        return;
    }
    // Address arithmetic on a local stays an address.
    if (op == OP_ADD_I && a.kind == VK_LOCAL && b.kind == VK_CONST) {
        VM_Pop(2);
        VM_Push(VK_LOCAL, (int)((uint32_t)a.value + (uint32_t)b.value));
        return;
    }
    if (op == OP_ADD_I && a.kind == VK_CONST && b.kind == VK_LOCAL) {
        VM_Pop(2);
        VM_Push(VK_LOCAL, (int)((uint32_t)a.value + (uint32_t)b.value));
        return;
    }
    if (op == OP_SUB_I && a.kind == VK_LOCAL && b.kind == VK_CONST) {
        VM_Pop(2);
        VM_Push(VK_LOCAL, (int)((uint32_t)a.value - (uint32_t)b.value));
        return;
    }
    // x = x op y on a kept local (the store follows at once): the operation
    // works on the local's register, which the store writes through.
    if (a.kind == VK_LREG && gen.depth >= 3 && VM_Top(2)->kind == VK_LOCAL &&
        VM_AbsorbableOp(1) == OP_WRITE_32) {
        int k = VM_LoopLocal(VM_Top(2)->value);
        if (k >= 0 && !gen.loops[gen.loop].isXmm[k] && gen.loops[gen.loop].reg[k] == a.value) {
            gen.pinned = 3;
            VM_ReadPending();
            VM_DetachLocals(3);   // values below must keep the old one
            const int r = a.value;
            const char *code = op == OP_ADD_I ? "03" : op == OP_SUB_I ? "2B" : op == OP_AND ? "23"
                               : op == OP_OR ? "0B" : op == OP_XOR ? "33" : "0F AF";
            vmxEntry_t *e = VM_Top(0);
            if (e->kind == VK_CONST && (op == OP_MUL_I || op == OP_MUL_U)) {
                VM_EmitOpReg(VM_ShortImmediate(e->value) ? "6B" : "69", r, r);   // imul r, r, c
                VM_EmitImmediate(e->value);
            } else if (e->kind == VK_CONST) {
                int ext = op == OP_ADD_I ? 0 : op == OP_SUB_I ? 5 : op == OP_AND ? 4 : op == OP_OR ? 1 : 6;
                VM_EmitArithImmReg(ext, r, e->value);
            } else if (e->kind == VK_MEM) {
                VM_EmitOpMem(code, r, VM_EntryMem(e));
            } else if (e->kind == VK_LREG || e->kind == VK_REG) {
                VM_EmitOpReg(code, r, e->value);
            } else {
                VM_EmitOpReg(code, r, VM_ToReg(0, 0));
            }
            VM_Pop(2);
            VM_Push(VK_LREG, r);
            return;
        }
    }
    int commutative = op != OP_SUB_I;
    // The operand a register already holds becomes the destination; a
    // constant becomes the immediate.
    if (commutative && ((a.kind != VK_REG && b.kind == VK_REG) || (a.kind == VK_CONST) ||
                        (a.kind == VK_REG && b.kind == VK_REG && b.value == R_EAX))) {
        // (EAX preferred: a return takes its value from there)
        *VM_Top(1) = b;
        *VM_Top(0) = a;
    }
    // x + 0, x - 0, x | 0, x ^ 0, x & -1, x * 1: x.
    vmxEntry_t *operand = VM_Top(0);
    if (operand->kind == VK_CONST &&
        ((operand->value == 0 && (op == OP_ADD_I || op == OP_SUB_I || op == OP_OR || op == OP_XOR)) ||
         (operand->value == -1 && op == OP_AND) || (operand->value == 1 && (op == OP_MUL_I || op == OP_MUL_U)))) {
        VM_Pop(1);
        return;
    }
    // A kept value plus or minus a constant: into a register of its own
    // in one instruction (lea r, [kept + c]).
    if ((op == OP_ADD_I || op == OP_SUB_I) && VM_Top(1)->kind == VK_LREG && operand->kind == VK_CONST) {
        const int c = op == OP_ADD_I ? operand->value : (int)(0u - (uint32_t)operand->value);
        // The callee's own argument, changed, becomes the argument of the
        // direct call that follows: computed straight into EAX, where the
        // call hands it over.  The argument would be forgotten at the
        // store anyway.
        int r = -1;
        if (gen.argReg == R_EAX && VM_Top(1)->value == R_EAX && VM_PassesArgument(gen.instr + 1) &&
            !gen.marks[gen.instr + 1]) {
            VM_DropArg();
            if (VM_Top(1)->kind == VK_REG && VM_Top(1)->value == R_EAX && VM_RegUser(R_EAX) == gen.depth - 2)
                r = R_EAX;   // no other entry reads it
        }
        if (r < 0)
            r = VM_AllocReg(0);
        VM_EmitOpMem("8D", r, VM_Mem(VM_Top(1)->value, c));
        VM_Pop(2);
        VM_Push(VK_REG, r);
        return;
    }
    if (op == OP_SUB_I && a.kind == VK_CONST && b.kind == VK_REG) {
        // c - r: negate, then add.
        int r = b.value;
        VM_EmitOpReg("F7", 3, r);           // neg r
        VM_EmitArithImmReg(0, r, a.value);  // add r, c
        VM_Pop(2);
        VM_Push(VK_REG, r);
        return;
    }
    int ra = VM_ToReg(1, 0);
    vmxEntry_t *e = VM_Top(0);
    if (e->kind == VK_CONST) {
        if (op == OP_MUL_I || op == OP_MUL_U) {
            VM_EmitOpReg(VM_ShortImmediate(e->value) ? "6B" : "69", ra, ra);   // imul ra, ra, c
            VM_EmitImmediate(e->value);
        } else {
            int ext = op == OP_ADD_I ? 0 : op == OP_SUB_I ? 5 : op == OP_AND ? 4 : op == OP_OR ? 1 : 6;
            VM_EmitArithImmReg(ext, ra, e->value);
        }
    } else {
        const char *code = op == OP_ADD_I ? "03" : op == OP_SUB_I ? "2B" : op == OP_AND ? "23"
                           : op == OP_OR ? "0B" : op == OP_XOR ? "33" : "0F AF";
        if (e->kind == VK_MEM) {
            VM_EmitOpMem(code, ra, VM_EntryMem(e));
        } else if (e->kind == VK_LREG) {
            VM_EmitOpReg(code, ra, e->value);
        } else {
            int rb = VM_ToReg(0, 1 << ra);
            VM_EmitOpReg(code, ra, rb);
        }
    }
    VM_Pop(2);
    VM_Push(VK_REG, ra);
}

// SHL, SHR_I, SHR_U: the processor takes the count's low 5 bits, as the
// instruction set.
static void VM_EmitShift(int op)
{
    VM_EnsureDepth(2);
    vmxEntry_t a = *VM_Top(1), b = *VM_Top(0);
    int ext = op == OP_SHL ? 4 : op == OP_SHR_I ? 7 : 5;
    if (a.kind == VK_CONST && b.kind == VK_CONST) {
        VM_Pop(2);
        VM_Push(VK_CONST, VM_FoldInt(op, a.value, b.value));
        return;
    }
    int ra;
    if (b.kind == VK_CONST && (b.value & 31) == 0) {
        VM_Pop(1);   // a shift by 0 (or 32, 64, ...)
        return;
    }
    if (b.kind == VK_CONST) {
        ra = VM_ToReg(1, 0);
        VM_EmitOpReg("C1", ext, ra);
        VM_EmitByte(b.value & 31);
    } else if (gen.reservedRegs & (1 << R_ECX)) {
        // ECX holds a loop local: lent for the shift.
        int rc = VM_ToReg(0, 0);
        ra = VM_ToReg(1, 1 << rc);
        VM_EmitByte(0x51);                 // push ecx
        VM_EmitOpReg("8B", R_ECX, rc);     // mov ecx, count
        VM_EmitOpReg("D3", ext, ra);       // by cl
        VM_EmitByte(0x59);                 // pop ecx
    } else {
        VM_LoadInto(0, R_ECX);
        ra = VM_ToReg(1, 1 << R_ECX);
        VM_EmitOpReg("D3", ext, ra);   // by cl
    }
    VM_Pop(2);
    VM_Push(VK_REG, ra);
}

// DIV_I, MOD_I, DIV_U, MOD_U: the divisor is checked against 0 and, signed,
// the INT_MIN / -1 overflow, in that order.
static void VM_EmitDivide(int op)
{
    VM_EnsureDepth(2);
    int isSigned = op == OP_DIV_I || op == OP_MOD_I;
    VM_LoadInto(0, R_ECX);
    VM_LoadInto(1, R_EAX);
    VM_EvictReg(R_EDX, (1 << R_EAX) | (1 << R_ECX));
    VM_EmitHexString("85 C9");                      // test ecx, ecx
    VM_EmitFaultJump(JCC_E, VMFAULT_DIV_ZERO);
    if (isSigned) {
        VM_EmitHexString("83 F9 FF");               // cmp ecx, -1
        const int skip = VM_EmitSkip(0x75);         // jne ok
        VM_EmitHexString("3D 00 00 00 80");         // cmp eax, INT_MIN
        VM_EmitFaultJump(JCC_E, VMFAULT_DIV_OVERFLOW);
        VM_EndSkip(skip);
        VM_EmitHexString("99 F7 F9");               // ok: cdq; idiv ecx
    } else {
        VM_EmitHexString("33 D2 F7 F1");            // xor edx, edx; div ecx
    }
    VM_Pop(2);
    VM_Push(VK_REG, op == OP_MOD_I || op == OP_MOD_U ? R_EDX : R_EAX);
}

// invert: jump when the test fails (a loop test repeated at the loop's
// end jumps back into the body while it holds).
static void VM_EmitIntBranch(int op, int target, int invert = 0)
{
    // je, jne, jl, jle, jg, jge, jb, jbe, ja, jae
    static const byte taken[] = {
        0x84, 0x85, 0x8C, 0x8E, 0x8F, 0x8D, 0x82, 0x86, 0x87, 0x83,
    };
    // The same test with the operands the other way round.
    static const byte swapped[] = {
        0x84, 0x85, 0x8F, 0x8D, 0x8C, 0x8E, 0x87, 0x83, 0x82, 0x86,
    };
    VM_EnsureDepth(2);
    VM_FlushBottom(gen.depth - 2);   // the target gets the op stack exact
    int condition = taken[op - OP_BR_EQ] ^ invert;   // jcc pairs differ in the low bit
    vmxEntry_t a = *VM_Top(1), b = *VM_Top(0);
    if (a.kind == VK_CONST && b.kind != VK_CONST) {
        *VM_Top(1) = b;   // compare r0 with the constant r1
        *VM_Top(0) = a;
        condition = swapped[op - OP_BR_EQ] ^ invert;
    }
    // r1 in a register or memory, r0 a register, memory or constant; every
    // load before the check, which changes the flags.
    vmxEntry_t *ea = VM_Top(1), *eb = VM_Top(0);
    if (ea->kind == VK_CONST || ea->kind == VK_LOCAL || ea->kind == VK_XMM || ea->kind == VK_LXMM ||
        (ea->kind == VK_MEM && eb->kind == VK_MEM))
        VM_ToReg(1, 0);
    eb = VM_Top(0);
    if (eb->kind == VK_LOCAL || eb->kind == VK_XMM || eb->kind == VK_LXMM)
        VM_ToReg(0, 0);
    ea = VM_Top(1);
    eb = VM_Top(0);
    VM_CheckTransferTo(target);
    if (ea->kind == VK_MEM) {
        if (eb->kind == VK_CONST)
            VM_EmitArithImmMem(7, VM_EntryMem(ea), eb->value);   // cmp [r1], c
        else
            VM_EmitOpMem("39", eb->value, VM_EntryMem(ea));      // cmp [r1], r0
    } else if (eb->kind == VK_CONST) {
        VM_EmitArithImmReg(7, ea->value, eb->value);             // cmp r1, c
    } else if (eb->kind == VK_MEM) {
        VM_EmitOpMem("3B", ea->value, VM_EntryMem(eb));          // cmp r1, [r0]
    } else {
        VM_EmitOpReg("3B", ea->value, eb->value);                // cmp r1, r0
    }
    VM_Pop(2);
    VM_EmitJumpTo(condition, target);
}

// ucomiss sets ZF, PF and CF all for an unordered pair: every jump below
// leaves a NaN comparison untaken, except not-equal.
static void VM_EmitFloatBranch(int op, int target)
{
    VM_EnsureDepth(2);
    VM_FlushBottom(gen.depth - 2);
    // Less-than tests r0 above r1; the others r1 against r0.
    int first = op == OP_BR_LT_F || op == OP_BR_LE_F ? 0 : 1;
    int second = 1 - first;
    int x = VM_Top(first)->kind == VK_LXMM ? VM_Top(first)->value : VM_ToXmm(first);
    vmxEntry_t *e = VM_Top(second);
    vmxMem_t pooled;
    int fromPool = e->kind == VK_CONST && VM_PoolWord(e->value, &pooled);
    if (e->kind != VK_MEM && e->kind != VK_XMM && e->kind != VK_LXMM && !fromPool)
        VM_ToXmm(second);
    e = VM_Top(second);
    VM_CheckTransferTo(target);
    if (fromPool)
        VM_EmitOpMem("0F 2E", x, pooled);            // ucomiss x, [constant]
    else if (e->kind == VK_MEM)
        VM_EmitOpMem("0F 2E", x, VM_EntryMem(e));    // ucomiss x, [word]
    else
        VM_EmitOpReg("0F 2E", x, e->value);
    VM_Pop(2);
    switch (op) {
    case OP_BR_EQ_F:
    {
        const int skip = VM_EmitSkip(0x7A);          // unordered: not equal
        VM_EmitJumpTo(0x84, target);                 // je
        VM_EndSkip(skip);
        break;
    }
    case OP_BR_NE_F:
        VM_EmitJumpTo(0x8A, target);                 // jp: unordered is not equal
        VM_EmitJumpTo(0x85, target);                 // jne
        break;
    case OP_BR_LT_F:                                 // r0 above
    case OP_BR_GT_F:                                 // r1 above
        VM_EmitJumpTo(0x87, target);
        break;
    default:                                         // LE, GE: above or equal
        VM_EmitJumpTo(0x83, target);
        break;
    }
}

// ADD_F, SUB_F, MUL_F, DIV_F: r1 op r0, r1 the destination (a NaN pair
// gives r1's payload, as the interpreter's).
static void VM_EmitFloatBinary(int op)
{
    VM_EnsureDepth(2);
    int xa = VM_ToXmm(1);
    const char *code = op == OP_ADD_F ? "F3 0F 58" : op == OP_SUB_F ? "F3 0F 5C"
                       : op == OP_MUL_F ? "F3 0F 59" : "F3 0F 5E";
    vmxEntry_t *e = VM_Top(0);
    vmxMem_t pooled;
    if (e->kind == VK_MEM) {
        VM_EmitOpMem(code, xa, VM_EntryMem(e));
    } else if (e->kind == VK_CONST && VM_PoolWord(e->value, &pooled)) {
        VM_EmitOpMem(code, xa, pooled);
    } else if (e->kind == VK_LXMM) {
        VM_EmitOpReg(code, xa, e->value);
    } else {
        int xb = VM_ToXmm(0);
        VM_EmitOpReg(code, xa, xb);
    }
    VM_Pop(2);
    VM_Push(VK_XMM, xa);
}

// A backward jump to a loop's test repeats the test in place: while it
// holds, one jump back into the body (the instruction after the test's
// branch, which the jump's op-stack check covers); when it fails, to the
// loop's exit.  The test is pure (loads and arithmetic), so running it here
// is running it at its own place.
static int VM_EmitInstruction(int op, int pc);
static void VM_EmitCopy(int c, int passed);

// The pending frame taken off ESI (its bound was checked at the entry).
static void VM_TakeFrame(void)
{
    const int p = gen.framePending;
    if (!p)
        return;
    gen.framePending = 0;
    VM_EmitArithImmReg(5, R_ESI, p);   // sub esi, p
}

// Whether a branch to t may leave the frame pending: t is a forward target
// that branch alone reaches, after a frame exit (nothing falls into it),
// outside loops.
static int VM_PendingMayReach(int t)
{
    return t > gen.instr && t < gen.instrCount && gen.branchArrivals[t] == 1 && !gen.otherArrival[t] &&
           VM_OpAt(t - 1) == OP_FRAME_LEAVE && gen.loopOf[t] < 0 && !gen.loopTest[t] &&
           (!gen.copying || t <= gen.copyLast);
}

// Whether instruction i keeps the frame pending: it reads ESI only in
// addresses (or leaves the pending frame at once), and nothing else
// arrives there.
static int VM_KeepsFramePending(int i)
{
    if (gen.marks[i] || gen.loopOf[i] >= 0)
        return 0;
    const int op = VM_OpAt(i);
    switch (op) {
    case OP_NONE: case OP_DEBUG_BREAK: case OP_PUSH_CONST: case OP_PUSH_LOCAL:
    case OP_READ_32: case OP_READ_U16: case OP_READ_U8:
        return 1;
    case OP_FRAME_LEAVE:
        return VM_OperandAt(i) == gen.framePending;
    default:
        return op >= OP_BR_EQ && op <= OP_BR_GE_F && VM_PendingMayReach(VM_OperandAt(i));
    }
}

// Entries below a call of a balanced function wait on the host stack
// instead of the op stack: such a callee takes no entry it did not push and
// gives ESI back, so nothing reads the op stack below it and EDI stays the
// checked value it was (no write-out, no check before the call, none at
// the caller's return).  Constants and local addresses stay cached as they
// are; the others are pushed, bottom first, and popped into registers
// after the call, below its result.
enum { VMX_HELD_MAX = 3 };
struct vmxHeld_t {
    int count;                      // entries held (the whole cache)
    vmxEntry_t entry[VMX_CACHE_ENTRIES];
    int pushed[VMX_CACHE_ENTRIES];  // went to the host stack
};

// The general registers held entries come back into after a call: the
// callee may change every register, and EAX holds its result.
static const int vmx_afterCallRegs[3] = {R_EDX, R_EBX, R_ECX};

static int VM_RegsAfterCall(int reserved)
{
    int n = 0;
    for (int r : vmx_afterCallRegs)
        n += !(reserved & (1 << r));
    return n;
}

static int VM_HoldForCall(int c, vmxHeld_t *held)
{
    held->count = 0;
    if (gen.exact || !gen.balanced[c] || gen.depth == 0)
        return 0;
    int reservedAfter = gen.reservedRegs;
    if (gen.passReg >= 0)
        reservedAfter &= ~(1 << gen.passReg);
    int pushes = 0;
    for (int k = 0; k < gen.depth; k++)
        pushes += gen.cache[k].kind != VK_CONST && gen.cache[k].kind != VK_LOCAL;
    if (pushes > VMX_HELD_MAX || pushes > VM_RegsAfterCall(reservedAfter))
        return 0;
    for (int k = 0; k < gen.depth; k++) {
        const vmxEntry_t e = gen.cache[k];
        held->entry[k] = e;
        held->pushed[k] = e.kind != VK_CONST && e.kind != VK_LOCAL;
        switch (e.kind) {
        case VK_REG:
        case VK_LREG:
            VM_EmitByte(0x50 + e.value);               // push r
            break;
        case VK_XMM:
        case VK_LXMM:
            VM_EmitHexString("83 EC 04");              // sub esp, 4
            VM_EmitHexString("F3 0F 11");              // movss [esp], x
            VM_EmitByte(0x04 | e.value << 3);
            VM_EmitByte(0x24);
            break;
        case VK_MEM:
            VM_EmitOpMem("FF", 6, VM_EntryMem(&e));    // push [word]: read before the callee may write it
            break;
        default:
            break;
        }
    }
    held->count = gen.depth;
    gen.depth = 0;
    return 1;
}

// After the call: the cache holds the result alone, in EAX.
static void VM_TakeBackHeld(const vmxHeld_t *held)
{
    if (held->count == 0)
        return;
    if (gen.depth != 1 || VM_Top(0)->kind != VK_REG || VM_Top(0)->value != R_EAX ||
        held->count + 1 > VMX_CACHE_ENTRIES)
        VM_LoadError(gen.vm, ERRLVL_FATAL, "VM_CompileX86: held entries lost at instruction %d", gen.instr);
    gen.depth = 0;
    for (int k = 0; k < held->count; k++)
        gen.cache[gen.depth++] = held->entry[k];
    VM_Push(VK_REG, R_EAX);
    int taken = gen.reservedRegs | 1 << R_EAX;
    for (int k = held->count - 1; k >= 0; k--) {
        if (!held->pushed[k])
            continue;
        int r = -1;
        for (int i = 0; i < 3 && r < 0; i++)
            r = taken & (1 << vmx_afterCallRegs[i]) ? -1 : vmx_afterCallRegs[i];
        if (r < 0)
            VM_LoadError(gen.vm, ERRLVL_FATAL, "VM_CompileX86: held entries lost at instruction %d", gen.instr);
        taken |= 1 << r;
        VM_EmitByte(0x58 + r);                         // pop r
        gen.cache[k].kind = VK_REG;
        gen.cache[k].value = r;
        gen.cache[k].base = VMX_NO_BASE;
        gen.cache[k].disp = 0;
    }
}

static void VM_EmitLoopTest(int head, int branch)
{
    const int self = gen.instr;
    for (int i = head; i < branch; i++) {
        gen.instr = i;
        gen.pinned = 0;
        VM_EmitInstruction(VM_OpAt(i), gen.bcOffsets[i]);
    }
    gen.instr = branch;
    gen.pinned = 0;
    VM_EmitIntBranch(VM_OpAt(branch), branch + 1, 1);
    gen.instr = self;
    VM_CheckTransferTo(VM_OperandAt(branch));
    VM_EmitJumpTo(VMX_JMP, VM_OperandAt(branch));
    gen.deadEnd = 1;
}

// A local read at once, written once with a constant added: one
// instruction on the local's word (x = x + n, x = x - n).
static int VM_EmitLocalIncrement(int v)
{
    int n = VM_OperandAt(gen.instr + 3);
    int add = VM_OpAt(gen.instr + 4) == OP_ADD_I;
    vmxMem_t m = VM_LocalMem(v);
    VM_DropArg();
    VM_ReadPending();
    int k = VM_LoopLocal(v);
    if (k >= 0) {
        VM_DetachLocals(0);
        const vmxLoop_t *l = &gen.loops[gen.loop];
        if (l->isXmm[k]) {
            VM_EmitOpMem("81", add ? 0 : 5, m);   // on the word, then into the register
            VM_EmitInt(n);
            VM_EmitLoadLocal(l, k);
        } else {
            VM_EmitArithImmReg(add ? 0 : 5, l->reg[k], n);   // add / sub r, n
            VM_EmitOpMem("89", l->reg[k], m);
        }
        return 5;
    }
    if (n == 1) {
        VM_EmitOpMem("FF", add ? 0 : 1, m);   // inc / dec [esi + image + v]
    } else {
        VM_EmitOpMem("81", add ? 0 : 5, m);   // add / sub [esi + image + v], n
        VM_EmitInt(n);
    }
    return 5;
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
    case OP_FRAME_LEAVE: {
        // Frames are whole words, which keeps every local word aligned.
        if (v & 3)
            VM_LoadError(vm, ERRLVL_DROP, "VM_CompileX86: bad frame size %d at instruction %d", v,
                         gen.instr);
        // A return hands its value over in EAX alone: the top entry leaves
        // the op stack (EDI below it), and every call site pushes EAX as
        // its result.  The entries below go to memory in order; EAX is
        // the top's, so none of them takes it as scratch.
        if (op == OP_FRAME_LEAVE) {
            VM_EnsureDepth(1);
            VM_LoadInto(0, R_EAX);
            VM_FlushBottom(gen.depth - 1);
            VM_Pop(1);
        }
        VM_FlushAll();   // entries may name ESI
        // A function direct calls name: entered here by every other path,
        // which loads the first argument as a direct call hands it over.
        const int argEntry = op == OP_FRAME_ENTER && gen.argEntry[gen.instr] && !gen.exact;
        if (argEntry && !(gen.copying && gen.copyPassed))
            VM_EmitOpMem("8B", R_EAX, VM_LocalMem(8));   // mov eax, [esi + image + 8]
        if (argEntry && !gen.copying)
            gen.fastAt[gen.instr] = gen.fill;
        if (op == OP_FRAME_ENTER && !gen.exact && gen.loop < 0 && v > 0 && v <= VM_STACK_BYTES) {
            // Entered on paper: ESI moves only once code needs it to.
            VM_EmitHexString("81 FE");      // cmp esi, stackBottom + v
            VM_EmitInt(vm->stackBottom + v);
            VM_EmitFaultJump(JCC_L, VMFAULT_PROGRAM_STACK);
            gen.framePending = v;
        } else if (op == OP_FRAME_LEAVE && gen.framePending) {
            // The frame never reached ESI: it leaves as it came.
            if (gen.framePending != v)
                VM_LoadError(vm, ERRLVL_FATAL, "VM_CompileX86: frame lost at instruction %d", gen.instr);
            gen.framePending = 0;
        } else {
            VM_EmitArithImmReg(op == OP_FRAME_ENTER ? 5 : 0, R_ESI, v);   // sub / add esi, v
            // Leaving the frame entered on every path here, with no call
            // between but of balanced functions, puts ESI back at a value
            // that was inside the bounds.
            if (op == OP_FRAME_ENTER || gen.esiFrame != v || v < 0)
                VM_EmitProgramStackCheck((op == OP_FRAME_ENTER) == (v >= 0));
        }
        gen.esiFrame = op == OP_FRAME_ENTER && v >= 0 && !gen.exact ? v : -1;
        if (argEntry) {
            gen.argReg = R_EAX;
            gen.argLocal = v + 8;
            gen.reservedRegs |= 1 << R_EAX;
        }
        // Entering changes nothing on the op stack (whatever reached this
        // instruction checked it); returning checks it, or a chain of
        // returns could each leave values behind.  A direct call counts on
        // it: EDI is a checked value after every return.
        // A copy of a balanced function is entered only from its call
        // site, which checked EDI: its returns leave that value.
        if (op == OP_FRAME_LEAVE) {
            if (!gen.copying || !gen.balanced[gen.copyFirst])
                VM_EmitOpStackRecheck();
            if (!gen.copying) {
                VM_EmitHexString("C3");
                gen.deadEnd = 1;
            } else if (gen.instr != gen.copyLast) {
                // A copy's return goes on after the copy; the last falls
                // through to there.
                const int end = gen.copyBase + gen.copyLast - gen.copyFirst + 1;
                VM_EmitRelJump(0, gen.pass >= 2 ? gen.finalCopyOffsets[end] : 0);
                gen.deadEnd = 1;
            }
        }
        return 0;
    }

    case OP_CALL_TOP:
        if (!gen.marks[gen.instr] && VM_OpAt(gen.instr - 1) == OP_PUSH_CONST && gen.depth > 0 &&
            VM_Top(0)->kind == VK_CONST && VM_Top(0)->value >= 0 && VM_Top(0)->value < gen.instrCount) {
            // A call of a known function: the call stub's checks, inline.
            int c = VM_Top(0)->value;
            VM_Pop(1);
            vmxHeld_t held;
            if (!VM_HoldForCall(c, &held))
                VM_FlushAll();
            // A balanced callee gives the frame back as it found it.
            const int frameAfter = gen.balanced[c] && !gen.exact ? gen.esiFrame : -1;
            VM_EmitHexString("C7 86");       // mov [esi + image], return position
            VM_EmitAddress(vm->dataImage);
            VM_EmitInt(pc + 1);
            // A small function is laid out here instead: it takes no host
            // stack.
            const int inlined = !gen.exact && gen.loop < 0 && gen.inlineEnd[c] > 0 &&
                                (!gen.copying || (gen.copying < VMX_COPY_DEPTH && c == gen.copyFirst));
            if (!inlined) {
                VM_EmitHexString("3B 25");   // cmp esp, [host stack floor]
                VM_EmitAddress(&vm_x86run.espFloor);
                VM_EmitFaultJump(JCC_B, VMFAULT_NESTING);
            }
            VM_EmitOpStackRecheck();
            const int passed = gen.passReg;
            if (passed >= 0) {
                if (passed != R_EAX)
                    VM_EmitOpReg("8B", R_EAX, passed);   // mov eax, r: the argument
                VM_DropPass();
            }
            if (gen.counting) {
                VM_EmitHexString("8B 0D");   // mov ecx, [call counts]
                VM_EmitAddress(&vm_x86run.callCounts);
                VM_EmitHexString("85 C9 74 06 FF 81");   // test; jz; inc [ecx + 4t]
                VM_EmitInt(4 * c);
            }
            if (inlined) {
                VM_EmitCopy(c, passed >= 0);
                gen.esiFrame = frameAfter;
                VM_TakeBackHeld(&held);
                return 0;
            }
            if (passed >= 0) {
                VM_EmitByte(0xE8);                    // call the entry past the argument's load
                VM_EmitInt(gen.pass == 3 ? gen.finalFastAt[c] - (gen.fill + 4) : 0);
            } else {
                VM_EmitJumpTo(VMX_CALL, c);
            }
            // Module code returns only through a frame's end, which
            // checks the op stack; it may leave ESI anywhere in bounds,
            // unless the callee is balanced.
            gen.ediDelta = 0;
            gen.sinceCheck = 0;
            gen.esiFrame = frameAfter;
            if (gen.loop >= 0)
                VM_EmitLoopLoad(gen.loop);   // the callee may have changed them all
            VM_Push(VK_REG, R_EAX);          // the result
            VM_TakeBackHeld(&held);
            return 0;
        }
        // Anything else through the stub, which pops the target: a module
        // instruction, a system call or a fault.
        VM_FlushAll();
        VM_EmitHexString("C7 86");       // mov [esi + image], return position
        VM_EmitAddress(vm->dataImage);
        VM_EmitInt(pc + 1);
        VM_EmitHexString("FF 15");       // call [stub cell]
        VM_EmitAddress(&vmx_callStubCell);
        // The stub checks EDI after taking the target; a module callee
        // returns through a frame's end, which checks it again.
        gen.ediDelta = 0;
        gen.sinceCheck = 0;
        gen.esiFrame = -1;
        if (gen.loop >= 0)
            VM_EmitLoopLoad(gen.loop);
        VM_Push(VK_REG, R_EAX);          // the result, a system call's too
        return 0;

    case OP_PUSH_SLOT:
        VM_Push(VK_CONST, 0);
        return 0;

    case OP_DROP:
        if (gen.depth > 0) {
            VM_Pop(1);
        } else {
            VM_EmitHexString("83 EF 04");
            VM_MoveEdi(-4);
        }
        return 0;

    case OP_PUSH_CONST:
        VM_Push(VK_CONST, v);
        return 0;

    case OP_PUSH_LOCAL:
        if (VM_AbsorbableOp(1) == OP_PUSH_LOCAL && VM_OperandAt(gen.instr + 1) == v &&
            VM_AbsorbableOp(2) == OP_READ_32 && VM_AbsorbableOp(3) == OP_PUSH_CONST &&
            (VM_AbsorbableOp(4) == OP_ADD_I || VM_AbsorbableOp(4) == OP_SUB_I) &&
            VM_AbsorbableOp(5) == OP_WRITE_32 && VM_DirectLocal(v, 4))
            return VM_EmitLocalIncrement(v);
        VM_Push(VK_LOCAL, v);
        return 0;

    case OP_JUMP_TOP:
        if (!gen.marks[gen.instr] && VM_OpAt(gen.instr - 1) == OP_PUSH_CONST && gen.depth > 0 &&
            VM_Top(0)->kind == VK_CONST && VM_Top(0)->value >= 0 && VM_Top(0)->value < gen.instrCount) {
            // A jump to a known instruction: no range check.
            int c = VM_Top(0)->value;
            VM_Pop(1);
            VM_FlushAll();
            VM_CheckTransferTo(c);
            if (gen.loopTest[gen.instr] > 0) {
                VM_EmitLoopTest(c, gen.loopTest[gen.instr]);
                return 0;
            }
            VM_EmitJumpTo(VMX_JMP, c);
            gen.deadEnd = 1;
            return 0;
        }
        {
            VM_EnsureDepth(1);
            VM_FlushBottom(gen.depth - 1);
            int r = VM_ToReg(0, 0);
            VM_Pop(1);
            VM_EmitOpReg("81", 7, r);        // cmp r, instrCount
            VM_EmitInt(gen.instrCount);
            VM_EmitFaultJump(JCC_AE, VMFAULT_BAD_JUMP);   // unsigned: negative is above
            VM_EmitOpStackCheck();
            VM_EmitHexString("FF 24");       // jmp [instrOffsets + r*4]
            VM_EmitByte(0x85 | r << 3);
            VM_EmitAddress(vm->instrOffsets);
            gen.deadEnd = 1;
        }
        return 0;

    case OP_BR_EQ: case OP_BR_NE:
    case OP_BR_LT_I: case OP_BR_LE_I: case OP_BR_GT_I: case OP_BR_GE_I:
    case OP_BR_LT_U: case OP_BR_LE_U: case OP_BR_GT_U: case OP_BR_GE_U:
    case OP_BR_EQ_F: case OP_BR_NE_F:
    case OP_BR_LT_F: case OP_BR_LE_F: case OP_BR_GT_F: case OP_BR_GE_F:
        if (v < 0 || v >= gen.instrCount)
            VM_LoadError(vm, ERRLVL_DROP, "VM_CompileX86: bad branch target %d at instruction %d", v,
                         gen.instr);
        if (op >= OP_BR_EQ_F)
            VM_EmitFloatBranch(op, v);
        else
            VM_EmitIntBranch(op, v);
        return 0;

    case OP_READ_U8:
    case OP_READ_U16: {
        VM_EnsureDepth(1);
        vmxMem_t m = VM_AddressOperand(0, vm->dataAddrMask, 1);
        int r = m.base >= 0 && m.base != R_ESI ? m.base : VM_AllocReg(0);
        VM_EmitOpMem(op == OP_READ_U8 ? "0F B6" : "0F B7", r, m);   // movzx r, [m]
        VM_Pop(1);
        VM_Push(VK_REG, r);
        return 0;
    }

    case OP_READ_32: {
        // Read when a store, a call or the op stack needs it: the value may
        // go to an SSE register or into the instruction that uses it.
        VM_EnsureDepth(1);
        vmxEntry_t *e = VM_Top(0);
        int k = e->kind == VK_LOCAL ? VM_LoopLocal(e->value) : -1;
        if (k >= 0) {
            e->kind = gen.loops[gen.loop].isXmm[k] ? VK_LXMM : VK_LREG;
            e->value = gen.loops[gen.loop].reg[k];
            return 0;
        }
        if (e->kind == VK_LOCAL && gen.argReg >= 0 && e->value == gen.argLocal) {
            e->kind = VK_LREG;
            e->value = gen.argReg;
            return 0;
        }
        vmxMem_t m = VM_AddressOperand(0, vm->dataAddrMask, 1);
        VM_Pop(1);
        VM_PushMem(m.base, m.disp);
        return 0;
    }

    case OP_WRITE_8:
    case OP_WRITE_16:
    case OP_WRITE_32: {
        VM_EnsureDepth(2);
        VM_ReadPending();
        VM_DetachLocals(2);
        int align = op == OP_WRITE_8 ? 1 : op == OP_WRITE_16 ? 2 : 4;
        int k = op == OP_WRITE_32 && VM_Top(1)->kind == VK_LOCAL ? VM_LoopLocal(VM_Top(1)->value) : -1;
        if (k >= 0) {
            VM_EmitWriteLocal(k);
            VM_Pop(1);
            return 0;
        }
        // The address below the value: made an operand with the value on top.
        vmxEntry_t value = *VM_Top(0);
        *VM_Top(0) = *VM_Top(1);
        *VM_Top(1) = value;
        vmxMem_t m = VM_AddressOperand(0, VM_StoreMask(op), align);
        value = *VM_Top(0);
        *VM_Top(0) = *VM_Top(1);
        *VM_Top(1) = value;
        VM_EmitStoreTop(op, m);
        VM_Pop(2);
        VM_EmitStoreCheck(m, align);
        return 0;
    }

    case OP_PUT_ARG: {
        VM_EnsureDepth(1);
        VM_ReadPending();
        VM_DetachLocals(1);
        int k = VM_LoopLocal(v);
        if (k >= 0) {
            VM_EmitWriteLocal(k);
            return 0;
        }
        // The first argument of a direct call that follows: kept in a
        // register for the callee as well.
        const int passing = VM_PassesArgument(gen.instr);
        if (passing)
            VM_ToReg(0, 0);
        const int r = VM_Top(0)->value;
        VM_EmitStoreTop(OP_WRITE_32, VM_LocalMem(v));
        VM_Pop(1);
        VM_EmitStoreCheck(VM_LocalMem(v), 4);
        if (passing) {
            gen.passReg = r;
            gen.reservedRegs |= 1 << r;
        }
        return 0;
    }

    case OP_BLOCK_COPY:
        VM_FlushAll();
        VM_EmitBlockCopy(v);
        VM_MoveEdi(-8);
        return 0;

    case OP_EXTEND_S8:
    case OP_EXTEND_S16: {
        VM_EnsureDepth(1);
        if (VM_Top(0)->kind == VK_CONST) {
            int c = VM_Top(0)->value;
            VM_Top(0)->value = op == OP_EXTEND_S8 ? (int)(int8_t)c : (int)(int16_t)c;
            return 0;
        }
        int r = VM_ToReg(0, 0);
        VM_EmitOpReg(op == OP_EXTEND_S8 ? "0F BE" : "0F BF", r, r);   // movsx r, r8 / r16
        return 0;
    }

    case OP_NEG_I:
    case OP_NOT: {
        VM_EnsureDepth(1);
        if (VM_Top(0)->kind == VK_CONST) {
            int c = VM_Top(0)->value;
            VM_Top(0)->value = op == OP_NEG_I ? (int)(0u - (uint32_t)c) : ~c;
            return 0;
        }
        int r = VM_ToReg(0, 0);
        VM_EmitOpReg("F7", op == OP_NEG_I ? 3 : 2, r);
        return 0;
    }

    case OP_ADD_I:
    case OP_SUB_I:
    case OP_AND:
    case OP_OR:
    case OP_XOR:
    case OP_MUL_I:
    case OP_MUL_U:
        VM_EmitIntBinary(op);
        return 0;

    case OP_DIV_I:
    case OP_MOD_I:
    case OP_DIV_U:
    case OP_MOD_U:
        VM_EmitDivide(op);
        return 0;

    case OP_SHL:
    case OP_SHR_I:
    case OP_SHR_U:
        VM_EmitShift(op);
        return 0;

    case OP_NEG_F: {
        // Flips the sign bit, in whichever register the value is.
        VM_EnsureDepth(1);
        vmxEntry_t *e = VM_Top(0);
        if (e->kind == VK_CONST) {
            e->value ^= (int)0x80000000u;
        } else if (e->kind == VK_REG || e->kind == VK_LOCAL || e->kind == VK_LREG) {
            int r = VM_ToReg(0, 0);
            VM_EmitOpReg("81", 6, r);   // xor r, sign
            VM_EmitInt((int)0x80000000u);
        } else {
            int x = VM_ToXmm(0);
            VM_EmitOpMem("0F 57", x, VM_Mem(VMX_NO_BASE, (int)(uintptr_t)vmx_floatSign));   // xorps
        }
        return 0;
    }

    case OP_ADD_F:
    case OP_SUB_F:
    case OP_DIV_F:
    case OP_MUL_F:
        VM_EmitFloatBinary(op);
        return 0;

    case OP_INT_TO_FLOAT: {
        VM_EnsureDepth(1);
        vmxEntry_t *e = VM_Top(0);
        if (e->kind != VK_MEM && e->kind != VK_REG && e->kind != VK_LREG)
            VM_ToReg(0, 0);
        int x = VM_AllocXmm();
        e = VM_Top(0);
        if (e->kind == VK_MEM)
            VM_EmitOpMem("F3 0F 2A", x, VM_EntryMem(e));   // cvtsi2ss x, [word]
        else
            VM_EmitOpReg("F3 0F 2A", x, e->value);
        VM_Pop(1);
        VM_Push(VK_XMM, x);
        return 0;
    }

    case OP_FLOAT_TO_INT: {
        VM_EnsureDepth(1);
        vmxEntry_t *e = VM_Top(0);
        if (e->kind != VK_MEM && e->kind != VK_XMM && e->kind != VK_LXMM)
            VM_ToXmm(0);
        e = VM_Top(0);
        int r;
        if (e->kind == VK_MEM) {
            r = e->base >= 0 && e->base != R_ESI ? e->base : VM_AllocReg(0);
            e = VM_Top(0);
            VM_EmitOpMem("F3 0F 2C", r, VM_EntryMem(e));   // cvttss2si r, [word]
        } else {
            r = VM_AllocReg(0);
            e = VM_Top(0);
            VM_EmitOpReg("F3 0F 2C", r, e->value);
        }
        VM_Pop(1);
        VM_Push(VK_REG, r);
        return 0;
    }

    default:
        VM_LoadError(vm, ERRLVL_DROP, "VM_CompileX86: bad opcode %i at offset %i", op, pc);
    }
}

// ---------------------------------------------------------------------------
// Translation

// The branch ending a loop test at head that a backward jump from before
// `end` may repeat, or -1: a few loads and integer operations no branch
// enters after head, then an integer branch forward to the loop's exit.
static int VM_LoopTestBranch(int head, int end)
{
    if (head < 0 || head >= end)
        return -1;
    for (int i = head; i < end && i < head + 12; i++) {
        if (i > head && gen.marks[i])
            return -1;
        int op = VM_OpAt(i);
        switch (op) {
        case OP_PUSH_LOCAL: case OP_PUSH_CONST:
        case OP_READ_U8: case OP_READ_U16: case OP_READ_32:
        case OP_ADD_I: case OP_SUB_I: case OP_AND: case OP_OR: case OP_XOR:
        case OP_MUL_I: case OP_MUL_U: case OP_SHL: case OP_SHR_I: case OP_SHR_U:
        case OP_NEG_I: case OP_NOT: case OP_EXTEND_S8: case OP_EXTEND_S16:
            continue;
        default:
            break;
        }
        if (op >= OP_BR_EQ && op <= OP_BR_GE_U && i > head && i + 1 < end) {
            int exit = VM_OperandAt(i);
            return exit > i + 1 && exit < gen.instrCount ? i : -1;
        }
        return -1;
    }
    return -1;
}

// Flush points and forward targets, from the bytecode alone, before any
// code is laid out: every pass sees the same ones.
static void VM_FindTargets(void)
{
    vm_t *vm = gen.vm;
    for (int i = 0; i < vm->jumpTargetCount; i++)
        VM_MarkOther(vm->jumpTargets[i]);
    VM_MarkOther(0);   // the entry
    for (int i = 0; i < gen.instrCount; i++) {
        int op = VM_OpAt(i);
        if (op >= OP_BR_EQ && op <= OP_BR_GE_F) {
            int t = VM_OperandAt(i);
            VM_Mark(t);
            if (t >= 0 && t < gen.instrCount && gen.branchArrivals[t] < 2)
                gen.branchArrivals[t]++;
            if (t > i && t < gen.instrCount)
                gen.forwardTargets[t] = 1;
            else
                VM_MarkOther(t);
        } else if (op == OP_PUSH_CONST && (VM_OpAt(i + 1) == OP_JUMP_TOP || VM_OpAt(i + 1) == OP_CALL_TOP)) {
            int t = VM_OperandAt(i);
            VM_Mark(t);
            if (t >= 0 && t < gen.instrCount && gen.branchArrivals[t] < 2)
                gen.branchArrivals[t] = 2;   // calls and jumps: never the one arrival
            if (VM_OpAt(i + 1) == OP_CALL_TOP || t <= i)
                VM_MarkOther(t);
            if (VM_OpAt(i + 1) == OP_CALL_TOP && t >= 0 && t < gen.instrCount && VM_OpAt(t) == OP_FRAME_ENTER &&
                VM_OperandAt(t) >= 0 && VM_OperandAt(t) <= VM_STACK_BYTES && !(VM_OperandAt(t) & 3))
                gen.argEntry[t] = 1;
            if (VM_OpAt(i + 1) == OP_JUMP_TOP && t > i && t < gen.instrCount)
                gen.forwardTargets[t] = 1;
        } else if (op == OP_FRAME_ENTER) {
            VM_MarkOther(i);   // a computed call may arrive
        }
        if ((op == OP_JUMP_TOP || op == OP_CALL_TOP) && VM_OpAt(i - 1) != OP_PUSH_CONST)
            gen.computedTransfers = 1;
    }
    // Loop tests a backward jump repeats: the body after the test becomes a
    // target.  A mark set here inside another test undoes that one.
    for (int i = 1; i < gen.instrCount; i++) {
        if (VM_OpAt(i) == OP_JUMP_TOP && VM_OpAt(i - 1) == OP_PUSH_CONST) {
            int branch = VM_LoopTestBranch(VM_OperandAt(i - 1), i - 1);
            if (branch > 0) {
                gen.loopTest[i] = branch;
                VM_MarkOther(branch + 1);
            }
        }
    }
    for (int i = 1; i < gen.instrCount; i++) {
        if (gen.loopTest[i] > 0 && VM_LoopTestBranch(VM_OperandAt(i - 1), i - 1) != gen.loopTest[i])
            gen.loopTest[i] = 0;
    }
}

// A transfer the bytecode names: source and target instruction.
struct vmxTransfer_t {
    int from, to;
};

// The ops a loop keeping locals in registers may hold: no frame change and
// no block copy (which takes ECX and EAX and writes anywhere).
static int VM_LoopOpAllowed(int op)
{
    return op != OP_FRAME_ENTER && op != OP_FRAME_LEAVE && op != OP_BLOCK_COPY;
}

// Picks the locals loop l keeps: the aligned words of the frame that its
// instructions read (PUSH_LOCAL, READ_32) and write (PUSH_LOCAL, value,
// WRITE_32) most, inner loops counting four times as much per level, and
// whose address is not used otherwise.  A local mostly used by float
// instructions goes to an SSE register.
static void VM_ChooseLoopLocals(vmxLoop_t *l, const vmxTransfer_t *transfers, int transferCount)
{
    enum { MAX_CANDIDATES = 64, MAX_STACK = 64 };
    struct {
        int local, score, floatUses, intUses, escapes;
    } cand[MAX_CANDIDATES];
    int candCount = 0;
    auto find = [&](int v) -> int {
        for (int k = 0; k < candCount; k++) {
            if (cand[k].local == v)
                return k;
        }
        if (candCount == MAX_CANDIDATES)
            return -1;
        cand[candCount].local = v;
        cand[candCount].score = cand[candCount].floatUses = cand[candCount].intUses = 0;
        cand[candCount].escapes = 0;
        return candCount++;
    };
    // What the op stack holds, as far as one pass over the loop tells: a
    // local's address, a local's value, a float, or something else.
    struct slot_t {
        int local, isAddress, isFloat;
    } stack[MAX_STACK];
    int sp = 0;
    const slot_t unknown = {-1, 0, 0};
    auto pop = [&]() -> slot_t {
        if (sp == 0)
            return unknown;
        slot_t top = stack[--sp];
        return top;
    };
    auto push = [&](slot_t v) {
        if (sp == MAX_STACK)
            sp = 0;
        stack[sp++] = v;
    };
    // A value used: an address used as a value lets the local escape.
    auto use = [&](slot_t v, int asFloat) {
        if (v.local < 0)
            return;
        int k = find(v.local);
        if (k < 0)
            return;
        if (v.isAddress)
            cand[k].escapes = 1;
        else if (asFloat)
            cand[k].floatUses++;
        else
            cand[k].intUses++;
    };
    // Nesting inside the loop: the backward transfers around each instruction.
    const int length = l->end - l->head + 1;
    int *depths = (int *)calloc((size_t)length + 1, sizeof(int));
    if (!depths)
        VM_LoadError(gen.vm, ERRLVL_FATAL, "VM_CompileX86: maxLength exceeded");
    for (int t = 0; t < transferCount; t++) {
        const vmxTransfer_t *tr = &transfers[t];
        if (tr->from >= 0 && tr->to <= tr->from && tr->to > l->head && tr->from <= l->end) {
            depths[tr->to - l->head]++;
            depths[tr->from + 1 - l->head]--;
        }
    }
    int needsEcx = 0;
    int depth = 0;
    // A loop test the backward jump repeats runs twice as often as it stands.
    const int repeated = VM_OpAt(l->end) == OP_JUMP_TOP && gen.loopTest[l->end] > 0 &&
                         VM_OperandAt(l->end - 1) == l->head ? gen.loopTest[l->end] : -1;
    for (int i = l->head; i <= l->end; i++) {
        if (gen.marks[i])
            sp = 0;
        depth += depths[i - l->head];
        int weight = 1 << (2 * (depth < 3 ? depth : 3));
        if (i <= repeated)
            weight *= 2;
        int op = VM_OpAt(i);
        slot_t a, b;
        switch (op) {
        case OP_PUSH_LOCAL: {
            int v = VM_OperandAt(i);
            slot_t s = {VM_DirectLocal(v, 4) ? v : -1, 1, 0};
            push(s);
            break;
        }
        case OP_PUSH_CONST:
        case OP_PUSH_SLOT:
            push(unknown);
            break;
        case OP_READ_32:
            a = pop();
            if (a.isAddress && a.local >= 0) {
                int k = find(a.local);
                if (k >= 0)
                    cand[k].score += weight;
                slot_t s = {a.local, 0, 0};
                push(s);
            } else {
                use(a, 0);
                push(unknown);
            }
            break;
        case OP_READ_U8:
        case OP_READ_U16:
            a = pop();
            if (!a.isAddress)
                use(a, 0);
            push(unknown);
            break;
        case OP_WRITE_8:
        case OP_WRITE_16:
        case OP_WRITE_32:
            b = pop();
            a = pop();
            use(b, 0);
            if (a.isAddress && a.local >= 0 && op == OP_WRITE_32) {
                int k = find(a.local);
                if (k >= 0) {
                    cand[k].score += weight;
                    if (b.isFloat)
                        cand[k].floatUses++;
                    else
                        cand[k].intUses++;
                }
            } else if (!a.isAddress) {
                use(a, 0);
            }
            break;
        case OP_NEG_F: case OP_FLOAT_TO_INT:
            use(pop(), 1);
            push({-1, 0, op == OP_NEG_F});
            break;
        case OP_ADD_F: case OP_SUB_F: case OP_MUL_F: case OP_DIV_F:
            use(pop(), 1);
            use(pop(), 1);
            push({-1, 0, 1});
            break;
        case OP_BR_EQ_F: case OP_BR_NE_F: case OP_BR_LT_F: case OP_BR_LE_F: case OP_BR_GT_F: case OP_BR_GE_F:
            use(pop(), 1);
            use(pop(), 1);
            break;
        case OP_INT_TO_FLOAT:
            use(pop(), 0);
            push({-1, 0, 1});
            break;
        case OP_EXTEND_S8: case OP_EXTEND_S16: case OP_NEG_I: case OP_NOT:
            use(pop(), 0);
            push(unknown);
            break;
        case OP_DIV_I: case OP_DIV_U: case OP_MOD_I: case OP_MOD_U:
            needsEcx = 1;
            use(pop(), 0);
            use(pop(), 0);
            push(unknown);
            break;
        case OP_SHL: case OP_SHR_I: case OP_SHR_U:
            if (VM_OpAt(i - 1) != OP_PUSH_CONST || gen.marks[i])
                needsEcx = 1;
            use(pop(), 0);
            use(pop(), 0);
            push(unknown);
            break;
        case OP_ADD_I: case OP_SUB_I: case OP_MUL_I: case OP_MUL_U:
        case OP_AND: case OP_OR: case OP_XOR:
            use(pop(), 0);
            use(pop(), 0);
            push(unknown);
            break;
        case OP_BR_EQ: case OP_BR_NE: case OP_BR_LT_I: case OP_BR_LE_I: case OP_BR_GT_I:
        case OP_BR_GE_I: case OP_BR_LT_U: case OP_BR_LE_U: case OP_BR_GT_U: case OP_BR_GE_U:
            use(pop(), 0);
            use(pop(), 0);
            break;
        case OP_DROP:
        case OP_JUMP_TOP:
        case OP_PUT_ARG:
            use(pop(), 0);
            break;
        case OP_NONE:
        case OP_DEBUG_BREAK:
            break;
        default:   // calls: what they do to the op stack is not known here
            for (int k = 0; k < sp; k++)
                use(stack[k], 0);
            sp = 0;
            break;
        }
    }
    for (int k = 0; k < sp; k++)
        use(stack[k], 0);
    free(depths);

    // The best first; a local used once gains nothing.
    l->count = 0;
    int gprs = 0, xmms = 0;
    static const int gprOrder[VMX_LOOP_GPRS] = {R_EBX, R_EBP, R_ECX};
    for (;;) {
        int best = -1;
        for (int k = 0; k < candCount; k++) {
            if (!cand[k].escapes && cand[k].score >= 2 && (best < 0 || cand[k].score > cand[best].score))
                best = k;
        }
        if (best < 0)
            break;
        int isXmm = cand[best].floatUses > cand[best].intUses;
        int reg = -1;
        if (isXmm && xmms < VMX_LOOP_XMMS)
            reg = 7 - xmms++;
        else if (!isXmm && gprs < VMX_LOOP_GPRS - needsEcx)
            reg = gprOrder[gprs++];
        if (reg >= 0) {
            l->local[l->count] = cand[best].local;
            l->reg[l->count] = reg;
            l->isXmm[l->count] = isXmm;
            l->count++;
        }
        cand[best].score = 0;
    }
    l->lo = l->hi = 0;
    for (int k = 0; k < l->count; k++) {
        if (k == 0 || l->local[k] < l->lo)
            l->lo = l->local[k];
        if (k == 0 || l->local[k] > l->hi)
            l->hi = l->local[k];
    }
}

// The loops that keep locals in registers: for each loop head, the last
// backward transfer to it ends the loop; larger loops choose first (an
// outer loop takes its inner ones along).  A loop qualifies when no
// transfer from outside lands inside it past its head (computed ones go to
// the exact copy, which keeps nothing in registers) and no call lands in it.
static void VM_FindLoops(void)
{
    const int n = gen.instrCount;
    for (int i = 0; i < n; i++)
        gen.loopOf[i] = -1;
    gen.loopCount = 0;
    vmxTransfer_t *transfers = (vmxTransfer_t *)malloc(((size_t)n * 3 + 1) * sizeof(vmxTransfer_t));
    int *ends = (int *)malloc(((size_t)n + 1) * sizeof(int));
    if (!transfers || !ends) {
        free(transfers);
        free(ends);
        VM_LoadError(gen.vm, ERRLVL_FATAL, "VM_CompileX86: maxLength exceeded");
    }
    int count = 0;
    for (int i = 0; i < n; i++) {
        ends[i] = -1;
        int op = VM_OpAt(i);
        int t = -1;
        if (op >= OP_BR_EQ && op <= OP_BR_GE_F)
            t = VM_OperandAt(i);
        else if ((op == OP_JUMP_TOP || op == OP_CALL_TOP) && VM_OpAt(i - 1) == OP_PUSH_CONST)
            t = VM_OperandAt(i - 1);
        if (t < 0 || t >= n)
            continue;
        if (op == OP_CALL_TOP) {
            transfers[count].from = -1;   // from anywhere
            transfers[count++].to = t;
            continue;
        }
        transfers[count].from = i;
        transfers[count++].to = t;
        if (op == OP_JUMP_TOP && gen.loopTest[i] > 0) {
            // the repeated test goes to the body and the exit from here
            transfers[count].from = i;
            transfers[count++].to = gen.loopTest[i] + 1;
            transfers[count].from = i;
            transfers[count++].to = VM_OperandAt(gen.loopTest[i]);
        }
    }
    for (int k = 0; k < count; k++) {
        const vmxTransfer_t *tr = &transfers[k];
        if (tr->from >= 0 && tr->to <= tr->from && tr->from > ends[tr->to])
            ends[tr->to] = tr->from;
    }
    for (;;) {
        // the largest loop not yet tried
        int head = -1;
        for (int i = 0; i < n; i++) {
            if (ends[i] >= 0 && (head < 0 || ends[i] - i > ends[head] - head))
                head = i;
        }
        if (head < 0)
            break;
        int end = ends[head];
        ends[head] = -1;
        int ok = 1;
        for (int i = head; i <= end && ok; i++)
            ok = gen.loopOf[i] < 0 && VM_LoopOpAllowed(VM_OpAt(i));
        for (int k = 0; k < count && ok; k++) {
            const vmxTransfer_t *tr = &transfers[k];
            if (tr->to > head && tr->to <= end && (tr->from < head || tr->from > end))
                ok = 0;
            if (tr->from < 0 && tr->to == head)
                ok = 0;
        }
        if (!ok)
            continue;
        vmxLoop_t *l = &gen.loops[gen.loopCount];
        l->head = head;
        l->end = end;
        VM_ChooseLoopLocals(l, transfers, count);
        if (!l->count)
            continue;
        for (int i = head; i <= end; i++)
            gen.loopOf[i] = gen.loopCount;
        gen.loopCount++;
    }
    free(transfers);
    free(ends);
}

// Lays out instruction i of the fast code (or of a copy at a call site);
// returns how many of the following instructions it absorbed.
static int VM_LayOut(int i)
{
    vm_t *vm = gen.vm;
    VM_EnsureRoom();
    gen.instr = i;
    gen.at = i;
    gen.pinned = 0;
    if (gen.framePending) {
        if (gen.deadEnd)
            gen.framePending = 0;   // that path ended
        else if (!VM_KeepsFramePending(i))
            VM_TakeFrame();         // before anything else may arrive
    }
    if (gen.loopOf[i] != gen.loop) {
        // Into a loop at its head, or out of it: nothing cached may
        // name a register the locals had.
        VM_DropArg();
        VM_DropPass();
        VM_FlushAll();
        gen.loop = gen.loopOf[i];
        gen.reservedRegs = gen.reservedXmms = 0;
        if (gen.loop >= 0) {
            const vmxLoop_t *l = &gen.loops[gen.loop];
            for (int k = 0; k < l->count; k++) {
                if (l->isXmm[k])
                    gen.reservedXmms |= 1 << l->reg[k];
                else
                    gen.reservedRegs |= 1 << l->reg[k];
            }
        }
    }
    // A branch may arrive: the op stack is exact in memory here, and
    // the code that writes it out belongs to the instruction before.
    // Backward jumps, calls and computed transfers check EDI before
    // they leave; forward branches said whether they did.  Code after
    // a dead end that no branch names is reached only by computed
    // transfers.  A copy's first instruction is reached from its call
    // site alone, the others from inside the copy.
    if ((gen.marks[i] || gen.deadEnd) && !(gen.copying && i == gen.copyFirst)) {
        // The argument stays known where every arrival (forward
        // branches, laid out before, and the fall-through) had it.
        const int arrival = gen.argArrival[i];
        const int keepArg = gen.marks[i] && !gen.otherArrival[i] && gen.loop < 0 && arrival > 0 &&
                            (gen.deadEnd || (gen.argReg == R_EAX && gen.argLocal + 1 == arrival));
        if (!keepArg)
            VM_DropArg();
        VM_DropPass();
        VM_FlushAll();
        if (keepArg && gen.argReg < 0) {
            gen.argReg = R_EAX;
            gen.argLocal = arrival - 1;
            gen.reservedRegs |= 1 << R_EAX;
        }
        // So does the frame: forward branches and the fall-through all
        // had the same one.
        const int frame = gen.frameArrival[i];
        const int keepFrame = gen.marks[i] && !gen.otherArrival[i] && gen.loop < 0 && frame > 0 &&
                              (gen.deadEnd || gen.esiFrame == frame - 1);
        gen.esiFrame = keepFrame ? frame - 1 : -1;
        gen.ediDelta = (gen.deadEnd || gen.ediDelta == 0) && !gen.arrivalUnchecked[i] ? 0
                                                                                      : VMX_EDI_UNKNOWN;
    }
    gen.deadEnd = 0;
    const int start = gen.fill;
    const int loopHead = gen.loop >= 0 && gen.loops[gen.loop].head == i;
    // The one branch here left its frame pending: taken off ESI first.
    const int pendingHere = gen.marks[i] && !gen.exact ? gen.pendingArrival[i] - 1 : 0;
    if (gen.copying) {
        gen.copyOffsets[gen.copyBase + i - gen.copyFirst] = start;
    } else {
        vm->instrOffsets[i] = start;
        gen.cacheEmpty[i] = gen.depth == 0 && gen.esiFrame < 0 && (gen.loop < 0 || loopHead) &&
                            gen.argReg < 0 && gen.passReg < 0 && pendingHere <= 0;
    }
    if (pendingHere > 0) {
        gen.framePending = pendingHere;
        VM_TakeFrame();
    }
    int pc = gen.bcOffsets[i];
    int op = gen.code[pc];
    if (gen.forwardTargets[i] || gen.sinceCheck >= VM_X86_CHECK_INTERVAL) {
        VM_FlushAll();
        VM_EmitOpStackRecheck();
    }
    if (loopHead)
        VM_EmitLoopLoad(gen.loop);
    if (!gen.copying)
        gen.bodyOffsets[i] = gen.fill;
    if (!VM_ArgKeptOver(op))
        VM_DropArg();
    if (op != OP_PUSH_CONST && op != OP_CALL_TOP)
        VM_DropPass();
    int absorbed = VM_EmitInstruction(op, pc);
    gen.pinned = 0;
    // Instructions inside a fusion have no code of their own; a jump to
    // one lands at the start of the fused code.
    for (int k = 1; k <= absorbed; k++) {
        if (gen.copying) {
            gen.copyOffsets[gen.copyBase + i + k - gen.copyFirst] = start;
        } else {
            vm->instrOffsets[i + k] = vm->instrOffsets[i];
            gen.cacheEmpty[i + k] = 0;
        }
    }
    gen.sinceCheck += 1 + absorbed;
    return absorbed;
}

// Function c laid out at its direct call site, after the return position
// is stored: its returns go on after the copy with the result in EAX.  The
// forward-branch records of its instructions are the copy's own meanwhile.
static void VM_EmitCopy(int c, int passed)
{
    const int last = gen.inlineEnd[c];
    const int n = last - c + 1;
    if (gen.copyFill + n + 1 > gen.copyCap) {
        int cap = 2 * (gen.copyFill + n + 1);
        int *grown = (int *)realloc(gen.copyOffsets, (size_t)cap * sizeof(int));
        if (!grown)
            VM_LoadError(gen.vm, ERRLVL_FATAL, "VM_CompileX86: maxLength exceeded");
        gen.copyOffsets = grown;
        gen.copyCap = cap;
    }
    if (gen.pass >= 2 && gen.copyFill + n + 1 > gen.finalCopyCount)
        VM_LoadError(gen.vm, ERRLVL_FATAL, "VM_CompileX86: passes disagree at instruction %d", gen.instr);
    int savedArrival[VMX_INLINE_MAX], savedUnchecked[VMX_INLINE_MAX], savedFrame[VMX_INLINE_MAX];
    int savedPending[VMX_INLINE_MAX];
    for (int k = 0; k < n; k++) {
        savedArrival[k] = gen.argArrival[c + k];
        savedUnchecked[k] = gen.arrivalUnchecked[c + k];
        savedFrame[k] = gen.frameArrival[c + k];
        savedPending[k] = gen.pendingArrival[c + k];
        gen.pendingArrival[c + k] = 0;
        gen.argArrival[c + k] = 0;
        gen.frameArrival[c + k] = 0;
        gen.arrivalUnchecked[c + k] = 0;
    }
    const int site = gen.instr;
    const int outer[5] = {gen.copying, gen.copyFirst, gen.copyLast, gen.copyBase, gen.copyPassed};
    gen.copying++;
    gen.copyFirst = c;
    gen.copyLast = last;
    gen.copyBase = gen.copyFill;
    gen.copyPassed = passed;
    gen.copyFill += n + 1;
    for (int i = c; i <= last;)
        i += 1 + VM_LayOut(i);
    gen.copyOffsets[gen.copyBase + n] = gen.fill;
    gen.copying = outer[0];
    gen.copyFirst = outer[1];
    gen.copyLast = outer[2];
    gen.copyBase = outer[3];
    gen.copyPassed = outer[4];
    for (int k = 0; k < n; k++) {
        gen.argArrival[c + k] = savedArrival[k];
        gen.frameArrival[c + k] = savedFrame[k];
        gen.pendingArrival[c + k] = savedPending[k];
        gen.arrivalUnchecked[c + k] = (byte)savedUnchecked[k];
    }
    gen.instr = gen.at = site;
    if (gen.framePending)
        VM_LoadError(gen.vm, ERRLVL_FATAL, "VM_CompileX86: frame lost at instruction %d", site);
    // Every return of the copy checked EDI and left the result in EAX.
    gen.deadEnd = 0;
    gen.ediDelta = 0;
    gen.sinceCheck = 0;
    gen.esiFrame = -1;
    VM_DropArg();
    VM_DropPass();
    VM_Push(VK_REG, R_EAX);
}

// The functions laid out again at their direct call sites: a frame entry
// that direct calls name, whose branches and jumps all go forward (no loop,
// no computed jump), up to the first frame exit that no transfer from it
// passes, at most VMX_INLINE_MAX instructions.  Nothing leaves such a copy
// but its frame exits and its calls.
static void VM_FindInlines(void)
{
    const int n = gen.instrCount;
    for (int f = 1; f < n; f++) {
        if (!gen.argEntry[f])
            continue;
        int reach = f;   // the furthest instruction a transfer from the copy names
        for (int i = f + 1; i < n && i - f < VMX_INLINE_MAX; i++) {
            const int op = VM_OpAt(i);
            if (op == OP_FRAME_ENTER || gen.loopOf[i] >= 0 || gen.loopTest[i])
                break;
            int t = -1;
            if (op >= OP_BR_EQ && op <= OP_BR_GE_F) {
                t = VM_OperandAt(i);
            } else if (op == OP_JUMP_TOP) {
                if (gen.marks[i] || VM_OpAt(i - 1) != OP_PUSH_CONST)
                    break;
                t = VM_OperandAt(i - 1);
            }
            if (t != -1) {
                if (t <= i || t >= n)
                    break;
                reach = t > reach ? t : reach;
            }
            if (op == OP_FRAME_LEAVE && reach <= i) {
                gen.inlineEnd[f] = i;
                break;
            }
        }
    }
}

// Op-stack entries an instruction leaves minus those it takes, for the
// instructions a balanced function may hold; INT_MIN for any other.
static int VM_StackChange(int op)
{
    switch (op) {
    case OP_NONE: case OP_DEBUG_BREAK: case OP_FRAME_ENTER: case OP_CALL_TOP:
    case OP_READ_U8: case OP_READ_U16: case OP_READ_32:
    case OP_EXTEND_S8: case OP_EXTEND_S16: case OP_NEG_I: case OP_NOT: case OP_NEG_F:
    case OP_INT_TO_FLOAT: case OP_FLOAT_TO_INT:
        return 0;
    case OP_PUSH_SLOT: case OP_PUSH_CONST: case OP_PUSH_LOCAL:
        return 1;
    case OP_DROP: case OP_PUT_ARG: case OP_FRAME_LEAVE: case OP_JUMP_TOP:
    case OP_ADD_I: case OP_SUB_I: case OP_DIV_I: case OP_DIV_U: case OP_MOD_I: case OP_MOD_U:
    case OP_MUL_I: case OP_MUL_U: case OP_AND: case OP_OR: case OP_XOR:
    case OP_SHL: case OP_SHR_I: case OP_SHR_U:
    case OP_ADD_F: case OP_SUB_F: case OP_DIV_F: case OP_MUL_F:
        return -1;
    case OP_WRITE_8: case OP_WRITE_16: case OP_WRITE_32: case OP_BLOCK_COPY:
        return -2;
    default:
        if (op >= OP_BR_EQ && op <= OP_BR_GE_F)
            return -2;
        return INT_MIN;
    }
}

// Op-stack entries an instruction takes, for the instructions a balanced
// function may hold.
static int VM_StackTaken(int op)
{
    switch (op) {
    case OP_NONE: case OP_DEBUG_BREAK: case OP_FRAME_ENTER:
    case OP_PUSH_SLOT: case OP_PUSH_CONST: case OP_PUSH_LOCAL:
        return 0;
    case OP_CALL_TOP: case OP_READ_U8: case OP_READ_U16: case OP_READ_32:
    case OP_EXTEND_S8: case OP_EXTEND_S16: case OP_NEG_I: case OP_NOT: case OP_NEG_F:
    case OP_INT_TO_FLOAT: case OP_FLOAT_TO_INT:
    case OP_DROP: case OP_PUT_ARG: case OP_FRAME_LEAVE: case OP_JUMP_TOP:
        return 1;
    default:
        return 2;   // the binary operators, stores, block copies and branches
    }
}

// Whether function f (a frame entry) is balanced, given the current marks
// of the others: every path from its entry stays inside it (branches and
// jumps with known targets past the entry, no falling into the next
// function), calls only balanced functions by known targets, reaches each
// instruction with one op-stack depth, never takes an entry it did not
// push, and returns only with the frame it entered and its result as the
// one entry above the depth it found.  depth
// is scratch of instrCount entries; stack of as many.
static int VM_BalancedFrom(int f, int *depth, int *stack)
{
    const int n = gen.instrCount;
    const int frame = VM_OperandAt(f);
    if (frame < 0)
        return 0;
    int end = f + 1;
    while (end < n && VM_OpAt(end) != OP_FRAME_ENTER)
        end++;
    for (int i = f; i < end; i++)
        depth[i] = INT_MIN;
    int top = 0;
    depth[f] = 0;
    stack[top++] = f;
    while (top > 0) {
        const int i = stack[--top];
        const int op = VM_OpAt(i);
        const int change = VM_StackChange(op);
        if (change == INT_MIN)
            return 0;
        const int d = depth[i];
        if (d < VM_StackTaken(op) || d + change > VM_X86_OPSTACK)
            return 0;
        int next[2] = {i + 1, -1};
        if (op == OP_FRAME_LEAVE) {
            if (VM_OperandAt(i) != frame || d != 1)
                return 0;
            continue;
        }
        if (op == OP_FRAME_ENTER && i != f)
            return 0;
        // A known target is the constant pushed just before, with no
        // branch arriving between.
        const int known = VM_OpAt(i - 1) == OP_PUSH_CONST && !gen.marks[i] && i - 1 > f;
        if (op == OP_CALL_TOP) {
            const int c = known ? VM_OperandAt(i - 1) : -1;
            if (c < 0 || c >= n || VM_OpAt(c) != OP_FRAME_ENTER || !gen.balanced[c])
                return 0;
        } else if (op == OP_JUMP_TOP) {
            if (!known)
                return 0;
            next[0] = VM_OperandAt(i - 1);
        } else if (op >= OP_BR_EQ && op <= OP_BR_GE_F) {
            next[1] = VM_OperandAt(i);
        }
        for (int k = 0; k < 2; k++) {
            const int t = next[k];
            if (t == -1)
                continue;
            if (t <= f || t >= end)
                return 0;
            if (depth[t] == INT_MIN) {
                depth[t] = d + change;
                stack[top++] = t;
            } else if (depth[t] != d + change) {
                return 0;
            }
        }
    }
    return 1;
}

// The balanced functions: the greatest set in which each function is
// balanced when the functions it calls are (recursion included).  That is
// sound by induction on how deeply calls nest: the innermost return on any
// run calls nothing on its path, and each outer one calls only functions
// whose returns have already been shown to restore ESI and EDI.  After a
// direct call of such a function the caller's frame is where it was, and
// EDI is the value checked before the call.  Code that arrives inside a
// function by a computed transfer is not what this describes; it returns
// to a call through the stub, which trusts nothing of this.
static void VM_FindBalanced(void)
{
    const int n = gen.instrCount;
    int *depth = (int *)malloc((size_t)(n + 1) * sizeof(int));
    int *stack = (int *)malloc((size_t)(2 * n + 2) * sizeof(int));
    if (!depth || !stack) {
        free(depth);
        free(stack);
        return;   // nothing is marked: every check stays
    }
    for (int f = 0; f < n; f++)
        gen.balanced[f] = VM_OpAt(f) == OP_FRAME_ENTER;
    for (int changed = 1; changed;) {
        changed = 0;
        for (int f = 0; f < n; f++) {
            if (gen.balanced[f] && !VM_BalancedFrom(f, depth, stack)) {
                gen.balanced[f] = 0;
                changed = 1;
            }
        }
    }
    free(depth);
    free(stack);
}

static void VM_CompilePass(void)
{
    gen.fill = 0;
    gen.sinceCheck = 0;
    gen.ediDelta = 0;   // the entry's EDI is the op stack's start
    gen.depth = 0;
    gen.exact = 0;
    gen.deadEnd = 1;
    gen.esiFrame = -1;
    gen.loop = -1;
    gen.reservedRegs = gen.reservedXmms = 0;
    gen.reloadCount = 0;
    gen.jumpCount = 0;
    gen.argReg = gen.passReg = -1;
    gen.copyFill = 0;
    gen.copying = 0;
    memset(gen.argArrival, 0, ((size_t)gen.instrCount + 2) * sizeof(int));
    memset(gen.frameArrival, 0, ((size_t)gen.instrCount + 2) * sizeof(int));
    memset(gen.pendingArrival, 0, ((size_t)gen.instrCount + 2) * sizeof(int));
    gen.framePending = 0;
    memset(gen.arrivalUnchecked, 0, (size_t)gen.instrCount + 1);

    int i = 0;
    while (i < gen.instrCount)
        i += 1 + VM_LayOut(i);
    // Falling off the last instruction lands here, not in whatever memory
    // follows the code.
    VM_EnsureRoom();
    VM_DropArg();
    VM_DropPass();
    VM_EmitFaultCall(VMFAULT_CODE_END);
    // The failures of the checks, each reached by its conditional jumps.
    for (int f = 0; f < VMFAULT_COUNT; f++) {
        gen.faultAt[f] = gen.fill;
        if (vmx_faultCells[f])
            VM_EmitFaultCall(f);
    }
    VM_EmitReloadPaths();
    gen.loop = -1;
    gen.reservedRegs = gen.reservedXmms = 0;
    if (!gen.computedTransfers)
        return;

    // A computed jump or call may name any instruction, also one inside a
    // cached sequence, whose code expects values in registers.  Such
    // arrivals go to a copy of the code that keeps the op stack exact in
    // memory at every instruction and goes back to the fast code where
    // that has nothing cached either.
    gen.exact = 1;
    gen.depth = 0;
    gen.framePending = 0;
    for (i = 0; i < gen.instrCount; i++) {
        VM_EnsureRoom();
        gen.instr = i;
        gen.at = i;
        gen.pinned = 0;
        VM_FlushAll();
        gen.ediDelta = VMX_EDI_UNKNOWN;
        gen.esiFrame = -1;
        gen.exactOffsets[i] = gen.fill;
        if (gen.cacheEmpty[i]) {
            if (i > 0 && !gen.cacheEmpty[i - 1]) {
                VM_EmitOpStackCheck();
                VM_EmitJumpTo(VMX_JMP, i);
            }
            continue;
        }
        int pc = gen.bcOffsets[i];
        if (gen.sinceCheck >= VM_X86_CHECK_INTERVAL)
            VM_EmitOpStackCheck();
        VM_EmitInstruction(gen.code[pc], pc);
        gen.sinceCheck++;
    }
    VM_EnsureRoom();
    VM_FlushAll();
    VM_EmitFaultCall(VMFAULT_CODE_END);
    gen.exact = 0;
}

// Where the pass just run put everything: the next pass aims there.
static void VM_KeepOffsets(vm_t *vm)
{
    memcpy(gen.finalOffsets, vm->instrOffsets, (size_t)gen.instrCount * sizeof(int));
    gen.finalOffsets[gen.instrCount] = gen.fill;
    memcpy(gen.finalFaultAt, gen.faultAt, sizeof(gen.faultAt));
    memcpy(gen.finalExactOffsets, gen.exactOffsets, (size_t)gen.instrCount * sizeof(int));
    memcpy(gen.finalBodyOffsets, gen.bodyOffsets, (size_t)gen.instrCount * sizeof(int));
    memcpy(gen.finalReloadAt, gen.reloadAt, (size_t)gen.reloadCount * sizeof(int));
    memcpy(gen.finalFastAt, gen.fastAt, (size_t)gen.instrCount * sizeof(int));
    if (gen.pass == 1) {
        gen.finalCopyCount = gen.copyFill;
        if (gen.copyFill) {
            gen.finalCopyOffsets = (int *)malloc((size_t)gen.copyFill * sizeof(int));
            if (!gen.finalCopyOffsets)
                VM_LoadError(vm, ERRLVL_FATAL, "VM_CompileX86: maxLength exceeded");
        }
    }
    if (gen.copyFill && gen.copyFill == gen.finalCopyCount)
        memcpy(gen.finalCopyOffsets, gen.copyOffsets, (size_t)gen.copyFill * sizeof(int));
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
    gen.cacheEmpty = (byte *)calloc((size_t)gen.instrCount + 2, 1);
    gen.exactOffsets = (int *)calloc((size_t)gen.instrCount + 1, sizeof(int));
    gen.loopTest = (int *)calloc((size_t)gen.instrCount + 1, sizeof(int));
    gen.finalExactOffsets = (int *)calloc((size_t)gen.instrCount + 1, sizeof(int));
    gen.loops = (vmxLoop_t *)calloc((size_t)gen.instrCount + 1, sizeof(vmxLoop_t));
    gen.loopOf = (int *)calloc((size_t)gen.instrCount + 1, sizeof(int));
    gen.bodyOffsets = (int *)calloc((size_t)gen.instrCount + 1, sizeof(int));
    gen.finalBodyOffsets = (int *)calloc((size_t)gen.instrCount + 1, sizeof(int));
    gen.reloadReturn = (int *)calloc((size_t)gen.instrCount + 1, sizeof(int));
    gen.reloadLoop = (int *)calloc((size_t)gen.instrCount + 1, sizeof(int));
    gen.reloadReg = (int *)calloc((size_t)gen.instrCount + 1, sizeof(int));
    gen.reloadSpan = (int *)calloc((size_t)gen.instrCount + 1, sizeof(int));
    gen.reloadAt = (int *)calloc((size_t)gen.instrCount + 1, sizeof(int));
    gen.finalReloadAt = (int *)calloc((size_t)gen.instrCount + 1, sizeof(int));
    gen.arrivalUnchecked = (byte *)calloc((size_t)gen.instrCount + 2, 1);
    gen.argEntry = (byte *)calloc((size_t)gen.instrCount + 2, 1);
    gen.inlineEnd = (int *)calloc((size_t)gen.instrCount + 1, sizeof(int));
    gen.balanced = (byte *)calloc((size_t)gen.instrCount + 1, 1);
    gen.otherArrival = (byte *)calloc((size_t)gen.instrCount + 2, 1);
    gen.argArrival = (int *)calloc((size_t)gen.instrCount + 2, sizeof(int));
    gen.frameArrival = (int *)calloc((size_t)gen.instrCount + 2, sizeof(int));
    gen.pendingArrival = (int *)calloc((size_t)gen.instrCount + 2, sizeof(int));
    gen.branchArrivals = (byte *)calloc((size_t)gen.instrCount + 2, 1);
    gen.fastAt = (int *)calloc((size_t)gen.instrCount + 1, sizeof(int));
    gen.finalFastAt = (int *)calloc((size_t)gen.instrCount + 1, sizeof(int));
    gen.counting = com_developer && com_developer->intValue;
    gen.bufSize = gen.codeLength * 4 > 65536 ? gen.codeLength * 4 : 65536;
    gen.buf = (byte *)malloc(gen.bufSize);
    if (!gen.bcOffsets || !gen.marks || !gen.forwardTargets || !gen.buf || !gen.cacheEmpty ||
        !gen.exactOffsets || !gen.loopTest || !gen.finalExactOffsets || !gen.arrivalUnchecked ||
        !gen.loops || !gen.loopOf || !gen.bodyOffsets || !gen.finalBodyOffsets || !gen.reloadReturn ||
        !gen.reloadLoop || !gen.reloadReg || !gen.reloadSpan || !gen.reloadAt || !gen.finalReloadAt ||
        !gen.argEntry || !gen.fastAt ||
        !gen.otherArrival || !gen.argArrival || !gen.inlineEnd || !gen.balanced ||
        !gen.frameArrival || !gen.pendingArrival || !gen.branchArrivals ||
        !gen.finalFastAt)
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

    VM_FindTargets();
    VM_FindLoops();
    VM_FindInlines();
    VM_FindBalanced();

    // Pass 1 lays the code out with every flush point known and every jump
    // long; pass 2 again with the jumps as short as pass 1 allows; pass 3
    // writes it with the jumps aimed at the offsets of pass 2, which it
    // reproduces exactly (see VM_EmitRelJump).
    gen.finalOffsets = (int *)malloc((size_t)(gen.instrCount + 1) * sizeof(int));
    if (!gen.finalOffsets)
        VM_LoadError(vm, ERRLVL_FATAL, "VM_CompileX86: maxLength exceeded");
    gen.pass = 1;
    VM_CompilePass();
    VM_KeepOffsets(vm);
    gen.pass = 2;
    VM_CompilePass();
    int disagree = gen.copyFill == gen.finalCopyCount ? -1 : gen.instrCount;
    VM_KeepOffsets(vm);
    // The code and, after it, the float constants it reads: allocated once
    // pass 2 knows both sizes, as pass 3 writes the constants' addresses.
    const int codeBytes = gen.fill;
    const int poolAt = (codeBytes + 15) & ~15;
    const int size = poolAt + 4 * gen.poolCount;
    byte *exec = (byte *)VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!exec)
        VM_LoadError(vm, ERRLVL_DROP, "VM_CompileX86: VirtualAlloc failed");
    gen.poolAddress = (uintptr_t)exec + poolAt;
    gen.pass = 3;
    VM_CompilePass();
    if (gen.fill != codeBytes)
        disagree = gen.instrCount;
    for (int i = 0; i < gen.instrCount && disagree < 0; i++) {
        if (vm->instrOffsets[i] != gen.finalOffsets[i])
            disagree = i;
    }
    if (gen.copyFill != gen.finalCopyCount ||
        (gen.copyFill && memcmp(gen.copyOffsets, gen.finalCopyOffsets, (size_t)gen.copyFill * sizeof(int))))
        disagree = gen.instrCount;
    if (disagree >= 0) {
        VirtualFree(exec, 0, MEM_RELEASE);
        VM_LoadError(vm, ERRLVL_FATAL, "VM_CompileX86: passes disagree at instruction %d", disagree);
    }
    // The table serves computed jumps and calls: where the fast code keeps
    // values cached, they arrive in the exact copy.
    if (gen.computedTransfers) {
        for (int i = 0; i < gen.instrCount; i++) {
            if (!gen.cacheEmpty[i])
                vm->instrOffsets[i] = gen.exactOffsets[i];
        }
    }

    memcpy(exec, gen.buf, codeBytes);
    memcpy(exec + poolAt, gen.pool, 4 * (size_t)gen.poolCount);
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
