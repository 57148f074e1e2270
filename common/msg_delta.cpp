// Delta compression: user commands (keyed), entity states and player states
// against a state both ends hold.  All of it is bit-stream mode over
// MSG_WriteBits / MSG_GetBits; the tables below fix the sending order.
#include "common/msg.h"

#include <stddef.h>

#include "common/common.h"

static int MSG_FloatIsSmallWhole(float f, int *whole);
static int MSG_ShownetLevel(void);
static int MSG_BitsRead(const msg_t *msg);

// ---------------------------------------------------------------------------
// Layout checks for the module ABI (offsets as the modules see them).
static_assert(offsetof(netEntityState_t, pos) == 12, "module ABI");
static_assert(offsetof(netEntityState_t, apos) == 48, "module ABI");
static_assert(offsetof(netEntityState_t, time) == 84, "module ABI");
static_assert(offsetof(netEntityState_t, origin) == 92, "module ABI");
static_assert(offsetof(netEntityState_t, angles2) == 128, "module ABI");
static_assert(offsetof(netEntityState_t, otherEntityNum) == 140, "module ABI");
static_assert(offsetof(netEntityState_t, constantLight) == 152, "module ABI");
static_assert(offsetof(netEntityState_t, frame) == 172, "module ABI");
static_assert(offsetof(netEntityState_t, generic1) == 204, "module ABI");
static_assert(offsetof(netPlayerState_t, origin) == 20, "module ABI");
static_assert(offsetof(netPlayerState_t, delta_angles) == 56, "module ABI");
static_assert(offsetof(netPlayerState_t, grapplePoint) == 92, "module ABI");
static_assert(offsetof(netPlayerState_t, eventSequence) == 108, "module ABI");
static_assert(offsetof(netPlayerState_t, externalEventParm) == 132, "module ABI");
static_assert(offsetof(netPlayerState_t, clientNum) == 140, "module ABI");
static_assert(offsetof(netPlayerState_t, viewangles) == 152, "module ABI");
static_assert(offsetof(netPlayerState_t, stats) == 184, "module ABI");
static_assert(offsetof(netPlayerState_t, persistant) == 248, "module ABI");
static_assert(offsetof(netPlayerState_t, powerups) == 312, "module ABI");
static_assert(offsetof(netPlayerState_t, ammo) == 376, "module ABI");
static_assert(offsetof(netPlayerState_t, generic1) == 440, "module ABI");
static_assert(offsetof(netPlayerState_t, jumppad_ent) == 448, "module ABI");
static_assert(offsetof(netUserCmd_t, weaponNum) == 20, "module ABI");

// ---------------------------------------------------------------------------
// Tables

const int keyedBitMasks[33] = {
    0x00000000, 0x00000001, 0x00000003, 0x00000007, 0x0000000f, 0x0000001f, 0x0000003f, 0x0000007f,
    0x000000ff, 0x000001ff, 0x000003ff, 0x000007ff, 0x00000fff, 0x00001fff, 0x00003fff, 0x00007fff,
    0x0000ffff, 0x0001ffff, 0x0003ffff, 0x0007ffff, 0x000fffff, 0x001fffff, 0x003fffff, 0x007fffff,
    0x00ffffff, 0x01ffffff, 0x03ffffff, 0x07ffffff, 0x0fffffff, 0x1fffffff, 0x3fffffff, 0x7fffffff,
    (int)0xffffffff,
};

#define ENT_FIELD(name, bits) { #name, (int)offsetof(netEntityState_t, name), bits }
#define PS_FIELD(name, bits) { #name, (int)offsetof(netPlayerState_t, name), bits }

