// Player movement from user commands: walking with gravity and jumps, or
// flying; each move slides along what the traces hit.  Deliberately simple:
// speed is reached at once, there is no friction, no stepping up stairs.
#include "jb_local.h"

enum { JB_MAX_BUMPS = 4 };

static void G_PlayerBox(float *mins, float *maxs)
{
    VecSet(mins, JB_PLAYER_MINS_XY, JB_PLAYER_MINS_XY, JB_PLAYER_MINS_Z);
    VecSet(maxs, JB_PLAYER_MAXS_XY, JB_PLAYER_MAXS_XY, JB_PLAYER_MAXS_Z);
}

void G_SetViewAngles(jbClient *client, jbUserCmd *cmd)
{
    int i;
    for (i = 0; i < 3; i++) {
        float a = JB_ShortToAngle(cmd->aimAngles[i] + client->ps.delta_angles[i]);
        if (a > 180.0f)
            a = a - 360.0f;
        if (i == 0) {
            if (a > 89.0f)
                a = 89.0f;
            if (a < -89.0f)
                a = -89.0f;
        }
        client->ps.viewangles[i] = a;
    }
}

// Removes the part of the velocity that goes into the plane, a little more
// so that the next move does not touch it again.
static void G_ClipVelocity(float *v, const float *normal)
{
    float backoff = VecDot(v, normal);
    if (backoff < 0.0f)
        backoff = backoff * 1.001f;
    else
        backoff = backoff / 1.001f;
    v[0] = v[0] - normal[0] * backoff;
    v[1] = v[1] - normal[1] * backoff;
    v[2] = v[2] - normal[2] * backoff;
}

// 1 when the player stands on something walkable; sets the ground entity.
static int G_GroundTrace(jbClient *client)
{
    float mins[3];
    float maxs[3];
    float down[3];
    jbTrace tr;
    G_PlayerBox(mins, maxs);
    VecCopy(client->ps.origin, down);
    down[2] = down[2] - 0.25f;
    trap_Trace(&tr, client->ps.origin, mins, maxs, down, client->ps.clientNum, JB_MASK_PLAYERSOLID);
    if (tr.solidThroughout || tr.moveFraction == 1.0f || tr.hitPlane.normal[2] < 0.7f) {
        client->ps.groundEntityNum = JB_ENTITYNUM_NONE;
        return 0;
    }
    client->ps.groundEntityNum = tr.hitEntity;
    return 1;
}

static void G_SlideMove(jbClient *client, float seconds)
{
    float planes[JB_MAX_BUMPS][3];
    float mins[3];
    float maxs[3];
    float end[3];
    float timeLeft = seconds;
    int planeCount = 0;
    int bump;
    jbTrace tr;
    G_PlayerBox(mins, maxs);
    for (bump = 0; bump < JB_MAX_BUMPS; bump++) {
        int i;
        VecMA(client->ps.origin, timeLeft, client->ps.velocity, end);
        trap_Trace(&tr, client->ps.origin, mins, maxs, end, client->ps.clientNum, JB_MASK_PLAYERSOLID);
        if (tr.solidThroughout) {
            // stuck inside something: stay put until it moves away
            VecSet(client->ps.velocity, 0.0f, 0.0f, 0.0f);
            return;
        }
        if (tr.moveFraction > 0.0f)
            VecCopy(tr.stopPoint, client->ps.origin);
        if (tr.moveFraction == 1.0f)
            return;
        timeLeft = timeLeft - timeLeft * tr.moveFraction;
        G_ClipVelocity(client->ps.velocity, tr.hitPlane.normal);
        // a move back into a plane already met ends in its corner
        for (i = 0; i < planeCount; i++) {
            if (VecDot(client->ps.velocity, planes[i]) < 0.0f) {
                VecSet(client->ps.velocity, 0.0f, 0.0f, 0.0f);
                return;
            }
        }
        VecCopy(tr.hitPlane.normal, planes[planeCount]);
        planeCount++;
    }
}

void G_MovePlayer(jbClient *client, jbUserCmd *cmd, int msec)
{
    float seconds = (float)msec * 0.001f;
    float angles[3];
    float forward[3];
    float right[3];
    float up[3];
    float wish[3];
    float length;
    float speed = (float)g_speed.integer;
    float fmove = (float)cmd->moveForward;
    float smove = (float)cmd->moveRight;
    float umove = (float)cmd->moveUp;
    int onGround;

    if (client->flying) {
        VecCopy(client->ps.viewangles, angles);
    } else {
        VecSet(angles, 0.0f, client->ps.viewangles[1], 0.0f);
    }
    trap_AngleVectors(angles, forward, right, up);
    wish[0] = forward[0] * fmove + right[0] * smove;
    wish[1] = forward[1] * fmove + right[1] * smove;
    wish[2] = forward[2] * fmove + right[2] * smove;
    if (client->flying)
        wish[2] = wish[2] + umove;
    // a diagonal is no faster than a straight move
    length = VecLength(wish);
    if (length > 127.0f)
        VecScale(wish, 127.0f / length, wish);
    VecScale(wish, speed / 127.0f, wish);

    if (client->flying) {
        VecCopy(wish, client->ps.velocity);
        client->ps.groundEntityNum = JB_ENTITYNUM_NONE;
    } else {
        onGround = G_GroundTrace(client);
        client->ps.velocity[0] = wish[0];
        client->ps.velocity[1] = wish[1];
        if (onGround) {
            if (umove > 0.0f) {
                client->ps.velocity[2] = JB_JUMP_VELOCITY;
                client->ps.groundEntityNum = JB_ENTITYNUM_NONE;
            } else if (client->ps.velocity[2] < 0.0f) {
                client->ps.velocity[2] = 0.0f;
            }
        } else {
            client->ps.velocity[2] = client->ps.velocity[2] - (float)g_gravity.integer * seconds;
        }
    }

    G_SlideMove(client, seconds);

    if (!client->flying) {
        if (G_GroundTrace(client) && client->ps.velocity[2] < 0.0f)
            client->ps.velocity[2] = 0.0f;
    }
    // whole numbers travel in fewer bits
    trap_SnapVector(client->ps.velocity);
    client->ps.pm_type = client->flying ? 1 : 0;
    client->ps.gravity = g_gravity.integer;
    client->ps.speed = g_speed.integer;
}
