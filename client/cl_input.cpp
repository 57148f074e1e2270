// Input buttons and user commands: the +/- button commands that key bindings
// run, mouse and joystick accumulation, one user command per client frame,
// the packet pacing and the client-to-server message.
//
// The message layout (all through the Huffman bit stream):
//   server id, last server message received, last server command received
//   (32 bits each; the mask keeps these 12 bytes readable),
//   per unacknowledged reliable command: clc_command, its number, its text,
//   clc_move or clc_moveFresh, the command count, the commands each
//   delta-coded against the one before under a key only the connected
//   client knows,
//   clc_end (added by the net channel send).
#include "client/cl_local.h"
#include "client/cgame_api.h"
#include "client/ui_api.h"
#include "common/sys.h"

#include <math.h>
#include <stdlib.h>

// ---------------------------------------------------------------------------
// Buttons

enum {
    BTN_UP, BTN_DOWN, BTN_LEFT, BTN_RIGHT, BTN_FORWARD, BTN_BACK, BTN_LOOKUP, BTN_LOOKDOWN,
    BTN_STRAFE, BTN_MOVELEFT, BTN_MOVERIGHT, BTN_SPEED,
    BTN_COUNT
};
enum { USERCMD_BUTTONS = 16, USERCMD_BUTTON_COMMANDS = 15 };

static keyButton_t movementButtons[BTN_COUNT];
// User-command buttons 0 to 14 have commands; the sixteenth record has none.
static keyButton_t commandButtons[USERCMD_BUTTONS];
static int mouseLook;

// The input frame length and the frame stamp it was measured from.
static unsigned inputFrameMsec;
static int previousFrameStamp;

static cvarEntry_t *cl_yawspeed, *cl_pitchspeed, *cl_anglespeedkey, *cl_run, *cl_sensitivity;
static cvarEntry_t *cl_platformSensitivity, *cl_mouseAccel, *cl_freelook, *cl_showmouserate;
static cvarEntry_t *m_pitch, *m_yaw, *m_forward, *m_side, *m_filter;
static cvarEntry_t *cl_debugMove;
cvarEntry_t *cl_maxpackets, *cl_packetdup, *cl_nodelta;

static void IN_ButtonPressed(keyButton_t *b)
{
    const char *c = Cmd_ArgAt(1);
    int key = c[0] ? atoi(c) : -1;
    if (key == b->downKeys[0] || key == b->downKeys[1])
        return;   // repeating key
    if (!b->downKeys[0]) {
        b->downKeys[0] = key;
    } else if (!b->downKeys[1]) {
        b->downKeys[1] = key;
    } else {
        Com_PrintToConsole("Three keys down for a button!\n");
        return;
    }
    if (b->active)
        return;   // still down
    b->downTime = atoi(Cmd_ArgAt(2));
    b->active = 1;
    b->wasPressed = 1;
}

static void IN_ButtonReleased(keyButton_t *b)
{
    const char *c = Cmd_ArgAt(1);
    if (!c[0]) {
        // Typed at the console: releases whatever holds it.
        b->downKeys[0] = b->downKeys[1] = 0;
        b->active = 0;
        return;
    }
    int key = atoi(c);
    if (b->downKeys[0] == key)
        b->downKeys[0] = 0;
    else if (b->downKeys[1] == key)
        b->downKeys[1] = 0;
    else
        return;   // not held by this key
    if (b->downKeys[0] || b->downKeys[1])
        return;   // another key still holds it
    b->active = 0;
    int upTime = atoi(Cmd_ArgAt(2));
    if (upTime)
        b->heldMsec += upTime - b->downTime;
    else
        b->heldMsec += inputFrameMsec / 2;
}

// The fraction of this frame the button was held.
static float IN_ButtonHeldFraction(keyButton_t *b)
{
    int held = b->heldMsec;
    b->heldMsec = 0;
    if (b->active) {
        if (!b->downTime)
            held = comFrameTime;
        else
            held += comFrameTime - b->downTime;
        b->downTime = comFrameTime;
    }
    float value = inputFrameMsec ? (float)held / (float)inputFrameMsec : 0.0f;
    if (value < 0)
        value = 0;
    if (value > 1)
        value = 1;
    return value;
}

