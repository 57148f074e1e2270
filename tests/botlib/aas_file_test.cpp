// The navigation file reader and writer against generated files and broken
// ones: every failure gets its code and message, leaves no data behind, and
// nothing reads outside what was loaded.
#include <gtest/gtest.h>
#include <limits.h>

#include "aas_fixture.h"
#include "botlib/bl_libvar.h"

namespace {

class AASFileTest : public AASTest {
protected:
    std::string navtest;    // jx_navtest.aas with its header unscrambled

    void SetUp() override
    {
        AASTest::SetUp();
        navtest = TestMapBytes("jx_navtest.aas");
        ASSERT_NE(navtest, "<missing>");
        Test_ToggleHeader(navtest);
        SetMapChecksum("jx_navtest");
    }

    // Writes the (plain-header) file scrambled as version 5 and loads it.
    int LoadPatched(std::string file)
    {
        Test_ToggleHeader(file);
        WriteGameFile("maps/patched.aas", file);
        TakePrints();
        return AAS_LoadWorldFile("maps/patched.aas");
    }

    void ExpectEmptyWorld()
    {
        EXPECT_EQ(aasworld.loaded, 0);
        EXPECT_EQ(aasworld.numareas, 0);
        EXPECT_EQ(aasworld.areas, nullptr);
        EXPECT_EQ(aasworld.nodes, nullptr);
        EXPECT_EQ(aasworld.faces, nullptr);
        float point[3] = {100, 64, 40};
        EXPECT_EQ(AAS_PointAreaNum(point), 0);
    }
};

TEST_F(AASFileTest, GeneratedFileLoadsAndIsWrittenBackByteForByte)
{
    InstallNavFile("jx_navtest");
    ASSERT_EQ(AAS_LoadWorldFile("maps/jx_navtest.aas"), 0);
    EXPECT_EQ(TakePrints(), "1 trying to load maps/jx_navtest.aas\n");
    EXPECT_EQ(aasworld.loaded, 1);
    EXPECT_GT(aasworld.numareas, 2);
    EXPECT_EQ(aasworld.numareasettings, aasworld.numareas);
    EXPECT_GT(aasworld.numnodes, 2);
    EXPECT_EQ(aasworld.numbboxes, 2);
    // No reachabilities, portals or clusters: the lumps are empty, yet each
    // array is a valid block.
    EXPECT_EQ(aasworld.reachabilitysize, 0);
    EXPECT_NE(aasworld.reachability, nullptr);
    EXPECT_EQ(aasworld.numclusters, 0);
    EXPECT_NE(aasworld.clusters, nullptr);

    // The writer stores the lumps back to back in order with a scrambled
    // version-5 header, as the generator does.
    ASSERT_EQ(AAS_SaveWorldFile("maps/copy.aas"), 1);
    EXPECT_EQ(TakePrints(), "1 writing maps/copy.aas\n");
    std::string copy = GameFile("maps/copy.aas");
    EXPECT_EQ(copy, TestMapBytes("jx_navtest.aas"));

    std::string areasBefore((const char *)aasworld.areas, aasworld.numareas * sizeof(AASArea));
    ASSERT_EQ(AAS_LoadWorldFile("maps/copy.aas"), 0);
    EXPECT_EQ(std::string((const char *)aasworld.areas, aasworld.numareas * sizeof(AASArea)), areasBefore);
}

TEST_F(AASFileTest, HeaderFaultsGiveTheirCodesAndMessages)
{
    struct Case {
        const char *what;
        int ident, version;
        bool staleChecksum;
        int code;
        const char *message;
    } cases[] = {
        {"not a navigation file", 0x12345678, 5, false, 5, "4 maps/patched.aas is not an AAS file\n"},
        {"version 3", 0x53414145, 3, false, 6, "4 aas file maps/patched.aas is version 3, not 5\n"},
        {"version 6", 0x53414145, 6, false, 6, "4 aas file maps/patched.aas is version 6, not 5\n"},
        {"another map", 0x53414145, 5, true, 6, "4 aas file maps/patched.aas is out of date\n"},
    };
    for (const Case &c : cases) {
        std::string file = navtest;
        Test_PutInt(file, 0, c.ident);
        Test_PutInt(file, 4, c.version);
        if (c.staleChecksum)
            Test_PutInt(file, 8, Test_GetInt(file, 8) + 1);
        EXPECT_EQ(LoadPatched(file), c.code) << c.what;
        std::string prints = TakePrints();
        EXPECT_NE(prints.find(c.message), std::string::npos) << c.what << ": " << prints;
        ExpectEmptyWorld();
    }
    TakePrints();
    EXPECT_EQ(AAS_LoadWorldFile("maps/none.aas"), 4);
    EXPECT_EQ(TakePrints(), "1 trying to load maps/none.aas\n4 can't open maps/none.aas\n");
}

TEST_F(AASFileTest, VersionFourHeaderIsReadPlain)
{
    std::string file = navtest;
    Test_PutInt(file, 4, 4);
    WriteGameFile("maps/plain.aas", file);
    EXPECT_EQ(AAS_LoadWorldFile("maps/plain.aas"), 0);
    EXPECT_EQ(aasworld.loaded, 1);
}

TEST_F(AASFileTest, LumpLayoutVariantsStillLoad)
{
    // The bounding boxes moved behind the other lumps: read after the
    // warning and a seek; a length that is no multiple of 32 is cut.
    std::string file = navtest;
    std::string boxes = file.substr(Test_LumpOffset(file, 0), 64);
    Test_PutInt(file, 12, (int)file.size());
    Test_PutInt(file, 16, 63);
    file += boxes;
    ASSERT_EQ(LoadPatched(file), 0);
    EXPECT_NE(TakePrints().find("2 AAS file not sequentially read\n"), std::string::npos);
    EXPECT_EQ(aasworld.numbboxes, 1);
    EXPECT_EQ(aasworld.bboxes[0].presencetype, PRESENCEKIND_NORMAL);
    EXPECT_EQ(aasworld.loaded, 1);
}

TEST_F(AASFileTest, LumpsOutsideTheFileAreRefused)
{
    struct Case {
        const char *what;
        int lump;
        int offset;     // -1 keep
        int length;     // -1 keep
        size_t cut;     // file size, 0 keep
    } cases[] = {
        {"length past the end", 7, -1, 0x7ffffff0, 0},
        {"negative offset", 5, -100, -1, 0},
        {"negative length", 2, -1, -48, 0},
        {"file cut in the middle", 10, -1, -1, 12000},
    };
    for (const Case &c : cases) {
        std::string file = navtest;
        if (c.offset != -1)
            Test_PutInt(file, 12 + 8 * c.lump, c.offset);
        if (c.length != -1)
            Test_PutInt(file, 16 + 8 * c.lump, c.length);
        if (c.cut) {
            Test_ToggleHeader(file);
            file.resize(c.cut);
            Test_ToggleHeader(file);
        }
        EXPECT_EQ(LoadPatched(file), 7) << c.what;
        EXPECT_NE(TakePrints().find("outside the file\n"), std::string::npos) << c.what;
        ExpectEmptyWorld();
    }
    // A file shorter than its header reads zeros behind what is there.
    std::string tiny = navtest.substr(0, 8);
    WriteGameFile("maps/tiny.aas", tiny);
    EXPECT_EQ(AAS_LoadWorldFile("maps/tiny.aas"), 6);
    ExpectEmptyWorld();
}

TEST_F(AASFileTest, NumbersPointingOutsideTheirArraysAreRefused)
{
    const int faces = Test_LumpOffset(navtest, 5), areas = Test_LumpOffset(navtest, 7);
    const int nodes = Test_LumpOffset(navtest, 10), edges = Test_LumpOffset(navtest, 3);
    const int faceindex = Test_LumpOffset(navtest, 6), edgeindex = Test_LumpOffset(navtest, 4);
    const int settings = Test_LumpOffset(navtest, 8);
    struct Case {
        const char *what;
        int offset;
        int value;
        const char *message;
    } cases[] = {
        {"face plane", faces + 24 + 0, 99999, "bad face reference"},
        {"face edges", faces + 24 + 12, 1 << 28, "bad face reference"},
        {"face front area", faces + 24 + 16, 5000, "bad face reference"},
        {"area faces", areas + 48 + 8, 1 << 29, "bad area reference"},
        {"area face count", areas + 48 + 4, -3, "bad area reference"},
        {"node child", nodes + 12 + 4, 1 << 20, "bad node reference"},
        {"node area", nodes + 12 + 8, -(1 << 20), "bad node reference"},
        {"node cycle", nodes + 2 * 12 + 4, 1, "bad node reference"},
        {"node plane", nodes + 12, -1, "bad node reference"},
        {"edge vertex", edges + 8, 1 << 24, "bad edge reference"},
        {"face index", faceindex, INT_MIN, "bad face index reference"},
        {"edge index", edgeindex + 4, 1 << 24, "bad edge index reference"},
        {"first reachability", settings + 28 + 24, 7, "bad area settings reference"},
        {"cluster", settings + 28 + 12, 3, "bad area settings reference"},
        {"portal", settings + 28 + 12, -2, "bad area settings reference"},
    };
    for (const Case &c : cases) {
        std::string file = navtest;
        Test_PutInt(file, c.offset, c.value);
        EXPECT_EQ(LoadPatched(file), 7) << c.what;
        std::string prints = TakePrints();
        EXPECT_NE(prints.find(c.message), std::string::npos) << c.what << ": " << prints;
        ExpectEmptyWorld();
    }
}

TEST_F(AASFileTest, FreeingReleasesEverythingAndClearsTheFlags)
{
    InstallNavFile("jx_navtest");
    ASSERT_EQ(AAS_LoadWorldFile("maps/jx_navtest.aas"), 0);
    aasworld.initialized = 1;
    aasworld.needsave = 1;
    AAS_FreeWorldData();
    EXPECT_EQ(aasworld.initialized, 0);
    EXPECT_EQ(aasworld.needsave, 0);
    ExpectEmptyWorld();
    EXPECT_EQ(aasworld.vertexes, nullptr);
    EXPECT_EQ(aasworld.numplanes, 0);
}

TEST_F(AASFileTest, ScramblerIsItsOwnInverse)
{
    unsigned char bytes[116];
    for (int i = 0; i < 116; i++)
        bytes[i] = (unsigned char)(i * 7 + 3);
    unsigned char copy[116];
    memcpy(copy, bytes, sizeof(copy));
    AAS_ScrambleHeader(bytes, 116);
    EXPECT_NE(memcmp(bytes, copy, sizeof(copy)), 0);
    AAS_ScrambleHeader(bytes, 116);
    EXPECT_EQ(memcmp(bytes, copy, sizeof(copy)), 0);
}

}  // namespace
