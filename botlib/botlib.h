// The bot library's boundary: the one entry point, the table of engine
// services the server hands it (BotLibImportTable) and the export table it
// hands back (BotLibExportTable).  The server game module reaches every
// export slot through its system calls 200-581 (server/game_api.h); the
// client's modules reach the five precompiler slots.
//
// Records that cross into game-module memory are named here with their
// sizes; the library defines their fields (their layouts are module ABI).
// The server's dispatcher checks each module pointer against these sizes.
#pragma once

#include "common/common.h"

enum {
    BOTLIB_API_VERSION = 2,
    BOTLIB_IMPORT_SLOTS = 22,
    BOTLIB_AAS_SLOTS = 22,
    BOTLIB_ACTION_SLOTS = 24,
    BOTLIB_AI_SLOTS = 75,
    BOTLIB_LIBRARY_SLOTS = 13,
};

// Print types of the import print slot.
enum {
    BOTPRINT_MESSAGE = 1,
    BOTPRINT_WARNING = 2,
    BOTPRINT_ERROR = 3,
    BOTPRINT_FATAL = 4,
    BOTPRINT_EXIT = 5,
};

// Sizes of the records shared with the game module.
enum {
    BOTREC_INPUT_BYTES = 40,             // BotInputRecord
    BOTREC_HANDLE_TOKEN_BYTES = 1040,    // HandleToken
    BOTREC_QUEUED_MESSAGE_BYTES = 276,   // BotQueuedMessage
    BOTREC_MATCH_BYTES = 328,            // BotMatchRecord
    BOTREC_ENTITY_UPDATE_BYTES = 112,    // BotEntityUpdate
    BOTREC_ENTITY_INFO_BYTES = 140,      // AASEntityInfo
    BOTREC_AREA_INFO_BYTES = 52,         // AASAreaInfo
    BOTREC_ROUTE_PREDICTION_BYTES = 36,  // AASRoutePrediction
    BOTREC_MIDRANGE_GOAL_BYTES = 24,     // AASMidrangeGoal
    BOTREC_MOVE_PREDICTION_BYTES = 84,   // AASMovePrediction
    BOTREC_MOVE_INIT_BYTES = 68,         // BotMoveInit
    BOTREC_GOAL_BYTES = 56,              // BotGoalRecord
    BOTREC_MOVE_OUTCOME_BYTES = 52,      // BotMoveOutcome
    BOTREC_WEAPON_INFO_BYTES = 552,      // BotWeaponInfo
    BOTREC_INVENTORY_INTS = 256,         // inventory arrays the AI reads
    BOTREC_SOURCE_NAME_BYTES = 64,       // the name PC_HandleFileAndLine writes
    BOTREC_CHAT_TEXT_BYTES = 256,        // texts the chat AI may rewrite in place
};

struct BotInputRecord;
struct HandleToken;
struct BotQueuedMessage;
struct BotMatchRecord;
struct BotEntityUpdate;
struct AASEntityInfo;
struct AASAreaInfo;
struct AASRoutePrediction;
struct AASMidrangeGoal;
struct AASMovePrediction;
struct BotMoveInit;
struct BotGoalRecord;
struct BotMoveOutcome;
struct BotWeaponInfo;

// The trace record of the import trace slots.
struct BotWorldTrace {
    int allSolid;
    int startSolid;
    float fraction;
    float endPoint[3];
    float planeNormal[3];
    float planeDist;
    byte planeType;
    byte planeSignBits;
    byte planePad[2];
    float expandDist;
    int sideIndex;
    char surfaceName[16];
    int surfaceFlags;
    int surfaceValue;
    int contents;
    int entity;
};
static_assert(sizeof(BotWorldTrace) == 84, "bot library ABI");

// ---------------------------------------------------------------------------
// Engine services, in slot order.
struct BotLibImportTable {
    void (*print)(int type, const char *fmt, ...);
    void (*trace)(BotWorldTrace *out, const float *start, const float *mins, const float *maxs, const float *end,
                  int passEntity, int contentMask);
    void (*traceentity)(BotWorldTrace *out, const float *start, const float *mins, const float *maxs,
                        const float *end, int entityNum, int contentMask);
    int (*contentsat)(const float *point);
    int (*pvstest)(const float *p1, const float *p2);
    const char *(*entitystring)(void);
    void (*modelbounds)(int model, const float *angles, float *mins, float *maxs, float *origin);
    void (*clientcommand)(int client, const char *text);
    void *(*alloc)(int size);
    void (*release)(void *block);
    int (*memavailable)(void);
    void *(*hunkalloc)(int size);
    int (*fileopen)(const char *path, int *handle, int mode);
    int (*fileread)(void *buffer, int length, int handle);
    int (*filewrite)(const void *buffer, int length, int handle);
    void (*fileclose)(int handle);
    int (*fileseek)(int handle, long offset, int origin);
    int (*linecreate)(void);
    void (*linedelete)(int line);
    void (*lineshow)(int line, const float *start, const float *end, int color);
    int (*polycreate)(int color, int count, const float *points);
    void (*polydelete)(int poly);
};
static_assert(sizeof(BotLibImportTable) == BOTLIB_IMPORT_SLOTS * sizeof(void *), "22 import slots");

