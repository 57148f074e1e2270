// From a picture's text in a shader to an image: file names (TGA first, then
// JPEG), the image programs that derive a picture from others (height map to
// normal map, sum of normal maps, inverted or re-channelled pictures), the
// registry lookup that makes asking twice cheap, cube maps from six files,
// and the tokenizer of skin files.
//
// An image program is one expression, read token by token without crossing
// lines:  heightMap( textures/h.tga, 4 ),  addNormals( a, heightMap( b, 2 ) ).
// A syntax error is a warning and keeps what was loaded so far; the flags
// word of the caller is changed only by programs that complete.
#include "renderer/tr_local.h"

#include <stdlib.h>
#include <string.h>

enum {
    IMAGE_FILE_NAME_SIZE = 64,
    SKIN_TOKEN_SIZE = 1024,
    CUBE_FACES = 6,
};

static int ExpectToken(const char **text, const char *expected, const char *program);
static int LoadInner(const char **text, byte **pixels, int *width, int *height, int *flags,
                     const char *program);
static void LoadImageFile(const char *token, byte **pixels, int *width, int *height);
static void ProgramHeightMap(const char **text, byte **pixels, int *width, int *height, int *flags);
static void ProgramAddNormals(const char **text, byte **pixels, int *width, int *height, int *flags);
static void ProgramOnePicture(const char **text, const char *program, byte **pixels, int *width, int *height,
                              int *flags);

// ---------------------------------------------------------------------------
// Finding images

ImageRecord *R_FindImageFile(const char *name, int flags, int filterType, int wrapType)
{
    if (!name)
        return nullptr;
    char request[IMAGE_MAX_REQUEST_NAME];
    J_strncpyz(request, name, sizeof(request));

    ImageRecord *image = R_LookupImage(request);
    if (image) {
        // "_white" is asked for under every combination; it never matters.
        if (strcmp(request, "_white")) {
            if ((image->flags ^ flags) & IMGFLAG_NOPICMIP)
                ri.Print(PRINT_DEVELOPER, "WARNING: reused image %s with mixed allowPicmip parm\n", request);
            if (image->wrapType != wrapType)
                ri.Print(PRINT_DEVELOPER, "WARNING: reused image %s with mixed glWrapType parm\n", request);
        }
        return image;
    }

    byte *pixels;
    int width, height;
    const char *cursor = request;
    R_LoadImage(&cursor, &pixels, &width, &height, &flags);
    if (!pixels)
        return nullptr;
    image = R_CreateImage(request, pixels, width, height, flags, filterType, wrapType);
    ri.Free(pixels);
    return image;
}

ImageRecord *R_FindCubeImage(const char *baseName, int flags, int filterType, int wrapType)
{
    static const char *const suffixes[CUBE_FACES] = {"px", "nx", "py", "ny", "pz", "nz"};
    if (!baseName)
        return nullptr;
    char name[IMAGE_NAME_SIZE];
    J_strncpyz(name, baseName, sizeof(name));
    ImageRecord *image = R_LookupImage(name);
    if (image)
        return image;

    byte *faces[CUBE_FACES] = {};
    int width = 0, height = 0, complete = 1;
    for (int i = 0; i < CUBE_FACES && complete; i++) {
        char faceName[IMAGE_NAME_SIZE + 16];
        int w, h;
        Com_sprintf(faceName, sizeof(faceName), "%s_%s.tga", name, suffixes[i]);
        LoadTGA(faceName, &faces[i], &w, &h);
        if (!faces[i] || w != h) {
            complete = 0;
        } else if (i > 0 && w != width) {
            // Every face is uploaded at one size: a face of another size would
            // be read past its end (or only in part).
            ri.Print(PRINT_WARNING, "WARNING: cube map face '%s' is %i x %i, not %i x %i\n", faceName, w, h,
                     width, height);
            complete = 0;
        }
        width = w;
        height = h;
    }
    if (complete)
        image = R_CreateCubeImage(name, faces, width, height, flags, filterType, wrapType);
    for (byte *face : faces)
        if (face)
            ri.Free(face);
    return image;
}

