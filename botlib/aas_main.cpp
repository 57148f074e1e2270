// The navigation system's life: start-up with the library, preparation of a
// map's data (which may go on over many frames while reachabilities are
// computed), the frame start that keeps the library clock, and shutdown.
// Also the error report every navigation file uses and the disused
// configuration-string index table.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "botlib/bl_aas.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_main.h"
#include "botlib/bl_reach.h"
#include "botlib/bl_route.h"

AASWorld aasworld;

void AAS_ReportError(const char *fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    BotImport_Print(BOTPRINT_FATAL, "%s", text);
}

int AAS_IsLoaded(void)
{
    return aasworld.loaded;
}

int AAS_IsInitialized(void)
{
    return aasworld.initialized;
}

float AAS_CurrentTime(void)
{
    return aasworld.time;
}

void AAS_ProjectOntoLine(const vec3f_t point, const vec3f_t lineStart, const vec3f_t lineEnd, vec3f_t result)
{
    vec3f_t dir, rel;
    Vec3_Sub(lineEnd, lineStart, dir);
    Vec3_Normalize(dir);
    Vec3_Sub(point, lineStart, rel);
    float along = Vec3_Dot(rel, dir);
    Vec3_MulAdd(lineStart, along, dir, result);
}

int AAS_Startup(void)
{
    aasworld.maxclients = (int)LibVarRegisterValue("maxclients", "128");
    aasworld.maxentities = (int)LibVarRegisterValue("maxentities", "1024");
    aasworld.saveroutingcache = LibVarRegister("saveroutingcache", "0");
    // The previous array is hunk memory, which the free leaves to the
    // engine's hunk clear.
    BotMemFree(aasworld.entities);
    aasworld.entities = static_cast<AASEntityRecord *>(
        BotMemHunkAllocCleared(aasworld.maxentities * (int)sizeof(AASEntityRecord)));
    AAS_MarkEntitiesStale();
    aasworld.framecount = 0;
    return 0;
}

int AAS_ReadMapFiles(const char *mapName)
{
    J_strncpyz(aasworld.mapname, mapName, sizeof(aasworld.mapname));
    AAS_ClearEntityLinks();
    AAS_LoadMapEntities();
    char path[64];
    snprintf(path, sizeof(path), "maps/%s.aas", mapName);
    int code = AAS_LoadWorldFile(path);
    if (code)
        return code;
    BotImport_Print(BOTPRINT_MESSAGE, "loaded %s\n", path);
    J_strncpyz(aasworld.filename, path, sizeof(aasworld.filename));
    return 0;
}

int AAS_PrepareMap(const char *mapName)
{
    if (!mapName)
        return 0;
    aasworld.initialized = 0;
    AAS_RoutingShutdown();
    int code = AAS_ReadMapFiles(mapName);
    if (code) {
        aasworld.loaded = 0;
        return code;
    }
    AAS_ReadMoveSettings();
    AAS_LinkHeapStartup();
    AAS_AreaLinkListsStartup();
    AAS_ReachabilitySetup();
    AAS_MidrangeStartup();
    return 0;
}

void AAS_MarkInitialized(void)
{
    aasworld.initialized = 1;
    BotImport_Print(BOTPRINT_MESSAGE, "AAS initialized.\n");
}

void AAS_AdvanceInit(float)
{
    if (!aasworld.loaded || aasworld.initialized)
        return;
    if (AAS_ReachabilityStep())
        return;
    AAS_BuildClusters();
    if (aasworld.needsave || LibVarReadValue("forcewrite") != 0) {
        if (LibVarReadValue("aasoptimize") != 0)
            AAS_OptimizeWorld();
        if (AAS_SaveWorldFile(aasworld.filename))
            BotImport_Print(BOTPRINT_MESSAGE, "%s written succesfully\n", aasworld.filename);
        else
            BotImport_Print(BOTPRINT_ERROR, "couldn't write %s\n", aasworld.filename);
    }
    AAS_RoutingStartup();
    AAS_MarkInitialized();
}

