// The server's side of the bot library: the bot cvars, the import table of
// engine services, bot client slots, console messages and snapshot entities
// for bots, the AI frame, debug polygons, and the routing of the game
// module's bot-library system calls through the library's export table.
#include "server/server_local.h"
#include "botlib/botlib.h"

#include <stdio.h>

int sv_botEnable;

BotLibExportTable *sv_botlib;
static BotLibImportTable sv_botImports;

enum { BOT_POLY_POINTS = 128 };

struct botDebugPoly {
    int inUse;
    int color;
    int pointCount;
    float points[BOT_POLY_POINTS][3];
};

static botDebugPoly *sv_debugPolys;
static int sv_debugPolyCount;

static cvarEntry_t *bot_maxdebugpolys, *bot_debug, *bot_reachability, *bot_groundonly;

// ---------------------------------------------------------------------------
// Cvars

void SV_BotRegisterCvars(void)
{
    Cvar_Get("bot_enable", "1", 0);
    Cvar_Get("bot_developer", "0", CVF_CHEAT);
    bot_debug = Cvar_Get("bot_debug", "0", CVF_CHEAT);
    bot_maxdebugpolys = Cvar_Get("bot_maxdebugpolys", "2", 0);
    bot_groundonly = Cvar_Get("bot_groundonly", "1", 0);
    bot_reachability = Cvar_Get("bot_reachability", "0", 0);
    Cvar_Get("bot_visualizejumppads", "0", CVF_CHEAT);
    Cvar_Get("bot_forceclustering", "0", 0);
    Cvar_Get("bot_forcereachability", "0", 0);
    Cvar_Get("bot_forcewrite", "0", 0);
    Cvar_Get("bot_aasoptimize", "0", 0);
    Cvar_Get("bot_saveroutingcache", "0", 0);
    Cvar_Get("bot_thinktime", "100", CVF_CHEAT);
    Cvar_Get("bot_reloadcharacters", "0", 0);
    Cvar_Get("bot_testichat", "0", 0);
    Cvar_Get("bot_testrchat", "0", 0);
    Cvar_Get("bot_testsolid", "0", CVF_CHEAT);
    Cvar_Get("bot_testclusters", "0", CVF_CHEAT);
    Cvar_Get("bot_fastchat", "0", 0);
    Cvar_Get("bot_nochat", "0", 0);
    Cvar_Get("bot_pause", "0", CVF_CHEAT);
    Cvar_Get("bot_report", "0", CVF_CHEAT);
    Cvar_Get("bot_grapple", "0", 0);
    Cvar_Get("bot_rocketjump", "1", 0);
    Cvar_Get("bot_challenge", "0", 0);
    Cvar_Get("bot_minplayers", "0", 0);
    Cvar_Get("bot_interbreedchar", "", CVF_CHEAT);
    Cvar_Get("bot_interbreedbots", "10", CVF_CHEAT);
    Cvar_Get("bot_interbreedcycle", "20", CVF_CHEAT);
    Cvar_Get("bot_interbreedwrite", "", CVF_CHEAT);
}

// ---------------------------------------------------------------------------
// Debug polygons and lines

int SV_BotLibAddDebugPoly(int color, int count, const float *points)
{
    if (!sv_debugPolys)
        return 0;
    // Polygons carry at most 128 points; a larger one is refused.
    if (count < 0 || count > BOT_POLY_POINTS || (count && !points))
        return 0;
    for (int i = 1; i < sv_debugPolyCount; i++) {
        botDebugPoly *poly = &sv_debugPolys[i];
        if (poly->inUse)
            continue;
        poly->inUse = 1;
        poly->color = color;
        poly->pointCount = count;
        if (count)
            memcpy(poly->points, points, (size_t)count * sizeof(poly->points[0]));
        return i;
    }
    return 0;
}

void SV_BotLibRemoveDebugPoly(int number)
{
    if (!sv_debugPolys || number < 1 || number >= sv_debugPolyCount)
        return;
    sv_debugPolys[number].inUse = 0;
}

static void SV_BotLibSetDebugPoly(int number, int color, int count, const float *points)
{
    if (!sv_debugPolys || number < 1 || number >= sv_debugPolyCount)
        return;
    if (count < 0 || count > BOT_POLY_POINTS)
        return;
    botDebugPoly *poly = &sv_debugPolys[number];
    poly->inUse = 1;
    poly->color = color;
    poly->pointCount = count;
    if (count)
        memcpy(poly->points, points, (size_t)count * sizeof(poly->points[0]));
}

static int SV_BotLibAddDebugLine(void)
{
    return SV_BotLibAddDebugPoly(0, 0, nullptr);
}

static void SV_BotLibRemoveDebugLine(int number)
{
    SV_BotLibRemoveDebugPoly(number);
}

static void SV_BotLibSetDebugLine(int number, const float *start, const float *end, int color)
{
    vec3f_t d, side;
    for (int i = 0; i < 3; i++)
        d[i] = end[i] - start[i];
    Vec3_Normalize(d);
    if (d[2] > 0.99f || d[2] < -0.99f) {
        side[0] = 1;
        side[1] = side[2] = 0;
    } else {
        side[0] = d[1];
        side[1] = -d[0];
        side[2] = 0;
        Vec3_Normalize(side);
    }
    float points[4][3];
    for (int i = 0; i < 3; i++) {
        float s = 2 * side[i];
        points[0][i] = start[i] + s;
        points[1][i] = start[i] - s;
        points[2][i] = end[i] - s;
        points[3][i] = end[i] + s;
    }
    SV_BotLibSetDebugPoly(number, color, 4, &points[0][0]);
}

void SV_BotDebugDraw(void (*drawPoly)(int color, int pointCount, float *points), int value)
{
    (void)value;
    if (!sv_debugPolys || !drawPoly)
        return;
    if (sv_botEnable && bot_debug && bot_debug->intValue && sv_botlib && svs.clients && svs.clientCount > 0 &&
        svs.clients[0].gentity) {
        cvarEntry_t *highlight = Cvar_Get("bot_highlightarea", "0", 0);
        if (sv_botlib->assignVar)
            sv_botlib->assignVar("bot_highlightarea", highlight->value);
        int flags = (svs.clients[0].lastUserCmd.buttonBits & 1) ? 1 : 0;
        if (bot_reachability->intValue)
            flags += 2;
        if (bot_groundonly->intValue)
            flags += 4;
        gentity *ent = svs.clients[0].gentity;
        if (sv_botlib->debugTest)
            sv_botlib->debugTest(flags, nullptr, ent->linkOrigin, ent->linkAngles);
    }
    for (int i = 0; i < sv_debugPolyCount; i++) {
        botDebugPoly *poly = &sv_debugPolys[i];
        if (poly->inUse)
            drawPoly(poly->color, poly->pointCount, &poly->points[0][0]);
    }
}

