// IMA ADPCM sample storage: 4-bit codes, two per byte (the earlier sample in
// the high nibble), 4096 samples per chunk.  Each chunk records the coder
// state at its start, so any chunk decodes on its own.
#include "client/snd_local.h"

static const int adpcmIndexTable[16] = {
    -1, -1, -1, -1, 2, 4, 6, 8,
    -1, -1, -1, -1, 2, 4, 6, 8,
};

static const int adpcmStepTable[89] = {
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17,
    19, 21, 23, 25, 28, 31, 34, 37, 41, 45,
    50, 55, 60, 66, 73, 80, 88, 97, 107, 118,
    130, 143, 157, 173, 190, 209, 230, 253, 279, 307,
    337, 371, 408, 449, 494, 544, 598, 658, 724, 796,
    876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066,
    2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358,
    5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899,
    15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};

static int S_AdpcmClampIndex(int index)
{
    return index < 0 ? 0 : index > 88 ? 88 : index;
}

static int S_AdpcmClampSample(int value)
{
    return value > 32767 ? 32767 : value < -32768 ? -32768 : value;
}

void S_AdpcmEncodeBlock(const short *samples, byte *codes, int count, adpcmState_t *state)
{
    int predicted = state->sample;
    int index = S_AdpcmClampIndex(state->index);
    int step = adpcmStepTable[index];
    int pending = 0;    // high nibble waiting for its low partner

    for (int i = 0; i < count; i++) {
        int diff = samples[i] - predicted;
        int code = 0;
        if (diff < 0) {
            code = 8;
            diff = -diff;
        }
        // Three magnitude bits against the step, its half and its quarter.
        int reconstructed = step >> 3;
        if (diff >= step) {
            code |= 4;
            diff -= step;
            reconstructed += step;
        }
        int half = step >> 1;
        if (diff >= half) {
            code |= 2;
            diff -= half;
            reconstructed += half;
        }
        int quarter = step >> 2;
        if (diff >= quarter) {
            code |= 1;
            reconstructed += quarter;
        }
        predicted = S_AdpcmClampSample(code & 8 ? predicted - reconstructed : predicted + reconstructed);
        index = S_AdpcmClampIndex(index + adpcmIndexTable[code]);
        step = adpcmStepTable[index];

        if (!(i & 1))
            pending = code << 4;
        else
            *codes++ = (byte)(pending | code);
    }
    if (count & 1)
        *codes = (byte)pending;

    state->sample = (short)predicted;
    state->index = index;
}

void S_AdpcmDecodeBlock(const byte *codes, short *samples, int count, adpcmState_t *state)
{
    int predicted = state->sample;
    int index = S_AdpcmClampIndex(state->index);
    int step = adpcmStepTable[index];

    for (int i = 0; i < count; i++) {
        int code = i & 1 ? codes[i >> 1] & 15 : codes[i >> 1] >> 4;
        index = S_AdpcmClampIndex(index + adpcmIndexTable[code]);
        // The difference uses the step from before the index moved.
        int reconstructed = step >> 3;
        if (code & 4)
            reconstructed += step;
        if (code & 2)
            reconstructed += step >> 1;
        if (code & 1)
            reconstructed += step >> 2;
        predicted = S_AdpcmClampSample(code & 8 ? predicted - reconstructed : predicted + reconstructed);
        step = adpcmStepTable[index];
        samples[i] = (short)predicted;
    }

    state->sample = (short)predicted;
    state->index = index;
}

int S_AdpcmCompressSound(sfx_t *sfx, const short *samples)
{
    adpcmState_t state;
    state.sample = sfx->sampleCount > 0 ? samples[0] : 0;
    state.index = 0;

    sndChunk_t *last = nullptr;
    for (int done = 0; done < sfx->sampleCount; done += ADPCM_BLOCK_SAMPLES) {
        int run = sfx->sampleCount - done;
        if (run > ADPCM_BLOCK_SAMPLES)
            run = ADPCM_BLOCK_SAMPLES;
        sndChunk_t *chunk = S_ChunkAppend(sfx, &last);
        if (!chunk)
            return 0;
        memset(chunk->codes, 0, sizeof(chunk->codes));
        chunk->adpcmSample = state.sample;
        chunk->adpcmIndex = (signed char)state.index;
        chunk->size = run;
        S_AdpcmEncodeBlock(samples + done, chunk->codes, run, &state);
    }
    return 1;
}

void S_AdpcmDecodeChunk(const sndChunk_t *chunk, short *samples)
{
    adpcmState_t state;
    state.sample = chunk->adpcmSample;
    state.index = chunk->adpcmIndex;
    S_AdpcmDecodeBlock(chunk->codes, samples, ADPCM_BLOCK_SAMPLES, &state);
}
