// Message buffers: the two primitives in both modes, the typed readers and
// writers, strings and angles, overflow and the bounds of the array.
#include <gtest/gtest.h>

#include <math.h>

#include "common/huffman.h"
#include "support/test_support.h"
#include "tests/common/wire_test_util.h"

static void Bits(msg_t *msg, std::initializer_list<std::pair<int, int>> fields)
{
    for (auto &f : fields)
        MSG_WriteBits(msg, f.first, f.second);
}

TEST(MsgBits, FirstByteZero)
{
    byte data[16];
    msg_t msg;
    MSG_InitBuffer(&msg, data, sizeof(data));
    EXPECT_EQ(msg.usedSize, 0);
    MSG_WriteBits(&msg, 0, 8);
    EXPECT_EQ(data[0], 0x02);
    EXPECT_EQ(msg.bitPos, 2);
    EXPECT_EQ(msg.usedSize, 1);
}

// usedSize is (bitPos >> 3) + 1 after every bit-stream write, one more than
// the bits fill when a write ends on a byte boundary.
TEST(MsgBits, UsedSizeFollowsTheCursor)
{
    byte data[64];
    msg_t msg;
    MSG_InitBuffer(&msg, data, sizeof(data));
    TestRandom rnd(3);
    for (int i = 0; i < 40; i++) {
        MSG_WriteBits(&msg, (int)rnd.next(), rnd.range(1, 7));
        ASSERT_EQ(msg.usedSize, (msg.bitPos >> 3) + 1);
    }
    MSG_InitBuffer(&msg, data, sizeof(data));
    MSG_WriteBits(&msg, 5, 3);
    MSG_WriteBits(&msg, 1, 5);   // ends exactly at bit 8
    EXPECT_EQ(msg.bitPos, 8);
    EXPECT_EQ(msg.usedSize, 2);
}

// A 12-bit field: its low 4 bits plainly, then bits 4..11 as one code.
TEST(MsgBits, TwelveBitField)
{
    byte data[16];
    msg_t msg;
    MSG_InitBuffer(&msg, data, sizeof(data));
    MSG_WriteBits(&msg, 0x20A, 12);   // low nibble 0xA, then byte 0x20 (code 111011)
    ASSERT_EQ(msg.bitPos, 4 + 6);
    const int expect[] = { 0, 1, 0, 1, 1, 1, 1, 0, 1, 1 };
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(Test_BitAt(data, i), expect[i]) << i;
    MSG_StartReading(&msg);
    EXPECT_EQ(MSG_GetBits(&msg, 12), 0x20A);
}

TEST(MsgBits, RawFieldsAreLittleEndian)
{
    byte data[16];
    msg_t msg;
    MSG_InitBufferOutOfBand(&msg, data, sizeof(data));
    MSG_WriteInt32(&msg, 0x11223344);
    MSG_WriteInt16(&msg, 0xA1B2);
    MSG_WriteUInt8(&msg, 0x7F);
    ASSERT_EQ(msg.usedSize, 7);
    EXPECT_EQ(msg.bitPos, 56);
    EXPECT_EQ(Test_Hex(data, 7), "44332211b2a17f");
    MSG_StartReadingOutOfBand(&msg);
    EXPECT_EQ(MSG_GetInt32(&msg), 0x11223344);
    EXPECT_EQ(MSG_GetBits(&msg, 16), 0xA1B2);
    EXPECT_EQ(MSG_GetUInt8(&msg), 0x7F);
    EXPECT_EQ(msg.readPos, 7);
    EXPECT_EQ(msg.bitPos, 56);
}

