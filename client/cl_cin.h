// Cinematic slots and the RoQ decoder that fills them: the records shared by
// client/cl_cin.cpp (slots, clocks, drawing and upload) and
// client/cl_roq.cpp (the chunk stream, codebooks, the VQ blit and DPCM
// sound), and by their tests.
//
// Each of the 16 slots owns its decoder: two movies stepped in turn both
// advance (a decoder shared between slots would restart one movie whenever
// the other is stepped).  The colour and square tables are constant and
// shared.
#pragma once

#include "client/cl_local.h"

enum cinState_t {
    CINSTATE_IDLE = 0,      // finished with hold, or released
    CINSTATE_PLAYING = 1,
    CINSTATE_ENDED = 2,     // end reached or stopped
    CINSTATE_LOOPED = 5,    // just rewound; playing again after the step
};

// Flag bits of trFMV::play.
enum {
    CINFLAG_SYSTEM = 1,     // full screen; the client's state becomes CLS_CINEMATIC
    CINFLAG_LOOP = 2,
    CINFLAG_HOLD = 4,       // keep the last frame at the end
    CINFLAG_SILENT = 8,
    CINFLAG_SHADER = 16,    // the frames go to a shader stage
};

enum {
    CIN_MAX_SLOTS = 16,
    ROQ_MAX_DIMENSION = 512,        // largest frame width and height
    ROQ_CHUNK_BUFFER = 65536,       // one chunk's data plus the next header
    ROQ_CHUNK_HEADER = 8,
    ROQ_FILE_HEADER = 16,           // the file's own 8 bytes and the first chunk header
    ROQ_SAMPLE_RATE = 22050,
    ROQ_SIGNATURE = 0x1084,
    CIN_DEFAULT_FRAME = 512,        // frame size assumed until the quad info arrives
    CIN_WEAK_DRAW = 256,            // draw size on weak hardware
    CIN_READ_AHEAD = 65536,
};

// Chunk identifiers.
enum {
    ROQ_QUAD_INFO = 0x1001,
    ROQ_CODEBOOK = 0x1002,
    ROQ_QUAD_VQ = 0x1011,
    ROQ_QUAD_JPEG = 0x1012,         // skipped
    ROQ_QUAD_HANG = 0x1013,         // empty
    ROQ_SOUND_MONO = 0x1020,
    ROQ_SOUND_STEREO = 0x1021,
    ROQ_PACKET = 0x1030,
};

struct cinematic_t;
typedef void (*cinBlit_t)(cinematic_t *cin, byte **blockList, const byte *data, int length);

// What one slot decodes with.
struct cinDecoder_t {
    // Two RGBA frames of frameWidth x frameHeight, the second bufferDelta
    // bytes after the first; null until the quad info sizes them.
    byte *frameBuffers;
    int frameBufferBytes;
    // 256 x 256 RGBA, for weak hardware that takes no larger frame.
    byte *resampleBuffer;
    byte chunkBuffer[ROQ_CHUNK_BUFFER];
    int chunkBytes;                 // bytes of chunkBuffer the last read filled
    // Byte offsets from a destination block to its motion source.  The
    // pixel displacements beside them let the blit clamp a source block to
    // the frame.
    int motionTable[256];
    short motionDx[256], motionDy[256];
    // The 8x8 and 4x4 blocks of the frame in decoding order, one list per
    // frame buffer, ended by null entries.
    byte **blockLists[2];
    int blockListCapacity;
    byte codebook2[256][16];        // 2x2 RGBA cells
    byte codebook4[256][64];        // 4x4
    byte codebook8[256][256];       // 8x8: a 4x4 cell with every pixel doubled
    int quadSetup[4];               // offsets and sizes of the last block-list build
};

