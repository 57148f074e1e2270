// The Huffman coder: the static message code, the adaptive update rule and
// its invariants, and the packed form of connectionless packets.
#include <gtest/gtest.h>

#include <set>

#include "common/huffman.h"
#include "support/test_support.h"
#include "tests/common/wire_test_util.h"

static std::string CodeText(const huffNode_t *node)
{
    std::string bits;
    for (; node->parent; node = node->parent)
        bits.insert(bits.begin(), node->parent->oneChild == node ? '1' : '0');
    return bits;
}

static void BuildStatic(void)
{
    byte data[4];
    msg_t msg;
    MSG_InitBuffer(&msg, data, sizeof(data));   // the first one trains the trees
    ASSERT_TRUE(msgHuffmanBuilt);
}

// Every structural rule of a tree: the rank list is sorted by weight from the
// escape node, each run of equal weights shares one slot naming its last
// node, inner weights are the sums of their children, links agree.
static void CheckTreeInvariants(const huffTree_t *tree)
{
    const huffNode_t *escape = tree->symbolNode[HUFF_SYMBOL_ESCAPE];
    ASSERT_EQ(tree->rankHead, escape);
    ASSERT_EQ(escape->weight, 0);
    ASSERT_EQ(escape->prevRank, nullptr);

    int listed = 0;
    std::set<const huffSlot_t *> closedSlots;
    for (const huffNode_t *n = tree->rankHead; n; n = n->nextRank) {
        listed++;
        ASSERT_LE(listed, tree->nodesUsed) << "rank list loops";
        if (n->nextRank) {
            ASSERT_EQ(n->nextRank->prevRank, n);
            ASSERT_LE(n->weight, n->nextRank->weight);
        }
        if (n == escape)
            continue;
        ASSERT_NE(n->blockSlot, nullptr);
        ASSERT_EQ(closedSlots.count(n->blockSlot), 0u) << "a block is not contiguous";
        bool last = !n->nextRank || n->nextRank->weight != n->weight;
        if (last) {
            ASSERT_EQ(n->blockSlot->leader, n);
            closedSlots.insert(n->blockSlot);
        } else {
            ASSERT_EQ(n->nextRank->blockSlot, n->blockSlot);
        }
    }
    ASSERT_EQ(listed, tree->nodesUsed);

    for (int i = 0; i < tree->nodesUsed; i++) {
        const huffNode_t *n = &tree->nodePool[i];
        if (n->symbol == HUFF_SYMBOL_INTERNAL) {
            ASSERT_NE(n->zeroChild, nullptr);
            ASSERT_NE(n->oneChild, nullptr);
            ASSERT_EQ(n->zeroChild->parent, n);
            ASSERT_EQ(n->oneChild->parent, n);
            ASSERT_EQ(n->weight, n->zeroChild->weight + n->oneChild->weight);
        } else {
            ASSERT_EQ(tree->symbolNode[n->symbol], n);
        }
        if (!n->parent) {
            ASSERT_EQ(tree->root, n);
        }
    }
}

TEST(HuffmanStatic, CodesOfTheTrainedTree)
{
    BuildStatic();
    struct {
        int symbol;
        const char *code;
    } cases[] = {
        { 0, "01" },        { 255, "001001" },           { 1, "11011" },
        { 32, "111011" },   { 247, "00000000101" },      { HUFF_SYMBOL_ESCAPE, "00000000100" },
    };
    for (auto &c : cases)
        EXPECT_EQ(CodeText(msgHuffman.compressor.symbolNode[c.symbol]), c.code) << "symbol " << c.symbol;

    int shortest = 99, longest = 0;
    for (int v = 0; v < 256; v++) {
        int length = Huff_CodeLength(msgHuffman.compressor.symbolNode[v]);
        shortest = std::min(shortest, length);
        longest = std::max(longest, length);
    }
    EXPECT_EQ(shortest, 2);
    EXPECT_EQ(longest, 11);
    EXPECT_EQ(msgHuffman.compressor.symbolNode[HUFF_SYMBOL_ESCAPE]->weight, 0);
}

TEST(HuffmanStatic, BothTreesIdenticalAndSound)
{
    BuildStatic();
    CheckTreeInvariants(&msgHuffman.compressor);
    CheckTreeInvariants(&msgHuffman.decompressor);
    long long total = 0;
    for (int v = 0; v < 256; v++) {
        EXPECT_EQ(CodeText(msgHuffman.compressor.symbolNode[v]), CodeText(msgHuffman.decompressor.symbolNode[v]));
        total += msgByteFrequencies[v];
    }
    EXPECT_EQ(total, 1053340);
    EXPECT_EQ(msgHuffman.compressor.root->weight, 1053340);
}

