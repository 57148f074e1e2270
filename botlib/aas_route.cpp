// Routing set-up and the route caches: the tables built once per map when
// the navigation data is ready, the cache records with their slots and
// usage list, the free-memory rule that evicts them, enabling and disabling
// areas, and the route cache file that saves and restores caches.
//
// Every area cache belongs to one slot (cluster, goal's cluster index) and
// every portal cache to the portal slot of its goal area; a slot holds one
// cache per travel-flag set.  All caches in memory also sit on one usage list,
// oldest first, which is what eviction walks.
#include "botlib/bl_route.h"
#include "botlib/bl_reach.h"

#include <string.h>

AASRouteState aasroute;

static void AAS_FreeSlotList(AASRoutingCache **slot);
static void AAS_FreeClusterAreaCaches(int clusternum);
static void AAS_FreeAllPortalCaches(void);
static void AAS_FreeAllCaches(void);
static void AAS_BuildReversedReachability(void);
static void AAS_BuildAreaTravelTimes(void);
static void AAS_BuildPortalMaxTimes(void);
static void AAS_BuildReachPassAreas(void);

// ---------------------------------------------------------------------------
// CRC-16/CCITT-FALSE

static unsigned short crc16Table[256];
static int crc16TableBuilt;

static void CRC16_BuildTable(void)
{
    for (int i = 0; i < 256; i++) {
        unsigned short value = (unsigned short)(i << 8);
        for (int bit = 0; bit < 8; bit++)
            value = (unsigned short)((value & 0x8000) ? (value << 1) ^ 0x1021 : value << 1);
        crc16Table[i] = value;
    }
    crc16TableBuilt = 1;
}

void CRC16_Start(unsigned short *value)
{
    *value = 0xFFFF;
}

void CRC16_Byte(unsigned short *value, int byte)
{
    if (!crc16TableBuilt)
        CRC16_BuildTable();
    *value = (unsigned short)((*value << 8) ^ crc16Table[((*value >> 8) ^ byte) & 0xFF]);
}

unsigned short CRC16_Result(unsigned short value)
{
    return value;
}

unsigned short CRC16_Continue(unsigned short value, const unsigned char *data, int length)
{
    for (int i = 0; i < length; i++)
        CRC16_Byte(&value, data[i]);
    return value;
}

unsigned short CRC16_Block(const unsigned char *data, int length)
{
    unsigned short value;
    CRC16_Start(&value);
    return CRC16_Result(CRC16_Continue(value, data, length));
}

// ---------------------------------------------------------------------------
// Travel flags and in-area times

static void AAS_FillTravelFlagTable(void)
{
    static const int flags[32] = {
        TRAVELBIT_INVALID, TRAVELBIT_INVALID, TRAVELBIT_WALK, TRAVELBIT_CROUCH, TRAVELBIT_BARRIER_JUMP,
        TRAVELBIT_JUMP, TRAVELBIT_LADDER, TRAVELBIT_LEDGE_DROP, TRAVELBIT_SWIM, TRAVELBIT_WATER_JUMP,
        TRAVELBIT_TELEPORT, TRAVELBIT_ELEVATOR, TRAVELBIT_ROCKET_JUMP, TRAVELBIT_VREK_JUMP, TRAVELBIT_GRAPPLE,
        TRAVELBIT_KIND15, TRAVELBIT_KIND16, TRAVELBIT_KIND17, TRAVELBIT_JUMP_PAD, TRAVELBIT_BOBBING,
        TRAVELBIT_INVALID, TRAVELBIT_INVALID, TRAVELBIT_INVALID, TRAVELBIT_INVALID, TRAVELBIT_INVALID,
        TRAVELBIT_INVALID, TRAVELBIT_INVALID, TRAVELBIT_INVALID, TRAVELBIT_INVALID, TRAVELBIT_INVALID,
        TRAVELBIT_INVALID, TRAVELBIT_INVALID,
    };
    memcpy(aasworld.travelflagfortype, flags, sizeof(flags));
}

