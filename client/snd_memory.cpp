// The mixer's sample memory: a private pool of fixed-size chunks, created at
// the first registration of the process and kept for its whole life, and
// the loader that decodes a sound file, down-mixes it to mono and resamples
// it once to the output rate into a chunk chain.
//
// When the pool runs dry the least recently used sound is freed; it loads
// again the next time it is started, looped or registered.
#include "client/snd_local.h"

#include <stdlib.h>

sndMemory_t sndMemory;
static cvarEntry_t *com_soundMegs;

static byte *S_MixDownToMono(const byte *data, const sfxFormat_t *format, int *widthOut);

void S_SampleMemorySetup(void)
{
    com_soundMegs = Cvar_Get("com_soundMegs", "8", CVF_ARCHIVE | CVF_LATCH);
    int megs = com_soundMegs->intValue;
    if (megs < 1)
        megs = 1;
    int count = megs * SND_CHUNKS_PER_MEG;

    // The pool comes from the C heap, apart from the zone, once per process.
    if (!sndMemory.pool) {
        sndMemory.pool = (sndChunk_t *)calloc((size_t)count, sizeof(sndChunk_t));
        sndMemory.scratch = (short *)calloc(SND_SCRATCH_SAMPLES, sizeof(short));
        if (!sndMemory.pool || !sndMemory.scratch)
            Com_RaiseError(ERRLVL_FATAL, "Sound memory: can't allocate %i chunks", count);
        sndMemory.poolChunks = count;
    }
    count = sndMemory.poolChunks;
    sndMemory.scratchBlock = -1;
    sndMemory.scratchSfx = nullptr;
    sndMemory.freeBytes = count * (int)sizeof(sndChunk_t);

    // The list hands out the last chunk first; each links to the one before.
    sndMemory.pool[0].next = nullptr;
    for (int i = 1; i < count; i++)
        sndMemory.pool[i].next = &sndMemory.pool[i - 1];
    sndMemory.freeList = &sndMemory.pool[count - 1];

    Com_PrintToConsole("Sound memory manager started\n");
}

sndChunk_t *S_ChunkAlloc(void)
{
    while (!sndMemory.freeList)
        if (!S_FreeOldestSound())
            return nullptr;
    sndChunk_t *chunk = sndMemory.freeList;
    sndMemory.freeList = chunk->next;
    chunk->next = nullptr;
    sndMemory.freeBytes -= (int)sizeof(sndChunk_t);
    sndMemory.bytesTaken += (int)sizeof(sndChunk_t);
    return chunk;
}

void S_ChunkFree(sndChunk_t *chunk)
{
    chunk->next = sndMemory.freeList;
    sndMemory.freeList = chunk;
    sndMemory.freeBytes += (int)sizeof(sndChunk_t);
}

sndChunk_t *S_ChunkAppend(sfx_t *sfx, sndChunk_t **last)
{
    sndChunk_t *chunk = S_ChunkAlloc();
    if (!chunk) {
        S_FreeSoundChunks(sfx);
        return nullptr;
    }
    if (*last)
        (*last)->next = chunk;
    else
        sfx->firstChunk = chunk;
    *last = chunk;
    return chunk;
}

void S_FreeSoundChunks(sfx_t *sfx)
{
    sndChunk_t *chunk = sfx->firstChunk;
    while (chunk) {
        sndChunk_t *next = chunk->next;
        S_ChunkFree(chunk);
        chunk = next;
    }
    sfx->firstChunk = nullptr;
    if (sndMemory.scratchSfx == sfx) {
        sndMemory.scratchSfx = nullptr;
        sndMemory.scratchBlock = -1;
    }
}

// A sound the pool may take chunks back from: loaded, holding chunks, and
// not the one whose chunks are being filled.
static int S_CanFree(const sfx_t *sfx)
{
    return sfx->isLoaded && sfx->firstChunk && sfx != sndMemory.loading;
}

int S_FreeOldestSound(void)
{
    int now = Com_CurrentMsec();
    sfx_t *oldest = nullptr;
    int oldestTime = now;
    for (int i = 1; i < sfxTable.numSfx; i++) {
        sfx_t *sfx = &sfxTable.sfx[i];
        if (S_CanFree(sfx) && sfx->lastUsedMsec < oldestTime) {
            oldest = sfx;
            oldestTime = sfx->lastUsedMsec;
        }
    }
    if (!oldest && sfxTable.numSfx > 0 && S_CanFree(&sfxTable.sfx[0]))
        oldest = &sfxTable.sfx[0];
    // Everything left was used this very millisecond: take the oldest of
    // those rather than fail the load.
    if (!oldest) {
        for (int i = 1; i < sfxTable.numSfx; i++) {
            sfx_t *sfx = &sfxTable.sfx[i];
            if (S_CanFree(sfx) && (!oldest || sfx->lastUsedMsec < oldest->lastUsedMsec))
                oldest = sfx;
        }
    }
    if (!oldest)
        return 0;
    Com_DevPrint("S_FreeOldestSound: freeing sound %s\n", oldest->name);
    S_FreeSoundChunks(oldest);
    oldest->isLoaded = 0;
    return 1;
}

// ---------------------------------------------------------------------------
// Resampling: no filter, each output sample is the nearest earlier source
// sample.  The position is 8.8 fixed point in 64 bits, so long sounds do not
// overflow it.

static int S_SourceSample(const byte *data, int width, long long index)
{
    if (width == 1)
        return ((int)data[index] - 128) * 256;
    return (short)(data[2 * index] | data[2 * index + 1] << 8);
}

