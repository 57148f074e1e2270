// Clusters and portals: portal areas (forced by the map or found here as
// doorway groups with exactly two open sides) split the areas with
// reachabilities into clusters flooded along reachabilities.  An attempt
// that meets a faulty portal clears that portal's bit and starts over, so
// every attempt but the last has one portal fewer than the one before.
#include "botlib/bl_route.h"

#include <stdlib.h>
#include <string.h>

static int AAS_UpdatePortal(int areanum, int clusternum);
static void AAS_NumberClusterAreas(int clusternum);

static int AAS_IsPortal(int areanum)
{
    return aasworld.areasettings[areanum].contents & AREACONTENT_CLUSTERPORTAL;
}

// The face an area's face-index entry names, null for a bad entry.
static const AASFace *AAS_ClusterFace(int index, int *facenum)
{
    if (index < 0 || index >= aasworld.faceindexsize)
        return nullptr;
    *facenum = abs(aasworld.faceindex[index]);
    if (*facenum >= aasworld.numfaces)
        return nullptr;
    return &aasworld.faces[*facenum];
}

static int AAS_OtherSide(const AASFace *face, int areanum)
{
    return face->frontarea == areanum ? face->backarea : face->frontarea;
}

// ---------------------------------------------------------------------------
// Possible portals

struct PortalGroup {
    int areas[MAX_PORTALAREAS];
    int count;
    int full;
};

static int AAS_InList(const int *list, int count, int areanum)
{
    for (int i = 0; i < count; i++)
        if (list[i] == areanum)
            return 1;
    return 0;
}

static void AAS_GatherPortalGroup(PortalGroup *group, int areanum)
{
    if (AAS_InList(group->areas, group->count, areanum))
        return;
    if (group->count >= MAX_PORTALAREAS) {
        if (!group->full)
            AAS_ReportError("MAX_PORTALAREAS");
        group->full = 1;
        return;
    }
    group->areas[group->count++] = areanum;
    int presence = aasworld.areasettings[areanum].presencetype;
    const AASArea *area = &aasworld.areas[areanum];
    for (int i = 0; i < area->facecount && !group->full; i++) {
        int facenum;
        const AASFace *face = AAS_ClusterFace(area->firstfaceindex + i, &facenum);
        if (!face || (face->faceflags & FACEFLAG_SOLID))
            continue;
        int other = AAS_OtherSide(face, areanum);
        if (other <= 0 || other >= aasworld.numareas)
            continue;
        int otherpresence = aasworld.areasettings[other].presencetype;
        // A strict subset: lacks some bit of this area's kinds, adds none.
        if ((otherpresence & ~presence) || otherpresence == presence)
            continue;
        AAS_GatherPortalGroup(group, other);
    }
}

// 1 when flooding from the first area across non-solid faces reaches every
// area of the set (an empty set is not connected).
static int AAS_ConnectedAreas(const int *set, int count)
{
    if (!count)
        return 0;
    int reached[MAX_PORTALAREAS];
    int done[MAX_PORTALAREAS];
    memset(done, 0, sizeof(done));
    int numreached = 1;
    reached[0] = set[0];
    done[0] = 1;
    for (int next = 0; next < numreached; next++) {
        const AASArea *area = &aasworld.areas[reached[next]];
        for (int i = 0; i < area->facecount; i++) {
            int facenum;
            const AASFace *face = AAS_ClusterFace(area->firstfaceindex + i, &facenum);
            if (!face || (face->faceflags & FACEFLAG_SOLID))
                continue;
            int other = AAS_OtherSide(face, reached[next]);
            for (int j = 0; j < count; j++) {
                if (set[j] == other && !done[j]) {
                    done[j] = 1;
                    reached[numreached++] = other;
                }
            }
        }
    }
    return numreached == count;
}

