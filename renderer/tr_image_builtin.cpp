// Images the renderer makes itself (the default texture, plain colours, the
// flat normal map, light falloffs, the fog ramp, cinematic scratch pictures
// and the screen-copy targets) and the colour tables every upload and
// screenshot passes through: gamma, intensity and the overbright shift.
//
// The built-in images are created in one fixed order at every renderer
// start, right after the colour tables, so their registry indexes (and
// texture numbers) are the same on every run.
#include "renderer/tr_local.h"

#include <math.h>
#include <string.h>

enum {
    DEFAULT_IMAGE_SIZE = 16,
    SMALL_IMAGE_SIZE = 8,
    FALLOFF_IMAGE_SIZE = 16,
    FOG_IMAGE_WIDTH = 256,
    FOG_IMAGE_HEIGHT = 32,
};

static void FillPicture(byte *picture, int texels, byte r, byte g, byte b, byte a);
static ImageRecord *MakeFilledImage(const char *name, int size, const byte rgba[4], int flags, int filterType,
                                    int wrapType);

// ---------------------------------------------------------------------------
// Colour tables

int R_OverbrightShift(int requested, int hardwareGamma, int fullscreen, int colorBits)
{
    // Overbright light needs the display's ramp to give the range back, and
    // the ramp exists only fullscreen.
    int shift = hardwareGamma && fullscreen ? requested : 0;
    int most = colorBits <= 16 ? 1 : 2;
    if (shift > most)
        shift = most;
    if (shift < 0)
        shift = 0;
    return shift;
}

void R_ComputeGammaTable(float gamma, int shift, byte table[256])
{
    for (int i = 0; i < 256; i++) {
        int value = i;
        if (gamma != 1.0f)
            value = (int)(255.0 * pow(i / 255.0, 1.0 / gamma) + 0.5);
        value <<= shift;
        table[i] = (byte)(value < 0 ? 0 : value > 255 ? 255 : value);
    }
}

void R_ComputeIntensityTable(float intensity, byte table[256])
{
    for (int i = 0; i < 256; i++) {
        int value = (int)(i * intensity);
        table[i] = (byte)(value > 255 ? 255 : value);
    }
}

void R_UpdateGammaTables(void)
{
    const int shift = R_OverbrightShift(r_overBrightBits->intValue, glConfig.hardwareGamma, glConfig.fullscreen,
                                        glConfig.colorBits);
    tr.overbrightBits = shift;
    tr.identityLight = 1.0f / (float)(1 << shift);
    tr.identityLightByte = (int)(tr.identityLight * 255.0f);

    if (r_intensity->floatValue <= 1.0f)
        ri.Cvar_Set("r_intensity", "1");
    if (r_gamma->floatValue < 0.5f)
        ri.Cvar_Set("r_gamma", "0.5");
    else if (r_gamma->floatValue > 3.0f)
        ri.Cvar_Set("r_gamma", "3.0");

    R_ComputeGammaTable(r_gamma->floatValue, shift, tr.gammaTable);
    R_ComputeIntensityTable(r_intensity->floatValue, tr.intensityTable);

    if (glConfig.hardwareGamma)
        GLimp_ApplyGamma(tr.gammaTable, tr.gammaTable, tr.gammaTable);
}

void R_ApplyGammaToBuffer(byte *bytes, int length)
{
    for (int i = 0; i < length; i++)
        bytes[i] = tr.gammaTable[bytes[i]];
}

// ---------------------------------------------------------------------------
// Fog

void R_BuildFogTable(void)
{
    for (int i = 0; i < FOG_TABLE_SIZE; i++)
        tr.fogTable[i] = sqrtf((float)i / 255.0f);
}

