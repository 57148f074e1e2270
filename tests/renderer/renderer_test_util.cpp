// The renderer's unit tests' import table and picture helpers.
#include "renderer_test_util.h"

#include <stdarg.h>
#include <stdlib.h>

#include <map>

#include "win32/gl_test_util.h"
#include "win32/win_glw.h"
#include "win32/win_local.h"

namespace {

std::map<std::string, std::vector<byte>> files;
std::vector<std::string> asked;

void TestPrint(int level, const char *fmt, ...)
{
    char text[4096];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    if (level == PRINT_DEVELOPER)
        Com_DevPrint("%s", text);
    else
        Com_PrintToConsole("%s", text);
}

void *TestMalloc(int size)
{
    return Z_TagMalloc(size, 3);
}

int TestReadFile(const char *path, void **buffer)
{
    asked.push_back(path);
    auto it = files.find(path);
    if (it == files.end()) {
        if (buffer)
            *buffer = nullptr;
        return -1;
    }
    if (buffer) {
        // As the engine's reader: the bytes and a NUL after them.
        byte *copy = (byte *)Hunk_AllocateTempMemory((int)it->second.size() + 1);
        memcpy(copy, it->second.data(), it->second.size());
        copy[it->second.size()] = 0;
        *buffer = copy;
    }
    return (int)it->second.size();
}

void TestFreeFile(void *buffer)
{
    Hunk_FreeTempMemory(buffer);
}

void TestWriteFile(const char *path, const void *buffer, int length)
{
    files[path] = std::vector<byte>((const byte *)buffer, (const byte *)buffer + length);
}

int TestFileExists(const char *path)
{
    return files.count(path) != 0;
}

// The served files directly in the directory with the extension, names
// relative to the directory, in name order.
char **TestFindFiles(const char *directory, const char *extension, int *count)
{
    const std::string prefix = std::string(directory) + "/";
    const size_t extLength = strlen(extension);
    std::vector<std::string> names;
    for (const auto &f : files) {
        const std::string &name = f.first;
        if (name.compare(0, prefix.size(), prefix) || name.find('/', prefix.size()) != std::string::npos)
            continue;
        if (name.size() < prefix.size() + extLength || name.compare(name.size() - extLength, extLength, extension))
            continue;
        names.push_back(name.substr(prefix.size()));
    }
    *count = (int)names.size();
    if (names.empty())
        return nullptr;
    char **list = (char **)Z_Malloc((int)(names.size() + 1) * (int)sizeof(char *));
    for (size_t i = 0; i < names.size(); i++) {
        list[i] = (char *)Z_Malloc((int)names[i].size() + 1);
        strcpy(list[i], names[i].c_str());
    }
    list[names.size()] = nullptr;
    return list;
}

void TestReleaseFileList(char **list)
{
    if (!list)
        return;
    for (char **p = list; *p; p++)
        Z_Free(*p);
    Z_Free(list);
}

}  // namespace

void RendererTest_Init(void)
{
    TestEngine_InitHunk();
    files.clear();
    asked.clear();
    // The engine's services as the GL side's tests wire them, with the files
    // served from memory and every print through the console routine (so
    // that the print capture sees it).
    gltest::WireImports();
    ri.Print = TestPrint;
    ri.Malloc = TestMalloc;
    ri.FS_ReadFile = TestReadFile;
    ri.FS_FreeFile = TestFreeFile;
    ri.FS_WriteFile = TestWriteFile;
    ri.FS_FileExists = TestFileExists;
    ri.FS_FindFiles = TestFindFiles;
    ri.FS_ReleaseFileList = TestReleaseFileList;
    R_RegisterCvarsAndCommands();
}

void RendererTest_AddFile(const std::string &name, const std::vector<byte> &bytes)
{
    files[name] = bytes;
}

const std::vector<byte> *RendererTest_File(const std::string &name)
{
    auto it = files.find(name);
    return it == files.end() ? nullptr : &it->second;
}

const std::vector<std::string> &RendererTest_FilesAsked(void)
{
    return asked;
}

std::vector<byte> RendererTest_Picture(int width, int height, int seed)
{
    std::vector<byte> picture((size_t)width * height * 4);
    for (byte &b : picture)
        b = (byte)(Rand_NextInt(&seed) >> 16);
    return picture;
}

std::vector<byte> RendererTest_Solid(int width, int height, byte r, byte g, byte b, byte a)
{
    std::vector<byte> picture((size_t)width * height * 4);
    for (size_t i = 0; i < picture.size(); i += 4) {
        picture[i] = r;
        picture[i + 1] = g;
        picture[i + 2] = b;
        picture[i + 3] = a;
    }
    return picture;
}

