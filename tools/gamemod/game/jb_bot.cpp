// Bots: the bot library brought up at each level start (its variables set
// from the bot cvars, then its set-up and the map load) and shut down at the
// level's end, and bots added with the console command "addbot" that load
// their character and chat, greet on arrival and answer what they read.
//
// The library keeps running across an in-place restart: its hunk memory was
// taken while the map loaded and cannot be taken again before the next one.
#include "jb_local.h"

// Characteristic numbers (basej3/botfiles/chars.h) and chat contexts and
// send types (basej3/botfiles/match.h, the library's send types).
enum {
    JB_CHAR_NAME = 0,
    JB_CHAR_GENDER = 1,
    JB_CHAR_CHAT_FILE = 21,
    JB_CHAR_CHAT_NAME = 22,
    JB_CONTEXT_NORMAL = 1,
    JB_CONTEXT_REPLY = 4,
    JB_CHAT_ALL = 0,
    JB_CHAT_GENDER_NEUTER = 0,
    JB_CHAT_GENDER_FEMALE = 1,
    JB_CHAT_GENDER_MALE = 2,
    JB_CHAT_TEXT = 256,
    // The navigation's presence kinds, solid kinds and travel bits.
    JB_PRESENCE_NORMAL = 0x2,
    JB_SOLID_BBOX = 2,
    JB_SOLID_BSP = 3,
    JB_MOVE_ONGROUND = 0x2,
    JB_TRAVEL_FLAGS = 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x40000 | 0x80000 |
                      0x100000 | 0x1000000,
    JB_ACTION_ATTACK = 0x1,
    JB_ACTION_JUMP = 0x10,
    JB_ACTION_MOVEUP = 0x20,
    JB_ACTION_CROUCH = 0x80,
    JB_MOVE_VIEWSET = 0x1 | 0x8,    // the outcome's view angles are to be used
};

// The records the movement AI shares with the module.
struct jbBotEntityUpdate {
    int type;
    int flags;
    float origin[3];
    float angles[3];
    float priorOrigin[3];
    float mins[3];
    float maxs[3];
    int groundEntity;
    int solidKind;
    int modelIndex;
    int passThrough[8];
};
static_assert(sizeof(jbBotEntityUpdate) == 112, "bot entity update layout");

struct jbBotGoal {
    float origin[3];
    int area;
    float mins[3];
    float maxs[3];
    int entity;
    int number;
    int flags;
    int itemInfo;
};
static_assert(sizeof(jbBotGoal) == 56, "bot goal layout");

struct jbBotMoveInit {
    float origin[3];
    float velocity[3];
    float eyeOffset[3];
    int entity;
    int client;
    float thinkTime;
    int presence;
    float viewAngles[3];
    int moveFlags;
};
static_assert(sizeof(jbBotMoveInit) == 68, "bot move state layout");

struct jbBotMoveOutcome {
    int failed;
    int kind;
    int blocked;
    int blocker;
    int travelType;
    int flags;
    int weapon;
    float direction[3];
    float viewAngles[3];
};
static_assert(sizeof(jbBotMoveOutcome) == 52, "bot move outcome layout");

struct jbBotInput {
    float thinkTime;
    float moveDir[3];
    float speed;
    float viewAngles[3];
    int actions;
    int weapon;
};
static_assert(sizeof(jbBotInput) == 40, "bot input layout");

// A console message as the library hands it out (276 bytes).
struct jbBotMessage {
    int handle;
    int time;          // float bits
    int type;
    char text[JB_CHAT_TEXT];
    int prev;
    int next;
};
static_assert(sizeof(jbBotMessage) == 276, "bot console message layout");

struct jbBot {
    int inUse;
    int character;     // character handle
    int chatState;     // chat state handle
    int moveState;     // move state handle
    int goalSpot;      // the spawn point it walks to
    int area;          // the navigation area it was last in
    char name[JB_NAME];
};

static jbBot g_bots[JB_MAX_CLIENTS];
static int g_botLibUp;
jbCvar g_botLog;
static jbCvar g_botRoute;     // prints each navigation area a bot walks into

// ---------------------------------------------------------------------------
// The library's services

