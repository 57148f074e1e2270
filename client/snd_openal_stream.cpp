// The OpenAL back end's streams: raw samples pushed by cinematics and music
// read through the codec layer.  Each takes one source of the pool at the
// highest priority and locks it for as long as the stream lives, feeds it
// queued buffers, and restarts it when it runs dry.
#include "client/snd_openal.h"

// ---------------------------------------------------------------------------
// Stream sources

static int S_AL_LockStreamSource(ALuint *source)
{
    int index = S_AL_SourceAllocate(ALPRIO_STREAM);
    if (index < 0)
        return -1;
    alState.sources[index].locked = 1;
    *source = alState.sources[index].alSource;
    jalSource3f(*source, AL_POSITION, 0, 0, 0);
    jalSource3f(*source, AL_VELOCITY, 0, 0, 0);
    jalSource3f(*source, AL_DIRECTION, 0, 0, 0);
    jalSourcef(*source, AL_ROLLOFF_FACTOR, 0);
    jalSourcei(*source, AL_SOURCE_RELATIVE, AL_TRUE);
    return index;
}

static void S_AL_StreamSourceAllocate(void)
{
    int index = S_AL_LockStreamSource(&alState.streamSource);
    if (index < 0)
        return;
    alState.streamSourceIndex = index;
    jalSourcei(alState.streamSource, AL_BUFFER, 0);
    jalSourcei(alState.streamSource, AL_LOOPING, AL_FALSE);
}

static void S_AL_MusicSourceAllocate(void)
{
    alState.musicSourceIndex = S_AL_LockStreamSource(&alState.musicSource);
}

static void S_AL_UnlockSource(int *index)
{
    if (*index >= 0)
        alState.sources[*index].locked = 0;
    *index = -1;
}

// Buffers OpenAL has finished with are deleted.
static void S_AL_DeleteProcessed(ALuint source)
{
    ALint processed = 0;
    jalGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint buffer = 0;
        jalSourceUnqueueBuffers(source, 1, &buffer);
        jalDeleteBuffers(1, &buffer);
    }
}

// ---------------------------------------------------------------------------
// Raw samples

void S_AL_QueueRawSamples(int samples, int rate, int width, int channels, const byte *data,
                          float volume)
{
    ALenum format = S_AL_PickBufferFormat(width, channels);
    if (alState.streamSourceIndex < 0)
        S_AL_StreamSourceAllocate();
    if (alState.streamSourceIndex < 0) {
        Com_PrintToConsole("^1ERROR: Can't allocate streaming streamSource\n");
        return;
    }
    // A stopped source counts every queued buffer as processed, so a buffer
    // queued on a stream that ran dry would be deleted unplayed by the next
    // service: clear what it played and rewind it first.
    ALint state = AL_INITIAL;
    jalGetSourcei(alState.streamSource, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) {
        S_AL_DeleteProcessed(alState.streamSource);
        jalSourceRewind(alState.streamSource);
    }
    ALuint buffer = 0;
    jalGenBuffers(1, &buffer);
    jalBufferData(buffer, format, data, samples * width * channels, rate);
    jalSourceQueueBuffers(alState.streamSource, 1, &buffer);
    jalSourcef(alState.streamSource, AL_GAIN,
               s_volume->floatValue * volume * s_alGain->floatValue);
}

void S_AL_ServiceRawStream(void)
{
    if (alState.streamSourceIndex < 0)
        return;
    ALuint source = alState.streamSource;
    S_AL_DeleteProcessed(source);

    ALint queued = 0, state = AL_STOPPED;
    jalGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    jalGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) {
        alState.streamPlaying = 0;
        if (!queued) {
            S_AL_UnlockSource(&alState.streamSourceIndex);
            return;
        }
        jalSourcePlay(source);
        alState.streamPlaying = 1;
    } else if (!alState.streamPlaying && queued) {
        jalSourcePlay(source);
        alState.streamPlaying = 1;
    }
}

void S_AL_StopRawStream(void)
{
    if (alState.streamSourceIndex < 0)
        return;
    alState.streamPlaying = 0;
    jalSourceStop(alState.streamSource);
    // Stopped, every queued buffer counts as processed: free them, or each
    // halt would leave its buffers behind in the library.
    S_AL_DeleteProcessed(alState.streamSource);
    jalSourcei(alState.streamSource, AL_BUFFER, 0);
    S_AL_UnlockSource(&alState.streamSourceIndex);
}

// ---------------------------------------------------------------------------
// Music

static void S_AL_CloseMusicStreams(void)
{
    if (alState.musicIntro)
        S_CodecCloseStreamFile(alState.musicIntro);
    if (alState.musicLoopStream)
        S_CodecCloseStreamFile(alState.musicLoopStream);
    alState.musicIntro = nullptr;
    alState.musicLoopStream = nullptr;
}

