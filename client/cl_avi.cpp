// AVI capture of demo playback: one video frame per client frame at the
// frame rate saved when capture starts (motion-JPEG or raw 24-bit frames
// from the renderer) and, with the software mixer, its 16-bit stereo sound.
//
// The file is written straight through: header, then the movi list's
// chunks as they come.  The index grows in a side file ("<name>.index.dat")
// that is appended when capture ends, and the header is rewritten then with
// the final counts.  A file that would pass 2^31 - 1 bytes is closed and
// capture goes on in a new one.
//
// All integers in the file are little-endian.
#include "client/cl_avi.h"

#include <stdlib.h>
#include <string.h>

aviCapture_t aviCapture;

static void CL_AviFlushAudio(void);
static void CL_AviAppendIndex(const char *tag, int flags, int offset, int size);
static void CL_AviWriteChunk(const char *tag, const byte *bytes, int size);
static void CL_AviFreeBuffers(void);

// ---------------------------------------------------------------------------
// Header building (in the header buffer)

static void CL_AviPutBytes(const void *bytes, int size)
{
    if (aviCapture.headerIndex + size > AVI_HEADER_BYTES)
        Com_RaiseError(ERRLVL_DROP, "Failed to write avi file\n");
    memcpy(aviCapture.header + aviCapture.headerIndex, bytes, size);
    aviCapture.headerIndex += size;
}

void CL_AviPutString(const char *tag)
{
    CL_AviPutBytes(tag, (int)strlen(tag));
}

void CL_AviPutLong(int value)
{
    const byte b[4] = {(byte)value, (byte)(value >> 8), (byte)(value >> 16), (byte)(value >> 24)};
    CL_AviPutBytes(b, 4);
}

void CL_AviPutShort(int value)
{
    const byte b[2] = {(byte)value, (byte)(value >> 8)};
    CL_AviPutBytes(b, 2);
}

void CL_AviChunkBegin(const char *tag)
{
    if (aviCapture.chunkDepth >= AVI_MAX_CHUNK_DEPTH)
        Com_RaiseError(ERRLVL_DROP, "ERROR: Top of chunkstack breached\n");
    aviCapture.chunkStack[aviCapture.chunkDepth++] = aviCapture.headerIndex;
    CL_AviPutString(tag);
    CL_AviPutLong(0);
}

void CL_AviChunkEnd(void)
{
    if (aviCapture.chunkDepth <= 0)
        Com_RaiseError(ERRLVL_DROP, "ERROR: Bottom of chunkstack breached\n");
    const int start = aviCapture.chunkStack[--aviCapture.chunkDepth];
    const int size = aviCapture.headerIndex - start - 8;
    byte *p = aviCapture.header + start + 4;
    p[0] = (byte)size;
    p[1] = (byte)(size >> 8);
    p[2] = (byte)(size >> 16);
    p[3] = (byte)(size >> 24);
    if (aviCapture.headerIndex & 1)
        CL_AviPutBytes("", 1);
}

