// The adaptive Huffman coder: one tree per coder, nodes kept in a list by
// weight (the rank list) with equal-weight runs ("blocks") each naming its
// leader through a shared slot, so that incrementing a weight can swap the
// node with its block leader in constant time and keep the sibling property.
//
// Serves the static message code (trained once, then only read) and the
// packed form of connectionless packets (a fresh tree adapting per packet).
#include "common/huffman.h"

#include "common/common.h"

int huffBitCursor;

static void Huff_LinkAfter(huffNode_t *anchor, huffNode_t *node);
static int Huff_PackBitsNeeded(int limitBits);
static void Huff_PutInPlaceOf(huffTree_t *tree, huffNode_t *node, huffNode_t *replacement);

// ---------------------------------------------------------------------------
// Trees

void Huff_InitTree(huffTree_t *tree)
{
    memset(tree, 0, sizeof(*tree));
    huffNode_t *escape = &tree->nodePool[tree->nodesUsed++];
    escape->symbol = HUFF_SYMBOL_ESCAPE;
    escape->weight = 0;
    tree->root = escape;
    tree->rankHead = escape;
    tree->rankTail = escape;
    tree->symbolNode[HUFF_SYMBOL_ESCAPE] = escape;
}

void Huff_InitPair(huffPair_t *pair)
{
    Huff_InitTree(&pair->compressor);
    Huff_InitTree(&pair->decompressor);
}

huffSlot_t *Huff_AllocBlockSlot(huffTree_t *tree)
{
    if (tree->freeSlots) {
        huffSlot_t *slot = tree->freeSlots;
        tree->freeSlots = slot->nextFree;
        slot->nextFree = nullptr;
        slot->leader = nullptr;
        return slot;
    }
    // A tree never holds more blocks than nodes (at most 513), so the pool
    // of 768 cannot run dry.
    return &tree->slotPool[tree->slotsUsed++];
}

void Huff_FreeBlockSlot(huffTree_t *tree, huffSlot_t *slot)
{
    if (!slot)
        return;
    slot->leader = nullptr;
    slot->nextFree = tree->freeSlots;
    tree->freeSlots = slot;
}

// Links node into the rank list directly after anchor.
static void Huff_LinkAfter(huffNode_t *anchor, huffNode_t *node)
{
    node->prevRank = anchor;
    node->nextRank = anchor->nextRank;
    if (anchor->nextRank)
        anchor->nextRank->prevRank = node;
    anchor->nextRank = node;
}

// Makes `replacement` the child that `node` is of its parent (or the root).
static void Huff_PutInPlaceOf(huffTree_t *tree, huffNode_t *node, huffNode_t *replacement)
{
    if (node->parent) {
        if (node->parent->zeroChild == node)
            node->parent->zeroChild = replacement;
        else
            node->parent->oneChild = replacement;
    } else {
        tree->root = replacement;
    }
}

void Huff_SwapSubtrees(huffTree_t *tree, huffNode_t *a, huffNode_t *b)
{
    // The order of these three steps decides what happens to siblings (the
    // parent's children stay put when a was the zero child and swap when it
    // was the one child); peers rely on the exact trees this gives.
    Huff_PutInPlaceOf(tree, a, b);
    Huff_PutInPlaceOf(tree, b, a);
    huffNode_t *t = a->parent;
    a->parent = b->parent;
    b->parent = t;
}

void Huff_SwapRanks(huffNode_t *a, huffNode_t *b)
{
    huffNode_t *t = a->nextRank;
    a->nextRank = b->nextRank;
    b->nextRank = t;
    t = a->prevRank;
    a->prevRank = b->prevRank;
    b->prevRank = t;
    // Neighbours in the list: after the exchange a node may point at itself.
    if (a->nextRank == a)
        a->nextRank = b;
    if (b->nextRank == b)
        b->nextRank = a;
    // The back links first, then the forward ones: this order also repairs
    // the self-pointing prevRank of the adjacent case.
    if (a->nextRank)
        a->nextRank->prevRank = a;
    if (b->nextRank)
        b->nextRank->prevRank = b;
    if (a->prevRank)
        a->prevRank->nextRank = a;
    if (b->prevRank)
        b->prevRank->nextRank = b;
}

