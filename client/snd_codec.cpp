// The codec layer both back ends read sound files through: the codec list,
// the choice of codec by extension (or by the first file that exists), and
// the stream record the codecs share.
#include "client/snd_local.h"

static sfxCodec_t *codecList;

void S_SetupCodecs(void)
{
    codecList = &sfxOggCodec;
    sfxOggCodec.next = &sfxWavCodec;
    sfxWavCodec.next = nullptr;
}

void S_ClearCodecList(void)
{
    codecList = nullptr;
}

const char *S_FileExtension(const char *name)
{
    if (!name || !name[0])
        return nullptr;
    // Backwards from the last character; the first character is never
    // examined, so a leading '.' (a hidden-file style name) is no extension.
    const char *found = nullptr;
    for (const char *p = name + strlen(name) - 1; p > name; p--) {
        if (*p == '/')
            break;
        if (*p == '.')
            found = p;
    }
    return found;
}

sfxCodec_t *S_FindCodec(const char *name)
{
    const char *ext = S_FileExtension(name);
    if (ext) {
        for (sfxCodec_t *c = codecList; c; c = c->next)
            if (!Str_CompareNoCase(ext, c->extension))
                return c;
        return nullptr;
    }
    for (sfxCodec_t *c = codecList; c; c = c->next) {
        char path[MAX_SFX_NAME];
        J_strncpyz(path, name, sizeof(path));
        J_strcat(path, sizeof(path), c->extension);
        int handle = 0;
        int length = FS_FOpenFileRead(path, &handle, 1);
        if (handle)
            FS_CloseHandle(handle);
        if (length >= 0 && handle)
            return c;
    }
    return nullptr;
}

// The codec for a file and the name it opens: cut to 63 characters, with the
// codec's extension added when the last path component has no '.'.  Null
// (after the message) when no codec reads the file.
static sfxCodec_t *S_CodecForFile(const char *name, char path[MAX_SFX_NAME])
{
    sfxCodec_t *codec = S_FindCodec(name);
    if (!codec) {
        Com_PrintToConsole("Unknown extension for %s\n", name);
        return nullptr;
    }
    J_strncpyz(path, name, MAX_SFX_NAME);
    const char *tail = Str_FindLastChar(path, '/');
    if (!strchr(tail ? tail : path, '.') && (int)(strlen(path) + strlen(codec->extension)) < MAX_SFX_NAME)
        J_strcat(path, MAX_SFX_NAME, codec->extension);
    return codec;
}

void *S_CodecLoadFile(const char *name, sfxFormat_t *format)
{
    char path[MAX_SFX_NAME];
    sfxCodec_t *codec = S_CodecForFile(name, path);
    return codec ? codec->load(path, format) : nullptr;
}

sfxStream_t *S_CodecOpenStreamFile(const char *name)
{
    char path[MAX_SFX_NAME];
    sfxCodec_t *codec = S_CodecForFile(name, path);
    return codec ? codec->open(path) : nullptr;
}

int S_CodecReadStreamFile(sfxStream_t *stream, int bytes, void *buffer)
{
    return stream->codec->read(stream, bytes, buffer);
}

void S_CodecCloseStreamFile(sfxStream_t *stream)
{
    stream->codec->close(stream);
}

sfxStream_t *S_StreamOpenFile(const char *name, sfxCodec_t *codec)
{
    int handle = 0;
    int length = FS_FOpenFileRead(name, &handle, 1);
    if (!handle) {
        Com_PrintToConsole("Can't read sound file %s\n", name);
        return nullptr;
    }
    sfxStream_t *stream = (sfxStream_t *)Z_Malloc(sizeof(sfxStream_t));
    stream->codec = codec;
    stream->file = handle;
    stream->length = length;
    return stream;
}

void S_StreamCloseFile(sfxStream_t *stream)
{
    FS_CloseHandle(stream->file);
    Z_Free(stream);
}

void *S_CodecAllocSamples(int size)
{
    // The margin keeps room for the zone's own block headers and for
    // whatever else the frame allocates while the samples are held.
    enum { ZONE_MARGIN = 256 * 1024 };
    if (size < 0 || size > Z_MainZoneFreeBytes() - ZONE_MARGIN)
        return nullptr;
    return Z_TagMalloc(size > 0 ? size : 1, ZTAG_GENERAL);
}
