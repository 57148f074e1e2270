// Debug drawing of the navigation data: lines and polygons the engine keeps
// and shows, made only through the import table's six debug slots.  Lines
// live in a table so that a frame's lines are all deleted at the next frame
// start.
#include <math.h>
#include <string.h>

#include "botlib/bl_aas.h"

namespace {

struct DebugLine {
    int handle;     // 0 none
    int shown;
};

DebugLine debuglines[AAS_MAX_DEBUG_LINES];
int numdebuglines;
int debugpolygons[AAS_MAX_DEBUG_POLYGONS];

// The reachability display's state.
int shownArea;
int shownReach;
float shownTime;

const int MAX_POLYGON_POINTS = 128;

void AAS_LineColourCycle(const int *cycle, int index, int *colour)
{
    *colour = cycle[index % 4];
}

}  // namespace

void AAS_ClearDebugLines(void)
{
    for (DebugLine &line : debuglines) {
        if (line.handle && botimport.linedelete)
            botimport.linedelete(line.handle);
        line.handle = 0;
        line.shown = 0;
    }
    numdebuglines = 0;
}

void AAS_ClearDebugPolygons(void)
{
    for (int &poly : debugpolygons) {
        if (poly && botimport.polydelete)
            botimport.polydelete(poly);
        poly = 0;
    }
}

void AAS_DrawDebugLine(const vec3f_t start, const vec3f_t end, int color)
{
    if (!botimport.linecreate || !botimport.lineshow)
        return;
    for (DebugLine &line : debuglines) {
        if (line.shown)
            continue;
        if (!line.handle) {
            line.handle = botimport.linecreate();
            numdebuglines++;
        }
        botimport.lineshow(line.handle, start, end, color);
        line.shown = 1;
        return;
    }
}

void AAS_DrawPermanentLine(const vec3f_t start, const vec3f_t end, int color)
{
    if (!botimport.linecreate || !botimport.lineshow)
        return;
    int handle = botimport.linecreate();
    botimport.lineshow(handle, start, end, color);
}

void AAS_ShowPolygon(int color, int count, const vec3f_t *points)
{
    if (!botimport.polycreate)
        return;
    for (int &poly : debugpolygons) {
        if (poly)
            continue;
        poly = botimport.polycreate(color, count, &points[0][0]);
        return;
    }
}

void AAS_DrawCross(const vec3f_t point, float halfSize, int color)
{
    for (int i = 0; i < 3; i++) {
        vec3f_t start, end;
        Vec3_Copy(point, start);
        Vec3_Copy(point, end);
        start[i] += halfSize;
        end[i] -= halfSize;
        AAS_DrawDebugLine(start, end, color);
        AAS_DrawPermanentLine(start, end, color);
    }
}

void AAS_DrawPlaneCross(const vec3f_t point, const vec3f_t normal, float dist, int, int color)
{
    // The axis the normal leans on most is solved from the plane equation;
    // the cross runs along the other two.
    int a = 0;
    for (int i = 1; i < 3; i++)
        if (fabsf(normal[i]) > fabsf(normal[a]))
            a = i;
    if (normal[a] == 0)
        return;
    for (int k = 1; k <= 2; k++) {
        const int along = (a + k) % 3;
        vec3f_t ends[2];
        for (int e = 0; e < 2; e++) {
            Vec3_Copy(point, ends[e]);
            ends[e][along] += e ? 6 : -6;
            const int b = (a + 1) % 3, c = (a + 2) % 3;
            ends[e][a] = (dist - normal[b] * ends[e][b] - normal[c] * ends[e][c]) / normal[a];
        }
        AAS_DrawDebugLine(ends[0], ends[1], color);
    }
}

