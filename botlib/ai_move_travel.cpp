// Movement AI, travel handlers: for every travel kind a handler that runs
// while the bot controls its movement (on the ground, swimming or against a
// ladder) and a finishing step for while it is in the air after leaving the
// reachability's start.  Each starts from a zeroed outcome and fills only
// what it states; what must survive a frame lives in the move state.
#include "botlib/bl_ai.h"
#include "botlib/bl_aas.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

enum {
    MASK_GROUND = 0x10001,
    STEER_STEPS = 50,
};

// ---------------------------------------------------------------------------
// Helpers

static float Now(void) { return AAS_CurrentTime(); }

// A uniform number in -1..1 at the generator's 15-bit resolution.
static float RandomSpread(void)
{
    return 2 * ((float)(rand() & 0x7fff) / 32767.0f - 0.5f);
}

static int Swimming(const BotMoveState *ms) { return (ms->stateflags & MSF_SWIMMING) != 0; }

// Horizontal direction from the bot to a point; the horizontal distance.
static float HorizontalTo(const BotMoveState *ms, const float *point, vec3f_t dir)
{
    Vec3_Set(dir, point[0] - ms->origin[0], point[1] - ms->origin[1], 0);
    return Vec3_Normalize(dir);
}

// Direction to a point with its vertical part; the distance.
static float DirectionTo(const BotMoveState *ms, const float *point, vec3f_t dir)
{
    Vec3_Sub(point, ms->origin, dir);
    return Vec3_Normalize(dir);
}

// The vertical part is kept only while swimming.
static float SwimAwareTo(const BotMoveState *ms, const float *point, vec3f_t dir)
{
    return Swimming(ms) ? DirectionTo(ms, point, dir) : HorizontalTo(ms, point, dir);
}

static void Move(const BotMoveState *ms, BotMoveOutcome *out, const float *dir, float speed)
{
    BotActionMove(ms->client, dir, speed);
    Vec3_Copy(dir, out->direction);
}

// Runs horizontally toward a point at a speed, with the blocked test.
static void RunToward(BotMoveState *ms, const float *point, float speed, BotMoveOutcome *out)
{
    vec3f_t dir;
    HorizontalTo(ms, point, dir);
    BotTestBlocked(ms, dir, 1, out);
    Move(ms, out, dir, speed);
}

static float Min(float a, float b) { return a < b ? a : b; }

static int IntVar(const char *name) { return (int)LibVarReadValue(name); }

static void GrappleOffCommand(const BotMoveState *ms)
{
    if (LibVarReadValue("offhandgrapple"))
        BotActionCommand(ms->client, LibVarReadString("cmd_grappleoff"));
}

// ---------------------------------------------------------------------------
// Mover geometry

static int MoverGeometry(const AASReachability *reach, vec3f_t mins, vec3f_t maxs, vec3f_t origin)
{
    int model = reach->face & 0xffff;
    vec3f_t angles = {0, 0, 0};
    AAS_ModelBounds(model, angles, mins, maxs, nullptr);
    if (!AAS_MoverOriginByModel(model, origin)) {
        BotImport_Print(BOTPRINT_MESSAGE, "no entity with model %d\n", model);
        Vec3_Clear(origin);
        return 0;
    }
    return 1;
}

static int BotIsOnMover(const float *origin, int skip, const AASReachability *reach)
{
    vec3f_t mins, maxs, mover;
    if (!MoverGeometry(reach, mins, maxs, mover))
        return 0;
    for (int i = 0; i < 2; i++) {
        if (origin[i] > mover[i] + maxs[i] + 16 || origin[i] < mover[i] + mins[i] - 16)
            return 0;
    }
    vec3f_t start, end;
    vec3f_t boxmins = {-16, -16, -8}, boxmaxs = {16, 16, 8};
    Vec3_Copy(origin, start);
    start[2] += 24;
    Vec3_Copy(origin, end);
    end[2] -= 48;
    BotWorldTrace trace;
    AAS_WorldTrace(&trace, start, boxmins, boxmaxs, end, skip, MASK_GROUND);
    return !trace.startSolid && !trace.allSolid && trace.entity != AAS_ENTITY_NONE &&
           AAS_EntityModelNum(trace.entity) == (reach->face & 0xffff);
}

