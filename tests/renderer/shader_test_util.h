// What the shader, shade-calculation and drawing tests share: the renderer
// brought up on the in-process fake GL (images, wave tables, noise, the
// tesselation buffer), script files served to the registry, and small
// builders for the tesselation buffer.
#pragma once

#include "fake_gl.h"
#include "renderer_test_util.h"

// Renderer imports, fake GL, built-in images, wave tables, noise, an empty
// tesselation buffer and the world entity current.  Scripts added before
// ShaderTest_StartShaders are what the registry finds in "scripts".
void ShaderTest_Init(bool glsl = true);
void ShaderTest_AddScript(const std::string &fileName, const std::string &text);
// A TGA picture under that name (4 x 4, one colour).
void ShaderTest_AddImage(const std::string &name, byte r = 200, byte g = 100, byte b = 50, byte a = 255);
// R_StartShaders with the prints captured; returns them.
std::string ShaderTest_StartShaders(void);
// A registered shader by name and lightmap index, with its prints.
ShaderRecord *ShaderTest_Find(const char *name, int lightmapIndex, std::string *printed = nullptr);
// Runs a console command (through the command table) and returns its prints.
std::string ShaderTest_Command(const char *line);

// The buffer with n vertexes (positions, normals +z, coordinates, colours
// given by index) and the triangles of n / 4 quads.
void ShaderTest_FillQuads(int quads);