int S_ResampleToChunks(sfx_t *sfx, int rate, int width, const byte *data)
{
    float step = (float)rate / (float)dma.speed;
    int out = (int)(sfx->sampleCount / step);
    sfx->sampleCount = out;
    if (out <= 0)
        return 1;
    long long fracStep = (long long)(step * 256);
    long long frac = 0;
    sndChunk_t *chunk = nullptr;
    for (int i = 0; i < out; i++) {
        int value = S_SourceSample(data, width, frac >> 8);
        frac += fracStep;
        if (i % SND_CHUNK_SAMPLES == 0) {
            if (!S_ChunkAppend(sfx, &chunk))
                return 0;
            chunk->size = 0;
        }
        chunk->samples[i % SND_CHUNK_SAMPLES] = (short)value;
        chunk->size++;
    }
    // The last chunk's unused tail is silence, never stale samples.
    int used = out % SND_CHUNK_SAMPLES;
    if (used)
        memset(chunk->samples + used, 0, (SND_CHUNK_SAMPLES - used) * sizeof(short));
    return 1;
}

int S_ResampleToArray(const byte *data, short *out, int rate, int width, int count)
{
    float step = (float)rate / (float)dma.speed;
    int outCount = (int)(count / step);
    long long fracStep = (long long)(step * 256);
    long long frac = 0;
    for (int i = 0; i < outCount; i++) {
        out[i] = (short)S_SourceSample(data, width, frac >> 8);
        frac += fracStep;
    }
    return outCount > 0 ? outCount : 0;
}

// ---------------------------------------------------------------------------
// Loading

// The frames of a multi-channel file averaged into one channel of the same
// width (16-bit values as a little-endian byte stream, 8-bit ones unsigned).
// The mixer plays mono: read as one sequence, a stereo file's interleaved
// values would play at half speed, an octave low, and stop half way.
static byte *S_MixDownToMono(const byte *data, const sfxFormat_t *format, int *widthOut)
{
    int frames = format->samples;
    int channels = format->channels;
    *widthOut = format->width;
    byte *mono = (byte *)S_CodecAllocSamples(frames * format->width);
    if (!mono)
        return nullptr;
    for (int f = 0; f < frames; f++) {
        int sum = 0;
        for (int c = 0; c < channels; c++) {
            long long index = (long long)f * channels + c;
            sum += format->width == 1 ? (int)data[index] - 128
                                      : (short)(data[2 * index] | data[2 * index + 1] << 8);
        }
        int value = sum / channels;
        if (format->width == 1) {
            mono[f] = (byte)(value + 128);
        } else {
            mono[2 * f] = (byte)(value & 255);
            mono[2 * f + 1] = (byte)((value >> 8) & 255);
        }
    }
    return mono;
}

int S_LoadSoundData(sfx_t *sfx)
{
    if (sfx->name[0] == '*' || dma.speed <= 0)
        return 0;

    sfxFormat_t info;
    byte *data = (byte *)S_CodecLoadFile(sfx->name, &info);
    if (!data)
        return 0;

    if (info.width == 1)
        Com_DevPrint("^3WARNING: %s is a 8 bit wav file\n", sfx->name);
    if (info.rate != 22050)
        Com_DevPrint("^3WARNING: %s is not a 22kHz wav file\n", sfx->name);

    byte *mono = data;
    int width = info.width;
    if (info.channels > 1) {
        mono = S_MixDownToMono(data, &info, &width);
        if (!mono) {
            Com_PrintToConsole("^1ERROR: Out of memory reading \"%s\"\n", sfx->name);
            Z_Free(data);
            return 0;
        }
    }

    // A sound that would need more chunks than the whole pool holds cannot
    // load: refuse it before anything else is freed for it.
    float step = (float)info.rate / (float)dma.speed;
    long long outCount = (long long)(info.samples / step);
    long long chunksNeeded = sfx->wantCompression == 1
                                 ? (outCount + ADPCM_BLOCK_SAMPLES - 1) / ADPCM_BLOCK_SAMPLES
                                 : (outCount + SND_CHUNK_SAMPLES - 1) / SND_CHUNK_SAMPLES;
    int ok = chunksNeeded <= sndMemory.poolChunks && outCount <= 0x7fffffff;
    if (!ok)
        Com_PrintToConsole("^3WARNING: %s does not fit in the sound memory\n", sfx->name);

    sfx->lastUsedMsec = Com_CurrentMsec() + 1;
    sfx->firstChunk = nullptr;
    sndMemory.loading = sfx;

    if (ok && sfx->wantCompression == 1) {
        sfx->storedAs = SFX_ADPCM;
        short *resampled = (short *)S_CodecAllocSamples((int)outCount * (int)sizeof(short) + 2);
        ok = resampled != nullptr;
        if (ok) {
            sfx->sampleCount = S_ResampleToArray(mono, resampled, info.rate, width, info.samples);
            ok = S_AdpcmCompressSound(sfx, resampled);
            Z_Free(resampled);
        }
    } else if (ok) {
        sfx->sampleCount = info.samples;
        sfx->storedAs = SFX_PCM16;
        ok = S_ResampleToChunks(sfx, info.rate, width, mono);
    }
    sndMemory.loading = nullptr;

    if (mono != data)
        Z_Free(mono);
    Z_Free(data);
    if (!ok) {
        S_FreeSoundChunks(sfx);
        sfx->sampleCount = 0;
    }
    return ok;
}

void S_PrintSoundMemory(void)
{
    Com_PrintToConsole("%d bytes free sound buffer memory, %d total used\n", sndMemory.freeBytes,
                       sndMemory.bytesTaken);
}