static int BotMoverIsDown(const AASReachability *reach)
{
    vec3f_t mins, maxs, mover;
    if (!MoverGeometry(reach, mins, maxs, mover))
        return 0;
    return reach->start[2] > mover[2] + maxs[2];
}

static void BotMoverBottomCenter(const AASReachability *reach, vec3f_t point)
{
    vec3f_t mins, maxs, mover;
    MoverGeometry(reach, mins, maxs, mover);
    for (int i = 0; i < 3; i++)
        point[i] = mover[i] + (mins[i] + maxs[i]) * 0.5f;
    point[2] = reach->start[2];
}

static void BotFuncBobStartEnd(const AASReachability *reach, vec3f_t start, vec3f_t end, vec3f_t centre)
{
    int model = reach->face & 0xffff;
    vec3f_t mins, maxs, mover, angles = {0, 0, 0};
    AAS_ModelBounds(model, angles, mins, maxs, nullptr);
    if (!AAS_MoverOriginByModel(model, mover)) {
        BotImport_Print(BOTPRINT_MESSAGE, "BotFuncBobStartEnd: no entity with model %d\n", model);
        Vec3_Clear(start);
        Vec3_Clear(end);
        Vec3_Clear(centre);
        return;
    }
    vec3f_t mid;
    for (int i = 0; i < 3; i++)
        mid[i] = (mins[i] + maxs[i]) * 0.5f;
    Vec3_Copy(mid, start);
    Vec3_Copy(mid, end);
    Vec3_Copy(mid, centre);
    int spawnflags = (int)((unsigned)reach->face >> 16);
    short startpos = (short)((unsigned)reach->edge >> 16);
    short endpos = (short)(reach->edge & 0xffff);
    int axis = (spawnflags & 1) ? 0 : (spawnflags & 2) ? 1 : 2;
    start[axis] = startpos;
    end[axis] = endpos;
    centre[axis] = mover[axis] + mid[axis];
}

// ---------------------------------------------------------------------------
// Air steering and grapple bookkeeping

// Simulates free flight in steps of 0.1 s until the path comes down through
// the target's height and steers from that landing point toward the target.
static int BotSteerInAir(const float *origin, const float *velocity, const float *target, vec3f_t dir, float *speed)
{
    float gravity = LibVarReadValue("sv_gravity");
    vec3f_t pos;
    Vec3_Copy(origin, pos);
    float vz = velocity[2] * 0.1f;
    for (int i = 0; i < STEER_STEPS; i++) {
        float nextz = pos[2] + vz;
        if (vz < 0 && nextz < target[2]) {
            float frac = (pos[2] - target[2]) / (pos[2] - nextz);
            vec3f_t landing = {pos[0] + velocity[0] * 0.1f * frac, pos[1] + velocity[1] * 0.1f * frac, target[2]};
            Vec3_Sub(target, landing, dir);
            float len = Vec3_Normalize(dir);
            *speed = 13 * Min(len, 32);
            return 1;
        }
        pos[0] += velocity[0] * 0.1f;
        pos[1] += velocity[1] * 0.1f;
        pos[2] = nextz;
        vz -= gravity * 0.01f;
    }
    Vec3_Clear(dir);
    *speed = 400;
    return 0;
}

static int BotGrappleState(const BotMoveState *ms)
{
    if (ms->stateflags & MSF_GRAPPLEACTIVE)
        return 2;
    int missile = IntVar("entitytypemissile");
    int grapple = IntVar("weapindex_grapple");
    for (int ent = AAS_NextValidEntity(0); ent; ent = AAS_NextValidEntity(ent)) {
        AASEntityInfo info;
        memset(&info, 0, sizeof(info));   // left alone before the world is initialized
        AAS_EntityInfo(ent, &info);
        if (info.type == missile && info.passthrough[5] == grapple)
            return 1;
    }
    return 0;
}

void BotReleaseGrapple(BotMoveState *ms)
{
    if (ms->curreach) {
        AASReachability reach;
        AAS_CopyReachability(ms->curreach, &reach);
        if ((reach.traveltype & TRAVEL_KIND_MASK) == TRAVEL_KIND_GRAPPLE)
            return;
    }
    if (!(ms->stateflags & MSF_GRAPPLEPULL) && !ms->grappletime)
        return;
    GrappleOffCommand(ms);
    ms->stateflags &= ~MSF_GRAPPLEPULL;
    ms->grappletime = 0;
}

