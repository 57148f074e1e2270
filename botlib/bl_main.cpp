// The bot library's entry point, its export table and the library slots:
// set-up and shutdown, library variables, frame start, map load, entity
// updates.  The set-up guard protects only shutdown, frame start, map load
// and entity updates; the variable and precompiler slots serve the engine
// and the client's modules at any time after the entry.
#include "botlib/bl_main.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_log.h"
#include "botlib/bl_char.h"
#include "botlib/bl_chat.h"
#include "botlib/bl_local.h"
#include "botlib/bl_weight.h"
// The other parts' headers, as their owners land them.
#include "botlib/bl_aas.h"
#include "botlib/bl_route.h"
#include "botlib/bl_reach.h"
#include "botlib/bl_ai.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

BotLibGlobals botlibglobals;
static BotLibExportTable botlibExports;

// ---------------------------------------------------------------------------
// Guards and clock

int BotLibCheckSetup(const char *caller)
{
    if (botlibglobals.setup)
        return 1;
    BotImport_Print(BOTPRINT_ERROR, "%s: bot library used before being setup\n", caller);
    return 0;
}

int BotLibCheckEntityNumber(int number, const char *caller)
{
    if (number >= 0 && number < botlibglobals.maxentities)
        return 1;
    BotImport_Print(BOTPRINT_ERROR, "%s: invalid entity number %d, [0, %d]\n", caller, number,
                    botlibglobals.maxentities - 1);
    return 0;
}

int BotLibCheckClientNumber(int number, const char *caller)
{
    if (number >= 0 && number < botlibglobals.maxclients)
        return 1;
    BotImport_Print(BOTPRINT_ERROR, "%s: invalid client number %d, [0, %d]\n", caller, number,
                    botlibglobals.maxclients - 1);
    return 0;
}

float BotRandomFraction(void)
{
    return (float)(rand() & 0x7fff) / 32767.0f;
}

float BotRandomSymmetric(void)
{
    return 2.0f * (BotRandomFraction() - 0.5f);
}

int BotLibClockMs(void)
{
    // 64-bit product: the tick count times 1000 overflows 32 bits after
    // a few weeks of processor time.
    return (int)((long long)clock() * 1000 / CLOCKS_PER_SEC);
}

// ---------------------------------------------------------------------------
// Library slots

int BotLibInitialize(void)
{
    botlibglobals.developer = (int)LibVarReadValue("bot_developer");
    botlibglobals.setup = 0;
    botlibglobals.maxentities = 0;
    botlibglobals.maxclients = 0;
    botlibglobals.time = 0;
    BotLogOpen("botlib.log");
    BotImport_Print(BOTPRINT_MESSAGE, "------- BotLib Initialization -------\n");
    botlibglobals.maxclients = (int)LibVarRegisterValue("maxclients", "128");
    botlibglobals.maxentities = (int)LibVarRegisterValue("maxentities", "1024");

    int code;
    if ((code = AAS_Startup()) != 0)
        return code;
    if ((code = BotActionSetup()) != 0)
        return code;
    if ((code = BotWeaponSetup()) != 0)
        return code;
    if ((code = BotItemSetup()) != 0)
        return code;
    if ((code = BotChatSetup()) != 0)
        return code;
    if ((code = BotMoveSetup()) != 0)
        return code;
    botlibglobals.setup = 1;
    return 0;
}

int BotLibShutdown(void)
{
    if (!BotLibCheckSetup("BotLibShutdown"))
        return 1;
    BotChatShutdown();
    BotMoveShutdown();
    BotGoalShutdown();
    BotWeaponShutdown();
    WeightShutdown();
    BotCharacterShutdown();
    AAS_ShutdownWorld();
    BotActionShutdown();
    LibVarDeleteAll();
    PC_DeleteAllGlobalDefines();
    BotLogShutdown();
    botlibglobals.setup = 0;
    PC_ReportOpenHandles();
    return 0;
}

int BotLibAssignVar(const char *name, const char *value)
{
    LibVarAssign(name, value);
    return 0;
}

int BotLibReadVar(const char *name, char *buffer, int size)
{
    if (!buffer || size < 1)
        return 0;
    strncpy(buffer, LibVarReadString(name), (size_t)size - 1);
    buffer[size - 1] = 0;
    return 0;
}

int BotStartFrame(float time)
{
    if (!BotLibCheckSetup("BotStartFrame"))
        return 1;
    return AAS_BeginFrame(time);
}

int BotLoadMap(const char *mapName)
{
    if (!BotLibCheckSetup("BotLoadMap"))
        return 1;
    BotImport_Print(BOTPRINT_MESSAGE, "------------ Map Loading ------------\n");
    int code = AAS_PrepareMap(mapName);
    if (code)
        return code;
    BotSetupLevelItems();
    BotClassifyBrushModels();
    BotImport_Print(BOTPRINT_MESSAGE, "-------------------------------------\n");
    return 0;
}

