// The zip reader on pk3gen's fixtures: finding the end record, prefixed
// archives, local-header checks, stored and deflated reads, and broken data
// reported as failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/common.h"
#include "common/unzip.h"
#include "support/pk3_fixtures.h"
#include "support/test_support.h"

class Unzip : public ::testing::Test {
protected:
    void SetUp() override { TestEngine_Init(); }
};

// Walks to the entry of that name; false when absent.
static bool FindEntry(zipArchive_t *zip, const char *wanted, zipEntryInfo_t *info = nullptr)
{
    char name[256];
    zipEntryInfo_t in;
    for (int err = Zip_FirstEntry(zip); err == ZIP_OK; err = Zip_NextEntry(zip)) {
        if (Zip_GetEntryInfo(zip, &in, name, sizeof(name), nullptr, 0, nullptr, 0) != ZIP_OK)
            return false;
        if (!strcmp(name, wanted)) {
            if (info)
                *info = in;
            return true;
        }
    }
    return false;
}

// Finds the entry and opens it; the failure says which step went wrong.
static ::testing::AssertionResult OpenNamed(zipArchive_t *zip, const char *name, zipEntryInfo_t *info = nullptr)
{
    if (!FindEntry(zip, name, info))
        return ::testing::AssertionFailure() << name << " not found";
    int err = Zip_OpenEntry(zip);
    if (err != ZIP_OK)
        return ::testing::AssertionFailure() << name << " did not open: " << err;
    return ::testing::AssertionSuccess();
}

// Reads the whole open entry in pieces; returns the bytes, or a negative
// code in *error.
static std::string ReadAll(zipArchive_t *zip, int piece, int *error = nullptr)
{
    std::string out;
    std::vector<char> buf(piece);
    if (error)
        *error = 0;
    for (;;) {
        int n = Zip_ReadEntryData(zip, buf.data(), piece);
        if (n < 0) {
            if (error)
                *error = n;
            break;
        }
        if (n == 0)
            break;
        out.append(buf.data(), n);
    }
    return out;
}

TEST_F(Unzip, WalksTheDirectoryInOrder)
{
    zipArchive_t *zip = Zip_OpenArchive(Pk3Fixture("basic.pk3").c_str());
    ASSERT_TRUE(zip);
    int count = -1, commentLength = -1;
    EXPECT_EQ(Zip_GetArchiveInfo(zip, &count, &commentLength), ZIP_OK);
    EXPECT_EQ(count, 15);
    EXPECT_EQ(commentLength, 0);
    std::vector<std::string> names;
    char name[256];
    for (int err = Zip_FirstEntry(zip); err == ZIP_OK; err = Zip_NextEntry(zip)) {
        ASSERT_EQ(Zip_GetEntryInfo(zip, nullptr, name, sizeof(name), nullptr, 0, nullptr, 0), ZIP_OK);
        names.push_back(name);
    }
    ASSERT_EQ(names.size(), 15u);
    EXPECT_EQ(names[0], "readme.txt");
    EXPECT_EQ(names[4], "maps/");
    EXPECT_EQ(names[14], "empty.txt");
    EXPECT_EQ(Zip_NextEntry(zip), ZIP_END_OF_LIST);
    EXPECT_EQ(Zip_CloseArchive(zip), ZIP_OK);
}