int AAS_TravelTypeFlag(int traveltype)
{
    traveltype &= TRAVEL_KIND_MASK;
    if (traveltype < 0 || traveltype > 31)
        return TRAVELBIT_INVALID;
    // The table is constant; fill it on demand so the reachability code
    // can ask before routing has started.
    if (!aasworld.travelflagfortype[0])
        AAS_FillTravelFlagTable();
    return aasworld.travelflagfortype[traveltype];
}

static int AAS_ComputeAreaTravelFlags(int areanum)
{
    const AASAreaSettings *settings = &aasworld.areasettings[areanum];
    int flags;
    if (settings->contents & AREACONTENT_WATER)
        flags = TRAVELBIT_WATER;
    else if (settings->contents & AREACONTENT_SLIME)
        flags = TRAVELBIT_SLIME;
    else if (settings->contents & AREACONTENT_LAVA)
        flags = TRAVELBIT_LAVA;
    else
        flags = TRAVELBIT_AIR;
    if (settings->contents & AREACONTENT_RESTRICTED)
        flags |= TRAVELBIT_RESTRICTED;
    if (settings->contents & AREACONTENT_GATE_A)
        flags |= TRAVELBIT_GATE_A;
    if (settings->contents & AREACONTENT_GATE_B)
        flags |= TRAVELBIT_GATE_B;
    if (settings->areaflags & AREAFLAG_BRIDGE)
        flags |= TRAVELBIT_BRIDGE;
    return flags;
}

int AAS_AreaTravelFlags(int areanum)
{
    if (!aasworld.areatravelflags || areanum < 0 || areanum >= aasworld.numareas)
        return 0;
    return aasworld.areatravelflags[areanum];
}

unsigned short AAS_InAreaTravelTime(int areanum, const float *start, const float *end)
{
    vec3f_t dir;
    Vec3_Sub(end, start, dir);
    float dist = Vec3_Length(dir);
    const AASAreaSettings *settings = &aasworld.areasettings[areanum];
    if (!(settings->presencetype & PRESENCEKIND_NORMAL))
        dist *= 1.3f;
    else if (!(settings->areaflags & AREAFLAG_LIQUID))
        dist *= 0.33f;
    int time = (int)dist;
    if (time < 1)
        time = 1;
    return (unsigned short)time;
}

int AAS_ClusterIndexOf(int cluster, int areanum)
{
    int areacluster = aasworld.areasettings[areanum].cluster;
    if (areacluster > 0)
        return aasworld.areasettings[areanum].clusterindex;
    int portalnum = -areacluster;
    if (portalnum <= 0 || portalnum >= aasworld.numportals)
        return aasworld.areasettings[areanum].clusterindex;
    const AASPortal *portal = &aasworld.portals[portalnum];
    return portal->frontcluster == cluster ? portal->clusterindex[0] : portal->clusterindex[1];
}

// ---------------------------------------------------------------------------
// Cache records and the usage list

AASRoutingCache *AAS_NewRoutingCache(int n)
{
    int size = 64 + 3 * n;
    AASRoutingCache *cache = (AASRoutingCache *)BotMemAllocCleared(size);
    if (!cache)
        return nullptr;
    cache->size = size;
    cache->reachbytes = (unsigned char *)cache + 64 + 2 * n;
    aasworld.routingcachesize += size;
    return cache;
}

void AAS_UnlinkCacheUsage(AASRoutingCache *cache)
{
    if (cache->useprev)
        cache->useprev->usenext = cache->usenext;
    else if (aasworld.oldestcache == cache)
        aasworld.oldestcache = cache->usenext;
    if (cache->usenext)
        cache->usenext->useprev = cache->useprev;
    else if (aasworld.newestcache == cache)
        aasworld.newestcache = cache->useprev;
    cache->useprev = cache->usenext = nullptr;
}

void AAS_LinkCacheUsage(AASRoutingCache *cache)
{
    cache->usenext = nullptr;
    cache->useprev = aasworld.newestcache;
    if (aasworld.newestcache)
        aasworld.newestcache->usenext = cache;
    else
        aasworld.oldestcache = cache;
    aasworld.newestcache = cache;
}

