// Clustering: portal candidates found from the faces of doorway areas,
// clusters flooded along reachabilities, the numbering inside each cluster,
// faulty portals dropped and the attempt repeated.
#include <gtest/gtest.h>

#include "bl_rig.h"
#include "bl_world.h"
#include "botlib/bl_route.h"

namespace {

class ClusterTest : public BotLibTest {
protected:
    void TearDown() override
    {
        TestWorld_Free();
        BotLibTest::TearDown();
    }

    static void WalkBothWays(TestWorld &w, int a, int b)
    {
        w.Reach(a, b, TRAVEL_KIND_WALK, 10);
        w.Reach(b, a, TRAVEL_KIND_WALK, 10);
    }

    static int IsPortal(int area) { return aasworld.areasettings[area].contents & AREACONTENT_CLUSTERPORTAL; }

    // Every area with reachabilities of every cluster holds a distinct index
    // below the cluster's reachareacount, and the portals' indexes agree.
    static void ExpectConsistentNumbering()
    {
        for (int c = 1; c < aasworld.numclusters; c++) {
            const AASCluster &cluster = aasworld.clusters[c];
            std::vector<int> seen(cluster.areacount, 0);
            for (int a = 1; a < aasworld.numareas; a++) {
                const AASAreaSettings &s = aasworld.areasettings[a];
                bool member = s.cluster == c;
                if (s.cluster < 0) {
                    const AASPortal &p = aasworld.portals[-s.cluster];
                    member = p.frontcluster == c || p.backcluster == c;
                }
                if (!member)
                    continue;
                int index = AAS_ClusterIndexOf(c, a);
                ASSERT_GE(index, 0);
                ASSERT_LT(index, cluster.areacount);
                EXPECT_EQ(seen[index]++, 0) << "index " << index << " of cluster " << c << " twice";
                EXPECT_EQ(index < cluster.reachareacount, s.reachcount > 0) << "area " << a;
            }
        }
    }
};

TEST_F(ClusterTest, DoorwaysBecomePortalsBetweenClusters)
{
    // Rooms 1, 3 and 5 joined by the doorways 2 and 4, one row along x.
    TestWorld w;
    for (int i = 0; i < 5; i++)
        w.Box(64.0f * i, 0, 0, 64.0f * (i + 1), 64, 64);
    for (int i = 1; i < 5; i++)
        WalkBothWays(w, i, i + 1);
    w.Build();
    AAS_BuildClusters();
    EXPECT_EQ(TakePrints(), "1      0 forced portal areas\n"
                            "1 \r     2 possible portal areas\n"
                            "1 \r     0 removed portal areas"
                            "1 \r     0"
                            "1 \n"
                            "1      3 portals created\n"
                            "1      4 clusters created\n"
                            "1 cluster 1 has 2 reachability areas\n"
                            "1 cluster 2 has 3 reachability areas\n"
                            "1 cluster 3 has 2 reachability areas\n"
                            "1      7 total reachability areas\n"
                            "1    114 AAS memory/CPU usage (the lower the better)\n");
    EXPECT_TRUE(IsPortal(2) && IsPortal(4));
    EXPECT_FALSE(IsPortal(1) || IsPortal(3) || IsPortal(5));
    EXPECT_TRUE(aasworld.areasettings[2].contents & AREACONTENT_ROUTEPORTAL);
    EXPECT_TRUE(aasworld.areasettings[2].contents & AREACONTENT_VIEWPORTAL);
    EXPECT_EQ(aasworld.needsave, 1);
    ASSERT_EQ(aasworld.numportals, 3);
    EXPECT_EQ(aasworld.portals[1].area, 2);
    EXPECT_EQ(aasworld.portals[1].frontcluster, 1);
    EXPECT_EQ(aasworld.portals[1].backcluster, 2);
    EXPECT_EQ(aasworld.portals[2].area, 4);
    EXPECT_EQ(aasworld.portals[2].frontcluster, 2);
    EXPECT_EQ(aasworld.portals[2].backcluster, 3);
    EXPECT_EQ(aasworld.areasettings[2].cluster, -1);
    EXPECT_EQ(aasworld.areasettings[4].cluster, -2);
    EXPECT_EQ(aasworld.areasettings[1].cluster, 1);
    EXPECT_EQ(aasworld.areasettings[3].cluster, 2);
    EXPECT_EQ(aasworld.areasettings[5].cluster, 3);
    // The middle cluster: its own area first, then its portals in index order.
    EXPECT_EQ(aasworld.clusters[2].areacount, 3);
    EXPECT_EQ(aasworld.clusters[2].portalcount, 2);
    EXPECT_EQ(aasworld.areasettings[3].clusterindex, 0);
    EXPECT_EQ(aasworld.portals[1].clusterindex[1], 1);
    EXPECT_EQ(aasworld.portals[2].clusterindex[0], 2);
    ExpectConsistentNumbering();

    // Clusters in the data are kept unless clustering is forced.
    aasworld.needsave = 0;
    AAS_BuildClusters();
    EXPECT_EQ(TakePrints(), "");
    EXPECT_EQ(aasworld.needsave, 0);
    LibVarAssign("forceclustering", "1");
    AAS_BuildClusters();
    EXPECT_NE(TakePrints(), "");
    EXPECT_EQ(aasworld.numclusters, 4);
}

TEST_F(ClusterTest, WithoutCandidatesEveryReachedAreaIsOneCluster)
{
    // Two rooms side by side: each has open faces on one plane only.  Area 3
    // has no reachabilities of its own but is reached; area 4 is neither.
    TestWorld w;
    w.Box(0, 0, 0, 64, 64, 64);
    w.Box(64, 0, 0, 128, 64, 64);
    w.Box(0, 0, 64, 64, 64, 128);
    w.Box(500, 0, 0, 564, 64, 64);
    WalkBothWays(w, 1, 2);
    w.Reach(2, 3, TRAVEL_KIND_JUMP, 10);
    w.Build();
    AAS_BuildClusters();
    EXPECT_EQ(aasworld.numportals, 1);
    EXPECT_EQ(aasworld.numclusters, 2);
    EXPECT_EQ(aasworld.clusters[1].areacount, 3);
    EXPECT_EQ(aasworld.clusters[1].reachareacount, 2);
    EXPECT_EQ(aasworld.areasettings[3].cluster, 1);
    EXPECT_EQ(aasworld.areasettings[3].clusterindex, 2) << "areas without reachabilities come last";
    EXPECT_EQ(aasworld.areasettings[4].cluster, 0);
    ExpectConsistentNumbering();
}

TEST_F(ClusterTest, AnAreaReachingIntoAClusterJoinsIt)
{
    // Area 2 only drops into area 1 (nothing leads into 2): it is flooded
    // into area 1's cluster, not made a cluster of its own.
    TestWorld w;
    w.Box(0, 0, 0, 64, 64, 64);
    w.Box(64, 0, 32, 128, 64, 96);
    w.Reach(1, 1, TRAVEL_KIND_WALK, 10);
    w.Reach(2, 1, TRAVEL_KIND_LEDGE_DROP, 10);
    w.Build();
    AAS_BuildClusters();
    EXPECT_EQ(aasworld.numclusters, 2);
    EXPECT_EQ(aasworld.areasettings[2].cluster, 1);
    ExpectConsistentNumbering();
}

TEST_F(ClusterTest, APortalBetweenThreeClustersIsDroppedAndTheAttemptRepeated)
{
    // A forced portal (area 2) with rooms on three sides.
    TestWorld w;
    w.Box(0, 64, 0, 64, 128, 64);      // 1, west
    w.Box(64, 64, 0, 128, 128, 64);    // 2, the hub
    w.Box(128, 64, 0, 192, 128, 64);   // 3, east
    w.Box(64, 128, 0, 128, 192, 64);   // 4, north
    w.Area(2).contents = AREACONTENT_CLUSTERPORTAL;
    WalkBothWays(w, 1, 2);
    WalkBothWays(w, 3, 2);
    WalkBothWays(w, 4, 2);
    w.Build();
    AAS_BuildClusters();
    std::string prints = TakePrints();
    EXPECT_NE(prints.find("1      1 forced portal areas\n"), std::string::npos) << prints;
    EXPECT_NE(prints.find("1 \r     1"), std::string::npos) << "one failed attempt\n" << prints;
    EXPECT_FALSE(IsPortal(2));
    EXPECT_EQ(aasworld.numportals, 1);
    EXPECT_EQ(aasworld.numclusters, 2);
    EXPECT_EQ(aasworld.clusters[1].reachareacount, 4);
    ExpectConsistentNumbering();
}

TEST_F(ClusterTest, ForcedPortalsStayAndViewPortalsAreForced)
{
    // A row of seven; the view portal bit forces area 3.
    TestWorld w;
    for (int i = 0; i < 7; i++)
        w.Box(64.0f * i, 0, 0, 64.0f * (i + 1), 64, 64);
    for (int i = 1; i < 7; i++)
        WalkBothWays(w, i, i + 1);
    w.Area(3).contents = AREACONTENT_VIEWPORTAL;
    w.Build();
    AAS_BuildClusters();
    std::string prints = TakePrints();
    EXPECT_NE(prints.find("1      1 forced portal areas\n"), std::string::npos) << prints;
    // 3 is forced; the search skips areas beside a portal, so 2 and 4 stay
    // rooms and 5 becomes one (its neighbours 4 and 6 are not portals).
    EXPECT_TRUE(IsPortal(3));
    EXPECT_FALSE(IsPortal(2) || IsPortal(4));
    EXPECT_TRUE(IsPortal(5));
    EXPECT_EQ(aasworld.numclusters, 4);
    ExpectConsistentNumbering();
}

TEST_F(ClusterTest, AGroupOfSmallerAreasIsOnePortal)
{
    // A doorway of two areas stacked: the lower one fits a standing body,
    // the crouch-only one above it is part of its group.  Rooms on both
    // sides span both heights.
    TestWorld w;
    w.Box(0, 0, 0, 64, 64, 128);       // 1
    w.Box(64, 0, 0, 96, 64, 64);       // 2, doorway
    w.Box(64, 0, 64, 96, 64, 128);     // 3, doorway top, crouch only
    w.Box(96, 0, 0, 160, 64, 128);     // 4
    w.Area(3).presencetype = PRESENCEKIND_CROUCH;
    w.Area(3).noground = 1;
    WalkBothWays(w, 1, 2);
    WalkBothWays(w, 2, 4);
    WalkBothWays(w, 1, 3);
    WalkBothWays(w, 3, 4);
    w.Build();
    AAS_BuildClusters();
    EXPECT_TRUE(IsPortal(2));
    EXPECT_TRUE(IsPortal(3));
    EXPECT_EQ(aasworld.numportals, 3);
    EXPECT_EQ(aasworld.numclusters, 3);
    ExpectConsistentNumbering();
}

}  // namespace