void CL_AviBuildHeader(void)
{
    aviCapture_t &a = aviCapture;
    a.headerIndex = 0;
    a.chunkDepth = 0;

    // The RIFF chunk stays open: its size is the file's, patched at close.
    CL_AviChunkBegin("RIFF");
    CL_AviPutString("AVI ");
    CL_AviChunkBegin("LIST");
    CL_AviPutString("hdrl");

    CL_AviChunkBegin("avih");
    CL_AviPutLong(a.framePeriod);
    CL_AviPutLong(a.maxRecordSize * a.frameRate);
    CL_AviPutLong(0);                   // padding granularity
    CL_AviPutLong(0x110);               // has index, interleaved
    CL_AviPutLong(a.videoFrames);
    CL_AviPutLong(0);                   // initial frames
    CL_AviPutLong(a.hasAudio ? 2 : 1);
    CL_AviPutLong(a.maxRecordSize);
    CL_AviPutLong(a.width);
    CL_AviPutLong(a.height);
    for (int i = 0; i < 4; i++)
        CL_AviPutLong(0);
    CL_AviChunkEnd();

    CL_AviChunkBegin("LIST");
    CL_AviPutString("strl");
    CL_AviChunkBegin("strh");
    CL_AviPutString("vids");
    if (a.motionJpeg)
        CL_AviPutString("MJPG");
    else
        CL_AviPutLong(0);
    CL_AviPutLong(0);                   // flags
    CL_AviPutLong(0);                   // priority and language
    CL_AviPutLong(0);                   // initial frames
    CL_AviPutLong(1);                   // scale
    CL_AviPutLong(a.frameRate);
    CL_AviPutLong(0);                   // start
    CL_AviPutLong(a.videoFrames);
    CL_AviPutLong(a.maxRecordSize);
    CL_AviPutLong(-1);                  // quality
    CL_AviPutLong(0);                   // sample size
    CL_AviPutShort(0);
    CL_AviPutShort(0);
    CL_AviPutShort(a.width);
    CL_AviPutShort(a.height);
    CL_AviChunkEnd();
    CL_AviChunkBegin("strf");
    CL_AviPutLong(40);                  // bitmap header size
    CL_AviPutLong(a.width);
    CL_AviPutLong(a.height);
    CL_AviPutShort(1);                  // planes
    CL_AviPutShort(24);                 // bits per pixel
    if (a.motionJpeg) {
        CL_AviPutString("MJPG");
        CL_AviPutLong(a.width * a.height);
    } else {
        CL_AviPutLong(0);
        CL_AviPutLong(a.width * a.height * 3);
    }
    for (int i = 0; i < 4; i++)
        CL_AviPutLong(0);
    CL_AviChunkEnd();
    CL_AviChunkEnd();

    if (a.hasAudio) {
        CL_AviChunkBegin("LIST");
        CL_AviPutString("strl");
        CL_AviChunkBegin("strh");
        CL_AviPutString("auds");
        CL_AviPutLong(0);               // handler
        CL_AviPutLong(0);               // flags
        CL_AviPutLong(0);               // priority and language
        CL_AviPutLong(0);               // initial frames
        CL_AviPutLong(a.sampleSize);
        CL_AviPutLong(a.sampleSize * a.sampleRate);
        CL_AviPutLong(0);               // start
        CL_AviPutLong(a.sampleSize ? a.audioBytes / a.sampleSize : 0);
        CL_AviPutLong(0);               // suggested buffer size
        CL_AviPutLong(-1);              // quality
        CL_AviPutLong(a.sampleSize);
        CL_AviPutLong(0);               // frame rectangle
        CL_AviPutLong(0);
        CL_AviChunkEnd();
        CL_AviChunkBegin("strf");
        CL_AviPutShort(a.formatTag);
        CL_AviPutShort(a.audioChannels);
        CL_AviPutLong(a.sampleRate);
        CL_AviPutLong(a.sampleSize * a.sampleRate);
        CL_AviPutShort(a.sampleSize);
        CL_AviPutShort(a.audioBits);
        CL_AviPutShort(0);              // extra size
        CL_AviChunkEnd();
        CL_AviChunkEnd();
    }
    CL_AviChunkEnd();                   // hdrl

    // The movi list stays open too: its size follows the chunks.
    a.moviOffset = a.headerIndex;
    CL_AviPutString("LIST");
    CL_AviPutLong(a.moviSize);
    CL_AviPutString("movi");
}

void CL_AviWriteOrFail(int handle, const void *bytes, int size)
{
    if (size > 0 && FS_Write(bytes, size, handle) != size)
        Com_RaiseError(ERRLVL_DROP, "Failed to write avi file\n");
}

// ---------------------------------------------------------------------------
// Open and close

static void CL_AviFreeBuffers(void)
{
    if (aviCapture.captureBuffer)
        Z_Free(aviCapture.captureBuffer);
    if (aviCapture.encodeBuffer)
        Z_Free(aviCapture.encodeBuffer);
    aviCapture.captureBuffer = aviCapture.encodeBuffer = nullptr;
}