// ---------------------------------------------------------------------------
// Handlers

static BotMoveOutcome BotMoveByWalking(BotMoveState *ms, const AASReachability *reach)
{
    BotMoveOutcome out{};
    vec3f_t dir;
    float dist = HorizontalTo(ms, reach->start, dir);
    BotTestBlocked(ms, dir, 1, &out);
    if (dist < 10)
        dist = HorizontalTo(ms, reach->end, dir);
    if (!(AAS_AreaPresenceType(reach->area) & PRESENCEKIND_NORMAL) && dist < 20)
        BotActionCrouch(ms->client);
    float gap = BotGapDistance(ms->origin, dir, ms->entnum);
    float speed;
    if (ms->stateflags & MSF_WALK) {
        speed = gap > 0 ? 20 + gap : 200;
        BotActionWalk(ms->client);
    } else {
        speed = gap > 0 ? 40 + 2 * gap : 400;
    }
    Move(ms, &out, dir, speed);
    return out;
}

static BotMoveOutcome BotMoveByCrouching(BotMoveState *ms, const AASReachability *reach)
{
    BotMoveOutcome out{};
    BotActionCrouch(ms->client);
    RunToward(ms, reach->end, 400, &out);
    return out;
}

static BotMoveOutcome BotMoveByBarrierJump(BotMoveState *ms, const AASReachability *reach)
{
    BotMoveOutcome out{};
    vec3f_t dir;
    float dist = HorizontalTo(ms, reach->start, dir);
    BotTestBlocked(ms, dir, 1, &out);
    if (dist < 9) {
        BotActionJump(ms->client);
        Vec3_Copy(dir, out.direction);
    } else {
        Move(ms, &out, dir, 6 * Min(dist, 60));
    }
    return out;
}

static BotMoveOutcome BotLandBarrierJump(BotMoveState *ms, const AASReachability *reach)
{
    BotMoveOutcome out{};
    if (ms->velocity[2] < 250)
        RunToward(ms, reach->end, 400, &out);
    return out;
}

static BotMoveOutcome BotMoveByJumping(BotMoveState *ms, const AASReachability *reach)
{
    BotMoveOutcome out{};
    // The run-up point: as far back (up to 80 units) as the area allows.
    vec3f_t runstart, back, runup;
    AAS_JumpRunUpStart(reach, runstart);
    Vec3_Set(back, runstart[0] - reach->start[0], runstart[1] - reach->start[1], 0);
    Vec3_Normalize(back);
    int last = 0;
    for (int k = 10; k <= 80; k += 10) {
        vec3f_t p;
        Vec3_MulAdd(reach->start, (float)k, back, p);
        p[2] = reach->start[2] + 2;
        if (AAS_PointAreaNum(p) != ms->chosenarea)
            break;
        last = k;
    }
    Vec3_MulAdd(reach->start, (float)last, back, runup);
    runup[2] = reach->start[2];

    vec3f_t dir1, dir2;
    Vec3_Set(dir1, ms->origin[0] - reach->start[0], ms->origin[1] - reach->start[1], 0);
    float d1 = Vec3_Normalize(dir1);
    Vec3_Set(dir2, ms->origin[0] - runup[0], ms->origin[1] - runup[1], 0);
    float d2 = Vec3_Normalize(dir2);

    vec3f_t dir;
    if (Vec3_Dot(dir1, dir2) < -0.8f || d2 < 5) {
        HorizontalTo(ms, reach->end, dir);
        if (d1 < 24)
            BotActionJump(ms->client);
        else if (d1 < 32)
            BotActionDelayedJump(ms->client);
        Move(ms, &out, dir, 600);
        ms->jumpstarted = ms->curreach;
    } else {
        HorizontalTo(ms, runup, dir);
        Move(ms, &out, dir, 5 * Min(d2, 80));
    }
    return out;
}

static BotMoveOutcome BotLandJump(BotMoveState *ms, const AASReachability *reach)
{
    BotMoveOutcome out{};
    if (!ms->jumpstarted)
        return out;
    vec3f_t dir, reachdir;
    float dist = HorizontalTo(ms, reach->end, dir);
    Vec3_Set(reachdir, reach->end[0] - reach->start[0], reach->end[1] - reach->start[1], 0);
    Vec3_Normalize(reachdir);
    // Overshot: the bot lands anyway.
    if (Vec3_Dot(dir, reachdir) < -0.5f && dist < 24)
        return out;
    Move(ms, &out, dir, 800);
    return out;
}

