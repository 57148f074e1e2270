// Goal AI, states: per bot its item preferences (fuzzy weights), a stack
// of at most seven goals and a table of goals it avoids for a while.  The
// item choices value every reachable level item per second of travel and
// push the best one, avoiding it until it can have respawned.
#include "botlib/bl_ai.h"
#include "botlib/bl_aas.h"

#include <string.h>


enum {
    MAX_GOAL_STATES = 64,       // handles 1..64
    MAX_GOALSTACK = 7,
    MAX_AVOIDGOALS = 256,
    AVOID_DROPPED_SECONDS = 10,
};

struct BotGoalState {
    WeightConfig *itemweights;
    int *weightindex;
    int client;
    int lastgoodarea;
    BotGoalRecord stack[MAX_GOALSTACK];
    int stackdepth;
    int avoidnumbers[MAX_AVOIDGOALS];
    float avoiduntil[MAX_AVOIDGOALS];   // library seconds; active while now <= time
};

static BotGoalState *goalstates[MAX_GOAL_STATES + 1];

static BotGoalState *BotGoalStateLookup(int handle)
{
    if (handle <= 0 || handle > MAX_GOAL_STATES) {
        BotImport_Print(BOTPRINT_FATAL, "goal state handle %d out of range\n", handle);
        return nullptr;
    }
    if (!goalstates[handle]) {
        BotImport_Print(BOTPRINT_FATAL, "invalid goal state %d\n", handle);
        return nullptr;
    }
    return goalstates[handle];
}

// The time to avoid an item for until it can be back: its respawn time, 30
// when the configuration gives none, never below 10.
static float ItemRespawnAvoidTime(const BotItemInfo *ii)
{
    float t = ii->respawntime;
    if (!t)
        t = 30;
    if (t < 10)
        t = 10;
    return t;
}

static void BotAvoidGoalAdd(BotGoalState *gs, int number, float seconds)
{
    float now = AAS_CurrentTime();
    for (int i = 0; i < MAX_AVOIDGOALS; i++) {
        if (gs->avoidnumbers[i] == number) {
            gs->avoiduntil[i] = now + seconds;
            return;
        }
    }
    for (int i = 0; i < MAX_AVOIDGOALS; i++) {
        if (now > gs->avoiduntil[i]) {
            gs->avoidnumbers[i] = number;
            gs->avoiduntil[i] = now + seconds;
            return;
        }
    }
}

static float AvoidTimeLeft(const BotGoalState *gs, int number)
{
    float now = AAS_CurrentTime();
    for (int i = 0; i < MAX_AVOIDGOALS; i++) {
        if (gs->avoidnumbers[i] == number && now <= gs->avoiduntil[i])
            return gs->avoiduntil[i] - now;
    }
    return 0;
}

void BotClearAvoidGoals(int handle)
{
    BotGoalState *gs = BotGoalStateLookup(handle);
    if (!gs)
        return;
    memset(gs->avoidnumbers, 0, sizeof(gs->avoidnumbers));
    memset(gs->avoiduntil, 0, sizeof(gs->avoiduntil));
}

void BotGoalStateReset(int handle)
{
    BotGoalState *gs = BotGoalStateLookup(handle);
    if (!gs)
        return;
    memset(gs->stack, 0, sizeof(gs->stack));
    gs->stackdepth = 0;
    BotClearAvoidGoals(handle);
}

void BotCancelAvoidGoal(int handle, int number)
{
    BotGoalState *gs = BotGoalStateLookup(handle);
    if (!gs)
        return;
    float now = AAS_CurrentTime();
    for (int i = 0; i < MAX_AVOIDGOALS; i++) {
        if (gs->avoidnumbers[i] == number && now <= gs->avoiduntil[i]) {
            gs->avoiduntil[i] = 0;
            return;
        }
    }
}