TEST(MsgBits, SignedAndUnsignedReadings)
{
    for (int raw = 0; raw < 2; raw++) {
        byte data[16];
        msg_t msg;
        if (raw)
            MSG_InitBufferOutOfBand(&msg, data, sizeof(data));
        else
            MSG_InitBuffer(&msg, data, sizeof(data));
        MSG_WriteBits(&msg, 0xFFFE, 16);
        MSG_WriteBits(&msg, 0xFFFE, 16);
        MSG_WriteBits(&msg, 0x80, 8);
        if (raw)
            MSG_StartReadingOutOfBand(&msg);
        else
            MSG_StartReading(&msg);
        EXPECT_EQ(MSG_GetBits(&msg, -16), -2) << raw;
        EXPECT_EQ(MSG_GetBits(&msg, 16), 65534) << raw;
        EXPECT_EQ(MSG_GetBits(&msg, -8), -128) << raw;
    }
}

TEST(MsgBits, OverflowNeedsFourFreeBytes)
{
    byte data[8];
    msg_t msg;
    MSG_InitBuffer(&msg, data, sizeof(data));
    msg.usedSize = 4;   // exactly 4 free: attempted
    msg.bitPos = 3 * 8 + 1;
    MSG_WriteBits(&msg, 1, 1);
    EXPECT_FALSE(msg.hasOverflowed);
    EXPECT_EQ(msg.bitPos, 3 * 8 + 2);

    MSG_InitBuffer(&msg, data, sizeof(data));
    msg.usedSize = 5;   // 3 free: refused, even for one bit
    msg.bitPos = 4 * 8;
    MSG_WriteBits(&msg, 1, 1);
    EXPECT_TRUE(msg.hasOverflowed);
    EXPECT_EQ(msg.bitPos, 4 * 8);
    EXPECT_EQ(msg.usedSize, 5);
    // And keeps refusing.
    MSG_WriteBits(&msg, 1, 1);
    EXPECT_EQ(msg.bitPos, 4 * 8);
}

// Four long codes need more than the 4 free bytes the rule promises: such a
// write is refused whole, and nothing lands past the array.
TEST(MsgBits, LongCodesNeverLeaveTheArray)
{
    for (int size = 5; size < 40; size++) {
        GuardedArray array(size);
        msg_t msg;
        MSG_InitBuffer(&msg, array.data(), size);
        int writes = 0;
        while (!msg.hasOverflowed) {
            MSG_WriteBits(&msg, (int)0xF7F7F7F7, 32);   // 247: an 11-bit code
            writes++;
            ASSERT_LE(msg.usedSize, size);
            ASSERT_LT(writes, 100);
        }
        // What was written still reads back.
        MSG_StartReading(&msg);
        for (int i = 0; i < writes - 1; i++)
            EXPECT_EQ(MSG_GetBits(&msg, 32), (int)0xF7F7F7F7);
    }
}

TEST(MsgBits, BadWidthsAreDropErrors)
{
    TestEngine_Init();
    byte data[32];
    struct {
        int raw;
        int width;
        bool writing;
        const char *message;
    } cases[] = {
        { 0, 0, true, "MSG_WriteBits: bad bits 0" },
        { 0, 33, true, "MSG_WriteBits: bad bits 33" },
        { 0, -32, true, "MSG_WriteBits: bad bits -32" },
        { 1, 12, true, "can't read 12 bits\n" },
        { 1, 12, false, "can't read 12 bits\n" },
        { 1, -24, false, "can't read 24 bits\n" },
    };
    for (auto &c : cases) {
        msg_t msg;
        if (c.raw)
            MSG_InitBufferOutOfBand(&msg, data, sizeof(data));
        else
            MSG_InitBuffer(&msg, data, sizeof(data));
        std::string text;
        int level = Test_CatchError(
            [&] {
                if (c.writing)
                    MSG_WriteBits(&msg, 1, c.width);
                else
                    MSG_GetBits(&msg, c.width);
            },
            &text);
        EXPECT_EQ(level, ERRLVL_DROP) << c.message;
        EXPECT_EQ(text, c.message);
    }
}