int BotUpdateEntity(int entity, const BotEntityUpdate *update)
{
    if (!BotLibCheckSetup("BotUpdateEntity"))
        return 1;
    if (!BotLibCheckEntityNumber(entity, "BotUpdateEntity"))
        return 2;
    return AAS_UpdateEntity(entity, update);
}

int BotLibDebugTest(int, const char *, float *, float *)
{
    return 0;
}

// ---------------------------------------------------------------------------
// Export table

void BotLibFillAASTable(BotLibAASExports *t)
{
    t->entityInfo = AAS_EntityInfo;
    t->isInitialized = AAS_IsInitialized;
    t->presenceTypeBoundingBox = AAS_PresenceTypeBoundingBox;
    t->currentTime = AAS_CurrentTime;
    t->pointAreaNum = AAS_PointAreaNum;
    t->reachAreaIndex = AAS_ReachAreaIndex;
    t->traceAreas = AAS_TraceAreas;
    t->areasTouchingBox = AAS_AreasTouchingBox;
    t->areaInfo = AAS_AreaInfo;
    t->contentsAtPoint = AAS_ContentsAtPoint;
    t->nextMapEntity = AAS_NextMapEntity;
    t->mapEntityValue = AAS_MapEntityValue;
    t->mapEntityVector = AAS_MapEntityVector;
    t->mapEntityFloat = AAS_MapEntityFloat;
    t->mapEntityInt = AAS_MapEntityInt;
    t->areaReachability = AAS_AreaReachability;
    t->goalAreaTravelTime = AAS_GoalAreaTravelTime;
    t->enableRoutingArea = AAS_EnableRoutingArea;
    t->followRoute = AAS_FollowRoute;
    t->midrangeRouteGoals = AAS_MidrangeRouteGoals;
    t->isSwimming = AAS_IsSwimming;
    t->runMovementPrediction = AAS_RunMovementPrediction;
}

void BotLibFillActionTable(BotLibActionExports *t)
{
    t->command = BotActionCommand;
    t->say = BotActionSay;
    t->sayTeam = BotActionSayTeam;
    t->addFlags = BotActionAddFlags;
    t->setBit17 = BotActionSetBit17;
    t->setBit16 = BotActionSetBit16;
    t->attack = BotActionAttack;
    t->setBit1 = BotActionSetBit1;
    t->setBit3 = BotActionSetBit3;
    t->moveUp = BotActionMoveUp;
    t->setBit8 = BotActionSetBit8;
    t->moveForward = BotActionMoveForward;
    t->setBit11 = BotActionSetBit11;
    t->setBit12 = BotActionSetBit12;
    t->setBit13 = BotActionSetBit13;
    t->crouch = BotActionCrouch;
    t->selectWeapon = BotActionSelectWeapon;
    t->jump = BotActionJump;
    t->delayedJump = BotActionDelayedJump;
    t->move = BotActionMove;
    t->view = BotActionView;
    t->emptyHook = BotActionEmptyHook;
    t->fetchInput = BotActionFetchInput;
    t->clearInput = BotActionClearInput;
}