static BotMoveOutcome BotMoveByLadder(BotMoveState *ms, const AASReachability *reach)
{
    BotMoveOutcome out{};
    vec3f_t dir, viewdir, zero = {0, 0, 0};
    DirectionTo(ms, reach->end, dir);
    Vec3_Copy(dir, viewdir);
    viewdir[2] *= 3;
    Vec3_DirectionToAngles(viewdir, out.viewangles);
    BotActionMove(ms->client, zero, 0);
    BotActionMoveForward(ms->client);
    out.flags |= MOF_MOVEVIEW;
    return out;
}

static BotMoveOutcome BotMoveByLedgeDrop(BotMoveState *ms, const AASReachability *reach)
{
    BotMoveOutcome out{};
    vec3f_t dir;
    DirectionTo(ms, reach->start, dir);
    BotTestBlocked(ms, dir, 1, &out);
    float reachlen = sqrtf((reach->end[0] - reach->start[0]) * (reach->end[0] - reach->start[0]) +
                           (reach->end[1] - reach->start[1]) * (reach->end[1] - reach->start[1]));
    vec3f_t hordir;
    float dist = HorizontalTo(ms, reach->start, hordir);
    float speed;
    if (dist < 48) {
        HorizontalTo(ms, reach->end, dir);
        if (reachlen < 20) {
            speed = 100;
        } else if (!AAS_HorizontalJumpSpeed(0, reach->start, reach->end, &speed) || speed > 400) {
            speed = 400;
        }
    } else {
        speed = reachlen < 20 ? 144 + 4 * Min(dist, 64) : 400;
    }
    BotTestBlocked(ms, dir, 1, &out);
    Move(ms, &out, dir, speed);
    return out;
}

static BotMoveOutcome BotLandLedgeDrop(BotMoveState *ms, const AASReachability *reach)
{
    BotMoveOutcome out{};
    vec3f_t dir, hordir, target;
    DirectionTo(ms, reach->end, dir);
    BotTestBlocked(ms, dir, 1, &out);
    Vec3_Copy(reach->end, target);
    if (HorizontalTo(ms, reach->end, hordir) > 16)
        Vec3_MulAdd(target, 16, hordir, target);
    float speed;
    if (!BotSteerInAir(ms->origin, ms->velocity, target, dir, &speed)) {
        HorizontalTo(ms, reach->end, dir);
        speed = 400;
    }
    Move(ms, &out, dir, speed);
    return out;
}

static BotMoveOutcome BotMoveBySwimming(BotMoveState *ms, const AASReachability *reach)
{
    BotMoveOutcome out{};
    vec3f_t dir;
    DirectionTo(ms, reach->start, dir);
    BotTestBlocked(ms, dir, 1, &out);
    Move(ms, &out, dir, 400);
    Vec3_DirectionToAngles(dir, out.viewangles);
    out.flags |= MOF_SWIMVIEW;
    return out;
}

static BotMoveOutcome BotMoveByWaterJump(BotMoveState *ms, const AASReachability *reach)
{
    BotMoveOutcome out{};
    vec3f_t dir, hordir;
    Vec3_Sub(reach->end, ms->origin, dir);
    dir[2] += 15 + RandomSpread() * 40;
    Vec3_Normalize(dir);
    float dist = HorizontalTo(ms, reach->end, hordir);
    BotActionMoveForward(ms->client);
    if (dist < 40)
        BotActionMoveUp(ms->client);
    Vec3_DirectionToAngles(dir, out.viewangles);
    out.flags |= MOF_MOVEVIEW;
    Vec3_Copy(dir, out.direction);
    return out;
}

static BotMoveOutcome BotLandWaterJump(BotMoveState *ms, const AASReachability *reach)
{
    BotMoveOutcome out{};
    if (ms->stateflags & MSF_WATERJUMP)
        return out;
    vec3f_t below;
    Vec3_Copy(ms->origin, below);
    below[2] -= 32;
    if (!(AAS_ContentsAtPoint(below) & (AAS_ENGINE_CONTENTS_LAVA | AAS_ENGINE_CONTENTS_SLIME |
                                        AAS_ENGINE_CONTENTS_WATER)))
        return out;
    vec3f_t dir;
    Vec3_Sub(reach->end, ms->origin, dir);
    dir[0] += RandomSpread() * 10;
    dir[1] += RandomSpread() * 10;
    dir[2] += 70 + RandomSpread() * 10;
    Vec3_Normalize(dir);
    Move(ms, &out, dir, 400);
    Vec3_DirectionToAngles(dir, out.viewangles);
    out.flags |= MOF_MOVEVIEW;
    return out;
}

