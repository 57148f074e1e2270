// Movers: inline models of the map that move, so that snapshots carry moving
// entities.  A door opens while a player is within reach (and opens the area
// portal in its doorway), a platform rides up and down for ever, a rotating
// model turns about its vertical axis.  Positions are functions of the level
// time alone, so every form of the module puts a mover in the same place.
#include "jb_local.h"

// How close a player must come for a door to open (units around its box).
#define JB_DOOR_REACH 64.0f

static void G_SetMoverTrajectory(jbEntity *ent);

static const char *G_SpawnModel(jbEntity *ent)
{
    const char *model = G_SpawnValue("model", "");
    char text[JB_MAX_STRING];
    if (model[0] != '*') {
        text[0] = 0;
        JB_Strcat(text, JB_MAX_STRING, ent->g.classname);
        JB_Strcat(text, JB_MAX_STRING, " without an inline model");
        trap_Error(text);
    }
    trap_SetBrushModel(ent, model);
    trap_SetConfigstring(JB_CS_MODELS + ent->s.modelindex, model);
    ent->s.eType = ET_MOVER;
    level.moverCount++;
    return model;
}

static int G_MoveDuration(float distance, float speed)
{
    int ms;
    if (speed <= 0.0f)
        speed = 100.0f;
    ms = (int)(distance * 1000.0f / speed);
    return ms < 1 ? 1 : ms;
}

void G_SpawnDoor(jbEntity *ent)
{
    float angles[3];
    float dir[3];
    float size[3];
    float distance;
    float lip;
    float angle;
    int i;
    ent->g.kind = JB_KIND_DOOR;
    G_SpawnModel(ent);
    VecCopy(ent->s.origin, ent->g.pos1);
    angle = G_SpawnFloat("angle", 0.0f);
    if (angle == -1.0f) {
        VecSet(dir, 0.0f, 0.0f, 1.0f);
    } else if (angle == -2.0f) {
        VecSet(dir, 0.0f, 0.0f, -1.0f);
    } else {
        VecSet(angles, 0.0f, angle, 0.0f);
        trap_AngleVectors(angles, dir, 0, 0);
        // cos(90) is not quite 0: keep the axes a door moves along exact
        for (i = 0; i < 3; i++) {
            if (JB_Fabs(dir[i]) < 0.0001f)
                dir[i] = 0.0f;
        }
    }
    VecSub(ent->r.boxMax, ent->r.boxMin, size);
    lip = G_SpawnFloat("lip", 8.0f);
    distance = JB_Fabs(dir[0] * size[0]) + JB_Fabs(dir[1] * size[1]) + JB_Fabs(dir[2] * size[2]) - lip;
    if (distance < 0.0f)
        distance = 0.0f;
    VecMA(ent->g.pos1, distance, dir, ent->g.pos2);
    ent->g.speed = G_SpawnFloat("speed", 100.0f);
    ent->g.moveDuration = G_MoveDuration(distance, ent->g.speed);
    ent->g.waitTime = (int)(G_SpawnFloat("wait", 2.0f) * 1000.0f);
    ent->g.moverState = JB_MOVER_POS1;
    ent->g.moverSince = level.time;
    G_SetMoverTrajectory(ent);
    trap_LinkEntity(ent);
    // Area portals start closed and count their openers: the door opens its
    // portal once when it starts to open and closes it once when it is shut
    // again (closing one never opened is an error of the engine's count).
    ent->g.portalOpen = 0;
}

void G_SpawnPlat(jbEntity *ent)
{
    float height;
    ent->g.kind = JB_KIND_PLAT;
    G_SpawnModel(ent);
    VecCopy(ent->s.origin, ent->g.pos1);
    height = G_SpawnFloat("height", ent->r.boxMax[2] - ent->r.boxMin[2] - 8.0f);
    VecCopy(ent->g.pos1, ent->g.pos2);
    ent->g.pos2[2] = ent->g.pos2[2] + height;
    ent->g.speed = G_SpawnFloat("speed", 100.0f);
    ent->g.moveDuration = G_MoveDuration(JB_Fabs(height), ent->g.speed);
    ent->g.waitTime = (int)(G_SpawnFloat("wait", 1.0f) * 1000.0f);
    ent->g.moverState = JB_MOVER_POS1;
    ent->g.moverSince = level.time;
    G_SetMoverTrajectory(ent);
    trap_LinkEntity(ent);
}

