// The module table: creating, restarting and releasing game modules, entry
// calls and system calls, pointer translation, the symbol map and the
// vminfo / vmprofile reports.
#include "vm/vm_local.h"

#include <windows.h>

#include <stdio.h>

enum { VM_MAX_MODULES = 3 };

static vm_t vm_table[VM_MAX_MODULES];

vm_t *vm_current;
vm_t *vm_lastCalled;
int vm_debugLevel;
int vm_callNesting;
uintptr_t vm_hostStackFloor;

int (*vm_readFile)(const char *path, void **buffer) = FS_ReadFile;
void (*vm_freeFile)(void *buffer) = FS_FreeFile;

// What VM_Create is loading, so that a failure half-way can undo it.
static struct {
    vm_t *vm;
    void *buffer;
    int active;         // VM_Create holds the recovery point: outer is the caller's
    jmp_buf outer;
} vm_loading;

// Releases put off until no module call is running.
enum { VM_MAX_DEFERRED = 16 };
static struct {
    void (*release)(void *);
    void *ptr;
} vm_deferred[VM_MAX_DEFERRED];
static int vm_deferredCount;

static int vm_traceCount;
static int vm_instanceSerial;

// The recovery-point code of VM_EndReleasedCall (errors use 1).
enum { VM_UNWIND_RELEASED = 0x52454c };

static const byte *VM_LoadBytecodeImage(vm_t *vm, int allocate, vmImageHeader *header);
// The next whitespace-separated word of a map file.  The script tokenizer
// would split hexadecimal values such as "000000bb" into a number and a
// word, so the map gets a plain splitter.
static const char *VM_NextMapWord(const char **text, char *word, int size)
{
    const char *p = *text;
    while (*p && (unsigned char)*p <= ' ')
        p++;
    int length = 0;
    while (*p && (unsigned char)*p > ' ') {
        if (length < size - 1)
            word[length++] = *p;
        p++;
    }
    word[length] = 0;
    *text = p;
    return word;
}

static void VM_ReadSymbolMap(vm_t *vm);
static void VM_FlushDeferred(void);
static void VM_UnloadLibrary(void *handle);

// ---------------------------------------------------------------------------
// Opcode table
struct vmOpcodeInfo_t {
    const char *name;
    int operandSize;
};

static constexpr vmOpcodeInfo_t vm_opcodeInfo[] = {
#define VM_OPCODE_INFO(name, value, operand) {#name, operand},
    VM_OPCODE_LIST(VM_OPCODE_INFO)
#undef VM_OPCODE_INFO
};
static_assert(sizeof(vm_opcodeInfo) / sizeof(vm_opcodeInfo[0]) == VM_OPCODE_COUNT,
              "one entry per opcode");

int VM_OperandSize(int opcode)
{
    if (opcode < 0 || opcode >= VM_OPCODE_COUNT)
        return 0;
    return vm_opcodeInfo[opcode].operandSize;
}

const char *VM_OpcodeName(int opcode)
{
    if (opcode < 0 || opcode >= VM_OPCODE_COUNT)
        return "OP_UNKNOWN";
    return vm_opcodeInfo[opcode].name;
}

// ---------------------------------------------------------------------------
// Faults
static const char *const vm_faultText[VMFAULT_COUNT] = {
    "op stack out of range",
    "program stack out of range",
    "jump to a bad instruction",
    "integer division by zero",
    "integer division overflow",
    "module calls nested too deeply",
    "bad return address",
    "execution ran past the end of the code",
    "module released while running",
};

const char *VM_FaultText(int fault)
{
    if (fault < 0 || fault >= VMFAULT_COUNT)
        return "unknown fault";
    return vm_faultText[fault];
}

void VM_Fault(vm_t *vm, int fault)
{
    Com_RaiseError(ERRLVL_DROP, "VM fault in %s: %s",
                   (vm && vm->moduleName[0]) ? vm->moduleName : "(released module)",
                   VM_FaultText(fault));
}

