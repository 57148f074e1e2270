// A native module with both entry points.  vmMain(command, a, b, ...) asks
// the engine's system-call entry with the arguments (command, a, b) and
// gives its answer plus 1000, so a test sees the whole round trip.
#include <stdint.h>

typedef intptr_t (*sysCallEntry_t)(intptr_t *args);
static sysCallEntry_t engineCalls;

extern "C" __declspec(dllexport) void dllEntry(sysCallEntry_t calls)
{
    engineCalls = calls;
}

extern "C" __declspec(dllexport) intptr_t vmMain(int command, int arg0, int arg1, int, int, int, int, int,
                                                 int, int, int)
{
    if (!engineCalls)
        return -1;
    intptr_t args[3] = {command, arg0, arg1};
    return engineCalls(args) + 1000;
}
