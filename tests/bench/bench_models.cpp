// Skeletal skinning against a static mesh, in one run.
//
// The surface: 999 vertexes of four weights each over 8 joints, 1872
// triangles (<build>/testmodels/bench.md5mesh), and the same grid in its
// bind pose as one MD3 frame (bench.md3), both written by tools/modelgen.
//
// 1. Tesselation, per entity per frame: the skinning tesselator building
//    the posed surface into the tesselation buffer, against the MD3
//    tesselator copying the same surface; without and with the tangent
//    spaces the lit stages ask for.
// 2. Whole frames on the real driver (Wine's opengl32 over Mesa, the
//    fixed-function path): 32 posed skeletal entities against 32 MD3
//    entities of the same surface, scene to swap.
// Ratios are the skeletal time over the static one; the best of several
// rounds counts, to keep the host's noise out.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "renderer/tr_local.h"
#include "support/bench_timing.h"
#include "support/test_support.h"
#include "win32/gl_test_util.h"

namespace {

const int kEntities = 32;
const int kFrames = 20;

// The two meshes, served from memory as the engine's reader would.
std::map<std::string, std::vector<char>> files;

int BenchRead(const char *path, void **buffer)
{
    auto it = files.find(path);
    if (it == files.end()) {
        if (buffer)
            *buffer = nullptr;
        return -1;
    }
    if (buffer) {
        char *copy = (char *)Hunk_AllocateTempMemory((int)it->second.size() + 1);
        memcpy(copy, it->second.data(), it->second.size());
        copy[it->second.size()] = 0;
        *buffer = copy;
    }
    return (int)it->second.size();
}

char **NoFiles(const char *, const char *, int *count)
{
    *count = 0;
    return nullptr;
}

void NoRelease(char **) {}

void QuietPrint(int, const char *, ...) {}

bool LoadMesh(const char *name)
{
    std::ifstream in(std::string(JEXAL_BINARY_DIR) + "/testmodels/" + name, std::ios::binary);
    if (!in.good())
        return false;
    files[std::string("models/") + name] =
        std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Entity i's pose: the bind pose with each joint turned a little about z.
void PoseEntity(FrameEntity *entity, int model, int i)
{
    memset(entity, 0, sizeof(*entity));
    RefEntity &e = entity->e.entity;
    e.reType = RT_MODEL;
    e.modelHandle = model;
    e.renderFlags = RF_SKELETON_BOUNDS;
    e.origin[0] = 60 + 4.0f * (i % 8);
    e.origin[1] = -40 + 10.0f * (i / 8);
    for (int k = 0; k < 3; k++)
        e.axis[k][k] = 1;
    memset(e.color, 255, 4);
    SkeletonPose &pose = entity->e.pose;
    RE_GetModelBindPose(&pose, model);
    for (int b = 0; b < pose.boneCount; b++) {
        mat4f_t turn;
        Mat4_RotationZ(turn, 2.0f * (float)((i + b) % 5));
        Mat4_MultiplyInPlace(pose.bones[b], turn);
    }
    Vec3_Set(pose.boundsMin, -8, -8, -8);
    Vec3_Set(pose.boundsMax, 40, 30, 8);
}

// kEntities tesselations of one surface, the buffer emptied after each.
double TesselateAll(int type, void *surface, FrameEntity *entities, int skipTangentSpace)
{
    return Bench_Best([&] {
        for (int i = 0; i < kEntities; i++) {
            backEnd.currentEntity = &entities[i];
            tess.numVertexes = tess.numIndexes = 0;
            tess.skipTangentSpace = skipTangentSpace;
            rb_surfaceTable[type](surface);
        }
    });
}

double Frames(int model, bool skeletal)
{
    static FrameEntity scratch;
    return Bench_Best([&] {
        for (int f = 0; f < kFrames; f++) {
            RE_BeginFrame(0);
            for (int i = 0; i < kEntities; i++) {
                PoseEntity(&scratch, model, i + f);
                if (skeletal)
                    RE_AddSkeletalRefEntityToScene(&scratch.e);
                else
                    RE_AddRefEntityToScene(&scratch.e.entity);
            }
            SceneDefinition fd{};
            fd.width = glConfig.videoWidth;
            fd.height = glConfig.videoHeight;
            fd.fovX = 90.0f;
            fd.fovY = 73.74f;
            for (int k = 0; k < 3; k++)
                fd.viewAxis[k][k] = 1.0f;
            fd.rdFlags = RDF_NOWORLDMODEL;
            RE_RenderScene(&fd);
            RE_FinishFrame(nullptr, nullptr);
        }
        R_WaitForRenderThread();
    }) / kFrames;
}

}  // namespace

int main(void)
{
    TestEngine_InitHunk(128);
    gltest::Setup();
    gltest::SetCvar("r_ext_shading_language_100", "0");
    gltest::SetCvar("r_swapInterval", "0");
    ri.Print = QuietPrint;
    ri.Malloc = Z_Malloc;
    ri.FS_ReadFile = BenchRead;
    ri.FS_FreeFile = Hunk_FreeTempMemory;
    ri.FS_FindFiles = NoFiles;
    ri.FS_ReleaseFileList = NoRelease;
    if (!LoadMesh("bench.md5mesh") || !LoadMesh("bench.md3")) {
        printf("models: the benchmark meshes are missing from %s/testmodels\n", JEXAL_BINARY_DIR);
        return 1;
    }
    GLConfiguration config;
    GLExtensionCaps caps;
    RE_StartRegistration(&config, &caps);
    const int skeletal = RE_RegisterModel("models/bench.md5mesh");
    const int mesh = RE_RegisterModel("models/bench.md3");
    const ModelRecord *skeletalModel = R_ModelForHandle(skeletal), *meshModel = R_ModelForHandle(mesh);
    if (skeletalModel->type != MODTYPE_MD5 || meshModel->type != MODTYPE_MD3) {
        printf("models: the benchmark meshes did not load\n");
        return 1;
    }
    SkeletalSurface *skin = &skeletalModel->skeletalMesh->meshes[0];
    Md3Surface *frame = Md3_FirstSurface(meshModel->md3Lods[0]);

    static FrameEntity entities[kEntities];
    for (int i = 0; i < kEntities; i++)
        PoseEntity(&entities[i], skeletal, i);
    printf("surface: %d vertexes (%d weights each), %d triangles; %d entities a frame\n", skin->vertexCount,
           skin->vertexes[0].weightCount, skin->indexCount / 3, kEntities);
    printf("tesselation, per entity per frame:\n");
    for (int tangents = 0; tangents < 2; tangents++) {
        const double skinned = TesselateAll(SURF_MD5, skin, entities, !tangents) / kEntities;
        const double copied = TesselateAll(SURF_MD3, frame, entities, !tangents) / kEntities;
        printf("  %-22s static %8.2f us   skinned %8.2f us   ratio %.2f\n",
               tangents ? "with tangent spaces" : "positions only", copied * 1e6, skinned * 1e6, skinned / copied);
    }
    const double staticFrame = Frames(mesh, false);
    const double skinnedFrame = Frames(skeletal, true);
    printf("whole frames on \"%s\", fixed-function path:\n", glConfig.rendererString);
    printf("  static %8.3f ms   skinned %8.3f ms   ratio %.2f   (%.2f us more per entity)\n",
           staticFrame * 1e3, skinnedFrame * 1e3, skinnedFrame / staticFrame,
           (skinnedFrame - staticFrame) / kEntities * 1e6);
    RE_Shutdown(1);
    return 0;
}