std::vector<byte> RendererTest_MakeTGA(const std::vector<byte> &rgba, int width, int height, int type,
                                       int pixelSize, bool topFirst)
{
    std::vector<byte> out(18, 0);
    out[2] = (byte)type;
    out[12] = (byte)width;
    out[13] = (byte)(width >> 8);
    out[14] = (byte)height;
    out[15] = (byte)(height >> 8);
    out[16] = (byte)pixelSize;
    out[17] = topFirst ? 0x20 : 0;
    const int bytes = pixelSize / 8;

    // Texels in file order.
    std::vector<const byte *> order;
    for (int i = 0; i < height; i++) {
        int row = topFirst ? i : height - 1 - i;
        for (int col = 0; col < width; col++)
            order.push_back(&rgba[((size_t)row * width + col) * 4]);
    }
    auto put = [&](const byte *t) {
        if (bytes == 1) {
            out.push_back(t[0]);
        } else {
            out.push_back(t[2]);
            out.push_back(t[1]);
            out.push_back(t[0]);
            if (bytes == 4)
                out.push_back(t[3]);
        }
    };
    auto same = [&](const byte *a, const byte *b) { return memcmp(a, b, bytes == 4 ? 4 : 3) == 0; };

    if (type != 10) {
        for (const byte *t : order)
            put(t);
        return out;
    }
    size_t i = 0;
    while (i < order.size()) {
        size_t run = 1;
        while (i + run < order.size() && run < 128 && same(order[i], order[i + run]))
            run++;
        if (run >= 2) {
            out.push_back((byte)(0x80 | (run - 1)));
            put(order[i]);
            i += run;
            continue;
        }
        size_t count = 1;
        while (i + count < order.size() && count < 128 &&
               !(i + count + 1 < order.size() && same(order[i + count], order[i + count + 1])))
            count++;
        out.push_back((byte)(count - 1));
        for (size_t k = 0; k < count; k++)
            put(order[i + k]);
        i += count;
    }
    return out;
}

void RendererTest_AddSampleFile(const std::string &path)
{
    FILE *f = fopen((std::string(JEXAL_BINARY_DIR) + "/sample/basej3/" + path).c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    std::vector<byte> bytes;
    int c;
    while ((c = fgetc(f)) != EOF)
        bytes.push_back((byte)c);
    fclose(f);
    RendererTest_AddFile(path, bytes);
}

void RendererTest_AddSampleGLSL(void)
{
    static const char *const names[] = {
        "generic_single", "lighting_D_direct", "lighting_DB_direct", "lighting_DBS_direct", "lighting_D_omni",
        "lighting_DB_omni", "lighting_DBS_omni", "lighting_D_radiosity", "lighting_DB_radiosity",
        "lighting_DBS_radiosity", "reflection_C", "refraction_C", "dispersion_C", "skybox", "heatHaze", "blur",
        "contrast",
    };
    for (const char *name : names)
        for (const char *side : {"_vp", "_fp"})
            RendererTest_AddSampleFile(std::string("glsl/") + name + side + ".glsl");
}

void RendererTest_StartRenderer(void)
{
    RendererTest_AddSampleGLSL();
    Test_PublishWindowCvars();
    Cvar_SetForced("r_fullscreen", "0");
    Cvar_SetForced("r_mode", "3");
    // A fresh process has none of the renderer's commands yet.
    for (const char *name : {"imagelist", "shaderlist", "shaderexp", "skinlist", "modellist", "modelist",
                             "animationlist", "screenshot", "screenshotJPEG", "gfxinfo"})
        Cmd_DeleteCommand(name);
    GLConfiguration config;
    GLExtensionCaps caps;
    RE_StartRegistration(&config, &caps);
}

// Level sizes and formats are read with an entry point the binding does not
// carry (the engine never asks for them): taken from the loaded driver.
static void GetTexLevelParameteriv(GLenum target, GLint level, GLenum name, GLint *value)
{
    typedef void(APIENTRY * getLevel_t)(GLenum, GLint, GLenum, GLint *);
    static getLevel_t getLevel;
    if (!getLevel)
        getLevel = (getLevel_t)(void *)GetProcAddress(glw_state.driverDll, "glGetTexLevelParameteriv");
    *value = 0;
    getLevel(target, level, name, value);
}

std::vector<byte> RendererTest_ReadTexture(ImageRecord *image, int level, int target)
{
    GL_Bind(image);
    if (!target)
        target = image->target;
    GLint w = 0, h = 0;
    GetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &w);
    GetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &h);
    std::vector<byte> pixels((size_t)w * h * 4);
    if (w > 0 && h > 0)
        jglGetTexImage(target, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

int RendererTest_TexParameter(ImageRecord *image, int name, int level)
{
    GL_Bind(image);
    GLint value = 0;
    if (level >= 0)
        GetTexLevelParameteriv(image->target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X
                                                                      : image->target,
                                  level, name, &value);
    else
        jglGetTexParameteriv(image->target, name, &value);
    return value;
}
