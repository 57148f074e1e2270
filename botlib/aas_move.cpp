// Movement physics over the navigation data: a frame-by-frame prediction of
// how a player body moves (gravity, friction, acceleration toward a wished
// direction, jumping, stepping, sliding, swimming) that stops at the first
// of a chosen set of events, the movement settings it uses, and the small
// physics questions and jump formulas the reachability computation and the
// movement AI ask.
//
// The prediction works on the frame move v (velocity x frame time): the
// distance one frame covers.  Velocities handed in and out are per second.
#include <math.h>
#include <string.h>

#include "botlib/bl_aas.h"
#include "botlib/bl_libvar.h"

AASMoveSettings aassettings;

namespace {

struct MoveSettingVar {
    const char *name;
    const char *fallback;
    float AASMoveSettings::*field;
};

const MoveSettingVar moveSettingVars[] = {
    {"phys_friction", "6", &AASMoveSettings::phys_friction},
    {"phys_stopspeed", "100", &AASMoveSettings::phys_stopspeed},
    {"phys_gravity", "800", &AASMoveSettings::phys_gravity},
    {"phys_waterfriction", "1", &AASMoveSettings::phys_waterfriction},
    {"phys_watergravity", "400", &AASMoveSettings::phys_watergravity},
    {"phys_maxvelocity", "320", &AASMoveSettings::phys_maxvelocity},
    {"phys_maxwalkvelocity", "320", &AASMoveSettings::phys_maxwalkvelocity},
    {"phys_maxcrouchvelocity", "100", &AASMoveSettings::phys_maxcrouchvelocity},
    {"phys_maxswimvelocity", "150", &AASMoveSettings::phys_maxswimvelocity},
    {"phys_walkaccelerate", "10", &AASMoveSettings::phys_walkaccelerate},
    {"phys_airaccelerate", "1", &AASMoveSettings::phys_airaccelerate},
    {"phys_swimaccelerate", "4", &AASMoveSettings::phys_swimaccelerate},
    {"phys_maxstep", "19", &AASMoveSettings::phys_maxstep},
    {"phys_maxsteepness", "0.7", &AASMoveSettings::phys_maxsteepness},
    {"phys_maxwaterjump", "18", &AASMoveSettings::phys_maxwaterjump},
    {"phys_maxbarrier", "33", &AASMoveSettings::phys_maxbarrier},
    {"phys_jumpvel", "270", &AASMoveSettings::phys_jumpvel},
    {"phys_falldelta5", "40", &AASMoveSettings::phys_falldelta5},
    {"phys_falldelta10", "60", &AASMoveSettings::phys_falldelta10},
    {"rs_waterjump", "400", &AASMoveSettings::rs_waterjump},
    {"rs_teleport", "50", &AASMoveSettings::rs_teleport},
    {"rs_barrierjump", "100", &AASMoveSettings::rs_barrierjump},
    {"rs_startcrouch", "300", &AASMoveSettings::rs_startcrouch},
    {"rs_startgrapple", "500", &AASMoveSettings::rs_startgrapple},
    {"rs_startwalkoffledge", "70", &AASMoveSettings::rs_startwalkoffledge},
    {"rs_startjump", "300", &AASMoveSettings::rs_startjump},
    {"rs_rocketjump", "500", &AASMoveSettings::rs_rocketjump},
    {"rs_vrekjump", "500", &AASMoveSettings::rs_vrekjump},
    {"rs_jumppad", "250", &AASMoveSettings::rs_jumppad},
    {"rs_aircontrolledjumppad", "300", &AASMoveSettings::rs_aircontrolledjumppad},
    {"rs_funcbob", "300", &AASMoveSettings::rs_funcbob},
    {"rs_startelevator", "50", &AASMoveSettings::rs_startelevator},
    {"rs_falldamage5", "300", &AASMoveSettings::rs_falldamage5},
    {"rs_falldamage10", "500", &AASMoveSettings::rs_falldamage10},
    {"rs_maxfallheight", "0", &AASMoveSettings::rs_maxfallheight},
    {"rs_maxjumpfallheight", "450", &AASMoveSettings::rs_maxjumpfallheight},
};

const int SUBMOVE_LIMIT = 20;

// Friction on the horizontal speed only.
void AAS_ApplyFriction(vec3f_t vel, float friction, float stopspeed, float frametime)
{
    float speed = sqrtf(vel[0] * vel[0] + vel[1] * vel[1]);
    if (speed == 0)
        return;
    float control = speed < stopspeed ? stopspeed : speed;
    float newspeed = speed - frametime * control * friction;
    if (newspeed < 0)
        newspeed = 0;
    newspeed /= speed;
    vel[0] *= newspeed;
    vel[1] *= newspeed;
}

void AAS_Accelerate(vec3f_t vel, float frametime, const vec3f_t wishdir, float wishspeed, float accel)
{
    float add = wishspeed - Vec3_Dot(vel, wishdir);
    if (add <= 0)
        return;
    float speed = accel * frametime * wishspeed;
    if (speed > add)
        speed = add;
    Vec3_MulAdd(vel, speed, wishdir, vel);
}

// The move from start to end enters the box grown by the presence box: the
// trace then holds the entry point.
bool AAS_ClipToBox(AASBoxTrace &trace, const vec3f_t start, const vec3f_t end, int presence, const vec3f_t mins,
                   const vec3f_t maxs)
{
    vec3f_t pmins, pmaxs, absmins, absmaxs;
    AAS_PresenceTypeBoundingBox(presence, pmins, pmaxs);
    Vec3_Sub(mins, pmaxs, absmins);
    Vec3_Sub(maxs, pmins, absmaxs);
    for (int i = 0; i < 3; i++) {
        if (start[i] < absmins[i] && end[i] < absmins[i])
            return false;
        if (start[i] > absmaxs[i] && end[i] > absmaxs[i])
            return false;
    }
    for (int i = 0; i < 3; i++) {
        float plane = start[i] < end[i] ? absmins[i] : absmaxs[i];
        float denom = (start[i] - plane) - (end[i] - plane);
        if (denom == 0)
            continue;
        float f = (start[i] - plane) / denom;
        vec3f_t mid, delta;
        Vec3_Sub(end, start, delta);
        Vec3_MulAdd(start, f, delta, mid);
        int j = (i + 1) % 3, k = (i + 2) % 3;
        if (mid[j] > absmins[j] && mid[j] < absmaxs[j] && mid[k] > absmins[k] && mid[k] < absmaxs[k]) {
            trace.fraction = f;
            Vec3_Copy(mid, trace.stoppoint);
            trace.solidatstart = 0;
            trace.entity = 0;
            trace.area = 0;
            trace.previousarea = 0;
            trace.planenum = 0;
            return true;
        }
    }
    return false;
}

// The plane a trace reports; a zero plane when there is no data to hold it
// (a trace over no navigation data stops at once with plane 0).
const AASPlane &AAS_TracePlane(int planenum)
{
    static const AASPlane none = {{0, 0, 0}, 0, 0};
    if (!aasworld.planes || planenum < 0 || planenum >= aasworld.numplanes)
        return none;
    return aasworld.planes[planenum];
}

int AAS_AreaContentsAt(const vec3f_t point)
{
    int area = AAS_PointAreaNum(point);
    return area ? aasworld.areasettings[area].contents : 0;
}

// Fills the common part of every stop.
int AAS_StopPrediction(AASMovePrediction *move, const vec3f_t point, int area, const vec3f_t v, float frametime,
                       const AASBoxTrace *trace, int presence, int reason, int stopcontents, int frame)
{
    Vec3_Copy(point, move->stoppoint);
    move->stoparea = area;
    Vec3_Scale(v, 1.0f / frametime, move->velocity);
    if (trace)
        move->trace = *trace;
    move->presencetype = presence;
    move->reason = reason;
    move->stopcontents = stopcontents;
    move->frames = frame;
    move->time = frame * frametime;
    return 1;
}

}  // namespace