// One handler pair per button: the console calls handlers without arguments.
#define CL_BUTTON_PAIR(fn, button)                          \
    static void fn##Down(void) { IN_ButtonPressed(button); } \
    static void fn##Up(void) { IN_ButtonReleased(button); }

CL_BUTTON_PAIR(IN_MoveUp, &movementButtons[BTN_UP])
CL_BUTTON_PAIR(IN_MoveDown, &movementButtons[BTN_DOWN])
CL_BUTTON_PAIR(IN_Left, &movementButtons[BTN_LEFT])
CL_BUTTON_PAIR(IN_Right, &movementButtons[BTN_RIGHT])
CL_BUTTON_PAIR(IN_Forward, &movementButtons[BTN_FORWARD])
CL_BUTTON_PAIR(IN_Back, &movementButtons[BTN_BACK])
CL_BUTTON_PAIR(IN_LookUp, &movementButtons[BTN_LOOKUP])
CL_BUTTON_PAIR(IN_LookDown, &movementButtons[BTN_LOOKDOWN])
CL_BUTTON_PAIR(IN_Strafe, &movementButtons[BTN_STRAFE])
CL_BUTTON_PAIR(IN_MoveLeft, &movementButtons[BTN_MOVELEFT])
CL_BUTTON_PAIR(IN_MoveRight, &movementButtons[BTN_MOVERIGHT])
CL_BUTTON_PAIR(IN_Speed, &movementButtons[BTN_SPEED])
CL_BUTTON_PAIR(IN_Button0, &commandButtons[0])
CL_BUTTON_PAIR(IN_Button1, &commandButtons[1])
CL_BUTTON_PAIR(IN_Button2, &commandButtons[2])
CL_BUTTON_PAIR(IN_Button3, &commandButtons[3])
CL_BUTTON_PAIR(IN_Button4, &commandButtons[4])
CL_BUTTON_PAIR(IN_Button5, &commandButtons[5])
CL_BUTTON_PAIR(IN_Button6, &commandButtons[6])
CL_BUTTON_PAIR(IN_Button7, &commandButtons[7])
CL_BUTTON_PAIR(IN_Button8, &commandButtons[8])
CL_BUTTON_PAIR(IN_Button9, &commandButtons[9])
CL_BUTTON_PAIR(IN_Button10, &commandButtons[10])
CL_BUTTON_PAIR(IN_Button11, &commandButtons[11])
CL_BUTTON_PAIR(IN_Button12, &commandButtons[12])
CL_BUTTON_PAIR(IN_Button13, &commandButtons[13])
CL_BUTTON_PAIR(IN_Button14, &commandButtons[14])

static void IN_CenterView(void)
{
    cl.viewAngles[0] = -(cl.snap.playerState.delta_angles[0] * 360.0f / 65536.0f);
}

static void IN_MouseLookDown(void)
{
    mouseLook = 1;
}

static void IN_MouseLookUp(void)
{
    mouseLook = 0;
    if (!cl_freelook->intValue)
        IN_CenterView();
}

struct inputCommandRow {
    const char *name;
    commandHandler_t handler;
};

static const inputCommandRow inputCommands[] = {
    {"centerview", IN_CenterView},
    {"+moveup", IN_MoveUpDown}, {"-moveup", IN_MoveUpUp},
    {"+movedown", IN_MoveDownDown}, {"-movedown", IN_MoveDownUp},
    {"+left", IN_LeftDown}, {"-left", IN_LeftUp},
    {"+right", IN_RightDown}, {"-right", IN_RightUp},
    {"+forward", IN_ForwardDown}, {"-forward", IN_ForwardUp},
    {"+back", IN_BackDown}, {"-back", IN_BackUp},
    {"+lookup", IN_LookUpDown}, {"-lookup", IN_LookUpUp},
    {"+lookdown", IN_LookDownDown}, {"-lookdown", IN_LookDownUp},
    {"+strafe", IN_StrafeDown}, {"-strafe", IN_StrafeUp},
    {"+moveleft", IN_MoveLeftDown}, {"-moveleft", IN_MoveLeftUp},
    {"+moveright", IN_MoveRightDown}, {"-moveright", IN_MoveRightUp},
    {"+speed", IN_SpeedDown}, {"-speed", IN_SpeedUp},
    {"+attack", IN_Button0Down}, {"-attack", IN_Button0Up},
    {"+button0", IN_Button0Down}, {"-button0", IN_Button0Up},
    {"+button1", IN_Button1Down}, {"-button1", IN_Button1Up},
    {"+button2", IN_Button2Down}, {"-button2", IN_Button2Up},
    {"+button3", IN_Button3Down}, {"-button3", IN_Button3Up},
    {"+button4", IN_Button4Down}, {"-button4", IN_Button4Up},
    {"+button5", IN_Button5Down}, {"-button5", IN_Button5Up},
    {"+button6", IN_Button6Down}, {"-button6", IN_Button6Up},
    {"+button7", IN_Button7Down}, {"-button7", IN_Button7Up},
    {"+button8", IN_Button8Down}, {"-button8", IN_Button8Up},
    {"+button9", IN_Button9Down}, {"-button9", IN_Button9Up},
    {"+button10", IN_Button10Down}, {"-button10", IN_Button10Up},
    {"+button11", IN_Button11Down}, {"-button11", IN_Button11Up},
    {"+button12", IN_Button12Down}, {"-button12", IN_Button12Up},
    {"+button13", IN_Button13Down}, {"-button13", IN_Button13Up},
    {"+button14", IN_Button14Down}, {"-button14", IN_Button14Up},
    {"+mlook", IN_MouseLookDown}, {"-mlook", IN_MouseLookUp},
};

