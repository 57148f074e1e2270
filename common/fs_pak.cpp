// pk3 archives: mounting reads the whole central directory once, indexes
// the entry names in a hash table and computes the two checksums peers use
// to identify a pak's contents.
#include "common/fs_local.h"
#include "common/checksum.h"

enum { FS_MAX_HASH_SIZE = 2048, FS_ENTRY_NAME_MAX = 256 };

int FS_NameHash(const char *name, int hashSize)
{
    int32_t h = 0;
    for (int i = 0; name[i] && name[i] != '.'; i++) {
        int c = (signed char)name[i];
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        if (c == '\\')
            c = '/';
        h += c * (i + 119);
    }
    h = h ^ (h >> 10) ^ (h >> 20);   // arithmetic shifts on a signed value
    return h & (hashSize - 1);
}

static int FS_HashSizeFor(int entries)
{
    int size = 1;
    while (size <= entries && size < FS_MAX_HASH_SIZE)
        size <<= 1;
    return size;
}

static void FS_PutWord(byte *out, uint32_t v)
{
    out[0] = (byte)v;
    out[1] = (byte)(v >> 8);
    out[2] = (byte)(v >> 16);
    out[3] = (byte)(v >> 24);
}

pakArchive_t *FS_OpenPak(const char *osPath, const char *baseName)
{
    zipArchive_t *zip = Zip_OpenArchive(osPath);
    if (!zip)
        return nullptr;
    int count = 0;
    if (Zip_GetArchiveInfo(zip, &count, nullptr) != ZIP_OK) {
        Zip_CloseArchive(zip);
        return nullptr;
    }
    fs.pakFileCount += count;

    // First pass: the size of one block for every record and name.  Names
    // too long for a game path are not indexed (they could never be asked
    // for), but their CRCs still count in the checksums.
    char name[FS_ENTRY_NAME_MAX];
    zipEntryInfo_t info;
    int namesLength = 0, indexed = 0, walked = 0;
    int err = Zip_FirstEntry(zip);
    for (int i = 0; i < count && err == ZIP_OK; i++) {
        if (Zip_GetEntryInfo(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != ZIP_OK)
            break;
        walked++;
        if (info.nameLength < sizeof(name)) {
            namesLength += (int)info.nameLength + 1;
            indexed++;
        }
        err = Zip_NextEntry(zip);
    }

    int hashSize = FS_HashSizeFor(count);
    pakArchive_t *pak = (pakArchive_t *)Z_Malloc(sizeof(pakArchive_t) + hashSize * (int)sizeof(pakEntry_t *));
    pak->hashSize = hashSize;
    pak->hashTable = (pakEntry_t **)(pak + 1);
    for (int i = 0; i < hashSize; i++)
        pak->hashTable[i] = nullptr;
    J_strncpyz(pak->fileName, osPath, sizeof(pak->fileName));
    J_strncpyz(pak->baseName, baseName, sizeof(pak->baseName));
    int bl = (int)strlen(pak->baseName);
    if (bl > 4 && !Str_CompareNoCase(pak->baseName + bl - 4, ".pk3"))
        pak->baseName[bl - 4] = 0;
    pak->archive = zip;
    pak->entryCount = count;

    pak->entries = (pakEntry_t *)Z_Malloc(indexed * (int)sizeof(pakEntry_t) + namesLength + 1);
    char *names = (char *)(pak->entries + indexed);
    // The feed word, then one CRC word per non-empty entry.
    byte *words = (byte *)Z_Malloc((walked + 1) * 4);
    int crcCount = 0, stored = 0, namesUsed = 0;

    err = Zip_FirstEntry(zip);
    for (int i = 0; i < walked && err == ZIP_OK; i++) {
        if (Zip_GetEntryInfo(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != ZIP_OK)
            break;
        if (info.uncompressedSize)
            FS_PutWord(words + 4 * (1 + crcCount++), info.crc);
        if (info.nameLength < sizeof(name) && stored < indexed
            && namesUsed + (int)info.nameLength + 1 <= namesLength) {
            pakEntry_t *e = &pak->entries[stored++];
            e->name = names + namesUsed;
            for (uint32_t k = 0; k <= info.nameLength; k++) {
                char c = name[k];
                if (c >= 'A' && c <= 'Z')
                    c += 'a' - 'A';
                e->name[k] = c;
            }
            namesUsed += (int)info.nameLength + 1;
            Zip_GetEntryPos(zip, &e->pos);
            int hash = FS_NameHash(e->name, hashSize);
            e->next = pak->hashTable[hash];
            pak->hashTable[hash] = e;
        }
        err = Zip_NextEntry(zip);
    }

    pak->indexedCount = stored;
    pak->checksum = Com_ChecksumBuffer(words + 4, 4 * crcCount);
    FS_PutWord(words, (uint32_t)checksumFeed);
    pak->pureChecksum = Com_ChecksumBuffer(words, 4 * (crcCount + 1));
    Z_Free(words);
    Zip_FirstEntry(zip);
    return pak;
}

void FS_ClosePak(pakArchive_t *pak)
{
    if (!pak)
        return;
    Zip_CloseArchive(pak->archive);
    Z_Free(pak->entries);
    Z_Free(pak);
}

pakEntry_t *FS_FindPakEntry(const pakArchive_t *pak, const char *path)
{
    for (pakEntry_t *e = pak->hashTable[FS_NameHash(path, pak->hashSize)]; e; e = e->next)
        if (!FS_PathDiffers(e->name, path))
            return e;
    return nullptr;
}

// The three marker names are kept scrambled (each character lowered by a
// constant of its own) and restored only to compare.
struct fsMarker_t {
    signed char text[12];
    int length;
    int shift;
    int bit;
};
static const fsMarker_t fsMarkers[] = {
    {{103, 95, 100, 94, 106, 98, 43, 103, 115, 106}, 10, 3, PAKUSE_MARKER_A},
    {{94, 98, 92, 104, 96, 41, 101, 113, 104}, 9, 5, PAKUSE_MARKER_B},
    {{110, 98, 39, 99, 111, 102}, 6, 7, PAKUSE_MARKER_C},
};

static const char *const fsNonGeneralExtensions[] = {
    ".shader", ".txt", ".cfg", ".config", ".bot", ".brevel", ".menu",
};

void FS_MarkPakUsage(pakArchive_t *pak, const char *path)
{
    int pl = (int)strlen(path);
    int general = 1;
    for (const char *ext : fsNonGeneralExtensions) {
        int el = (int)strlen(ext);
        if (pl >= el && !Str_CompareNoCase(path + pl - el, ext)) {
            general = 0;
            break;
        }
    }
    if (general && !strstr(path, "levelshots"))
        pak->usage |= PAKUSE_GENERAL;
    for (const fsMarker_t &m : fsMarkers) {
        if (pak->usage & m.bit)
            continue;
        char text[16];
        for (int i = 0; i < m.length; i++)
            text[i] = (char)(m.text[i] + m.shift);
        text[m.length] = 0;
        if (strstr(path, text))
            pak->usage |= m.bit;
    }
}

int FS_PakOnPureList(const pakArchive_t *pak)
{
    if (!fs.purePakCount)
        return 1;
    for (int i = 0; i < fs.purePakCount; i++)
        if (fs.purePakChecksums[i] == pak->checksum)
            return 1;
    return 0;
}
