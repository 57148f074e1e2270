// Goal AI, items: the item configuration (every item class, read once at
// library set-up from "itemconfig"), the level items built from the map's
// entities at map load and refreshed every frame from the entities the game
// module reports, and the map's named locations and camp spots.
//
// Level-item numbers are stable for the life of a map: map items are 1..N
// in map order, a dropped item is its entity number + N.
#include "botlib/bl_ai.h"
#include "botlib/bl_aas.h"

#include <stddef.h>
#include <string.h>


enum {
    ITEM_FILE_CHARS = 64,           // at most 63 characters of the file name are used
    MAPNAME_CHARS = 128,
    DROPPED_ITEM_SECONDS = 30,
};

struct MapLocation {
    float origin[3];
    int areanum;
    char name[MAPNAME_CHARS];
    MapLocation *next;
};

struct CampSpot {
    float origin[3];
    int areanum;
    char name[MAPNAME_CHARS];
    float range, weight, wait, random;   // carried for the game module
    CampSpot *next;
};

ItemConfig *itemconfig;
LevelItem *levelitems;

static LevelItem *levelitemheap;    // "max_levelitems" records
static LevelItem *freelevelitems;
static int nummapitems;             // level items found in the map
static MapLocation *maplocations;
static CampSpot *campspots;
static int g_gametype;

#define IFIELD(name, kind) {#name, (int)offsetof(BotItemInfo, name), kind, 0, 0, 0, nullptr}
static const FieldDescriptor itemFields[] = {
    IFIELD(name, FIELD_STRING),
    IFIELD(model, FIELD_STRING),
    IFIELD(modelindex, FIELD_INT),
    IFIELD(type, FIELD_INT),
    IFIELD(index, FIELD_INT),
    IFIELD(respawntime, FIELD_FLOAT),
    {"mins", (int)offsetof(BotItemInfo, mins), FIELD_FLOAT | FIELD_IS_ARRAY, 3, 0, 0, nullptr},
    {"maxs", (int)offsetof(BotItemInfo, maxs), FIELD_FLOAT | FIELD_IS_ARRAY, 3, 0, 0, nullptr},
    {nullptr, 0, 0, 0, 0, 0, nullptr},
};
#undef IFIELD
static const StructDescriptor itemStruct = {(int)sizeof(BotItemInfo), itemFields};

// ---------------------------------------------------------------------------
// Item configuration

static ItemConfig *BotLoadItemConfig(const char *filename)
{
    char path[ITEM_FILE_CHARS];
    J_strncpyz(path, filename ? filename : "", sizeof(path));

    int max = (int)LibVarRegisterValue("max_iteminfo", "256");
    if (max < 0) {
        BotImport_Print(BOTPRINT_ERROR, "max_iteminfo = %d\n", max);
        LibVarAssign("max_iteminfo", "256");
        max = 256;
    }

    PC_SetScriptFolder("botfiles");
    PrecompSource *source = PC_OpenSourceFile(path);
    if (!source) {
        BotImport_Print(BOTPRINT_ERROR, "counldn't load %s\n", path);
        return nullptr;
    }
    ItemConfig *config =
        (ItemConfig *)BotMemHunkAllocCleared((int)sizeof(ItemConfig) + max * (int)sizeof(BotItemInfo));
    if (!config) {
        PC_CloseSource(source);
        return nullptr;
    }
    config->iteminfo = (BotItemInfo *)(config + 1);

    ScriptToken token;
    while (PC_NextToken(source, &token)) {
        int ok = 0;
        if (strcmp(token.text, "iteminfo") != 0) {
            PC_ReportSourceError(source, "unknown definition %s\n", token.text);
        } else if (config->numiteminfo >= max) {
            PC_ReportSourceError(source, "more than %d item info defined\n", max);
        } else if (PC_RequireType(source, TOKEN_STRING, 0, &token)) {
            BotItemInfo *ii = &config->iteminfo[config->numiteminfo];
            memset(ii, 0, sizeof(*ii));
            Script_StripQuotes(token.text);
            J_strncpyz(ii->classname, token.text, sizeof(ii->classname));
            if (StructReadFields(source, &itemStruct, ii)) {
                ii->number = config->numiteminfo++;
                ok = 1;
            }
        }
        if (!ok) {
            BotMemFree(config);
            PC_CloseSource(source);
            return nullptr;
        }
    }
    PC_CloseSource(source);
    if (!config->numiteminfo)
        BotImport_Print(BOTPRINT_WARNING, "no item info loaded\n");
    BotImport_Print(BOTPRINT_MESSAGE, "loaded %s\n", path);
    return config;
}