int AAS_BeginFrame(float time)
{
    aasworld.time = time;
    AAS_UnlinkStaleEntities();
    AAS_MarkEntitiesStale();
    AAS_AdvanceInit(time);
    AAS_ClearDebugPolygons();
    AAS_ClearDebugLines();
    if (botlibglobals.developer) {
        if (LibVarReadValue("showcacheupdates") != 0) {
            AAS_PrintRoutingStats();
            LibVarAssign("showcacheupdates", "0");
        }
        if (LibVarReadValue("showmemoryusage") != 0) {
            BotMemPrintUsage();
            LibVarAssign("showmemoryusage", "0");
        }
        if (LibVarReadValue("memorydump") != 0) {
            BotMemPrintLabels();
            LibVarAssign("memorydump", "0");
        }
    }
    if (LibVarReadValue("saveroutingcache") != 0) {
        AAS_SaveRouteCache();
        LibVarAssign("saveroutingcache", "0");
    }
    aasworld.framecount++;
    return 0;
}

void AAS_ShutdownWorld(void)
{
    AAS_MidrangeShutdown();
    AAS_ClearMapEntities();
    AAS_RoutingShutdown();
    AAS_LinkHeapShutdown();
    AAS_AreaLinkListsShutdown();
    AAS_FreeWorldData();
    AAS_FreeIndexes();
    BotMemFree(aasworld.entities);
    memset(&aasworld, 0, sizeof(aasworld));
    aasworld.initialized = 0;
    BotImport_Print(BOTPRINT_MESSAGE, "AAS shutdown.\n");
}

// ---------------------------------------------------------------------------
// The disused index table: copies of the engine's configuration strings,
// model names from entry 96 on.

void AAS_FreeIndexes(void)
{
    for (int i = 0; i < AAS_MAX_CONFIGSTRINGS; i++) {
        BotMemFree(aasworld.configstrings[i]);
        aasworld.configstrings[i] = nullptr;
    }
    aasworld.indexessetup = 0;
}

void AAS_InitIndexes(int count, const char *const *strings)
{
    AAS_FreeIndexes();
    if (count > AAS_MAX_CONFIGSTRINGS)
        count = AAS_MAX_CONFIGSTRINGS;
    for (int i = 0; i < count; i++) {
        if (!strings[i])
            continue;
        int size = (int)strlen(strings[i]) + 1;
        aasworld.configstrings[i] = static_cast<char *>(BotMemAlloc(size));
        memcpy(aasworld.configstrings[i], strings[i], size);
    }
    aasworld.indexessetup = 1;
}

const char *ModelFromIndex(int index)
{
    static const char name[] = "ModelFromIndex";
    if (!aasworld.indexessetup) {
        BotImport_Print(BOTPRINT_ERROR, "%s: index %d not setup\n", name, index);
        return "";
    }
    if (index < 0 || index >= AAS_MAX_MODELINDEXES) {
        BotImport_Print(BOTPRINT_ERROR, "%s: index %d out of range\n", name, index);
        return "";
    }
    const char *entry = aasworld.configstrings[AAS_MODELINDEX_BASE + index];
    if (!entry || !*entry) {
        if (index)
            BotImport_Print(BOTPRINT_ERROR, "%s: reference to unused index %d\n", name, index);
        return "";
    }
    return entry;
}

int IndexFromModel(const char *model)
{
    if (!aasworld.indexessetup) {
        BotImport_Print(BOTPRINT_ERROR, "%s: index not setup \"%s\"\n", "IndexFromModel", model);
        return 0;
    }
    for (int i = 0; i < AAS_MAX_MODELINDEXES; i++) {
        const char *entry = aasworld.configstrings[AAS_MODELINDEX_BASE + i];
        if (entry && !Str_CompareNoCase(entry, model))
            return i;
    }
    return 0;
}
