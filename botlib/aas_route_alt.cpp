// Alternative route goals: areas not much farther from the start than the
// goal is and clearly nearer the goal than the start, grouped into connected
// sets (across faces), one representative area per set.
#include "botlib/bl_route.h"

#include <stdlib.h>
#include <string.h>

struct MidrangeArea {
    int candidate;
    unsigned short starttime;
    unsigned short goaltime;
};

static MidrangeArea *midrangeareas;
static int *clusterareas;
static int numclusterareas;

void AAS_MidrangeStartup(void)
{
    AAS_MidrangeShutdown();
    if (aasworld.numareas <= 0)
        return;
    midrangeareas = (MidrangeArea *)BotMemAllocCleared(aasworld.numareas * (int)sizeof(MidrangeArea));
    clusterareas = (int *)BotMemAllocCleared(aasworld.numareas * (int)sizeof(int));
}

void AAS_MidrangeShutdown(void)
{
    BotMemFree(midrangeareas);
    BotMemFree(clusterareas);
    midrangeareas = nullptr;
    clusterareas = nullptr;
    numclusterareas = 0;
}

// Takes the area off the candidates and floods through its faces into
// neighbours that are still candidates.  An explicit stack keeps deep sets
// from running the machine stack out.
static void AAS_FloodMidrangeSet(int areanum)
{
    midrangeareas[areanum].candidate = 0;
    clusterareas[numclusterareas++] = areanum;
    for (int next = numclusterareas - 1; next < numclusterareas; next++) {
        int a = clusterareas[next];
        const AASArea *area = &aasworld.areas[a];
        for (int i = 0; i < area->facecount; i++) {
            int index = area->firstfaceindex + i;
            if (index < 0 || index >= aasworld.faceindexsize)
                break;
            int facenum = abs(aasworld.faceindex[index]);
            if (facenum >= aasworld.numfaces)
                continue;
            const AASFace *face = &aasworld.faces[facenum];
            int other = face->frontarea == a ? face->backarea : face->frontarea;
            if (other <= 0 || other >= aasworld.numareas || !midrangeareas[other].candidate)
                continue;
            midrangeareas[other].candidate = 0;
            clusterareas[numclusterareas++] = other;
        }
    }
}

int AAS_MidrangeRouteGoals(const float *startorigin, int startareanum, const float *goalorigin, int goalareanum,
                           int travelflags, AASMidrangeGoal *goals, int maxgoals, int filter)
{
    (void)goalorigin;
    if (!startareanum || !goalareanum || !midrangeareas)
        return 0;
    int direct = AAS_GoalAreaTravelTime(startareanum, startorigin, goalareanum, travelflags);
    memset(midrangeareas, 0, aasworld.numareas * sizeof(MidrangeArea));
    const float startfactor = 1.1f, goalfactor = 0.8f;
    int candidates = 0;
    for (int a = 1; a < aasworld.numareas; a++) {
        const AASAreaSettings *settings = &aasworld.areasettings[a];
        int admit = (filter & MIDRANGE_ALL) ||
                    ((filter & MIDRANGE_CLUSTER_PORTALS) && (settings->contents & AREACONTENT_CLUSTERPORTAL)) ||
                    ((filter & MIDRANGE_VIEW_PORTALS) && (settings->contents & AREACONTENT_VIEWPORTAL));
        if (!admit || !settings->reachcount)
            continue;
        int s = AAS_GoalAreaTravelTime(startareanum, startorigin, a, travelflags);
        if (!s || (double)s > (double)startfactor * direct)
            continue;
        int g = AAS_GoalAreaTravelTime(a, nullptr, goalareanum, travelflags);
        if (!g || (double)g > (double)goalfactor * direct)
            continue;
        midrangeareas[a].candidate = 1;
        midrangeareas[a].starttime = (unsigned short)s;
        midrangeareas[a].goaltime = (unsigned short)g;
        BotLogPrint("%d midrange area %d", candidates, a);
        candidates++;
    }
    int written = 0;
    for (int a = 1; a < aasworld.numareas && written < maxgoals; a++) {
        if (!midrangeareas[a].candidate)
            continue;
        numclusterareas = 0;
        AAS_FloodMidrangeSet(a);
        vec3f_t mid = {0, 0, 0};
        for (int i = 0; i < numclusterareas; i++)
            Vec3_Add(mid, aasworld.areas[clusterareas[i]].center, mid);
        Vec3_Scale(mid, 1.0f / numclusterareas, mid);
        float bestdist = 999999;
        int best = 0;
        for (int i = 0; i < numclusterareas; i++) {
            float dist = Vec3_Distance(aasworld.areas[clusterareas[i]].center, mid);
            if (dist < bestdist) {
                bestdist = dist;
                best = clusterareas[i];
            }
        }
        AASMidrangeGoal *goal = &goals[written++];
        Vec3_Copy(aasworld.areas[best].center, goal->origin);
        goal->areanum = best;
        goal->starttime = midrangeareas[best].starttime;
        goal->goaltime = midrangeareas[best].goaltime;
        goal->extratime = (unsigned short)(midrangeareas[best].starttime + midrangeareas[best].goaltime - direct);
    }
    return written;
}
