// Message buffers read and written bit by bit: raw little-endian for
// out-of-band data, or a bit stream whose whole bytes go through the static
// Huffman code.  Also the delta coding of user commands, entity states and
// player states, and the records those carry (their layouts are game-module
// ABI: offsets are fixed).
#pragma once

#include "common/j_shared.h"

// ---------------------------------------------------------------------------
// Message buffers

struct msg_t {
    int overflowAllowed;    // callers that test hasOverflowed themselves; never read here
    int hasOverflowed;      // a write found no room; that write stored nothing
    int outOfBand;          // 1 raw mode, 0 bit-stream mode
    byte *buffer;           // the caller's array; never owned
    int maxsize;            // capacity of the array in bytes
    int usedSize;           // bytes written; bit-stream mode: (bitPos >> 3) + 1 after a write
    int readPos;            // bytes consumed; bit-stream mode: (bitPos >> 3) + 1 after a read
    int bitPos;             // bit cursor of reading and writing, least significant bit first
};

enum {
    MAX_MSGLEN = 16384,     // longest sequenced message
};

// Set-up and mode.  The first MSG_InitBuffer / MSG_InitBufferOutOfBand of the
// process trains the static Huffman trees.
void MSG_InitBuffer(msg_t *msg, byte *data, int length);
void MSG_InitBufferOutOfBand(msg_t *msg, byte *data, int length);
// usedSize, hasOverflowed and bitPos to 0; mode, readPos and overflowAllowed kept.
void MSG_ResetBuffer(msg_t *msg);
// Continues in bit-stream mode (after a raw header).
void MSG_SetHuffmanMode(msg_t *msg);
void MSG_StartReading(msg_t *msg);
void MSG_StartReadingOutOfBand(msg_t *msg);
// Copies the record and its used bytes into `data`; a smaller array is a drop error.
void MSG_Copy(msg_t *dest, byte *data, int length, const msg_t *src);

// The two primitives.  Widths 1..32 unsigned, -1..-31 signed (sign-extended
// on reading); raw mode takes only 8, 16 and 32.  A write into a message with
// fewer than 4 free bytes, or one whose code would not fit the array, stores
// nothing and sets hasOverflowed.  Reads never leave the array: bits past it
// read as 0.
void MSG_WriteBits(msg_t *msg, int value, int bits);
int MSG_GetBits(msg_t *msg, int bits);

// Typed writers.
void MSG_WriteInt8(msg_t *msg, int value);
void MSG_WriteUInt8(msg_t *msg, int value);
void MSG_WriteByteArray(msg_t *msg, const void *data, int length);
void MSG_WriteInt16(msg_t *msg, int value);
void MSG_WriteInt32(msg_t *msg, int value);
void MSG_WriteFloat32(msg_t *msg, float value);
// At most 1023 characters (else a warning and the empty string); bytes of
// 128 and above travel as '.'.
void MSG_WriteString(msg_t *msg, const char *text);
// The same with at most 8191 characters.
void MSG_WriteBigInfoString(msg_t *msg, const char *text);
void MSG_WriteAngle8Bit(msg_t *msg, float degrees);
void MSG_WriteAngle16Bit(msg_t *msg, float degrees);

// Typed readers: past the written data (readPos > usedSize after the field)
// they give -1 (-1.0 for floats, 0xff bytes for arrays); string readers stop.
int MSG_GetInt8(msg_t *msg);
int MSG_GetUInt8(msg_t *msg);
int MSG_GetInt16(msg_t *msg);
int MSG_GetInt32(msg_t *msg);
float MSG_GetFloat32(msg_t *msg);
float MSG_GetAngle16Bit(msg_t *msg);
void MSG_GetByteArray(msg_t *msg, void *data, int length);
// Strings come back in static buffers (1024, 8192, 1024 bytes) valid until
// the same reader runs again; '%' and bytes of 128 and above read as '.'.
char *MSG_GetString(msg_t *msg);
char *MSG_GetBigInfoString(msg_t *msg);
char *MSG_GetLine(msg_t *msg);

// The packed form of a connectionless packet's tail (adaptive Huffman from a
// fresh tree).  Packing gives 0, leaving the message unchanged, when the
// packed bytes would not fit the array; unpacking never fails.
int Huff_PackMessage(msg_t *msg, int offset);
void Huff_UnpackMessage(msg_t *msg, int offset);

// ---------------------------------------------------------------------------
// Records that are delta-coded (module ABI)

// One user command, built by the client and run by the server game module.
struct netUserCmd_t {
    int cmdTime;              // server time, milliseconds
    int aimAngles[3];         // 16-bit angle units, 65536 to the turn
    int buttonBits;           // 16 bits travel
    unsigned char weaponNum;
    signed char moveForward;
    signed char moveRight;
    signed char moveUp;
};
static_assert(sizeof(netUserCmd_t) == 24, "module ABI");

struct netTrajectory_t {
    int trType;
    int trTime;               // ms
    int trDuration;           // ms
    float trBase[3];
    float trDelta[3];
};
static_assert(sizeof(netTrajectory_t) == 36, "module ABI");

