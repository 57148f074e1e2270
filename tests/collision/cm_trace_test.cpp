// Traces and position tests: edge cases on hand-built maps, and agreement
// with the brute-force reference over many random rays, boxes and capsules
// on the generated maps (brushes, slanted brushes, patches, inline models).
#include <gtest/gtest.h>
#include <math.h>

#include <random>
#include <sstream>

#include "cm_reference.h"
#include "cm_testmaps.h"
#include "support/test_support.h"

namespace {

const int MASK_ALL = -1;
const int CONTENTS_SOLID = 1;

void V(vec3f_t v, float x, float y, float z)
{
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

std::string Describe(const vec3f_t s, const vec3f_t e, const vec3f_t mins, const vec3f_t maxs, int capsule)
{
    std::ostringstream o;
    o << "start (" << s[0] << ", " << s[1] << ", " << s[2] << ") end (" << e[0] << ", " << e[1] << ", " << e[2]
      << ")";
    if (mins)
        o << " box (" << mins[0] << ", " << mins[1] << ", " << mins[2] << ")-(" << maxs[0] << ", " << maxs[1]
          << ", " << maxs[2] << ")";
    if (capsule)
        o << " capsule";
    return o.str();
}

// The engine's result must be the reference's nearest hit: the same
// fraction, and a plane and contents of a brush or patch that reaches it.
// slack > 0 allows that much difference in fraction (point traces against
// patches qualify facets against the fraction found so far).
void ExpectAgrees(const traceResult &t, const RefResult &r, const std::string &what, float slack = 0)
{
    if (slack > 0)
        ASSERT_NEAR(t.moveFraction, r.fraction, slack) << what;
    else
        ASSERT_EQ(t.moveFraction, r.fraction) << what;
    if (r.fraction > 0) {
        // With a hit at fraction 0 the engine stops looking, so the start
        // flags are compared only when something let the move go on.
        EXPECT_EQ(t.startInSolid, r.startSolid) << what;
        EXPECT_EQ(t.solidThroughout, r.allSolid) << what;
    }
    if (r.fraction >= 1 || r.allSolid || t.solidThroughout)
        return;
    bool found = false;
    for (const RefHit &h : r.hits) {
        if (fabsf(h.fraction - t.moveFraction) > slack)
            continue;
        if (h.normal[0] == t.hitPlane.normal[0] && h.normal[1] == t.hitPlane.normal[1] &&
            h.normal[2] == t.hitPlane.normal[2] && h.distance == t.hitPlane.distance &&
            h.contents == t.hitContents && h.surfaceFlags == t.hitSurfaceFlags)
            found = true;
    }
    EXPECT_TRUE(found) << what << ": plane (" << t.hitPlane.normal[0] << ", " << t.hitPlane.normal[1] << ", "
                       << t.hitPlane.normal[2] << ") " << t.hitPlane.distance << " contents " << t.hitContents
                       << " matches no hit at fraction " << t.moveFraction;
}

struct RandomShapes {
    std::mt19937 rng;
    explicit RandomShapes(unsigned seed) : rng(seed) {}
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    void Point(vec3f_t p, const vec3f_t lo, const vec3f_t hi)
    {
        for (int i = 0; i < 3; i++)
            p[i] = Uniform(lo[i], hi[i]);
    }
    // A model placed within `spread` of the centre (above the floor), pitched
    // and rolled up to `tilt` degrees, any yaw; a move within 250 of it.
    void Placement(float spread, float tilt, vec3f_t origin, vec3f_t angles, vec3f_t start, vec3f_t end)
    {
        V(origin, Uniform(-spread, spread), Uniform(-spread, spread), Uniform(0, spread));
        V(angles, Uniform(-tilt, tilt), Uniform(0, 360), Uniform(-tilt, tilt));
        for (int i = 0; i < 3; i++) {
            start[i] = origin[i] + Uniform(-250, 250);
            end[i] = origin[i] + Uniform(-250, 250);
        }
    }
    // Whole units now and then, so that moves start on faces and planes.
    void Snap(vec3f_t p)
    {
        if (Pick(4) == 0) {
            for (int i = 0; i < 3; i++)
                p[i] = floorf(p[i] / 8) * 8;
        }
    }
};

int CompareRandomTraces(const char *map, clipHandle model, unsigned seed, int count, int kind)
{
    // kind: 0 point, 1 box, 2 capsule, 3 position test (box or capsule)
    CMTest_LoadNamed(map);
    RefModel ref = Ref_ModelContents(model);
    vec3f_t lo, hi;
    CM_ClipModelBounds(model, lo, hi);
    for (int i = 0; i < 3; i++) {
        lo[i] += 8;
        hi[i] -= 8;
    }
    RandomShapes r(seed);
    int hits = 0;
    for (int n = 0; n < count; n++) {
        vec3f_t start, end, mins, maxs;
        r.Point(start, lo, hi);
        r.Snap(start);
        if (kind == 3) {
            CM_Copy(start, end);
        } else if (r.Pick(3) == 0) {
            // Short moves: starts near surfaces and solid starts.
            for (int i = 0; i < 3; i++)
                end[i] = start[i] + r.Uniform(-40, 40);
        } else {
            r.Point(end, lo, hi);
        }
        if (kind != 3)
            r.Snap(end);
        int capsule = kind == 2 || (kind == 3 && r.Pick(2));
        const float *pmins = nullptr, *pmaxs = nullptr;
        if (kind != 0) {
            for (int i = 0; i < 3; i++) {
                mins[i] = -r.Uniform(1, 40);
                maxs[i] = r.Uniform(1, 40);
            }
            if (capsule) {
                // Capsules are upright players: square footprint.
                mins[1] = mins[0];
                maxs[1] = maxs[0] = -mins[0];
            }
            pmins = mins;
            pmaxs = maxs;
        }
        int mask = r.Pick(4) == 0 ? CONTENTS_SOLID : MASK_ALL;
        traceResult t;
        CM_TraceBox(&t, start, end, pmins, pmaxs, model, mask, capsule);
        RefResult rr = Ref_Trace(ref, start, end, pmins, pmaxs, mask, capsule);
        std::string what = Describe(start, end, pmins, pmaxs, capsule);
        if (kind == 3) {
            EXPECT_EQ(t.startInSolid, rr.startSolid) << what;
            EXPECT_EQ(t.solidThroughout, rr.allSolid) << what;
            EXPECT_EQ(t.moveFraction, rr.startSolid ? 0.0f : 1.0f) << what;
            if (t.solidThroughout) {
                EXPECT_NE(t.hitContents & mask, 0) << what;
            }
        } else {
            float slack = 0;
            if (kind == 0) {
                // A facet is only considered while its crossing is not
                // beyond the fraction found so far: within the clip epsilon
                // the order of the tests can show.
                float length = sqrtf(CM_PointDistanceSq(start, end));
                slack = length > 0 ? 0.3f / length : 0;
            }
            ExpectAgrees(t, rr, what, slack);
        }
        if (t.moveFraction < 1)
            hits++;
        if (::testing::Test::HasFailure())
            return hits;
    }
    return hits;
}

} // namespace

TEST(TraceReference, PointTracesAgreeOnRandomMap)
{
    int hits = CompareRandomTraces("jx_random.bsp", 0, 101, 4000, 0);
    EXPECT_GT(hits, 1000);
}

TEST(TraceReference, BoxTracesAgreeOnRandomMap)
{
    int hits = CompareRandomTraces("jx_random.bsp", 0, 202, 4000, 1);
    EXPECT_GT(hits, 1000);
}

TEST(TraceReference, CapsuleTracesAgreeOnRandomMap)
{
    int hits = CompareRandomTraces("jx_random.bsp", 0, 303, 3000, 2);
    EXPECT_GT(hits, 1000);
}

TEST(TraceReference, PositionTestsAgreeOnRandomMap)
{
    int solid = CompareRandomTraces("jx_random.bsp", 0, 404, 4000, 3);
    EXPECT_GT(solid, 200);
}

TEST(TraceReference, TracesAgreeOnRoomsMap)
{
    CompareRandomTraces("jx_rooms.bsp", 0, 505, 1500, 0);
    CompareRandomTraces("jx_rooms.bsp", 0, 506, 1500, 1);
    CompareRandomTraces("jx_rooms.bsp", 0, 507, 1500, 2);
    CompareRandomTraces("jx_rooms.bsp", 0, 508, 1500, 3);
}

TEST(TraceReference, InlineModelTracesAgree)
{
    // Model 1 of the random map: a box with a slanted cap.  Rays from
    // anywhere in a cube around it.
    CMTest_LoadNamed("jx_random.bsp");
    for (int kind = 0; kind < 4; kind++)
        CompareRandomTraces("jx_random.bsp", 1, 600 + kind, 1500, kind);
}

TEST(TraceReference, PatchHitsAreFound)
{
    // Rays straight down through the vault and the domed patch must hit
    // them and agree with the reference, with and without a box.
    CMTest_LoadNamed("jx_random.bsp");
    RefModel ref = Ref_ModelContents(0);
    ASSERT_GE(ref.patches.size(), 4u);
    int patchHits = 0;
    for (int i = 0; i < 400; i++) {
        vec3f_t start, end, mins, maxs;
        float x = 10 + (i % 20) * 9.5f, y = 10 + (i / 20) * 9.5f;
        V(start, x, y, 480);
        V(end, x, y, 60);
        traceResult t;
        CM_TraceBox(&t, start, end, nullptr, nullptr, 0, MASK_ALL, 0);
        RefResult r = Ref_Trace(ref, start, end, nullptr, nullptr, MASK_ALL, 0);
        ExpectAgrees(t, r, Describe(start, end, nullptr, nullptr, 0), 0.3f / 420);
        V(mins, -8, -8, -8);
        V(maxs, 8, 8, 8);
        CM_TraceBox(&t, start, end, mins, maxs, 0, MASK_ALL, 0);
        r = Ref_Trace(ref, start, end, mins, maxs, MASK_ALL, 0);
        ExpectAgrees(t, r, Describe(start, end, mins, maxs, 0));
        // The domed patch spans 0..200 in x and y and rises to 200 in the
        // middle: its hits have a normal pointing up-ish.
        if (t.moveFraction < 1 && t.hitPlane.normal[2] > 0.3f && t.hitContents == CONTENTS_SOLID)
            patchHits++;
    }
    EXPECT_GT(patchHits, 100);
}

TEST(TraceReference, PlacedRotatedPointTracesAgree)
{
    CMTest_LoadNamed("jx_random.bsp");
    RefModel ref = Ref_ModelContents(1);
    RandomShapes r(77);
    int hits = 0;
    for (int n = 0; n < 2000; n++) {
        vec3f_t origin, angles, start, end;
        r.Placement(200, 90, origin, angles, start, end);
        traceResult t;
        CM_TraceBoxPlaced(&t, start, end, nullptr, nullptr, 1, MASK_ALL, origin, angles, 0);
        float f = Ref_PlacedPointTrace(ref, start, end, origin, angles, MASK_ALL);
        float length = sqrtf(CM_PointDistanceSq(start, end));
        ASSERT_NEAR(t.moveFraction, f, 0.01f / length + 1e-4f) << Describe(start, end, nullptr, nullptr, 0);
        if (t.moveFraction < 1) {
            hits++;
            // The normal comes back in world space, facing the move.
            EXPECT_NEAR(CM_Normalize(t.hitPlane.normal), 1.0f, 1e-3f);
            vec3f_t dir;
            CM_Sub(end, start, dir);
            EXPECT_LT(CM_Dot(dir, t.hitPlane.normal), 0) << "hit plane faces the move";
        }
    }
    EXPECT_GT(hits, 200);
}

// ---------------------------------------------------------------------------
// Edge cases

class TraceCase : public ::testing::Test {
protected:
    void SetUp() override { CMTest_LoadNamed("jx_rooms.bsp"); }
};

TEST_F(TraceCase, PositionTestNeverSweeps)
{
    const struct {
        float x, y, z;
        int solid;
    } cases[] = {
        {-256, 0, 64, 0},     // room a, in the air
        {-256, 0, -8, 1},     // inside the floor
        {8, 100, 64, 1},      // inside the divider wall
        {216, -84, 64, 1},    // inside the pillar
    };
    for (const auto &c : cases) {
        vec3f_t p, mins, maxs;
        V(p, c.x, c.y, c.z);
        V(mins, -4, -4, -4);
        V(maxs, 4, 4, 4);
        traceResult t;
        CM_TraceBox(&t, p, p, mins, maxs, 0, MASK_ALL, 0);
        EXPECT_EQ(t.startInSolid, c.solid) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(t.solidThroughout, c.solid);
        EXPECT_EQ(t.moveFraction, c.solid ? 0.0f : 1.0f);
        EXPECT_EQ(t.stopPoint[0], p[0]);
        EXPECT_EQ(t.stopPoint[1], p[1]);
        EXPECT_EQ(t.stopPoint[2], p[2]);
    }
}

TEST_F(TraceCase, MoveIntoBrushStopsShortOfTheSurface)
{
    // Straight down onto the floor (top at z = 0) of room a, with a box
    // whose bottom is 24 below its centre.
    vec3f_t start, end, mins, maxs;
    V(start, -300, 100, 100);
    V(end, -300, 100, -50);
    V(mins, -16, -16, -24);
    V(maxs, 16, 16, 32);
    traceResult t;
    CM_TraceBox(&t, start, end, mins, maxs, 0, MASK_ALL, 0);
    EXPECT_EQ(t.startInSolid, 0);
    EXPECT_LT(t.moveFraction, 1);
    EXPECT_NEAR(t.stopPoint[2], 24.125f, 0.001f);
    EXPECT_EQ(t.hitPlane.normal[2], 1.0f);
    EXPECT_EQ(t.hitPlane.distance, 0.0f);
    EXPECT_EQ(t.hitContents, CONTENTS_SOLID);
    EXPECT_EQ(t.hitEntity, 0);
}

TEST_F(TraceCase, SurfaceFlagsOfTheSideHit)
{
    // The icy step in room a (-200..-100, 100..200, 0..8) carries surface
    // flag 2.
    vec3f_t start, end;
    V(start, -150, 150, 64);
    V(end, -150, 150, 4);
    traceResult t;
    CM_TraceBox(&t, start, end, nullptr, nullptr, 0, MASK_ALL, 0);
    EXPECT_NEAR(t.stopPoint[2], 8.125f, 0.001f);
    EXPECT_EQ(t.hitSurfaceFlags, 2);
}

TEST_F(TraceCase, StartInsideAndLeaving)
{
    vec3f_t start, end;
    // From inside the pillar (200..232, -100..-68) out into room b.
    V(start, 216, -84, 64);
    V(end, 300, -84, 64);
    traceResult t;
    CM_TraceBox(&t, start, end, nullptr, nullptr, 0, MASK_ALL, 0);
    EXPECT_EQ(t.startInSolid, 1);
    EXPECT_EQ(t.solidThroughout, 0);
    EXPECT_EQ(t.moveFraction, 1.0f);
    // Wholly inside the floor.
    V(start, -300, 0, -10);
    V(end, -280, 0, -8);
    CM_TraceBox(&t, start, end, nullptr, nullptr, 0, MASK_ALL, 0);
    EXPECT_EQ(t.startInSolid, 1);
    EXPECT_EQ(t.solidThroughout, 1);
    EXPECT_EQ(t.moveFraction, 0.0f);
    EXPECT_EQ(t.hitContents, CONTENTS_SOLID);
}

TEST_F(TraceCase, TiedSidesReportTheFirstListed)
{
    // Diagonally into the pillar's corner at (200, -100): the -x and -y
    // sides are entered at the same fraction; -x is listed first.
    vec3f_t start, end;
    V(start, 190, -110, 64);
    V(end, 210, -90, 64);
    traceResult t;
    CM_TraceBox(&t, start, end, nullptr, nullptr, 0, MASK_ALL, 0);
    ASSERT_LT(t.moveFraction, 1);
    EXPECT_EQ(t.hitPlane.normal[0], -1.0f);
    EXPECT_EQ(t.hitPlane.normal[1], 0.0f);
}

TEST_F(TraceCase, ContentMaskSkipsBrushes)
{
    // The clip box in room a (-480..-420, 150..230, 0..96) is player clip
    // only.
    vec3f_t start, end;
    V(start, -450, 100, 48);
    V(end, -450, 240, 48);
    traceResult t;
    CM_TraceBox(&t, start, end, nullptr, nullptr, 0, CONTENTS_SOLID, 0);
    EXPECT_EQ(t.moveFraction, 1.0f);
    CM_TraceBox(&t, start, end, nullptr, nullptr, 0, 0x10000, 0);
    EXPECT_LT(t.moveFraction, 1.0f);
    EXPECT_EQ(t.hitContents, 0x10000);
    EXPECT_EQ(t.hitPlane.normal[1], -1.0f);
}

TEST_F(TraceCase, NoCurvesHidesPatches)
{
    // Down through the pipe's wall in room b (centre 400, -150, radius 24).
    vec3f_t start, end, mins, maxs;
    V(start, 376, -150, 200);
    V(end, 376, -150, 100);
    V(mins, -2, -2, -2);
    V(maxs, 2, 2, 2);
    vec3f_t sideStart, sideEnd;
    V(sideStart, 300, -150, 100);
    V(sideEnd, 500, -150, 100);
    traceResult t;
    CM_TraceBox(&t, sideStart, sideEnd, mins, maxs, 0, MASK_ALL, 0);
    ASSERT_LT(t.moveFraction, 1.0f) << "the pipe stops a box";
    EXPECT_NEAR(t.stopPoint[0], 374, 2.5f);
    CM_TraceBox(&t, sideStart, sideEnd, mins, maxs, 0, MASK_ALL, 1);
    EXPECT_LT(t.moveFraction, 1.0f) << "and a capsule";
    vec3f_t p;
    V(p, 376, -150, 100);
    CM_TraceBox(&t, p, p, mins, maxs, 0, MASK_ALL, 0);
    EXPECT_EQ(t.startInSolid, 1) << "a box on the pipe's wall is in solid";

    CMTest_SetCvar("cm_noCurves", "1");
    CM_TraceBox(&t, sideStart, sideEnd, mins, maxs, 0, MASK_ALL, 0);
    EXPECT_EQ(t.moveFraction, 1.0f);
    CM_TraceBox(&t, p, p, mins, maxs, 0, MASK_ALL, 0);
    EXPECT_EQ(t.startInSolid, 0);
    CMTest_SetCvar("cm_noCurves", "0");
}

TEST_F(TraceCase, RotatedPlacedTraceGivesWorldNormal)
{
    // The door (model 1, 2..14 x -32..32 x 0..128 in its own frame) turned
    // 90 degrees of yaw about the origin: its thin side now faces -y.
    vec3f_t origin = {0, 0, 0}, angles = {0, 90, 0}, start, end;
    V(start, 0, -60, 64);
    V(end, 0, 20, 64);
    traceResult t;
    CM_TraceBoxPlaced(&t, start, end, nullptr, nullptr, 1, MASK_ALL, origin, angles, 0);
    // Turned by yaw 90, model x maps to world y: the door spans world y
    // 2..14 and x -32..32; the trace from y -60 is stopped by nothing
    // before y 2.
    ASSERT_LT(t.moveFraction, 1.0f);
    EXPECT_NEAR(t.stopPoint[1], 2 - 0.125f, 0.01f);
    EXPECT_NEAR(t.hitPlane.normal[0], 0.0f, 1e-5f);
    EXPECT_NEAR(t.hitPlane.normal[1], -1.0f, 1e-5f);
    // The plane distance stays that of the model's frame (its -x side).
    EXPECT_EQ(t.hitPlane.distance, -2.0f);
}

TEST_F(TraceCase, TempBoxIsNeverRotated)
{
    vec3f_t mins = {-10, -10, -10}, maxs = {10, 40, 10};
    clipHandle h = CM_BoxClipHandle(mins, maxs, 0);
    EXPECT_EQ(h, TEMP_BOX_HANDLE);
    vec3f_t origin = {0, 0, 0}, angles = {0, 90, 0}, start, end;
    V(start, 0, 100, 0);
    V(end, 0, 0, 0);
    traceResult t;
    CM_TraceBoxPlaced(&t, start, end, nullptr, nullptr, h, MASK_ALL, origin, angles, 0);
    EXPECT_NEAR(t.stopPoint[1], 40.125f, 0.01f);
    EXPECT_EQ(t.hitContents, BODY_CONTENTS);
}

TEST_F(TraceCase, PlacedTraceMovesTheModel)
{
    // The platform (model 2: 300..400, 100..200, 0..16) placed 100 up.
    vec3f_t origin = {0, 0, 100}, angles = {0, 0, 0}, start, end;
    V(start, 350, 150, 300);
    V(end, 350, 150, 0);
    traceResult t;
    CM_TraceBoxPlaced(&t, start, end, nullptr, nullptr, 2, MASK_ALL, origin, angles, 0);
    EXPECT_NEAR(t.stopPoint[2], 116.125f, 0.01f);
    EXPECT_EQ(t.hitPlane.distance, 16.0f) << "the model's own frame";
    // Position tests through placed models are what the server uses.
    V(start, 350, 150, 108);
    CM_TraceBoxPlaced(&t, start, start, nullptr, nullptr, 2, MASK_ALL, origin, angles, 0);
    EXPECT_EQ(t.startInSolid, 1);
}

TEST_F(TraceCase, CapsuleStandingOnCapsuleIsSolid)
{
    vec3f_t mins = {-15, -15, -24}, maxs = {15, 15, 32};
    clipHandle h = CM_BoxClipHandle(mins, maxs, 1);
    EXPECT_EQ(h, TEMP_CAPSULE_HANDLE);
    // Model capsule: radius 15, sphere centres at z -9 and 17.  The moving
    // capsule (the same box: its lower sphere centre lies 9 below the
    // trace's start) straight above, its lower sphere 20 above the model's
    // upper one (< 30).
    vec3f_t start;
    V(start, 0, 0, 17 + 20 + 9);
    traceResult t;
    CM_TraceBox(&t, start, start, mins, maxs, h, MASK_ALL, 1);
    EXPECT_EQ(t.startInSolid, 1);
    EXPECT_EQ(t.solidThroughout, 1);
    // 40 apart: clear.
    V(start, 0, 0, 17 + 40 + 9);
    CM_TraceBox(&t, start, start, mins, maxs, h, MASK_ALL, 1);
    EXPECT_EQ(t.startInSolid, 0);
}

TEST_F(TraceCase, TallCapsuleAroundShortCapsuleOverlaps)
{
    // Mended: a moving capsule whose core spans the model capsule's whole
    // core (both ends beyond it) overlaps it when they are close sideways.
    vec3f_t mins = {-10, -10, -10}, maxs = {10, 10, 10};
    clipHandle h = CM_BoxClipHandle(mins, maxs, 1);
    vec3f_t tallMins = {-10, -10, -100}, tallMaxs = {10, 10, 100}, start;
    V(start, 15, 0, 0);
    traceResult t;
    CM_TraceBox(&t, start, start, tallMins, tallMaxs, h, MASK_ALL, 1);
    EXPECT_EQ(t.startInSolid, 1);
    V(start, 25, 0, 0);
    CM_TraceBox(&t, start, start, tallMins, tallMaxs, h, MASK_ALL, 1);
    EXPECT_EQ(t.startInSolid, 0);
}

TEST_F(TraceCase, CapsuleSweepsAgainstCapsule)
{
    vec3f_t mins = {-15, -15, -24}, maxs = {15, 15, 32};
    clipHandle h = CM_BoxClipHandle(mins, maxs, 1);
    vec3f_t start, end;
    // Sideways at mid height: the cylinder part; contact at a centre
    // distance of 30 + the capsule epsilon.
    V(start, -200, 0, 4);
    V(end, 200, 0, 4);
    traceResult t;
    CM_TraceBox(&t, start, end, mins, maxs, h, MASK_ALL, 1);
    ASSERT_LT(t.moveFraction, 1);
    EXPECT_NEAR(t.stopPoint[0], -31, 0.05f);
    // The normal is the unit direction from the model's axis at contact.
    EXPECT_NEAR(t.hitPlane.normal[0], -1.0f, 1e-3f);
    EXPECT_EQ(t.hitContents, BODY_CONTENTS);
    // From above: the moving bottom sphere meets the model's top sphere.
    V(start, 0, 0, 300);
    V(end, 0, 0, 0);
    CM_TraceBox(&t, start, end, mins, maxs, h, MASK_ALL, 1);
    ASSERT_LT(t.moveFraction, 1);
    // Upper model sphere centre z 17; the moving lower sphere centre lies 9
    // below the trace point; contact 31 apart: 17 + 31 + 9.
    EXPECT_NEAR(t.stopPoint[2], 57, 0.05f);
    EXPECT_NEAR(t.hitPlane.normal[2], 1.0f, 1e-3f);
    // Starting inside and moving away is not stuck (mended).
    V(start, 10, 0, 4);
    V(end, 200, 0, 4);
    CM_TraceBox(&t, start, end, mins, maxs, h, MASK_ALL, 1);
    EXPECT_EQ(t.startInSolid, 1);
    EXPECT_EQ(t.solidThroughout, 0);
    EXPECT_EQ(t.moveFraction, 1.0f);
}

TEST_F(TraceCase, BoxAgainstCapsuleWherever)
{
    // Mended: the position test of a box against a capsule standing away
    // from the origin looks where the capsule is.
    vec3f_t cmins = {500, 500, 0}, cmaxs = {530, 530, 56};
    vec3f_t bmins = {-8, -8, -8}, bmaxs = {8, 8, 8}, p;
    clipHandle h = CM_BoxClipHandle(cmins, cmaxs, 1);
    V(p, 515, 515, 28);
    traceResult t;
    CM_TraceBox(&t, p, p, bmins, bmaxs, h, MASK_ALL, 0);
    EXPECT_EQ(t.startInSolid, 1);
    h = CM_BoxClipHandle(cmins, cmaxs, 1);
    V(p, 600, 515, 28);
    CM_TraceBox(&t, p, p, bmins, bmaxs, h, MASK_ALL, 0);
    EXPECT_EQ(t.startInSolid, 0);
    // And a box swept into the capsule from the side stops at its surface.
    h = CM_BoxClipHandle(cmins, cmaxs, 1);
    vec3f_t start, end;
    V(start, 400, 515, 28);
    V(end, 515, 515, 28);
    CM_TraceBox(&t, start, end, bmins, bmaxs, h, MASK_ALL, 0);
    ASSERT_LT(t.moveFraction, 1);
    EXPECT_NEAR(t.stopPoint[0], 515 - 15 - 8, 1.0f);
}

// Boxes of many sizes placed all over and around a capsule (not only at its
// centre): the position test says solid exactly when a short sweep from the
// same place starts in solid, and both follow the capsule's reach (its end
// spheres against the box's faces).
TEST_F(TraceCase, BoxAgainstCapsuleAgreesForEverySizeAndPlace)
{
    const vec3f_t cmins = {100, -40, 0}, cmaxs = {130, -10, 56};
    const float radius = 15, reachZ = 28;   // half width; half height
    const vec3f_t centre = {115, -25, 28};
    const float sizes[][3] = {
        {0, 0, 0}, {0.5f, 0.5f, 0.5f}, {4, 4, 4}, {15, 15, 28}, {24, 24, 2}, {2, 30, 8}, {40, 40, 40},
    };
    int solid = 0, clear = 0;
    for (const auto &half : sizes) {
        vec3f_t bmins, bmaxs;
        V(bmins, -half[0], -half[1], -half[2]);
        V(bmaxs, half[0], half[1], half[2]);
        for (float x = -61; x <= 61; x += 7.3f) {
            for (float y = -61; y <= 61; y += 9.7f) {
                for (float z = -83; z <= 83; z += 8.9f) {
                    float limits[3] = {half[0] + radius, half[1] + radius, half[2] + reachZ};
                    float d[3] = {fabsf(x), fabsf(y), fabsf(z)};
                    bool near = false, inside = true;
                    for (int i = 0; i < 3; i++) {
                        near = near || fabsf(d[i] - limits[i]) < 0.05f;
                        inside = inside && d[i] < limits[i];
                    }
                    if (near)
                        continue;
                    vec3f_t p, end;
                    V(p, centre[0] + x, centre[1] + y, centre[2] + z);
                    V(end, p[0] + 0.01f, p[1] + 0.02f, p[2] - 0.01f);
                    std::ostringstream where;
                    where << "box " << half[0] << "x" << half[1] << "x" << half[2] << " at " << x << " " << y << " "
                          << z;
                    traceResult at, swept;
                    // A box trace against the capsule loads the box into the
                    // temporary model: the capsule is set up before each one.
                    clipHandle h = CM_BoxClipHandle(cmins, cmaxs, 1);
                    CM_TraceBox(&at, p, p, bmins, bmaxs, h, MASK_ALL, 0);
                    h = CM_BoxClipHandle(cmins, cmaxs, 1);
                    CM_TraceBox(&swept, p, end, bmins, bmaxs, h, MASK_ALL, 0);
                    ASSERT_EQ(at.startInSolid, swept.startInSolid) << where.str();
                    ASSERT_EQ(at.startInSolid, inside ? 1 : 0) << where.str();
                    (inside ? solid : clear)++;
                }
            }
        }
    }
    EXPECT_GT(solid, 500);
    EXPECT_GT(clear, 500);
}

TEST(TraceReference, RotatedCapsuleKeepsItsTilt)
{
    // Mended: a capsule traced against a turned model stays upright in the
    // world, so in the model's frame its axis is the world's up seen from
    // there.  Model 1 of the random map has a slanted side, which is where
    // the tilt shows (axial sides only see the capsule's bounds).
    CMTest_LoadNamed("jx_random.bsp");
    RefModel ref = Ref_ModelContents(1);
    RandomShapes r(88);
    int hits = 0;
    for (int n = 0; n < 1500; n++) {
        vec3f_t origin, angles, start, end;
        r.Placement(100, 80, origin, angles, start, end);
        float half = r.Uniform(4, 20), height = r.Uniform(20, 60);
        vec3f_t mins = {-half, -half, -height}, maxs = {half, half, height};
        traceResult t;
        CM_TraceBoxPlaced(&t, start, end, mins, maxs, 1, MASK_ALL, origin, angles, 1);

        // The same move in the model's frame, by hand.
        vec3f_t forward, right, up, axis[3];
        Angles_ToAxisVectors(angles, forward, right, up);
        CM_Copy(forward, axis[0]);
        CM_Scale(right, -1, axis[1]);
        CM_Copy(up, axis[2]);
        vec3f_t ls, le, worldUp = {0, 0, 1}, capsuleUp;
        for (int i = 0; i < 3; i++) {
            vec3f_t ds, de;
            CM_Sub(start, origin, ds);
            CM_Sub(end, origin, de);
            ls[i] = CM_Dot(ds, axis[i]);
            le[i] = CM_Dot(de, axis[i]);
            capsuleUp[i] = CM_Dot(worldUp, axis[i]) * (height - half);
        }
        RefResult rr = Ref_Trace(ref, ls, le, mins, maxs, MASK_ALL, 1, 1, capsuleUp);
        ASSERT_NEAR(t.moveFraction, rr.fraction, 1e-5f) << Describe(start, end, mins, maxs, 1);
        if (t.moveFraction < 1)
            hits++;
    }
    EXPECT_GT(hits, 200);
}

TEST(Trace, NoMapGivesTheFreshResult)
{
    CMTest_Setup();
    CM_ResetMap();
    // Without a map only the temporary handles resolve.
    vec3f_t start = {1, 2, 3}, end = {4, 5, 6};
    traceResult t;
    CM_TraceBox(&t, start, end, nullptr, nullptr, TEMP_BOX_HANDLE, MASK_ALL, 0);
    EXPECT_EQ(t.moveFraction, 1.0f);
    EXPECT_EQ(t.startInSolid, 0);
    EXPECT_EQ(t.stopPoint[0], 0.0f);
    EXPECT_EQ(t.stopPoint[2], 0.0f);
}

TEST(Trace, BadHandleFailsBeforeAnyWork)
{
    CMTest_LoadNamed("jx_rooms.bsp");
    int traces = cm_traceCount;
    std::string message;
    vec3f_t p = {0, 0, 0};
    traceResult t;
    EXPECT_EQ(Test_CatchError([&] { CM_TraceBox(&t, p, p, nullptr, nullptr, 100, MASK_ALL, 0); }, &message),
              ERRLVL_DROP);
    EXPECT_EQ(message, "CM_ClipHandleToModel: bad handle 3 < 100 < 256");
    EXPECT_EQ(cm_traceCount, traces);
}

TEST(Trace, StatisticsCountTracesBrushesPatchesAndPoints)
{
    CMTest_LoadNamed("jx_rooms.bsp");
    cm_traceCount = cm_brushTraceCount = cm_patchTraceCount = cm_pointCount = 0;
    vec3f_t start = {300, -150, 100}, end = {500, -150, 100};
    traceResult t;
    CM_TraceBox(&t, start, end, nullptr, nullptr, 0, MASK_ALL, 0);
    EXPECT_EQ(cm_traceCount, 1);
    EXPECT_GT(cm_brushTraceCount, 0);
    EXPECT_EQ(cm_patchTraceCount, 1) << "the pipe, once";
    int points = cm_pointCount;
    CM_ContentsAtPoint(start, 0);
    EXPECT_EQ(cm_pointCount, points + 1);
}