// Float rows have width 0.
const deltaField_t entityDeltaFields[ENTITY_DELTA_FIELDS] = {
    ENT_FIELD(pos.trTime, 32),
    ENT_FIELD(pos.trBase[0], 0),
    ENT_FIELD(pos.trBase[1], 0),
    ENT_FIELD(pos.trDelta[0], 0),
    ENT_FIELD(pos.trDelta[1], 0),
    ENT_FIELD(pos.trBase[2], 0),
    ENT_FIELD(apos.trBase[1], 0),
    ENT_FIELD(pos.trDelta[2], 0),
    ENT_FIELD(apos.trBase[0], 0),
    ENT_FIELD(event, 10),
    ENT_FIELD(angles2[1], 0),
    ENT_FIELD(eType, 8),
    ENT_FIELD(torsoAnim, 8),
    ENT_FIELD(eventParm, 8),
    ENT_FIELD(legsAnim, 8),
    ENT_FIELD(groundEntityNum, GENTITYNUM_BITS),
    ENT_FIELD(pos.trType, 8),
    ENT_FIELD(eFlags, 19),
    ENT_FIELD(otherEntityNum, GENTITYNUM_BITS),
    ENT_FIELD(weapon, 8),
    ENT_FIELD(clientNum, 8),
    ENT_FIELD(angles[1], 0),
    ENT_FIELD(pos.trDuration, 32),
    ENT_FIELD(apos.trType, 8),
    ENT_FIELD(origin[0], 0),
    ENT_FIELD(origin[1], 0),
    ENT_FIELD(origin[2], 0),
    ENT_FIELD(solid, 24),
    ENT_FIELD(powerups, 16),
    ENT_FIELD(modelindex, 8),
    ENT_FIELD(otherEntityNum2, GENTITYNUM_BITS),
    ENT_FIELD(loopSound, 8),
    ENT_FIELD(generic1, 8),
    ENT_FIELD(origin2[2], 0),
    ENT_FIELD(origin2[0], 0),
    ENT_FIELD(origin2[1], 0),
    ENT_FIELD(modelindex2, 8),
    ENT_FIELD(angles[0], 0),
    ENT_FIELD(time, 32),
    ENT_FIELD(apos.trTime, 32),
    ENT_FIELD(apos.trDuration, 32),
    ENT_FIELD(apos.trBase[2], 0),
    ENT_FIELD(apos.trDelta[0], 0),
    ENT_FIELD(apos.trDelta[1], 0),
    ENT_FIELD(apos.trDelta[2], 0),
    ENT_FIELD(time2, 32),
    ENT_FIELD(angles[2], 0),
    ENT_FIELD(angles2[0], 0),
    ENT_FIELD(angles2[2], 0),
    ENT_FIELD(constantLight, 32),
    ENT_FIELD(frame, 16),
};

const deltaField_t playerDeltaFields[PLAYER_DELTA_FIELDS] = {
    PS_FIELD(commandTime, 32),
    PS_FIELD(origin[0], 0),
    PS_FIELD(origin[1], 0),
    PS_FIELD(bobCycle, 8),
    PS_FIELD(velocity[0], 0),
    PS_FIELD(velocity[1], 0),
    PS_FIELD(viewangles[1], 0),
    PS_FIELD(viewangles[0], 0),
    PS_FIELD(weaponTime, -16),
    PS_FIELD(origin[2], 0),
    PS_FIELD(velocity[2], 0),
    PS_FIELD(legsTimer, 8),
    PS_FIELD(pm_time, -16),
    PS_FIELD(eventSequence, 16),
    PS_FIELD(torsoAnim, 8),
    PS_FIELD(movementDir, 4),
    PS_FIELD(events[0], 8),
    PS_FIELD(legsAnim, 8),
    PS_FIELD(events[1], 8),
    PS_FIELD(pm_flags, 16),
    PS_FIELD(groundEntityNum, GENTITYNUM_BITS),
    PS_FIELD(weaponstate, 4),
    PS_FIELD(eFlags, 16),
    PS_FIELD(externalEvent, 10),
    PS_FIELD(gravity, 16),
    PS_FIELD(speed, 16),
    PS_FIELD(delta_angles[1], 16),
    PS_FIELD(externalEventParm, 8),
    PS_FIELD(viewheight, -8),
    PS_FIELD(damageEvent, 8),
    PS_FIELD(damageYaw, 8),
    PS_FIELD(damagePitch, 8),
    PS_FIELD(damageCount, 8),
    PS_FIELD(generic1, 8),
    PS_FIELD(pm_type, 8),
    PS_FIELD(delta_angles[0], 16),
    PS_FIELD(delta_angles[2], 16),
    PS_FIELD(torsoTimer, 12),
    PS_FIELD(eventParms[0], 8),
    PS_FIELD(eventParms[1], 8),
    PS_FIELD(clientNum, 8),
    PS_FIELD(weapon, 5),
    PS_FIELD(viewangles[2], 0),
    PS_FIELD(grapplePoint[0], 0),
    PS_FIELD(grapplePoint[1], 0),
    PS_FIELD(grapplePoint[2], 0),
    PS_FIELD(jumppad_ent, 10),
    PS_FIELD(loopSound, 16),
};