// ---------------------------------------------------------------------------
// Image expressions

void R_LoadImage(const char **text, byte **pixels, int *width, int *height, int *flags)
{
    *pixels = nullptr;
    *width = *height = 0;

    char token[IMAGE_MAX_REQUEST_NAME];
    J_strncpyz(token, Com_ParseExt(text, 0), sizeof(token));
    if (!token[0]) {
        ri.Print(PRINT_WARNING, "WARNING: NULL parameter for R_LoadImage\n");
        return;
    }

    if (!Str_CompareNoCase(token, "heightMap")) {
        ProgramHeightMap(text, pixels, width, height, flags);
    } else if (!Str_CompareNoCase(token, "addNormals")) {
        ProgramAddNormals(text, pixels, width, height, flags);
    } else if (!Str_CompareNoCase(token, "invertAlpha") || !Str_CompareNoCase(token, "invertColor") ||
               !Str_CompareNoCase(token, "makeIntensity") || !Str_CompareNoCase(token, "makeAlpha")) {
        ProgramOnePicture(text, token, pixels, width, height, flags);
    } else if (!Str_CompareNoCase(token, "smoothNormals") || !Str_CompareNoCase(token, "add") ||
               !Str_CompareNoCase(token, "scale")) {
        // Known words without a picture behind them.
    } else {
        LoadImageFile(token, pixels, width, height);
    }
}

static void LoadImageFile(const char *token, byte **pixels, int *width, int *height)
{
    char name[IMAGE_FILE_NAME_SIZE];
    J_strncpyz(name, token, sizeof(name));
    Com_AddDefaultExtension(name, sizeof(name), ".tga");
    int length = (int)strlen(name);
    const char *extension = length >= 4 ? name + length - 4 : "";
    if (!Str_CompareNoCase(extension, ".tga")) {
        LoadTGA(name, pixels, width, height);
        if (*pixels)
            return;
        // The same picture may have been shipped as a JPEG.
        strcpy(name + length - 3, "jpg");
        R_LoadJpegImage(name, pixels, width, height);
    } else if (!Str_CompareNoCase(extension, ".jpg")) {
        R_LoadJpegImage(name, pixels, width, height);
    }
}

// The next token must be `expected`; otherwise a warning naming the program.
static int ExpectToken(const char **text, const char *expected, const char *program)
{
    const char *token = Com_ParseExt(text, 0);
    if (!strcmp(token, expected))
        return 1;
    ri.Print(PRINT_WARNING, "WARNING: expecting '%s', found '%s' for %s\n", expected, token, program);
    return 0;
}

// The inner expression of a program; 0 (after the program's warning) when it
// gave no picture.
static int LoadInner(const char **text, byte **pixels, int *width, int *height, int *flags,
                     const char *program)
{
    R_LoadImage(text, pixels, width, height, flags);
    if (*pixels)
        return 1;
    ri.Print(PRINT_WARNING, "WARNING: failed loading of image for %s\n", program);
    return 0;
}

static void ProgramHeightMap(const char **text, byte **pixels, int *width, int *height, int *flags)
{
    if (!ExpectToken(text, "(", "heightMap"))
        return;
    if (!LoadInner(text, pixels, width, height, flags, "heightMap"))
        return;
    if (strcmp(Com_ParseExt(text, 0), ",")) {
        ri.Print(PRINT_WARNING, "WARNING: no matching ',' found\n");
        return;
    }
    float scale = (float)atof(Com_ParseExt(text, 0));
    if (!ExpectToken(text, ")", "heightMap"))
        return;
    R_HeightMapToNormalMap(*pixels, *width, *height, scale);
    *flags = (*flags & ~(IMGFLAG_INTENSITY | IMGFLAG_ALPHA)) | IMGFLAG_NORMALMAP;
}