// ---------------------------------------------------------------------------
// Host stack floor.  Nested calls and deep module recursion in compiled code
// stop at a floor well above the end of the thread's stack, so that a
// hostile module gets a drop error instead of overflowing the host stack.
void VM_ComputeHostStackFloor(void)
{
    MEMORY_BASIC_INFORMATION info;
    volatile char probe = 0;
    if (!VirtualQuery((const void *)&probe, &info, sizeof(info))) {
        vm_hostStackFloor = 0;
        return;
    }
    uintptr_t base = (uintptr_t)info.AllocationBase;
    uintptr_t here = (uintptr_t)&probe;
    uintptr_t room = here - base;
    uintptr_t reserve = room / 4;
    if (reserve > 256 * 1024)
        reserve = 256 * 1024;
    vm_hostStackFloor = base + reserve;
}

// ---------------------------------------------------------------------------
// Start-up and the table
void VM_Startup(void)
{
    Cvar_Get("vm_cgame", "0", CVF_ARCHIVE);
    Cvar_Get("vm_game", "0", CVF_ARCHIVE);
    Cvar_Get("vm_ui", "0", CVF_ARCHIVE);
    Cmd_AddCommand("vmprofile", VM_PrintProfile_f);
    Cmd_AddCommand("vminfo", VM_PrintInfo_f);
    memset(vm_table, 0, sizeof(vm_table));
    vm_current = nullptr;
    vm_lastCalled = nullptr;
    VM_ComputeHostStackFloor();
}

void VM_ReleaseWhenIdle(void (*release)(void *), void *ptr)
{
    if (!ptr)
        return;
    if (vm_callNesting <= 0) {
        release(ptr);
        return;
    }
    // Still on the stack of a running call: free it when the call is over.
    // A full list leaks rather than pulls code from under a running module.
    if (vm_deferredCount < VM_MAX_DEFERRED) {
        vm_deferred[vm_deferredCount].release = release;
        vm_deferred[vm_deferredCount].ptr = ptr;
        vm_deferredCount++;
    }
}

static void VM_FlushDeferred(void)
{
    while (vm_deferredCount > 0) {
        vm_deferredCount--;
        vm_deferred[vm_deferredCount].release(vm_deferred[vm_deferredCount].ptr);
    }
}

static void VM_UnloadLibrary(void *handle)
{
    Sys_UnloadDll(handle);
}

void VM_Release(vm_t *vm)
{
    if (!vm)
        return;
    // Files it opened and never closed (an error dropped it half-way, or it
    // never meant to): a slot left open is lost to every later module.
    FS_CloseHandlesOwnedBy(vm);
    if (vm->releaseCode)
        vm->releaseCode(vm);
    if (vm->libraryHandle)
        VM_ReleaseWhenIdle(VM_UnloadLibrary, vm->libraryHandle);
    memset(vm, 0, sizeof(*vm));
    // Only pointers to this record are forgotten: another module that is
    // running keeps its pointer translation.
    if (vm_current == vm)
        vm_current = nullptr;
    if (vm_lastCalled == vm)
        vm_lastCalled = nullptr;
}

void VM_ResetAll(void)
{
    for (int i = 0; i < VM_MAX_MODULES; i++) {
        vm_t *vm = &vm_table[i];
        FS_CloseHandlesOwnedBy(vm);
        if (vm->libraryHandle)
            VM_ReleaseWhenIdle(VM_UnloadLibrary, vm->libraryHandle);
        // The executable code lives outside the hunk: free it here too, or
        // every hunk clear that finds a module still loaded would leak it.
        if (vm->releaseCode)
            vm->releaseCode(vm);
        memset(vm, 0, sizeof(*vm));
    }
    vm_current = nullptr;
    vm_lastCalled = nullptr;
}

// ---------------------------------------------------------------------------
// Load failures
static void VM_AbandonLoad(void)
{
    if (vm_loading.active) {
        vm_loading.active = 0;
        memcpy(com_recoveryPoint, vm_loading.outer, sizeof(jmp_buf));
    }
    VM_AbandonCompile();
    if (vm_loading.buffer) {
        void *buffer = vm_loading.buffer;
        vm_loading.buffer = nullptr;
        vm_freeFile(buffer);
    }
    if (vm_loading.vm) {
        vm_t *vm = vm_loading.vm;
        vm_loading.vm = nullptr;
        VM_Release(vm);
    }
}

