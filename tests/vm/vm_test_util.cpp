// Helpers of the module-host tests.
#include "vm_test_util.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <stdlib.h>
#include <windows.h>

vm_t *vmtest_nestedTarget;
int vmtest_nestedCommand;
vm_t *vmtest_currentAfterNested;
std::vector<intptr_t> vmtest_lastArgs;
int vmtest_systemCallCount;

static std::map<std::string, std::vector<uint8_t>> servedFiles;
static int openFiles;

// ---------------------------------------------------------------------------
// Images
int TestImage::Op(int op)
{
    starts.push_back((int)code.size());
    code.push_back((uint8_t)op);
    return instrCount++;
}

int TestImage::Op4(int op, int operand)
{
    int n = Op(op);
    for (int i = 0; i < 4; i++)
        code.push_back((uint8_t)((uint32_t)operand >> (8 * i)));
    return n;
}

int TestImage::Op1(int op, int operand)
{
    int n = Op(op);
    code.push_back((uint8_t)operand);
    return n;
}

int TestImage::ConstF(float value)
{
    int bits;
    memcpy(&bits, &value, 4);
    return Const(bits);
}

void TestImage::Patch(int instr, int operand)
{
    int at = starts[instr] + 1;
    for (int i = 0; i < 4; i++)
        code[at + i] = (uint8_t)((uint32_t)operand >> (8 * i));
}

static void PutWord(std::vector<uint8_t> &out, int value)
{
    for (int i = 0; i < 4; i++)
        out.push_back((uint8_t)((uint32_t)value >> (8 * i)));
}

std::vector<uint8_t> TestImage::Bytes() const
{
    int headerBytes = version == 2 ? 36 : 32;
    int words[9] = {
        version == 2 ? VM_MAGIC_VER2 : VM_MAGIC_VER1,
        instrCount,
        headerBytes,
        (int)code.size(),
        headerBytes + (int)code.size(),
        (int)data.size(),
        (int)lit.size(),
        bssBytes,
        (int)jumpTargets.size() * 4,
    };
    for (auto &o : headerOverride)
        words[o.first] = o.second;
    std::vector<uint8_t> out;
    for (int i = 0; i < headerBytes / 4; i++)
        PutWord(out, words[i]);
    out.insert(out.end(), code.begin(), code.end());
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), lit.begin(), lit.end());
    if (version == 2)
        for (int t : jumpTargets)
            PutWord(out, t);
    if (truncateTo >= 0 && truncateTo < (int)out.size())
        out.resize(truncateTo);
    return out;
}

int VmTest_HeaderWord(const std::vector<uint8_t> &image, int index)
{
    int v;
    memcpy(&v, image.data() + 4 * index, 4);
    return v;
}

void VmTest_SetHeaderWord(std::vector<uint8_t> &image, int index, int value)
{
    memcpy(image.data() + 4 * index, &value, 4);
}

void VmTest_LocalIncrement(TestImage &image, int target, int source, int n, int op)
{
    image.Op4(OP_PUSH_LOCAL, target);
    image.Op4(OP_PUSH_LOCAL, source);
    image.Op(OP_READ_32);
    image.Const(n);
    image.Op(op);
    image.Op(OP_WRITE_32);
}

void VmTest_BeginEntry(TestImage &image, int frame)
{
    image.Op4(OP_FRAME_ENTER, frame);
}

void VmTest_EndEntry(TestImage &image, int frame)
{
    image.Op4(OP_FRAME_LEAVE, frame);
}

// ---------------------------------------------------------------------------
// Files
static int VmTest_ReadFile(const char *path, void **buffer)
{
    *buffer = nullptr;
    auto it = servedFiles.find(path);
    if (it == servedFiles.end())
        return -1;
    // A terminating zero past the end, as the file system gives.
    char *copy = (char *)malloc(it->second.size() + 1);
    memcpy(copy, it->second.data(), it->second.size());
    copy[it->second.size()] = 0;
    *buffer = copy;
    openFiles++;
    return (int)it->second.size();
}

static void VmTest_FreeFile(void *buffer)
{
    if (!buffer)
        return;
    openFiles--;
    free(buffer);
}

void VmTest_Serve(const std::string &path, const std::vector<uint8_t> &bytes)
{
    servedFiles[path] = bytes;
}

void VmTest_ServeText(const std::string &path, const std::string &text)
{
    servedFiles[path] = std::vector<uint8_t>(text.begin(), text.end());
}

void VmTest_Unserve(const std::string &path)
{
    servedFiles.erase(path);
}

int VmTest_OpenFiles(void)
{
    return openFiles;
}

std::vector<uint8_t> VmTest_BuildFile(const std::string &relative)
{
    std::string path = std::string(JEXAL_BINARY_DIR) + "/" + relative;
    std::vector<uint8_t> bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    int c;
    while ((c = fgetc(f)) != EOF)
        bytes.push_back((uint8_t)c);
    fclose(f);
    return bytes;
}