int BotItemSetup(void)
{
    g_gametype = (int)LibVarRegisterValue("g_gametype", "0");
    itemconfig = BotLoadItemConfig(LibVarRegisterString("itemconfig", "items.c"));
    if (!itemconfig) {
        BotImport_Print(BOTPRINT_FATAL, "couldn't load item config\n");
        return 10;
    }
    return 0;
}

int *BotItemWeightIndex(const WeightConfig *weights, const ItemConfig *config)
{
    int *index = (int *)BotMemAllocCleared(config->numiteminfo * (int)sizeof(int) + 1);
    if (!index)
        return nullptr;
    for (int i = 0; i < config->numiteminfo; i++) {
        index[i] = WeightFind(weights, config->iteminfo[i].classname);
        if (index[i] < 0)
            BotLogPrint("item info %d \"%s\" has no fuzzy weight\r\n", i, config->iteminfo[i].classname);
    }
    return index;
}

// ---------------------------------------------------------------------------
// Level items

int BotLevelItemAllowed(const LevelItem *li)
{
    if (g_gametype == 2)
        return !(li->flags & LIF_NOTSINGLE);
    if (g_gametype < 3)
        return !(li->flags & LIF_NOTFREE);
    return !(li->flags & LIF_NOTTEAM);
}

LevelItem *BotLevelItemByNumber(int number)
{
    for (LevelItem *li = levelitems; li; li = li->next) {
        if (li->number == number)
            return li;
    }
    return nullptr;
}

static LevelItem *AllocLevelItem(void)
{
    LevelItem *li = freelevelitems;
    if (!li) {
        BotImport_Print(BOTPRINT_FATAL, "out of level items\n");
        return nullptr;
    }
    freelevelitems = li->next;
    memset(li, 0, sizeof(*li));
    return li;
}

static void FreeLevelItem(LevelItem *li)
{
    li->next = freelevelitems;
    freelevelitems = li;
}

static void LinkLevelItem(LevelItem *li)
{
    li->prev = nullptr;
    li->next = levelitems;
    if (levelitems)
        levelitems->prev = li;
    levelitems = li;
}

static void UnlinkLevelItem(LevelItem *li)
{
    if (li->prev)
        li->prev->next = li->next;
    else
        levelitems = li->next;
    if (li->next)
        li->next->prev = li->prev;
}

static void FreeMapLists(void)
{
    while (maplocations) {
        MapLocation *next = maplocations->next;
        BotMemFree(maplocations);
        maplocations = next;
    }
    while (campspots) {
        CampSpot *next = campspots->next;
        BotMemFree(campspots);
        campspots = next;
    }
}