void VM_LoadError(vm_t *vm, int level, const char *fmt, ...)
{
    char text[MAX_STRING_CHARS];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    text[sizeof(text) - 1] = 0;
    if (vm && vm_loading.vm != vm)
        VM_Release(vm);
    VM_AbandonLoad();
    Com_RaiseError(level, "%s", text);
}

// ---------------------------------------------------------------------------
// Loading the image
static int VM_ReadInt(const byte *p)
{
    return (int)((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) |
                 ((uint32_t)p[3] << 24));
}

// Header counts and offsets must describe a file that holds everything they
// name; everything is checked in 64 bits so no sum can wrap.
static int VM_HeaderFits(const vmImageHeader *h, int length, int version2)
{
    int64_t headerBytes = version2 ? VM_HEADER_BYTES_VER2 : VM_HEADER_BYTES_VER1;
    int64_t jumpBytes = version2 ? h->jumpTableBytes : 0;
    if (length < headerBytes)
        return 0;
    if (h->instrCount < 1 || h->instrCount > h->codeLength)
        return 0;
    if (h->codeStart < 0 || (int64_t)h->codeStart + h->codeLength > length)
        return 0;
    if (h->dataStart < 0 || (int64_t)h->dataStart + h->dataBytes + h->litBytes + jumpBytes > length)
        return 0;
    if (jumpBytes % 4)
        return 0;
    if ((int64_t)h->dataBytes + h->litBytes + h->bssBytes > VM_MAX_DATA_BYTES)
        return 0;
    return 1;
}

// Reads "vm/<name>.jvm", checks its header and fills the data image (a new
// hunk block when allocate is set, the existing one cleared otherwise).
// Returns the file's buffer (kept in vm_loading) with the header filled, or
// null when the file is missing or does not fit the image of a restart.
static const byte *VM_LoadBytecodeImage(vm_t *vm, int allocate, vmImageHeader *header)
{
    char path[MAX_JPATH];
    Com_sprintf(path, sizeof(path), "vm/%s.jvm", vm->moduleName);
    Com_PrintToConsole("Loading vm file %s...\n", path);

    void *buffer = nullptr;
    int length = vm_readFile(path, &buffer);
    if (!buffer) {
        Com_PrintToConsole("Failed.\n");
        VM_Release(vm);
        return nullptr;
    }
    vm_loading.buffer = buffer;
    const byte *file = (const byte *)buffer;

    memset(header, 0, sizeof(*header));
    int magic = length >= 4 ? VM_ReadInt(file) : 0;
    int version2 = magic == VM_MAGIC_VER2;
    if (magic != VM_MAGIC_VER1 && magic != VM_MAGIC_VER2)
        VM_LoadError(vm, ERRLVL_FATAL, "%s does not have a recognisable magic number in its header",
                     path);
    if (version2)
        Com_PrintToConsole("...which has vmMagic VM_MAGIC_VER2\n");
    int headerBytes = version2 ? VM_HEADER_BYTES_VER2 : VM_HEADER_BYTES_VER1;
    if (length < headerBytes)
        VM_LoadError(vm, ERRLVL_FATAL, "%s has bad header", path);
    int32_t *fields = &header->vmMagic;
    for (int i = 0; i < headerBytes / 4; i++)
        fields[i] = VM_ReadInt(file + 4 * i);

    if ((version2 && header->jumpTableBytes < 0) || header->bssBytes < 0 ||
        header->dataBytes < 0 || header->litBytes < 0 || header->codeLength < 1 ||
        !VM_HeaderFits(header, length, version2))
        VM_LoadError(vm, ERRLVL_FATAL, "%s has bad header", path);

    // The image is a power of two so one AND confines every data access.
    int dataTotal = header->dataBytes + header->litBytes + header->bssBytes;
    int size = 1;
    while (size < dataTotal)
        size <<= 1;

    int targetCount = version2 ? header->jumpTableBytes / 4 : 0;
    if (allocate) {
        vm->dataImage = (byte *)Hunk_Alloc(size + VM_DATA_TAIL_BYTES, HUNK_PREF_ANY);
        vm->dataAddrMask = size - 1;
        vm->lastDataSize = size;
    } else {
        // A restart refills the image it has; a file that changed its sizes
        // cannot be loaded in place.
        if (size != vm->dataAddrMask + 1 || targetCount != vm->jumpTargetCount ||
            header->instrCount != vm->instrCount) {
            Com_PrintToConsole("%s changed its sizes since it was loaded\n", path);
            vm_loading.buffer = nullptr;
            vm_freeFile(buffer);
            return nullptr;
        }
        memset(vm->dataImage, 0, size + VM_DATA_TAIL_BYTES);
    }
    memcpy(vm->dataImage, file + header->dataStart, header->dataBytes + header->litBytes);

    if (version2) {
        Com_PrintToConsole("Loading %d jump table targets\n", targetCount);
        if (allocate) {
            vm->jumpTargets = (int *)Hunk_Alloc((targetCount ? targetCount : 1) * 4, HUNK_PREF_ANY);
            vm->jumpTargetCount = targetCount;
        }
        const byte *table = file + header->dataStart + header->dataBytes + header->litBytes;
        for (int i = 0; i < targetCount; i++) {
            int target = VM_ReadInt(table + 4 * i);
            if (target < 0 || target >= header->instrCount)
                VM_LoadError(vm, ERRLVL_FATAL, "%s has bad jump table target %d", path, target);
            vm->jumpTargets[i] = target;
        }
    }
    return file;
}