void VmTest_ServeModule(const std::string &name, const std::string &as)
{
    VmTest_Serve("vm/" + as + ".jvm", VmTest_BuildFile("tests/vm/modules/" + name + ".jvm"));
    VmTest_Serve("vm/" + as + ".map", VmTest_BuildFile("tests/vm/modules/" + name + ".map"));
}

void VmTest_UseNativeModules(void)
{
    // The library sits in <build>/tests/vmdll: that is the base path's
    // "game directory" for the platform's loader, and the DLL search
    // directory for a loader that is given the bare file name.
    std::string base = std::string(JEXAL_BINARY_DIR) + "/tests";
    Cvar_Get("fs_basepath", "", 0);
    Cvar_Get("fs_cdpath", "", 0);
    Cvar_Get("fs_game", "", 0);
    Cvar_SetForced("fs_basepath", base.c_str());
    Cvar_SetForced("fs_game", "vmdll");
    SetDllDirectoryA((base + "/vmdll").c_str());
}

void VmTest_Init(void)
{
    TestEngine_InitHunk();
    com_developer = Cvar_Get("developer", "0", CVF_TEMP);
    VM_Startup();
    vm_readFile = VmTest_ReadFile;
    vm_freeFile = VmTest_FreeFile;
}

// ---------------------------------------------------------------------------
// System calls
intptr_t VmTest_SystemCalls(intptr_t *args)
{
    vmtest_systemCallCount++;
    switch (args[0]) {
    case 1:
        vmtest_lastArgs.assign(args, args + 4);
        return args[1] + 10 * args[2] + 100 * args[3];
    case 2: {
        int r = VM_Call(vmtest_nestedTarget, vmtest_nestedCommand, (int)args[1], (int)args[2]);
        vmtest_currentAfterNested = vm_current;
        return r;
    }
    case 3:
        Com_RaiseError(ERRLVL_DROP, "test drop %d", (int)args[1]);
    case 5: {
        int *word = (int *)VM_TranslatePointer(args[1]);
        if (!word)
            return -12345;
        int32_t v;
        memcpy(&v, word, 4);
        v += (int)args[2];
        memcpy(word, &v, 4);
        return v;
    }
    default:
        return -12345;
    }
}

intptr_t VmTest_DropSystemCall(intptr_t *args)
{
    Com_RaiseError(ERRLVL_DROP, "dropped in system call %d", (int)args[0]);
}

void VmTest_ExpectNoCallInProgress(void)
{
    EXPECT_EQ(vm_callNesting, 0);
    EXPECT_EQ(vm_interpDepth, 0);
    EXPECT_EQ(vm_x86run.depth, 0);
    EXPECT_EQ(vm_x86run.vm, nullptr);
}

// ---------------------------------------------------------------------------
// Interpreter against code generator
VmOutcome VmTest_RunImage(const std::vector<uint8_t> &bytes, int mode)
{
    // One name for every run: error texts name the module.
    std::string name = "diff";
    VmTest_Serve("vm/" + name + ".jvm", bytes);
    VmOutcome out;
    vm_t *vm = nullptr;
    out.level = Test_CatchError([&] {
        vm = VM_Create(name.c_str(), VmTest_SystemCalls, mode);
        out.result = VM_Call(vm, 7, 11, 22, 33, 44, 55, 66, 77, 88, 99);
    }, &out.message);
    if (vm && vm->dataImage) {
        out.image.assign(vm->dataImage, vm->dataImage + vm->dataAddrMask + 1 + VM_DATA_TAIL_BYTES);
        out.programStack = vm->programStack;
    }
    if (vm && vm->moduleName[0])
        VM_Release(vm);
    VmTest_Unserve("vm/" + name + ".jvm");
    // Thousands of modules come and go: give their hunk memory back.
    Hunk_Clear();
    return out;
}

bool VmTest_ExpectSameOutcome(const std::vector<uint8_t> &bytes, VmOutcome *interpreted)
{
    VmOutcome interp = VmTest_RunImage(bytes, VM_MODE_INTERPRET);
    VmOutcome compiled = VmTest_RunImage(bytes, VM_MODE_COMPILE);
    bool same = true;
    auto expect = [&](bool ok) {
        if (!ok)
            same = false;
        return ok;
    };
    EXPECT_TRUE(expect(interp.level == compiled.level)) << interp.level << " " << compiled.level;
    EXPECT_TRUE(expect(interp.message == compiled.message))
        << "\"" << interp.message << "\" \"" << compiled.message << "\"";
    EXPECT_TRUE(expect(interp.result == compiled.result))
        << std::hex << interp.result << " " << compiled.result;
    EXPECT_TRUE(expect(interp.programStack == compiled.programStack))
        << interp.programStack << " " << compiled.programStack;
    EXPECT_TRUE(expect(interp.image.size() == compiled.image.size()));
    for (size_t i = 0; i < interp.image.size() && i < compiled.image.size(); i++) {
        if (interp.image[i] != compiled.image[i]) {
            ADD_FAILURE() << "data image differs first at " << i;
            same = false;
            break;
        }
    }
    if (interpreted)
        *interpreted = interp;
    return same;
}
