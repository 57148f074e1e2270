// JPEG pictures: encode and decode round trips in the 4-byte layout, grey
// files, and corrupt or truncated data ending in a warning, never in the
// end of the process.
#include "renderer_test_util.h"

#include <stdio.h>

#include <jpeglib.h>

namespace {

class JpegTest : public ::testing::Test {
protected:
    void SetUp() override { RendererTest_Init(); }
};

// A smooth picture (JPEG's lossy steps stay small on it).
std::vector<byte> Gradient(int w, int h)
{
    std::vector<byte> p((size_t)w * h * 4);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            byte *t = &p[((size_t)y * w + x) * 4];
            t[0] = (byte)(x * 255 / (w - 1));
            t[1] = (byte)(y * 255 / (h - 1));
            t[2] = (byte)((x + y) * 127 / (w + h - 2));
            t[3] = 17;  // ignored by the encoder
        }
    }
    return p;
}

int MaxColourDifference(const std::vector<byte> &a, const std::vector<byte> &b)
{
    int worst = 0;
    for (size_t i = 0; i < a.size(); i++) {
        if (i % 4 == 3)
            continue;
        int d = abs(a[i] - b[i]);
        worst = d > worst ? d : worst;
    }
    return worst;
}

std::vector<byte> Encode(const std::vector<byte> &pixels, int w, int h, int quality, int subsampleOff = 0)
{
    std::vector<byte> out((size_t)w * h * 4 + 4096);
    char message[256];
    int n = R_EncodeJpeg(out.data(), (int)out.size(), quality, subsampleOff, w, h, pixels.data(), message,
                         sizeof(message));
    EXPECT_GT(n, 0) << message;
    out.resize(n > 0 ? n : 0);
    return out;
}

std::vector<byte> Flip(const std::vector<byte> &p, int w, int h)
{
    std::vector<byte> out(p.size());
    for (int y = 0; y < h; y++)
        memcpy(&out[(size_t)y * w * 4], &p[(size_t)(h - 1 - y) * w * 4], (size_t)w * 4);
    return out;
}

TEST_F(JpegTest, EncodedBottomUpDecodesTopDownWithOpaqueAlpha)
{
    const int w = 64, h = 48;
    std::vector<byte> picture = Gradient(w, h);
    // The encoder takes GL's bottom-first rows, so the file shows the
    // picture the right way up.
    std::vector<byte> file = Encode(Flip(picture, w, h), w, h, 95);
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[1], 0xD8);

    byte *pixels;
    int dw, dh;
    char message[256];
    ASSERT_TRUE(R_DecodeJpeg(file.data(), (int)file.size(), &pixels, &dw, &dh, message, sizeof(message))) << message;
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, h);
    std::vector<byte> decoded(pixels, pixels + w * h * 4);
    ri.Free(pixels);
    EXPECT_LE(MaxColourDifference(decoded, picture), 8);
    for (int i = 0; i < w * h; i++)
        ASSERT_EQ(decoded[i * 4 + 3], 255) << i;
}

TEST_F(JpegTest, GreyFilesBecomeGreyRGBA)
{
    // A one-component file made with the library directly.
    const int w = 16, h = 8;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&c, &mem, &memSize);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    byte row[w];
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++)
            row[x] = (byte)(y * 30);
        JSAMPROW r = row;
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);

    byte *pixels;
    int dw, dh;
    char message[256];
    ASSERT_TRUE(R_DecodeJpeg(mem, (int)memSize, &pixels, &dw, &dh, message, sizeof(message))) << message;
    free(mem);
    ASSERT_EQ(dw * dh, w * h);
    for (int y = 0; y < h; y++) {
        const byte *t = pixels + y * w * 4;
        EXPECT_NEAR(t[0], y * 30, 2) << y;
        EXPECT_EQ(t[0], t[1]);
        EXPECT_EQ(t[0], t[2]);
        EXPECT_EQ(t[3], 255);
    }
    ri.Free(pixels);
}

TEST_F(JpegTest, CorruptDataIsAWarningAndNoPicture)
{
    std::vector<byte> good = Encode(Gradient(32, 32), 32, 32, 90);
    std::vector<byte> notJpeg(good.begin(), good.end());
    notJpeg[0] = 'X';
    std::vector<byte> headerOnly(good.begin(), good.begin() + 20);
    std::vector<byte> huge = good;
    // The frame header's height and width (SOF0: FF C0, length, precision,
    // height, width) set to 9000 x 9000.
    for (size_t i = 0; i + 8 < huge.size(); i++) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 9000 >> 8;
            huge[i + 6] = 9000 & 255;
            huge[i + 7] = 9000 >> 8;
            huge[i + 8] = 9000 & 255;
            break;
        }
    }
    struct Case {
        const char *name;
        std::vector<byte> file;
    } cases[] = {{"textures/notjpeg.jpg", notJpeg}, {"textures/header.jpg", headerOnly},
                 {"textures/empty.jpg", {}}, {"textures/huge.jpg", huge}};
    for (const Case &c : cases) {
        RendererTest_AddFile(c.name, c.file);
        Test_StartPrintCapture();
        byte *pixels = (byte *)1;
        int w = -1, h = -1;
        R_LoadJpegImage(c.name, &pixels, &w, &h);
        std::string printed = Test_StopPrintCapture();
        EXPECT_EQ(pixels, nullptr) << c.name;
        EXPECT_EQ(w, 0);
        EXPECT_NE(printed.find(std::string("WARNING: JPEG '") + c.name + "' not loaded: "), std::string::npos)
            << c.name << ": " << printed;
    }
}

