// Shared set-up of the shader and drawing tests.
#include "shader_test_util.h"


void ShaderTest_Init(bool glsl)
{
    RendererTest_Init();
    fakegl::Install(glsl);
    glConfig.maxTextureSize = 2048;
    glConfig.videoWidth = 640;
    glConfig.videoHeight = 480;
    Noise_Init();
    R_BuildFunctionTables();
    RB_InitTessBuffer();
    R_StartImages();
    memset(&worldEntity, 0, sizeof(worldEntity));
    memset(worldEntity.e.entity.color, 255, 4);
    memset(&backEnd, 0, sizeof(backEnd));
    backEnd.currentEntity = &worldEntity;
    for (int i = 0; i < 3; i++)
        backEnd.orientation.axis[i][i] = backEnd.view.eye.axis[i][i] = 1.0f;
    fakegl::Clear();
}

void ShaderTest_AddScript(const std::string &fileName, const std::string &text)
{
    RendererTest_AddFile("scripts/" + fileName, std::vector<byte>(text.begin(), text.end()));
}

void ShaderTest_AddImage(const std::string &name, byte r, byte g, byte b, byte a)
{
    RendererTest_AddFile(name, RendererTest_MakeTGA(RendererTest_Solid(4, 4, r, g, b, a), 4, 4, 2, 32, false));
}

std::string ShaderTest_StartShaders(void)
{
    Test_StartPrintCapture();
    R_StartShaders();
    return Test_StopPrintCapture();
}

ShaderRecord *ShaderTest_Find(const char *name, int lightmapIndex, std::string *printed)
{
    Test_StartPrintCapture();
    ShaderRecord *sh = R_FindOrBuildShader(name, lightmapIndex, 1);
    const std::string text = Test_StopPrintCapture();
    if (printed)
        *printed = text;
    return sh;
}

std::string ShaderTest_Command(const char *line)
{
    Test_StartPrintCapture();
    Cmd_RunCommandLine(line);
    return Test_StopPrintCapture();
}

void ShaderTest_FillQuads(int quads)
{
    tess.numVertexes = quads * 4;
    tess.numIndexes = quads * 6;
    for (int q = 0; q < quads; q++) {
        const int base = q * 4;
        const int quad[6] = {base, base + 1, base + 3, base + 3, base + 1, base + 2};
        for (int k = 0; k < 6; k++)
            tess.indexes[q * 6 + k] = quad[k];
        const float corners[4][2] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
        for (int v = 0; v < 4; v++) {
            const int i = base + v;
            tess.xyz[i][0] = corners[v][0] + 16.0f * q;
            tess.xyz[i][1] = corners[v][1];
            tess.xyz[i][2] = 0.0f;
            tess.normals[i][2] = 1.0f;
            tess.texCoords[i][0][0] = corners[v][0] / 8.0f;
            tess.texCoords[i][0][1] = corners[v][1] / 8.0f;
            tess.texCoords[i][1][0] = 0.25f * v;
            tess.texCoords[i][1][1] = 0.5f;
            for (int k = 0; k < 4; k++)
                tess.vertexColors[i][k] = (byte)(10 * i + k);
        }
    }
}
