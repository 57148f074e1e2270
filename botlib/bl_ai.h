// The bot library's AI layer: elementary actions (ai_ea.cpp), the weapon AI
// (ai_weap.cpp), the goal AI (ai_goal.cpp: item configuration and level
// items; ai_goal_state.cpp: goal states, goal stack and item choice) and the
// movement AI (ai_move.cpp: move states and goal-directed movement;
// ai_move_travel.cpp: travel handlers; ai_move_direct.cpp: direct movement,
// movement tests and view targets).
//
// The records marked "module ABI" are copied to and from game-module memory:
// their layouts are fixed and static_asserted.
#pragma once

#include "botlib/bl_libvar.h"
#include "botlib/bl_local.h"
#include "botlib/bl_log.h"
#include "botlib/bl_main.h"
#include "botlib/bl_struct.h"
#include "botlib/bl_weight.h"

// ---------------------------------------------------------------------------
// Records shared with the game module

// One bot's wished input for a frame; the game module turns it into a user
// command.  Module ABI.
struct BotInputRecord {
    float thinktime;        // seconds, stored when the record is fetched
    float movedir[3];       // not normalised
    float speed;            // -400..400
    float viewangles[3];    // pitch, yaw, roll
    int actions;            // ACTION_* bits
    int weapon;
};
static_assert(sizeof(BotInputRecord) == BOTREC_INPUT_BYTES, "module ABI");

// Action bits of BotInputRecord::actions that the library itself uses; the
// other bits (0x2, 0x8, 0x100, 0x800, 0x1000, 0x2000, 0x10000, 0x20000) are
// only passed through for the game module.
enum {
    ACTION_ATTACK = 0x1,
    ACTION_JUMP = 0x10,
    ACTION_MOVEUP = 0x20,
    ACTION_CROUCH = 0x80,        // also marks the frame after a jump
    ACTION_MOVEFORWARD = 0x200,
    ACTION_DELAYEDJUMP = 0x8000,
    ACTION_WALK = 0x80000,
};

// A goal the movement and goal AI head for.  Module ABI.
struct BotGoalRecord {
    float origin[3];
    int areanum;
    float mins[3];          // the goal's box, relative to origin
    float maxs[3];
    int entnum;             // skipped by visibility traces
    int number;             // level-item or goal number
    int flags;              // GFL_*
    int iteminfo;           // index into the item configuration
};
static_assert(sizeof(BotGoalRecord) == BOTREC_GOAL_BYTES, "module ABI");

enum {
    GFL_ITEM = 0x1,
    GFL_ROAM = 0x2,
    GFL_DROPPED = 0x4,      // the item times out
};

// The bot's physical situation, refreshed by the game module every frame.
// Module ABI.
struct BotMoveInit {
    float origin[3];
    float velocity[3];
    float eyeoffset[3];
    int entnum;
    int client;
    float thinktime;        // seconds
    int presencetype;       // PRESENCEKIND_NORMAL or PRESENCEKIND_CROUCH
    float viewangles[3];
    int moveflags;          // MSF_ bits the module reports
};
static_assert(sizeof(BotMoveInit) == BOTREC_MOVE_INIT_BYTES, "module ABI");

// What one movement step did.  Module ABI.
struct BotMoveOutcome {
    int failed;
    int kind;               // MOK_*
    int blocked;
    int blocker;            // 0 when unknown
    int traveltype;         // the reachability's whole travel word
    int flags;              // MOF_*
    int weapon;             // with MOF_WEAPONSET
    float direction[3];
    float viewangles[3];    // with MOF_MOVEVIEW or MOF_VIEWSET
};
static_assert(sizeof(BotMoveOutcome) == BOTREC_MOVE_OUTCOME_BYTES, "module ABI");

enum {
    MOK_PLATWAIT = 1,
    MOK_BOBWAIT = 2,
    MOK_NOAREA = 8,
};

enum {
    MOF_MOVEVIEW = 0x1,
    MOF_SWIMVIEW = 0x2,
    MOF_WAITING = 0x4,
    MOF_VIEWSET = 0x8,
    MOF_WEAPONSET = 0x10,
    MOF_ONENTITY = 0x20,
    MOF_ONBOBBING = 0x40,
    MOF_ONPLAT = 0x80,
    MOF_AVOIDSPOTBLOCK = 0x100,
};

