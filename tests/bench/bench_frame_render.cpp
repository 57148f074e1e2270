// The renderer's frame, measured in one run:
//
// 1. The draw-surface sort of 65,536 keys (shader positions, entities and
//    fogs as views produce them) against std::stable_sort of the same keys.
// 2. The frame time of a fixed scene (2D pictures and 400 flat polygons in
//    a view, on the fixed-function path, windowed 640 x 480) without and
//    with the render thread.
// 3. A screenshot (read-back and TGA write) against the frame time.
// 4. The bytes of the per-frame buffers, one without and two with the
//    render thread, against the default hunk.
// Ratios are the engine's time over the reference's (below 1: faster); the
// best of several rounds counts, to keep the host's noise out.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "client/cl_local.h"
#include "renderer/tr_local.h"
#include "support/bench_timing.h"
#include "support/pk3_fixtures.h"
#include "support/scene_view.h"
#include "support/test_support.h"

namespace {

// Keys as a view queues them: a few hundred shaders, runs of one entity,
// mostly no fog.
std::vector<DrawSurface> ViewKeys(int count)
{
    std::vector<DrawSurface> keys((size_t)count);
    int seed = 1234;
    for (int i = 0; i < count; i++) {
        const int shader = (Rand_NextInt(&seed) >> 8) % 400;
        const int entity = (i / 64) % 1023;
        const int fog = (Rand_NextInt(&seed) >> 8) % 16 == 0 ? 1 + (i % 7) : 0;
        keys[(size_t)i].sortKey = ((uint32_t)shader << 17) | ((uint32_t)entity << 7) | ((uint32_t)fog << 2);
        keys[(size_t)i].surface = (int *)(intptr_t)i;
    }
    return keys;
}

void BenchSort()
{
    const std::vector<DrawSurface> original = ViewKeys(MAX_DRAWSURFS);
    std::vector<DrawSurface> work;
    const double radix = Bench_Best([&] {
        work = original;
        R_RadixSortDrawSurfaces(work.data(), (int)work.size());
    });
    std::vector<DrawSurface> reference;
    const double stable = Bench_Best([&] {
        reference = original;
        std::stable_sort(reference.begin(), reference.end(),
                         [](const DrawSurface &a, const DrawSurface &b) { return a.sortKey < b.sortKey; });
    });
    const bool same = std::equal(work.begin(), work.end(), reference.begin(), [](const DrawSurface &a,
                                                                                   const DrawSurface &b) {
        return a.sortKey == b.sortKey && a.surface == b.surface;
    });
    printf("sort of %d keys: radix %.3f ms, std::stable_sort %.3f ms, ratio %.2f%s\n", MAX_DRAWSURFS,
           radix * 1000, stable * 1000, radix / stable, same ? "" : " (ORDER DIFFERS)");
}

// --- a real renderer ---------------------------------------------------------

void SetCvar(const char *name, const char *value)
{
    Cvar_Get(name, value, 0);
    Cvar_SetForced(name, value);
}

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void BringUp()
{
    TestEngine_InitHunk(96);
    const std::string root = Test_ScratchDir("bench_frame_render");
    Test_WriteFile(root + "/basej3/scripts/bench.shader",
                   "bench/flat\n{\n\t{\n\t\tmap $white\n\t\trgbGen vertex\n\t}\n}\n");
    SetCvar("fs_basepath", root.c_str());
    SetCvar("fs_homepath", root.c_str());
    FS_Startup("basej3");
    Test_PublishWindowCvars();
    SetCvar("r_fullscreen", "0");
    SetCvar("r_mode", "3");
    SetCvar("r_ignorehwgamma", "1");
    SetCvar("r_ext_shading_language_100", "0");
    SetCvar("r_swapInterval", "0");
}

void StartRenderer(int smp)
{
    SetCvar("r_smp", smp ? "1" : "0");
    CL_InitRendererLink();
    GLConfiguration config;
    GLExtensionCaps caps;
    re.StartRegistration(&config, &caps);
}

void StopRenderer()
{
    re.Shutdown(1);
    Hunk_Clear();
}

// One frame of the fixed scene.
void Frame(int shader, int time, bool screenshot)
{
    re.BeginFrame(0);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    re.SetDrawColor(grey);
    for (int i = 0; i < 40; i++)
        re.DrawStretchedPic((float)(i * 16), 0, 12, 12, 0, 0, 1, 1, shader);
    re.SetDrawColor(nullptr);
    PolyVertex verts[4];
    for (int p = 0; p < 400; p++) {
        const float y = (float)(p % 20) * 4 - 40, z = (float)(p / 20) * 4 - 40;
        const float corners[4][2] = {{3, -3}, {3, 3}, {-3, 3}, {-3, -3}};
        for (int v = 0; v < 4; v++) {
            verts[v] = PolyVertex{};
            verts[v].xyz[0] = 100 + (float)(p % 7);
            verts[v].xyz[1] = y + corners[v][0];
            verts[v].xyz[2] = z + corners[v][1];
            verts[v].modulate[0] = (byte)p;
            verts[v].modulate[1] = (byte)(255 - p);
            verts[v].modulate[3] = 255;
        }
        re.AddPolyToScene(shader, 4, verts, 1);
    }
    SceneDefinition fd = FrameTest_Scene(RDF_NOWORLDMODEL);
    fd.time = time;
    re.RenderScene(&fd);
    if (screenshot)
        Cbuf_ExecuteText(EXECWHEN_NOW, "screenshot silent");
    re.FinishFrame(nullptr, nullptr);
    Pump();
}

// Milliseconds per frame over a run of frames (best of the rounds).
double FrameTime(int shader, int frames, bool screenshots)
{
    for (int i = 0; i < 5; i++)
        Frame(shader, i, false);
    return Bench_Best([&] {
               for (int i = 0; i < frames; i++)
                   Frame(shader, i, screenshots);
               re.BeginFrame(0);         // the last list finished too
               re.FinishFrame(nullptr, nullptr);
           }, 3) * 1000 / frames;
}

void BenchFrames()
{
    double perFrame[2] = {0, 0}, withShot[2] = {0, 0};
    int bytes = 0;
    for (int smp = 0; smp < 2; smp++) {
        StartRenderer(smp);
        if (smp && !glConfig.renderThreadActive)
            printf("(the render thread did not start)\n");
        const int shader = re.RegisterShaderMipped("bench/flat");
        perFrame[smp] = FrameTime(shader, 60, false);
        withShot[smp] = FrameTime(shader, 10, true);
        bytes = frontEnd.frameBufferBytes;
        StopRenderer();
    }
    printf("frame of a fixed scene: r_smp 0 %.2f ms, r_smp 1 %.2f ms, ratio %.2f\n", perFrame[0], perFrame[1],
           perFrame[1] / perFrame[0]);
    for (int smp = 0; smp < 2; smp++)
        printf("frame with a screenshot (r_smp %d): %.2f ms, read-back and write %.2f ms, %.2f frames' time\n",
               smp, withShot[smp], withShot[smp] - perFrame[smp], (withShot[smp] - perFrame[smp]) / perFrame[smp]);
    const double hunk = 96.0 * 1024 * 1024;
    printf("frame buffers: %d bytes each (%.1f MiB); with the render thread %.1f MiB, %.2f of the default hunk\n",
           bytes, bytes / 1048576.0, 2 * bytes / 1048576.0, 2 * bytes / hunk);
}

}  // namespace

int main()
{
    BenchSort();
    BringUp();
    BenchFrames();
    Test_RemoveScratch();
    return 0;
}
