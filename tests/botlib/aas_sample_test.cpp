// Area sampling, box traces, area lists and entity links on the generated
// world jx_navtest (tools/aasgen/maps/jx_navtest.txt).  A standing body's
// origin keeps 15 units from walls, 24 above the floor and 32 below the
// ceiling: the room's floor space is x 15..1009, y 15..497, z 24..224 for
// it, and the low ceiling at z 50 (x 600..700, y 256..384) leaves only a
// crouching body's origin (up to z 42) between x 585 and 715.
#include <gtest/gtest.h>
#include <math.h>

#include "aas_fixture.h"

namespace {

class AASSampleTest : public AASTest {
protected:
    void SetUp() override
    {
        AASTest::SetUp();
        LoadNavTest();
    }

    static int AreaAt(float x, float y, float z)
    {
        const float p[3] = {x, y, z};
        return AAS_PointAreaNum(p);
    }

    static bool AreaHolds(int area, const float *p)
    {
        const AASArea &a = aasworld.areas[area];
        for (int i = 0; i < 3; i++)
            if (p[i] < a.mins[i] || p[i] > a.maxs[i])
                return false;
        return true;
    }
};

TEST_F(AASSampleTest, PointsFindTheAreaThatHoldsThem)
{
    struct Case {
        float p[3];
        int presence;   // 0: in solid
        int contents;
    } cases[] = {
        {{100, 64, 40}, PRESENCEKIND_NORMAL | PRESENCEKIND_CROUCH, 0},
        {{250, 64, 41}, PRESENCEKIND_NORMAL | PRESENCEKIND_CROUCH, 0},   // on the step
        {{650, 320, 30}, PRESENCEKIND_CROUCH, 0},                        // under the low ceiling
        {{400, 450, 50}, PRESENCEKIND_NORMAL | PRESENCEKIND_CROUCH, AREACONTENT_WATER},
        {{900, 450, 160}, PRESENCEKIND_NORMAL | PRESENCEKIND_CROUCH, 0},  // on the ledge
        {{100, 64, 10}, 0, 0},                                           // inside the floor
        {{250, 64, 30}, 0, 0},                                           // inside the step
        {{650, 320, 45}, 0, 0},                                          // inside the low ceiling
        {{1020, 64, 100}, 0, 0},                                         // in the wall
        {{2000, 64, 100}, 0, 0},                                         // outside the map
    };
    for (const Case &c : cases) {
        int area = AAS_PointAreaNum(c.p);
        if (!c.presence) {
            EXPECT_EQ(area, 0) << c.p[0] << " " << c.p[1] << " " << c.p[2];
            EXPECT_EQ(AAS_PresenceAtPoint(c.p), PRESENCEKIND_NONE);
            continue;
        }
        ASSERT_GT(area, 0) << c.p[0] << " " << c.p[1] << " " << c.p[2];
        EXPECT_TRUE(AreaHolds(area, c.p));
        EXPECT_EQ(AAS_AreaPresenceType(area), c.presence);
        EXPECT_EQ(AAS_PresenceAtPoint(c.p), c.presence);
        AASAreaInfo info;
        ASSERT_EQ(AAS_AreaInfo(area, &info), 52);
        EXPECT_EQ(info.contents, c.contents);
        EXPECT_EQ(info.presencetype, c.presence);
        EXPECT_EQ(info.center[0], aasworld.areas[area].center[0]);
        EXPECT_TRUE(info.flags & AREAFLAG_GROUNDED || c.p[2] > 100);
    }
    AASAreaInfo info;
    EXPECT_EQ(AAS_AreaInfo(aasworld.numareas, &info), 0);
    EXPECT_EQ(AAS_AreaInfo(0, &info), 0);
    EXPECT_EQ(AAS_AreaCluster(-1), 0);
    EXPECT_EQ(TakePrints(),
              "3 AAS_AreaInfo: areanum " + std::to_string(aasworld.numareas) +
                  " out of range\n3 AAS_AreaInfo: areanum 0 out of range\n3 AAS_AreaCluster: invalid area number\n");
}

TEST_F(AASSampleTest, BoxTraceStopsShortOfAWallFacingTheTrace)
{
    const float start[3] = {900, 64, 40}, end[3] = {1100, 64, 40};
    AASBoxTrace tr = AAS_TraceBoundingBox(start, end, PRESENCEKIND_NORMAL, -1);
    // The split point lies 0.125 before the wall plane x = 1009, and the
    // stop point another 0.125 back along the trace.
    EXPECT_EQ(tr.solidatstart, 0);
    EXPECT_FLOAT_EQ(tr.stoppoint[0], 1008.75f);
    EXPECT_FLOAT_EQ(tr.stoppoint[1], 64);
    EXPECT_NEAR(tr.fraction, (1008.875f - 900) / 200, 1e-5);
    EXPECT_EQ(tr.area, 0);
    EXPECT_EQ(tr.previousarea, AreaAt(900, 64, 40));
    EXPECT_EQ(tr.entity, 0);
    EXPECT_FLOAT_EQ(aasworld.planes[tr.planenum].normal[0], -1);
    EXPECT_FLOAT_EQ(aasworld.planes[tr.planenum].dist, -1009);

    // Along a free segment the body goes all the way.
    const float farEnd[3] = {100, 64, 40};
    tr = AAS_TraceBoundingBox(start, farEnd, PRESENCEKIND_NORMAL, -1);
    EXPECT_EQ(tr.fraction, 1);
    EXPECT_EQ(tr.stoppoint[0], 100);
    EXPECT_EQ(tr.planenum, 0);
}

TEST_F(AASSampleTest, StandingBodyStopsAtACrouchOnlyArea)
{
    const float start[3] = {550, 320, 30}, end[3] = {650, 320, 30};
    const int crouchArea = AreaAt(650, 320, 30);
    AASBoxTrace tr = AAS_TraceBoundingBox(start, end, PRESENCEKIND_NORMAL, -1);
    EXPECT_EQ(tr.solidatstart, 0);
    EXPECT_FLOAT_EQ(tr.stoppoint[0], 584.75f);
    EXPECT_EQ(tr.area, crouchArea);
    EXPECT_EQ(tr.previousarea, AreaAt(550, 320, 30));
    EXPECT_FLOAT_EQ(aasworld.planes[tr.planenum].normal[0], -1);

    // A crouching body fits.
    tr = AAS_TraceBoundingBox(start, end, PRESENCEKIND_CROUCH, -1);
    EXPECT_EQ(tr.fraction, 1);
    EXPECT_EQ(tr.previousarea, crouchArea);

    // Starting where the body does not fit: no move at all.
    tr = AAS_TraceBoundingBox(end, start, PRESENCEKIND_NORMAL, -1);
    EXPECT_EQ(tr.solidatstart, 1);
    EXPECT_EQ(tr.fraction, 0);
    EXPECT_EQ(tr.area, crouchArea);
    EXPECT_EQ(tr.stoppoint[0], 650);
}

TEST_F(AASSampleTest, TracedAreasComeInCrossingOrderWithEntryPoints)
{
    const float start[3] = {100, 64, 41}, end[3] = {900, 64, 41};
    int areas[32];
    float points[32][3];
    int count = AAS_TraceAreas(start, end, areas, points, 32);
    ASSERT_GE(count, 2);
    EXPECT_EQ(areas[0], AreaAt(100, 64, 41));
    EXPECT_EQ(points[0][0], 100);
    EXPECT_EQ(areas[count - 1], AreaAt(900, 64, 41));
    for (int i = 1; i < count; i++) {
        EXPECT_GT(points[i][0], points[i - 1][0]);
        EXPECT_NE(areas[i], areas[i - 1]);
        EXPECT_TRUE(AreaHolds(areas[i], points[i]));
    }
    // The step (solid for the body from x 185 to 315 below z 40) lies
    // under the way: the segment passes over it in the area above it.
    int limited[32];
    EXPECT_EQ(AAS_TraceAreas(start, end, limited, nullptr, 1), 1);
    EXPECT_EQ(limited[0], areas[0]);
    limited[0] = 77;
    EXPECT_EQ(AAS_TraceAreas(start, end, limited, nullptr, 0), 0);
    EXPECT_EQ(limited[0], 77);
    // A segment inside solid lists nothing.
    const float s2[3] = {100, 64, 5}, e2[3] = {900, 64, 5};
    EXPECT_EQ(AAS_TraceAreas(s2, e2, areas, points, 32), 0);
    EXPECT_EQ(areas[0], 0);
}

TEST_F(AASSampleTest, BoxTouchesTheAreasItOverlapsAndLeavesNoLinks)
{
    const int freeBefore = aasworld.numfreelinks;
    EXPECT_EQ(freeBefore, 6144);
    const float mins[3] = {90, 54, 30}, maxs[3] = {110, 74, 50};
    int areas[16];
    ASSERT_EQ(AAS_AreasTouchingBox(mins, maxs, areas, 16), 1);
    EXPECT_EQ(areas[0], AreaAt(100, 64, 40));

    // A box across the step's edge at x 185 (floor area and step area
    // and the area above them).
    const float wmins[3] = {170, 54, 30}, wmaxs[3] = {200, 74, 70};
    int count = AAS_AreasTouchingBox(wmins, wmaxs, areas, 16);
    EXPECT_GE(count, 3);
    for (int i = 0; i < count; i++)
        for (int j = i + 1; j < count; j++)
            EXPECT_NE(areas[i], areas[j]);
    EXPECT_EQ(AAS_AreasTouchingBox(wmins, wmaxs, areas, 2), 2);
    areas[0] = 77;
    EXPECT_EQ(AAS_AreasTouchingBox(wmins, wmaxs, areas, 0), 0);
    EXPECT_EQ(areas[0], 77);
    EXPECT_EQ(aasworld.numfreelinks, freeBefore);
}

TEST_F(AASSampleTest, LinkedEntitiesStopTracesUnlessPassed)
{
    // A 32-unit box entity standing in the path at x 500.
    aasworld.framecount = 1;
    BotEntityUpdate up{};
    up.solidkind = AAS_SOLID_BBOX;
    Vec3_Set(up.origin, 500, 64, 24);
    Vec3_Set(up.mins, -16, -16, -24);
    Vec3_Set(up.maxs, 16, 16, 32);
    ASSERT_EQ(AAS_UpdateEntity(7, &up), 0);
    ASSERT_NE(aasworld.entities[7].arealinks, nullptr);
    entityBoxes.push_back({{484, 48, 0}, {516, 80, 56}, 7});

    const float start[3] = {400, 64, 40}, end[3] = {600, 64, 40};
    AASBoxTrace tr = AAS_TraceBoundingBox(start, end, PRESENCEKIND_NORMAL, 0);
    EXPECT_EQ(tr.entity, 7);
    EXPECT_EQ(tr.area, 0);
    // The moving box (half-width 15) meets the entity's side at x 484.
    EXPECT_FLOAT_EQ(tr.stoppoint[0], 469);
    EXPECT_NEAR(tr.fraction, 69.0f / 200, 1e-5);
    // Passing the entity itself, or no entity collision at all, goes on.
    EXPECT_EQ(AAS_TraceBoundingBox(start, end, PRESENCEKIND_NORMAL, 7).fraction, 1);
    EXPECT_EQ(AAS_TraceBoundingBox(start, end, PRESENCEKIND_NORMAL, -1).fraction, 1);

    // Unlinked, it stops nothing, and its links are back in the heap.
    ASSERT_EQ(AAS_UpdateEntity(7, nullptr), 0);
    EXPECT_EQ(aasworld.entities[7].arealinks, nullptr);
    EXPECT_EQ(AAS_TraceBoundingBox(start, end, PRESENCEKIND_NORMAL, 0).fraction, 1);
    EXPECT_EQ(aasworld.numfreelinks, aasworld.linkheapsize);
}

TEST_F(AASSampleTest, PresenceBoxesAndUnknownKinds)
{
    float mins[3], maxs[3];
    AAS_PresenceTypeBoundingBox(PRESENCEKIND_NORMAL, mins, maxs);
    EXPECT_EQ(mins[2], -24);
    EXPECT_EQ(maxs[2], 32);
    AAS_PresenceTypeBoundingBox(PRESENCEKIND_CROUCH, mins, maxs);
    EXPECT_EQ(maxs[2], 8);
    EXPECT_EQ(TakePrints(), "");
    AAS_PresenceTypeBoundingBox(PRESENCEKIND_NONE, mins, maxs);
    EXPECT_EQ(TakePrints(), "4 AAS_PresenceTypeBoundingBox: unknown presence type\n");
    EXPECT_EQ(mins[0], -15);
    EXPECT_EQ(maxs[2], 8);
}

TEST_F(AASSampleTest, GroundFacesContainThePointsAboveThem)
{
    const int area = AreaAt(100, 64, 40);
    const float on[3] = {100, 64, 24}, off[3] = {600, 64, 24};
    AASFace *ground = AAS_AreaGroundFaceAt(area, on);
    ASSERT_NE(ground, nullptr);
    EXPECT_TRUE(ground->faceflags & FACEFLAG_GROUND);
    const int facenum = (int)(ground - aasworld.faces);
    EXPECT_EQ(AAS_FaceContainsPoint(facenum, on, 0.01f), 1);
    EXPECT_EQ(AAS_FaceContainsPoint(facenum, off, 0.01f), 0);
    EXPECT_EQ(AAS_AreaGroundFaceAt(area, off), nullptr);
    // The corner offset of a box against an upward plane: its bottom.
    const float up[3] = {0, 0, 1}, bmins[3] = {-15, -15, -24}, bmaxs[3] = {15, 15, 32};
    EXPECT_EQ(AAS_BoxCornerOffset(up, bmins, bmaxs, 0), 24);
    EXPECT_EQ(AAS_BoxCornerOffset(up, bmins, bmaxs, 1), -32);
    float normal[3], dist;
    AAS_FacePlaneOf(facenum, normal, &dist);
    EXPECT_EQ(normal[2], 1);
    EXPECT_EQ(dist, 24);
}

TEST_F(AASSampleTest, ReachAreaIndexNumbersReachabilityAreasAcrossClusters)
{
    const float p[3] = {100, 64, 40};
    EXPECT_EQ(AAS_ReachAreaIndex(p), 0);    // not initialized
    // Two clusters of 3 and 2 reachability areas; the area of p is the
    // second of cluster 2.
    AASCluster clusters[3] = {{0, 0, 0, 0}, {4, 3, 0, 0}, {2, 2, 0, 0}};
    aasworld.clusters = clusters;
    aasworld.numclusters = 3;
    const int area = AreaAt(100, 64, 40);
    aasworld.areasettings[area].cluster = 2;
    aasworld.areasettings[area].clusterindex = 1;
    aasworld.areasettings[area].reachcount = 1;
    aasworld.initialized = 1;
    EXPECT_EQ(AAS_ReachAreaIndex(nullptr), 5);
    EXPECT_EQ(AAS_ReachAreaIndex(p), 4);
    aasworld.areasettings[area].reachcount = 0;
    EXPECT_EQ(AAS_ReachAreaIndex(p), 0);
    aasworld.clusters = nullptr;
    aasworld.numclusters = 0;
}

TEST_F(AASSampleTest, QueriesWithoutDataAnswerNothing)
{
    AAS_ShutdownWorld();
    TakePrints();
    const float p[3] = {100, 64, 40}, q[3] = {200, 64, 40};
    EXPECT_EQ(AAS_PointAreaNum(p), 0);
    int areas[4];
    EXPECT_EQ(AAS_TraceAreas(p, q, areas, nullptr, 4), 0);
    EXPECT_EQ(AAS_TraceBoundingBox(p, q, PRESENCEKIND_NORMAL, -1).fraction, 0);
    EXPECT_EQ(AAS_LinkEntity(p, q, 3), nullptr);
    EXPECT_EQ(AAS_PresenceAtPoint(p), 0);
    EXPECT_EQ(AAS_AreaPresenceType(1), 0);
    EXPECT_EQ(AAS_PlaneByNumber(0), nullptr);
    EXPECT_EQ(TakePrints(), "3 AAS_PointAreaNum: aas not loaded\n3 AAS_LinkEntity: aas not loaded\n");
}

}  // namespace