static BotMoveOutcome BotMoveByTeleport(BotMoveState *ms, const AASReachability *reach)
{
    BotMoveOutcome out{};
    if (ms->stateflags & MSF_TELEPORTED)
        return out;
    vec3f_t dir;
    float dist = SwimAwareTo(ms, reach->start, dir);
    BotTestBlocked(ms, dir, 1, &out);
    Move(ms, &out, dir, dist < 30 ? 200 : 400);
    if (Swimming(ms))
        out.flags |= MOF_SWIMVIEW;
    return out;
}

// The part of the elevator and bobbing handlers for a bot not on the
// platform: off at the top, walking on when the platform is down, waiting at
// the start otherwise.
static void BotApproachMover(BotMoveState *ms, const AASReachability *reach, int down, int waitkind,
                             BotMoveOutcome *out)
{
    int swimming = Swimming(ms);
    vec3f_t delta;
    Vec3_Sub(reach->end, ms->origin, delta);
    float e = Vec3_Length(delta);
    if (e < 64) {
        // Got off at the top.
        e = Min(e, 60);
        if (6 * e > 5 && (swimming || !BotTryBarrierJump(ms, delta, 50)))
            BotActionMove(ms->client, delta, 6 * e);
        Vec3_Copy(delta, out->direction);
        if (swimming)
            out->flags |= MOF_SWIMVIEW;
        ms->reachdeadline = 0;
        return;
    }
    vec3f_t hd;
    float d = SwimAwareTo(ms, reach->start, hd);
    if (down) {
        vec3f_t bottom, bd, dir;
        BotMoverBottomCenter(reach, bottom);
        float b = SwimAwareTo(ms, bottom, bd);
        float dist;
        if (d >= 20 && b >= d && Vec3_Dot(hd, bd) >= 0) {
            Vec3_Copy(hd, dir);
            dist = d;
        } else {
            Vec3_Copy(bd, dir);
            dist = b;
        }
        BotTestBlocked(ms, dir, 0, out);
        if (!swimming && !BotTryBarrierJump(ms, dir, 50))
            BotActionMove(ms->client, dir, 6 * Min(dist, 60));
        Vec3_Copy(dir, out->direction);
        if (swimming)
            out->flags |= MOF_SWIMVIEW;
        return;
    }
    BotTestBlocked(ms, hd, 0, out);
    if (!swimming && !BotTryBarrierJump(ms, hd, 50) && 6 * Min(d, 60) > 5)
        BotActionMove(ms->client, hd, 6 * Min(d, 60));
    Vec3_Copy(hd, out->direction);
    if (swimming)
        out->flags |= MOF_SWIMVIEW;
    out->flags |= MOF_WAITING;
    out->kind = waitkind;
}

// On the platform but not yet at the top: stay at its centre.
static void BotRideToCentre(BotMoveState *ms, const AASReachability *reach, BotMoveOutcome *out)
{
    vec3f_t bottom, dir;
    BotMoverBottomCenter(reach, bottom);
    float d = HorizontalTo(ms, bottom, dir);
    if (d > 10)
        Move(ms, out, dir, 4 * Min(d, 100));
}

static BotMoveOutcome BotMoveByElevator(BotMoveState *ms, const AASReachability *reach)
{
    BotMoveOutcome out{};
    if (BotIsOnMover(ms->origin, ms->entnum, reach)) {
        if ((int)fabsf(ms->origin[2] - reach->end[2]) < LibVarReadValue("sv_maxbarrier")) {
            vec3f_t dir;
            HorizontalTo(ms, reach->end, dir);
            if (!BotTryBarrierJump(ms, dir, 100))
                Move(ms, &out, dir, 400);
        } else {
            BotRideToCentre(ms, reach, &out);
        }
        return out;
    }
    BotApproachMover(ms, reach, BotMoverIsDown(reach), MOK_PLATWAIT, &out);
    return out;
}

