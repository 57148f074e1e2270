// Mixer painting: once per client frame, work out how far the device has
// played, free finished channels, and mix ahead of the play position into
// the DirectSound ring: raw samples first, then every audible channel and
// loop channel, summed as 24.8 fixed point in a paint buffer and clipped into
// the device's format.
//
// Times are output frames.  A channel plays from its startSample on, a loop
// channel at (absolute time modulo its length), so a pass that is painted
// again gives the same samples.
#include "client/snd_local.h"

#include <math.h>

typedef void (*channelPainter_t)(const mixChannel_t *ch, sfx_t *sfx, int count, int sampleOffset,
                                 int bufferOffset);

static void S_PaintPcm16(const mixChannel_t *ch, sfx_t *sfx, int count, int sampleOffset,
                         int bufferOffset);
static void S_PaintAdpcm(const mixChannel_t *ch, sfx_t *sfx, int count, int sampleOffset,
                         int bufferOffset);
static void S_PaintWavelet(const mixChannel_t *ch, sfx_t *sfx, int count, int sampleOffset,
                           int bufferOffset);
static void S_PaintMuLaw(const mixChannel_t *ch, sfx_t *sfx, int count, int sampleOffset,
                         int bufferOffset);
static void S_TransferPaintBuffer(int endTime);
static void S_SilencePlayedRing(void);

static channelPainter_t S_PainterFor(const sfx_t *sfx)
{
    switch (sfx->storedAs) {
    case SFX_ADPCM: return S_PaintAdpcm;
    case SFX_WAVELET: return S_PaintWavelet;
    case SFX_MULAW: return S_PaintMuLaw;
    default: return S_PaintPcm16;
    }
}

// ---------------------------------------------------------------------------
// Sound time

void S_UpdateSoundTime(void)
{
    int fullFrames = dma.samples / dma.channels;

    if (CL_AviIsRecording()) {
        int rate = CL_AviFrameRate();
        if (rate < 1)
            rate = 1;
        mix.soundTime += (dma.speed + rate - 1) / rate;
        return;
    }

    int position = SNDDMA_PlayPosition();
    if (position < mix.oldPosition) {
        mix.wraps++;
        // Far from overflowing the 32-bit times, start again from the top.
        if (mix.paintedTime > 0x40000000) {
            mix.wraps = 0;
            mix.paintedTime = fullFrames;
            mix.paintedEnd = 0;
            mix.silencedTo = 0;
            S_MixerStopAll();
        }
    }
    mix.oldPosition = position;
    mix.soundTime = mix.wraps * fullFrames + position / dma.channels;

    if (dma.submissionChunk < 256)
        mix.paintedTime = mix.soundTime + (int)(s_mixPreStep->floatValue * dma.speed);
    else
        mix.paintedTime = mix.soundTime + dma.submissionChunk;
    // Each mix paints again from a little ahead of the device.  After a slow
    // frame the last mix may have stopped short of that point: start where it
    // stopped (or at the device, if it has passed that too), or the stretch
    // between would play whatever the ring held from its previous turn.
    if (mix.paintedEnd < mix.paintedTime)
        mix.paintedTime = mix.paintedEnd > mix.soundTime ? mix.paintedEnd : mix.soundTime;
}

void S_ScanChannelsForEnd(void)
{
    for (int i = 0; i < MAX_CHANNELS; i++) {
        mixChannel_t *ch = &mix.channels[i];
        if (!ch->sfx)
            continue;
        if (ch->startSample == START_AT_NEXT_MIX)
            ch->startSample = mix.paintedTime;
        else if ((long long)ch->startSample + ch->sfx->sampleCount <= mix.paintedTime)
            S_FreeChannel(ch);
    }
}

void S_MixerPaintAhead(void)
{
    if (!mix.started || mix.muted)
        return;
    // The device can stop under the mixer (its window lost the cooperative
    // level): nothing to paint into then.
    if (dma.samples <= 0 || dma.channels <= 0)
        return;
    float now = (float)Com_CurrentMsec();
    if (mix.soundTime == mix.lastMixSoundTime)
        return;
    mix.lastMixSoundTime = mix.soundTime;

    S_ScanChannelsForEnd();

    float elapsed = now - mix.lastMixMsec;
    if (elapsed < 11)
        elapsed = 11;
    float ahead = s_mixahead->floatValue * dma.speed;
    float byClock = s_mixPreStep->floatValue + dma.speed * elapsed * 0.01f;
    if (byClock < ahead)
        ahead = byClock;

    int chunk = dma.submissionChunk > 0 ? dma.submissionChunk : 1;
    int endTime = mix.soundTime + (int)ahead;
    endTime = (endTime + chunk - 1) & ~(chunk - 1);
    unsigned whole = (unsigned)(dma.samples >> (dma.channels - 1));
    if ((unsigned)(endTime - mix.soundTime) > whole)
        endTime = mix.soundTime + (int)whole;

    SNDDMA_BeginPainting();
    // A lock failure other than a lost buffer stops the whole sound system
    // from inside SNDDMA_BeginPainting; a lost one leaves no buffer.
    if (mix.started && dma.buffer) {
        S_PaintChannelsUntil(endTime);
        mix.paintedEnd = mix.paintedTime;
        S_SilencePlayedRing();
    }
    if (mix.started)
        SNDDMA_EndPainting();
    mix.lastMixMsec = now;
}

