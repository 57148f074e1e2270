// JPEG pictures through libjpeg-turbo: decoding textures from memory through
// our own source manager, encoding screenshots and motion-JPEG video frames
// into memory through our own destination manager.
//
// Texels are 4 bytes, so both directions use the library's RGBX colour space
// (red, green, blue and a fourth byte it leaves alone or ignores); the
// library converts greyscale files to it as well.
//
// ERRORS
//   The library's error exit must not end the engine: a corrupt texture is
//   a warning and no picture, a failed encoding a warning and no file.  Each
//   codec call sets a recovery point (setjmp) that the error exit jumps back
//   to after formatting the library's message; the jump crosses only the
//   library's C frames and this file's own, which hold nothing that needs a
//   destructor.  Locals changed after the recovery point and read after the
//   jump are volatile.
#include "renderer/tr_local.h"

#include <setjmp.h>
#include <stdio.h>
#include <string.h>

// The library's boolean is the platform's (unsigned char) on this target.
#include <jpeglib.h>
#include <jerror.h>

enum {
    JPEG_SOURCE_CHUNK = 4096,
    JPEG_MESSAGE_SIZE = 200,
    // Room beyond width x height x 4 in a file encoding: the headers and
    // tables alone are some 600 bytes, more than a tiny picture's texels.
    JPEG_FILE_SLACK = 2048,
};

struct JpegErrorRouter {
    jpeg_error_mgr base;    // first, so the library's pointer is ours
    jmp_buf recovery;
    char message[JPEG_MESSAGE_SIZE];
};

struct JpegMemorySource {
    jpeg_source_mgr base;
    const byte *data;
    size_t length;
    size_t position;        // next unread file byte
    JOCTET *buffer;         // JPEG_SOURCE_CHUNK bytes from the decoder's pool
    int startOfFile;
};

struct JpegMemoryDestination {
    jpeg_destination_mgr base;
    byte *buffer;
    size_t capacity;
    size_t written;         // set when the encoder terminates
};

static void JpegErrorExit(j_common_ptr cinfo);
static void JpegOutputMessage(j_common_ptr cinfo);
static void RouteErrors(JpegErrorRouter *router);

static int lastJpegByteCount;   // bytes of the last encoding

// ---------------------------------------------------------------------------
// Error routing

static void JpegErrorExit(j_common_ptr cinfo)
{
    JpegErrorRouter *router = (JpegErrorRouter *)cinfo->err;
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    J_strncpyz(router->message, text, sizeof(router->message));
    longjmp(router->recovery, 1);
}

static void JpegOutputMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    ri.Print(PRINT_PLAIN, "%s\n", text);
}

static void RouteErrors(JpegErrorRouter *router)
{
    jpeg_std_error(&router->base);
    router->base.error_exit = JpegErrorExit;
    router->base.output_message = JpegOutputMessage;
    router->message[0] = 0;
}

// ---------------------------------------------------------------------------
// Memory source

static void SourceInit(j_decompress_ptr cinfo)
{
    JpegMemorySource *src = (JpegMemorySource *)cinfo->src;
    src->startOfFile = 1;
}