static void BotInitMapLists(void)
{
    FreeMapLists();
    int numlocations = 0, numcampspots = 0;
    char classname[MAPNAME_CHARS];
    for (int ent = AAS_NextMapEntity(0); ent; ent = AAS_NextMapEntity(ent)) {
        if (!AAS_MapEntityValue(ent, "classname", classname, sizeof(classname)))
            continue;
        if (!strcmp(classname, "target_location")) {
            MapLocation *ml = (MapLocation *)BotMemAllocCleared((int)sizeof(MapLocation));
            if (!ml)
                continue;
            AAS_MapEntityVector(ent, "origin", ml->origin);
            AAS_MapEntityValue(ent, "message", ml->name, sizeof(ml->name));
            ml->areanum = AAS_PointAreaNum(ml->origin);
            ml->next = maplocations;
            maplocations = ml;
            numlocations++;
        } else if (!strcmp(classname, "info_camp")) {
            CampSpot *cs = (CampSpot *)BotMemAllocCleared((int)sizeof(CampSpot));
            if (!cs)
                continue;
            AAS_MapEntityVector(ent, "origin", cs->origin);
            AAS_MapEntityValue(ent, "message", cs->name, sizeof(cs->name));
            AAS_MapEntityFloat(ent, "range", &cs->range);
            AAS_MapEntityFloat(ent, "weight", &cs->weight);
            AAS_MapEntityFloat(ent, "wait", &cs->wait);
            AAS_MapEntityFloat(ent, "random", &cs->random);
            cs->areanum = AAS_PointAreaNum(cs->origin);
            if (!cs->areanum) {
                BotImport_Print(BOTPRINT_MESSAGE, "camp spot at %1.1f %1.1f %1.1f in solid\n", cs->origin[0],
                                cs->origin[1], cs->origin[2]);
                BotMemFree(cs);
                continue;
            }
            cs->next = campspots;
            campspots = cs;
            numcampspots++;
        }
    }
    if (botlibglobals.developer) {
        BotImport_Print(BOTPRINT_MESSAGE, "%d map locations\n", numlocations);
        BotImport_Print(BOTPRINT_MESSAGE, "%d camp spots\n", numcampspots);
    }
}

static void FreeLevelItemHeap(void)
{
    BotMemFree(levelitemheap);
    levelitemheap = nullptr;
    freelevelitems = nullptr;
    levelitems = nullptr;
    nummapitems = 0;
}

void BotSetupLevelItems(void)
{
    BotInitMapLists();

    FreeLevelItemHeap();
    int max = (int)LibVarRegisterValue("max_levelitems", "256");
    if (max > 0)
        levelitemheap = (LevelItem *)BotMemAllocCleared(max * (int)sizeof(LevelItem));
    if (levelitemheap) {
        for (int i = 0; i < max - 1; i++)
            levelitemheap[i].next = &levelitemheap[i + 1];
        freelevelitems = levelitemheap;
    }

    if (!itemconfig || !AAS_IsLoaded())
        return;

    for (int i = 0; i < itemconfig->numiteminfo; i++) {
        if (!itemconfig->iteminfo[i].modelindex)
            BotLogPrint("item %s has modelindex 0", itemconfig->iteminfo[i].classname);
    }

    char classname[MAPNAME_CHARS];
    for (int ent = AAS_NextMapEntity(0); ent; ent = AAS_NextMapEntity(ent)) {
        if (!AAS_MapEntityValue(ent, "classname", classname, sizeof(classname)))
            continue;
        int spawnflags = 0;
        AAS_MapEntityInt(ent, "spawnflags", &spawnflags);

        int i;
        for (i = 0; i < itemconfig->numiteminfo; i++) {
            if (!strcmp(classname, itemconfig->iteminfo[i].classname))
                break;
        }
        if (i >= itemconfig->numiteminfo) {
            BotLogPrint("entity %s unknown item\r\n", classname);
            continue;
        }
        const BotItemInfo *ii = &itemconfig->iteminfo[i];

        vec3f_t origin;
        if (!AAS_MapEntityVector(ent, "origin", origin)) {
            BotImport_Print(BOTPRINT_ERROR, "item %s without origin\n", classname);
            continue;
        }

        // A suspended item with nothing below it can only be reached in the
        // flight of a jump pad.
        int jumppadarea = 0;
        int suspended = spawnflags & 1;
        if (suspended && !(AAS_ContentsAtPoint(origin) & AAS_ENGINE_CONTENTS_WATER)) {
            vec3f_t end;
            Vec3_Copy(origin, end);
            end[2] -= 32;
            BotWorldTrace trace;
            AAS_WorldTrace(&trace, origin, ii->mins, ii->maxs, end, AAS_ENTITY_NONE,
                           AAS_ENGINE_CONTENTS_SOLID | AAS_ENGINE_CONTENTS_PLAYERCLIP);
            if (trace.fraction >= 1) {
                jumppadarea = AAS_JumpPadLandingArea(origin, ii->mins, ii->maxs);
                BotLogPrint("item %s reachable from jumppad area %d\r\n", ii->classname, jumppadarea);
                if (!jumppadarea)
                    continue;
            }
        }

        LevelItem *li = AllocLevelItem();
        if (!li)
            return;
        li->number = ++nummapitems;
        int value = 0;
        if (AAS_MapEntityInt(ent, "notfree", &value) && value)
            li->flags |= LIF_NOTFREE;
        value = 0;
        if (AAS_MapEntityInt(ent, "notteam", &value) && value)
            li->flags |= LIF_NOTTEAM;
        value = 0;
        if (AAS_MapEntityInt(ent, "notsingle", &value) && value)
            li->flags |= LIF_NOTSINGLE;
        value = 0;
        if (AAS_MapEntityInt(ent, "notbot", &value) && value)
            li->flags |= LIF_NOTBOT;
        if (!strcmp(classname, "item_botroam")) {
            li->flags |= LIF_ROAM;
            AAS_MapEntityFloat(ent, "weight", &li->weight);
        }
        if (!suspended && !AAS_SnapToFloor(origin, ii->mins, ii->maxs))
            BotImport_Print(BOTPRINT_MESSAGE, "%s in solid at (%1.1f %1.1f %1.1f)\n", classname, origin[0],
                            origin[1], origin[2]);
        li->iteminfo = i;
        Vec3_Copy(origin, li->origin);
        if (jumppadarea) {
            li->goalarea = jumppadarea;
            Vec3_Copy(origin, li->goalorigin);
        } else {
            li->goalarea = AAS_BestReachableArea(origin, ii->mins, ii->maxs, li->goalorigin);
            if (!li->goalarea)
                BotImport_Print(BOTPRINT_MESSAGE, "%s not reachable for bots at (%1.1f %1.1f %1.1f)\n", classname,
                                origin[0], origin[1], origin[2]);
        }
        LinkLevelItem(li);
    }
    BotImport_Print(BOTPRINT_MESSAGE, "found %d level items\n", nummapitems);
}

