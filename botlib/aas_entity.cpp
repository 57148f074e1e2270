// The library's own view of the game's entities (one record per entity
// number, linked into the areas its box touches), the thin wrappers over the
// engine's world services, and the map's entity list parsed from the
// engine's entity text.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "botlib/bl_aas.h"
#include "botlib/bl_reach.h"
#include "botlib/bl_route.h"

namespace {

bool AAS_EntityInRange(int entity)
{
    return entity >= 0 && entity < aasworld.maxentities && aasworld.entities;
}

}  // namespace

// ---------------------------------------------------------------------------
// Entity records

int AAS_UpdateEntity(int entity, const BotEntityUpdate *update)
{
    if (!aasworld.loaded) {
        BotImport_Print(BOTPRINT_MESSAGE, "AAS_UpdateEntity: not loaded\n");
        return 3;
    }
    // The entry point has checked the number; the records may still be
    // fewer when "maxentities" was changed after start-up.
    if (!AAS_EntityInRange(entity))
        return 0;
    AASEntityRecord &ent = aasworld.entities[entity];
    if (!update) {
        AAS_UnlinkAreaLinks(ent.arealinks);
        ent.arealinks = nullptr;
        ent.leaflinks = 0;
        return 0;
    }
    ent.i.updateinterval = aasworld.time - ent.i.lastupdate;
    ent.i.type = update->type;
    ent.i.flags = update->flags;
    ent.i.lastupdate = aasworld.time;
    Vec3_Copy(ent.i.origin, ent.i.originbefore);
    Vec3_Copy(update->priororigin, ent.i.priororigin);
    ent.i.groundentity = update->groundentity;
    ent.i.solidkind = update->solidkind;
    ent.i.modelindex = update->modelindex;
    memcpy(ent.i.passthrough, update->passthrough, sizeof(ent.i.passthrough));
    ent.i.number = entity;
    ent.i.valid = 1;

    bool relink = aasworld.framecount == 1;
    if (ent.i.solidkind == AAS_SOLID_BSP) {
        if (!Vec3_Compare(update->angles, ent.i.angles)) {
            Vec3_Copy(update->angles, ent.i.angles);
            relink = true;
        }
        AAS_ModelBounds(ent.i.modelindex, ent.i.angles, ent.i.mins, ent.i.maxs, nullptr);
    } else if (ent.i.solidkind == AAS_SOLID_BBOX) {
        if (!Vec3_Compare(update->mins, ent.i.mins) || !Vec3_Compare(update->maxs, ent.i.maxs)) {
            Vec3_Copy(update->mins, ent.i.mins);
            Vec3_Copy(update->maxs, ent.i.maxs);
            relink = true;
        }
        Vec3_Copy(update->angles, ent.i.angles);
    }
    if (!Vec3_Compare(update->origin, ent.i.origin)) {
        Vec3_Copy(update->origin, ent.i.origin);
        relink = true;
    }
    if (!relink)
        return 0;
    if (entity == AAS_ENTITY_WORLD)
        return 0;
    vec3f_t absmins, absmaxs;
    Vec3_Add(ent.i.origin, ent.i.mins, absmins);
    Vec3_Add(ent.i.origin, ent.i.maxs, absmaxs);
    AAS_UnlinkAreaLinks(ent.arealinks);
    ent.arealinks = AAS_LinkPresenceBox(absmins, absmaxs, entity, PRESENCEKIND_NORMAL);
    ent.leaflinks = 0;
    return 0;
}

void AAS_EntityInfo(int entity, AASEntityInfo *out)
{
    if (!aasworld.initialized) {
        BotImport_Print(BOTPRINT_FATAL, "AAS_EntityInfo: aasworld not initialized\n");
        memset(out, 0, sizeof(*out));
        return;
    }
    if (!AAS_EntityInRange(entity)) {
        BotImport_Print(BOTPRINT_FATAL, "AAS_EntityInfo: entnum %d out of range\n", entity);
        memset(out, 0, sizeof(*out));
        return;
    }
    memcpy(out, &aasworld.entities[entity].i, sizeof(*out));
}

