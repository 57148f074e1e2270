// A stored (uncompressed) zip writer for the server tests' paks: enough for
// the file system to mount them, with the exact size a test asks for.
#pragma once

#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

#include "support/pk3_fixtures.h"

inline void Zip_Put16(std::string &out, unsigned v)
{
    out += (char)(v & 0xff);
    out += (char)((v >> 8) & 0xff);
}

inline void Zip_Put32(std::string &out, unsigned v)
{
    Zip_Put16(out, v & 0xffff);
    Zip_Put16(out, v >> 16);
}

// Members are (name, content).  Beyond the contents the archive takes 22
// bytes, plus 76 + 2 x the name length per member.
inline std::string Zip_Build(const std::vector<std::pair<std::string, std::string>> &members)
{
    std::string out, central;
    for (const auto &m : members) {
        unsigned crc = crc32(0, (const Bytef *)m.second.data(), (uInt)m.second.size());
        unsigned offset = (unsigned)out.size();
        Zip_Put32(out, 0x04034b50);
        Zip_Put16(out, 20);
        Zip_Put16(out, 0);
        Zip_Put16(out, 0);
        Zip_Put16(out, 0);
        Zip_Put16(out, 0x21);
        Zip_Put32(out, crc);
        Zip_Put32(out, (unsigned)m.second.size());
        Zip_Put32(out, (unsigned)m.second.size());
        Zip_Put16(out, (unsigned)m.first.size());
        Zip_Put16(out, 0);
        out += m.first;
        out += m.second;

        Zip_Put32(central, 0x02014b50);
        Zip_Put16(central, 20);
        Zip_Put16(central, 20);
        Zip_Put16(central, 0);
        Zip_Put16(central, 0);
        Zip_Put16(central, 0);
        Zip_Put16(central, 0x21);
        Zip_Put32(central, crc);
        Zip_Put32(central, (unsigned)m.second.size());
        Zip_Put32(central, (unsigned)m.second.size());
        Zip_Put16(central, (unsigned)m.first.size());
        Zip_Put16(central, 0);
        Zip_Put16(central, 0);
        Zip_Put16(central, 0);
        Zip_Put16(central, 0);
        Zip_Put32(central, 0);
        Zip_Put32(central, offset);
        central += m.first;
    }
    unsigned centralOffset = (unsigned)out.size();
    out += central;
    Zip_Put32(out, 0x06054b50);
    Zip_Put16(out, 0);
    Zip_Put16(out, 0);
    Zip_Put16(out, (unsigned)members.size());
    Zip_Put16(out, (unsigned)members.size());
    Zip_Put32(out, (unsigned)central.size());
    Zip_Put32(out, centralOffset);
    Zip_Put16(out, 0);
    return out;
}

// One member "a.txt" filled so that the archive is exactly `size` bytes.
inline std::string Zip_OfSize(int size, unsigned seed = 1)
{
    // Overhead for one member named "a.txt": 30 + 5 (local) + 46 + 5
    // (central) + 22 (end record) = 108 bytes.
    return Zip_Build({{"a.txt", Pk3Pattern(seed, (size_t)(size - 108))}});
}