static int AAS_FacesShareEdge(int face1, int face2)
{
    const AASFace *f1 = &aasworld.faces[face1];
    const AASFace *f2 = &aasworld.faces[face2];
    for (int i = 0; i < f1->edgecount; i++) {
        int e1 = f1->firstedgeindex + i;
        if (e1 < 0 || e1 >= aasworld.edgeindexsize)
            break;
        for (int j = 0; j < f2->edgecount; j++) {
            int e2 = f2->firstedgeindex + j;
            if (e2 < 0 || e2 >= aasworld.edgeindexsize)
                break;
            if (abs(aasworld.edgeindex[e1]) == abs(aasworld.edgeindex[e2]))
                return 1;
        }
    }
    return 0;
}

static int AAS_CheckPortalGroup(const PortalGroup *group)
{
    int frontplane = -1, backplane = -1;
    int frontareas[MAX_PORTALAREAS], backareas[MAX_PORTALAREAS];
    int numfront = 0, numback = 0;
    static int frontfaces[4096], backfaces[4096];
    int numfrontfaces = 0, numbackfaces = 0;
    for (int g = 0; g < group->count; g++) {
        int areanum = group->areas[g];
        const AASArea *area = &aasworld.areas[areanum];
        int areafront = 0, areaback = 0;
        for (int i = 0; i < area->facecount; i++) {
            int facenum;
            const AASFace *face = AAS_ClusterFace(area->firstfaceindex + i, &facenum);
            if (!face || (face->faceflags & FACEFLAG_SOLID))
                continue;
            int other = AAS_OtherSide(face, areanum);
            if (AAS_InList(group->areas, group->count, other))
                continue;
            if (other > 0 && other < aasworld.numareas && AAS_IsPortal(other))
                return 0;
            int plane = face->plane & ~1;
            if (frontplane < 0)
                frontplane = plane;
            else if (plane != frontplane && backplane < 0)
                backplane = plane;
            if (plane == frontplane) {
                areafront++;
                if (numfrontfaces < 4096)
                    frontfaces[numfrontfaces++] = facenum;
                if (other > 0 && !AAS_InList(frontareas, numfront, other) && numfront < MAX_PORTALAREAS)
                    frontareas[numfront++] = other;
            } else if (plane == backplane) {
                areaback++;
                if (numbackfaces < 4096)
                    backfaces[numbackfaces++] = facenum;
                if (other > 0 && !AAS_InList(backareas, numback, other) && numback < MAX_PORTALAREAS)
                    backareas[numback++] = other;
            } else {
                return 0;
            }
        }
        if (!areafront || !areaback)
            return 0;
    }
    if (!AAS_ConnectedAreas(frontareas, numfront) || !AAS_ConnectedAreas(backareas, numback))
        return 0;
    for (int i = 0; i < numfrontfaces; i++)
        for (int j = 0; j < numbackfaces; j++)
            if (AAS_FacesShareEdge(frontfaces[i], backfaces[j]))
                return 0;
    return 1;
}

static int AAS_FindPossiblePortals(void)
{
    static PortalGroup group;
    int found = 0;
    for (int i = 1; i < aasworld.numareas; i++) {
        if (AAS_IsPortal(i) || !(aasworld.areasettings[i].areaflags & AREAFLAG_GROUNDED))
            continue;
        group.count = 0;
        group.full = 0;
        AAS_GatherPortalGroup(&group, i);
        if (!AAS_CheckPortalGroup(&group))
            continue;
        for (int g = 0; g < group.count; g++) {
            aasworld.areasettings[group.areas[g]].contents |= AREACONTENT_CLUSTERPORTAL | AREACONTENT_ROUTEPORTAL;
            BotLogPrint("possible portal: %d\r\n", group.areas[g]);
        }
        found += group.count;
    }
    return found;
}

// ---------------------------------------------------------------------------
// Portal records and clusters

