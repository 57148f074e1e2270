// The image registry and the upload of RGBA pixels to GL textures.
//
// Images live in one array in creation order (at most MAX_DRAWIMAGES) and in
// a 1024-bucket name hash; records come from the hunk and are never freed
// one by one.  The renderer names its textures itself (IMAGE_TEXNUM_BASE
// plus the registry index) instead of asking GL for names, so a texture
// number tells which image it is.
//
// An upload works in one temporary block: the picture is copied or
// resampled into it at the upload size, passed through the colour tables,
// sent as level 0, then reduced in place level by level for the mip chain.
#include "renderer/tr_local.h"

#include <string.h>

enum { IMAGE_UPLOAD_CHECK_LINE = 1184 };

static struct {
    ImageRecord *images[MAX_DRAWIMAGES];
    int count;
    ImageRecord *hashTable[IMAGE_HASH_SIZE];
    // Filters of mip-mapped images, from the texture mode.  They start as
    // the default mode's so that an image made before any mode is applied
    // still gets valid filters.
    int filterMin = GL_LINEAR_MIPMAP_LINEAR;
    int filterMax = GL_LINEAR;
} imageRegistry;

struct TextureModeRow {
    const char *name;
    int minimize, maximize;
};

static const TextureModeRow textureModes[] = {
    {"GL_NEAREST", GL_NEAREST, GL_NEAREST},
    {"GL_LINEAR", GL_LINEAR, GL_LINEAR},
    {"GL_NEAREST_MIPMAP_NEAREST", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
    {"GL_LINEAR_MIPMAP_NEAREST", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
    {"GL_NEAREST_MIPMAP_LINEAR", GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST},
    {"GL_LINEAR_MIPMAP_LINEAR", GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
};

static ImageRecord *CreateImage(const char *caller, const char *name, const byte *const *faces, int faceCount,
                                int width, int height, int flags, int filterType, int wrapType);
static void UploadImage(ImageRecord *image, const byte *const *faces, int faceCount);
static int ChooseInternalFormat(const byte *picture, int texels, int flags);
static void SetFilterAndWrap(ImageRecord *image);
static const char *InternalFormatName(int format);
static const char *WrapName(int wrapType, char *scratch, int size);

// ---------------------------------------------------------------------------
// Names

int R_HashImageName(const char *name)
{
    return (int)(Str_PathNameSum(name) & (IMAGE_HASH_SIZE - 1));
}

ImageRecord *R_LookupImage(const char *name)
{
    char key[IMAGE_NAME_SIZE];
    // Records keep 63 characters, so a lookup compares what a record can hold.
    J_strncpyz(key, name, sizeof(key));
    for (ImageRecord *image = imageRegistry.hashTable[R_HashImageName(key)]; image; image = image->hashNext)
        if (!Str_CompareNoCase(image->name, key))
            return image;
    return nullptr;
}

int R_ImageCount(void)
{
    return imageRegistry.count;
}

ImageRecord *R_ImageAt(int index)
{
    return index >= 0 && index < imageRegistry.count ? imageRegistry.images[index] : nullptr;
}

// ---------------------------------------------------------------------------
// Creation

ImageRecord *R_CreateImage(const char *name, const byte *pixels, int width, int height,
                           int flags, int filterType, int wrapType)
{
    return CreateImage("R_CreateImage", name, &pixels, 1, width, height, flags, filterType, wrapType);
}

ImageRecord *R_CreateCubeImage(const char *name, const byte *const *faces, int width, int height,
                               int flags, int filterType, int wrapType)
{
    return CreateImage("R_CreateCubeImage", name, faces, 6, width, height, flags, filterType, wrapType);
}

static ImageRecord *CreateImage(const char *caller, const char *name, const byte *const *faces, int faceCount,
                                int width, int height, int flags, int filterType, int wrapType)
{
    if (strlen(name) >= IMAGE_MAX_REQUEST_NAME)
        ri.Error(ERRLVL_DROP, "%s: \"%s\" is too long\n", caller, name);
    if (imageRegistry.count == MAX_DRAWIMAGES)
        ri.Error(ERRLVL_DROP, "%s: MAX_DRAWIMAGES hit\n", caller);

    ImageRecord *image = (ImageRecord *)ri.Hunk_Alloc(sizeof(ImageRecord), 1);
    image->textureNumber = IMAGE_TEXNUM_BASE + imageRegistry.count;
    imageRegistry.images[imageRegistry.count++] = image;
    J_strncpyz(image->name, name, sizeof(image->name));
    image->width = width;
    image->height = height;
    image->target = faceCount == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    if (!strncmp(name, "_lightmap", 9))
        flags |= IMGFLAG_NOALPHA;
    image->flags = flags;
    image->filterType = filterType;
    image->wrapType = wrapType;

    GL_Bind(image);
    UploadImage(image, faces, faceCount);
    jglBindTexture(image->target, 0);
    glState.currentTextures[glState.currentUnit] = 0;

    int bucket = R_HashImageName(image->name);
    image->hashNext = imageRegistry.hashTable[bucket];
    imageRegistry.hashTable[bucket] = image;
    return image;
}

// ---------------------------------------------------------------------------
// Upload

static int ChooseInternalFormat(const byte *picture, int texels, int flags)
{
    if (flags & IMGFLAG_NOALPHA)
        return 3;
    const int bits = r_texturebits->intValue;
    if (!R_PictureHasAlpha(picture, texels)) {
        if (glConfig.compressedTextures == 1)
            return GL_RGB4_S3TC;
        return bits == 16 ? GL_RGB5 : bits == 32 ? GL_RGB8 : 3;
    }
    if (flags & IMGFLAG_INTENSITY)
        return GL_INTENSITY8;
    if (flags & IMGFLAG_ALPHA)
        return GL_ALPHA8;
    return bits == 16 ? GL_RGBA4 : bits == 32 ? GL_RGBA8 : 4;
}

static void UploadImage(ImageRecord *image, const byte *const *faces, int faceCount)
{
    const int flags = image->flags;
    const int normalMap = flags & IMGFLAG_NORMALMAP;
    const int mipmapped = image->filterType == IMGFILTER_DEFAULT;
    const int cubeSize = faceCount == 6 || (flags & IMGFLAG_CUBESIZE);
    const int limit = cubeSize ? glExtCaps.maxCubeMapSize : glConfig.maxTextureSize;

    int width, height;
    R_UploadSize(image->width, image->height, r_roundImagesDown->intValue,
                 flags & IMGFLAG_NOPICMIP ? 0 : r_picmip->intValue, limit, &width, &height);

    byte *buffer = (byte *)ri.Hunk_AllocateTempMemory(width * height * 4);
    // The filtered reduction needs a second block for the level it makes.
    byte *scratch = nullptr;
    if (mipmapped && !normalMap && !r_simpleMipMaps->intValue && width > 1 && height > 1)
        scratch = (byte *)ri.Hunk_AllocateTempMemory((width / 2) * (height / 2) * 4);

    image->internalFormat = ChooseInternalFormat(faces[0], image->width * image->height, flags);
    image->uploadWidth = width;
    image->uploadHeight = height;

    // The colour table of this image: default-filtered images only through
    // gamma, the others through intensity and then gamma; gamma only when the
    // display has no hardware ramp to do it.
    byte colorTable[256];
    int mapColors = 0;
    if (!normalMap) {
        const int softwareGamma = !glConfig.hardwareGamma;
        for (int i = 0; i < 256; i++) {
            int v = mipmapped ? i : tr.intensityTable[i];
            colorTable[i] = (byte)(softwareGamma ? tr.gammaTable[v] : v);
            if (colorTable[i] != i)
                mapColors = 1;
        }
    }

    for (int face = 0; face < faceCount; face++) {
        const int target = faceCount == 6 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
        if (width == image->width && height == image->height)
            memcpy(buffer, faces[face], (size_t)width * height * 4);
        else
            R_ResampleTexture(faces[face], image->width, image->height, buffer, width, height, normalMap);
        if (mapColors)
            R_MapColors(buffer, width * height, colorTable);

        jglTexImage2D(target, 0, image->internalFormat, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer);

        if (mipmapped) {
            int w = width, h = height, level = 0;
            while (w > 1 || h > 1) {
                if (normalMap) {
                    R_MipMapNormal(buffer, w, h);
                } else if (scratch && w > 1 && h > 1) {
                    R_MipMapFiltered(buffer, w, h, scratch);
                    memcpy(buffer, scratch, (size_t)(w / 2) * (h / 2) * 4);
                } else {
                    R_MipMapSimple(buffer, w, h);
                }
                w = w > 1 ? w >> 1 : 1;
                h = h > 1 ? h >> 1 : 1;
                level++;
                if (r_colorMipLevels->intValue && !normalMap)
                    R_TintMipLevel(buffer, w * h, level);
                jglTexImage2D(target, level, image->internalFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
            }
        }
        SetFilterAndWrap(image);
    }

    R_ReportGLError("tr_image", IMAGE_UPLOAD_CHECK_LINE);
    if (scratch)
        ri.Hunk_FreeTempMemory(scratch);
    ri.Hunk_FreeTempMemory(buffer);
}

static void SetFilterAndWrap(ImageRecord *image)
{
    const int target = image->target;
    switch (image->filterType) {
    case IMGFILTER_DEFAULT:
        jglTexParameterf(target, GL_TEXTURE_MIN_FILTER, (float)imageRegistry.filterMin);
        jglTexParameterf(target, GL_TEXTURE_MAG_FILTER, (float)imageRegistry.filterMax);
        if (glExtCaps.anisotropic)
            jglTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, r_ext_texture_filter_anisotropic->floatValue);
        break;
    case IMGFILTER_NEAREST:
        jglTexParameterf(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        jglTexParameterf(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        break;
    case IMGFILTER_LINEAR:
        jglTexParameterf(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        jglTexParameterf(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        break;
    default:
        ri.Print(PRINT_WARNING, "WARNING: unknown filter type for image '%s'\n", image->name);
        jglTexParameterf(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        jglTexParameterf(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        break;
    }

    static const float opaqueBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    static const float transparentBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int wrap;
    switch (image->wrapType) {
    case IMGWRAP_REPEAT:
        wrap = GL_REPEAT;
        break;
    case IMGWRAP_CLAMP:
        wrap = GL_CLAMP;
        break;
    case IMGWRAP_EDGE_CLAMP:
        wrap = GL_CLAMP_TO_EDGE;
        break;
    case IMGWRAP_ZERO_CLAMP:
        wrap = GL_CLAMP_TO_BORDER;
        jglTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, opaqueBlack);
        break;
    case IMGWRAP_ALPHA_ZERO_CLAMP:
        wrap = GL_CLAMP_TO_BORDER;
        jglTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, transparentBlack);
        break;
    default:
        ri.Print(PRINT_WARNING, "WARNING: unknown wrap type for image '%s'\n", image->name);
        wrap = GL_REPEAT;
        break;
    }
    jglTexParameterf(target, GL_TEXTURE_WRAP_S, (float)wrap);
    jglTexParameterf(target, GL_TEXTURE_WRAP_T, (float)wrap);
}

// ---------------------------------------------------------------------------
// Texture mode

void R_ApplyTextureMode(const char *mode)
{
    const TextureModeRow *row = nullptr;
    for (const TextureModeRow &candidate : textureModes)
        if (!Str_CompareNoCase(candidate.name, mode))
            row = &candidate;
    if (!row) {
        ri.Print(PRINT_PLAIN, "bad filter name\n");
        return;
    }
    if (row->minimize == GL_LINEAR_MIPMAP_LINEAR && glConfig.hardwareType == GLHARDWARE_VOODOO_2D3D) {
        ri.Print(PRINT_PLAIN, "Refusing to set trilinear on a voodoo.\n");
        row = &textureModes[3];     // GL_LINEAR_MIPMAP_NEAREST
    }
    imageRegistry.filterMin = row->minimize;
    imageRegistry.filterMax = row->maximize;

    if (glExtCaps.anisotropic) {
        if (r_ext_texture_filter_anisotropic->floatValue > glExtCaps.maxAnisotropy) {
            char text[32];
            Com_sprintf(text, sizeof(text), "%f", glExtCaps.maxAnisotropy);
            ri.Cvar_Set("r_ext_texture_filter_anisotropic", text);
        } else if (r_ext_texture_filter_anisotropic->floatValue < 1.0f) {
            ri.Cvar_Set("r_ext_texture_filter_anisotropic", "1.0");
        }
    }

    for (int i = 0; i < imageRegistry.count; i++) {
        ImageRecord *image = imageRegistry.images[i];
        if (image->filterType != IMGFILTER_DEFAULT)
            continue;
        GL_Bind(image);
        jglTexParameterf(image->target, GL_TEXTURE_MIN_FILTER, (float)imageRegistry.filterMin);
        jglTexParameterf(image->target, GL_TEXTURE_MAG_FILTER, (float)imageRegistry.filterMax);
        if (glExtCaps.anisotropic)
            jglTexParameterf(image->target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                             r_ext_texture_filter_anisotropic->floatValue);
    }
}

// ---------------------------------------------------------------------------
// Statistics and listing

int R_CountUsedImageTexels(void)
{
    int total = 0;
    for (int i = 0; i < imageRegistry.count; i++) {
        const ImageRecord *image = imageRegistry.images[i];
        if (image->frameUsed == tr.frameCount)
            total += image->uploadWidth * image->uploadHeight;
    }
    return total;
}

static const char *InternalFormatName(int format)
{
    switch (format) {
    case 1: return "I    ";
    case 2: return "IA   ";
    case 3: return "RGB  ";
    case 4: return "RGBA ";
    case GL_RGB5: return "RGB5 ";
    case GL_RGB8: return "RGB8";
    case GL_RGBA4: return "RGBA4";
    case GL_RGBA8: return "RGBA8";
    case GL_RGB4_S3TC: return "S3TC ";
    default: return "???? ";
    }
}

static const char *WrapName(int wrapType, char *scratch, int size)
{
    switch (wrapType) {
    case IMGWRAP_REPEAT: return "rept  ";
    case IMGWRAP_CLAMP: return "clmp  ";
    case IMGWRAP_EDGE_CLAMP: return "eclmp ";
    case IMGWRAP_ZERO_CLAMP: return "zclmp ";
    case IMGWRAP_ALPHA_ZERO_CLAMP: return "azclmp";
    default:
        Com_sprintf(scratch, size, "%4i  ", wrapType);
        return scratch;
    }
}

void R_ImagelistCommand(void)
{
    ri.Print(PRINT_PLAIN, "\n      -w-- -h-- -mm- -type- -if-- wrap --name-------\n");
    int texels = 0;
    for (int i = 0; i < imageRegistry.count; i++) {
        const ImageRecord *image = imageRegistry.images[i];
        const char *target = image->target == GL_TEXTURE_2D ? "2D   "
                           : image->target == GL_TEXTURE_CUBE_MAP ? "CUBE " : "???? ";
        char wrapScratch[16];
        ri.Print(PRINT_PLAIN, "%4i: %4i %4i  %s   %s%s%s %s\n", i, image->uploadWidth, image->uploadHeight,
                 image->filterType == IMGFILTER_DEFAULT ? "yes" : "no ", target,
                 InternalFormatName(image->internalFormat),
                 WrapName(image->wrapType, wrapScratch, sizeof(wrapScratch)), image->name);
        texels += image->uploadWidth * image->uploadHeight;
    }
    ri.Print(PRINT_PLAIN, " ---------\n");
    ri.Print(PRINT_PLAIN, " %i total texels (not including mipmaps)\n", texels);
    ri.Print(PRINT_PLAIN, " %i total images\n\n", imageRegistry.count);
}

// ---------------------------------------------------------------------------
// Start and end

void R_DeleteAllTextures(void)
{
    for (int i = 0; i < imageRegistry.count; i++) {
        GLuint number = (GLuint)imageRegistry.images[i]->textureNumber;
        jglDeleteTextures(1, &number);
    }
    memset(imageRegistry.images, 0, sizeof(imageRegistry.images));
    imageRegistry.count = 0;
    memset(glState.currentTextures, 0, sizeof(glState.currentTextures));

    if (jglActiveTextureARB) {
        for (int unit = R_TextureUnitCount() - 1; unit >= 0; unit--) {
            GL_SelectTexture(unit);
            jglBindTexture(GL_TEXTURE_2D, 0);
        }
    } else {
        jglBindTexture(GL_TEXTURE_2D, 0);
    }
}

void R_StartImages(void)
{
    // The records of a previous start went with the hunk.
    memset(imageRegistry.hashTable, 0, sizeof(imageRegistry.hashTable));
    memset(imageRegistry.images, 0, sizeof(imageRegistry.images));
    imageRegistry.count = 0;
    R_UpdateGammaTables();
    R_MakeBuiltinImages();
}
