// Movement AI, move states and goal-directed movement: per bot a move
// state refreshed by the game module every frame; one goal-directed step
// finds the area the bot is in, keeps or chooses the reachability that
// leads toward the goal's area and runs that reachability's travel handler
// (ai_move_travel.cpp), which expresses movement only through elementary
// actions.  Reachabilities that keep being chosen are shunned for a while,
// and avoid spots from the game module exclude reachabilities near them.
#include "botlib/bl_ai.h"
#include "botlib/bl_aas.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

enum {
    NOTE_REACH_SECONDS = 6,     // each fresh choice is noted for this long
    SHUN_AFTER_TRIES = 4,       // more tries than this within the time: shunned
    JUMPPAD_TRACE_AREAS = 16,
};

static BotMoveState *movestates[MAX_MOVE_STATES + 1];
static int modelkinds[MAX_BRUSHMODELS];

BotMoveState *BotMoveStateLookup(int handle)
{
    if (handle <= 0 || handle > MAX_MOVE_STATES) {
        BotImport_Print(BOTPRINT_FATAL, "move state handle %d out of range\n", handle);
        return nullptr;
    }
    if (!movestates[handle]) {
        BotImport_Print(BOTPRINT_FATAL, "invalid move state %d\n", handle);
        return nullptr;
    }
    return movestates[handle];
}

int BotModelKind(int model)
{
    if (model < 0 || model >= MAX_BRUSHMODELS)
        return MODELKIND_NONE;
    return modelkinds[model];
}

// ---------------------------------------------------------------------------
// Small geometry

float BotAngleDelta(float a, float b)
{
    float d = a - b;
    if (a > b) {
        if (d > 180)
            d -= 360;
    } else if (d < -180) {
        d += 360;
    }
    return d;
}

float PointDistanceSquared(const float *p, const float *q)
{
    vec3f_t d;
    Vec3_Sub(p, q, d);
    return Vec3_LengthSquared(d);
}

float PointSegmentDistanceSquared(const float *p, const float *a, const float *b)
{
    vec3f_t proj;
    AAS_ProjectOntoLine(p, a, b, proj);
    for (int i = 0; i < 3; i++) {
        if ((proj[i] > a[i] && proj[i] > b[i]) || (proj[i] < a[i] && proj[i] < b[i])) {
            if (fabsf(proj[i] - a[i]) < fabsf(proj[i] - b[i]))
                return PointDistanceSquared(p, a);
            return PointDistanceSquared(p, b);
        }
    }
    return PointDistanceSquared(p, proj);
}

// ---------------------------------------------------------------------------
// Move-state slots

void BotMoveStateReset(int handle)
{
    BotMoveState *ms = BotMoveStateLookup(handle);
    if (ms)
        memset(ms, 0, sizeof(*ms));
}

int BotMoveStateAlloc(void)
{
    for (int i = 1; i <= MAX_MOVE_STATES; i++) {
        if (!movestates[i]) {
            movestates[i] = (BotMoveState *)BotMemAllocCleared((int)sizeof(BotMoveState));
            return movestates[i] ? i : 0;
        }
    }
    return 0;
}

void BotMoveStateFree(int handle)
{
    if (!BotMoveStateLookup(handle))
        return;
    BotMemFree(movestates[handle]);
    movestates[handle] = nullptr;
}

void BotMoveStateInit(int handle, const BotMoveInit *init)
{
    BotMoveState *ms = BotMoveStateLookup(handle);
    if (!ms || !init)
        return;
    Vec3_Copy(init->origin, ms->origin);
    Vec3_Copy(init->velocity, ms->velocity);
    Vec3_Copy(init->eyeoffset, ms->eyeoffset);
    ms->entnum = init->entnum;
    ms->client = init->client;
    ms->thinktime = init->thinktime;
    ms->presencetype = init->presencetype;
    Vec3_Copy(init->viewangles, ms->viewangles);
    const int reported = MSF_ONGROUND | MSF_WATERJUMP | MSF_TELEPORTED | MSF_GRAPPLEACTIVE | MSF_WALK;
    ms->stateflags = (ms->stateflags & ~reported) | (init->moveflags & reported);
}

void BotClearAvoidReach(int handle)
{
    BotMoveState *ms = BotMoveStateLookup(handle);
    if (ms)
        memset(&ms->shun, 0, sizeof(ms->shun));
}