void AAS_ShowBoundingBox(const vec3f_t origin, const vec3f_t mins, const vec3f_t maxs)
{
    vec3f_t corners[8];
    for (int i = 0; i < 8; i++) {
        corners[i][0] = origin[0] + ((i & 1) ? maxs[0] : mins[0]);
        corners[i][1] = origin[1] + ((i & 2) ? maxs[1] : mins[1]);
        corners[i][2] = origin[2] + ((i & 4) ? maxs[2] : mins[2]);
    }
    // Corners differing in one bit share an edge.
    for (int i = 0; i < 8; i++)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(i & bit))
                AAS_DrawDebugLine(corners[i], corners[i | bit], 1);
}

void AAS_ShowFace(int facenum)
{
    if (facenum < 0)
        facenum = -facenum;
    if (facenum >= aasworld.numfaces) {
        BotImport_Print(BOTPRINT_ERROR, "facenum %d out of range\n", facenum);
        return;
    }
    static const int cycle[4] = {1, 2, 3, 4};
    const AASFace &face = aasworld.faces[facenum];
    for (int i = 0; i < face.edgecount; i++) {
        int edgenum = aasworld.edgeindex[face.firstedgeindex + i];
        if (edgenum < 0)
            edgenum = -edgenum;
        if (edgenum >= aasworld.numedges) {
            BotImport_Print(BOTPRINT_ERROR, "edgenum %d out of range\n", edgenum);
            return;
        }
        int colour;
        AAS_LineColourCycle(cycle, i, &colour);
        const AASEdge &edge = aasworld.edges[edgenum];
        AAS_DrawDebugLine(aasworld.vertexes[edge.vertexes[0]], aasworld.vertexes[edge.vertexes[1]], colour);
    }
    if (face.edgecount <= 0)
        return;
    int first = aasworld.edgeindex[face.firstedgeindex];
    const AASEdge &edge = aasworld.edges[first < 0 ? -first : first];
    const float *start = aasworld.vertexes[edge.vertexes[first < 0 ? 1 : 0]];
    vec3f_t end;
    Vec3_MulAdd(start, 20, aasworld.planes[face.plane].normal, end);
    AAS_DrawDebugLine(start, end, 1);
}

void AAS_ShowFacePolygon(int facenum, int color, int reverse)
{
    if (facenum < 0)
        facenum = -facenum;
    if (facenum >= aasworld.numfaces) {
        BotImport_Print(BOTPRINT_ERROR, "facenum %d out of range\n", facenum);
        return;
    }
    const AASFace &face = aasworld.faces[facenum];
    vec3f_t points[MAX_POLYGON_POINTS];
    int count = face.edgecount < MAX_POLYGON_POINTS ? face.edgecount : MAX_POLYGON_POINTS;
    for (int i = 0; i < count; i++) {
        int edgenum = aasworld.edgeindex[face.firstedgeindex + (reverse ? face.edgecount - 1 - i : i)];
        const AASEdge &edge = aasworld.edges[edgenum < 0 ? -edgenum : edgenum];
        // The edge's first vertex in walking order: the walk turns round
        // when the polygon is reversed.
        int side = (edgenum < 0) != (reverse != 0);
        Vec3_Copy(aasworld.vertexes[edge.vertexes[side]], points[i]);
    }
    AAS_ShowPolygon(color, count, points);
}

void AAS_ShowArea(int areanum, int groundFacesOnly)
{
    if (areanum < 0 || areanum >= aasworld.numareas) {
        BotImport_Print(BOTPRINT_ERROR, "area %d out of range [0, %d]\n", areanum, aasworld.numareas);
        return;
    }
    const AASArea &area = aasworld.areas[areanum];
    if (area.facecount <= 0) {
        const vec3f_t zero = {0, 0, 0};
        AAS_ShowBoundingBox(zero, area.mins, area.maxs);
        return;
    }
    static int edges[1024];
    int numedges = 0;
    for (int i = 0; i < area.facecount; i++) {
        int facenum = aasworld.faceindex[area.firstfaceindex + i];
        const AASFace &face = aasworld.faces[facenum < 0 ? -facenum : facenum];
        if (groundFacesOnly && !(face.faceflags & (FACEFLAG_GROUND | FACEFLAG_LADDER)))
            continue;
        for (int j = 0; j < face.edgecount; j++) {
            int edgenum = aasworld.edgeindex[face.firstedgeindex + j];
            if (edgenum < 0)
                edgenum = -edgenum;
            bool known = false;
            for (int k = 0; k < numedges; k++)
                if (edges[k] == edgenum) {
                    known = true;
                    break;
                }
            if (!known && numedges < 1024)
                edges[numedges++] = edgenum;
        }
    }
    static const int cycle[4] = {1, 3, 2, 4};
    for (int i = 0; i < numedges; i++) {
        int colour;
        AAS_LineColourCycle(cycle, i, &colour);
        const AASEdge &edge = aasworld.edges[edges[i]];
        AAS_DrawDebugLine(aasworld.vertexes[edge.vertexes[0]], aasworld.vertexes[edge.vertexes[1]], colour);
    }
}