static void LevelItemMoved(LevelItem *li, const float *origin)
{
    const BotItemInfo *ii = &itemconfig->iteminfo[li->iteminfo];
    Vec3_Copy(origin, li->origin);
    li->goalarea = AAS_BestReachableArea(li->origin, ii->mins, ii->maxs, li->goalorigin);
}

void BotRefreshEntityItems(void)
{
    float now = AAS_CurrentTime();
    for (LevelItem *li = levelitems, *next; li; li = next) {
        next = li->next;
        if (li->timeout && now > li->timeout) {
            UnlinkLevelItem(li);
            FreeLevelItem(li);
        }
    }
    if (!itemconfig)
        return;

    for (int ent = AAS_NextValidEntity(0); ent; ent = AAS_NextValidEntity(ent)) {
        AASEntityInfo info;
        memset(&info, 0, sizeof(info));   // left alone before the world is initialized
        AAS_EntityInfo(ent, &info);
        if (info.type != 2 || !info.modelindex || !Vec3_Compare(info.origin, info.originbefore))
            continue;

        // The item this entity already carries.
        LevelItem *li;
        for (li = levelitems; li; li = li->next) {
            if (li->entnum == ent)
                break;
        }
        if (li) {
            if (itemconfig->iteminfo[li->iteminfo].modelindex == info.modelindex) {
                if (!Vec3_Compare(info.origin, li->origin))
                    LevelItemMoved(li, info.origin);
                continue;
            }
            // The entity turned into another item.
            UnlinkLevelItem(li);
            FreeLevelItem(li);
        }

        // A map item without entity nearby.
        for (li = levelitems; li; li = li->next) {
            if (li->entnum || !BotLevelItemAllowed(li))
                continue;
            if (itemconfig->iteminfo[li->iteminfo].modelindex != info.modelindex)
                continue;
            if (Vec3_Distance(li->origin, info.origin) < 30)
                break;
        }
        if (li) {
            li->entnum = ent;
            if (!Vec3_Compare(info.origin, li->origin))
                LevelItemMoved(li, info.origin);
            continue;
        }

        // A dropped item.
        int i;
        for (i = 0; i < itemconfig->numiteminfo; i++) {
            if (itemconfig->iteminfo[i].modelindex == info.modelindex)
                break;
        }
        if (i >= itemconfig->numiteminfo)
            continue;
        li = AllocLevelItem();
        if (!li)
            continue;
        li->entnum = ent;
        li->iteminfo = i;
        li->number = ent + nummapitems;
        LevelItemMoved(li, info.origin);
        if (AAS_IsJumpPadArea(li->goalarea)) {
            FreeLevelItem(li);
            continue;
        }
        li->timeout = now + DROPPED_ITEM_SECONDS;
        LinkLevelItem(li);
    }
}

