// Delta compression: exact layouts of entity, player and user-command deltas,
// round trips of random states, malformed counts, past-the-end reads and the
// cl_shownet traces.
#include <gtest/gtest.h>

#include <math.h>
#include <stddef.h>

#include "support/test_support.h"
#include "tests/common/wire_test_util.h"

static void InitMsg(msg_t *msg, byte *data, int size)
{
    MSG_InitBuffer(msg, data, size);
}

static float FloatOfBits(int bits)
{
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

static int BitsOfFloat(float f)
{
    int bits;
    memcpy(&bits, &f, 4);
    return bits;
}

// ---------------------------------------------------------------------------
// Entities

TEST(DeltaEntity, OnlyTheLastRowChanged)
{
    static byte data[256];
    msg_t msg;
    InitMsg(&msg, data, sizeof(data));
    netEntityState_t a = {}, b = {};
    a.number = b.number = 77;
    b.frame = 9;
    MSG_WriteDeltaEntity(&msg, &a, &b, 0);
    BitPeek p(msg);
    EXPECT_EQ(p.bits(10), 77);
    EXPECT_EQ(p.bits(1), 0);
    EXPECT_EQ(p.bits(1), 1);
    EXPECT_EQ(p.bits(8), 51);
    for (int i = 0; i < 50; i++)
        ASSERT_EQ(p.bits(1), 0) << i;
    EXPECT_EQ(p.bits(1), 1);   // changed
    EXPECT_EQ(p.bits(1), 1);   // not zero
    EXPECT_EQ(p.bits(16), 9);
}

// The float forms, on the second row (pos.trBase[0]).
TEST(DeltaEntity, FloatForms)
{
    struct {
        float to;
        std::vector<int> bits;   // after the row-0 unchanged bit and the changed bit
        int valueBits;           // width of the value that follows, 0 none
        int value;
    } cases[] = {
        { 0.0f, { 0 }, 0, 0 },
        { -0.0f, { 0 }, 0, 0 },
        { 100.5f, { 1, 1 }, 32, BitsOfFloat(100.5f) },
        { -4096.0f, { 1, 0 }, 13, 0 },
        { 4095.0f, { 1, 0 }, 13, 8191 },
        { 4096.0f, { 1, 1 }, 32, BitsOfFloat(4096.0f) },
        { 3.0f, { 1, 0 }, 13, 4099 },
    };
    for (auto &c : cases) {
        byte data[64];
        msg_t msg;
        InitMsg(&msg, data, sizeof(data));
        netEntityState_t a = {}, b = {};
        a.number = b.number = 3;
        a.pos.trBase[0] = 5.0f;
        b.pos.trBase[0] = c.to;
        MSG_WriteDeltaEntity(&msg, &a, &b, 0);
        BitPeek p(msg);
        p.bits(10);
        p.bits(1);
        p.bits(1);
        ASSERT_EQ(p.bits(8), 2) << c.to;
        EXPECT_EQ(p.bits(1), 0);
        EXPECT_EQ(p.bits(1), 1);
        for (int bit : c.bits)
            EXPECT_EQ(p.bits(1), bit) << c.to;
        if (c.valueBits) {
            EXPECT_EQ(p.bits(c.valueBits), c.value) << c.to;
        }

        netEntityState_t out;
        MSG_StartReading(&msg);
        ASSERT_EQ(MSG_GetBits(&msg, 10), 3);
        MSG_GetDeltaEntity(&msg, &a, &out, 3);
        EXPECT_EQ(BitsOfFloat(out.pos.trBase[0]), BitsOfFloat(c.to == 0.0f ? 0.0f : c.to)) << c.to;
    }
}

TEST(DeltaEntity, RemovedForcedAndUnchanged)
{
    byte data[64];
    msg_t msg;
    netEntityState_t old = {}, out;
    old.number = 500;
    old.eType = 4;
    old.origin[2] = 12.0f;

    InitMsg(&msg, data, sizeof(data));
    MSG_WriteDeltaEntity(&msg, &old, nullptr, 0);
    BitPeek removed(msg);
    EXPECT_EQ(removed.bits(10), 500);
    EXPECT_EQ(removed.bits(1), 1);
    MSG_StartReading(&msg);
    MSG_GetBits(&msg, 10);
    memset(&out, 0x55, sizeof(out));
    MSG_GetDeltaEntity(&msg, &old, &out, 500);
    netEntityState_t zero = {};
    zero.number = 1023;
    EXPECT_EQ(memcmp(&out, &zero, sizeof(out)), 0);

    InitMsg(&msg, data, sizeof(data));
    MSG_WriteDeltaEntity(&msg, nullptr, nullptr, 1);
    MSG_WriteDeltaEntity(&msg, &old, &old, 0);
    EXPECT_EQ(msg.usedSize, 0);   // nothing to say

    netEntityState_t renamed = old;
    renamed.number = 501;
    MSG_WriteDeltaEntity(&msg, &old, &renamed, 1);
    BitPeek forced(msg);
    EXPECT_EQ(forced.bits(10), 501);
    EXPECT_EQ(forced.bits(1), 0);
    EXPECT_EQ(forced.bits(1), 0);
    EXPECT_LE(forced.msg.bitPos, 12 + 11);   // an idle forced entity is a handful of bits
    MSG_StartReading(&msg);
    EXPECT_EQ(MSG_GetBits(&msg, 10), 501);
    MSG_GetDeltaEntity(&msg, &old, &out, 501);
    EXPECT_EQ(memcmp(&out, &renamed, sizeof(out)), 0);
}

TEST(DeltaEntity, BadNumbersAndCounts)
{
    TestEngine_Init();
    byte data[64];
    msg_t msg;
    netEntityState_t a = {}, b = {}, out;
    std::string text;

    InitMsg(&msg, data, sizeof(data));
    b.number = 1024;
    EXPECT_EQ(Test_CatchError([&] { MSG_WriteDeltaEntity(&msg, &a, &b, 1); }, &text), ERRLVL_FATAL);
    EXPECT_EQ(text, "MSG_WriteDeltaEntity: Bad entity number: 1024");

    MSG_StartReading(&msg);
    EXPECT_EQ(Test_CatchError([&] { MSG_GetDeltaEntity(&msg, &a, &out, -1); }, &text), ERRLVL_DROP);
    EXPECT_EQ(text, "Bad delta entity number: -1");

    // A count above the 51 rows of the table.
    InitMsg(&msg, data, sizeof(data));
    MSG_WriteBits(&msg, 0, 1);
    MSG_WriteBits(&msg, 1, 1);
    MSG_WriteBits(&msg, 52, 8);
    MSG_StartReading(&msg);
    EXPECT_EQ(Test_CatchError([&] { MSG_GetDeltaEntity(&msg, &a, &out, 5); }, &text), ERRLVL_DROP);
    EXPECT_EQ(text, "Bad delta entity field count: 52");
}

// A count read past the end of the data reads no rows: the old state stays.
TEST(DeltaEntity, CountPastTheEnd)
{
    byte data[8];
    msg_t msg;
    InitMsg(&msg, data, sizeof(data));
    MSG_WriteBits(&msg, 0, 1);
    MSG_WriteBits(&msg, 1, 1);
    netEntityState_t old = {}, out;
    old.eFlags = 3;
    old.angles[1] = 45.0f;
    MSG_StartReading(&msg);
    MSG_GetDeltaEntity(&msg, &old, &out, 9);
    EXPECT_EQ(out.number, 9);
    EXPECT_EQ(out.eFlags, 3);
    EXPECT_EQ(out.angles[1], 45.0f);
}

static void RandomEntity(TestRandom &rnd, netEntityState_t *e, int changes)
{
    for (int k = 0; k < changes; k++) {
        const deltaField_t &f = entityDeltaFields[rnd.range(0, ENTITY_DELTA_FIELDS - 1)];
        int word;
        if (f.bits == 0) {
            switch (rnd.range(0, 4)) {
            case 0: word = BitsOfFloat((float)rnd.range(-5000, 5000)); break;
            case 1: word = BitsOfFloat((float)rnd.range(-100000, 100000) / 7.0f); break;
            case 2: word = BitsOfFloat(0.0f); break;
            case 3: word = BitsOfFloat(-0.0f); break;
            default: word = (int)rnd.next(); if (isnan(FloatOfBits(word))) word = 1; break;
            }
        } else {
            word = f.bits == 32 ? (int)rnd.next() : (int)(rnd.next() & ((1u << f.bits) - 1));
            if (rnd.range(0, 3) == 0)
                word = 0;
        }
        memcpy((byte *)e + f.offset, &word, 4);
    }
}

TEST(DeltaEntity, RandomStatesRoundTrip)
{
    TestRandom rnd(31337);
    static byte data[MAX_MSGLEN];
    for (int trial = 0; trial < 300; trial++) {
        netEntityState_t from = {}, to, out;
        from.number = rnd.range(0, 1022);
        RandomEntity(rnd, &from, rnd.range(0, 60));
        to = from;
        RandomEntity(rnd, &to, rnd.range(0, 8));
        msg_t msg;
        InitMsg(&msg, data, sizeof(data));
        MSG_WriteDeltaEntity(&msg, &from, &to, 1);
        MSG_StartReading(&msg);
        ASSERT_EQ(MSG_GetBits(&msg, 10), to.number);
        MSG_GetDeltaEntity(&msg, &from, &out, to.number);
        // -0.0 travels as zero; everything else is exact.
        for (int i = 0; i < ENTITY_DELTA_FIELDS; i++) {
            const deltaField_t &f = entityDeltaFields[i];
            int want, got, was;
            memcpy(&want, (byte *)&to + f.offset, 4);
            memcpy(&got, (byte *)&out + f.offset, 4);
            memcpy(&was, (byte *)&from + f.offset, 4);
            if (f.bits == 0 && want != was && FloatOfBits(want) == 0.0f)
                want = BitsOfFloat(0.0f);
            ASSERT_EQ(got, want) << "trial " << trial << " field " << f.name;
        }
        EXPECT_EQ(out.number, to.number);
        EXPECT_EQ(msg.readPos, msg.usedSize);
    }
}

// ---------------------------------------------------------------------------
// Players

TEST(DeltaPlayer, SignedRowsAndNullOld)
{
    static byte data[1024];
    msg_t msg;
    InitMsg(&msg, data, sizeof(data));
    netPlayerState_t to = {}, out;
    to.weaponTime = -5;
    to.viewheight = -100;
    to.pm_time = -32768;
    to.origin[0] = -12.0f;
    to.viewangles[2] = 0.25f;
    MSG_WriteDeltaPlayer(&msg, nullptr, &to);
    MSG_StartReading(&msg);
    memset(&out, 0x33, sizeof(out));
    MSG_GetDeltaPlayer(&msg, nullptr, &out);
    EXPECT_EQ(out.weaponTime, -5);
    EXPECT_EQ(out.viewheight, -100);
    EXPECT_EQ(out.pm_time, -32768);
    EXPECT_EQ(out.origin[0], -12.0f);
    EXPECT_EQ(out.viewangles[2], 0.25f);
    EXPECT_EQ(out.stats[0], 0);
    EXPECT_EQ(out.commandTime, 0);
}

TEST(DeltaPlayer, OnlyOneStatChanged)
{
    byte data[64];
    msg_t msg;
    InitMsg(&msg, data, sizeof(data));
    netPlayerState_t a = {}, b = {};
    b.stats[3] = -7;
    MSG_WriteDeltaPlayer(&msg, &a, &b);
    BitPeek p(msg);
    EXPECT_EQ(p.bits(8), 0);
    EXPECT_EQ(p.bits(1), 1);
    EXPECT_EQ(p.bits(1), 1);
    EXPECT_EQ(p.bits(16), 0x0008);
    EXPECT_EQ(p.bits(-16), -7);
    EXPECT_EQ(p.bits(1), 0);
    EXPECT_EQ(p.bits(1), 0);
    EXPECT_EQ(p.bits(1), 0);
    EXPECT_EQ(p.msg.readPos, msg.usedSize);

    netPlayerState_t out;
    MSG_StartReading(&msg);
    MSG_GetDeltaPlayer(&msg, &a, &out);
    EXPECT_EQ(out.stats[3], -7);
}

TEST(DeltaPlayer, RandomStatesRoundTrip)
{
    TestRandom rnd(8080);
    static byte data[MAX_MSGLEN];
    for (int trial = 0; trial < 300; trial++) {
        netPlayerState_t from = {}, to, out;
        for (int k = 0; k < 2; k++) {
            netPlayerState_t *ps = k ? &to : &from;
            if (k)
                *ps = from;
            int changes = k ? rnd.range(0, 10) : rnd.range(0, 60);
            for (int c = 0; c < changes; c++) {
                const deltaField_t &f = playerDeltaFields[rnd.range(0, PLAYER_DELTA_FIELDS - 1)];
                int word;
                if (f.bits == 0) {
                    word = rnd.range(0, 1) ? BitsOfFloat((float)rnd.range(-4096, 4095))
                                           : BitsOfFloat((float)rnd.range(-900000, 900000) / 9.0f);
                } else {
                    int w = f.bits < 0 ? -f.bits : f.bits;
                    unsigned v = w == 32 ? rnd.next() : rnd.next() & ((1u << w) - 1);
                    if (f.bits < 0 && (v & (1u << (w - 1))))
                        v |= ~((1u << w) - 1);
                    word = (int)v;
                }
                memcpy((byte *)ps + f.offset, &word, 4);
            }
            if (rnd.range(0, 1)) {
                ps->stats[rnd.range(0, 15)] = (short)rnd.next();
                ps->persistant[rnd.range(0, 15)] = (short)rnd.next();
                ps->ammo[rnd.range(0, 15)] = (short)rnd.next();
                ps->powerups[rnd.range(0, 15)] = (int)rnd.next();
            }
        }
        msg_t msg;
        InitMsg(&msg, data, sizeof(data));
        MSG_WriteDeltaPlayer(&msg, &from, &to);
        MSG_StartReading(&msg);
        MSG_GetDeltaPlayer(&msg, &from, &out);
        // The words that are never sent stay as the old state had them.
        to.localOnly136 = from.localOnly136;
        memcpy(to.localOnly452, from.localOnly452, sizeof(to.localOnly452));
        ASSERT_EQ(memcmp(&out, &to, sizeof(out)), 0) << "trial " << trial;
        EXPECT_EQ(msg.readPos, msg.usedSize);
    }
}

TEST(DeltaPlayer, CountAboveTheTable)
{
    TestEngine_Init();
    byte data[16];
    msg_t msg;
    InitMsg(&msg, data, sizeof(data));
    MSG_WriteBits(&msg, 49, 8);
    MSG_StartReading(&msg);
    netPlayerState_t out;
    std::string text;
    EXPECT_EQ(Test_CatchError([&] { MSG_GetDeltaPlayer(&msg, nullptr, &out); }, &text), ERRLVL_DROP);
    EXPECT_EQ(text, "Bad delta player field count: 49");
}

// ---------------------------------------------------------------------------
// User commands

static netUserCmd_t Command(int time)
{
    netUserCmd_t c = {};
    c.cmdTime = time;
    c.aimAngles[1] = 1000;
    c.buttonBits = 1;
    c.weaponNum = 3;
    c.moveForward = 127;
    return c;
}

TEST(DeltaUserCommand, TimeForms)
{
    struct {
        int from, to;
        int shortForm;
    } cases[] = { { 1000, 1300, 0 }, { 1000, 1255, 1 }, { 1000, 1000, 1 }, { 1000, 999, 0 }, { 1000, 1256, 0 } };
    for (auto &c : cases) {
        byte data[64];
        msg_t msg;
        InitMsg(&msg, data, sizeof(data));
        netUserCmd_t a = Command(c.from), b = Command(c.to);
        MSG_WriteDeltaUserCommandKeyed(&msg, 0x1234, &a, &b);
        BitPeek p(msg);
        ASSERT_EQ(p.bits(1), c.shortForm) << c.to;
        if (c.shortForm) {
            EXPECT_EQ(p.bits(8), c.to - c.from);
        } else {
            EXPECT_EQ(p.bits(32), c.to);
        }
        EXPECT_EQ(p.bits(1), 0);   // nothing else changed
        EXPECT_EQ(p.msg.readPos, msg.usedSize);

        netUserCmd_t out;
        MSG_StartReading(&msg);
        MSG_GetDeltaUserCommandKeyed(&msg, 0x1234, &a, &out);
        EXPECT_EQ(memcmp(&out, &b, sizeof(out)), 0);
    }
}

TEST(DeltaUserCommand, KeyedRoundTripNeedsTheKey)
{
    TestRandom rnd(555);
    int differed = 0;
    for (int trial = 0; trial < 300; trial++) {
        netUserCmd_t a = {}, b;
        a.cmdTime = (int)rnd.next();
        b = a;
        b.cmdTime = a.cmdTime + rnd.range(-10, 400);
        if (rnd.range(0, 1))
            b.aimAngles[rnd.range(0, 2)] = rnd.range(0, 65535);
        if (rnd.range(0, 1))
            b.buttonBits = rnd.range(0, 65535);
        if (rnd.range(0, 1))
            b.weaponNum = (unsigned char)rnd.range(0, 255);
        if (rnd.range(0, 1))
            b.moveForward = (signed char)rnd.range(-128, 127);
        if (rnd.range(0, 1))
            b.moveRight = (signed char)rnd.range(-128, 127);
        if (rnd.range(0, 1))
            b.moveUp = (signed char)rnd.range(-128, 127);
        int key = (int)rnd.next();

        byte data[128];
        msg_t msg;
        InitMsg(&msg, data, sizeof(data));
        MSG_WriteDeltaUserCommandKeyed(&msg, key, &a, &b);
        netUserCmd_t out;
        MSG_StartReading(&msg);
        MSG_GetDeltaUserCommandKeyed(&msg, key, &a, &out);
        ASSERT_EQ(memcmp(&out, &b, sizeof(out)), 0) << trial;

        MSG_StartReading(&msg);
        MSG_GetDeltaUserCommandKeyed(&msg, key ^ 0x5A5A, &a, &out);
        if (memcmp(&out, &b, sizeof(out)))
            differed++;

        InitMsg(&msg, data, sizeof(data));
        MSG_WriteDeltaUserCommand(&msg, &a, &b);
        MSG_StartReading(&msg);
        MSG_GetDeltaUserCommand(&msg, &a, &out);
        ASSERT_EQ(memcmp(&out, &b, sizeof(out)), 0) << trial;
    }
    EXPECT_GT(differed, 100);   // a wrong key garbles every changed field
}

// ---------------------------------------------------------------------------
// Traces

TEST(DeltaTrace, ShownetLines)
{
    TestEngine_Init();
    Cvar_Get("cl_shownet", "0", CVF_TEMP);
    Cvar_SetForced("cl_shownet", "4");
    byte data[256];
    msg_t msg;
    netEntityState_t a = {}, b = {}, out;
    a.number = b.number = 12;
    b.eType = 7;
    b.origin[0] = 2.5f;
    b.pos.trBase[0] = -3.0f;
    InitMsg(&msg, data, sizeof(data));
    MSG_WriteDeltaEntity(&msg, &a, &b, 0);
    MSG_WriteDeltaEntity(&msg, &a, nullptr, 0);
    BitPeek head(msg);
    head.bits(10);
    head.bits(1);
    head.bits(1);
    head.bits(8);
    int readPosAfterCount = head.msg.readPos;
    MSG_StartReading(&msg);
    Test_StartPrintCapture();
    MSG_GetBits(&msg, 10);
    int numberBits = msg.bitPos;   // the number's code, counted as its 10 bits
    MSG_GetDeltaEntity(&msg, &a, &out, 12);
    int afterFirst = msg.bitPos - numberBits + 10;
    MSG_GetBits(&msg, 10);
    MSG_GetDeltaEntity(&msg, &a, &out, 12);
    std::string printed = Test_StopPrintCapture();
    char expect[256];
    snprintf(expect, sizeof(expect), "%3i: #12  pos.trBase[0]:-3 eType:7 origin[0]:2.500000  (%i bits)\n",
             readPosAfterCount, afterFirst);
    EXPECT_EQ(printed.substr(0, printed.find('\n') + 1), expect);
    EXPECT_NE(printed.find("#12  remove\n"), std::string::npos) << printed;

    netPlayerState_t pa = {}, pb = {}, pout;
    pb.ammo[2] = 50;
    pb.bobCycle = 4;
    InitMsg(&msg, data, sizeof(data));
    MSG_WriteDeltaPlayer(&msg, &pa, &pb);
    MSG_StartReading(&msg);
    Test_StartPrintCapture();
    MSG_GetDeltaPlayer(&msg, &pa, &pout);
    printed = Test_StopPrintCapture();
    snprintf(expect, sizeof(expect), "  0: playerstate bobCycle:4 PS_AMMO  (%i bits)\n", msg.bitPos);
    EXPECT_EQ(printed, expect);

    Cvar_SetForced("cl_shownet", "0");
    MSG_StartReading(&msg);
    Test_StartPrintCapture();
    MSG_GetDeltaPlayer(&msg, &pa, &pout);
    EXPECT_EQ(Test_StopPrintCapture(), "");
}

TEST(DeltaReport, ChangeVectorsPrintsNothingUncounted)
{
    TestEngine_Init();
    Test_StartPrintCapture();
    MSG_ChangeVectors_f();
    EXPECT_EQ(Test_StopPrintCapture(), "");
}

// Random bytes into the delta readers: errors are drop errors, never a
// crash or a read past the array.
TEST(DeltaFuzz, ReadersStayInsideTheArray)
{
    TestEngine_Init();
    TestRandom rnd(999);
    for (int trial = 0; trial < 400; trial++) {
        int size = rnd.range(1, 120);
        GuardedArray array(size);
        for (int i = 0; i < size; i++)
            array.data()[i] = (byte)rnd.next();
        msg_t msg;
        MSG_InitBuffer(&msg, array.data(), size);
        msg.usedSize = rnd.range(0, size);
        netEntityState_t e = {};
        netPlayerState_t ps = {};
        netUserCmd_t cmd = {};
        int level = Test_CatchError([&] {
            for (int op = 0; op < 20; op++) {
                switch (rnd.range(0, 3)) {
                case 0: MSG_GetDeltaEntity(&msg, &e, &e, rnd.range(0, 1023)); break;
                case 1: MSG_GetDeltaPlayer(&msg, &ps, &ps); break;
                case 2: MSG_GetDeltaUserCommandKeyed(&msg, (int)rnd.next(), &cmd, &cmd); break;
                default: MSG_GetDeltaUserCommand(&msg, &cmd, &cmd); break;
                }
            }
        });
        EXPECT_TRUE(level == -1 || level == ERRLVL_DROP);
    }
}