void BotUndoLastAvoidReach(int handle)
{
    BotMoveState *ms = BotMoveStateLookup(handle);
    if (!ms || !(ms->shun.until > 0))
        return;
    ms->shun.until = 0;
    if (ms->shun.tries > 0)
        ms->shun.tries--;
}

void BotAvoidSpotAdd(int handle, const float *origin, float radius, int type)
{
    BotMoveState *ms = BotMoveStateLookup(handle);
    if (!ms)
        return;
    if (type == 0) {
        ms->spotcount = 0;
        return;
    }
    if (ms->spotcount >= MAX_AVOIDSPOTS || !origin)
        return;
    BotAvoidSpot *spot = &ms->spots[ms->spotcount++];
    Vec3_Copy(origin, spot->origin);
    spot->radius = radius;
    spot->type = type;
}

// ---------------------------------------------------------------------------
// Where a bot is

int BotNearestReachArea(const float *origin)
{
    int fallback = AAS_PointAreaNum(origin);
    if (fallback && AAS_AreaReachability(fallback))
        return fallback;

    int areas[10];
    float points[10][3];
    vec3f_t end;
    Vec3_Copy(origin, end);
    end[2] += 4;
    int n = AAS_TraceAreas(origin, end, areas, points, 10);
    for (int i = 0; i < n; i++) {
        if (AAS_AreaReachability(areas[i]))
            return areas[i];
    }

    // A small lattice around the point, upper levels first.
    static const float levels[3] = {12, 0, -12};
    static const float offsets[3] = {8, 0, -8};
    for (float z : levels) {
        int best = 0;
        float bestdist = 999999;
        for (float x : offsets) {
            for (float y : offsets) {
                Vec3_Set(end, origin[0] + x, origin[1] + y, origin[2] + z);
                n = AAS_TraceAreas(origin, end, areas, points, 10);
                for (int i = 0; i < n; i++) {
                    if (!fallback)
                        fallback = areas[i];
                    if (!AAS_AreaReachability(areas[i]))
                        continue;
                    float d = sqrtf(PointDistanceSquared(points[i], origin));
                    if (d < bestdist) {
                        bestdist = d;
                        best = areas[i];
                    }
                }
            }
        }
        if (best)
            return best;
    }
    return fallback;
}

int BotLocateReachArea(const float *origin, int client)
{
    if (!origin)
        return 0;
    vec3f_t start, end, mins, maxs;
    Vec3_Copy(origin, start);
    AAS_PresenceTypeBoundingBox(PRESENCEKIND_CROUCH, mins, maxs);
    Vec3_Copy(start, end);
    end[2] -= 3;
    BotWorldTrace trace;
    AAS_WorldTrace(&trace, start, mins, maxs, end, client, AAS_ENGINE_CONTENTS_SOLID | AAS_ENGINE_CONTENTS_PLAYERCLIP);
    if (!trace.startSolid && trace.fraction < 1 && trace.entity != AAS_ENTITY_WORLD &&
        trace.entity != AAS_ENTITY_NONE) {
        // On a mover: the bot counts as in the area the mover carries it to.
        int model = AAS_EntityModelindex(trace.entity);
        int kind = BotModelKind(model);
        if (kind == MODELKIND_PLAT || kind == MODELKIND_BOBBING) {
            int reachnum = AAS_NextMoverReachability(0, model);
            if (reachnum) {
                AASReachability reach;
                AAS_CopyReachability(reachnum, &reach);
                return reach.area;
            }
        }
        if (!AAS_IsSwimming(start)) {
            int area = BotNearestReachArea(start);
            if (area && AAS_AreaReachability(area))
                return area;
            // Standing on some entity: look for the floor below it.
            Vec3_Copy(start, end);
            end[2] -= 800;
            AASBoxTrace down = AAS_TraceBoundingBox(start, end, PRESENCEKIND_CROUCH, -1);
            if (!down.solidatstart)
                Vec3_Copy(down.stoppoint, start);
        }
    }
    return BotNearestReachArea(start);
}