int CL_AviOpen(const char *fileName)
{
    if (aviCapture.isOpen)
        return 0;
    // The name may point into the state being cleared (a split).
    char name[sizeof(aviCapture.fileName)];
    J_strncpyz(name, fileName, sizeof(name));
    memset(&aviCapture, 0, sizeof(aviCapture));
    aviCapture_t &a = aviCapture;

    const int rate = Cvar_IntValue("cl_aviFrameRate");
    if (rate < 1) {
        Com_PrintToConsole("^1cl_aviFrameRate must be >= 1\n");
        return 0;
    }
    a.file = FS_FOpenFileWrite(name);
    if (!a.file)
        return 0;
    a.indexFile = FS_FOpenFileWrite(Com_FormatTemp("%s.index.dat", name));
    if (!a.indexFile) {
        FS_CloseHandle(a.file);
        a.file = 0;
        return 0;
    }

    J_strncpyz(a.fileName, name, sizeof(a.fileName));
    a.frameRate = rate;
    a.framePeriod = (int)(1000000.0 / rate);
    a.width = cls.glConfig.videoWidth;
    a.height = cls.glConfig.videoHeight;
    a.motionJpeg = Cvar_IntValue("cl_aviMotionJpeg") != 0;
    const int frameBytes = a.width * a.height * 4;
    if (frameBytes > 0) {
        a.captureBuffer = (byte *)Z_Malloc(frameBytes);
        a.encodeBuffer = (byte *)Z_Malloc(frameBytes);
    }

    a.sampleRate = dma.speed;
    a.audioChannels = dma.channels;
    a.audioBits = dma.sampleBits;
    a.sampleSize = a.audioChannels * (a.audioBits / 8);
    a.formatTag = 1;
    if (a.sampleRate % a.frameRate) {
        int suggest = a.frameRate - 1;
        while (suggest > 1 && a.sampleRate % suggest)
            suggest--;
        Com_PrintToConsole("^3WARNING: cl_aviFrameRate is not a divisor of the audio rate, suggest %d\n", suggest);
    }

    if (!Cvar_IntValue("s_initsound")) {
        a.hasAudio = 0;
    } else if (!Str_CompareNoCase(Cvar_StringValue("s_backend"), "OpenAL")) {
        a.hasAudio = 0;
        Com_PrintToConsole("^3WARNING: Audio capture is not supported with OpenAL. Set s_useOpenAL to 0 for audio "
                           "capture\n");
    } else {
        a.hasAudio = a.audioBits == 16 && a.audioChannels == 2;
    }

    a.moviSize = 4;
    CL_AviBuildHeader();
    CL_AviWriteOrFail(a.file, a.header, a.headerIndex);
    a.fileSize = a.headerIndex;
    CL_AviWriteOrFail(a.indexFile, "idx1\0\0\0\0", 8);
    a.isOpen = 1;
    return 1;
}

int CL_AviClose(void)
{
    aviCapture_t &a = aviCapture;
    if (!a.isOpen)
        return 0;
    a.isOpen = 0;

    // Samples still buffered are the end of the sound: they go in first.
    if (a.hasAudio && a.audioFill)
        CL_AviFlushAudio();

    const int indexSize = a.indexEntries * AVI_INDEX_ENTRY;
    FS_Seek(a.indexFile, 4, FS_SEEK_START);
    const byte sizeBytes[4] = {(byte)indexSize, (byte)(indexSize >> 8), (byte)(indexSize >> 16),
                               (byte)(indexSize >> 24)};
    CL_AviWriteOrFail(a.indexFile, sizeBytes, 4);
    FS_CloseHandle(a.indexFile);
    a.indexFile = 0;

    const char *indexName = Com_FormatTemp("%s.index.dat", a.fileName);
    char indexPath[MAX_JPATH + 16];
    J_strncpyz(indexPath, indexName, sizeof(indexPath));
    int index = 0;
    const int indexLength = FS_FOpenFileRead(indexPath, &index, 1);
    if (indexLength <= 0) {
        if (index)
            FS_CloseHandle(index);
        FS_CloseHandle(a.file);
        a.file = 0;
        CL_AviFreeBuffers();
        return 0;
    }
    FS_Seek(a.file, 0, FS_SEEK_END);
    for (int done = 0; done < indexLength;) {
        int piece = indexLength - done < AVI_HEADER_BYTES ? indexLength - done : AVI_HEADER_BYTES;
        piece = FS_Read(a.header, piece, index);
        if (piece <= 0)
            break;
        CL_AviWriteOrFail(a.file, a.header, piece);
        a.fileSize += piece;
        done += piece;
    }
    FS_CloseHandle(index);
    FS_DeleteHomeFile(indexPath);

    CL_AviBuildHeader();
    const int riffSize = a.fileSize - 8;
    memcpy(a.header + 4, &riffSize, 4);
    FS_Seek(a.file, 0, FS_SEEK_START);
    CL_AviWriteOrFail(a.file, a.header, a.moviOffset + 8);

    CL_AviFreeBuffers();
    FS_CloseHandle(a.file);
    a.file = 0;
    Com_PrintToConsole("Wrote %d:%d frames to %s\n", a.videoFrames, a.audioChunks, a.fileName);
    return 1;
}

