// The navigation system's life cycle: start-up, map preparation, frame
// starts until the data is ready, writing the file back, shutdown; and the
// disused index table.
#include <gtest/gtest.h>

#include "aas_fixture.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_main.h"

namespace {

class AASMainTest : public AASTest {
protected:
    // Frame starts until the data is ready (the reachability computation
    // may need many); the frame count it took.
    int RunUntilInitialized(float *time)
    {
        for (int frame = 0; frame < 5000; frame++) {
            *time += 0.05f;
            EXPECT_EQ(AAS_BeginFrame(*time), 0);
            if (aasworld.initialized)
                return frame + 1;
        }
        return -1;
    }
};

TEST_F(AASMainTest, StartupRegistersLimitsAndKeepsTheEntityArray)
{
    LibVarAssign("maxentities", "64");
    ASSERT_EQ(AAS_Startup(), 0);
    EXPECT_EQ(aasworld.maxentities, 64);
    EXPECT_EQ(aasworld.maxclients, 128);
    EXPECT_EQ(LibVarReadString("saveroutingcache"), std::string("0"));
    EXPECT_EQ(aasworld.entities[63].i.number, 63);
    EXPECT_EQ(aasworld.framecount, 0);
    EXPECT_EQ(AAS_IsLoaded(), 0);
    EXPECT_EQ(AAS_IsInitialized(), 0);
}

TEST_F(AASMainTest, PreparingAMapLoadsItsFileAndFrameStartsMakeItReady)
{
    InstallNavFile("jx_navtest");
    ASSERT_EQ(AAS_Startup(), 0);
    EXPECT_EQ(AAS_PrepareMap(nullptr), 0);
    EXPECT_EQ(aasworld.loaded, 0);
    ASSERT_EQ(AAS_PrepareMap("jx_navtest"), 0);
    std::string prints = TakePrints();
    EXPECT_NE(prints.find("1 trying to load maps/jx_navtest.aas\n1 loaded maps/jx_navtest.aas\n"), std::string::npos)
        << prints;
    EXPECT_STREQ(aasworld.filename, "maps/jx_navtest.aas");
    EXPECT_STREQ(aasworld.mapname, "jx_navtest");
    EXPECT_EQ(aasworld.loaded, 1);
    EXPECT_EQ(aasworld.initialized, 0);
    EXPECT_EQ(aassettings.phys_gravity, 800);
    EXPECT_EQ(aasworld.linkheapsize, 6144);
    ASSERT_NE(aasworld.arealinkedentities, nullptr);

    // A null name keeps the map.
    EXPECT_EQ(AAS_PrepareMap(nullptr), 0);
    EXPECT_EQ(aasworld.loaded, 1);

    float time = 0;
    ASSERT_GT(RunUntilInitialized(&time), 0);
    EXPECT_FLOAT_EQ(AAS_CurrentTime(), time);
    prints = TakePrints();
    EXPECT_NE(prints.find("1 AAS initialized.\n"), std::string::npos) << prints;
    const int frames = aasworld.framecount;
    AAS_BeginFrame(time + 1);
    EXPECT_EQ(aasworld.framecount, frames + 1);
    EXPECT_EQ(TakePrints().find("initialized"), std::string::npos);

    AAS_ShutdownWorld();
    EXPECT_NE(TakePrints().find("1 AAS shutdown.\n"), std::string::npos);
    EXPECT_EQ(aasworld.loaded, 0);
    EXPECT_EQ(aasworld.entities, nullptr);
    EXPECT_EQ(aasworld.arealinkedentities, nullptr);
}

TEST_F(AASMainTest, ForceWriteWritesTheFileOnceReady)
{
    InstallNavFile("jx_navtest");
    LibVarAssign("forcewrite", "1");
    ASSERT_EQ(AAS_Startup(), 0);
    ASSERT_EQ(AAS_PrepareMap("jx_navtest"), 0);
    WriteGameFile("maps/jx_navtest.aas", "stale");
    float time = 0;
    ASSERT_GT(RunUntilInitialized(&time), 0);
    std::string prints = TakePrints();
    EXPECT_NE(prints.find("1 writing maps/jx_navtest.aas\n"), std::string::npos) << prints;
    EXPECT_NE(prints.find("1 maps/jx_navtest.aas written succesfully\n"), std::string::npos) << prints;
    // What was written loads again.
    std::string written = GameFile("maps/jx_navtest.aas");
    EXPECT_GT(written.size(), 124u);
    EXPECT_EQ(AAS_LoadWorldFile("maps/jx_navtest.aas"), 0);
}

TEST_F(AASMainTest, FailedLoadLeavesTheEmptyState)
{
    ASSERT_EQ(AAS_Startup(), 0);
    EXPECT_EQ(AAS_PrepareMap("nomap"), 4);
    EXPECT_EQ(aasworld.loaded, 0);
    AAS_BeginFrame(1);
    EXPECT_EQ(aasworld.initialized, 0);
    InstallNavFile("jx_navtest");
    LibVarAssign("sv_mapChecksum", "12345");
    EXPECT_EQ(AAS_PrepareMap("jx_navtest"), 6);
    EXPECT_EQ(aasworld.loaded, 0);
}

TEST_F(AASMainTest, SaveRoutingCacheIsOneShot)
{
    LoadNavTest();
    LibVarAssign("saveroutingcache", "1");
    AAS_BeginFrame(0.1f);
    EXPECT_EQ(LibVarReadString("saveroutingcache"), std::string("0"));
}

TEST_F(AASMainTest, DeveloperReportsAreOneShotAndNeedTheDeveloperFlag)
{
    LoadNavTest();
    for (const char *name : {"showcacheupdates", "showmemoryusage", "memorydump"})
        LibVarAssign(name, "1");
    botlibglobals.developer = 0;
    AAS_BeginFrame(0.1f);
    EXPECT_EQ(LibVarReadString("showcacheupdates"), std::string("1"));
    botlibglobals.developer = 1;
    AAS_BeginFrame(0.2f);
    botlibglobals.developer = 0;
    for (const char *name : {"showcacheupdates", "showmemoryusage", "memorydump"})
        EXPECT_EQ(LibVarReadString(name), std::string("0")) << name;
}

TEST_F(AASMainTest, ProjectionOntoALine)
{
    const float point[3] = {5, 7, 3}, a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
    float out[3];
    AAS_ProjectOntoLine(point, a, b, out);
    EXPECT_FLOAT_EQ(out[0], 5);
    EXPECT_FLOAT_EQ(out[1], 0);
    EXPECT_FLOAT_EQ(out[2], 0);
}

TEST_F(AASMainTest, IndexTableAnswersModelNames)
{
    EXPECT_STREQ(ModelFromIndex(3), "");
    EXPECT_EQ(IndexFromModel("x"), 0);
    EXPECT_EQ(TakePrints(), "3 ModelFromIndex: index 3 not setup\n3 IndexFromModel: index not setup \"x\"\n");
    const char *strings[100] = {};
    strings[96] = "models/zero.md3";
    strings[98] = "Models/Two.md3";
    AAS_InitIndexes(100, strings);
    EXPECT_STREQ(ModelFromIndex(2), "Models/Two.md3");
    EXPECT_EQ(IndexFromModel("models/two.md3"), 2);
    EXPECT_EQ(IndexFromModel("models/none.md3"), 0);
    EXPECT_STREQ(ModelFromIndex(1), "");
    EXPECT_STREQ(ModelFromIndex(256), "");
    EXPECT_STREQ(ModelFromIndex(0), "models/zero.md3");
    EXPECT_EQ(TakePrints(),
              "3 ModelFromIndex: reference to unused index 1\n3 ModelFromIndex: index 256 out of range\n");
    AAS_FreeIndexes();
}

}  // namespace
