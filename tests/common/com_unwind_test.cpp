// A drop error raised inside a callback made from a native module's frames
// (tests/nativedll) unwinds through them to the recovery point, and the
// engine keeps working afterwards.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "support/test_support.h"

namespace {

typedef int (*probeCallback_t)(int value);
typedef int (*probeCallThrough_t)(probeCallback_t callback, int value);
typedef int (*probeCounter_t)(void);
typedef void *(*probeChainHead_t)(void);

struct Probe {
    HMODULE dll;
    probeCallThrough_t callThrough;
    probeCounter_t unwindCalls, framesEntered, framesLeft;
    probeChainHead_t chainHead;
};

Probe LoadProbe(void)
{
    Probe p = {};
    std::string path = std::string(JEXAL_BINARY_DIR) + "/tests/nativedll/unwindprobe.dll";
    p.dll = LoadLibraryA(path.c_str());
    if (!p.dll)
        return p;
    p.callThrough = (probeCallThrough_t)GetProcAddress(p.dll, "probe_call_through");
    p.unwindCalls = (probeCounter_t)GetProcAddress(p.dll, "probe_unwind_calls");
    p.framesEntered = (probeCounter_t)GetProcAddress(p.dll, "probe_frames_entered");
    p.framesLeft = (probeCounter_t)GetProcAddress(p.dll, "probe_frames_left");
    p.chainHead = (probeChainHead_t)GetProcAddress(p.dll, "probe_chain_head");
    return p;
}

// What a system call of the module does when the module passes bad data.
int RaiseFromEngine(int value)
{
    Com_RaiseError(ERRLVL_DROP, "bad module argument %d", value);
}

int ReturnFromEngine(int value)
{
    return value * 2;
}

void *ChainHeadHere(void)
{
    void *head;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
    return head;
}

}  // namespace

TEST(ComUnwind, DropErrorInModuleCallbackLandsAtTheRecoveryPoint)
{
    TestEngine_Init();
    Probe probe = LoadProbe();
    ASSERT_NE(probe.dll, nullptr) << "unwindprobe.dll not built";
    ASSERT_TRUE(probe.callThrough && probe.unwindCalls && probe.framesEntered && probe.framesLeft);

    void *headBefore = ChainHeadHere();
    Test_StartPrintCapture();
    static volatile int landed;
    landed = 0;
    if (setjmp(com_recoveryPoint)) {
        landed = 1;
    } else {
        probe.callThrough(RaiseFromEngine, 41);
        ADD_FAILURE() << "the error returned into the module";
    }
    std::string out = Test_StopPrintCapture();

    EXPECT_EQ(landed, 1);
    EXPECT_EQ(com_lastErrorLevel, ERRLVL_DROP);
    EXPECT_STREQ(errorMessage, "bad module argument 41");
    EXPECT_NE(out.find("ERROR: bad module argument 41"), std::string::npos);
    EXPECT_EQ(errorInProgress, 0);
    // Five module frames were entered and none was left normally.
    EXPECT_EQ(probe.framesEntered(), 5);
    EXPECT_EQ(probe.framesLeft(), 0);
    // The module's handler saw the unwind, and its record is off the chain.
    EXPECT_EQ(probe.unwindCalls(), 1);
    EXPECT_EQ(ChainHeadHere(), headBefore);
    EXPECT_EQ(probe.chainHead(), headBefore);
}

TEST(ComUnwind, EngineKeepsWorkingAfterRepeatedUnwinds)
{
    TestEngine_Init();
    Probe probe = LoadProbe();
    ASSERT_NE(probe.dll, nullptr);
    void *headBefore = ChainHeadHere();
    Test_StartPrintCapture();
    for (int round = 0; round < 20; round++) {
        static volatile int landed;
        landed = 0;
        if (setjmp(com_recoveryPoint))
            landed = 1;
        else
            probe.callThrough(RaiseFromEngine, round);
        ASSERT_EQ(landed, 1) << round;
        Com_ResetErrorState();   // these come faster than the burst rule allows
        ASSERT_EQ(ChainHeadHere(), headBefore) << round;
    }
    Test_StopPrintCapture();
    EXPECT_EQ(probe.unwindCalls(), 20);

    // A normal call still goes in and out.
    int framesLeftBefore = probe.framesLeft();
    EXPECT_EQ(probe.callThrough(ReturnFromEngine, 21), 42);
    EXPECT_EQ(probe.framesLeft() - framesLeftBefore, 5);
    EXPECT_EQ(ChainHeadHere(), headBefore);

    // Memory, commands and printing are intact.
    Z_CheckHeap();
    void *block = Z_Malloc(1000);
    Z_Free(block);
    Test_StartPrintCapture();
    Cmd_RunCommandLine("echo still alive");
    EXPECT_EQ(Test_StopPrintCapture(), "still alive \n");
}
