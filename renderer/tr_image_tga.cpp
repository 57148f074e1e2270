// TGA pictures: uncompressed true colour (type 2), uncompressed grey (3) and
// run-length true colour (10), stored bottom row first unless attribute bit
// 0x20 says top row first (the same picture as its bottom-first twin).
//
// The decoder never reads past the file: every header field, identification
// field, pixel and RLE packet is checked against the bytes that are there,
// and a file that ends early is refused rather than padded.  Run-length
// packets fill rows from the last row up and may run across a row end; a
// packet that would run past the last texel simply stops there.
#include "renderer/tr_local.h"

#include <string.h>

enum {
    TGA_HEADER_SIZE = 18,
    TGA_TYPE_RGB = 2,
    TGA_TYPE_GREY = 3,
    TGA_TYPE_RLE_RGB = 10,
    TGA_ATTR_TOP_FIRST = 0x20,
};

// Reads the next source pixel of pixelSize bits (8, 24 or 32) as RGBA.
static inline void ReadTgaPixel(const byte *p, int pixelSize, byte *out)
{
    switch (pixelSize) {
    case 8:
        out[0] = out[1] = out[2] = p[0];
        out[3] = 255;
        break;
    case 24:
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        out[3] = 255;
        break;
    default:
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        out[3] = p[3];
        break;
    }
}

// Whether the run-length packets from p cover texels texels before end.
// Only the packets that are needed count: bytes after them are ignored, and
// the last packet may reach past the picture's last texel.
static int RleDataComplete(const byte *p, const byte *end, long long texels, int bytesPerPixel)
{
    long long position = 0;
    while (position < texels) {
        if (p >= end)
            return 0;
        const int header = *p++;
        const int count = (header & 0x7f) + 1;
        // A packet's pixels are read only while the picture is not full.
        long long used = header & 0x80 ? 1 : (count < texels - position ? count : texels - position);
        if (end - p < used * bytesPerPixel)
            return 0;
        p += used * bytesPerPixel;
        position += count;
    }
    return 1;
}

// One uncompressed row.  32-bit texels only swap blue and red: one 32-bit
// word per texel.
static const byte *ReadTgaRow(const byte *p, int pixelSize, int width, byte *dest)
{
    const byte *end = dest + (size_t)width * 4;
    if (pixelSize == 32) {
        for (; dest < end; dest += 4, p += 4) {
            uint32_t v;
            memcpy(&v, p, 4);
            v = (v & 0xff00ff00u) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16);
            memcpy(dest, &v, 4);
        }
        return p;
    }
    const int bytesPerPixel = pixelSize / 8;
    for (; dest < end; dest += 4, p += bytesPerPixel)
        ReadTgaPixel(p, pixelSize, dest);
    return p;
}

int R_DecodeTGA(const byte *data, int length, const char *name,
                byte **pixels, int *width, int *height, char *message, int messageSize)
{
    *pixels = nullptr;
    *width = *height = 0;
    message[0] = 0;
    if (length < TGA_HEADER_SIZE) {
        Com_sprintf(message, messageSize, "LoadTGA: truncated header in file '%s'\n", name);
        return 0;
    }
    const int identLength = data[0];
    const int colormapType = data[1];
    const int imageType = data[2];
    const int w = data[12] | data[13] << 8;
    const int h = data[14] | data[15] << 8;
    const int pixelSize = data[16];
    const int attributes = data[17];

    if (imageType != TGA_TYPE_RGB && imageType != TGA_TYPE_GREY && imageType != TGA_TYPE_RLE_RGB) {
        Com_sprintf(message, messageSize,
                    "LoadTGA: Only type 2 (RGB), 3 (gray), and 10 (RGB) TGA images supported\n");
        return 0;
    }
    if (colormapType != 0) {
        Com_sprintf(message, messageSize, "LoadTGA: colormaps not supported\n");
        return 0;
    }
    if (pixelSize != 32 && pixelSize != 24 && imageType != TGA_TYPE_GREY) {
        Com_sprintf(message, messageSize, "LoadTGA: Only 32 or 24 bit images supported (no colormaps)\n");
        return 0;
    }
    // Type 3 may also carry 24 or 32-bit texels, decoded as true colour.
    if (pixelSize != 8 && pixelSize != 24 && pixelSize != 32) {
        Com_sprintf(message, messageSize, "LoadTGA: illegal pixel_size '%d' in file '%s'\n", pixelSize, name);
        return 0;
    }
    if (w < 1 || h < 1 || w > IMAGE_MAX_SIDE || h > IMAGE_MAX_SIDE) {
        Com_sprintf(message, messageSize, "LoadTGA: bad picture size %i x %i in file '%s'\n", w, h, name);
        return 0;
    }

    const int bytesPerPixel = pixelSize / 8;
    const byte *p = data + TGA_HEADER_SIZE + identLength;
    const byte *end = data + length;
    if (p > end) {
        Com_sprintf(message, messageSize, "LoadTGA: truncated file '%s'\n", name);
        return 0;
    }
    const long long texels = (long long)w * h;
    const long long available = end - p;
    if (imageType != TGA_TYPE_RLE_RGB ? available < texels * bytesPerPixel
                                      : !RleDataComplete(p, end, texels, bytesPerPixel)) {
        Com_sprintf(message, messageSize, "LoadTGA: truncated file '%s'\n", name);
        return 0;
    }

    // From here on every read is known to lie inside the file.
    byte *out = (byte *)ri.Malloc((int)(texels * 4));
    const size_t pitch = (size_t)w * 4;

    // Rows are stored bottom first, or top first with the attribute bit: the
    // texels go straight to their rows instead of being flipped afterwards.
    const int topFirst = attributes & TGA_ATTR_TOP_FIRST;
    const int firstRow = topFirst ? 0 : h - 1;
    const int rowStep = topFirst ? 1 : -1;

    if (imageType != TGA_TYPE_RLE_RGB) {
        for (int i = 0, row = firstRow; i < h; i++, row += rowStep)
            p = ReadTgaRow(p, pixelSize, w, out + row * pitch);
    } else {
        // A run carries on across the row end into the next stored row.
        int rowsLeft = h, row = firstRow, col = 0;
        while (rowsLeft > 0) {
            const int header = *p++;
            const int count = (header & 0x7f) + 1;
            const int run = header & 0x80;
            byte texel[4];
            if (run) {
                ReadTgaPixel(p, pixelSize, texel);
                p += bytesPerPixel;
            }
            for (int i = 0; i < count && rowsLeft > 0; i++) {
                byte *dest = out + row * pitch + (size_t)col * 4;
                if (run) {
                    memcpy(dest, texel, 4);
                } else {
                    ReadTgaPixel(p, pixelSize, dest);
                    p += bytesPerPixel;
                }
                if (++col == w) {
                    // After the last stored row the picture is full, even
                    // inside a packet.
                    col = 0;
                    row += rowStep;
                    rowsLeft--;
                }
            }
        }
    }

    *pixels = out;
    *width = w;
    *height = h;
    return 1;

}

void LoadTGA(const char *name, byte **pixels, int *width, int *height)
{
    *pixels = nullptr;
    *width = *height = 0;
    byte *buffer = nullptr;
    int length = ri.FS_ReadFile(name, (void **)&buffer);
    if (length < 0 || !buffer)
        return;
    char message[MAX_JPATH + 128];
    int ok = R_DecodeTGA(buffer, length, name, pixels, width, height, message, sizeof(message));
    ri.FS_FreeFile(buffer);
    if (!ok)
        ri.Error(ERRLVL_DROP, "%s", message);
}
