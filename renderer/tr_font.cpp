// Fonts: prebuilt bitmap fonts, one fixed-size file per point size,
// handed to the modules with their glyph shaders registered.  Nothing is
// rasterised here.
#include "renderer/tr_local.h"
#include "renderer/tr_model.h"

#include <string.h>

struct FontCache {
    FontRecord fonts[MAX_FONTS];
    int count;
};
static FontCache fontCache;

static int Font_Int(const byte *p);
static float Font_Float(const byte *p);
static void Font_Decode(const byte *file, FontRecord *font);

void Font_Reset(void) { fontCache.count = 0; }

static int Font_Int(const byte *p)
{
    return (int)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

static float Font_Float(const byte *p)
{
    const int bits = Font_Int(p);
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// The file's little-endian fields into the record.  A glyph's shader name
// is cut at 31 characters so that it always ends inside its field.
static void Font_Decode(const byte *file, FontRecord *font)
{
    for (int i = 0; i < GLYPHS_PER_FONT; i++) {
        const byte *entry = file + i * (int)sizeof(GlyphRecord);
        GlyphRecord *glyph = &font->glyphs[i];
        for (int k = 0; k < 7; k++)
            glyph->metrics[k] = Font_Int(entry + 4 * k);
        for (int k = 0; k < 4; k++)
            glyph->texCoords[k] = Font_Float(entry + 28 + 4 * k);
        glyph->shaderHandle = Font_Int(entry + 44);
        memcpy(glyph->shaderName, entry + 48, sizeof(glyph->shaderName));
        glyph->shaderName[sizeof(glyph->shaderName) - 1] = 0;
    }
    font->glyphScale = Font_Float(file + offsetof(FontRecord, glyphScale));
}

void RE_RegisterFont(const char *, int pointSize, FontRecord *font)
{
    if (!font)
        return;
    if (pointSize <= 0)
        pointSize = 12;
    R_WaitForRenderThread();

    char path[MAX_JPATH];
    Com_sprintf(path, sizeof(path), "fonts/fontImage_%i.dat", pointSize);
    // A font already loaded is handed out even when the cache is full.
    for (int i = 0; i < fontCache.count; i++) {
        if (!Str_CompareNoCase(fontCache.fonts[i].name, path)) {
            memcpy(font, &fontCache.fonts[i], sizeof(*font));
            return;
        }
    }
    // A failure leaves the caller a cleared record, never the contents of
    // whatever it passed in.
    if (fontCache.count >= MAX_FONTS) {
        ri.Print(PRINT_PLAIN, "RE_RegisterFont: Too many fonts registered already.\n");
        memset(font, 0, sizeof(*font));
        return;
    }
    void *buffer = nullptr;
    if (ri.FS_ReadFile(path, nullptr) != FONT_FILE_SIZE || ri.FS_ReadFile(path, &buffer) != FONT_FILE_SIZE ||
        !buffer) {
        if (buffer)
            ri.FS_FreeFile(buffer);
        ri.Print(PRINT_PLAIN, "RE_RegisterFont: FreeType code not available\n");
        memset(font, 0, sizeof(*font));
        return;
    }
    FontRecord *cached = &fontCache.fonts[fontCache.count];
    memset(cached, 0, sizeof(*cached));
    Font_Decode((const byte *)buffer, cached);
    ri.FS_FreeFile(buffer);
    J_strncpyz(cached->name, path, sizeof(cached->name));
    // The last glyph keeps the handle the file holds.
    for (int i = 0; i < GLYPHS_PER_FONT - 1; i++)
        cached->glyphs[i].shaderHandle = RE_RegisterShaderUnmipped(cached->glyphs[i].shaderName);
    fontCache.count++;
    memcpy(font, cached, sizeof(*font));
}