// ---------------------------------------------------------------------------
// Creating
vm_t *VM_Create(const char *name, vmSystemCallHandler_t systemCalls, int mode)
{
    if (!name || !name[0] || !systemCalls)
        Com_RaiseError(ERRLVL_FATAL, "VM_Create: bad parms");

    int remaining = Hunk_FreeBytes();

    for (int i = 0; i < VM_MAX_MODULES; i++) {
        if (vm_table[i].moduleName[0] && !Str_CompareNoCase(vm_table[i].moduleName, name))
            return &vm_table[i];
    }

    vm_t *vm = nullptr;
    for (int i = 0; i < VM_MAX_MODULES; i++) {
        if (!vm_table[i].moduleName[0]) {
            vm = &vm_table[i];
            break;
        }
    }
    if (!vm)
        Com_RaiseError(ERRLVL_FATAL, "VM_Create: no free vm_t");

    memset(vm, 0, sizeof(*vm));
    J_strncpyz(vm->moduleName, name, sizeof(vm->moduleName));
    vm->syscallHandler = systemCalls;
    vm->instance = ++vm_instanceSerial;

    if (mode == VM_MODE_NATIVE) {
        Com_PrintToConsole("Loading dll file %s.\n", vm->moduleName);
        char fileName[64];
        fileName[0] = 0;
        dllVmMain_t entry = nullptr;
        // The system-call entry is variadic; the platform hands it on as an
        // opaque function pointer and the module calls it with cdecl.
        vm->libraryHandle = Sys_LoadModuleDll(vm->moduleName, fileName, &entry,
                                              (sysCallEntry_t)(void *)VM_NativeSystemCall);
        if (vm->libraryHandle) {
            vm->nativeEntry = entry;
            J_strncpyz(vm->libraryPath, fileName, sizeof(vm->libraryPath));
            return vm;
        }
        Com_PrintToConsole("Failed to load dll, looking for jvm.\n");
        mode = VM_MODE_COMPILE;
    }

    // Any error from here on (ours or one raised by the hunk) must not leave
    // a half-built record in the table or the file held.
    vm_loading.vm = vm;
    vm_loading.buffer = nullptr;
    memcpy(vm_loading.outer, com_recoveryPoint, sizeof(jmp_buf));
    vm_loading.active = 1;
    int raised = setjmp(com_recoveryPoint);
    if (raised) {
        VM_AbandonLoad();
        longjmp(com_recoveryPoint, raised);
    }

    vmImageHeader header;
    const byte *file = VM_LoadBytecodeImage(vm, 1, &header);
    if (!file) {
        vm_loading.active = 0;
        memcpy(com_recoveryPoint, vm_loading.outer, sizeof(jmp_buf));
        vm_loading.vm = nullptr;
        return nullptr;
    }

    vm->instrCount = header.instrCount;
    vm->codeLength = header.codeLength;
    vm->instrOffsetsSize = 4 * header.instrCount;
    vm->instrOffsets = (int *)Hunk_Alloc(vm->instrOffsetsSize, HUNK_PREF_ANY);
    vm->codeSize = header.codeLength;
    vm->lastCodeBytes = header.codeLength;

    // The stack bounds are known before the code is prepared: the code
    // generator builds them into its checks.
    vm->programStack = vm->dataAddrMask + 1;
    vm->stackLimit = vm->programStack - VM_STACK_BYTES;
    vm->stackBottom = vm->stackLimit > 0 ? vm->stackLimit : 0;
    vm->stackTop = vm->programStack - VM_ENTRY_FRAME_BYTES;

    const byte *code = file + header.codeStart;
    if (mode >= VM_MODE_COMPILE) {
        vm->isCompiled = 1;
        VM_CompileX86(vm, &header, code);
    } else {
        VM_PrepareInterpreter(vm, &header, code);
    }

    vm_loading.buffer = nullptr;
    vm_freeFile((void *)file);
    VM_ReadSymbolMap(vm);

    vm_loading.active = 0;
    memcpy(com_recoveryPoint, vm_loading.outer, sizeof(jmp_buf));
    vm_loading.vm = nullptr;

    Com_PrintToConsole("%s loaded in %d bytes on the hunk\n", vm->moduleName,
                       remaining - Hunk_FreeBytes());
    return vm;
}