TEST_F(Unzip, ReadsStoredAndDeflatedEntries)
{
    zipArchive_t *zip = Zip_OpenArchive(Pk3Fixture("basic.pk3").c_str());
    ASSERT_TRUE(zip);
    struct { const char *name; std::string content; } cases[] = {
        {"readme.txt", Pk3Text(1, 300)},
        {"maps/x.bsp", Pk3Text(2, 5000)},
        {"maps/sub/y.bsp", Pk3Pattern(3, 777)},
        {"models/thing.md3", Pk3Text(5, 2000)},
        {"empty.txt", ""},
    };
    for (auto &c : cases) {
        zipEntryInfo_t info;
        ASSERT_TRUE(FindEntry(zip, c.name, &info)) << c.name;
        EXPECT_EQ(info.uncompressedSize, c.content.size());
        ASSERT_EQ(Zip_OpenEntry(zip), ZIP_OK) << c.name;
        // Odd piece sizes cross every buffer boundary.
        for (int piece : {1, 7, 4096}) {
            zipEntryPos_t pos;
            ASSERT_EQ(Zip_GetEntryPos(zip, &pos), ZIP_OK);
            ASSERT_EQ(Zip_SetEntryPos(zip, &pos), ZIP_OK);
            ASSERT_EQ(Zip_OpenEntry(zip), ZIP_OK);
            EXPECT_EQ(ReadAll(zip, piece), c.content) << c.name << " piece " << piece;
            EXPECT_EQ(Zip_EntryTell(zip), (int)c.content.size());
        }
        EXPECT_EQ(Zip_CloseEntry(zip), ZIP_OK);
    }
    Zip_CloseArchive(zip);
}

TEST_F(Unzip, ShortEntryReadsWhatIsLeftThenNothing)
{
    zipArchive_t *zip = Zip_OpenArchive(Pk3Fixture("basic.pk3").c_str());
    ASSERT_TRUE(OpenNamed(zip, "four.txt"));
    char buf[16];
    EXPECT_EQ(Zip_ReadEntryData(zip, buf, 10), 4);
    EXPECT_EQ(std::string(buf, 4), Pk3Text(13, 4));
    EXPECT_EQ(Zip_ReadEntryData(zip, buf, 10), 0);
    EXPECT_EQ(Zip_ReadEntryData(zip, buf, 0), 0);
    Zip_CloseArchive(zip);
}

TEST_F(Unzip, ParameterErrors)
{
    char buf[4];
    EXPECT_EQ(Zip_ReadEntryData(nullptr, buf, 4), ZIP_ERR_PARAM);
    EXPECT_EQ(Zip_OpenEntry(nullptr), ZIP_ERR_PARAM);
    EXPECT_EQ(Zip_CloseEntry(nullptr), ZIP_ERR_PARAM);
    EXPECT_EQ(Zip_CloseArchive(nullptr), ZIP_ERR_PARAM);
    zipArchive_t *zip = Zip_OpenArchive(Pk3Fixture("basic.pk3").c_str());
    EXPECT_EQ(Zip_ReadEntryData(zip, buf, 4), ZIP_ERR_PARAM);   // no open entry
    EXPECT_EQ(Zip_EntryTell(zip), ZIP_ERR_PARAM);
    Zip_CloseArchive(zip);
    EXPECT_EQ(Zip_OpenArchive(Pk3Fixture("no_such.pk3").c_str()), nullptr);
    EXPECT_EQ(Zip_OpenArchive(Pk3Fixture("not_a_zip.pk3").c_str()), nullptr);
}

TEST_F(Unzip, PrefixedArchiveShiftsEveryOffset)
{
    zipArchive_t *zip = Zip_OpenArchive(Pk3Fixture("prefixed.pk3").c_str());
    ASSERT_TRUE(zip);
    ASSERT_TRUE(OpenNamed(zip, "a.txt"));
    EXPECT_EQ(ReadAll(zip, 300), Pk3Text(20, 1000));
    ASSERT_TRUE(OpenNamed(zip, "b.dat"));
    EXPECT_EQ(ReadAll(zip, 300), Pk3Pattern(21, 500));
    Zip_CloseArchive(zip);
}

TEST_F(Unzip, EndRecordSearchReachesBack64K)
{
    zipArchive_t *zip = Zip_OpenArchive(Pk3Fixture("comment65000.pk3").c_str());
    ASSERT_TRUE(zip);
    int count = 0, commentLength = 0;
    Zip_GetArchiveInfo(zip, &count, &commentLength);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(commentLength, 65000);
    ASSERT_TRUE(OpenNamed(zip, "c.txt"));
    EXPECT_EQ(ReadAll(zip, 64), Pk3Text(22, 100));
    Zip_CloseArchive(zip);
    // More than 65535 bytes after the end record: not found.
    EXPECT_EQ(Zip_OpenArchive(Pk3Fixture("far_end.pk3").c_str()), nullptr);
}