// ---------------------------------------------------------------------------
// Export table, in slot order (the comment gives the game system call).
struct BotLibAASExports {
    void (*entityInfo)(int entity, AASEntityInfo *out);                                              // 303
    int (*isInitialized)(void);                                                                      // 304
    void (*presenceTypeBoundingBox)(int kind, float *mins, float *maxs);                             // 305
    float (*currentTime)(void);                                                                      // 306
    int (*pointAreaNum)(const float *point);                                                         // 307
    int (*reachAreaIndex)(const float *point);                                                       // 577
    int (*traceAreas)(const float *start, const float *end, int *areas, float (*points)[3], int max); // 308
    int (*areasTouchingBox)(const float *mins, const float *maxs, int *areas, int max);              // 301
    int (*areaInfo)(int area, AASAreaInfo *out);                                                     // 302
    int (*contentsAtPoint)(const float *point);                                                      // 309
    int (*nextMapEntity)(int index);                                                                 // 310
    int (*mapEntityValue)(int index, const char *key, char *buffer, int size);                      // 311
    int (*mapEntityVector)(int index, const char *key, float *out);                                  // 312
    int (*mapEntityFloat)(int index, const char *key, float *out);                                   // 313
    int (*mapEntityInt)(int index, const char *key, int *out);                                       // 314
    int (*areaReachability)(int area);                                                               // 315
    int (*goalAreaTravelTime)(int area, const float *origin, int goalArea, int travelFlags);          // 316
    int (*enableRoutingArea)(int area, int enable);                                                  // 300
    int (*followRoute)(AASRoutePrediction *out, int area, const float *origin, int goalArea, int travelFlags,
                       int maxAreas, int maxTime, int stopEvents, int stopContents, int stopTravelFlags,
                       int stopArea);                                                                // 576
    int (*midrangeRouteGoals)(const float *startOrigin, int startArea, const float *goalOrigin, int goalArea,
                              int travelFlags, AASMidrangeGoal *goals, int max, int filter);         // 575
    int (*isSwimming)(const float *point);                                                           // 317
    int (*runMovementPrediction)(AASMovePrediction *out, int entity, const float *origin, int presence,
                                 int onGround, const float *velocity, const float *cmdMove, int cmdFrames,
                                 int maxFrames, float frameTime, int stopEvents, int stopArea,
                                 int visualize);                                                     // 318
};

struct BotLibActionExports {
    void (*command)(int client, const char *text);                  // 402
    void (*say)(int client, const char *text);                      // 400
    void (*sayTeam)(int client, const char *text);                  // 401
    void (*addFlags)(int client, int bits);                         // 403
    void (*setBit17)(int client);                                   // 404
    void (*setBit16)(int client);                                   // 405
    void (*attack)(int client);                                     // 406
    void (*setBit1)(int client);                                    // 407
    void (*setBit3)(int client);                                    // 408
    void (*moveUp)(int client);                                     // 410
    void (*setBit8)(int client);                                    // 411
    void (*moveForward)(int client);                                // 412
    void (*setBit11)(int client);                                   // 413
    void (*setBit12)(int client);                                   // 414
    void (*setBit13)(int client);                                   // 415
    void (*crouch)(int client);                                     // 409
    void (*selectWeapon)(int client, int weapon);                   // 416
    void (*jump)(int client);                                       // 417
    void (*delayedJump)(int client);                                // 418
    void (*move)(int client, const float *dir, float speed);        // 419
    void (*view)(int client, const float *angles);                  // 420
    void (*emptyHook)(int client);                                  // 421
    void (*fetchInput)(int client, float thinkTime, BotInputRecord *out);  // 422
    void (*clearInput)(int client);                                 // 423
};

