// Module host internals shared by the manager (vm.cpp), the interpreter
// (vm_interp.cpp) and the x86 code generator (vm_x86.cpp).
#pragma once

#include "vm/vm.h"
#include "common/sys.h"

#include <stdint.h>

// ---------------------------------------------------------------------------
// The instruction set.  An X-macro keeps name, number and operand size
// together: 0 none, 1 one byte, 4 four bytes (little-endian).
#define VM_OPCODE_LIST(X) \
    X(OP_NONE, 0, 0) X(OP_SKIP, 1, 0) X(OP_DEBUG_BREAK, 2, 0) \
    X(OP_FRAME_ENTER, 3, 4) X(OP_FRAME_LEAVE, 4, 4) X(OP_CALL_TOP, 5, 0) \
    X(OP_PUSH_SLOT, 6, 0) X(OP_DROP, 7, 0) X(OP_PUSH_CONST, 8, 4) \
    X(OP_PUSH_LOCAL, 9, 4) X(OP_JUMP_TOP, 10, 0) \
    X(OP_BR_EQ, 11, 4) X(OP_BR_NE, 12, 4) X(OP_BR_LT_I, 13, 4) X(OP_BR_LE_I, 14, 4) \
    X(OP_BR_GT_I, 15, 4) X(OP_BR_GE_I, 16, 4) X(OP_BR_LT_U, 17, 4) X(OP_BR_LE_U, 18, 4) \
    X(OP_BR_GT_U, 19, 4) X(OP_BR_GE_U, 20, 4) X(OP_BR_EQ_F, 21, 4) X(OP_BR_NE_F, 22, 4) \
    X(OP_BR_LT_F, 23, 4) X(OP_BR_LE_F, 24, 4) X(OP_BR_GT_F, 25, 4) X(OP_BR_GE_F, 26, 4) \
    X(OP_READ_U8, 27, 0) X(OP_READ_U16, 28, 0) X(OP_READ_32, 29, 0) \
    X(OP_WRITE_8, 30, 0) X(OP_WRITE_16, 31, 0) X(OP_WRITE_32, 32, 0) \
    X(OP_PUT_ARG, 33, 1) X(OP_BLOCK_COPY, 34, 4) \
    X(OP_EXTEND_S8, 35, 0) X(OP_EXTEND_S16, 36, 0) \
    X(OP_NEG_I, 37, 0) X(OP_ADD_I, 38, 0) X(OP_SUB_I, 39, 0) X(OP_DIV_I, 40, 0) \
    X(OP_DIV_U, 41, 0) X(OP_MOD_I, 42, 0) X(OP_MOD_U, 43, 0) X(OP_MUL_I, 44, 0) \
    X(OP_MUL_U, 45, 0) X(OP_AND, 46, 0) X(OP_OR, 47, 0) X(OP_XOR, 48, 0) X(OP_NOT, 49, 0) \
    X(OP_SHL, 50, 0) X(OP_SHR_I, 51, 0) X(OP_SHR_U, 52, 0) \
    X(OP_NEG_F, 53, 0) X(OP_ADD_F, 54, 0) X(OP_SUB_F, 55, 0) X(OP_DIV_F, 56, 0) \
    X(OP_MUL_F, 57, 0) X(OP_INT_TO_FLOAT, 58, 0) X(OP_FLOAT_TO_INT, 59, 0)

enum vmOpcode_t {
#define VM_OPCODE_ENUM(name, value, operand) name = value,
    VM_OPCODE_LIST(VM_OPCODE_ENUM)
#undef VM_OPCODE_ENUM
    VM_OPCODE_COUNT
};
static_assert(VM_OPCODE_COUNT == 60, "the instruction set has 60 opcodes");

// Operand bytes of an opcode byte (values above 59 take none).
int VM_OperandSize(int opcode);
const char *VM_OpcodeName(int opcode);

// ---------------------------------------------------------------------------
// Image header
enum {
    VM_MAGIC_VER1 = 0x12721444,
    VM_MAGIC_VER2 = 0x12721445,
    VM_HEADER_BYTES_VER1 = 32,
    VM_HEADER_BYTES_VER2 = 36,
};

struct vmImageHeader {
    int32_t vmMagic;
    int32_t instrCount;
    int32_t codeStart;
    int32_t codeLength;
    int32_t dataStart;
    int32_t dataBytes;
    int32_t litBytes;
    int32_t bssBytes;
    int32_t jumpTableBytes;   // VM_MAGIC_VER2 only
};

enum {
    VM_STACK_BYTES = 131072,       // the module's program stack: the top of its image
    VM_ENTRY_FRAME_BYTES = 48,     // -1 marker, spare word, command, nine arguments
    // The data image is allocated with this much zeroed room past its
    // power-of-two size.  Module code cannot address it (every access is
    // masked), but unaligned 16- and 32-bit reads of the last bytes, the
    // outgoing arguments at the top frame and a dispatcher reading a few
    // more arguments than the module stored all stay inside the allocation.
    VM_DATA_TAIL_BYTES = 1024,
    VM_MAX_DATA_BYTES = 0x40000000,
    VM_INTERP_OPSTACK = 256,       // op-stack entries of an interpreted call
    VM_X86_OPSTACK = 1024,         // op-stack entries of a compiled call
};