vm_t *VM_Restart(vm_t *vm)
{
    if (!vm || !vm->moduleName[0])
        Com_RaiseError(ERRLVL_FATAL, "VM_Restart with NULL vm");

    if (vm->libraryHandle) {
        char name[64];
        J_strncpyz(name, vm->moduleName, sizeof(name));
        vmSystemCallHandler_t handler = vm->syscallHandler;
        VM_Release(vm);
        return VM_Create(name, handler, VM_MODE_NATIVE);
    }

    Com_PrintToConsole("VM_Restart()\n");
    // Its memory starts over and with it every handle number it held.
    FS_CloseHandlesOwnedBy(vm);
    vm_loading.vm = nullptr;
    vm_loading.buffer = nullptr;
    vmImageHeader header;
    const byte *file = VM_LoadBytecodeImage(vm, 0, &header);
    if (!file) {
        VM_Release(vm);
        Com_RaiseError(ERRLVL_DROP, "VM_Restart failed.\n");
    }
    vm_loading.buffer = nullptr;
    vm_freeFile((void *)file);
    return vm;
}

// ---------------------------------------------------------------------------
// Calls
void VM_SetDebugLevel(int level)
{
    vm_debugLevel = level;
}

// Host state one call may change; put back when an error unwinds through it.
struct vmCallSave_t {
    vm_t *previous;
    int programStack;
    int runningBytecode;
    int callDepth;
    int interpDepth;
    vmX86Run_t x86;
    int instance;
};

// Not released meanwhile (a module created since in the same record, even
// under the same name, is another one).
static int VM_StillLoaded(vm_t *vm, int instance)
{
    return vm && vm->moduleName[0] && vm->instance == instance;
}

static void VM_UnwindCall(vm_t *vm, const vmCallSave_t *save)
{
    vm_callNesting--;
    vm_interpDepth = save->interpDepth;
    vm_x86run = save->x86;
    if (VM_StillLoaded(vm, save->instance)) {
        vm->programStack = save->programStack;
        vm->runningBytecode = save->runningBytecode;
        vm->callDepth = save->callDepth;
    }
    if (save->previous && save->previous->moduleName[0])
        vm_current = save->previous;
    else if (VM_StillLoaded(vm, save->instance))
        vm_current = vm;
    else
        vm_current = nullptr;
    if (vm_callNesting == 0)
        VM_FlushDeferred();
}