void AAS_ReadMoveSettings(void)
{
    for (const MoveSettingVar &var : moveSettingVars)
        aassettings.*var.field = LibVarRegisterValue(var.name, var.fallback);
}

int PredictMovement(AASMovePrediction *move, int entity, const vec3f_t origin, int presenceKind, int onGround,
                    const vec3f_t velocity, const vec3f_t cmdMove, int cmdFrames, int maxFrames, float frameTime,
                    int stopEvents, int stopArea, const vec3f_t boxMins, const vec3f_t boxMaxs, int visualize)
{
    if (frameTime <= 0)
        frameTime = 0.1f;
    const AASMoveSettings s = aassettings;
    const float jumpmove = s.phys_jumpvel * frameTime;
    memset(move, 0, sizeof(*move));
    AASBoxTrace trace;
    memset(&trace, 0, sizeof(trace));
    int presence = presenceKind;
    vec3f_t p, v;
    Vec3_Copy(origin, p);
    p[2] += 0.25f;
    Vec3_Scale(velocity, frameTime, v);
    int jumpframe = -1;
    const int areaEvents =
        MOVESTOP_ENTER_AREA | MOVESTOP_TOUCH_JUMPPAD | MOVESTOP_TOUCH_TELEPORTER | MOVESTOP_TOUCH_CLUSTERPORTAL;

    int n;
    for (n = 0; n < maxFrames; n++) {
        const int swimming = AAS_IsSwimming(p);
        const float gravity = swimming ? s.phys_watergravity : s.phys_gravity;
        v[2] -= gravity * 0.1f * frameTime;

        // The ground uses the water value on dry land: the settings' names
        // are crossed, and the game's movement matches this.
        float friction = 0;
        if (onGround)
            friction = swimming ? s.phys_friction : s.phys_waterfriction;
        else if (swimming)
            friction = s.phys_friction;
        if (friction) {
            vec3f_t vel;
            Vec3_Scale(v, 1.0f / frameTime, vel);
            AAS_ApplyFriction(vel, friction, s.phys_stopspeed, frameTime);
            Vec3_Scale(vel, frameTime, v);
        }

        bool crouch = false;
        if (n < cmdFrames) {
            float maxvel = s.phys_maxwalkvelocity;
            float accelerate = s.phys_airaccelerate;
            vec3f_t wishdir;
            Vec3_Copy(cmdMove, wishdir);
            if (onGround) {
                if (cmdMove[2] < -300) {
                    crouch = true;
                    maxvel = s.phys_maxcrouchvelocity;
                }
                if (!swimming && cmdMove[2] > 1) {
                    v[2] = jumpmove - gravity * 0.1f * frameTime + 5;
                    jumpframe = n;
                } else {
                    accelerate = s.phys_walkaccelerate;
                }
            }
            if (swimming) {
                maxvel = s.phys_maxswimvelocity;
                accelerate = s.phys_swimaccelerate;
            } else {
                wishdir[2] = 0;
            }
            float wishspeed = Vec3_Normalize(wishdir);
            if (wishspeed > maxvel)
                wishspeed = maxvel;
            vec3f_t vel;
            Vec3_Scale(v, 1.0f / frameTime, vel);
            AAS_Accelerate(vel, frameTime, wishdir, wishspeed, accelerate);
            Vec3_Scale(vel, frameTime, v);
        }

        if (crouch)
            presence = PRESENCEKIND_CROUCH;
        else if (presence == PRESENCEKIND_CROUCH && (AAS_PresenceAtPoint(p) & PRESENCEKIND_NORMAL))
            presence = PRESENCEKIND_NORMAL;

        vec3f_t framestart, left;
        Vec3_Copy(p, framestart);
        Vec3_Copy(v, left);
        for (int sub = 0;; sub++) {
            if (sub >= SUBMOVE_LIMIT) {
                memset(move, 0, sizeof(*move));
                return 0;
            }
            vec3f_t end;
            Vec3_Add(p, left, end);
            trace = AAS_TraceBoundingBox(p, end, presence, entity);
            if (visualize) {
                if (trace.solidatstart)
                    BotImport_Print(BOTPRINT_MESSAGE, "PredictMovement: start solid\n");
                AAS_DrawDebugLine(p, trace.stoppoint, 1);
            }
            if (stopEvents & areaEvents) {
                int areas[20];
                float points[20][3];
                int count = AAS_TraceAreas(p, trace.stoppoint, areas, points, 20);
                for (int i = 0; i < count; i++) {
                    const int contents = aasworld.areasettings[areas[i]].contents;
                    int reason = 0;
                    if ((stopEvents & MOVESTOP_ENTER_AREA) && areas[i] == stopArea)
                        reason = MOVESTOP_ENTER_AREA;
                    else if ((stopEvents & MOVESTOP_TOUCH_JUMPPAD) && n > 0 && (contents & AREACONTENT_JUMPPAD))
                        reason = MOVESTOP_TOUCH_JUMPPAD;
                    else if ((stopEvents & MOVESTOP_TOUCH_TELEPORTER) && (contents & AREACONTENT_TELEPORTER))
                        reason = MOVESTOP_TOUCH_TELEPORTER;
                    else if ((stopEvents & MOVESTOP_TOUCH_CLUSTERPORTAL) && (contents & AREACONTENT_CLUSTERPORTAL))
                        reason = MOVESTOP_TOUCH_CLUSTERPORTAL;
                    if (reason)
                        return AAS_StopPrediction(move, points[i], areas[i], v, frameTime, &trace, presence, reason,
                                                  0, n);
                }
            }
            if ((stopEvents & MOVESTOP_HIT_BOX) && boxMins && boxMaxs) {
                AASBoxTrace boxtrace = trace;
                if (AAS_ClipToBox(boxtrace, p, trace.stoppoint, presence, boxMins, boxMaxs))
                    return AAS_StopPrediction(move, boxtrace.stoppoint, AAS_PointAreaNum(boxtrace.stoppoint), v,
                                              frameTime, &boxtrace, presence, MOVESTOP_HIT_BOX, 0, n);
            }
            Vec3_Copy(trace.stoppoint, p);
            if (trace.fraction >= 1)
                break;

            const AASPlane &plane = AAS_TracePlane(trace.planenum);
            if ((stopEvents & MOVESTOP_HIT_GROUND_AREA) && plane.normal[2] > s.phys_maxsteepness) {
                vec3f_t up;
                Vec3_Copy(p, up);
                up[2] += 0.5f;
                if (AAS_PointAreaNum(up) == stopArea)
                    return AAS_StopPrediction(move, p, stopArea, v, frameTime, &trace, presence,
                                              MOVESTOP_HIT_GROUND_AREA, 0, n);
            }
            // A wall: try stepping onto it, unless a jump has just begun.
            if (plane.normal[2] == 0 && !(jumpframe >= 0 && n - jumpframe <= 2)) {
                vec3f_t stepstart, stepend;
                Vec3_MulAdd(p, -0.25f, plane.normal, stepend);
                Vec3_Copy(stepend, stepstart);
                stepstart[2] += s.phys_maxstep;
                AASBoxTrace steptrace = AAS_TraceBoundingBox(stepstart, stepend, presence, entity);
                if (!steptrace.solidatstart &&
                    AAS_TracePlane(steptrace.planenum).normal[2] > s.phys_maxsteepness) {
                    Vec3_Sub(end, steptrace.stoppoint, left);
                    left[2] = 0;
                    v[2] = 0;
                    if (visualize && steptrace.stoppoint[2] - p[2] > 0.125f) {
                        vec3f_t top;
                        Vec3_Set(top, p[0], p[1], steptrace.stoppoint[2]);
                        AAS_DrawDebugLine(p, top, 3);
                    }
                    p[2] = steptrace.stoppoint[2];
                    continue;
                }
            }
            // Slide along the plane.
            const float oldz = v[2];
            for (int i = 0; i < 3; i++) {
                left[i] -= Vec3_Dot(left, plane.normal) * plane.normal[i];
                v[i] -= Vec3_Dot(v, plane.normal) * plane.normal[i];
            }
            if (plane.normal[2] > s.phys_maxsteepness)
                onGround = 1;
            if (stopEvents & MOVESTOP_HIT_GROUND_DAMAGE) {
                float fall = 0;
                if (oldz < 0 && v[2] > oldz && !onGround)
                    fall = oldz;
                else if (onGround)
                    fall = v[2] - oldz;
                if (fall) {
                    float damage = (10 * fall) * (10 * fall) * 0.0001f;
                    if (!swimming && damage > 40) {
                        AAS_StopPrediction(move, p, AAS_PointAreaNum(p), v, frameTime, &trace, presence,
                                           MOVESTOP_HIT_GROUND_DAMAGE, 0, n);
                        Vec3_Copy(v, move->velocity);
                        return 1;
                    }
                }
            }
        }

        if (v[2] <= 10) {
            vec3f_t below;
            Vec3_Copy(p, below);
            below[2] -= 22;
            const int pc = AAS_ContentsAtPoint(below);
            const int ac = AAS_AreaContentsAt(p);
            int reason = 0;
            if ((pc & AAS_ENGINE_CONTENTS_LAVA) || (ac & AREACONTENT_LAVA))
                reason |= MOVESTOP_ENTER_LAVA;
            if ((pc & AAS_ENGINE_CONTENTS_SLIME) || (ac & AREACONTENT_SLIME))
                reason |= MOVESTOP_ENTER_SLIME;
            if ((pc & AAS_ENGINE_CONTENTS_WATER) || (ac & AREACONTENT_WATER))
                reason |= MOVESTOP_ENTER_WATER;
            reason &= stopEvents;
            if (reason)
                return AAS_StopPrediction(move, p, AAS_PointAreaNum(p), v, frameTime, nullptr, presence, reason, pc,
                                          n);
        }

        onGround = AAS_StandingOnGround(p, presence, entity);
        if (onGround) {
            if (stopEvents & MOVESTOP_HIT_GROUND)
                return AAS_StopPrediction(move, p, AAS_PointAreaNum(p), v, frameTime, &trace, presence,
                                          MOVESTOP_HIT_GROUND, 0, n);
        } else if (stopEvents & MOVESTOP_LEAVE_GROUND) {
            return AAS_StopPrediction(move, p, AAS_PointAreaNum(p), v, frameTime, &trace, presence,
                                      MOVESTOP_LEAVE_GROUND, 0, n);
        } else if (stopEvents & MOVESTOP_GAP) {
            vec3f_t down;
            Vec3_Copy(p, down);
            down[2] -= s.phys_maxbarrier + 48;
            AASBoxTrace gaptrace = AAS_TraceBoundingBox(p, down, PRESENCEKIND_CROUCH, -1);
            if (!gaptrace.solidatstart && gaptrace.stoppoint[2] < p[2] - s.phys_maxstep - 1 &&
                !(AAS_ContentsAtPoint(gaptrace.stoppoint) & AAS_ENGINE_CONTENTS_WATER))
                return AAS_StopPrediction(move, framestart, AAS_PointAreaNum(framestart), v, frameTime, &trace,
                                          presence, MOVESTOP_GAP, 0, n);
        }
    }
    return AAS_StopPrediction(move, p, AAS_PointAreaNum(p), v, frameTime, nullptr, presence, 0, 0, n);
}