enum {
    MSF_BARRIERJUMP = 0x1,
    MSF_ONGROUND = 0x2,
    MSF_SWIMMING = 0x4,
    MSF_AGAINSTLADDER = 0x8,
    MSF_WATERJUMP = 0x10,
    MSF_TELEPORTED = 0x20,
    MSF_GRAPPLEACTIVE = 0x40,
    MSF_GRAPPLEPULL = 0x80,
    MSF_GRAPPLERESET = 0x100,
    MSF_WALK = 0x200,
};

// Type bits of BotMoveAlongDirection.
enum {
    MOVETYPE_CROUCH = 0x2,
    MOVETYPE_JUMP = 0x4,
};

// A projectile of the weapon configuration.  Module ABI (inside BotWeaponInfo).
struct BotProjectileInfo {
    char name[80];
    char model[80];
    int flags;
    float gravity;
    int damage;
    float radius;
    int visdamage;
    int damagetype;
    int healthinc;
    float push;
    float detonation;
    float bounce;
    float bouncefric;
    float bouncestop;
};
static_assert(sizeof(BotProjectileInfo) == 208, "module ABI");

// A weapon of the weapon configuration, copied whole to the game module.
struct BotWeaponInfo {
    int valid;
    int number;
    char name[80];
    char model[80];
    int level;
    int weaponindex;
    int flags;
    char projectile[80];
    int numprojectiles;
    float hspread;
    float vspread;
    float speed;
    float acceleration;
    float recoil[3];
    float offset[3];
    float angleoffset[3];
    float extrazvelocity;
    int ammoamount;
    int ammoindex;
    float activate;
    float reload;
    float spinup;
    float spindown;
    BotProjectileInfo proj;
};
static_assert(sizeof(BotWeaponInfo) == BOTREC_WEAPON_INFO_BYTES, "module ABI");

// An item class of the item configuration (library-internal).
struct BotItemInfo {
    char classname[32];
    char name[80];
    char model[80];
    int modelindex;
    int type;
    int index;
    float respawntime;      // seconds
    float mins[3];
    float maxs[3];
    int number;             // position in the configuration
};
static_assert(sizeof(BotItemInfo) == 236, "item info layout");

// ---------------------------------------------------------------------------
// Elementary actions (ai_ea.cpp).  Every action takes the client number
// first; numbers outside 0..maxclients-1 are ignored.
void BotActionCommand(int client, const char *command);
void BotActionSay(int client, const char *text);
void BotActionSayTeam(int client, const char *text);
void BotActionTell(int client, int target, const char *text);
void BotActionUseNamed(int client, const char *name);
void BotActionDropNamed(int client, const char *name);
void BotActionInvUse(int client, const char *name);
void BotActionInvDrop(int client, const char *name);
void BotActionAddFlags(int client, int bits);
void BotActionSetBit17(int client);
void BotActionSetBit16(int client);
void BotActionAttack(int client);
void BotActionSetBit1(int client);
void BotActionSetBit3(int client);
void BotActionMoveUp(int client);
void BotActionSetBit8(int client);
void BotActionMoveForward(int client);
void BotActionSetBit11(int client);
void BotActionSetBit12(int client);
void BotActionSetBit13(int client);
void BotActionCrouch(int client);
void BotActionWalk(int client);
void BotActionSelectWeapon(int client, int weapon);
void BotActionJump(int client);
void BotActionDelayedJump(int client);
void BotActionMove(int client, const float *dir, float speed);
void BotActionView(int client, const float *angles);
void BotActionEmptyHook(int client);
void BotActionFetchInput(int client, float thinkTime, BotInputRecord *out);
void BotActionClearInput(int client);
// Library set-up step: the input records of "maxclients" clients; 0.
int BotActionSetup(void);
void BotActionShutdown(void);

// ---------------------------------------------------------------------------
// Weapon AI (ai_weap.cpp)
int BotPickFightWeapon(int handle, const int *inventory);
void BotCopyWeaponInfo(int handle, int weapon, BotWeaponInfo *out);
// 0, 11 (bad handle or weights not loaded) or 12 (no weapon configuration).
int BotWeaponStateLoadWeights(int handle, const char *file);
int BotWeaponStateAlloc(void);
void BotWeaponStateFree(int handle);
void BotWeaponStateReset(int handle);
// Library set-up step: loads "weaponconfig"; 0, or 12 when that fails.
int BotWeaponSetup(void);
void BotWeaponShutdown(void);