// What the device has played stays in the ring until painted over.  A frame
// late enough for the device to run past the end of the last mix would have
// it play that again, the ring's previous turn (up to 0.74 s old: a sound
// that ended heard twice, a tone lasting longer).  So everything from the
// painted end round to the device's own slot, which it played last turn, is
// silenced: a late frame is a gap, never an echo.  Each frame silences only
// what the device played since the last one.
static void S_SilencePlayedRing(void)
{
    int fullFrames = dma.samples / dma.channels;
    int bytesPerFrame = dma.channels * dma.sampleBits / 8;
    if (mix.silencedTo < mix.paintedTime)
        mix.silencedTo = mix.paintedTime;
    int end = mix.soundTime + fullFrames;
    int fill = dma.sampleBits == 8 ? 0x80 : 0;
    while (mix.silencedTo < end) {
        int position = mix.silencedTo % fullFrames;
        int block = fullFrames - position;
        if (block > end - mix.silencedTo)
            block = end - mix.silencedTo;
        memset(dma.buffer + position * bytesPerFrame, fill, block * bytesPerFrame);
        mix.silencedTo += block;
    }
}

void S_MixerUpdate(void)
{
    if (!mix.started || mix.muted)
        return;
    if (s_show->intValue == 2) {
        int audible = 0;
        for (int i = 0; i < MAX_CHANNELS; i++) {
            const mixChannel_t *ch = &mix.channels[i];
            if (ch->sfx && (ch->leftVolume || ch->rightVolume)) {
                Com_PrintToConsole("%d %d %s\n", ch->leftVolume, ch->rightVolume, ch->sfx->name);
                audible++;
            }
        }
        Com_PrintToConsole("----(%i)---- painted: %i\n", audible, mix.paintedTime);
    }
    // The sound time is brought up to date before the music is fed: fed at a
    // time the device has long passed (the first update after a level load
    // or a track start), the beginning of the music would never be heard.
    if (dma.samples > 0 && dma.channels > 0)
        S_UpdateSoundTime();
    S_FeedBackgroundTrack();
    S_MixerPaintAhead();
}

// ---------------------------------------------------------------------------
// Painting

void S_PaintChannelsUntil(int endTime)
{
    mix.mixVolume = (int)(s_volume->floatValue * 255);

    while (mix.paintedTime < endTime) {
        int passEnd = endTime;
        if (passEnd > mix.paintedTime + PAINT_BUFFER_FRAMES)
            passEnd = mix.paintedTime + PAINT_BUFFER_FRAMES;
        int frames = passEnd - mix.paintedTime;

        if (mix.rawEnd < mix.paintedTime) {
            memset(mix.paintBuffer, 0, frames * sizeof(paintPair_t));
        } else {
            int rawStop = mix.rawEnd < passEnd ? mix.rawEnd : passEnd;
            int i = 0;
            for (int t = mix.paintedTime; t < rawStop; t++, i++)
                mix.paintBuffer[i] = mix.rawRing[t & (RAW_RING_FRAMES - 1)];
            memset(mix.paintBuffer + i, 0, (frames - i) * sizeof(paintPair_t));
        }

        for (int i = 0; i < MAX_CHANNELS; i++) {
            const mixChannel_t *ch = &mix.channels[i];
            if (!ch->sfx || (!ch->leftVolume && !ch->rightVolume))
                continue;
            int sampleOffset = mix.paintedTime - ch->startSample;
            if (sampleOffset < 0)
                continue;   // starts after this pass begins: not yet
            int count = frames;
            if (count > ch->sfx->sampleCount - sampleOffset)
                count = ch->sfx->sampleCount - sampleOffset;
            if (count > 0)
                S_PainterFor(ch->sfx)(ch, ch->sfx, count, sampleOffset, 0);
        }

        for (int i = 0; i < mix.numLoopChannels; i++) {
            const mixChannel_t *ch = &mix.loopChannels[i];
            sfx_t *sfx = ch->sfx;
            if (!sfx || (!ch->leftVolume && !ch->rightVolume) || !sfx->firstChunk ||
                sfx->sampleCount <= 0)
                continue;
            channelPainter_t paint = S_PainterFor(sfx);
            for (int t = mix.paintedTime; t < passEnd;) {
                int sampleOffset = t % sfx->sampleCount;
                int count = passEnd - t;
                if (count > sfx->sampleCount - sampleOffset)
                    count = sfx->sampleCount - sampleOffset;
                paint(ch, sfx, count, sampleOffset, t - mix.paintedTime);
                t += count;
            }
        }

        S_TransferPaintBuffer(passEnd);
        mix.paintedTime = passEnd;
    }
}

