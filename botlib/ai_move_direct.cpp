// Movement AI, direct movement: moving a bot in a plain direction (to dodge
// or strafe), the movement tests shared with the travel handlers (blocked
// by an entity, gap ahead, low barrier) and the view targets along a route.
#include "botlib/bl_ai.h"
#include "botlib/bl_aas.h"

#include <math.h>
#include <string.h>

enum {
    MASK_BLOCKING = 0x2010001,      // solid, player clip and bodies
    MASK_GROUND = 0x10001,          // solid and player clip
    VISIBLE_ROUTE_REACHES = 20,
    LOOKAHEAD_MAX_REACHES = 1024,   // a route never has more legs than this
};

static void HorizontalDirection(const float *dir, vec3f_t out)
{
    Vec3_Set(out, dir[0], dir[1], 0);
    Vec3_Normalize(out);
}

static int BlockingEntity(const BotWorldTrace &trace)
{
    return !trace.startSolid && trace.entity != AAS_ENTITY_WORLD && trace.entity != AAS_ENTITY_NONE;
}

void BotTestBlocked(const BotMoveState *ms, const float *dir, int checkbelow, BotMoveOutcome *out)
{
    vec3f_t mins, maxs, end;
    AAS_PresenceTypeBoundingBox(ms->presencetype, mins, maxs);
    // Along the floor the box is lifted over steps and lowered from the
    // ceiling, so only bodies in the way count.
    if (fabsf(dir[2]) < 0.7f) {
        mins[2] += LibVarReadValue("sv_step");
        maxs[2] -= 10;
    }
    Vec3_MulAdd(ms->origin, 3, dir, end);
    BotWorldTrace trace;
    AAS_WorldTrace(&trace, ms->origin, mins, maxs, end, ms->entnum, MASK_BLOCKING);
    if (BlockingEntity(trace)) {
        out->blocked = 1;
        out->blocker = trace.entity;
        return;
    }
    if (checkbelow && !AAS_AreaReachability(ms->curarea)) {
        AAS_PresenceTypeBoundingBox(ms->presencetype, mins, maxs);
        Vec3_Copy(ms->origin, end);
        end[2] -= 3;
        AAS_WorldTrace(&trace, ms->origin, mins, maxs, end, ms->entnum, MASK_GROUND);
        if (BlockingEntity(trace)) {
            out->blocked = 1;
            out->blocker = trace.entity;
            out->flags |= MOF_ONENTITY;
        }
    }
}

float BotGapDistance(const float *origin, const float *hordir, int entnum)
{
    vec3f_t start, end;
    Vec3_Copy(origin, end);
    end[2] -= 60;
    AASBoxTrace trace = AAS_TraceBoundingBox(origin, end, PRESENCEKIND_CROUCH, entnum);
    if (trace.fraction >= 1)
        return 1;   // already over a drop
    float floor = trace.stoppoint[2] + 1;
    float step = LibVarReadValue("sv_step");
    float barrier = LibVarReadValue("sv_maxbarrier");
    for (int dist = 8; dist <= 100; dist += 8) {
        Vec3_MulAdd(origin, (float)dist, hordir, start);
        start[2] = floor + 24;
        Vec3_Copy(start, end);
        end[2] = start[2] - (barrier + 48);
        trace = AAS_TraceBoundingBox(start, end, PRESENCEKIND_CROUCH, entnum);
        if (trace.solidatstart)
            continue;
        if (trace.stoppoint[2] < floor - step - 8) {
            // A drop into water is no gap to jump.
            vec3f_t below;
            Vec3_Copy(trace.stoppoint, below);
            below[2] -= 20;
            if (AAS_ContentsAtPoint(below) & AAS_ENGINE_CONTENTS_WATER)
                return 0;
            return (float)dist;
        }
        floor = trace.stoppoint[2];
    }
    return 0;
}

