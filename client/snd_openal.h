// The OpenAL back end's records, shared by its effects and loops
// (snd_openal.cpp) and its raw-sample stream and music (snd_openal_stream.cpp).
#pragma once

#include "client/snd_al.h"
#include "client/snd_local.h"

enum {
    AL_MAX_SFX = 4096,
    AL_MAX_SOURCES = 128,
    AL_MIN_SOURCES = 16,
    AL_MUSIC_BUFFERS = 4,
    AL_MUSIC_READ_BYTES = 4096,
};

// Source priorities: a request may take a source of lower priority.
enum {
    ALPRIO_REAL_LOOP = 0,
    ALPRIO_LOOP = 1,
    ALPRIO_EFFECT = 2,
    ALPRIO_LOCAL = 3,
    ALPRIO_STREAM = 4,
};

struct alSound_t {
    char name[MAX_SFX_NAME];    // "" marks a free record
    ALuint alBuffer;            // its own, or the default sound's when usesDefault
    int usesDefault;
    int inMemory;
    int lastUsed;
};

struct alSource_t {
    ALuint alSource;
    int sfx;
    int lastUsed;
    int priority;
    int entity;
    int channel;
    int active;
    int locked;         // the raw stream's or the music's: the pool never touches it
    int looping;
    int tracking;       // follows its entity's position each frame
    float baseGain;
    float gain;         // last given to OpenAL
    int local;          // listener-relative, no rolloff
};

struct alLoopEntity_t {
    float origin[3];
    int hasSource;
    int sourceIndex;
    int addedThisFrame;
    int loopPriority;
    int loopSfx;
    int startPending;
};

struct alBackendState_t {
    ALCdevice *device;
    ALCcontext *context;

    alSound_t sounds[AL_MAX_SFX];
    int numSfx;

    alSource_t sources[AL_MAX_SOURCES];
    int sourceCount;
    alLoopEntity_t loops[MAX_LOOP_ENTITIES];
    float listenerOrigin[3];

    // Raw-sample stream
    int streamSourceIndex;
    ALuint streamSource;
    int streamPlaying;

    // Music
    int musicSourceIndex;
    ALuint musicSource;
    ALuint musicBuffers[AL_MUSIC_BUFFERS];
    sfxStream_t *musicIntro;
    sfxStream_t *musicLoopStream;
    char musicLoop[MAX_SFX_NAME];
    byte musicRead[AL_MUSIC_READ_BYTES];
    int musicPlaying;
};
extern alBackendState_t alState;

extern cvarEntry_t *s_alGain;

ALenum S_AL_PickBufferFormat(int width, int channels);
const char *S_AL_ErrorText(ALenum error);
int S_AL_SourceAllocate(int priority);
void S_AL_SourceStop(int index);

// Streams and music (snd_openal_stream.cpp)
void S_AL_QueueRawSamples(int samples, int rate, int width, int channels, const byte *data,
                          float volume);
void S_AL_ServiceRawStream(void);
void S_AL_StopRawStream(void);
void S_AL_PlayBackgroundTrack(const char *intro, const char *loop);
void S_AL_EndBackgroundTrack(void);
void S_AL_ServiceMusic(void);