void AAS_EntityOrigin(int entity, vec3f_t origin)
{
    if (!AAS_EntityInRange(entity)) {
        BotImport_Print(BOTPRINT_FATAL, "AAS_EntityOrigin: entnum %d out of range\n", entity);
        Vec3_Clear(origin);
        return;
    }
    Vec3_Copy(aasworld.entities[entity].i.origin, origin);
}

int AAS_EntityModelindex(int entity)
{
    if (!AAS_EntityInRange(entity)) {
        BotImport_Print(BOTPRINT_FATAL, "AAS_EntityModelindex: entnum %d out of range\n", entity);
        return 0;
    }
    return aasworld.entities[entity].i.modelindex;
}

int AAS_EntityType(int entity)
{
    if (!aasworld.initialized)
        return 0;
    if (!AAS_EntityInRange(entity)) {
        BotImport_Print(BOTPRINT_FATAL, "AAS_EntityType: entnum %d out of range\n", entity);
        return 0;
    }
    return aasworld.entities[entity].i.type;
}

int AAS_EntityModelNum(int entity)
{
    if (!aasworld.initialized)
        return 0;
    if (!AAS_EntityInRange(entity)) {
        BotImport_Print(BOTPRINT_FATAL, "AAS_EntityModelNum: entnum %d out of range\n", entity);
        return 0;
    }
    return aasworld.entities[entity].i.modelindex;
}

void AAS_EntitySize(int entity, vec3f_t mins, vec3f_t maxs)
{
    if (!aasworld.initialized)
        return;
    if (!AAS_EntityInRange(entity)) {
        BotImport_Print(BOTPRINT_FATAL, "AAS_EntitySize: entnum %d out of range\n", entity);
        return;
    }
    Vec3_Copy(aasworld.entities[entity].i.mins, mins);
    Vec3_Copy(aasworld.entities[entity].i.maxs, maxs);
}

int AAS_MoverOriginByModel(int modelIndex, vec3f_t origin)
{
    for (int i = 0; i < aasworld.maxentities && aasworld.entities; i++) {
        const AASEntityInfo &e = aasworld.entities[i].i;
        if (e.type == AAS_ENTITYTYPE_MOVER && e.modelindex == modelIndex) {
            Vec3_Copy(e.origin, origin);
            return 1;
        }
    }
    return 0;
}

int AAS_NextValidEntity(int entity)
{
    if (!aasworld.loaded || !aasworld.entities)
        return 0;
    for (int i = entity < 0 ? 0 : entity + 1; i < aasworld.maxentities; i++)
        if (aasworld.entities[i].i.valid)
            return i;
    return 0;
}

void AAS_ClearEntityLinks(void)
{
    for (int i = 0; i < aasworld.maxentities && aasworld.entities; i++) {
        aasworld.entities[i].arealinks = nullptr;
        aasworld.entities[i].leaflinks = 0;
    }
}

void AAS_MarkEntitiesStale(void)
{
    for (int i = 0; i < aasworld.maxentities && aasworld.entities; i++) {
        aasworld.entities[i].i.valid = 0;
        aasworld.entities[i].i.number = i;
    }
}

void AAS_UnlinkStaleEntities(void)
{
    for (int i = 0; i < aasworld.maxentities && aasworld.entities; i++) {
        AASEntityRecord &ent = aasworld.entities[i];
        if (ent.i.valid)
            continue;
        AAS_UnlinkAreaLinks(ent.arealinks);
        ent.arealinks = nullptr;
        ent.leaflinks = 0;
    }
}