void AAS_ReleaseRoutingCache(AASRoutingCache *cache)
{
    AAS_UnlinkCacheUsage(cache);
    aasworld.routingcachesize -= cache->size;
    BotMemFree(cache);
}

// The slot a cache belongs to (null when its numbers do not fit the data).
static AASRoutingCache **AAS_CacheSlot(const AASRoutingCache *cache)
{
    if (cache->kind != AREA_CACHE)
        return aasworld.portalcache ? &aasworld.portalcache[cache->area] : nullptr;
    if (!aasworld.clusterareacache)
        return nullptr;
    int index = AAS_ClusterIndexOf(cache->cluster, cache->area);
    return &aasworld.clusterareacache[cache->cluster][index];
}

static void AAS_UnlinkFromSlot(AASRoutingCache *cache, AASRoutingCache **slot)
{
    if (cache->slotprev)
        cache->slotprev->slotnext = cache->slotnext;
    else if (slot && *slot == cache)
        *slot = cache->slotnext;
    if (cache->slotnext)
        cache->slotnext->slotprev = cache->slotprev;
    cache->slotprev = cache->slotnext = nullptr;
}

int AAS_EvictOldestCache(void)
{
    for (AASRoutingCache *cache = aasworld.oldestcache; cache; cache = cache->usenext) {
        // Caches toward portal areas feed every portal-cache refresh; they
        // are kept for good.
        if (cache->kind == AREA_CACHE && aasworld.areasettings[cache->area].cluster < 0)
            continue;
        AAS_UnlinkFromSlot(cache, AAS_CacheSlot(cache));
        AAS_ReleaseRoutingCache(cache);
        return 1;
    }
    return 0;
}

void AAS_ApplyCacheMemoryRule(void)
{
    while (BotMemAvailable() < ROUTE_MIN_FREE_MEMORY) {
        if (!AAS_EvictOldestCache())
            break;
    }
}

static void AAS_FreeSlotList(AASRoutingCache **slot)
{
    while (*slot) {
        AASRoutingCache *cache = *slot;
        *slot = cache->slotnext;
        AAS_ReleaseRoutingCache(cache);
    }
}

static void AAS_FreeClusterAreaCaches(int clusternum)
{
    if (!aasworld.clusterareacache || clusternum <= 0 || clusternum >= aasworld.numclusters)
        return;
    for (int i = 0; i < aasworld.clusters[clusternum].areacount; i++)
        AAS_FreeSlotList(&aasworld.clusterareacache[clusternum][i]);
}

static void AAS_FreeAllPortalCaches(void)
{
    if (!aasworld.portalcache)
        return;
    for (int i = 0; i < aasworld.numareas; i++)
        AAS_FreeSlotList(&aasworld.portalcache[i]);
}

