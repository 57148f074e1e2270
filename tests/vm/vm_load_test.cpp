// The module table: creating, finding, restarting and releasing modules,
// the image header checks, pointer translation, the symbol map and the
// vminfo / vmprofile reports.
#include <gtest/gtest.h>

#include <limits.h>
#include <windows.h>

#include "vm_test_util.h"

namespace {

// A minimal good module: returns command + a1.
TestImage SmallImage(int version = 2)
{
    TestImage image;
    image.version = version;
    image.data = {1, 2, 3, 4};
    image.lit = {'o', 'k', 0, 0};
    image.bssBytes = 1024;
    VmTest_BeginEntry(image, 16);
    image.Op4(OP_PUSH_LOCAL, 24);
    image.Op(OP_READ_32);
    image.Op4(OP_PUSH_LOCAL, 28);
    image.Op(OP_READ_32);
    image.Op(OP_ADD_I);
    VmTest_EndEntry(image, 16);
    return image;
}

intptr_t NoSystemCalls(intptr_t *)
{
    return 0;
}

vm_t *CreateFrom(const std::string &name, const std::vector<uint8_t> &bytes, int mode)
{
    VmTest_Serve("vm/" + name + ".jvm", bytes);
    return VM_Create(name.c_str(), NoSystemCalls, mode);
}

int FreeRecords(void)
{
    // Fill the table with throw-away modules, count, and release them.
    std::vector<vm_t *> made;
    VmTest_Serve("vm/probe.jvm", SmallImage().Bytes());
    for (int i = 0; i < 3; i++) {
        std::string name = "probe" + std::to_string(i);
        VmTest_Serve("vm/" + name + ".jvm", SmallImage().Bytes());
        vm_t *vm = nullptr;
        int level = Test_CatchError([&] { vm = VM_Create(name.c_str(), NoSystemCalls, 1); });
        if (level != -1 || !vm)
            break;
        made.push_back(vm);
    }
    for (vm_t *vm : made)
        VM_Release(vm);
    return (int)made.size();
}

}  // namespace

TEST(VmLoad, StartupRegistersCvarsAndCommands)
{
    VmTest_Init();
    for (const char *name : {"vm_cgame", "vm_game", "vm_ui"}) {
        cvarEntry_t *cv = Cvar_Lookup(name);
        ASSERT_NE(cv, nullptr) << name;
        EXPECT_STREQ(cv->value, "0");
        EXPECT_TRUE(cv->flags & CVF_ARCHIVE);
    }
    Test_StartPrintCapture();
    Cmd_RunCommandLine("vminfo");
    EXPECT_EQ(Test_StopPrintCapture(), "Registered virtual machines:\n");
    Test_StartPrintCapture();
    Cmd_RunCommandLine("vmprofile");
    EXPECT_EQ(Test_StopPrintCapture(), "");
}

TEST(VmLoad, CreateLoadsBothHeaderVersionsAndPrints)
{
    VmTest_Init();
    for (int version : {1, 2}) {
        for (int mode : {VM_MODE_INTERPRET, VM_MODE_COMPILE}) {
            std::string name = "small" + std::to_string(version) + std::to_string(mode);
            Test_StartPrintCapture();
            vm_t *vm = CreateFrom(name, SmallImage(version).Bytes(), mode);
            std::string printed = Test_StopPrintCapture();
            ASSERT_NE(vm, nullptr);
            EXPECT_EQ(VM_Call(vm, 40, 2), 42);
            EXPECT_NE(printed.find("Loading vm file vm/" + name + ".jvm...\n"), std::string::npos);
            EXPECT_EQ(printed.find("VM_MAGIC_VER2") != std::string::npos, version == 2);
            if (version == 2) {
                EXPECT_NE(printed.find("Loading 0 jump table targets\n"), std::string::npos);
            }
            EXPECT_EQ(printed.find("compiled to") != std::string::npos, mode == VM_MODE_COMPILE);
            EXPECT_NE(printed.find(name + " loaded in "), std::string::npos);
            EXPECT_NE(printed.find(" bytes on the hunk\n"), std::string::npos);
            EXPECT_EQ(vm->isCompiled, mode == VM_MODE_COMPILE);
            EXPECT_EQ(VmTest_OpenFiles(), 0);
            VM_Release(vm);
        }
    }
}

