// Message buffers: the two primitives MSG_WriteBits / MSG_GetBits and the
// typed readers and writers over them.
//
// Raw mode stores byte-aligned little-endian 8/16/32-bit fields (connectionless
// packets and the net-channel header).  Bit-stream mode sends the low
// (width & 7) bits of a field plainly, least significant first, then every
// whole byte of it, low byte first, as its code in the static Huffman tree.
//
// Bounds: the specified "fewer than 4 free bytes" test alone does not keep a
// bit-stream write inside the array (four codes of up to 11 bits each), so a
// write whose codes would end past the array, or leave usedSize above
// maxsize, is refused the same way.  Reads never touch bytes past maxsize:
// bits there read as 0, and the typed readers still report past the end.
#include "common/msg.h"

#include "common/common.h"
#include "common/huffman.h"

static void MSG_PutPlainBits(byte *stream, int *cursor, unsigned value, int count);
static unsigned MSG_TakePlainBits(const byte *stream, int *cursor, int count, int limitBits);
static void MSG_WriteStringLimited(msg_t *msg, const char *text, int limit, const char *warning);
static char *MSG_ReadStringInto(msg_t *msg, char *buffer, int size, int stopAtNewline);

// ---------------------------------------------------------------------------
// Set-up and mode

void MSG_InitBuffer(msg_t *msg, byte *data, int length)
{
    if (!msgHuffmanBuilt)
        MSG_BuildStaticHuffman();
    memset(msg, 0, sizeof(*msg));
    msg->buffer = data;
    msg->maxsize = length;
}

void MSG_InitBufferOutOfBand(msg_t *msg, byte *data, int length)
{
    MSG_InitBuffer(msg, data, length);
    msg->outOfBand = 1;
}

void MSG_ResetBuffer(msg_t *msg)
{
    msg->usedSize = 0;
    msg->hasOverflowed = 0;
    msg->bitPos = 0;
}

void MSG_SetHuffmanMode(msg_t *msg)
{
    msg->outOfBand = 0;
}

void MSG_StartReading(msg_t *msg)
{
    msg->readPos = 0;
    msg->bitPos = 0;
    msg->outOfBand = 0;
}

void MSG_StartReadingOutOfBand(msg_t *msg)
{
    MSG_StartReading(msg);
    msg->outOfBand = 1;
}

void MSG_Copy(msg_t *dest, byte *data, int length, const msg_t *src)
{
    if (length < src->usedSize)
        Com_RaiseError(ERRLVL_DROP, "MSG_Copy: can't copy into a smaller msg_t buffer");
    *dest = *src;
    dest->buffer = data;
    if (src->usedSize > 0)
        memcpy(data, src->buffer, src->usedSize);
}

// ---------------------------------------------------------------------------
// The primitives

// Plain bits at *cursor, first bit in bit 0 of value; count at most 24.
// A byte entered at its bit 0 is cleared, bits below the cursor in the first
// byte are kept: the same bytes as writing bit by bit.
static void MSG_PutPlainBits(byte *stream, int *cursor, unsigned value, int count)
{
    if (count <= 0)
        return;
    int n = *cursor;
    int shift = n & 7;
    byte *p = stream + (n >> 3);
    unsigned wide = (value & ((1u << count) - 1)) << shift;
    p[0] = (byte)((shift ? p[0] : 0) | wide);
    int total = shift + count;
    for (int k = 1; k * 8 < total; k++)
        p[k] = (byte)(wide >> (8 * k));
    *cursor = n + count;
}

static unsigned MSG_TakePlainBits(const byte *stream, int *cursor, int count, int limitBits)
{
    unsigned value = 0;
    for (int i = 0; i < count; i++)
        value |= (unsigned)Huff_ReadBitAt(stream, cursor, limitBits) << i;
    return value;
}

