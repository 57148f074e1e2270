// Shared set-up of the world tests: the renderer brought up on the fake GL
// with its shaders, and a builder of small map files.
#include "world_test_util.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "frame_test_util.h"

namespace {

template <typename T>
void Append(std::vector<byte> &out, const T &value)
{
    const byte *p = (const byte *)&value;
    out.insert(out.end(), p, p + sizeof(T));
}

void AppendFloats(std::vector<byte> &out, const float *v, int n)
{
    for (int i = 0; i < n; i++)
        Append(out, v[i]);
}

}  // namespace

void WorldTest_Init(bool glsl, bool sampleData)
{
    ShaderTest_Init(glsl);
    if (sampleData) {
        for (const char *file : {"scripts/lights.shader", "scripts/jx.shader", "scripts/effects.shader",
                                 "scripts/jxw.shader", "lights/squarelight1a.tga", "lights/round.tga",
                                 "effects/flare.tga", "textures/jxw/lmfloor.tga", "textures/jxw/white.tga",
                                 "textures/jxw/wall.tga", "textures/jxw/caster.tga", "textures/jxw/dark.tga",
                                 "textures/jxw/marker.tga", "textures/jxw/markerback.tga", "textures/jxw/door.tga",
                                 "textures/jxw/clouds.tga", "env/jxsky_rt.tga", "env/jxsky_bk.tga",
                                 "env/jxsky_lf.tga", "env/jxsky_ft.tga", "env/jxsky_up.tga", "env/jxsky_dn.tga"})
            RendererTest_AddSampleFile(file);
    }
    ShaderTest_StartShaders();
    R_ResetModelRegistry();
    tr.worldMapLoaded = 0;
    tr.world = nullptr;
    tr.externalVisData = nullptr;
    tr.numLightmaps = 0;
    tr.deluxeMapping = 0;
    tr.viewCluster = -1;
}

int MapBuilder::AddFace(const std::vector<std::vector<float>> &points, const float n[3], int shader, int lightmap)
{
    Surface s{};
    s.shaderNum = shader;
    s.fogNum = -1;
    s.surfaceType = 1;
    s.firstVert = (int)vertexes.size();
    s.numVerts = (int)points.size();
    s.firstIndex = (int)indexes.size();
    s.lightmapNum = lightmap;
    for (const auto &p : points) {
        Vertex v{};
        memcpy(v.xyz, p.data(), sizeof(v.xyz));
        v.st[0] = p[0] / 64.0f;
        v.st[1] = p[1] / 64.0f;
        memcpy(v.normal, n, sizeof(v.normal));
        memset(v.color, 128, sizeof(v.color));
        vertexes.push_back(v);
    }
    for (int i = 1; i + 1 < (int)points.size(); i++) {
        indexes.push_back(0);
        indexes.push_back(i);
        indexes.push_back(i + 1);
    }
    s.numIndexes = (int)indexes.size() - s.firstIndex;
    memcpy(s.lightmapVecs[2], n, sizeof(float) * 3);
    surfaces.push_back(s);
    return (int)surfaces.size() - 1;
}

int MapBuilder::AddPatch(int w, int h, const std::vector<std::vector<float>> &points, int shader)
{
    Surface s{};
    s.shaderNum = shader;
    s.fogNum = -1;
    s.surfaceType = 2;
    s.firstVert = (int)vertexes.size();
    s.numVerts = w * h;
    s.lightmapNum = -1;
    s.patchWidth = w;
    s.patchHeight = h;
    float mins[3] = {1e9f, 1e9f, 1e9f}, maxs[3] = {-1e9f, -1e9f, -1e9f};
    for (int i = 0; i < (int)points.size(); i++) {
        Vertex v{};
        memcpy(v.xyz, points[i].data(), sizeof(v.xyz));
        v.st[0] = (float)(i % w) / 2;
        v.st[1] = (float)(i / w) / 2;
        v.normal[2] = 1;
        memset(v.color, 200, sizeof(v.color));
        vertexes.push_back(v);
        for (int k = 0; k < 3; k++) {
            mins[k] = std::min(mins[k], v.xyz[k]);
            maxs[k] = std::max(maxs[k], v.xyz[k]);
        }
    }
    memcpy(s.lightmapVecs[0], mins, sizeof(mins));
    memcpy(s.lightmapVecs[1], maxs, sizeof(maxs));
    surfaces.push_back(s);
    return (int)surfaces.size() - 1;
}