static void ProgramAddNormals(const char **text, byte **pixels, int *width, int *height, int *flags)
{
    if (!ExpectToken(text, "(", "addNormals"))
        return;
    R_LoadImage(text, pixels, width, height, flags);
    if (!*pixels) {
        ri.Print(PRINT_WARNING, "WARNING: failed loading of first image for addNormals\n");
        return;
    }
    if (strcmp(Com_ParseExt(text, 0), ",")) {
        ri.Print(PRINT_WARNING, "WARNING: no matching ',' found\n");
        return;
    }
    byte *second;
    int secondWidth, secondHeight;
    R_LoadImage(text, &second, &secondWidth, &secondHeight, flags);
    if (!second) {
        ri.Print(PRINT_WARNING, "WARNING: failed loading of second image for addNormals\n");
        return;
    }
    // Only a warning here: the sum is made all the same.
    ExpectToken(text, ")", "addNormals");
    if (secondWidth != *width || secondHeight != *height) {
        ri.Print(PRINT_WARNING, "WARNING: images for addNormals have different dimensions\n");
    } else {
        R_AddNormalMaps(*pixels, second, *width, *height);
        *flags = (*flags & ~(IMGFLAG_INTENSITY | IMGFLAG_ALPHA)) | IMGFLAG_NORMALMAP;
    }
    ri.Free(second);
}

static void ProgramOnePicture(const char **text, const char *program, byte **pixels, int *width, int *height,
                              int *flags)
{
    // The warnings name the program as the table spells it, whatever case
    // the text used.
    static const char *const names[] = {"invertAlpha", "invertColor", "makeIntensity", "makeAlpha"};
    int kind = 0;
    while (Str_CompareNoCase(names[kind], program))
        kind++;
    program = names[kind];

    if (!ExpectToken(text, "(", program))
        return;
    if (!LoadInner(text, pixels, width, height, flags, program))
        return;
    if (!ExpectToken(text, ")", program))
        return;

    byte *p = *pixels;
    const int texels = *width * *height;
    for (int i = 0; i < texels; i++, p += 4) {
        switch (kind) {
        case 0:
            p[3] = (byte)(255 - p[3]);
            break;
        case 1:
            p[0] = (byte)(255 - p[0]);
            p[1] = (byte)(255 - p[1]);
            p[2] = (byte)(255 - p[2]);
            break;
        case 2:
            p[1] = p[2] = p[3] = p[0];
            break;
        default:
            p[3] = (byte)((p[0] + p[1] + p[2]) / 3);
            p[0] = p[1] = p[2] = 255;
            break;
        }
    }
    if (kind == 2)
        *flags = (*flags & ~(IMGFLAG_ALPHA | IMGFLAG_NORMALMAP)) | IMGFLAG_INTENSITY;
    else if (kind == 3)
        *flags &= IMGFLAG_NORMALMAP;
}

// ---------------------------------------------------------------------------
// Skin files

const char *R_ParseSkinToken(const char **text)
{
    static char token[SKIN_TOKEN_SIZE];
    token[0] = 0;
    if (!*text)
        return token;
    const char *p = *text;

    // Blanks and comments.
    for (;;) {
        while (*p && (unsigned char)*p <= ' ')
            p++;
        if (p[0] == '/' && p[1] == '/') {
            while (*p && *p != '\n')
                p++;
        } else if (p[0] == '/' && p[1] == '*') {
            p += 2;
            while (*p && !(p[0] == '*' && p[1] == '/'))
                p++;
            if (*p)
                p += 2;
        } else {
            break;
        }
    }
    if (!*p) {
        *text = p;
        return token;
    }

    int length = 0;
    if (*p == '"') {
        // A quoted token longer than the buffer keeps what fits.
        p++;
        while (*p && *p != '"') {
            if (length < SKIN_TOKEN_SIZE - 1)
                token[length++] = *p;
            p++;
        }
        if (*p == '"')
            p++;
        token[length] = 0;
        *text = p;
        return token;
    }

    while ((unsigned char)*p > ' ' && *p != ',') {
        if (length < SKIN_TOKEN_SIZE)
            token[length] = *p;
        length++;
        p++;
    }
    // A word that fills the whole buffer leaves no room for its end: none.
    if (length >= SKIN_TOKEN_SIZE)
        length = 0;
    token[length] = 0;
    *text = p;
    return token;
}
