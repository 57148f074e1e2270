// The render-thread hand-off on the real GL context: lists cross one at a
// time, the context is current on exactly the thread that works, and the
// main thread gets it back after the thread ends.
#include <gtest/gtest.h>

#include <atomic>

#include "win32/gl_test_util.h"

namespace {

struct Work {
    int number;
    int sawContext;         // the context was current on the render thread
    int done;
};

std::atomic<int> executed;
std::atomic<int> lastNumber;

void BackEndLoop(void)
{
    for (;;) {
        Work *work = (Work *)GLimp_AwaitRenderWork();
        if (!work)
            return;
        work->sawContext = jwglGetCurrentContext() == glw_state.glContext;
        jglClearColor(work->number / 4.0f, 0, 0, 1);
        jglClear(GL_COLOR_BUFFER_BIT);
        jglFinish();
        Sleep(20);          // a slow list: the next post must wait for it
        lastNumber = work->number;
        work->done = 1;
        executed++;
    }
}

class GLRenderThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        gltest::Setup();
        GLimp_Init();
    }
    void TearDown() override { GLimp_Terminate(); }
};

TEST_F(GLRenderThread, ListsCrossOneAtATimeWithTheContext)
{
    ASSERT_EQ(GLimp_StartRenderThread(BackEndLoop), 1);
    Work lists[3] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    for (Work &work : lists) {
        // Idle first: the previous list has been executed and the context
        // is back on the main thread.
        GLimp_AwaitRenderIdle();
        EXPECT_EQ(executed.load(), work.number - 1);
        EXPECT_EQ(jwglGetCurrentContext(), glw_state.glContext);
        GLimp_PostRenderWork(&work);
        // The thread has taken the list and the context.
        EXPECT_EQ(jwglGetCurrentContext(), nullptr);
    }
    GLimp_AwaitRenderIdle();
    for (const Work &work : lists) {
        EXPECT_EQ(work.done, 1);
        EXPECT_EQ(work.sawContext, 1) << "list " << work.number;
    }
    EXPECT_EQ(lastNumber.load(), 3);

    // Null ends the thread; the post returns once it was taken, and the
    // idle wait afterwards hands the context back to the main thread.
    GLimp_PostRenderWork(nullptr);
    GLimp_AwaitRenderIdle();
    EXPECT_EQ(executed.load(), 3);
    EXPECT_EQ(jwglGetCurrentContext(), glw_state.glContext);
    jglClearColor(0, 1, 0, 1);
    jglClear(GL_COLOR_BUFFER_BIT);
    byte pixel[4] = {};
    jglReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[1], 255);
    // Waiting again without a thread returns at once; a new thread can start.
    GLimp_AwaitRenderIdle();
    ASSERT_EQ(GLimp_StartRenderThread(BackEndLoop), 1);
    GLimp_AwaitRenderIdle();
    GLimp_PostRenderWork(nullptr);
    GLimp_AwaitRenderIdle();
    EXPECT_EQ(jwglGetCurrentContext(), glw_state.glContext);
}

TEST_F(GLRenderThread, FrameEndRunsOnTheRenderThread)
{
    static Work frame = {1, 0, 0};
    ASSERT_EQ(GLimp_StartRenderThread([] {
        while (Work *work = (Work *)GLimp_AwaitRenderWork()) {
            work->sawContext = jwglGetCurrentContext() == glw_state.glContext;
            GLimp_EndFrame();
            work->done = 1;
        }
    }), 1);
    GLimp_AwaitRenderIdle();
    GLimp_PostRenderWork(&frame);
    GLimp_AwaitRenderIdle();
    EXPECT_EQ(frame.done, 1);
    EXPECT_EQ(frame.sawContext, 1);
    GLimp_PostRenderWork(nullptr);
    GLimp_AwaitRenderIdle();
}

// A window message that may draw on the game window waits until the render
// thread is out of the driver: drawing there while the thread swaps through
// the same display connection can deadlock both.  Keys and the mouse go on
// at once.
TEST_F(GLRenderThread, DrawingWindowMessagesWaitForTheIdleThread)
{
    static HANDLE release;
    static std::atomic<int> done;
    release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_EQ(GLimp_StartRenderThread([] {
        while (Work *work = (Work *)GLimp_AwaitRenderWork()) {
            // A list long enough that a message not waiting for it is
            // handled well before its end; or, for the input case, one that
            // lasts until the test lets it go (bounded, should it never).
            if (work->number)
                Sleep(300);
            else
                WaitForSingleObject(release, 10000);
            done = work->number ? work->number : -1;
        }
    }), 1);
    const struct {
        UINT message;
        WPARAM wParam;
        const char *name;
    } drawing[] = {
        {WM_NCPAINT, 1, "WM_NCPAINT"},
        {WM_NCACTIVATE, TRUE, "WM_NCACTIVATE"},
        {WM_PAINT, 0, "WM_PAINT"},
        {WM_ERASEBKGND, 0, "WM_ERASEBKGND"},
    };
    int number = 0;
    for (const auto &m : drawing) {
        Work work = {++number, 0, 0};
        GLimp_AwaitRenderIdle();
        done = 0;
        GLimp_PostRenderWork(&work);
        SendMessageA(winState.window, m.message, m.wParam, 0);
        EXPECT_EQ(done.load(), number) << m.name << " was handled while the list ran";
        EXPECT_EQ(jwglGetCurrentContext(), glw_state.glContext) << m.name;
    }

    Work input = {0, 0, 0};
    GLimp_AwaitRenderIdle();
    done = 0;
    GLimp_PostRenderWork(&input);
    SendMessageA(winState.window, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    SendMessageA(winState.window, WM_KEYDOWN, 'A', 30 << 16);
    EXPECT_EQ(done.load(), 0) << "input waited for the list";
    SetEvent(release);
    GLimp_AwaitRenderIdle();
    EXPECT_EQ(done.load(), -1);
    GLimp_PostRenderWork(nullptr);
    GLimp_AwaitRenderIdle();
    CloseHandle(release);
}

}  // namespace
