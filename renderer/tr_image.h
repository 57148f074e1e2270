// The renderer's images: the registry of GL textures, the path from RGBA
// pixels to an uploaded texture, the picture files (TGA, JPEG) and the small
// image programs of shader texts, the built-in images and the colour tables
// (gamma, intensity, overbright shift) every upload and screenshot passes
// through.
//
// PIXELS
//   A picture is width x height texels of 4 bytes (red, green, blue, alpha),
//   rows in order, the first row at the lowest address; loaders return such
//   pictures allocated through the import table's heap allocation, and the
//   caller releases them through its free.
//
// SIZES
//   Uploaded sizes are powers of two within the driver's limit; pictures
//   read from files are refused when a side is 0 or above IMAGE_MAX_SIDE, so
//   every byte count below fits in 32 bits (8192 x 8192 x 4 = 256 MiB).
#pragma once

#include "common/j_shared.h"

enum {
    MAX_DRAWIMAGES = 4096,
    IMAGE_HASH_SIZE = 1024,
    IMAGE_NAME_SIZE = 64,           // the record keeps 63 characters and a terminator
    IMAGE_MAX_REQUEST_NAME = 1024,  // names this long or longer are refused
    IMAGE_MAX_SIDE = 8192,          // largest side a picture file may declare
    IMAGE_TEXNUM_BASE = 1024,       // texture name = base + registry index
    IMAGE_RESAMPLE_COLUMNS = 2048,  // entries of each resampler column table
    IMAGE_SCRATCH_COUNT = 32,
    IMAGE_MIP_COLORS = 16,
};

enum {
    IMGFLAG_NOPICMIP = 0x02,
    IMGFLAG_INTENSITY = 0x08,
    IMGFLAG_ALPHA = 0x10,
    IMGFLAG_NORMALMAP = 0x20,
    IMGFLAG_NOALPHA = 0x40,
    IMGFLAG_CUBESIZE = 0x80,
};

enum {
    IMGFILTER_DEFAULT = 0,      // mip-mapped, filters of the current texture mode
    IMGFILTER_NEAREST = 1,
    IMGFILTER_LINEAR = 2,
};

enum {
    IMGWRAP_REPEAT = 0,
    IMGWRAP_CLAMP = 1,
    IMGWRAP_EDGE_CLAMP = 2,
    IMGWRAP_ZERO_CLAMP = 3,         // border 0, 0, 0, 1
    IMGWRAP_ALPHA_ZERO_CLAMP = 4,   // border 0, 0, 0, 0
};

struct ImageRecord {
    char name[IMAGE_NAME_SIZE];     // compared without regard to case
    int target;                     // GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP
    int width, height;              // source picture
    int uploadWidth, uploadHeight;  // mip level 0 as uploaded
    int textureNumber;              // IMAGE_TEXNUM_BASE + registry index
    int frameUsed;                  // frame counter at the last bind
    int internalFormat;
    int flags;                      // IMGFLAG_*
    int filterType;                 // IMGFILTER_*
    int wrapType;                   // IMGWRAP_*
    ImageRecord *hashNext;
};

// ---------------------------------------------------------------------------
// Registry and upload (tr_image.cpp)

// Clears the hash table, builds the colour tables and creates the built-in
// images.  Run by renderer start-up once GL is up.
void R_StartImages(void);
// Creates and uploads an image from width x height RGBA texels (kept by the
// caller).  A name of IMAGE_MAX_REQUEST_NAME characters or more, or a full
// registry, is a drop error.  Names longer than 63 characters are kept cut
// to 63 (lookups cut the same way).
ImageRecord *R_CreateImage(const char *name, const byte *pixels, int width, int height,
                           int flags, int filterType, int wrapType);
// The same for a cube map from six faces in the order +X, -X, +Y, -Y, +Z, -Z.
ImageRecord *R_CreateCubeImage(const char *name, const byte *const *faces, int width, int height,
                               int flags, int filterType, int wrapType);
// Selects the filters of mip-mapped images by mode name and applies them,
// with anisotropy, to every existing one; an unknown name prints
// "bad filter name" and changes nothing.
void R_ApplyTextureMode(const char *mode);
int R_CountUsedImageTexels(void);
void R_ImagelistCommand(void);
void R_DeleteAllTextures(void);
// The registered image of that name (cut to 63 characters, any case), or null.
ImageRecord *R_LookupImage(const char *name);
int R_ImageCount(void);
ImageRecord *R_ImageAt(int index);
// The hash bucket of a name: characters up to the first '.' lowered,
// '\\' counted as '/', each times (position + 119), low 10 bits.
int R_HashImageName(const char *name);

// ---------------------------------------------------------------------------
// Pixel work on the CPU (tr_image_scale.cpp): pure functions on caller
// buffers, no GL.

// The upload size of a width x height picture: next powers of two, halved
// where they exceed the picture when roundDown, shifted right by picmip,
// at least 1, then halved together (never below 1) while above limit.
void R_UploadSize(int width, int height, int roundDown, int picmip, int limit,
                  int *uploadWidth, int *uploadHeight);
