// File-system benchmark, engine against a reference in the same run:
// mounting a 5000-entry pk3 (engine index against a plain in-memory walk of
// the same central directory into a hash map), name lookups, deflated and
// stored entry reads through the file system against zlib inflating the
// same bytes from memory, and MD4 block checksum throughput against MD5.
#include <chrono>
#include <stdio.h>
#include <string>
#include <unordered_map>
#include <vector>
#include <zlib.h>

#include "common/checksum.h"
#include "common/fs_local.h"
#include "support/pk3_fixtures.h"
#include "support/test_support.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string ReadAll(const std::string &path)
{
    return Test_ReadFile(path);
}

uint32_t Get16(const unsigned char *p) { return p[0] | (p[1] << 8); }
uint32_t Get32(const unsigned char *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

// The reference mount: the whole file in memory, the central directory
// walked once into a hash map of lower-cased names.
size_t ReferenceMount(const std::string &path)
{
    std::string file = ReadAll(path);
    const unsigned char *b = (const unsigned char *)file.data();
    size_t end = file.size() - 22;
    while (end > 0 && Get32(b + end) != 0x06054b50u)
        end--;
    uint32_t count = Get16(b + end + 10), offset = Get32(b + end + 16);
    std::unordered_map<std::string, uint32_t> index;
    index.reserve(count);
    const unsigned char *p = b + offset;
    std::vector<uint32_t> crcs;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t n = Get16(p + 28), e = Get16(p + 30), c = Get16(p + 32);
        std::string name((const char *)p + 46, n);
        for (char &ch : name)
            ch = (char)tolower((unsigned char)ch);
        index[name] = (uint32_t)(p - b);
        if (Get32(p + 24))
            crcs.push_back(Get32(p + 16));
        p += 46 + n + e + c;
    }
    Com_ChecksumBuffer(crcs.data(), (int)crcs.size() * 4);
    return index.size();
}

