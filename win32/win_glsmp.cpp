// The render thread and the hand-off between it and the main thread: one
// command list at a time crosses over and the GL context moves with it, so
// that it is current on exactly one thread whenever GL is called.  Three
// manual-reset events and no lock.
#include "win32/win_glw.h"

struct glwRenderThread_t {
    void (*threadFunction)(void);
    HANDLE commandsReadyEvent;      // the front end posted a work pointer
    HANDLE renderCompletedEvent;    // the thread released the context and waits
    HANDLE renderActiveEvent;       // the thread took the context and the pointer
    void *volatile workData;        // the posted list, or null to end
    HANDLE thread;
    int running;                    // started and not yet told to end
    int ending;                     // null posted; the thread is finishing
};
static glwRenderThread_t glw_smp;

// A failed take or release is ignored: the other side's wait is what keeps
// the two threads from using the context at once.
static void GLW_TakeContext(void)
{
    jwglMakeCurrent(glw_state.dc, glw_state.glContext);
}

static void GLW_ReleaseContext(void)
{
    jwglMakeCurrent(glw_state.dc, nullptr);
}

static DWORD WINAPI GLimp_RenderThreadEntry(LPVOID)
{
    glw_smp.threadFunction();
    GLW_ReleaseContext();
    // Tells the main thread's next idle wait that the context is free, so
    // that it can take the context back once the thread has ended.
    SetEvent(glw_smp.renderCompletedEvent);
    return 0;
}

int GLimp_StartRenderThread(void (*function)(void))
{
    glw_smp.commandsReadyEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    glw_smp.renderCompletedEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    glw_smp.renderActiveEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    glw_smp.threadFunction = function;
    glw_smp.workData = nullptr;
    glw_smp.ending = 0;

    DWORD id;
    glw_smp.thread = CreateThread(nullptr, 0, GLimp_RenderThreadEntry, nullptr, 0, &id);
    if (!glw_smp.thread) {
        // Never waited on: close them rather than keep them for nothing.
        CloseHandle(glw_smp.commandsReadyEvent);
        CloseHandle(glw_smp.renderCompletedEvent);
        CloseHandle(glw_smp.renderActiveEvent);
        glw_smp = glwRenderThread_t{};
        return 0;
    }
    glw_smp.running = 1;
    return 1;
}

void *GLimp_AwaitRenderWork(void)
{
    GLW_ReleaseContext();
    // renderActiveEvent is reset by the poster, not here: reset here, a short
    // list could be finished and the event reset again before the poster's
    // wait saw it set, and both threads would wait for ever.
    SetEvent(glw_smp.renderCompletedEvent);

    WaitForSingleObject(glw_smp.commandsReadyEvent, INFINITE);

    GLW_TakeContext();
    ResetEvent(glw_smp.renderCompletedEvent);
    ResetEvent(glw_smp.commandsReadyEvent);
    void *work = glw_smp.workData;
    SetEvent(glw_smp.renderActiveEvent);
    return work;
}

// Once the thread has ended, its handle and events are closed, so that a
// renderer restart that starts a new thread leaks nothing.
static void GLW_ForgetEndedThread(void)
{
    WaitForSingleObject(glw_smp.thread, INFINITE);
    CloseHandle(glw_smp.thread);
    CloseHandle(glw_smp.commandsReadyEvent);
    CloseHandle(glw_smp.renderCompletedEvent);
    CloseHandle(glw_smp.renderActiveEvent);
    glw_smp = glwRenderThread_t{};
}

void GLimp_AwaitRenderIdle(void)
{
    if (!glw_smp.thread)
        return;     // no thread runs: the context stays where it is
    WaitForSingleObject(glw_smp.renderCompletedEvent, INFINITE);
    GLW_TakeContext();
    if (glw_smp.ending)
        GLW_ForgetEndedThread();
}

void GLimp_PostRenderWork(void *work)
{
    glw_smp.workData = work;
    if (!work) {
        glw_smp.ending = 1;
        glw_smp.running = 0;
    }
    GLW_ReleaseContext();
    // Reset before the thread can wake, so the wait below returns only once
    // the thread has really taken this pointer.
    ResetEvent(glw_smp.renderActiveEvent);
    SetEvent(glw_smp.commandsReadyEvent);
    WaitForSingleObject(glw_smp.renderActiveEvent, INFINITE);
}

void GLimp_ReclaimContextForMainThread(void)
{
    if (glw_smp.running || glw_smp.ending)
        GLimp_AwaitRenderIdle();
}
