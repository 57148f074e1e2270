// What the renderer's unit tests share: the import table filled with the
// engine's own services (files served from memory instead of the file
// system), the renderer's cvars registered, and small picture helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/tr_local.h"
#include "support/test_support.h"

// Engine bring-up, the import table, the renderer's cvars and commands.
// Every call forgets the files of the previous test.
void RendererTest_Init(void);

// After RendererTest_Init: the renderer started for real on the system GL
// library through RE_StartRegistration: the game window windowed at mode 3
// (640 x 480) under the test's virtual display.  Set cvars before calling.
void RendererTest_StartRenderer(void);

// Mip level `level` of an image (or of one cube face: GL_TEXTURE_CUBE_MAP_
// POSITIVE_X + i), read back from GL as RGBA bytes.
std::vector<byte> RendererTest_ReadTexture(ImageRecord *image, int level, int target = 0);
// A texture parameter of an image, or a level parameter with level >= 0.
int RendererTest_TexParameter(ImageRecord *image, int name, int level = -1);

// Files that ri.FS_ReadFile serves (and ri.FS_FindFiles lists); ri.FS_WriteFile
// adds to them too.
void RendererTest_AddFile(const std::string &name, const std::vector<byte> &bytes);
const std::vector<byte> *RendererTest_File(const std::string &name);
// Names ri.FS_ReadFile was asked for, in order, since the last init.
const std::vector<std::string> &RendererTest_FilesAsked(void);
// A file of the sample data tree (the build's "sample/basej3"), served under
// its path there; the GPU program sources ("glsl/*.glsl") all together.
void RendererTest_AddSampleFile(const std::string &path);
void RendererTest_AddSampleGLSL(void);

// A deterministic RGBA picture: each texel's bytes from a seeded generator.
std::vector<byte> RendererTest_Picture(int width, int height, int seed);
// A picture of one colour.
std::vector<byte> RendererTest_Solid(int width, int height, byte r, byte g, byte b, byte a);

// A TGA file of the picture (rows top first in the vector).  type 2, 3 or
// 10; pixelSize 8, 24 or 32; topFirst stores row 0 first (attribute 0x20).
// The RLE form packs equal neighbours into runs across row ends.
std::vector<byte> RendererTest_MakeTGA(const std::vector<byte> &rgba, int width, int height, int type,
                                       int pixelSize, bool topFirst);
