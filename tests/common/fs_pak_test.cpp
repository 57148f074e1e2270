// pk3 archives: the name index, hash sizes, the two checksums, usage bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/common.h"
#include "common/checksum.h"
#include "common/fs_local.h"
#include "support/fs_tree.h"

class FsPak : public FsTreeTest {
protected:
    pakArchive_t *Open(const char *fixture)
    {
        return FS_OpenPak(Pk3Fixture(fixture).c_str(), fixture);
    }
};

// The checksums by their definition: the CRCs of the non-empty entries in
// directory order, as little-endian words, the pure one behind the feed.
static void ExpectedChecksums(const char *fixture, int feed, int *checksum, int *pure)
{
    zipArchive_t *zip = Zip_OpenArchive(Pk3Fixture(fixture).c_str());
    std::vector<byte> words(4, 0);
    for (int i = 0; i < 4; i++)
        words[i] = (byte)((uint32_t)feed >> (8 * i));
    for (int err = Zip_FirstEntry(zip); err == ZIP_OK; err = Zip_NextEntry(zip)) {
        zipEntryInfo_t info;
        Zip_GetEntryInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        if (!info.uncompressedSize)
            continue;
        for (int i = 0; i < 4; i++)
            words.push_back((byte)(info.crc >> (8 * i)));
    }
    Zip_CloseArchive(zip);
    *checksum = Com_ChecksumBuffer(words.data() + 4, (int)words.size() - 4);
    *pure = Com_ChecksumBuffer(words.data(), (int)words.size());
}

TEST_F(FsPak, HashSizeIsThePowerOfTwoAboveTheCount)
{
    struct { const char *fixture; int entries, hashSize; } cases[] = {
        {"empty.pk3", 0, 1}, {"five.pk3", 5, 8}, {"e1500.pk3", 1500, 2048}, {"many.pk3", 5000, 2048},
        {"basic.pk3", 15, 16},
    };
    for (auto &c : cases) {
        pakArchive_t *pak = Open(c.fixture);
        ASSERT_TRUE(pak) << c.fixture;
        EXPECT_EQ(pak->entryCount, c.entries) << c.fixture;
        EXPECT_EQ(pak->hashSize, c.hashSize) << c.fixture;
        FS_ClosePak(pak);
    }
    EXPECT_EQ(Open("not_a_zip.pk3"), nullptr);
}

TEST_F(FsPak, NamesAreIndexedLowerCasedAndFoundByAnyCase)
{
    pakArchive_t *pak = Open("basic.pk3");
    ASSERT_TRUE(pak);
    EXPECT_STREQ(pak->baseName, "basic");
    pakEntry_t *e = FS_FindPakEntry(pak, "SOUNDS\\loud.wav");
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->name, "sounds/loud.wav");
    // A model and its skin share the part before the first dot, so a bucket,
    // and are still told apart.
    EXPECT_EQ(FS_NameHash("models/thing.md3", pak->hashSize), FS_NameHash("models/thing.skin", pak->hashSize));
    pakEntry_t *md3 = FS_FindPakEntry(pak, "models/thing.md3");
    pakEntry_t *skin = FS_FindPakEntry(pak, "models/thing.skin");
    ASSERT_TRUE(md3 && skin);
    EXPECT_NE(md3, skin);
    EXPECT_STREQ(skin->name, "models/thing.skin");
    EXPECT_EQ(FS_FindPakEntry(pak, "models/thing.tga"), nullptr);
    FS_ClosePak(pak);
}

TEST_F(FsPak, NameHashIgnoresCaseSeparatorsAndWhatFollowsTheDot)
{
    EXPECT_EQ(FS_NameHash("Maps\\X.bsp", 2048), FS_NameHash("maps/x.BSP", 2048));
    EXPECT_EQ(FS_NameHash("a.b.c", 64), FS_NameHash("a", 64));
    EXPECT_EQ(FS_NameHash("", 16), 0);
    for (const char *s : {"maps/x.bsp", "a", "zzzzzzzzzzzzzzzzzzzzzzzz/yyyyy"})
        EXPECT_LT(FS_NameHash(s, 32), 32);
    // The fold of the sum, with the shifts keeping the sign.
    int h = 0;
    const char *s = "abc";
    for (int i = 0; s[i]; i++)
        h += s[i] * (i + 119);
    h = h ^ (h >> 10) ^ (h >> 20);
    EXPECT_EQ(FS_NameHash("abc", 1 << 20), h & ((1 << 20) - 1));
}

TEST_F(FsPak, BaseNameLosesOnlyAFinalPk3)
{
    struct { const char *given, *expect; } cases[] = {
        {"pak0.pk3", "pak0"}, {"Mixed.PK3", "Mixed"}, {".pk3", ".pk3"}, {"x.zip", "x.zip"},
    };
    for (auto &c : cases) {
        pakArchive_t *pak = FS_OpenPak(Pk3Fixture("five.pk3").c_str(), c.given);
        ASSERT_TRUE(pak);
        EXPECT_STREQ(pak->baseName, c.expect) << c.given;
        FS_ClosePak(pak);
    }
}