// Random fields round-trip in both modes.
TEST(MsgBits, RandomFieldsRoundTrip)
{
    TestRandom rnd(77);
    static byte data[4096];
    for (int trial = 0; trial < 200; trial++) {
        int raw = trial & 1;
        msg_t msg;
        if (raw)
            MSG_InitBufferOutOfBand(&msg, data, sizeof(data));
        else
            MSG_InitBuffer(&msg, data, sizeof(data));
        int widths[200], values[200];
        int count = rnd.range(1, 200);
        for (int i = 0; i < count; i++) {
            int w;
            if (raw) {
                static const int rawWidths[] = { 8, 16, 32, -8, -16 };
                w = rawWidths[rnd.range(0, 4)];
            } else {
                w = rnd.range(-31, 32);
                if (w == 0)
                    w = 32;
            }
            widths[i] = w;
            values[i] = (int)rnd.next();
            MSG_WriteBits(&msg, values[i], w);
        }
        ASSERT_FALSE(msg.hasOverflowed);
        if (raw)
            MSG_StartReadingOutOfBand(&msg);
        else
            MSG_StartReading(&msg);
        for (int i = 0; i < count; i++) {
            int w = widths[i] < 0 ? -widths[i] : widths[i];
            unsigned expect = (unsigned)values[i];
            if (w < 32) {
                expect &= (1u << w) - 1;
                if (widths[i] < 0 && (expect & (1u << (w - 1))))
                    expect |= ~((1u << w) - 1);
            }
            ASSERT_EQ((unsigned)MSG_GetBits(&msg, widths[i]), expect) << "trial " << trial << " field " << i;
        }
        EXPECT_LE(msg.readPos, msg.usedSize);
    }
}

// ---------------------------------------------------------------------------
// Typed fields

TEST(MsgTyped, PastTheEndValues)
{
    for (int raw = 0; raw < 2; raw++) {
        byte data[16];
        msg_t msg;
        if (raw)
            MSG_InitBufferOutOfBand(&msg, data, sizeof(data));
        else
            MSG_InitBuffer(&msg, data, sizeof(data));
        MSG_WriteUInt8(&msg, 9);
        if (raw)
            MSG_StartReadingOutOfBand(&msg);
        else
            MSG_StartReading(&msg);
        EXPECT_EQ(MSG_GetUInt8(&msg), 9);
        msg_t at = msg;
        EXPECT_EQ(MSG_GetUInt8(&msg), -1) << raw;
        msg = at;
        EXPECT_EQ(MSG_GetInt8(&msg), -1) << raw;
        msg = at;
        EXPECT_EQ(MSG_GetInt16(&msg), -1) << raw;
        msg = at;
        EXPECT_EQ(MSG_GetInt32(&msg), -1) << raw;
        msg = at;
        EXPECT_EQ(MSG_GetFloat32(&msg), -1.0f) << raw;
        msg = at;
        EXPECT_FLOAT_EQ(MSG_GetAngle16Bit(&msg), -360.0f / 65536.0f) << raw;
        msg = at;
        byte out[5];
        MSG_GetByteArray(&msg, out, 5);
        for (byte b : out)
            EXPECT_EQ(b, 0xFF);
        msg = at;
        EXPECT_STREQ(MSG_GetString(&msg), "");
    }
}

TEST(MsgTyped, FloatsAndArrays)
{
    byte data[64];
    msg_t msg;
    MSG_InitBuffer(&msg, data, sizeof(data));
    MSG_WriteFloat32(&msg, -1234.5f);
    MSG_WriteFloat32(&msg, -0.0f);
    MSG_WriteByteArray(&msg, "\x01\xfe\x00\x80", 4);
    MSG_WriteInt8(&msg, -3);
    MSG_StartReading(&msg);
    EXPECT_EQ(MSG_GetFloat32(&msg), -1234.5f);
    float z = MSG_GetFloat32(&msg);
    EXPECT_TRUE(z == 0.0f && signbit(z));
    byte out[4];
    MSG_GetByteArray(&msg, out, 4);
    EXPECT_EQ(memcmp(out, "\x01\xfe\x00\x80", 4), 0);
    EXPECT_EQ(MSG_GetInt8(&msg), -3);
}

