// A stand-in for a native game module.  probe_call_through enters the
// engine's callback from under a few frames of its own: ordinary ones with
// live locals, and one that registers a structured-exception handler on the
// thread's handler chain the way compiled modules do.  When the callback
// never returns (the engine unwound to its recovery point), the unwinder must
// have called that handler with the unwinding flag and taken the record off
// the chain.
#include <windows.h>

typedef int (*probeCallback_t)(int value);

struct sehRecord {
    sehRecord *next;
    void *handler;
};

static volatile int unwindCalls;
static volatile int framesEntered;
static volatile int framesLeft;

extern "C" EXCEPTION_DISPOSITION __cdecl probe_handler(EXCEPTION_RECORD *record, void *frame, CONTEXT *, void *)
{
    (void)frame;
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        unwindCalls++;
    return ExceptionContinueSearch;
}

static sehRecord *Probe_ChainHead(void)
{
    sehRecord *head;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
    return head;
}

static void Probe_SetChainHead(sehRecord *head)
{
    __asm__ __volatile__("movl %0, %%fs:0" : : "r"(head) : "memory");
}

// Recursion keeps several real frames (with locals the unwinding skips)
// between the engine's recovery point and its callback.
static int __attribute__((noinline)) Probe_Nest(probeCallback_t callback, int value, int depth)
{
    volatile int local[8];
    for (int i = 0; i < 8; i++)
        local[i] = value + i + depth;
    framesEntered++;
    int result;
    if (depth > 0)
        result = Probe_Nest(callback, value, depth - 1);
    else
        result = callback(value);
    framesLeft++;
    return result + local[0] - value - depth;
}

extern "C" __declspec(dllexport) int probe_call_through(probeCallback_t callback, int value)
{
    // The record must live in this frame, below the caller's stack pointer,
    // as the registration of a compiled function does.
    sehRecord record;
    record.next = Probe_ChainHead();
    record.handler = (void *)probe_handler;
    Probe_SetChainHead(&record);
    int result = Probe_Nest(callback, value, 4);
    Probe_SetChainHead(record.next);
    return result;
}

extern "C" __declspec(dllexport) int probe_unwind_calls(void)
{
    return unwindCalls;
}

extern "C" __declspec(dllexport) int probe_frames_entered(void)
{
    return framesEntered;
}

extern "C" __declspec(dllexport) int probe_frames_left(void)
{
    return framesLeft;
}

extern "C" __declspec(dllexport) void *probe_chain_head(void)
{
    return Probe_ChainHead();
}
