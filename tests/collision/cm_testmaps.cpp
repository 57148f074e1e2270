// Shared helpers of the collision tests (see cm_testmaps.h).
#include "cm_testmaps.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <windows.h>

#include "support/test_support.h"

std::string TestMapPath(const std::string &name)
{
    return std::string(JEXAL_BINARY_DIR) + "/testmaps/" + name;
}

Bytes ReadFileBytes(const std::string &path)
{
    Bytes out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    out.resize((size_t)size);
    if (size > 0 && fread(out.data(), 1, (size_t)size, f) != (size_t)size)
        out.clear();
    fclose(f);
    return out;
}

Bytes ReadTestMap(const std::string &name)
{
    return ReadFileBytes(TestMapPath(name));
}

bool BspImage::Parse(const Bytes &file)
{
    if (file.size() < BSP_HEADER_SIZE)
        return false;
    memcpy(&version, &file[4], 4);
    for (int i = 0; i < BSP_LUMP_COUNT; i++) {
        int offset, length;
        memcpy(&offset, &file[8 + 8 * i], 4);
        memcpy(&length, &file[12 + 8 * i], 4);
        if (offset < 0 || length < 0 || (size_t)offset + (size_t)length > file.size())
            return false;
        lumps[i].assign(file.begin() + offset, file.begin() + offset + length);
    }
    return true;
}

Bytes BspImage::Build() const
{
    Bytes out(BSP_HEADER_SIZE, 0);
    memcpy(&out[0], "JBSP", 4);
    memcpy(&out[4], &version, 4);
    for (int i = 0; i < BSP_LUMP_COUNT; i++) {
        int offset = (int)out.size();
        int length = (int)lumps[i].size();
        memcpy(&out[8 + 8 * i], &offset, 4);
        memcpy(&out[12 + 8 * i], &length, 4);
        out.insert(out.end(), lumps[i].begin(), lumps[i].end());
        while (out.size() % 4)
            out.push_back(0);
    }
    return out;
}

int BspImage::GetInt(int lump, int offset) const
{
    int v;
    memcpy(&v, &lumps[lump][offset], 4);
    return v;
}

void BspImage::SetInt(int lump, int offset, int value)
{
    memcpy(&lumps[lump][offset], &value, 4);
}

float BspImage::GetFloat(int lump, int offset) const
{
    float v;
    memcpy(&v, &lumps[lump][offset], 4);
    return v;
}

void BspImage::SetFloat(int lump, int offset, float value)
{
    memcpy(&lumps[lump][offset], &value, 4);
}

void CMTest_Setup(void)
{
    TestEngine_InitHunk(128);
}

void CMTest_Load(const Bytes &file, const char *name, int clientLoad)
{
    CMTest_Setup();
    Hunk_Clear();
    CM_ResetMap();
    int checksum;
    CMod_LoadFromBuffer(name, file.data(), (int)file.size(), clientLoad, &checksum);
}

namespace {

// A copy of the bytes that ends where an inaccessible page begins, with
// another one before it.
struct GuardedCopy {
    unsigned char *block = nullptr;
    size_t blockSize = 0;
    const unsigned char *data = nullptr;

    explicit GuardedCopy(const Bytes &bytes)
    {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        size_t page = si.dwPageSize;
        size_t body = (bytes.size() + page - 1) / page * page;
        blockSize = body + 2 * page;
        block = (unsigned char *)VirtualAlloc(nullptr, blockSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD old;
        VirtualProtect(block, page, PAGE_NOACCESS, &old);
        VirtualProtect(block + page + body, page, PAGE_NOACCESS, &old);
        unsigned char *start = block + page + body - bytes.size();
        if (!bytes.empty())
            memcpy(start, bytes.data(), bytes.size());
        data = start;
    }
    ~GuardedCopy() { VirtualFree(block, 0, MEM_RELEASE); }
};

} // namespace

int CMTest_TryLoad(const Bytes &file, std::string *message, const char *name)
{
    CMTest_Setup();
    GuardedCopy copy(file);
    return Test_CatchError(
        [&] {
            Hunk_Clear();
            CM_ResetMap();
            int checksum;
            CMod_LoadFromBuffer(name, copy.data, (int)file.size(), 0, &checksum);
        },
        message);
}

void CMTest_LoadNamed(const std::string &name)
{
    Bytes file = ReadTestMap(name);
    ASSERT_FALSE(file.empty()) << "missing test map " << TestMapPath(name);
    std::string message;
    ASSERT_EQ(CMTest_TryLoad(file, &message, ("maps/" + name).c_str()), -1) << message;
}

void CMTest_SetCvar(const char *name, const char *value)
{
    Cvar_SetForced(name, value);
}