#undef ENT_FIELD
#undef PS_FIELD

// Whole-numbered floats in -4096..4095 travel as 13 bits biased by 4096.
enum {
    FLOAT_INT_BITS = 13,
    FLOAT_INT_BIAS = 1 << (FLOAT_INT_BITS - 1),
};

// ---------------------------------------------------------------------------
// The changeVectors report: 256 counters that nothing counts into.
static int changeVectorCounts[256];

void MSG_ChangeVectors_f(void)
{
    for (int i = 0; i < 256; i++) {
        if (changeVectorCounts[i])
            Com_PrintToConsole("%d used %d\n", i, changeVectorCounts[i]);
    }
}

// ---------------------------------------------------------------------------
// Helpers

// True when f is a whole number t with -4096 <= t <= 4095.  The range is
// tested before converting, so huge values and NaN never reach the
// conversion.
static int MSG_FloatIsSmallWhole(float f, int *whole)
{
    if (!(f >= -(float)FLOAT_INT_BIAS && f <= (float)(FLOAT_INT_BIAS - 1)))
        return 0;
    int t = (int)f;
    if ((float)t != f)
        return 0;
    *whole = t;
    return 1;
}

static int MSG_ShownetLevel(void)
{
    // A client cvar: absent on a dedicated server, so looked up until found.
    static cvarEntry_t *shownet;
    if (!shownet)
        shownet = Cvar_Lookup("cl_shownet");
    return shownet ? shownet->intValue : 0;
}

// Bits consumed so far, whatever the mode.
static int MSG_BitsRead(const msg_t *msg)
{
    return msg->bitPos;
}

static int MSG_WordAt(const void *record, int offset)
{
    int w;
    memcpy(&w, (const byte *)record + offset, 4);
    return w;
}

static void MSG_SetWordAt(void *record, int offset, int value)
{
    memcpy((byte *)record + offset, &value, 4);
}