// ---------------------------------------------------------------------------
// Loaded modules
struct vmSymbol_t {
    vmSymbol_t *next;
    int value;          // position in codeImage for code symbols
    int profileCount;
    int instrNum;       // instruction number the symbol names, -1 when none
    char name[1];       // allocated to fit
};

struct vm_t {
    // Read by the compiled call stub at offset 0: keep it first.
    int programStack;
    vmSystemCallHandler_t syscallHandler;
    char moduleName[64];
    void *libraryHandle;
    dllVmMain_t nativeEntry;
    void (*releaseCode)(vm_t *vm);
    int runningBytecode;
    int isCompiled;
    void *codeImage;
    int codeSize;
    int *instrOffsets;
    int instrOffsetsSize;
    byte *dataImage;
    int dataAddrMask;
    int stackLimit;
    int symbolCount;
    vmSymbol_t *symbolList;
    int callDepth;
    char libraryPath[65];
    int *jumpTargets;
    int jumpTargetCount;

    // Kept beside the fields above.
    int instrCount;
    int codeLength;         // bytes of bytecode
    int stackBottom;        // lowest programStack allowed: stackLimit, never below 0
    int stackTop;           // highest: room for an entry frame below the image's end
    byte *instrStartMap;    // interpreter: 1 at every instruction start (return checks)
    int *callCounts;        // calls per instruction number, when symbols are loaded
    int lastCodeBytes;      // image sizes of the first loading, checked on restart
    int lastDataSize;
    int lastJumpTargetCount;
    int instance;           // serial number of this creation; 0 while the record is free
};

// Module currently served (its pointers are translated) and the last one
// called (vmprofile).
extern vm_t *vm_current;
extern vm_t *vm_lastCalled;
extern int vm_debugLevel;

// Lowest host stack address module code may use; calls refuse to go deeper.
extern uintptr_t vm_hostStackFloor;
void VM_ComputeHostStackFloor(void);

// Test seam: how bytecode and symbol files are read (FS_ReadFile and
// FS_FreeFile unless a test serves images from memory).
extern int (*vm_readFile)(const char *path, void **buffer);
extern void (*vm_freeFile)(void *buffer);

// Interpreter (vm_interp.cpp)
void VM_PrepareInterpreter(vm_t *vm, const vmImageHeader *header, const byte *code);
int VM_RunInterpreted(vm_t *vm, int *args);

// Code generator (vm_x86.cpp)
void VM_CompileX86(vm_t *vm, const vmImageHeader *header, const byte *code);
int VM_RunCompiled(vm_t *vm, int *args);
void VM_FreeCompiledCode(vm_t *vm);

// ---------------------------------------------------------------------------
// Run-time state.  Everything here is saved by VM_Call and put back when an
// error unwinds through the call, so that nested calls and errors raised in
// system calls leave the host as it was.

// Compiled code in progress: read by the generated code and the call stub
// at these offsets.
struct vmX86Run_t {
    int *instrOffsets;      // +0  table of the running module
    int instrCount;         // +4
    uintptr_t opLow;        // +8  lowest valid op-stack top address
    uintptr_t opHigh;       // +12 highest valid op-stack top address
    uintptr_t espFloor;     // +16 host stack floor for module calls
    int *callCounts;        // +20 per-instruction call counts, or null
    vm_t *vm;               // +24 the running module
    int depth;              // +28 nested compiled entry calls (op-stack pool slot)
};
// The generated code names it by this assembler symbol.
extern vmX86Run_t vm_x86run __asm__("jx_vm_x86run");

extern int vm_interpDepth;      // nested interpreted entry calls (op-stack pool slot)
extern int vm_callNesting;      // nested VM_Call of any kind

enum {
    VM_MAX_NESTING = 32,        // VM_Call inside system calls, all modules together
    VM_CALL_STACK_MARGIN = 128 * 1024,
};

// Frees executable code or a native library once no module call is running
// (a module released from inside its own system call keeps its code until
// the call has unwound).
void VM_ReleaseWhenIdle(void (*release)(void *), void *ptr);

// Ends the entry call of a module that was released by the system call it
// made (its creator shut it down, maybe cleared the hunk its data image was
// on and loaded another module there): none of its code may run on.  The
// call unwinds to its VM_Call, which returns 0.
J_NORETURN void VM_EndReleasedCall(void);

// Load-time failure: frees the file being loaded and any work buffers,
// releases the record being created, then raises the error.
J_NORETURN void VM_LoadError(vm_t *vm, int level, const char *fmt, ...) J_PRINTF(3, 4);
void VM_AbandonCompile(void);   // vm_x86.cpp: frees the generator's work buffers

// Sandbox faults.
enum vmFault_t {
    VMFAULT_OPSTACK = 0,
    VMFAULT_PROGRAM_STACK = 1,
    VMFAULT_BAD_JUMP = 2,
    VMFAULT_DIV_ZERO = 3,
    VMFAULT_DIV_OVERFLOW = 4,
    VMFAULT_NESTING = 5,
    VMFAULT_BAD_RETURN = 6,
    VMFAULT_CODE_END = 7,
    VMFAULT_RELEASED = 8,
    VMFAULT_COUNT
};
J_NORETURN void VM_Fault(vm_t *vm, int fault);
const char *VM_FaultText(int fault);
