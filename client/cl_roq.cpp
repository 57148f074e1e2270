// The RoQ decoder: the chunk stream of a movie file, the quad info that
// sizes the frames, 2x2 and 4x4 YUV codebooks turned into RGBA cells once
// per codebook, the VQ blit that writes 8x8 / 4x4 / 2x2 blocks with motion
// compensation against the other frame buffer, and 8-bit DPCM sound.
//
// Every read is bounded by the chunk it belongs to: a chunk that does not
// fit the chunk buffer together with the next header ends the movie, a code
// stream that runs out of data leaves the rest of the frame as it was, and
// a motion source that would leave the frame is clamped to it.
#include "client/cl_cin.h"
#include "client/snd_local.h"
#include "common/sys.h"

#include <stdlib.h>
#include <string.h>

static void CIN_ReachEnd(cinematic_t *cin);
static void CIN_DecodeChunk(cinematic_t *cin, const byte *data, int length);
static void CIN_DecodeVideoFrame(cinematic_t *cin, const byte *data, int length);
static void CIN_FeedSound(cinematic_t *cin, const byte *data, int length, int stereo);
static void CIN_ParseChunkHeader(cinematic_t *cin, const byte *header);
static void CIN_MonoRun(const byte *data, short *out, int frames, int *prediction);
static void CIN_StereoRun(const byte *data, short *out, int frames, int *left, int *right);

static int CIN_Get16(const byte *p)
{
    return p[0] | (p[1] << 8);
}

// ---------------------------------------------------------------------------
// Tables

const cinYuvTables_t *CIN_BuildYuvTables(void)
{
    static cinYuvTables_t tables;
    static int built;
    if (!built) {
        for (int i = 0; i < 256; i++) {
            // Single-precision products cut toward zero, as the colours of
            // stored movies were tuned against.
            const float x = (float)(2 * i - 255);
            tables.L[i] = 64 * i + (i >> 2);
            tables.A[i] = (int)(32.0f + 57.204f * x);
            tables.B[i] = (int)(32.0f + 45.364f * x);
            tables.C[i] = (int)(-11.51248f * x);
            tables.D[i] = (int)(32.0f - 23.35248f * x);
        }
        built = 1;
    }
    return &tables;
}

const short *CIN_BuildSquareTable(void)
{
    static short table[256];
    static int built;
    if (!built) {
        for (int i = 0; i < 128; i++) {
            table[i] = (short)(i * i);
            table[128 + i] = (short)-(i * i);
        }
        built = 1;
    }
    return table;
}