static void G_BotLibVar(const char *name, const char *value)
{
    jb_syscall(GSYS_BOTLIB_LIBVAR_SET, name, value);
}

static void G_BotLibVarFromCvar(const char *name, const char *cvar)
{
    char value[JB_MAX_STRING];
    trap_CvarString(cvar, value, JB_MAX_STRING);
    G_BotLibVar(name, value);
}

static void G_BotLibVarInt(const char *name, int value)
{
    char text[32];
    text[0] = 0;
    JB_CatInt(text, 32, value);
    G_BotLibVar(name, text);
}

static void G_CharacteristicString(int character, int index, char *buffer, int size)
{
    buffer[0] = 0;
    jb_syscall(GSYS_AI_CHAR_STRING, character, index, buffer, size);
}

static void G_PrintResult(const char *what, int code)
{
    char text[JB_MAX_STRING];
    text[0] = 0;
    JB_Strcat(text, JB_MAX_STRING, "jbgame: bot library ");
    JB_Strcat(text, JB_MAX_STRING, what);
    if (code) {
        JB_Strcat(text, JB_MAX_STRING, " failed with code ");
        JB_CatInt(text, JB_MAX_STRING, code);
    }
    G_PrintLine(text);
}

// ---------------------------------------------------------------------------
// Level start and end

void G_BotLibStart(int restart)
{
    char map[JB_MAX_STRING];
    char probe[8];
    int code;
    trap_CvarRegister(&g_botLog, "g_botLog", "0", 0);
    trap_CvarRegister(&g_botRoute, "g_botRoute", "0", 0);
    g_botLibUp = 0;
    trap_Memset(g_bots, 0, sizeof(g_bots));
    if (!trap_CvarIntValue("bot_enable"))
        return;
    if (restart) {
        // Still set up from the level's start when it holds its variables
        // (a shutdown deletes them all).
        probe[0] = 0;
        jb_syscall(GSYS_BOTLIB_LIBVAR_GET, "maxclients", probe, 8);
        g_botLibUp = probe[0] != 0;
        return;
    }
    G_BotLibVarInt("maxclients", level.maxClients);
    G_BotLibVarInt("maxentities", JB_MAX_ENTITIES);
    G_BotLibVarFromCvar("log", "g_botLog");
    G_BotLibVarFromCvar("sv_gravity", "g_gravity");
    G_BotLibVarFromCvar("bot_developer", "bot_developer");
    G_BotLibVarFromCvar("bot_reloadcharacters", "bot_reloadcharacters");
    G_BotLibVarFromCvar("bot_testichat", "bot_testichat");
    G_BotLibVarFromCvar("bot_testrchat", "bot_testrchat");
    G_BotLibVarFromCvar("nochat", "bot_nochat");
    G_BotLibVarFromCvar("forceclustering", "bot_forceclustering");
    G_BotLibVarFromCvar("forcereachability", "bot_forcereachability");
    G_BotLibVarFromCvar("forcewrite", "bot_forcewrite");
    G_BotLibVarFromCvar("aasoptimize", "bot_aasoptimize");
    G_BotLibVarFromCvar("saveroutingcache", "bot_saveroutingcache");
    G_BotLibVarFromCvar("bot_visualizejumppads", "bot_visualizejumppads");
    G_BotLibVar("g_gametype", "0");
    // The navigation file is accepted only for the map the server loaded.
    G_BotLibVarFromCvar("sv_mapChecksum", "sv_mapChecksum");
    code = (int)jb_syscall(GSYS_BOTLIB_SETUP);
    G_PrintResult("set-up", code);
    if (code)
        return;
    g_botLibUp = 1;
    trap_CvarString("mapname", map, JB_MAX_STRING);
    code = (int)jb_syscall(GSYS_BOTLIB_LOAD_MAP, map);
    G_PrintResult("map load", code);
}

// Bots leave with their level: their slots are handed back without a
// disconnect, and what they held in the library goes.
static void G_RemoveBot(int clientNum)
{
    jbBot *bot = &g_bots[clientNum];
    if (!bot->inUse)
        return;
    if (bot->chatState)
        jb_syscall(GSYS_AI_FREE_CHAT_STATE, bot->chatState);
    if (bot->moveState)
        jb_syscall(GSYS_AI_FREE_MOVE_STATE, bot->moveState);
    if (bot->character)
        jb_syscall(GSYS_AI_FREE_CHARACTER, bot->character);
    jb_syscall(GSYS_BOT_FREE_CLIENT, clientNum);
    trap_Memset(bot, 0, sizeof(jbBot));
}