int BotTryBarrierJump(BotMoveState *ms, const float *dir, float speed)
{
    float barrier = LibVarReadValue("sv_maxbarrier");
    float step = LibVarReadValue("sv_step");
    vec3f_t up, hordir, end;
    Vec3_Copy(ms->origin, up);
    up[2] += barrier;
    AASBoxTrace trace = AAS_TraceBoundingBox(ms->origin, up, PRESENCEKIND_NORMAL, ms->entnum);
    if (trace.solidatstart || trace.stoppoint[2] - ms->origin[2] < step)
        return 0;
    vec3f_t top;
    Vec3_Copy(trace.stoppoint, top);
    HorizontalDirection(dir, hordir);
    Vec3_MulAdd(top, ms->thinktime * speed * 0.5f, hordir, end);
    trace = AAS_TraceBoundingBox(top, end, PRESENCEKIND_NORMAL, ms->entnum);
    if (trace.solidatstart)
        return 0;
    vec3f_t over;
    Vec3_Copy(trace.stoppoint, over);
    Vec3_Copy(over, end);
    end[2] = ms->origin[2];
    trace = AAS_TraceBoundingBox(over, end, PRESENCEKIND_NORMAL, ms->entnum);
    if (trace.solidatstart || trace.fraction >= 1 || trace.stoppoint[2] - ms->origin[2] < step)
        return 0;
    BotActionJump(ms->client);
    BotActionMove(ms->client, hordir, speed);
    ms->stateflags |= MSF_BARRIERJUMP;
    return 1;
}

static int BotSwimAlong(BotMoveState *ms, const float *dir, float speed, int)
{
    vec3f_t normal;
    Vec3_NormalizeTo(dir, normal);
    BotActionMove(ms->client, normal, speed);
    return 1;
}

static int BotWalkAlong(BotMoveState *ms, const float *dir, float speed, int type)
{
    if (AAS_StandingOnGround(ms->origin, ms->presencetype, ms->entnum))
        ms->stateflags |= MSF_ONGROUND;
    else
        ms->stateflags &= ~MSF_ONGROUND;

    if (!(ms->stateflags & MSF_ONGROUND)) {
        // In the air, a barrier jump still steers toward its landing.
        if ((ms->stateflags & MSF_BARRIERJUMP) && ms->velocity[2] < 50)
            BotActionMove(ms->client, dir, speed);
        return 1;
    }
    if (BotTryBarrierJump(ms, dir, speed))
        return 1;
    ms->stateflags &= ~MSF_BARRIERJUMP;

    int presence = ((type & MOVETYPE_CROUCH) && !(type & MOVETYPE_JUMP)) ? PRESENCEKIND_CROUCH : PRESENCEKIND_NORMAL;
    vec3f_t hordir;
    HorizontalDirection(dir, hordir);
    int jump = type & MOVETYPE_JUMP;
    if (!jump && BotGapDistance(ms->origin, hordir, ms->entnum) > 0)
        jump = 1;

    vec3f_t start, cmdmove;
    Vec3_Copy(ms->origin, start);
    start[2] += 0.5f;
    Vec3_Scale(hordir, speed, cmdmove);
    int cmdframes, maxframes, stopevents;
    if (jump) {
        cmdmove[2] = 400;
        cmdframes = 1;
        maxframes = 30;
        stopevents = MOVESTOP_HIT_GROUND | MOVESTOP_ENTER_WATER | MOVESTOP_ENTER_SLIME | MOVESTOP_ENTER_LAVA |
                     MOVESTOP_HIT_GROUND_DAMAGE;
    } else {
        cmdframes = 2;
        maxframes = 2;
        stopevents = MOVESTOP_ENTER_WATER | MOVESTOP_ENTER_SLIME | MOVESTOP_ENTER_LAVA | MOVESTOP_HIT_GROUND_DAMAGE;
    }
    AASMovePrediction move;
    memset(&move, 0, sizeof(move));
    AAS_RunMovementPrediction(&move, ms->entnum, start, presence, 1, ms->velocity, cmdmove, cmdframes, maxframes,
                              0.1f, stopevents, 0, 0);

    // Refuse moves that never land, land badly, land before a gap or hardly
    // get anywhere, so the game module can try another direction.
    if (jump && move.frames >= 30)
        return 0;
    if (move.reason & (MOVESTOP_ENTER_SLIME | MOVESTOP_ENTER_LAVA | MOVESTOP_HIT_GROUND_DAMAGE))
        return 0;
    if (move.reason & MOVESTOP_HIT_GROUND) {
        vec3f_t veldir;
        Vec3_NormalizeTo(move.velocity, veldir);
        if (BotGapDistance(move.stoppoint, veldir, ms->entnum) > 0)
            return 0;
        if (BotGapDistance(move.stoppoint, hordir, ms->entnum) > 0)
            return 0;
    }
    vec3f_t moved;
    Vec3_Sub(move.stoppoint, ms->origin, moved);
    moved[2] = 0;
    if (Vec3_Length(moved) < speed * ms->thinktime * 0.5f)
        return 0;

    if (jump)
        BotActionJump(ms->client);
    if (type & MOVETYPE_CROUCH)
        BotActionCrouch(ms->client);
    BotActionMove(ms->client, hordir, speed);
    return 1;
}

