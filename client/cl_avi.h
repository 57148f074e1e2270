// The AVI capture's state and header builders (client/cl_avi.cpp), for its
// tests.  The public entries are in client/cl_local.h and client/sound.h.
#pragma once

#include "client/cl_local.h"

enum {
    AVI_MAX_CHUNK_DEPTH = 16,
    AVI_HEADER_BYTES = 2048,
    AVI_AUDIO_BUFFER = 44100,
    AVI_INDEX_ENTRY = 16,
    AVI_FILE_LIMIT = 0x7FFFFFFF,     // bytes a capture file may hold
};

struct aviCapture_t {
    int isOpen;
    int file;
    char fileName[64];
    int fileSize;
    int moviOffset;                  // offset of the movi list's "LIST" tag
    int moviSize;                    // from the "movi" tag on
    int indexFile, indexEntries;
    int frameRate, framePeriod;      // frames per second, microseconds per frame
    int width, height;
    int videoFrames, maxRecordSize;
    int motionJpeg;
    int hasAudio;
    int formatTag, sampleRate, audioChannels, audioBits, sampleSize;
    int audioBytes, audioChunks;
    int chunkStack[AVI_MAX_CHUNK_DEPTH];
    int chunkDepth;
    byte *captureBuffer, *encodeBuffer;
    byte header[AVI_HEADER_BYTES];
    int headerIndex;
    byte audio[AVI_AUDIO_BUFFER];
    int audioFill;
};

extern aviCapture_t aviCapture;

void CL_AviPutString(const char *tag);
void CL_AviPutLong(int value);
void CL_AviPutShort(int value);
void CL_AviChunkBegin(const char *tag);
void CL_AviChunkEnd(void);
// Builds the header into the header buffer from the state's counts.
void CL_AviBuildHeader(void);
// Writes all the bytes or raises the drop error "Failed to write avi file\n".
void CL_AviWriteOrFail(int handle, const void *bytes, int size);
// Closes the file and goes on in a new one when `bytes` more would pass the
// file limit; true when it did.
int CL_AviSplitIfFull(int bytes);