void G_SpawnRotating(jbEntity *ent)
{
    ent->g.kind = JB_KIND_ROTATING;
    G_SpawnModel(ent);
    ent->g.speed = G_SpawnFloat("speed", 100.0f);
    ent->g.moverSince = level.time;
    ent->s.apos.trType = TR_LINEAR;
    ent->s.apos.trTime = level.time;
    VecSet(ent->s.apos.trDelta, 0.0f, ent->g.speed, 0.0f);
    ent->s.pos.trType = TR_STATIONARY;
    VecCopy(ent->s.origin, ent->s.pos.trBase);
    trap_LinkEntity(ent);
}

// Fraction of the way from pos1 to pos2 at time.
static float G_MoverFraction(jbEntity *ent, int time)
{
    float f = 0.0f;
    int elapsed = time - ent->g.moverSince;
    if (ent->g.moverState == JB_MOVER_POS2)
        return 1.0f;
    if (ent->g.moverState == JB_MOVER_POS1)
        return 0.0f;
    if (elapsed >= ent->g.moveDuration)
        f = 1.0f;
    else if (elapsed > 0)
        f = (float)elapsed / (float)ent->g.moveDuration;
    return ent->g.moverState == JB_MOVER_1TO2 ? f : 1.0f - f;
}

void G_MoverPosition(jbEntity *ent, int time, float *out)
{
    float delta[3];
    VecSub(ent->g.pos2, ent->g.pos1, delta);
    VecMA(ent->g.pos1, G_MoverFraction(ent, time), delta, out);
}

// The trajectory the client evaluates between snapshots.
static void G_SetMoverTrajectory(jbEntity *ent)
{
    float delta[3];
    int state = ent->g.moverState;
    if (state == JB_MOVER_1TO2 || state == JB_MOVER_2TO1) {
        float scale = 1000.0f / (float)ent->g.moveDuration;
        ent->s.pos.trType = TR_LINEAR_STOP;
        ent->s.pos.trTime = ent->g.moverSince;
        ent->s.pos.trDuration = ent->g.moveDuration;
        if (state == JB_MOVER_1TO2) {
            VecCopy(ent->g.pos1, ent->s.pos.trBase);
            VecSub(ent->g.pos2, ent->g.pos1, delta);
        } else {
            VecCopy(ent->g.pos2, ent->s.pos.trBase);
            VecSub(ent->g.pos1, ent->g.pos2, delta);
        }
        VecScale(delta, scale, ent->s.pos.trDelta);
    } else {
        ent->s.pos.trType = TR_STATIONARY;
        ent->s.pos.trTime = 0;
        ent->s.pos.trDuration = 0;
        VecCopy(state == JB_MOVER_POS2 ? ent->g.pos2 : ent->g.pos1, ent->s.pos.trBase);
        VecSet(ent->s.pos.trDelta, 0.0f, 0.0f, 0.0f);
    }
}

static void G_SetMoverState(jbEntity *ent, int state, int since)
{
    ent->g.moverState = state;
    ent->g.moverSince = since;
    G_SetMoverTrajectory(ent);
}

static int G_PlayerInReach(jbEntity *ent)
{
    float mins[3];
    float maxs[3];
    int i;
    VecAdd(ent->g.pos1, ent->r.boxMin, mins);
    VecAdd(ent->g.pos1, ent->r.boxMax, maxs);
    for (i = 0; i < 3; i++) {
        mins[i] = mins[i] - JB_DOOR_REACH;
        maxs[i] = maxs[i] + JB_DOOR_REACH;
    }
    return G_PlayerInBox(mins, maxs);
}