static int CIN_Clamp255(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

void CIN_YuvToRgb32(int y, int u, int v, byte *out)
{
    const cinYuvTables_t *t = CIN_BuildYuvTables();
    out[0] = (byte)CIN_Clamp255((t->L[y] + t->B[v]) >> 6);
    out[1] = (byte)CIN_Clamp255((t->L[y] + t->C[u] + t->D[v]) >> 6);
    out[2] = (byte)CIN_Clamp255((t->L[y] + t->A[u]) >> 6);
    out[3] = 255;
}

unsigned short CIN_YuvToRgb565(int y, int u, int v)
{
    byte rgba[4];
    CIN_YuvToRgb32(y, u, v, rgba);
    return (unsigned short)(((rgba[0] >> 3) << 11) | ((rgba[1] >> 2) << 5) | (rgba[2] >> 3));
}

// ---------------------------------------------------------------------------
// Set-up

void CIN_PrepareDecoder(cinematic_t *cin)
{
    cin->bytesPerPixel = 4;
    cin->blitEven = CIN_BlitVQFrame;
    cin->blitOdd = CIN_BlitVQFrame;
    CIN_BuildYuvTables();
    CIN_BuildSquareTable();
}

void CIN_ReadFileHeader(cinematic_t *cin)
{
    const byte *h = cin->dec.chunkBuffer;
    const double clock = CIN_ClockProduct();
    cin->clockStart = cin->clockLast = (int)clock;
    cin->headerFps = CIN_Get16(h + 6);
    if (!cin->headerFps)
        cin->headerFps = 30;
    cin->frameCount = -1;
    cin->chunkId = CIN_Get16(h + 8);
    cin->chunkSize = h[10] | (h[11] << 8) | (h[12] << 16);
    cin->chunkArgument = CIN_Get16(h + 14);
    cin->meanMotionX = (signed char)h[15];
    cin->meanMotionY = (signed char)h[14];
    // Bytes accounted for: the file's own header, the first chunk's header
    // and its data, which the first read brings in.  (Counting a fixed 24
    // would only be right for a first chunk of 8 bytes.)
    cin->bytesPlayed = ROQ_FILE_HEADER + cin->chunkSize;
}

int CIN_ReadQuadHeader(cinematic_t *cin, const byte *data)
{
    const int xsize = CIN_Get16(data), ysize = CIN_Get16(data + 2);
    // Frames hold at most 512 x 512 pixels, and sizes in whole 8x8 blocks
    // keep every block the walk writes inside the frame.
    if (xsize < 8 || ysize < 8 || xsize > ROQ_MAX_DIMENSION || ysize > ROQ_MAX_DIMENSION || (xsize & 7) ||
        (ysize & 7)) {
        Com_DevPrint("CIN_ReadQuadHeader: frame size %i x %i refused\n", xsize, ysize);
        return 0;
    }
    cinDecoder_t *dec = &cin->dec;
    cin->xsize = xsize;
    cin->ysize = ysize;
    cin->maxQuadSize = CIN_Get16(data + 4);
    cin->minQuadSize = CIN_Get16(data + 6);
    cin->frameWidth = xsize;
    cin->frameHeight = ysize;
    cin->bytesPerLine = cin->frameWidth * cin->bytesPerPixel;
    cin->bufferDelta = cin->frameHeight * cin->bytesPerLine;
    cin->half = cin->smoothedDouble = 0;
    cin->blitEven = cin->blitOdd = CIN_BlitVQFrame;
    cin->bufferOffset[0] = cin->bufferDelta;
    cin->bufferOffset[1] = -cin->bufferDelta;
    cin->drawWidth = cin->frameWidth;
    cin->drawHeight = cin->frameHeight;
    if (cls.glConfig.hardwareType == GLHARDWARE_RAGEPRO || cls.glConfig.maxTextureSize <= 256) {
        if (cin->drawWidth > CIN_WEAK_DRAW)
            cin->drawWidth = CIN_WEAK_DRAW;
        if (cin->drawHeight > CIN_WEAK_DRAW)
            cin->drawHeight = CIN_WEAK_DRAW;
        if (cin->frameWidth != CIN_WEAK_DRAW || cin->frameHeight != CIN_WEAK_DRAW)
            Com_PrintToConsole("HACK: approxmimating cinematic for Rage Pro or Voodoo\n");
    }

    // Frame memory sized to this movie (a rewind keeps it).
    const int frameBytes = 2 * cin->bufferDelta;
    const int blocks = ((xsize * ysize) >> 4) + ((xsize * ysize) >> 6) + 64;
    if (dec->frameBufferBytes != frameBytes || dec->blockListCapacity < blocks) {
        free(dec->frameBuffers);
        free(dec->blockLists[0]);
        free(dec->blockLists[1]);
        free(dec->resampleBuffer);
        dec->frameBuffers = (byte *)calloc(1, frameBytes);
        dec->blockLists[0] = (byte **)calloc(blocks, sizeof(byte *));
        dec->blockLists[1] = (byte **)calloc(blocks, sizeof(byte *));
        dec->resampleBuffer = nullptr;
        dec->frameBufferBytes = frameBytes;
        dec->blockListCapacity = blocks;
        memset(dec->quadSetup, -1, sizeof(dec->quadSetup));
        cin->frame = nullptr;
        if (!dec->frameBuffers || !dec->blockLists[0] || !dec->blockLists[1]) {
            Com_PrintToConsole("CIN_ReadQuadHeader: no memory for a %i x %i cinematic\n", xsize, ysize);
            return 0;
        }
    }
    if (cin->drawWidth != cin->frameWidth || cin->drawHeight != cin->frameHeight) {
        if (!dec->resampleBuffer)
            dec->resampleBuffer = (byte *)malloc(CIN_WEAK_DRAW * CIN_WEAK_DRAW * 4);
        if (!dec->resampleBuffer)
            return 0;
    }
    return 1;
}

void CIN_SubdivideQuad(cinematic_t *cin, int x, int y, int size, int xOffset, int yOffset)
{
    cinDecoder_t *dec = &cin->dec;
    const int w = cin->xsize < cin->frameWidth ? cin->xsize : cin->frameWidth;
    const int h = cin->ysize < cin->frameHeight ? cin->ysize : cin->frameHeight;
    if (x >= 0 && x + size <= w && y >= 0 && y + size <= h && size <= 8 &&
        cin->blockCount < dec->blockListCapacity - 64) {
        const int offset = cin->bytesPerLine * (y + ((cin->frameHeight - h) >> 1) + yOffset) +
                           cin->bytesPerPixel * (x + xOffset);
        dec->blockLists[0][cin->blockCount] = dec->frameBuffers + offset;
        dec->blockLists[1][cin->blockCount] = dec->frameBuffers + cin->bufferDelta + offset;
        cin->blockCount++;
    }
    if (size != 4) {
        size >>= 1;
        CIN_SubdivideQuad(cin, x, y, size, xOffset, yOffset);
        CIN_SubdivideQuad(cin, x + size, y, size, xOffset, yOffset);
        CIN_SubdivideQuad(cin, x, y + size, size, xOffset, yOffset);
        CIN_SubdivideQuad(cin, x + size, y + size, size, xOffset, yOffset);
    }
}

void CIN_SetupQuadPointers(cinematic_t *cin, int xOffset, int yOffset)
{
    cinDecoder_t *dec = &cin->dec;
    if (dec->quadSetup[0] == xOffset && dec->quadSetup[1] == yOffset && dec->quadSetup[2] == cin->xsize &&
        dec->quadSetup[3] == cin->ysize)
        return;
    dec->quadSetup[0] = xOffset;
    dec->quadSetup[1] = yOffset;
    dec->quadSetup[2] = cin->xsize;
    dec->quadSetup[3] = cin->ysize;
    cin->blockCount = 0;
    for (int y = 0; y < cin->ysize; y += 16)
        for (int x = 0; x < cin->xsize; x += 16)
            CIN_SubdivideQuad(cin, x, y, 16, xOffset, yOffset);
    // The end marks follow the last block (for sizes in whole 16 x 16 areas
    // that is entry n + n / 4, n = xsize x ysize / 16).
    for (int i = 0; i < 64; i++)
        dec->blockLists[0][cin->blockCount + i] = dec->blockLists[1][cin->blockCount + i] = nullptr;
}

void CIN_SetMotionVectors(cinematic_t *cin, int meanX, int meanY)
{
    cinDecoder_t *dec = &cin->dec;
    int across = 1, down = 1;
    if (cin->xsize == 4 * cin->ysize && !cin->half)
        across = down = 2;
    const int s = cin->bytesPerPixel * across, t = cin->bytesPerLine * down;
    for (int a = 0; a < 16; a++) {
        for (int b = 0; b < 16; b++) {
            const int dx = a + meanX - 8, dy = b + meanY - 8;
            dec->motionTable[a * 16 + b] = cin->motionBase - (dy * t + dx * s);
            dec->motionDx[a * 16 + b] = (short)(dx * across);
            dec->motionDy[a * 16 + b] = (short)(dy * down);
        }
    }
}

// ---------------------------------------------------------------------------
// Codebooks and blocks

void CIN_DecodeCodebook(cinematic_t *cin, int argument, const byte *data, int length)
{
    cinDecoder_t *dec = &cin->dec;
    int twos, fours;
    if (!argument) {
        twos = fours = 256;
    } else {
        twos = (argument >> 8) & 0xFF;
        if (!twos)
            twos = 256;
        fours = argument & 0xFF;
    }
    const byte *p = data, *end = data + length;
    for (int k = 0; k < twos && end - p >= 6; k++, p += 6) {
        for (int i = 0; i < 4; i++)
            CIN_YuvToRgb32(p[i], p[4], p[5], dec->codebook2[k] + 4 * i);
    }
    for (int k = 0; k < fours && end - p >= 4; k++, p += 4) {
        byte *cell = dec->codebook4[k];
        for (int q = 0; q < 4; q++) {
            // Quarter q: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
            const byte *two = dec->codebook2[p[q]];
            const int row = (q >> 1) * 2, col = (q & 1) * 2;
            memcpy(cell + (row * 4 + col) * 4, two, 8);
            memcpy(cell + ((row + 1) * 4 + col) * 4, two + 8, 8);
        }
        byte *big = dec->codebook8[k];
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                memcpy(big + (y * 8 + x) * 4, cell + ((y >> 1) * 4 + (x >> 1)) * 4, 4);
    }
}

void CIN_CopyBlock8x8(const byte *src, byte *dst, int stride)
{
    for (int y = 0; y < 8; y++, src += stride, dst += stride)
        memcpy(dst, src, 32);
}

void CIN_CopyBlock4x4(const byte *src, byte *dst, int stride)
{
    for (int y = 0; y < 4; y++, src += stride, dst += stride)
        memcpy(dst, src, 16);
}

void CIN_PutBlock8x8(const byte *cell, byte *dst, int stride)
{
    for (int y = 0; y < 8; y++, cell += 32, dst += stride)
        memcpy(dst, cell, 32);
}

void CIN_PutBlock4x4(const byte *cell, byte *dst, int stride)
{
    for (int y = 0; y < 4; y++, cell += 16, dst += stride)
        memcpy(dst, cell, 16);
}

void CIN_PutBlock2x2(const byte *cell, byte *dst, int stride)
{
    memcpy(dst, cell, 8);
    memcpy(dst + stride, cell + 8, 8);
}

// The code stream of one video chunk: 2-bit codes from the top of 16-bit
// words, single bytes read between them; reading past the chunk fails.
struct vqReader_t {
    const byte *p, *end;
    unsigned word;
    int codesLeft;
    int failed;
};

static int VQ_Code(vqReader_t *r)
{
    if (!r->codesLeft) {
        if (r->end - r->p < 2) {
            r->failed = 1;
            return 0;
        }
        r->word = CIN_Get16(r->p);
        r->p += 2;
        r->codesLeft = 8;
    }
    r->codesLeft--;
    const int code = (r->word >> 14) & 3;
    r->word <<= 2;
    return code;
}

static int VQ_Byte(vqReader_t *r)
{
    if (r->p >= r->end) {
        r->failed = 1;
        return 0;
    }
    return *r->p++;
}

// The source block of a motion byte for the destination block: the table's
// offset while it lies inside the other frame, else clamped to its edges.
static const byte *CIN_MotionSource(cinematic_t *cin, byte *dst, int list, int m, int size)
{
    cinDecoder_t *dec = &cin->dec;
    const byte *own = dec->frameBuffers + (list ? cin->bufferDelta : 0);
    const byte *other = dec->frameBuffers + (list ? 0 : cin->bufferDelta);
    const int offset = (int)(dst - own);
    const int x = (offset % cin->bytesPerLine) / cin->bytesPerPixel, y = offset / cin->bytesPerLine;
    int sx = x - dec->motionDx[m], sy = y - dec->motionDy[m];
    if (sx >= 0 && sy >= 0 && sx + size <= cin->xsize && sy + size <= cin->ysize)
        return dst + dec->motionTable[m];
    sx = sx < 0 ? 0 : sx > cin->xsize - size ? cin->xsize - size : sx;
    sy = sy < 0 ? 0 : sy > cin->ysize - size ? cin->ysize - size : sy;
    return other + sy * cin->bytesPerLine + sx * cin->bytesPerPixel;
}

void CIN_BlitVQFrame(cinematic_t *cin, byte **blockList, const byte *data, int length)
{
    cinDecoder_t *dec = &cin->dec;
    const int list = blockList == dec->blockLists[1];
    const int stride = cin->bytesPerLine;
    vqReader_t r = {data, data + length, 0, 0, 0};
    int i = 0;
    while (blockList[i] && !r.failed) {
        byte *dst = blockList[i];
        switch (VQ_Code(&r)) {
        case 0:
            i += 5;
            break;
        case 1: {
            const int m = VQ_Byte(&r);
            if (!r.failed)
                CIN_CopyBlock8x8(CIN_MotionSource(cin, dst, list, m, 8), dst, stride);
            i += 5;
            break;
        }
        case 2: {
            const int k = VQ_Byte(&r);
            if (!r.failed)
                CIN_PutBlock8x8(dec->codebook8[k], dst, stride);
            i += 5;
            break;
        }
        default:
            i++;
            for (int q = 0; q < 4 && !r.failed; q++, i++) {
                byte *small = blockList[i];
                if (!small) {
                    // A list that ends inside an 8x8 block: nothing more to walk.
                    r.failed = 1;
                    break;
                }
                switch (VQ_Code(&r)) {
                case 0:
                    break;
                case 1: {
                    const int m = VQ_Byte(&r);
                    if (!r.failed)
                        CIN_CopyBlock4x4(CIN_MotionSource(cin, small, list, m, 4), small, stride);
                    break;
                }
                case 2: {
                    const int k = VQ_Byte(&r);
                    if (!r.failed)
                        CIN_PutBlock4x4(dec->codebook4[k], small, stride);
                    break;
                }
                default: {
                    int cells[4];
                    for (int c = 0; c < 4; c++)
                        cells[c] = VQ_Byte(&r);
                    if (r.failed)
                        break;
                    CIN_PutBlock2x2(dec->codebook2[cells[0]], small, stride);
                    CIN_PutBlock2x2(dec->codebook2[cells[1]], small + 8, stride);
                    CIN_PutBlock2x2(dec->codebook2[cells[2]], small + 2 * stride, stride);
                    CIN_PutBlock2x2(dec->codebook2[cells[3]], small + 2 * stride + 8, stride);
                    break;
                }
                }
            }
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// DPCM sound (16-bit arithmetic that wraps)

static short CIN_Wrap16(int v)
{
    return (short)(unsigned short)(v & 0xFFFF);
}

// Predictions are 16-bit values kept in ints; out receives stereo frames.
static void CIN_MonoRun(const byte *data, short *out, int frames, int *prediction)
{
    const short *sq = CIN_BuildSquareTable();
    int p = *prediction;
    for (int i = 0; i < frames; i++) {
        p = CIN_Wrap16(p + sq[data[i]]);
        out[2 * i] = out[2 * i + 1] = (short)p;
    }
    *prediction = p;
}

static void CIN_StereoRun(const byte *data, short *out, int frames, int *left, int *right)
{
    const short *sq = CIN_BuildSquareTable();
    int l = *left, r = *right;
    for (int i = 0; i < frames; i++) {
        l = CIN_Wrap16(l + sq[data[2 * i]]);
        r = CIN_Wrap16(r + sq[data[2 * i + 1]]);
        out[2 * i] = (short)l;
        out[2 * i + 1] = (short)r;
    }
    *left = l;
    *right = r;
}

static int CIN_SignedBias(int signedFlag)
{
    return signedFlag ? 0x8000 : 0;
}

int CIN_DecodeMonoToStereo(const byte *data, short *output, int bytes, int signedFlag, int argument)
{
    int p = CIN_Wrap16(argument - CIN_SignedBias(signedFlag));
    CIN_MonoRun(data, output, bytes, &p);
    return bytes;
}

int CIN_DecodeStereoToStereo(const byte *data, short *output, int bytes, int signedFlag, int argument)
{
    int left = CIN_Wrap16((argument & 0xFF00) - CIN_SignedBias(signedFlag));
    int right = CIN_Wrap16(((argument & 0xFF) << 8) - CIN_SignedBias(signedFlag));
    CIN_StereoRun(data, output, bytes / 2, &left, &right);
    return bytes / 2;
}

int CIN_DecodeMonoToMono(const byte *data, short *output, int bytes, int signedFlag, int argument)
{
    const short *sq = CIN_BuildSquareTable();
    int p = CIN_Wrap16(argument - CIN_SignedBias(signedFlag));
    for (int i = 0; i < bytes; i++) {
        p = CIN_Wrap16(p + sq[data[i]]);
        output[i] = (short)p;
    }
    return bytes;
}

int CIN_DecodeStereoToMono(const byte *data, short *output, int bytes, int signedFlag, int argument)
{
    const short *sq = CIN_BuildSquareTable();
    int left = CIN_Wrap16((argument & 0xFF00) - CIN_SignedBias(signedFlag));
    int right = CIN_Wrap16(((argument & 0xFF) << 8) - CIN_SignedBias(signedFlag));
    const int frames = bytes / 2;
    for (int i = 0; i < frames; i++) {
        left = CIN_Wrap16(left + sq[data[2 * i]]);
        right = CIN_Wrap16(right + sq[data[2 * i + 1]]);
        output[i] = (short)((left + right) / 2);
    }
    return frames;
}

// ---------------------------------------------------------------------------
// The chunk stream

static void CIN_ReachEnd(cinematic_t *cin)
{
    if (cin->holdLastFrame)
        cin->state = CINSTATE_IDLE;
    else if (cin->loop)
        CIN_Rewind(cin);
    else
        cin->state = CINSTATE_ENDED;
}

static void CIN_ParseChunkHeader(cinematic_t *cin, const byte *h)
{
    cin->chunkId = CIN_Get16(h);
    cin->chunkSize = h[2] | (h[3] << 8) | (h[4] << 16);
    cin->chunkArgument = CIN_Get16(h + 6);
    cin->meanMotionX = (signed char)h[7];
    cin->meanMotionY = (signed char)h[6];
}

// Sound goes out in pieces, so that a chunk of any size fits the buffer;
// each piece continues the predictions where the last one ended.
static void CIN_FeedSound(cinematic_t *cin, const byte *data, int length, int stereo)
{
    enum { PIECE_FRAMES = 8192 };
    static short samples[PIECE_FRAMES * 2];
    const int bytesPerFrame = stereo ? 2 : 1;
    length -= length % bytesPerFrame;
    // The mixer paints up to s_mixahead beyond its sound time, and raw
    // samples queued before what it has painted are never heard.  A movie's
    // sound leads its pictures by its first chunk only; frames slower than
    // that lead would drop every later chunk for good.  Queued behind the
    // painted time, the sound goes on from there instead (a little late).
    if (mix.started && mix.rawEnd < mix.paintedTime)
        mix.rawEnd = mix.paintedTime;
    int left = CIN_Wrap16(stereo ? cin->chunkArgument & 0xFF00 : cin->chunkArgument);
    int right = CIN_Wrap16((cin->chunkArgument & 0xFF) << 8);
    for (int at = 0; at < length;) {
        const int rest = (length - at) / bytesPerFrame;
        const int frames = rest < PIECE_FRAMES ? rest : PIECE_FRAMES;
        if (stereo)
            CIN_StereoRun(data + at, samples, frames, &left, &right);
        else
            CIN_MonoRun(data + at, samples, frames, &left);
        S_FeedRawSamples(frames, ROQ_SAMPLE_RATE, 2, 2, (const byte *)samples, 1.0f);
        at += frames * bytesPerFrame;
    }
}

static void CIN_DecodeVideoFrame(cinematic_t *cin, const byte *data, int length)
{
    cinDecoder_t *dec = &cin->dec;
    if (!dec->frameBuffers || cin->frameCount < 0)
        return;     // no quad info yet: nothing to draw into
    if (cin->frameCount & 1) {
        cin->motionBase = cin->bufferOffset[1];
        CIN_SetMotionVectors(cin, cin->meanMotionX, cin->meanMotionY);
        cin->blitOdd(cin, dec->blockLists[1], data, length);
        cin->frame = dec->frameBuffers + cin->bufferDelta;
    } else {
        cin->motionBase = cin->bufferOffset[0];
        CIN_SetMotionVectors(cin, cin->meanMotionX, cin->meanMotionY);
        cin->blitEven(cin, dec->blockLists[0], data, length);
        cin->frame = dec->frameBuffers;
    }
    if (cin->frameCount == 0)
        memcpy(dec->frameBuffers + cin->bufferDelta, dec->frameBuffers, cin->bytesPerLine * cin->ysize);
    cin->frameCount++;
    cin->frameDirty = 1;
}

static void CIN_DecodeChunk(cinematic_t *cin, const byte *data, int length)
{
    switch (cin->chunkId) {
    case ROQ_QUAD_INFO:
        if (cin->frameCount == -1) {
            if (length < 8 || !CIN_ReadQuadHeader(cin, data)) {
                cin->state = CINSTATE_ENDED;
                return;
            }
            CIN_SetupQuadPointers(cin, 0, 0);
            cin->clockStart = cin->clockLast = (int)CIN_ClockProduct();
        }
        if (cin->frameCount != 1)
            cin->frameCount = 0;
        break;
    case ROQ_CODEBOOK:
        CIN_DecodeCodebook(cin, cin->chunkArgument, data, length);
        break;
    case ROQ_QUAD_VQ:
        CIN_DecodeVideoFrame(cin, data, length);
        break;
    case ROQ_QUAD_JPEG:
        break;
    case ROQ_QUAD_HANG:
        cin->chunkSize = 0;
        break;
    case ROQ_SOUND_MONO:
        if (!cin->silent)
            CIN_FeedSound(cin, data, length, 0);
        break;
    case ROQ_SOUND_STEREO:
        if (!cin->silent) {
            if (cin->frameCount == -1) {
                S_RunFrame();
                CIN_SyncRawSamples();
            }
            CIN_FeedSound(cin, data, length, 1);
        }
        break;
    case ROQ_PACKET:
        cin->inMemory = cin->chunkArgument;
        cin->chunkSize = 0;
        break;
    default:
        cin->state = CINSTATE_ENDED;
        break;
    }
}

void CIN_ProcessChunks(cinematic_t *cin)
{
    cinDecoder_t *dec = &cin->dec;
    // The current chunk's data and the next chunk's header (the header
    // check below keeps this within the buffer).
    const int want = cin->chunkSize + ROQ_CHUNK_HEADER;
    const int got = Sys_StreamFetch(dec->chunkBuffer, 1, want, cin->file);
    dec->chunkBytes = got > 0 ? got : 0;

    // bytesPlayed counts through the end of this chunk's data.  Past the
    // file's end, or with a file shorter than its chunks say, it ends here;
    // a last chunk that ends exactly at the end is still decoded (its frame
    // is the movie's last).
    if (cin->bytesPlayed > cin->fileSize || dec->chunkBytes < cin->chunkSize) {
        CIN_ReachEnd(cin);
        return;
    }

    int pos = 0;
    int packetEnd = -1;     // end of the packet whose chunks are being decoded
    for (;;) {
        if (cin->chunkId == ROQ_PACKET) {
            // Packets hold plain chunks, never other packets.
            if (packetEnd >= 0) {
                cin->state = CINSTATE_ENDED;
                return;
            }
            packetEnd = pos + cin->chunkSize;
        }
        CIN_DecodeChunk(cin, dec->chunkBuffer + pos, cin->chunkSize);

        if (cin->inMemory <= 0 && cin->bytesPlayed >= cin->fileSize) {
            CIN_ReachEnd(cin);
            return;
        }
        if (cin->state == CINSTATE_ENDED)
            return;

        pos += cin->chunkSize;
        if (packetEnd >= 0 && cin->inMemory <= 0) {
            // Past the packet's last chunk: the next header follows the
            // packet, whatever its chunks left over.
            pos = packetEnd;
            packetEnd = -1;
        }
        if (pos + ROQ_CHUNK_HEADER > dec->chunkBytes) {
            CIN_ReachEnd(cin);
            return;
        }
        CIN_ParseChunkHeader(cin, dec->chunkBuffer + pos);

        if (cin->chunkSize + ROQ_CHUNK_HEADER > ROQ_CHUNK_BUFFER || cin->chunkId == ROQ_SIGNATURE) {
            Com_DevPrint("roq_size>65536||roq_id==0x1084\n");
            cin->state = CINSTATE_ENDED;
            if (cin->loop)
                CIN_Rewind(cin);
            return;
        }

        if (cin->inMemory > 0 && cin->state != CINSTATE_ENDED) {
            cin->inMemory--;
            pos += ROQ_CHUNK_HEADER;
            if (pos + cin->chunkSize > packetEnd) {
                // A chunk that runs out of its packet.
                cin->state = CINSTATE_ENDED;
                return;
            }
            continue;
        }
        cin->bytesPlayed += cin->chunkSize + ROQ_CHUNK_HEADER;
        return;
    }
}
