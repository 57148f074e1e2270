// One frame of the sample client game module: the server commands and the
// newest snapshot, then the world from the player's eye with a box for every
// other entity, and a line of text.
#include "cg_local.h"

static const float cg_textColour[4] = {1.0f, 1.0f, 0.6f, 1.0f};

// ---------------------------------------------------------------------------
// Server commands and snapshots

static void CG_ExecuteServerCommand(void)
{
    char cmd[JB_MAX_TOKEN];
    char text[JB_MAX_STRING];
    trap_Argv(0, cmd, JB_MAX_TOKEN);
    if (!JB_Strcmp(cmd, "print")) {
        trap_Argv(1, text, JB_MAX_STRING);
        trap_Print(text);
        return;
    }
    if (!JB_Strcmp(cmd, "cs")) {
        // The engine has already applied the change.
        trap_GetGameState(&cg.gameState);
        return;
    }
}

// Every server command up to latest, in order.
void CG_FetchServerCommands(int latest)
{
    while (cg.serverCommandSequence < latest) {
        cg.serverCommandSequence++;
        cg.serverCommandsSeen++;
        if (trap_GetServerCommand(cg.serverCommandSequence))
            CG_ExecuteServerCommand();
    }
}

static void CG_ReadSnapshot(void)
{
    int number;
    int serverTime;
    trap_GetCurrentSnapshotNumber(&number, &serverTime);
    if (number == cg.snapshotNum && cg.haveSnapshot)
        return;
    // Only the newest is read: older ones were overtaken.
    if (trap_GetSnapshot(number, &cg.snap)) {
        cg.snapshotNum = number;
        cg.haveSnapshot = 1;
        CG_FetchServerCommands(cg.snap.serverCommandSequence);
    }
}

// ---------------------------------------------------------------------------
// Vectors

void CG_AngleVectors(const float *angles, float *forward, float *right, float *up)
{
    float degToRad = 3.14159265f / 180.0f;
    float sy = trap_Sin(angles[1] * degToRad);
    float cy = trap_Cos(angles[1] * degToRad);
    float sp = trap_Sin(angles[0] * degToRad);
    float cp = trap_Cos(angles[0] * degToRad);
    float sr = trap_Sin(angles[2] * degToRad);
    float cr = trap_Cos(angles[2] * degToRad);
    VecSet(forward, cp * cy, cp * sy, -sp);
    VecSet(right, -sr * sp * cy + cr * sy, -sr * sp * sy - cr * cy, -sr * cp);
    VecSet(up, cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp);
}

// Where an entity is at a time, from its trajectory.
static void CG_EntityPosition(const jbEntityState *s, int time, float *out)
{
    float seconds;
    VecCopy(s->pos.trBase, out);
    if (s->pos.trType == TR_LINEAR || s->pos.trType == TR_LINEAR_STOP) {
        int elapsed = time - s->pos.trTime;
        if (s->pos.trType == TR_LINEAR_STOP && elapsed > s->pos.trDuration)
            elapsed = s->pos.trDuration;
        if (elapsed < 0)
            elapsed = 0;
        seconds = elapsed * 0.001f;
        VecMA(s->pos.trBase, seconds, s->pos.trDelta, out);
    }
}

// ---------------------------------------------------------------------------
// Drawing

static void CG_SetVertex(jbPolyVert *v, float x, float y, float z, const unsigned char *rgba)
{
    VecSet(v->xyz, x, y, z);
    v->st[0] = 0.0f;
    v->st[1] = 0.0f;
    v->modulate[0] = rgba[0];
    v->modulate[1] = rgba[1];
    v->modulate[2] = rgba[2];
    v->modulate[3] = rgba[3];
}