float BotAvoidGoalTimeLeft(int handle, int number)
{
    BotGoalState *gs = BotGoalStateLookup(handle);
    return gs ? AvoidTimeLeft(gs, number) : 0;
}

void BotMarkGoalAvoided(int handle, int number, float seconds)
{
    BotGoalState *gs = BotGoalStateLookup(handle);
    if (!gs)
        return;
    if (seconds < 0) {
        LevelItem *li = itemconfig ? BotLevelItemByNumber(number) : nullptr;
        if (!li)
            return;
        seconds = ItemRespawnAvoidTime(&itemconfig->iteminfo[li->iteminfo]);
    }
    BotAvoidGoalAdd(gs, number, seconds);
}

void BotLogGoalStack(int handle)
{
    BotGoalState *gs = BotGoalStateLookup(handle);
    if (!gs)
        return;
    for (int i = 1; i <= gs->stackdepth; i++) {
        char name[32];
        name[0] = 0;
        BotLevelItemName(gs->stack[i - 1].number, name, sizeof(name));
        BotLogPrint("%d: %s", i, name);
    }
}

void BotLogAvoidGoals(int handle)
{
    BotGoalState *gs = BotGoalStateLookup(handle);
    if (!gs)
        return;
    float now = AAS_CurrentTime();
    for (int i = 0; i < MAX_AVOIDGOALS; i++) {
        if (now <= gs->avoiduntil[i]) {
            char name[32];
            name[0] = 0;
            BotLevelItemName(gs->avoidnumbers[i], name, sizeof(name));
            BotLogPrint("avoid goal %s, number %d for %f seconds", name, gs->avoidnumbers[i],
                        gs->avoiduntil[i] - now);
        }
    }
}

void BotGoalStackPush(int handle, const BotGoalRecord *goal)
{
    BotGoalState *gs = BotGoalStateLookup(handle);
    if (!gs || !goal)
        return;
    if (gs->stackdepth >= MAX_GOALSTACK) {
        BotImport_Print(BOTPRINT_ERROR, "goal heap overflow\n");
        BotLogGoalStack(handle);
        return;
    }
    gs->stack[gs->stackdepth++] = *goal;
}

void BotGoalStackPop(int handle)
{
    BotGoalState *gs = BotGoalStateLookup(handle);
    if (gs && gs->stackdepth > 0)
        gs->stackdepth--;
}

void BotGoalStackClear(int handle)
{
    BotGoalState *gs = BotGoalStateLookup(handle);
    if (gs)
        gs->stackdepth = 0;
}

int BotGoalStackTop(int handle, BotGoalRecord *goal)
{
    BotGoalState *gs = BotGoalStateLookup(handle);
    if (!gs || gs->stackdepth < 1 || !goal)
        return 0;
    *goal = gs->stack[gs->stackdepth - 1];
    return 1;
}

int BotGoalStackSecond(int handle, BotGoalRecord *goal)
{
    BotGoalState *gs = BotGoalStateLookup(handle);
    if (!gs || gs->stackdepth < 2 || !goal)
        return 0;
    *goal = gs->stack[gs->stackdepth - 2];
    return 1;
}

// The area the bot counts as in; falls back to the last good one when the
// bot stands where no reachability leaves from.
static int GoalStartArea(BotGoalState *gs, const float *origin)
{
    int area = BotLocateReachArea(origin, gs->client);
    if (!area || !AAS_AreaReachability(area))
        area = gs->lastgoodarea;
    gs->lastgoodarea = area;
    return area;
}