// ---------------------------------------------------------------------------
// Import services

static void SV_BotLibPrint(int type, const char *fmt, ...)
{
    char text[2048];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    text[sizeof(text) - 1] = 0;
    switch (type) {
    case BOTPRINT_MESSAGE:
        Com_PrintToConsole("%s", text);
        break;
    case BOTPRINT_WARNING:
        Com_PrintToConsole("^3Warning: %s", text);
        break;
    case BOTPRINT_ERROR:
        Com_PrintToConsole("^1Error: %s", text);
        break;
    case BOTPRINT_FATAL:
        Com_PrintToConsole("^1Fatal: %s", text);
        break;
    case BOTPRINT_EXIT:
        Com_RaiseError(ERRLVL_DROP, "^1Exit: %s", text);
    default:
        Com_PrintToConsole("unknown print type\n");
        break;
    }
}

static void SV_CopyBotTrace(BotWorldTrace *out, const traceResult *tr)
{
    out->allSolid = tr->solidThroughout;
    out->startSolid = tr->startInSolid;
    out->fraction = tr->moveFraction;
    for (int i = 0; i < 3; i++) {
        out->endPoint[i] = tr->stopPoint[i];
        out->planeNormal[i] = tr->hitPlane.normal[i];
    }
    out->planeDist = tr->hitPlane.distance;
    out->planeType = tr->hitPlane.axialType;
    out->planeSignBits = tr->hitPlane.signMask;
    out->expandDist = 0;
    out->sideIndex = 0;
    out->surfaceValue = tr->hitSurfaceFlags;
    out->contents = 0;
    out->entity = tr->hitEntity;
}

static void SV_BotLibTrace(BotWorldTrace *out, const float *start, const float *mins, const float *maxs,
                           const float *end, int passEntity, int contentMask)
{
    traceResult tr;
    SV_TraceMove(&tr, start, mins, maxs, end, passEntity, contentMask, 0);
    SV_CopyBotTrace(out, &tr);
}

static void SV_BotLibEntityTrace(BotWorldTrace *out, const float *start, const float *mins, const float *maxs,
                                 const float *end, int entityNum, int contentMask)
{
    traceResult tr;
    SV_TraceEntity(&tr, start, mins, maxs, end, entityNum, contentMask, 0);
    SV_CopyBotTrace(out, &tr);
}

static int SV_BotLibPointContents(const float *point)
{
    return SV_ContentsAtPoint(point, -1);
}

static int SV_BotLibInPVS(const float *p1, const float *p2)
{
    return SV_PointsShareVis(p1, p2);
}

static const char *SV_BotLibEntityText(void)
{
    return CM_EntityText();
}

static void SV_BotLibModelBounds(int model, const float *angles, float *mins, float *maxs, float *origin)
{
    vec3f_t lo, hi;
    CM_ClipModelBounds(CM_InlineModel(model), lo, hi);
    if (angles && (angles[0] || angles[1] || angles[2])) {
        float r = Bounds_Radius(lo, hi);
        for (int i = 0; i < 3; i++) {
            lo[i] = -r;
            hi[i] = r;
        }
    }
    if (mins)
        memcpy(mins, lo, sizeof(lo));
    if (maxs)
        memcpy(maxs, hi, sizeof(hi));
    if (origin)
        origin[0] = origin[1] = origin[2] = 0;
}

static void SV_BotLibClientCommand(int client, const char *text)
{
    if (!svs.clients || client < 0 || client >= svs.clientCount)
        return;
    SV_RunClientCommand(&svs.clients[client], text, 1);
}

static void *SV_BotLibAlloc(int size)
{
    return Z_TagMalloc(size, ZTAG_BOTLIB);
}

static void SV_BotLibFree(void *block)
{
    Z_Free(block);
}

static void *SV_Bot_HunkAlloc(int size)
{
    if (Hunk_HasMark())
        Com_RaiseError(ERRLVL_DROP, "SV_Bot_HunkAlloc: Alloc with marks already set\n");
    return Hunk_Alloc(size, HUNK_PREF_LOW);
}

static int SV_BotFileSeek(int handle, long offset, int origin)
{
    return FS_Seek(handle, offset, origin);
}

const BotLibImportTable *SV_BotImports(void)
{
    return &sv_botImports;
}

void SV_BotInitBotLib(void)
{
    if (sv_debugPolys)
        Z_Free(sv_debugPolys);
    sv_debugPolys = nullptr;
    sv_debugPolyCount = bot_maxdebugpolys ? bot_maxdebugpolys->intValue : 0;
    if (sv_debugPolyCount < 0)
        sv_debugPolyCount = 0;
    if (sv_debugPolyCount > 4096)
        sv_debugPolyCount = 4096;
    if (sv_debugPolyCount)
        sv_debugPolys = (botDebugPoly *)Z_Malloc((int)sizeof(botDebugPoly) * sv_debugPolyCount);

    BotLibImportTable &imports = sv_botImports;
    imports = BotLibImportTable{};
    imports.print = SV_BotLibPrint;
    imports.trace = SV_BotLibTrace;
    imports.traceentity = SV_BotLibEntityTrace;
    imports.contentsat = SV_BotLibPointContents;
    imports.pvstest = SV_BotLibInPVS;
    imports.entitystring = SV_BotLibEntityText;
    imports.modelbounds = SV_BotLibModelBounds;
    imports.clientcommand = SV_BotLibClientCommand;
    imports.alloc = SV_BotLibAlloc;
    imports.release = SV_BotLibFree;
    imports.memavailable = Z_MainZoneFreeBytes;
    imports.hunkalloc = SV_Bot_HunkAlloc;
    imports.fileopen = FSH_FOpenFile;
    imports.fileread = FS_ReadStreamed;
    imports.filewrite = FS_Write;
    imports.fileclose = FS_CloseHandle;
    imports.fileseek = SV_BotFileSeek;
    imports.linecreate = SV_BotLibAddDebugLine;
    imports.linedelete = SV_BotLibRemoveDebugLine;
    imports.lineshow = SV_BotLibSetDebugLine;
    imports.polycreate = SV_BotLibAddDebugPoly;
    imports.polydelete = SV_BotLibRemoveDebugPoly;

    sv_botlib = BotLibGetExportTable(BOTLIB_API_VERSION, &imports);
}