int VM_Call(vm_t *vm, int command, int a1, int a2, int a3, int a4, int a5, int a6, int a7,
            int a8, int a9, int a10)
{
    if (!vm)
        Com_RaiseError(ERRLVL_FATAL, "VM_Call with NULL vm");
    if (!vm->moduleName[0])
        Com_RaiseError(ERRLVL_FATAL, "VM_Call on a released vm");

    if (!vm_hostStackFloor)
        VM_ComputeHostStackFloor();
    volatile char probe = 0;
    if (vm_callNesting >= VM_MAX_NESTING ||
        (uintptr_t)&probe < vm_hostStackFloor + VM_CALL_STACK_MARGIN)
        VM_Fault(vm, VMFAULT_NESTING);

    vmCallSave_t save;
    save.previous = vm_current;
    save.programStack = vm->programStack;
    save.runningBytecode = vm->runningBytecode;
    save.callDepth = vm->callDepth;
    save.interpDepth = vm_interpDepth;
    save.x86 = vm_x86run;
    save.instance = vm->instance;

    vm_current = vm;
    vm_lastCalled = vm;
    if (vm_debugLevel)
        Com_PrintToConsole("VM_Call( %d )\n", command);

    // Errors raised inside the module (its system calls, the sandbox) pass
    // through here on their way to the frame loop's recovery point.
    jmp_buf outer;
    memcpy(outer, com_recoveryPoint, sizeof(jmp_buf));
    vm_callNesting++;
    int code = setjmp(com_recoveryPoint);
    if (code) {
        memcpy(com_recoveryPoint, outer, sizeof(jmp_buf));
        VM_UnwindCall(vm, &save);
        if (code == VM_UNWIND_RELEASED)
            return 0;
        longjmp(com_recoveryPoint, code);
    }

    int result;
    if (vm->libraryHandle) {
        result = (int)vm->nativeEntry(command, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10);
    } else {
        int args[10] = {command, a1, a2, a3, a4, a5, a6, a7, a8, a9};
        if (vm->isCompiled)
            result = VM_RunCompiled(vm, args);
        else
            result = VM_RunInterpreted(vm, args);
    }

    memcpy(com_recoveryPoint, outer, sizeof(jmp_buf));
    vm_callNesting--;
    if (save.previous && save.previous->moduleName[0])
        vm_current = save.previous;
    else if (!vm->moduleName[0])
        vm_current = nullptr;
    if (vm_callNesting == 0)
        VM_FlushDeferred();
    return result;
}

void VM_EndReleasedCall(void)
{
    // The innermost recovery point is the released module's VM_Call: its
    // system call has returned, and every call it made had unwound.
    longjmp(com_recoveryPoint, VM_UNWIND_RELEASED);
}

vm_t *VM_ModuleInCall(void)
{
    return vm_callNesting > 0 ? vm_current : nullptr;
}

intptr_t VM_NativeSystemCall(intptr_t number, ...)
{
    vm_t *vm = vm_current;
    if (!vm || !vm->syscallHandler) {
        Com_PrintToConsole("VM_NativeSystemCall: no module is running\n");
        return 0;
    }
    // cdecl puts the variadic arguments right after the number on the
    // stack: the number's own slot starts the argument array.
    return vm->syscallHandler(&number);
}

// ---------------------------------------------------------------------------
// Pointers

// A native module's pointers are the host's own; a bytecode module's are
// offsets into its data image, masked so they cannot leave it.
static void *VM_PointerInto(vm_t *vm, intptr_t value)
{
    if (vm->libraryHandle)
        return (void *)value;
    if (!vm->dataImage)
        return nullptr;
    return vm->dataImage + (value & vm->dataAddrMask);
}

void *VM_TranslatePointer(intptr_t value)
{
    if (!value)
        return nullptr;
    vm_t *vm = vm_current;
    if (!vm)
        return nullptr;
    return VM_PointerInto(vm, value);
}

void *VM_TranslatePointerFor(vm_t *vm, intptr_t value)
{
    if (!value || !vm || !vm_current)
        return nullptr;
    return VM_PointerInto(vm, value);
}

intptr_t VM_BytesAvailableAt(intptr_t value)
{
    return VM_BytesAvailableFor(vm_current, value);
}

intptr_t VM_BytesAvailableFor(vm_t *vm, intptr_t value)
{
    if (!vm)
        return -1;
    if (vm->libraryHandle)
        return INTPTR_MAX;
    if (!vm->dataImage)
        return -1;
    // The image is dataAddrMask + 1 bytes; its zeroed tail is not the
    // module's to hand out.
    uintptr_t size = (uintptr_t)vm->dataAddrMask + 1;
    if ((uintptr_t)value > size)
        return -1;
    return (intptr_t)(size - (uintptr_t)value);
}

