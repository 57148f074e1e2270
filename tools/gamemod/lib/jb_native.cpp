// The native form of a sample module: the library's two exports around the
// module's shared sources.  dllEntry receives the engine's system-call
// entry; vmMain hands the entry calls to the module's entry function, named
// by JB_MODULE_ENTRY at compile time (the same function the bytecode form
// starts at).
#include "jb_lib.h"

#ifndef JB_MODULE_ENTRY
#error "JB_MODULE_ENTRY names the module's entry function"
#endif

intptr_t JB_MODULE_ENTRY(int command, int arg0, int arg1, int arg2);

#include <string.h>

intptr_t (*jb_syscall)(intptr_t number, ...);

int jb_fbits(float f)
{
    int bits;
    memcpy(&bits, &f, sizeof(bits));
    return bits;
}

float jb_bitsf(int bits)
{
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

extern "C" __declspec(dllexport) void dllEntry(intptr_t (*systemCalls)(intptr_t number, ...))
{
    jb_syscall = systemCalls;
}

extern "C" __declspec(dllexport) intptr_t vmMain(int command, int arg0, int arg1, int arg2, int arg3,
                                                 int arg4, int arg5, int arg6, int arg7, int arg8,
                                                 int arg9)
{
    (void)arg3; (void)arg4; (void)arg5; (void)arg6; (void)arg7; (void)arg8; (void)arg9;
    return JB_MODULE_ENTRY(command, arg0, arg1, arg2);
}