void MSG_WriteBits(msg_t *msg, int value, int bits)
{
    if (msg->maxsize - msg->usedSize < 4) {
        msg->hasOverflowed = 1;
        return;
    }
    if (bits == 0 || bits < -31 || bits > 32)
        Com_RaiseError(ERRLVL_DROP, "MSG_WriteBits: bad bits %i", bits);
    int width = bits < 0 ? -bits : bits;

    if (msg->outOfBand) {
        // Raw fields are stored as given: neither masked nor range-checked.
        byte *p = msg->buffer + msg->usedSize;
        unsigned v = (unsigned)value;
        switch (width) {
        case 8:
            p[0] = (byte)v;
            msg->usedSize += 1;
            break;
        case 16:
            p[0] = (byte)v;
            p[1] = (byte)(v >> 8);
            msg->usedSize += 2;
            break;
        case 32:
            p[0] = (byte)v;
            p[1] = (byte)(v >> 8);
            p[2] = (byte)(v >> 16);
            p[3] = (byte)(v >> 24);
            msg->usedSize += 4;
            break;
        default:
            Com_RaiseError(ERRLVL_DROP, "can't read %d bits\n", width);
        }
        msg->bitPos += width;
        return;
    }

    unsigned v = (unsigned)value;
    if (width < 32)
        v &= (1u << width) - 1;
    int plain = width & 7;
    int whole = width >> 3;

    // Exact room test: the field's bits must end inside the array with
    // usedSize = (bitPos >> 3) + 1 not above maxsize.
    int need = plain;
    for (int k = 0; k < whole; k++)
        need += huffStaticLength[(v >> (plain + 8 * k)) & 255];
    if (msg->bitPos < 0 || (long long)msg->bitPos + need >= (long long)msg->maxsize * 8) {
        msg->hasOverflowed = 1;
        return;
    }

    MSG_PutPlainBits(msg->buffer, &msg->bitPos, v, plain);
    for (int k = 0; k < whole; k++)
        Huff_EncodeStaticAt((v >> (plain + 8 * k)) & 255, msg->buffer, &msg->bitPos);
    msg->usedSize = (msg->bitPos >> 3) + 1;
    // Ending on a byte boundary, usedSize counts a byte no bit has reached
    // yet: clear it rather than send what the array held before.
    if ((msg->bitPos & 7) == 0)
        msg->buffer[msg->bitPos >> 3] = 0;
}

int MSG_GetBits(msg_t *msg, int bits)
{
    int width = bits < 0 ? -bits : bits;
    unsigned result = 0;

    if (msg->outOfBand) {
        if (width != 8 && width != 16 && width != 32)
            Com_RaiseError(ERRLVL_DROP, "can't read %d bits\n", width);
        int count = width >> 3;
        for (int i = 0; i < count; i++) {
            int at = msg->readPos + i;
            if (at >= 0 && at < msg->maxsize)
                result |= (unsigned)msg->buffer[at] << (8 * i);
        }
        msg->readPos += count;
        msg->bitPos += width;
    } else {
        if (width > 32)
            Com_RaiseError(ERRLVL_DROP, "MSG_GetBits: bad bits %i", bits);
        int limitBits = msg->maxsize > 0 ? msg->maxsize * 8 : 0;
        int plain = width & 7;
        int whole = width >> 3;
        result = MSG_TakePlainBits(msg->buffer, &msg->bitPos, plain, limitBits);
        for (int k = 0; k < whole; k++) {
            unsigned symbol = (unsigned)Huff_DecodeStaticAt(msg->buffer, &msg->bitPos, limitBits);
            // A decoded escape (256) spills into the next byte, as a peer's
            // decoder does; only hostile streams contain it.
            result |= symbol << (plain + 8 * k);
        }
        msg->readPos = (msg->bitPos >> 3) + 1;
    }

    if (bits < 0 && width < 32 && (result & (1u << (width - 1))))
        result |= ~((1u << width) - 1);
    return (int)result;
}

// ---------------------------------------------------------------------------
// Typed writers

void MSG_WriteInt8(msg_t *msg, int value)
{
    MSG_WriteBits(msg, (signed char)value, 8);
}

void MSG_WriteUInt8(msg_t *msg, int value)
{
    MSG_WriteBits(msg, value & 255, 8);
}

void MSG_WriteByteArray(msg_t *msg, const void *data, int length)
{
    const byte *p = (const byte *)data;
    for (int i = 0; i < length; i++)
        MSG_WriteBits(msg, p[i], 8);
}

void MSG_WriteInt16(msg_t *msg, int value)
{
    MSG_WriteBits(msg, value, 16);
}

void MSG_WriteInt32(msg_t *msg, int value)
{
    MSG_WriteBits(msg, value, 32);
}

void MSG_WriteFloat32(msg_t *msg, float value)
{
    int bits;
    memcpy(&bits, &value, 4);
    MSG_WriteBits(msg, bits, 32);
}

