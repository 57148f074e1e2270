// Skins: named maps from surface names to shaders, read from ".skin"
// files, or for any other name a single surface of empty name drawn with
// the shader of that name.
#include "renderer/tr_local.h"
#include "renderer/tr_model.h"

#include <string.h>

struct SkinRegistry {
    SkinRecord *skins[MAX_SKINS];
    int count;
};
static SkinRegistry skinRegistry;

static SkinRecord *Skin_Alloc(const char *name);
static void Skin_AddSurface(SkinRecord *skin, const char *surfaceName, const char *shaderName);
static void Skin_ReadFile(SkinRecord *skin, const char *text);

static SkinRecord *Skin_Alloc(const char *name)
{
    SkinRecord *skin = (SkinRecord *)ri.Hunk_Alloc(sizeof(SkinRecord), HUNK_PREF_LOW);
    J_strncpyz(skin->name, name, sizeof(skin->name));
    skinRegistry.skins[skinRegistry.count++] = skin;
    return skin;
}

// Entries past the last slot are ignored.
static void Skin_AddSurface(SkinRecord *skin, const char *surfaceName, const char *shaderName)
{
    if (skin->surfaceCount >= MAX_SKIN_SURFACES)
        return;
    SkinSurface *surface = (SkinSurface *)ri.Hunk_Alloc(sizeof(SkinSurface), HUNK_PREF_LOW);
    J_strncpyz(surface->name, surfaceName, sizeof(surface->name));
    surface->shader = R_FindOrBuildShader(shaderName, LMI_NONE, 1);
    skin->surfaces[skin->surfaceCount++] = surface;
}

void Skin_Init(void)
{
    memset(&skinRegistry, 0, sizeof(skinRegistry));
    SkinRecord *skin = Skin_Alloc("<default skin>");
    SkinSurface *surface = (SkinSurface *)ri.Hunk_Alloc(sizeof(SkinSurface), HUNK_PREF_LOW);
    surface->shader = shaderRegistry.defaultShader;
    skin->surfaces[skin->surfaceCount++] = surface;
}

SkinRecord *R_GetSkinByHandle(int handle)
{
    if (handle < 1 || handle >= skinRegistry.count)
        return skinRegistry.skins[0];
    return skinRegistry.skins[handle];
}

int R_SkinCount(void) { return skinRegistry.count; }

// One entry a line: surface name, comma, shader name.  Tag lines name a
// place on the model, not a surface: they carry no shader.
static void Skin_ReadFile(SkinRecord *skin, const char *text)
{
    for (;;) {
        char surfaceName[MAX_JPATH];
        const char *token = R_ParseSkinToken(&text);
        if (!token[0])
            break;
        J_strncpyz(surfaceName, token, sizeof(surfaceName));
        Str_ToLower(surfaceName);
        if (*text == ',')
            text++;
        if (strstr(surfaceName, "tag_"))
            continue;
        Skin_AddSurface(skin, surfaceName, R_ParseSkinToken(&text));
    }
}

int RE_RegisterSkin(const char *name)
{
    if (!name || !name[0]) {
        ri.Print(PRINT_PLAIN, "Empty name passed to RE_RegisterSkin\n");
        return 0;
    }
    if (strlen(name) >= MAX_JPATH) {
        ri.Print(PRINT_PLAIN, "Skin name exceeds MAX_JPATH\n");
        return 0;
    }
    for (int i = 1; i < skinRegistry.count; i++) {
        const SkinRecord *known = skinRegistry.skins[i];
        if (!Str_CompareNoCase(known->name, name))
            return known->surfaceCount ? i : 0;
    }
    if (skinRegistry.count >= MAX_SKINS) {
        ri.Print(PRINT_WARNING, "WARNING: RE_RegisterSkin( '%s' ) MAX_SKINS hit\n", name);
        return 0;
    }
    SkinRecord *skin = Skin_Alloc(name);
    const int handle = skinRegistry.count - 1;
    R_WaitForRenderThread();

    const size_t length = strlen(name);
    if (length < 5 || strcmp(name + length - 5, ".skin")) {
        Skin_AddSurface(skin, "", name);
        return handle;
    }
    void *buffer = nullptr;
    if (ri.FS_ReadFile(name, &buffer) < 0 || !buffer)
        return 0;
    Skin_ReadFile(skin, (const char *)buffer);
    ri.FS_FreeFile(buffer);
    return skin->surfaceCount ? handle : 0;
}

void R_SkinlistCommand(void)
{
    ri.Print(PRINT_PLAIN, "------------------\n");
    for (int i = 0; i < skinRegistry.count; i++) {
        const SkinRecord *skin = skinRegistry.skins[i];
        ri.Print(PRINT_PLAIN, "%3i:%s\n", i, skin->name);
        for (int j = 0; j < skin->surfaceCount; j++)
            ri.Print(PRINT_PLAIN, "       %s = %s\n", skin->surfaces[j]->name, skin->surfaces[j]->shader->name);
    }
    ri.Print(PRINT_PLAIN, "------------------\n");
}