// The table forms used by the message layer agree with walking the trees.
TEST(HuffmanStatic, TablesAgreeWithTreeWalks)
{
    BuildStatic();
    byte a[64], b[64];
    for (int v = 0; v < 256; v++) {
        int ca = 3, cb = 3;   // start inside a byte, after three bits
        memset(a, 0xAA, sizeof(a));
        memset(b, 0xAA, sizeof(b));
        Huff_EncodeSymbolAt(&msgHuffman.compressor, v, a, &ca, sizeof(a) * 8);
        Huff_EncodeStaticAt(v, b, &cb);
        ASSERT_EQ(ca, cb) << v;
        ASSERT_EQ(memcmp(a, b, sizeof(a)), 0) << v;
    }
    TestRandom rnd(7);
    byte stream[256];
    for (int trial = 0; trial < 200; trial++) {
        for (auto &x : stream)
            x = (byte)rnd.next();
        int limit = rnd.range(0, (int)sizeof(stream) * 8);
        int ca = 0, cb = 0;
        while (ca < limit + 16) {
            int sa = Huff_DecodeSymbolAt(msgHuffman.decompressor.root, stream, &ca, limit);
            int sb = Huff_DecodeStaticAt(stream, &cb, limit);
            ASSERT_EQ(sa, sb);
            ASSERT_EQ(ca, cb);
        }
    }
}

TEST(HuffmanAdaptive, SameByteTwice)
{
    static huffTree_t tree;
    Huff_InitTree(&tree);
    Huff_AddSymbol(&tree, 'x');
    Huff_AddSymbol(&tree, 'x');
    EXPECT_EQ(tree.nodesUsed, 3);
    EXPECT_EQ(Huff_CodeLength(tree.symbolNode[HUFF_SYMBOL_ESCAPE]), 1);
    EXPECT_EQ(tree.root->weight, 2);
    CheckTreeInvariants(&tree);
}

// The update rule keeps every invariant whatever the input: uniform,
// skewed, runs, and every byte value.
TEST(HuffmanAdaptive, InvariantsHoldUnderRandomInput)
{
    static huffTree_t tree;
    TestRandom rnd(12345);
    for (int trial = 0; trial < 6; trial++) {
        Huff_InitTree(&tree);
        int n = 3000;
        for (int i = 0; i < n; i++) {
            int ch;
            switch (trial % 3) {
            case 0: ch = (int)(rnd.next() & 255); break;
            case 1: ch = (int)(rnd.next() % 7) * (int)(rnd.next() % 5); break;
            default: ch = (i / 50) & 255; break;
            }
            Huff_AddSymbol(&tree, ch);
            if (i % 97 == 0)
                CheckTreeInvariants(&tree);
        }
        CheckTreeInvariants(&tree);
        EXPECT_EQ(tree.root->weight, n);
        ASSERT_LE(tree.nodesUsed, 513);
    }
}

// Bit routines never touch the stream at or past their limit.
TEST(HuffmanBits, LimitsAreRespected)
{
    byte stream[2] = { 0x55, 0x55 };
    int cursor = 14;
    for (int i = 0; i < 6; i++)
        Huff_WriteBitAt(1, stream, &cursor, 16);
    EXPECT_EQ(cursor, 20);
    EXPECT_EQ(stream[1], 0x55 | 0xC0);
    cursor = 15;
    EXPECT_EQ(Huff_ReadBitAt(stream, &cursor, 16), 1);
    EXPECT_EQ(Huff_ReadBitAt(stream, &cursor, 16), 0);   // past the limit reads 0
    EXPECT_EQ(cursor, 17);
    // A bit written at a byte's bit 0 clears the byte first.
    byte b[1] = { 0xFF };
    cursor = 0;
    Huff_WriteBitAt(0, b, &cursor, 8);
    EXPECT_EQ(b[0], 0);
}

// ---------------------------------------------------------------------------
// Packed form

static msg_t PackMessage(byte *buffer, int maxsize, const void *content, int length)
{
    msg_t msg;
    memset(&msg, 0, sizeof(msg));
    msg.buffer = buffer;
    msg.maxsize = maxsize;
    memcpy(buffer, content, length);
    msg.usedSize = length;
    return msg;
}

TEST(HuffmanPack, TwoLetters)
{
    byte buffer[64];
    msg_t msg = PackMessage(buffer, sizeof(buffer), "aa", 2);
    ASSERT_TRUE(Huff_PackMessage(&msg, 0));
    ASSERT_EQ(msg.usedSize, 4);
    EXPECT_EQ(Test_Hex(buffer, 4), "00028601");
    Huff_UnpackMessage(&msg, 0);
    ASSERT_EQ(msg.usedSize, 2);
    EXPECT_EQ(memcmp(buffer, "aa", 2), 0);
}

