// Records shared by the sound files of client/: the codec layer that both
// back ends read sound files through, and the software mixer's sounds,
// channels, loops, sample memory and paint state.  Nothing outside client/
// includes this; the front end's public face is client/sound.h.
#pragma once

#include "client/sound.h"

// ---------------------------------------------------------------------------
// Codecs (snd_codec.cpp, snd_wav.cpp, snd_ogg.cpp)

// The format of decoded sound data.
struct sfxFormat_t {
    int rate;           // Hz
    int width;          // bytes per sample: bits per sample / 8
    int channels;
    int samples;        // frames
    int size;           // bytes of sample data
    int dataOffset;     // offset of the samples in a loaded buffer (always 0)
};

struct sfxCodec_t;

// One open stream.  position counts the sample bytes delivered (WAV) or the
// file bytes the decoder has consumed (Ogg).
struct sfxStream_t {
    sfxCodec_t *codec;
    int file;           // file-system handle of its own
    sfxFormat_t format;
    int length;         // file length in bytes
    int position;
    void *decoder;      // Ogg: the decoder record (zone)
};

struct sfxCodec_t {
    const char *extension;      // with the dot
    void *(*load)(const char *name, sfxFormat_t *format);   // zone buffer or null
    sfxStream_t *(*open)(const char *name);
    int (*read)(sfxStream_t *stream, int bytes, void *buffer);
    void (*close)(sfxStream_t *stream);
    sfxCodec_t *next;
};

extern sfxCodec_t sfxOggCodec;
extern sfxCodec_t sfxWavCodec;

// The list is Ogg Vorbis first, then WAV.
void S_SetupCodecs(void);
void S_ClearCodecList(void);
// The first '.' of the last path component and what follows, or null.
const char *S_FileExtension(const char *name);
sfxCodec_t *S_FindCodec(const char *name);
// Decoded samples in a zone buffer the caller frees, or null.
void *S_CodecLoadFile(const char *name, sfxFormat_t *format);
sfxStream_t *S_CodecOpenStreamFile(const char *name);
int S_CodecReadStreamFile(sfxStream_t *stream, int bytes, void *buffer);
void S_CodecCloseStreamFile(sfxStream_t *stream);
// The stream record the codecs share: opens the file with a handle of its own.
sfxStream_t *S_StreamOpenFile(const char *name, sfxCodec_t *codec);
void S_StreamCloseFile(sfxStream_t *stream);
// A zone buffer for size bytes of decoded samples, or null when the size is
// negative or more than the main zone has free (a file's claim is not
// trusted to fit: the zone's own exhaustion would be fatal).
void *S_CodecAllocSamples(int size);

// WAV pieces, exposed for the tests.  The header reader fails (false) on
// anything the mixer cannot play: 1 or 2 channels, 8 or 16 bits, and a data
// chunk that lies within the file.
int S_WavReadHeader(int file, int fileLength, sfxFormat_t *format);
int S_WavFindChunk(int file, int fileLength, const char *name);

// ---------------------------------------------------------------------------
// Sample memory (snd_memory.cpp)
enum {
    SND_CHUNK_SAMPLES = 1024,       // PCM16 samples per chunk
    SND_CHUNK_BYTES = 2048,
    ADPCM_BLOCK_SAMPLES = 4096,     // samples per ADPCM chunk
    CODED_BLOCK_BYTES = 2048,       // wavelet and mu-law bytes per chunk
    SND_CHUNKS_PER_MEG = 1536,      // com_soundMegs unit
    SND_SCRATCH_SAMPLES = 4096,
};

// One chunk: 1024 PCM16 samples or 2048 bytes of coded data.
struct sndChunk_t {
    union {
        short samples[SND_CHUNK_SAMPLES];
        byte codes[SND_CHUNK_BYTES];
    };
    sndChunk_t *next;
    int size;               // samples or code bytes held (wavelet, mu-law)
    short adpcmSample;      // ADPCM state at the chunk's start
    signed char adpcmIndex;
};
static_assert(sizeof(sndChunk_t) == 2060, "1536 chunks make 3,164,160 bytes");