void AAS_ShowAreaPolygons(int areanum, int color, int groundFacesOnly)
{
    if (areanum < 0 || areanum >= aasworld.numareas) {
        BotImport_Print(BOTPRINT_ERROR, "area %d out of range [0, %d]\n", areanum, aasworld.numareas);
        return;
    }
    const AASArea &area = aasworld.areas[areanum];
    for (int i = 0; i < area.facecount; i++) {
        int facenum = aasworld.faceindex[area.firstfaceindex + i];
        if (facenum < 0)
            facenum = -facenum;
        const AASFace &face = aasworld.faces[facenum];
        if (groundFacesOnly && !(face.faceflags & (FACEFLAG_GROUND | FACEFLAG_LADDER)))
            continue;
        AAS_ShowFacePolygon(facenum, color, face.frontarea != areanum);
    }
}

void AAS_DrawArrow(const vec3f_t start, const vec3f_t end, int lineColor, int arrowColor)
{
    vec3f_t dir, cross, back, barb;
    Vec3_Sub(end, start, dir);
    Vec3_Normalize(dir);
    if (fabsf(dir[2]) > 0.99f) {
        Vec3_Set(cross, 1, 0, 0);
    } else {
        const vec3f_t up = {0, 0, 1};
        Vec3_Cross(dir, up, cross);
        Vec3_Normalize(cross);
    }
    AAS_DrawDebugLine(start, end, lineColor);
    Vec3_MulAdd(end, -6, dir, back);
    Vec3_MulAdd(back, 6, cross, barb);
    AAS_DrawDebugLine(end, barb, arrowColor);
    Vec3_MulAdd(back, -6, cross, barb);
    AAS_DrawDebugLine(end, barb, arrowColor);
}