struct BotLibAIExports {
    // Characters
    int (*characterLoad)(const char *file, float skill);                                    // 500
    void (*characterFree)(int handle);                                                      // 501
    float (*characteristicFloat)(int handle, int index);                                    // 502
    float (*characteristicBoundedFloat)(int handle, int index, float min, float max);       // 503
    int (*characteristicInt)(int handle, int index);                                        // 504
    int (*characteristicBoundedInt)(int handle, int index, int min, int max);               // 505
    void (*characteristicString)(int handle, int index, char *buffer, int size);            // 506
    // Chat
    int (*chatStateAlloc)(void);                                                            // 507
    void (*chatStateFree)(int handle);                                                      // 508
    void (*addConsoleMessage)(int handle, int type, const char *text);                     // 509
    void (*deleteConsoleMessage)(int handle, int message);                                 // 510
    int (*peekConsoleMessage)(int handle, BotQueuedMessage *out);                          // 511
    int (*consoleMessageCount)(int handle);                                                 // 512
    void (*composeInitialChat)(int handle, const char *type, int matchContext, const char *v0, const char *v1,
                               const char *v2, const char *v3, const char *v4, const char *v5, const char *v6,
                               const char *v7);                                             // 513
    int (*initialChatCount)(int handle, const char *type);                                 // 569
    int (*composeReplyChat)(int handle, const char *message, int matchContext, int variableContext,
                            const char *v0, const char *v1, const char *v2, const char *v3, const char *v4,
                            const char *v5, const char *v6, const char *v7);               // 514
    int (*chatMessageLength)(int handle);                                                   // 515
    void (*sendChat)(int handle, int client, int sendType);                                 // 516
    void (*takeChatMessage)(int handle, char *buffer, int size);                            // 570
    int (*findSubstring)(const char *text, const char *part, int caseSensitive);            // 517
    int (*findTemplateMatch)(const char *text, BotMatchRecord *out, int context);           // 518
    void (*matchVariable)(const BotMatchRecord *match, int variable, char *buffer, int size); // 519
    void (*squeezeWhiteSpace)(char *text);                                                  // 520
    void (*applySynonyms)(char *text, int context);                                         // 521
    int (*chatStateLoadFile)(int handle, const char *file, const char *chatName);           // 522
    void (*chatStateSetGender)(int handle, int gender);                                     // 523
    void (*chatStateSetName)(int handle, const char *name, int client);                     // 524
    // Goals
    void (*goalStateReset)(int handle);                                                     // 525
    void (*clearAvoidGoals)(int handle);                                                    // 526
    void (*cancelAvoidGoal)(int handle, int number);                                        // 571
    void (*goalStackPush)(int handle, const BotGoalRecord *goal);                           // 527
    void (*goalStackPop)(int handle);                                                       // 528
    void (*goalStackClear)(int handle);                                                     // 529
    void (*logAvoidGoals)(int handle);                                                      // 530
    void (*logGoalStack)(int handle);                                                       // 531
    void (*levelItemName)(int number, char *buffer, int size);                              // 532
    int (*goalStackTop)(int handle, BotGoalRecord *out);                                    // 533
    int (*goalStackSecond)(int handle, BotGoalRecord *out);                                 // 534
    int (*pickLongTermItemGoal)(int handle, const float *origin, const int *inventory, int travelFlags); // 535
    int (*pickNearbyItemGoal)(int handle, const float *origin, const int *inventory, int travelFlags,
                              const BotGoalRecord *longTermGoal, float maxTime);            // 536
    int (*isTouchingGoal)(const float *origin, const BotGoalRecord *goal);                  // 537
    int (*itemGoalVisibleButMissing)(int viewer, const float *eye, const float *viewAngles,
                                     const BotGoalRecord *goal);                            // 538
    int (*findLevelItemGoal)(int after, const char *name, BotGoalRecord *out);              // 539
    int (*nextCampSpotGoal)(int index, BotGoalRecord *out);                                 // 567
    int (*findMapLocationGoal)(const char *name, BotGoalRecord *out);                       // 568
    float (*avoidGoalTimeLeft)(int handle, int number);                                     // 540
    void (*markGoalAvoided)(int handle, int number, float seconds);                         // 573
    void (*setupLevelItems)(void);                                                          // 541
    void (*refreshEntityItems)(void);                                                       // 542
    int (*goalStateLoadWeights)(int handle, const char *file);                              // 543
    void (*goalStateFreeWeights)(int handle);                                               // 544
    void (*crossGoalWeights)(int parent1, int parent2, int child);                          // 565
    void (*writeGoalWeights)(int handle);                                                   // 545
    void (*mutateGoalWeights)(int handle);                                                  // 566
    int (*goalStateAlloc)(int client);                                                      // 546
    void (*goalStateFree)(int handle);                                                      // 547
    // Movement
    void (*moveStateReset)(int handle);                                                     // 548
    void (*moveTowardGoal)(BotMoveOutcome *out, int handle, const BotGoalRecord *goal, int travelFlags); // 549
    int (*moveAlongDirection)(int handle, const float *dir, float speed, int type);         // 550
    void (*clearAvoidReach)(int handle);                                                    // 551
    void (*undoLastAvoidReach)(int handle);                                                 // 552
    int (*locateReachArea)(const float *origin, int client);                                // 553
    int (*lookAheadTarget)(int handle, const BotGoalRecord *goal, int travelFlags, float distance,
                           float *target);                                                  // 554
    int (*routeVisiblePosition)(const float *origin, int area, const BotGoalRecord *goal, int travelFlags,
                                float *target);                                             // 572
    int (*moveStateAlloc)(void);                                                            // 555
    void (*moveStateFree)(int handle);                                                      // 556
    void (*moveStateInit)(int handle, const BotMoveInit *init);                             // 557
    void (*avoidSpotAdd)(int handle, const float *origin, float radius, int type);          // 574
    // Weapons
    int (*pickFightWeapon)(int handle, const int *inventory);                               // 558
    void (*copyWeaponInfo)(int handle, int weapon, BotWeaponInfo *out);                      // 559
    int (*weaponStateLoadWeights)(int handle, const char *file);                            // 560
    int (*weaponStateAlloc)(void);                                                          // 561
    void (*weaponStateFree)(int handle);                                                    // 562
    void (*weaponStateReset)(int handle);                                                   // 563
    // Genetic selection
    int (*geneticSelection)(int count, const float *rankings, int *parent1, int *parent2, int *child); // 564
};