enum sfxStorage_t {
    SFX_PCM16 = 0,
    SFX_ADPCM = 1,
    SFX_WAVELET = 2,
    SFX_MULAW = 3,
};

enum { MAX_SFX = 4096, MAX_SFX_NAME = 64, SFX_HASH_SIZE = 128 };

struct sfx_t {
    sndChunk_t *firstChunk;     // null when not in memory
    int isDefault;              // loading failed: plays as silence
    int isLoaded;               // loaded (or failed) since last freed
    int wantCompression;
    int storedAs;               // sfxStorage_t
    int sampleCount;            // at the mixer rate
    char name[MAX_SFX_NAME];    // "" marks a free entry
    int lastUsedMsec;
    sfx_t *hashNext;
};

// The table of known sounds and its name hash.  It lives for the whole
// process, across sound restarts, with the sample pool.
struct sfxTable_t {
    sfx_t sfx[MAX_SFX];
    int numSfx;
    sfx_t *hash[SFX_HASH_SIZE];
};
extern sfxTable_t sfxTable;

struct sndMemory_t {
    sndChunk_t *pool;           // C heap, never released
    int poolChunks;
    sndChunk_t *freeList;
    int freeBytes;
    int bytesTaken;             // raised by every allocation, never lowered
    short *scratch;             // block decode buffer (SND_SCRATCH_SAMPLES)
    int scratchBlock;           // cache key: block index and sound
    sfx_t *scratchSfx;
    sfx_t *loading;             // the sound being loaded: never freed for room
};
extern sndMemory_t sndMemory;

void S_SampleMemorySetup(void);
// One chunk with next null, freeing least recently used sounds for room;
// null only when nothing is left to free.
sndChunk_t *S_ChunkAlloc(void);
void S_ChunkFree(sndChunk_t *chunk);
// Appends a chunk to the sound's chain (*last is the chain's end so far, null
// for an empty chain); null when the pool ran dry, after freeing the chain.
sndChunk_t *S_ChunkAppend(sfx_t *sfx, sndChunk_t **last);
void S_FreeSoundChunks(sfx_t *sfx);
// False when no loaded sound could be freed.
int S_FreeOldestSound(void);
int S_LoadSoundData(sfx_t *sfx);
// Both take the file's samples as one mono sequence at rate (width 1 or 2)
// and give sampleCount output samples at the mixer rate.
int S_ResampleToChunks(sfx_t *sfx, int rate, int width, const byte *data);
int S_ResampleToArray(const byte *data, short *out, int rate, int width, int count);
void S_PrintSoundMemory(void);

// ---------------------------------------------------------------------------
// Sample compression (snd_adpcm.cpp, snd_wavelet.cpp)
struct adpcmState_t {
    short sample;       // predicted sample
    int index;          // step index 0..88
};
void S_AdpcmEncodeBlock(const short *samples, byte *codes, int count, adpcmState_t *state);
void S_AdpcmDecodeBlock(const byte *codes, short *samples, int count, adpcmState_t *state);
// False when the pool ran dry (the chain so far is freed).
int S_AdpcmCompressSound(sfx_t *sfx, const short *samples);
void S_AdpcmDecodeChunk(const sndChunk_t *chunk, short *samples);

extern const float waveletC[4];
void S_WaveletStep(float *a, int n, int direction);
void S_WaveletTransform(float *a, int n, int direction);
byte S_MuLawEncodeSample(short value);
short S_MuLawDecodeSample(byte code);
// The decode table (built on first use of S_MuLawTable).
const short *S_MuLawTable(void);
int S_WaveletEncodeSound(sfx_t *sfx, const short *samples);
void S_WaveletDecodeChunk(const sndChunk_t *chunk, short *samples);
int S_MuLawEncodeSound(sfx_t *sfx, const short *samples);
void S_MuLawDecodeChunk(const sndChunk_t *chunk, short *samples);