// ---------------------------------------------------------------------------
// Symbols
static int VM_ParseHexNumber(const char *text)
{
    uint32_t value = 0;
    for (; *text; text++) {
        int digit = Com_HexDigitValue((unsigned char)*text);
        if (digit >= 0)
            value = value * 16 + digit;
    }
    return (int)value;
}

static void VM_ReadSymbolMap(vm_t *vm)
{
    if (!com_developer || !com_developer->intValue)
        return;

    char base[MAX_JPATH];
    char path[MAX_JPATH];
    Com_RemoveExtension(vm->moduleName, base, sizeof(base));
    Com_sprintf(path, sizeof(path), "vm/%s.map", base);

    void *buffer = nullptr;
    int length = vm_readFile(path, &buffer);
    if (!buffer) {
        Com_PrintToConsole("Couldn't load symbol file: %s\n", path);
        return;
    }
    // The tokenizer wants a terminated text; the file need not be.
    char *text = (char *)Z_Malloc(length + 1);
    memcpy(text, buffer, length);
    text[length] = 0;
    vm_freeFile(buffer);

    const char *p = text;
    vmSymbol_t **link = &vm->symbolList;
    int count = 0;
    char token[MAX_TOKEN_CHARS];
    for (;;) {
        if (!VM_NextMapWord(&p, token, sizeof(token))[0])
            break;
        int type = VM_ParseHexNumber(token);
        if (!VM_NextMapWord(&p, token, sizeof(token))[0]) {
            Com_PrintToConsole("WARNING: incomplete line at end of file\n");
            break;
        }
        int value = VM_ParseHexNumber(token);
        if (!VM_NextMapWord(&p, token, sizeof(token))[0]) {
            Com_PrintToConsole("WARNING: incomplete line at end of file\n");
            break;
        }
        if (type != 0)
            continue;
        int nameLength = (int)strlen(token);
        vmSymbol_t *sym = (vmSymbol_t *)Hunk_Alloc((int)sizeof(vmSymbol_t) + nameLength,
                                                   HUNK_PREF_ANY);
        memcpy(sym->name, token, nameLength + 1);
        sym->instrNum = -1;
        if (value >= 0 && value < vm->instrCount) {
            sym->instrNum = value;
            value = vm->instrOffsets[value];
        }
        sym->value = value;
        *link = sym;
        link = &sym->next;
        count++;
    }
    Z_Free(text);

    vm->symbolCount = count;
    if (count)
        vm->callCounts = (int *)Hunk_Alloc(4 * vm->instrCount, HUNK_PREF_ANY);
    Com_PrintToConsole("%i symbols parsed from %s\n", count, path);
}

const char *VM_LabelForValue(vm_t *vm, int value)
{
    static char text[MAX_STRING_CHARS];
    if (!vm || !vm->symbolList)
        return "NO SYMBOLS";
    // Compiled code addresses do not follow the instruction order (an
    // instruction may start in the exact copy after all the rest), so the
    // whole list is searched.
    int offset = 0;
    const char *name = VM_FindEnclosingSymbol(vm, value, &offset);
    if (!name) {
        Com_sprintf(text, sizeof(text), "%i", value);
        return text;
    }
    if (offset == 0)
        return name;
    Com_sprintf(text, sizeof(text), "%s+%i", name, offset);
    return text;
}

const char *VM_FindEnclosingSymbol(vm_t *vm, int value, int *offset)
{
    vmSymbol_t *best = nullptr;
    if (vm) {
        for (vmSymbol_t *sym = vm->symbolList; sym; sym = sym->next) {
            if (sym->value <= value && (!best || sym->value >= best->value))
                best = sym;
        }
    }
    if (offset)
        *offset = best ? value - best->value : 0;
    return best ? best->name : nullptr;
}

int VM_LookupSymbol(vm_t *vm, const char *name)
{
    if (!vm || !name)
        return 0;
    for (vmSymbol_t *sym = vm->symbolList; sym; sym = sym->next) {
        if (!strcmp(sym->name, name))
            return sym->value;
    }
    return 0;
}

const char *VM_IndentForCallLevel(vm_t *vm)
{
    static const char spaces[] = "                                        ";  // 40
    int depth = vm ? vm->callDepth * 2 : 0;
    if (depth < 0)
        depth = 0;
    if (depth > 40)
        depth = 40;
    return spaces + 40 - depth;
}