// ---------------------------------------------------------------------------
// Goal AI: item configuration and level items (ai_goal.cpp)
// Library set-up step: loads "itemconfig"; 0, or 10 when that fails.
int BotItemSetup(void);
// Frees the item configuration, the level items, map locations, camp spots
// and every goal state.
void BotGoalShutdown(void);
void BotSetupLevelItems(void);
void BotRefreshEntityItems(void);
void BotLevelItemName(int number, char *buffer, int size);
int BotFindLevelItemGoal(int after, const char *name, BotGoalRecord *goal);
int BotFindMapLocationGoal(const char *name, BotGoalRecord *goal);
int BotNextCampSpotGoal(int index, BotGoalRecord *goal);

// Goal AI: goal states, goal stack and item choice (ai_goal_state.cpp)
void BotGoalStateReset(int handle);
void BotClearAvoidGoals(int handle);
void BotCancelAvoidGoal(int handle, int number);
void BotGoalStackPush(int handle, const BotGoalRecord *goal);
void BotGoalStackPop(int handle);
void BotGoalStackClear(int handle);
void BotLogAvoidGoals(int handle);
void BotLogGoalStack(int handle);
int BotGoalStackTop(int handle, BotGoalRecord *goal);
int BotGoalStackSecond(int handle, BotGoalRecord *goal);
int BotPickLongTermItemGoal(int handle, const float *origin, const int *inventory, int travelFlags);
int BotPickNearbyItemGoal(int handle, const float *origin, const int *inventory, int travelFlags,
                          const BotGoalRecord *longTermGoal, float maxTime);
int BotIsTouchingGoal(const float *origin, const BotGoalRecord *goal);
int BotItemGoalVisibleButMissing(int viewer, const float *eye, const float *viewAngles, const BotGoalRecord *goal);
float BotAvoidGoalTimeLeft(int handle, int number);
void BotMarkGoalAvoided(int handle, int number, float seconds);
// 0, or 9 (bad handle, weights not loaded, or no item configuration).
int BotGoalStateLoadWeights(int handle, const char *file);
void BotGoalStateFreeWeights(int handle);
void BotCrossGoalWeights(int parent1, int parent2, int child);
void BotWriteGoalWeights(int handle);
void BotMutateGoalWeights(int handle);
int BotGoalStateAlloc(int client);
void BotGoalStateFree(int handle);
// Frees every goal state (part of BotGoalShutdown).
void BotGoalStateFreeAll(void);

// ---------------------------------------------------------------------------
// Movement AI (ai_move*.cpp)
void BotMoveStateReset(int handle);
void BotMoveTowardGoal(BotMoveOutcome *outcome, int handle, const BotGoalRecord *goal, int travelFlags);
int BotMoveAlongDirection(int handle, const float *dir, float speed, int type);
void BotClearAvoidReach(int handle);
void BotUndoLastAvoidReach(int handle);
int BotLocateReachArea(const float *origin, int client);
int BotLookAheadTarget(int handle, const BotGoalRecord *goal, int travelFlags, float distance, float *target);
int BotRouteVisiblePosition(const float *origin, int area, const BotGoalRecord *goal, int travelFlags,
                            float *target);
int BotMoveStateAlloc(void);
void BotMoveStateFree(int handle);
void BotMoveStateInit(int handle, const BotMoveInit *init);
void BotAvoidSpotAdd(int handle, const float *origin, float radius, int type);
// Library set-up step: registers the movement variables; 0.
int BotMoveSetup(void);
void BotMoveShutdown(void);
// Map load: the brush-model kinds of the map's inline models.
void BotClassifyBrushModels(void);

// ---------------------------------------------------------------------------
// Goal AI internals shared by ai_goal.cpp and ai_goal_state.cpp

enum {
    LIF_NOTFREE = 0x1,
    LIF_NOTTEAM = 0x2,
    LIF_NOTSINGLE = 0x4,
    LIF_NOTBOT = 0x8,
    LIF_ROAM = 0x10,
};

struct ItemConfig {
    int numiteminfo;
    BotItemInfo *iteminfo;
};

struct LevelItem {
    int number;             // 1.. in map order; dropped: entity number + map items
    int iteminfo;
    int flags;              // LIF_*
    float weight;           // roam spots
    float origin[3];
    int goalarea;           // 0 when bots cannot reach it
    float goalorigin[3];
    int entnum;             // entity carrying the item, 0 none
    float timeout;          // dropped items: when they are forgotten; 0 otherwise
    LevelItem *prev, *next;
};