void G_BotLibStop(int restart)
{
    int i;
    if (!g_botLibUp)
        return;
    for (i = 0; i < JB_MAX_CLIENTS; i++)
        G_RemoveBot(i);
    g_botLibUp = 0;
    if (restart)
        return;
    G_PrintResult("shutdown", (int)jb_syscall(GSYS_BOTLIB_SHUTDOWN));
}

// ---------------------------------------------------------------------------
// Adding a bot

// "addbot <character> [skill]": a character name ("ember") is the file
// bots/<name>_c.c, a path with a '/' is taken as it stands.
void G_AddBot(void)
{
    char arg[JB_MAX_STRING];
    char path[JB_MAX_STRING];
    char info[JB_MAX_STRING];
    char chatFile[JB_MAX_STRING];
    char chatName[JB_MAX_STRING];
    char gender[32];
    char text[JB_MAX_STRING];
    float skill = 1.0f;
    int clientNum, i, slash;
    jbBot *bot;
    if (trap_Argc() < 2) {
        G_PrintLine("usage: addbot <character> [skill]");
        return;
    }
    if (!g_botLibUp) {
        G_PrintLine("addbot: the bot library is not running");
        return;
    }
    trap_Argv(1, arg, JB_MAX_STRING);
    if (trap_Argc() > 2)
        skill = JB_ArgFloat(2);
    slash = 0;
    for (i = 0; arg[i]; i++) {
        if (arg[i] == '/')
            slash = 1;
    }
    path[0] = 0;
    if (!slash)
        JB_Strcat(path, JB_MAX_STRING, "bots/");
    JB_Strcat(path, JB_MAX_STRING, arg);
    if (!slash)
        JB_Strcat(path, JB_MAX_STRING, "_c.c");

    clientNum = (int)jb_syscall(GSYS_BOT_ALLOC_CLIENT);
    if (clientNum < 0 || clientNum >= JB_MAX_CLIENTS) {
        G_PrintLine("addbot: no free client slot");
        return;
    }
    bot = &g_bots[clientNum];
    trap_Memset(bot, 0, sizeof(jbBot));
    bot->inUse = 1;
    bot->character = (int)jb_syscall(GSYS_AI_LOAD_CHARACTER, path, jb_fbits(skill));
    if (!bot->character) {
        text[0] = 0;
        JB_Strcat(text, JB_MAX_STRING, "addbot: couldn't load the character ");
        JB_Strcat(text, JB_MAX_STRING, path);
        G_PrintLine(text);
        G_RemoveBot(clientNum);
        return;
    }
    G_CharacteristicString(bot->character, JB_CHAR_NAME, bot->name, JB_NAME);
    if (!bot->name[0])
        JB_Strcpy(bot->name, arg, JB_NAME);
    G_CharacteristicString(bot->character, JB_CHAR_GENDER, gender, 32);
    G_CharacteristicString(bot->character, JB_CHAR_CHAT_FILE, chatFile, JB_MAX_STRING);
    G_CharacteristicString(bot->character, JB_CHAR_CHAT_NAME, chatName, JB_MAX_STRING);

    info[0] = 0;
    JB_Strcat(info, JB_MAX_STRING, "\\name\\");
    JB_Strcat(info, JB_MAX_STRING, bot->name);
    JB_Strcat(info, JB_MAX_STRING, "\\bot\\1");
    jb_syscall(GSYS_SET_USERINFO, clientNum, info);
    G_ClientConnect(clientNum, 1, 1);
    G_ClientBegin(clientNum);

    bot->moveState = (int)jb_syscall(GSYS_AI_ALLOC_MOVE_STATE);
    bot->chatState = (int)jb_syscall(GSYS_AI_ALLOC_CHAT_STATE);
    text[0] = 0;
    JB_Strcat(text, JB_MAX_STRING, "addbot: ");
    JB_Strcat(text, JB_MAX_STRING, bot->name);
    JB_Strcat(text, JB_MAX_STRING, " is client ");
    JB_CatInt(text, JB_MAX_STRING, clientNum);
    JB_Strcat(text, JB_MAX_STRING, " at skill ");
    JB_CatFloat(text, JB_MAX_STRING, skill, 2);
    if (bot->chatState) {
        jb_syscall(GSYS_AI_SET_CHAT_NAME, bot->chatState, bot->name, clientNum);
        if (!JB_Stricmp(gender, "female"))
            jb_syscall(GSYS_AI_SET_CHAT_GENDER, bot->chatState, JB_CHAT_GENDER_FEMALE);
        else if (!JB_Stricmp(gender, "male"))
            jb_syscall(GSYS_AI_SET_CHAT_GENDER, bot->chatState, JB_CHAT_GENDER_MALE);
        else
            jb_syscall(GSYS_AI_SET_CHAT_GENDER, bot->chatState, JB_CHAT_GENDER_NEUTER);
        if (!jb_syscall(GSYS_AI_LOAD_CHAT_FILE, bot->chatState, chatFile, chatName)) {
            JB_Strcat(text, JB_MAX_STRING, ", chat ");
            JB_Strcat(text, JB_MAX_STRING, chatName);
            JB_Strcat(text, JB_MAX_STRING, " from ");
            JB_Strcat(text, JB_MAX_STRING, chatFile);
        }
    }
    G_PrintLine(text);
    if (!bot->chatState)
        return;
    // The greeting: variable 0 is the bot's own name.
    jb_syscall(GSYS_AI_INITIAL_CHAT, bot->chatState, "game_enter", JB_CONTEXT_NORMAL, bot->name, 0, 0, 0, 0, 0, 0,
               0);
    if (jb_syscall(GSYS_AI_CHAT_LENGTH, bot->chatState) > 0)
        jb_syscall(GSYS_AI_ENTER_CHAT, bot->chatState, 0, JB_CHAT_ALL);
}

