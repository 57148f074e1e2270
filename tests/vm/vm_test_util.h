// Helpers of the module-host tests: images built in memory, a file server
// the host reads them through, and the assembled test modules.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "vm/vm_local.h"

// A bytecode image built instruction by instruction.
struct TestImage {
    int version = 2;
    std::vector<uint8_t> code;
    int instrCount = 0;
    std::vector<uint8_t> data;
    std::vector<uint8_t> lit;
    int bssBytes = 4096;
    std::vector<int> jumpTargets;
    std::map<int, int> headerOverride;   // header word index -> value
    int truncateTo = -1;

    int Op(int op);                     // returns the instruction number
    int Op4(int op, int operand);
    int Op1(int op, int operand);
    int Const(int value) { return Op4(OP_PUSH_CONST, value); }
    int ConstF(float value);
    int Here() const { return instrCount; }
    // Patches the 4-byte operand of instruction number `instr`.
    void Patch(int instr, int operand);
    std::vector<uint8_t> Bytes() const;

    std::vector<int> starts;            // byte offset of each instruction
};

// Little-endian header words of an image.
enum {
    HDR_MAGIC = 0, HDR_INSTR_COUNT, HDR_CODE_START, HDR_CODE_LENGTH, HDR_DATA_START,
    HDR_DATA_BYTES, HDR_LIT_BYTES, HDR_BSS_BYTES, HDR_JUMP_TABLE_BYTES,
};
int VmTest_HeaderWord(const std::vector<uint8_t> &image, int index);
void VmTest_SetHeaderWord(std::vector<uint8_t> &image, int index, int value);

// Lets Sys_LoadModuleDll find the native test module "vmtestx86.dll".
void VmTest_UseNativeModules(void);

// Engine bring-up for the host tests: zones, cvars, commands, hunk, the
// "developer" cvar, VM_Startup and the in-memory file server.
void VmTest_Init(void);

// Serves `bytes` as game path `path` ("vm/<name>.jvm", "vm/<name>.map").
void VmTest_Serve(const std::string &path, const std::vector<uint8_t> &bytes);
void VmTest_ServeText(const std::string &path, const std::string &text);
void VmTest_Unserve(const std::string &path);
int VmTest_OpenFiles(void);             // file buffers handed out and not freed

// Reads a file of the build tree (the assembled modules, the native DLL).
std::vector<uint8_t> VmTest_BuildFile(const std::string &relative);

// Serves the assembled module tests/vm/modules/<name>.jvm (and its map) as
// "vm/<as>.jvm".
void VmTest_ServeModule(const std::string &name, const std::string &as);

// The system calls of the test module (tests/vm/modules/vmtest.jasm):
//   1 (a, b, c) -> a + 10 b + 100 c, arguments remembered
//   2 (a, b)    -> VM_Call(vmtest_nestedTarget, vmtest_nestedCommand, a, b),
//                  remembering the current module after the call
//   3 (n)       -> drop error "test drop %d"
//   5 (p, n)    -> the word at module address p grows by n; its new value
//   other       -> -12345
intptr_t VmTest_SystemCalls(intptr_t *args);
extern vm_t *vmtest_nestedTarget;
extern int vmtest_nestedCommand;
extern vm_t *vmtest_currentAfterNested;
extern std::vector<intptr_t> vmtest_lastArgs;
extern int vmtest_systemCallCount;

// x = x + n the way compilers emit it: PUSH_LOCAL target, PUSH_LOCAL
// source, READ_32, PUSH_CONST n, ADD_I or SUB_I (op), WRITE_32.
void VmTest_LocalIncrement(TestImage &image, int target, int source, int n, int op = OP_ADD_I);

// Wraps a body in an entry function: FRAME_ENTER frame ... FRAME_LEAVE frame.
void VmTest_BeginEntry(TestImage &image, int frame = 16);
void VmTest_EndEntry(TestImage &image, int frame = 16);

// Raises drop errors from a system call, for the unwinding tests.
intptr_t VmTest_DropSystemCall(intptr_t *args);

// What one entry call of an image did (command 7, arguments 11, 22, .. 99,
// with the test module's system calls), for comparing the interpreter and
// the code generator: the error raised (-1 for none) and its text, the
// result, the whole data image with its tail, and the program stack after.
struct VmOutcome {
    int level = -1;
    std::string message;
    int result = 0;
    std::vector<uint8_t> image;
    int programStack = 0;
};
VmOutcome VmTest_RunImage(const std::vector<uint8_t> &bytes, int mode);
// Runs an image both ways and expects the same outcome; false when they
// differ.  The interpreter's outcome goes to *interpreted when asked.
bool VmTest_ExpectSameOutcome(const std::vector<uint8_t> &bytes, VmOutcome *interpreted = nullptr);

// Expects the host to hold no trace of a module call: no nesting, no
// interpreter or generated-code frame, no module running compiled code.
void VmTest_ExpectNoCallInProgress(void);