struct BotLibExportTable {
    BotLibAASExports aas;
    BotLibActionExports ea;
    BotLibAIExports ai;
    int (*initialize)(void);                                                      // 200 (server wrapper)
    int (*shutdown)(void);                                                        // 201 (server wrapper)
    int (*assignVar)(const char *name, const char *value);                        // 202
    int (*readVar)(const char *name, char *buffer, int size);                     // 203
    int (*insertGlobalDefine)(const char *define);                                // 204
    int (*openSourceHandle)(const char *file);                                    // 578
    int (*closeSourceHandle)(int handle);                                         // 579
    int (*handleNextToken)(int handle, HandleToken *out);                         // 580
    int (*handleFileAndLine)(int handle, char *name, int *line);                  // 581
    int (*startFrame)(float time);                                                // 205
    int (*loadMap)(const char *mapName);                                          // 206
    int (*updateEntity)(int entity, const BotEntityUpdate *update);               // 207
    int (*debugTest)(int a, const char *b, float *c, float *d);                   // 208
};
static_assert(sizeof(BotLibAASExports) == BOTLIB_AAS_SLOTS * sizeof(void *), "22 area-awareness slots");
static_assert(sizeof(BotLibActionExports) == BOTLIB_ACTION_SLOTS * sizeof(void *), "24 action slots");
static_assert(sizeof(BotLibAIExports) == BOTLIB_AI_SLOTS * sizeof(void *), "75 AI slots");
static_assert(sizeof(BotLibExportTable) ==
                  (BOTLIB_AAS_SLOTS + BOTLIB_ACTION_SLOTS + BOTLIB_AI_SLOTS + BOTLIB_LIBRARY_SLOTS) * sizeof(void *),
              "134 export slots");

// The one entry point: copies the import table and gives the export table,
// or null when the version is not BOTLIB_API_VERSION.
BotLibExportTable *BotLibGetExportTable(int version, BotLibImportTable *import);

// ---------------------------------------------------------------------------
// The precompiler's services to the game modules (library slots 4 to 8):
// the client routes its modules' script calls here.  The three modules share
// one table of source handles, 1 to 63.  Files are read through the engine
// services the library was handed.

// Parses a define line ("NAME value", "NAME(a,b) body") and puts it in front
// of the global defines every source opened later receives; 1, or 0 for a
// bad define.
int PC_InsertGlobalDefine(const char *define);
// Opens a script file through the precompiler: the handle, or 0 when no
// handle is free or the file cannot be loaded.
int PC_OpenSourceHandle(const char *filename);
// 1, or 0 for a handle outside 1..63 or one not open.
int PC_CloseSourceHandle(int handle);
// The next expanded token (strings without their quotes): 1, or 0 at the
// end, after an error or for a bad handle (the record is then cleared).
int PC_HandleNextToken(int handle, HandleToken *token);
// The source's file name (BOTREC_SOURCE_NAME_BYTES bytes) and the line of
// its innermost script (0 when none); 1, or 0 for a bad handle.
int PC_HandleFileAndLine(int handle, char *filename, int *line);