struct inputCvarRow {
    const char *name;
    const char *value;
    int flags;
    cvarEntry_t **store;
};

static const inputCvarRow inputCvars[] = {
    {"cl_yawspeed", "140", CVF_ARCHIVE, &cl_yawspeed},
    {"cl_pitchspeed", "140", CVF_ARCHIVE, &cl_pitchspeed},
    {"cl_anglespeedkey", "1.5", 0, &cl_anglespeedkey},
    {"cl_maxpackets", "30", CVF_ARCHIVE, &cl_maxpackets},
    {"cl_packetdup", "1", CVF_ARCHIVE, &cl_packetdup},
    {"cl_run", "1", CVF_ARCHIVE, &cl_run},
    {"sensitivity", "5", CVF_ARCHIVE, &cl_sensitivity},
    {"cl_platformSensitivity", "1.0", CVF_ROM, &cl_platformSensitivity},
    {"cl_mouseAccel", "0", CVF_ARCHIVE, &cl_mouseAccel},
    {"cl_freelook", "1", CVF_ARCHIVE, &cl_freelook},
    {"cl_showmouserate", "0", 0, &cl_showmouserate},
    {"m_pitch", "0.022", CVF_ARCHIVE, &m_pitch},
    {"m_yaw", "0.022", CVF_ARCHIVE, &m_yaw},
    {"m_forward", "0.25", CVF_ARCHIVE, &m_forward},
    {"m_side", "0.25", CVF_ARCHIVE, &m_side},
    {"m_filter", "0", CVF_ARCHIVE, &m_filter},
    {"cl_nodelta", "0", 0, &cl_nodelta},
    {"cl_debugMove", "0", 0, &cl_debugMove},
};

void CL_RegisterInputCommands(void)
{
    for (const inputCommandRow &row : inputCommands)
        Cmd_AddCommand(row.name, row.handler);
    for (const inputCvarRow &row : inputCvars)
        *row.store = Cvar_Get(row.name, row.value, row.flags);
    memset(movementButtons, 0, sizeof(movementButtons));
    memset(commandButtons, 0, sizeof(commandButtons));
    mouseLook = 0;
}

void CL_RemoveInputCommands(void)
{
    for (const inputCommandRow &row : inputCommands)
        Cmd_DeleteCommand(row.name);
}

// ---------------------------------------------------------------------------
// Mouse and joystick events

void CL_MouseMoveEvent(int dx, int dy, int time)
{
    (void)time;
    if (cls.keyCatchers & CATCH_UI) {
        if (uivm)
            VM_Call(uivm, UICALL_MOUSE_EVENT, dx, dy);
    } else if (cls.keyCatchers & CATCH_CGAME) {
        if (cgvm)
            VM_Call(cgvm, CGCALL_MOUSE_EVENT, dx, dy);
    } else {
        cl.mouseDx[cl.mouseIndex] += dx;
        cl.mouseDy[cl.mouseIndex] += dy;
    }
}