// The shared choice of both item goals.  ltg is the long-term goal a nearby
// goal must not lead away from (null for the long-term choice itself).
static int PickItemGoal(int handle, const float *origin, const int *inventory, int travelFlags, int nearby,
                        const BotGoalRecord *ltg, float maxTime)
{
    float rf = LibVarReadValue("roamfactor") / 100;
    BotGoalState *gs = BotGoalStateLookup(handle);
    if (!gs || !gs->itemweights || !origin || !inventory)
        return 0;
    int area = GoalStartArea(gs, origin);
    if (!area || !itemconfig || !levelitems || !gs->weightindex)
        return 0;

    int ltgtime = 99999;
    if (nearby && ltg)
        ltgtime = AAS_GoalAreaTravelTime(area, origin, ltg->areanum, travelFlags);

    LevelItem *best = nullptr;
    float bestvalue = 0;
    for (LevelItem *li = levelitems; li; li = li->next) {
        if (!BotLevelItemAllowed(li) || (li->flags & LIF_NOTBOT) || !li->goalarea)
            continue;
        if (!li->entnum && !(li->flags & LIF_ROAM))
            continue;
        int w = gs->weightindex[li->iteminfo];
        if (w < 0)
            continue;
        float value = WeightEvaluateRandom(inventory, gs->itemweights, w);
        if (li->flags & LIF_ROAM)
            value *= li->weight * rf;
        if (value <= 0)
            continue;
        int t = AAS_GoalAreaTravelTime(area, origin, li->goalarea, travelFlags);
        if (t <= 0)
            continue;
        if (nearby && t >= maxTime)
            continue;
        // Still avoided for longer than 90 % of the way there.
        if (AvoidTimeLeft(gs, li->number) - t * 0.009f > 0)
            continue;
        value = value / (t * 0.01f);
        if (value > bestvalue) {
            if (nearby) {
                // Not when it leads farther from the long-term goal than
                // the bot already is.
                int back = 0;
                if (ltg && !li->timeout)
                    back = AAS_GoalAreaTravelTime(li->goalarea, li->goalorigin, ltg->areanum, travelFlags);
                if (ltgtime < back)
                    continue;
            }
            bestvalue = value;
            best = li;
        }
    }
    if (!best)
        return 0;

    const BotItemInfo *ii = &itemconfig->iteminfo[best->iteminfo];
    BotGoalRecord goal;
    memset(&goal, 0, sizeof(goal));
    Vec3_Copy(best->goalorigin, goal.origin);
    goal.areanum = best->goalarea;
    goal.entnum = best->entnum;
    Vec3_Copy(ii->mins, goal.mins);
    Vec3_Copy(ii->maxs, goal.maxs);
    goal.number = best->number;
    goal.flags = GFL_ITEM | (best->timeout ? GFL_DROPPED : 0) | ((best->flags & LIF_ROAM) ? GFL_ROAM : 0);
    goal.iteminfo = best->iteminfo;
    BotAvoidGoalAdd(gs, best->number, best->timeout ? AVOID_DROPPED_SECONDS : ItemRespawnAvoidTime(ii));
    BotGoalStackPush(handle, &goal);
    return 1;
}

int BotPickLongTermItemGoal(int handle, const float *origin, const int *inventory, int travelFlags)
{
    return PickItemGoal(handle, origin, inventory, travelFlags, 0, nullptr, 0);
}

int BotPickNearbyItemGoal(int handle, const float *origin, const int *inventory, int travelFlags,
                          const BotGoalRecord *longTermGoal, float maxTime)
{
    return PickItemGoal(handle, origin, inventory, travelFlags, 1, longTermGoal, maxTime);
}

int BotIsTouchingGoal(const float *origin, const BotGoalRecord *goal)
{
    if (!origin || !goal)
        return 0;
    float mins[3], maxs[3];
    AAS_PresenceTypeBoundingBox(PRESENCEKIND_NORMAL, mins, maxs);
    for (int i = 0; i < 3; i++) {
        if (origin[i] < goal->origin[i] + goal->mins[i] - maxs[i])
            return 0;
        if (origin[i] > goal->origin[i] + goal->maxs[i] - mins[i])
            return 0;
    }
    return 1;
}