// ---------------------------------------------------------------------------
// The bots' frame

// A "print" command's text without the command, its quotes and line break.
static int G_PrintCommandText(const char *command, char *out, int size)
{
    int i = 0, n = 0;
    const char *prefix = "print \"";
    while (prefix[i]) {
        if (command[i] != prefix[i])
            return 0;
        i++;
    }
    while (command[i] && command[i] != '"' && command[i] != '\n' && n < size - 1)
        out[n++] = command[i++];
    out[n] = 0;
    return n > 0;
}

static int G_StartsWith(const char *text, const char *prefix)
{
    int i;
    for (i = 0; prefix[i]; i++) {
        if (text[i] != prefix[i])
            return 0;
    }
    return 1;
}

static void G_BotThink(int clientNum)
{
    jbBot *bot = &g_bots[clientNum];
    char command[JB_MAX_STRING];
    char text[JB_CHAT_TEXT];
    char own[JB_NAME + 4];
    jbBotMessage message;
    int handle;
    // What the server told the bot goes into its chat state's queue.
    while (jb_syscall(GSYS_BOT_CONSOLE_MESSAGE, clientNum, command, JB_MAX_STRING)) {
        if (G_PrintCommandText(command, text, JB_CHAT_TEXT))
            jb_syscall(GSYS_AI_QUEUE_CONSOLE_MESSAGE, bot->chatState, 1, text);
    }
    own[0] = 0;
    JB_Strcat(own, JB_NAME + 4, bot->name);
    JB_Strcat(own, JB_NAME + 4, ": ");
    // Something someone else said may get an answer.
    while ((handle = (int)jb_syscall(GSYS_AI_NEXT_CONSOLE_MESSAGE, bot->chatState, &message)) != 0) {
        if (!G_StartsWith(message.text, own) &&
            jb_syscall(GSYS_AI_REPLY_CHAT, bot->chatState, message.text, JB_CONTEXT_NORMAL, JB_CONTEXT_REPLY, 0, 0, 0,
                       0, 0, 0, 0, 0))
            jb_syscall(GSYS_AI_ENTER_CHAT, bot->chatState, 0, JB_CHAT_ALL);
        jb_syscall(GSYS_AI_REMOVE_CONSOLE_MESSAGE, bot->chatState, handle);
    }
}