void AAS_ShowReachability(const AASReachability *reach)
{
    AAS_DrawArrow(reach->start, reach->end, 3, 4);
    const int kind = reach->traveltype & TRAVEL_KIND_MASK;
    vec3f_t dir, velocity, cmdmove;
    Vec3_Sub(reach->end, reach->start, dir);
    dir[2] = 0;
    Vec3_Normalize(dir);
    AASMovePrediction move;
    const int landEvents = MOVESTOP_HIT_GROUND_AREA | MOVESTOP_TOUCH_JUMPPAD | MOVESTOP_HIT_GROUND_DAMAGE |
                           MOVESTOP_ENTER_LAVA | MOVESTOP_ENTER_SLIME | MOVESTOP_ENTER_WATER;
    if (kind == TRAVEL_KIND_JUMP || kind == TRAVEL_KIND_LEDGE_DROP) {
        float speed;
        AAS_HorizontalJumpSpeed(aassettings.phys_jumpvel, reach->start, reach->end, &speed);
        Vec3_Scale(dir, speed, velocity);
        Vec3_Set(cmdmove, 0, 0, aassettings.phys_jumpvel);
        PredictMovement(&move, -1, reach->start, PRESENCEKIND_NORMAL, 1, velocity, cmdmove, 3, 30, 0.1f,
                        MOVESTOP_HIT_GROUND | MOVESTOP_ENTER_WATER | MOVESTOP_ENTER_SLIME | MOVESTOP_ENTER_LAVA |
                            MOVESTOP_HIT_GROUND_DAMAGE,
                        0, nullptr, nullptr, 1);
        if (kind == TRAVEL_KIND_JUMP) {
            vec3f_t runstart;
            AAS_JumpRunUpStart(reach, runstart);
            AAS_DrawCross(runstart, 4, 3);
        }
    } else if (kind == TRAVEL_KIND_ROCKET_JUMP) {
        float lift = AAS_RocketJumpLift(reach->start);
        float speed;
        AAS_HorizontalJumpSpeed(lift, reach->start, reach->end, &speed);
        Vec3_Set(velocity, 0, 0, lift);
        Vec3_Scale(dir, speed, cmdmove);
        PredictMovement(&move, -1, reach->start, PRESENCEKIND_NORMAL, 1, velocity, cmdmove, 30, 30, 0.1f,
                        landEvents, reach->area, nullptr, nullptr, 1);
    } else if (kind == TRAVEL_KIND_JUMP_PAD) {
        Vec3_Scale(dir, (float)reach->edge, velocity);
        velocity[2] = (float)reach->face;
        Vec3_Clear(cmdmove);
        PredictMovement(&move, -1, reach->start, PRESENCEKIND_NORMAL, 1, velocity, cmdmove, 0, 30, 0.1f,
                        landEvents, reach->area, nullptr, nullptr, 1);
    }
}

void AAS_ShowReachableAreas(int areanum)
{
    if (areanum <= 0 || areanum >= aasworld.numareas || areanum >= aasworld.numareasettings)
        return;
    const AASAreaSettings &s = aasworld.areasettings[areanum];
    if (s.reachcount <= 0)
        return;
    if (areanum != shownArea) {
        shownArea = areanum;
        shownReach = 0;
        shownTime = AAS_CurrentTime();
    } else if (AAS_CurrentTime() - shownTime > 1.5f) {
        shownReach = (shownReach + 1) % s.reachcount;
        shownTime = AAS_CurrentTime();
        BotImport_Print(BOTPRINT_MESSAGE, "\n");
    }
    if (shownReach >= s.reachcount)
        shownReach = 0;
    AASReachability reach = aasworld.reachability[s.firstreach + shownReach];
    AAS_ShowReachability(&reach);
}

void AAS_FloodAreas(const vec3f_t origin)
{
    int start = AAS_PointAreaNum(origin);
    if (!start)
        return;
    const int cluster = aasworld.areasettings[start].cluster;
    unsigned char *seen = static_cast<unsigned char *>(BotMemAllocCleared(aasworld.numareas));
    int *stack = static_cast<int *>(BotMemAlloc(aasworld.numareas * (int)sizeof(int)));
    int top = 0;
    seen[start] = 1;
    stack[top++] = start;
    while (top > 0) {
        const int areanum = stack[--top];
        AAS_ShowAreaPolygons(areanum, 1, 1);
        const AASArea &area = aasworld.areas[areanum];
        const AASAreaSettings &s = aasworld.areasettings[areanum];
        for (int i = 0; i < area.facecount + s.reachcount; i++) {
            int next;
            if (i < area.facecount) {
                int facenum = aasworld.faceindex[area.firstfaceindex + i];
                const AASFace &face = aasworld.faces[facenum < 0 ? -facenum : facenum];
                next = face.frontarea == areanum ? face.backarea : face.frontarea;
            } else {
                next = aasworld.reachability[s.firstreach + i - area.facecount].area;
            }
            if (next <= 0 || next >= aasworld.numareas || seen[next])
                continue;
            const AASAreaSettings &ns = aasworld.areasettings[next];
            if ((ns.contents & AREACONTENT_VIEWPORTAL) || ns.cluster != cluster)
                continue;
            seen[next] = 1;
            stack[top++] = next;
        }
    }
    BotMemFree(stack);
    BotMemFree(seen);
}