void Huff_IncrementWeight(huffTree_t *tree, huffNode_t *node)
{
    if (!node)
        return;

    // Move node to the top of its block (the leader's place) first, so that
    // raising its weight keeps the rank list sorted.
    if (node->nextRank && node->nextRank->weight == node->weight) {
        huffNode_t *leader = node->blockSlot->leader;
        if (leader != node->parent)
            Huff_SwapSubtrees(tree, leader, node);
        Huff_SwapRanks(leader, node);
    }

    // Leave the block.
    if (node->prevRank && node->prevRank->weight == node->weight) {
        node->blockSlot->leader = node->prevRank;
    } else {
        Huff_FreeBlockSlot(tree, node->blockSlot);
    }
    node->blockSlot = nullptr;

    node->weight++;

    // Join the block above, or start one.
    if (node->nextRank && node->nextRank->weight == node->weight) {
        node->blockSlot = node->nextRank->blockSlot;
    } else {
        node->blockSlot = Huff_AllocBlockSlot(tree);
        node->blockSlot->leader = node;
    }

    if (node->parent) {
        Huff_IncrementWeight(tree, node->parent);
        if (node->prevRank == node->parent) {
            Huff_SwapRanks(node, node->parent);
            if (node->blockSlot->leader == node)
                node->blockSlot->leader = node->parent;
        }
    }
}

void Huff_AddSymbol(huffTree_t *tree, int ch)
{
    ch &= 255;
    if (tree->symbolNode[ch]) {
        Huff_IncrementWeight(tree, tree->symbolNode[ch]);
        return;
    }

    huffNode_t *escape = tree->symbolNode[HUFF_SYMBOL_ESCAPE];
    // Two nodes per new symbol, at most 256 symbols: 513 of the 768 nodes.
    huffNode_t *leaf = &tree->nodePool[tree->nodesUsed++];
    huffNode_t *inner = &tree->nodePool[tree->nodesUsed++];

    inner->symbol = HUFF_SYMBOL_INTERNAL;
    inner->weight = 1;
    huffNode_t *follower = escape->nextRank;
    if (follower && follower->weight == 1) {
        inner->blockSlot = follower->blockSlot;
    } else {
        inner->blockSlot = Huff_AllocBlockSlot(tree);
        inner->blockSlot->leader = inner;
    }
    Huff_LinkAfter(escape, inner);

    leaf->symbol = ch;
    leaf->weight = 1;
    Huff_LinkAfter(escape, leaf);
    leaf->blockSlot = leaf->nextRank->blockSlot;

    // The inner node takes the escape node's place in the tree.
    Huff_PutInPlaceOf(tree, escape, inner);
    inner->oneChild = leaf;
    inner->zeroChild = escape;
    inner->parent = escape->parent;
    leaf->parent = inner;
    escape->parent = inner;

    tree->symbolNode[ch] = leaf;
    Huff_IncrementWeight(tree, inner->parent);
}

// ---------------------------------------------------------------------------
// Bits

void Huff_WriteBitAt(int bit, byte *stream, int *cursor, int limitBits)
{
    int n = *cursor;
    if (n >= 0 && n < limitBits) {
        if ((n & 7) == 0)
            stream[n >> 3] = 0;
        stream[n >> 3] |= (byte)((bit & 1) << (n & 7));
    }
    *cursor = n + 1;
}

int Huff_ReadBitAt(const byte *stream, int *cursor, int limitBits)
{
    int n = *cursor;
    *cursor = n + 1;
    if (n < 0 || n >= limitBits)
        return 0;
    return (stream[n >> 3] >> (n & 7)) & 1;
}

void Huff_WriteBit(int bit, byte *stream, int limitBits)
{
    Huff_WriteBitAt(bit, stream, &huffBitCursor, limitBits);
}

int Huff_ReadBit(const byte *stream, int limitBits)
{
    return Huff_ReadBitAt(stream, &huffBitCursor, limitBits);
}

