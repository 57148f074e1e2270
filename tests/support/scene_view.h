// The view most renderer tests and benchmarks draw: the whole 640 x 480
// window looking along +x.  Kept free of the test framework so the
// benchmarks can use it too.
#pragma once

#include "renderer/renderer.h"

inline SceneDefinition FrameTest_Scene(int rdFlags)
{
    SceneDefinition fd{};
    fd.width = 640;
    fd.height = 480;
    fd.fovX = 90;
    fd.fovY = 73.74f;
    fd.viewAxis[0][0] = fd.viewAxis[1][1] = fd.viewAxis[2][2] = 1;
    fd.rdFlags = rdFlags;
    return fd;
}
