// The zip archive reader under the pk3 file system: walks the central
// directory, remembers entry positions, reads stored and deflated entries.
// Only what the file system needs: single-disk archives, methods stored (0)
// and deflate (8), no encryption, CRCs never checked.
#pragma once

#include "common/j_shared.h"

enum {
    ZIP_OK = 0,
    ZIP_ERR_IO = -1,          // seek or read failure
    ZIP_END_OF_LIST = -100,   // no current entry, or past the last
    ZIP_ERR_PARAM = -102,     // null archive, no open entry
    ZIP_ERR_BAD_ZIP = -103,   // wrong signature, multi-disk, inconsistent sizes or local header
    ZIP_ERR_MEMORY = -104,    // zone allocation failed
};

enum { ZIP_READ_BUFFER = 65536 };

// One central-directory record as read (2-byte fields widened unsigned).
struct zipEntryInfo_t {
    uint32_t versionMadeBy;
    uint32_t versionNeeded;
    uint32_t flags;
    uint32_t method;
    uint32_t dosDateTime;
    uint32_t crc;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint32_t nameLength;
    uint32_t extraLength;
    uint32_t commentLength;
    uint32_t diskNumberStart;
    uint32_t internalAttributes;
    uint32_t externalAttributes;
    uint32_t localHeaderOffset;
};

// Where an entry's central-directory record lies, to come back to it.
struct zipEntryPos_t {
    uint32_t dirPos;   // offset of the record inside the central directory area
    uint32_t index;    // its index in directory order
};

struct zipArchive_t;

zipArchive_t *Zip_OpenArchive(const char *path);
// Opens the file again: the new state starts on the same current entry but
// has its own stream and no open entry, so two handles read independently.
zipArchive_t *Zip_ReopenArchive(const char *path, const zipArchive_t *from);
int Zip_CloseArchive(zipArchive_t *zip);
int Zip_GetArchiveInfo(zipArchive_t *zip, int *entryCount, int *commentLength);

int Zip_FirstEntry(zipArchive_t *zip);
int Zip_NextEntry(zipArchive_t *zip);
// The current entry's record; name (NUL-terminated when it fits), extra and
// comment are copied into the buffers given (each may be null).
int Zip_GetEntryInfo(zipArchive_t *zip, zipEntryInfo_t *info, char *name, int nameSize,
                     void *extra, int extraSize, char *comment, int commentSize);
int Zip_GetEntryPos(zipArchive_t *zip, zipEntryPos_t *pos);
int Zip_SetEntryPos(zipArchive_t *zip, const zipEntryPos_t *pos);

int Zip_OpenEntry(zipArchive_t *zip);
// Up to length bytes of the open entry; the bytes delivered, 0 at its end,
// or a negative ZIP_* code (a zlib error code for corrupt deflate data).
int Zip_ReadEntryData(zipArchive_t *zip, void *buffer, int length);
int Zip_CloseEntry(zipArchive_t *zip);
int Zip_EntryTell(zipArchive_t *zip);      // uncompressed bytes delivered so far
int Zip_EntryIsOpen(const zipArchive_t *zip);
