// MD5 (RFC 1321) and the file digest served to the client.
#include "common/common.h"
#include "common/checksum.h"

static void MD5_Encode(byte *out, const uint32_t *in, int words)
{
    for (int i = 0; i < words; i++) {
        out[i * 4] = (byte)in[i];
        out[i * 4 + 1] = (byte)(in[i] >> 8);
        out[i * 4 + 2] = (byte)(in[i] >> 16);
        out[i * 4 + 3] = (byte)(in[i] >> 24);
    }
}

void MD5_Start(md5Context_t *ctx)
{
    ctx->state[0] = 0x67452301u;
    ctx->state[1] = 0xefcdab89u;
    ctx->state[2] = 0x98badcfeu;
    ctx->state[3] = 0x10325476u;
    ctx->bitCount[0] = ctx->bitCount[1] = 0;
}

static inline uint32_t MD5_Rotate(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
#define MD5_STEP(f, a, b, c, d, k, t, s) a = b + MD5_Rotate(a + f(b, c, d) + x[k] + (t), s)

void MD5_ProcessBlock(uint32_t state[4], const byte block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; i++) {
        const byte *p = block + i * 4;
        x[i] = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    MD5_STEP(MD5_F, a, b, c, d, 0, 0xd76aa478, 7);   MD5_STEP(MD5_F, d, a, b, c, 1, 0xe8c7b756, 12);
    MD5_STEP(MD5_F, c, d, a, b, 2, 0x242070db, 17);  MD5_STEP(MD5_F, b, c, d, a, 3, 0xc1bdceee, 22);
    MD5_STEP(MD5_F, a, b, c, d, 4, 0xf57c0faf, 7);   MD5_STEP(MD5_F, d, a, b, c, 5, 0x4787c62a, 12);
    MD5_STEP(MD5_F, c, d, a, b, 6, 0xa8304613, 17);  MD5_STEP(MD5_F, b, c, d, a, 7, 0xfd469501, 22);
    MD5_STEP(MD5_F, a, b, c, d, 8, 0x698098d8, 7);   MD5_STEP(MD5_F, d, a, b, c, 9, 0x8b44f7af, 12);
    MD5_STEP(MD5_F, c, d, a, b, 10, 0xffff5bb1, 17); MD5_STEP(MD5_F, b, c, d, a, 11, 0x895cd7be, 22);
    MD5_STEP(MD5_F, a, b, c, d, 12, 0x6b901122, 7);  MD5_STEP(MD5_F, d, a, b, c, 13, 0xfd987193, 12);
    MD5_STEP(MD5_F, c, d, a, b, 14, 0xa679438e, 17); MD5_STEP(MD5_F, b, c, d, a, 15, 0x49b40821, 22);

    MD5_STEP(MD5_G, a, b, c, d, 1, 0xf61e2562, 5);   MD5_STEP(MD5_G, d, a, b, c, 6, 0xc040b340, 9);
    MD5_STEP(MD5_G, c, d, a, b, 11, 0x265e5a51, 14); MD5_STEP(MD5_G, b, c, d, a, 0, 0xe9b6c7aa, 20);
    MD5_STEP(MD5_G, a, b, c, d, 5, 0xd62f105d, 5);   MD5_STEP(MD5_G, d, a, b, c, 10, 0x02441453, 9);
    MD5_STEP(MD5_G, c, d, a, b, 15, 0xd8a1e681, 14); MD5_STEP(MD5_G, b, c, d, a, 4, 0xe7d3fbc8, 20);
    MD5_STEP(MD5_G, a, b, c, d, 9, 0x21e1cde6, 5);   MD5_STEP(MD5_G, d, a, b, c, 14, 0xc33707d6, 9);
    MD5_STEP(MD5_G, c, d, a, b, 3, 0xf4d50d87, 14);  MD5_STEP(MD5_G, b, c, d, a, 8, 0x455a14ed, 20);
    MD5_STEP(MD5_G, a, b, c, d, 13, 0xa9e3e905, 5);  MD5_STEP(MD5_G, d, a, b, c, 2, 0xfcefa3f8, 9);
    MD5_STEP(MD5_G, c, d, a, b, 7, 0x676f02d9, 14);  MD5_STEP(MD5_G, b, c, d, a, 12, 0x8d2a4c8a, 20);

    MD5_STEP(MD5_H, a, b, c, d, 5, 0xfffa3942, 4);   MD5_STEP(MD5_H, d, a, b, c, 8, 0x8771f681, 11);
    MD5_STEP(MD5_H, c, d, a, b, 11, 0x6d9d6122, 16); MD5_STEP(MD5_H, b, c, d, a, 14, 0xfde5380c, 23);
    MD5_STEP(MD5_H, a, b, c, d, 1, 0xa4beea44, 4);   MD5_STEP(MD5_H, d, a, b, c, 4, 0x4bdecfa9, 11);
    MD5_STEP(MD5_H, c, d, a, b, 7, 0xf6bb4b60, 16);  MD5_STEP(MD5_H, b, c, d, a, 10, 0xbebfbc70, 23);
    MD5_STEP(MD5_H, a, b, c, d, 13, 0x289b7ec6, 4);  MD5_STEP(MD5_H, d, a, b, c, 0, 0xeaa127fa, 11);
    MD5_STEP(MD5_H, c, d, a, b, 3, 0xd4ef3085, 16);  MD5_STEP(MD5_H, b, c, d, a, 6, 0x04881d05, 23);
    MD5_STEP(MD5_H, a, b, c, d, 9, 0xd9d4d039, 4);   MD5_STEP(MD5_H, d, a, b, c, 12, 0xe6db99e5, 11);
    MD5_STEP(MD5_H, c, d, a, b, 15, 0x1fa27cf8, 16); MD5_STEP(MD5_H, b, c, d, a, 2, 0xc4ac5665, 23);

    MD5_STEP(MD5_I, a, b, c, d, 0, 0xf4292244, 6);   MD5_STEP(MD5_I, d, a, b, c, 7, 0x432aff97, 10);
    MD5_STEP(MD5_I, c, d, a, b, 14, 0xab9423a7, 15); MD5_STEP(MD5_I, b, c, d, a, 5, 0xfc93a039, 21);
    MD5_STEP(MD5_I, a, b, c, d, 12, 0x655b59c3, 6);  MD5_STEP(MD5_I, d, a, b, c, 3, 0x8f0ccc92, 10);
    MD5_STEP(MD5_I, c, d, a, b, 10, 0xffeff47d, 15); MD5_STEP(MD5_I, b, c, d, a, 1, 0x85845dd1, 21);
    MD5_STEP(MD5_I, a, b, c, d, 8, 0x6fa87e4f, 6);   MD5_STEP(MD5_I, d, a, b, c, 15, 0xfe2ce6e0, 10);
    MD5_STEP(MD5_I, c, d, a, b, 6, 0xa3014314, 15);  MD5_STEP(MD5_I, b, c, d, a, 13, 0x4e0811a1, 21);
    MD5_STEP(MD5_I, a, b, c, d, 4, 0xf7537e82, 6);   MD5_STEP(MD5_I, d, a, b, c, 11, 0xbd3af235, 10);
    MD5_STEP(MD5_I, c, d, a, b, 2, 0x2ad7d2bb, 15);  MD5_STEP(MD5_I, b, c, d, a, 9, 0xeb86d391, 21);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MD5_AddBytes(md5Context_t *ctx, const void *data, unsigned length)
{
    const byte *p = (const byte *)data;
    unsigned used = (ctx->bitCount[0] >> 3) & 63;
    uint32_t low = ctx->bitCount[0] + (length << 3);
    if (low < ctx->bitCount[0])
        ctx->bitCount[1]++;
    ctx->bitCount[0] = low;
    ctx->bitCount[1] += length >> 29;

    if (used) {
        unsigned room = 64 - used;
        if (length < room) {
            memcpy(ctx->block + used, p, length);
            return;
        }
        memcpy(ctx->block + used, p, room);
        MD5_ProcessBlock(ctx->state, ctx->block);
        p += room;
        length -= room;
    }
    while (length >= 64) {
        MD5_ProcessBlock(ctx->state, p);
        p += 64;
        length -= 64;
    }
    memcpy(ctx->block, p, length);
}

void MD5_Finish(md5Context_t *ctx, byte digest[16])
{
    byte lengthBytes[8];
    MD5_Encode(lengthBytes, ctx->bitCount, 2);
    unsigned used = (ctx->bitCount[0] >> 3) & 63;
    static const byte padding[64] = {0x80};
    MD5_AddBytes(ctx, padding, used < 56 ? 56 - used : 120 - used);
    MD5_AddBytes(ctx, lengthBytes, 8);
    if (digest)
        MD5_Encode(digest, ctx->state, 4);
}

const char *Com_FileMD5Hex(const char *path, int limit, const char *prefix, int prefixLength)
{
    static char result[33];
    result[0] = 0;

    int handle;
    int length = FS_SV_FOpenFileRead(path, &handle);
    if (!handle)
        return result;
    if (length <= 0) {
        FS_CloseHandle(handle);
        return result;
    }
    int budget = length;
    if (limit > 0 && limit <= length)
        budget = limit;

    md5Context_t ctx;
    MD5_Start(&ctx);
    if (prefixLength > 0 && prefix && prefix[0])
        MD5_AddBytes(&ctx, prefix, (unsigned)prefixLength);

    byte block[2048];
    int total = 0;
    while (total < budget) {
        int n = FS_ReadStreamed(block, sizeof(block), handle);
        if (n <= 0)
            break;
        if (n > budget - total)
            n = budget - total;
        MD5_AddBytes(&ctx, block, (unsigned)n);
        total += n;
        if (n < (int)sizeof(block))
            break;
    }
    FS_CloseHandle(handle);

    byte digest[16];
    MD5_Finish(&ctx, digest);
    for (int i = 0; i < 16; i++)
        Com_sprintf(result + i * 2, 3, "%02X", digest[i]);
    return result;
}