static void AAS_MakePortalRecords(void)
{
    for (int i = 1; i < aasworld.numareas; i++) {
        if (!AAS_IsPortal(i))
            continue;
        if (aasworld.numportals >= AAS_MAX_PORTALS) {
            AAS_ReportError("AAS_MAX_PORTALS");
            return;
        }
        AASPortal *portal = &aasworld.portals[aasworld.numportals++];
        memset(portal, 0, sizeof(*portal));
        portal->area = i;
    }
}

static int AAS_UpdatePortal(int areanum, int clusternum)
{
    int portalnum;
    for (portalnum = 1; portalnum < aasworld.numportals; portalnum++)
        if (aasworld.portals[portalnum].area == areanum)
            break;
    if (portalnum >= aasworld.numportals) {
        AAS_ReportError("no portal of area %d", areanum);
        return 1;
    }
    AASPortal *portal = &aasworld.portals[portalnum];
    if (portal->frontcluster == clusternum || portal->backcluster == clusternum)
        return 1;
    if (!portal->frontcluster) {
        portal->frontcluster = clusternum;
    } else if (!portal->backcluster) {
        portal->backcluster = clusternum;
    } else {
        aasworld.areasettings[areanum].contents &= ~AREACONTENT_CLUSTERPORTAL;
        BotLogPrint("portal area %d is seperating more than two clusters\r\n", areanum);
        return 0;
    }
    if (aasworld.portalindexsize < AAS_MAX_PORTALINDEXSIZE) {
        aasworld.areasettings[areanum].cluster = -portalnum;
        aasworld.portalindex[aasworld.portalindexsize++] = portalnum;
        aasworld.clusters[clusternum].portalcount++;
    } else {
        AAS_ReportError("AAS_MAX_PORTALINDEXSIZE");
    }
    return 1;
}

int AAS_FloodClusterAreas_r(int areanum, int clusternum)
{
    if (areanum <= 0 || areanum >= aasworld.numareas) {
        AAS_ReportError("AAS_FloodClusterAreas_r: areanum out of range");
        return 0;
    }
    AASAreaSettings *settings = &aasworld.areasettings[areanum];
    if (settings->cluster > 0) {
        if (settings->cluster == clusternum)
            return 1;
        AAS_ReportError("cluster %d touched cluster %d at area %d\r\n", clusternum, settings->cluster, areanum);
        return 0;
    }
    if (AAS_IsPortal(areanum))
        return AAS_UpdatePortal(areanum, clusternum);
    settings->cluster = clusternum;
    settings->clusterindex = aasworld.clusters[clusternum].areacount++;
    for (int k = 0; k < settings->reachcount; k++) {
        int r = settings->firstreach + k;
        if (r <= 0 || r >= aasworld.reachabilitysize)
            break;
        int target = aasworld.reachability[r].area;
        if (!target)
            continue;
        if (!AAS_FloodClusterAreas_r(target, clusternum))
            return 0;
    }
    return 1;
}

// The first area without a cluster, not a portal, that has a reachability
// into an area that is not a portal and has a cluster.
static int AAS_NextAreaIntoClusters(void)
{
    for (int i = 1; i < aasworld.numareas; i++) {
        const AASAreaSettings *settings = &aasworld.areasettings[i];
        if (settings->cluster || AAS_IsPortal(i))
            continue;
        for (int k = 0; k < settings->reachcount; k++) {
            int r = settings->firstreach + k;
            if (r <= 0 || r >= aasworld.reachabilitysize)
                break;
            int target = aasworld.reachability[r].area;
            if (target <= 0 || target >= aasworld.numareas)
                continue;
            if (!AAS_IsPortal(target) && aasworld.areasettings[target].cluster)
                return i;
        }
    }
    return 0;
}