int BotItemGoalVisibleButMissing(int viewer, const float *eye, const float *, const BotGoalRecord *goal)
{
    if (!goal || !eye || !(goal->flags & GFL_ITEM))
        return 0;
    vec3f_t middle;
    for (int i = 0; i < 3; i++)
        middle[i] = goal->origin[i] + (goal->mins[i] + goal->maxs[i]) * 0.5f;
    vec3f_t zero = {0, 0, 0};
    BotWorldTrace trace;
    AAS_WorldTrace(&trace, eye, zero, zero, middle, viewer, AAS_ENGINE_CONTENTS_SOLID);
    if (trace.fraction >= 1 && goal->entnum > 0) {
        AASEntityInfo info;
        memset(&info, 0, sizeof(info));   // left alone before the world is initialized
        AAS_EntityInfo(goal->entnum, &info);
        if (info.lastupdate < AAS_CurrentTime() - 0.5f)
            return 1;
    }
    return 0;
}

static void FreeGoalWeights(BotGoalState *gs)
{
    if (gs->itemweights)
        WeightConfigRelease(gs->itemweights);
    gs->itemweights = nullptr;
    BotMemFree(gs->weightindex);
    gs->weightindex = nullptr;
}

int BotGoalStateLoadWeights(int handle, const char *file)
{
    BotGoalState *gs = BotGoalStateLookup(handle);
    if (!gs)
        return 9;
    // Weights loaded before are released first: with uncached loading a
    // second load would otherwise lose the first configuration.
    FreeGoalWeights(gs);
    gs->itemweights = WeightConfigLoad(file);
    if (!gs->itemweights) {
        BotImport_Print(BOTPRINT_FATAL, "couldn't load weights\n");
        return 9;
    }
    if (!itemconfig)
        return 9;
    gs->weightindex = BotItemWeightIndex(gs->itemweights, itemconfig);
    return 0;
}

void BotGoalStateFreeWeights(int handle)
{
    if (BotGoalStateLookup(handle))
        FreeGoalWeights(goalstates[handle]);
}

void BotCrossGoalWeights(int parent1, int parent2, int child)
{
    BotGoalState *p1 = BotGoalStateLookup(parent1);
    BotGoalState *p2 = BotGoalStateLookup(parent2);
    BotGoalState *c = BotGoalStateLookup(child);
    if (!p1 || !p2 || !c || !p1->itemweights || !p2->itemweights || !c->itemweights)
        return;
    WeightConfigCross(p1->itemweights, p2->itemweights, c->itemweights);
}

void BotWriteGoalWeights(int handle)
{
    BotGoalStateLookup(handle);
}

void BotMutateGoalWeights(int handle)
{
    BotGoalState *gs = BotGoalStateLookup(handle);
    if (gs && gs->itemweights)
        WeightConfigEvolve(gs->itemweights);
}

int BotGoalStateAlloc(int client)
{
    for (int i = 1; i <= MAX_GOAL_STATES; i++) {
        if (!goalstates[i]) {
            goalstates[i] = (BotGoalState *)BotMemAllocCleared((int)sizeof(BotGoalState));
            if (!goalstates[i])
                return 0;
            goalstates[i]->client = client;
            return i;
        }
    }
    return 0;
}

void BotGoalStateFree(int handle)
{
    if (handle <= 0 || handle > MAX_GOAL_STATES) {
        BotImport_Print(BOTPRINT_FATAL, "goal state handle %d out of range\n", handle);
        return;
    }
    if (!goalstates[handle]) {
        BotImport_Print(BOTPRINT_FATAL, "invalid goal state handle %d\n", handle);
        return;
    }
    FreeGoalWeights(goalstates[handle]);
    BotMemFree(goalstates[handle]);
    goalstates[handle] = nullptr;
}

void BotGoalStateFreeAll(void)
{
    for (int i = 1; i <= MAX_GOAL_STATES; i++) {
        if (goalstates[i])
            BotGoalStateFree(i);
    }
}
