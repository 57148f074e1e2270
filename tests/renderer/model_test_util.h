// What the model tests share: the renderer on the in-process fake GL with
// the model shaders of the sample data tree, the model, animation and skin
// registries reset, the generated model content served as files, and a
// view with a scene to put entities into.
#pragma once

#include <string.h>

#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "shader_test_util.h"

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShaderTest_Init(false);
        RendererTest_AddSampleFile("scripts/jxmodels.shader");
        ShaderTest_StartShaders();
        R_AllocateFrameBuffers(1);
        R_SwitchFrameBuffers();
        R_ResetWorldEntity();
        R_ResetModelRegistry();
        R_ResetAnimationRegistry();
        Skin_Init();
        Font_Reset();
        tr.registered = 1;
        tr.world = nullptr;
        r_skipBackEnd->intValue = 1;
        // Developer prints are checked; the shader loads' own are not.
        Cvar_SetForced("r_printShaders", "0");
        fakegl::Clear();
    }

    // A generated file of the sample tree (models/jxtest/..., fonts/...),
    // served under its path.
    static void Sample(const std::string &path) { RendererTest_AddSampleFile(path); }
    static std::vector<byte> SampleBytes(const std::string &path)
    {
        return ReadHostFile(std::string(JEXAL_BINARY_DIR) + "/sample/basej3/" + path);
    }
    // A generated file of <build>/testmodels.
    static std::vector<byte> TestModel(const std::string &name)
    {
        return ReadHostFile(std::string(JEXAL_BINARY_DIR) + "/testmodels/" + name);
    }
    static std::vector<byte> ReadHostFile(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        EXPECT_TRUE(in.good()) << path;
        return std::vector<byte>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Serve(const std::string &name, const std::string &text)
    {
        RendererTest_AddFile(name, std::vector<byte>(text.begin(), text.end()));
    }
    static int Asked(const std::string &name)
    {
        int count = 0;
        for (const std::string &asked : RendererTest_FilesAsked())
            count += asked == name;
        return count;
    }

    // Everything fn printed; developer prints too.
    static std::string Printed(const std::function<void()> &fn)
    {
        Cvar_SetForced("developer", "1");
        Test_StartPrintCapture();
        fn();
        return Test_StopPrintCapture();
    }

    // A 90 x 90 degree view from the origin along +x, and a scene whose
    // arrays are the frame buffer's.
    void OpenView(float fov = 90)
    {
        frontEnd.scene = SceneState{};
        frontEnd.scene.drawSurfs = frontEnd.frame->drawSurfs;
        frontEnd.scene.interactions = frontEnd.frame->interactions;
        frontEnd.scene.entities = frontEnd.frame->entities;
        frontEnd.scene.lights = frontEnd.frame->lights;
        frontEnd.scene.rdFlags = RDF_NOWORLDMODEL;
        memset(&frontEnd.counters, 0, sizeof(frontEnd.counters));
        ViewParameters parms{};
        parms.viewportWidth = 640;
        parms.viewportHeight = 640;
        parms.fovX = parms.fovY = fov;
        parms.eye.axis[0][0] = parms.eye.axis[1][1] = parms.eye.axis[2][2] = 1;
        view = parms;
    }
    // An entity of the scene with identity axes at origin.
    FrameEntity *AddEntity(int model, float x, float y = 0, float z = 0)
    {
        FrameEntity *entity = &frontEnd.scene.entities[frontEnd.scene.numEntities++];
        memset(entity, 0, sizeof(*entity));
        RefEntity &e = entity->e.entity;
        e.reType = RT_MODEL;
        e.modelHandle = model;
        e.origin[0] = x;
        e.origin[1] = y;
        e.origin[2] = z;
        for (int k = 0; k < 3; k++)
            e.axis[k][k] = 1;
        return entity;
    }
    // Runs the view: the entity pass, the light passes, the sort.
    void RunView() { R_ProcessView(&view); }
    // The draw surfaces the last view queued: shader and surface of each, in
    // queue order (the sort keeps queue order for equal keys only).
    std::vector<DrawSurface> Queued(int first = 0)
    {
        return std::vector<DrawSurface>(frontEnd.scene.drawSurfs + first,
                                        frontEnd.scene.drawSurfs + frontEnd.scene.numDrawSurfs);
    }
    static ShaderRecord *ShaderOf(const DrawSurface &surface)
    {
        int entityNum, fogNum;
        ShaderRecord *shader;
        R_UnpackSortKey(surface.sortKey, &entityNum, &shader, &fogNum);
        return shader;
    }
    static int FogOf(const DrawSurface &surface)
    {
        int entityNum, fogNum;
        ShaderRecord *shader;
        R_UnpackSortKey(surface.sortKey, &entityNum, &shader, &fogNum);
        return fogNum;
    }

    ViewParameters view{};
};
