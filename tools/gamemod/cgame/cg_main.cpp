// The entry, start-up, shutdown and console commands of the sample client
// game module.
#include "cg_local.h"

cgState cg;

// An address no module image reaches: the probes hand it to the engine to
// show that it refuses pointers outside the module (bytecode form only; a
// native module's pointers are real and would fault).
#define CG_OUTSIDE_ADDRESS 0x7ff00000
// A length no module image holds.
#define CG_OVERLONG 0x10000000

static void CG_Init(int serverMessageNum, int serverCommandSequence, int clientNum);
static void CG_Shutdown(void);
static int CG_ConsoleCommand(void);

// The entry: the engine's command and its arguments.
intptr_t CG_Main(int command, int arg0, int arg1, int arg2)
{
    switch (command) {
    case CGCALL_INIT:
        CG_Init(arg0, arg1, arg2);
        return 0;
    case CGCALL_SHUTDOWN:
        CG_Shutdown();
        return 0;
    case CGCALL_CONSOLE_COMMAND:
        return CG_ConsoleCommand();
    case CGCALL_DRAW_FRAME:
        CG_DrawActiveFrame(arg0, arg1, arg2);
        return 0;
    case CGCALL_CROSSHAIR_CLIENT:
        return -1;
    case CGCALL_LAST_ATTACKER_CLIENT:
        return -1;
    case CGCALL_KEY_EVENT:
    case CGCALL_MOUSE_EVENT:
    case CGCALL_SET_EVENT_MODE:
        return 0;
    default:
        break;
    }
    return -1;
}

void CG_Printf2(const char *a, const char *b)
{
    char line[JB_MAX_STRING];
    line[0] = 0;
    JB_Strcat(line, JB_MAX_STRING, a);
    JB_Strcat(line, JB_MAX_STRING - 1, b);
    JB_Strcat(line, JB_MAX_STRING, "\n");
    trap_Print(line);
}

const char *CG_ConfigString(int index)
{
    if (index < 0 || index >= JB_MAX_CONFIGSTRINGS)
        return "";
    return cg.gameState.stringData + cg.gameState.stringOffsets[index];
}

static void CG_Init(int serverMessageNum, int serverCommandSequence, int clientNum)
{
    char name[JB_MAX_STRING];
    trap_Memset(&cg, 0, sizeof(cg));
    cg.clientNum = clientNum;
    cg.serverCommandSequence = serverCommandSequence;
    cg.snapshotNum = serverMessageNum;

    trap_GetGlconfig(&cg.glconfig);
    trap_GetGameState(&cg.gameState);
    cg.whiteShader = trap_R_RegisterShader("white");
    cg.charsetShader = trap_R_RegisterShader("gfx/2d/bigchars");
    cg.boxShader = trap_R_RegisterShader("sample/entitybox");
    JB_SetScreen(&cg.glconfig, cg.whiteShader, cg.charsetShader);

    JB_InfoValue(CG_ConfigString(0), "mapname", name, JB_MAX_STRING);
    cg.mapName[0] = 0;
    JB_Strcat(cg.mapName, JB_MAX_TOKEN, "maps/");
    JB_Strcat(cg.mapName, JB_MAX_TOKEN, name);
    JB_Strcat(cg.mapName, JB_MAX_TOKEN, ".bsp");
    trap_CM_LoadMap(cg.mapName);
    trap_R_LoadWorldMap(cg.mapName);
    // A renderer that holds the world hands out its entity text: without
    // it the view is drawn without the world (the entities only).
    cg.worldLoaded = trap_GetEntityToken(name, JB_MAX_STRING);
    if (!cg.worldLoaded)
        trap_Print("cgame: the renderer holds no world; drawing the entities only\n");

    trap_AddCommand("cg_where");
    trap_AddCommand("cg_probe");
    // Weapon 0 and full mouse sensitivity: the engine turns the view with
    // the mouse by this factor.
    trap_SetUserCmdValue(0, 1.0f);
    CG_Printf2("cgame: loaded ", cg.mapName);
}

static void CG_Shutdown(void)
{
    trap_RemoveCommand("cg_where");
    trap_RemoveCommand("cg_probe");
    trap_Print("cgame: shutdown\n");
}

// ---------------------------------------------------------------------------
// Console commands