int AAS_NearestModelEntity(const vec3f_t point, int modelIndex)
{
    int best = 0;
    float bestDist = 99999;
    for (int i = 0; i < aasworld.maxentities && aasworld.entities; i++) {
        const AASEntityInfo &e = aasworld.entities[i].i;
        if (e.modelindex != modelIndex)
            continue;
        if (abs((int)(e.origin[0] - point[0])) > 40 || abs((int)(e.origin[1] - point[1])) > 40)
            continue;
        float d = Vec3_Distance(e.origin, point);
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

void AAS_EntityBoxData(int entity, AASEntityBox *out)
{
    if (!AAS_EntityInRange(entity)) {
        memset(out, 0, sizeof(*out));
        return;
    }
    const AASEntityInfo &e = aasworld.entities[entity].i;
    Vec3_Copy(e.origin, out->origin);
    Vec3_Copy(e.angles, out->angles);
    Vec3_Add(e.origin, e.mins, out->absmins);
    Vec3_Add(e.origin, e.maxs, out->absmaxs);
    out->solid = e.solidkind;
    out->modelnum = e.modelindex - 1;
}

int AAS_EntityFirstReachableArea(int entity)
{
    if (!AAS_EntityInRange(entity))
        return 0;
    return AAS_FirstReachableLinkedArea(aasworld.entities[entity].arealinks);
}

// ---------------------------------------------------------------------------
// Engine world services

void AAS_WorldTrace(BotWorldTrace *out, const vec3f_t start, const vec3f_t mins, const vec3f_t maxs,
                    const vec3f_t end, int passEntity, int contentMask)
{
    botimport.trace(out, start, mins, maxs, end, passEntity, contentMask);
}

int AAS_ContentsAtPoint(const float *point)
{
    return botimport.contentsat(point);
}

int AAS_EntityTraceCloser(int entity, const vec3f_t start, const vec3f_t mins, const vec3f_t maxs,
                          const vec3f_t end, int contentMask, BotWorldTrace *trace)
{
    BotWorldTrace tr;
    botimport.traceentity(&tr, start, mins, maxs, end, entity, contentMask);
    if (tr.fraction < trace->fraction) {
        *trace = tr;
        return 1;
    }
    return 0;
}

void AAS_ModelBounds(int modelIndex, const vec3f_t angles, vec3f_t mins, vec3f_t maxs, vec3f_t origin)
{
    botimport.modelbounds(modelIndex, angles, mins, maxs, origin);
}

void AAS_LeafUnlinkStub(int)
{
}

int AAS_LeafLinkStub(const vec3f_t, const vec3f_t, int, int)
{
    return 0;
}

int AAS_EntityVisible(const vec3f_t p1, const vec3f_t p2)
{
    return botimport.pvstest(p1, p2);
}

int AAS_AlwaysVisible(void)
{
    return 1;
}

int AAS_EntityStubA(void)
{
    return 0;
}

int AAS_EntityStubB(void)
{
    return 0;
}

// ---------------------------------------------------------------------------
// Map entities

namespace {

struct MapEntityList {
    AASMapEpair *epairs[AAS_MAX_MAPENTITIES];
    int count;              // 1 + entities read; index 0 unused
    char *text;             // the copy of the engine's entity text
    int textlength;         // terminator included
    int loaded;
};
MapEntityList mapents;

char *AAS_HunkCopy(const char *text)
{
    int size = (int)strlen(text) + 1;
    char *copy = static_cast<char *>(BotMemHunkAlloc(size));
    memcpy(copy, text, size);
    return copy;
}

bool AAS_MapEntityInRange(int index)
{
    if (index <= 0 || index >= mapents.count) {
        BotImport_Print(BOTPRINT_MESSAGE, "bsp entity out of range\n");
        return false;
    }
    return true;
}

}  // namespace

void AAS_FreeMapEntities(void)
{
    for (int i = 1; i < mapents.count; i++) {
        for (AASMapEpair *p = mapents.epairs[i], *next; p; p = next) {
            next = p->next;
            BotMemFree(p->key);
            BotMemFree(p->value);
            BotMemFree(p);
        }
        mapents.epairs[i] = nullptr;
    }
    mapents.count = 0;
}

void AAS_ClearMapEntities(void)
{
    AAS_FreeMapEntities();
    BotMemFree(mapents.text);
    memset(&mapents, 0, sizeof(mapents));
}

void AAS_ParseMapEntities(void)
{
    ScriptRecord *script = Script_LoadMemory(mapents.text, mapents.textlength > 0 ? mapents.textlength - 1 : 0,
                                             "entdata");
    if (!script)
        return;
    Script_SetFlags(script, LEXF_NO_STRING_JOIN | LEXF_NO_ESCAPES);
    mapents.count = 1;
    ScriptToken token;
    while (Script_NextToken(script, &token)) {
        if (strcmp(token.text, "{")) {
            Script_ReportError(script, "invalid %s\n", token.text);
            AAS_FreeMapEntities();
            break;
        }
        if (mapents.count >= AAS_MAX_MAPENTITIES) {
            BotImport_Print(BOTPRINT_MESSAGE, "too many entities in BSP file\n");
            break;
        }
        int index = mapents.count++;
        mapents.epairs[index] = nullptr;
        bool failed = false;
        bool closed = false;
        while (Script_NextToken(script, &token)) {
            if (!strcmp(token.text, "}")) {
                closed = true;
                break;
            }
            if (token.type != TOKEN_STRING) {
                Script_ReportError(script, "invalid %s\n", token.text);
                failed = true;
                break;
            }
            AASMapEpair *pair = static_cast<AASMapEpair *>(BotMemHunkAllocCleared((int)sizeof(AASMapEpair)));
            Script_StripQuotes(token.text);
            pair->key = AAS_HunkCopy(token.text);
            if (!Script_RequireType(script, TOKEN_STRING, 0, &token)) {
                failed = true;
                break;
            }
            Script_StripQuotes(token.text);
            pair->value = AAS_HunkCopy(token.text);
            pair->next = mapents.epairs[index];
            mapents.epairs[index] = pair;
        }
        if (failed) {
            AAS_FreeMapEntities();
            break;
        }
        if (!closed) {
            Script_ReportError(script, "missing }\n");
            AAS_FreeMapEntities();
            break;
        }
    }
    Script_Free(script);
}

int AAS_LoadMapEntities(void)
{
    AAS_ClearMapEntities();
    const char *text = botimport.entitystring ? botimport.entitystring() : nullptr;
    if (!text)
        text = "";
    mapents.textlength = (int)strlen(text) + 1;
    mapents.text = static_cast<char *>(BotMemHunkAllocCleared(mapents.textlength));
    memcpy(mapents.text, text, mapents.textlength);
    AAS_ParseMapEntities();
    mapents.loaded = 1;
    return 0;
}

int AAS_NextMapEntity(int index)
{
    if (index >= 0 && index < mapents.count - 1)
        return index + 1;
    return 0;
}

int AAS_MapEntityValue(int index, const char *key, char *buffer, int size)
{
    if (size > 0)
        buffer[0] = 0;
    if (!AAS_MapEntityInRange(index))
        return 0;
    for (AASMapEpair *p = mapents.epairs[index]; p; p = p->next) {
        if (!strcmp(p->key, key)) {
            if (size > 0)
                J_strncpyz(buffer, p->value, size);
            return 1;
        }
    }
    return 0;
}

int AAS_MapEntityVector(int index, const char *key, float *out)
{
    char buffer[128];
    Vec3_Clear(out);
    if (!AAS_MapEntityValue(index, key, buffer, sizeof(buffer)))
        return 0;
    double v[3] = {0, 0, 0};
    sscanf(buffer, "%lf %lf %lf", &v[0], &v[1], &v[2]);
    Vec3_Set(out, (float)v[0], (float)v[1], (float)v[2]);
    return 1;
}

int AAS_MapEntityFloat(int index, const char *key, float *out)
{
    char buffer[128];
    *out = 0;
    if (!AAS_MapEntityValue(index, key, buffer, sizeof(buffer)))
        return 0;
    *out = (float)atof(buffer);
    return 1;
}

int AAS_MapEntityInt(int index, const char *key, int *out)
{
    char buffer[128];
    *out = 0;
    if (!AAS_MapEntityValue(index, key, buffer, sizeof(buffer)))
        return 0;
    *out = atoi(buffer);
    return 1;
}