static BotMoveOutcome BotLeaveElevator(BotMoveState *ms, const AASReachability *reach)
{
    BotMoveOutcome out{};
    vec3f_t bottom, dir;
    BotMoverBottomCenter(reach, bottom);
    if (fabsf(reach->end[2] - ms->origin[2]) > fabsf(bottom[2] - ms->origin[2]))
        DirectionTo(ms, bottom, dir);
    else
        DirectionTo(ms, reach->end, dir);
    BotActionMove(ms->client, dir, 300);
    return out;
}

static BotMoveOutcome BotMoveByBobbing(BotMoveState *ms, const AASReachability *reach)
{
    BotMoveOutcome out{};
    vec3f_t start, end, centre;
    BotFuncBobStartEnd(reach, start, end, centre);
    if (BotIsOnMover(ms->origin, ms->entnum, reach)) {
        if (PointDistanceSquared(centre, end) < 24 * 24) {
            vec3f_t dir;
            HorizontalTo(ms, reach->end, dir);
            if (!BotTryBarrierJump(ms, dir, 100))
                Move(ms, &out, dir, 400);
        } else {
            BotRideToCentre(ms, reach, &out);
        }
        return out;
    }
    BotApproachMover(ms, reach, PointDistanceSquared(centre, start) < 16 * 16, MOK_BOBWAIT, &out);
    return out;
}

static BotMoveOutcome BotLeaveBobbing(BotMoveState *ms, const AASReachability *reach)
{
    BotMoveOutcome out{};
    vec3f_t start, end, centre, dir;
    BotFuncBobStartEnd(reach, start, end, centre);
    if (PointDistanceSquared(centre, end) < 16 * 16) {
        float d = SwimAwareTo(ms, reach->end, dir);
        if (6 * Min(d, 60) > 5)
            BotActionMove(ms->client, dir, 6 * Min(d, 60));
        Vec3_Copy(dir, out.direction);
        if (Swimming(ms))
            out.flags |= MOF_SWIMVIEW;
    } else {
        vec3f_t bottom;
        BotMoverBottomCenter(reach, bottom);
        float d = SwimAwareTo(ms, bottom, dir);
        if (d > 5)
            Move(ms, &out, dir, 4 * Min(d, 100));
    }
    return out;
}

static BotMoveOutcome BotMoveByGrapple(BotMoveState *ms, const AASReachability *reach)
{
    BotMoveOutcome out{};
    int offhand = LibVarReadValue("offhandgrapple") != 0;
    float now = Now();
    if (ms->stateflags & MSF_GRAPPLERESET) {
        GrappleOffCommand(ms);
        ms->stateflags &= ~MSF_GRAPPLEPULL;
        return out;
    }
    if (!offhand) {
        out.flags |= MOF_WEAPONSET;
        out.weapon = IntVar("weapindex_grapple");
    }
    vec3f_t dir;
    if (ms->stateflags & MSF_GRAPPLEPULL) {
        int state = BotGrappleState(ms);
        float h = HorizontalTo(ms, reach->end, dir);
        int release = 0, timeouttest = 0;
        if (state == 0) {
            timeouttest = 1;
        } else if (h >= 48) {
            if (state == 2 && ms->grappledist - 2 < h)
                timeouttest = 1;
            else
                ms->grappletime = now;
        } else if (ms->grappledist - h < 1) {
            release = 1;
        }
        // Stalled, or the hook never attached.
        if (timeouttest && ms->grappletime < now - 0.4f)
            release = 1;
        if (release) {
            GrappleOffCommand(ms);
            ms->stateflags &= ~MSF_GRAPPLEPULL;
            ms->stateflags |= MSF_GRAPPLERESET;
            ms->reachdeadline = 0;
            return out;
        }
        if (!offhand)
            BotActionAttack(ms->client);
        ms->grappledist = h;
        return out;
    }

    ms->grappletime = now;
    float d = SwimAwareTo(ms, reach->start, dir);
    vec3f_t eye, toend;
    Vec3_Add(ms->origin, ms->eyeoffset, eye);
    Vec3_Sub(reach->end, eye, toend);
    Vec3_DirectionToAngles(toend, out.viewangles);
    out.flags |= MOF_MOVEVIEW;
    if (d < 5 && fabsf(BotAngleDelta(out.viewangles[0], ms->viewangles[0])) < 2 &&
        fabsf(BotAngleDelta(out.viewangles[1], ms->viewangles[1])) < 2) {
        vec3f_t zero = {0, 0, 0};
        BotWorldTrace trace;
        AAS_WorldTrace(&trace, eye, zero, zero, reach->end, ms->entnum, AAS_ENGINE_CONTENTS_SOLID);
        if (PointDistanceSquared(trace.endPoint, reach->end) > 16 * 16) {
            out.failed = 1;
            return out;
        }
        if (!offhand)
            BotActionAttack(ms->client);
        else
            BotActionCommand(ms->client, LibVarReadString("cmd_grappleon"));
        ms->stateflags |= MSF_GRAPPLEPULL;
        ms->grappledist = 999999;
    } else {
        float speed = d < 70 ? 4 * d : 400;
        BotTestBlocked(ms, dir, 1, &out);
        Move(ms, &out, dir, speed);
    }
    int area = AAS_PointAreaNum(ms->origin);
    if (area && area != ms->chosenarea)
        ms->reachdeadline = 0;
    return out;
}