int AAS_RunMovementPrediction(AASMovePrediction *move, int entity, const float *origin, int presenceKind,
                              int onGround, const float *velocity, const float *cmdMove, int cmdFrames,
                              int maxFrames, float frameTime, int stopEvents, int stopArea, int visualize)
{
    // No box comes through this call, so a box event has nothing to stop at.
    return PredictMovement(move, entity, origin, presenceKind, onGround, velocity, cmdMove, cmdFrames, maxFrames,
                           frameTime, stopEvents & ~MOVESTOP_HIT_BOX, stopArea, nullptr, nullptr, visualize);
}

int AAS_PredictMovementIntoBox(AASMovePrediction *move, int entity, const vec3f_t origin, int presenceKind,
                               int onGround, const vec3f_t velocity, const vec3f_t cmdMove, int cmdFrames,
                               int maxFrames, float frameTime, const vec3f_t boxMins, const vec3f_t boxMaxs,
                               int visualize)
{
    return PredictMovement(move, entity, origin, presenceKind, onGround, velocity, cmdMove, cmdFrames, maxFrames,
                           frameTime, MOVESTOP_HIT_BOX, 0, boxMins, boxMaxs, visualize);
}

int AAS_StandingOnGround(const vec3f_t origin, int presenceKind, int passEntity)
{
    vec3f_t end;
    Vec3_Copy(origin, end);
    end[2] -= 10;
    AASBoxTrace trace = AAS_TraceBoundingBox(origin, end, presenceKind, passEntity);
    if (trace.solidatstart || trace.fraction >= 1)
        return 0;
    if (origin[2] - trace.stoppoint[2] > 10)
        return 0;
    return AAS_TracePlane(trace.planenum).normal[2] >= aassettings.phys_maxsteepness;
}

