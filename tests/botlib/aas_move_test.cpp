// Movement prediction on the generated world jx_navtest against answers
// worked out by hand from the default settings (gravity 800, frames of
// 0.1 s: the frame move's z drops by 8 each frame), and the small physics
// queries.  A standing body's origin rests at z 24 on the floor; the
// prediction starts 0.25 above the origin, and traces stop 0.25 short of a
// plane (0.125 split offset, 0.125 moved back).
#include <gtest/gtest.h>
#include <math.h>

#include "aas_fixture.h"
#include "botlib/bl_libvar.h"

namespace {

class AASMoveTest : public AASTest {
protected:
    void SetUp() override
    {
        AASTest::SetUp();
        LoadNavTest();
        // The pool of the map: x 300..500, y 384..512, z 0..100.
        liquids.push_back({{300, 384, 0}, {500, 512, 100}, AAS_ENGINE_CONTENTS_WATER});
    }

    AASMovePrediction Predict(float x, float y, float z, const float *vel, const float *cmd, int cmdFrames,
                              int maxFrames, int stopEvents, int onGround = 1)
    {
        const float origin[3] = {x, y, z};
        const float zero[3] = {0, 0, 0};
        AASMovePrediction move;
        EXPECT_EQ(AAS_RunMovementPrediction(&move, -1, origin, PRESENCEKIND_NORMAL, onGround, vel ? vel : zero,
                                            cmd ? cmd : zero, cmdFrames, maxFrames, 0.1f, stopEvents, 0, 0),
                  1);
        return move;
    }
};

TEST_F(AASMoveTest, SettingsComeFromLibraryVariables)
{
    EXPECT_EQ(aassettings.phys_gravity, 800);
    EXPECT_EQ(aassettings.phys_maxstep, 19);
    EXPECT_EQ(aassettings.rs_maxjumpfallheight, 450);
    LibVarAssign("phys_gravity", "400");
    AAS_ReadMoveSettings();
    EXPECT_EQ(aassettings.phys_gravity, 400);
    EXPECT_EQ(LibVarReadValue("phys_jumpvel"), 270);
}

TEST_F(AASMoveTest, StandingBodyHitsGroundInFrameZero)
{
    AASMovePrediction m = Predict(100, 64, 24, nullptr, nullptr, 0, 10, MOVESTOP_HIT_GROUND);
    EXPECT_EQ(m.reason, MOVESTOP_HIT_GROUND);
    EXPECT_EQ(m.frames, 0);
    EXPECT_EQ(m.time, 0);
    EXPECT_FLOAT_EQ(m.stoppoint[2], 24.25f);
    EXPECT_EQ(m.presencetype, PRESENCEKIND_NORMAL);
    EXPECT_EQ(m.stoparea, AAS_PointAreaNum(m.stoppoint));
}

TEST_F(AASMoveTest, FallingFromRestStopsOnTheGround)
{
    // z after frame n: 200.25 - 4 (n + 1)(n + 2); after frame 5 it is
    // 32.25, within 10 of the floor plane: on the ground.
    AASMovePrediction m = Predict(100, 64, 200, nullptr, nullptr, 0, 20, MOVESTOP_HIT_GROUND, 0);
    EXPECT_EQ(m.reason, MOVESTOP_HIT_GROUND);
    EXPECT_EQ(m.frames, 5);
    EXPECT_FLOAT_EQ(m.time, 0.5f);
    EXPECT_FLOAT_EQ(m.stoppoint[2], 32.25f);
    EXPECT_FLOAT_EQ(m.velocity[2], -480);
    // Without stop events the frames run out.
    m = Predict(100, 64, 200, nullptr, nullptr, 0, 3, 0, 0);
    EXPECT_EQ(m.reason, 0);
    EXPECT_EQ(m.frames, 3);
    EXPECT_FLOAT_EQ(m.stoppoint[2], 200.25f - 8 - 16 - 24);
}

TEST_F(AASMoveTest, JumpCommandLiftsTheBody)
{
    // Frame move z: 270 x 0.1 - 80 x 0.1 + 5 = 24.
    const float cmd[3] = {0, 0, 400};
    AASMovePrediction m = Predict(100, 64, 24, nullptr, cmd, 1, 5, MOVESTOP_LEAVE_GROUND);
    EXPECT_EQ(m.reason, MOVESTOP_LEAVE_GROUND);
    EXPECT_EQ(m.frames, 0);
    EXPECT_FLOAT_EQ(m.stoppoint[2], 48.25f);
    EXPECT_FLOAT_EQ(m.velocity[2], 240);
}

TEST_F(AASMoveTest, LowWallIsSteppedOntoAndHighWallStopsTheBody)
{
    // 300 units/s toward the step (its face at x 185 for the body), 16 high.
    const float vel[3] = {300, 0, 0};
    AASMovePrediction m = Predict(150, 64, 24, vel, nullptr, 0, 2, 0);
    EXPECT_FLOAT_EQ(m.stoppoint[2], 40.25f);
    EXPECT_GT(m.stoppoint[0], 185);
    EXPECT_LT(m.stoppoint[0], 215);

    // The wall 40 high at y 192 is no step: the body slides to a stop.
    m = Predict(150, 192, 24, vel, nullptr, 0, 3, 0);
    EXPECT_FLOAT_EQ(m.stoppoint[0], 184.75f);
    EXPECT_FLOAT_EQ(m.stoppoint[2], 24.25f);
    EXPECT_FLOAT_EQ(m.velocity[0], 0);

    // The room's wall at x 1024 (1009 for the body).
    m = Predict(900, 64, 24, vel, nullptr, 0, 5, 0);
    EXPECT_EQ(m.reason, 0);
    EXPECT_EQ(m.frames, 5);
    EXPECT_FLOAT_EQ(m.stoppoint[0], 1008.75f);
}

TEST_F(AASMoveTest, WalkingOffTheLedgeLeavesTheGroundOrStopsAtTheGap)
{
    // The ledge top is at z 152 for the body from x 785 on.  Friction takes
    // a tenth of the speed each frame: moves of 27, 24.3, 21.87.
    const float vel[3] = {-300, 0, 0};
    AASMovePrediction m = Predict(850, 450, 152, vel, nullptr, 0, 10, MOVESTOP_LEAVE_GROUND);
    EXPECT_EQ(m.reason, MOVESTOP_LEAVE_GROUND);
    EXPECT_EQ(m.frames, 2);
    EXPECT_LT(m.stoppoint[0], 785);
    EXPECT_GT(m.stoppoint[0], 765);

    m = Predict(850, 450, 152, vel, nullptr, 0, 10, MOVESTOP_GAP);
    EXPECT_EQ(m.reason, MOVESTOP_GAP);
    EXPECT_EQ(m.frames, 2);
    EXPECT_GT(m.stoppoint[0], 785);
    EXPECT_NEAR(m.stoppoint[2], 152.25f, 0.125f);
}

TEST_F(AASMoveTest, WaterIsEnteredAndSwumIn)
{
    // Falling into the pool: after frame 3 the point 22 below the body
    // (120.25 - 22) is in the water.
    AASMovePrediction m = Predict(400, 450, 200, nullptr, nullptr, 0, 20, MOVESTOP_ENTER_WATER, 0);
    EXPECT_EQ(m.reason, MOVESTOP_ENTER_WATER);
    EXPECT_EQ(m.frames, 3);
    EXPECT_FLOAT_EQ(m.stoppoint[2], 120.25f);
    EXPECT_EQ(m.stopcontents, AAS_ENGINE_CONTENTS_WATER);

    // In the water gravity is 400: the frame move's z drops by 4.
    m = Predict(400, 450, 80, nullptr, nullptr, 0, 3, 0, 0);
    EXPECT_EQ(m.reason, 0);
    EXPECT_FLOAT_EQ(m.stoppoint[2], 80.25f - 4 - 8 - 12);
    EXPECT_FLOAT_EQ(m.time, 0.3f);

    const float in[3] = {400, 450, 101}, out[3] = {400, 450, 103};
    EXPECT_EQ(AAS_IsSwimming(in), 1);
    EXPECT_EQ(AAS_IsSwimming(out), 0);
}

TEST_F(AASMoveTest, PredictionStopsWhereItEntersTheBox)
{
    // The box grown by the standing body reaches z 110 + 24 = 134.
    const float origin[3] = {100, 64, 200}, zero[3] = {0, 0, 0};
    const float mins[3] = {90, 54, 100}, maxs[3] = {110, 74, 110};
    AASMovePrediction m;
    ASSERT_EQ(AAS_PredictMovementIntoBox(&m, -1, origin, PRESENCEKIND_NORMAL, 0, zero, zero, 0, 20, 0.1f, mins, maxs,
                                         0),
              1);
    EXPECT_EQ(m.reason, MOVESTOP_HIT_BOX);
    EXPECT_EQ(m.frames, 3);
    EXPECT_FLOAT_EQ(m.stoppoint[2], 134);
    EXPECT_NEAR(m.trace.fraction, (152.25f - 134) / 32, 1e-5);
    // Through the export slot no box exists: the event is ignored.
    AASMovePrediction e;
    ASSERT_EQ(AAS_RunMovementPrediction(&e, -1, origin, PRESENCEKIND_NORMAL, 0, zero, zero, 0, 4, 0.1f,
                                        MOVESTOP_HIT_BOX, 0, 0),
              1);
    EXPECT_EQ(e.reason, 0);
    EXPECT_EQ(e.frames, 4);
}

TEST_F(AASMoveTest, JumpSpeedsAndRunUp)
{
    const float start[3] = {0, 0, 0}, nearEnd[3] = {100, 0, 0}, high[3] = {100, 0, 50}, farEnd[3] = {1000, 0, 0};
    float speed;
    // Up 0.3375 s to an apex of 45.5625 and as long down.
    EXPECT_EQ(AAS_HorizontalJumpSpeed(270, start, nearEnd, &speed), 1);
    EXPECT_NEAR(speed, 100 / 0.675f, 1e-3);
    EXPECT_EQ(AAS_HorizontalJumpSpeed(270, start, high, &speed), 0);
    EXPECT_EQ(speed, 320);
    EXPECT_EQ(AAS_HorizontalJumpSpeed(270, start, farEnd, &speed), 0);
    EXPECT_EQ(speed, 320);

    AASReachability reach{};
    Vec3_Set(reach.start, 100, 64, 24);
    Vec3_Set(reach.end, 200, 64, 24);
    float run[3];
    AAS_JumpRunUpStart(&reach, run);
    EXPECT_LT(run[0], 100);
    EXPECT_GT(run[0], 0);
    EXPECT_FLOAT_EQ(run[1], 64);
}

class AASSlopeTest : public AASTest {
protected:
    AASPlane planes[2];
    AASNode nodes[2];
    AASArea areas[2];
    AASAreaSettings settings[2];