// ---------------------------------------------------------------------------
// Mixer channels and loops (snd_mixer.cpp)
enum { MAX_CHANNELS = 96, MAX_LOOP_ENTITIES = 1024, START_AT_NEXT_MIX = 0x7fffffff };

struct mixChannel_t {
    mixChannel_t *nextFree;
    int allocTime;              // ms
    int startSample;            // START_AT_NEXT_MIX: the next mix sets it
    int entityNum;
    int entityChannel;          // channel 7 is never stolen
    int leftVolume, rightVolume;    // 0..255
    int masterVolume;
    float dopplerScale;
    float oldDopplerScale;
    float origin[3];
    int fixedOrigin;
    sfx_t *sfx;                 // null: free
    int doppler;
};

struct mixLoop_t {
    float origin[3];
    float velocity[3];
    sfx_t *sfx;
    int mergeFrame;
    int active;
    int transient;              // 1: per-frame loop, 0: real loop
    int doppler;
    float dopplerScale;
    float oldDopplerScale;
    int frameNum;
};

enum { PAINT_BUFFER_FRAMES = 4096, RAW_RING_FRAMES = 16384 };

struct paintPair_t {
    int left, right;
};

struct mixerState_t {
    int started;                // the DMA device runs
    int muted;                  // start-up and disable set it, registration clears it

    mixChannel_t channels[MAX_CHANNELS];
    mixChannel_t *freeChannels;
    mixChannel_t loopChannels[MAX_CHANNELS];
    int numLoopChannels;
    mixLoop_t loops[MAX_LOOP_ENTITIES];
    int loopMergePass;

    int listenerEntity;
    float listenerOrigin[3];
    float listenerAxis[3][3];

    // Sample time in output frames.
    int soundTime;
    int paintedTime;
    int wraps;
    int oldPosition;
    int lastMixSoundTime;       // -1 before the first mix
    int paintedEnd;             // where the last mix stopped
    int silencedTo;             // the ring holds nothing older than this turn's up to here
    float lastMixMsec;
    int mixVolume;

    paintPair_t paintBuffer[PAINT_BUFFER_FRAMES];
    paintPair_t rawRing[RAW_RING_FRAMES];
    int rawEnd;

    sfxStream_t *musicStream;
    char musicLoop[MAX_SFX_NAME];
    float musicVolume;
};
extern mixerState_t mix;

extern cvarEntry_t *s_volume;
extern cvarEntry_t *s_musicVolume;
extern cvarEntry_t *s_doppler;
extern cvarEntry_t *s_khz;
extern cvarEntry_t *s_mixahead;
extern cvarEntry_t *s_mixPreStep;
extern cvarEntry_t *s_show;
extern cvarEntry_t *s_testsound;

int S_MixerInit(soundBackend_t *table);
sfx_t *S_FindName(const char *name);
int S_HashSoundName(const char *name);
void S_SpatializePoint(const float *origin, int master, int *left, int *right);
void S_ResetChannels(void);
void S_FreeChannel(mixChannel_t *channel);
void S_LoadSfxOnDemand(sfx_t *sfx);
void S_MixerStopAll(void);

// ---------------------------------------------------------------------------
// Painting (snd_paint.cpp)
void S_MixerUpdate(void);
void S_UpdateSoundTime(void);
void S_MixerPaintAhead(void);
void S_ScanChannelsForEnd(void);
void S_PaintChannelsUntil(int endTime);

// ---------------------------------------------------------------------------
// Raw samples and music (snd_music.cpp)
void S_RawSamples(int samples, int rate, int width, int channels, const byte *data,
                  float volume);
void S_StartBackgroundTrack(const char *intro, const char *loop);
void S_MixerStopBackgroundTrack(void);
void S_FeedBackgroundTrack(void);

// ---------------------------------------------------------------------------
// OpenAL back end (snd_openal.cpp)
int S_AL_InitBackend(soundBackend_t *table);