// ---------------------------------------------------------------------------
// Moving: once the navigation data is loaded, a bot walks to the spawn
// points in turn, steered by the movement AI.

// Tells the library where every player and mover is.
static void G_BotUpdateEntities(void)
{
    jbBotEntityUpdate update;
    int i;
    for (i = 0; i < level.numEntities; i++) {
        jbEntity *ent = &g_entities[i];
        if (!ent->g.inUse || !ent->r.isLinked ||
            (ent->g.kind != JB_KIND_PLAYER && ent->g.kind != JB_KIND_DOOR && ent->g.kind != JB_KIND_PLAT &&
             ent->g.kind != JB_KIND_ROTATING)) {
            jb_syscall(GSYS_BOTLIB_UPDATE_ENTITY, i, 0);
            continue;
        }
        trap_Memset(&update, 0, sizeof(update));
        update.type = ent->g.kind;
        VecCopy(ent->r.linkOrigin, update.origin);
        VecCopy(ent->r.linkAngles, update.angles);
        VecCopy(ent->r.linkOrigin, update.priorOrigin);
        VecCopy(ent->r.boxMin, update.mins);
        VecCopy(ent->r.boxMax, update.maxs);
        update.groundEntity = JB_ENTITYNUM_NONE;
        if (ent->g.kind == JB_KIND_PLAYER) {
            update.solidKind = JB_SOLID_BBOX;
            if (ent->g.client)
                update.groundEntity = ent->g.client->ps.groundEntityNum;
        } else {
            update.solidKind = JB_SOLID_BSP;
            update.modelIndex = ent->s.modelindex;
        }
        jb_syscall(GSYS_BOTLIB_UPDATE_ENTITY, i, &update);
    }
}

static int G_ClampMove(float value)
{
    int v = (int)value;
    if (v > 127)
        return 127;
    if (v < -127)
        return -127;
    return v;
}

// Where a bot heads for: the spawn point it has reached for, raised off the
// floor as a player spawned there stands (a point on the floor itself lies on
// the boundary of the solid below and belongs to no area).
static void G_BotGoalSpot(const jbBot *bot, float *origin)
{
    VecCopy(g_entities[level.spawnPoints[bot->goalSpot % level.spawnPointCount]].r.linkOrigin, origin);
    origin[2] = origin[2] + 1.0f;
}

// "jbgame: <bot><what><number> at <origin>"
static void G_BotReport(const jbBot *bot, const char *what, int number, const float *origin)
{
    char text[JB_MAX_STRING];
    text[0] = 0;
    JB_Strcat(text, JB_MAX_STRING, "jbgame: ");
    JB_Strcat(text, JB_MAX_STRING, bot->name);
    JB_Strcat(text, JB_MAX_STRING, what);
    JB_CatInt(text, JB_MAX_STRING, number);
    JB_Strcat(text, JB_MAX_STRING, " at ");
    JB_CatVector(text, JB_MAX_STRING, origin);
    G_PrintLine(text);
}

