// Message buffers read and written bit by bit: raw little-endian for
// out-of-band data, or through the static Huffman code.
// (Extended by the message-layer work.)
#pragma once

#include "common/j_shared.h"

struct msg_t {
    int overflowAllowed;
    int hasOverflowed;
    int outOfBand;      // 1 raw mode, 0 bit-stream mode
    byte *buffer;       // the caller's array; never owned
    int maxsize;
    int usedSize;
    int readPos;
    int bitPos;
};

enum { MAX_MSGLEN = 16384 };

void MSG_InitBuffer(msg_t *msg, byte *data, int length);
void MSG_InitBufferOutOfBand(msg_t *msg, byte *data, int length);
void MSG_ChangeVectors_f(void);   // the changeVectors console command