TEST(MsgTyped, Angles)
{
    byte data[64];
    msg_t msg;
    MSG_InitBuffer(&msg, data, sizeof(data));
    MSG_WriteAngle16Bit(&msg, 90.0f);
    MSG_WriteAngle8Bit(&msg, -1.0f);
    MSG_WriteAngle8Bit(&msg, -2.0f);
    MSG_WriteAngle8Bit(&msg, 359.0f);
    MSG_WriteBits(&msg, 49152, 16);
    MSG_StartReading(&msg);
    EXPECT_EQ(MSG_GetBits(&msg, 16), 16384);
    EXPECT_EQ(MSG_GetBits(&msg, 8), 0);     // -0.71 truncates toward zero
    EXPECT_EQ(MSG_GetBits(&msg, 8), 255);   // -1.42 truncates to -1
    EXPECT_EQ(MSG_GetBits(&msg, 8), 255);
    EXPECT_FLOAT_EQ(MSG_GetAngle16Bit(&msg), -90.0f);
}

TEST(MsgStrings, LimitsAndCharacterRules)
{
    TestEngine_Init();
    static byte data[20000];
    msg_t msg;
    std::string long1023(1023, 'q'), long1024(1024, 'q');

    MSG_InitBuffer(&msg, data, sizeof(data));
    MSG_WriteString(&msg, long1023.c_str());
    Test_StartPrintCapture();
    MSG_WriteString(&msg, long1024.c_str());
    EXPECT_EQ(Test_StopPrintCapture(), "MSG_WriteString: MAX_STRING_CHARS");
    MSG_WriteString(&msg, nullptr);
    MSG_WriteString(&msg, "a\xc8%b");
    MSG_StartReading(&msg);
    EXPECT_EQ(std::string(MSG_GetString(&msg)), long1023);   // its terminator consumed too
    EXPECT_STREQ(MSG_GetString(&msg), "");
    EXPECT_STREQ(MSG_GetString(&msg), "");
    EXPECT_STREQ(MSG_GetString(&msg), "a..b");
    EXPECT_EQ(msg.readPos, msg.usedSize);   // 200 sent as '.', '%' read as '.'

    // '%' itself travels unchanged.
    MSG_InitBufferOutOfBand(&msg, data, sizeof(data));
    MSG_WriteString(&msg, "%d\xff");
    EXPECT_EQ(msg.usedSize, 4);
    EXPECT_EQ(memcmp(data, "%d.\0", 4), 0);

    std::string big8191(8191, 'z'), big8192(8192, 'z');
    MSG_InitBuffer(&msg, data, sizeof(data));
    MSG_WriteBigInfoString(&msg, big8191.c_str());
    Test_StartPrintCapture();
    MSG_WriteBigInfoString(&msg, big8192.c_str());
    EXPECT_EQ(Test_StopPrintCapture(), "MSG_WriteString: BIG_INFO_STRING");
    MSG_StartReading(&msg);
    EXPECT_EQ(std::string(MSG_GetBigInfoString(&msg)), big8191);
    EXPECT_STREQ(MSG_GetBigInfoString(&msg), "");
}

// A reader stops after its limit and leaves the rest in the message.
TEST(MsgStrings, ReadersStopAtTheirLimits)
{
    static byte data[4096];
    msg_t msg;
    MSG_InitBufferOutOfBand(&msg, data, sizeof(data));
    for (int i = 0; i < 1030; i++)
        MSG_WriteUInt8(&msg, 'k');
    MSG_WriteUInt8(&msg, 0);
    MSG_WriteString(&msg, "line one\nline two");
    MSG_StartReadingOutOfBand(&msg);
    EXPECT_EQ(strlen(MSG_GetString(&msg)), 1023u);
    EXPECT_STREQ(MSG_GetString(&msg), "kkkkkkk");   // the rest of an over-long text
    EXPECT_STREQ(MSG_GetLine(&msg), "line one");
    EXPECT_STREQ(MSG_GetLine(&msg), "line two");

    // Exactly the limit: the whole string, terminator included.
    std::string exact(1023, 'e');
    for (int line = 0; line < 2; line++) {
        MSG_InitBuffer(&msg, data, sizeof(data));
        MSG_WriteString(&msg, exact.c_str());
        MSG_WriteString(&msg, "next");
        MSG_StartReading(&msg);
        EXPECT_EQ(std::string(line ? MSG_GetLine(&msg) : MSG_GetString(&msg)), exact);
        EXPECT_STREQ(line ? MSG_GetLine(&msg) : MSG_GetString(&msg), "next");
    }
}