// The chunk holding sample `offset` of the chain (a chain that ends early
// starts over at its first chunk), with offset made relative to it.
static sndChunk_t *S_WalkChunks(sfx_t *sfx, int *offset, int chunkSamples)
{
    sndChunk_t *chunk = sfx->firstChunk;
    while (*offset >= chunkSamples) {
        chunk = chunk->next ? chunk->next : sfx->firstChunk;
        *offset -= chunkSamples;
    }
    return chunk;
}

static sndChunk_t *S_NextChunk(sfx_t *sfx, sndChunk_t *chunk)
{
    return chunk->next ? chunk->next : sfx->firstChunk;
}

static void S_PaintPcm16(const mixChannel_t *ch, sfx_t *sfx, int count, int sampleOffset,
                         int bufferOffset)
{
    if (!sfx->firstChunk)
        return;     // freed for room while playing: silent until reloaded
    if (ch->doppler)
        sampleOffset = (int)(sampleOffset * ch->oldDopplerScale);
    sndChunk_t *chunk = S_WalkChunks(sfx, &sampleOffset, SND_CHUNK_SAMPLES);
    paintPair_t *out = mix.paintBuffer + bufferOffset;

    if (!ch->doppler || ch->dopplerScale == 1.0f) {
        int l = ch->leftVolume * mix.mixVolume;
        int r = ch->rightVolume * mix.mixVolume;
        const short *samples = chunk->samples;
        int index = sampleOffset;
        for (int i = 0; i < count; i++) {
            int s = samples[index];
            out[i].left += (s * l) >> 8;
            out[i].right += (s * r) >> 8;
            if (++index == SND_CHUNK_SAMPLES) {
                chunk = S_NextChunk(sfx, chunk);
                samples = chunk->samples;
                index = 0;
            }
        }
        return;
    }

    // Doppler: each output frame averages the source samples it covers.
    float l = (float)(ch->leftVolume * mix.mixVolume);
    float r = (float)(ch->rightVolume * mix.mixVolume);
    float p = (float)sampleOffset;
    for (int i = 0; i < count; i++) {
        int a = (int)p;
        p += ch->dopplerScale;
        int b = (int)p;
        int n = b - a;
        if (n < 1)
            n = 1;
        float sum = 0;
        int index = a;
        for (int k = 0; k < n; k++, index++) {
            if (index >= SND_CHUNK_SAMPLES) {
                chunk = S_NextChunk(sfx, chunk);
                index -= SND_CHUNK_SAMPLES;
                p -= SND_CHUNK_SAMPLES;
            }
            sum += chunk->samples[index];
        }
        out[i].left = (int)(out[i].left + sum * l / (256.0f * n));
        out[i].right = (int)(out[i].right + sum * r / (256.0f * n));
    }
}

// Decodes block `block` of a block-coded sound into the scratch buffer,
// unless it is there already.
static void S_CacheBlock(sfx_t *sfx, sndChunk_t *chunk, int block)
{
    if (sndMemory.scratchSfx == sfx && sndMemory.scratchBlock == block)
        return;
    if (sfx->storedAs == SFX_ADPCM)
        S_AdpcmDecodeChunk(chunk, sndMemory.scratch);
    else
        S_WaveletDecodeChunk(chunk, sndMemory.scratch);
    sndMemory.scratchSfx = sfx;
    sndMemory.scratchBlock = block;
}

static void S_PaintBlocks(const mixChannel_t *ch, sfx_t *sfx, int count, int sampleOffset,
                          int bufferOffset, int blockSamples)
{
    if (!sfx->firstChunk)
        return;
    int block = sampleOffset / blockSamples;
    sndChunk_t *chunk = sfx->firstChunk;
    for (int i = 0; i < block; i++)
        chunk = S_NextChunk(sfx, chunk);
    int index = sampleOffset % blockSamples;
    S_CacheBlock(sfx, chunk, block);

    int l = mix.mixVolume * ch->leftVolume;
    int r = mix.mixVolume * ch->rightVolume;
    paintPair_t *out = mix.paintBuffer + bufferOffset;
    for (int i = 0; i < count; i++) {
        int s = sndMemory.scratch[index];
        out[i].left += (l * s) >> 8;
        out[i].right += (r * s) >> 8;
        if (++index == blockSamples) {
            block++;
            if (!chunk->next)
                block = 0;
            chunk = S_NextChunk(sfx, chunk);
            S_CacheBlock(sfx, chunk, block);
            index = 0;
        }
    }
}