int BotEntityBelow(const BotMoveState *ms)
{
    vec3f_t mins, maxs, end;
    AAS_PresenceTypeBoundingBox(ms->presencetype, mins, maxs);
    Vec3_Copy(ms->origin, end);
    end[2] -= 3;
    BotWorldTrace trace;
    AAS_WorldTrace(&trace, ms->origin, mins, maxs, end, ms->entnum,
                   AAS_ENGINE_CONTENTS_SOLID | AAS_ENGINE_CONTENTS_PLAYERCLIP);
    if (!trace.startSolid && trace.entity != AAS_ENTITY_WORLD && trace.entity != AAS_ENTITY_NONE)
        return trace.entity;
    return -1;
}

// ---------------------------------------------------------------------------
// Reachability choice

int BotTravelAllowed(const float *, const AASReachability *reach, int travelflags)
{
    if (!(AAS_TravelTypeFlag(reach->traveltype) & travelflags))
        return 0;
    int imposed = AAS_AreaTravelFlags(reach->area);
    return (imposed & travelflags) == imposed;
}

int BotReachTimeout(const AASReachability *reach)
{
    switch (reach->traveltype & TRAVEL_KIND_MASK) {
    case TRAVEL_KIND_WALK:
    case TRAVEL_KIND_CROUCH:
    case TRAVEL_KIND_BARRIER_JUMP:
    case TRAVEL_KIND_JUMP:
    case TRAVEL_KIND_LEDGE_DROP:
    case TRAVEL_KIND_SWIM:
    case TRAVEL_KIND_WATER_JUMP:
    case TRAVEL_KIND_TELEPORT:
        return 5;
    case TRAVEL_KIND_LADDER:
    case TRAVEL_KIND_ROCKET_JUMP:
    case TRAVEL_KIND_VREK_JUMP:
        return 6;
    case TRAVEL_KIND_ELEVATOR:
    case TRAVEL_KIND_JUMP_PAD:
    case TRAVEL_KIND_BOBBING:
        return 10;
    case TRAVEL_KIND_GRAPPLE:
        return 8;
    default:
        BotImport_Print(BOTPRINT_ERROR, "travel type %d not implemented yet\n", reach->traveltype);
        return 8;
    }
}

static void BotNoteAvoidReach(BotMoveState *ms, int reachnum, float seconds)
{
    float now = AAS_CurrentTime();
    BotShunEntry *e = &ms->shun;
    if (e->reach == reachnum) {
        e->tries = now < e->until ? e->tries + 1 : 1;
        e->until = now + seconds;
    } else if (now > e->until) {
        e->reach = reachnum;
        e->until = now + seconds;
        e->tries = 1;
    }
}

// 0, or the type of the spot the way passes (1 at once when a type-1 spot
// matches).  Moves that leave the ground or jump between places are judged
// by the way to their start only.
static int BotAvoidSpotsHit(const float *origin, const AASReachability *reach, const BotAvoidSpot *spots, int count)
{
    int checkseg;
    switch (reach->traveltype & TRAVEL_KIND_MASK) {
    case TRAVEL_KIND_JUMP:
    case TRAVEL_KIND_LEDGE_DROP:
    case TRAVEL_KIND_TELEPORT:
    case TRAVEL_KIND_ELEVATOR:
    case TRAVEL_KIND_ROCKET_JUMP:
    case TRAVEL_KIND_VREK_JUMP:
    case TRAVEL_KIND_GRAPPLE:
    case TRAVEL_KIND_JUMP_PAD:
    case TRAVEL_KIND_BOBBING:
        checkseg = 0;
        break;
    default:
        checkseg = 1;
        break;
    }
    int result = 0;
    for (int i = 0; i < count; i++) {
        const BotAvoidSpot *spot = &spots[i];
        float r2 = spot->radius * spot->radius;
        float d1 = PointSegmentDistanceSquared(spot->origin, origin, reach->start);
        int match;
        if (d1 < r2 && PointDistanceSquared(spot->origin, origin) > d1) {
            match = 1;
        } else if (checkseg) {
            float d2 = PointSegmentDistanceSquared(spot->origin, reach->start, reach->end);
            match = d2 < r2 && PointDistanceSquared(spot->origin, reach->start) > d2;
        } else {
            match = d1 < r2 && PointDistanceSquared(spot->origin, reach->start) > d1;
        }
        if (match) {
            result = spot->type;
            if (result == 1)
                return 1;
        }
    }
    return result;
}

