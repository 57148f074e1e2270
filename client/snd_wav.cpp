// The WAV codec: PCM sample data found through the file's chunk list.
//
// Only what the mixer and OpenAL can play is accepted: 1 or 2 channels of 8
// or 16 bits, and a "data" chunk that lies within the file.  Anything else
// fails the header, so the caller falls back to the default sound instead of
// dividing by a zero channel count or allocating what a corrupt length
// claims.
#include "client/snd_local.h"

static void *S_WavLoadFile(const char *name, sfxFormat_t *format);
static sfxStream_t *S_WavOpenStream(const char *name);
static int S_WavReadStream(sfxStream_t *stream, int bytes, void *buffer);
static void S_WavCloseStream(sfxStream_t *stream);

sfxCodec_t sfxWavCodec = {".wav", S_WavLoadFile, S_WavOpenStream, S_WavReadStream,
                          S_WavCloseStream, nullptr};

static int S_WavReadInt(int file, int *value)
{
    byte b[4];
    if (FS_Read(b, 4, file) != 4)
        return 0;
    *value = (int)((unsigned)b[0] | (unsigned)b[1] << 8 | (unsigned)b[2] << 16 | (unsigned)b[3] << 24);
    return 1;
}

static int S_WavReadShort(int file, int *value)
{
    byte b[2];
    if (FS_Read(b, 2, file) != 2)
        return 0;
    *value = (short)(b[0] | b[1] << 8);
    return 1;
}

// Gives the chunk's length with the file at its data, or -1.  The chunk
// lengths come from the file: a skip that would pass the file's end ends the
// search instead of seeking there.
int S_WavFindChunk(int file, int fileLength, const char *name)
{
    for (;;) {
        char tag[4];
        int length;
        if (FS_Read(tag, 4, file) != 4 || !S_WavReadInt(file, &length))
            return -1;
        if (length < 0) {
            Com_PrintToConsole("^3WARNING: Negative chunk length\n");
            return -1;
        }
        if (!memcmp(tag, name, 4))
            return length;
        long long skip = ((long long)length + 1) & ~1LL;
        int position = FS_Position(file);
        if (position < 0 || position + skip > fileLength)
            return -1;
        if (FS_Seek(file, (long)skip, FS_SEEK_CURRENT) != 0)
            return -1;
    }
}

int S_WavReadHeader(int file, int fileLength, sfxFormat_t *format)
{
    byte riff[12];
    if (FS_Read(riff, 12, file) != 12)
        return 0;

    int fmtLength = S_WavFindChunk(file, fileLength, "fmt ");
    if (fmtLength < 0) {
        Com_PrintToConsole("^1ERROR: Couldn't find \"fmt\" chunk\n");
        return 0;
    }
    int tag, channels, rate, byteRate, blockAlign, bits;
    if (fmtLength < 16 || !S_WavReadShort(file, &tag) || !S_WavReadShort(file, &channels) ||
        !S_WavReadInt(file, &rate) || !S_WavReadInt(file, &byteRate) ||
        !S_WavReadShort(file, &blockAlign) || !S_WavReadShort(file, &bits)) {
        Com_PrintToConsole("^3WARNING: \"fmt\" chunk too short\n");
        return 0;
    }
    if (bits < 8) {
        Com_PrintToConsole("^1ERROR: Less than 8 bit sound is not supported\n");
        return 0;
    }
    if ((bits != 8 && bits != 16) || channels < 1 || channels > 2 || rate <= 0) {
        Com_PrintToConsole("^3WARNING: %i channels of %i bits at %i Hz can't be played\n",
                           channels, bits, rate);
        return 0;
    }
    format->rate = rate;
    format->width = bits / 8;
    format->channels = channels;
    format->dataOffset = 0;

    if (fmtLength > 16) {
        long long skip = ((long long)fmtLength - 16 + 1) & ~1LL;
        int position = FS_Position(file);
        if (position < 0 || position + skip > fileLength ||
            FS_Seek(file, (long)skip, FS_SEEK_CURRENT) != 0) {
            Com_PrintToConsole("^1ERROR: Couldn't find \"data\" chunk\n");
            return 0;
        }
    }

    int size = S_WavFindChunk(file, fileLength, "data");
    if (size < 0) {
        Com_PrintToConsole("^1ERROR: Couldn't find \"data\" chunk\n");
        return 0;
    }
    int position = FS_Position(file);
    if (position < 0 || size > fileLength - position) {
        Com_PrintToConsole("^3WARNING: \"data\" chunk of %i bytes runs past the end of the file\n",
                           size);
        return 0;
    }
    format->size = size;
    format->samples = size / format->width / format->channels;
    return 1;
}

static void *S_WavLoadFile(const char *name, sfxFormat_t *format)
{
    int file = 0;
    int length = FS_FOpenFileRead(name, &file, 1);
    if (!file) {
        Com_PrintToConsole("^1ERROR: Could not open \"%s\"\n", name);
        return nullptr;
    }
    if (!S_WavReadHeader(file, length, format)) {
        Com_PrintToConsole("^1ERROR: Incorrect/unsupported format in \"%s\"\n", name);
        FS_CloseHandle(file);
        return nullptr;
    }
    void *buffer = S_CodecAllocSamples(format->size);
    if (!buffer) {
        Com_PrintToConsole("^1ERROR: Out of memory reading \"%s\"\n", name);
        FS_CloseHandle(file);
        return nullptr;
    }
    int got = FS_Read(buffer, format->size, file);
    if (got < format->size)
        memset((byte *)buffer + (got > 0 ? got : 0), 0, format->size - (got > 0 ? got : 0));
    FS_CloseHandle(file);
    return buffer;
}

static sfxStream_t *S_WavOpenStream(const char *name)
{
    sfxStream_t *stream = S_StreamOpenFile(name, &sfxWavCodec);
    if (!stream)
        return nullptr;
    if (!S_WavReadHeader(stream->file, stream->length, &stream->format)) {
        S_StreamCloseFile(stream);
        return nullptr;
    }
    return stream;
}

static int S_WavReadStream(sfxStream_t *stream, int bytes, void *buffer)
{
    int remaining = stream->format.size - stream->position;
    if (remaining <= 0 || bytes <= 0)
        return 0;
    if (bytes > remaining)
        bytes = remaining;
    int got = FS_Read(buffer, bytes, stream->file);
    if (got <= 0)
        return 0;
    stream->position += got;
    return got;
}

static void S_WavCloseStream(sfxStream_t *stream)
{
    S_StreamCloseFile(stream);
}
