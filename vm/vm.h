// The game-module host: loading, entry calls and system calls.
//
// A game module is either a native library ("<name>x86.dll" exporting
// "dllEntry" and "vmMain") or a bytecode image "vm/<name>.jvm" that is
// interpreted or translated to x86 code when it is created.  Whatever the
// kind, the creator sees one interface:
//
//   vm_t *vm = VM_Create("cgame", CL_CgameSystemCalls, Cvar_IntValue("vm_cgame"));
//   int r = VM_Call(vm, CG_INIT, serverMessageNum, serverCommandSequence);
//   ...
//   VM_Release(vm);
//
// Entry calls take a command number and up to ten integer arguments (a
// bytecode module sees nine of them).  A module calls back into the engine
// through its creator's dispatcher, which receives a pointer to 32-bit ints:
// element 0 is the call number, elements 1 onward the arguments.  Integer
// arguments that are module pointers are turned into engine pointers with
// VM_TranslatePointer; floats travel as their bit patterns both ways.
//
// Bytecode runs sandboxed: every load and store is confined to the module's
// data image, jump and call targets, the op stack and the program stack are
// range-checked, and integer division faults are caught.  A violation is a
// drop error naming the module.  Errors raised inside a system call unwind
// out of module frames (setjmp/longjmp); VM_Call restores the host's module
// state on the way out, so the next call starts clean.
#pragma once

#include "common/common.h"

// The creator's system-call dispatcher: args[0] is the call number.
typedef intptr_t (*vmSystemCallHandler_t)(intptr_t *args);

// How VM_Create loads a module (the values of vm_game, vm_cgame, vm_ui).
enum vmMode_t {
    VM_MODE_NATIVE = 0,      // native library first, compiled bytecode as fall-back
    VM_MODE_INTERPRET = 1,
    VM_MODE_COMPILE = 2,     // any value above 1 compiles
};

struct vm_t;

// Registers vm_game, vm_cgame, vm_ui, "vmprofile" and "vminfo"; clears the
// module table.  Run once at start-up.
void VM_Startup(void);

// Creates a module, or returns the loaded one of the same name (compared
// without case).  Null when the bytecode file is missing; bad parameters, a
// full table (three modules) and malformed images are errors.
vm_t *VM_Create(const char *name, vmSystemCallHandler_t systemCalls, int mode);

// Reloads a module for a map restart.  Bytecode keeps its code and gets its
// data, literals and zeroed bss back in place; a native module is released
// and loaded again.  A failure is a drop error.
vm_t *VM_Restart(vm_t *vm);

// Frees one module (its creator's shutdown).
void VM_Release(vm_t *vm);

// Forgets all modules; called when the hunk is cleared, after the creators
// have released theirs.
void VM_ResetAll(void);

// Runs an entry of the module and returns its result.
int VM_Call(vm_t *vm, int command, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0,
            int a5 = 0, int a6 = 0, int a7 = 0, int a8 = 0, int a9 = 0, int a10 = 0);

// The system-call entry handed to a native module's dllEntry: passes the
// address of its own argument list (number first) to the running module's
// dispatcher.
intptr_t VM_NativeSystemCall(intptr_t number, ...);

// The module whose entry call is running (whose system call is being
// served), or null outside module calls.
vm_t *VM_ModuleInCall(void);

// The engine pointer for a module address of the module whose system call is
// being served (0 stays null; native modules pass real pointers).
void *VM_TranslatePointer(intptr_t value);
void *VM_TranslatePointerFor(vm_t *vm, intptr_t value);
// How many bytes the module being served may reach from a module address:
// for bytecode the bytes from it to the end of its data image (0 at the
// end, -1 for an address outside the image), for a native module (whose
// pointers are real and cannot be checked) INTPTR_MAX; -1 when no module is
// being served.  Dispatchers check a pointer with the length they will touch
// before they translate it.
intptr_t VM_BytesAvailableAt(intptr_t value);
// The same for a given module (for a pointer it returned from an entry call).
intptr_t VM_BytesAvailableFor(vm_t *vm, intptr_t value);

// With a non-zero level VM_Call prints "VM_Call( %d )" for each call.
void VM_SetDebugLevel(int level);

// Console commands.
void VM_PrintProfile_f(void);   // "vmprofile"
void VM_PrintInfo_f(void);      // "vminfo"

// Debugging aids over the symbol map (developer mode).
const char *VM_LabelForValue(vm_t *vm, int value);
const char *VM_FindEnclosingSymbol(vm_t *vm, int value, int *offset);
int VM_LookupSymbol(vm_t *vm, const char *name);
const char *VM_IndentForCallLevel(vm_t *vm);
void VM_PrintCallChain(vm_t *vm);
void VM_TraceSystemCall(vm_t *vm, intptr_t *args);   // appends to "syscalls.log"