TEST_F(Unzip, LocalHeaderMustAgreeUnlessSizesFollowTheData)
{
    zipArchive_t *zip = Zip_OpenArchive(Pk3Fixture("sizes_mismatch.pk3").c_str());
    ASSERT_TRUE(zip);
    ASSERT_TRUE(FindEntry(zip, "m.txt"));
    EXPECT_EQ(Zip_OpenEntry(zip), ZIP_ERR_BAD_ZIP);
    Zip_CloseArchive(zip);

    zip = Zip_OpenArchive(Pk3Fixture("descriptor.pk3").c_str());
    ASSERT_TRUE(zip);
    for (auto name : {"d.txt", "e.txt"}) {
        ASSERT_TRUE(OpenNamed(zip, name));
        EXPECT_EQ(ReadAll(zip, 1000), Pk3Text(!strcmp(name, "d.txt") ? 24 : 25, 3000));
    }
    Zip_CloseArchive(zip);
}

TEST_F(Unzip, OnlyStoredAndDeflateOpen)
{
    zipArchive_t *zip = Zip_OpenArchive(Pk3Fixture("method12.pk3").c_str());
    ASSERT_TRUE(zip);
    ASSERT_TRUE(FindEntry(zip, "b.bz2"));
    EXPECT_EQ(Zip_OpenEntry(zip), ZIP_ERR_BAD_ZIP);
    Zip_CloseArchive(zip);
}

TEST_F(Unzip, CrcIsNeverChecked)
{
    zipArchive_t *zip = Zip_OpenArchive(Pk3Fixture("badcrc.pk3").c_str());
    ASSERT_TRUE(zip);
    zipEntryInfo_t info;
    ASSERT_TRUE(FindEntry(zip, "x.txt", &info));
    EXPECT_EQ(info.crc, 0x12345678u);
    ASSERT_EQ(Zip_OpenEntry(zip), ZIP_OK);
    EXPECT_EQ(ReadAll(zip, 50), Pk3Text(27, 200));
    EXPECT_EQ(Zip_CloseEntry(zip), ZIP_OK);
    ASSERT_TRUE(OpenNamed(zip, "y.txt"));
    EXPECT_EQ(ReadAll(zip, 50), Pk3Text(28, 2000));
    Zip_CloseArchive(zip);
}

TEST_F(Unzip, CorruptDeflateDataIsAnError)
{
    zipArchive_t *zip = Zip_OpenArchive(Pk3Fixture("corrupt_deflate.pk3").c_str());
    ASSERT_TRUE(zip);
    ASSERT_TRUE(OpenNamed(zip, "bad.txt"));
    int error = 0;
    ReadAll(zip, 512, &error);
    EXPECT_LT(error, 0);
    // The neighbour is unaffected.
    ASSERT_TRUE(OpenNamed(zip, "good.txt"));
    EXPECT_EQ(ReadAll(zip, 512, &error), Pk3Text(29, 1000));
    EXPECT_EQ(error, 0);
    Zip_CloseArchive(zip);
}

TEST_F(Unzip, DataThatRunsOutEndsTheRead)
{
    zipArchive_t *zip = Zip_OpenArchive(Pk3Fixture("truncated.pk3").c_str());
    ASSERT_TRUE(zip);
    // Half a deflate stream: what it holds, then the read ends.
    zipEntryInfo_t info;
    ASSERT_TRUE(OpenNamed(zip, "cut.txt", &info));
    int error = 0;
    std::string got = ReadAll(zip, 1024, &error);
    EXPECT_LT(got.size(), (size_t)info.uncompressedSize);
    EXPECT_EQ(got, Pk3Text(32, 20000).substr(0, got.size()));
    // A stream that ends before the size the headers claim.
    ASSERT_TRUE(FindEntry(zip, "short.txt", &info));
    EXPECT_EQ(info.uncompressedSize, 3000u);
    ASSERT_EQ(Zip_OpenEntry(zip), ZIP_OK);
    EXPECT_EQ(ReadAll(zip, 700, &error), Pk3Text(33, 1000));
    EXPECT_EQ(Zip_EntryTell(zip), 1000);
    Zip_CloseArchive(zip);
}