float R_FogDensity(float s, float t)
{
    s -= 1.0f / 512.0f;
    if (s < 0.0f)
        return 0.0f;
    if (t < 1.0f / 32.0f)
        return 0.0f;
    // The ramp steepens over the first rows, then stays.
    if (t < 31.0f / 32.0f)
        s *= (t - 1.0f / 32.0f) / (30.0f / 32.0f);
    s *= 8.0f;
    if (s > 1.0f)
        s = 1.0f;
    return tr.fogTable[(int)(s * (FOG_TABLE_SIZE - 1))];
}

// ---------------------------------------------------------------------------
// Built-in images

void R_MakeFalloffPicture(byte picture[16 * 16 * 4])
{
    for (int y = 0; y < FALLOFF_IMAGE_SIZE; y++) {
        for (int x = 0; x < FALLOFF_IMAGE_SIZE; x++) {
            float dx = 7.5f - (float)x, dy = 7.5f - (float)y;
            int b = (int)(4000.0f / (dx * dx + dy * dy));
            if (b > 255)
                b = 255;
            else if (b < 75)
                b = 0;
            byte *texel = picture + (y * FALLOFF_IMAGE_SIZE + x) * 4;
            texel[0] = texel[1] = texel[2] = (byte)b;
            texel[3] = 255;
        }
    }
}

static void FillPicture(byte *picture, int texels, byte r, byte g, byte b, byte a)
{
    for (int i = 0; i < texels; i++, picture += 4) {
        picture[0] = r;
        picture[1] = g;
        picture[2] = b;
        picture[3] = a;
    }
}

static ImageRecord *MakeFilledImage(const char *name, int size, const byte rgba[4], int flags, int filterType,
                                    int wrapType)
{
    byte picture[DEFAULT_IMAGE_SIZE * DEFAULT_IMAGE_SIZE * 4];
    FillPicture(picture, size * size, rgba[0], rgba[1], rgba[2], rgba[3]);
    return R_CreateImage(name, picture, size, size, flags, filterType, wrapType);
}

