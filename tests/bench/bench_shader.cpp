// Shader scripts and GPU programs against plain references, in one run.
//
// 1. Loading and indexing 1 MiB of shader scripts (read, condense, the two
//    index passes and the tables) against a plain read of the same bytes
//    through the same file reader.
// 2. The build of the 17 GPU programs on the real driver (Wine's opengl32
//    over Mesa), as the renderer's own start-up line reports it, against one
//    compile and link of a trivial program.
// 3. One frame of a room of six faces through the whole frame path (scene,
//    sort, back end, tesselation buffer, stage drawing): with one shader of
//    two stages the faces make one flush, drawn once per pass; with a
//    shader per face, six.  The counters and the frame times of both.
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
#include "support/test_support.h"
#include "win32/gl_test_util.h"

namespace {

const int kRounds = 7;

double Now()
{
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return (double)t.QuadPart / (double)f.QuadPart;
}

double Best(const std::function<void()> &setup, const std::function<void()> &work)
{
    double best = 1e30;
    for (int i = 0; i < kRounds; i++) {
        setup();
        double start = Now();
        work();
        double t = Now() - start;
        best = t < best ? t : best;
    }
    return best;
}

// Script files served from memory, as the engine's reader would: a copy
// in temporary hunk memory with a terminator.
std::vector<std::string> scriptNames;
std::vector<std::string> scriptTexts;

int ScriptRead(const char *path, void **buffer)
{
    for (size_t i = 0; i < scriptNames.size(); i++) {
        if (("scripts/" + scriptNames[i]) != path)
            continue;
        const std::string &text = scriptTexts[i];
        if (buffer) {
            char *copy = (char *)Hunk_AllocateTempMemory((int)text.size() + 1);
            memcpy(copy, text.data(), text.size());
            copy[text.size()] = 0;
            *buffer = copy;
        }
        return (int)text.size();
    }
    if (buffer)
        *buffer = nullptr;
    return -1;
}

char **ScriptList(const char *, const char *, int *count)
{
    *count = (int)scriptNames.size();
    char **list = (char **)Z_Malloc((*count + 1) * (int)sizeof(char *));
    for (int i = 0; i < *count; i++)
        list[i] = Z_StrDup(scriptNames[i].c_str());
    return list;
}

void ScriptListFree(char **list)
{
    for (char **p = list; *p; p++)
        Z_Free(*p);
    Z_Free(list);
}

void QuietPrint(int, const char *, ...) {}

// Some 1 MiB of varied scripts over 16 files: stages with images, blends,
// generators and texmods, expressions, comments, and a table every so often.
void MakeScripts(void)
{
    int seed = 7;
    size_t total = 0;
    for (int f = 0; f < 16; f++) {
        std::string text = "// generated scripts, file " + std::to_string(f) + "\n";
        while (text.size() < 65536) {
            const int n = (int)(total + text.size());
            const int kind = Rand_NextInt(&seed) & 7;
            if (kind == 0) {
                text += "table bench" + std::to_string(n) + " { snap { 0, 0.25, 0.5, 1, 0.5, 0.25 } }\n";
                continue;
            }
            text += "textures/bench/s" + std::to_string(n) + "\n{\n\tsurfaceparm metalsteps\n";
            text += "\tj3map_lightimage textures/bench/light.tga\n";
            if (kind & 1)
                text += "\tdeformVertexes wave 64 sin 0 2 0 0.5\n";
            text += "\t{\n\t\tmap textures/bench/base" + std::to_string(n % 97) + ".tga\n";
            text += "\t\trgbGen identity\n\t}\n";
            text += "\t{\n\t\tmap $lightmap\n\t\tblendfunc filter\n\t\ttcGen lightmap\n\t}\n";
            if (kind & 2)
                text += "\t{\n\t\tmap textures/bench/glow.tga /* glow */\n\t\tblendfunc add\n"
                        "\t\trgb 0.5 + 0.5 * time\n\t\ttcMod scroll 0.1 0.2\n\t\ttcMod turb 0 0.1 0 1\n\t}\n";
            text += "}\n\n";
        }
        scriptNames.push_back("bench" + std::to_string(f) + ".shader");
        total += text.size();
        scriptTexts.push_back(text);
    }
}

// The file and print services of the renderer's imports, over the engine's
// others as the GL side's tests wire them.
void WireFileImports(void (*print)(int, const char *, ...), int (*read)(const char *, void **),
                     char **(*list)(const char *, const char *, int *))
{
    ri.Print = print;
    ri.Malloc = Z_Malloc;
    ri.FS_ReadFile = read;
    ri.FS_FreeFile = Hunk_FreeTempMemory;
    ri.FS_FindFiles = list;
    ri.FS_ReleaseFileList = ScriptListFree;
}

void BenchIndexing(void)
{
    TestEngine_InitHunk(128);
    MakeScripts();
    gltest::WireImports();
    WireFileImports(QuietPrint, ScriptRead, ScriptList);
    R_RegisterCvarsAndCommands();
    size_t bytes = 0;
    for (const std::string &t : scriptTexts)
        bytes += t.size();

    Hunk_PlaceMark();
    volatile int sink = 0;
    const double read = Best([] { Hunk_RewindToMark(); }, [&] {
        for (const std::string &name : scriptNames) {
            void *buffer;
            const int length = ri.FS_ReadFile(("scripts/" + name).c_str(), &buffer);
            sink += ((const char *)buffer)[length / 2];
            ri.FS_FreeFile(buffer);
        }
    });
    const double index = Best([] { Hunk_RewindToMark(); }, [] { R_StartShaders(); });

    int names = 0;
    for (int b = 0; b < SHADER_TEXT_HASH_SIZE; b++)
        for (int i = 0; shaderRegistry.textHash[b] && shaderRegistry.textHash[b][i]; i++)
            names++;
    printf("shader scripts: %zu bytes in %zu files, %d names and %d tables indexed\n", bytes, scriptNames.size(),
           names, shaderRegistry.tableCount);
    printf("  plain read      %8.3f ms\n", read * 1000.0);
    printf("  load and index  %8.3f ms   ratio %.2f\n", index * 1000.0, index / read);
}

// ---------------------------------------------------------------------------

std::string startPrint;

void CapturePrint(int, const char *fmt, ...)
{
    char text[16384];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    startPrint += text;
}

int SampleRead(const char *path, void **buffer)
{
    const std::string full = std::string(JEXAL_BINARY_DIR) + "/sample/basej3/" + path;
    FILE *f = fopen(full.c_str(), "rb");
    if (!f) {
        if (buffer)
            *buffer = nullptr;
        return -1;
    }
    std::vector<char> bytes;
    int c;
    while ((c = fgetc(f)) != EOF)
        bytes.push_back((char)c);
    fclose(f);
    if (buffer) {
        char *copy = (char *)Hunk_AllocateTempMemory((int)bytes.size() + 1);
        memcpy(copy, bytes.data(), bytes.size());
        copy[bytes.size()] = 0;
        *buffer = copy;
    }
    return (int)bytes.size();
}

// The room's shaders: one of two stages for all faces, and one per face.
const char *roomScript =
    "bench/room {\n{\nmap $white\n}\n{\nmap $white\nblendfunc filter\n}\n}\n"
    "bench/face0 {\n{\nmap $white\n}\n{\nmap $white\nblendfunc filter\n}\n}\n"
    "bench/face1 {\n{\nmap $white\n}\n{\nmap $white\nblendfunc filter\n}\n}\n"
    "bench/face2 {\n{\nmap $white\n}\n{\nmap $white\nblendfunc filter\n}\n}\n"
    "bench/face3 {\n{\nmap $white\n}\n{\nmap $white\nblendfunc filter\n}\n}\n"
    "bench/face4 {\n{\nmap $white\n}\n{\nmap $white\nblendfunc filter\n}\n}\n"
    "bench/face5 {\n{\nmap $white\n}\n{\nmap $white\nblendfunc filter\n}\n}\n";

int RoomRead(const char *path, void **buffer)
{
    if (strcmp(path, "scripts/room.shader"))
        return SampleRead(path, buffer);
    const int length = (int)strlen(roomScript);
    if (buffer) {
        char *copy = (char *)Hunk_AllocateTempMemory(length + 1);
        memcpy(copy, roomScript, length + 1);
        *buffer = copy;
    }
    return length;
}

char **RoomList(const char *, const char *, int *count)
{
    *count = 1;
    char **list = (char **)Z_Malloc(2 * (int)sizeof(char *));
    list[0] = Z_StrDup("room.shader");
    list[1] = nullptr;
    return list;
}

double TrivialProgram(void)
{
    static const char *vp = "#version 110\nvoid main() { gl_Position = ftransform(); }\n";
    static const char *fp = "#version 110\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    const double start = Now();
    const GLhandleARB program = jglCreateProgramObjectARB();
    for (int i = 0; i < 2; i++) {
        const GLhandleARB shader = jglCreateShaderObjectARB(i ? GL_FRAGMENT_SHADER_ARB : GL_VERTEX_SHADER_ARB);
        const char *source = i ? fp : vp;
        jglShaderSourceARB(shader, 1, &source, nullptr);
        jglCompileShaderARB(shader);
        jglAttachObjectARB(program, shader);
        jglDeleteObjectARB(shader);
    }
    jglLinkProgramARB(program);
    GLint linked = 0;
    jglGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    const double t = Now() - start;
    jglDeleteObjectARB(program);
    return linked ? t : -1.0;
}

// A frame with the six faces of a 512-unit box around the eye.
void RoomFrame(const int shaders[6], BackEndCounters *counters)
{
    static const float corners[6][4][3] = {
        {{256, -256, -256}, {256, 256, -256}, {256, 256, 256}, {256, -256, 256}},
        {{-256, 256, -256}, {-256, -256, -256}, {-256, -256, 256}, {-256, 256, 256}},
        {{-256, 256, -256}, {256, 256, -256}, {256, 256, 256}, {-256, 256, 256}},
        {{256, -256, -256}, {-256, -256, -256}, {-256, -256, 256}, {256, -256, 256}},
        {{-256, -256, 256}, {256, -256, 256}, {256, 256, 256}, {-256, 256, 256}},
        {{-256, 256, -256}, {256, 256, -256}, {256, -256, -256}, {-256, -256, -256}},
    };
    RE_BeginFrame(0);
    for (int f = 0; f < 6; f++) {
        PolyVertex verts[4];
        for (int v = 0; v < 4; v++) {
            memcpy(verts[v].xyz, corners[f][v], sizeof(verts[v].xyz));
            verts[v].st[0] = (float)(v == 1 || v == 2);
            verts[v].st[1] = (float)(v >= 2);
            memset(verts[v].modulate, 255, 4);
        }
        RE_AddPolyToScene(shaders[f], 4, verts, 1);
    }
    SceneDefinition fd{};
    fd.width = glConfig.videoWidth;
    fd.height = glConfig.videoHeight;
    fd.fovX = 90.0f;
    fd.fovY = 73.74f;
    for (int i = 0; i < 3; i++)
        fd.viewAxis[i][i] = 1.0f;
    fd.rdFlags = RDF_NOWORLDMODEL;
    memset(&backEnd.counters, 0, sizeof(backEnd.counters));
    RE_RenderScene(&fd);
    RE_FinishFrame(nullptr, nullptr);
    *counters = backEnd.counters;
}

void BenchRoom(void)
{
    const int one = RE_RegisterShaderMipped("bench/room");
    const int single[6] = {one, one, one, one, one, one};
    int each[6];
    for (int f = 0; f < 6; f++)
        each[f] = RE_RegisterShaderMipped(("bench/face" + std::to_string(f)).c_str());
    if (!one || !each[5]) {
        printf("room: shaders not registered\n");
        return;
    }
    BackEndCounters batched{}, separate{};
    const double batchedTime = Best([] {}, [&] { RoomFrame(single, &batched); });
    const double separateTime = Best([] {}, [&] { RoomFrame(each, &separate); });
    printf("room of six faces, one frame (two-stage shaders):\n");
    printf("  one shader:      %d flush(es), %d surfaces, %d passes drawn   %8.3f ms\n", batched.shaderCount,
           batched.surfaceCount, batched.indexCount ? batched.totalIndexCount / batched.indexCount * batched.shaderCount : 0,
           batchedTime * 1000.0);
    printf("  a shader a face: %d flush(es), %d surfaces, %d passes drawn   %8.3f ms   ratio %.2f\n",
           separate.shaderCount, separate.surfaceCount,
           separate.indexCount ? separate.totalIndexCount / separate.indexCount * separate.shaderCount : 0,
           separateTime * 1000.0, batchedTime / separateTime);
}

void BenchPrograms(void)
{
    TestEngine_InitHunk(128);
    gltest::Setup();
    WireFileImports(CapturePrint, RoomRead, RoomList);
    Cvar_SetForced("r_fullscreen", "0");
    GLConfiguration config;
    GLExtensionCaps caps;
    RE_StartRegistration(&config, &caps);
    const size_t at = startPrint.find("GPU Shaders load time = ");
    if (at == std::string::npos || !R_GLSLAvailable()) {
        printf("GPU programs: not built (no shading language on this driver)\n");
        RE_Shutdown(1);
        return;
    }
    const double reported = atof(startPrint.c_str() + at + strlen("GPU Shaders load time = "));

    // The build again, timed here too: the renderer's line has 10 ms steps.
    double rebuilt = 1e30;
    for (int i = 0; i < 3; i++) {
        RB_ShutdownGPUShaders();
        const double start = Now();
        RB_InitGPUShaders();
        const double t = Now() - start;
        rebuilt = t < rebuilt ? t : rebuilt;
    }
    double trivial = 1e30;
    for (int i = 0; i < kRounds; i++) {
        const double t = TrivialProgram();
        trivial = t > 0 && t < trivial ? t : trivial;
    }
    printf("GPU programs: %d built on \"%s\"\n", GPU_PROGRAM_COUNT, glConfig.rendererString);
    printf("  renderer's line: %s", startPrint.substr(at, startPrint.find('\n', at) - at + 1).c_str());
    printf("  one trivial compile and link  %8.3f ms\n", trivial * 1000.0);
    printf("  all 17 (reported)             %8.3f ms   ratio %.1f\n", reported * 1000.0, reported / trivial);
    printf("  all 17 (timed, best of 3)     %8.3f ms   ratio %.1f (%.2f per program)\n", rebuilt * 1000.0,
           rebuilt / trivial, rebuilt / trivial / GPU_PROGRAM_COUNT);
    BenchRoom();
    RE_Shutdown(1);
}

}  // namespace

int main(void)
{
    BenchIndexing();
    BenchPrograms();
    return 0;
}