int BotMoveAlongDirection(int handle, const float *dir, float speed, int type)
{
    BotMoveState *ms = BotMoveStateLookup(handle);
    if (!ms || !dir)
        return 0;
    if (AAS_IsSwimming(ms->origin))
        return BotSwimAlong(ms, dir, speed, type);
    return BotWalkAlong(ms, dir, speed, type);
}

// ---------------------------------------------------------------------------
// View targets

// Adds the leg from..to to the length walked so far; 1 (and the point at
// exactly the wanted distance) when the leg reaches it.
static int BotAdvanceLookTarget(const float *from, const float *to, float wanted, float *sofar, float *target)
{
    vec3f_t dir;
    Vec3_Sub(to, from, dir);
    float leg = Vec3_Normalize(dir);
    if (wanted > *sofar + leg) {
        Vec3_Copy(to, target);
        *sofar += leg;
        return 0;
    }
    Vec3_MulAdd(from, wanted - *sofar, dir, target);
    *sofar = wanted;
    return 1;
}

int BotLookAheadTarget(int handle, const BotGoalRecord *goal, int travelflags, float distance, float *target)
{
    BotMoveState *ms = BotMoveStateLookup(handle);
    if (!ms || !ms->curreach || !goal || !target)
        return 0;
    vec3f_t from;
    Vec3_Copy(ms->origin, from);
    float sofar = 0;
    int reachnum = ms->curreach;
    int startarea = ms->curarea;
    for (int legs = 0; legs < LOOKAHEAD_MAX_REACHES; legs++) {
        if (sofar >= distance)
            return 0;
        AASReachability reach;
        AAS_CopyReachability(reachnum, &reach);
        if (BotAdvanceLookTarget(from, reach.start, distance, &sofar, target))
            return 1;
        Vec3_Copy(reach.start, from);
        int kind = reach.traveltype & TRAVEL_KIND_MASK;
        if (kind == TRAVEL_KIND_TELEPORT || kind == TRAVEL_KIND_ROCKET_JUMP || kind == TRAVEL_KIND_VREK_JUMP) {
            Vec3_Copy(reach.start, target);
            return 1;
        }
        // Riding a mover or flying from a jump pad covers no path of its own.
        if (kind != TRAVEL_KIND_ELEVATOR && kind != TRAVEL_KIND_JUMP_PAD && kind != TRAVEL_KIND_BOBBING) {
            if (BotAdvanceLookTarget(from, reach.end, distance, &sofar, target))
                return 1;
        }
        Vec3_Copy(reach.end, from);
        if (reach.area == goal->areanum) {
            BotAdvanceLookTarget(from, goal->origin, distance, &sofar, target);
            return 1;
        }
        reachnum = BotChooseReachability(reach.end, reach.area, ms->prevgoalarea, startarea, &ms->shun, goal,
                                         travelflags, travelflags, nullptr, 0, nullptr);
        if (!reachnum)
            return 0;
        startarea = reach.area;
    }
    return 0;
}

static int BotPointVisibleFrom(int skip, const float *from, const float *to)
{
    vec3f_t zero = {0, 0, 0};
    BotWorldTrace trace;
    AAS_WorldTrace(&trace, from, zero, zero, to, skip, MASK_GROUND);
    return trace.fraction >= 1;
}

int BotRouteVisiblePosition(const float *origin, int area, const BotGoalRecord *goal, int travelflags, float *target)
{
    if (!goal || !origin || !target || !area || !goal->areanum)
        return 0;
    BotShunEntry none;
    memset(&none, 0, sizeof(none));
    vec3f_t point;
    Vec3_Copy(origin, point);
    int lastarea = area;
    for (int i = 0; i < VISIBLE_ROUTE_REACHES && area != goal->areanum; i++) {
        int reachnum = BotChooseReachability(point, area, goal->areanum, lastarea, &none, goal, travelflags,
                                             travelflags, nullptr, 0, nullptr);
        if (!reachnum)
            return 0;
        AASReachability reach;
        AAS_CopyReachability(reachnum, &reach);
        if (BotPointVisibleFrom(goal->entnum, goal->origin, reach.start)) {
            Vec3_Copy(reach.start, target);
            return 1;
        }
        if (BotPointVisibleFrom(goal->entnum, goal->origin, reach.end) || reach.area == goal->areanum) {
            Vec3_Copy(reach.end, target);
            return 1;
        }
        Vec3_Copy(reach.end, point);
        lastarea = area;
        area = reach.area;
    }
    return 0;
}