extern ItemConfig *itemconfig;     // null until set-up loaded it
extern LevelItem *levelitems;      // list head
// 1 when the game type lets bots have the item (LIF_NOTBOT not included).
int BotLevelItemAllowed(const LevelItem *li);
LevelItem *BotLevelItemByNumber(int number);
// Per item info, the index of its fuzzy weight or -1 (heap block).
int *BotItemWeightIndex(const WeightConfig *weights, const ItemConfig *config);

// ---------------------------------------------------------------------------
// Routing and reachability services the AI calls (the routing and
// reachability files), declared here as the AI uses them.
struct AASReachability;
int AAS_TravelTypeFlag(int traveltype);
int AAS_AreaTravelFlags(int areanum);
int AAS_GoalAreaTravelTime(int areanum, const float *origin, int goalareanum, int travelflags);
int AAS_NextAreaReachability(int areanum, int reachnum);
int AAS_NextMoverReachability(int reachnum, int modelnum);
void AAS_CopyReachability(int num, AASReachability *reach);
int AAS_AreaReachability(int areanum);
int AAS_IsJumpPadArea(int areanum);
int AAS_AreaRestricted(int areanum);
int AAS_BestReachableArea(const float *origin, const float *mins, const float *maxs, float *goalorigin);
int AAS_JumpPadLandingArea(const float *origin, const float *mins, const float *maxs);

// ---------------------------------------------------------------------------
// Movement AI internals shared by ai_move.cpp, ai_move_travel.cpp and
// ai_move_direct.cpp

enum {
    MAX_MOVE_STATES = 64,       // handles 1..64
    MAX_AVOIDSPOTS = 32,
    MAX_BRUSHMODELS = 256,
};

enum brushModelKind_t {
    MODELKIND_NONE = 0,
    MODELKIND_PLAT = 1,         // "func_plat", an elevator
    MODELKIND_BOBBING = 2,
    MODELKIND_DOOR = 3,
    MODELKIND_STATIC = 4,
};

// A spot the game module wants its bot to keep away from.
struct BotAvoidSpot {
    float origin[3];
    float radius;
    int type;
};

// The one entry of reachability avoidance: a reachability that keeps being
// chosen (and so keeps failing) is shunned for a while.
struct BotShunEntry {
    int reach;
    float until;            // library seconds
    int tries;
};

struct BotMoveState {
    float origin[3];
    float velocity[3];
    float eyeoffset[3];
    int entnum;
    int client;
    float thinktime;
    int presencetype;
    float viewangles[3];
    int curarea;
    int prevarea;           // area the current reachability was kept or chosen from
    int prevgoalarea;
    int curreach;
    float prevorigin[3];
    int chosenarea;
    int stateflags;         // MSF_*
    int jumpstarted;        // reachability whose jump has been started
    float grappletime;
    float grappledist;
    float reachdeadline;    // the current reachability is chosen again after it
    BotShunEntry shun;
    BotAvoidSpot spots[MAX_AVOIDSPOTS];
    int spotcount;
};

BotMoveState *BotMoveStateLookup(int handle);
int BotNearestReachArea(const float *origin);
int BotEntityBelow(const BotMoveState *ms);
int BotChooseReachability(const float *origin, int areanum, int lastgoalarea, int lastareanum,
                          const BotShunEntry *shun, const BotGoalRecord *goal, int travelflags, int sparetravelflags,
                          const BotAvoidSpot *spots, int spotcount, int *resultflags);
int BotTravelAllowed(const float *origin, const AASReachability *reach, int travelflags);
int BotReachTimeout(const AASReachability *reach);
// The brush-model kind of an inline model (MODELKIND_NONE for 256 and up).
int BotModelKind(int model);
float BotAngleDelta(float a, float b);
float PointDistanceSquared(const float *p, const float *q);
float PointSegmentDistanceSquared(const float *p, const float *a, const float *b);

// Travel handlers (ai_move_travel.cpp): 1 when the travel kind has a
// handler (resp. finishing step) and *out was written.
int BotRunTravelHandler(BotMoveState *ms, const AASReachability *reach, BotMoveOutcome *out);
int BotRunFinishHandler(BotMoveState *ms, const AASReachability *reach, BotMoveOutcome *out);
void BotReleaseGrapple(BotMoveState *ms);
BotMoveOutcome BotMoveWithinGoalArea(BotMoveState *ms, const BotGoalRecord *goal);

// Movement tests (ai_move_direct.cpp).
void BotTestBlocked(const BotMoveState *ms, const float *dir, int checkbelow, BotMoveOutcome *out);
float BotGapDistance(const float *origin, const float *hordir, int entnum);
int BotTryBarrierJump(BotMoveState *ms, const float *dir, float speed);
