// MD4 block checksum and MD5 digests against the RFC test vectors, the
// checksum's two departures from textbook MD4, and the file digest.
#include <gtest/gtest.h>

#include <string>

#include "common/common.h"
#include "common/checksum.h"
#include "support/pk3_fixtures.h"
#include "support/test_support.h"

static std::string Md4Hex(const std::string &text)
{
    byte d[16];
    MD4_Digest(text.data(), (int)text.size(), d);
    return Test_Hex(d, 16);
}

static std::string Md5Hex(const std::string &text)
{
    md5Context_t ctx;
    MD5_Start(&ctx);
    MD5_AddBytes(&ctx, text.data(), (unsigned)text.size());
    byte d[16];
    MD5_Finish(&ctx, d);
    return Test_Hex(d, 16);
}

static std::string Sequence(int n)
{
    std::string s(n, '\0');
    for (int i = 0; i < n; i++)
        s[i] = (char)((i * 7 + 3) & 0xff);
    return s;
}

TEST(Md4, Rfc1320Vectors)
{
    // The empty input is left out: the engine's MD4 closes it twice.
    struct { const char *in, *digest; } cases[] = {
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (auto &c : cases)
        EXPECT_EQ(Md4Hex(c.in), c.digest) << c.in;
}

TEST(Md4, ChecksumFoldsTheDigestWords)
{
    EXPECT_EQ((uint32_t)Com_ChecksumBuffer("abc", 3), 0x5da10e2eu);
    // Not the fold of the textbook empty digest (31d6cfe0...): the closing
    // block runs twice.
    EXPECT_EQ((uint32_t)Com_ChecksumBuffer("", 0), 0x9868a6bfu);
    byte d[16];
    MD4_Digest("", 0, d);
    EXPECT_NE(Test_Hex(d, 16), "31d6cfe0d16ae931b73c59d7e0c089c0");
}

TEST(Md4, TailBlockBoundaries)
{
    // 55 bytes close in one block, 56 need two; 64 and 120 cross a block.
    struct { int n; const char *digest; uint32_t fold; } cases[] = {
        {55, "04d44dc3dbdcf7604f259009de6e352f", 0x851f434eu},
        {56, "cdbc435e37e7a468d04702cf9eba65bb", 0x4280a6b4u},
        {64, "87733dbe6c3fc125ee30897c751bd9d6", 0x31ac6770u},
        {119, "2c38b59be6919f10ba8ba7353ef288f7", 0x4905d04eu},
        {120, "4414f924c8b7da56ae0dbe0896989660", 0x1a0b36b4u},
    };
    for (auto &c : cases) {
        std::string s = Sequence(c.n);
        EXPECT_EQ(Md4Hex(s), c.digest) << c.n;
        EXPECT_EQ((uint32_t)Com_ChecksumBuffer(s.data(), c.n), c.fold) << c.n;
    }
}

TEST(Md4, ProcessBytesKeepsTheByteCount)
{
    md4State_t state;
    MD4_Start(&state);
    std::string s = Sequence(200);
    MD4_ProcessBytes(&state, s.data(), 200);
    EXPECT_EQ(state.byteCount, 200u);
}

TEST(Md5, Rfc1321Vectors)
{
    struct { const char *in, *digest; } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (auto &c : cases)
        EXPECT_EQ(Md5Hex(c.in), c.digest) << c.in;
}

TEST(Md5, PiecewiseEqualsWhole)
{
    std::string s = Sequence(1000);
    md5Context_t ctx;
    MD5_Start(&ctx);
    for (size_t at = 0; at < s.size();) {
        size_t n = (at % 7) + 1 + (at % 61);
        if (n > s.size() - at)
            n = s.size() - at;
        MD5_AddBytes(&ctx, s.data() + at, (unsigned)n);
        at += n;
    }
    byte d[16];
    MD5_Finish(&ctx, d);
    EXPECT_EQ(Test_Hex(d, 16), Md5Hex(s));
}

// Com_FileMD5Hex reads through the file system (home, base, CD roots).
class FileMd5 : public ::testing::Test {
protected:
    std::string root;
    void SetUp() override
    {
        TestEngine_InitHunk();
        root = Test_ScratchDir("md5");
        Test_WriteFile(root + "/basej3/default.cfg", "// defaults\n");
        Cvar_SetForced("fs_basepath", root.c_str());
        Cvar_SetForced("fs_homepath", root.c_str());
        FS_Startup("basej3");
    }
    void TearDown() override { FS_Teardown(); }
};

static std::string UpperMd5(const std::string &s)
{
    std::string h = Md5Hex(s);
    for (char &c : h)
        c = (char)toupper((unsigned char)c);
    return h;
}

TEST_F(FileMd5, DigestsPrefixThenFileWithinTheLimit)
{
    std::string body = Pk3Pattern(5, 5000);
    Test_WriteFile(root + "/key.bin", body);
    EXPECT_EQ(Com_FileMD5Hex("key.bin", 0, nullptr, 0), UpperMd5(body));
    EXPECT_EQ(Com_FileMD5Hex("key.bin", 100, "hello", 5), UpperMd5("hello" + body.substr(0, 100)));
    // A limit above the length digests the whole file.
    EXPECT_EQ(Com_FileMD5Hex("key.bin", 9000, nullptr, 0), UpperMd5(body));
    // A prefix length with an empty text is ignored.
    EXPECT_EQ(Com_FileMD5Hex("key.bin", 0, "", 5), UpperMd5(body));
    // Exactly a multiple of the 2048-byte block.
    std::string even = Pk3Pattern(6, 4096);
    Test_WriteFile(root + "/even.bin", even);
    EXPECT_EQ(Com_FileMD5Hex("even.bin", 0, nullptr, 0), UpperMd5(even));
}

TEST_F(FileMd5, MissingOrEmptyFileIsEmptyText)
{
    EXPECT_STREQ(Com_FileMD5Hex("nothing.bin", 0, nullptr, 0), "");
    Test_WriteFile(root + "/empty.bin", "");
    EXPECT_STREQ(Com_FileMD5Hex("empty.bin", 0, nullptr, 0), "");
    // Every handle was closed again.
    EXPECT_EQ(FS_HandleForFile(), 1);
}