static void AAS_NumberClusterAreas(int clusternum)
{
    AASCluster *cluster = &aasworld.clusters[clusternum];
    cluster->areacount = 0;
    cluster->reachareacount = 0;
    for (int pass = 0; pass < 4; pass++) {
        int withreach = pass < 2;
        if (pass == 0 || pass == 2) {
            for (int i = 1; i < aasworld.numareas; i++) {
                AASAreaSettings *settings = &aasworld.areasettings[i];
                if (settings->cluster != clusternum || (settings->reachcount > 0) != withreach)
                    continue;
                settings->clusterindex = cluster->areacount++;
                if (withreach)
                    cluster->reachareacount++;
            }
        } else {
            for (int p = 0; p < cluster->portalcount; p++) {
                int portalnum = aasworld.portalindex[cluster->firstportalindex + p];
                AASPortal *portal = &aasworld.portals[portalnum];
                if ((aasworld.areasettings[portal->area].reachcount > 0) != withreach)
                    continue;
                portal->clusterindex[portal->frontcluster == clusternum ? 0 : 1] = cluster->areacount++;
                if (withreach)
                    cluster->reachareacount++;
            }
        }
    }
}

static int AAS_FormClusters(void)
{
    for (int i = 1; i < aasworld.numareas; i++)
        aasworld.areasettings[i].cluster = 0;
    for (int i = 1; i < aasworld.numareas; i++) {
        const AASAreaSettings *settings = &aasworld.areasettings[i];
        if (settings->cluster || !settings->reachcount || AAS_IsPortal(i))
            continue;
        if (aasworld.numclusters >= AAS_MAX_CLUSTERS) {
            AAS_ReportError("AAS_MAX_CLUSTERS");
            return 0;
        }
        int clusternum = aasworld.numclusters++;
        AASCluster *cluster = &aasworld.clusters[clusternum];
        memset(cluster, 0, sizeof(*cluster));
        cluster->firstportalindex = aasworld.portalindexsize;
        if (!AAS_FloodClusterAreas_r(i, clusternum))
            return 0;
        for (int next; (next = AAS_NextAreaIntoClusters()) != 0;) {
            if (!AAS_FloodClusterAreas_r(next, clusternum))
                return 0;
        }
        AAS_NumberClusterAreas(clusternum);
    }
    return 1;
}

static int AAS_CheckPortalSides(void)
{
    for (int p = 1; p < aasworld.numportals; p++) {
        const AASPortal *portal = &aasworld.portals[p];
        if (!portal->frontcluster || !portal->backcluster) {
            aasworld.areasettings[portal->area].contents &= ~AREACONTENT_CLUSTERPORTAL;
            BotLogPrint(portal->frontcluster ? "portal area %d has no back cluster\r\n"
                                             : "portal area %d has no front cluster\r\n",
                        portal->area);
            return 0;
        }
    }
    return 1;
}

static int AAS_CountPortalAreas(void)
{
    int count = 0;
    for (int i = 1; i < aasworld.numareas; i++)
        if (AAS_IsPortal(i))
            count++;
    return count;
}

// ---------------------------------------------------------------------------
// The whole procedure