void R_MakeBuiltinImages(void)
{
    byte picture[DEFAULT_IMAGE_SIZE * DEFAULT_IMAGE_SIZE * 4];

    // The missing-texture picture: dim grey inside a white frame.
    memset(picture, 32, sizeof(picture));
    for (int i = 0; i < DEFAULT_IMAGE_SIZE; i++) {
        const int last = DEFAULT_IMAGE_SIZE - 1;
        memset(picture + (0 * DEFAULT_IMAGE_SIZE + i) * 4, 255, 4);
        memset(picture + (last * DEFAULT_IMAGE_SIZE + i) * 4, 255, 4);
        memset(picture + (i * DEFAULT_IMAGE_SIZE + 0) * 4, 255, 4);
        memset(picture + (i * DEFAULT_IMAGE_SIZE + last) * 4, 255, 4);
    }
    tr.defaultImage = R_CreateImage("_default", picture, DEFAULT_IMAGE_SIZE, DEFAULT_IMAGE_SIZE,
                                    IMGFLAG_NOPICMIP, IMGFILTER_DEFAULT, IMGWRAP_REPEAT);

    static const byte white[4] = {255, 255, 255, 255};
    static const byte black[4] = {0, 0, 0, 0};
    static const byte flat[4] = {128, 128, 128, 0};
    const byte identity[4] = {(byte)tr.identityLightByte, (byte)tr.identityLightByte, (byte)tr.identityLightByte,
                              255};
    tr.whiteImage = MakeFilledImage("_white", SMALL_IMAGE_SIZE, white, IMGFLAG_NOPICMIP, IMGFILTER_LINEAR,
                                    IMGWRAP_REPEAT);
    tr.blackImage = MakeFilledImage("_black", SMALL_IMAGE_SIZE, black, IMGFLAG_NOPICMIP, IMGFILTER_LINEAR,
                                    IMGWRAP_REPEAT);
    tr.flatImage = MakeFilledImage("_flat", SMALL_IMAGE_SIZE, flat, IMGFLAG_NOPICMIP | IMGFLAG_NORMALMAP,
                                   IMGFILTER_LINEAR, IMGWRAP_REPEAT);
    tr.identityLightImage = MakeFilledImage("_identityLight", SMALL_IMAGE_SIZE, identity, IMGFLAG_NOPICMIP,
                                            IMGFILTER_LINEAR, IMGWRAP_REPEAT);

    // Cinematic frames overwrite these; they start black.
    memset(picture, 0, sizeof(picture));
    for (int i = 0; i < IMAGE_SCRATCH_COUNT; i++)
        tr.scratchImage[i] = R_CreateImage("_scratch", picture, DEFAULT_IMAGE_SIZE, DEFAULT_IMAGE_SIZE, 0,
                                           IMGFILTER_LINEAR, IMGWRAP_CLAMP);

    R_MakeFalloffPicture(picture);
    tr.dlightImage = R_CreateImage("_dlight", picture, FALLOFF_IMAGE_SIZE, FALLOFF_IMAGE_SIZE, IMGFLAG_NOPICMIP,
                                   IMGFILTER_LINEAR, IMGWRAP_CLAMP);

    byte *fog = (byte *)ri.Hunk_AllocateTempMemory(FOG_IMAGE_WIDTH * FOG_IMAGE_HEIGHT * 4);
    for (int y = 0; y < FOG_IMAGE_HEIGHT; y++) {
        for (int x = 0; x < FOG_IMAGE_WIDTH; x++) {
            byte *texel = fog + (y * FOG_IMAGE_WIDTH + x) * 4;
            float density = R_FogDensity((x + 0.5f) / FOG_IMAGE_WIDTH, (y + 0.5f) / FOG_IMAGE_HEIGHT);
            texel[0] = texel[1] = texel[2] = 255;
            texel[3] = (byte)(255.0f * density);
        }
    }
    tr.fogImage = R_CreateImage("_fog", fog, FOG_IMAGE_WIDTH, FOG_IMAGE_HEIGHT, IMGFLAG_NOPICMIP,
                                IMGFILTER_LINEAR, IMGWRAP_CLAMP);
    ri.Hunk_FreeTempMemory(fog);
    // Beyond the ramp the fog is full: white, opaque.
    static const float fogBorder[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    GL_Bind(tr.fogImage);
    jglTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, fogBorder);

    tr.noFalloffImage = MakeFilledImage("_noFalloff", SMALL_IMAGE_SIZE, white, IMGFLAG_NOPICMIP, IMGFILTER_LINEAR,
                                        IMGWRAP_EDGE_CLAMP);

    R_MakeFalloffPicture(picture);
    tr.attenuationXYImage = R_CreateImage("_attenuationXY", picture, FALLOFF_IMAGE_SIZE, FALLOFF_IMAGE_SIZE,
                                          IMGFLAG_NOPICMIP, IMGFILTER_LINEAR, IMGWRAP_CLAMP);

    // Screen copies fill these later; cleared so that every start uploads
    // (and lists) the same thing.
    const int width = Math_NextPowerOfTwo(glConfig.videoWidth);
    const int height = Math_NextPowerOfTwo(glConfig.videoHeight);
    byte *screen = (byte *)ri.Hunk_AllocateTempMemory(width * height * 4);
    memset(screen, 0, (size_t)width * height * 4);
    tr.currentRenderImage = R_CreateImage("_currentRender", screen, width, height, IMGFLAG_NOPICMIP,
                                          IMGFILTER_DEFAULT, IMGWRAP_REPEAT);
    tr.currentRenderNearestImage = R_CreateImage("_currentRenderNearest", screen, width, height, IMGFLAG_NOPICMIP,
                                                 IMGFILTER_NEAREST, IMGWRAP_REPEAT);
    tr.contrastRenderImage = R_CreateImage("_contrastRender", screen, width, height, IMGFLAG_NOPICMIP,
                                           IMGFILTER_LINEAR, IMGWRAP_REPEAT);
    ri.Hunk_FreeTempMemory(screen);
}