static void MSG_WriteStringLimited(msg_t *msg, const char *text, int limit, const char *warning)
{
    if (!text) {
        MSG_WriteBits(msg, 0, 8);
        return;
    }
    size_t length = strlen(text);
    if (length >= (size_t)limit) {
        Com_PrintToConsole("%s", warning);
        MSG_WriteBits(msg, 0, 8);
        return;
    }
    // Bytes of 128 and above would be read back as '.' anyway; sending them
    // as '.' keeps both ends' copies equal.
    for (size_t i = 0; i <= length; i++) {
        byte c = (byte)text[i];
        if (c >= 128)
            c = '.';
        MSG_WriteBits(msg, c, 8);
    }
}

void MSG_WriteString(msg_t *msg, const char *text)
{
    MSG_WriteStringLimited(msg, text, MAX_STRING_CHARS, "MSG_WriteString: MAX_STRING_CHARS");
}

void MSG_WriteBigInfoString(msg_t *msg, const char *text)
{
    MSG_WriteStringLimited(msg, text, BIG_INFO_STRING, "MSG_WriteString: BIG_INFO_STRING");
}

void MSG_WriteAngle8Bit(msg_t *msg, float degrees)
{
    MSG_WriteBits(msg, ((int)(degrees * 256.0f / 360.0f)) & 255, 8);
}

void MSG_WriteAngle16Bit(msg_t *msg, float degrees)
{
    MSG_WriteBits(msg, ((int)(degrees * 65536.0f / 360.0f)) & 65535, 16);
}

// ---------------------------------------------------------------------------
// Typed readers

int MSG_GetInt8(msg_t *msg)
{
    int c = MSG_GetBits(msg, -8);
    if (msg->readPos > msg->usedSize)
        c = -1;
    return c;
}

int MSG_GetUInt8(msg_t *msg)
{
    int c = MSG_GetBits(msg, 8) & 255;
    if (msg->readPos > msg->usedSize)
        c = -1;
    return c;
}

int MSG_GetInt16(msg_t *msg)
{
    int c = MSG_GetBits(msg, -16);
    if (msg->readPos > msg->usedSize)
        c = -1;
    return c;
}

int MSG_GetInt32(msg_t *msg)
{
    int c = MSG_GetBits(msg, 32);
    if (msg->readPos > msg->usedSize)
        c = -1;
    return c;
}

float MSG_GetFloat32(msg_t *msg)
{
    int bits = MSG_GetBits(msg, 32);
    if (msg->readPos > msg->usedSize)
        return -1.0f;
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

float MSG_GetAngle16Bit(msg_t *msg)
{
    return (float)MSG_GetInt16(msg) * (360.0f / 65536.0f);
}

void MSG_GetByteArray(msg_t *msg, void *data, int length)
{
    byte *p = (byte *)data;
    for (int i = 0; i < length; i++)
        p[i] = (byte)MSG_GetUInt8(msg);   // -1 past the end gives 0xff
}

static char *MSG_ReadStringInto(msg_t *msg, char *buffer, int size, int stopAtNewline)
{
    int length = 0;
    while (length < size - 1) {
        int c = MSG_GetUInt8(msg);
        if (c == -1 || c == 0)
            break;
        if (stopAtNewline && c == '\n')
            break;
        // '%' would turn the text into a format; high bytes are not text.
        if (c == '%' || c > 127)
            c = '.';
        buffer[length++] = (char)c;
    }
    // A text of exactly the limit is still a whole string: its terminator
    // follows and is consumed, or the next field would read as an empty
    // string.  Anything longer stays unread for the caller to skip.
    if (length == size - 1) {
        msg_t before = *msg;
        if (MSG_GetUInt8(msg) != 0)
            *msg = before;
    }
    buffer[length] = 0;
    return buffer;
}

char *MSG_GetString(msg_t *msg)
{
    static char text[MAX_STRING_CHARS];
    return MSG_ReadStringInto(msg, text, sizeof(text), 0);
}

char *MSG_GetBigInfoString(msg_t *msg)
{
    static char text[BIG_INFO_STRING];
    return MSG_ReadStringInto(msg, text, sizeof(text), 0);
}

char *MSG_GetLine(msg_t *msg)
{
    static char text[MAX_STRING_CHARS];
    return MSG_ReadStringInto(msg, text, sizeof(text), 1);
}
