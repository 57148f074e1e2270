// TGA pictures: the three types in both row orders, run-length packets
// across rows and past the end, and every malformed file refused without
// reading past its bytes.
#include "renderer_test_util.h"

namespace {

struct Decoded {
    int ok;
    std::vector<byte> pixels;
    int width, height;
    std::string message;
};

Decoded Decode(const std::vector<byte> &file)
{
    // The bytes are copied to a block of exactly their size, so that a read
    // past the end is a read past the allocation (and the zone's guard).
    byte *copy = (byte *)Z_Malloc((int)file.size() + 1);
    memcpy(copy, file.data(), file.size());
    Decoded d;
    byte *pixels;
    char message[256];
    d.ok = R_DecodeTGA(copy, (int)file.size(), "t.tga", &pixels, &d.width, &d.height, message, sizeof(message));
    d.message = message;
    if (pixels) {
        d.pixels.assign(pixels, pixels + (size_t)d.width * d.height * 4);
        ri.Free(pixels);
    }
    Z_Free(copy);
    return d;
}

// What a file of the picture decodes to: alpha 255 without an alpha channel,
// grey from the red byte for 8-bit files.
std::vector<byte> Expected(std::vector<byte> picture, int pixelSize)
{
    for (size_t i = 0; i < picture.size(); i += 4) {
        if (pixelSize == 8)
            picture[i + 1] = picture[i + 2] = picture[i];
        if (pixelSize != 32)
            picture[i + 3] = 255;
    }
    return picture;
}

class TgaTest : public ::testing::Test {
protected:
    void SetUp() override { RendererTest_Init(); }
};

TEST_F(TgaTest, EveryTypeAndOrderDecodesThePicture)
{
    struct Form {
        int type, pixelSize;
    } forms[] = {{2, 24}, {2, 32}, {3, 8}, {3, 24}, {10, 24}, {10, 32}};
    // Runs of equal texels (so that the RLE form has run packets) between
    // noise (raw packets).
    std::vector<byte> picture = RendererTest_Picture(13, 7, 11);
    for (int i = 20; i < 45; i++)
        memcpy(&picture[i * 4], &picture[20 * 4], 4);
    for (const Form &f : forms) {
        for (bool topFirst : {false, true}) {
            Decoded d = Decode(RendererTest_MakeTGA(picture, 13, 7, f.type, f.pixelSize, topFirst));
            ASSERT_TRUE(d.ok) << f.type << "/" << f.pixelSize << ": " << d.message;
            EXPECT_EQ(d.width, 13);
            EXPECT_EQ(d.height, 7);
            EXPECT_EQ(d.pixels, Expected(picture, f.pixelSize))
                << "type " << f.type << " bits " << f.pixelSize << (topFirst ? " top first" : " bottom first");
        }
    }
}

TEST_F(TgaTest, RunLengthPacketsCrossRowsAndStopAtTheLastTexel)
{
    // 3 x 2, bottom row first: one run of 4 fills the bottom row and the
    // first texel of the top row, then a raw packet of 5 of which only two
    // texels fit: decoding stops at the end of row 0.
    std::vector<byte> file(18, 0);
    file[2] = 10;
    file[12] = 3;
    file[14] = 2;
    file[16] = 24;
    const byte run[] = {0x83, 1, 2, 3};
    const byte raw[] = {0x04, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150};
    file.insert(file.end(), run, run + sizeof(run));
    file.insert(file.end(), raw, raw + sizeof(raw));
    Decoded d = Decode(file);
    ASSERT_TRUE(d.ok) << d.message;
    const byte expect[] = {
        3, 2, 1, 255, 30, 20, 10, 255, 60, 50, 40, 255,     // row 0 (stored last)
        3, 2, 1, 255, 3, 2, 1, 255, 3, 2, 1, 255,           // row 1 (stored first)
    };
    EXPECT_EQ(d.pixels, std::vector<byte>(expect, expect + sizeof(expect)));

    // The same packets need only the texels that fit: a raw packet cut
    // after what fits is still whole enough.
    file.resize(file.size() - 9);
    Decoded cut = Decode(file);
    ASSERT_TRUE(cut.ok) << cut.message;
    EXPECT_EQ(cut.pixels, d.pixels);
}

TEST_F(TgaTest, MalformedFilesAreRefusedWithTheirMessage)
{
    std::vector<byte> good = RendererTest_MakeTGA(RendererTest_Picture(4, 4, 2), 4, 4, 2, 32, false);
    std::vector<byte> rle = RendererTest_MakeTGA(RendererTest_Solid(4, 4, 1, 2, 3, 4), 4, 4, 10, 32, false);
    auto with = [](std::vector<byte> f, int at, int value) {
        f[at] = (byte)value;
        return f;
    };
    auto cut = [](std::vector<byte> f, size_t size) {
        f.resize(size);
        return f;
    };
    struct Case {
        const char *what;
        std::vector<byte> file;
        const char *message;
    } cases[] = {
        {"type 1", with(good, 2, 1), "LoadTGA: Only type 2 (RGB), 3 (gray), and 10 (RGB) TGA images supported\n"},
        {"colour map", with(good, 1, 1), "LoadTGA: colormaps not supported\n"},
        {"16-bit true colour", with(good, 16, 16), "LoadTGA: Only 32 or 24 bit images supported (no colormaps)\n"},
        {"16-bit grey", with(with(good, 2, 3), 16, 16), "LoadTGA: illegal pixel_size '16' in file 't.tga'\n"},
        {"width 0", with(with(good, 12, 0), 13, 0), "LoadTGA: bad picture size 0 x 4 in file 't.tga'\n"},
        {"height 0", with(with(good, 14, 0), 15, 0), "LoadTGA: bad picture size 4 x 0 in file 't.tga'\n"},
        {"width 8193", with(with(good, 12, 0x01), 13, 0x20), "LoadTGA: bad picture size 8193 x 4 in file 't.tga'\n"},
        {"65535 square", with(with(with(with(good, 12, 255), 13, 255), 14, 255), 15, 255),
         "LoadTGA: bad picture size 65535 x 65535 in file 't.tga'\n"},
        {"short header", cut(good, 17), "LoadTGA: truncated header in file 't.tga'\n"},
        {"identification past the end", cut(with(good, 0, 200), 100), "LoadTGA: truncated file 't.tga'\n"},
        {"raw data short by one byte", cut(good, good.size() - 1), "LoadTGA: truncated file 't.tga'\n"},
        {"RLE packet missing", cut(rle, 18), "LoadTGA: truncated file 't.tga'\n"},
        {"RLE run pixel short", cut(rle, 21), "LoadTGA: truncated file 't.tga'\n"},
        {"RLE raw pixels short", cut(with(rle, 18, 0x0f), 40), "LoadTGA: truncated file 't.tga'\n"},
    };
    for (const Case &c : cases) {
        Decoded d = Decode(c.file);
        EXPECT_FALSE(d.ok) << c.what;
        EXPECT_TRUE(d.pixels.empty()) << c.what;
        EXPECT_EQ(d.message, c.message) << c.what;
    }
}

TEST_F(TgaTest, LoadTGAReadsThroughTheFilesAndDropsOnBadData)
{
    std::vector<byte> picture = RendererTest_Picture(5, 3, 9);
    RendererTest_AddFile("textures/good.tga", RendererTest_MakeTGA(picture, 5, 3, 2, 32, true));
    RendererTest_AddFile("textures/bad.tga", std::vector<byte>(10, 0));
    byte *pixels;
    int w, h;
    LoadTGA("textures/good.tga", &pixels, &w, &h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(std::vector<byte>(pixels, pixels + 5 * 3 * 4), picture);
    ri.Free(pixels);

    LoadTGA("textures/missing.tga", &pixels, &w, &h);
    EXPECT_EQ(pixels, nullptr);

    std::string message;
    int level = Test_CatchError([&] { LoadTGA("textures/bad.tga", &pixels, &w, &h); }, &message);
    EXPECT_EQ(level, ERRLVL_DROP);
    EXPECT_NE(message.find("LoadTGA: truncated header in file 'textures/bad.tga'"), std::string::npos) << message;
}

}  // namespace

namespace {

// A copy of the bytes that ends exactly where an inaccessible page begins:
// a decoder that reads one byte past the file faults at once.
class FencedBytes {
public:
    explicit FencedBytes(const std::vector<byte> &data)
    {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        size_t page = si.dwPageSize;
        size_t span = (data.size() + page - 1) / page * page;
        if (span == 0)
            span = page;
        base = (byte *)VirtualAlloc(nullptr, span + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD old;
        VirtualProtect(base + span, page, PAGE_NOACCESS, &old);
        bytes = base + span - data.size();
        memcpy(bytes, data.data(), data.size());
        size = (int)data.size();
    }
    ~FencedBytes() { VirtualFree(base, 0, MEM_RELEASE); }
    byte *bytes;
    int size;

private:
    byte *base;
};

TEST_F(TgaTest, MutatedFilesNeverReadPastTheirEnd)
{
    // Seeded mutations of run-length and raw files: random bytes changed,
    // files cut anywhere.  Each decodes or is refused; none reads beyond
    // its last byte (the fence would fault) or writes beyond its picture
    // (the zone's check at free would fail).
    std::vector<byte> picture = RendererTest_Picture(9, 6, 1);
    for (int i = 0; i < 20; i++)
        memcpy(&picture[i * 4], &picture[0], 4);
    std::vector<std::vector<byte>> seeds = {
        RendererTest_MakeTGA(picture, 9, 6, 10, 32, false), RendererTest_MakeTGA(picture, 9, 6, 10, 24, true),
        RendererTest_MakeTGA(picture, 9, 6, 2, 32, false), RendererTest_MakeTGA(picture, 9, 6, 3, 8, true)};
    int seed = 99, decoded = 0, refused = 0;
    for (int round = 0; round < 3000; round++) {
        std::vector<byte> file = seeds[round % seeds.size()];
        int changes = 1 + (int)((unsigned)Rand_NextInt(&seed) % 4);
        for (int c = 0; c < changes; c++) {
            unsigned at = (unsigned)Rand_NextInt(&seed) % file.size();
            // Header bytes (sizes, types) get small values more often.
            file[at] = (byte)(Rand_NextInt(&seed) >> (at < 18 ? 28 : 16));
        }
        if (round % 3 == 0)
            file.resize((unsigned)Rand_NextInt(&seed) % (file.size() + 1));
        FencedBytes fenced(file);
        byte *pixels;
        int w, h;
        char message[256];
        if (R_DecodeTGA(fenced.bytes, fenced.size, "m.tga", &pixels, &w, &h, message, sizeof(message))) {
            ASSERT_GE(w, 1);
            ASSERT_LE(w, IMAGE_MAX_SIDE);
            ri.Free(pixels);
            decoded++;
        } else {
            ASSERT_EQ(pixels, nullptr);
            ASSERT_NE(message[0], 0);
            refused++;
        }
    }
    EXPECT_GT(decoded, 100);
    EXPECT_GT(refused, 100);
}

}  // namespace
