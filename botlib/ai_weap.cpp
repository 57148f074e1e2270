// Weapon AI: the weapon configuration (every weapon and projectile, read
// once at library set-up from "weaponconfig") and one weapon state per bot
// holding its weapon preferences as fuzzy weights.  The library itself reads
// only a weapon's valid flag, name and projectile name; the other fields are
// carried for the game module, which copies whole records out.
#include "botlib/bl_ai.h"

#include <stddef.h>
#include <string.h>

enum {
    MAX_WEAPON_STATES = 64,     // handles 1..64
    WEAPON_FILE_CHARS = 64,     // at most 63 characters of the file name are used
};

struct WeaponConfig {
    int numweapons;             // weapon slots ("max_weaponinfo")
    int numprojectiles;         // projectiles read
    int maxprojectiles;
    BotProjectileInfo *projectiles;
    BotWeaponInfo *weapons;     // indexed by the weapon's number
};

struct BotWeaponState {
    WeightConfig *weaponweights;
    int *weightindex;           // per weapon slot, -1 without a weight
};

static WeaponConfig *weaponconfig;
static BotWeaponState *weaponstates[MAX_WEAPON_STATES + 1];

#define WFIELD(name, kind) {#name, (int)offsetof(BotWeaponInfo, name), kind, 0, 0, 0, nullptr}
#define WARRAY(name) {#name, (int)offsetof(BotWeaponInfo, name), FIELD_FLOAT | FIELD_IS_ARRAY, 3, 0, 0, nullptr}
static const FieldDescriptor weaponFields[] = {
    WFIELD(number, FIELD_INT),
    WFIELD(name, FIELD_STRING),
    WFIELD(model, FIELD_STRING),
    WFIELD(level, FIELD_INT),
    WFIELD(weaponindex, FIELD_INT),
    WFIELD(flags, FIELD_INT),
    WFIELD(projectile, FIELD_STRING),
    WFIELD(numprojectiles, FIELD_INT),
    WFIELD(hspread, FIELD_FLOAT),
    WFIELD(vspread, FIELD_FLOAT),
    WFIELD(speed, FIELD_FLOAT),
    WFIELD(acceleration, FIELD_FLOAT),
    WARRAY(recoil),
    WARRAY(offset),
    WARRAY(angleoffset),
    WFIELD(extrazvelocity, FIELD_FLOAT),
    WFIELD(ammoamount, FIELD_INT),
    WFIELD(ammoindex, FIELD_INT),
    WFIELD(activate, FIELD_FLOAT),
    WFIELD(reload, FIELD_FLOAT),
    WFIELD(spinup, FIELD_FLOAT),
    WFIELD(spindown, FIELD_FLOAT),
    {nullptr, 0, 0, 0, 0, 0, nullptr},
};
#undef WFIELD
#undef WARRAY
static const StructDescriptor weaponStruct = {(int)sizeof(BotWeaponInfo), weaponFields};

#define PFIELD(name, kind) {#name, (int)offsetof(BotProjectileInfo, name), kind, 0, 0, 0, nullptr}
static const FieldDescriptor projectileFields[] = {
    PFIELD(name, FIELD_STRING),
    PFIELD(model, FIELD_STRING),
    PFIELD(flags, FIELD_INT),
    PFIELD(gravity, FIELD_FLOAT),
    PFIELD(damage, FIELD_INT),
    PFIELD(radius, FIELD_FLOAT),
    PFIELD(visdamage, FIELD_INT),
    PFIELD(damagetype, FIELD_INT),
    PFIELD(healthinc, FIELD_INT),
    PFIELD(push, FIELD_FLOAT),
    PFIELD(detonation, FIELD_FLOAT),
    PFIELD(bounce, FIELD_FLOAT),
    PFIELD(bouncefric, FIELD_FLOAT),
    PFIELD(bouncestop, FIELD_FLOAT),
    {nullptr, 0, 0, 0, 0, 0, nullptr},
};
#undef PFIELD
static const StructDescriptor projectileStruct = {(int)sizeof(BotProjectileInfo), projectileFields};

// A limit variable; a negative one is reported and set back to "32".
static int WeaponLimit(const char *name)
{
    int value = (int)LibVarRegisterValue(name, "32");
    if (value < 0) {
        BotImport_Print(BOTPRINT_ERROR, "%s = %d\n", name, value);
        LibVarAssign(name, "32");
        value = 32;
    }
    return value;
}

