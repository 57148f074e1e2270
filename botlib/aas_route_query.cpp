// Route queries: travel time and first reachability from an area to a goal
// area, answered from area caches inside a cluster and from a portal cache
// of the goal combined with area caches of the start cluster's portals
// across clusters.  Caches are built here on demand by a first-in-first-out
// relaxation over the reversed reachabilities (not ordered by time, so an
// area may be relaxed more than once in one pass).
#include "botlib/bl_route.h"
#include "botlib/bl_reach.h"

#include <stdlib.h>
#include <string.h>

static unsigned short *hideAreaTimes;   // AAS_NearestHideArea's per-area best times
static int hideAreaCount;

static void AAS_RefreshAreaCache(AASRoutingCache *cache);
static void AAS_RefreshPortalCache(AASRoutingCache *cache);

static int AAS_ValidArea(int areanum)
{
    return areanum > 0 && areanum < aasworld.numareas;
}

// ---------------------------------------------------------------------------
// Update lists (first in, first out)

struct AASUpdateList {
    AASRoutingUpdate *first;
    AASRoutingUpdate *last;
};

static void AAS_AppendUpdate(AASUpdateList *list, AASRoutingUpdate *update)
{
    if (update->inlist)
        return;
    update->inlist = 1;
    update->nextupdate = nullptr;
    update->prevupdate = list->last;
    if (list->last)
        list->last->nextupdate = update;
    else
        list->first = update;
    list->last = update;
}

static AASRoutingUpdate *AAS_TakeUpdate(AASUpdateList *list)
{
    AASRoutingUpdate *update = list->first;
    if (!update)
        return nullptr;
    list->first = update->nextupdate;
    if (list->first)
        list->first->prevupdate = nullptr;
    else
        list->last = nullptr;
    update->inlist = 0;
    return update;
}

// ---------------------------------------------------------------------------
// Cache refreshes

static void AAS_RefreshAreaCache(AASRoutingCache *cache)
{
    aasworld.numareacacheupdates++;
    const AASCluster *cluster = &aasworld.clusters[cache->cluster];
    int goalindex = AAS_ClusterIndexOf(cache->cluster, cache->area);
    if (goalindex < 0 || goalindex >= cluster->reachareacount)
        return;
    cache->traveltimes[goalindex] = (unsigned short)(int)cache->starttime;

    AASRoutingUpdate *goal = &aasworld.areaupdate[goalindex];
    goal->area = cache->area;
    goal->tmptime = (unsigned short)(int)cache->starttime;
    goal->intimes = nullptr;    // the goal's own row: every entry reads 0
    goal->inlist = 0;
    AASUpdateList list = {nullptr, nullptr};
    AAS_AppendUpdate(&list, goal);

    while (AASRoutingUpdate *current = AAS_TakeUpdate(&list)) {
        const AASReversedReachability *rev = &aasworld.reversedreachability[current->area];
        int i = 0;
        for (const AASReversedLink *link = rev->firstlink; link; link = link->nextlink, i++) {
            const AASReachability *reach = &aasworld.reachability[link->reach];
            if (!(AAS_TravelTypeFlag(reach->traveltype) & cache->travelflags))
                continue;
            if (aasworld.areasettings[reach->area].areaflags & AREAFLAG_DISABLED)
                continue;
            int needed = aasworld.areatravelflags[reach->area];
            if ((needed & cache->travelflags) != needed)
                continue;
            int from = link->fromarea;
            int fromcluster = aasworld.areasettings[from].cluster;
            if (fromcluster > 0 && fromcluster != cache->cluster)
                continue;
            int c = AAS_ClusterIndexOf(cache->cluster, from);
            if (c < 0 || c >= cluster->reachareacount)
                continue;
            unsigned short t = (unsigned short)(current->tmptime + (current->intimes ? current->intimes[i] : 0) +
                                                reach->traveltime);
            if (cache->traveltimes[c] && cache->traveltimes[c] <= t)
                continue;
            cache->traveltimes[c] = t;
            int k = link->reach - aasworld.areasettings[from].firstreach;
            cache->reachbytes[c] = (unsigned char)k;
            AASRoutingUpdate *next = &aasworld.areaupdate[c];
            next->area = from;
            next->tmptime = t;
            next->intimes = aasworld.areatraveltimes[from][k];
            AAS_AppendUpdate(&list, next);
        }
    }
}

