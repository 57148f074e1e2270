// The optimizer keeps only ladder faces (with their edges and vertexes) and
// maps reachabilities' face and edge numbers; the debug drawing keeps its
// line and polygon tables within their sizes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "aas_fixture.h"

namespace {

class AASOptimizeTest : public AASTest {
protected:
    void SetUp() override
    {
        AASTest::SetUp();
        LoadNavTest();
    }
};

TEST_F(AASOptimizeTest, WithoutLaddersOnlyPlaceholdersRemain)
{
    const float p[3] = {650, 320, 30};
    const int area = AAS_PointAreaNum(p);
    const int areas = aasworld.numareas;
    AAS_OptimizeWorld();
    EXPECT_EQ(TakePrints(), "1 AAS data optimized.\n");
    EXPECT_EQ(aasworld.numfaces, 1);
    EXPECT_EQ(aasworld.numedges, 1);
    EXPECT_EQ(aasworld.numvertexes, 0);
    EXPECT_EQ(aasworld.faceindexsize, 0);
    EXPECT_EQ(aasworld.numareas, areas);
    for (int i = 1; i < aasworld.numareas; i++)
        EXPECT_EQ(aasworld.areas[i].facecount, 0);
    // The tree is untouched.
    EXPECT_EQ(AAS_PointAreaNum(p), area);
    EXPECT_EQ(aasworld.areas[area].number, area);
}

TEST_F(AASOptimizeTest, SharedLadderFaceIsCopiedOnceAndReachabilitiesFollow)
{
    int ladder = 0;
    for (int i = 1; i < aasworld.numfaces && !ladder; i++)
        if (aasworld.faces[i].frontarea && aasworld.faces[i].backarea)
            ladder = i;
    ASSERT_GT(ladder, 0);
    aasworld.faces[ladder].faceflags |= FACEFLAG_LADDER;
    const int front = aasworld.faces[ladder].frontarea, back = aasworld.faces[ladder].backarea;
    const int firstEdge = aasworld.edgeindex[aasworld.faces[ladder].firstedgeindex];
    int other = ladder == 1 ? 2 : 1;

    AASReachability *reach = static_cast<AASReachability *>(BotMemAllocCleared(3 * sizeof(AASReachability)));
    reach[0].traveltype = TRAVEL_KIND_LADDER;
    reach[0].face = -ladder;
    reach[0].edge = firstEdge;
    reach[1].traveltype = TRAVEL_KIND_WALK;
    reach[1].face = other;
    reach[1].edge = 99999;
    reach[2].traveltype = TRAVEL_KIND_ELEVATOR;
    reach[2].face = 7;
    reach[2].edge = 64;
    aasworld.reachability = reach;
    aasworld.reachabilitysize = 3;

    AAS_OptimizeWorld();
    EXPECT_EQ(aasworld.numfaces, 2);
    EXPECT_EQ(aasworld.numedges, 5);
    EXPECT_EQ(aasworld.numvertexes, 4);
    EXPECT_EQ(aasworld.faceindexsize, 2);
    EXPECT_EQ(aasworld.areas[front].facecount, 1);
    EXPECT_EQ(aasworld.faceindex[aasworld.areas[front].firstfaceindex], 1);
    EXPECT_EQ(aasworld.areas[back].facecount, 1);
    EXPECT_EQ(aasworld.faceindex[aasworld.areas[back].firstfaceindex], -1);
    EXPECT_EQ(aasworld.faces[1].frontarea, front);
    EXPECT_EQ(aasworld.faces[1].edgecount, 4);
    EXPECT_EQ(abs(aasworld.edgeindex[0]), 1);
    EXPECT_EQ(reach[0].face, -1);
    EXPECT_EQ(abs(reach[0].edge), 1);
    EXPECT_EQ(reach[1].face, 0);
    EXPECT_EQ(reach[1].edge, 0);
    EXPECT_EQ(reach[2].face, 7);
    EXPECT_EQ(reach[2].edge, 64);
    // The kept face still bounds its areas.
    const AASFace &f = aasworld.faces[1];
    for (int i = 0; i < f.edgecount; i++) {
        int e = aasworld.edgeindex[f.firstedgeindex + i];
        const AASEdge &edge = aasworld.edges[abs(e)];
        EXPECT_LT(edge.vertexes[0], aasworld.numvertexes);
        EXPECT_LT(edge.vertexes[1], aasworld.numvertexes);
    }
}

TEST_F(AASOptimizeTest, DebugLinesAreLimitedAndClearedEachFrame)
{
    const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
    for (int i = 0; i < 1100; i++)
        AAS_DrawDebugLine(a, b, 1);
    EXPECT_EQ(linesCreated, 1024);
    EXPECT_EQ(linesShown, 1024);
    AAS_DrawPermanentLine(a, b, 2);
    EXPECT_EQ(linesCreated, 1025);
    AAS_BeginFrame(0.1f);
    EXPECT_EQ(linesDeleted, 1024);
    AAS_DrawDebugLine(a, b, 1);
    EXPECT_EQ(linesCreated, 1026);

    AAS_DrawCross(a, 8, 3);
    EXPECT_EQ(linesCreated, 1026 + 6);

    const vec3f_t square[4] = {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}};
    AAS_ShowPolygon(1, 4, square);
    EXPECT_EQ(polysCreated, 1);
    AAS_BeginFrame(0.2f);
    EXPECT_EQ(polysDeleted, 1);
}

TEST_F(AASOptimizeTest, AreaDisplaysDrawFromTheWorld)
{
    const float p[3] = {100, 64, 40};
    const int area = AAS_PointAreaNum(p);
    AAS_ShowArea(area, 0);
    EXPECT_GT(linesShown, 4);
    AAS_ShowAreaPolygons(area, 2, 1);
    EXPECT_EQ(polysCreated, 1);     // its one ground face
    AAS_ShowFace(aasworld.faceindex[aasworld.areas[area].firstfaceindex]);
    TakePrints();
    AAS_ShowArea(aasworld.numareas, 0);
    AAS_ShowFace(aasworld.numfaces);
    EXPECT_EQ(TakePrints(), "3 area " + std::to_string(aasworld.numareas) + " out of range [0, " +
                                std::to_string(aasworld.numareas) + "]\n3 facenum " +
                                std::to_string(aasworld.numfaces) + " out of range\n");
    AAS_FloodAreas(p);
    EXPECT_GT(polysCreated, 5);

    AASReachability jump{};
    jump.traveltype = TRAVEL_KIND_JUMP;
    Vec3_Set(jump.start, 100, 64, 24);
    Vec3_Set(jump.end, 180, 64, 24);
    const int before = linesShown;
    AAS_ShowReachability(&jump);
    EXPECT_GT(linesShown, before + 3);
}

}  // namespace