static boolean SourceFill(j_decompress_ptr cinfo)
{
    JpegMemorySource *src = (JpegMemorySource *)cinfo->src;
    size_t left = src->length - src->position;
    size_t count = left < JPEG_SOURCE_CHUNK ? left : JPEG_SOURCE_CHUNK;
    if (count == 0) {
        // Past the file's last byte: an empty file is an error; otherwise the
        // library's convention, a warning and an end-of-image marker, so a
        // truncated file decodes what it holds and never reads beyond it.
        if (src->startOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = (JOCTET)0xFF;
        src->buffer[1] = (JOCTET)JPEG_EOI;
        count = 2;
    } else {
        memcpy(src->buffer, src->data + src->position, count);
        src->position += count;
    }
    src->base.next_input_byte = src->buffer;
    src->base.bytes_in_buffer = count;
    src->startOfFile = 0;
    return TRUE;
}

static void SourceSkip(j_decompress_ptr cinfo, long count)
{
    JpegMemorySource *src = (JpegMemorySource *)cinfo->src;
    if (count <= 0)
        return;
    while ((size_t)count > src->base.bytes_in_buffer) {
        count -= (long)src->base.bytes_in_buffer;
        SourceFill(cinfo);
    }
    src->base.next_input_byte += count;
    src->base.bytes_in_buffer -= (size_t)count;
}

static void SourceTerm(j_decompress_ptr) {}

static void AttachMemorySource(j_decompress_ptr cinfo, const byte *data, size_t length)
{
    JpegMemorySource *src = (JpegMemorySource *)(*cinfo->mem->alloc_small)(
        (j_common_ptr)cinfo, JPOOL_PERMANENT, sizeof(JpegMemorySource));
    src->buffer = (JOCTET *)(*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_PERMANENT,
                                                        JPEG_SOURCE_CHUNK);
    src->base.init_source = SourceInit;
    src->base.fill_input_buffer = SourceFill;
    src->base.skip_input_data = SourceSkip;
    src->base.resync_to_restart = jpeg_resync_to_restart;
    src->base.term_source = SourceTerm;
    src->base.bytes_in_buffer = 0;
    src->base.next_input_byte = nullptr;
    src->data = data;
    src->length = length;
    src->position = 0;
    src->startOfFile = 1;
    cinfo->src = &src->base;
}

// ---------------------------------------------------------------------------
// Memory destination: the whole block at once, never grown.

static void DestinationInit(j_compress_ptr cinfo)
{
    JpegMemoryDestination *dest = (JpegMemoryDestination *)cinfo->dest;
    dest->base.next_output_byte = dest->buffer;
    dest->base.free_in_buffer = dest->capacity;
}

static boolean DestinationFull(j_compress_ptr cinfo)
{
    // The block is all there is: running out of it fails the encoding
    // instead of writing past it.
    ERREXIT(cinfo, JERR_BUFFER_SIZE);
    return FALSE;
}

static void DestinationTerm(j_compress_ptr cinfo)
{
    JpegMemoryDestination *dest = (JpegMemoryDestination *)cinfo->dest;
    dest->written = dest->capacity - dest->base.free_in_buffer;
}

// ---------------------------------------------------------------------------

int R_DecodeJpeg(const byte *data, int length,
                 byte **pixels, int *width, int *height, char *message, int messageSize)
{
    jpeg_decompress_struct cinfo;
    JpegErrorRouter router;
    byte *volatile out = nullptr;

    *pixels = nullptr;
    *width = *height = 0;
    message[0] = 0;
    memset(&cinfo, 0, sizeof(cinfo));
    RouteErrors(&router);
    cinfo.err = &router.base;

    if (setjmp(router.recovery)) {
        jpeg_destroy_decompress(&cinfo);
        if (out)
            ri.Free(out);
        Com_sprintf(message, messageSize, "%s", router.message);
        return 0;
    }

    jpeg_create_decompress(&cinfo);
    AttachMemorySource(&cinfo, data, length > 0 ? (size_t)length : 0);
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.image_width < 1 || cinfo.image_height < 1 || cinfo.image_width > IMAGE_MAX_SIDE ||
        cinfo.image_height > IMAGE_MAX_SIDE) {
        Com_sprintf(message, messageSize, "bad picture size %u x %u", cinfo.image_width,
                    cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    cinfo.out_color_space = JCS_EXT_RGBX;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 4) {
        Com_sprintf(message, messageSize, "unexpected %i-component output", cinfo.output_components);
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }

    const int w = (int)cinfo.output_width, h = (int)cinfo.output_height;
    const size_t pitch = (size_t)w * 4;
    out = (byte *)ri.Malloc(w * h * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out + pitch * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    for (int i = 0; i < w * h; i++)
        out[i * 4 + 3] = 255;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);

    *pixels = out;
    *width = w;
    *height = h;
    return 1;
}

int R_EncodeJpeg(byte *buffer, int capacity, int quality, int subsampleOff, int width, int height,
                 const byte *pixels, char *message, int messageSize)
{
    jpeg_compress_struct cinfo;
    JpegErrorRouter router;
    JpegMemoryDestination dest;

    message[0] = 0;
    if (width < 1 || height < 1 || capacity < 1) {
        Com_sprintf(message, messageSize, "nothing to encode");
        return 0;
    }
    memset(&cinfo, 0, sizeof(cinfo));
    RouteErrors(&router);
    cinfo.err = &router.base;

    if (setjmp(router.recovery)) {
        jpeg_destroy_compress(&cinfo);
        Com_sprintf(message, messageSize, "%s", router.message);
        return 0;
    }

    jpeg_create_compress(&cinfo);
    memset(&dest, 0, sizeof(dest));
    dest.base.init_destination = DestinationInit;
    dest.base.empty_output_buffer = DestinationFull;
    dest.base.term_destination = DestinationTerm;
    dest.buffer = buffer;
    dest.capacity = (size_t)capacity;
    cinfo.dest = &dest.base;

    cinfo.image_width = (JDIMENSION)width;
    cinfo.image_height = (JDIMENSION)height;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_RGBX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (subsampleOff && quality > 84) {
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);

    // The pixels are bottom row first, as GL reads them back.
    const size_t pitch = (size_t)width * 4;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = (JSAMPROW)(pixels + pitch * (height - 1 - (int)cinfo.next_scanline));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return (int)dest.written;
}

// ---------------------------------------------------------------------------
// Through the engine's files

void R_LoadJpegImage(const char *name, byte **pixels, int *width, int *height)
{
    *pixels = nullptr;
    *width = *height = 0;
    byte *file = nullptr;
    int length = ri.FS_ReadFile(name, (void **)&file);
    if (length < 0 || !file)
        return;
    char message[JPEG_MESSAGE_SIZE + 64];
    if (!R_DecodeJpeg(file, length, pixels, width, height, message, sizeof(message)))
        ri.Print(PRINT_WARNING, "WARNING: JPEG '%s' not loaded: %s\n", name, message);
    ri.FS_FreeFile(file);
}

int R_SaveJpegFile(const char *name, int quality, int width, int height, const byte *pixels)
{
    const int capacity = width * height * 4 + JPEG_FILE_SLACK;
    byte *block = (byte *)ri.Hunk_AllocateTempMemory(capacity);
    char message[JPEG_MESSAGE_SIZE + 64];
    int bytes = R_EncodeJpeg(block, capacity, quality, 0, width, height, pixels, message, sizeof(message));
    if (bytes > 0)
        ri.FS_WriteFile(name, block, bytes);
    else
        ri.Print(PRINT_WARNING, "WARNING: JPEG '%s' not written: %s\n", name, message);
    ri.Hunk_FreeTempMemory(block);
    lastJpegByteCount = bytes;
    return bytes;
}

int R_SaveJpegToBuffer(byte *buffer, int quality, int width, int height, const byte *pixels)
{
    char message[JPEG_MESSAGE_SIZE + 64];
    int bytes = R_EncodeJpeg(buffer, width * height * 4, quality, 1, width, height, pixels, message,
                             sizeof(message));
    if (bytes == 0)
        ri.Print(PRINT_WARNING, "WARNING: JPEG frame not encoded: %s\n", message);
    lastJpegByteCount = bytes;
    return bytes;
}