static void AAS_RefreshPortalCache(AASRoutingCache *cache)
{
    aasworld.numportalcacheupdates++;
    AASRoutingUpdate *start = &aasworld.portalupdate[aasworld.numportals];
    start->cluster = cache->cluster;
    start->area = cache->area;
    start->tmptime = (unsigned short)(int)cache->starttime;
    start->inlist = 0;
    int goalcluster = aasworld.areasettings[cache->area].cluster;
    if (goalcluster < 0 && -goalcluster < aasworld.numportals)
        cache->traveltimes[-goalcluster] = start->tmptime;
    AASUpdateList list = {nullptr, nullptr};
    AAS_AppendUpdate(&list, start);

    while (AASRoutingUpdate *current = AAS_TakeUpdate(&list)) {
        if (current->cluster <= 0 || current->cluster >= aasworld.numclusters)
            continue;
        AASRoutingCache *areacache = AAS_AreaCacheFor(current->cluster, current->area, cache->travelflags);
        if (!areacache)
            continue;
        const AASCluster *cluster = &aasworld.clusters[current->cluster];
        for (int i = 0; i < cluster->portalcount; i++) {
            int index = cluster->firstportalindex + i;
            if (index < 0 || index >= aasworld.portalindexsize)
                break;
            int portalnum = aasworld.portalindex[index];
            if (portalnum <= 0 || portalnum >= aasworld.numportals)
                continue;
            const AASPortal *portal = &aasworld.portals[portalnum];
            if (portal->area == current->area)
                continue;
            int c = AAS_ClusterIndexOf(current->cluster, portal->area);
            if (c < 0 || c >= cluster->reachareacount)
                continue;
            unsigned short t = areacache->traveltimes[c];
            if (!t)
                continue;
            t = (unsigned short)(t + current->tmptime);
            if (cache->traveltimes[portalnum] && cache->traveltimes[portalnum] <= t)
                continue;
            cache->traveltimes[portalnum] = t;
            // Which of the portal area's reachabilities starts that route
            // (the area cache's byte): a route asked from inside a portal
            // area starts with it instead of the area's first reachability,
            // which may lead away from the goal.
            cache->reachbytes[portalnum] = areacache->reachbytes[c];
            AASRoutingUpdate *next = &aasworld.portalupdate[portalnum];
            next->cluster = portal->frontcluster == current->cluster ? portal->backcluster : portal->frontcluster;
            next->area = portal->area;
            next->tmptime = (unsigned short)(t + aasworld.portalmaxtraveltimes[portalnum]);
            AAS_AppendUpdate(&list, next);
        }
    }
}

// Looks a cache up in its slot or makes and fills a new one, and marks it
// the newest in use.
static AASRoutingCache *AAS_CacheInSlot(AASRoutingCache **slot, int kind, int cluster, int goalareanum,
                                        int travelflags, int n)
{
    AASRoutingCache *cache;
    for (cache = *slot; cache; cache = cache->slotnext)
        if (cache->travelflags == travelflags)
            break;
    if (cache) {
        AAS_UnlinkCacheUsage(cache);
    } else {
        cache = AAS_NewRoutingCache(n);
        if (!cache)
            return nullptr;
        cache->kind = (unsigned char)kind;
        cache->cluster = cluster;
        cache->area = goalareanum;
        Vec3_Copy(aasworld.areas[goalareanum].center, cache->origin);
        cache->starttime = 1;
        cache->travelflags = travelflags;
        cache->slotnext = *slot;
        if (*slot)
            (*slot)->slotprev = cache;
        *slot = cache;
        if (kind == AREA_CACHE)
            AAS_RefreshAreaCache(cache);
        else
            AAS_RefreshPortalCache(cache);
    }
    cache->time = AAS_CurrentTime();
    cache->kind = (unsigned char)kind;
    AAS_LinkCacheUsage(cache);
    return cache;
}

