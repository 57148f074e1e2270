// The sound system's front end: the only door through which the rest of the
// engine reaches sound.
//
// One table of 20 operations, soundBackend_t, is filled when sound starts by
// one of two back ends: OpenAL (client/snd_openal*.cpp, tried first while
// s_useOpenAL is set) or the software mixer (client/snd_mixer.cpp and its
// neighbours), which paints into the platform's DirectSound buffer
// (win32/win_snd.cpp).  Every S_ operation below forwards to its slot and
// does nothing while the slot is empty (before start-up, after a failed
// start-up, after shutdown, or with s_initsound 0).
//
// Sound handles are ints; 0 is the back end's default sound (the first one
// registered).  Vectors are three floats.  A handle belongs to the back end
// that gave it: after snd_restart the client registers its sounds again.
#pragma once

#include "common/common.h"

// ---------------------------------------------------------------------------
// The back-end table, in slot order.  A back end's start-up routine takes the
// table, leaves it untouched when its device cannot be opened (false) and
// fills all 20 slots on success (true).
struct soundBackend_t {
    void (*shutdown)(void);                                                          // 0
    void (*playSound)(const float *origin, int entityNum, int entityChannel, int sfx); // 1
    void (*playLocalSound)(int sfx, int channel);                                    // 2
    void (*playBackgroundTrack)(const char *intro, const char *loop);                // 3
    void (*endBackgroundTrack)(void);                                                // 4
    void (*feedRawSamples)(int samples, int rate, int width, int channels,
                           const byte *data, float volume);                          // 5
    void (*haltAllSounds)(void);                                                     // 6
    void (*resetLoopingSounds)(int killAll);                                         // 7
    void (*setLoopingSound)(int entityNum, const float *origin, const float *velocity, int sfx); // 8
    void (*setRealLoopingSound)(int entityNum, const float *origin, const float *velocity,
                                int sfx);                                            // 9
    void (*endLoopingSound)(int entityNum);                                          // 10
    void (*setListener)(int entityNum, const float *origin, const float axis[3][3],
                        int inWater);                                                // 11
    void (*setEntityOrigin)(int entityNum, const float *origin);                     // 12
    void (*runFrame)(void);                                                          // 13
    void (*disableAllSounds)(void);                                                  // 14
    void (*startRegistration)(void);                                                 // 15
    int (*registerSfx)(const char *name, int compressed);                            // 16
    void (*flushSoundBuffer)(void);                                                  // 17
    void (*printSoundInfo)(void);                                                    // 18
    void (*printSoundList)(void);                                                    // 19
};
enum { SOUND_BACKEND_SLOTS = 20 };
static_assert(sizeof(soundBackend_t) == SOUND_BACKEND_SLOTS * sizeof(void *), "20 slots");

// The table in use (all null while sound is off).
extern soundBackend_t soundBackend;

// ---------------------------------------------------------------------------
// Start and stop.  S_StartSoundSystem registers the front end's cvars, and
// unless s_initsound is 0 builds the codec list, registers "play", "music",
// "s_list", "s_stop" and "s_info", and starts OpenAL (s_useOpenAL) or the
// mixer; s_backend then reads "OpenAL" or "base".  A back end that leaves a
// slot empty is the fatal error "Sound interface invalid.".  S_StopSoundSystem
// shuts the back end down, empties the table, removes the five commands and
// empties the codec list.
void S_StartSoundSystem(void);
void S_StopSoundSystem(void);
// True when all 20 slots of the table are set.
int S_InterfaceComplete(const soundBackend_t *table);

// ---------------------------------------------------------------------------
// The forwarding operations (slots 1 to 19).
void S_PlaySound(const float *origin, int entityNum, int entityChannel, int sfx);
void S_PlayLocalSound(int sfx, int channel);
// Either name may be null or empty; music plays the intro once, then the loop.
void S_PlayBackgroundTrack(const char *intro, const char *loop);
void S_EndBackgroundTrack(void);
// Samples (width 1 or 2 bytes, 1 or 2 channels, interleaved) at rate Hz.
void S_FeedRawSamples(int samples, int rate, int width, int channels, const byte *data,
                      float volume);
void S_HaltAllSounds(void);
// Per-frame loops must be set again after each reset; real loops survive it
// unless killAll is set.
void S_ResetLoopingSounds(int killAll);
void S_SetLoopingSound(int entityNum, const float *origin, const float *velocity, int sfx);
void S_SetRealLoopingSound(int entityNum, const float *origin, const float *velocity, int sfx);
void S_EndLoopingSound(int entityNum);
// axis: forward, left, up.
void S_SetListener(int entityNum, const float *origin, const float axis[3][3], int inWater);
void S_SetEntityOrigin(int entityNum, const float *origin);
void S_RunFrame(void);
void S_DisableAllSounds(void);
void S_StartRegistration(void);
// 0 when sound is off, for the default sound and for a name that cannot be
// used (empty or too long: a warning, never an error).
int S_RegisterSfx(const char *name, int compressed);
void S_FlushSoundBuffer(void);
void S_PrintSoundInfo(void);
void S_PrintSoundList(void);

// ---------------------------------------------------------------------------
// The mixer's output device, implemented by the platform (win32/win_snd.cpp):
// one looping buffer of 16-bit stereo samples at 22050 Hz.  Every field is 0
// while the device is not running; buffer is set only between
// SNDDMA_BeginPainting and SNDDMA_EndPainting.
struct dmaState_t {
    int channels;
    int samples;            // buffer size in samples of one channel each; a power of two
    int submissionChunk;
    int sampleBits;
    int speed;              // samples per second
    byte *buffer;
};
extern dmaState_t dma;

int SNDDMA_Start(void);            // 1 when the buffer plays
void SNDDMA_Stop(void);
int SNDDMA_PlayPosition(void);     // in samples, 0..samples-1
void SNDDMA_BeginPainting(void);
void SNDDMA_EndPainting(void);
// The game window procedure calls this when the window is activated.
void SNDDMA_SetFocusWindow(void);

// ---------------------------------------------------------------------------
// What the sound system reads of the client (client/cl_*.cpp).
// The client's frame counter (cls.frameCount): stamps per-frame loops.
int CL_SoundFrameCount(void);
// The player's slot on the server (clConn.clientNum): its own sounds near
// the listener play unpositioned through OpenAL.
int CL_SoundClientNum(void);
// AVI capture: while it runs the mixer's clock follows the video frame rate
// saved when capture started (CL_AviFrameRate, 0 when not capturing) and
// every mixed 16-bit stereo block is also handed on.
int CL_AviIsRecording(void);
int CL_AviFrameRate(void);
void CL_AviWriteAudioSamples(const byte *bytes, int size);