void CL_JoystickEvent(int axis, int value, int time)
{
    (void)time;
    if (axis < 0 || axis > 5)
        Com_RaiseError(ERRLVL_DROP, "CL_JoystickEvent: bad axis %i", axis);
    cl.joystickAxis[axis] = value;
}

// ---------------------------------------------------------------------------
// Building a command

static signed char CL_ClampMove(int value)
{
    if (value < -128)
        return -128;
    if (value > 127)
        return 127;
    return (signed char)value;
}

static float CL_TurnSpeed(void)
{
    float speed = cls.frameMsec * 0.001f;
    if (movementButtons[BTN_SPEED].active)
        speed *= cl_anglespeedkey->floatValue;
    return speed;
}

static void CL_AdjustViewAngles(void)
{
    float speed = CL_TurnSpeed();
    if (!movementButtons[BTN_STRAFE].active) {
        cl.viewAngles[1] -= speed * cl_yawspeed->floatValue * IN_ButtonHeldFraction(&movementButtons[BTN_RIGHT]);
        cl.viewAngles[1] += speed * cl_yawspeed->floatValue * IN_ButtonHeldFraction(&movementButtons[BTN_LEFT]);
    }
    cl.viewAngles[0] -= speed * cl_pitchspeed->floatValue * IN_ButtonHeldFraction(&movementButtons[BTN_LOOKUP]);
    cl.viewAngles[0] += speed * cl_pitchspeed->floatValue * IN_ButtonHeldFraction(&movementButtons[BTN_LOOKDOWN]);
}

static void CL_ApplyKeyMovement(netUserCmd_t *cmd)
{
    int moveSpeed;
    if (cl_run->intValue == movementButtons[BTN_SPEED].active) {
        cmd->buttonBits |= 0x10;   // walking
        moveSpeed = 64;
    } else {
        cmd->buttonBits &= ~0x10;
        moveSpeed = 127;
    }

    int side = 0, up = 0, forward = 0;
    if (movementButtons[BTN_STRAFE].active) {
        side += (int)(moveSpeed * IN_ButtonHeldFraction(&movementButtons[BTN_RIGHT]));
        side -= (int)(moveSpeed * IN_ButtonHeldFraction(&movementButtons[BTN_LEFT]));
    }
    side += (int)(moveSpeed * IN_ButtonHeldFraction(&movementButtons[BTN_MOVERIGHT]));
    side -= (int)(moveSpeed * IN_ButtonHeldFraction(&movementButtons[BTN_MOVELEFT]));
    up += (int)(moveSpeed * IN_ButtonHeldFraction(&movementButtons[BTN_UP]));
    up -= (int)(moveSpeed * IN_ButtonHeldFraction(&movementButtons[BTN_DOWN]));
    forward += (int)(moveSpeed * IN_ButtonHeldFraction(&movementButtons[BTN_FORWARD]));
    forward -= (int)(moveSpeed * IN_ButtonHeldFraction(&movementButtons[BTN_BACK]));

    cmd->moveForward = CL_ClampMove(forward);
    cmd->moveRight = CL_ClampMove(side);
    cmd->moveUp = CL_ClampMove(up);
}

static void CL_ApplyMouseMovement(netUserCmd_t *cmd)
{
    float mx, my;
    if (m_filter->intValue) {
        mx = (cl.mouseDx[0] + cl.mouseDx[1]) * 0.5f;
        my = (cl.mouseDy[0] + cl.mouseDy[1]) * 0.5f;
    } else {
        mx = (float)cl.mouseDx[cl.mouseIndex];
        my = (float)cl.mouseDy[cl.mouseIndex];
    }
    cl.mouseIndex ^= 1;
    cl.mouseDx[cl.mouseIndex] = 0;
    cl.mouseDy[cl.mouseIndex] = 0;

    float rate = inputFrameMsec ? sqrtf(mx * mx + my * my) / (float)inputFrameMsec : 0.0f;
    float accel = cl.cgameSensitivity *
                  (cl_platformSensitivity->floatValue * cl_sensitivity->floatValue + cl_mouseAccel->floatValue * rate);
    if (rate && cl_showmouserate->intValue)
        Com_PrintToConsole("%f : %f\n", rate, accel);
    mx *= accel;
    my *= accel;
    if (!mx && !my)
        return;

    if (movementButtons[BTN_STRAFE].active)
        cmd->moveRight = CL_ClampMove((int)(m_side->floatValue * mx + cmd->moveRight));
    else
        cl.viewAngles[1] -= m_yaw->floatValue * mx;

    if ((mouseLook || cl_freelook->intValue) && !movementButtons[BTN_STRAFE].active)
        cl.viewAngles[0] += m_pitch->floatValue * my;
    else
        cmd->moveForward = CL_ClampMove((int)(cmd->moveForward - m_forward->floatValue * my));
}

