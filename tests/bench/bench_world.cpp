// The renderer's world against plain references, in one run, on the real
// GL window side (Wine's opengl32 over Mesa).
//
// 1. The world load with its static interaction precache of a generated
//    map of about 10,000 faces, 100 lights and 64 patches
//    (maps/jx_worldbench.txt); then the precache alone against a brute
//    force of the same box tests (every light against every surface, no
//    tree walk), which must keep the same interactions.
// 2. Frames of the reference rooms (room b with two scene lights, the GPU
//    programs on) against the same frames without lights: frames a second
//    and the cost of the two light passes.
// 3. The front end (RE_RenderScene) for a still eye, whose leaf marks are
//    kept, against an eye that changes cluster every frame.
// Ratios are the engine's time over the reference's; the best of several
// rounds counts, to keep the host's noise out.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "renderer/tr_local.h"
#include "support/bench_timing.h"
#include "support/test_support.h"
#include "win32/gl_test_util.h"

namespace {

const int kRounds = 5;

// Bench_Best with an untimed setup before each round (the scene reset of
// the front-end rounds must not count).
double Best(const std::function<void()> &setup, const std::function<void()> &work, int rounds = kRounds)
{
    double best = 1e30;
    for (int i = 0; i < rounds; i++) {
        setup();
        const double start = Bench_Now();
        work();
        const double t = Bench_Now() - start;
        best = t < best ? t : best;
    }
    return best;
}

// The benchmark map is served from memory; everything else comes from the
// sample data tree through the engine's file system.
std::vector<byte> benchMap;
const char *const kBenchMap = "maps/jx_worldbench.bsp";
void *benchBuffer;

int ReadFile(const char *path, void **buffer)
{
    if (strcmp(path, kBenchMap))
        return FS_ReadFile(path, buffer);
    if (buffer) {
        // Outside the hunk's temporary memory, which the file system resets
        // whenever its own last file is freed.
        byte *copy = (byte *)Z_Malloc((int)benchMap.size() + 1);
        memcpy(copy, benchMap.data(), benchMap.size());
        copy[benchMap.size()] = 0;
        *buffer = benchBuffer = copy;
    }
    return (int)benchMap.size();
}

void FreeFile(void *buffer)
{
    if (buffer && buffer == benchBuffer) {
        benchBuffer = nullptr;
        Z_Free(buffer);
        return;
    }
    FS_FreeFile(buffer);
}

std::string printed;
void Print(int, const char *fmt, ...)
{
    char text[16384];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    printed += text;
}

void *Malloc(int size)
{
    return Z_TagMalloc(size, ZTAG_RENDERER);
}

void StartRenderer(void)
{
    gltest::Setup();
    RendererImportTable &t = ri;
    t.Print = Print;
    t.Malloc = Malloc;
    t.FS_ReadFile = ReadFile;
    t.FS_FreeFile = FreeFile;
    t.FS_FindFiles = FS_FindFiles;
    t.FS_ReleaseFileList = FS_ReleaseFileList;
    t.FS_FileExists = FS_ExistsInGameDir;
    GLConfiguration config;
    GLExtensionCaps caps;
    RE_StartRegistration(&config, &caps);
}

// ---------------------------------------------------------------------------
// 1. Load and precache

// The precache's tests on one surface, without the tree walk: what it
// keeps, and the triangles it culls.
int BruteKeeps(const WorldSurface *surface, const RenderLight *light, int *culled)
{
    const ShaderRecord *shader = surface->shader;
    if (shader->sortValue > SS_OPAQUE || (shader->surfaceBits & (0x4 | 0x20000)))
        return 0;
    const float *lo = light->worldBounds[0], *hi = light->worldBounds[1];
    switch (*surface->data) {
    case SURF_FACE: {
        const PlanarFace *face = (const PlanarFace *)surface->data;
        if (!Bounds_Overlap(face->bounds[0], face->bounds[1], lo, hi))
            return 0;
        const float d = Vec3_Dot(light->worldCenter, face->plane.normal) - face->plane.distance;
        if ((shader->cullMode == 0 && d < -8) || (shader->cullMode == 1 && d > 8)) {
            *culled += face->numIndexes / 3;
            return 0;
        }
        return face->numIndexes >= 3;
    }
    case SURF_GRID: {
        const GridSurface *grid = (const GridSurface *)surface->data;
        return Bounds_Overlap(grid->meshBounds[0], grid->meshBounds[1], lo, hi);
    }
    default:
        return 0;
    }
}

void ResetChains(void)
{
    for (int i = 0; i < tr.world->numLights; i++) {
        tr.world->lights[i].firstPrecachedInteraction = nullptr;
        tr.world->lights[i].lastPrecachedInteraction = nullptr;
    }
}

void BenchLoad(void)
{
    FILE *f = fopen(JEXAL_BINARY_DIR "/testmaps/jx_worldbench.bsp", "rb");
    if (!f) {
        printf("world load: %s/testmaps/jx_worldbench.bsp missing\n", JEXAL_BINARY_DIR);
        return;
    }
    fseek(f, 0, SEEK_END);
    benchMap.resize((size_t)ftell(f));
    fseek(f, 0, SEEK_SET);
    if (fread(benchMap.data(), 1, benchMap.size(), f) != benchMap.size())
        benchMap.clear();
    fclose(f);

    printed.clear();
    const double start = Bench_Now();
    RE_LoadWorldMap(kBenchMap);
    const double load = Bench_Now() - start;
    const size_t at = printed.find("...loaded");
    printf("world load of %s (%u bytes): %.1f ms\n", kBenchMap, (unsigned)benchMap.size(), load * 1000.0);
    printf("  %s", at == std::string::npos ? "(no load line)\n" : printed.substr(at, printed.find('\n', at) - at + 1).c_str());
    const int kept = worldLoadCounts.precachedInteractions;

    const double precache = Best([] {
        ResetChains();
        printed.clear();
    }, [] { R_PrecacheInteractions(); });
    int bruteKept = 0, bruteCulled = 0;
    const double brute = Best([&] { bruteKept = bruteCulled = 0; }, [&] {
        const WorldRecord *w = tr.world;
        for (int l = 0; l < w->numLights; l++)
            for (int s = 0; s < w->numSurfaces; s++)
                bruteKept += BruteKeeps(&w->surfaces[s], &w->lights[l], &bruteCulled);
    });
    printf("  precache: %d lights, %d surfaces, %d interactions kept, %d planar triangles culled\n",
           tr.world->numLights, tr.world->numSurfaces, kept, worldLoadCounts.planarTrianglesCulled);
    printf("  brute force of the same box tests: %d kept, %d culled%s\n", bruteKept, bruteCulled,
           bruteKept == kept ? "" : "   (DIFFERENT)");
    printf("  precache %8.3f ms   brute force %8.3f ms   ratio %.2f\n", precache * 1000.0, brute * 1000.0,
           precache / brute);
}

// ---------------------------------------------------------------------------
// 2 and 3. Frames and the front end

SceneDefinition View(float x, float y, float z, float pitch, float yaw)
{
    SceneDefinition fd{};
    fd.width = glConfig.videoWidth;
    fd.height = glConfig.videoHeight;
    fd.fovX = 90;
    fd.fovY = 73.74f;
    const vec3f_t angles = {pitch, yaw, 0};
    Angles_ToMat3(angles, fd.viewAxis);
    Vec3_Set(fd.viewOrigin, x, y, z);
    return fd;
}

void Frame(int lights, int time)
{
    RE_BeginFrame(0);
    for (int i = 0; i < lights; i++) {
        RefDlight l{};
        Mat3_Identity(l.axis);
        Vec3_Set(l.origin, 100.0f + 250 * i, i ? 100.0f : -100.0f, 80);
        Vec3_Set(l.radius, 300, 300, 300);
        Vec3_Set(l.color, 1, 0.9f, 0.8f);
        RE_AddRefDlightToScene(&l);
    }
    SceneDefinition fd = View(400, 0, 150, 30, 180);
    fd.time = time;
    RE_RenderScene(&fd);
    RE_FinishFrame(nullptr, nullptr);
    gltest::Pump();
}

void BenchFrames(void)
{
    RE_Shutdown(0);
    StartRenderer();
    printed.clear();
    RE_LoadWorldMap("maps/jx_refroom.bsp");
    if (!tr.world) {
        printf("frames: the reference rooms did not load\n");
        return;
    }
    const int kFrames = 60;
    int time = 0;
    for (int i = 0; i < 5; i++)
        Frame(2, time += 16);
    const double lit = Best([] {}, [&] {
        for (int i = 0; i < kFrames; i++)
            Frame(2, time += 16);
    }, 3);
    const double plain = Best([] {}, [&] {
        for (int i = 0; i < kFrames; i++)
            Frame(0, time += 16);
    }, 3);
    printf("reference rooms, room b, %s, %dx%d:\n", R_GLSLAvailable() ? "GPU programs" : "fixed function",
           glConfig.videoWidth, glConfig.videoHeight);
    printf("  two lights %7.1f frames/s   no lights %7.1f frames/s   ratio %.2f\n", kFrames / lit, kFrames / plain,
           lit / plain);

    // The front end alone: a still eye keeps its leaf marks; an eye moving
    // between rooms a, b and c marks the leafs again every frame.
    const SceneDefinition still = View(-256, 0, 100, 0, 0);
    const SceneDefinition moving[3] = {View(-256, 0, 100, 0, 0), View(256, 0, 100, 0, 0), View(256, 500, 100, 0, 0)};
    const int kScenes = 200;
    const double stillTime = Best([] { RE_ResetScene(); }, [&] {
        for (int i = 0; i < kScenes; i++) {
            RE_RenderScene(&still);
            frontEnd.frame->commands.used = 0;
            frontEnd.scene.numDrawSurfs = frontEnd.firstSceneDrawSurf = 0;
        }
    });
    const double movingTime = Best([] { RE_ResetScene(); }, [&] {
        for (int i = 0; i < kScenes; i++) {
            RE_RenderScene(&moving[i % 3]);
            frontEnd.frame->commands.used = 0;
            frontEnd.scene.numDrawSurfs = frontEnd.firstSceneDrawSurf = 0;
        }
    });
    printf("front end, %d scenes: still eye %8.3f ms   moving eye %8.3f ms   ratio %.2f\n", kScenes,
           stillTime * 1000.0, movingTime * 1000.0, stillTime / movingTime);
}

}  // namespace

int main(void)
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    TestEngine_InitHunk(160);
    gltest::SetCvar("fs_basepath", JEXAL_BINARY_DIR "/sample");
    gltest::SetCvar("fs_homepath", JEXAL_BINARY_DIR "/sample");
    std::string error;
    const int level = Test_CatchError([] {
        FS_Startup("basej3");
        StartRenderer();
        BenchLoad();
        BenchFrames();
        RE_Shutdown(1);
    }, &error);
    if (level >= 0)
        printf("stopped by an error: %s\n%s", error.c_str(), printed.c_str());
    return 0;
}