int AAS_IsSwimming(const float *point)
{
    vec3f_t test;
    Vec3_Copy(point, test);
    test[2] -= 2;
    return (AAS_ContentsAtPoint(test) &
            (AAS_ENGINE_CONTENTS_LAVA | AAS_ENGINE_CONTENTS_SLIME | AAS_ENGINE_CONTENTS_WATER)) != 0;
}

int AAS_NearLadder(const vec3f_t origin)
{
    static const float offsets[5][2] = {{0, 0}, {1, 0}, {1, 1}, {-1, 1}, {-1, -1}};
    int area = 0;
    for (int i = 0; i < 5 && !area; i++) {
        vec3f_t test;
        Vec3_Set(test, origin[0] + offsets[i][0], origin[1] + offsets[i][1], origin[2]);
        area = AAS_PointAreaNum(test);
    }
    if (!area)
        return 0;
    const AASAreaSettings &s = aasworld.areasettings[area];
    if (!(s.areaflags & AREAFLAG_LADDER) || !(s.presencetype & PRESENCEKIND_NORMAL))
        return 0;
    const AASArea &a = aasworld.areas[area];
    for (int i = 0; i < a.facecount; i++) {
        int facenum = aasworld.faceindex[a.firstfaceindex + i];
        const AASFace &face = aasworld.faces[facenum < 0 ? -facenum : facenum];
        if (!(face.faceflags & FACEFLAG_LADDER))
            continue;
        const AASPlane &plane = aasworld.planes[face.plane ^ (facenum < 0 ? 1 : 0)];
        int dist = (int)(Vec3_Dot(plane.normal, origin) - plane.dist);
        if (dist < 3 && dist > -3 && AAS_FaceContainsPoint(facenum < 0 ? -facenum : facenum, origin, 0.1f))
            return 1;
    }
    return 0;
}