TEST(HuffmanPack, NothingAfterTheOffset)
{
    byte buffer[32];
    msg_t msg = PackMessage(buffer, sizeof(buffer), "connect ", 8);
    ASSERT_TRUE(Huff_PackMessage(&msg, 8));
    EXPECT_EQ(msg.usedSize, 8);
    EXPECT_EQ(memcmp(buffer, "connect ", 8), 0);
    Huff_UnpackMessage(&msg, 8);
    EXPECT_EQ(msg.usedSize, 8);
    EXPECT_EQ(memcmp(buffer, "connect ", 8), 0);
}

TEST(HuffmanPack, RoundTripsKeepTheHead)
{
    TestRandom rnd(99);
    static byte buffer[40000], original[40000];
    for (int trial = 0; trial < 60; trial++) {
        int offset = rnd.range(0, 16);
        int length = offset + rnd.range(1, trial < 50 ? 2000 : 30000);
        int alphabet = rnd.range(1, 256);
        for (int i = 0; i < length; i++)
            original[i] = (byte)(rnd.next() % (uint32_t)alphabet);
        msg_t msg = PackMessage(buffer, sizeof(buffer), original, length);
        ASSERT_TRUE(Huff_PackMessage(&msg, offset));
        EXPECT_EQ(memcmp(buffer, original, offset), 0);
        Huff_UnpackMessage(&msg, offset);
        ASSERT_EQ(msg.usedSize, length);
        ASSERT_EQ(memcmp(buffer, original, length), 0) << "trial " << trial;
    }
}

// The declared count is cut to the room after the offset.
TEST(HuffmanPack, UnpackCapsTheCountAtTheCapacity)
{
    byte buffer[64];
    msg_t msg = PackMessage(buffer, sizeof(buffer), "zzzzzzzzzzzzzzzzzzzz", 20);
    ASSERT_TRUE(Huff_PackMessage(&msg, 0));
    GuardedArray small(12);
    memcpy(small.data(), buffer, msg.usedSize);
    msg_t packed;
    memset(&packed, 0, sizeof(packed));
    packed.buffer = small.data();
    packed.maxsize = 12;
    packed.usedSize = msg.usedSize;
    Huff_UnpackMessage(&packed, 0);
    EXPECT_EQ(packed.usedSize, 12);
    EXPECT_EQ(memcmp(small.data(), "zzzzzzzzzzzz", 12), 0);
}

// Input that stops early decodes what is there; the rest reads 0.
TEST(HuffmanPack, UnpackStopsAtTheEndOfTheInput)
{
    byte buffer[256];
    const char *text = "abcdefghijklmnopqrstuvwxyz";
    msg_t msg = PackMessage(buffer, sizeof(buffer), text, 26);
    ASSERT_TRUE(Huff_PackMessage(&msg, 0));
    msg.usedSize = 6;   // cut the packed bytes short
    Huff_UnpackMessage(&msg, 0);
    EXPECT_EQ(msg.usedSize, 26);
    int decoded = 0;
    while (decoded < 26 && buffer[decoded] == (byte)text[decoded])
        decoded++;
    EXPECT_GT(decoded, 0);
    EXPECT_LT(decoded, 26);
    // Past the stop nothing was decoded.
    EXPECT_EQ(buffer[25], 0);
}

// A packed form that would not fit the caller's array is refused and the
// message left as it was (never written past the array).
TEST(HuffmanPack, PackRefusesWhatDoesNotFit)
{
    TestRandom rnd(5);
    GuardedArray array(300);
    byte original[300];
    for (int i = 0; i < 300; i++)
        original[i] = (byte)rnd.next();   // incompressible: grows by escapes
    msg_t msg = PackMessage(array.data(), 300, original, 300);
    EXPECT_FALSE(Huff_PackMessage(&msg, 4));
    EXPECT_EQ(msg.usedSize, 300);
    EXPECT_EQ(memcmp(array.data(), original, 300), 0);

    // More than the 16-bit count can say.
    static byte big[70000];
    msg = PackMessage(big, sizeof(big), big, 0);
    msg.usedSize = 66000;
    EXPECT_FALSE(Huff_PackMessage(&msg, 0));
    EXPECT_EQ(msg.usedSize, 66000);
}

// Hostile packed data: any bytes, any declared count, never a read or write
// outside the array.
TEST(HuffmanPack, HostileInputStaysInside)
{
    TestRandom rnd(2024);
    for (int trial = 0; trial < 400; trial++) {
        int size = rnd.range(1, 600);
        GuardedArray array(size);
        int used = rnd.range(0, size);
        for (int i = 0; i < used; i++)
            array.data()[i] = (byte)rnd.next();
        msg_t msg;
        memset(&msg, 0, sizeof(msg));
        msg.buffer = array.data();
        msg.maxsize = size;
        msg.usedSize = used;
        int offset = rnd.range(0, 12);
        Huff_UnpackMessage(&msg, offset);
        ASSERT_LE(msg.usedSize, size);
    }
}