int CL_AviIsRecording(void)
{
    return aviCapture.isOpen;
}

int CL_AviFrameRate(void)
{
    return aviCapture.isOpen ? aviCapture.frameRate : 0;
}

// ---------------------------------------------------------------------------
// Chunks

int CL_AviSplitIfFull(int bytes)
{
    aviCapture_t &a = aviCapture;
    if ((int64_t)a.fileSize + (int64_t)a.indexEntries * AVI_INDEX_ENTRY + bytes <= AVI_FILE_LIMIT)
        return 0;
    // The next file's name differs from the finished one's even when the
    // name has no room to grow.
    char next[sizeof(a.fileName)];
    Com_sprintf(next, sizeof(next), "%s_", a.fileName);
    if (!strcmp(next, a.fileName)) {
        char *last = next + strlen(next) - 1;
        *last = *last == '_' ? '-' : '_';
    }
    CL_AviClose();
    CL_AviOpen(next);
    return 1;
}

static void CL_AviAppendIndex(const char *tag, int flags, int offset, int size)
{
    byte entry[AVI_INDEX_ENTRY];
    memcpy(entry, tag, 4);
    memcpy(entry + 4, &flags, 4);
    memcpy(entry + 8, &offset, 4);
    memcpy(entry + 12, &size, 4);
    CL_AviWriteOrFail(aviCapture.indexFile, entry, AVI_INDEX_ENTRY);
    aviCapture.indexEntries++;
}

// One chunk of the movi list: tag, size, payload and a pad byte to even.
static void CL_AviWriteChunk(const char *tag, const byte *bytes, int size)
{
    aviCapture_t &a = aviCapture;
    const int pad = size & 1;
    const int offset = a.fileSize - a.moviOffset - 8;
    byte head[8];
    memcpy(head, tag, 4);
    memcpy(head + 4, &size, 4);
    CL_AviWriteOrFail(a.file, head, 8);
    CL_AviWriteOrFail(a.file, bytes, size);
    if (pad)
        CL_AviWriteOrFail(a.file, "", 1);
    a.fileSize += size + pad + 8;
    a.moviSize += size + pad + 8;
    CL_AviAppendIndex(tag, tag[3] == 'c' ? 0x10 : 0, offset, size);
}

void CL_AviWriteVideoFrame(const byte *bytes, int size)
{
    aviCapture_t &a = aviCapture;
    if (!a.isOpen || size < 0)
        return;
    if (CL_AviSplitIfFull(size + 14))
        return;
    CL_AviWriteChunk("00dc", bytes, size);
    a.videoFrames++;
    if (size > a.maxRecordSize)
        a.maxRecordSize = size;
}

static void CL_AviFlushAudio(void)
{
    aviCapture_t &a = aviCapture;
    CL_AviWriteChunk("01wb", a.audio, a.audioFill);
    a.audioChunks++;
    a.audioBytes += a.audioFill;
    a.audioFill = 0;
}

void CL_AviWriteAudioSamples(const byte *bytes, int size)
{
    aviCapture_t &a = aviCapture;
    if (!a.isOpen || !a.hasAudio || size <= 0)
        return;
    if (CL_AviSplitIfFull(a.audioFill + size + 10))
        return;
    // A chunk goes out as soon as one video frame's worth of samples is
    // there; a full buffer is written out before more is taken, so no
    // sample is lost whatever the block size.
    const int frameBytes = ((a.sampleRate + a.frameRate - 1) / a.frameRate) * a.sampleSize;
    while (size > 0) {
        int take = AVI_AUDIO_BUFFER - a.audioFill;
        if (take > size)
            take = size;
        memcpy(a.audio + a.audioFill, bytes, take);
        a.audioFill += take;
        bytes += take;
        size -= take;
        if (a.audioFill >= frameBytes || a.audioFill == AVI_AUDIO_BUFFER)
            CL_AviFlushAudio();
    }
}

void CL_AviRequestVideoFrame(void)
{
    aviCapture_t &a = aviCapture;
    if (a.isOpen && re.CaptureVideoFrame && a.captureBuffer)
        re.CaptureVideoFrame(a.width, a.height, a.captureBuffer, a.encodeBuffer, a.motionJpeg);
}