int AAS_SnapToFloor(vec3f_t point, const vec3f_t mins, const vec3f_t maxs)
{
    vec3f_t end;
    Vec3_Copy(point, end);
    end[2] -= 100;
    BotWorldTrace trace;
    AAS_WorldTrace(&trace, point, mins, maxs, end, 0, AAS_ENGINE_CONTENTS_SOLID);
    if (trace.startSolid)
        return 0;
    Vec3_Copy(trace.endPoint, point);
    return 1;
}

int AAS_HorizontalJumpSpeed(float upSpeed, const vec3f_t start, const vec3f_t end, float *speed)
{
    const float g = aassettings.phys_gravity;
    const float t1 = upSpeed / g;
    const float apex = start[2] + 0.5f * g * t1 * t1;
    if (apex < end[2]) {
        *speed = aassettings.phys_maxvelocity;
        return 0;
    }
    const float total = t1 + sqrtf((apex - end[2]) / (0.5f * g));
    if (total == 0) {
        *speed = aassettings.phys_maxvelocity;
        return 0;
    }
    vec3f_t d;
    Vec3_Sub(end, start, d);
    d[2] = 0;
    *speed = Vec3_Length(d) / total;
    if (*speed > aassettings.phys_maxvelocity) {
        *speed = aassettings.phys_maxvelocity;
        return 0;
    }
    return 1;
}