// ---------------------------------------------------------------------------
// Library set-up, AI frame

int SV_BotLibSetup(void)
{
    if (!sv_botEnable)
        return 0;
    if (!sv_botlib) {
        Com_PrintToConsole("^1Error: SV_BotLibSetup without SV_BotInitBotLib\n");
        return -1;
    }
    return sv_botlib->initialize ? sv_botlib->initialize() : -1;
}

int SV_BotLibTeardown(void)
{
    if (!sv_botlib || !sv_botlib->shutdown)
        return -1;
    return sv_botlib->shutdown();
}

void SV_BotAIFrame(int time)
{
    if (!sv_botEnable || !gvm)
        return;
    SV_GameCall(GCALL_BOT_AI_FRAME, time);
}

// ---------------------------------------------------------------------------
// Bot client slots

int SV_BotTakeClientSlot(void)
{
    if (!svs.clients)
        return -1;
    for (int i = 0; i < svs.clientCount; i++) {
        serverClient *cl = &svs.clients[i];
        if (cl->state != CS_FREE)
            continue;
        SV_ReleaseClientResources(cl);
        cl->gentity = SV_GentityAt(i);
        if (cl->gentity)
            cl->gentity->s.number = i;
        cl->state = CS_ACTIVE;
        cl->lastPacketTime = svs.time;
        cl->netchan.remote.type = ADDR_BOT;
        cl->rate = 16384;
        cl->sendQueueHead = nullptr;
        cl->sendQueueTail = &cl->sendQueueHead;
        return i;
    }
    return -1;
}

void SV_BotFreeClient(int clientNum)
{
    if (!svs.clients || clientNum < 0 || clientNum >= svs.clientCount)
        Com_RaiseError(ERRLVL_DROP, "SV_BotFreeClient: bad clientNum: %i", clientNum);
    serverClient *cl = &svs.clients[clientNum];
    cl->state = CS_FREE;
    cl->name[0] = 0;
    if (cl->gentity)
        cl->gentity->serverFlags &= ~SVF_BOTCLIENT;
}

int SV_BotNextConsoleMessage(int clientNum, char *buffer, int size)
{
    if (!svs.clients || clientNum < 0 || clientNum >= svs.clientCount)
        Com_RaiseError(ERRLVL_DROP, "SV_BotNextConsoleMessage: bad clientNum: %i", clientNum);
    serverClient *cl = &svs.clients[clientNum];
    cl->lastPacketTime = svs.time;
    if (cl->commandAcknowledge == cl->commandSequence)
        return 0;
    cl->commandAcknowledge++;
    const char *entry = cl->commandRing[cl->commandAcknowledge & (MAX_RELIABLE_COMMANDS - 1)];
    if (!entry[0])
        return 0;
    J_strncpyz(buffer, entry, size);
    return 1;
}

int SV_BotSnapshotEntityNum(int clientNum, int n)
{
    if (!svs.clients || clientNum < 0 || clientNum >= svs.clientCount)
        Com_RaiseError(ERRLVL_DROP, "SV_BotSnapshotEntityNum: bad clientNum: %i", clientNum);
    serverClient *cl = &svs.clients[clientNum];
    const clientFrame *frame = &cl->frames[cl->netchan.outSequence & PACKET_MASK];
    if (n < 0 || n >= frame->entityCount || !svs.snapshotEntities)
        return -1;
    return svs.snapshotEntities[(frame->firstEntity + n) % svs.numSnapshotEntities].number;
}

// ---------------------------------------------------------------------------
// Routing of the module's bot-library calls

static float SV_ArgFloat(intptr_t *args, int index)
{
    return SV_IntBitsAsFloat(args[index]);
}

#define ARG_INT(n) ((int)args[n])
#define ARG_FLOAT(n) SV_ArgFloat(args, n)
#define ARG_TEXT(n) SV_ArgText(args, n)
#define ARG_TEXT_REQUIRED(n) SV_ArgTextRequired(args, n)
#define ARG_VEC3(n) ((float *)SV_ArgRangeNonNull(args, n, 12))
#define ARG_VEC3_OR_NULL(n) ((float *)SV_ArgRange(args, n, 12))
#define ARG_RECORD(n, type, bytes) ((type *)SV_ArgRangeNonNull(args, n, bytes))
#define ARG_RECORD_OR_NULL(n, type, bytes) ((type *)SV_ArgRange(args, n, bytes))
#define ARG_INVENTORY(n) ((const int *)SV_ArgRangeNonNull(args, n, BOTREC_INVENTORY_INTS * 4))

static const char *SV_ArgTextRequired(intptr_t *args, int index)
{
    const char *text = SV_ArgText(args, index);
    if (!text)
        SV_BadModulePointer((int)args[0], index);
    return text;
}

// A buffer with its size in the next argument.
static char *SV_ArgSizedBuffer(intptr_t *args, int index)
{
    return SV_ArgBuffer(args, index, (int)args[index + 1], "bot library call");
}

// A text the library rewrites in place: terminated, and room for what the
// chat code may write back.
static char *SV_ArgChatText(intptr_t *args, int index)
{
    char *text = (char *)SV_ArgTextRequired(args, index);
    SV_ArgRangeNonNull(args, index, (int64_t)strlen(text) + 1);
    return text;
}

static J_NORETURN void SV_MissingBotSlot(int call)
{
    Com_RaiseError(ERRLVL_DROP, "SV_BotLibSystemCall: the bot library has no operation for call %i", call);
}

#define REQUIRE(fn)                  \
    do {                             \
        if (!(fn))                   \
            SV_MissingBotSlot(call); \
    } while (0)