static void G_BotMove(int clientNum, int levelTime)
{
    jbBot *bot = &g_bots[clientNum];
    jbClient *client = &g_clients[clientNum];
    jbBotMoveInit init;
    jbBotGoal goal;
    jbBotMoveOutcome outcome;
    jbBotInput input;
    jbUserCmd cmd;
    float forward[3], right[3], up[3], flat[3];
    float scale;
    int i;
    if (!bot->moveState || client->connection != JB_CONNECTION_ACTIVE || level.spawnPointCount < 1)
        return;
    trap_Memset(&init, 0, sizeof(init));
    VecCopy(client->ps.origin, init.origin);
    VecCopy(client->ps.velocity, init.velocity);
    init.eyeOffset[2] = (float)JB_VIEWHEIGHT;
    init.entity = clientNum;
    init.client = clientNum;
    init.thinkTime = 0.1f;
    init.presence = JB_PRESENCE_NORMAL;
    VecCopy(client->ps.viewangles, init.viewAngles);
    if (client->ps.groundEntityNum != JB_ENTITYNUM_NONE)
        init.moveFlags = JB_MOVE_ONGROUND;
    jb_syscall(GSYS_AI_INIT_MOVE_STATE, bot->moveState, &init);

    if (g_botRoute.integer) {
        i = (int)jb_syscall(GSYS_AAS_POINT_AREA, client->ps.origin);
        if (i && i != bot->area)
            G_BotReport(bot, " in area ", i, client->ps.origin);
        if (i)
            bot->area = i;
    }

    // The goal: the next spawn point, changed once the bot is close to it.
    trap_Memset(&goal, 0, sizeof(goal));
    G_BotGoalSpot(bot, goal.origin);
    VecSub(goal.origin, client->ps.origin, flat);
    flat[2] = 0;
    if (VecLength(flat) < 48.0f) {
        G_BotReport(bot, " reached spawn point ", bot->goalSpot % level.spawnPointCount, client->ps.origin);
        bot->goalSpot++;
        G_BotGoalSpot(bot, goal.origin);
    }
    VecSet(goal.mins, -8.0f, -8.0f, -8.0f);
    VecSet(goal.maxs, 8.0f, 8.0f, 8.0f);
    goal.area = (int)jb_syscall(GSYS_AAS_POINT_AREA, goal.origin);
    goal.entity = JB_ENTITYNUM_NONE;
    if (!goal.area)
        return;
    trap_Memset(&outcome, 0, sizeof(outcome));
    jb_syscall(GSYS_AI_MOVE_TO_GOAL, &outcome, bot->moveState, &goal, JB_TRAVEL_FLAGS);
    if (outcome.flags & JB_MOVE_VIEWSET) {
        jb_syscall(GSYS_EA_VIEW, clientNum, outcome.viewAngles);
    } else if (outcome.direction[0] != 0.0f || outcome.direction[1] != 0.0f) {
        float angles[3];
        float yaw = jb_bitsf((int)jb_syscall(GSYS_ATAN2, jb_fbits(outcome.direction[1]),
                                             jb_fbits(outcome.direction[0]))) * 57.29578f;
        VecSet(angles, 0.0f, yaw, 0.0f);
        jb_syscall(GSYS_EA_VIEW, clientNum, angles);
    }
    trap_Memset(&input, 0, sizeof(input));
    jb_syscall(GSYS_EA_GET_INPUT, clientNum, jb_fbits(0.1f), &input);
    jb_syscall(GSYS_EA_RESET_INPUT, clientNum);

    // The input as a user command: the move direction split along the view.
    trap_Memset(&cmd, 0, sizeof(cmd));
    cmd.cmdTime = levelTime;
    for (i = 0; i < 3; i++)
        cmd.aimAngles[i] = (JB_AngleToShort(input.viewAngles[i]) - client->ps.delta_angles[i]) & 65535;
    trap_AngleVectors(input.viewAngles, forward, right, up);
    scale = input.speed * 127.0f / 400.0f;
    cmd.moveForward = (signed char)G_ClampMove(VecDot(input.moveDir, forward) * scale);
    cmd.moveRight = (signed char)G_ClampMove(VecDot(input.moveDir, right) * scale);
    if (input.actions & (JB_ACTION_JUMP | JB_ACTION_MOVEUP))
        cmd.moveUp = 127;
    else if (input.actions & JB_ACTION_CROUCH)
        cmd.moveUp = -127;
    if (input.actions & JB_ACTION_ATTACK)
        cmd.buttonBits = 1;
    cmd.weaponNum = (unsigned char)input.weapon;
    jb_syscall(GSYS_BOT_USER_COMMAND, clientNum, &cmd);
}

void G_BotAIFrame(int levelTime)
{
    int i, navigation;
    if (!g_botLibUp)
        return;
    trap_CvarUpdate(&g_botRoute);
    jb_syscall(GSYS_BOTLIB_START_FRAME, jb_fbits((float)levelTime / 1000.0f));
    navigation = (int)jb_syscall(GSYS_AAS_INITIALIZED) != 0;
    if (navigation)
        G_BotUpdateEntities();
    for (i = 0; i < JB_MAX_CLIENTS; i++) {
        if (!g_bots[i].inUse)
            continue;
        if (g_bots[i].chatState)
            G_BotThink(i);
        if (navigation)
            G_BotMove(i, levelTime);
    }
}