int MapBuilder::AddSoup(const std::vector<std::vector<float>> &points, const std::vector<int> &tris, int shader)
{
    Surface s{};
    s.shaderNum = shader;
    s.fogNum = -1;
    s.surfaceType = 3;
    s.firstVert = (int)vertexes.size();
    s.numVerts = (int)points.size();
    s.firstIndex = (int)indexes.size();
    s.numIndexes = (int)tris.size();
    s.lightmapNum = -1;
    for (const auto &p : points) {
        Vertex v{};
        memcpy(v.xyz, p.data(), sizeof(v.xyz));
        v.st[0] = p[0] / 64.0f;
        v.st[1] = p[1] / 64.0f;
        memset(v.color, 200, sizeof(v.color));
        vertexes.push_back(v);
    }
    indexes.insert(indexes.end(), tris.begin(), tris.end());
    surfaces.push_back(s);
    return (int)surfaces.size() - 1;
}

int MapBuilder::AddFlare(const float origin[3], const float color[3], const float normal[3], int shader)
{
    Surface s{};
    s.shaderNum = shader;
    s.fogNum = -1;
    s.surfaceType = 4;
    s.lightmapNum = -1;
    memcpy(s.lightmapOrigin, origin, sizeof(s.lightmapOrigin));
    memcpy(s.lightmapVecs[0], color, sizeof(float) * 3);
    memcpy(s.lightmapVecs[2], normal, sizeof(float) * 3);
    surfaces.push_back(s);
    return (int)surfaces.size() - 1;
}

void MapBuilder::SetRaw(int lump, const std::vector<byte> &bytes)
{
    rawLumps[(size_t)lump] = bytes;
    useRaw[(size_t)lump] = true;
}

std::vector<byte> MapBuilder::Build(void) const
{
    std::vector<std::vector<byte>> lumps(17);
    lumps[0].assign(entities.begin(), entities.end());
    lumps[0].push_back(0);
    for (size_t i = 0; i < shaders.size(); i++) {
        char name[64] = {};
        strncpy(name, shaders[i].c_str(), sizeof(name) - 1);
        lumps[1].insert(lumps[1].end(), name, name + 64);
        Append(lumps[1], shaderSurfaceFlags.size() > i ? shaderSurfaceFlags[i] : 0);
        Append(lumps[1], 1);
    }
    // Planes: x = 0 both ways, then the six sides of the fog brush's box.
    const float planes[][4] = {{1, 0, 0, 0}, {-1, 0, 0, 0}, {-1, 0, 0, 64}, {1, 0, 0, 64},
                               {0, -1, 0, 64}, {0, 1, 0, 64}, {0, 0, -1, 64}, {0, 0, 1, 64}};
    for (const auto &p : planes)
        AppendFloats(lumps[2], p, 4);
    // One node on x = 0, two leafs (cluster 0 in front, 1 behind), each
    // listing every surface.
    const int node[9] = {0, -1, -2, -256, -256, -256, 256, 256, 256};
    for (int v : node)
        Append(lumps[3], v);
    const int n = (int)surfaces.size();
    for (int leaf = 0; leaf < 2; leaf++) {
        const int record[12] = {leaf, 0, leaf ? -256 : 0, -256, -256, leaf ? 0 : 256, 256, 256, leaf ? n : 0, n, 0, 0};
        for (int v : record)
            Append(lumps[4], v);
    }
    for (int leaf = 0; leaf < 2; leaf++)
        for (int i = 0; i < n; i++)
            Append(lumps[5], i);
    AppendFloats(lumps[7], modelMins, 3);
    AppendFloats(lumps[7], modelMaxs, 3);
    const int model[4] = {0, n, 0, 0};
    for (int v : model)
        Append(lumps[7], v);
    // One brush (a fog volume's) of six sides on planes 2..7.
    const int brush[3] = {0, 6, 0};
    for (int v : brush)
        Append(lumps[8], v);
    for (int side = 0; side < 6; side++) {
        Append(lumps[9], 2 + side);
        Append(lumps[9], 0);
    }
    for (const Vertex &v : vertexes)
        Append(lumps[10], v);
    for (int i : indexes)
        Append(lumps[11], i);
    for (const Surface &s : surfaces)
        Append(lumps[13], s);
    lumps[14] = lightmaps;
    if (autoLightGrid) {
        int points = 1;
        for (int a = 0; a < 3; a++) {
            const float size = a == 2 ? 128.0f : 64.0f;
            const float origin = size * ceilf(modelMins[a] / size), top = size * floorf(modelMaxs[a] / size);
            points *= (int)((top - origin) / size + 1);
        }
        for (int i = 0; i < points; i++) {
            const byte point[8] = {64, 64, 64, 128, 128, 128, 0, 0};
            lumps[15].insert(lumps[15].end(), point, point + 8);
        }
    } else {
        lumps[15] = lightGrid;
    }
    lumps[16] = visibility;
    for (int i = 0; i < 17; i++)
        if (useRaw[(size_t)i])
            lumps[(size_t)i] = rawLumps[(size_t)i];

    std::vector<byte> out;
    out.insert(out.end(), {'J', 'B', 'S', 'P'});
    Append(out, version);
    int offset = 8 + 17 * 8;
    for (const auto &l : lumps) {
        Append(out, offset);
        Append(out, (int)l.size());
        offset += ((int)l.size() + 3) & ~3;
    }
    for (const auto &l : lumps) {
        out.insert(out.end(), l.begin(), l.end());
        while (out.size() % 4)
            out.push_back(0);
    }
    return out;
}

