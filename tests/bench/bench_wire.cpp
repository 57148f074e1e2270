// Wire benchmarks, ratios measured in one run:
//   - static Huffman encode and decode throughput of the message layer
//     against walking the trees bit by bit (the plain reference coder);
//   - bits per delta-coded entity and player state for typical changes,
//     against the raw record size;
//   - bytes on the wire for a 16384-byte reliable message through the net
//     channel, against the message itself.
#include <windows.h>

#include <stdio.h>

#include <vector>

#include "common/huffman.h"
#include "support/test_support.h"

static double Seconds(void)
{
    static LARGE_INTEGER frequency;
    if (!frequency.QuadPart)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (double)now.QuadPart / (double)frequency.QuadPart;
}

// Bytes drawn with the trained frequencies: what game traffic looks like.
static void TypicalBytes(std::vector<byte> &out, int count)
{
    long long total = 0;
    for (int v = 0; v < 256; v++)
        total += msgByteFrequencies[v];
    uint32_t state = 12345;
    out.resize(count);
    for (int i = 0; i < count; i++) {
        state = state * 1664525u + 1013904223u;
        long long pick = (long long)((state >> 8) % (uint32_t)total);
        int v = 0;
        while (pick >= msgByteFrequencies[v])
            pick -= msgByteFrequencies[v++];
        out[i] = (byte)v;
    }
}

static void BenchHuffman(void)
{
    const int count = 1 << 20;
    std::vector<byte> input;
    TypicalBytes(input, count);
    std::vector<byte> coded(count * 2), decoded(count);
    msg_t msg;
    MSG_InitBuffer(&msg, coded.data(), (int)coded.size());

    double t0 = Seconds();
    const int rounds = 8;
    for (int r = 0; r < rounds; r++) {
        MSG_InitBuffer(&msg, coded.data(), (int)coded.size());
        for (int i = 0; i < count; i++)
            MSG_WriteBits(&msg, input[i], 8);
    }
    double engineEncode = (Seconds() - t0) / rounds;
    int codedBytes = msg.usedSize;

    t0 = Seconds();
    for (int r = 0; r < rounds; r++) {
        int cursor = 0;
        for (int i = 0; i < count; i++)
            Huff_EncodeSymbolAt(&msgHuffman.compressor, input[i], coded.data(), &cursor, (int)coded.size() * 8);
    }
    double treeEncode = (Seconds() - t0) / rounds;

    t0 = Seconds();
    for (int r = 0; r < rounds; r++) {
        MSG_StartReading(&msg);
        for (int i = 0; i < count; i++)
            decoded[i] = (byte)MSG_GetBits(&msg, 8);
    }
    double engineDecode = (Seconds() - t0) / rounds;
    bool same = decoded == input;

    t0 = Seconds();
    for (int r = 0; r < rounds; r++) {
        int cursor = 0;
        for (int i = 0; i < count; i++)
            decoded[i] = (byte)Huff_DecodeSymbolAt(msgHuffman.decompressor.root, coded.data(), &cursor,
                                                   (int)coded.size() * 8);
    }
    double treeDecode = (Seconds() - t0) / rounds;

    double mb = count / 1048576.0;
    printf("huffman: %d typical bytes -> %d coded (%.3f of raw), round trip %s\n", count, codedBytes,
           (double)codedBytes / count, same ? "exact" : "WRONG");
    printf("huffman encode: %.1f MB/s (tree walk %.1f MB/s), speed ratio %.2fx\n", mb / engineEncode,
           mb / treeEncode, treeEncode / engineEncode);
    printf("huffman decode: %.1f MB/s (tree walk %.1f MB/s), speed ratio %.2fx\n", mb / engineDecode,
           mb / treeDecode, treeDecode / engineDecode);
}