static BotMoveOutcome BotMoveByWeaponJump(BotMoveState *ms, const AASReachability *reach, const char *weaponvar)
{
    BotMoveOutcome out{};
    vec3f_t dir, angles;
    float d = HorizontalTo(ms, reach->start, dir);
    Vec3_DirectionToAngles(dir, angles);
    angles[0] = 90;
    if (d < 5 && fabsf(BotAngleDelta(angles[0], ms->viewangles[0])) < 5 &&
        fabsf(BotAngleDelta(angles[1], ms->viewangles[1])) < 5) {
        HorizontalTo(ms, reach->end, dir);
        BotActionJump(ms->client);
        BotActionAttack(ms->client);
        Move(ms, &out, dir, 800);
        ms->jumpstarted = ms->curreach;
    } else {
        Move(ms, &out, dir, 5 * Min(d, 80));
    }
    // Look straight down along the final direction.
    Vec3_DirectionToAngles(dir, angles);
    angles[0] = 90;
    BotActionView(ms->client, angles);
    Vec3_Copy(angles, out.viewangles);
    out.flags |= MOF_VIEWSET;
    int weapon = IntVar(weaponvar);
    BotActionSelectWeapon(ms->client, weapon);
    out.flags |= MOF_WEAPONSET;
    out.weapon = weapon;
    return out;
}

static BotMoveOutcome BotMoveByRocketJump(BotMoveState *ms, const AASReachability *reach)
{
    return BotMoveByWeaponJump(ms, reach, "weapindex_rocketlauncher");
}

static BotMoveOutcome BotMoveByVREKJump(BotMoveState *ms, const AASReachability *reach)
{
    return BotMoveByWeaponJump(ms, reach, "weapindex_vrek10k");
}

// Steers toward the reachability end in the air; a plain run at 400 when
// no landing is found.
static void SteerToEnd(BotMoveState *ms, const AASReachability *reach, vec3f_t dir, float *speed)
{
    if (!BotSteerInAir(ms->origin, ms->velocity, reach->end, dir, speed)) {
        HorizontalTo(ms, reach->end, dir);
        *speed = 400;
    }
}

static BotMoveOutcome BotLandWeaponJump(BotMoveState *ms, const AASReachability *reach)
{
    BotMoveOutcome out{};
    if (!ms->jumpstarted)
        return out;
    vec3f_t dir;
    float speed;
    SteerToEnd(ms, reach, dir, &speed);
    Move(ms, &out, dir, speed);
    return out;
}

static BotMoveOutcome BotMoveByJumpPad(BotMoveState *ms, const AASReachability *reach)
{
    BotMoveOutcome out{};
    RunToward(ms, reach->start, 400, &out);
    return out;
}

static BotMoveOutcome BotLandJumpPad(BotMoveState *ms, const AASReachability *reach)
{
    BotMoveOutcome out{};
    vec3f_t dir;
    float speed;
    SteerToEnd(ms, reach, dir, &speed);
    BotTestBlocked(ms, dir, 1, &out);
    Move(ms, &out, dir, speed);
    return out;
}