static void CL_ApplyJoystickMovement(netUserCmd_t *cmd)
{
    if (cl_run->intValue == movementButtons[BTN_SPEED].active)
        cmd->buttonBits |= 0x10;
    float speed = CL_TurnSpeed();

    if (movementButtons[BTN_STRAFE].active)
        cmd->moveRight = CL_ClampMove(cmd->moveRight + cl.joystickAxis[0]);
    else
        cl.viewAngles[1] += speed * cl_yawspeed->floatValue * cl.joystickAxis[0];

    if (mouseLook)
        cl.viewAngles[0] += speed * cl_pitchspeed->floatValue * cl.joystickAxis[1];
    else
        cmd->moveForward = CL_ClampMove(cmd->moveForward + cl.joystickAxis[1]);

    cmd->moveUp = CL_ClampMove(cmd->moveUp + cl.joystickAxis[2]);
}

static void CL_BuildUserCmd(netUserCmd_t *cmd)
{
    float oldPitch = cl.viewAngles[0];
    float oldYaw = cl.viewAngles[1];
    CL_AdjustViewAngles();

    memset(cmd, 0, sizeof(*cmd));
    for (int i = 0; i < USERCMD_BUTTON_COMMANDS; i++) {
        if (commandButtons[i].active || commandButtons[i].wasPressed)
            cmd->buttonBits |= 1 << i;
        commandButtons[i].wasPressed = 0;
    }
    if (cls.keyCatchers)
        cmd->buttonBits |= 2;   // talking
    if (anyKeyDown && !cls.keyCatchers)
        cmd->buttonBits |= 0x800;   // any key

    CL_ApplyKeyMovement(cmd);
    CL_ApplyMouseMovement(cmd);
    CL_ApplyJoystickMovement(cmd);

    if (cl.viewAngles[0] - oldPitch > 90)
        cl.viewAngles[0] = oldPitch + 90;
    else if (oldPitch - cl.viewAngles[0] > 90)
        cl.viewAngles[0] = oldPitch - 90;

    cmd->weaponNum = (unsigned char)cl.cgameUserCmdValue;
    cmd->cmdTime = cl.serverTime;
    for (int i = 0; i < 3; i++)
        cmd->aimAngles[i] = (int)(cl.viewAngles[i] * 65536.0f / 360.0f) & 65535;

    if (cl_debugMove->intValue == 1)
        SCR_AddGraphSample(fabsf(cl.viewAngles[1] - oldYaw), 0);
    else if (cl_debugMove->intValue == 2)
        SCR_AddGraphSample(fabsf(cl.viewAngles[0] - oldPitch), 0);
}

void CL_QueueUserCmd(void)
{
    if (cls.state < CLS_PRIMED)
        return;
    inputFrameMsec = (unsigned)(comFrameTime - previousFrameStamp);
    if (inputFrameMsec > 200)
        inputFrameMsec = 200;
    previousFrameStamp = comFrameTime;
    cl.cmdNumber++;
    CL_BuildUserCmd(&cl.cmds[cl.cmdNumber & CL_CMD_MASK]);
}

// ---------------------------------------------------------------------------
// Packets

int CL_ShouldSendPacket(void)
{
    if (clConn.demoPlaying || cls.state == CLS_CINEMATIC)
        return 0;
    if (clConn.downloadTempName[0] && cls.realTime - clConn.lastPacketSentTime < 50)
        return 0;
    if (!clConn.downloadTempName[0] && cls.state != CLS_ACTIVE && cls.state != CLS_PRIMED &&
        cls.realTime - clConn.lastPacketSentTime < 1000)
        return 0;
    if (NET_IsLoopback(clConn.netchan.remote))
        return 1;
    if (cl_lanForcePackets->intValue && Sys_AdrIsOnLan(clConn.netchan.remote))
        return 1;

    if (cl_maxpackets->intValue < 15)
        Cvar_SetForced("cl_maxpackets", "15");
    else if (cl_maxpackets->intValue > 125)
        Cvar_SetForced("cl_maxpackets", "125");
    int previous = (clConn.netchan.outSequence - 1) & CL_PACKET_MASK;
    int delta = cls.realTime - cl.outPackets[previous].realTime;
    return delta >= 1000 / cl_maxpackets->intValue;
}