AASRoutingCache *AAS_AreaCacheFor(int cluster, int goalareanum, int travelflags)
{
    if (!aasworld.clusterareacache || cluster <= 0 || cluster >= aasworld.numclusters || !AAS_ValidArea(goalareanum))
        return nullptr;
    int index = AAS_ClusterIndexOf(cluster, goalareanum);
    if (index < 0 || index >= aasworld.clusters[cluster].areacount)
        return nullptr;
    return AAS_CacheInSlot(&aasworld.clusterareacache[cluster][index], AREA_CACHE, cluster, goalareanum, travelflags,
                           aasworld.clusters[cluster].reachareacount);
}

AASRoutingCache *AAS_PortalCacheFor(int cluster, int goalareanum, int travelflags)
{
    if (!aasworld.portalcache || !AAS_ValidArea(goalareanum))
        return nullptr;
    return AAS_CacheInSlot(&aasworld.portalcache[goalareanum], PORTAL_CACHE, cluster, goalareanum, travelflags,
                           aasworld.numportals);
}

// ---------------------------------------------------------------------------
// Queries

// The reachability an area cache names for an entry, 0 when the byte does
// not name one of the area's reachabilities (a damaged route cache file).
static int AAS_CacheReach(const AASRoutingCache *cache, int index, int areanum)
{
    const AASAreaSettings *settings = &aasworld.areasettings[areanum];
    int k = cache->reachbytes[index];
    if (k >= settings->reachcount || settings->firstreach + k >= aasworld.reachabilitysize)
        return 0;
    return settings->firstreach + k;
}