static void S_PaintAdpcm(const mixChannel_t *ch, sfx_t *sfx, int count, int sampleOffset,
                         int bufferOffset)
{
    if (ch->doppler)
        sampleOffset = (int)(ch->oldDopplerScale * sampleOffset);
    S_PaintBlocks(ch, sfx, count, sampleOffset, bufferOffset, ADPCM_BLOCK_SAMPLES);
}

static void S_PaintWavelet(const mixChannel_t *ch, sfx_t *sfx, int count, int sampleOffset,
                           int bufferOffset)
{
    S_PaintBlocks(ch, sfx, count, sampleOffset, bufferOffset, CODED_BLOCK_BYTES);
}

static void S_PaintMuLaw(const mixChannel_t *ch, sfx_t *sfx, int count, int sampleOffset,
                         int bufferOffset)
{
    if (!sfx->firstChunk)
        return;
    const short *table = S_MuLawTable();
    sndChunk_t *chunk = S_WalkChunks(sfx, &sampleOffset, CODED_BLOCK_BYTES);
    int l = mix.mixVolume * ch->leftVolume;
    int r = mix.mixVolume * ch->rightVolume;
    paintPair_t *out = mix.paintBuffer + bufferOffset;

    if (!ch->doppler) {
        int index = sampleOffset;
        for (int i = 0; i < count; i++) {
            int s = table[chunk->codes[index]];
            out[i].left += (l * s) >> 8;
            out[i].right += (r * s) >> 8;
            if (++index == CODED_BLOCK_BYTES) {
                chunk = S_NextChunk(sfx, chunk);
                index = 0;
            }
        }
        return;
    }
    float p = (float)sampleOffset;
    for (int i = 0; i < count; i++) {
        int s = table[chunk->codes[(int)p]];
        out[i].left += (l * s) >> 8;
        out[i].right += (r * s) >> 8;
        p += ch->dopplerScale;
        if (p >= CODED_BLOCK_BYTES) {
            chunk = S_NextChunk(sfx, chunk);
            p = 0;
        }
    }
}

// ---------------------------------------------------------------------------
// Transfer into the device buffer

static int S_Clip16(int v)
{
    return v > 32767 ? 32767 : v < -32768 ? -32768 : v;
}

static void S_TransferPaintBuffer(int endTime)
{
    int frames = endTime - mix.paintedTime;
    if (s_testsound->intValue) {
        for (int i = 0; i < frames; i++) {
            int v = (int)(sin((mix.paintedTime + i) * 0.1) * 20000 * 256);
            mix.paintBuffer[i].left = v;
            mix.paintBuffer[i].right = v;
        }
    }

    if (dma.sampleBits == 16 && dma.channels == 2) {
        int ringFrames = dma.samples / 2;
        short *ring = (short *)dma.buffer;
        int t = mix.paintedTime;
        while (t < endTime) {
            int position = t % ringFrames;
            int block = ringFrames - position;
            if (block > endTime - t)
                block = endTime - t;
            const paintPair_t *in = mix.paintBuffer + (t - mix.paintedTime);
            short *out = ring + position * 2;
            for (int i = 0; i < block; i++) {
                out[2 * i] = (short)S_Clip16(in[i].left >> 8);
                out[2 * i + 1] = (short)S_Clip16(in[i].right >> 8);
            }
            if (CL_AviIsRecording())
                CL_AviWriteAudioSamples((const byte *)out, block * 4);
            t += block;
        }
        return;
    }

    const int *in = (const int *)mix.paintBuffer;
    int step = dma.channels == 1 ? 2 : 1;
    int mask = dma.samples - 1;
    int out = (int)(((long long)mix.paintedTime * dma.channels) % dma.samples);
    int count = frames * dma.channels;
    if (dma.sampleBits == 16) {
        short *ring = (short *)dma.buffer;
        for (int i = 0; i < count; i++, in += step, out = (out + 1) & mask)
            ring[out] = (short)S_Clip16(*in >> 8);
    } else {
        byte *ring = dma.buffer;
        for (int i = 0; i < count; i++, in += step, out = (out + 1) & mask) {
            int v = *in >> 16;
            v = v > 127 ? 127 : v < -128 ? -128 : v;
            ring[out] = (byte)(v + 128);
        }
    }
}