static float MSG_FloatOf(int bits)
{
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

static int MSG_BitsOf(float f)
{
    int bits;
    memcpy(&bits, &f, 4);
    return bits;
}

// ---------------------------------------------------------------------------
// Generic delta fields

// A changed bit, then the value only when it is set.
static void MSG_WriteIfChanged(msg_t *msg, int changed, int value, int bits)
{
    MSG_WriteBits(msg, changed ? 1 : 0, 1);
    if (changed)
        MSG_WriteBits(msg, value, bits);
}

void MSG_WriteDeltaBits(msg_t *msg, int oldValue, int newValue, int bits)
{
    MSG_WriteIfChanged(msg, oldValue != newValue, newValue, bits);
}

int MSG_GetDeltaBits(msg_t *msg, int oldValue, int bits)
{
    if (MSG_GetBits(msg, 1))
        return MSG_GetBits(msg, bits);
    return oldValue;
}

void MSG_WriteDeltaFloat32(msg_t *msg, float oldValue, float newValue)
{
    // Compared as floats: 0 and -0 are the same, a NaN always changed.
    MSG_WriteIfChanged(msg, oldValue != newValue, MSG_BitsOf(newValue), 32);
}

float MSG_GetDeltaFloat32(msg_t *msg, float oldValue)
{
    if (MSG_GetBits(msg, 1))
        return MSG_FloatOf(MSG_GetBits(msg, 32));
    return oldValue;
}

void MSG_WriteDeltaKeyedBits(msg_t *msg, int key, int oldValue, int newValue, int bits)
{
    MSG_WriteIfChanged(msg, oldValue != newValue, newValue ^ key, bits);
}

int MSG_GetDeltaKeyedBits(msg_t *msg, int key, int oldValue, int bits)
{
    if (MSG_GetBits(msg, 1)) {
        int width = bits < 0 ? -bits : bits;
        if (width > 32)
            width = 32;
        return MSG_GetBits(msg, bits) ^ (key & keyedBitMasks[width]);
    }
    return oldValue;
}

void MSG_WriteDeltaKeyedFloat32(msg_t *msg, int key, float oldValue, float newValue)
{
    MSG_WriteIfChanged(msg, oldValue != newValue, MSG_BitsOf(newValue) ^ key, 32);
}

float MSG_GetDeltaKeyedFloat32(msg_t *msg, int key, float oldValue)
{
    if (MSG_GetBits(msg, 1))
        return MSG_FloatOf(MSG_GetBits(msg, 32) ^ key);
    return oldValue;
}

// ---------------------------------------------------------------------------
// User commands

static void MSG_WriteCommandTime(msg_t *msg, const netUserCmd_t *from, const netUserCmd_t *to)
{
    // Unsigned difference: the times may be anything a peer sent.
    int delta = (int)((unsigned)to->cmdTime - (unsigned)from->cmdTime);
    if (delta >= 0 && delta < 256) {
        MSG_WriteBits(msg, 1, 1);
        MSG_WriteBits(msg, delta, 8);
    } else {
        MSG_WriteBits(msg, 0, 1);
        MSG_WriteBits(msg, to->cmdTime, 32);
    }
}

static int MSG_GetCommandTime(msg_t *msg, const netUserCmd_t *from)
{
    if (MSG_GetBits(msg, 1))
        return (int)((unsigned)from->cmdTime + (unsigned)MSG_GetBits(msg, 8));
    return MSG_GetBits(msg, 32);
}

// The eight fields after the time, each a keyed delta.  The unkeyed form
// is the same with key 0 (x ^ 0 is x).
static void MSG_WriteCommandFields(msg_t *msg, int key, const netUserCmd_t *from, const netUserCmd_t *to)
{
    MSG_WriteDeltaKeyedBits(msg, key, from->aimAngles[0], to->aimAngles[0], 16);
    MSG_WriteDeltaKeyedBits(msg, key, from->aimAngles[1], to->aimAngles[1], 16);
    MSG_WriteDeltaKeyedBits(msg, key, from->aimAngles[2], to->aimAngles[2], 16);
    MSG_WriteDeltaKeyedBits(msg, key, from->moveForward, to->moveForward, 8);
    MSG_WriteDeltaKeyedBits(msg, key, from->moveRight, to->moveRight, 8);
    MSG_WriteDeltaKeyedBits(msg, key, from->moveUp, to->moveUp, 8);
    MSG_WriteDeltaKeyedBits(msg, key, from->buttonBits, to->buttonBits, 16);
    MSG_WriteDeltaKeyedBits(msg, key, from->weaponNum, to->weaponNum, 8);
}

// `old` is a copy: `to` may be the record the caller passed as the old one.
static void MSG_GetCommandFields(msg_t *msg, int key, const netUserCmd_t *old, netUserCmd_t *to)
{
    to->aimAngles[0] = MSG_GetDeltaKeyedBits(msg, key, old->aimAngles[0], 16);
    to->aimAngles[1] = MSG_GetDeltaKeyedBits(msg, key, old->aimAngles[1], 16);
    to->aimAngles[2] = MSG_GetDeltaKeyedBits(msg, key, old->aimAngles[2], 16);
    to->moveForward = (signed char)MSG_GetDeltaKeyedBits(msg, key, old->moveForward, 8);
    to->moveRight = (signed char)MSG_GetDeltaKeyedBits(msg, key, old->moveRight, 8);
    to->moveUp = (signed char)MSG_GetDeltaKeyedBits(msg, key, old->moveUp, 8);
    to->buttonBits = MSG_GetDeltaKeyedBits(msg, key, old->buttonBits, 16);
    to->weaponNum = (unsigned char)MSG_GetDeltaKeyedBits(msg, key, old->weaponNum, 8);
}

void MSG_WriteDeltaUserCommandKeyed(msg_t *msg, int key, const netUserCmd_t *from, const netUserCmd_t *to)
{
    MSG_WriteCommandTime(msg, from, to);

    if (from->aimAngles[0] == to->aimAngles[0] && from->aimAngles[1] == to->aimAngles[1] &&
        from->aimAngles[2] == to->aimAngles[2] && from->moveForward == to->moveForward &&
        from->moveRight == to->moveRight && from->moveUp == to->moveUp &&
        from->buttonBits == to->buttonBits && from->weaponNum == to->weaponNum) {
        MSG_WriteBits(msg, 0, 1);
        return;
    }

    MSG_WriteBits(msg, 1, 1);
    MSG_WriteCommandFields(msg, key ^ to->cmdTime, from, to);
}

void MSG_GetDeltaUserCommandKeyed(msg_t *msg, int key, const netUserCmd_t *from, netUserCmd_t *to)
{
    // from and to may be the same record.
    netUserCmd_t old = *from;
    to->cmdTime = MSG_GetCommandTime(msg, &old);

    if (!MSG_GetBits(msg, 1)) {
        for (int i = 0; i < 3; i++)
            to->aimAngles[i] = old.aimAngles[i];
        to->moveForward = old.moveForward;
        to->moveRight = old.moveRight;
        to->moveUp = old.moveUp;
        to->buttonBits = old.buttonBits;
        to->weaponNum = old.weaponNum;
        return;
    }

    MSG_GetCommandFields(msg, key ^ to->cmdTime, &old, to);
}

void MSG_WriteDeltaUserCommand(msg_t *msg, const netUserCmd_t *from, const netUserCmd_t *to)
{
    MSG_WriteCommandTime(msg, from, to);
    MSG_WriteCommandFields(msg, 0, from, to);
}

void MSG_GetDeltaUserCommand(msg_t *msg, const netUserCmd_t *from, netUserCmd_t *to)
{
    netUserCmd_t old = *from;
    to->cmdTime = MSG_GetCommandTime(msg, &old);
    MSG_GetCommandFields(msg, 0, &old, to);
}

// ---------------------------------------------------------------------------
// Field rows shared by entities and players

// One past the last row whose word differs: the rows sent.
static int MSG_ChangedFieldCount(const deltaField_t *fields, int fieldCount, const void *from, const void *to)
{
    int count = 0;
    for (int i = 0; i < fieldCount; i++) {
        if (MSG_WordAt(from, fields[i].offset) != MSG_WordAt(to, fields[i].offset))
            count = i + 1;
    }
    return count;
}

// A float row's value: a small whole number in FLOAT_INT_BITS, else all 32
// bits.
static void MSG_WriteFloatWord(msg_t *msg, int word)
{
    int whole;
    if (MSG_FloatIsSmallWhole(MSG_FloatOf(word), &whole)) {
        MSG_WriteBits(msg, 0, 1);
        MSG_WriteBits(msg, whole + FLOAT_INT_BIAS, FLOAT_INT_BITS);
    } else {
        MSG_WriteBits(msg, 1, 1);
        MSG_WriteBits(msg, word, 32);
    }
}

static void MSG_GetFloatWord(msg_t *msg, void *to, const deltaField_t *field, int trace)
{
    if (MSG_GetBits(msg, 1) == 0) {
        int whole = MSG_GetBits(msg, FLOAT_INT_BITS) - FLOAT_INT_BIAS;
        MSG_SetWordAt(to, field->offset, MSG_BitsOf((float)whole));
        if (trace)
            Com_PrintToConsole("%s:%i ", field->name, whole);
    } else {
        int bits = MSG_GetBits(msg, 32);
        MSG_SetWordAt(to, field->offset, bits);
        if (trace)
            Com_PrintToConsole("%s:%f ", field->name, MSG_FloatOf(bits));
    }
}

static void MSG_GetIntWord(msg_t *msg, void *to, const deltaField_t *field, int trace)
{
    int value = MSG_GetBits(msg, field->bits);
    MSG_SetWordAt(to, field->offset, value);
    if (trace)
        Com_PrintToConsole("%s:%i ", field->name, value);
}

// ---------------------------------------------------------------------------
// Entities

void MSG_WriteDeltaEntity(msg_t *msg, const netEntityState_t *from, const netEntityState_t *to, int force)
{
    if (!to) {
        if (!from)
            return;
        MSG_WriteBits(msg, from->number, GENTITYNUM_BITS);
        MSG_WriteBits(msg, 1, 1);
        return;
    }
    if (to->number < 0 || to->number >= MAX_GENTITIES)
        Com_RaiseError(ERRLVL_FATAL, "MSG_WriteDeltaEntity: Bad entity number: %i", to->number);

    static const netEntityState_t zeroEntity = {};
    if (!from)
        from = &zeroEntity;

    int count = MSG_ChangedFieldCount(entityDeltaFields, ENTITY_DELTA_FIELDS, from, to);

    if (count == 0) {
        if (!force)
            return;
        MSG_WriteBits(msg, to->number, GENTITYNUM_BITS);
        MSG_WriteBits(msg, 0, 1);
        MSG_WriteBits(msg, 0, 1);
        return;
    }

    MSG_WriteBits(msg, to->number, GENTITYNUM_BITS);
    MSG_WriteBits(msg, 0, 1);
    MSG_WriteBits(msg, 1, 1);
    MSG_WriteBits(msg, count, 8);

    for (int i = 0; i < count; i++) {
        const deltaField_t *field = &entityDeltaFields[i];
        int oldWord = MSG_WordAt(from, field->offset);
        int newWord = MSG_WordAt(to, field->offset);
        if (oldWord == newWord) {
            MSG_WriteBits(msg, 0, 1);
            continue;
        }
        MSG_WriteBits(msg, 1, 1);
        if (field->bits == 0) {
            if (MSG_FloatOf(newWord) == 0.0f) {
                MSG_WriteBits(msg, 0, 1);
            } else {
                MSG_WriteBits(msg, 1, 1);
                MSG_WriteFloatWord(msg, newWord);
            }
        } else {
            if (newWord == 0) {
                MSG_WriteBits(msg, 0, 1);
            } else {
                MSG_WriteBits(msg, 1, 1);
                MSG_WriteBits(msg, newWord, field->bits);
            }
        }
    }
}

void MSG_GetDeltaEntity(msg_t *msg, const netEntityState_t *from, netEntityState_t *to, int number)
{
    if (number < 0 || number >= MAX_GENTITIES)
        Com_RaiseError(ERRLVL_DROP, "Bad delta entity number: %i", number);

    static const netEntityState_t zeroEntity = {};
    if (!from)
        from = &zeroEntity;
    // The read may write over its own old state.
    netEntityState_t old = *from;

    // Traces count the 10-bit number the caller has already read.
    int startBit = MSG_BitsRead(msg) - GENTITYNUM_BITS;
    int shownet = MSG_ShownetLevel();
    int trace = shownet >= 2 || shownet == -1;

    if (MSG_GetBits(msg, 1) == 1) {
        memset(to, 0, sizeof(*to));
        to->number = MAX_GENTITIES - 1;
        if (trace)
            Com_PrintToConsole("%3i: #%-3i remove\n", msg->readPos, number);
        return;
    }

    if (MSG_GetBits(msg, 1) == 0) {
        *to = old;
        to->number = number;
        return;
    }

    int count = MSG_GetUInt8(msg);
    if (count > ENTITY_DELTA_FIELDS)
        Com_RaiseError(ERRLVL_DROP, "Bad delta entity field count: %i", count);
    if (count < 0)
        count = 0;   // past the end of the data: no rows

    *to = old;
    to->number = number;
    if (trace)
        Com_PrintToConsole("%3i: #%-3i ", msg->readPos, number);

    for (int i = 0; i < count; i++) {
        const deltaField_t *field = &entityDeltaFields[i];
        if (!MSG_GetBits(msg, 1))
            continue;   // unchanged: keeps the old word
        if (field->bits == 0) {
            if (MSG_GetBits(msg, 1) == 0)
                MSG_SetWordAt(to, field->offset, MSG_BitsOf(0.0f));
            else
                MSG_GetFloatWord(msg, to, field, trace);
        } else {
            if (MSG_GetBits(msg, 1) == 0)
                MSG_SetWordAt(to, field->offset, 0);
            else
                MSG_GetIntWord(msg, to, field, trace);
        }
    }

    if (trace)
        Com_PrintToConsole(" (%i bits)\n", MSG_BitsRead(msg) - startBit);
}

// ---------------------------------------------------------------------------
// Players

// The arrays in sending order, with their entry widths.
struct playerArray_t {
    const char *traceName;
    int offset;
    int entryBits;
};

static const playerArray_t playerArrays[4] = {
    { "PS_STATS", (int)offsetof(netPlayerState_t, stats), 16 },
    { "PS_PERSISTANT", (int)offsetof(netPlayerState_t, persistant), 16 },
    { "PS_AMMO", (int)offsetof(netPlayerState_t, ammo), 16 },
    { "PS_POWERUPS", (int)offsetof(netPlayerState_t, powerups), 32 },
};

void MSG_WriteDeltaPlayer(msg_t *msg, const netPlayerState_t *from, const netPlayerState_t *to)
{
    static const netPlayerState_t zeroPlayer = {};
    if (!from)
        from = &zeroPlayer;

    int count = MSG_ChangedFieldCount(playerDeltaFields, PLAYER_DELTA_FIELDS, from, to);
    MSG_WriteBits(msg, count, 8);

    for (int i = 0; i < count; i++) {
        const deltaField_t *field = &playerDeltaFields[i];
        int oldWord = MSG_WordAt(from, field->offset);
        int newWord = MSG_WordAt(to, field->offset);
        if (oldWord == newWord) {
            MSG_WriteBits(msg, 0, 1);
            continue;
        }
        MSG_WriteBits(msg, 1, 1);
        if (field->bits == 0) {
            MSG_WriteFloatWord(msg, newWord);
        } else {
            MSG_WriteBits(msg, newWord, field->bits);
        }
    }

    int masks[4];
    int anyMask = 0;
    for (int a = 0; a < 4; a++) {
        const int *oldArray = (const int *)((const byte *)from + playerArrays[a].offset);
        const int *newArray = (const int *)((const byte *)to + playerArrays[a].offset);
        masks[a] = 0;
        for (int i = 0; i < PS_STAT_COUNT; i++) {
            if (oldArray[i] != newArray[i])
                masks[a] |= 1 << i;
        }
        anyMask |= masks[a];
    }
    if (!anyMask) {
        MSG_WriteBits(msg, 0, 1);
        return;
    }
    MSG_WriteBits(msg, 1, 1);
    for (int a = 0; a < 4; a++) {
        if (!masks[a]) {
            MSG_WriteBits(msg, 0, 1);
            continue;
        }
        MSG_WriteBits(msg, 1, 1);
        MSG_WriteBits(msg, masks[a], PS_STAT_COUNT);
        const int *newArray = (const int *)((const byte *)to + playerArrays[a].offset);
        for (int i = 0; i < PS_STAT_COUNT; i++) {
            if (masks[a] & (1 << i))
                MSG_WriteBits(msg, newArray[i], playerArrays[a].entryBits);
        }
    }
}

void MSG_GetDeltaPlayer(msg_t *msg, const netPlayerState_t *from, netPlayerState_t *to)
{
    static const netPlayerState_t zeroPlayer = {};
    if (!from)
        from = &zeroPlayer;
    netPlayerState_t old = *from;
    *to = old;

    int startBit = MSG_BitsRead(msg);
    int shownet = MSG_ShownetLevel();
    int trace = shownet >= 2 || shownet == -2;
    if (trace)
        Com_PrintToConsole("%3i: playerstate ", msg->readPos);

    int count = MSG_GetUInt8(msg);
    if (count > PLAYER_DELTA_FIELDS)
        Com_RaiseError(ERRLVL_DROP, "Bad delta player field count: %i", count);
    if (count < 0)
        count = 0;   // past the end of the data: no rows

    for (int i = 0; i < count; i++) {
        const deltaField_t *field = &playerDeltaFields[i];
        if (!MSG_GetBits(msg, 1))
            continue;
        if (field->bits == 0)
            MSG_GetFloatWord(msg, to, field, trace);
        else
            MSG_GetIntWord(msg, to, field, trace);
    }

    if (MSG_GetBits(msg, 1)) {
        for (int a = 0; a < 4; a++) {
            if (!MSG_GetBits(msg, 1))
                continue;
            if (shownet == 4)
                Com_PrintToConsole("%s ", playerArrays[a].traceName);
            int mask = MSG_GetBits(msg, PS_STAT_COUNT);
            int *array = (int *)((byte *)to + playerArrays[a].offset);
            for (int i = 0; i < PS_STAT_COUNT; i++) {
                if (!(mask & (1 << i)))
                    continue;
                array[i] = playerArrays[a].entryBits == 32 ? MSG_GetInt32(msg) : MSG_GetInt16(msg);
            }
        }
    }

    if (trace)
        Com_PrintToConsole(" (%i bits)\n", MSG_BitsRead(msg) - startBit);
}
