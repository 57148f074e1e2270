// What the world tests share: the renderer on the fake GL with its shaders
// started and the brush-model table reset, a small builder of map files
// (lump by lump, every record as the file holds it), and loading a map with
// its prints and its error captured.
#pragma once

#include <string>
#include <vector>

#include "shader_test_util.h"

// Renderer imports, fake GL, images, shaders, the model table, no world
// loaded.  With sampleData the sample tree's shader scripts and the
// reference rooms' pictures are served first.
void WorldTest_Init(bool glsl = false, bool sampleData = false);

// A map file built lump by lump.  The defaults make a loadable map: one
// shader, one leaf holding every surface (a tree of one node and two
// leafs), one model whose bounds cover everything added.
struct MapBuilder {
    struct Vertex {
        float xyz[3];
        float st[2];
        float lightmap[2];
        float normal[3];
        byte color[4];
    };
    struct Surface {
        int shaderNum, fogNum, surfaceType;
        int firstVert, numVerts;
        int firstIndex, numIndexes;
        int lightmapNum, lightmapX, lightmapY, lightmapWidth, lightmapHeight;
        float lightmapOrigin[3];
        float lightmapVecs[3][3];
        int patchWidth, patchHeight;
    };
    std::string entities = "{\n\"classname\" \"worldspawn\"\n}\n";
    std::vector<std::string> shaders = {"textures/test/plain"};
    std::vector<int> shaderSurfaceFlags = {0};
    std::vector<Vertex> vertexes;
    std::vector<int> indexes;
    std::vector<Surface> surfaces;
    std::vector<byte> lightmaps;
    std::vector<byte> lightGrid;
    bool autoLightGrid = true;      // a grid of constant points matching the model bounds
    std::vector<byte> visibility;
    std::vector<std::vector<byte>> rawLumps = std::vector<std::vector<byte>>(17);
    std::vector<bool> useRaw = std::vector<bool>(17, false);
    float modelMins[3] = {-256, -256, -256}, modelMaxs[3] = {256, 256, 256};
    int version = 46;

    // A planar face from a convex polygon (a fan of triangles), normal n.
    int AddFace(const std::vector<std::vector<float>> &points, const float n[3], int shader = 0,
                int lightmap = -1);
    // A patch of w x h control points, row after row.
    int AddPatch(int w, int h, const std::vector<std::vector<float>> &points, int shader = 0);
    int AddSoup(const std::vector<std::vector<float>> &points, const std::vector<int> &tris, int shader = 0);
    int AddFlare(const float origin[3], const float color[3], const float normal[3], int shader = 0);
    // Replaces a lump with these bytes.
    void SetRaw(int lump, const std::vector<byte> &bytes);

    std::vector<byte> Build(void) const;
};

// Serves the file as "maps/test.bsp" and loads it; returns what it
// printed.  *error gets the drop error's text ("" when none).
std::string WorldTest_Load(const std::vector<byte> &file, std::string *error = nullptr,
                           const char *name = "maps/test.bsp");
// Loads a generated map of the sample tree ("maps/jx_refroom.bsp").
std::string WorldTest_LoadSample(const char *name, std::string *error = nullptr);

// The front end over a loaded world: the renderer on the fake GL with one
// frame buffer, registered; helpers to load the reference rooms, render
// views and read back what they queued.
class WorldViewTest : public ::testing::Test {
protected:
    void SetUp() override;
    void LoadReferenceRooms(void);
    // A view of 640 x 480 from eye, turned by pitch and yaw (degrees).
    SceneDefinition Scene(float x, float y, float z, float pitch = 0, float yaw = 0, int time = 0);
    // Renders the scene (in a fresh frame) and returns its prints.
    std::string Render(const SceneDefinition &fd);
    // The frame's draw-surface commands, in order.
    std::vector<const DrawSurfsCommand *> Views();
    // How many draw surfaces of the view have this shader.
    int CountShader(const DrawSurfsCommand *view, const char *shaderName);
};