int Huff_CodeLength(const huffNode_t *node)
{
    int length = 0;
    for (; node && node->parent; node = node->parent)
        length++;
    return length;
}

void Huff_EmitPath(const huffNode_t *node, byte *stream, int limitBits)
{
    // Collect the path leaf to root, then write it root first.  A tree of
    // 513 nodes is at most 256 levels deep.
    int bits[HUFF_NODE_POOL];
    int count = 0;
    for (; node && node->parent; node = node->parent)
        bits[count++] = node->parent->oneChild == node ? 1 : 0;
    while (count > 0)
        Huff_WriteBit(bits[--count], stream, limitBits);
}

void Huff_EncodeSymbol(huffTree_t *tree, int ch, byte *stream, int limitBits)
{
    ch &= 255;
    if (tree->symbolNode[ch]) {
        Huff_EmitPath(tree->symbolNode[ch], stream, limitBits);
        return;
    }
    Huff_EmitPath(tree->symbolNode[HUFF_SYMBOL_ESCAPE], stream, limitBits);
    for (int i = 7; i >= 0; i--)
        Huff_WriteBit((ch >> i) & 1, stream, limitBits);
}

void Huff_EncodeSymbolAt(huffTree_t *tree, int ch, byte *stream, int *cursor, int limitBits)
{
    huffBitCursor = *cursor;
    Huff_EmitPath(tree->symbolNode[ch & 255], stream, limitBits);
    *cursor = huffBitCursor;
}

int Huff_DecodeSymbol(const huffNode_t *root, const byte *stream, int limitBits)
{
    const huffNode_t *node = root;
    if (!node)
        return 0;
    while (node->symbol == HUFF_SYMBOL_INTERNAL) {
        node = Huff_ReadBit(stream, limitBits) ? node->oneChild : node->zeroChild;
        if (!node)
            return 0;
    }
    return node->symbol;
}

int Huff_DecodeSymbolAt(const huffNode_t *root, const byte *stream, int *cursor, int limitBits)
{
    huffBitCursor = *cursor;
    int symbol = Huff_DecodeSymbol(root, stream, limitBits);
    *cursor = huffBitCursor;
    return symbol;
}

// ---------------------------------------------------------------------------
// The packed form of connectionless packets: a 16-bit big-endian byte count,
// then each byte coded by a tree that starts empty and learns as it goes.

// Scratch of one pack or unpack (main thread only; never nested).
static huffTree_t packTree;
static byte packWork[HUFF_WORK_BYTES];

// Bits the work area may take: it must fit the 65536-byte work area and the
// room after the offset in the caller's array.
static int Huff_PackBitsNeeded(int limitBits)
{
    return limitBits < HUFF_WORK_BYTES * 8 ? limitBits : HUFF_WORK_BYTES * 8;
}

int Huff_PackMessage(msg_t *msg, int offset)
{
    int n = msg->usedSize - offset;
    if (n <= 0 || offset < 0)
        return 1;
    // The count travels in 16 bits.
    if (n > 0xFFFF)
        return 0;

    int room = msg->maxsize - offset;
    int limitBits = Huff_PackBitsNeeded(room * 8);

    Huff_InitTree(&packTree);
    packWork[0] = (byte)(n >> 8);
    packWork[1] = (byte)n;
    huffBitCursor = 16;
    const byte *input = msg->buffer + offset;
    for (int i = 0; i < n; i++) {
        Huff_EncodeSymbol(&packTree, input[i], packWork, limitBits);
        Huff_AddSymbol(&packTree, input[i]);
        if (huffBitCursor > limitBits)
            return 0;
    }
    huffBitCursor += 8;
    int length = huffBitCursor >> 3;
    // The final allowance byte is not written, only counted; it still has to
    // fit the caller's array and the work area.
    if (length > room || length > HUFF_WORK_BYTES)
        return 0;
    // Bits of the last partly written byte beyond the cursor were cleared
    // when the byte was started; a byte counted but never started is cleared
    // here.
    int written = (huffBitCursor - 8 + 7) >> 3;
    if (length > written)
        memset(packWork + written, 0, length - written);
    memcpy(msg->buffer + offset, packWork, length);
    msg->usedSize = offset + length;
    return 1;
}

