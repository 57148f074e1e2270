// What the frame tests share: the renderer's frame brought up on the
// in-process fake GL (one frame buffer, the shader registry with its default
// shader, registered), a few shaders with chosen sort values, and readers of
// the command list being built.
#pragma once

#include <string.h>

#include <string>
#include <vector>

#include "shader_test_util.h"
#include "support/scene_view.h"

// One frame buffer, the world entity, registered, the fake GL's log empty:
// what a frame needs once the shaders have started.
inline void FrameTest_StartFrames()
{
    R_AllocateFrameBuffers(1);
    R_SwitchFrameBuffers();
    R_ResetWorldEntity();
    // The first frame would otherwise apply these on the fake GL.
    r_textureMode->changed = 0;
    r_gamma->changed = 0;
    r_measureOverdraw->changed = 0;
    tr.registered = 1;
    fakegl::Clear();
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShaderTest_Init(false);
        ShaderTest_AddScript("frame.shader",
                             "frame/a { { map $white\n } }\n"
                             "frame/b { { map $white\n } }\n"
                             "frame/merge { entityMergable { map $white\n } }\n"
                             "frame/add { { map $white\n blendfunc add\n } }\n"
                             "frame/vertex { { map $white\n rgbGen vertex\n } }\n");
        ShaderTest_StartShaders();
        FrameTest_StartFrames();
    }

    RenderCommandList &List() { return frontEnd.frame->commands; }

    // The command numbers queued so far, in order.
    std::vector<int> Queued()
    {
        std::vector<int> ids;
        const RenderCommandList &list = List();
        for (int at = 0; at < list.used;) {
            int id;
            memcpy(&id, list.cmds + at, 4);
            ids.push_back(id);
            const int size = R_RenderCommandSize(list.cmds + at);
            if (size <= 0)
                break;
            at += size;
        }
        return ids;
    }

    template <typename T> const T *LastCommand()
    {
        const RenderCommandList &list = List();
        return (const T *)(list.cmds + list.used - (int)sizeof(T));
    }

    // One of the scripted shaders above ("frame/a", ...).
    ShaderRecord *Shader(const char *name)
    {
        ShaderRecord *shader = R_FindOrBuildShader(name, LMI_NONE, 1);
        EXPECT_FALSE(shader->isDefault) << name;
        return shader;
    }
};
