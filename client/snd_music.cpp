// The mixer's raw samples and background music.  Cinematics push decoded
// audio, and the music player pushes what it reads from its file, into one
// ring of stereo frames at the output rate (already scaled by volume x 256),
// indexed by sample time; the painter copies the ring into the paint buffer
// before it adds the channels.
#include "client/snd_local.h"

enum { MUSIC_READ_BYTES = 30000 };

void S_RawSamples(int samples, int rate, int width, int channels, const byte *data, float volume)
{
    if (!mix.started || mix.muted)
        return;
    if (rate <= 0 || samples <= 0 || !data)
        return;
    int intVolume = (int)(volume * 256);

    if (mix.rawEnd < mix.soundTime) {
        Com_DevPrint("S_RawSamples: resetting minimum: %i < %i\n", mix.rawEnd, mix.soundTime);
        mix.rawEnd = mix.soundTime;
    }

    float scale = (float)rate / (float)dma.speed;
    for (int k = 0;; k++) {
        int f = (int)(k * scale);
        if (f >= samples)
            break;
        paintPair_t *out = &mix.rawRing[mix.rawEnd & (RAW_RING_FRAMES - 1)];
        if (channels == 2 && width == 2) {
            const byte *p = data + 4 * f;
            out->left = (short)(p[0] | p[1] << 8) * intVolume;
            out->right = (short)(p[2] | p[3] << 8) * intVolume;
        } else if (channels == 2 && width == 1) {
            out->left = (signed char)data[2 * f] * (intVolume * 256);
            out->right = (signed char)data[2 * f + 1] * (intVolume * 256);
        } else if (channels == 1 && width == 2) {
            const byte *p = data + 2 * f;
            out->left = out->right = (short)(p[0] | p[1] << 8) * intVolume;
        } else if (channels == 1 && width == 1) {
            out->left = out->right = ((int)data[f] - 128) * (intVolume * 256);
        } else {
            return;
        }
        mix.rawEnd++;
    }

    if (mix.rawEnd > mix.soundTime + RAW_RING_FRAMES)
        Com_DevPrint("S_RawSamples: overflowed %i > %i\n", mix.rawEnd, mix.soundTime);
}

void S_StartBackgroundTrack(const char *intro, const char *loop)
{
    if (!intro)
        intro = "";
    if (!loop || !loop[0])
        loop = intro;
    Com_DevPrint("S_StartBackgroundTrack( %s, %s )\n", intro, loop);
    if (!intro[0])
        return;

    // intro and loop may both be the loop name kept below: copy the intro
    // first.
    char introName[MAX_SFX_NAME];
    J_strncpyz(introName, intro, sizeof(introName));
    J_strncpyz(mix.musicLoop, loop, sizeof(mix.musicLoop));
    if (mix.musicStream) {
        S_CodecCloseStreamFile(mix.musicStream);
        mix.musicStream = nullptr;
    }
    mix.musicStream = S_CodecOpenStreamFile(introName);
    if (!mix.musicStream) {
        Com_PrintToConsole("^3WARNING: couldn't open music file %s\n", introName);
        return;
    }
    if (mix.musicStream->format.channels != 2 || mix.musicStream->format.rate != 22050)
        Com_PrintToConsole("^3WARNING: music file %s is not 22k stereo\n", introName);
}

void S_MixerStopBackgroundTrack(void)
{
    if (!mix.musicStream)
        return;
    S_CodecCloseStreamFile(mix.musicStream);
    mix.musicStream = nullptr;
    mix.rawEnd = 0;
}

void S_FeedBackgroundTrack(void)
{
    static byte raw[MUSIC_READ_BYTES];

    if (!mix.musicStream)
        return;
    mix.musicVolume = (mix.musicVolume + 2 * s_musicVolume->floatValue) / 4;
    if (mix.musicVolume <= 0)
        return;
    if (mix.rawEnd < mix.soundTime)
        mix.rawEnd = mix.soundTime;

    // A file that delivers nothing right after being (re)opened ends the
    // music rather than reopening it for ever.
    int freshlyOpened = 0;
    while (mix.rawEnd < mix.soundTime + RAW_RING_FRAMES) {
        const sfxFormat_t *format = &mix.musicStream->format;
        int frameBytes = format->width * format->channels;
        long long wanted =
            (long long)(RAW_RING_FRAMES - (mix.rawEnd - mix.soundTime)) * format->rate / dma.speed;
        if (wanted <= 0)
            break;  // less than one source frame of room left
        int frames = (int)wanted;
        long long bytes = (long long)frames * frameBytes;
        if (bytes > MUSIC_READ_BYTES) {
            bytes = MUSIC_READ_BYTES;
            frames = MUSIC_READ_BYTES / frameBytes;
        }
        int got = S_CodecReadStreamFile(mix.musicStream, (int)bytes, raw);
        if (got < bytes)
            frames = got / frameBytes;

        if (got >= 1) {
            freshlyOpened = 0;
            S_RawSamples(frames, format->rate, format->width, format->channels, raw,
                         mix.musicVolume);
            if (!frames)
                break;
            continue;
        }

        if (!mix.musicLoop[0] || freshlyOpened) {
            S_MixerStopBackgroundTrack();
            return;
        }
        S_CodecCloseStreamFile(mix.musicStream);
        mix.musicStream = nullptr;
        S_StartBackgroundTrack(mix.musicLoop, mix.musicLoop);
        if (!mix.musicStream)
            return;
        freshlyOpened = 1;
    }
}