// Follows the return positions saved in the program stack of an interpreted
// module stopped in a system call.  Each function's frame size comes from
// the OP_FRAME_ENTER at its symbol.
void VM_PrintCallChain(vm_t *vm)
{
    if (!vm || !vm->dataImage || vm->isCompiled || !vm->codeImage)
        return;
    const int *code = (const int *)vm->codeImage;
    int size = vm->dataAddrMask + 1;
    int ps = vm->programStack + 4;
    for (int frame = 0; frame < 32; frame++) {
        if (ps < 0 || ps > size - 4)
            break;
        int position;
        memcpy(&position, vm->dataImage + ps, 4);
        if (position == -1)
            break;
        Com_PrintToConsole("%s\n", VM_LabelForValue(vm, position));
        vmSymbol_t *function = nullptr;
        for (vmSymbol_t *sym = vm->symbolList; sym; sym = sym->next) {
            if (sym->value <= position && (!function || sym->value >= function->value))
                function = sym;
        }
        if (!function || function->value < 0 || function->value >= vm->codeLength ||
            code[function->value] != OP_FRAME_ENTER)
            break;
        ps += code[function->value + 1];
    }
}

void VM_TraceSystemCall(vm_t *vm, intptr_t *args)
{
    (void)vm;
    if (!args || !FS_IsStarted())
        return;
    // Opened for each line: a handle kept open would not survive a file
    // system restart.
    int file = FS_FOpenFileAppend("syscalls.log");
    if (!file)
        return;
    FS_PrintToFile(file, "%i: %p (%i) = %i %i %i %i\n", vm_traceCount++, (void *)args, (int)args[0],
                   (int)args[1], (int)args[2], (int)args[3], (int)args[4]);
    FS_CloseHandle(file);
}

// ---------------------------------------------------------------------------
// Reports
void VM_PrintProfile_f(void)
{
    vm_t *vm = vm_lastCalled;
    if (!vm || !vm->symbolCount)
        return;

    int count = vm->symbolCount;
    vmSymbol_t **sorted = (vmSymbol_t **)Z_Malloc(count * (int)sizeof(vmSymbol_t *));
    int n = 0;
    for (vmSymbol_t *sym = vm->symbolList; sym && n < count; sym = sym->next) {
        if (vm->callCounts && sym->instrNum >= 0) {
            sym->profileCount += vm->callCounts[sym->instrNum];
            vm->callCounts[sym->instrNum] = 0;
        }
        sorted[n++] = sym;
    }
    // Insertion sort, rising counts; equal counts keep file order.
    for (int i = 1; i < n; i++) {
        vmSymbol_t *sym = sorted[i];
        int j = i - 1;
        while (j >= 0 && sorted[j]->profileCount > sym->profileCount) {
            sorted[j + 1] = sorted[j];
            j--;
        }
        sorted[j + 1] = sym;
    }
    int64_t total = 0;
    for (int i = 0; i < n; i++)
        total += sorted[i]->profileCount;
    for (int i = 0; i < n; i++) {
        vmSymbol_t *sym = sorted[i];
        int percent = total ? (int)((int64_t)sym->profileCount * 100 / total) : 0;
        Com_PrintToConsole("%2i%% %9i %s\n", percent, sym->profileCount, sym->name);
        sym->profileCount = 0;
    }
    Com_PrintToConsole("    %9.0f total\n", (double)total);
    Z_Free(sorted);
}

void VM_PrintInfo_f(void)
{
    Com_PrintToConsole("Registered virtual machines:\n");
    for (int i = 0; i < VM_MAX_MODULES; i++) {
        vm_t *vm = &vm_table[i];
        if (!vm->moduleName[0])
            break;
        Com_PrintToConsole("%s : ", vm->moduleName);
        if (vm->libraryHandle) {
            Com_PrintToConsole("native\n");
            continue;
        }
        if (vm->isCompiled)
            Com_PrintToConsole("compiled on load\n");
        else
            Com_PrintToConsole("interpreted\n");
        Com_PrintToConsole("    code length : %7i\n", vm->codeSize);
        Com_PrintToConsole("    table length: %7i\n", vm->instrOffsetsSize);
        Com_PrintToConsole("    data length : %7i\n", vm->dataAddrMask + 1);
    }
}
