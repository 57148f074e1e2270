// Message digests: the MD4 block checksum folded to 32 bits that fingerprints
// collision maps and pk3 archives (pure-server checksums), and MD5 over a
// file for the client's identity digest.
#pragma once

#include "common/j_shared.h"

// MD4 of the bytes, folded: the four little-endian words of the digest
// XORed together.  Client and server compare these values, so the result
// must stay bit-exact, including the two departures from textbook MD4: the
// length field is the 32-bit bit count only, and an empty input runs the
// closing block twice.
int Com_ChecksumBuffer(const void *data, int length);

// The MD4 family the checksum is built from.  The routines work on the state
// that MD4_ProcessBytes made current (main thread only).
struct md4State_t {
    uint32_t words[4];
    uint32_t byteCount;   // bytes processed so far, modulo 2^32
};
void MD4_Start(md4State_t *state);
void MD4_LoadBlock(const byte block[64], uint32_t out[16]);
void MD4_ProcessBlock(const byte block[64]);
void MD4_ProcessTail(const byte *data, int remaining);
void MD4_ProcessBytes(md4State_t *state, const void *data, int length);
void MD4_StoreWord(byte out[4], uint32_t word);
void MD4_StoreDigest(const md4State_t *state, byte digest[16]);
void MD4_Digest(const void *data, int length, byte digest[16]);

// RFC 1321 MD5.
struct md5Context_t {
    uint32_t state[4];
    uint32_t bitCount[2];   // low word first
    byte block[64];
};
void MD5_Start(md5Context_t *ctx);
void MD5_AddBytes(md5Context_t *ctx, const void *data, unsigned length);
void MD5_Finish(md5Context_t *ctx, byte digest[16]);   // digest may be null
void MD5_ProcessBlock(uint32_t state[4], const byte block[64]);

// MD5 of prefix bytes followed by the file (searched directly under the home,
// base and CD paths), as 32 upper-case hex digits in a static buffer valid
// until the next call.  limit 0 digests the whole file; a positive limit not
// above the length digests only that many file bytes.  Any failure (no file,
// empty file) answers "".
const char *Com_FileMD5Hex(const char *path, int limit, const char *prefix, int prefixLength);