TEST_F(Unzip, ReopenedArchivesReadIndependently)
{
    std::string path = Pk3Fixture("basic.pk3");
    zipArchive_t *a = Zip_OpenArchive(path.c_str());
    ASSERT_TRUE(FindEntry(a, "maps/x.bsp"));
    zipArchive_t *b = Zip_ReopenArchive(path.c_str(), a);
    ASSERT_TRUE(b);
    ASSERT_EQ(Zip_OpenEntry(a), ZIP_OK);
    ASSERT_EQ(Zip_OpenEntry(b), ZIP_OK);
    char x[100], y[100];
    ASSERT_EQ(Zip_ReadEntryData(a, x, 100), 100);
    ASSERT_EQ(Zip_ReadEntryData(a, x, 100), 100);
    ASSERT_EQ(Zip_ReadEntryData(b, y, 100), 100);
    std::string expect = Pk3Text(2, 5000);
    EXPECT_EQ(std::string(x, 100), expect.substr(100, 100));
    EXPECT_EQ(std::string(y, 100), expect.substr(0, 100));
    Zip_CloseArchive(b);
    Zip_CloseArchive(a);
}

TEST_F(Unzip, EntryCountsAboveSignedSixteenBits)
{
    zipArchive_t *zip = Zip_OpenArchive(Pk3Fixture("many40000.pk3").c_str());
    ASSERT_TRUE(zip);
    int count = 0;
    Zip_GetArchiveInfo(zip, &count, nullptr);
    EXPECT_EQ(count, 40000);
    int walked = 0;
    for (int err = Zip_FirstEntry(zip); err == ZIP_OK; err = Zip_NextEntry(zip))
        walked++;
    EXPECT_EQ(walked, 40000);
    Zip_CloseArchive(zip);
}

TEST_F(Unzip, EmptyArchiveOpens)
{
    zipArchive_t *zip = Zip_OpenArchive(Pk3Fixture("empty.pk3").c_str());
    ASSERT_TRUE(zip);
    int count = -1;
    Zip_GetArchiveInfo(zip, &count, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Zip_FirstEntry(zip), ZIP_END_OF_LIST);
    EXPECT_EQ(Zip_OpenEntry(zip), ZIP_ERR_PARAM);
    Zip_CloseArchive(zip);
}

TEST_F(Unzip, LargeEntryStreamsThroughFlatMemory)
{
    zipArchive_t *zip = Zip_OpenArchive(Pk3Fixture("big.pk3").c_str());
    ASSERT_TRUE(FindEntry(zip, "big.txt"));
    int before = Z_MainZoneFreeBytes();
    ASSERT_EQ(Zip_OpenEntry(zip), ZIP_OK);
    std::string expect = Pk3Text(50, 3000000);
    std::vector<char> buf(100000);
    size_t at = 0;
    bool same = true;
    int steady = -1;
    for (;;) {
        int n = Zip_ReadEntryData(zip, buf.data(), (int)buf.size());
        ASSERT_GE(n, 0);
        if (!n)
            break;
        same = same && !memcmp(buf.data(), expect.data() + at, n);
        at += n;
        // After the first read (zlib takes its window then) the memory in
        // use stays the same however much is read.
        if (steady < 0)
            steady = Z_MainZoneFreeBytes();
        else
            EXPECT_EQ(Z_MainZoneFreeBytes(), steady);
    }
    EXPECT_TRUE(same);
    EXPECT_EQ(at, expect.size());
    // The read buffer plus zlib's window and state, nothing per byte.
    EXPECT_LT(before - steady, 65536 + 64 * 1024);
    Zip_CloseEntry(zip);
    EXPECT_EQ(Z_MainZoneFreeBytes(), before);
    Zip_CloseArchive(zip);
}