static void AAS_FreeAllCaches(void)
{
    for (int c = 0; c < aasworld.numclusters; c++)
        AAS_FreeClusterAreaCaches(c);
    AAS_FreeAllPortalCaches();
    // Anything left (records whose slot could not be found) goes too.
    while (aasworld.oldestcache)
        AAS_ReleaseRoutingCache(aasworld.oldestcache);
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

// The reachabilities of an area that exist in the array (a hostile file may
// claim more than it holds).
static int AAS_AreaReachCount(int areanum)
{
    const AASAreaSettings *settings = &aasworld.areasettings[areanum];
    if (settings->firstreach < 0 || settings->reachcount <= 0 ||
        settings->firstreach + settings->reachcount > aasworld.reachabilitysize)
        return 0;
    return settings->reachcount;
}

static void AAS_BuildReversedReachability(void)
{
    int total = 0;
    for (int i = 1; i < aasworld.numareas; i++) {
        int count = AAS_AreaReachCount(i);
        total += count > ROUTE_MAX_REVERSED_PER_AREA ? ROUTE_MAX_REVERSED_PER_AREA : count;
    }
    aasworld.reversedreachability = (AASReversedReachability *)BotMemAllocCleared(aasworld.numareas * (int)sizeof(AASReversedReachability));
    aasroute.reversedlinks = (AASReversedLink *)BotMemAllocCleared((total + 1) * (int)sizeof(AASReversedLink));
    AASReversedLink *next = aasroute.reversedlinks;
    for (int i = 1; i < aasworld.numareas; i++) {
        const AASAreaSettings *settings = &aasworld.areasettings[i];
        int count = AAS_AreaReachCount(i);
        if (settings->reachcount > ROUTE_MAX_REVERSED_PER_AREA)
            BotImport_Print(BOTPRINT_WARNING, "area %d has more than %d reachabilities\n", i,
                            ROUTE_MAX_REVERSED_PER_AREA);
        if (count > ROUTE_MAX_REVERSED_PER_AREA)
            count = ROUTE_MAX_REVERSED_PER_AREA;
        for (int k = 0; k < count; k++) {
            int reachnum = settings->firstreach + k;
            int target = aasworld.reachability[reachnum].area;
            if (target <= 0 || target >= aasworld.numareas)
                continue;
            AASReversedReachability *head = &aasworld.reversedreachability[target];
            next->reach = reachnum;
            next->fromarea = i;
            next->nextlink = head->firstlink;
            head->firstlink = next;
            head->linkcount++;
            next++;
        }
    }
}

static void AAS_BuildAreaTravelTimes(void)
{
    // One block: the per-area row tables, then the rows themselves.
    int bytes = aasworld.numareas * (int)sizeof(unsigned short **);
    for (int i = 0; i < aasworld.numareas; i++) {
        int count = AAS_AreaReachCount(i);
        bytes += count * (int)sizeof(unsigned short *);
        bytes += count * aasworld.reversedreachability[i].linkcount * (int)sizeof(unsigned short);
        bytes = (bytes + 3) & ~3;
    }
    byte *block = (byte *)BotMemAllocCleared(bytes);
    aasworld.areatraveltimes = (unsigned short ***)block;
    byte *ptr = block + aasworld.numareas * sizeof(unsigned short **);
    for (int i = 0; i < aasworld.numareas; i++) {
        int count = AAS_AreaReachCount(i);
        const AASReversedReachability *rev = &aasworld.reversedreachability[i];
        aasworld.areatraveltimes[i] = (unsigned short **)ptr;
        ptr += count * sizeof(unsigned short *);
        for (int k = 0; k < count; k++) {
            unsigned short *row = (unsigned short *)ptr;
            aasworld.areatraveltimes[i][k] = row;
            ptr += rev->linkcount * sizeof(unsigned short);
            const AASReachability *leave = &aasworld.reachability[aasworld.areasettings[i].firstreach + k];
            int l = 0;
            for (const AASReversedLink *link = rev->firstlink; link; link = link->nextlink, l++)
                row[l] = AAS_InAreaTravelTime(i, aasworld.reachability[link->reach].end, leave->start);
        }
        ptr = block + (((ptr - block) + 3) & ~3);
    }
}

static void AAS_BuildPortalMaxTimes(void)
{
    aasworld.portalmaxtraveltimes =
        (unsigned short *)BotMemAllocCleared((aasworld.numportals + 1) * (int)sizeof(unsigned short));
    for (int p = 1; p < aasworld.numportals; p++) {
        int areanum = aasworld.portals[p].area;
        if (areanum <= 0 || areanum >= aasworld.numareas)
            continue;
        int count = AAS_AreaReachCount(areanum);
        int links = aasworld.reversedreachability[areanum].linkcount;
        unsigned short worst = 0;
        for (int k = 0; k < count; k++)
            for (int l = 0; l < links; l++)
                if (aasworld.areatraveltimes[areanum][k][l] > worst)
                    worst = aasworld.areatraveltimes[areanum][k][l];
        aasworld.portalmaxtraveltimes[p] = worst;
    }
}

// The segment whose crossed areas a reachability passes; 0 for kinds that
// pass none.
static int AAS_ReachPassSegment(const AASReachability *reach, vec3f_t from, vec3f_t to)
{
    switch (reach->traveltype & TRAVEL_KIND_MASK) {
    case TRAVEL_KIND_BARRIER_JUMP:
    case TRAVEL_KIND_WATER_JUMP:
        Vec3_Copy(reach->start, from);
        Vec3_Set(to, reach->start[0], reach->start[1], reach->end[2]);
        return 1;
    case TRAVEL_KIND_LEDGE_DROP:
        Vec3_Set(from, reach->end[0], reach->end[1], reach->start[2]);
        Vec3_Copy(reach->end, to);
        return 1;
    case TRAVEL_KIND_GRAPPLE:
        Vec3_Copy(reach->start, from);
        Vec3_Copy(reach->end, to);
        return 1;
    default:
        return 0;
    }
}

static void AAS_BuildReachPassAreas(void)
{
    int size = aasworld.reachabilitysize > 0 ? aasworld.reachabilitysize : 1;
    aasworld.reachabilityareas = (AASReachabilityAreas *)BotMemAllocCleared(size * (int)sizeof(AASReachabilityAreas));
    int passing = 0;
    vec3f_t from, to;
    for (int r = 1; r < aasworld.reachabilitysize; r++)
        passing += AAS_ReachPassSegment(&aasworld.reachability[r], from, to);
    aasworld.reachabilityareaindex = (int *)BotMemAllocCleared((passing * ROUTE_MAX_PASS_AREAS + 1) * (int)sizeof(int));
    int used = 0;
    for (int i = 1; i < aasworld.numareas; i++) {
        int count = AAS_AreaReachCount(i);
        for (int k = 0; k < count; k++) {
            int r = aasworld.areasettings[i].firstreach + k;
            const AASReachability *reach = &aasworld.reachability[r];
            if (!AAS_ReachPassSegment(reach, from, to))
                continue;
            int areas[ROUTE_MAX_PASS_AREAS];
            int found = AAS_TraceAreas(from, to, areas, nullptr, ROUTE_MAX_PASS_AREAS);
            aasworld.reachabilityareas[r].firstpass = used;
            for (int a = 0; a < found && aasworld.reachabilityareas[r].passcount < ROUTE_MAX_PASS_AREAS; a++) {
                // Start and end areas are not passed areas.
                if (areas[a] == i || areas[a] == reach->area)
                    continue;
                if (used >= passing * ROUTE_MAX_PASS_AREAS)
                    break;
                aasworld.reachabilityareaindex[used++] = areas[a];
                aasworld.reachabilityareas[r].passcount++;
            }
        }
    }
}

void AAS_RoutingStartup(void)
{
    AAS_RoutingShutdown();
    AAS_FillTravelFlagTable();

    aasworld.areatravelflags = (int *)BotMemAllocCleared(aasworld.numareas * (int)sizeof(int));
    for (int i = 0; i < aasworld.numareas; i++)
        aasworld.areatravelflags[i] = AAS_ComputeAreaTravelFlags(i);

    aasroute.maxreachareas = 0;
    for (int c = 0; c < aasworld.numclusters; c++)
        if (aasworld.clusters[c].reachareacount > aasroute.maxreachareas)
            aasroute.maxreachareas = aasworld.clusters[c].reachareacount;
    aasworld.areaupdate =
        (AASRoutingUpdate *)BotMemAllocCleared((aasroute.maxreachareas + 1) * (int)sizeof(AASRoutingUpdate));
    aasworld.portalupdate =
        (AASRoutingUpdate *)BotMemAllocCleared((aasworld.numportals + 1) * (int)sizeof(AASRoutingUpdate));

    AAS_BuildReversedReachability();

    int slots = 0;
    for (int c = 0; c < aasworld.numclusters; c++)
        slots += aasworld.clusters[c].areacount > 0 ? aasworld.clusters[c].areacount : 0;
    int clustercount = aasworld.numclusters > 0 ? aasworld.numclusters : 1;
    byte *block = (byte *)BotMemAllocCleared(clustercount * (int)sizeof(AASRoutingCache **) +
                                             (slots + 1) * (int)sizeof(AASRoutingCache *));
    aasworld.clusterareacache = (AASRoutingCache ***)block;
    AASRoutingCache **slot = (AASRoutingCache **)(block + clustercount * sizeof(AASRoutingCache **));
    for (int c = 0; c < aasworld.numclusters; c++) {
        aasworld.clusterareacache[c] = slot;
        slot += aasworld.clusters[c].areacount > 0 ? aasworld.clusters[c].areacount : 0;
    }
    aasworld.portalcache = (AASRoutingCache **)BotMemAllocCleared(aasworld.numareas * (int)sizeof(AASRoutingCache *));

    AAS_BuildAreaTravelTimes();
    AAS_BuildPortalMaxTimes();
    AAS_BuildReachPassAreas();

    aasworld.numareacacheupdates = 0;
    aasworld.numportalcacheupdates = 0;
    aasworld.routingcachesize = 0;
    aasworld.maxroutingcache = (int)LibVarRegisterValue("max_routingcache", "4096");
    AAS_LoadRouteCache();
}

void AAS_RoutingShutdown(void)
{
    // A map change or shutdown in the middle of a reachability computation
    // also ends that computation (its heap is large).
    AAS_ReachabilityShutdown();
    if (aasworld.clusterareacache || aasworld.portalcache)
        AAS_FreeAllCaches();
    BotMemFree(aasworld.areatravelflags);
    BotMemFree(aasworld.areaupdate);
    BotMemFree(aasworld.portalupdate);
    BotMemFree(aasworld.reversedreachability);
    BotMemFree(aasroute.reversedlinks);
    BotMemFree(aasworld.areatraveltimes);
    BotMemFree(aasworld.portalmaxtraveltimes);
    BotMemFree(aasworld.reachabilityareas);
    BotMemFree(aasworld.reachabilityareaindex);
    BotMemFree(aasworld.clusterareacache);
    BotMemFree(aasworld.portalcache);
    AAS_RouteQueryShutdown();
    memset(&aasroute, 0, sizeof(aasroute));
    memset(aasworld.travelflagfortype, 0, sizeof(aasworld.travelflagfortype));
    aasworld.areatravelflags = nullptr;
    aasworld.areaupdate = aasworld.portalupdate = nullptr;
    aasworld.reversedreachability = nullptr;
    aasworld.areatraveltimes = nullptr;
    aasworld.portalmaxtraveltimes = nullptr;
    aasworld.reachabilityareas = nullptr;
    aasworld.reachabilityareaindex = nullptr;
    aasworld.clusterareacache = nullptr;
    aasworld.portalcache = nullptr;
    aasworld.oldestcache = aasworld.newestcache = nullptr;
    aasworld.numareacacheupdates = aasworld.numportalcacheupdates = 0;
    aasworld.routingcachesize = 0;
}

// ---------------------------------------------------------------------------
// Enabling areas

int AAS_EnableRoutingArea(int areanum, int enable)
{
    if (areanum <= 0 || areanum >= aasworld.numareas) {
        if (botlibglobals.developer)
            BotImport_Print(BOTPRINT_ERROR, "AAS_EnableRoutingArea: areanum %d out of range\n", areanum);
        return 0;
    }
    int *flags = &aasworld.areasettings[areanum].areaflags;
    int wasenabled = !(*flags & AREAFLAG_DISABLED);
    if (enable < 0)
        return wasenabled;
    int disabled = enable ? 0 : AREAFLAG_DISABLED;
    if ((*flags & AREAFLAG_DISABLED) == disabled)
        return wasenabled;
    *flags = (*flags & ~AREAFLAG_DISABLED) | disabled;
    int cluster = aasworld.areasettings[areanum].cluster;
    if (cluster > 0) {
        AAS_FreeClusterAreaCaches(cluster);
    } else if (cluster < 0 && -cluster < aasworld.numportals) {
        AAS_FreeClusterAreaCaches(aasworld.portals[-cluster].frontcluster);
        AAS_FreeClusterAreaCaches(aasworld.portals[-cluster].backcluster);
    }
    AAS_FreeAllPortalCaches();
    return wasenabled;
}

void AAS_PrintRoutingStats(void)
{
    BotImport_Print(BOTPRINT_MESSAGE, "%d area cache updates\n", aasworld.numareacacheupdates);
    BotImport_Print(BOTPRINT_MESSAGE, "%d portal cache updates\n", aasworld.numportalcacheupdates);
    BotImport_Print(BOTPRINT_MESSAGE, "%d bytes routing cache\n", aasworld.routingcachesize);
}

// ---------------------------------------------------------------------------
// The route cache file

static void AAS_RouteCachePath(char *path, int size)
{
    Com_sprintf(path, size, "maps/%s.rcd", aasworld.mapname);
}

static void AAS_FillRouteCacheHeader(AASRouteCacheHeader *header)
{
    memset(header, 0, sizeof(*header));
    header->ident = ROUTE_CACHE_IDENT;
    header->version = ROUTE_CACHE_VERSION;
    header->areacount = aasworld.numareas;
    header->clustercount = aasworld.numclusters;
    header->areacrc = CRC16_Block((const unsigned char *)aasworld.areas, aasworld.numareas * (int)sizeof(AASArea));
    header->clustercrc =
        CRC16_Block((const unsigned char *)aasworld.clusters, aasworld.numclusters * (int)sizeof(AASCluster));
}

// A record as the file holds it: the five link words carry no meaning there
// and are written as zeros (no addresses leave the process).
static int AAS_WriteCacheRecord(int handle, const AASRoutingCache *cache)
{
    static const byte zeros[20] = {0};
    botimport.filewrite(cache, 40, handle);
    botimport.filewrite(zeros, sizeof(zeros), handle);
    botimport.filewrite((const byte *)cache + 60, cache->size - 60, handle);
    return cache->size;
}

void AAS_SaveRouteCache(void)
{
    if (!botimport.fileopen || !botimport.filewrite)
        return;
    // Before routing has started (the data still being prepared) there
    // are no slots: the file then holds the header alone.
    int routing = aasworld.clusterareacache && aasworld.portalcache;
    AASRouteCacheHeader header;
    AAS_FillRouteCacheHeader(&header);
    for (int i = 0; routing && i < aasworld.numareas; i++)
        for (AASRoutingCache *c = aasworld.portalcache[i]; c; c = c->slotnext)
            header.portalcachecount++;
    for (int cl = 0; routing && cl < aasworld.numclusters; cl++)
        for (int i = 0; i < aasworld.clusters[cl].areacount; i++)
            for (AASRoutingCache *c = aasworld.clusterareacache[cl][i]; c; c = c->slotnext)
                header.areacachecount++;

    char path[64];
    AAS_RouteCachePath(path, sizeof(path));
    int handle = 0;
    botimport.fileopen(path, &handle, FSH_MODE_WRITE);
    if (!handle) {
        AAS_ReportError("Unable to open file: %s\n", path);
        return;
    }
    botimport.filewrite(&header, sizeof(header), handle);
    int total = 0;
    for (int i = 0; routing && i < aasworld.numareas; i++)
        for (AASRoutingCache *c = aasworld.portalcache[i]; c; c = c->slotnext)
            total += AAS_WriteCacheRecord(handle, c);
    for (int cl = 0; routing && cl < aasworld.numclusters; cl++)
        for (int i = 0; i < aasworld.clusters[cl].areacount; i++)
            for (AASRoutingCache *c = aasworld.clusterareacache[cl][i]; c; c = c->slotnext)
                total += AAS_WriteCacheRecord(handle, c);
    botimport.fileclose(handle);
    BotImport_Print(BOTPRINT_MESSAGE, "\nroute cache written to %s\n", path);
    BotImport_Print(BOTPRINT_MESSAGE, "written %d bytes of routing cache\n", total);
}

// Reads one record and puts it into its slot; 0 when the record does not
// fit the loaded data (its entry count, cluster or goal area).  The file is
// outside input: nothing in it may index past the tables.
static int AAS_ReadCacheRecord(int handle, int kind)
{
    byte head[12];
    if (botimport.fileread(head, sizeof(head), handle) != (int)sizeof(head))
        return 0;
    int size;
    memcpy(&size, head + 8, sizeof(size));
    if (size < 64 || (size - 64) % 3)
        return 0;
    int n = (size - 64) / 3;
    int cluster, area;
    byte rest[8];
    if (botimport.fileread(rest, 8, handle) != 8)
        return 0;
    memcpy(&cluster, rest, 4);
    memcpy(&area, rest + 4, 4);
    if (area <= 0 || area >= aasworld.numareas)
        return 0;
    if (kind == PORTAL_CACHE) {
        if (n != aasworld.numportals)
            return 0;
    } else {
        if (cluster <= 0 || cluster >= aasworld.numclusters || n != aasworld.clusters[cluster].reachareacount)
            return 0;
        int areacluster = aasworld.areasettings[area].cluster;
        if (areacluster > 0 && areacluster != cluster)
            return 0;
        if (areacluster < 0) {
            int p = -areacluster;
            if (p >= aasworld.numportals ||
                (aasworld.portals[p].frontcluster != cluster && aasworld.portals[p].backcluster != cluster))
                return 0;
        }
        if (!areacluster)
            return 0;
        int index = AAS_ClusterIndexOf(cluster, area);
        if (index < 0 || index >= aasworld.clusters[cluster].areacount)
            return 0;
    }
    AASRoutingCache *cache = AAS_NewRoutingCache(n);
    if (!cache)
        return 0;
    memcpy(cache, head, sizeof(head));
    memcpy((byte *)cache + 12, rest, 8);
    int left = size - 20;
    if (botimport.fileread((byte *)cache + 20, left, handle) != left) {
        aasworld.routingcachesize -= cache->size;
        BotMemFree(cache);
        return 0;
    }
    cache->kind = (unsigned char)kind;
    cache->size = size;
    cache->slotprev = cache->slotnext = cache->useprev = cache->usenext = nullptr;
    cache->reachbytes = (unsigned char *)cache + 64 + 2 * n;
    AASRoutingCache **slot = AAS_CacheSlot(cache);
    cache->slotnext = *slot;
    if (*slot)
        (*slot)->slotprev = cache;
    *slot = cache;
    AAS_LinkCacheUsage(cache);
    return 1;
}

int AAS_LoadRouteCache(void)
{
    if (!botimport.fileopen || !botimport.fileread || !aasworld.clusterareacache)
        return 0;
    char path[64];
    AAS_RouteCachePath(path, sizeof(path));
    int handle = 0;
    botimport.fileopen(path, &handle, FSH_MODE_READ);
    if (!handle)
        return 0;
    AASRouteCacheHeader header, expected;
    memset(&header, 0, sizeof(header));
    int got = botimport.fileread(&header, sizeof(header), handle);
    AAS_FillRouteCacheHeader(&expected);
    int ok = 0;
    if (got != (int)sizeof(header) || header.ident != ROUTE_CACHE_IDENT) {
        AAS_ReportError("%s is not a route cache dump\n", path);
    } else if (header.version != ROUTE_CACHE_VERSION) {
        AAS_ReportError("route cache dump has wrong version %d, should be %d", header.version, ROUTE_CACHE_VERSION);
    } else if (header.areacount == expected.areacount && header.clustercount == expected.clustercount &&
               header.areacrc == expected.areacrc && header.clustercrc == expected.clustercrc &&
               header.portalcachecount >= 0 && header.areacachecount >= 0) {
        ok = 1;
        for (int i = 0; ok && i < header.portalcachecount; i++)
            ok = AAS_ReadCacheRecord(handle, PORTAL_CACHE);
        for (int i = 0; ok && i < header.areacachecount; i++)
            ok = AAS_ReadCacheRecord(handle, AREA_CACHE);
        // A damaged or foreign record: drop everything the file gave, so
        // routing rebuilds its caches from the data on demand.
        if (!ok)
            AAS_FreeAllCaches();
    }
    botimport.fileclose(handle);
    return ok;
}