void S_AL_EndBackgroundTrack(void)
{
    if (!alState.musicPlaying)
        return;
    ALuint source = alState.musicSource;
    jalSourceStop(source);
    ALint queued = 0;
    jalGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    while (queued-- > 0) {
        ALuint buffer = 0;
        jalSourceUnqueueBuffers(source, 1, &buffer);
    }
    jalSourcei(source, AL_BUFFER, 0);
    jalDeleteBuffers(AL_MUSIC_BUFFERS, alState.musicBuffers);
    memset(alState.musicBuffers, 0, sizeof(alState.musicBuffers));
    S_AL_UnlockSource(&alState.musicSourceIndex);
    S_AL_CloseMusicStreams();
    alState.musicPlaying = 0;
}

// Fills one buffer from the intro, or the loop once the intro is done; the
// loop is reopened each time it ends, so the two run on without a gap.
static void S_AL_MusicFillBuffer(ALuint buffer)
{
    sfxStream_t *stream = alState.musicIntro ? alState.musicIntro : alState.musicLoopStream;
    if (!stream)
        return;
    int got = S_CodecReadStreamFile(stream, AL_MUSIC_READ_BYTES, alState.musicRead);
    if (got <= 0) {
        S_CodecCloseStreamFile(stream);
        if (stream == alState.musicIntro) {
            alState.musicIntro = nullptr;
        } else {
            alState.musicLoopStream = S_CodecOpenStreamFile(alState.musicLoop);
        }
        stream = alState.musicLoopStream;
        if (!stream) {
            S_AL_EndBackgroundTrack();
            return;
        }
        got = S_CodecReadStreamFile(stream, AL_MUSIC_READ_BYTES, alState.musicRead);
    }

    ALenum format = S_AL_PickBufferFormat(stream->format.width, stream->format.channels);
    jalGetError();
    if (got <= 0) {
        static const short silence = 0;
        jalBufferData(buffer, AL_FORMAT_MONO16, &silence, 2, 22050);
    } else {
        jalBufferData(buffer, format, alState.musicRead, got, stream->format.rate);
    }
    ALenum error = jalGetError();
    if (error != AL_NO_ERROR) {
        S_AL_EndBackgroundTrack();
        Com_PrintToConsole("^1ERROR: while buffering data for music stream - %s\n",
                           S_AL_ErrorText(error));
    }
}

void S_AL_PlayBackgroundTrack(const char *intro, const char *loop)
{
    S_AL_EndBackgroundTrack();
    int haveIntro = intro && intro[0];
    int haveLoop = loop && loop[0];
    if (!haveIntro && !haveLoop)
        return;

    S_AL_MusicSourceAllocate();
    if (alState.musicSourceIndex < 0)
        return;

    if (!haveLoop)
        loop = intro;
    if (haveIntro && strcmp(intro, loop))
        alState.musicIntro = S_CodecOpenStreamFile(intro);

    J_strncpyz(alState.musicLoop, loop, sizeof(alState.musicLoop));
    alState.musicLoopStream = S_CodecOpenStreamFile(alState.musicLoop);
    if (!alState.musicLoopStream) {
        S_AL_CloseMusicStreams();
        S_AL_UnlockSource(&alState.musicSourceIndex);
        return;
    }

    jalGenBuffers(AL_MUSIC_BUFFERS, alState.musicBuffers);
    // Playing from here on, so that a fill that fails can end the music.
    alState.musicPlaying = 1;
    for (int i = 0; i < AL_MUSIC_BUFFERS; i++) {
        S_AL_MusicFillBuffer(alState.musicBuffers[i]);
        if (!alState.musicPlaying)
            return;
    }
    jalSourceQueueBuffers(alState.musicSource, AL_MUSIC_BUFFERS, alState.musicBuffers);
    jalSourcef(alState.musicSource, AL_GAIN, s_musicVolume->floatValue * s_alGain->floatValue);
    jalSourcePlay(alState.musicSource);
}

void S_AL_ServiceMusic(void)
{
    if (!alState.musicPlaying)
        return;
    ALuint source = alState.musicSource;
    ALint processed = 0;
    jalGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint buffer = 0;
        jalSourceUnqueueBuffers(source, 1, &buffer);
        S_AL_MusicFillBuffer(buffer);
        if (!alState.musicPlaying)
            return;
        jalSourceQueueBuffers(source, 1, &buffer);
    }

    ALint state = AL_PLAYING, queued = 0;
    jalGetSourcei(source, AL_SOURCE_STATE, &state);
    jalGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    if (state == AL_STOPPED && queued > 0) {
        Com_DevPrint("^3Restarted OpenAL music\n");
        jalSourcePlay(source);
    }
    jalSourcef(source, AL_GAIN, s_musicVolume->floatValue * s_alGain->floatValue);
}