// The networked state of one entity; `number` 0..1023, 1023 a removed entity.
struct netEntityState_t {
    int number;
    int eType;
    int eFlags;
    netTrajectory_t pos;
    netTrajectory_t apos;
    int time;
    int time2;
    float origin[3];
    float origin2[3];
    float angles[3];
    float angles2[3];
    int otherEntityNum;
    int otherEntityNum2;
    int groundEntityNum;
    int constantLight;
    int loopSound;
    int modelindex;
    int modelindex2;
    int clientNum;
    int frame;
    int solid;
    int event;
    int eventParm;
    int powerups;
    int weapon;
    int legsAnim;
    int torsoAnim;
    int generic1;
};
static_assert(sizeof(netEntityState_t) == 208, "module ABI");

enum {
    PS_STAT_COUNT = 16,       // entries of each player-state array
};

struct netPlayerState_t {
    int commandTime;
    int pm_type;
    int bobCycle;
    int pm_flags;
    int pm_time;
    float origin[3];
    float velocity[3];
    int weaponTime;
    int gravity;
    int speed;
    int delta_angles[3];
    int groundEntityNum;
    int legsTimer;
    int legsAnim;
    int torsoTimer;
    int torsoAnim;
    int movementDir;
    float grapplePoint[3];
    int eFlags;
    int eventSequence;
    int events[2];
    int eventParms[2];
    int externalEvent;
    int externalEventParm;
    int localOnly136;         // kept by the modules, never sent
    int clientNum;
    int weapon;
    int weaponstate;
    float viewangles[3];
    int viewheight;
    int damageEvent;
    int damageYaw;
    int damagePitch;
    int damageCount;
    int stats[PS_STAT_COUNT];
    int persistant[PS_STAT_COUNT];
    int powerups[PS_STAT_COUNT];
    int ammo[PS_STAT_COUNT];
    int generic1;
    int loopSound;
    int jumppad_ent;
    int localOnly452[4];      // kept by the modules, never sent
};
static_assert(sizeof(netPlayerState_t) == 468, "module ABI");

// One row of a delta table: printable name, byte offset in the record, and
// width (above 0 unsigned, below 0 signed, 0 a float).
struct deltaField_t {
    const char *name;
    int offset;
    int bits;
};

enum {
    ENTITY_DELTA_FIELDS = 51,
    PLAYER_DELTA_FIELDS = 48,
};

// Rows in sending order, the most often changed first.
extern const deltaField_t entityDeltaFields[ENTITY_DELTA_FIELDS];
extern const deltaField_t playerDeltaFields[PLAYER_DELTA_FIELDS];
// Entry n is 2^n - 1.
extern const int keyedBitMasks[33];

// Generic delta fields: one bit "changed", then the new value.
void MSG_WriteDeltaBits(msg_t *msg, int oldValue, int newValue, int bits);
int MSG_GetDeltaBits(msg_t *msg, int oldValue, int bits);
void MSG_WriteDeltaFloat32(msg_t *msg, float oldValue, float newValue);
float MSG_GetDeltaFloat32(msg_t *msg, float oldValue);
void MSG_WriteDeltaKeyedBits(msg_t *msg, int key, int oldValue, int newValue, int bits);
int MSG_GetDeltaKeyedBits(msg_t *msg, int key, int oldValue, int bits);
void MSG_WriteDeltaKeyedFloat32(msg_t *msg, int key, float oldValue, float newValue);
float MSG_GetDeltaKeyedFloat32(msg_t *msg, int key, float oldValue);

// User commands: the keyed form is the one in use (client writes, server
// reads, both with the same key); the plain form has no key and no
// "all unchanged" bit.
void MSG_WriteDeltaUserCommandKeyed(msg_t *msg, int key, const netUserCmd_t *from, const netUserCmd_t *to);
void MSG_GetDeltaUserCommandKeyed(msg_t *msg, int key, const netUserCmd_t *from, netUserCmd_t *to);
void MSG_WriteDeltaUserCommand(msg_t *msg, const netUserCmd_t *from, const netUserCmd_t *to);
void MSG_GetDeltaUserCommand(msg_t *msg, const netUserCmd_t *from, netUserCmd_t *to);

// Entities: `from` null means no old state, `to` null a removed entity.  The
// reader runs after the caller read the 10-bit number and found it is not
// 1023; a count above the table is the drop error "Bad delta entity field
// count: %i".
void MSG_WriteDeltaEntity(msg_t *msg, const netEntityState_t *from, const netEntityState_t *to, int force);
void MSG_GetDeltaEntity(msg_t *msg, const netEntityState_t *from, netEntityState_t *to, int number);
// Players: `from` null reads as an all-zero state.
void MSG_WriteDeltaPlayer(msg_t *msg, const netPlayerState_t *from, const netPlayerState_t *to);
void MSG_GetDeltaPlayer(msg_t *msg, const netPlayerState_t *from, netPlayerState_t *to);

// The console command changeVectors: prints the non-zero counters of the 256.
void MSG_ChangeVectors_f(void);