volatile int sink;

} // namespace

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    TestEngine_InitHunk(128);
    std::string many = Pk3Fixture("many.pk3"), big = Pk3Fixture("big.pk3");
    if (!Test_FileExists(many) || !Test_FileExists(big)) {
        printf("missing pk3 fixtures under %s/pk3fixtures\n", JEXAL_BINARY_DIR);
        return 1;
    }

    // --- Mounting ---------------------------------------------------------
    const int mounts = 20;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < mounts; i++) {
        pakArchive_t *pak = FS_OpenPak(many.c_str(), "many.pk3");
        sink = pak->entryCount;
        FS_ClosePak(pak);
    }
    double engineMount = Seconds(t0) / mounts;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < mounts; i++)
        sink = (int)ReferenceMount(many);
    double refMount = Seconds(t0) / mounts;
    printf("mount 5000-entry pk3: engine %.2f ms, reference %.2f ms, ratio %.2f\n", engineMount * 1e3,
           refMount * 1e3, engineMount / refMount);

    // --- Lookups ----------------------------------------------------------
    pakArchive_t *pak = FS_OpenPak(many.c_str(), "many.pk3");
    std::vector<std::string> names;
    std::unordered_map<std::string, int> map;
    for (int i = 0; i < 5000; i++) {
        char name[64];
        snprintf(name, sizeof(name), "dir%02d/file%04d.txt", i % 50, i);
        names.push_back(name);
        map[name] = i;
    }
    const int rounds = 40;
    t0 = std::chrono::steady_clock::now();
    int found = 0;
    for (int r = 0; r < rounds; r++)
        for (const std::string &n : names)
            found += FS_FindPakEntry(pak, n.c_str()) != nullptr;
    double engineLookup = Seconds(t0) / (rounds * names.size());
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++)
        for (const std::string &n : names)
            found += map.count(n) != 0;
    double refLookup = Seconds(t0) / (rounds * names.size());
    sink = found;
    printf("lookups: engine %.0f ns, std::unordered_map %.0f ns, ratio %.2f\n", engineLookup * 1e9,
           refLookup * 1e9, engineLookup / refLookup);
    FS_ClosePak(pak);

    // --- Entry reads ------------------------------------------------------
    std::string root = Test_ScratchDir("bench_fs");
    Test_InstallPak("big.pk3", root + "/basej3/pak0.pk3");
    Test_WriteFile(root + "/basej3/default.cfg", "\n");
    Cvar_SetForced("fs_basepath", root.c_str());
    Cvar_SetForced("fs_homepath", root.c_str());
    FS_Startup("basej3");

    // The compressed bytes of big.txt, for zlib's own inflate from memory.
    zipArchive_t *zip = Zip_OpenArchive(big.c_str());
    zipEntryInfo_t info;
    Zip_FirstEntry(zip);
    Zip_GetEntryInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    Zip_CloseArchive(zip);
    std::string file = ReadAll(big);
    const unsigned char *local = (const unsigned char *)file.data() + info.localHeaderOffset;
    std::string packed(file.data() + info.localHeaderOffset + 30 + Get16(local + 26) + Get16(local + 28),
                       info.compressedSize);
    std::vector<unsigned char> out(info.uncompressedSize);

    const int reads = 8;
    std::vector<char> piece(65536);
    t0 = std::chrono::steady_clock::now();
    size_t total = 0;
    for (int r = 0; r < reads; r++) {
        int h;
        FS_FOpenFileRead("big.txt", &h, 1);
        int n;
        while ((n = FS_Read(piece.data(), (int)piece.size(), h)) > 0)
            total += n;
        FS_CloseHandle(h);
    }
    double engineInflate = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < reads; r++) {
        z_stream s = {};
        inflateInit2(&s, -MAX_WBITS);
        s.next_in = (Bytef *)packed.data();
        s.avail_in = (uInt)packed.size();
        s.next_out = out.data();
        s.avail_out = (uInt)out.size();
        inflate(&s, Z_FINISH);
        inflateEnd(&s);
    }
    double refInflate = Seconds(t0);
    double mb = (double)info.uncompressedSize * reads / (1024.0 * 1024.0);
    printf("deflated entry reads (%u bytes): engine %.0f MB/s, zlib from memory %.0f MB/s, ratio %.2f%s\n",
           info.uncompressedSize, mb / engineInflate, mb / refInflate, engineInflate / refInflate,
           total == (size_t)info.uncompressedSize * reads ? "" : " (SHORT READ)");

    t0 = std::chrono::steady_clock::now();
    total = 0;
    for (int r = 0; r < reads; r++) {
        void *buf;
        total += FS_ReadFile("bigstored.dat", &buf);
        FS_FreeFile(buf);
    }
    double engineStored = Seconds(t0);
    std::string raw = root + "/basej3/pak0.pk3";
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < reads; r++) {
        FILE *f = fopen(raw.c_str(), "rb");
        fseek(f, (long)(file.size() - 1000000 - 200), SEEK_SET);
        sink = (int)fread(out.data(), 1, 1000000, f);
        fclose(f);
    }
    double refStored = Seconds(t0);
    printf("stored entry whole-file reads (1000000 bytes): engine %.2f ms, fread %.2f ms, ratio %.2f\n",
           engineStored * 1e3 / reads, refStored * 1e3 / reads, engineStored / refStored);
    FS_Teardown();

    // --- Digests ----------------------------------------------------------
    std::string data = Pk3Pattern(7, 16 * 1024 * 1024);
    t0 = std::chrono::steady_clock::now();
    sink = Com_ChecksumBuffer(data.data(), (int)data.size());
    double md4 = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    md5Context_t ctx;
    MD5_Start(&ctx);
    MD5_AddBytes(&ctx, data.data(), (unsigned)data.size());
    MD5_Finish(&ctx, nullptr);
    double md5 = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    sink = (int)crc32(0, (const Bytef *)data.data(), (uInt)data.size());
    double crc = Seconds(t0);
    printf("MD4 block checksum: %.0f MB/s; MD5 %.0f MB/s (MD4/MD5 time ratio %.2f); zlib crc32 %.0f MB/s\n",
           16 / md4, 16 / md5, md4 / md5, 16 / crc);
    return 0;
}