void CL_SendUserInput(void)
{
    if (cls.state < CLS_CONNECTED)
        return;
    if (CL_LocalServerRunning() && com_sv_paused && com_sv_paused->intValue && com_cl_paused &&
        com_cl_paused->intValue)
        return;
    CL_QueueUserCmd();
    if (CL_ShouldSendPacket())
        CL_SendPacket();
    else if (cl_showSend->intValue)
        Com_PrintToConsole(". ");
}

void CL_SendPacket(void)
{
    if (clConn.demoPlaying || cls.state == CLS_CINEMATIC)
        return;

    byte data[MAX_MSGLEN];
    msg_t buf;
    MSG_InitBuffer(&buf, data, sizeof(data));

    MSG_WriteInt32(&buf, cl.serverId);
    MSG_WriteInt32(&buf, clConn.serverMessageSequence);
    MSG_WriteInt32(&buf, clConn.serverCommandSequence);

    for (int i = clConn.reliableAcknowledge + 1; i <= clConn.reliableSequence; i++) {
        MSG_WriteUInt8(&buf, clc_command);
        MSG_WriteInt32(&buf, i);
        MSG_WriteString(&buf, clConn.reliableCommands[i & (CL_RELIABLE_COMMANDS - 1)]);
    }

    if (cl_packetdup->intValue < 0)
        Cvar_SetForced("cl_packetdup", "0");
    else if (cl_packetdup->intValue > 5)
        Cvar_SetForced("cl_packetdup", "5");
    int oldPacketNum = (clConn.netchan.outSequence - 1 - cl_packetdup->intValue) & CL_PACKET_MASK;
    int count = cl.cmdNumber - cl.outPackets[oldPacketNum].cmdNumber;
    if (count > CL_MAX_PACKET_USERCMDS) {
        count = CL_MAX_PACKET_USERCMDS;
        Com_PrintToConsole("MAX_PACKET_USERCMDS\n");
    }

    int lastCmdTime = 0;
    if (count >= 1) {
        if (cl_showSend->intValue)
            Com_PrintToConsole("(%i)", count);
        int fresh = cl_nodelta->intValue || !cl.snap.valid || clConn.demoWaiting ||
                    clConn.serverMessageSequence != cl.snap.messageNum;
        MSG_WriteUInt8(&buf, fresh ? clc_moveFresh : clc_move);
        MSG_WriteUInt8(&buf, count);

        int key = clConn.checksumFeed ^ clConn.serverMessageSequence ^
                  Com_StringHash(clConn.serverCommands[clConn.serverCommandSequence & (CL_RELIABLE_COMMANDS - 1)], 32);
        netUserCmd_t nullCmd;
        memset(&nullCmd, 0, sizeof(nullCmd));
        const netUserCmd_t *oldCmd = &nullCmd;
        for (int i = 0; i < count; i++) {
            int j = (cl.cmdNumber - count + i + 1) & CL_CMD_MASK;
            MSG_WriteDeltaUserCommandKeyed(&buf, key, oldCmd, &cl.cmds[j]);
            oldCmd = &cl.cmds[j];
        }
        lastCmdTime = oldCmd->cmdTime;
    }

    int packetNum = clConn.netchan.outSequence & CL_PACKET_MASK;
    cl.outPackets[packetNum].realTime = cls.realTime;
    cl.outPackets[packetNum].serverTime = lastCmdTime;
    cl.outPackets[packetNum].cmdNumber = cl.cmdNumber;
    clConn.lastPacketSentTime = cls.realTime;
    if (cl_showSend->intValue)
        Com_PrintToConsole("%i ", buf.usedSize);

    CL_NetchanSend(&clConn.netchan, &buf);
    while (clConn.netchan.unsentPending) {
        Com_DevPrint("WARNING: #462 unsent fragments (not supposed to happen!)\n");
        CL_NetchanSendFragment(&clConn.netchan);
    }
}