static WeaponConfig *BotLoadWeaponConfig(const char *filename)
{
    char path[WEAPON_FILE_CHARS];
    J_strncpyz(path, filename ? filename : "", sizeof(path));

    int maxweapons = WeaponLimit("max_weaponinfo");
    int maxprojectiles = WeaponLimit("max_projectileinfo");

    PC_SetScriptFolder("botfiles");
    PrecompSource *source = PC_OpenSourceFile(path);
    if (!source) {
        BotImport_Print(BOTPRINT_ERROR, "counldn't load %s\n", path);
        return nullptr;
    }

    // One cleared hunk block: header, projectiles, weapons.
    int size = (int)sizeof(WeaponConfig) + maxprojectiles * (int)sizeof(BotProjectileInfo) +
               maxweapons * (int)sizeof(BotWeaponInfo);
    WeaponConfig *config = (WeaponConfig *)BotMemHunkAllocCleared(size);
    if (!config) {
        PC_CloseSource(source);
        return nullptr;
    }
    config->numweapons = maxweapons;
    config->maxprojectiles = maxprojectiles;
    config->projectiles = (BotProjectileInfo *)(config + 1);
    config->weapons = (BotWeaponInfo *)(config->projectiles + maxprojectiles);

    ScriptToken token;
    while (PC_NextToken(source, &token)) {
        if (!strcmp(token.text, "weaponinfo")) {
            BotWeaponInfo weapon;
            memset(&weapon, 0, sizeof(weapon));
            if (!StructReadFields(source, &weaponStruct, &weapon)) {
                BotMemFree(config);
                PC_CloseSource(source);
                return nullptr;
            }
            if (weapon.number < 0 || weapon.number >= config->numweapons) {
                BotImport_Print(BOTPRINT_ERROR, "weapon info number %d out of range in %s\n", weapon.number, path);
                BotMemFree(config);
                PC_CloseSource(source);
                return nullptr;
            }
            config->weapons[weapon.number] = weapon;
            config->weapons[weapon.number].valid = 1;
        } else if (!strcmp(token.text, "projectileinfo")) {
            if (config->numprojectiles >= config->maxprojectiles) {
                BotImport_Print(BOTPRINT_ERROR, "more than %d projectiles defined in %s\n", config->maxprojectiles,
                                path);
                BotMemFree(config);
                PC_CloseSource(source);
                return nullptr;
            }
            BotProjectileInfo *proj = &config->projectiles[config->numprojectiles];
            memset(proj, 0, sizeof(*proj));
            if (!StructReadFields(source, &projectileStruct, proj)) {
                BotMemFree(config);
                PC_CloseSource(source);
                return nullptr;
            }
            config->numprojectiles++;
        } else {
            BotImport_Print(BOTPRINT_ERROR, "unknown definition %s in %s\n", token.text, path);
            BotMemFree(config);
            PC_CloseSource(source);
            return nullptr;
        }
    }
    PC_CloseSource(source);

    // Every weapon needs a name and a projectile that the file defines
    // (anywhere in the file: blocks come in any order).
    for (int i = 0; i < config->numweapons; i++) {
        BotWeaponInfo *weapon = &config->weapons[i];
        if (!weapon->valid)
            continue;
        if (!weapon->name[0]) {
            BotImport_Print(BOTPRINT_ERROR, "weapon %d has no name in %s\n", i, path);
            BotMemFree(config);
            return nullptr;
        }
        if (!weapon->projectile[0]) {
            BotImport_Print(BOTPRINT_ERROR, "weapon %s has no projectile in %s\n", weapon->name, path);
            BotMemFree(config);
            return nullptr;
        }
        int j;
        for (j = 0; j < config->numprojectiles; j++) {
            if (!strcmp(config->projectiles[j].name, weapon->projectile)) {
                weapon->proj = config->projectiles[j];
                break;
            }
        }
        if (j == config->numprojectiles) {
            BotImport_Print(BOTPRINT_ERROR, "weapon %s uses undefined projectile in %s\n", weapon->name, path);
            BotMemFree(config);
            return nullptr;
        }
    }
    if (!config->numweapons)
        BotImport_Print(BOTPRINT_WARNING, "no weapon info loaded\n");
    BotImport_Print(BOTPRINT_MESSAGE, "loaded %s\n", path);
    return config;
}

