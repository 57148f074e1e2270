// Zip archive reader: end-record search, central-directory walk, entry
// reads through one 64 KB buffer per open entry (stored data copied, deflate
// data inflated by zlib with its allocations in the zone).
#include "common/common.h"
#include "common/unzip.h"

#include <stdio.h>
#include <zlib.h>

enum {
    ZIP_END_RECORD_SIZE = 22,
    ZIP_CENTRAL_HEADER_SIZE = 46,
    ZIP_LOCAL_HEADER_SIZE = 30,
    ZIP_COMMENT_SEARCH = 0xffff,   // the end record lies within the last 65535 bytes
    ZIP_SEARCH_STEP = 1024,
    ZIP_DIR_WINDOW = 8192,
};

static const uint32_t ZIP_SIG_END = 0x06054b50u;
static const uint32_t ZIP_SIG_CENTRAL = 0x02014b50u;
static const uint32_t ZIP_SIG_LOCAL = 0x04034b50u;

struct zipEntryRead_t {
    byte *buffer;               // ZIP_READ_BUFFER bytes of compressed input
    z_stream stream;
    int streamStarted;
    uint32_t nextCompressedPos; // archive offset of the next unread compressed byte
    uint32_t crc;               // kept from the central record, never compared
    uint32_t compressedLeft;
    uint32_t uncompressedLeft;
    uint32_t delivered;
    FILE *file;
    uint32_t method;
    uint32_t bytesBefore;
    int finished;               // deflate stream ended or the data ran out
};

struct zipArchive_t {
    FILE *file;
    uint32_t entryCount;
    uint32_t commentLength;
    uint32_t bytesBefore;       // data prefixed to the zip (self-extracting stubs)
    uint32_t entryIndex;
    uint32_t entryDirPos;
    int entryValid;
    uint32_t endRecordPos;
    uint32_t dirSize;
    uint32_t dirOffset;
    zipEntryInfo_t info;
    zipEntryRead_t *read;
    // A window over the file that serves the many small reads of a
    // directory walk, so a 5000-entry mount is not 10000 seeks and refills.
    uint32_t windowStart;
    uint32_t windowLength;
    byte window[ZIP_DIR_WINDOW];
};

static uint32_t Zip_Get16(const byte *p)
{
    // Unsigned: entry counts and name lengths above 32767 are valid.
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8);
}