TEST_F(FsPak, ChecksumsFollowTheEntryCrcs)
{
    pakArchive_t *a = Open("same_a.pk3");
    pakArchive_t *b = Open("same_b.pk3");        // same files stored instead of deflated
    pakArchive_t *changed = Open("crc_changed.pk3");
    pakArchive_t *dir = Open("with_dir.pk3");    // plus a directory entry
    ASSERT_TRUE(a && b && changed && dir);
    EXPECT_EQ(a->checksum, b->checksum);
    EXPECT_EQ(a->pureChecksum, b->pureChecksum);
    EXPECT_NE(a->checksum, changed->checksum);
    EXPECT_NE(a->pureChecksum, changed->pureChecksum);
    EXPECT_EQ(a->checksum, dir->checksum);
    EXPECT_EQ(a->pureChecksum, dir->pureChecksum);
    int checksum, pure;
    ExpectedChecksums("same_a.pk3", 0, &checksum, &pure);
    EXPECT_EQ(a->checksum, checksum);
    EXPECT_EQ(a->pureChecksum, pure);
    for (pakArchive_t *p : {a, b, changed, dir})
        FS_ClosePak(p);
}

TEST_F(FsPak, PureChecksumDependsOnTheFeed)
{
    checksumFeed = 0x1234567;
    pakArchive_t *one = Open("basic.pk3");
    checksumFeed = -99;
    pakArchive_t *two = Open("basic.pk3");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->checksum, two->checksum);
    EXPECT_NE(one->pureChecksum, two->pureChecksum);
    int checksum, pure;
    ExpectedChecksums("basic.pk3", -99, &checksum, &pure);
    EXPECT_EQ(two->pureChecksum, pure);
    FS_ClosePak(one);
    FS_ClosePak(two);
    checksumFeed = 0;
}

TEST_F(FsPak, OverlongEntryNamesAreSkippedNotOverrun)
{
    pakArchive_t *pak = Open("longname.pk3");
    ASSERT_TRUE(pak);
    EXPECT_EQ(pak->entryCount, 2);
    EXPECT_TRUE(FS_FindPakEntry(pak, "ok.txt"));
    int checksum, pure;
    ExpectedChecksums("longname.pk3", checksumFeed, &checksum, &pure);
    EXPECT_EQ(pak->checksum, checksum);
    FS_ClosePak(pak);
}

TEST_F(FsPak, MountCountsEntriesAndSkipsBrokenPaks)
{
    Test_InstallPak("five.pk3", base + "/basej3/pak0.pk3");
    Test_InstallPak("not_a_zip.pk3", base + "/basej3/pak1.pk3");
    Test_InstallPak("many.pk3", base + "/basej3/pak2.pk3");
    Test_StartPrintCapture();
    Start();
    std::string out = Test_StopPrintCapture();
    EXPECT_NE(out.find("5005 files in pk3 files\n"), std::string::npos) << out;
    EXPECT_NE(out.find("pak2.pk3 (5000 files)\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("pak1.pk3"), std::string::npos) << out;
    EXPECT_EQ(ReadWhole("dir07/file4957.txt"), Pk3Text(4957, 16));
}

TEST_F(FsPak, OpeningFilesMarksUsage)
{
    Test_InstallPak("basic.pk3", base + "/basej3/pak0.pk3");
    Start();
    pakArchive_t *pak = nullptr;
    for (searchNode_t *n = fs.searchPaths; n; n = n->next)
        if (n->pak)
            pak = n->pak;
    ASSERT_TRUE(pak);
    struct { const char *path; int bits; } cases[] = {
        {"scripts/base.shader", 0}, {"readme.txt", 0}, {"levelshots/x.tga", 0},
        {"maps/x.bsp", PAKUSE_GENERAL}, {"vm/cgame.jvm", PAKUSE_GENERAL | PAKUSE_MARKER_B},
        {"vm/ui.jvm", PAKUSE_GENERAL | PAKUSE_MARKER_C}, {"vm/jbgame.jvm", PAKUSE_GENERAL | PAKUSE_MARKER_A},
    };
    for (auto &c : cases) {
        FS_ResetPakUsage(0);
        int h;
        ASSERT_GT(FS_FOpenFileRead(c.path, &h, 0), 0) << c.path;
        FS_CloseHandle(h);
        EXPECT_EQ(pak->usage, c.bits) << c.path;
    }
    // Resetting some bits keeps the others.
    FS_ResetPakUsage(PAKUSE_GENERAL);
    EXPECT_EQ(pak->usage, PAKUSE_MARKER_A);
}
