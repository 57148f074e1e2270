// The zip fixtures written by tools/pk3gen (into <build>/pk3fixtures) and
// the two content generators pk3gen fills their members with, so a test can
// compare what it reads against what was packed.  Also small helpers to lay
// out a data tree in a scratch directory.
#pragma once

#include <stdio.h>
#include <string>
#include <windows.h>

#ifndef JEXAL_BINARY_DIR
#error "test programs define JEXAL_BINARY_DIR"
#endif

inline std::string Pk3Fixture(const std::string &name)
{
    return std::string(JEXAL_BINARY_DIR) + "/pk3fixtures/" + name;
}

// pk3gen's pattern(): a 31-bit LCG, one byte per step.
inline std::string Pk3Pattern(unsigned seed, size_t n)
{
    std::string out(n, '\0');
    unsigned x = seed & 0x7fffffffu;
    for (size_t i = 0; i < n; i++) {
        x = (x * 1103515245u + 12345u) & 0x7fffffffu;
        out[i] = (char)((x >> 16) & 0xff);
    }
    return out;
}

// pk3gen's text(): numbered lines, cut to n bytes.
inline std::string Pk3Text(unsigned seed, size_t n)
{
    std::string out;
    char line[64];
    for (int i = 0; out.size() < n; i++) {
        snprintf(line, sizeof(line), "line %d of text %u\n", i, seed);
        out += line;
    }
    out.resize(n);
    return out;
}

inline void Test_MakeDirs(const std::string &path)
{
    std::string p;
    for (size_t i = 0; i < path.size(); i++) {
        if ((path[i] == '/' || path[i] == '\\') && i > 0)
            CreateDirectoryA(p.c_str(), nullptr);
        p += path[i];
    }
    CreateDirectoryA(p.c_str(), nullptr);
}

// Writes a file, creating its directories.
inline void Test_WriteFile(const std::string &path, const std::string &content)
{
    size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos)
        Test_MakeDirs(path.substr(0, slash));
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return;
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
}

inline std::string Test_ReadFile(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return std::string("<missing>");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

inline bool Test_FileExists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Copies a fixture archive into a data tree under a new name.
inline bool Test_InstallPak(const std::string &fixture, const std::string &target)
{
    size_t slash = target.find_last_of("/\\");
    if (slash != std::string::npos)
        Test_MakeDirs(target.substr(0, slash));
    return CopyFileA(Pk3Fixture(fixture).c_str(), target.c_str(), FALSE) != 0;
}