BotMoveOutcome BotMoveWithinGoalArea(BotMoveState *ms, const BotGoalRecord *goal)
{
    BotMoveOutcome out{};
    vec3f_t dir;
    float d = SwimAwareTo(ms, goal->origin, dir);
    out.traveltype = Swimming(ms) ? TRAVEL_KIND_SWIM : TRAVEL_KIND_WALK;
    float speed = 4 * Min(d, 100);
    if (speed < 10)
        speed = 0;
    BotTestBlocked(ms, dir, 1, &out);
    Move(ms, &out, dir, speed);
    if (Swimming(ms)) {
        Vec3_DirectionToAngles(dir, out.viewangles);
        out.flags |= MOF_SWIMVIEW;
    }
    ms->curreach = 0;
    ms->prevarea = 0;
    ms->prevgoalarea = goal->areanum;
    Vec3_Copy(ms->origin, ms->prevorigin);
    return out;
}

// ---------------------------------------------------------------------------
// Dispatch

typedef BotMoveOutcome (*TravelHandler)(BotMoveState *ms, const AASReachability *reach);

struct TravelEntry {
    TravelHandler handler;
    TravelHandler finish;
    int hasfinish;      // crouch and teleport have none, yet are known kinds
};

static const TravelEntry *TravelTableEntry(int traveltype)
{
    static const TravelEntry walk = {BotMoveByWalking, BotMoveByWalking, 1};
    static const TravelEntry crouch = {BotMoveByCrouching, nullptr, 1};
    static const TravelEntry barrier = {BotMoveByBarrierJump, BotLandBarrierJump, 1};
    static const TravelEntry jump = {BotMoveByJumping, BotLandJump, 1};
    static const TravelEntry ladder = {BotMoveByLadder, BotMoveByLadder, 1};
    static const TravelEntry ledge = {BotMoveByLedgeDrop, BotLandLedgeDrop, 1};
    static const TravelEntry swim = {BotMoveBySwimming, BotMoveBySwimming, 1};
    static const TravelEntry waterjump = {BotMoveByWaterJump, BotLandWaterJump, 1};
    static const TravelEntry teleport = {BotMoveByTeleport, nullptr, 1};
    static const TravelEntry elevator = {BotMoveByElevator, BotLeaveElevator, 1};
    static const TravelEntry rocket = {BotMoveByRocketJump, BotLandWeaponJump, 1};
    static const TravelEntry vrek = {BotMoveByVREKJump, BotLandWeaponJump, 1};
    static const TravelEntry grapple = {BotMoveByGrapple, BotMoveByGrapple, 1};
    static const TravelEntry jumppad = {BotMoveByJumpPad, BotLandJumpPad, 1};
    static const TravelEntry bobbing = {BotMoveByBobbing, BotLeaveBobbing, 1};
    switch (traveltype & TRAVEL_KIND_MASK) {
    case TRAVEL_KIND_WALK: return &walk;
    case TRAVEL_KIND_CROUCH: return &crouch;
    case TRAVEL_KIND_BARRIER_JUMP: return &barrier;
    case TRAVEL_KIND_JUMP: return &jump;
    case TRAVEL_KIND_LADDER: return &ladder;
    case TRAVEL_KIND_LEDGE_DROP: return &ledge;
    case TRAVEL_KIND_SWIM: return &swim;
    case TRAVEL_KIND_WATER_JUMP: return &waterjump;
    case TRAVEL_KIND_TELEPORT: return &teleport;
    case TRAVEL_KIND_ELEVATOR: return &elevator;
    case TRAVEL_KIND_ROCKET_JUMP: return &rocket;
    case TRAVEL_KIND_VREK_JUMP: return &vrek;
    case TRAVEL_KIND_GRAPPLE: return &grapple;
    case TRAVEL_KIND_JUMP_PAD: return &jumppad;
    case TRAVEL_KIND_BOBBING: return &bobbing;
    default: return nullptr;
    }
}

int BotRunTravelHandler(BotMoveState *ms, const AASReachability *reach, BotMoveOutcome *out)
{
    const TravelEntry *entry = TravelTableEntry(reach->traveltype);
    if (!entry)
        return 0;
    *out = entry->handler(ms, reach);
    return 1;
}

int BotRunFinishHandler(BotMoveState *ms, const AASReachability *reach, BotMoveOutcome *out)
{
    const TravelEntry *entry = TravelTableEntry(reach->traveltype);
    if (!entry)
        return 0;
    if (entry->finish) {
        *out = entry->finish(ms, reach);
    } else {
        memset(out, 0, sizeof(*out));
        out->traveltype = reach->traveltype;
    }
    return 1;
}