void Huff_UnpackMessage(msg_t *msg, int offset)
{
    int n = msg->usedSize - offset;
    if (n <= 0 || offset < 0)
        return;
    // Never read past the received bytes, nor past the array.
    if (msg->usedSize > msg->maxsize)
        n = msg->maxsize - offset;
    if (n <= 0)
        return;

    const byte *input = msg->buffer + offset;
    int inputBits = n * 8;
    int count = input[0] << 8;
    if (n > 1)
        count |= input[1];
    if (count > msg->maxsize - offset)
        count = msg->maxsize - offset;
    if (count > HUFF_WORK_BYTES)
        count = HUFF_WORK_BYTES;

    Huff_InitTree(&packTree);
    memset(packWork, 0, count);
    huffBitCursor = 16;
    for (int i = 0; i < count; i++) {
        if ((huffBitCursor >> 3) > n)
            break;   // the input ran out: this byte and the rest stay 0
        int ch = Huff_DecodeSymbol(packTree.root, input, inputBits);
        if (ch == HUFF_SYMBOL_ESCAPE) {
            ch = 0;
            for (int b = 0; b < 8; b++)
                ch = (ch << 1) | Huff_ReadBit(input, inputBits);
        }
        packWork[i] = (byte)ch;
        Huff_AddSymbol(&packTree, ch);
    }
    msg->usedSize = offset + count;
    memcpy(msg->buffer + offset, packWork, count);
}

// ---------------------------------------------------------------------------
// The static message code

// Entry v: how often byte value v is counted when the static trees are
// trained (1,053,340 in all).  Part of the wire format.
const int msgByteFrequencies[256] = {
    250315, 41193, 6292, 7106, 3730, 3750, 6110, 23283, 33317, 6950, 7838, 9714, 9257, 17259, 3949, 1778,
    8288, 1604, 1590, 1663, 1100, 1213, 1238, 1134, 1749, 1059, 1246, 1149, 1273, 4486, 2805, 3472,
    21819, 1159, 1670, 1066, 1043, 1012, 1053, 1070, 1726, 888, 1180, 850, 960, 780, 1752, 3296,
    10630, 4514, 5881, 2685, 4650, 3837, 2093, 1867, 2584, 1949, 1972, 940, 1134, 1788, 1670, 1206,
    5719, 6128, 7222, 6654, 3710, 3795, 1492, 1524, 2215, 1140, 1355, 971, 2180, 1248, 1328, 1195,
    1770, 1078, 1264, 1266, 1168, 965, 1155, 1186, 1347, 1228, 1529, 1600, 2617, 2048, 2546, 3275,
    2410, 3585, 2504, 2800, 2675, 6146, 3663, 2840, 14253, 3164, 2221, 1687, 3208, 2739, 3512, 4796,
    4091, 3515, 5288, 4016, 7937, 6031, 5360, 3924, 4892, 3743, 4566, 4807, 5852, 6400, 6225, 8291,
    23243, 7838, 7073, 8935, 5437, 4483, 3641, 5256, 5312, 5328, 5370, 3492, 2458, 1694, 1821, 2121,
    1916, 1149, 1516, 1367, 1236, 1029, 1258, 1104, 1245, 1006, 1149, 1025, 1241, 952, 1287, 997,
    1713, 1009, 1187, 879, 1099, 929, 1078, 951, 1656, 930, 1153, 1030, 1262, 1062, 1214, 1060,
    1621, 930, 1106, 912, 1034, 892, 1158, 990, 1175, 850, 1121, 903, 1087, 920, 1144, 1056,
    3462, 2240, 4397, 12136, 7758, 1345, 1307, 3278, 1950, 886, 1023, 1112, 1077, 1042, 1061, 1071,
    1484, 1001, 1096, 915, 1052, 995, 1070, 876, 1111, 851, 1059, 805, 1112, 923, 1103, 817,
    1899, 1872, 976, 841, 1127, 956, 1159, 950, 7791, 954, 1289, 933, 1127, 3207, 1020, 927,
    1355, 768, 1040, 745, 952, 805, 1073, 740, 1013, 805, 1008, 796, 996, 1057, 11457, 13504,
};