    // One plane through the origin with the given normal z: area 1 in
    // front of it, solid behind.
    void BuildSlope(float nz)
    {
        AAS_ReadMoveSettings();
        const float ny = sqrtf(1 - nz * nz);
        planes[0] = {{0, ny, nz}, 0, 0};
        planes[1] = {{0, -ny, -nz}, 0, 0};
        memset(nodes, 0, sizeof(nodes));
        nodes[1].plane = 0;
        nodes[1].children[0] = -1;
        nodes[1].children[1] = 0;
        memset(areas, 0, sizeof(areas));
        memset(settings, 0, sizeof(settings));
        settings[1].presencetype = PRESENCEKIND_NORMAL | PRESENCEKIND_CROUCH;
        aasworld.planes = planes;
        aasworld.numplanes = 2;
        aasworld.nodes = nodes;
        aasworld.numnodes = 2;
        aasworld.areas = areas;
        aasworld.areasettings = settings;
        aasworld.numareas = aasworld.numareasettings = 2;
        aasworld.loaded = 1;
    }

    void TearDown() override
    {
        memset(&aasworld, 0, sizeof(aasworld));
        AASTest::TearDown();
    }
};

TEST_F(AASSlopeTest, GroundMustBeNoSteeperThanTheLimit)
{
    const float above[3] = {0, 0, 5};
    AAS_ReadMoveSettings();
    BuildSlope(aassettings.phys_maxsteepness);
    EXPECT_EQ(AAS_StandingOnGround(above, PRESENCEKIND_NORMAL, -1), 1);
    BuildSlope(0.69f);
    EXPECT_EQ(AAS_StandingOnGround(above, PRESENCEKIND_NORMAL, -1), 0);
    // Too far above the plane: the 10-unit trace runs its full length.
    const float high[3] = {0, 0, 30};
    BuildSlope(1.0f);
    EXPECT_EQ(AAS_StandingOnGround(high, PRESENCEKIND_NORMAL, -1), 0);
}

}  // namespace