static void G_RunDoor(jbEntity *ent)
{
    int t = level.time;
    int state = ent->g.moverState;
    int elapsed = t - ent->g.moverSince;
    int reach = G_PlayerInReach(ent);
    if (reach)
        ent->g.lastTouch = t;
    if (state == JB_MOVER_POS1) {
        if (reach)
            G_SetMoverState(ent, JB_MOVER_1TO2, t);
    } else if (state == JB_MOVER_1TO2) {
        if (elapsed >= ent->g.moveDuration)
            G_SetMoverState(ent, JB_MOVER_POS2, ent->g.moverSince + ent->g.moveDuration);
    } else if (state == JB_MOVER_POS2) {
        if (t - ent->g.lastTouch >= ent->g.waitTime)
            G_SetMoverState(ent, JB_MOVER_2TO1, t);
    } else {
        if (reach) {
            // turn back from where it is
            int done = elapsed < ent->g.moveDuration ? elapsed : ent->g.moveDuration;
            G_SetMoverState(ent, JB_MOVER_1TO2, t - (ent->g.moveDuration - done));
        } else if (elapsed >= ent->g.moveDuration) {
            G_SetMoverState(ent, JB_MOVER_POS1, ent->g.moverSince + ent->g.moveDuration);
        }
    }
    // the doorway joins the two areas whenever the door is not shut
    if ((ent->g.moverState != JB_MOVER_POS1) != (ent->g.portalOpen != 0)) {
        ent->g.portalOpen = ent->g.moverState != JB_MOVER_POS1;
        trap_AdjustAreaPortalState(ent, ent->g.portalOpen);
    }
}

static void G_RunPlat(jbEntity *ent)
{
    int t = level.time;
    int state = ent->g.moverState;
    int elapsed = t - ent->g.moverSince;
    if (state == JB_MOVER_POS1 && elapsed >= ent->g.waitTime)
        G_SetMoverState(ent, JB_MOVER_1TO2, ent->g.moverSince + ent->g.waitTime);
    else if (state == JB_MOVER_1TO2 && elapsed >= ent->g.moveDuration)
        G_SetMoverState(ent, JB_MOVER_POS2, ent->g.moverSince + ent->g.moveDuration);
    else if (state == JB_MOVER_POS2 && elapsed >= ent->g.waitTime)
        G_SetMoverState(ent, JB_MOVER_2TO1, ent->g.moverSince + ent->g.waitTime);
    else if (state == JB_MOVER_2TO1 && elapsed >= ent->g.moveDuration)
        G_SetMoverState(ent, JB_MOVER_POS1, ent->g.moverSince + ent->g.moveDuration);
}

// Players standing on a mover ride along.
static void G_CarryRiders(jbEntity *ent, const float *delta)
{
    int i;
    for (i = 0; i < level.maxClients && i < JB_MAX_CLIENTS; i++) {
        jbEntity *p = &g_entities[i];
        jbClient *c = &g_clients[i];
        if (p->g.kind != JB_KIND_PLAYER || c->ps.groundEntityNum != ent->s.number)
            continue;
        VecAdd(c->ps.origin, delta, c->ps.origin);
        VecCopy(c->ps.origin, p->s.pos.trBase);
        VecCopy(c->ps.origin, p->s.origin);
        VecCopy(c->ps.origin, p->r.linkOrigin);
        trap_LinkEntity(p);
    }
}

void G_RunMover(jbEntity *ent)
{
    float pos[3];
    float delta[3];
    if (ent->g.kind == JB_KIND_ROTATING) {
        float turns;
        float yaw = ent->g.speed * (float)(level.time - ent->s.apos.trTime) * 0.001f;
        turns = trap_Floor(yaw / 360.0f);
        yaw = yaw - turns * 360.0f;
        ent->s.angles[1] = yaw;
        ent->r.linkAngles[1] = yaw;
        trap_LinkEntity(ent);
        return;
    }
    if (ent->g.kind == JB_KIND_DOOR)
        G_RunDoor(ent);
    else if (ent->g.kind == JB_KIND_PLAT)
        G_RunPlat(ent);
    else
        return;
    G_MoverPosition(ent, level.time, pos);
    if (VecEqual(pos, ent->r.linkOrigin))
        return;
    VecSub(pos, ent->r.linkOrigin, delta);
    VecCopy(pos, ent->s.origin);
    VecCopy(pos, ent->r.linkOrigin);
    trap_LinkEntity(ent);
    G_CarryRiders(ent, delta);
}

const char *G_MoverStateName(jbEntity *ent)
{
    int s = ent->g.moverState;
    if (ent->g.kind == JB_KIND_ROTATING)
        return "turning";
    if (ent->g.kind == JB_KIND_DOOR)
        return s == JB_MOVER_POS1 ? "closed" : s == JB_MOVER_1TO2 ? "opening" : s == JB_MOVER_POS2 ? "open" : "closing";
    return s == JB_MOVER_POS1 ? "bottom" : s == JB_MOVER_1TO2 ? "rising" : s == JB_MOVER_POS2 ? "top" : "lowering";
}
