// Helpers for the wire tests: arrays that end exactly at an inaccessible page
// (any access past the end faults at once), a seeded generator, and bit
// readers for checking exact layouts.
#pragma once

#include <windows.h>

#include <stdint.h>
#include <string>
#include <vector>

#include "common/common.h"

// `size` usable bytes whose end touches a no-access page.
class GuardedArray {
public:
    explicit GuardedArray(int size) : size_(size)
    {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        page_ = (int)si.dwPageSize;
        int dataPages = (size + page_ - 1) / page_;
        if (dataPages == 0)
            dataPages = 1;
        total_ = (dataPages + 1) * page_;
        base_ = (byte *)VirtualAlloc(nullptr, total_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD old;
        VirtualProtect(base_ + dataPages * page_, page_, PAGE_NOACCESS, &old);
        data_ = base_ + dataPages * page_ - size;
    }
    ~GuardedArray() { VirtualFree(base_, 0, MEM_RELEASE); }
    GuardedArray(const GuardedArray &) = delete;
    GuardedArray &operator=(const GuardedArray &) = delete;
    byte *data() { return data_; }
    int size() const { return size_; }

private:
    int size_;
    int page_;
    int total_;
    byte *base_;
    byte *data_;
};

// A small deterministic generator (xorshift), so failures repeat.
struct TestRandom {
    uint32_t state;
    explicit TestRandom(uint32_t seed) : state(seed ? seed : 1) {}
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int range(int lo, int hi) { return lo + (int)(next() % (uint32_t)(hi - lo + 1)); }
};

// Bit n of a stream is bit (n & 7) of byte (n >> 3).
static inline int Test_BitAt(const byte *data, int n)
{
    return (data[n >> 3] >> (n & 7)) & 1;
}

// Reads bits from a message without disturbing it: a copy of its cursor.
struct BitPeek {
    msg_t msg;
    explicit BitPeek(const msg_t &written)
    {
        msg = written;
        MSG_StartReading(&msg);
    }
    int bits(int width) { return MSG_GetBits(&msg, width); }
};
