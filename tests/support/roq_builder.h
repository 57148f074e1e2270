// Hand-built RoQ movies for the cinematic tests and the benchmark: chunks
// appended one by one, and a code-stream writer that lays out 2-bit codes
// and single bytes in the order the decoder reads them.  Covers what an
// encoder never writes (odd codebook arguments, packets, empty and skipped
// chunks, oversized or unknown chunks, motion that leaves the frame).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

class RoqBuilder {
public:
    std::vector<uint8_t> bytes;

    explicit RoqBuilder(int fps = 30)
    {
        Put16(0x1084);
        Put16(0xFFFF);
        Put16(0xFFFF);
        Put16(fps);
    }

    // A chunk header and its data; size may differ from data.size() to
    // build a lying header.
    void Chunk(int id, int argument, const std::vector<uint8_t> &data, int size = -1)
    {
        if (size < 0)
            size = (int)data.size();
        Put16(id);
        bytes.push_back((uint8_t)size);
        bytes.push_back((uint8_t)(size >> 8));
        bytes.push_back((uint8_t)(size >> 16));
        bytes.push_back(0);
        Put16(argument);
        bytes.insert(bytes.end(), data.begin(), data.end());
    }

    void QuadInfo(int width, int height)
    {
        std::vector<uint8_t> d;
        for (int v : {width, height, 8, 4}) {
            d.push_back((uint8_t)v);
            d.push_back((uint8_t)(v >> 8));
        }
        Chunk(0x1001, 0, d);
    }

    // Cells: YUV 2x2 cells of 6 bytes (Y0..Y3, U, V), then 4x4 cells of 4
    // cell numbers.  The argument gives the counts as the decoder reads them.
    void Codebook(int argument, const std::vector<uint8_t> &cells) { Chunk(0x1002, argument, cells); }

    // The video frame; meanX and meanY as the header's signed bytes 7 and 6.
    void Frame(const std::vector<uint8_t> &codes, int meanX = 0, int meanY = 0)
    {
        Chunk(0x1011, ((meanY & 0xFF) << 8) | (meanX & 0xFF), codes);
    }

    void MonoSound(int argument, const std::vector<uint8_t> &data) { Chunk(0x1020, argument, data); }
    void StereoSound(int argument, const std::vector<uint8_t> &data) { Chunk(0x1021, argument, data); }

    void Put16(int v)
    {
        bytes.push_back((uint8_t)v);
        bytes.push_back((uint8_t)(v >> 8));
    }
};

// The code stream of one video frame.
class VqWriter {
public:
    std::vector<uint8_t> bytes;

    void Code(int code)
    {
        if (!left) {
            wordAt = (int)bytes.size();
            bytes.push_back(0);
            bytes.push_back(0);
            left = 8;
            word = 0;
        }
        left--;
        word |= (unsigned)(code & 3) << (2 * left);
        bytes[wordAt] = (uint8_t)word;
        bytes[wordAt + 1] = (uint8_t)(word >> 8);
    }

    void Byte(int b) { bytes.push_back((uint8_t)b); }

private:
    int left = 0;
    int wordAt = 0;
    unsigned word = 0;
};

// One 2x2 YUV cell whose four pixels share a colour.
static inline void RoqFlatCell(std::vector<uint8_t> &cells, int y, int u, int v)
{
    for (int i = 0; i < 4; i++)
        cells.push_back((uint8_t)y);
    cells.push_back((uint8_t)u);
    cells.push_back((uint8_t)v);
}
