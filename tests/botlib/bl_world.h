// Small navigation worlds built in memory for the bot library's tests: each
// area is an axis-aligned box; boxes that touch share a face (the rectangle
// where their sides overlap), other sides are solid.  The builder fills
// every array of `aasworld` the way the navigation generator does: vertexes,
// planes in pairs (every face on the plane facing +axis), edges shared by
// index, signed edge and face indexes, faces whose edges run clockwise seen
// from their front side, area settings
// (the bottom of a box with nothing below is ground), a node tree for point
// and trace queries, and the reachabilities and clusters a test adds.
#pragma once

#include <vector>

#include "botlib/bl_aas.h"

struct TestBox {
    float mins[3];
    float maxs[3];
    int presencetype;   // PRESENCEKIND_NORMAL | PRESENCEKIND_CROUCH unless set
    int contents;
    int areaflags;      // added to what the builder finds (grounded, ladder)
    int laddersides;    // bit per side (0 -x, 1 +x, 2 -y, 3 +y) whose solid face is a ladder
    int noground;       // the bottom is not ground (a box in the air or water)
};

struct TestReach {
    int from;
    int to;
    int traveltype;
    int traveltime;
    float start[3];
    float end[3];
    int face;
    int edge;
};

class TestWorld {
public:
    // Adds a box; the result is its area number (from 1).
    int Box(float x0, float y0, float z0, float x1, float y1, float z1);
    TestBox &Area(int areanum) { return boxes[areanum - 1]; }
    // A reachability from one area into another; start and end default to
    // the two areas' centres.
    void Reach(int from, int to, int traveltype, int traveltime);
    void Reach(const TestReach &reach) { reaches.push_back(reach); }
    // One cluster of every area with reachabilities (no portals), numbered
    // the way clustering numbers them.
    void SingleCluster() { singlecluster = true; }
    // Fills `aasworld` (loaded, not initialized) from heap blocks.
    void Build(const char *mapname = "testmap");

private:
    std::vector<TestBox> boxes;
    std::vector<TestReach> reaches;
    bool singlecluster = false;
};

// Builds the world without its reachabilities and computes them the way the
// frames after a map load do (movement settings, area links, map entities,
// the whole driver); clustering and routing are the caller's.
void TestWorld_BuildAndReach(TestWorld &w);

// Releases every array Build made and clears the world record.
void TestWorld_Free(void);