huffPair_t msgHuffman;
int msgHuffmanBuilt;

uint16_t huffStaticCode[256];
uint8_t huffStaticLength[256];
// Indexed by the next 11 stream bits (first bit in bit 0): symbol in the low
// 9 bits, code length above.
static uint16_t huffStaticDecode[1 << HUFF_STATIC_MAX_CODE];

static void Huff_BuildStaticTables(void)
{
    const huffTree_t *tree = &msgHuffman.compressor;
    for (int ch = 0; ch <= HUFF_SYMBOL_ESCAPE; ch++) {
        const huffNode_t *node = tree->symbolNode[ch];
        int bits[HUFF_NODE_POOL];
        int length = 0;
        for (const huffNode_t *n = node; n->parent; n = n->parent)
            bits[length++] = n->parent->oneChild == n ? 1 : 0;
        if (length > HUFF_STATIC_MAX_CODE)
            Com_RaiseError(ERRLVL_FATAL, "MSG_BuildStaticHuffman: code of %d is %d bits", ch, length);
        int code = 0;
        for (int i = 0; i < length; i++)
            code |= bits[length - 1 - i] << i;   // root-first bit in bit 0
        if (ch < 256) {
            huffStaticCode[ch] = (uint16_t)code;
            huffStaticLength[ch] = (uint8_t)length;
        }
        for (int e = 0; e < (1 << (HUFF_STATIC_MAX_CODE - length)); e++)
            huffStaticDecode[code | (e << length)] = (uint16_t)(ch | (length << 9));
    }
}

void MSG_BuildStaticHuffman(void)
{
    if (msgHuffmanBuilt)
        return;
    Huff_InitPair(&msgHuffman);
    for (int v = 0; v < 256; v++) {
        for (int k = 0; k < msgByteFrequencies[v]; k++) {
            Huff_AddSymbol(&msgHuffman.compressor, v);
            Huff_AddSymbol(&msgHuffman.decompressor, v);
        }
    }
    Huff_BuildStaticTables();
    msgHuffmanBuilt = 1;
}

void Huff_EncodeStaticAt(int ch, byte *stream, int *cursor)
{
    unsigned code = huffStaticCode[ch & 255];
    int length = huffStaticLength[ch & 255];
    int n = *cursor;
    int shift = n & 7;
    byte *p = stream + (n >> 3);
    // The first byte keeps its bits below the cursor; every later byte the
    // code reaches starts at its bit 0 and so is cleared.
    unsigned wide = code << shift;
    p[0] = (byte)((shift ? p[0] : 0) | wide);
    int total = shift + length;
    if (total > 8) {
        p[1] = (byte)(wide >> 8);
        if (total > 16)
            p[2] = (byte)(wide >> 16);
    }
    *cursor = n + length;
}

int Huff_DecodeStaticAt(const byte *stream, int *cursor, int limitBits)
{
    int n = *cursor;
    unsigned window;
    if (n >= 0 && n + 24 <= limitBits) {
        const byte *p = stream + (n >> 3);
        window = ((unsigned)p[0] | ((unsigned)p[1] << 8) | ((unsigned)p[2] << 16)) >> (n & 7);
    } else {
        // Near the end of the array: fetch bit by bit, zeros past it.
        window = 0;
        int c = n;
        for (int i = 0; i < HUFF_STATIC_MAX_CODE; i++)
            window |= (unsigned)Huff_ReadBitAt(stream, &c, limitBits) << i;
    }
    unsigned entry = huffStaticDecode[window & ((1u << HUFF_STATIC_MAX_CODE) - 1)];
    *cursor = n + (int)(entry >> 9);
    return (int)(entry & 511);
}