struct cinematic_t {
    char fileName[256];             // empty marks a free slot
    int frameWidth, frameHeight;
    int xpos, ypos, width, height;  // the 640 x 480 screen rectangle
    int loop, holdLastFrame, frameDirty, isSystem, silent, toShader;
    int file;
    int state;                      // cinState_t
    int clockStart, clockLast;      // ms of the cinematic clock
    int dueFrame;
    int bytesPlayed, fileSize;
    int chunkSize;
    int blockCount;
    int frameCount;                 // -1 before the first quad info
    int bytesPerLine;
    int chunkId;
    int bufferDelta;
    cinBlit_t blitEven, blitOdd;
    int bytesPerPixel;              // always 4
    int xsize, ysize, maxQuadSize, minQuadSize;
    int half, smoothedDouble;       // always 0
    int inMemory;                   // chunks still to decode from the current packet
    int motionBase;
    int chunkArgument;
    int meanMotionX, meanMotionY;
    int bufferOffset[2];
    int headerFps;
    int inWorldPlay;
    byte *frame;                    // the frame just decoded, null before the first
    int drawWidth, drawHeight;
    cinDecoder_t dec;
};

extern cinematic_t cinematics[CIN_MAX_SLOTS];
extern int cinCurrentHandle;
extern int cinSystemHandle;

// The playback layer's own entries (client/cl_cin.cpp; the public ones are
// in client/cl_local.h).
void CIN_SetLoopFlag(int handle, int flag);
int CIN_HandleForVideo(void);
// The cinematic clock in ms: the real clock scaled by timescale once.
double CIN_ClockProduct(void);
void CIN_Rewind(cinematic_t *cin);
void CIN_FinishCinematic(cinematic_t *cin);
// Frees what a slot allocated and marks it free.
void CIN_ReleaseSlot(cinematic_t *cin);
// The mixer's raw samples start again at its sound time, so that a movie's
// sound begins now rather than after whatever was queued.
void CIN_SyncRawSamples(void);

// ---------------------------------------------------------------------------
// The decoder (client/cl_roq.cpp)
void CIN_PrepareDecoder(cinematic_t *cin);
void CIN_ReadFileHeader(cinematic_t *cin);
void CIN_ProcessChunks(cinematic_t *cin);
// False when the quad info is refused (sizes outside 1..512, or no memory).
int CIN_ReadQuadHeader(cinematic_t *cin, const byte *data);
void CIN_SetupQuadPointers(cinematic_t *cin, int xOffset, int yOffset);
void CIN_SubdivideQuad(cinematic_t *cin, int x, int y, int size, int xOffset, int yOffset);
void CIN_SetMotionVectors(cinematic_t *cin, int meanX, int meanY);
// length: the bytes the chunk holds; cells beyond it are left as they were.
void CIN_DecodeCodebook(cinematic_t *cin, int argument, const byte *data, int length);
void CIN_BlitVQFrame(cinematic_t *cin, byte **blockList, const byte *data, int length);

// Colour: the tables of a byte index (luma, blue from U, red from V, green
// from U, green from V).
struct cinYuvTables_t {
    int L[256], A[256], B[256], C[256], D[256];
};
const cinYuvTables_t *CIN_BuildYuvTables(void);
const short *CIN_BuildSquareTable(void);
void CIN_YuvToRgb32(int y, int u, int v, byte *out);
unsigned short CIN_YuvToRgb565(int y, int u, int v);

// DPCM sound: frames written to output.  signedFlag starts each prediction
// 0x8000 lower (never used by the engine).
int CIN_DecodeMonoToStereo(const byte *data, short *output, int bytes, int signedFlag, int argument);
int CIN_DecodeStereoToStereo(const byte *data, short *output, int bytes, int signedFlag, int argument);
int CIN_DecodeMonoToMono(const byte *data, short *output, int bytes, int signedFlag, int argument);
int CIN_DecodeStereoToMono(const byte *data, short *output, int bytes, int signedFlag, int argument);

// Block copies within frame memory (stride: bytes per line).
void CIN_CopyBlock8x8(const byte *src, byte *dst, int stride);
void CIN_CopyBlock4x4(const byte *src, byte *dst, int stride);
void CIN_PutBlock8x8(const byte *cell, byte *dst, int stride);
void CIN_PutBlock4x4(const byte *cell, byte *dst, int stride);
void CIN_PutBlock2x2(const byte *cell, byte *dst, int stride);