static intptr_t SV_BotLibraryCall(intptr_t *args)
{
    BotLibExportTable *lib = sv_botlib;
    int call = (int)args[0];
    switch (call) {
    case GSYS_BOTLIB_LIBVAR_SET:
        REQUIRE(lib->assignVar);
        return lib->assignVar(ARG_TEXT_REQUIRED(1), SV_ArgTextOrEmpty(args, 2));
    case GSYS_BOTLIB_LIBVAR_GET:
        REQUIRE(lib->readVar);
        return lib->readVar(ARG_TEXT_REQUIRED(1), SV_ArgSizedBuffer(args, 2), ARG_INT(3));
    case GSYS_BOTLIB_ADD_GLOBAL_DEFINE:
        REQUIRE(lib->insertGlobalDefine);
        return lib->insertGlobalDefine(ARG_TEXT_REQUIRED(1));
    case GSYS_BOTLIB_START_FRAME:
        REQUIRE(lib->startFrame);
        return lib->startFrame(ARG_FLOAT(1));
    case GSYS_BOTLIB_LOAD_MAP:
        REQUIRE(lib->loadMap);
        return lib->loadMap(SV_ArgTextOrEmpty(args, 1));
    case GSYS_BOTLIB_UPDATE_ENTITY:
        REQUIRE(lib->updateEntity);
        return lib->updateEntity(ARG_INT(1), ARG_RECORD_OR_NULL(2, const BotEntityUpdate, BOTREC_ENTITY_UPDATE_BYTES));
    case GSYS_BOTLIB_TEST:
        REQUIRE(lib->debugTest);
        return lib->debugTest(ARG_INT(1), ARG_TEXT(2), ARG_VEC3_OR_NULL(3), ARG_VEC3_OR_NULL(4));
    case GSYS_PC_LOAD_SOURCE:
        REQUIRE(lib->openSourceHandle);
        return lib->openSourceHandle(ARG_TEXT_REQUIRED(1));
    case GSYS_PC_FREE_SOURCE:
        REQUIRE(lib->closeSourceHandle);
        return lib->closeSourceHandle(ARG_INT(1));
    case GSYS_PC_READ_TOKEN:
        REQUIRE(lib->handleNextToken);
        return lib->handleNextToken(ARG_INT(1), ARG_RECORD(2, HandleToken, BOTREC_HANDLE_TOKEN_BYTES));
    case GSYS_PC_SOURCE_FILE_AND_LINE:
        REQUIRE(lib->handleFileAndLine);
        return lib->handleFileAndLine(ARG_INT(1), (char *)SV_ArgRangeNonNull(args, 2, BOTREC_SOURCE_NAME_BYTES),
                                      ARG_RECORD(3, int, 4));
    default:
        return -1;
    }
}

static intptr_t SV_BotAASCall(intptr_t *args)
{
    BotLibAASExports *aas = &sv_botlib->aas;
    int call = (int)args[0];
    switch (call) {
    case GSYS_AAS_ENABLE_ROUTING_AREA:
        REQUIRE(aas->enableRoutingArea);
        return aas->enableRoutingArea(ARG_INT(1), ARG_INT(2));
    case GSYS_AAS_BOX_AREAS: {
        REQUIRE(aas->areasTouchingBox);
        int max = ARG_INT(4);
        if (max < 0)
            max = 0;
        int *list = (int *)SV_ArgRange(args, 3, (int64_t)max * 4);
        if (max && !list)
            SV_BadModulePointer(call, 3);
        return aas->areasTouchingBox(ARG_VEC3(1), ARG_VEC3(2), list, max);
    }
    case GSYS_AAS_AREA_INFO:
        REQUIRE(aas->areaInfo);
        return aas->areaInfo(ARG_INT(1), ARG_RECORD_OR_NULL(2, AASAreaInfo, BOTREC_AREA_INFO_BYTES));
    case GSYS_AAS_ENTITY_INFO:
        REQUIRE(aas->entityInfo);
        aas->entityInfo(ARG_INT(1), ARG_RECORD(2, AASEntityInfo, BOTREC_ENTITY_INFO_BYTES));
        return 0;
    case GSYS_AAS_INITIALIZED:
        REQUIRE(aas->isInitialized);
        return aas->isInitialized();
    case GSYS_AAS_PRESENCE_BOX:
        REQUIRE(aas->presenceTypeBoundingBox);
        aas->presenceTypeBoundingBox(ARG_INT(1), ARG_VEC3(2), ARG_VEC3(3));
        return 0;
    case GSYS_AAS_TIME:
        REQUIRE(aas->currentTime);
        return SV_FloatBitsAsInt(aas->currentTime());
    case GSYS_AAS_POINT_AREA:
        REQUIRE(aas->pointAreaNum);
        return aas->pointAreaNum(ARG_VEC3(1));
    case GSYS_AAS_POINT_REACH_AREA_INDEX:
        REQUIRE(aas->reachAreaIndex);
        return aas->reachAreaIndex(ARG_VEC3_OR_NULL(1));
    case GSYS_AAS_TRACE_AREAS: {
        REQUIRE(aas->traceAreas);
        int max = ARG_INT(5);
        if (max < 0)
            max = 0;
        int *areas = (int *)SV_ArgRange(args, 3, (int64_t)max * 4);
        if (max && !areas)
            SV_BadModulePointer(call, 3);
        float(*points)[3] = (float(*)[3])SV_ArgRange(args, 4, (int64_t)max * 12);
        return aas->traceAreas(ARG_VEC3(1), ARG_VEC3(2), areas, points, max);
    }
    case GSYS_AAS_POINT_CONTENTS:
        REQUIRE(aas->contentsAtPoint);
        return aas->contentsAtPoint(ARG_VEC3(1));
    case GSYS_AAS_NEXT_BSP_ENTITY:
        REQUIRE(aas->nextMapEntity);
        return aas->nextMapEntity(ARG_INT(1));
    case GSYS_AAS_ENTITY_VALUE_STRING:
        REQUIRE(aas->mapEntityValue);
        return aas->mapEntityValue(ARG_INT(1), ARG_TEXT_REQUIRED(2), SV_ArgSizedBuffer(args, 3), ARG_INT(4));
    case GSYS_AAS_ENTITY_VALUE_VECTOR:
        REQUIRE(aas->mapEntityVector);
        return aas->mapEntityVector(ARG_INT(1), ARG_TEXT_REQUIRED(2), ARG_VEC3(3));
    case GSYS_AAS_ENTITY_VALUE_FLOAT:
        REQUIRE(aas->mapEntityFloat);
        return aas->mapEntityFloat(ARG_INT(1), ARG_TEXT_REQUIRED(2), ARG_RECORD(3, float, 4));
    case GSYS_AAS_ENTITY_VALUE_INT:
        REQUIRE(aas->mapEntityInt);
        return aas->mapEntityInt(ARG_INT(1), ARG_TEXT_REQUIRED(2), ARG_RECORD(3, int, 4));
    case GSYS_AAS_AREA_REACHABILITY:
        REQUIRE(aas->areaReachability);
        return aas->areaReachability(ARG_INT(1));
    case GSYS_AAS_TRAVEL_TIME:
        REQUIRE(aas->goalAreaTravelTime);
        return aas->goalAreaTravelTime(ARG_INT(1), ARG_VEC3_OR_NULL(2), ARG_INT(3), ARG_INT(4));
    case GSYS_AAS_SWIMMING:
        REQUIRE(aas->isSwimming);
        return aas->isSwimming(ARG_VEC3(1));
    case GSYS_AAS_PREDICT_MOVEMENT:
        REQUIRE(aas->runMovementPrediction);
        return aas->runMovementPrediction(ARG_RECORD(1, AASMovePrediction, BOTREC_MOVE_PREDICTION_BYTES),
                                          ARG_INT(2), ARG_VEC3(3), ARG_INT(4), ARG_INT(5), ARG_VEC3(6),
                                          ARG_VEC3(7), ARG_INT(8), ARG_INT(9), ARG_FLOAT(10), ARG_INT(11),
                                          ARG_INT(12), ARG_INT(13));
    case GSYS_AAS_ALTERNATIVE_GOALS: {
        REQUIRE(aas->midrangeRouteGoals);
        int max = ARG_INT(7);
        if (max < 0)
            max = 0;
        AASMidrangeGoal *goals = (AASMidrangeGoal *)SV_ArgRange(args, 6, (int64_t)max * BOTREC_MIDRANGE_GOAL_BYTES);
        if (max && !goals)
            SV_BadModulePointer(call, 6);
        return aas->midrangeRouteGoals(ARG_VEC3(1), ARG_INT(2), ARG_VEC3_OR_NULL(3), ARG_INT(4), ARG_INT(5), goals,
                                       max, ARG_INT(8));
    }
    case GSYS_AAS_PREDICT_ROUTE:
        REQUIRE(aas->followRoute);
        return aas->followRoute(ARG_RECORD(1, AASRoutePrediction, BOTREC_ROUTE_PREDICTION_BYTES), ARG_INT(2),
                                ARG_VEC3(3), ARG_INT(4), ARG_INT(5), ARG_INT(6), ARG_INT(7), ARG_INT(8), ARG_INT(9),
                                ARG_INT(10), ARG_INT(11));
    default:
        return -1;
    }
}