TEST_F(JpegTest, TruncatedScanDataEndsEarlyWithinTheFile)
{
    // Cut inside the entropy-coded data: the source supplies an end marker
    // instead of reading past the file, and the library warns and fills
    // the rest, so the picture still comes out whole.
    std::vector<byte> good = Encode(Gradient(64, 64), 64, 64, 90);
    std::vector<byte> cut(good.begin(), good.begin() + good.size() * 2 / 3);
    byte *exact = (byte *)Z_Malloc((int)cut.size());
    memcpy(exact, cut.data(), cut.size());
    byte *pixels;
    int w, h;
    char message[256];
    Test_StartPrintCapture();
    int ok = R_DecodeJpeg(exact, (int)cut.size(), &pixels, &w, &h, message, sizeof(message));
    std::string printed = Test_StopPrintCapture();
    Z_Free(exact);
    ASSERT_TRUE(ok) << message;
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    EXPECT_NE(printed.find("Premature end of JPEG file"), std::string::npos) << printed;
    ri.Free(pixels);
}

TEST_F(JpegTest, EncodingIntoTooSmallABufferFailsInsideIt)
{
    std::vector<byte> picture = RendererTest_Picture(64, 64, 4);     // noise: large output
    std::vector<byte> buffer(600 + 64, 0xab);
    char message[256];
    int n = R_EncodeJpeg(buffer.data(), 600, 100, 0, 64, 64, picture.data(), message, sizeof(message));
    EXPECT_EQ(n, 0);
    EXPECT_NE(std::string(message), "");
    for (size_t i = 600; i < buffer.size(); i++)
        ASSERT_EQ(buffer[i], 0xab) << "written past the block at " << i;
}

TEST_F(JpegTest, SavingToFilesAndBuffers)
{
    const int w = 32, h = 16;
    std::vector<byte> picture = Gradient(w, h);
    int bytes = R_SaveJpegFile("screenshots/shot0000.jpg", 90, w, h, picture.data());
    const std::vector<byte> *file = RendererTest_File("screenshots/shot0000.jpg");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ((int)file->size(), bytes);

    // A tiny picture's file is larger than its texels: the file path has
    // room for the headers.
    std::vector<byte> dot = RendererTest_Solid(1, 1, 9, 9, 9, 9);
    EXPECT_GT(R_SaveJpegFile("dot.jpg", 90, 1, 1, dot.data()), 4);

    // Above quality 84 the buffer form samples the first component 1 x 1;
    // the frame header then lists it as 0x11 (else the default 2 x 2, 0x22).
    auto lumaSampling = [&](int quality) {
        std::vector<byte> buffer(w * h * 4);
        int n = R_SaveJpegToBuffer(buffer.data(), quality, w, h, picture.data());
        EXPECT_GT(n, 0);
        for (int i = 0; i + 11 < n; i++)
            if (buffer[i] == 0xFF && buffer[i + 1] == 0xC0)
                return (int)buffer[i + 11];
        return -1;
    };
    EXPECT_EQ(lumaSampling(90), 0x11);
    EXPECT_EQ(lumaSampling(80), 0x22);
}

}  // namespace

namespace {

TEST_F(JpegTest, MutatedFilesNeverReadPastTheirEndOrEndTheProcess)
{
    // Seeded mutations and cuts of a valid file, each placed right before
    // an inaccessible page: the source must never read past the last byte,
    // and every library error must come back as a refusal.
    std::vector<byte> good = Encode(Gradient(40, 24), 40, 24, 75);
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    const size_t page = si.dwPageSize;
    const size_t span = (good.size() + page - 1) / page * page;
    byte *base = (byte *)VirtualAlloc(nullptr, span + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD old;
    VirtualProtect(base + span, page, PAGE_NOACCESS, &old);

    int seed = 7, decoded = 0, refused = 0;
    Test_StartPrintCapture();
    for (int round = 0; round < 400; round++) {
        std::vector<byte> file = good;
        int changes = 1 + (int)((unsigned)Rand_NextInt(&seed) % 6);
        for (int c = 0; c < changes; c++)
            file[(unsigned)Rand_NextInt(&seed) % file.size()] = (byte)(Rand_NextInt(&seed) >> 16);
        if (round % 2)
            file.resize((unsigned)Rand_NextInt(&seed) % file.size());
        byte *bytes = base + span - file.size();
        memcpy(bytes, file.data(), file.size());
        byte *pixels;
        int w, h;
        char message[256];
        if (R_DecodeJpeg(bytes, (int)file.size(), &pixels, &w, &h, message, sizeof(message))) {
            ASSERT_GE(w, 1);
            ASSERT_LE(w, IMAGE_MAX_SIDE);
            ASSERT_LE(h, IMAGE_MAX_SIDE);
            ri.Free(pixels);
            decoded++;
        } else {
            ASSERT_EQ(pixels, nullptr);
            refused++;
        }
    }
    Test_StopPrintCapture();
    VirtualFree(base, 0, MEM_RELEASE);
    EXPECT_GT(decoded, 10);
    EXPECT_GT(refused, 10);
}

}  // namespace