std::string WorldTest_Load(const std::vector<byte> &file, std::string *error, const char *name)
{
    RendererTest_AddFile(name, file);
    std::string message;
    Test_StartPrintCapture();
    const int level = Test_CatchError([&] { RE_LoadWorldMap(name); }, &message);
    const std::string printed = Test_StopPrintCapture();
    if (error)
        *error = level < 0 ? "" : message;
    else
        EXPECT_LT(level, 0) << message;
    return printed;
}

std::string WorldTest_LoadSample(const char *name, std::string *error)
{
    RendererTest_AddSampleFile(name);
    const std::vector<byte> *file = RendererTest_File(name);
    return WorldTest_Load(file ? *file : std::vector<byte>(), error, name);
}

void WorldViewTest::SetUp()
{
    WorldTest_Init(false, true);
    FrameTest_StartFrames();
}

void WorldViewTest::LoadReferenceRooms(void)
{
    WorldTest_LoadSample("maps/jx_refroom.bsp");
    fakegl::Clear();
}

SceneDefinition WorldViewTest::Scene(float x, float y, float z, float pitch, float yaw, int time)
{
    SceneDefinition fd{};
    fd.width = 640;
    fd.height = 480;
    fd.fovX = 90;
    fd.fovY = 73.74f;
    fd.time = time;
    const vec3f_t angles = {pitch, yaw, 0};
    Angles_ToMat3(angles, fd.viewAxis);
    Vec3_Set(fd.viewOrigin, x, y, z);
    return fd;
}

std::string WorldViewTest::Render(const SceneDefinition &fd)
{
    frontEnd.frame->commands.used = 0;
    frontEnd.scene.numDrawSurfs = 0;
    frontEnd.firstSceneDrawSurf = 0;
    frontEnd.firstSceneInteraction = 0;
    memset(&frontEnd.counters, 0, sizeof(frontEnd.counters));
    Test_StartPrintCapture();
    RE_RenderScene(&fd);
    return Test_StopPrintCapture();
}

std::vector<const DrawSurfsCommand *> WorldViewTest::Views()
{
    std::vector<const DrawSurfsCommand *> views;
    const RenderCommandList &list = frontEnd.frame->commands;
    for (int at = 0; at < list.used;) {
        int id;
        memcpy(&id, list.cmds + at, 4);
        if (id == RCMD_DRAW_SURFACES)
            views.push_back((const DrawSurfsCommand *)(list.cmds + at));
        const int size = R_RenderCommandSize(list.cmds + at);
        if (size <= 0)
            break;
        at += size;
    }
    return views;
}

int WorldViewTest::CountShader(const DrawSurfsCommand *view, const char *shaderName)
{
    int n = 0;
    for (int i = 0; i < view->numDrawSurfs; i++) {
        int entity, fog;
        ShaderRecord *shader;
        R_UnpackSortKey(view->drawSurfs[i].sortKey, &entity, &shader, &fog);
        n += !strcmp(shader->name, shaderName);
    }
    return n;
}