static void BenchDeltas(void)
{
    static byte data[MAX_MSGLEN];
    msg_t msg;

    // A moving entity: new trajectory base and time, sometimes an event.
    netEntityState_t from = {}, to;
    from.number = 120;
    from.eType = 1;
    from.pos.trType = 2;
    from.pos.trBase[0] = 100.0f;
    from.pos.trBase[1] = -250.0f;
    from.pos.trBase[2] = 24.0f;
    from.modelindex = 12;
    from.solid = 0x400c0c;
    long long entityBits = 0;
    const int frames = 1000;
    for (int f = 0; f < frames; f++) {
        to = from;
        to.pos.trTime = 5000 + f * 50;
        to.pos.trBase[0] = from.pos.trBase[0] + (float)((f % 7) - 3);
        to.pos.trBase[1] = from.pos.trBase[1] + 0.5f * (float)(f % 5);
        to.apos.trBase[1] = (float)((f * 3) % 360);
        if (f % 10 == 0)
            to.event = (to.event + 1) & 1023;
        MSG_InitBuffer(&msg, data, sizeof(data));
        MSG_WriteDeltaEntity(&msg, &from, &to, 0);
        entityBits += msg.bitPos;
        from = to;
    }
    double perEntity = (double)entityBits / frames;
    printf("entity delta: %.1f bits for a moving entity (raw record %d bits), %.3f of raw\n", perEntity,
           (int)sizeof(netEntityState_t) * 8, perEntity / (sizeof(netEntityState_t) * 8));

    netEntityState_t idle = from;
    MSG_InitBuffer(&msg, data, sizeof(data));
    MSG_WriteDeltaEntity(&msg, &idle, &idle, 1);
    printf("entity delta: %d bits for an idle forced entity\n", msg.bitPos);

    // A running player: command time, origin, velocity, view angles.
    netPlayerState_t ps = {}, next;
    ps.origin[0] = 300.0f;
    ps.viewheight = 26;
    ps.stats[0] = 100;
    long long playerBits = 0;
    for (int f = 0; f < frames; f++) {
        next = ps;
        next.commandTime = 5000 + f * 16;
        next.origin[0] += 5.0f;
        next.origin[1] += 0.25f * (float)(f % 3);
        next.velocity[0] = 320.0f;
        next.velocity[1] = (float)(f % 9) * 1.5f;
        next.viewangles[1] = (float)(f % 360) * 0.7f;
        next.bobCycle = (ps.bobCycle + 3) & 255;
        if (f % 50 == 0)
            next.stats[0] = 100 - (f / 50);
        MSG_InitBuffer(&msg, data, sizeof(data));
        MSG_WriteDeltaPlayer(&msg, &ps, &next);
        playerBits += msg.bitPos;
        ps = next;
    }
    double perPlayer = (double)playerBits / frames;
    printf("player delta: %.1f bits for a running player (raw record %d bits), %.3f of raw\n", perPlayer,
           (int)sizeof(netPlayerState_t) * 8, perPlayer / (sizeof(netPlayerState_t) * 8));
}

static void BenchChannel(void)
{
    static byte message[MAX_MSGLEN];
    std::vector<byte> typical;
    TypicalBytes(typical, MAX_MSGLEN);
    memcpy(message, typical.data(), MAX_MSGLEN);
    netAddress_t loopback = {};
    loopback.type = ADDR_LOOPBACK;
    for (int side = 0; side < 2; side++) {
        static netChannel_t chan;
        Netchan_Open(side, &chan, loopback, 0);
        Netchan_Transmit(&chan, MAX_MSGLEN, message);
        while (chan.unsentPending)
            Netchan_TransmitNextFragment(&chan);
        static byte data[MAX_MSGLEN];
        msg_t msg;
        MSG_InitBuffer(&msg, data, sizeof(data));
        netAddress_t from;
        int packets = 0, bytes = 0;
        while (NET_ReadLoopback(side ^ 1, &from, &msg)) {
            packets++;
            bytes += msg.usedSize;
        }
        printf("reliable message of %d bytes, %s to %s: %d packets, %d bytes on the wire (%.4f of the message)\n",
               MAX_MSGLEN, netSideNames[side], netSideNames[side ^ 1], packets, bytes, (double)bytes / MAX_MSGLEN);
    }
    // The same message content as a Huffman-coded payload.
    static byte coded[MAX_MSGLEN * 2];
    msg_t msg;
    MSG_InitBuffer(&msg, coded, sizeof(coded));
    for (int i = 0; i < MAX_MSGLEN; i++)
        MSG_WriteBits(&msg, message[i], 8);
    printf("the same %d typical bytes Huffman-coded first: %d bytes of payload (%.3f)\n", MAX_MSGLEN, msg.usedSize,
           (double)msg.usedSize / MAX_MSGLEN);
}

int main(void)
{
    TestEngine_Init();
    Netchan_RegisterCvars(0);
    byte scratch[4];
    msg_t msg;
    double t0 = Seconds();
    MSG_InitBuffer(&msg, scratch, sizeof(scratch));
    printf("static tree training: %.1f ms\n", (Seconds() - t0) * 1000.0);
    BenchHuffman();
    BenchDeltas();
    BenchChannel();
    return 0;
}