// A box of half-size h around a point: six quads.
static void CG_AddBox(const float *centre, float h, const unsigned char *rgba)
{
    jbPolyVert quad[4];
    float lo[3];
    float hi[3];
    int face;
    VecSet(lo, centre[0] - h, centre[1] - h, centre[2] - h);
    VecSet(hi, centre[0] + h, centre[1] + h, centre[2] + h);
    for (face = 0; face < 6; face++) {
        if (face == 0) {
            CG_SetVertex(&quad[0], lo[0], lo[1], hi[2], rgba);
            CG_SetVertex(&quad[1], hi[0], lo[1], hi[2], rgba);
            CG_SetVertex(&quad[2], hi[0], hi[1], hi[2], rgba);
            CG_SetVertex(&quad[3], lo[0], hi[1], hi[2], rgba);
        } else if (face == 1) {
            CG_SetVertex(&quad[0], lo[0], hi[1], lo[2], rgba);
            CG_SetVertex(&quad[1], hi[0], hi[1], lo[2], rgba);
            CG_SetVertex(&quad[2], hi[0], lo[1], lo[2], rgba);
            CG_SetVertex(&quad[3], lo[0], lo[1], lo[2], rgba);
        } else if (face == 2) {
            CG_SetVertex(&quad[0], lo[0], lo[1], lo[2], rgba);
            CG_SetVertex(&quad[1], hi[0], lo[1], lo[2], rgba);
            CG_SetVertex(&quad[2], hi[0], lo[1], hi[2], rgba);
            CG_SetVertex(&quad[3], lo[0], lo[1], hi[2], rgba);
        } else if (face == 3) {
            CG_SetVertex(&quad[0], lo[0], hi[1], hi[2], rgba);
            CG_SetVertex(&quad[1], hi[0], hi[1], hi[2], rgba);
            CG_SetVertex(&quad[2], hi[0], hi[1], lo[2], rgba);
            CG_SetVertex(&quad[3], lo[0], hi[1], lo[2], rgba);
        } else if (face == 4) {
            CG_SetVertex(&quad[0], lo[0], lo[1], lo[2], rgba);
            CG_SetVertex(&quad[1], lo[0], lo[1], hi[2], rgba);
            CG_SetVertex(&quad[2], lo[0], hi[1], hi[2], rgba);
            CG_SetVertex(&quad[3], lo[0], hi[1], lo[2], rgba);
        } else {
            CG_SetVertex(&quad[0], hi[0], hi[1], lo[2], rgba);
            CG_SetVertex(&quad[1], hi[0], hi[1], hi[2], rgba);
            CG_SetVertex(&quad[2], hi[0], lo[1], hi[2], rgba);
            CG_SetVertex(&quad[3], hi[0], lo[1], lo[2], rgba);
        }
        trap_R_AddPoly(cg.boxShader, 4, quad);
    }
}

static void CG_AddEntities(void)
{
    unsigned char playerColour[4];
    unsigned char otherColour[4];
    float origin[3];
    int i;
    playerColour[0] = 40; playerColour[1] = 200; playerColour[2] = 60; playerColour[3] = 255;
    otherColour[0] = 200; otherColour[1] = 120; otherColour[2] = 40; otherColour[3] = 255;
    for (i = 0; i < cg.snap.entityCount; i++) {
        const jbEntityState *s = &cg.snap.entities[i];
        if (s->number == cg.snap.ps.clientNum)
            continue;   // the viewer itself
        CG_EntityPosition(s, cg.serverTime, origin);
        if (s->eType == ET_PLAYER)
            CG_AddBox(origin, 16.0f, playerColour);
        else
            CG_AddBox(origin, 8.0f, otherColour);
    }
}

static void CG_DrawStatusLine(void)
{
    char line[JB_MAX_STRING];
    char name[JB_MAX_TOKEN];
    JB_InfoValue(CG_ConfigString(0), "mapname", name, JB_MAX_TOKEN);
    line[0] = 0;
    JB_Strcat(line, JB_MAX_STRING, name);
    JB_Strcat(line, JB_MAX_STRING, "  time ");
    JB_CatInt(line, JB_MAX_STRING, cg.serverTime / 1000);
    JB_Strcat(line, JB_MAX_STRING, "  entities ");
    JB_CatInt(line, JB_MAX_STRING, cg.snap.entityCount);
    JB_Strcat(line, JB_MAX_STRING, "  ping ");
    JB_CatInt(line, JB_MAX_STRING, cg.snap.ping);
    JB_DrawText(8.0f, 8.0f, 8.0f, line, cg_textColour);
}

void CG_DrawActiveFrame(int serverTime, int stereoView, int demoPlayback)
{
    jbRefDef scene;
    float right[3];
    float fovX = 90.0f;
    float degToRad = 3.14159265f / 180.0f;
    int i;

    cg.serverTime = serverTime;
    cg.frames++;
    CG_ReadSnapshot();
    if (!cg.haveSnapshot)
        return;   // loading: the user interface draws the connect screen

    trap_Memset(&scene, 0, sizeof(scene));
    scene.width = cg.glconfig.videoWidth;
    scene.height = cg.glconfig.videoHeight;
    scene.fovX = fovX;
    if (scene.width > 0) {
        float x = scene.width / (trap_Sin(fovX * 0.5f * degToRad) / trap_Cos(fovX * 0.5f * degToRad));
        scene.fovY = trap_Atan2((float)scene.height, x) * 2.0f / degToRad;
    } else {
        scene.fovY = 73.74f;
    }
    VecCopy(cg.snap.ps.origin, scene.viewOrigin);
    scene.viewOrigin[2] += (float)cg.snap.ps.viewheight;
    CG_AngleVectors(cg.snap.ps.viewangles, scene.viewAxis[0], right, scene.viewAxis[2]);
    VecScale(right, -1.0f, scene.viewAxis[1]);
    scene.time = serverTime;
    if (!cg.worldLoaded)
        scene.rdFlags = JB_RDF_NOWORLDMODEL;
    for (i = 0; i < JB_AREA_BYTES; i++)
        scene.areaMask[i] = cg.snap.areaMask[i];

    trap_R_ClearScene();
    CG_AddEntities();
    trap_R_RenderScene(&scene);
    CG_DrawStatusLine();
}
