// The sample game module (tools/gamemod) through the module host: the native
// library, the interpreted bytecode and the compiled bytecode, each driven by
// a small stand-in server that serves the module's system calls over the
// real collision model of a generated map.  The stand-in writes everything
// the module makes observable into a transcript (prints, configstrings,
// server commands, portal changes, and after every frame the linked
// entities and the player states, floats as bit patterns); the three forms
// must write the same transcript for the same script.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "collision/cm_local.h"
#include "common/sys.h"
#include "server/game_api.h"
#include "support/test_support.h"
#include "vm_test_util.h"

namespace {

const int kMaxClients = 8;

// ---------------------------------------------------------------------------
// The stand-in server

struct StandIn {
    vm_t *vm = nullptr;
    std::string log;
    std::map<int, std::string> configstrings;
    std::vector<std::string> serverCommands;   // "<client>: <text>"
    std::vector<std::string> prints;
    std::map<int, int> portals;                // entity -> last state set
    std::map<int, int> portalCounts;           // entity -> opens minus closes
    std::string userinfo[kMaxClients];
    netUserCmd_t cmds[kMaxClients];
    byte *gentities = nullptr;
    int gentityCount = 0;
    int gentitySize = 0;
    byte *gameClients = nullptr;
    int gameClientSize = 0;
    int setGameDataCalls = 0;
    std::string entityText;
    const char *parsePoint = nullptr;
    int unexpectedCall = -1;
};

StandIn *S;

std::string Bits(float f)
{
    unsigned int u;
    memcpy(&u, &f, 4);
    char text[48];
    snprintf(text, sizeof(text), "%.3f/%08x", f, u);
    return text;
}

std::string Vec(const float *v)
{
    return Bits(v[0]) + " " + Bits(v[1]) + " " + Bits(v[2]);
}

gentity *Gentity(int n)
{
    return (gentity *)(S->gentities + n * S->gentitySize);
}

netPlayerState_t *PlayerState(int client)
{
    return (netPlayerState_t *)(S->gameClients + client * S->gameClientSize);
}

// A module pointer checked against the module's image: a bytecode module's
// addresses are masked by the host, but a length must not run past the end.
void *Ptr(intptr_t value, int length = 1)
{
    if (!value)
        return nullptr;
    void *p = VM_TranslatePointer(value);
    if (S->vm && S->vm->dataImage) {
        intptr_t offset = (byte *)p - S->vm->dataImage;
        EXPECT_LE(offset + length, (intptr_t)S->vm->dataAddrMask + 1) << "module buffer leaves its image";
    }
    return p;
}

const char *Text(intptr_t value)
{
    const char *p = (const char *)Ptr(value);
    return p ? p : "";
}

void CopyOut(intptr_t buffer, int size, const char *text)
{
    ASSERT_GT(size, 0);
    J_strncpyz((char *)Ptr(buffer, size), text, size);
}

clipHandle ClipHandleOf(gentity *g)
{
    if (g->isBrushModel)
        return CM_InlineModel(g->s.modelindex);
    return CM_BoxClipHandle(g->boxMin, g->boxMax, (g->serverFlags & SVF_CAPSULEBOX) != 0);
}

void Link(gentity *g)
{
    // the engine packs the box so that clients can predict collisions
    if (g->isBrushModel) {
        g->s.solid = 0xffffff;
    } else if (g->contentMask & (1 | BODY_CONTENTS)) {
        int x = (int)g->boxMax[0], zd = (int)-g->boxMin[2], zu = (int)(g->boxMax[2] + 32);
        x = x < 1 ? 1 : x > 255 ? 255 : x;
        zd = zd < 1 ? 1 : zd > 255 ? 255 : zd;
        zu = zu < 1 ? 1 : zu > 255 ? 255 : zu;
        g->s.solid = x | (zd << 8) | (zu << 16);
    } else {
        g->s.solid = 0;
    }
    bool turned = g->isBrushModel && (g->linkAngles[0] || g->linkAngles[1] || g->linkAngles[2]);
    for (int i = 0; i < 3; i++) {
        if (turned) {
            float r = 0;
            for (int k = 0; k < 3; k++) {
                float a = fabsf(g->boxMin[k]) > fabsf(g->boxMax[k]) ? fabsf(g->boxMin[k]) : fabsf(g->boxMax[k]);
                r += a * a;
            }
            r = sqrtf(r);
            g->worldMin[i] = g->linkOrigin[i] - r - 1;
            g->worldMax[i] = g->linkOrigin[i] + r + 1;
        } else {
            g->worldMin[i] = g->linkOrigin[i] + g->boxMin[i] - 1;
            g->worldMax[i] = g->linkOrigin[i] + g->boxMax[i] + 1;
        }
    }
    g->isLinked = 1;
    g->linkStamp++;
}

void Trace(traceResult *out, const float *start, const float *mins, const float *maxs, const float *end,
           int pass, int mask, int capsule)
{
    static const vec3f_t zero = {0, 0, 0};
    if (!mins)
        mins = zero;
    if (!maxs)
        maxs = zero;
    CM_TraceBox(out, start, end, mins, maxs, 0, mask, capsule);
    out->hitEntity = out->moveFraction < 1 ? 1022 : 1023;
    if (out->moveFraction == 0)
        return;
    int passOwner = 1023;
    if (pass >= 0 && pass < S->gentityCount)
        passOwner = Gentity(pass)->ownerEntity;
    for (int i = 0; i < S->gentityCount && !out->solidThroughout; i++) {
        gentity *g = Gentity(i);
        if (!g->isLinked || i == pass || !(g->contentMask & mask))
            continue;
        if (pass != 1023 && (g->ownerEntity == pass || (passOwner != 1023 && g->ownerEntity == passOwner)))
            continue;
        traceResult tr;
        CM_TraceBoxPlaced(&tr, start, end, mins, maxs, ClipHandleOf(g), mask, g->linkOrigin,
                          g->isBrushModel ? g->linkAngles : zero, capsule);
        if (tr.solidThroughout) {
            out->solidThroughout = 1;
            out->startInSolid = 1;
            out->hitEntity = i;
        } else if (tr.startInSolid) {
            out->startInSolid = 1;
        }
        if (tr.moveFraction < out->moveFraction) {
            int startInSolid = out->startInSolid;
            *out = tr;
            out->startInSolid |= startInSolid;
            out->hitEntity = i;
        }
    }
}

intptr_t Dispatch(intptr_t *args)
{
    StandIn &s = *S;
    switch (args[0]) {
    case GSYS_PRINT:
        s.prints.push_back(Text(args[1]));
        s.log += std::string("print ") + Text(args[1]);
        return 0;
    case GSYS_ERROR:
        s.log += std::string("error ") + Text(args[1]) + "\n";
        Com_RaiseError(ERRLVL_DROP, "%s", Text(args[1]));
        return 0;
    case GSYS_MILLISECONDS:
        return 5000;   // a fixed clock: nothing in the module may depend on it
    case GSYS_CVAR_REGISTER:
        Cvar_LinkMirror((cvarMirror_t *)Ptr(args[1], sizeof(cvarMirror_t)), Text(args[2]), Text(args[3]),
                        (int)args[4]);
        return 0;
    case GSYS_CVAR_UPDATE:
        Cvar_Update((cvarMirror_t *)Ptr(args[1], sizeof(cvarMirror_t)));
        return 0;
    case GSYS_CVAR_SET:
        s.log += std::string("cvar_set ") + Text(args[1]) + " " + Text(args[2]) + "\n";
        Cvar_SetForced(Text(args[1]), Text(args[2]));
        return 0;
    case GSYS_CVAR_INT_VALUE:
        return Cvar_IntValue(Text(args[1]));
    case GSYS_CVAR_STRING_BUFFER:
        Cvar_CopyStringValue(Text(args[1]), (char *)Ptr(args[2], (int)args[3]), (int)args[3]);
        return 0;
    case GSYS_ARGC:
        return Cmd_ArgCount();
    case GSYS_ARGV:
        Cmd_CopyArg((int)args[1], (char *)Ptr(args[2], (int)args[3]), (int)args[3]);
        return 0;
    case GSYS_SET_GAME_DATA:
        s.gentities = (byte *)Ptr(args[1]);
        s.gentityCount = (int)args[2];
        s.gentitySize = (int)args[3];
        s.gameClients = (byte *)Ptr(args[4]);
        s.gameClientSize = (int)args[5];
        s.setGameDataCalls++;
        Ptr(args[1], s.gentityCount * s.gentitySize);
        Ptr(args[4], kMaxClients * s.gameClientSize);
        s.log += "game_data " + std::to_string(s.gentityCount) + " " + std::to_string(s.gentitySize) + " " +
                 std::to_string(s.gameClientSize) + "\n";
        return 0;
    case GSYS_DROP_CLIENT:
        s.log += "drop " + std::to_string(args[1]) + " " + Text(args[2]) + "\n";
        return 0;
    case GSYS_SERVER_COMMAND:
        s.serverCommands.push_back(std::to_string(args[1]) + ": " + Text(args[2]));
        s.log += "server_command " + s.serverCommands.back() + "\n";
        return 0;
    case GSYS_SET_CONFIGSTRING: {
        int index = (int)args[1];
        EXPECT_GE(index, 0);
        EXPECT_LT(index, 1024);
        std::string text = Text(args[2]);
        if (s.configstrings[index] != text) {
            s.configstrings[index] = text;
            s.log += "cs " + std::to_string(index) + " " + text + "\n";
        }
        return 0;
    }
    case GSYS_GET_CONFIGSTRING:
        CopyOut(args[2], (int)args[3], s.configstrings[(int)args[1]].c_str());
        return 0;
    case GSYS_GET_USERINFO:
        EXPECT_GE(args[1], 0);
        EXPECT_LT(args[1], kMaxClients);
        CopyOut(args[2], (int)args[3], s.userinfo[args[1] & 7].c_str());
        return 0;
    case GSYS_GET_SERVERINFO:
        CopyOut(args[1], (int)args[2], Cvar_BuildInfo(CVF_SERVERINFO));
        return 0;
    case GSYS_SET_BRUSH_MODEL: {
        gentity *g = (gentity *)Ptr(args[1], sizeof(gentity));
        const char *name = Text(args[2]);
        if (name[0] != '*')
            Com_RaiseError(ERRLVL_DROP, "SV_SetBrushModel: %s isn't a brush model", name);
        g->s.modelindex = atoi(name + 1);
        CM_ClipModelBounds(CM_InlineModel(g->s.modelindex), g->boxMin, g->boxMax);
        g->isBrushModel = 1;
        g->contentMask = -1;
        Link(g);
        s.log += std::string("brush_model ") + std::to_string(g->s.number) + " " + name + " " + Vec(g->boxMin) +
                 " " + Vec(g->boxMax) + "\n";
        return 0;
    }
    case GSYS_TRACE:
    case GSYS_TRACE_CAPSULE:
        Trace((traceResult *)Ptr(args[1], sizeof(traceResult)), (const float *)Ptr(args[2], 12),
              (const float *)Ptr(args[3], 12), (const float *)Ptr(args[4], 12), (const float *)Ptr(args[5], 12),
              (int)args[6], (int)args[7], args[0] == GSYS_TRACE_CAPSULE);
        return 0;
    case GSYS_POINT_CONTENTS:
        return CM_ContentsAtPoint((const float *)Ptr(args[1], 12), 0);
    case GSYS_AREA_PORTAL_STATE: {
        // portals count their openers, as the collision model does
        gentity *g = (gentity *)Ptr(args[1], sizeof(gentity));
        int &count = s.portalCounts[g->s.number];
        count += args[2] ? 1 : -1;
        if (count < 0)
            Com_RaiseError(ERRLVL_DROP, "CM_AdjustAreaPortalState: negative reference count");
        s.portals[g->s.number] = (int)args[2];
        s.log += "portal " + std::to_string(g->s.number) + " " + std::to_string(args[2]) + "\n";
        return 0;
    }
    case GSYS_LINK_ENTITY:
        Link((gentity *)Ptr(args[1], sizeof(gentity)));
        return 0;
    case GSYS_UNLINK_ENTITY:
        ((gentity *)Ptr(args[1], sizeof(gentity)))->isLinked = 0;
        return 0;
    case GSYS_ENTITIES_IN_BOX: {
        const float *mins = (const float *)Ptr(args[1], 12);
        const float *maxs = (const float *)Ptr(args[2], 12);
        int maximum = (int)args[4];
        int *list = (int *)Ptr(args[3], maximum * 4);
        int count = 0;
        for (int i = 0; i < s.gentityCount && count < maximum; i++) {
            gentity *g = Gentity(i);
            if (!g->isLinked)
                continue;
            bool apart = false;
            for (int k = 0; k < 3; k++)
                apart |= g->worldMin[k] > maxs[k] || g->worldMax[k] < mins[k];
            if (!apart)
                list[count++] = i;
        }
        return count;
    }
    case GSYS_GET_USERCMD:
        EXPECT_GE(args[1], 0);
        EXPECT_LT(args[1], kMaxClients);
        memcpy(Ptr(args[2], sizeof(netUserCmd_t)), &s.cmds[args[1] & 7], sizeof(netUserCmd_t));
        return 0;
    case GSYS_ENTITY_TOKEN: {
        const char *token = s.parsePoint ? Com_ParseAcrossLines(&s.parsePoint) : "";
        CopyOut(args[1], (int)args[2], token);
        return s.parsePoint || token[0] ? 1 : 0;
    }
    case GSYS_SNAP_VECTOR:
        Sys_RoundVector((float *)Ptr(args[1], 12));
        return 0;
    case GSYS_MEMSET:
        memset(Ptr(args[1], (int)args[3]), (int)args[2], (size_t)args[3]);
        return 0;
    case GSYS_SQRT: {
        float f;
        int bits = (int)args[1];
        memcpy(&f, &bits, 4);
        f = sqrtf(f);
        memcpy(&bits, &f, 4);
        return bits;
    }
    case GSYS_FLOOR: {
        float f;
        int bits = (int)args[1];
        memcpy(&f, &bits, 4);
        f = (float)floor((double)f);
        memcpy(&bits, &f, 4);
        return bits;
    }
    case GSYS_ANGLE_VECTORS:
        Angles_ToAxisVectors((const float *)Ptr(args[1], 12), (float *)Ptr(args[2], 12),
                             (float *)Ptr(args[3], 12), (float *)Ptr(args[4], 12));
        return 0;
    default:
        if (s.unexpectedCall < 0)
            s.unexpectedCall = (int)args[0];
        ADD_FAILURE() << "unexpected system call " << args[0];
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Bringing a module up

std::vector<uint8_t> g_map;

void Bringup(void)
{
    static bool up;
    if (up)
        return;
    up = true;
    VmTest_Init();
    Cvar_Get("sv_maxclients", "8", 0);
    Cvar_SetForced("sv_maxclients", std::to_string(kMaxClients).c_str());
    // the native library: <build>/sample/basej3/jbgamex86.dll
    std::string base = std::string(JEXAL_BINARY_DIR) + "/sample";
    Cvar_Get("fs_basepath", "", 0);
    Cvar_Get("fs_cdpath", "", 0);
    Cvar_Get("fs_game", "", 0);
    Cvar_SetForced("fs_basepath", base.c_str());
    Cvar_SetForced("fs_game", "basej3");
    SetDllDirectoryA((base + "/basej3").c_str());
    // the bytecode, served to the host as "vm/jbgame.jvm"
    VmTest_Serve("vm/jbgame.jvm", VmTest_BuildFile("sample/basej3/vm/jbgame.jvm"));
    VmTest_Serve("vm/jbgame.map", VmTest_BuildFile("sample/basej3/vm/jbgame.map"));
}

void LoadMap(const char *name)
{
    std::vector<uint8_t> file = VmTest_BuildFile(std::string("testmaps/") + name + ".bsp");
    ASSERT_FALSE(file.empty()) << "missing generated map " << name;
    int checksum;
    std::string message;
    ASSERT_EQ(Test_CatchError([&] { CMod_LoadFromBuffer((std::string("maps/") + name + ".bsp").c_str(),
                                                         file.data(), (int)file.size(), 0, &checksum); },
                              &message),
              -1)
        << message;
}

const char *ModeName(int mode)
{
    return mode == VM_MODE_NATIVE ? "native" : mode == VM_MODE_INTERPRET ? "interpreted" : "compiled";
}

// A module of the given form over the map loaded last.
void Start(StandIn &s, int mode, const std::string &entityText = std::string())
{
    S = &s;
    s.entityText = entityText.empty() ? std::string(CM_EntityText()) : entityText;
    s.parsePoint = s.entityText.c_str();
    for (int i = 0; i < kMaxClients; i++)
        memset(&s.cmds[i], 0, sizeof(netUserCmd_t));
    s.vm = VM_Create(GAME_MODULE_NAME, Dispatch, mode);
    ASSERT_NE(s.vm, nullptr) << ModeName(mode);
    if (mode == VM_MODE_NATIVE)
        ASSERT_NE(s.vm->libraryHandle, nullptr) << "the native library did not load (fell back to bytecode)";
    else
        ASSERT_EQ(s.vm->isCompiled, mode == VM_MODE_COMPILE ? 1 : 0);
}

void Stop(StandIn &s)
{
    if (s.vm)
        VM_Release(s.vm);
    s.vm = nullptr;
}

int Call(int command, int a0 = 0, int a1 = 0, int a2 = 0)
{
    return VM_Call(S->vm, command, a0, a1, a2);
}

// Everything that moved: the linked entities and the players' states.
void Snapshot(const char *when, int time)
{
    StandIn &s = *S;
    s.log += std::string("-- ") + when + " " + std::to_string(time) + "\n";
    for (int i = 0; i < s.gentityCount; i++) {
        gentity *g = Gentity(i);
        if (!g->isLinked)
            continue;
        const netEntityState_t &e = g->s;
        s.log += "ent " + std::to_string(i) + " n" + std::to_string(e.number) + " t" + std::to_string(e.eType) +
                 " m" + std::to_string(e.modelindex) + " solid " + std::to_string(e.solid) + " ground " +
                 std::to_string(e.groundEntityNum) + "\n   pos " + std::to_string(e.pos.trType) + " " +
                 std::to_string(e.pos.trTime) + " " + std::to_string(e.pos.trDuration) + " " + Vec(e.pos.trBase) +
                 " / " + Vec(e.pos.trDelta) + "\n   apos " + std::to_string(e.apos.trType) + " " +
                 Vec(e.apos.trBase) + " / " + Vec(e.apos.trDelta) + "\n   link " + Vec(g->linkOrigin) + " " +
                 Vec(g->linkAngles) + " box " + Vec(g->boxMin) + " " + Vec(g->boxMax) + " mask " +
                 std::to_string(g->contentMask) + " flags " + std::to_string(g->serverFlags) + "\n";
    }
    for (int c = 0; c < kMaxClients && s.gameClients; c++) {
        netPlayerState_t *ps = PlayerState(c);
        if (!ps->commandTime && !ps->clientNum && !ps->origin[0] && !ps->origin[1])
            continue;
        s.log += "ps " + std::to_string(c) + " t" + std::to_string(ps->commandTime) + " num " +
                 std::to_string(ps->clientNum) + " type " + std::to_string(ps->pm_type) + " ground " +
                 std::to_string(ps->groundEntityNum) + "\n   origin " + Vec(ps->origin) + "\n   velocity " +
                 Vec(ps->velocity) + "\n   view " + Vec(ps->viewangles) + " delta " +
                 std::to_string(ps->delta_angles[0]) + " " + std::to_string(ps->delta_angles[1]) + " " +
                 std::to_string(ps->delta_angles[2]) + " height " + std::to_string(ps->viewheight) + "\n";
    }
}

void Frame(int time)
{
    Call(GCALL_RUN_FRAME, time);
    Snapshot("frame", time);
}

// One user command for a client, run at once.
void Move(int client, int time, int yawShort, int forward, int right = 0, int up = 0, int pitchShort = 0)
{
    netUserCmd_t &c = S->cmds[client];
    c.cmdTime = time;
    c.aimAngles[0] = pitchShort;
    c.aimAngles[1] = yawShort;
    c.aimAngles[2] = 0;
    c.moveForward = (signed char)forward;
    c.moveRight = (signed char)right;
    c.moveUp = (signed char)up;
    Call(GCALL_CLIENT_THINK, client);
}

int ConsoleCommand(const char *line)
{
    Cmd_ParseLine(line);
    int r = Call(GCALL_CONSOLE_COMMAND);
    S->log += std::string("console ") + line + " -> " + std::to_string(r) + "\n";
    return r;
}

void ClientCommand(int client, const char *line)
{
    Cmd_ParseLine(line);
    Call(GCALL_CLIENT_COMMAND, client);
}

// 0 when accepted, else the denial text.
std::string Connect(int client, const char *userinfo, int firstTime = 1)
{
    S->userinfo[client] = userinfo;
    intptr_t r = Call(GCALL_CLIENT_CONNECT, client, firstTime, 0);
    std::string result = r ? std::string("denied: ") + Text(r) : std::string("accepted");
    S->log += "connect " + std::to_string(client) + " " + result + "\n";
    return result;
}

// ---------------------------------------------------------------------------
// The script all three forms run

void Script(StandIn &s)
{
    Call(GCALL_INIT, 0, 12345, 0);
    for (int t = 100; t <= 300; t += 100)
        Frame(t);
    s.log += Connect(0, "\\name\\Alice\\rate\\25000") + "\n";
    Call(GCALL_CLIENT_BEGIN, 0);
    Snapshot("begin", 300);
    // walk east from the start point, through the door into the next room
    int t = 300;
    for (int step = 0; step < 80; step++) {
        t += 50;
        Move(0, t, 0, 127);
        if (t % 100 == 0)
            Frame(t);
    }
    // turn and strafe, jump, then fly up and come down again
    for (int step = 0; step < 20; step++) {
        t += 50;
        Move(0, t, 16384, 60, -100, step == 5 ? 127 : 0);
        if (t % 100 == 0)
            Frame(t);
    }
    ClientCommand(0, "say hello \"there\"; quit");
    ClientCommand(0, "fly");
    for (int step = 0; step < 10; step++) {
        t += 50;
        Move(0, t, 32768, 40, 0, 127, -4000);
        if (t % 100 == 0)
            Frame(t);
    }
    ClientCommand(0, "fly");
    for (int step = 0; step < 30; step++) {
        t += 50;
        Move(0, t, 32768, 0);
        if (t % 100 == 0)
            Frame(t);
    }
    ClientCommand(0, "where");
    ClientCommand(0, "dance");
    ConsoleCommand("gm_status");
    ConsoleCommand("gm_ents");
    ConsoleCommand("gm_say the server speaks");
    ConsoleCommand("gm_say");
    ConsoleCommand("nosuchcommand");
    Cvar_SetForced("g_denyConnect", "Server closed for tests");
    Connect(1, "\\name\\Bob");
    Cvar_SetForced("g_denyConnect", "");
    Connect(1, "\\name\\B\"o\\b;\x01");
    Call(GCALL_CLIENT_BEGIN, 1);
    s.userinfo[1] = "\\name\\Robert";
    Call(GCALL_USERINFO_CHANGED, 1);
    for (int step = 0; step < 10; step++) {
        t += 50;
        Move(1, t, 49152, 127);
        if (t % 100 == 0)
            Frame(t);
    }
    Call(GCALL_CLIENT_DISCONNECT, 0);
    Frame(t + 100);
    ConsoleCommand("gm_status");
    // an in-place restart keeps the module loaded; the clients come back
    Call(GCALL_SHUTDOWN, 1);
    s.vm = VM_Restart(s.vm);
    ASSERT_NE(s.vm, nullptr);
    s.parsePoint = s.entityText.c_str();
    Call(GCALL_INIT, t + 100, 12345, 1);
    Frame(t + 200);
    s.log += Connect(1, "\\name\\Robert", 0) + "\n";
    Call(GCALL_CLIENT_BEGIN, 1);
    Frame(t + 300);
    ConsoleCommand("gm_status");
    Call(GCALL_SHUTDOWN, 0);
}

// With GAMEMOD_TRANSCRIPTS set to a directory, each form's transcript is
// written there for reading.
void KeepTranscript(const char *test, int mode, const std::string &log)
{
    const char *dir = getenv("GAMEMOD_TRANSCRIPTS");
    if (!dir || !dir[0])
        return;
    std::string path = std::string(dir) + "/" + test + "-" + ModeName(mode) + ".txt";
    FILE *f = fopen(path.c_str(), "wb");
    if (f) {
        fwrite(log.data(), 1, log.size(), f);
        fclose(f);
    }
}

std::string FirstDifference(const std::string &a, const std::string &b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        i++;
    if (i == a.size() && i == b.size())
        return "";
    size_t from = a.rfind('\n', i > 300 ? i - 300 : 0);
    from = from == std::string::npos ? 0 : from;
    return "first difference at byte " + std::to_string(i) + ":\n--- one:\n" + a.substr(from, i - from + 300) +
           "\n--- other:\n" + b.substr(from, i - from + 300);
}

// Plays `play` against each form in turn on a fresh stand-in and keeps the
// transcripts in logs[mode]; false when a form did not start.
template <class Play> bool TranscriptsOfEveryForm(const char *test, std::string logs[3], Play play)
{
    for (int mode = 0; mode < 3; mode++) {
        StandIn s;
        Start(s, mode);
        if (::testing::Test::HasFatalFailure())
            return false;
        play(s, mode);
        Stop(s);
        logs[mode] = s.log;
        KeepTranscript(test, mode, s.log);
    }
    return true;
}

class GameModuleTest : public ::testing::TestWithParam<int> {
protected:
    StandIn s;

    void SetUp() override
    {
        Bringup();
        LoadMap("jx_rooms");
    }

    void TearDown() override
    {
        Stop(s);
        S = nullptr;
    }

    void StartModule(const std::string &entityText = std::string())
    {
        Start(s, GetParam(), entityText);
    }

    gentity *FirstOfModel(int model)
    {
        for (int i = 0; i < s.gentityCount; i++) {
            if (Gentity(i)->isBrushModel && Gentity(i)->s.modelindex == model)
                return Gentity(i);
        }
        return nullptr;
    }

    bool Printed(const std::string &text)
    {
        for (auto &p : s.prints) {
            if (p.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    bool Commanded(const std::string &text)
    {
        for (auto &c : s.serverCommands) {
            if (c == text)
                return true;
        }
        return false;
    }

    // Walks client 0 with the given yaw for the given time (ms) from time t.
    int Walk(int t, int ms, int yawShort, int forward = 127, int up = 0)
    {
        for (int done = 0; done < ms; done += 50) {
            t += 50;
            Move(0, t, yawShort, forward, 0, up);
            if (t % 100 == 0)
                Call(GCALL_RUN_FRAME, t);
        }
        return t;
    }

    void Join(const char *userinfo = "\\name\\Alice")
    {
        Call(GCALL_INIT, 0, 0, 0);
        Call(GCALL_RUN_FRAME, 100);
        ASSERT_EQ(Connect(0, userinfo), "accepted");
        Call(GCALL_CLIENT_BEGIN, 0);
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// The three forms write the same transcript

TEST(GameModuleForms, NativeInterpretedAndCompiledBehaveAlike)
{
    Bringup();
    LoadMap("jx_rooms");
    std::string logs[3];
    if (!TranscriptsOfEveryForm("rooms", logs, [](StandIn &s, int mode) {
            std::string message;
            EXPECT_EQ(Test_CatchError([&] { Script(s); }, &message), -1) << ModeName(mode) << ": " << message;
            EXPECT_EQ(s.unexpectedCall, -1);
        }))
        return;
    EXPECT_GT(logs[0].size(), 10000u);
    EXPECT_NE(logs[0].find("ent 1 "), std::string::npos) << "a second player moved";
    EXPECT_EQ(FirstDifference(logs[0], logs[1]), "") << "native against interpreted";
    EXPECT_EQ(FirstDifference(logs[0], logs[2]), "") << "native against compiled";
}

TEST(GameModuleForms, RotatingModelTurnsAlikeInEveryForm)
{
    Bringup();
    LoadMap("jx_random");
    std::string logs[3];
    if (!TranscriptsOfEveryForm("random", logs, [](StandIn &, int) {
            Call(GCALL_INIT, 0, 0, 0);
            for (int t = 100; t <= 5000; t += 100)
                Frame(t);
            ConsoleCommand("gm_status");
        }))
        return;
    EXPECT_NE(logs[0].find("func_rotating"), std::string::npos);
    EXPECT_EQ(FirstDifference(logs[0], logs[1]), "");
    EXPECT_EQ(FirstDifference(logs[0], logs[2]), "");
}

// ---------------------------------------------------------------------------
// What the module does, in each form

TEST_P(GameModuleTest, InitDeclaresItsDataAndTheLevel)
{
    StartModule();
    Call(GCALL_INIT, 0, 777, 0);
    EXPECT_EQ(s.gentitySize, (int)sizeof(gentity));
    EXPECT_GE(s.gameClientSize, (int)sizeof(netPlayerState_t));
    EXPECT_GE(s.gentityCount, 64 + 2) << "the clients' slots, then the map's entities";
    EXPECT_EQ(s.configstrings[20], "jbgame 1");
    EXPECT_EQ(s.configstrings[3], "Generated rooms");
    EXPECT_EQ(s.configstrings[21], "0");
    EXPECT_EQ(s.configstrings[22], "2");
    EXPECT_EQ(s.configstrings[33], "*1");
    EXPECT_EQ(s.configstrings[34], "*2");
    EXPECT_TRUE(Printed("jbgame: 4 entities spawned, 2 spawn points, 2 movers"));
    EXPECT_TRUE(Printed("jbgame: level started at 0"));
    for (int i = 0; i < s.gentityCount; i++)
        EXPECT_EQ(Gentity(i)->s.number, i);
    EXPECT_STREQ(Cvar_StringValue("gamename"), "jbgame");
    EXPECT_TRUE(Cvar_FlagsOf("gamename") & CVF_SERVERINFO);
}

TEST_P(GameModuleTest, DoorAndPlatformAreLinkedInlineModels)
{
    StartModule();
    Call(GCALL_INIT, 0, 0, 0);
    gentity *door = FirstOfModel(1);
    gentity *plat = FirstOfModel(2);
    ASSERT_NE(door, nullptr);
    ASSERT_NE(plat, nullptr);
    EXPECT_TRUE(door->isLinked);
    EXPECT_EQ(door->s.eType, 4);
    EXPECT_EQ(door->contentMask, -1);
    EXPECT_EQ(s.portals.count(door->s.number), 0u) << "portals start closed: a shut door leaves its own alone";
    EXPECT_EQ(door->s.pos.trType, 0);
    // the spawn points are neither linked nor sent
    int linked = 0;
    for (int i = 0; i < s.gentityCount; i++)
        linked += Gentity(i)->isLinked;
    EXPECT_EQ(linked, 2);
}

TEST_P(GameModuleTest, PlatformRidesUpAndDownOnATimetable)
{
    StartModule();
    Call(GCALL_INIT, 0, 0, 0);
    gentity *plat = FirstOfModel(2);
    ASSERT_NE(plat, nullptr);
    // waits 1 s, rises 64 units at 100 units/s (640 ms), waits, comes down
    struct { int time; float z; int trType; } table[] = {
        {500, 0.0f, 0}, {1000, 0.0f, 3}, {1320, 32.0f, 3}, {1700, 64.0f, 0}, {2640, 64.0f, 3},
        {3000, 28.0f, 3}, {3300, 0.0f, 0}, {4280, 0.0f, 3},
    };
    for (auto &row : table) {
        Call(GCALL_RUN_FRAME, row.time);
        EXPECT_NEAR(plat->linkOrigin[2], row.z, 0.01f) << "at " << row.time;
        EXPECT_EQ(plat->s.pos.trType, row.trType) << "at " << row.time;
    }
    // while moving, the trajectory carries the move for the client
    Call(GCALL_RUN_FRAME, 4300);
    EXPECT_EQ(plat->s.pos.trTime, 4280);
    EXPECT_EQ(plat->s.pos.trDuration, 640);
    EXPECT_FLOAT_EQ(plat->s.pos.trDelta[2], 100.0f);
}

TEST_P(GameModuleTest, ConnectIsDeniedWhileTheCvarHoldsAText)
{
    StartModule();
    Call(GCALL_INIT, 0, 0, 0);
    Cvar_SetForced("g_denyConnect", "No room for tests");
    EXPECT_EQ(Connect(0, "\\name\\Alice"), "denied: No room for tests");
    EXPECT_EQ(s.configstrings.count(544), 0u) << "a denied client leaves no trace";
    Cvar_SetForced("g_denyConnect", "");
    EXPECT_EQ(Connect(0, "\\name\\Alice"), "accepted");
    EXPECT_EQ(s.configstrings[544], "n\\Alice\\m\\walk");
    EXPECT_TRUE(Commanded("-1: print \"Alice connected\n\""));
    // a slot beyond sv_maxclients is refused, not written past the array
    EXPECT_EQ(Connect(7, "\\name\\Last"), "accepted");
    s.userinfo[0] = "";
    intptr_t r = Call(GCALL_CLIENT_CONNECT, 9, 1, 0);
    ASSERT_NE(r, 0);
    EXPECT_STREQ(Text(r), "jbgame: no such client slot");
}

TEST_P(GameModuleTest, PlayersSpawnAtTheSpawnPointsInTurn)
{
    StartModule();
    Call(GCALL_INIT, 0, 0, 0);
    ASSERT_EQ(Connect(0, "\\name\\Alice"), "accepted");
    s.cmds[0].cmdTime = 40;
    s.cmds[0].aimAngles[1] = 1000;
    Call(GCALL_CLIENT_BEGIN, 0);
    netPlayerState_t *ps = PlayerState(0);
    EXPECT_FLOAT_EQ(ps->origin[0], -256.0f);
    EXPECT_FLOAT_EQ(ps->origin[1], 0.0f);
    EXPECT_FLOAT_EQ(ps->origin[2], 25.0f);
    EXPECT_EQ(ps->clientNum, 0);
    EXPECT_EQ(ps->commandTime, 40);
    EXPECT_EQ(ps->viewheight, 26);
    EXPECT_EQ(ps->delta_angles[1], (0 - 1000) & 65535) << "the view starts at the spawn point's angle";
    gentity *g = Gentity(0);
    EXPECT_TRUE(g->isLinked);
    EXPECT_EQ(g->s.eType, 1);
    EXPECT_EQ(g->contentMask, BODY_CONTENTS);
    EXPECT_EQ(g->s.solid, 15 + (24 << 8) + (64 << 16));
    EXPECT_TRUE(Commanded("-1: print \"Alice entered the game\n\""));

    ASSERT_EQ(Connect(1, "\\name\\Bob"), "accepted");
    Call(GCALL_CLIENT_BEGIN, 1);
    EXPECT_FLOAT_EQ(PlayerState(1)->origin[0], 256.0f);
    EXPECT_FLOAT_EQ(PlayerState(1)->viewangles[1], 180.0f);
    // both points taken: the next in turn is used anyway
    ASSERT_EQ(Connect(2, "\\name\\Cy"), "accepted");
    Call(GCALL_CLIENT_BEGIN, 2);
    EXPECT_FLOAT_EQ(PlayerState(2)->origin[0], -256.0f);
}

TEST_P(GameModuleTest, WalkingOpensTheDoorAndLeadsIntoTheNextRoom)
{
    StartModule();
    Join();
    if (HasFatalFailure())
        return;
    gentity *door = FirstOfModel(1);
    ASSERT_NE(door, nullptr);
    int doorNumber = door->s.number;
    int t = Walk(0, 400, 0);
    EXPECT_GT(PlayerState(0)->origin[0], -256.0f + 100.0f) << "320 units/s for 0.4 s";
    EXPECT_EQ(PlayerState(0)->groundEntityNum, 1022) << "standing on the world";
    t = Walk(t, 2600, 0);
    EXPECT_EQ(s.portals[doorNumber], 1) << "the door opened its portal";
    EXPECT_GT(door->linkOrigin[1], 50.0f) << "the door slid along +y";
    EXPECT_GT(PlayerState(0)->origin[0], 100.0f) << "the player went through the doorway";
    // the far wall of room b stops the player: x stays within the room
    t = Walk(t, 2000, 0);
    EXPECT_LE(PlayerState(0)->origin[0], 512.0f - 15.0f + 0.01f);
    EXPECT_GT(PlayerState(0)->origin[0], 480.0f);
    EXPECT_FLOAT_EQ(PlayerState(0)->velocity[0], 0.0f) << "blocked";
    // nobody near: the door closes again and shuts its portal
    for (int k = 0; k < 60; k++)
        Call(GCALL_RUN_FRAME, t += 100);
    EXPECT_FLOAT_EQ(door->linkOrigin[1], 0.0f);
    EXPECT_EQ(s.portals[doorNumber], 0);
}

TEST_P(GameModuleTest, JumpingAndFallingFollowGravity)
{
    StartModule();
    Join();
    if (HasFatalFailure())
        return;
    int t = Walk(0, 200, 0, 0);
    float floor = PlayerState(0)->origin[2];
    t = Walk(t, 50, 0, 0, 127);
    EXPECT_GT(PlayerState(0)->velocity[2], 200.0f) << "jumped";
    t = Walk(t, 200, 0, 0);
    EXPECT_GT(PlayerState(0)->origin[2], floor + 20.0f);
    EXPECT_EQ(PlayerState(0)->groundEntityNum, 1023) << "in the air";
    t = Walk(t, 1500, 0, 0);
    EXPECT_NEAR(PlayerState(0)->origin[2], floor, 0.5f) << "back on the floor";
    EXPECT_EQ(PlayerState(0)->groundEntityNum, 1022);
    // flying ignores gravity and climbs with the up move
    ClientCommand(0, "fly");
    EXPECT_TRUE(Commanded("0: print \"fly on\n\""));
    EXPECT_EQ(s.configstrings[544], "n\\Alice\\m\\fly");
    t = Walk(t, 500, 0, 0, 127);
    EXPECT_GT(PlayerState(0)->origin[2], floor + 100.0f);
    EXPECT_EQ(PlayerState(0)->pm_type, 1);
    // the ceiling (z = 256) stops the climb
    t = Walk(t, 2000, 0, 0, 127);
    EXPECT_LE(PlayerState(0)->origin[2], 256.0f - 32.0f + 0.01f);
}

TEST_P(GameModuleTest, APlayerOnThePlatformRidesAlong)
{
    StartModule();
    Join();
    if (HasFatalFailure())
        return;
    // put the player just above the resting platform (300..400 x 100..200,
    // top at z = 16) and let it land there
    netPlayerState_t *ps = PlayerState(0);
    ps->origin[0] = 350.0f;
    ps->origin[1] = 150.0f;
    ps->origin[2] = 16.0f + 24.0f + 2.0f;
    int t = 0;
    for (int k = 0; k < 6; k++)
        Move(0, t += 50, 0, 0);
    gentity *plat = FirstOfModel(2);
    ASSERT_NE(plat, nullptr);
    ASSERT_EQ(ps->groundEntityNum, plat->s.number) << "standing on the platform";
    float standing = ps->origin[2];
    EXPECT_NEAR(standing, 16.0f + 24.0f, 0.5f);
    // it rises 64 units after its 1 s wait and takes the player along
    for (t = 400; t <= 2000; t += 100)
        Call(GCALL_RUN_FRAME, t);
    EXPECT_FLOAT_EQ(plat->linkOrigin[2], 64.0f);
    EXPECT_NEAR(ps->origin[2], standing + 64.0f, 0.01f);
    EXPECT_FLOAT_EQ(Gentity(0)->linkOrigin[2], ps->origin[2]) << "the rider was linked where it is";
    // a player not standing on it stays behind
    Move(0, 2050, 0, 0, 0, 127);
    EXPECT_EQ(ps->groundEntityNum, 1023) << "jumped off";
}

TEST_P(GameModuleTest, OldAndRepeatedCommandsDoNotMove)
{
    StartModule();
    Join();
    if (HasFatalFailure())
        return;
    Move(0, 100, 0, 127);
    float x = PlayerState(0)->origin[0];
    Move(0, 100, 0, 127);
    Move(0, 60, 0, 127);
    EXPECT_FLOAT_EQ(PlayerState(0)->origin[0], x);
    EXPECT_EQ(PlayerState(0)->commandTime, 100);
    // a stall of 5 s moves no further than 200 ms would
    Move(0, 5100, 0, 127);
    EXPECT_NEAR(PlayerState(0)->origin[0], x + 320.0f * 0.2f, 0.01f);
}

TEST_P(GameModuleTest, ClientCommandsAnswerAndChatIsCleaned)
{
    StartModule();
    Join();
    if (HasFatalFailure())
        return;
    ClientCommand(0, "say hi \"all\"; kill");
    EXPECT_TRUE(Commanded("-1: print \"Alice: hi all  kill\n\"")) << "quotes and semicolons are dropped";
    ClientCommand(0, "where");
    EXPECT_TRUE(Commanded("0: print \"-256.0 0.0 25.0\n\""));
    ClientCommand(0, "jump");
    EXPECT_TRUE(Commanded("0: print \"unknown command jump\n\""));
    // a client still connecting has no commands
    ASSERT_EQ(Connect(1, "\\name\\Bob"), "accepted");
    size_t before = s.serverCommands.size();
    ClientCommand(1, "where");
    EXPECT_EQ(s.serverCommands.size(), before);
}

TEST_P(GameModuleTest, NamesAreCleanedAndRenamesAnnounced)
{
    StartModule();
    Call(GCALL_INIT, 0, 0, 0);
    ASSERT_EQ(Connect(0, "\\name\\Ev\"il;Na\x01me\\rate\\1"), "accepted");
    EXPECT_EQ(s.configstrings[544], "n\\EvilName\\m\\walk");
    ASSERT_EQ(Connect(1, "\\rate\\1"), "accepted");
    EXPECT_EQ(s.configstrings[545], "n\\player\\m\\walk") << "no name: a default one";
    Call(GCALL_CLIENT_BEGIN, 0);
    s.userinfo[0] = "\\name\\Eve";
    Call(GCALL_USERINFO_CHANGED, 0);
    EXPECT_EQ(s.configstrings[544], "n\\Eve\\m\\walk");
    EXPECT_TRUE(Commanded("-1: print \"EvilName renamed to Eve\n\""));
}

TEST_P(GameModuleTest, DisconnectFreesThePlayer)
{
    StartModule();
    Join();
    if (HasFatalFailure())
        return;
    Call(GCALL_CLIENT_DISCONNECT, 0);
    EXPECT_TRUE(Commanded("-1: print \"Alice disconnected\n\""));
    EXPECT_FALSE(Gentity(0)->isLinked);
    EXPECT_EQ(s.configstrings[544], "");
    // a second disconnect, or one of a free slot, says nothing
    size_t before = s.serverCommands.size();
    Call(GCALL_CLIENT_DISCONNECT, 0);
    Call(GCALL_CLIENT_DISCONNECT, 5);
    Call(GCALL_CLIENT_DISCONNECT, 40);
    EXPECT_EQ(s.serverCommands.size(), before);
    // the slot can be taken again
    ASSERT_EQ(Connect(0, "\\name\\Again"), "accepted");
    Call(GCALL_CLIENT_BEGIN, 0);
    EXPECT_TRUE(Gentity(0)->isLinked);
}

TEST_P(GameModuleTest, ConsoleCommandsAnswerAndUnknownOnesPass)
{
    StartModule();
    Join();
    if (HasFatalFailure())
        return;
    Call(GCALL_RUN_FRAME, 1500);
    s.prints.clear();
    EXPECT_EQ(ConsoleCommand("gm_status"), 1);
    ASSERT_GE(s.prints.size(), 4u);
    EXPECT_EQ(s.prints[0], "gm_status: time 1500 frames 2 entities 68 players 1 movers 2\n");
    EXPECT_EQ(s.prints[1], "  client 0 Alice at -256.0 0.0 25.0 walking commands 0\n");
    EXPECT_NE(s.prints[2].find("func_door at 0.0 0.0 0.0 closed"), std::string::npos) << s.prints[2];
    EXPECT_NE(s.prints[3].find("func_plat at 0.0 0.0 "), std::string::npos) << s.prints[3];
    s.prints.clear();
    EXPECT_EQ(ConsoleCommand("gm_ents"), 1);
    EXPECT_EQ(s.prints.size(), 6u) << "player, two spawn points, door, platform, world";
    EXPECT_EQ(s.prints.back(), "1022 worldspawn unlinked at 0.0 0.0 0.0\n");
    EXPECT_EQ(ConsoleCommand("gm_say hello  there"), 1);
    EXPECT_TRUE(Commanded("-1: print \"server: hello there\n\""));
    EXPECT_EQ(ConsoleCommand("status"), 0) << "not the module's";
}

TEST_P(GameModuleTest, RestartInPlaceStartsTheLevelAgain)
{
    StartModule();
    Join();
    if (HasFatalFailure())
        return;
    Walk(0, 1000, 0);
    Call(GCALL_SHUTDOWN, 1);
    EXPECT_TRUE(Printed("==== ShutdownGame (restart) ===="));
    s.vm = VM_Restart(s.vm);
    ASSERT_NE(s.vm, nullptr);
    s.parsePoint = s.entityText.c_str();
    s.prints.clear();
    Call(GCALL_INIT, 1100, 0, 1);
    EXPECT_TRUE(Printed("jbgame: level restarted at 1100"));
    EXPECT_EQ(s.configstrings[21], "1100");
    EXPECT_FALSE(Gentity(0)->isLinked) << "players come back through connect and begin";
    ASSERT_EQ(Connect(0, "\\name\\Alice", 0), "accepted");
    Call(GCALL_CLIENT_BEGIN, 0);
    EXPECT_FLOAT_EQ(PlayerState(0)->origin[0], -256.0f);
}

TEST_P(GameModuleTest, MalformedEntityTextIsADropError)
{
    struct { const char *text; const char *error; } table[] = {
        {"oops", "G_ParseSpawnVars: found oops when expecting {"},
        {"{ \"classname\" \"worldspawn\"", "G_ParseSpawnVars: EOF without closing brace"},
        {"{ \"classname\" }", "G_ParseSpawnVars: closing brace without data"},
        {"{ \"classname\" \"light\" }", "G_SpawnMapEntities: the first entity isn't worldspawn"},
        {"{ \"classname\" \"worldspawn\" } { \"classname\" \"func_door\" }", "func_door without an inline model"},
        {"{ \"classname\" \"worldspawn\" } { \"classname\" \"func_door\" \"model\" \"door\" }",
         "func_door without an inline model"},
    };
    for (auto &row : table) {
        StandIn one;
        Start(one, GetParam(), row.text);
        if (HasFatalFailure())
            return;
        std::string message;
        EXPECT_EQ(Test_CatchError([&] { Call(GCALL_INIT, 0, 0, 0); }, &message), ERRLVL_DROP) << row.text;
        EXPECT_EQ(message, row.error) << row.text;
        Stop(one);
        S = &s;
    }
}

TEST_P(GameModuleTest, OversizedEntityTextIsRefused)
{
    std::string text = "{ \"classname\" \"worldspawn\" }\n{ \"classname\" \"info_null\"";
    for (int i = 0; i < 70; i++)
        text += " \"key" + std::to_string(i) + "\" \"v\"";
    text += " }";
    StandIn one;
    Start(one, GetParam(), text);
    if (HasFatalFailure())
        return;
    std::string message;
    EXPECT_EQ(Test_CatchError([&] { Call(GCALL_INIT, 0, 0, 0); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "G_ParseSpawnVars: too many keys");
    Stop(one);

    std::string longText = "{ \"classname\" \"worldspawn\" \"message\" \"" + std::string(900, 'm') +
                           "\" \"a\" \"" + std::string(900, 'a') + "\" \"b\" \"" + std::string(900, 'b') +
                           "\" \"c\" \"" + std::string(900, 'c') + "\" \"d\" \"" + std::string(900, 'd') + "\" }";
    StandIn two;
    Start(two, GetParam(), longText);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Test_CatchError([&] { Call(GCALL_INIT, 0, 0, 0); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "G_ParseSpawnVars: too much text");
    Stop(two);

    // more entities than there are numbers: an error, not a write past the array
    std::string crowd = "{ \"classname\" \"worldspawn\" }\n";
    for (int i = 0; i < 1000; i++)
        crowd += "{ \"classname\" \"info_player_start\" \"origin\" \"" + std::to_string(i) + " 0 24\" }\n";
    StandIn three;
    Start(three, GetParam(), crowd);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Test_CatchError([&] { Call(GCALL_INIT, 0, 0, 0); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "G_Spawn: no free entities");
    EXPECT_EQ(three.gentityCount, 1022) << "every number below the world's is in use";
    Stop(three);
    S = &s;
}

TEST_P(GameModuleTest, UnknownEntryCallsAnswerMinusOne)
{
    StartModule();
    Call(GCALL_INIT, 0, 0, 0);
    EXPECT_EQ(Call(GCALL_BOT_AI_FRAME, 100), 0);
    EXPECT_EQ(Call(11), -1);
    EXPECT_EQ(Call(-5), -1);
    EXPECT_EQ(Call(1000000), -1);
}

INSTANTIATE_TEST_SUITE_P(Forms, GameModuleTest,
                         ::testing::Values((int)VM_MODE_NATIVE, (int)VM_MODE_INTERPRET, (int)VM_MODE_COMPILE),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(ModeName(info.param));
                         });