// 16.16 resampling of inWidth x inHeight into outWidth x outHeight (any
// output width: the column tables are refilled in blocks of 2048 columns).
// Colour pictures average four texels per channel; normal maps average the
// four decoded vectors and renormalise.  out must not alias in.
void R_ResampleTexture(const byte *in, int inWidth, int inHeight, byte *out,
                       int outWidth, int outHeight, int normalMap);
// Next mip level in place: 2 x 2 averages (pairs when one side is 1).
void R_MipMapSimple(byte *data, int width, int height);
// Next mip level with the 1-2-2-1 filter over the wrapped 4 x 4
// neighbourhood (divided by 36) into out (width/2 x height/2 texels, no
// aliasing); with one side 1 it reduces like R_MipMapSimple.
void R_MipMapFiltered(const byte *in, int width, int height, byte *out);
// Next mip level of a normal map in place: the 2 x 2 (or pair) vectors summed
// and renormalised, alpha averaged.
void R_MipMapNormal(byte *data, int width, int height);
// Blends entry level of the mip colour table into a level: channel =
// (channel x (255 - a) + colour x a) >> 9; alpha unchanged.
void R_TintMipLevel(byte *data, int texelCount, int level);
// Red, green and blue through table (alpha untouched).
void R_MapColors(byte *data, int texelCount, const byte table[256]);
// Whether any alpha byte of the picture differs from 255.
int R_PictureHasAlpha(const byte *data, int texelCount);
// A unit normal packed as trunc(n x 127 + 128) per component, alpha 255.
void R_PackNormal(const float n[3], byte *texel);
extern const byte mipColorTable[IMAGE_MIP_COLORS][4];

// ---------------------------------------------------------------------------
// Picture files and image programs (tr_image_files.cpp, tr_image_tga.cpp,
// tr_jpeg.cpp)

ImageRecord *R_FindImageFile(const char *name, int flags, int filterType, int wrapType);
ImageRecord *R_FindCubeImage(const char *baseName, int flags, int filterType, int wrapType);
// Evaluates one image expression at *text; *pixels null when nothing loaded.
void R_LoadImage(const char **text, byte **pixels, int *width, int *height, int *flags);
void LoadTGA(const char *name, byte **pixels, int *width, int *height);
void R_LoadJpegImage(const char *name, byte **pixels, int *width, int *height);
// Encodes width x height pixels (4 bytes each, the buffer bottom row first
// as GL reads it back) and writes the file; a failed encoding prints a
// warning and writes nothing.  Returns the bytes written, 0 on failure.
int R_SaveJpegFile(const char *name, int quality, int width, int height, const byte *pixels);
// The same into the caller's buffer of width x height x 4 bytes; the byte
// count, 0 on failure.
int R_SaveJpegToBuffer(byte *buffer, int quality, int width, int height, const byte *pixels);
const char *R_ParseSkinToken(const char **text);

// In-memory decoders behind LoadTGA and R_LoadJpegImage.  They return 1 and
// a picture allocated through the import table's heap allocation, or 0 with
// *pixels null and a message (at most messageSize bytes, terminated) saying
// why.
int R_DecodeTGA(const byte *data, int length, const char *name,
                byte **pixels, int *width, int *height, char *message, int messageSize);
int R_DecodeJpeg(const byte *data, int length,
                 byte **pixels, int *width, int *height, char *message, int messageSize);
// Encodes into buffer (capacity bytes); the byte count, or 0 with a message.
int R_EncodeJpeg(byte *buffer, int capacity, int quality, int subsampleOff, int width, int height,
                 const byte *pixels, char *message, int messageSize);

// Image program steps on pictures in place.
void R_HeightMapToNormalMap(byte *data, int width, int height, float scale);
void R_AddNormalMaps(byte *data, const byte *other, int width, int height);

// ---------------------------------------------------------------------------
// Built-in images and colour tables (tr_image_builtin.cpp)

void R_MakeBuiltinImages(void);
void R_UpdateGammaTables(void);
// The tables from their inputs, as R_UpdateGammaTables computes them once it
// has read and corrected its cvars: entry i of the gamma table is i for gamma
// exactly 1, else trunc(255 (i / 255)^(1 / gamma) + 0.5), shifted left by
// shift and clamped; the intensity table trunc(i x intensity) capped at 255.
void R_ComputeGammaTable(float gamma, int shift, byte table[256]);
void R_ComputeIntensityTable(float intensity, byte table[256]);
// The overbright shift for r_overBrightBits = requested on this display.
int R_OverbrightShift(int requested, int hardwareGamma, int fullscreen, int colorBits);
void R_BuildFogTable(void);
float R_FogDensity(float s, float t);
void R_ApplyGammaToBuffer(byte *bytes, int length);
// The falloff picture of "_dlight" and "_attenuationXY" (16 x 16).
void R_MakeFalloffPicture(byte picture[16 * 16 * 4]);