static uint32_t Zip_Get32(const byte *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static int Zip_ReadRaw(FILE *file, uint32_t offset, void *buffer, uint32_t length)
{
    if (fseek(file, (long)offset, SEEK_SET) != 0)
        return ZIP_ERR_IO;
    if (length && fread(buffer, 1, length, file) != length)
        return ZIP_ERR_IO;
    return ZIP_OK;
}

// Reads bytes at an absolute file offset, through the window when they fit.
static int Zip_ReadAt(zipArchive_t *zip, uint32_t offset, void *buffer, uint32_t length)
{
    if (length > ZIP_DIR_WINDOW)
        return Zip_ReadRaw(zip->file, offset, buffer, length);
    if (offset < zip->windowStart || offset + length > zip->windowStart + zip->windowLength
        || offset + length < offset) {
        if (fseek(zip->file, (long)offset, SEEK_SET) != 0)
            return ZIP_ERR_IO;
        zip->windowStart = offset;
        zip->windowLength = (uint32_t)fread(zip->window, 1, ZIP_DIR_WINDOW, zip->file);
        if (length > zip->windowLength)
            return ZIP_ERR_IO;
    }
    memcpy(buffer, zip->window + (offset - zip->windowStart), length);
    return ZIP_OK;
}

// The end record's position, or -1.  Backwards over the last 64 KB in
// windows of 1028 bytes that overlap by 4, so a signature is never split.
static long Zip_FindEndOfCentralDir(FILE *file)
{
    if (fseek(file, 0, SEEK_END) != 0)
        return -1;
    long size = ftell(file);
    if (size < 4)
        return -1;
    long maxBack = size < ZIP_COMMENT_SEARCH ? size : ZIP_COMMENT_SEARCH;
    byte buf[ZIP_SEARCH_STEP + 4];
    long back = 4;
    while (back < maxBack) {
        back = (back + ZIP_SEARCH_STEP > maxBack) ? maxBack : back + ZIP_SEARCH_STEP;
        long readPos = size - back;
        long readSize = (ZIP_SEARCH_STEP + 4 < size - readPos) ? ZIP_SEARCH_STEP + 4 : size - readPos;
        if (fseek(file, readPos, SEEK_SET) != 0)
            return -1;
        if (fread(buf, 1, (size_t)readSize, file) != (size_t)readSize)
            return -1;
        for (long i = readSize - 4; i >= 0; i--) {
            if (buf[i] == 'P' && buf[i + 1] == 'K' && buf[i + 2] == 5 && buf[i + 3] == 6)
                return readPos + i;
        }
    }
    return -1;
}

zipArchive_t *Zip_OpenArchive(const char *path)
{
    if (!path)
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (!file)
        return nullptr;

    long endPos = Zip_FindEndOfCentralDir(file);
    byte rec[ZIP_END_RECORD_SIZE];
    if (endPos < 0 || Zip_ReadRaw(file, (uint32_t)endPos, rec, sizeof(rec)) != ZIP_OK) {
        fclose(file);
        return nullptr;
    }
    uint32_t diskNumber = Zip_Get16(rec + 4);
    uint32_t dirDisk = Zip_Get16(rec + 6);
    uint32_t entriesHere = Zip_Get16(rec + 8);
    uint32_t entriesTotal = Zip_Get16(rec + 10);
    uint32_t dirSize = Zip_Get32(rec + 12);
    uint32_t dirOffset = Zip_Get32(rec + 16);
    uint32_t commentLength = Zip_Get16(rec + 20);

    if (Zip_Get32(rec) != ZIP_SIG_END || diskNumber != 0 || dirDisk != 0 || entriesHere != entriesTotal
        || (uint64_t)endPos < (uint64_t)dirOffset + dirSize) {
        fclose(file);
        return nullptr;
    }

    zipArchive_t *zip = (zipArchive_t *)Z_TagMalloc(sizeof(zipArchive_t), ZTAG_GENERAL);
    if (!zip) {
        fclose(file);
        return nullptr;
    }
    memset(zip, 0, offsetof(zipArchive_t, window));
    zip->file = file;
    zip->entryCount = entriesTotal;
    zip->commentLength = commentLength;
    zip->endRecordPos = (uint32_t)endPos;
    zip->dirSize = dirSize;
    zip->dirOffset = dirOffset;
    zip->bytesBefore = (uint32_t)endPos - (dirOffset + dirSize);
    Zip_FirstEntry(zip);
    return zip;
}

zipArchive_t *Zip_ReopenArchive(const char *path, const zipArchive_t *from)
{
    if (!path || !from)
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (!file)
        return nullptr;
    zipArchive_t *zip = (zipArchive_t *)Z_TagMalloc(sizeof(zipArchive_t), ZTAG_GENERAL);
    if (!zip) {
        fclose(file);
        return nullptr;
    }
    memcpy(zip, from, offsetof(zipArchive_t, window));
    zip->file = file;
    zip->read = nullptr;
    zip->windowStart = 0;
    zip->windowLength = 0;
    return zip;
}

int Zip_CloseArchive(zipArchive_t *zip)
{
    if (!zip)
        return ZIP_ERR_PARAM;
    Zip_CloseEntry(zip);
    fclose(zip->file);
    Z_Free(zip);
    return ZIP_OK;
}

int Zip_GetArchiveInfo(zipArchive_t *zip, int *entryCount, int *commentLength)
{
    if (!zip)
        return ZIP_ERR_PARAM;
    if (entryCount)
        *entryCount = (int)zip->entryCount;
    if (commentLength)
        *commentLength = (int)zip->commentLength;
    return ZIP_OK;
}

// One of the variable fields after a central record: as much of its
// `length` bytes at `at` as `size` holds (none when out is null), text
// terminated when there is room.  ZIP_OK or ZIP_ERR_IO.
static int Zip_ReadHeaderField(zipArchive_t *zip, uint32_t at, uint32_t length, void *out, int size, int isText)
{
    if (!out || size <= 0)
        return ZIP_OK;
    uint32_t n = length < (uint32_t)size ? length : (uint32_t)size;
    if (Zip_ReadAt(zip, at, out, n) != ZIP_OK)
        return ZIP_ERR_IO;
    if (isText && n < (uint32_t)size)
        ((char *)out)[n] = 0;
    return ZIP_OK;
}

// Reads the central record at the current position into zip->info, and the
// name, extra and comment when asked for.
static int Zip_ReadCurrentHeader(zipArchive_t *zip, zipEntryInfo_t *info, char *name, int nameSize,
                                 void *extra, int extraSize, char *comment, int commentSize)
{
    byte h[ZIP_CENTRAL_HEADER_SIZE];
    uint32_t at = zip->entryDirPos + zip->dirOffset + zip->bytesBefore;
    if (Zip_ReadAt(zip, at, h, sizeof(h)) != ZIP_OK)
        return ZIP_ERR_IO;
    if (Zip_Get32(h) != ZIP_SIG_CENTRAL)
        return ZIP_ERR_BAD_ZIP;
    zipEntryInfo_t in;
    in.versionMadeBy = Zip_Get16(h + 4);
    in.versionNeeded = Zip_Get16(h + 6);
    in.flags = Zip_Get16(h + 8);
    in.method = Zip_Get16(h + 10);
    in.dosDateTime = Zip_Get32(h + 12);
    in.crc = Zip_Get32(h + 16);
    in.compressedSize = Zip_Get32(h + 20);
    in.uncompressedSize = Zip_Get32(h + 24);
    in.nameLength = Zip_Get16(h + 28);
    in.extraLength = Zip_Get16(h + 30);
    in.commentLength = Zip_Get16(h + 32);
    in.diskNumberStart = Zip_Get16(h + 34);
    in.internalAttributes = Zip_Get16(h + 36);
    in.externalAttributes = Zip_Get32(h + 38);
    in.localHeaderOffset = Zip_Get32(h + 42);
    zip->info = in;
    if (info)
        *info = in;

    at += ZIP_CENTRAL_HEADER_SIZE;
    if (Zip_ReadHeaderField(zip, at, in.nameLength, name, nameSize, 1) != ZIP_OK)
        return ZIP_ERR_IO;
    at += in.nameLength;
    if (Zip_ReadHeaderField(zip, at, in.extraLength, extra, extraSize, 0) != ZIP_OK)
        return ZIP_ERR_IO;
    at += in.extraLength;
    return Zip_ReadHeaderField(zip, at, in.commentLength, comment, commentSize, 1);
}

int Zip_FirstEntry(zipArchive_t *zip)
{
    if (!zip)
        return ZIP_ERR_PARAM;
    zip->entryIndex = 0;
    zip->entryDirPos = 0;
    zip->entryValid = 0;
    if (zip->entryCount == 0)
        return ZIP_END_OF_LIST;
    int err = Zip_ReadCurrentHeader(zip, nullptr, nullptr, 0, nullptr, 0, nullptr, 0);
    zip->entryValid = (err == ZIP_OK);
    return err;
}

int Zip_NextEntry(zipArchive_t *zip)
{
    if (!zip)
        return ZIP_ERR_PARAM;
    if (!zip->entryValid)
        return ZIP_END_OF_LIST;
    if (zip->entryIndex + 1 >= zip->entryCount)
        return ZIP_END_OF_LIST;
    zip->entryDirPos += ZIP_CENTRAL_HEADER_SIZE + zip->info.nameLength + zip->info.extraLength
                        + zip->info.commentLength;
    zip->entryIndex++;
    int err = Zip_ReadCurrentHeader(zip, nullptr, nullptr, 0, nullptr, 0, nullptr, 0);
    zip->entryValid = (err == ZIP_OK);
    return err;
}

int Zip_GetEntryInfo(zipArchive_t *zip, zipEntryInfo_t *info, char *name, int nameSize,
                     void *extra, int extraSize, char *comment, int commentSize)
{
    if (!zip)
        return ZIP_ERR_PARAM;
    if (!zip->entryValid)
        return ZIP_END_OF_LIST;
    if (!name && !extra && !comment) {
        if (info)
            *info = zip->info;
        return ZIP_OK;
    }
    return Zip_ReadCurrentHeader(zip, info, name, nameSize, extra, extraSize, comment, commentSize);
}

int Zip_GetEntryPos(zipArchive_t *zip, zipEntryPos_t *pos)
{
    if (!zip || !pos)
        return ZIP_ERR_PARAM;
    if (!zip->entryValid)
        return ZIP_END_OF_LIST;
    pos->dirPos = zip->entryDirPos;
    pos->index = zip->entryIndex;
    return ZIP_OK;
}

int Zip_SetEntryPos(zipArchive_t *zip, const zipEntryPos_t *pos)
{
    if (!zip || !pos)
        return ZIP_ERR_PARAM;
    if (pos->index >= zip->entryCount) {
        zip->entryValid = 0;
        return ZIP_END_OF_LIST;
    }
    zip->entryDirPos = pos->dirPos;
    zip->entryIndex = pos->index;
    int err = Zip_ReadCurrentHeader(zip, nullptr, nullptr, 0, nullptr, 0, nullptr, 0);
    zip->entryValid = (err == ZIP_OK);
    return err;
}

int Zip_OpenEntry(zipArchive_t *zip)
{
    if (!zip || !zip->entryValid)
        return ZIP_ERR_PARAM;
    if (zip->read)
        Zip_CloseEntry(zip);

    const zipEntryInfo_t &c = zip->info;
    byte h[ZIP_LOCAL_HEADER_SIZE];
    if (Zip_ReadRaw(zip->file, c.localHeaderOffset + zip->bytesBefore, h, sizeof(h)) != ZIP_OK)
        return ZIP_ERR_BAD_ZIP;
    uint32_t method = Zip_Get16(h + 8);
    if (Zip_Get32(h) != ZIP_SIG_LOCAL || method != c.method || (method != 0 && method != Z_DEFLATED))
        return ZIP_ERR_BAD_ZIP;
    if (!(Zip_Get16(h + 6) & 8)) {
        // Without a data descriptor the local sizes must agree.
        if (Zip_Get32(h + 14) != c.crc || Zip_Get32(h + 18) != c.compressedSize
            || Zip_Get32(h + 22) != c.uncompressedSize)
            return ZIP_ERR_BAD_ZIP;
    }
    uint32_t localNameLength = Zip_Get16(h + 26);
    uint32_t localExtraLength = Zip_Get16(h + 28);
    if (localNameLength != c.nameLength)
        return ZIP_ERR_BAD_ZIP;

    zipEntryRead_t *r = (zipEntryRead_t *)Z_TagMalloc(sizeof(zipEntryRead_t), ZTAG_GENERAL);
    if (!r)
        return ZIP_ERR_MEMORY;
    memset(r, 0, sizeof(*r));
    r->buffer = (byte *)Z_TagMalloc(ZIP_READ_BUFFER, ZTAG_GENERAL);
    if (!r->buffer) {
        Z_Free(r);
        return ZIP_ERR_MEMORY;
    }
    if (method == Z_DEFLATED) {
        r->stream.zalloc = Zip_InflateAlloc;
        r->stream.zfree = Zip_InflateFree;
        r->stream.opaque = nullptr;
        // Raw deflate data: no zlib header.
        if (inflateInit2(&r->stream, -MAX_WBITS) == Z_OK)
            r->streamStarted = 1;
    }
    r->crc = c.crc;
    r->compressedLeft = c.compressedSize;
    r->uncompressedLeft = c.uncompressedSize;
    r->file = zip->file;
    r->method = method;
    r->bytesBefore = zip->bytesBefore;
    r->nextCompressedPos = c.localHeaderOffset + ZIP_LOCAL_HEADER_SIZE + localNameLength + localExtraLength;
    if (method == 0 && r->compressedLeft < r->uncompressedLeft)
        r->uncompressedLeft = r->compressedLeft;   // stored data cannot deliver more than it holds
    zip->read = r;
    if (method == Z_DEFLATED && !r->streamStarted) {
        Zip_CloseEntry(zip);
        return ZIP_ERR_MEMORY;
    }
    return ZIP_OK;
}

int Zip_ReadEntryData(zipArchive_t *zip, void *buffer, int length)
{
    if (!zip || !zip->read)
        return ZIP_ERR_PARAM;
    zipEntryRead_t *r = zip->read;
    if (!r->buffer)
        return ZIP_END_OF_LIST;
    if (length <= 0 || !buffer)
        return 0;
    uint32_t want = (uint32_t)length;
    if (want > r->uncompressedLeft)
        want = r->uncompressedLeft;
    if (want == 0 || r->finished)
        return 0;

    byte *out = (byte *)buffer;
    uint32_t delivered = 0;
    while (delivered < want) {
        if (r->stream.avail_in == 0 && r->compressedLeft > 0) {
            uint32_t n = r->compressedLeft < ZIP_READ_BUFFER ? r->compressedLeft : ZIP_READ_BUFFER;
            if (Zip_ReadRaw(r->file, r->nextCompressedPos + r->bytesBefore, r->buffer, n) != ZIP_OK)
                return ZIP_ERR_IO;
            r->nextCompressedPos += n;
            r->compressedLeft -= n;
            r->stream.next_in = r->buffer;
            r->stream.avail_in = n;
        }
        if (r->method == 0) {
            if (r->stream.avail_in == 0) {
                r->finished = 1;   // the stored data ran out
                break;
            }
            uint32_t n = want - delivered;
            if (n > r->stream.avail_in)
                n = r->stream.avail_in;
            memcpy(out + delivered, r->stream.next_in, n);
            r->stream.next_in += n;
            r->stream.avail_in -= n;
            delivered += n;
            r->uncompressedLeft -= n;
            r->delivered += n;
            continue;
        }
        r->stream.next_out = out + delivered;
        r->stream.avail_out = want - delivered;
        uLong before = r->stream.total_out;
        int err = inflate(&r->stream, Z_SYNC_FLUSH);
        uint32_t produced = (uint32_t)(r->stream.total_out - before);
        delivered += produced;
        r->uncompressedLeft -= produced;
        r->delivered += produced;
        if (err == Z_STREAM_END) {
            r->finished = 1;
            return (int)delivered;
        }
        if (err == Z_BUF_ERROR || (err == Z_OK && produced == 0)) {
            // No progress: only legitimate while more input can come.
            if (r->stream.avail_in == 0 && r->compressedLeft == 0) {
                r->finished = 1;   // the compressed data ran out mid-stream
                break;
            }
            if (err == Z_BUF_ERROR && r->stream.avail_in != 0)
                return Z_DATA_ERROR;
            continue;
        }
        if (err != Z_OK)
            return err;
    }
    return (int)delivered;
}

int Zip_CloseEntry(zipArchive_t *zip)
{
    if (!zip || !zip->read)
        return ZIP_ERR_PARAM;
    zipEntryRead_t *r = zip->read;
    if (r->streamStarted)
        inflateEnd(&r->stream);
    Z_Free(r->buffer);
    Z_Free(r);
    zip->read = nullptr;
    return ZIP_OK;
}

int Zip_EntryTell(zipArchive_t *zip)
{
    if (!zip || !zip->read)
        return ZIP_ERR_PARAM;
    return (int)zip->read->delivered;
}

int Zip_EntryIsOpen(const zipArchive_t *zip)
{
    return zip && zip->read;
}
