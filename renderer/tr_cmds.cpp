// The render command queue: commands packed into the current frame
// buffer's list, the frame bracket, the 2D entries that only queue, the
// hand-off of a finished list to the back end (inline or on the render
// thread), and the r_speeds report.
//
// BACK-END REPORTS
//   The render thread executes one list at a time and owns the GL context
//   while it does.  What it prints and the error it raises cannot cross to
//   the main thread by themselves: prints are kept in a buffer, and an error
//   is recorded and unwinds only the back end's own loop.  The main thread
//   prints the kept text and raises the recorded error after its next
//   hand-off (R_DeliverBackEndReports), where unwinding is safe.  A list
//   executed on the main thread (no render thread) is treated the same way,
//   so an error abandons the list and the frame in both modes alike.
#include "renderer/tr_local.h"

#include <setjmp.h>
#include <stdarg.h>
#include <string.h>

static void R_InstallThreadImports(void);
static void R_RestoreThreadImports(void);
static void R_EmptyCurrentFrame(void);
static void RB_ExecuteInline(const void *list);
static void *R_ReserveCommand(int bytes, int reserve);

namespace {

// Kept for the main thread while the render thread runs.
struct BackEndReports {
    char text[16384];
    int length;
    int truncated;
    int errorRecorded;
    int errorLevel;
    char errorMessage[4096];
    jmp_buf recovery;
    // The import services the trampolines forward to.
    void (*print)(int level, const char *fmt, ...);
    void (*error)(int level, const char *fmt, ...) __attribute__((noreturn));
};

BackEndReports reports;
// The render thread's id while it runs (0 when none): the trampolines ask
// which thread they are on.  Thread-local storage is not used for this:
// the compiler's emulated kind keeps the thread from ending cleanly under
// the threads the platform creates.
volatile DWORD renderThreadId;

int OnRenderThread(void)
{
    return renderThreadId != 0 && GetCurrentThreadId() == renderThreadId;
}

// Set while the main thread executes a list itself (no render thread).
int inlineBackEnd;

// The back end's errors unwind only the list they were raised in, on
// either thread, and reach the main thread after it.
int InBackEnd(void)
{
    return OnRenderThread() || inlineBackEnd;
}

// A command list always leaves room for its end marker, and every command
// but the swap also for one swap, so that RE_FinishFrame can end any frame.
constexpr int END_MARKER_BYTES = 4;
constexpr int SWAP_RESERVE_BYTES = END_MARKER_BYTES + (int)sizeof(SwapBuffersCommand);

// Hands text to the real print in pieces the client's 4096-byte print
// buffer can hold.
void ForwardPrint(int level, const char *text)
{
    char piece[1024];
    for (size_t length = strlen(text); length > 0;) {
        const size_t n = length < sizeof(piece) - 1 ? length : sizeof(piece) - 1;
        memcpy(piece, text, n);
        piece[n] = 0;
        if (reports.print)
            reports.print(level, "%s", piece);
        else
            ri.Print(level, "%s", piece);
        text += n;
        length -= n;
    }
}

void KeepReport(int level, const char *text)
{
    // One level byte, then the text with its terminator.
    const int length = (int)strlen(text);
    if (reports.length + length + 2 > (int)sizeof(reports.text)) {
        reports.truncated = 1;
        return;
    }
    reports.text[reports.length++] = (char)level;
    memcpy(reports.text + reports.length, text, (size_t)length + 1);
    reports.length += length + 1;
}

void ThreadAwarePrint(int level, const char *fmt, ...)
{
    char text[16384];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    if (OnRenderThread())
        KeepReport(level, text);
    else
        ForwardPrint(level, text);
}

__attribute__((noreturn)) void ThreadAwareError(int level, const char *fmt, ...)
{
    char text[4096];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    if (!InBackEnd())
        reports.error(level, "%s", text);
    // The first error of a list wins; the list is abandoned at once.
    if (!reports.errorRecorded) {
        reports.errorRecorded = 1;
        reports.errorLevel = level;
        J_strncpyz(reports.errorMessage, text, sizeof(reports.errorMessage));
    }
    longjmp(reports.recovery, 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Queuing

static void *R_ReserveCommand(int bytes, int reserve)
{
    if (!frontEnd.frame)
        return nullptr;
    RenderCommandList *list = &frontEnd.frame->commands;
    if (bytes > MAX_RENDER_COMMANDS - END_MARKER_BYTES)
        ri.Error(ERRLVL_FATAL, "R_GetCommandBuffer: bad size %i", bytes);
    if (list->used + bytes + reserve > MAX_RENDER_COMMANDS)
        return nullptr;
    void *at = list->cmds + list->used;
    list->used += bytes;
    return at;
}

void *R_GetCommandBuffer(int bytes)
{
    return R_ReserveCommand(bytes, SWAP_RESERVE_BYTES);
}

RenderCommandList *R_CurrentCommandList(void)
{
    return frontEnd.frame ? &frontEnd.frame->commands : nullptr;
}

int R_RenderCommandSize(const void *cmd)
{
    int id;
    memcpy(&id, cmd, sizeof(id));
    switch (id) {
    case RCMD_END: return END_MARKER_BYTES;
    case RCMD_SET_COLOR: return (int)sizeof(SetColorCommand);
    case RCMD_STRETCH_PIC: return (int)sizeof(StretchPicCommand);
    case RCMD_DRAW_SURFACES: return (int)sizeof(DrawSurfsCommand);
    case RCMD_DRAW_BUFFER: return (int)sizeof(DrawBufferCommand);
    case RCMD_SWAP_BUFFERS: return (int)sizeof(SwapBuffersCommand);
    case RCMD_SCREENSHOT: return (int)sizeof(ScreenshotCommand);
    case RCMD_VIDEO_FRAME: return (int)sizeof(VideoFrameCommand);
    default: return 0;
    }
}

void R_QueueDrawSurfacesCommand(DrawSurface *drawSurfs, int numDrawSurfs, Interaction *interactions,
                                int numInteractions)
{
    DrawSurfsCommand *cmd = (DrawSurfsCommand *)R_GetCommandBuffer((int)sizeof(DrawSurfsCommand));
    if (!cmd)
        return;
    cmd->commandId = RCMD_DRAW_SURFACES;
    cmd->scene = frontEnd.scene;
    cmd->view = frontEnd.view;
    cmd->drawSurfs = drawSurfs;
    cmd->numDrawSurfs = numDrawSurfs;
    cmd->interactions = interactions;
    cmd->numInteractions = numInteractions;
}

void RE_SetDrawColor(const float *rgba)
{
    if (!tr.registered)
        return;
    SetColorCommand *cmd = (SetColorCommand *)R_GetCommandBuffer((int)sizeof(SetColorCommand));
    if (!cmd)
        return;
    cmd->commandId = RCMD_SET_COLOR;
    for (int i = 0; i < 4; i++)
        cmd->color[i] = rgba ? rgba[i] : 1.0f;
}

void RE_DrawStretchedPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                         int shader)
{
    if (!tr.registered)
        return;
    StretchPicCommand *cmd = (StretchPicCommand *)R_GetCommandBuffer((int)sizeof(StretchPicCommand));
    if (!cmd)
        return;
    cmd->commandId = RCMD_STRETCH_PIC;
    cmd->shader = R_GetShaderByHandle(shader);
    cmd->x = x;
    cmd->y = y;
    cmd->w = w;
    cmd->h = h;
    cmd->s1 = s1;
    cmd->t1 = t1;
    cmd->s2 = s2;
    cmd->t2 = t2;
}

void RE_CaptureVideoFrame(int width, int height, byte *captureBuffer, byte *encodeBuffer, int motionJpeg)
{
    if (!tr.registered)
        return;
    VideoFrameCommand *cmd = (VideoFrameCommand *)R_GetCommandBuffer((int)sizeof(VideoFrameCommand));
    if (!cmd)
        return;
    cmd->commandId = RCMD_VIDEO_FRAME;
    cmd->width = width;
    cmd->height = height;
    cmd->captureBuffer = captureBuffer;
    cmd->encodeBuffer = encodeBuffer;
    cmd->motionJpeg = motionJpeg;
}

// ---------------------------------------------------------------------------
// Frame bracket

static void R_SetUpOverdrawMeasurement(void)
{
    if (r_measureOverdraw->intValue) {
        if (glConfig.stencilBits < 4) {
            ri.Print(PRINT_PLAIN, "Warning: not enough stencil bits to measure overdraw: %d\n",
                     glConfig.stencilBits);
            ri.Cvar_Set("r_measureOverdraw", "0");
        } else if (cg_shadows->intValue == 3) {
            ri.Print(PRINT_PLAIN, "Warning: stencil shadows and overdraw measurement are mutually exclusive\n");
            ri.Cvar_Set("r_measureOverdraw", "0");
        } else {
            R_WaitForRenderThread();
            jglEnable(GL_STENCIL_TEST);
            jglStencilMask(~0U);
            jglClearStencil(0);
            jglStencilFunc(GL_ALWAYS, 0, ~0U);
            jglStencilOp(GL_KEEP, GL_INCR, GL_INCR);
        }
    } else if (r_measureOverdraw->changed) {
        R_WaitForRenderThread();
        jglDisable(GL_STENCIL_TEST);
    }
    r_measureOverdraw->changed = 0;
}

void RE_BeginFrame(int stereoFrame)
{
    if (!tr.registered)
        return;
    tr.frameCount++;
    frontEnd.frameSceneNum = 0;
    glState.finishCalled = 0;

    R_SetUpOverdrawMeasurement();

    if (r_textureMode->changed) {
        R_WaitForRenderThread();
        R_ApplyTextureMode(r_textureMode->value);
        r_textureMode->changed = 0;
    }
    if (r_gamma->changed) {
        r_gamma->changed = 0;
        R_WaitForRenderThread();
        R_UpdateGammaTables();
    }
    if (!r_ignoreGLErrors->intValue) {
        R_WaitForRenderThread();
        const int error = (int)jglGetError();
        if (error != GL_NO_ERROR)
            ri.Error(ERRLVL_FATAL, "RE_BeginFrame() - glGetError() failed (0x%x)!\n", error);
    }

    int buffer;
    if (glConfig.stereo) {
        if (stereoFrame == 1)
            buffer = GL_BACK_LEFT;
        else if (stereoFrame == 2)
            buffer = GL_BACK_RIGHT;
        else
            ri.Error(ERRLVL_FATAL, "RE_BeginFrame: Stereo is enabled, but stereoFrame was %i", stereoFrame);
    } else {
        if (stereoFrame != 0)
            ri.Error(ERRLVL_FATAL, "RE_BeginFrame: Stereo is disabled, but stereoFrame was %i", stereoFrame);
        buffer = !Str_CompareNoCase(r_drawBuffer->value, "GL_FRONT") ? GL_FRONT : GL_BACK;
    }
    DrawBufferCommand *cmd = (DrawBufferCommand *)R_GetCommandBuffer((int)sizeof(DrawBufferCommand));
    if (!cmd)
        return;
    cmd->commandId = RCMD_DRAW_BUFFER;
    cmd->buffer = buffer;
}

void RE_FinishFrame(int *frontEndMsec, int *backEndMsec)
{
    if (!tr.registered)
        return;
    // The swap may use the room every other command leaves free, so it
    // always fits.
    SwapBuffersCommand *cmd =
        (SwapBuffersCommand *)R_ReserveCommand((int)sizeof(SwapBuffersCommand), END_MARKER_BYTES);
    if (cmd)
        cmd->commandId = RCMD_SWAP_BUFFERS;

    R_SubmitRenderCommands(1);
    R_SwitchFrameBuffers();

    if (frontEndMsec)
        *frontEndMsec = frontEnd.frontEndMsec;
    frontEnd.frontEndMsec = 0;
    if (backEndMsec)
        *backEndMsec = frontEnd.backEndMsec;
    frontEnd.backEndMsec = 0;
}

// ---------------------------------------------------------------------------
// Hand-off

void R_SubmitRenderCommands(int printCounters)
{
    RenderCommandList *list = R_CurrentCommandList();
    if (!list)
        return;
    const int end = RCMD_END;
    memcpy(list->cmds + list->used, &end, sizeof(end));
    list->used = 0;
    const int listNumber = ++frontEnd.listCounter;

    if (glConfig.renderThreadActive) {
        GLimp_AwaitRenderIdle();
        // The previous list is finished: its time can be read safely now.
        frontEnd.backEndMsec = backEnd.counters.backEndMsec;
        R_DeliverBackEndReports(listNumber - 1);
    }
    if (printCounters)
        R_PrintFrameCounters();
    if (r_skipBackEnd->intValue) {
        R_DeliverBackEndReports(listNumber);    // discarded: its shots are not written
        return;
    }
    if (glConfig.renderThreadActive) {
        GLimp_PostRenderWork(list->cmds);
    } else {
        RB_ExecuteInline(list->cmds);
        frontEnd.backEndMsec = backEnd.counters.backEndMsec;
        R_DeliverBackEndReports(listNumber);
    }
}

void R_WaitForRenderThread(void)
{
    if (!tr.registered)
        return;
    R_SubmitRenderCommands(0);
    if (glConfig.renderThreadActive) {
        GLimp_AwaitRenderIdle();
        R_DeliverBackEndReports(frontEnd.listCounter);
    }
}

// After a recorded back-end error the frame being built is abandoned, as a
// drop raised inline would leave it.
static void R_EmptyCurrentFrame(void)
{
    RenderCommandList *list = R_CurrentCommandList();
    if (list)
        list->used = 0;
    frontEnd.numEntities = frontEnd.firstSceneEntity = 0;
    frontEnd.numLights = frontEnd.firstSceneLight = 0;
    frontEnd.numPolys = frontEnd.firstScenePoly = 0;
    frontEnd.numPolyVerts = 0;
    frontEnd.firstSceneDrawSurf = frontEnd.firstSceneInteraction = 0;
}

void R_DeliverBackEndReports(int finishedList)
{
    for (int at = 0; at < reports.length;) {
        const int level = (unsigned char)reports.text[at];
        const char *text = reports.text + at + 1;
        ForwardPrint(level, text);
        at += (int)strlen(text) + 2;
    }
    reports.length = 0;
    if (reports.truncated) {
        reports.truncated = 0;
        ForwardPrint(PRINT_WARNING, "WARNING: back-end prints dropped\n");
    }
    R_CompletePendingShots(finishedList);
    if (reports.errorRecorded) {
        reports.errorRecorded = 0;
        R_EmptyCurrentFrame();
        if (reports.error)
            reports.error(reports.errorLevel, "%s", reports.errorMessage);
        ri.Error(reports.errorLevel, "%s", reports.errorMessage);
    }
}

static void R_InstallThreadImports(void)
{
    if ((void *)ri.Print == (void *)ThreadAwarePrint)
        return;     // already in place: the saved services stay
    memset(&reports, 0, sizeof(reports));
    reports.print = ri.Print;
    reports.error = ri.Error;
    ri.Print = ThreadAwarePrint;
    ri.Error = ThreadAwareError;
}

static void R_RestoreThreadImports(void)
{
    // A new import table handed in meanwhile stays as it is.
    if (reports.print && (void *)ri.Print == (void *)ThreadAwarePrint)
        ri.Print = reports.print;
    if (reports.error && (void *)ri.Error == (void *)ThreadAwareError)
        ri.Error = reports.error;
    reports.print = nullptr;
    reports.error = nullptr;
}

void R_StartRenderThreadIfEnabled(void)
{
    glConfig.renderThreadActive = 0;
    // In place before any list runs, with or without the thread.
    R_InstallThreadImports();
    if (!r_smp->intValue)
        return;
    ri.Print(PRINT_PLAIN, "Trying SMP acceleration...\n");
    if (GLimp_StartRenderThread(RB_BackEndThreadLoop)) {
        ri.Print(PRINT_PLAIN, "...succeeded.\n");
        glConfig.renderThreadActive = 1;
    } else {
        ri.Print(PRINT_PLAIN, "...failed.\n");
    }
}

void R_StopRenderThread(void)
{
    if (glConfig.renderThreadActive) {
        GLimp_PostRenderWork(nullptr);
        // The thread has ended; this hands the context back to the main thread.
        GLimp_AwaitRenderIdle();
        glConfig.renderThreadActive = 0;
    }
    R_RestoreThreadImports();
    R_DeliverBackEndReports(frontEnd.listCounter);
}

static void RB_ExecuteInline(const void *list)
{
    inlineBackEnd = 1;
    if (setjmp(reports.recovery) == 0) {
        RB_ExecuteRenderCommands(list);
    } else {
        tess.numIndexes = 0;
        tess.numVertexes = 0;
    }
    inlineBackEnd = 0;
}

void RB_BackEndThreadLoop(void)
{
    renderThreadId = GetCurrentThreadId();
    for (;;) {
        void *list = GLimp_AwaitRenderWork();
        if (!list)
            break;
        if (setjmp(reports.recovery) == 0) {
            RB_ExecuteRenderCommands(list);
        } else {
            // The rest of the list is dropped; the buffer starts empty next time.
            tess.numIndexes = 0;
            tess.numVertexes = 0;
        }
    }
    renderThreadId = 0;
}

// ---------------------------------------------------------------------------
// r_speeds

void R_PrintFrameCounters(void)
{
    const FrontEndCounters &f = frontEnd.counters;
    const BackEndCounters &b = backEnd.counters;
    switch (r_speeds->intValue) {
    case 1: {
        const float pixels = (float)glConfig.videoWidth * (float)glConfig.videoHeight;
        ri.Print(PRINT_PLAIN, "%i/%i shaders/surfs %i leafs %i verts %i/%i tris %.2f mtex %.2f dc\n",
                 b.shaderCount, b.surfaceCount, f.leafs, b.vertexCount, b.indexCount / 3,
                 b.totalIndexCount / 3, R_CountUsedImageTexels() / 1000000.0f,
                 pixels > 0 ? b.overdraw / pixels : 0.0f);
        break;
    }
    case 2:
        ri.Print(PRINT_PLAIN, "(patch) %i sin %i sclip  %i sout %i bin %i bclip %i bout\n", f.patchSphereIn,
                 f.patchSphereClip, f.patchSphereOut, f.patchBoxIn, f.patchBoxClip, f.patchBoxOut);
        ri.Print(PRINT_PLAIN, "(md3) %i sin %i sclip  %i sout %i bin %i bclip %i bout\n", f.md3SphereIn,
                 f.md3SphereClip, f.md3SphereOut, f.md3BoxIn, f.md3BoxClip, f.md3BoxOut);
        ri.Print(PRINT_PLAIN, "(md4) %i sin %i sclip  %i sout %i bin %i bclip %i bout\n", f.md4SphereIn,
                 f.md4SphereClip, f.md4SphereOut, f.md4BoxIn, f.md4BoxClip, f.md4BoxOut);
        ri.Print(PRINT_PLAIN, "(md5) %i bin %i bclip %i bout\n", f.md5BoxIn, f.md5BoxClip, f.md5BoxOut);
        break;
    case 3:
        ri.Print(PRINT_PLAIN, "viewcluster: %i\n", tr.viewCluster);
        break;
    case 4:
        ri.Print(PRINT_PLAIN, "dlight srf:%i  culled:%i  verts:%i  tris:%i batches:%i\n", f.dlightSurfaces,
                 f.dlightSurfacesCulled, b.lightVertexCount, b.lightIndexCount / 3, b.batchCount);
        ri.Print(PRINT_PLAIN, "dlights:%i interactions:%i bin:%i bclip:%i bout:%i\n", f.dynamicLights,
                 f.dynamicInteractions, f.dlightBoxIn, f.dlightBoxClip, f.dlightBoxOut);
        ri.Print(PRINT_PLAIN, "slights:%i interactions:%i bin:%i bclip:%i bout:%i\n", f.staticLights,
                 f.staticInteractions, f.slightBoxIn, f.slightBoxClip, f.slightBoxOut);
        break;
    case 5:
        ri.Print(PRINT_PLAIN, "shadow srf:%i verts:%i tris:%i\n", b.shadowSurfaceCount, b.shadowVertexCount,
                 b.shadowIndexCount / 3);
        break;
    case 6:
        ri.Print(PRINT_PLAIN, "fog srf:%i batches:%i\n", b.fogSurfaceCount, b.fogBatchCount);
        break;
    case 7:
        ri.Print(PRINT_PLAIN, "flare adds:%i tests:%i renders:%i\n", b.flareAdds, b.flareTests, b.flareRenders);
        break;
    default:
        break;
    }
    memset(&frontEnd.counters, 0, sizeof(frontEnd.counters));
    memset(&backEnd.counters, 0, sizeof(backEnd.counters));
}
