// Wavelet and mu-law sample storage.
//
// The wavelet kind keeps three levels of a Daubechies-4 transform per block
// of up to 2048 samples, each coefficient as one mu-law byte; the mu-law kind
// keeps the samples themselves as mu-law bytes, with the coding error of
// each sample carried into the next.  Both hold up to 2048 bytes per chunk
// and record the count in the chunk's size.
#include "client/snd_local.h"

const float waveletC[4] = {0.4829629131445341f, 0.8365163037378079f, 0.2241438680420134f,
                           -0.1294095225512603f};

static short muLawTable[256];
static int muLawTableBuilt;

// ---------------------------------------------------------------------------
// Daubechies-4

void S_WaveletStep(float *a, int n, int direction)
{
    if (n < 4)
        return;
    const float c0 = waveletC[0], c1 = waveletC[1], c2 = waveletC[2], c3 = waveletC[3];
    const int half = n / 2;
    float out[CODED_BLOCK_BYTES];

    if (direction >= 0) {
        int i = 0;
        for (int j = 0; j <= n - 4; j += 2, i++) {
            out[i] = c0 * a[j] + c1 * a[j + 1] + c2 * a[j + 2] + c3 * a[j + 3];
            out[i + half] = c3 * a[j] - c2 * a[j + 1] + c1 * a[j + 2] - c0 * a[j + 3];
        }
        out[i] = c0 * a[n - 2] + c1 * a[n - 1] + c2 * a[0] + c3 * a[1];
        out[i + half] = c3 * a[n - 2] - c2 * a[n - 1] + c1 * a[0] - c0 * a[1];
    } else {
        out[0] = c2 * a[half - 1] + c1 * a[n - 1] + c0 * a[0] + c3 * a[half];
        out[1] = c3 * a[half - 1] - c0 * a[n - 1] + c1 * a[0] - c2 * a[half];
        for (int i = 0, j = 2; i < half - 1; i++, j += 2) {
            out[j] = c2 * a[i] + c1 * a[i + half] + c0 * a[i + 1] + c3 * a[i + half + 1];
            out[j + 1] = c3 * a[i] - c0 * a[i + half] + c1 * a[i + 1] - c2 * a[i + half + 1];
        }
    }
    memcpy(a, out, n * sizeof(float));
}

void S_WaveletTransform(float *a, int n, int direction)
{
    if (direction >= 0) {
        S_WaveletStep(a, n, direction);
        S_WaveletStep(a, n / 2, direction);
        S_WaveletStep(a, n / 4, direction);
    } else {
        S_WaveletStep(a, n / 4, direction);
        S_WaveletStep(a, n / 2, direction);
        S_WaveletStep(a, n, direction);
    }
}

// ---------------------------------------------------------------------------
// Mu-law: G.711's segments and bias, with the sign bit the other way round.

byte S_MuLawEncodeSample(short value)
{
    enum { BIAS = 132, CLIP = 32767 };
    int magnitude = value < 0 ? -(int)value : value;
    magnitude += BIAS;
    if (magnitude > CLIP)
        magnitude = CLIP;
    int exponent = 0;
    for (int segment = magnitude >> 7; segment > 1; segment >>= 1)
        exponent++;
    int mantissa = (magnitude >> (exponent + 3)) & 15;
    int code = mantissa | exponent << 4 | (value >= 0 ? 0x80 : 0);
    return (byte)~code;
}

short S_MuLawDecodeSample(byte code)
{
    int mantissa = ~code & 15;
    int exponent = ((code >> 4) & 7) ^ 7;
    int magnitude = ((mantissa | 16) << (exponent + 3)) - 132;
    return (short)(code & 0x80 ? -magnitude : magnitude);
}

const short *S_MuLawTable(void)
{
    if (!muLawTableBuilt) {
        for (int i = 0; i < 256; i++)
            muLawTable[i] = S_MuLawDecodeSample((byte)i);
        muLawTableBuilt = 1;
    }
    return muLawTable;
}

static short S_ClampToShort(float v)
{
    if (v > 32767.0f)
        return 32767;
    if (v < -32768.0f)
        return -32768;
    return (short)v;
}

// ---------------------------------------------------------------------------
// Sounds

int S_WaveletEncodeSound(sfx_t *sfx, const short *samples)
{
    float block[CODED_BLOCK_BYTES];
    sndChunk_t *last = nullptr;

    for (int done = 0; done < sfx->sampleCount; done += CODED_BLOCK_BYTES) {
        int run = sfx->sampleCount - done;
        if (run > CODED_BLOCK_BYTES)
            run = CODED_BLOCK_BYTES;
        // A short final block is padded with silence to a multiple of 8, so
        // that all three levels halve evenly and the inverse is exact; the
        // padding lies past the sound's end and is never played.
        int n = (run + 7) & ~7;
        sndChunk_t *chunk = S_ChunkAppend(sfx, &last);
        if (!chunk)
            return 0;
        for (int i = 0; i < n; i++)
            block[i] = i < run ? (float)samples[done + i] : 0.0f;
        S_WaveletTransform(block, n, 1);
        for (int i = 0; i < n; i++)
            chunk->codes[i] = S_MuLawEncodeSample(S_ClampToShort(block[i]));
        chunk->size = n;
    }
    return 1;
}

void S_WaveletDecodeChunk(const sndChunk_t *chunk, short *samples)
{
    const short *table = S_MuLawTable();
    float block[CODED_BLOCK_BYTES];
    int n = chunk->size;
    for (int i = 0; i < n; i++)
        block[i] = (float)table[chunk->codes[i]];
    S_WaveletTransform(block, n, -1);
    for (int i = 0; i < n; i++)
        samples[i] = S_ClampToShort(block[i]);
}

int S_MuLawEncodeSound(sfx_t *sfx, const short *samples)
{
    const short *table = S_MuLawTable();
    sndChunk_t *last = nullptr;
    int carried = 0;

    for (int done = 0; done < sfx->sampleCount; done += CODED_BLOCK_BYTES) {
        int run = sfx->sampleCount - done;
        if (run > CODED_BLOCK_BYTES)
            run = CODED_BLOCK_BYTES;
        sndChunk_t *chunk = S_ChunkAppend(sfx, &last);
        if (!chunk)
            return 0;
        for (int i = 0; i < run; i++) {
            carried += samples[done + i];
            if (carried > 32767)
                carried = 32767;
            if (carried < -32768)
                carried = -32768;
            byte code = S_MuLawEncodeSample((short)carried);
            chunk->codes[i] = code;
            carried -= table[code];
        }
        chunk->size = run;
    }
    return 1;
}

void S_MuLawDecodeChunk(const sndChunk_t *chunk, short *samples)
{
    const short *table = S_MuLawTable();
    for (int i = 0; i < chunk->size; i++)
        samples[i] = table[chunk->codes[i]];
}
