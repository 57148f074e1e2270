// The Ogg Vorbis codec: libvorbisfile decoding through callbacks over the
// engine's file system.
//
// Only single-stream, seekable files are accepted: the loaders need the
// sample count up front, which libvorbisfile can give only for a seekable
// file, and a chained file could change rate or channels between its links.
#include "client/snd_local.h"

#include <errno.h>

// Only the callback interface is used: not the library's stdio helpers.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

static void *S_OggLoadFile(const char *name, sfxFormat_t *format);
static sfxStream_t *S_OggOpenStream(const char *name);
static int S_OggReadStream(sfxStream_t *stream, int bytes, void *buffer);
static void S_OggCloseStream(sfxStream_t *stream);

sfxCodec_t sfxOggCodec = {".ogg", S_OggLoadFile, S_OggOpenStream, S_OggReadStream,
                          S_OggCloseStream, nullptr};

// ---------------------------------------------------------------------------
// Callbacks.  The stream's position mirrors the file position, so every seek
// goes to an absolute offset from the start: the file system cannot seek
// backwards or from the end inside a pk3 entry.

static size_t S_OggRead(void *buffer, size_t size, size_t count, void *source)
{
    sfxStream_t *stream = (sfxStream_t *)source;
    if (!buffer || !stream || !size || !count) {
        if (!buffer)
            errno = EFAULT;
        else if (size && count)
            errno = EBADF;
        else
            errno = 0;
        return 0;
    }
    unsigned long long want = (unsigned long long)size * count;
    if (want > 0x7fffffff)
        want = 0x7fffffff;
    int got = FS_Read(buffer, (int)want, stream->file);
    if (got <= 0)
        return 0;
    stream->position += got;
    return got / size + (got % size ? 1 : 0);
}

static int S_OggSeek(void *source, ogg_int64_t offset, int whence)
{
    sfxStream_t *stream = (sfxStream_t *)source;
    if (!stream) {
        errno = EBADF;
        return -1;
    }
    long long target;
    switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = (long long)stream->position + offset; break;
    case SEEK_END: target = (long long)stream->length + offset; break;
    default:
        errno = EINVAL;
        return -1;
    }
    if (target < 0 || target > 0x7fffffff)
        return -1;
    int r = FS_Seek(stream->file, (long)target, FS_SEEK_START);
    if (r != 0)
        return r;
    stream->position = (int)target;
    if (stream->position < 0)
        stream->position = 0;
    if (stream->position > stream->length)
        stream->position = stream->length;
    return 0;
}

static int S_OggClose(void *)
{
    // The stream record closes the file.
    return 0;
}

static long S_OggTell(void *source)
{
    sfxStream_t *stream = (sfxStream_t *)source;
    if (!stream) {
        errno = EBADF;
        return -1;
    }
    return stream->position;
}

// ---------------------------------------------------------------------------
// Streams

static sfxStream_t *S_OggOpenStream(const char *name)
{
    sfxStream_t *stream = S_StreamOpenFile(name, &sfxOggCodec);
    if (!stream)
        return nullptr;

    OggVorbis_File *vf = (OggVorbis_File *)Z_Malloc(sizeof(OggVorbis_File));
    ov_callbacks callbacks;
    callbacks.read_func = S_OggRead;
    callbacks.seek_func = S_OggSeek;
    callbacks.close_func = S_OggClose;
    callbacks.tell_func = S_OggTell;

    int ok = ov_open_callbacks(stream, vf, nullptr, 0, callbacks) == 0;
    vorbis_info *info = nullptr;
    ogg_int64_t total = 0;
    if (ok)
        ok = ov_seekable(vf) && ov_streams(vf) == 1 && (info = ov_info(vf, 0)) != nullptr;
    if (ok) {
        total = ov_pcm_total(vf, 0);
        // The sample count comes from the file's last granule position: it
        // must leave a byte size that an int holds.
        ok = total >= 0 && info->channels >= 1 && info->rate > 0 &&
             (long long)(unsigned)total * info->channels * 2 <= 0x7fffffff;
    }
    if (!ok) {
        ov_clear(vf);
        Z_Free(vf);
        S_StreamCloseFile(stream);
        return nullptr;
    }

    stream->decoder = vf;
    stream->format.rate = (int)info->rate;
    stream->format.width = 2;
    stream->format.channels = info->channels;
    stream->format.samples = (int)total;
    stream->format.size = stream->format.samples * info->channels * 2;
    stream->format.dataOffset = 0;
    stream->position = 0;
    return stream;
}

static int S_OggReadStream(sfxStream_t *stream, int bytes, void *buffer)
{
    if (!stream || !buffer || bytes <= 0)
        return 0;
    OggVorbis_File *vf = (OggVorbis_File *)stream->decoder;
    char *out = (char *)buffer;
    int total = 0;
    while (total < bytes) {
        int section;
        long got = ov_read(vf, out + total, bytes - total, 0, 2, 1, &section);
        if (got <= 0)
            break;
        total += (int)got;
    }
    return total;
}

static void S_OggCloseStream(sfxStream_t *stream)
{
    OggVorbis_File *vf = (OggVorbis_File *)stream->decoder;
    ov_clear(vf);
    Z_Free(vf);
    S_StreamCloseFile(stream);
}

static void *S_OggLoadFile(const char *name, sfxFormat_t *format)
{
    sfxStream_t *stream = S_OggOpenStream(name);
    if (!stream)
        return nullptr;
    *format = stream->format;
    byte *buffer = (byte *)S_CodecAllocSamples(format->size);
    if (!buffer) {
        Com_PrintToConsole("^1ERROR: Out of memory reading \"%s\"\n", name);
        S_OggCloseStream(stream);
        return nullptr;
    }
    int got = S_OggReadStream(stream, format->size, buffer);
    S_OggCloseStream(stream);
    if (got <= 0) {
        Z_Free(buffer);
        return nullptr;
    }
    if (got < format->size)
        memset(buffer + got, 0, format->size - got);
    return buffer;
}
