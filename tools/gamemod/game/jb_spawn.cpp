// Entity slots and the spawning of the map's entities.
#include "jb_local.h"

// A freed slot is not reused within this time, so that a client does not
// take a new entity for the old one it still interpolates.
#define JB_FREE_DELAY 1000

jbEntity *G_Spawn(void)
{
    int pass;
    for (pass = 0; pass < 2; pass++) {
        int i;
        for (i = JB_MAX_CLIENTS; i < JB_ENTITYNUM_WORLD; i++) {
            jbEntity *e = &g_entities[i];
            if (e->g.inUse)
                continue;
            // the first pass keeps recently freed slots for later
            if (pass == 0 && e->g.freeTime != 0 && level.time - e->g.freeTime < JB_FREE_DELAY)
                continue;
            trap_Memset(e, 0, sizeof(jbEntity));
            e->s.number = i;
            e->r.ownerEntity = JB_ENTITYNUM_NONE;
            e->g.inUse = 1;
            if (i >= level.numEntities) {
                level.numEntities = i + 1;
                G_DeclareGameData();
            }
            return e;
        }
    }
    trap_Error("G_Spawn: no free entities");
    return 0;
}

void G_FreeEntity(jbEntity *ent)
{
    int number = ent->s.number;
    trap_UnlinkEntity(ent);
    trap_Memset(ent, 0, sizeof(jbEntity));
    ent->s.number = number;
    ent->g.freeTime = level.time;
    if (ent->g.freeTime == 0)
        ent->g.freeTime = 1;
}

static void G_SpawnWorld(void)
{
    jbEntity *world = &g_entities[JB_ENTITYNUM_WORLD];
    const char *classname = G_SpawnValue("classname", "");
    if (JB_Stricmp(classname, "worldspawn"))
        trap_Error("G_SpawnMapEntities: the first entity isn't worldspawn");
    trap_Memset(world, 0, sizeof(jbEntity));
    world->s.number = JB_ENTITYNUM_WORLD;
    world->r.ownerEntity = JB_ENTITYNUM_NONE;
    world->g.inUse = 1;
    world->g.kind = JB_KIND_WORLD;
    JB_Strcpy(world->g.classname, "worldspawn", JB_CLASSNAME);
    trap_SetConfigstring(JB_CS_MESSAGE, G_SpawnValue("message", ""));
}

static void G_SpawnPoint(jbEntity *ent)
{
    ent->g.kind = JB_KIND_SPAWN;
    ent->g.spawnAngle = G_SpawnFloat("angle", 0.0f);
    // spawn points are never sent or clipped: they stay unlinked
    if (level.spawnPointCount < JB_MAX_SPAWN_POINTS)
        level.spawnPoints[level.spawnPointCount++] = ent->s.number;
}

// Spawns one entity from the pairs just read; 0 when its class has no use
// here (lights and the like), which frees the slot again.
static int G_SpawnFromVars(void)
{
    jbEntity *ent;
    const char *classname = G_SpawnValue("classname", 0);
    if (!classname) {
        G_PrintLine("G_Spawn: entity without a classname");
        return 0;
    }
    if (!JB_Stricmp(classname, "light") || !JB_Stricmp(classname, "info_null"))
        return 0;
    ent = G_Spawn();
    JB_Strcpy(ent->g.classname, classname, JB_CLASSNAME);
    G_SpawnVector("origin", "0 0 0", ent->s.origin);
    VecCopy(ent->s.origin, ent->s.pos.trBase);
    VecCopy(ent->s.origin, ent->r.linkOrigin);
    ent->g.spawnFlags = G_SpawnInt("spawnflags", 0);
    if (!JB_Stricmp(classname, "info_player_start") || !JB_Stricmp(classname, "info_player_deathmatch")) {
        G_SpawnPoint(ent);
        return 1;
    }
    if (!JB_Stricmp(classname, "func_door")) {
        G_SpawnDoor(ent);
        return 1;
    }
    if (!JB_Stricmp(classname, "func_plat")) {
        G_SpawnPlat(ent);
        return 1;
    }
    if (!JB_Stricmp(classname, "func_rotating")) {
        G_SpawnRotating(ent);
        return 1;
    }
    {
        char text[JB_MAX_STRING];
        text[0] = 0;
        JB_Strcat(text, JB_MAX_STRING, "G_Spawn: ");
        JB_Strcat(text, JB_MAX_STRING, classname);
        JB_Strcat(text, JB_MAX_STRING, " doesn't have a spawn function");
        G_PrintLine(text);
    }
    G_FreeEntity(ent);
    ent->g.freeTime = 0;   // never used: free for the next spawn at once
    return 0;
}

void G_SpawnMapEntities(void)
{
    int spawned = 0;
    char text[JB_MAX_STRING];
    if (!G_ParseSpawnVars()) {
        trap_Error("G_SpawnMapEntities: no entities");
        return;
    }
    G_SpawnWorld();
    while (G_ParseSpawnVars())
        spawned += G_SpawnFromVars();
    text[0] = 0;
    JB_Strcat(text, JB_MAX_STRING, "jbgame: ");
    JB_CatInt(text, JB_MAX_STRING, spawned);
    JB_Strcat(text, JB_MAX_STRING, " entities spawned, ");
    JB_CatInt(text, JB_MAX_STRING, level.spawnPointCount);
    JB_Strcat(text, JB_MAX_STRING, " spawn points, ");
    JB_CatInt(text, JB_MAX_STRING, level.moverCount);
    JB_Strcat(text, JB_MAX_STRING, " movers");
    G_PrintLine(text);
    text[0] = 0;
    JB_CatInt(text, JB_MAX_STRING, level.moverCount);
    trap_SetConfigstring(JB_CS_MOVERS, text);
}