TEST(VmLoad, SameNameReturnsTheSameRecordWithoutLoading)
{
    VmTest_Init();
    vm_t *a = CreateFrom("cgame", SmallImage().Bytes(), VM_MODE_INTERPRET);
    ASSERT_NE(a, nullptr);
    VmTest_Unserve("vm/cgame.jvm");   // a second load would fail
    Test_StartPrintCapture();
    vm_t *b = VM_Create("CGAME", NoSystemCalls, VM_MODE_COMPILE);
    EXPECT_EQ(Test_StopPrintCapture(), "");
    EXPECT_EQ(a, b);
    EXPECT_FALSE(b->isCompiled);
}

TEST(VmLoad, FourthModuleIsFatal)
{
    VmTest_Init();
    for (const char *name : {"one", "two", "three"})
        ASSERT_NE(CreateFrom(name, SmallImage().Bytes(), VM_MODE_INTERPRET), nullptr);
    std::string message;
    EXPECT_EQ(Test_CatchError([] { CreateFrom("four", SmallImage().Bytes(), 1); }, &message),
              ERRLVL_FATAL);
    EXPECT_EQ(message, "VM_Create: no free vm_t");
}

TEST(VmLoad, BadParametersAreFatal)
{
    VmTest_Init();
    std::string message;
    EXPECT_EQ(Test_CatchError([] { VM_Create(nullptr, NoSystemCalls, 1); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "VM_Create: bad parms");
    EXPECT_EQ(Test_CatchError([] { VM_Create("", NoSystemCalls, 1); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(Test_CatchError([] { VM_Create("x", nullptr, 1); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "VM_Create: bad parms");
    EXPECT_EQ(Test_CatchError([] { VM_Call(nullptr, 0); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "VM_Call with NULL vm");
}

TEST(VmLoad, MissingFileAnswersNullAndFreesTheRecord)
{
    VmTest_Init();
    Test_StartPrintCapture();
    vm_t *vm = VM_Create("nothere", NoSystemCalls, VM_MODE_INTERPRET);
    std::string printed = Test_StopPrintCapture();
    EXPECT_EQ(vm, nullptr);
    EXPECT_EQ(printed, "Loading vm file vm/nothere.jvm...\nFailed.\n");
    EXPECT_EQ(FreeRecords(), 3);
}

TEST(VmLoad, NativeModeFallsBackToCompiledBytecode)
{
    VmTest_Init();
    VmTest_Serve("vm/fallback.jvm", SmallImage().Bytes());
    Test_StartPrintCapture();
    vm_t *vm = VM_Create("fallback", NoSystemCalls, VM_MODE_NATIVE);
    std::string printed = Test_StopPrintCapture();
    ASSERT_NE(vm, nullptr);
    EXPECT_TRUE(vm->isCompiled);
    EXPECT_EQ(printed.find("Loading dll file fallback.\nFailed to load dll, looking for jvm.\n"), 0u);
    EXPECT_EQ(VM_Call(vm, 1, 2), 3);
}

TEST(VmLoad, ImageSizeIsAPowerOfTwoWithTheStackOnTop)
{
    VmTest_Init();
    TestImage image = SmallImage();
    image.data.assign(1000, 7);
    image.lit.assign(3000, 9);
    image.bssBytes = 70000 - 4000;
    vm_t *vm = CreateFrom("sized", image.Bytes(), VM_MODE_INTERPRET);
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(vm->dataAddrMask, 131071);
    EXPECT_EQ(vm->programStack, 131072);
    EXPECT_EQ(vm->stackLimit, 0);
    // Data and literals copied, bss zero.
    EXPECT_EQ(vm->dataImage[999], 7);
    EXPECT_EQ(vm->dataImage[1000], 9);
    EXPECT_EQ(vm->dataImage[3999], 9);
    EXPECT_EQ(vm->dataImage[4000], 0);
    // Pointers: 0 is null, values wrap by the mask.
    vm_current = vm;
    EXPECT_EQ(VM_TranslatePointer(0), nullptr);
    EXPECT_EQ(VM_TranslatePointer(131073), vm->dataImage + 1);
    EXPECT_EQ(VM_TranslatePointer(-1), vm->dataImage + 131071);
    EXPECT_EQ(VM_TranslatePointerFor(vm, 5), vm->dataImage + 5);
    vm_current = nullptr;
    EXPECT_EQ(VM_TranslatePointer(5), nullptr);
    EXPECT_EQ(VM_TranslatePointerFor(vm, 5), nullptr);   // no module current
}

TEST(VmLoad, EmptyDataGivesAOneByteImage)
{
    VmTest_Init();
    TestImage image;
    image.bssBytes = 0;
    image.data.clear();
    image.lit.clear();
    image.Op4(OP_PUSH_CONST, 3);
    vm_t *vm = CreateFrom("tiny", image.Bytes(), VM_MODE_INTERPRET);
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(vm->dataAddrMask, 0);
    // No room for the 48-byte entry frame: the call is refused, not run.
    std::string message;
    EXPECT_EQ(Test_CatchError([&] { VM_Call(vm, 0); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "VM fault in tiny: program stack out of range");
}

// Malformed images: each is refused with its message and leaves the table
// and the file system as they were.
TEST(VmLoad, MalformedImagesAreRefused)
{
    VmTest_Init();
    struct Case {
        const char *what;
        int version;
        int field;      // header word to set, or -1
        int value;
        int truncate;   // bytes to keep, or -1
        int level;
        const char *message;
    };
    const char *badHeader = "vm/bad.jvm has bad header";
    const Case cases[] = {
        {"unknown magic", 2, HDR_MAGIC, 0x12345678, -1, ERRLVL_FATAL,
         "vm/bad.jvm does not have a recognisable magic number in its header"},
        {"too short for a magic", 2, -1, 0, 3, ERRLVL_FATAL,
         "vm/bad.jvm does not have a recognisable magic number in its header"},
        {"shorter than the header", 2, -1, 0, 20, ERRLVL_FATAL, badHeader},
        {"version 1 header cut", 1, -1, 0, 31, ERRLVL_FATAL, badHeader},
        {"zero code length v1", 1, HDR_CODE_LENGTH, 0, -1, ERRLVL_FATAL, badHeader},
        {"zero code length v2", 2, HDR_CODE_LENGTH, 0, -1, ERRLVL_FATAL, badHeader},
        {"negative code length", 2, HDR_CODE_LENGTH, -5, -1, ERRLVL_FATAL, badHeader},
        {"negative data", 2, HDR_DATA_BYTES, -1, -1, ERRLVL_FATAL, badHeader},
        {"negative literals", 2, HDR_LIT_BYTES, -4, -1, ERRLVL_FATAL, badHeader},
        {"negative bss", 1, HDR_BSS_BYTES, -100, -1, ERRLVL_FATAL, badHeader},
        {"negative jump table", 2, HDR_JUMP_TABLE_BYTES, -4, -1, ERRLVL_FATAL, badHeader},
        {"jump table not whole words", 2, HDR_JUMP_TABLE_BYTES, 2, -1, ERRLVL_FATAL, badHeader},
        {"jump table past the file", 2, HDR_JUMP_TABLE_BYTES, 4000, -1, ERRLVL_FATAL, badHeader},
        {"no instructions", 2, HDR_INSTR_COUNT, 0, -1, ERRLVL_FATAL, badHeader},
        {"negative instruction count", 2, HDR_INSTR_COUNT, -3, -1, ERRLVL_FATAL, badHeader},
        {"more instructions than bytes", 2, HDR_INSTR_COUNT, 10000, -1, ERRLVL_FATAL, badHeader},
        {"code past the file", 2, HDR_CODE_LENGTH, 100000, -1, ERRLVL_FATAL, badHeader},
        {"code start negative", 2, HDR_CODE_START, -8, -1, ERRLVL_FATAL, badHeader},
        {"code start past the file", 2, HDR_CODE_START, INT_MAX, -1, ERRLVL_FATAL, badHeader},
        {"data start past the file", 2, HDR_DATA_START, 100000, -1, ERRLVL_FATAL, badHeader},
        {"data start negative", 1, HDR_DATA_START, -1, -1, ERRLVL_FATAL, badHeader},
        {"data past the file", 2, HDR_DATA_BYTES, 5000, -1, ERRLVL_FATAL, badHeader},
        {"literals past the file", 2, HDR_LIT_BYTES, INT_MAX, -1, ERRLVL_FATAL, badHeader},
        {"image beyond a gigabyte", 2, HDR_BSS_BYTES, 0x7ffffff0, -1, ERRLVL_FATAL, badHeader},
        {"file cut inside the code", 2, -1, 0, 36 + 20, ERRLVL_FATAL, badHeader},
        {"file cut inside the data", 2, -1, 0, 36 + 23 + 2, ERRLVL_FATAL, badHeader},
    };
    for (const Case &c : cases) {
        for (int mode : {VM_MODE_INTERPRET, VM_MODE_COMPILE}) {
            SCOPED_TRACE(c.what);
            TestImage image = SmallImage(c.version);
            image.truncateTo = c.truncate;
            std::vector<uint8_t> bytes = image.Bytes();
            if (c.field >= 0)
                VmTest_SetHeaderWord(bytes, c.field, c.value);
            VmTest_Serve("vm/bad.jvm", bytes);
            std::string message;
            EXPECT_EQ(Test_CatchError([&] { VM_Create("bad", NoSystemCalls, mode); }, &message),
                      c.level);
            EXPECT_EQ(message, c.message);
            EXPECT_EQ(VmTest_OpenFiles(), 0);
        }
    }
    EXPECT_EQ(FreeRecords(), 3);
}

// Code-stream faults found while preparing or translating.
TEST(VmLoad, MalformedCodeIsRefused)
{
    VmTest_Init();
    struct Case {
        const char *what;
        std::function<void(TestImage &)> build;
        int level;
        const char *interpreted;   // message of each back end
        const char *compiled;
    };
    const Case cases[] = {
        {"instruction count past the code",
         [](TestImage &im) { im.headerOverride[HDR_INSTR_COUNT] = im.instrCount + 1; },
         ERRLVL_FATAL, "VM_PrepareInterpreter: pc > header->codeLength",
         "VM_CompileX86: pc > header->codeLength"},
        {"operand past the code",
         [](TestImage &im) {
             im.code.push_back(OP_PUSH_CONST);   // opcode, two of its four operand bytes
             im.code.push_back(1);
             im.code.push_back(2);
             im.instrCount++;
         },
         ERRLVL_FATAL, "VM_PrepareInterpreter: pc > header->codeLength",
         "VM_CompileX86: pc > header->codeLength"},
        {"branch target out of range",
         [](TestImage &im) {
             im.Const(1);
             im.Const(2);
             im.Op4(OP_BR_EQ, 500);
         },
         ERRLVL_DROP, "VM_PrepareInterpreter: bad branch target 500 at instruction 9",
         "VM_CompileX86: bad branch target 500 at instruction 9"},
        {"negative branch target",
         [](TestImage &im) {
             im.Const(1);
             im.Const(2);
             im.Op4(OP_BR_LT_F, -1);
         },
         ERRLVL_DROP, "VM_PrepareInterpreter: bad branch target -1 at instruction 9",
         "VM_CompileX86: bad branch target -1 at instruction 9"},
        {"frame size not whole words",
         [](TestImage &im) { im.Op4(OP_FRAME_ENTER, 6); },
         ERRLVL_DROP, "VM_PrepareInterpreter: bad frame size 6 at instruction 7",
         "VM_CompileX86: bad frame size 6 at instruction 7"},
        {"jump table target out of range",
         [](TestImage &im) { im.jumpTargets = {0, 3, 99}; },
         ERRLVL_FATAL, "vm/badcode.jvm has bad jump table target 99",
         "vm/badcode.jvm has bad jump table target 99"},
        {"negative jump table target",
         [](TestImage &im) { im.jumpTargets = {-2}; },
         ERRLVL_FATAL, "vm/badcode.jvm has bad jump table target -2",
         "vm/badcode.jvm has bad jump table target -2"},
    };
    for (const Case &c : cases) {
        for (int mode : {VM_MODE_INTERPRET, VM_MODE_COMPILE}) {
            SCOPED_TRACE(c.what);
            TestImage image = SmallImage();
            c.build(image);
            VmTest_Serve("vm/badcode.jvm", image.Bytes());
            std::string message;
            EXPECT_EQ(Test_CatchError([&] { VM_Create("badcode", NoSystemCalls, mode); }, &message),
                      c.level);
            EXPECT_EQ(message, mode == VM_MODE_COMPILE ? c.compiled : c.interpreted);
            EXPECT_EQ(VmTest_OpenFiles(), 0);
        }
    }
    EXPECT_EQ(FreeRecords(), 3);
}

// The compiler has no template for opcode 1 and values above 59; the
// interpreter steps over them.
TEST(VmLoad, OpcodesWithoutTemplateFailOnlyCompilation)
{
    VmTest_Init();
    for (int op : {(int)OP_SKIP, 60, 200, 255}) {
        TestImage image;
        VmTest_BeginEntry(image, 16);
        image.Const(9);
        image.Op(op);
        VmTest_EndEntry(image, 16);
        vm_t *vm = CreateFrom("skip", image.Bytes(), VM_MODE_INTERPRET);
        ASSERT_NE(vm, nullptr);
        EXPECT_EQ(VM_Call(vm, 0), 9);
        VM_Release(vm);
        std::string message;
        EXPECT_EQ(Test_CatchError([&] { CreateFrom("skip", image.Bytes(), VM_MODE_COMPILE); }, &message),
                  ERRLVL_DROP);
        EXPECT_EQ(message, "VM_CompileX86: bad opcode " + std::to_string(op) + " at offset 10");
        EXPECT_EQ(VmTest_OpenFiles(), 0);
    }
    EXPECT_EQ(FreeRecords(), 3);
}

TEST(VmLoad, RestartRestoresDataAndKeepsCode)
{
    VmTest_Init();
    VmTest_ServeModule("vmtest", "vmtest");
    for (int mode : {VM_MODE_INTERPRET, VM_MODE_COMPILE}) {
        vm_t *vm = VM_Create("vmtest", VmTest_SystemCalls, mode);
        ASSERT_NE(vm, nullptr);
        void *code = vm->codeImage;
        EXPECT_EQ(VM_Call(vm, 2), 101);
        EXPECT_EQ(VM_Call(vm, 2), 102);
        EXPECT_EQ(VM_Call(vm, 11, 5), 5);
        Test_StartPrintCapture();
        EXPECT_EQ(VM_Restart(vm), vm);
        std::string printed = Test_StopPrintCapture();
        EXPECT_EQ(printed.find("VM_Restart()\nLoading vm file vm/vmtest.jvm...\n"), 0u);
        EXPECT_EQ(vm->codeImage, code);
        EXPECT_EQ(VM_Call(vm, 2), 101);     // data restored
        EXPECT_EQ(VM_Call(vm, 11, 5), 5);   // bss cleared
        EXPECT_EQ(VmTest_OpenFiles(), 0);
        VM_Release(vm);
    }
}

TEST(VmLoad, RestartOfAChangedImageFails)
{
    VmTest_Init();
    vm_t *vm = CreateFrom("change", SmallImage().Bytes(), VM_MODE_COMPILE);
    ASSERT_NE(vm, nullptr);
    TestImage bigger = SmallImage();
    bigger.bssBytes = 100000;
    VmTest_Serve("vm/change.jvm", bigger.Bytes());
    std::string message;
    EXPECT_EQ(Test_CatchError([&] { VM_Restart(vm); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "VM_Restart failed.\n");
    EXPECT_EQ(VmTest_OpenFiles(), 0);
    EXPECT_EQ(vm->moduleName[0], 0);   // released
    EXPECT_EQ(FreeRecords(), 3);

    vm = CreateFrom("gone", SmallImage().Bytes(), VM_MODE_INTERPRET);
    VmTest_Unserve("vm/gone.jvm");
    EXPECT_EQ(Test_CatchError([&] { VM_Restart(vm); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "VM_Restart failed.\n");
}

TEST(VmLoad, ReleaseForgetsOnlyItsOwnPointers)
{
    VmTest_Init();
    vm_t *a = CreateFrom("a", SmallImage().Bytes(), VM_MODE_INTERPRET);
    vm_t *b = CreateFrom("b", SmallImage().Bytes(), VM_MODE_COMPILE);
    VM_Call(b, 0, 0);
    vm_current = a;
    VM_Release(b);
    EXPECT_EQ(vm_current, a);
    EXPECT_EQ(vm_lastCalled, nullptr);
    VM_Release(a);
    EXPECT_EQ(vm_current, nullptr);
    EXPECT_EQ(FreeRecords(), 3);
}

TEST(VmLoad, ResetAllForgetsEveryModuleAndFreesCode)
{
    VmTest_Init();
    vm_t *a = CreateFrom("a", SmallImage().Bytes(), VM_MODE_COMPILE);
    CreateFrom("b", SmallImage().Bytes(), VM_MODE_INTERPRET);
    void *code = a->codeImage;
    MEMORY_BASIC_INFORMATION info;
    ASSERT_TRUE(VirtualQuery(code, &info, sizeof(info)));
    EXPECT_EQ(info.State, (DWORD)MEM_COMMIT);
    VM_ResetAll();
    EXPECT_EQ(vm_current, nullptr);
    EXPECT_EQ(vm_lastCalled, nullptr);
    ASSERT_TRUE(VirtualQuery(code, &info, sizeof(info)));
    EXPECT_NE(info.State, (DWORD)MEM_COMMIT);
    EXPECT_EQ(FreeRecords(), 3);
}

TEST(VmLoad, SymbolMapIsReadOnlyInDeveloperMode)
{
    VmTest_Init();
    VmTest_ServeModule("vmtest", "vmtest");
    Test_StartPrintCapture();
    vm_t *vm = VM_Create("vmtest", VmTest_SystemCalls, VM_MODE_INTERPRET);
    std::string printed = Test_StopPrintCapture();
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(vm->symbolCount, 0);
    EXPECT_EQ(printed.find("symbols parsed"), std::string::npos);
    VM_Release(vm);

    Cvar_SetForced("developer", "1");
    for (int mode : {VM_MODE_INTERPRET, VM_MODE_COMPILE}) {
        Test_StartPrintCapture();
        vm = VM_Create("vmtest", VmTest_SystemCalls, mode);
        printed = Test_StopPrintCapture();
        ASSERT_NE(vm, nullptr);
        // Only the code labels (type 0) are kept.
        EXPECT_EQ(vm->symbolCount, 20);
        EXPECT_NE(printed.find("20 symbols parsed from vm/vmtest.map\n"), std::string::npos);
        EXPECT_STREQ(vm->symbolList->name, "vmMain");
        EXPECT_EQ(VM_LookupSymbol(vm, "vmMain"), vm->instrOffsets[0]);
        EXPECT_EQ(VM_LookupSymbol(vm, "factorial"), vm->instrOffsets[0xbb]);
        EXPECT_EQ(VM_LookupSymbol(vm, "counter"), 0);   // a data label
        EXPECT_STREQ(VM_LabelForValue(vm, vm->instrOffsets[0xbb]), "factorial");
        int offset = -1;
        EXPECT_STREQ(VM_FindEnclosingSymbol(vm, vm->instrOffsets[0xbb] + 3, &offset), "factorial");
        EXPECT_EQ(offset, 3);
        VM_Release(vm);
    }
}

TEST(VmLoad, SymbolMapOddities)
{
    VmTest_Init();
    Cvar_SetForced("developer", "1");
    VmTest_Serve("vm/odd.jvm", SmallImage().Bytes());
    // No map at all.
    Test_StartPrintCapture();
    vm_t *vm = VM_Create("odd", NoSystemCalls, VM_MODE_INTERPRET);
    EXPECT_NE(Test_StopPrintCapture().find("Couldn't load symbol file: vm/odd.map\n"), std::string::npos);
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(vm->symbolCount, 0);
    EXPECT_STREQ(VM_LabelForValue(vm, 0), "NO SYMBOLS");
    VM_Release(vm);
    // Hex in both cases, a value past the instructions kept as it is, and
    // an incomplete last line.
    VmTest_ServeText("vm/odd.map", "0 0 start\n0 0000000A far\n0 2 Xmid\n1 0 data\n0 7");
    Test_StartPrintCapture();
    vm = VM_Create("odd", NoSystemCalls, VM_MODE_INTERPRET);
    std::string printed = Test_StopPrintCapture();
    ASSERT_NE(vm, nullptr);
    EXPECT_NE(printed.find("WARNING: incomplete line at end of file\n"), std::string::npos);
    EXPECT_NE(printed.find("3 symbols parsed from vm/odd.map\n"), std::string::npos);
    EXPECT_EQ(VM_LookupSymbol(vm, "far"), 10);
    EXPECT_EQ(VM_LookupSymbol(vm, "Xmid"), vm->instrOffsets[2]);
    EXPECT_EQ(VM_LookupSymbol(vm, "data"), 0);
    EXPECT_STREQ(VM_LabelForValue(vm, vm->instrOffsets[2] + 1), "Xmid+1");
}

TEST(VmLoad, InfoListsModulesInTableOrder)
{
    VmTest_Init();
    vm_t *a = CreateFrom("first", SmallImage().Bytes(), VM_MODE_INTERPRET);
    vm_t *b = CreateFrom("second", SmallImage().Bytes(), VM_MODE_COMPILE);
    ASSERT_TRUE(a && b);
    Test_StartPrintCapture();
    Cmd_RunCommandLine("vminfo");
    std::string printed = Test_StopPrintCapture();
    char expected[1024];
    Com_sprintf(expected, sizeof(expected),
                "Registered virtual machines:\n"
                "first : interpreted\n"
                "    code length : %7i\n"
                "    table length: %7i\n"
                "    data length : %7i\n"
                "second : compiled on load\n"
                "    code length : %7i\n"
                "    table length: %7i\n"
                "    data length : %7i\n",
                a->codeSize, a->instrOffsetsSize, a->dataAddrMask + 1, b->codeSize,
                b->instrOffsetsSize, b->dataAddrMask + 1);
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(a->codeSize, (int)SmallImage().code.size());
    EXPECT_EQ(a->instrOffsetsSize, 4 * SmallImage().instrCount);
    EXPECT_EQ(a->dataAddrMask + 1, 2048);
    // Listing stops at the first free record.
    VM_Release(a);
    Test_StartPrintCapture();
    Cmd_RunCommandLine("vminfo");
    EXPECT_EQ(Test_StopPrintCapture(), "Registered virtual machines:\n");
}

TEST(VmLoad, ProfileCountsCallsOfEachFunction)
{
    VmTest_Init();
    Cvar_SetForced("developer", "1");
    VmTest_ServeModule("vmtest", "vmtest");
    for (int mode : {VM_MODE_INTERPRET, VM_MODE_COMPILE}) {
        vm_t *vm = VM_Create("vmtest", VmTest_SystemCalls, mode);
        ASSERT_NE(vm, nullptr);
        EXPECT_EQ(VM_Call(vm, 3, 5), 120);   // factorial called 5 times
        Test_StartPrintCapture();
        Cmd_RunCommandLine("vmprofile");
        std::string printed = Test_StopPrintCapture();
        // Rising counts: the last line before the total is factorial.
        EXPECT_NE(printed.find("100%         5 factorial\n    "), std::string::npos) << printed;
        EXPECT_NE(printed.find(" 0%         0 vmMain\n"), std::string::npos);
        EXPECT_NE(printed.find("            5 total\n"), std::string::npos);
        // Counts start again from zero.
        Test_StartPrintCapture();
        Cmd_RunCommandLine("vmprofile");
        printed = Test_StopPrintCapture();
        EXPECT_NE(printed.find(" 0%         0 factorial\n"), std::string::npos);
        EXPECT_NE(printed.find("            0 total\n"), std::string::npos);
        VM_Release(vm);
    }
}

TEST(VmLoad, DebugLevelPrintsEachCall)
{
    VmTest_Init();
    vm_t *vm = CreateFrom("dbg", SmallImage().Bytes(), VM_MODE_COMPILE);
    VM_SetDebugLevel(1);
    Test_StartPrintCapture();
    VM_Call(vm, 17);
    EXPECT_NE(Test_StopPrintCapture().find("VM_Call( 17 )\n"), std::string::npos);
    VM_SetDebugLevel(0);
    Test_StartPrintCapture();
    VM_Call(vm, 18);
    EXPECT_EQ(Test_StopPrintCapture(), "");
    // Every interpreted entry call sets the level back to 0.
    vm_t *interp = CreateFrom("dbgi", SmallImage().Bytes(), VM_MODE_INTERPRET);
    VM_SetDebugLevel(1);
    VM_Call(interp, 1);
    EXPECT_EQ(vm_debugLevel, 0);
}

TEST(VmLoad, IndentFollowsCallDepth)
{
    VmTest_Init();
    vm_t *vm = CreateFrom("indent", SmallImage().Bytes(), VM_MODE_INTERPRET);
    vm->callDepth = 3;
    EXPECT_STREQ(VM_IndentForCallLevel(vm), "      ");
    vm->callDepth = 100;
    EXPECT_EQ(strlen(VM_IndentForCallLevel(vm)), 40u);
}

// The call chain of an interpreted module stopped in a system call, read
// from the return positions in its program stack.
static std::string chainPrinted;
static intptr_t PrintChainSystemCall(intptr_t *)
{
    Test_StartPrintCapture();
    VM_PrintCallChain(vm_current);
    chainPrinted = Test_StopPrintCapture();
    return 4;
}

TEST(VmLoad, CallChainFollowsTheSavedReturnPositions)
{
    VmTest_Init();
    Cvar_SetForced("developer", "1");
    TestImage image;
    image.Op4(OP_FRAME_ENTER, 16);       // vmMain, byte 0
    int callF = image.Const(0);
    image.Op(OP_CALL_TOP);
    image.Op4(OP_FRAME_LEAVE, 16);
    int f = image.Op4(OP_FRAME_ENTER, 24);   // byte 16
    int callG = image.Const(0);
    image.Op(OP_CALL_TOP);
    image.Op4(OP_FRAME_LEAVE, 24);
    int g = image.Op4(OP_FRAME_ENTER, 12);   // byte 32
    image.Const(-2);
    image.Op(OP_CALL_TOP);
    image.Op4(OP_FRAME_LEAVE, 12);
    image.Patch(callF, f);
    image.Patch(callG, g);
    VmTest_Serve("vm/chain.jvm", image.Bytes());
    VmTest_ServeText("vm/chain.map", "0 0 vmMain\n0 " + std::to_string(f) + " f\n0 " +
                                         std::to_string(g) + " g\n");
    vm_t *vm = VM_Create("chain", PrintChainSystemCall, VM_MODE_INTERPRET);
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(VM_Call(vm, 0), 4);
    EXPECT_EQ(chainPrinted, "g+11\nf+11\nvmMain+11\n");
}
