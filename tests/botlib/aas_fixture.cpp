#include "aas_fixture.h"

#include <stdio.h>
#include <string.h>

#include "botlib/bl_libvar.h"
#include "support/pk3_fixtures.h"

std::vector<FakeBox> AASTest::liquids;
std::vector<FakeBox> AASTest::entityBoxes;
std::string AASTest::entityText;
float AASTest::modelRadius;
int AASTest::linesCreated, AASTest::linesDeleted, AASTest::linesShown, AASTest::polysCreated,
    AASTest::polysDeleted;

namespace {

bool Inside(const FakeBox &b, const float *p)
{
    for (int i = 0; i < 3; i++)
        if (p[i] < b.mins[i] || p[i] >= b.maxs[i])
            return false;
    return true;
}

int FakeContents(const float *point)
{
    int contents = 0;
    for (const FakeBox &b : AASTest::liquids)
        if (Inside(b, point))
            contents |= b.value;
    return contents;
}

// A box moved from start to end against one entity's box: the slab test of
// the segment against the box grown by the moving box.
void FakeEntityTrace(BotWorldTrace *out, const float *start, const float *mins, const float *maxs, const float *end,
                     int entity, int)
{
    memset(out, 0, sizeof(*out));
    out->fraction = 1;
    Vec3_Copy(end, out->endPoint);
    out->entity = 1023;
    for (const FakeBox &b : AASTest::entityBoxes) {
        if (b.value != entity)
            continue;
        float enter = -1, leave = 2;
        bool inside = true;
        for (int i = 0; i < 3; i++) {
            float lo = b.mins[i] - maxs[i], hi = b.maxs[i] - mins[i];
            float d = end[i] - start[i];
            if (start[i] <= lo || start[i] >= hi)
                inside = false;
            if (d == 0) {
                if (start[i] <= lo || start[i] >= hi)
                    return;
                continue;
            }
            float t0 = (lo - start[i]) / d, t1 = (hi - start[i]) / d;
            if (t0 > t1) {
                float t = t0;
                t0 = t1;
                t1 = t;
            }
            if (t0 > enter)
                enter = t0;
            if (t1 < leave)
                leave = t1;
        }
        if (inside) {
            out->startSolid = 1;
            out->fraction = 0;
            Vec3_Copy(start, out->endPoint);
            out->entity = entity;
            return;
        }
        if (enter <= leave && enter >= 0 && enter <= 1) {
            out->fraction = enter;
            for (int i = 0; i < 3; i++)
                out->endPoint[i] = start[i] + enter * (end[i] - start[i]);
            out->entity = entity;
        }
    }
}

void FakeWorldTrace(BotWorldTrace *out, const float *, const float *, const float *, const float *end, int, int)
{
    memset(out, 0, sizeof(*out));
    out->fraction = 1;
    Vec3_Copy(end, out->endPoint);
}

void FakeModelBounds(int, const float *, float *mins, float *maxs, float *origin)
{
    for (int i = 0; i < 3; i++) {
        if (mins)
            mins[i] = -AASTest::modelRadius;
        if (maxs)
            maxs[i] = AASTest::modelRadius;
        if (origin)
            origin[i] = 0;
    }
}

const char *FakeEntityText(void)
{
    return AASTest::entityText.c_str();
}

int FakeLineCreate(void)
{
    return ++AASTest::linesCreated;
}

void FakeLineDelete(int)
{
    AASTest::linesDeleted++;
}

void FakeLineShow(int, const float *, const float *, int)
{
    AASTest::linesShown++;
}

int FakePolyCreate(int, int, const float *)
{
    return ++AASTest::polysCreated;
}

void FakePolyDelete(int)
{
    AASTest::polysDeleted++;
}

int FileSeek(int handle, long offset, int origin)
{
    return FS_Seek(handle, offset, origin);
}

}  // namespace

void AASTest::SetUp()
{
    BotLibTest::SetUp();
    liquids.clear();
    entityBoxes.clear();
    entityText = "";
    modelRadius = 16;
    linesCreated = linesDeleted = linesShown = polysCreated = polysDeleted = 0;
    botimport.fileseek = FileSeek;
    botimport.filewrite = FS_Write;
    botimport.contentsat = FakeContents;
    botimport.traceentity = FakeEntityTrace;
    botimport.trace = FakeWorldTrace;
    botimport.modelbounds = FakeModelBounds;
    botimport.entitystring = FakeEntityText;
    botimport.linecreate = FakeLineCreate;
    botimport.linedelete = FakeLineDelete;
    botimport.lineshow = FakeLineShow;
    botimport.polycreate = FakePolyCreate;
    botimport.polydelete = FakePolyDelete;
}

void AASTest::TearDown()
{
    AAS_ShutdownWorld();
    AAS_ClearDebugLines();
    AAS_ClearDebugPolygons();
    LibVarDeleteAll();
    BotLibTest::TearDown();
}

std::string AASTest::TestMapBytes(const std::string &name)
{
    return Test_ReadFile(std::string(JEXAL_BINARY_DIR) + "/testmaps/" + name);
}

void AASTest::SetMapChecksum(const std::string &map)
{
    std::string bsp = TestMapBytes(map + ".bsp");
    ASSERT_NE(bsp, "<missing>") << map;
    LibVarAssign("sv_mapChecksum", std::to_string(Com_ChecksumBuffer(bsp.data(), (int)bsp.size())).c_str());
}

void AASTest::InstallNavFile(const std::string &map)
{
    std::string aas = TestMapBytes(map + ".aas");
    ASSERT_NE(aas, "<missing>") << map;
    WriteGameFile("maps/" + map + ".aas", aas);
    SetMapChecksum(map);
}

void AASTest::LoadNavTest()
{
    InstallNavFile("jx_navtest");
    ASSERT_EQ(AAS_Startup(), 0);
    ASSERT_EQ(AAS_PrepareMap("jx_navtest"), 0);
    ASSERT_TRUE(aasworld.loaded);
    TakePrints();
}

std::string AASTest::GameFile(const std::string &path)
{
    return Test_ReadFile(base + "/basej3/" + path);
}

void AASTest::WriteGameFile(const std::string &path, const std::string &bytes)
{
    WriteScript(path, bytes);
}

void Test_ToggleHeader(std::string &file)
{
    if (file.size() < 124)
        return;
    AAS_ScrambleHeader(reinterpret_cast<unsigned char *>(&file[8]), 116);
}

void Test_PutInt(std::string &file, int offset, int value)
{
    memcpy(&file[offset], &value, 4);
}

int Test_GetInt(const std::string &file, int offset)
{
    int v;
    memcpy(&v, &file[offset], 4);
    return v;
}

int Test_LumpOffset(const std::string &file, int lump)
{
    return Test_GetInt(file, 12 + 8 * lump);
}

int Test_LumpLength(const std::string &file, int lump)
{
    return Test_GetInt(file, 16 + 8 * lump);
}
