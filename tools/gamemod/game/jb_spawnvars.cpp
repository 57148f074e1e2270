// Reads the map's entity text one entity at a time through the engine's
// entity-token service: "{", key and value pairs, "}".  The pairs of the
// entity being spawned stay here until the next one is read.
#include "jb_local.h"

enum {
    JB_MAX_SPAWN_VARS = 64,
    JB_SPAWN_CHARS = 4096,
};

static int spawnVarCount;
static int spawnKeys[JB_MAX_SPAWN_VARS];      // offsets into spawnChars
static int spawnValues[JB_MAX_SPAWN_VARS];
static char spawnChars[JB_SPAWN_CHARS];
static int spawnCharsUsed;

static int G_StoreSpawnText(const char *text)
{
    int n = JB_Strlen(text) + 1;
    int at = spawnCharsUsed;
    if (spawnCharsUsed + n > JB_SPAWN_CHARS)
        return -1;
    JB_Strcpy(spawnChars + at, text, n);
    spawnCharsUsed += n;
    return at;
}

// Reads the next entity's pairs.  0 at the end of the text; a malformed
// entity is a module error (the engine drops the map), as a map whose text
// cannot be read cannot be played.
int G_ParseSpawnVars(void)
{
    char key[JB_MAX_TOKEN];
    char value[JB_MAX_TOKEN];
    spawnVarCount = 0;
    spawnCharsUsed = 0;
    if (!trap_GetEntityToken(key, JB_MAX_TOKEN))
        return 0;
    if (JB_Strcmp(key, "{")) {
        char text[JB_MAX_STRING];
        text[0] = 0;
        JB_Strcat(text, JB_MAX_STRING, "G_ParseSpawnVars: found ");
        JB_Strcat(text, JB_MAX_STRING, key);
        JB_Strcat(text, JB_MAX_STRING, " when expecting {");
        trap_Error(text);
        return 0;
    }
    while (1) {
        int k;
        int v;
        if (!trap_GetEntityToken(key, JB_MAX_TOKEN)) {
            trap_Error("G_ParseSpawnVars: EOF without closing brace");
            return 0;
        }
        if (!JB_Strcmp(key, "}"))
            break;
        if (!trap_GetEntityToken(value, JB_MAX_TOKEN)) {
            trap_Error("G_ParseSpawnVars: EOF without closing brace");
            return 0;
        }
        if (!JB_Strcmp(value, "}")) {
            trap_Error("G_ParseSpawnVars: closing brace without data");
            return 0;
        }
        if (spawnVarCount == JB_MAX_SPAWN_VARS) {
            trap_Error("G_ParseSpawnVars: too many keys");
            return 0;
        }
        k = G_StoreSpawnText(key);
        v = G_StoreSpawnText(value);
        if (k < 0 || v < 0) {
            trap_Error("G_ParseSpawnVars: too much text");
            return 0;
        }
        spawnKeys[spawnVarCount] = k;
        spawnValues[spawnVarCount] = v;
        spawnVarCount++;
    }
    return 1;
}

const char *G_SpawnValue(const char *key, const char *fallback)
{
    int i;
    for (i = 0; i < spawnVarCount; i++) {
        if (!JB_Stricmp(spawnChars + spawnKeys[i], key))
            return spawnChars + spawnValues[i];
    }
    return fallback;
}

int G_SpawnInt(const char *key, int fallback)
{
    const char *v = G_SpawnValue(key, 0);
    return v ? JB_Atoi(v) : fallback;
}

float G_SpawnFloat(const char *key, float fallback)
{
    const char *v = G_SpawnValue(key, 0);
    return v ? JB_Atof(v) : fallback;
}

void G_SpawnVector(const char *key, const char *fallback, float *out)
{
    JB_ParseVector(G_SpawnValue(key, fallback), out);
}