int BotChooseReachability(const float *origin, int areanum, int lastgoalarea, int lastareanum,
                          const BotShunEntry *shun, const BotGoalRecord *goal, int travelflags, int,
                          const BotAvoidSpot *spots, int spotcount, int *resultflags)
{
    if (!areanum || !goal)
        return 0;
    if (AAS_AreaRestricted(areanum) || AAS_AreaRestricted(goal->areanum))
        travelflags |= TRAVELBIT_RESTRICTED;
    if (!AAS_AreaReachability(areanum))
        return 0;
    float now = AAS_CurrentTime();
    int best = 0;
    int besttime = 0;
    for (int reachnum = AAS_NextAreaReachability(areanum, 0); reachnum;
         reachnum = AAS_NextAreaReachability(areanum, reachnum)) {
        if (shun && reachnum == shun->reach && now <= shun->until && shun->tries > SHUN_AFTER_TRIES)
            continue;
        AASReachability reach;
        AAS_CopyReachability(reachnum, &reach);
        // No turning back while the goal is unchanged.
        if (lastgoalarea == goal->areanum && reach.area == lastareanum)
            continue;
        if (!BotTravelAllowed(origin, &reach, travelflags))
            continue;
        int t = AAS_GoalAreaTravelTime(reach.area, reach.end, goal->areanum, travelflags);
        if (!t)
            continue;
        if (spots && BotAvoidSpotsHit(origin, &reach, spots, spotcount)) {
            if (resultflags)
                *resultflags |= MOF_AVOIDSPOTBLOCK;
            continue;
        }
        t += reach.traveltime;
        if (!best || t < besttime) {
            best = reachnum;
            besttime = t;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// Goal-directed step

// Standing on an entity: a mover takes the bot along its reachability; on
// anything else the area data cannot carry the bot.  0 when the step stops.
static int BotOnEntity(BotMoveState *ms, BotMoveOutcome *out, float now)
{
    int ent = BotEntityBelow(ms);
    if (ent == -1)
        return 1;
    int model = AAS_EntityModelindex(ent);
    if (model >= MAX_BRUSHMODELS)
        return 1;
    int kind = BotModelKind(model);
    int blocked = 0;
    if (kind == MODELKIND_PLAT || kind == MODELKIND_BOBBING) {
        int type = kind == MODELKIND_PLAT ? TRAVEL_KIND_ELEVATOR : TRAVEL_KIND_BOBBING;
        int onmodel = 0;
        if (ms->curreach) {
            AASReachability reach;
            AAS_CopyReachability(ms->curreach, &reach);
            int face = type == TRAVEL_KIND_ELEVATOR ? reach.face : (reach.face & 0xffff);
            onmodel = (reach.traveltype & TRAVEL_KIND_MASK) == type && face == model;
        }
        if (!onmodel) {
            int reachnum = AAS_NextMoverReachability(0, model);
            if (!reachnum) {
                if (botlibglobals.developer)
                    BotImport_Print(BOTPRINT_MESSAGE,
                                    kind == MODELKIND_PLAT ? "client %d: on func_plat without reachability\n"
                                                           : "client %d: on func_bobbing without reachability\n",
                                    ms->client);
                blocked = 1;
            } else {
                AASReachability reach;
                AAS_CopyReachability(reachnum, &reach);
                ms->curreach = reachnum;
                ms->reachdeadline = now + BotReachTimeout(&reach);
            }
        }
        if (!blocked)
            out->flags |= kind == MODELKIND_PLAT ? MOF_ONPLAT : MOF_ONBOBBING;
    } else if (kind == MODELKIND_DOOR || kind == MODELKIND_STATIC) {
        ms->curarea = BotNearestReachArea(ms->origin);
        blocked = !AAS_AreaReachability(ms->curarea);
    } else {
        blocked = 1;
    }
    if (blocked) {
        out->blocked = 1;
        out->blocker = ent;
        out->flags |= MOF_ONENTITY;
        return 0;
    }
    return 1;
}

// Keeps the current reachability while its rules hold; 0 drops it.
static int BotKeepReachability(BotMoveState *ms, const BotGoalRecord *goal, int travelflags, int onbobbing,
                               float now)
{
    AASReachability reach;
    AAS_CopyReachability(ms->curreach, &reach);
    if (!(AAS_TravelTypeFlag(reach.traveltype) & travelflags))
        return 0;
    switch (reach.traveltype & TRAVEL_KIND_MASK) {
    case TRAVEL_KIND_GRAPPLE:
        return now <= ms->reachdeadline && !(ms->stateflags & MSF_GRAPPLERESET);
    case TRAVEL_KIND_ELEVATOR:
    case TRAVEL_KIND_BOBBING:
        if (onbobbing)
            ms->reachdeadline = now + 5;
        return ms->curarea != reach.area && now <= ms->reachdeadline;
    default:
        return ms->prevgoalarea == goal->areanum && now <= ms->reachdeadline && ms->prevarea == ms->curarea;
    }
}

// In the air: the reachability of the jump pad the bot came from, if any.
static void BotFindJumpPadReach(BotMoveState *ms, const BotGoalRecord *goal, int travelflags)
{
    vec3f_t end;
    Vec3_MulAdd(ms->origin, -2 * ms->thinktime, ms->velocity, end);
    int areas[JUMPPAD_TRACE_AREAS];
    int n = AAS_TraceAreas(ms->origin, end, areas, nullptr, JUMPPAD_TRACE_AREAS);
    int seen = 0, found = 0;
    for (int i = n - 1; i >= 0; i--) {
        if (!AAS_IsJumpPadArea(areas[i]))
            continue;
        seen = 1;
        int reachnum = BotChooseReachability(end, areas[i], ms->prevgoalarea, ms->prevarea, &ms->shun, goal,
                                             travelflags, travelflags, ms->spots, ms->spotcount, nullptr);
        if (reachnum) {
            ms->curreach = reachnum;
            ms->prevarea = areas[i];
            found = 1;
            break;
        }
        int last = 0;
        if (AAS_AreaReachability(areas[i])) {
            for (int r = AAS_NextAreaReachability(areas[i], 0); r; r = AAS_NextAreaReachability(areas[i], r)) {
                AASReachability reach;
                AAS_CopyReachability(r, &reach);
                if ((reach.traveltype & TRAVEL_KIND_MASK) == TRAVEL_KIND_JUMP_PAD)
                    last = r;
            }
        }
        if (last) {
            ms->curreach = last;
            ms->prevarea = areas[i];
            found = 1;
        }
    }
    if (seen && !found && botlibglobals.developer)
        BotImport_Print(BOTPRINT_MESSAGE, "client %d didn't find jumppad reachability\n", ms->client);
}

void BotMoveTowardGoal(BotMoveOutcome *outcome, int handle, const BotGoalRecord *goal, int travelflags)
{
    if (!outcome)
        return;
    memset(outcome, 0, sizeof(*outcome));
    BotMoveState *ms = BotMoveStateLookup(handle);
    if (!ms)
        return;
    BotReleaseGrapple(ms);
    if (!goal) {
        outcome->failed = 1;
        return;
    }
    float now = AAS_CurrentTime();

    ms->stateflags &= ~(MSF_SWIMMING | MSF_AGAINSTLADDER);
    if (AAS_StandingOnGround(ms->origin, ms->presencetype, ms->entnum))
        ms->stateflags |= MSF_ONGROUND;
    if ((ms->stateflags & MSF_ONGROUND) && !BotOnEntity(ms, outcome, now))
        return;
    int onbobbing = outcome->flags & MOF_ONBOBBING;
    if (AAS_IsSwimming(ms->origin))
        ms->stateflags |= MSF_SWIMMING;
    if (AAS_NearLadder(ms->origin))
        ms->stateflags |= MSF_AGAINSTLADDER;

    if (ms->stateflags & (MSF_ONGROUND | MSF_SWIMMING | MSF_AGAINSTLADDER)) {
        ms->curarea = BotNearestReachArea(ms->origin);
        if (!ms->curarea) {
            outcome->failed = 1;
            outcome->kind = MOK_NOAREA;
            outcome->blocked = 1;
            outcome->blocker = 0;
            return;
        }
        if (ms->curarea == goal->areanum) {
            *outcome = BotMoveWithinGoalArea(ms, goal);
            return;
        }
        int reachnum = ms->curreach;
        if (reachnum && !BotKeepReachability(ms, goal, travelflags, onbobbing, now))
            reachnum = 0;
        int resultflags = 0;
        if (!reachnum) {
            reachnum = BotChooseReachability(ms->origin, ms->curarea, ms->prevgoalarea, ms->prevarea, &ms->shun,
                                             goal, travelflags, travelflags, ms->spots, ms->spotcount,
                                             &resultflags);
            ms->stateflags &= ~MSF_GRAPPLERESET;
            ms->chosenarea = ms->curarea;
            ms->jumpstarted = 0;
            if (reachnum) {
                AASReachability reach;
                AAS_CopyReachability(reachnum, &reach);
                ms->reachdeadline = now + BotReachTimeout(&reach);
                BotNoteAvoidReach(ms, reachnum, NOTE_REACH_SECONDS);
            }
        }
        ms->curreach = reachnum;
        ms->prevgoalarea = goal->areanum;
        ms->prevarea = ms->curarea;
        if (reachnum) {
            AASReachability reach;
            AAS_CopyReachability(reachnum, &reach);
            outcome->traveltype = reach.traveltype;
            BotMoveOutcome result;
            if (BotRunTravelHandler(ms, &reach, &result))
                *outcome = result;
            else
                BotImport_Print(BOTPRINT_FATAL, "travel type %d not implemented yet\n", reach.traveltype);
            outcome->flags |= resultflags;
            outcome->traveltype = reach.traveltype;
        } else {
            outcome->flags |= resultflags;
            outcome->failed = 1;
        }
    } else {
        BotFindJumpPadReach(ms, goal, travelflags);
        if (ms->curreach) {
            AASReachability reach;
            AAS_CopyReachability(ms->curreach, &reach);
            outcome->traveltype = reach.traveltype;
            BotMoveOutcome result;
            if (BotRunFinishHandler(ms, &reach, &result))
                *outcome = result;
            else
                BotImport_Print(BOTPRINT_FATAL, "(last) travel type %d not implemented yet\n", reach.traveltype);
            outcome->traveltype = reach.traveltype;
        }
    }
    if (outcome->blocked)
        ms->reachdeadline -= 10 * ms->thinktime;
    Vec3_Copy(ms->origin, ms->prevorigin);
}

// ---------------------------------------------------------------------------
// Map load and library life cycle

void BotClassifyBrushModels(void)
{
    memset(modelkinds, 0, sizeof(modelkinds));
    char classname[128], model[128];
    for (int ent = AAS_NextMapEntity(0); ent; ent = AAS_NextMapEntity(ent)) {
        if (!AAS_MapEntityValue(ent, "classname", classname, sizeof(classname)))
            continue;
        if (!AAS_MapEntityValue(ent, "model", model, sizeof(model)))
            continue;
        // Inline models are written as an asterisk and the model number.
        int number = model[0] ? atoi(model + 1) : 0;
        if (number < 0 || number >= MAX_BRUSHMODELS) {
            BotImport_Print(BOTPRINT_MESSAGE, "entity %s model number out of range\n", classname);
            continue;
        }
        if (!Str_CompareNoCase(classname, "func_bobbing"))
            modelkinds[number] = MODELKIND_BOBBING;
        else if (!Str_CompareNoCase(classname, "func_plat"))
            modelkinds[number] = MODELKIND_PLAT;
        else if (!Str_CompareNoCase(classname, "func_door"))
            modelkinds[number] = MODELKIND_DOOR;
        else if (!Str_CompareNoCase(classname, "func_static"))
            modelkinds[number] = MODELKIND_STATIC;
    }
}

int BotMoveSetup(void)
{
    LibVarRegisterValue("sv_step", "18");
    LibVarRegisterValue("sv_maxbarrier", "32");
    LibVarRegisterValue("sv_gravity", "800");
    LibVarRegisterValue("weapindex_rocketlauncher", "5");
    LibVarRegisterValue("weapindex_vrek10k", "9");
    LibVarRegisterValue("weapindex_grapple", "10");
    LibVarRegisterValue("entitytypemissile", "3");
    LibVarRegisterValue("offhandgrapple", "0");
    LibVarRegisterString("cmd_grappleon", "grappleon");
    LibVarRegisterString("cmd_grappleoff", "grappleoff");
    return 0;
}

void BotMoveShutdown(void)
{
    for (int i = 1; i <= MAX_MOVE_STATES; i++) {
        BotMemFree(movestates[i]);
        movestates[i] = nullptr;
    }
}
