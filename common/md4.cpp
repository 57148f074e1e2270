// MD4 (RFC 1320) and the folded 32-bit block checksum built on it.
#include "common/common.h"
#include "common/checksum.h"

// The state the block routines work on; MD4_ProcessBytes sets it.
static md4State_t *md4Current;

static inline uint32_t MD4_Rotate(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

void MD4_Start(md4State_t *state)
{
    state->words[0] = 0x67452301u;
    state->words[1] = 0xefcdab89u;
    state->words[2] = 0x98badcfeu;
    state->words[3] = 0x10325476u;
    state->byteCount = 0;
}

void MD4_LoadBlock(const byte block[64], uint32_t out[16])
{
    for (int i = 0; i < 16; i++) {
        const byte *p = block + i * 4;
        out[i] = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
    }
}

#define MD4_F(x, y, z) (((x) & (y)) | (~(x) & (z)))
#define MD4_G(x, y, z) (((x) & (y)) | ((x) & (z)) | ((y) & (z)))
#define MD4_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD4_R1(a, b, c, d, k, s) a = MD4_Rotate(a + MD4_F(b, c, d) + x[k], s)
#define MD4_R2(a, b, c, d, k, s) a = MD4_Rotate(a + MD4_G(b, c, d) + x[k] + 0x5a827999u, s)
#define MD4_R3(a, b, c, d, k, s) a = MD4_Rotate(a + MD4_H(b, c, d) + x[k] + 0x6ed9eba1u, s)

void MD4_ProcessBlock(const byte block[64])
{
    uint32_t x[16];
    MD4_LoadBlock(block, x);
    uint32_t a = md4Current->words[0], b = md4Current->words[1];
    uint32_t c = md4Current->words[2], d = md4Current->words[3];

    MD4_R1(a, b, c, d, 0, 3);  MD4_R1(d, a, b, c, 1, 7);  MD4_R1(c, d, a, b, 2, 11);  MD4_R1(b, c, d, a, 3, 19);
    MD4_R1(a, b, c, d, 4, 3);  MD4_R1(d, a, b, c, 5, 7);  MD4_R1(c, d, a, b, 6, 11);  MD4_R1(b, c, d, a, 7, 19);
    MD4_R1(a, b, c, d, 8, 3);  MD4_R1(d, a, b, c, 9, 7);  MD4_R1(c, d, a, b, 10, 11); MD4_R1(b, c, d, a, 11, 19);
    MD4_R1(a, b, c, d, 12, 3); MD4_R1(d, a, b, c, 13, 7); MD4_R1(c, d, a, b, 14, 11); MD4_R1(b, c, d, a, 15, 19);

    MD4_R2(a, b, c, d, 0, 3);  MD4_R2(d, a, b, c, 4, 5);  MD4_R2(c, d, a, b, 8, 9);   MD4_R2(b, c, d, a, 12, 13);
    MD4_R2(a, b, c, d, 1, 3);  MD4_R2(d, a, b, c, 5, 5);  MD4_R2(c, d, a, b, 9, 9);   MD4_R2(b, c, d, a, 13, 13);
    MD4_R2(a, b, c, d, 2, 3);  MD4_R2(d, a, b, c, 6, 5);  MD4_R2(c, d, a, b, 10, 9);  MD4_R2(b, c, d, a, 14, 13);
    MD4_R2(a, b, c, d, 3, 3);  MD4_R2(d, a, b, c, 7, 5);  MD4_R2(c, d, a, b, 11, 9);  MD4_R2(b, c, d, a, 15, 13);

    MD4_R3(a, b, c, d, 0, 3);  MD4_R3(d, a, b, c, 8, 9);  MD4_R3(c, d, a, b, 4, 11);  MD4_R3(b, c, d, a, 12, 15);
    MD4_R3(a, b, c, d, 2, 3);  MD4_R3(d, a, b, c, 10, 9); MD4_R3(c, d, a, b, 6, 11);  MD4_R3(b, c, d, a, 14, 15);
    MD4_R3(a, b, c, d, 1, 3);  MD4_R3(d, a, b, c, 9, 9);  MD4_R3(c, d, a, b, 5, 11);  MD4_R3(b, c, d, a, 13, 15);
    MD4_R3(a, b, c, d, 3, 3);  MD4_R3(d, a, b, c, 11, 9); MD4_R3(c, d, a, b, 7, 11);  MD4_R3(b, c, d, a, 15, 15);

    md4Current->words[0] += a;
    md4Current->words[1] += b;
    md4Current->words[2] += c;
    md4Current->words[3] += d;
}

void MD4_ProcessTail(const byte *data, int remaining)
{
    byte buffer[128];
    memset(buffer, 0, sizeof(buffer));
    md4Current->byteCount += (uint32_t)remaining;
    if (remaining > 0)
        memcpy(buffer, data, remaining);
    buffer[remaining] = 0x80;
    // Only the low 32 bits of the bit count are stored; the upper length
    // word stays zero.  Peers compute it the same way.
    uint32_t bits = md4Current->byteCount * 8u;
    if (remaining > 55) {
        MD4_StoreWord(buffer + 120, bits);
        MD4_ProcessBlock(buffer);
        MD4_ProcessBlock(buffer + 64);
    } else {
        MD4_StoreWord(buffer + 56, bits);
        MD4_ProcessBlock(buffer);
    }
}

void MD4_ProcessBytes(md4State_t *state, const void *data, int length)
{
    const byte *p = (const byte *)data;
    md4Current = state;
    if (length <= 0) {
        // An empty input runs the closing step twice (see the header).
        MD4_ProcessTail(p, 0);
        length = 0;
    }
    while (length >= 64) {
        MD4_ProcessBlock(p);
        md4Current->byteCount += 64;
        p += 64;
        length -= 64;
    }
    MD4_ProcessTail(p, length);
}

void MD4_StoreWord(byte out[4], uint32_t word)
{
    out[0] = (byte)word;
    out[1] = (byte)(word >> 8);
    out[2] = (byte)(word >> 16);
    out[3] = (byte)(word >> 24);
}

void MD4_StoreDigest(const md4State_t *state, byte digest[16])
{
    for (int i = 0; i < 4; i++)
        MD4_StoreWord(digest + i * 4, state->words[i]);
}

void MD4_Digest(const void *data, int length, byte digest[16])
{
    md4State_t state;
    MD4_Start(&state);
    MD4_ProcessBytes(&state, data, length);
    MD4_StoreDigest(&state, digest);
}

int Com_ChecksumBuffer(const void *data, int length)
{
    md4State_t state;
    MD4_Start(&state);
    MD4_ProcessBytes(&state, data, length);
    return (int)(state.words[0] ^ state.words[1] ^ state.words[2] ^ state.words[3]);
}