void BotLibFillAITable(BotLibAIExports *t)
{
    t->characterLoad = BotCharacterLoad;
    t->characterFree = BotCharacterFree;
    t->characteristicFloat = BotCharacteristicFloat;
    t->characteristicBoundedFloat = BotCharacteristicBoundedFloat;
    t->characteristicInt = BotCharacteristicInt;
    t->characteristicBoundedInt = BotCharacteristicBoundedInt;
    t->characteristicString = BotCharacteristicString;
    t->chatStateAlloc = BotChatStateAlloc;
    t->chatStateFree = BotChatStateFree;
    t->addConsoleMessage = BotAddConsoleMessage;
    t->deleteConsoleMessage = BotDeleteConsoleMessage;
    t->peekConsoleMessage = BotPeekConsoleMessage;
    t->consoleMessageCount = BotConsoleMessageCount;
    t->composeInitialChat = BotComposeInitialChat;
    t->initialChatCount = BotInitialChatCount;
    t->composeReplyChat = BotComposeReplyChat;
    t->chatMessageLength = BotChatMessageLength;
    t->sendChat = BotSendChat;
    t->takeChatMessage = BotTakeChatMessage;
    t->findSubstring = BotFindSubstring;
    t->findTemplateMatch = BotFindTemplateMatch;
    t->matchVariable = BotMatchVariable;
    t->squeezeWhiteSpace = BotSqueezeWhiteSpace;
    t->applySynonyms = BotApplySynonyms;
    t->chatStateLoadFile = BotChatStateLoadFile;
    t->chatStateSetGender = BotChatStateSetGender;
    t->chatStateSetName = BotChatStateSetName;
    t->goalStateReset = BotGoalStateReset;
    t->clearAvoidGoals = BotClearAvoidGoals;
    t->cancelAvoidGoal = BotCancelAvoidGoal;
    t->goalStackPush = BotGoalStackPush;
    t->goalStackPop = BotGoalStackPop;
    t->goalStackClear = BotGoalStackClear;
    t->logAvoidGoals = BotLogAvoidGoals;
    t->logGoalStack = BotLogGoalStack;
    t->levelItemName = BotLevelItemName;
    t->goalStackTop = BotGoalStackTop;
    t->goalStackSecond = BotGoalStackSecond;
    t->pickLongTermItemGoal = BotPickLongTermItemGoal;
    t->pickNearbyItemGoal = BotPickNearbyItemGoal;
    t->isTouchingGoal = BotIsTouchingGoal;
    t->itemGoalVisibleButMissing = BotItemGoalVisibleButMissing;
    t->findLevelItemGoal = BotFindLevelItemGoal;
    t->nextCampSpotGoal = BotNextCampSpotGoal;
    t->findMapLocationGoal = BotFindMapLocationGoal;
    t->avoidGoalTimeLeft = BotAvoidGoalTimeLeft;
    t->markGoalAvoided = BotMarkGoalAvoided;
    t->setupLevelItems = BotSetupLevelItems;
    t->refreshEntityItems = BotRefreshEntityItems;
    t->goalStateLoadWeights = BotGoalStateLoadWeights;
    t->goalStateFreeWeights = BotGoalStateFreeWeights;
    t->crossGoalWeights = BotCrossGoalWeights;
    t->writeGoalWeights = BotWriteGoalWeights;
    t->mutateGoalWeights = BotMutateGoalWeights;
    t->goalStateAlloc = BotGoalStateAlloc;
    t->goalStateFree = BotGoalStateFree;
    t->moveStateReset = BotMoveStateReset;
    t->moveTowardGoal = BotMoveTowardGoal;
    t->moveAlongDirection = BotMoveAlongDirection;
    t->clearAvoidReach = BotClearAvoidReach;
    t->undoLastAvoidReach = BotUndoLastAvoidReach;
    t->locateReachArea = BotLocateReachArea;
    t->lookAheadTarget = BotLookAheadTarget;
    t->routeVisiblePosition = BotRouteVisiblePosition;
    t->moveStateAlloc = BotMoveStateAlloc;
    t->moveStateFree = BotMoveStateFree;
    t->moveStateInit = BotMoveStateInit;
    t->avoidSpotAdd = BotAvoidSpotAdd;
    t->pickFightWeapon = BotPickFightWeapon;
    t->copyWeaponInfo = BotCopyWeaponInfo;
    t->weaponStateLoadWeights = BotWeaponStateLoadWeights;
    t->weaponStateAlloc = BotWeaponStateAlloc;
    t->weaponStateFree = BotWeaponStateFree;
    t->weaponStateReset = BotWeaponStateReset;
    t->geneticSelection = GeneticParentsAndChildSelection;
}

BotLibExportTable *BotLibGetExportTable(int version, BotLibImportTable *import)
{
    // The services are kept even when the version is refused: the
    // precompiler serves the client's modules from them either way.
    if (import)
        botimport = *import;
    botlibExports = BotLibExportTable{};
    if (version != BOTLIB_API_VERSION) {
        BotImport_Print(BOTPRINT_ERROR, "Mismatched BOTLIB_API_VERSION: expected %i, got %i\n", BOTLIB_API_VERSION,
                        version);
        return nullptr;
    }
    BotLibFillAASTable(&botlibExports.aas);
    BotLibFillActionTable(&botlibExports.ea);
    BotLibFillAITable(&botlibExports.ai);
    BotLibExportTable &t = botlibExports;
    t.initialize = BotLibInitialize;
    t.shutdown = BotLibShutdown;
    t.assignVar = BotLibAssignVar;
    t.readVar = BotLibReadVar;
    t.insertGlobalDefine = PC_InsertGlobalDefine;
    t.openSourceHandle = PC_OpenSourceHandle;
    t.closeSourceHandle = PC_CloseSourceHandle;
    t.handleNextToken = PC_HandleNextToken;
    t.handleFileAndLine = PC_HandleFileAndLine;
    t.startFrame = BotStartFrame;
    t.loadMap = BotLoadMap;
    t.updateEntity = BotUpdateEntity;
    t.debugTest = BotLibDebugTest;
    return &botlibExports;
}