static void CG_Where(void)
{
    char line[JB_MAX_STRING];
    line[0] = 0;
    JB_Strcat(line, JB_MAX_STRING, "cg_where: origin ");
    JB_CatVector(line, JB_MAX_STRING, cg.snap.ps.origin);
    JB_Strcat(line, JB_MAX_STRING, " angles ");
    JB_CatVector(line, JB_MAX_STRING, cg.snap.ps.viewangles);
    JB_Strcat(line, JB_MAX_STRING, " snapshot ");
    JB_CatInt(line, JB_MAX_STRING, cg.snapshotNum);
    JB_Strcat(line, JB_MAX_STRING, " commands ");
    JB_CatInt(line, JB_MAX_STRING, cg.serverCommandsSeen);
    JB_Strcat(line, JB_MAX_STRING, " frames ");
    JB_CatInt(line, JB_MAX_STRING, cg.frames);
    JB_Strcat(line, JB_MAX_STRING, "\n");
    trap_Print(line);
}

// One probe: a single system call with arguments from the command line,
// its result printed as "cg_probe <what>: <result>".
static void CG_Probe(void)
{
    char what[JB_MAX_TOKEN];
    char text[JB_MAX_STRING];
    char line[JB_MAX_STRING];
    float v[3];
    float w[3];
    int n;
    int t;
    trap_Argv(1, what, JB_MAX_TOKEN);
    line[0] = 0;

    if (!JB_Strcmp(what, "millis")) {
        JB_CatInt(line, JB_MAX_STRING, trap_Milliseconds() >= 0);
    } else if (!JB_Strcmp(what, "cvar")) {
        trap_Argv(2, text, JB_MAX_TOKEN);
        trap_CvarString(text, line, JB_MAX_STRING);
    } else if (!JB_Strcmp(what, "setcvar")) {
        trap_Argv(2, text, JB_MAX_TOKEN);
        trap_Argv(3, line, JB_MAX_TOKEN);
        trap_CvarSet(text, line);
        trap_CvarString(text, line, JB_MAX_STRING);
    } else if (!JB_Strcmp(what, "argc")) {
        JB_CatInt(line, JB_MAX_STRING, trap_Argc());
    } else if (!JB_Strcmp(what, "args")) {
        trap_Args(line, JB_MAX_STRING);
    } else if (!JB_Strcmp(what, "snapshot") || !JB_Strcmp(what, "snapshotback")) {
        cgSnapshot *snap = &cg.snap;
        trap_GetCurrentSnapshotNumber(&n, &t);
        if (!JB_Strcmp(what, "snapshotback"))
            n -= JB_ArgInt(2);
        JB_Strcat(line, JB_MAX_STRING, "ok ");
        JB_CatInt(line, JB_MAX_STRING, trap_GetSnapshot(n, snap));
        JB_Strcat(line, JB_MAX_STRING, " number ");
        JB_CatInt(line, JB_MAX_STRING, n);
        JB_Strcat(line, JB_MAX_STRING, " entities ");
        JB_CatInt(line, JB_MAX_STRING, snap->entityCount);
        JB_Strcat(line, JB_MAX_STRING, " commands ");
        JB_CatInt(line, JB_MAX_STRING, snap->serverCommandSequence);
    } else if (!JB_Strcmp(what, "usercmd") || !JB_Strcmp(what, "usercmdback")) {
        jbUserCmd cmd;
        n = trap_GetCurrentCmdNumber();
        if (!JB_Strcmp(what, "usercmdback"))
            n -= JB_ArgInt(2);
        trap_Memset(&cmd, 0, sizeof(cmd));
        JB_Strcat(line, JB_MAX_STRING, "ok ");
        JB_CatInt(line, JB_MAX_STRING, trap_GetUserCmd(n, &cmd));
        JB_Strcat(line, JB_MAX_STRING, " yaw ");
        JB_CatInt(line, JB_MAX_STRING, cmd.aimAngles[1]);
        JB_Strcat(line, JB_MAX_STRING, " forward ");
        JB_CatInt(line, JB_MAX_STRING, cmd.moveForward);
    } else if (!JB_Strcmp(what, "configstring")) {
        trap_GetGameState(&cg.gameState);
        JB_Strcat(line, JB_MAX_STRING, CG_ConfigString(JB_ArgInt(2)));
    } else if (!JB_Strcmp(what, "servercommand")) {
        n = trap_GetServerCommand(JB_ArgInt(2));
        JB_CatInt(line, JB_MAX_STRING, n);
        trap_Argv(0, text, JB_MAX_TOKEN);
        JB_Strcat(line, JB_MAX_STRING, " ");
        JB_Strcat(line, JB_MAX_STRING, text);
    } else if (!JB_Strcmp(what, "contents")) {
        VecSet(v, JB_ArgFloat(2), JB_ArgFloat(3), JB_ArgFloat(4));
        JB_CatInt(line, JB_MAX_STRING, trap_CM_PointContents(v, 0));
    } else if (!JB_Strcmp(what, "trace")) {
        jbTrace tr;
        VecSet(v, JB_ArgFloat(2), JB_ArgFloat(3), JB_ArgFloat(4));
        VecSet(w, JB_ArgFloat(5), JB_ArgFloat(6), JB_ArgFloat(7));
        trap_CM_BoxTrace(&tr, v, w, 0, 0, 0, JB_MASK_PLAYERSOLID);
        JB_CatFloat(line, JB_MAX_STRING, tr.moveFraction, 3);
        JB_Strcat(line, JB_MAX_STRING, " ");
        JB_CatVector(line, JB_MAX_STRING, tr.stopPoint);
    } else if (!JB_Strcmp(what, "models")) {
        JB_CatInt(line, JB_MAX_STRING, trap_CM_InlineModelCount());
    } else if (!JB_Strcmp(what, "memory")) {
        JB_CatInt(line, JB_MAX_STRING, trap_MemoryRemaining() > 0);
    } else if (!JB_Strcmp(what, "catcher")) {
        JB_CatInt(line, JB_MAX_STRING, trap_KeyGetCatcher());
    } else if (!JB_Strcmp(what, "realtime")) {
        jbLocalTime lt;
        JB_CatInt(line, JB_MAX_STRING, trap_RealTime(&lt) > 0);
        JB_Strcat(line, JB_MAX_STRING, " ");
        JB_CatInt(line, JB_MAX_STRING, lt.yearsSince1900 > 100);
    } else if (!JB_Strcmp(what, "math")) {
        JB_CatFloat(line, JB_MAX_STRING, trap_Sin(0.5f), 4);
        JB_Strcat(line, JB_MAX_STRING, " ");
        JB_CatFloat(line, JB_MAX_STRING, trap_Cos(0.5f), 4);
        JB_Strcat(line, JB_MAX_STRING, " ");
        JB_CatFloat(line, JB_MAX_STRING, trap_Atan2(1.0f, 1.0f), 4);
        JB_Strcat(line, JB_MAX_STRING, " ");
        JB_CatFloat(line, JB_MAX_STRING, trap_Sqrt(2.0f), 4);
        JB_Strcat(line, JB_MAX_STRING, " ");
        JB_CatFloat(line, JB_MAX_STRING, trap_Floor(-1.5f), 1);
        JB_Strcat(line, JB_MAX_STRING, " ");
        JB_CatFloat(line, JB_MAX_STRING, trap_Ceil(-1.5f), 1);
        JB_Strcat(line, JB_MAX_STRING, " ");
        JB_CatFloat(line, JB_MAX_STRING, trap_Acos(2.0f), 4);
    } else if (!JB_Strcmp(what, "glconfig")) {
        trap_GetGlconfig(&cg.glconfig);
        JB_CatInt(line, JB_MAX_STRING, cg.glconfig.videoWidth);
        JB_Strcat(line, JB_MAX_STRING, " ");
        JB_CatInt(line, JB_MAX_STRING, cg.glconfig.videoHeight);
    } else if (!JB_Strcmp(what, "command")) {
        JB_Strcpy(text, "say ", JB_MAX_STRING);
        trap_Argv(2, line, JB_MAX_TOKEN);
        JB_Strcat(text, JB_MAX_STRING, line);
        trap_SendClientCommand(text);
        line[0] = 0;
        JB_Strcat(line, JB_MAX_STRING, "sent");
    } else if (!JB_Strcmp(what, "define")) {
        trap_Args(text, JB_MAX_STRING);
        // The text after the probe's own word.
        JB_CatInt(line, JB_MAX_STRING, (int)jb_syscall(CGSYS_PC_ADD_GLOBAL_DEFINE, text + 7));
    } else if (!JB_Strcmp(what, "source")) {
        // A script through the precompiler: its tokens, then where it ended.
        jbHandleToken token;
        char name[64];
        int handle;
        int lineNumber = 0;
        trap_Argv(2, text, JB_MAX_TOKEN);
        handle = (int)jb_syscall(CGSYS_PC_LOAD_SOURCE, text);
        JB_Strcat(line, JB_MAX_STRING, "handle ");
        JB_CatInt(line, JB_MAX_STRING, handle);
        if (handle) {
            n = 0;
            while (n < 16 && jb_syscall(CGSYS_PC_READ_TOKEN, handle, &token)) {
                JB_Strcat(line, JB_MAX_STRING, " [");
                JB_Strcat(line, JB_MAX_STRING, token.text);
                JB_Strcat(line, JB_MAX_STRING, "]");
                n++;
            }
            name[0] = 0;
            jb_syscall(CGSYS_PC_SOURCE_FILE_AND_LINE, handle, name, &lineNumber);
            JB_Strcat(line, JB_MAX_STRING, " at ");
            JB_Strcat(line, JB_MAX_STRING, name);
            JB_Strcat(line, JB_MAX_STRING, ":");
            JB_CatInt(line, JB_MAX_STRING, lineNumber);
            JB_Strcat(line, JB_MAX_STRING, " freed ");
            JB_CatInt(line, JB_MAX_STRING, (int)jb_syscall(CGSYS_PC_FREE_SOURCE, handle));
            JB_Strcat(line, JB_MAX_STRING, " again ");
            JB_CatInt(line, JB_MAX_STRING, (int)jb_syscall(CGSYS_PC_FREE_SOURCE, handle));
        }
    } else if (!JB_Strcmp(what, "trap")) {
        // Numbers the engine does not serve.
        n = JB_ArgInt(2);
        if (n == 21)
            jb_syscall(21);
        else if (n == 96)
            jb_syscall(96);
        else if (n == 110)
            jb_syscall(110);
        else if (n == 112)
            jb_syscall(112);
        JB_Strcat(line, JB_MAX_STRING, "returned");
    } else if (!JB_Strcmp(what, "outside") || !JB_Strcmp(what, "overlong")) {
#ifdef JB_BYTECODE
        char *bad = (char *)CG_OUTSIDE_ADDRESS;
        int outside = !JB_Strcmp(what, "outside");
        trap_Argv(2, text, JB_MAX_TOKEN);
        if (!JB_Strcmp(text, "print"))
            trap_Print(bad);
        else if (!JB_Strcmp(text, "glconfig"))
            trap_GetGlconfig((jbGLConfig *)bad);
        else if (!JB_Strcmp(text, "gamestate"))
            trap_GetGameState((cgGameState *)bad);
        else if (!JB_Strcmp(text, "snapshot"))
            trap_GetSnapshot(cg.snapshotNum, (cgSnapshot *)bad);
        else if (!JB_Strcmp(text, "usercmd"))
            trap_GetUserCmd(trap_GetCurrentCmdNumber(), (jbUserCmd *)bad);
        else if (!JB_Strcmp(text, "cvar"))
            trap_CvarString("sv_hostname", outside ? bad : line, outside ? 64 : CG_OVERLONG);
        else if (!JB_Strcmp(text, "argv"))
            trap_Argv(0, outside ? bad : line, outside ? 64 : CG_OVERLONG);
        else if (!JB_Strcmp(text, "register"))
            trap_CvarRegister((jbCvar *)bad, "cg_probeVar", "1", 0);
        else if (!JB_Strcmp(text, "memset"))
            jb_syscall(CGSYS_MEMSET, outside ? bad : line, 0, outside ? 4 : CG_OVERLONG);
        else if (!JB_Strcmp(text, "file"))
            jb_syscall(CGSYS_FILE_READ, outside ? bad : line, outside ? 4 : CG_OVERLONG, 1);
        else if (!JB_Strcmp(text, "polys"))
            jb_syscall(CGSYS_R_ADD_POLYS, cg.boxShader, 4, outside ? bad : line, outside ? 1 : CG_OVERLONG);
        else if (!JB_Strcmp(text, "fragments"))
            jb_syscall(CGSYS_R_MARK_FRAGMENTS, 3, line, line, outside ? 4 : CG_OVERLONG, outside ? bad : line, 1,
                       line);
        else if (!JB_Strcmp(text, "font"))
            jb_syscall(CGSYS_R_REGISTER_FONT, "fonts/probe", 12, bad);
        JB_Strcpy(line, "accepted", JB_MAX_STRING);
#else
        JB_Strcat(line, JB_MAX_STRING, "needs the bytecode form");
#endif
    } else {
        JB_Strcat(line, JB_MAX_STRING, "unknown probe");
    }

    JB_PrintProbe("cg_probe", what, line);
}

static int CG_ConsoleCommand(void)
{
    char cmd[JB_MAX_TOKEN];
    trap_Argv(0, cmd, JB_MAX_TOKEN);
    if (!JB_Stricmp(cmd, "cg_where")) {
        CG_Where();
        return 1;
    }
    if (!JB_Stricmp(cmd, "cg_probe")) {
        CG_Probe();
        return 1;
    }
    return 0;
}