static BotWeaponState *BotWeaponStateLookup(int handle)
{
    if (handle <= 0 || handle > MAX_WEAPON_STATES) {
        BotImport_Print(BOTPRINT_FATAL, "weapon state handle %d out of range\n", handle);
        return nullptr;
    }
    if (!weaponstates[handle]) {
        BotImport_Print(BOTPRINT_FATAL, "invalid weapon state %d\n", handle);
        return nullptr;
    }
    return weaponstates[handle];
}

static int BotWeaponNumberValid(int weapon)
{
    if (!weaponconfig || weapon <= 0 || weapon >= weaponconfig->numweapons) {
        BotImport_Print(BOTPRINT_ERROR, "weapon number out of range\n");
        return 0;
    }
    return 1;
}

static int *BotWeaponWeightIndex(const WeightConfig *weights, const WeaponConfig *config)
{
    int *index = (int *)BotMemAllocCleared(config->numweapons * (int)sizeof(int) + 1);
    if (!index)
        return nullptr;
    for (int i = 0; i < config->numweapons; i++)
        index[i] = config->weapons[i].valid ? WeightFind(weights, config->weapons[i].name) : -1;
    return index;
}

static void BotFreeWeaponWeights(BotWeaponState *ws)
{
    if (ws->weaponweights)
        WeightConfigRelease(ws->weaponweights);
    ws->weaponweights = nullptr;
    BotMemFree(ws->weightindex);
    ws->weightindex = nullptr;
}

int BotWeaponStateLoadWeights(int handle, const char *file)
{
    BotWeaponState *ws = BotWeaponStateLookup(handle);
    if (!ws)
        return 11;
    BotFreeWeaponWeights(ws);
    ws->weaponweights = WeightConfigLoad(file);
    if (!ws->weaponweights) {
        BotImport_Print(BOTPRINT_FATAL, "couldn't load weapon config %s\n", file ? file : "");
        return 11;
    }
    if (!weaponconfig)
        return 12;
    ws->weightindex = BotWeaponWeightIndex(ws->weaponweights, weaponconfig);
    return 0;
}

// The highest positive weight wins; ties go to the lower weapon number.
int BotPickFightWeapon(int handle, const int *inventory)
{
    BotWeaponState *ws = BotWeaponStateLookup(handle);
    if (!ws || !weaponconfig || !ws->weaponweights || !ws->weightindex || !inventory)
        return 0;
    float best = 0;
    int bestweapon = 0;
    for (int i = 0; i < weaponconfig->numweapons; i++) {
        if (!weaponconfig->weapons[i].valid || ws->weightindex[i] < 0)
            continue;
        float w = WeightEvaluate(inventory, ws->weaponweights, ws->weightindex[i]);
        if (w > best) {
            best = w;
            bestweapon = i;
        }
    }
    return bestweapon;
}

void BotCopyWeaponInfo(int handle, int weapon, BotWeaponInfo *out)
{
    if (!BotWeaponStateLookup(handle) || !BotWeaponNumberValid(weapon) || !out)
        return;
    memcpy(out, &weaponconfig->weapons[weapon], sizeof(*out));
}

int BotWeaponStateAlloc(void)
{
    for (int i = 1; i <= MAX_WEAPON_STATES; i++) {
        if (!weaponstates[i]) {
            weaponstates[i] = (BotWeaponState *)BotMemAllocCleared((int)sizeof(BotWeaponState));
            return weaponstates[i] ? i : 0;
        }
    }
    return 0;
}

void BotWeaponStateFree(int handle)
{
    BotWeaponState *ws = BotWeaponStateLookup(handle);
    if (!ws)
        return;
    BotFreeWeaponWeights(ws);
    BotMemFree(ws);
    weaponstates[handle] = nullptr;
}

void BotWeaponStateReset(int handle)
{
    BotWeaponStateLookup(handle);
}

int BotWeaponSetup(void)
{
    weaponconfig = BotLoadWeaponConfig(LibVarRegisterString("weaponconfig", "weapons.c"));
    if (!weaponconfig) {
        BotImport_Print(BOTPRINT_FATAL, "couldn't load the weapon config\n");
        return 12;
    }
    return 0;
}

void BotWeaponShutdown(void)
{
    BotMemFree(weaponconfig);
    weaponconfig = nullptr;
    for (int i = 1; i <= MAX_WEAPON_STATES; i++) {
        if (weaponstates[i])
            BotWeaponStateFree(i);
    }
}