int AAS_AreaTravelTimeToGoalArea(int areanum, const float *origin, int goalareanum, int travelflags,
                                 int *traveltime, int *reachnum)
{
    *traveltime = 0;
    *reachnum = 0;
    if (!aasworld.initialized)
        return 0;
    if (areanum == goalareanum) {
        *traveltime = 1;
        return 1;
    }
    if (!AAS_ValidArea(areanum)) {
        if (botlibglobals.developer)
            BotImport_Print(BOTPRINT_ERROR, "AAS_AreaTravelTimeToGoalArea: areanum %d out of range\n", areanum);
        return 0;
    }
    if (!AAS_ValidArea(goalareanum)) {
        if (botlibglobals.developer)
            BotImport_Print(BOTPRINT_ERROR, "AAS_AreaTravelTimeToGoalArea: goalareanum %d out of range\n",
                            goalareanum);
        return 0;
    }
    if (!aasworld.clusterareacache)
        return 0;
    AAS_ApplyCacheMemoryRule();

    const AASAreaSettings *start = &aasworld.areasettings[areanum];
    const AASAreaSettings *goal = &aasworld.areasettings[goalareanum];
    if ((start->contents | goal->contents) & AREACONTENT_RESTRICTED)
        travelflags |= TRAVELBIT_RESTRICTED;

    int clusternum = start->cluster;
    int goalclusternum = goal->cluster;
    if (clusternum < 0 && goalclusternum > 0 && -clusternum < aasworld.numportals) {
        const AASPortal *portal = &aasworld.portals[-clusternum];
        if (portal->frontcluster == goalclusternum || portal->backcluster == goalclusternum)
            clusternum = goalclusternum;
    } else if (clusternum > 0 && goalclusternum < 0 && -goalclusternum < aasworld.numportals) {
        const AASPortal *portal = &aasworld.portals[-goalclusternum];
        if (portal->frontcluster == clusternum || portal->backcluster == clusternum)
            goalclusternum = clusternum;
    }

    if (clusternum > 0 && goalclusternum > 0 && clusternum == goalclusternum) {
        AASRoutingCache *areacache = AAS_AreaCacheFor(clusternum, goalareanum, travelflags);
        if (!areacache)
            return 0;
        int index = AAS_ClusterIndexOf(clusternum, areanum);
        if (index >= aasworld.clusters[clusternum].reachareacount)
            return 0;
        if (areacache->traveltimes[index]) {
            int reach = AAS_CacheReach(areacache, index, areanum);
            if (reach) {
                *reachnum = reach;
                int t = areacache->traveltimes[index];
                if (origin)
                    t += AAS_InAreaTravelTime(areanum, origin, aasworld.reachability[reach].start);
                *traveltime = (unsigned short)t;
                return 1;
            }
        }
    }

    // Across clusters, with the clusters as stored.
    clusternum = start->cluster;
    goalclusternum = goal->cluster;
    if (goalclusternum < 0) {
        if (-goalclusternum >= aasworld.numportals)
            return 0;
        goalclusternum = aasworld.portals[-goalclusternum].frontcluster;
    }
    AASRoutingCache *portalcache = AAS_PortalCacheFor(goalclusternum, goalareanum, travelflags);
    if (!portalcache)
        return 0;
    if (clusternum < 0) {
        int p = -clusternum;
        if (p >= aasworld.numportals)
            return 0;
        *traveltime = portalcache->traveltimes[p];
        *reachnum = start->firstreach + portalcache->reachbytes[p];
        return 1;
    }
    if (clusternum >= aasworld.numclusters)
        return 0;
    const AASCluster *cluster = &aasworld.clusters[clusternum];
    int besttime = 0, bestreach = 0;
    for (int i = 0; i < cluster->portalcount; i++) {
        int pindex = cluster->firstportalindex + i;
        if (pindex < 0 || pindex >= aasworld.portalindexsize)
            break;
        int portalnum = aasworld.portalindex[pindex];
        if (portalnum <= 0 || portalnum >= aasworld.numportals || !portalcache->traveltimes[portalnum])
            continue;
        AASRoutingCache *areacache = AAS_AreaCacheFor(clusternum, aasworld.portals[portalnum].area, travelflags);
        if (!areacache)
            continue;
        int index = AAS_ClusterIndexOf(clusternum, areanum);
        if (index >= cluster->reachareacount || !areacache->traveltimes[index])
            continue;
        int reach = AAS_CacheReach(areacache, index, areanum);
        if (!reach)
            continue;
        unsigned short t = (unsigned short)(aasworld.portalmaxtraveltimes[portalnum] + areacache->traveltimes[index] +
                                            portalcache->traveltimes[portalnum]);
        if (origin)
            t = (unsigned short)(t + AAS_InAreaTravelTime(areanum, origin, aasworld.reachability[reach].start));
        if (!bestreach || t < besttime) {
            besttime = t;
            bestreach = reach;
        }
    }
    if (!bestreach)
        return 0;
    *traveltime = besttime;
    *reachnum = bestreach;
    return 1;
}

int AAS_GoalAreaTravelTime(int areanum, const float *origin, int goalareanum, int travelflags)
{
    int traveltime, reachnum;
    if (!AAS_AreaTravelTimeToGoalArea(areanum, origin, goalareanum, travelflags, &traveltime, &reachnum))
        return 0;
    return traveltime;
}

int AAS_GoalAreaReachability(int areanum, const float *origin, int goalareanum, int travelflags)
{
    int traveltime, reachnum;
    if (!AAS_AreaTravelTimeToGoalArea(areanum, origin, goalareanum, travelflags, &traveltime, &reachnum))
        return 0;
    return reachnum;
}

