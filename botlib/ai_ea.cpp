// Elementary actions: the smallest requests a bot makes in one frame.  Each
// either writes into the client's BotInputRecord or sends a console command
// through the engine as if the bot had typed it.  The game module fetches
// the record at the end of the bot's think frame and clears it.
//
// The crouch bit doubles as the "frame after a jump" mark: a frame that ends
// with the jump bit starts the next one with exactly ACTION_CROUCH, and while
// that bit is set jump requests clear their bit instead of setting it, so a
// bot never jumps in two consecutive frames.
#include "botlib/bl_ai.h"

#include <string.h>

static BotInputRecord *botinputs;   // "maxclients" records, hunk memory
static int botinputcount;

// The client's record, or null for a client number out of range.
static BotInputRecord *EA_Input(int client)
{
    if (!botinputs || client < 0 || client >= botinputcount)
        return nullptr;
    return &botinputs[client];
}

static void EA_SetBits(int client, int bits)
{
    if (BotInputRecord *in = EA_Input(client))
        in->actions |= bits;
}

void BotActionCommand(int client, const char *command)
{
    if (!EA_Input(client) || !command || !botimport.clientcommand)
        return;
    botimport.clientcommand(client, command);
}

void BotActionSay(int client, const char *text)
{
    BotActionCommand(client, Com_FormatTemp("say %s", text ? text : ""));
}

void BotActionSayTeam(int client, const char *text)
{
    BotActionCommand(client, Com_FormatTemp("say_team %s", text ? text : ""));
}

void BotActionTell(int client, int target, const char *text)
{
    BotActionCommand(client, Com_FormatTemp("tell %d, %s", target, text ? text : ""));
}

void BotActionUseNamed(int client, const char *name)
{
    BotActionCommand(client, Com_FormatTemp("use %s", name ? name : ""));
}

void BotActionDropNamed(int client, const char *name)
{
    BotActionCommand(client, Com_FormatTemp("drop %s", name ? name : ""));
}

void BotActionInvUse(int client, const char *name)
{
    BotActionCommand(client, Com_FormatTemp("invuse %s", name ? name : ""));
}

void BotActionInvDrop(int client, const char *name)
{
    BotActionCommand(client, Com_FormatTemp("invdrop %s", name ? name : ""));
}

void BotActionAddFlags(int client, int bits) { EA_SetBits(client, bits); }
void BotActionSetBit17(int client) { EA_SetBits(client, 0x20000); }
void BotActionSetBit16(int client) { EA_SetBits(client, 0x10000); }
void BotActionAttack(int client) { EA_SetBits(client, ACTION_ATTACK); }
void BotActionSetBit1(int client) { EA_SetBits(client, 0x2); }
void BotActionSetBit3(int client) { EA_SetBits(client, 0x8); }
void BotActionMoveUp(int client) { EA_SetBits(client, ACTION_MOVEUP); }
void BotActionSetBit8(int client) { EA_SetBits(client, 0x100); }
void BotActionMoveForward(int client) { EA_SetBits(client, ACTION_MOVEFORWARD); }
void BotActionSetBit11(int client) { EA_SetBits(client, 0x800); }
void BotActionSetBit12(int client) { EA_SetBits(client, 0x1000); }
void BotActionSetBit13(int client) { EA_SetBits(client, 0x2000); }
void BotActionCrouch(int client) { EA_SetBits(client, ACTION_CROUCH); }
void BotActionWalk(int client) { EA_SetBits(client, ACTION_WALK); }

void BotActionSelectWeapon(int client, int weapon)
{
    if (BotInputRecord *in = EA_Input(client))
        in->weapon = weapon;
}

// A jump (or delayed jump) right after a jump frame takes its bit back.
static void EA_JumpBit(int client, int bit)
{
    BotInputRecord *in = EA_Input(client);
    if (!in)
        return;
    if (in->actions & ACTION_CROUCH)
        in->actions &= ~bit;
    else
        in->actions |= bit;
}

void BotActionJump(int client) { EA_JumpBit(client, ACTION_JUMP); }
void BotActionDelayedJump(int client) { EA_JumpBit(client, ACTION_DELAYEDJUMP); }

void BotActionMove(int client, const float *dir, float speed)
{
    BotInputRecord *in = EA_Input(client);
    if (!in || !dir)
        return;
    memcpy(in->movedir, dir, sizeof(in->movedir));
    if (speed > 400)
        speed = 400;
    else if (speed < -400)
        speed = -400;
    in->speed = speed;
}

void BotActionView(int client, const float *angles)
{
    BotInputRecord *in = EA_Input(client);
    if (in && angles)
        memcpy(in->viewangles, angles, sizeof(in->viewangles));
}

void BotActionEmptyHook(int) {}

void BotActionFetchInput(int client, float thinkTime, BotInputRecord *out)
{
    BotInputRecord *in = EA_Input(client);
    if (!in || !out)
        return;
    in->thinktime = thinkTime;
    *out = *in;
}

// View angles and weapon survive: a bot keeps looking where it looked and
// holds its weapon until told otherwise.
void BotActionClearInput(int client)
{
    BotInputRecord *in = EA_Input(client);
    if (!in)
        return;
    in->thinktime = 0;
    memset(in->movedir, 0, sizeof(in->movedir));
    in->speed = 0;
    in->actions = (in->actions & ACTION_JUMP) ? ACTION_CROUCH : 0;
}

int BotActionSetup(void)
{
    int count = (int)LibVarRegisterValue("maxclients", "128");
    botinputs = nullptr;
    botinputcount = 0;
    if (count > 0) {
        botinputs = (BotInputRecord *)BotMemHunkAllocCleared(count * (int)sizeof(BotInputRecord));
        if (botinputs)
            botinputcount = count;
    }
    return 0;
}

// The records are hunk memory: they go when the engine clears its hunk.
void BotActionShutdown(void)
{
    BotMemFree(botinputs);
    botinputs = nullptr;
    botinputcount = 0;
}