static intptr_t SV_BotActionCall(intptr_t *args)
{
    BotLibActionExports *ea = &sv_botlib->ea;
    int call = (int)args[0];
    int client = ARG_INT(1);
    // Slots without further arguments, by call number.
    void (*simple)(int) = nullptr;
    switch (call) {
    case GSYS_EA_SAY:
        REQUIRE(ea->say);
        ea->say(client, ARG_TEXT_REQUIRED(2));
        return 0;
    case GSYS_EA_SAY_TEAM:
        REQUIRE(ea->sayTeam);
        ea->sayTeam(client, ARG_TEXT_REQUIRED(2));
        return 0;
    case GSYS_EA_COMMAND:
        REQUIRE(ea->command);
        ea->command(client, ARG_TEXT_REQUIRED(2));
        return 0;
    case GSYS_EA_ACTION:
        REQUIRE(ea->addFlags);
        ea->addFlags(client, ARG_INT(2));
        return 0;
    case GSYS_EA_SELECT_WEAPON:
        REQUIRE(ea->selectWeapon);
        ea->selectWeapon(client, ARG_INT(2));
        return 0;
    case GSYS_EA_MOVE:
        REQUIRE(ea->move);
        ea->move(client, ARG_VEC3(2), ARG_FLOAT(3));
        return 0;
    case GSYS_EA_VIEW:
        REQUIRE(ea->view);
        ea->view(client, ARG_VEC3(2));
        return 0;
    case GSYS_EA_GET_INPUT:
        REQUIRE(ea->fetchInput);
        ea->fetchInput(client, ARG_FLOAT(2), ARG_RECORD(3, BotInputRecord, BOTREC_INPUT_BYTES));
        return 0;
    case GSYS_EA_ACTION_BIT17: simple = ea->setBit17; break;
    case GSYS_EA_ACTION_BIT16: simple = ea->setBit16; break;
    case GSYS_EA_ATTACK: simple = ea->attack; break;
    case GSYS_EA_ACTION_BIT1: simple = ea->setBit1; break;
    case GSYS_EA_ACTION_BIT3: simple = ea->setBit3; break;
    case GSYS_EA_CROUCH: simple = ea->crouch; break;
    case GSYS_EA_MOVE_UP: simple = ea->moveUp; break;
    case GSYS_EA_ACTION_BIT8: simple = ea->setBit8; break;
    case GSYS_EA_MOVE_FORWARD: simple = ea->moveForward; break;
    case GSYS_EA_ACTION_BIT11: simple = ea->setBit11; break;
    case GSYS_EA_ACTION_BIT12: simple = ea->setBit12; break;
    case GSYS_EA_ACTION_BIT13: simple = ea->setBit13; break;
    case GSYS_EA_JUMP: simple = ea->jump; break;
    case GSYS_EA_DELAYED_JUMP: simple = ea->delayedJump; break;
    case GSYS_EA_END_REGULAR: simple = ea->emptyHook; break;
    case GSYS_EA_RESET_INPUT: simple = ea->clearInput; break;
    default:
        return -1;
    }
    REQUIRE(simple);
    simple(client);
    return 0;
}