void BotLevelItemName(int number, char *buffer, int size)
{
    if (!itemconfig || !buffer || size <= 0)
        return;
    LevelItem *li = BotLevelItemByNumber(number);
    J_strncpyz(buffer, li ? itemconfig->iteminfo[li->iteminfo].name : "", size);
}

static void FillItemGoal(const LevelItem *li, BotGoalRecord *goal)
{
    const BotItemInfo *ii = &itemconfig->iteminfo[li->iteminfo];
    memset(goal, 0, sizeof(*goal));
    Vec3_Copy(li->goalorigin, goal->origin);
    goal->areanum = li->goalarea;
    goal->entnum = li->entnum;
    Vec3_Copy(ii->mins, goal->mins);
    Vec3_Copy(ii->maxs, goal->maxs);
    goal->number = li->number;
    goal->flags = GFL_ITEM | (li->timeout ? GFL_DROPPED : 0);
}

int BotFindLevelItemGoal(int after, const char *name, BotGoalRecord *goal)
{
    if (!itemconfig || !name || !goal)
        return -1;
    LevelItem *li = levelitems;
    if (after >= 0) {
        li = BotLevelItemByNumber(after);
        if (!li)
            return -1;
        li = li->next;
    }
    for (; li; li = li->next) {
        if (!BotLevelItemAllowed(li) || (li->flags & LIF_NOTBOT))
            continue;
        if (!Str_CompareNoCase(itemconfig->iteminfo[li->iteminfo].name, name)) {
            FillItemGoal(li, goal);
            return li->number;
        }
    }
    return -1;
}

static void FillPlaceGoal(const float *origin, int areanum, BotGoalRecord *goal)
{
    memset(goal, 0, sizeof(*goal));
    Vec3_Copy(origin, goal->origin);
    goal->areanum = areanum;
    Vec3_Set(goal->mins, -8, -8, -8);
    Vec3_Set(goal->maxs, 8, 8, 8);
}

int BotFindMapLocationGoal(const char *name, BotGoalRecord *goal)
{
    if (!name || !goal)
        return 0;
    for (MapLocation *ml = maplocations; ml; ml = ml->next) {
        if (!Str_CompareNoCase(ml->name, name)) {
            FillPlaceGoal(ml->origin, ml->areanum, goal);
            return 1;
        }
    }
    return 0;
}

int BotNextCampSpotGoal(int index, BotGoalRecord *goal)
{
    if (index < 0)
        index = 0;
    if (!goal)
        return 0;
    int i = 0;
    for (CampSpot *cs = campspots; cs; cs = cs->next, i++) {
        if (i == index) {
            FillPlaceGoal(cs->origin, cs->areanum, goal);
            return index + 1;
        }
    }
    return 0;
}

void BotGoalShutdown(void)
{
    // The configuration is hunk memory: it goes with the engine's hunk.
    BotMemFree(itemconfig);
    itemconfig = nullptr;
    FreeLevelItemHeap();
    FreeMapLists();
    BotGoalStateFreeAll();
}