TEST(MsgBuffers, ModesAndCopies)
{
    TestEngine_Init();
    byte data[32], copy[32], small[4];
    msg_t msg, dest;
    MSG_InitBufferOutOfBand(&msg, data, sizeof(data));
    MSG_WriteInt32(&msg, -1);
    MSG_SetHuffmanMode(&msg);
    EXPECT_EQ(msg.outOfBand, 0);
    MSG_WriteBits(&msg, 3, 2);
    EXPECT_EQ(msg.usedSize, 5);
    msg.readPos = 2;
    msg.overflowAllowed = 1;
    MSG_ResetBuffer(&msg);
    EXPECT_EQ(msg.usedSize, 0);
    EXPECT_EQ(msg.bitPos, 0);
    EXPECT_EQ(msg.readPos, 2);
    EXPECT_EQ(msg.overflowAllowed, 1);

    MSG_InitBuffer(&msg, data, sizeof(data));
    MSG_WriteString(&msg, "copy me");
    MSG_Copy(&dest, copy, sizeof(copy), &msg);
    EXPECT_EQ(dest.buffer, copy);
    EXPECT_EQ(dest.usedSize, msg.usedSize);
    EXPECT_EQ(dest.bitPos, msg.bitPos);
    MSG_StartReading(&dest);
    EXPECT_STREQ(MSG_GetString(&dest), "copy me");

    std::string text;
    EXPECT_EQ(Test_CatchError([&] { MSG_Copy(&dest, small, sizeof(small), &msg); }, &text), ERRLVL_DROP);
    EXPECT_EQ(text, "MSG_Copy: can't copy into a smaller msg_t buffer");
}

// Random bytes into every reader, in both modes, with the array ending at a
// no-access page: no reader may look past it.
TEST(MsgFuzz, ReadersStayInsideTheArray)
{
    TestEngine_Init();
    TestRandom rnd(4242);
    for (int trial = 0; trial < 300; trial++) {
        int size = rnd.range(1, 200);
        GuardedArray array(size);
        for (int i = 0; i < size; i++)
            array.data()[i] = (byte)rnd.next();
        msg_t msg;
        if (trial & 1)
            MSG_InitBufferOutOfBand(&msg, array.data(), size);
        else
            MSG_InitBuffer(&msg, array.data(), size);
        msg.usedSize = rnd.range(0, size);
        for (int op = 0; op < 300; op++) {
            byte out[40];
            switch (rnd.range(0, 10)) {
            case 0: MSG_GetInt8(&msg); break;
            case 1: MSG_GetUInt8(&msg); break;
            case 2: MSG_GetInt16(&msg); break;
            case 3: MSG_GetInt32(&msg); break;
            case 4: MSG_GetFloat32(&msg); break;
            case 5: MSG_GetAngle16Bit(&msg); break;
            case 6: MSG_GetByteArray(&msg, out, rnd.range(0, 40)); break;
            case 7: MSG_GetString(&msg); break;
            case 8: MSG_GetBigInfoString(&msg); break;
            case 9: MSG_GetLine(&msg); break;
            default:
                if (!msg.outOfBand)
                    MSG_GetBits(&msg, rnd.range(1, 32));
                break;
            }
        }
        // Far past the end, the readers keep answering "past the end".
        EXPECT_EQ(MSG_GetInt32(&msg), -1);
    }
}