static intptr_t SV_BotAICall(intptr_t *args)
{
    BotLibAIExports *ai = &sv_botlib->ai;
    int call = (int)args[0];
    switch (call) {
    // Characters
    case GSYS_AI_LOAD_CHARACTER:
        REQUIRE(ai->characterLoad);
        return ai->characterLoad(ARG_TEXT_REQUIRED(1), ARG_FLOAT(2));
    case GSYS_AI_FREE_CHARACTER:
        REQUIRE(ai->characterFree);
        ai->characterFree(ARG_INT(1));
        return 0;
    case GSYS_AI_CHAR_FLOAT:
        REQUIRE(ai->characteristicFloat);
        return SV_FloatBitsAsInt(ai->characteristicFloat(ARG_INT(1), ARG_INT(2)));
    case GSYS_AI_CHAR_FLOAT_BOUNDED:
        REQUIRE(ai->characteristicBoundedFloat);
        return SV_FloatBitsAsInt(ai->characteristicBoundedFloat(ARG_INT(1), ARG_INT(2), ARG_FLOAT(3), ARG_FLOAT(4)));
    case GSYS_AI_CHAR_INT:
        REQUIRE(ai->characteristicInt);
        return ai->characteristicInt(ARG_INT(1), ARG_INT(2));
    case GSYS_AI_CHAR_INT_BOUNDED:
        REQUIRE(ai->characteristicBoundedInt);
        return ai->characteristicBoundedInt(ARG_INT(1), ARG_INT(2), ARG_INT(3), ARG_INT(4));
    case GSYS_AI_CHAR_STRING:
        REQUIRE(ai->characteristicString);
        ai->characteristicString(ARG_INT(1), ARG_INT(2), SV_ArgSizedBuffer(args, 3), ARG_INT(4));
        return 0;
    // Chat
    case GSYS_AI_ALLOC_CHAT_STATE:
        REQUIRE(ai->chatStateAlloc);
        return ai->chatStateAlloc();
    case GSYS_AI_FREE_CHAT_STATE:
        REQUIRE(ai->chatStateFree);
        ai->chatStateFree(ARG_INT(1));
        return 0;
    case GSYS_AI_QUEUE_CONSOLE_MESSAGE:
        REQUIRE(ai->addConsoleMessage);
        ai->addConsoleMessage(ARG_INT(1), ARG_INT(2), ARG_TEXT_REQUIRED(3));
        return 0;
    case GSYS_AI_REMOVE_CONSOLE_MESSAGE:
        REQUIRE(ai->deleteConsoleMessage);
        ai->deleteConsoleMessage(ARG_INT(1), ARG_INT(2));
        return 0;
    case GSYS_AI_NEXT_CONSOLE_MESSAGE:
        REQUIRE(ai->peekConsoleMessage);
        return ai->peekConsoleMessage(ARG_INT(1), ARG_RECORD(2, BotQueuedMessage, BOTREC_QUEUED_MESSAGE_BYTES));
    case GSYS_AI_CONSOLE_MESSAGE_COUNT:
        REQUIRE(ai->consoleMessageCount);
        return ai->consoleMessageCount(ARG_INT(1));
    case GSYS_AI_INITIAL_CHAT:
        REQUIRE(ai->composeInitialChat);
        ai->composeInitialChat(ARG_INT(1), ARG_TEXT(2), ARG_INT(3), ARG_TEXT(4), ARG_TEXT(5), ARG_TEXT(6),
                               ARG_TEXT(7), ARG_TEXT(8), ARG_TEXT(9), ARG_TEXT(10), ARG_TEXT(11));
        return 0;
    case GSYS_AI_INITIAL_CHAT_COUNT:
        REQUIRE(ai->initialChatCount);
        return ai->initialChatCount(ARG_INT(1), ARG_TEXT(2));
    case GSYS_AI_REPLY_CHAT:
        REQUIRE(ai->composeReplyChat);
        return ai->composeReplyChat(ARG_INT(1), ARG_TEXT(2), ARG_INT(3), ARG_INT(4), ARG_TEXT(5), ARG_TEXT(6),
                                    ARG_TEXT(7), ARG_TEXT(8), ARG_TEXT(9), ARG_TEXT(10), ARG_TEXT(11), ARG_TEXT(12));
    case GSYS_AI_CHAT_LENGTH:
        REQUIRE(ai->chatMessageLength);
        return ai->chatMessageLength(ARG_INT(1));
    case GSYS_AI_ENTER_CHAT:
        REQUIRE(ai->sendChat);
        ai->sendChat(ARG_INT(1), ARG_INT(2), ARG_INT(3));
        return 0;
    case GSYS_AI_GET_CHAT_MESSAGE:
        REQUIRE(ai->takeChatMessage);
        ai->takeChatMessage(ARG_INT(1), SV_ArgSizedBuffer(args, 2), ARG_INT(3));
        return 0;
    case GSYS_AI_STRING_CONTAINS:
        REQUIRE(ai->findSubstring);
        return ai->findSubstring(ARG_TEXT_REQUIRED(1), ARG_TEXT_REQUIRED(2), ARG_INT(3));
    case GSYS_AI_FIND_MATCH:
        REQUIRE(ai->findTemplateMatch);
        return ai->findTemplateMatch(ARG_TEXT_REQUIRED(1), ARG_RECORD(2, BotMatchRecord, BOTREC_MATCH_BYTES),
                                     ARG_INT(3));
    case GSYS_AI_MATCH_VARIABLE:
        REQUIRE(ai->matchVariable);
        ai->matchVariable(ARG_RECORD(1, const BotMatchRecord, BOTREC_MATCH_BYTES), ARG_INT(2),
                          SV_ArgSizedBuffer(args, 3), ARG_INT(4));
        return 0;
    case GSYS_AI_UNIFY_WHITESPACE:
        REQUIRE(ai->squeezeWhiteSpace);
        ai->squeezeWhiteSpace(SV_ArgChatText(args, 1));
        return 0;
    case GSYS_AI_REPLACE_SYNONYMS: {
        REQUIRE(ai->applySynonyms);
        // Synonyms may lengthen the text: the buffer must hold a whole
        // chat text.
        char *text = SV_ArgChatText(args, 1);
        SV_ArgRangeNonNull(args, 1, BOTREC_CHAT_TEXT_BYTES);
        ai->applySynonyms(text, ARG_INT(2));
        return 0;
    }
    case GSYS_AI_LOAD_CHAT_FILE:
        REQUIRE(ai->chatStateLoadFile);
        return ai->chatStateLoadFile(ARG_INT(1), ARG_TEXT_REQUIRED(2), ARG_TEXT_REQUIRED(3));
    case GSYS_AI_SET_CHAT_GENDER:
        REQUIRE(ai->chatStateSetGender);
        ai->chatStateSetGender(ARG_INT(1), ARG_INT(2));
        return 0;
    case GSYS_AI_SET_CHAT_NAME:
        REQUIRE(ai->chatStateSetName);
        ai->chatStateSetName(ARG_INT(1), ARG_TEXT_REQUIRED(2), ARG_INT(3));
        return 0;
    // Goals
    case GSYS_AI_RESET_GOAL_STATE:
        REQUIRE(ai->goalStateReset);
        ai->goalStateReset(ARG_INT(1));
        return 0;
    case GSYS_AI_RESET_AVOID_GOALS:
        REQUIRE(ai->clearAvoidGoals);
        ai->clearAvoidGoals(ARG_INT(1));
        return 0;
    case GSYS_AI_REMOVE_AVOID_GOAL:
        REQUIRE(ai->cancelAvoidGoal);
        ai->cancelAvoidGoal(ARG_INT(1), ARG_INT(2));
        return 0;
    case GSYS_AI_PUSH_GOAL:
        REQUIRE(ai->goalStackPush);
        ai->goalStackPush(ARG_INT(1), ARG_RECORD(2, const BotGoalRecord, BOTREC_GOAL_BYTES));
        return 0;
    case GSYS_AI_POP_GOAL:
        REQUIRE(ai->goalStackPop);
        ai->goalStackPop(ARG_INT(1));
        return 0;
    case GSYS_AI_EMPTY_GOAL_STACK:
        REQUIRE(ai->goalStackClear);
        ai->goalStackClear(ARG_INT(1));
        return 0;
    case GSYS_AI_DUMP_AVOID_GOALS:
        REQUIRE(ai->logAvoidGoals);
        ai->logAvoidGoals(ARG_INT(1));
        return 0;
    case GSYS_AI_DUMP_GOAL_STACK:
        REQUIRE(ai->logGoalStack);
        ai->logGoalStack(ARG_INT(1));
        return 0;
    case GSYS_AI_GOAL_NAME:
        REQUIRE(ai->levelItemName);
        ai->levelItemName(ARG_INT(1), SV_ArgSizedBuffer(args, 2), ARG_INT(3));
        return 0;
    case GSYS_AI_TOP_GOAL:
        REQUIRE(ai->goalStackTop);
        return ai->goalStackTop(ARG_INT(1), ARG_RECORD(2, BotGoalRecord, BOTREC_GOAL_BYTES));
    case GSYS_AI_SECOND_GOAL:
        REQUIRE(ai->goalStackSecond);
        return ai->goalStackSecond(ARG_INT(1), ARG_RECORD(2, BotGoalRecord, BOTREC_GOAL_BYTES));
    case GSYS_AI_CHOOSE_LONG_TERM_GOAL:
        REQUIRE(ai->pickLongTermItemGoal);
        return ai->pickLongTermItemGoal(ARG_INT(1), ARG_VEC3(2), ARG_INVENTORY(3), ARG_INT(4));
    case GSYS_AI_CHOOSE_NEARBY_GOAL:
        REQUIRE(ai->pickNearbyItemGoal);
        return ai->pickNearbyItemGoal(ARG_INT(1), ARG_VEC3(2), ARG_INVENTORY(3), ARG_INT(4),
                                      ARG_RECORD_OR_NULL(5, const BotGoalRecord, BOTREC_GOAL_BYTES), ARG_FLOAT(6));
    case GSYS_AI_TOUCHING_GOAL:
        REQUIRE(ai->isTouchingGoal);
        return ai->isTouchingGoal(ARG_VEC3(1), ARG_RECORD(2, const BotGoalRecord, BOTREC_GOAL_BYTES));
    case GSYS_AI_GOAL_HIDDEN_IN_VIEW:
        REQUIRE(ai->itemGoalVisibleButMissing);
        return ai->itemGoalVisibleButMissing(ARG_INT(1), ARG_VEC3(2), ARG_VEC3_OR_NULL(3),
                                             ARG_RECORD(4, const BotGoalRecord, BOTREC_GOAL_BYTES));
    case GSYS_AI_LEVEL_ITEM_GOAL:
        REQUIRE(ai->findLevelItemGoal);
        return ai->findLevelItemGoal(ARG_INT(1), ARG_TEXT_REQUIRED(2), ARG_RECORD(3, BotGoalRecord, BOTREC_GOAL_BYTES));
    case GSYS_AI_NEXT_CAMP_SPOT_GOAL:
        REQUIRE(ai->nextCampSpotGoal);
        return ai->nextCampSpotGoal(ARG_INT(1), ARG_RECORD(2, BotGoalRecord, BOTREC_GOAL_BYTES));
    case GSYS_AI_MAP_LOCATION_GOAL:
        REQUIRE(ai->findMapLocationGoal);
        return ai->findMapLocationGoal(ARG_TEXT_REQUIRED(1), ARG_RECORD(2, BotGoalRecord, BOTREC_GOAL_BYTES));
    case GSYS_AI_AVOID_GOAL_TIME:
        REQUIRE(ai->avoidGoalTimeLeft);
        return SV_FloatBitsAsInt(ai->avoidGoalTimeLeft(ARG_INT(1), ARG_INT(2)));
    case GSYS_AI_SET_AVOID_GOAL_TIME:
        REQUIRE(ai->markGoalAvoided);
        ai->markGoalAvoided(ARG_INT(1), ARG_INT(2), ARG_FLOAT(3));
        return 0;
    case GSYS_AI_INIT_LEVEL_ITEMS:
        REQUIRE(ai->setupLevelItems);
        ai->setupLevelItems();
        return 0;
    case GSYS_AI_UPDATE_ENTITY_ITEMS:
        REQUIRE(ai->refreshEntityItems);
        ai->refreshEntityItems();
        return 0;
    case GSYS_AI_LOAD_ITEM_WEIGHTS:
        REQUIRE(ai->goalStateLoadWeights);
        return ai->goalStateLoadWeights(ARG_INT(1), ARG_TEXT_REQUIRED(2));
    case GSYS_AI_FREE_ITEM_WEIGHTS:
        REQUIRE(ai->goalStateFreeWeights);
        ai->goalStateFreeWeights(ARG_INT(1));
        return 0;
    case GSYS_AI_INTERBREED_GOAL_FUZZY_LOGIC:
        REQUIRE(ai->crossGoalWeights);
        ai->crossGoalWeights(ARG_INT(1), ARG_INT(2), ARG_INT(3));
        return 0;
    case GSYS_AI_SAVE_GOAL_FUZZY_LOGIC:
        REQUIRE(ai->writeGoalWeights);
        ai->writeGoalWeights(ARG_INT(1));
        return 0;
    case GSYS_AI_MUTATE_GOAL_FUZZY_LOGIC:
        REQUIRE(ai->mutateGoalWeights);
        ai->mutateGoalWeights(ARG_INT(1));
        return 0;
    case GSYS_AI_ALLOC_GOAL_STATE:
        REQUIRE(ai->goalStateAlloc);
        return ai->goalStateAlloc(ARG_INT(1));
    case GSYS_AI_FREE_GOAL_STATE:
        REQUIRE(ai->goalStateFree);
        ai->goalStateFree(ARG_INT(1));
        return 0;
    // Movement
    case GSYS_AI_RESET_MOVE_STATE:
        REQUIRE(ai->moveStateReset);
        ai->moveStateReset(ARG_INT(1));
        return 0;
    case GSYS_AI_MOVE_TO_GOAL:
        REQUIRE(ai->moveTowardGoal);
        ai->moveTowardGoal(ARG_RECORD(1, BotMoveOutcome, BOTREC_MOVE_OUTCOME_BYTES), ARG_INT(2),
                           ARG_RECORD_OR_NULL(3, const BotGoalRecord, BOTREC_GOAL_BYTES), ARG_INT(4));
        return 0;
    case GSYS_AI_MOVE_IN_DIRECTION:
        REQUIRE(ai->moveAlongDirection);
        return ai->moveAlongDirection(ARG_INT(1), ARG_VEC3(2), ARG_FLOAT(3), ARG_INT(4));
    case GSYS_AI_RESET_AVOID_REACH:
        REQUIRE(ai->clearAvoidReach);
        ai->clearAvoidReach(ARG_INT(1));
        return 0;
    case GSYS_AI_RESET_LAST_AVOID_REACH:
        REQUIRE(ai->undoLastAvoidReach);
        ai->undoLastAvoidReach(ARG_INT(1));
        return 0;
    case GSYS_AI_REACHABILITY_AREA:
        REQUIRE(ai->locateReachArea);
        return ai->locateReachArea(ARG_VEC3(1), ARG_INT(2));
    case GSYS_AI_MOVEMENT_VIEW_TARGET:
        REQUIRE(ai->lookAheadTarget);
        return ai->lookAheadTarget(ARG_INT(1), ARG_RECORD(2, const BotGoalRecord, BOTREC_GOAL_BYTES), ARG_INT(3),
                                   ARG_FLOAT(4), ARG_VEC3(5));
    case GSYS_AI_PREDICT_VISIBLE_POSITION:
        REQUIRE(ai->routeVisiblePosition);
        return ai->routeVisiblePosition(ARG_VEC3(1), ARG_INT(2),
                                        ARG_RECORD(3, const BotGoalRecord, BOTREC_GOAL_BYTES), ARG_INT(4),
                                        ARG_VEC3(5));
    case GSYS_AI_ALLOC_MOVE_STATE:
        REQUIRE(ai->moveStateAlloc);
        return ai->moveStateAlloc();
    case GSYS_AI_FREE_MOVE_STATE:
        REQUIRE(ai->moveStateFree);
        ai->moveStateFree(ARG_INT(1));
        return 0;
    case GSYS_AI_INIT_MOVE_STATE:
        REQUIRE(ai->moveStateInit);
        ai->moveStateInit(ARG_INT(1), ARG_RECORD(2, const BotMoveInit, BOTREC_MOVE_INIT_BYTES));
        return 0;
    case GSYS_AI_ADD_AVOID_SPOT:
        REQUIRE(ai->avoidSpotAdd);
        ai->avoidSpotAdd(ARG_INT(1), ARG_VEC3(2), ARG_FLOAT(3), ARG_INT(4));
        return 0;
    // Weapons
    case GSYS_AI_BEST_FIGHT_WEAPON:
        REQUIRE(ai->pickFightWeapon);
        return ai->pickFightWeapon(ARG_INT(1), ARG_INVENTORY(2));
    case GSYS_AI_WEAPON_INFO:
        REQUIRE(ai->copyWeaponInfo);
        ai->copyWeaponInfo(ARG_INT(1), ARG_INT(2), ARG_RECORD(3, BotWeaponInfo, BOTREC_WEAPON_INFO_BYTES));
        return 0;
    case GSYS_AI_LOAD_WEAPON_WEIGHTS:
        REQUIRE(ai->weaponStateLoadWeights);
        return ai->weaponStateLoadWeights(ARG_INT(1), ARG_TEXT_REQUIRED(2));
    case GSYS_AI_ALLOC_WEAPON_STATE:
        REQUIRE(ai->weaponStateAlloc);
        return ai->weaponStateAlloc();
    case GSYS_AI_FREE_WEAPON_STATE:
        REQUIRE(ai->weaponStateFree);
        ai->weaponStateFree(ARG_INT(1));
        return 0;
    case GSYS_AI_RESET_WEAPON_STATE:
        REQUIRE(ai->weaponStateReset);
        ai->weaponStateReset(ARG_INT(1));
        return 0;
    // Genetic selection
    case GSYS_AI_GENETIC_SELECTION: {
        REQUIRE(ai->geneticSelection);
        int count = ARG_INT(1);
        if (count < 0)
            count = 0;
        const float *rankings = (const float *)SV_ArgRange(args, 2, (int64_t)count * 4);
        if (count && !rankings)
            SV_BadModulePointer(call, 2);
        return ai->geneticSelection(count, rankings, ARG_RECORD(3, int, 4), ARG_RECORD(4, int, 4),
                                    ARG_RECORD(5, int, 4));
    }
    default:
        return -1;
    }
}

intptr_t SV_BotLibSystemCall(intptr_t *args)
{
    // Without the library every call answers -1 (set-up says why).
    if (!sv_botlib)
        return -1;
    int call = (int)args[0];
    if ((call >= 202 && call <= 208) || call >= 578)
        return SV_BotLibraryCall(args);
    if ((call >= 300 && call <= 318) || (call >= 575 && call <= 577))
        return SV_BotAASCall(args);
    if (call >= 400 && call <= 423)
        return SV_BotActionCall(args);
    return SV_BotAICall(args);
}