float AAS_SplashJumpLift(const vec3f_t origin, float radius)
{
    const vec3f_t angles = {90, 0, 0};
    vec3f_t forward, right, start, end;
    Angles_ToAxisVectors(angles, forward, right, nullptr);
    Vec3_Copy(origin, start);
    start[2] += 8;
    Vec3_MulAdd(start, 8, forward, start);
    Vec3_MulAdd(start, 8, right, start);
    start[2] -= 8;
    Vec3_MulAdd(start, 500, forward, end);
    const vec3f_t zero = {0, 0, 0};
    BotWorldTrace trace;
    AAS_WorldTrace(&trace, start, zero, zero, end, 1, AAS_ENGINE_CONTENTS_SOLID);
    vec3f_t centre, dir;
    Vec3_Copy(origin, centre);
    centre[2] += 4;
    Vec3_Sub(centre, trace.endPoint, dir);
    float points = radius - 0.5f * Vec3_Length(dir);
    if (points < 0)
        points = 0;
    points *= 0.5f;
    Vec3_Sub(origin, trace.endPoint, dir);
    Vec3_Normalize(dir);
    return dir[2] * 1600 * points / 200 + aassettings.phys_jumpvel;
}

float AAS_RocketJumpLift(const vec3f_t origin)
{
    return AAS_SplashJumpLift(origin, 120);
}

