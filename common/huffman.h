// The adaptive Huffman coder: the trees, their update rule and the bit
// routines.  Folder-internal: the rest of the engine reaches the coder only
// through the message layer (common/msg.h) and Huff_PackMessage /
// Huff_UnpackMessage.
//
// Both ends of a connection must build bit-identical trees, so every step of
// the update rule below is part of the wire format: node order in the pool,
// the order of the pointer exchanges, which child a new leaf becomes.
#pragma once

#include "common/j_shared.h"

struct msg_t;

enum {
    HUFF_SYMBOL_ESCAPE = 256,      // sent before the 8 plain bits of a new byte value
    HUFF_SYMBOL_INTERNAL = 257,    // not a leaf
    HUFF_NODE_POOL = 768,
    HUFF_SLOT_POOL = 768,
    HUFF_WORK_BYTES = 65536,       // scratch of one pack or unpack
    HUFF_STATIC_MAX_CODE = 11,     // longest code of the static message tree
};

struct huffNode_t;

// Names the leader (highest-ranked node) of a block of equal-weight nodes;
// while on the free list it links to the next free slot instead.
struct huffSlot_t {
    huffNode_t *leader;
    huffSlot_t *nextFree;
};

struct huffNode_t {
    huffNode_t *zeroChild;
    huffNode_t *oneChild;
    huffNode_t *parent;
    huffNode_t *nextRank;    // toward higher weights
    huffNode_t *prevRank;
    huffSlot_t *blockSlot;
    int weight;
    int symbol;              // 0..255, HUFF_SYMBOL_ESCAPE or HUFF_SYMBOL_INTERNAL
};

struct huffTree_t {
    int nodesUsed;
    int slotsUsed;
    huffNode_t *root;
    huffNode_t *rankHead;    // always the escape node, weight 0
    huffNode_t *rankTail;    // the escape node at start; not maintained
    huffNode_t *symbolNode[257];
    huffSlot_t *freeSlots;
    huffNode_t nodePool[HUFF_NODE_POOL];
    huffSlot_t slotPool[HUFF_SLOT_POOL];
};

struct huffPair_t {
    huffTree_t compressor;
    huffTree_t decompressor;
};

// The bit position shared by all bit routines; the *At forms load it from the
// caller's cursor and store it back.
extern int huffBitCursor;

// Tree building and the update rule.
void Huff_InitTree(huffTree_t *tree);
void Huff_InitPair(huffPair_t *pair);
void Huff_AddSymbol(huffTree_t *tree, int ch);
void Huff_IncrementWeight(huffTree_t *tree, huffNode_t *node);
void Huff_SwapSubtrees(huffTree_t *tree, huffNode_t *a, huffNode_t *b);
void Huff_SwapRanks(huffNode_t *a, huffNode_t *b);
huffSlot_t *Huff_AllocBlockSlot(huffTree_t *tree);
void Huff_FreeBlockSlot(huffTree_t *tree, huffSlot_t *slot);

// Bit routines.  Every stream access is bounded by `limitBits`, the number of
// bits the caller's array holds: a write at or past it stores nothing (the
// cursor still advances, so the caller can see the overrun), a read there
// yields 0.  Bit n of a stream is bit (n & 7) of byte (n >> 3); writing at a
// byte's bit 0 clears the byte first, so streams need no clearing.
void Huff_WriteBitAt(int bit, byte *stream, int *cursor, int limitBits);
int Huff_ReadBitAt(const byte *stream, int *cursor, int limitBits);
void Huff_WriteBit(int bit, byte *stream, int limitBits);
int Huff_ReadBit(const byte *stream, int limitBits);

// Codes.  EmitPath writes a node's code root first at huffBitCursor.
void Huff_EmitPath(const huffNode_t *node, byte *stream, int limitBits);
void Huff_EncodeSymbol(huffTree_t *tree, int ch, byte *stream, int limitBits);
void Huff_EncodeSymbolAt(huffTree_t *tree, int ch, byte *stream, int *cursor, int limitBits);
int Huff_DecodeSymbol(const huffNode_t *root, const byte *stream, int limitBits);
int Huff_DecodeSymbolAt(const huffNode_t *root, const byte *stream, int *cursor, int limitBits);

// Length in bits of a node's code (its depth).
int Huff_CodeLength(const huffNode_t *node);

// ---------------------------------------------------------------------------
// The static message code, trained once from msgByteFrequencies.
extern const int msgByteFrequencies[256];
extern huffPair_t msgHuffman;
extern int msgHuffmanBuilt;

void MSG_BuildStaticHuffman(void);

// Table forms of the static code, derived from the trees when they are built:
// the code of each byte (first bit in bit 0) with its length, and a decoding
// table indexed by the next HUFF_STATIC_MAX_CODE stream bits.
extern uint16_t huffStaticCode[256];
extern uint8_t huffStaticLength[256];

// Writes the static code of a byte at *cursor; the caller has checked that
// the code fits its array.
void Huff_EncodeStaticAt(int ch, byte *stream, int *cursor);
// Decodes one byte of the static code at *cursor (bounded as above); may
// yield HUFF_SYMBOL_ESCAPE, the escape node's code being a valid path.
int Huff_DecodeStaticAt(const byte *stream, int *cursor, int limitBits);