void AAS_BuildClusters(void)
{
    if (!aasworld.loaded)
        return;
    if (aasworld.numclusters > 1 && !(int)LibVarReadValue("forceclustering") &&
        !(int)LibVarReadValue("forcereachability"))
        return;

    int forced = 0;
    for (int i = 1; i < aasworld.numareas; i++) {
        AASAreaSettings *settings = &aasworld.areasettings[i];
        if (settings->contents & AREACONTENT_VIEWPORTAL)
            settings->contents |= AREACONTENT_CLUSTERPORTAL;
        if (settings->contents & AREACONTENT_CLUSTERPORTAL) {
            BotLogPrint("area %d is a forced portal area\r\n", i);
            forced++;
        }
    }
    BotImport_Print(BOTPRINT_MESSAGE, "%6d forced portal areas\n", forced);
    for (int i = 1; i < aasworld.numareas; i++)
        aasworld.areasettings[i].cluster = 0;
    BotImport_Print(BOTPRINT_MESSAGE, "\r%6d possible portal areas\n", AAS_FindPossiblePortals());
    for (int i = 1; i < aasworld.numareas; i++)
        if (aasworld.areasettings[i].contents & AREACONTENT_CLUSTERPORTAL)
            aasworld.areasettings[i].contents |= AREACONTENT_VIEWPORTAL;

    BotMemFree(aasworld.portals);
    BotMemFree(aasworld.portalindex);
    BotMemFree(aasworld.clusters);
    aasworld.portals = (AASPortal *)BotMemAllocCleared(AAS_MAX_PORTALS * (int)sizeof(AASPortal));
    aasworld.portalindex = (int *)BotMemAllocCleared(AAS_MAX_PORTALINDEXSIZE * (int)sizeof(int));
    aasworld.clusters = (AASCluster *)BotMemAllocCleared(AAS_MAX_CLUSTERS * (int)sizeof(AASCluster));

    BotImport_Print(BOTPRINT_MESSAGE, "\r%6d removed portal areas", 0);
    int failures = 0;
    for (;;) {
        BotImport_Print(BOTPRINT_MESSAGE, "\r%6d", failures);
        aasworld.numportals = 1;
        aasworld.portalindexsize = 0;
        aasworld.numclusters = 1;
        memset(&aasworld.portals[0], 0, sizeof(AASPortal));
        memset(&aasworld.clusters[0], 0, sizeof(AASCluster));
        int portalsbefore = AAS_CountPortalAreas();
        AAS_MakePortalRecords();
        if (AAS_FormClusters() && AAS_CheckPortalSides())
            break;
        failures++;
        // An attempt that cleared no portal bit would fail the same way
        // again: drop every portal and cluster without them; when even that
        // fails (too many clusters) keep what the last attempt built.
        if (AAS_CountPortalAreas() == portalsbefore) {
            if (!portalsbefore)
                break;
            for (int i = 1; i < aasworld.numareas; i++)
                aasworld.areasettings[i].contents &= ~AREACONTENT_CLUSTERPORTAL;
        }
    }
    BotImport_Print(BOTPRINT_MESSAGE, "\n");
    aasworld.needsave = 1;
    for (int p = 1; p < aasworld.numportals; p++)
        BotLogPrint("portal %d: area %d\r\n", p, aasworld.portals[p].area);
    BotImport_Print(BOTPRINT_MESSAGE, "%6d portals created\n", aasworld.numportals);
    BotImport_Print(BOTPRINT_MESSAGE, "%6d clusters created\n", aasworld.numclusters);
    int total = 0, squares = 0;
    for (int c = 1; c < aasworld.numclusters; c++) {
        int count = aasworld.clusters[c].reachareacount;
        BotImport_Print(BOTPRINT_MESSAGE, "cluster %d has %d reachability areas\n", c, count);
        total += count;
        squares += count * count;
    }
    BotImport_Print(BOTPRINT_MESSAGE, "%6i total reachability areas\n", total);
    BotImport_Print(BOTPRINT_MESSAGE, "%6i AAS memory/CPU usage (the lower the better)\n",
                    3 * (squares + aasworld.numportals * total));
}

// ---------------------------------------------------------------------------
// Routines without callers in the library

void AAS_RemoveClusterAreas(int clusternum)
{
    for (int i = 1; i < aasworld.numareas; i++)
        if (aasworld.areasettings[i].cluster == clusternum)
            aasworld.areasettings[i].cluster = 0;
}

void AAS_ClearClusterFromPortals(int clusternum)
{
    for (int p = 1; p < aasworld.numportals; p++) {
        if (aasworld.portals[p].frontcluster == clusternum)
            aasworld.portals[p].frontcluster = 0;
        if (aasworld.portals[p].backcluster == clusternum)
            aasworld.portals[p].backcluster = 0;
    }
}

void AAS_ClearPortalBits(void)
{
    for (int i = 1; i < aasworld.numareas; i++)
        aasworld.areasettings[i].contents &= ~AREACONTENT_CLUSTERPORTAL;
}