float AAS_VREKJumpLift(const vec3f_t origin)
{
    return AAS_SplashJumpLift(origin, 120);
}

void AAS_JumpRunUpStart(const AASReachability *reach, vec3f_t point)
{
    vec3f_t dir, start, cmdmove;
    const vec3f_t zero = {0, 0, 0};
    Vec3_Sub(reach->start, reach->end, dir);
    dir[2] = 0;
    Vec3_Normalize(dir);
    Vec3_Copy(reach->start, start);
    start[2] += 1;
    Vec3_Scale(dir, 400, cmdmove);
    AASMovePrediction move;
    PredictMovement(&move, -1, start, PRESENCEKIND_NORMAL, 1, zero, cmdmove, 1, 2, 0.1f,
                    MOVESTOP_ENTER_WATER | MOVESTOP_ENTER_SLIME | MOVESTOP_ENTER_LAVA | MOVESTOP_HIT_GROUND_DAMAGE |
                        MOVESTOP_GAP,
                    0, nullptr, nullptr, 0);
    if (move.reason & (MOVESTOP_ENTER_SLIME | MOVESTOP_ENTER_LAVA | MOVESTOP_HIT_GROUND_DAMAGE))
        Vec3_Copy(start, point);
    else
        Vec3_Copy(move.stoppoint, point);
}

void AAS_DirectionFromAngles(const vec3f_t angles, vec3f_t direction)
{
    if (angles[0] == 0 && angles[1] == -1 && angles[2] == 0)
        Vec3_Set(direction, 0, 0, 1);
    else if (angles[0] == 0 && angles[1] == -2 && angles[2] == 0)
        Vec3_Set(direction, 0, 0, -1);
    else
        Angles_ToAxisVectors(angles, direction, nullptr, nullptr);
}

void AAS_TestMovementPrediction(int entity, const vec3f_t origin, const vec3f_t direction)
{
    AAS_ClearDebugLines();
    vec3f_t cmdmove;
    const vec3f_t zero = {0, 0, 0};
    Vec3_Copy(direction, cmdmove);
    if (!AAS_IsSwimming(origin))
        cmdmove[2] = 0;
    Vec3_Normalize(cmdmove);
    Vec3_Scale(cmdmove, 400, cmdmove);
    cmdmove[2] = 224;
    AASMovePrediction move;
    PredictMovement(&move, entity, origin, PRESENCEKIND_NORMAL, 1, zero, cmdmove, 13, 13, 0.1f, MOVESTOP_HIT_GROUND, 0,
                    nullptr, nullptr, 1);
    if (move.reason & MOVESTOP_LEAVE_GROUND)
        BotImport_Print(BOTPRINT_MESSAGE, "leave ground\n");
}