int AAS_FollowRoute(AASRoutePrediction *route, int areanum, const float *origin, int goalareanum, int travelflags,
                    int maxareas, int maxtime, int stopevent, int stopcontents, int stoptfl, int stopareanum)
{
    route->stoparea = goalareanum;
    route->reason = 0;
    route->stopcontents = 0;
    route->stoptravelflags = 0;
    Vec3_Copy(origin, route->stoppoint);
    route->time = 0;

    int current = areanum;
    vec3f_t point;
    Vec3_Copy(origin, point);
    for (int steps = 0; current != goalareanum; steps++) {
        if ((maxareas && steps >= maxareas) || steps >= aasworld.numareas)
            return 0;
        int reachnum = AAS_GoalAreaReachability(current, point, goalareanum, travelflags);
        if (!reachnum || reachnum >= aasworld.reachabilitysize) {
            route->reason = ROUTESTOP_NO_ROUTE;
            return 0;
        }
        const AASReachability *reach = &aasworld.reachability[reachnum];
        int kindflag = AAS_TravelTypeFlag(reach->traveltype);
        int steptime = AAS_InAreaTravelTime(current, point, reach->start) + reach->traveltime;
        if (stopevent & ROUTESTOP_TRAVEL_FLAGS) {
            if (kindflag & stoptfl) {
                route->reason = ROUTESTOP_TRAVEL_FLAGS;
                route->stoparea = current;
                route->stopcontents = aasworld.areasettings[current].contents;
                route->stoptravelflags = kindflag;
                Vec3_Copy(reach->start, route->stoppoint);
                return 1;
            }
            if (AAS_AreaTravelFlags(reach->area) & stoptfl) {
                route->reason = ROUTESTOP_TRAVEL_FLAGS;
                route->stoparea = reach->area;
                route->stopcontents = aasworld.areasettings[reach->area].contents;
                route->stoptravelflags = AAS_AreaTravelFlags(reach->area);
                Vec3_Copy(reach->end, route->stoppoint);
                route->time += steptime;
                return 1;
            }
        }
        // The areas the move passes, then its target.
        const AASReachabilityAreas *pass = aasworld.reachabilityareas ? &aasworld.reachabilityareas[reachnum] : nullptr;
        int passcount = pass ? pass->passcount : 0;
        for (int j = 0; j <= passcount; j++) {
            int a = j < passcount ? aasworld.reachabilityareaindex[pass->firstpass + j] : reach->area;
            if ((stopevent & ROUTESTOP_CONTENTS) && (aasworld.areasettings[a].contents & stopcontents)) {
                route->reason = ROUTESTOP_CONTENTS;
                route->stoparea = a;
                route->stopcontents = aasworld.areasettings[a].contents;
                Vec3_Copy(reach->end, route->stoppoint);
                route->time += steptime;
                return 1;
            }
            if ((stopevent & ROUTESTOP_AREA) && a == stopareanum) {
                route->reason = ROUTESTOP_AREA;
                route->stoparea = a;
                route->stopcontents = aasworld.areasettings[a].contents;
                Vec3_Copy(reach->start, route->stoppoint);
                return 1;
            }
        }
        route->time += steptime;
        route->stoparea = reach->area;
        route->stopcontents = aasworld.areasettings[reach->area].contents;
        route->stoptravelflags = kindflag;
        Vec3_Copy(reach->end, route->stoppoint);
        current = reach->area;
        Vec3_Copy(reach->end, point);
        if (maxtime && route->time > maxtime)
            return current == goalareanum;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Reachability walks

void AAS_CopyReachability(int num, AASReachability *reach)
{
    if (!aasworld.initialized || num < 0 || num >= aasworld.reachabilitysize) {
        memset(reach, 0, sizeof(*reach));
        return;
    }
    memcpy(reach, &aasworld.reachability[num], sizeof(*reach));
}

int AAS_NextAreaReachability(int areanum, int reachnum)
{
    if (!aasworld.initialized)
        return 0;
    if (!AAS_ValidArea(areanum)) {
        BotImport_Print(BOTPRINT_ERROR, "AAS_NextAreaReachability: areanum %d out of range\n", areanum);
        return 0;
    }
    const AASAreaSettings *settings = &aasworld.areasettings[areanum];
    if (!reachnum)
        return settings->firstreach;
    if (reachnum < settings->firstreach) {
        BotImport_Print(BOTPRINT_FATAL, "AAS_NextAreaReachability: reachnum < settings->firstreachableara");
        return 0;
    }
    reachnum++;
    if (reachnum >= settings->firstreach + settings->reachcount)
        return 0;
    return reachnum;
}

int AAS_NextMoverReachability(int reachnum, int modelnum)
{
    if (reachnum <= 0)
        reachnum = 0;
    for (int r = reachnum + 1; r < aasworld.reachabilitysize; r++) {
        const AASReachability *reach = &aasworld.reachability[r];
        int kind = reach->traveltype & TRAVEL_KIND_MASK;
        if (kind == TRAVEL_KIND_ELEVATOR && reach->face == modelnum)
            return r;
        if (kind == TRAVEL_KIND_BOBBING && (reach->face & 0xFFFF) == modelnum)
            return r;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Routines without callers in the library

void AAS_CreateAllRoutingCache(void)
{
    aasworld.initialized = 1;
    BotImport_Print(BOTPRINT_MESSAGE, "AAS_CreateAllRoutingCache\n");
    for (int i = 1; i < aasworld.numareas; i++) {
        if (!aasworld.areasettings[i].reachcount)
            continue;
        for (int j = 1; j < aasworld.numareas; j++) {
            if (i == j || !aasworld.areasettings[j].reachcount)
                continue;
            AAS_GoalAreaTravelTime(i, aasworld.areas[i].center, j, 0x11c0fbe);
        }
    }
    aasworld.initialized = 0;
}

int AAS_PickRandomGoalArea(int areanum, int travelflags, int *goalareanum, float *goalorigin)
{
    if (!AAS_ValidArea(areanum) || !aasworld.areasettings[areanum].reachcount)
        return 0;
    int n = (int)((float)(rand() & 0x7FFF) / 32767.0f * (float)aasworld.numareas);
    for (int tries = 0; tries < aasworld.numareas; tries++) {
        n++;
        if (n <= 0 || n >= aasworld.numareas)
            n = 1;
        if (!aasworld.areasettings[n].reachcount)
            continue;
        if (!AAS_GoalAreaTravelTime(areanum, aasworld.areas[areanum].center, n, travelflags))
            continue;
        if (aasworld.areasettings[n].areaflags & AREAFLAG_LIQUID) {
            *goalareanum = n;
            Vec3_Copy(aasworld.areas[n].center, goalorigin);
            return 1;
        }
        vec3f_t start, end;
        Vec3_Copy(aasworld.areas[n].center, start);
        if (!AAS_PointAreaNum(start))
            BotLogPrint("area %d center %f %f %f in solid?", n, start[0], start[1], start[2]);
        Vec3_Copy(start, end);
        end[2] -= 300;
        AASBoxTrace trace = AAS_TraceBoundingBox(start, end, PRESENCEKIND_CROUCH, -1);
        if (!trace.solidatstart && trace.fraction < 1 && AAS_PointAreaNum(trace.stoppoint) == n &&
            AAS_AreaFloorSize(n) > 300) {
            *goalareanum = n;
            Vec3_Copy(trace.stoppoint, goalorigin);
            return 1;
        }
    }
    return 0;
}

float AAS_PointLineDistance(const float *start, const float *end, const float *point)
{
    vec3f_t proj, d;
    AAS_ProjectOntoLine(point, start, end, proj);
    Vec3_Sub(point, proj, d);
    return Vec3_Length(d);
}

void AAS_RouteQueryShutdown(void)
{
    BotMemFree(hideAreaTimes);
    hideAreaTimes = nullptr;
    hideAreaCount = 0;
}

int AAS_NearestHideArea(const float *origin, int areanum, const float *enemyorigin, int enemyareanum,
                        int travelflags)
{
    if (!AAS_ValidArea(areanum) || !aasworld.areaupdate)
        return 0;
    if (hideAreaCount != aasworld.numareas) {
        AAS_RouteQueryShutdown();
        hideAreaTimes = (unsigned short *)BotMemAllocCleared(aasworld.numareas * (int)sizeof(unsigned short));
        hideAreaCount = aasworld.numareas;
    }
    memset(hideAreaTimes, 0, aasworld.numareas * sizeof(unsigned short));
    // The search needs one update record per area; it borrows a block of
    // its own for that rather than the cluster-sized routing buffers.
    AASRoutingUpdate *updates =
        (AASRoutingUpdate *)BotMemAllocCleared(aasworld.numareas * (int)sizeof(AASRoutingUpdate));
    int bestarea = 0;
    unsigned short besttime = 0;
    AASUpdateList list = {nullptr, nullptr};
    AASRoutingUpdate *first = &updates[areanum];
    first->area = areanum;
    first->tmptime = 0;
    Vec3_Copy(origin, first->entry);
    AAS_AppendUpdate(&list, first);
    while (AASRoutingUpdate *current = AAS_TakeUpdate(&list)) {
        const AASAreaSettings *settings = &aasworld.areasettings[current->area];
        for (int k = 0; k < settings->reachcount; k++) {
            int r = settings->firstreach + k;
            if (r <= 0 || r >= aasworld.reachabilitysize)
                break;
            const AASReachability *reach = &aasworld.reachability[r];
            if (!(AAS_TravelTypeFlag(reach->traveltype) & travelflags))
                continue;
            int needed = AAS_AreaTravelFlags(reach->area);
            if ((needed & travelflags) != needed || reach->area == enemyareanum || !AAS_ValidArea(reach->area))
                continue;
            float t = (float)current->tmptime + AAS_InAreaTravelTime(current->area, current->entry, reach->start) +
                      reach->traveltime;
            vec3f_t proj, d;
            AAS_ProjectOntoLine(enemyorigin, current->entry, reach->end, proj);
            for (int axis = 0; axis < 3; axis++) {
                float lo = current->entry[axis] < reach->end[axis] ? current->entry[axis] : reach->end[axis];
                float hi = current->entry[axis] < reach->end[axis] ? reach->end[axis] : current->entry[axis];
                if (proj[axis] < lo || proj[axis] > hi) {
                    Vec3_Copy(reach->end, proj);
                    break;
                }
            }
            Vec3_Sub(proj, enemyorigin, d);
            float projdist = Vec3_Length(d);
            if (projdist < 40)
                continue;
            Vec3_Sub(current->entry, enemyorigin, d);
            float entrydist = Vec3_Length(d);
            if (projdist < entrydist)
                t += (entrydist - projdist) * 10;
            unsigned short time = (unsigned short)(int)t;
            if (bestarea && time >= besttime)
                continue;
            if (hideAreaTimes[reach->area] && hideAreaTimes[reach->area] <= time)
                continue;
            hideAreaTimes[reach->area] = time;
            // The visibility test that would rule out areas the enemy sees
            // always answers "not visible".
            bestarea = reach->area;
            besttime = time;
            AASRoutingUpdate *next = &updates[reach->area];
            next->area = reach->area;
            next->tmptime = time;
            Vec3_Copy(reach->end, next->entry);
            AAS_AppendUpdate(&list, next);
        }
    }
    BotMemFree(updates);
    return bestarea;
}

int AAS_RouteStub(void)
{
    return 0;
}
