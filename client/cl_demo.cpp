// Demos: recordings of the server messages a client received, played back
// through the normal parser so that the client game module cannot tell the
// difference; the demo loop, the timedemo report, and the console commands
// that start and stop an AVI capture of playback.
//
// A demo file "demos/<name>.dm_68" is a sequence of records, all integers
// 32-bit little-endian: the server message sequence, the message length,
// the message bytes as they came after the net channel header (still
// Huffman bit-stream coded).  The first record is a game state the client
// builds from its own records; a length of -1 ends the file.
#include "client/cl_local.h"
#include "common/sys.h"
#include "server/server.h"

#include <stdlib.h>
#include <string.h>

enum {
    DEMO_PROTOCOL = 68,             // what recordings are written as
    DEMO_NUMBERS = 10000,           // automatic names demo0000 .. demo9999
};

// Protocols playback accepts, in the order a bare name tries them.
static const int demoProtocols[] = {66, 67, 68};

static void CL_WriteDemoGamestate(void);
static void CL_NextDemoName(int number, char *out, int size);
static int CL_OpenDemoFile(const char *name);

static void CL_NextDemoName(int number, char *out, int size)
{
    if (number < 0 || number > DEMO_NUMBERS - 1)
        number = DEMO_NUMBERS - 1;
    Com_sprintf(out, size, "demo%i%i%i%i", number / 1000, (number / 100) % 10, (number / 10) % 10, number % 10);
}

// ---------------------------------------------------------------------------
// Recording

// The game state as the client holds it, in the server's own message form.
static void CL_WriteDemoGamestate(void)
{
    static byte buffer[MAX_MSGLEN];
    msg_t msg;
    MSG_InitBuffer(&msg, buffer, sizeof(buffer));
    MSG_WriteInt32(&msg, clConn.reliableSequence);
    MSG_WriteUInt8(&msg, svc_gamestate);
    MSG_WriteInt32(&msg, clConn.serverCommandSequence);
    for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
        const char *text = CL_ConfigString(i);
        if (!text[0])
            continue;
        MSG_WriteUInt8(&msg, svc_configstring);
        MSG_WriteInt16(&msg, i);
        MSG_WriteBigInfoString(&msg, text);
    }
    // Every baseline that came in, entity 0's among them: playback must
    // start from the same baselines as the recording did.
    static const netEntityState_t zero = {};
    for (int i = 0; i < MAX_GENTITIES; i++) {
        if (!cl.baselineReceived[i])
            continue;
        MSG_WriteUInt8(&msg, svc_baseline);
        MSG_WriteDeltaEntity(&msg, &zero, &cl.entityBaselines[i], 1);
    }
    MSG_WriteUInt8(&msg, svc_end);
    MSG_WriteInt32(&msg, clConn.clientNum);
    MSG_WriteInt32(&msg, clConn.checksumFeed);
    MSG_WriteUInt8(&msg, svc_end);
    if (msg.hasOverflowed)
        Com_PrintToConsole("^3WARNING: the demo's game state did not fit one message\n");

    const int sequence = clConn.serverMessageSequence - 1;
    FS_Write(&sequence, 4, clConn.demoFile);
    FS_Write(&msg.usedSize, 4, clConn.demoFile);
    FS_Write(msg.buffer, msg.usedSize, clConn.demoFile);
}

void CL_RecordDemo_f(void)
{
    if (Cmd_ArgCount() > 2) {
        Com_PrintToConsole("record <demoname>\n");
        return;
    }
    if (clConn.demoRecording) {
        if (!clConn.spDemoRecording)
            Com_PrintToConsole("Already recording.\n");
        return;
    }
    if (cls.state != CLS_ACTIVE) {
        Com_PrintToConsole("You must be in a level to record.\n");
        return;
    }
    if (NET_IsLoopback(clConn.serverAddress) && !Cvar_IntValue("g_synchronousClients"))
        Com_PrintToConsole("^3WARNING: You should set 'g_synchronousClients 1' for smoother demo recording\n");

    char name[MAX_JPATH];
    if (Cmd_ArgCount() == 2) {
        J_strncpyz(clConn.demoName, Cmd_ArgAt(1), sizeof(clConn.demoName));
        Com_sprintf(name, sizeof(name), "demos/%s.dm_%d", clConn.demoName, DEMO_PROTOCOL);
    } else {
        // The first free number; all taken: the last one tried.
        for (int number = 0; number < DEMO_NUMBERS; number++) {
            CL_NextDemoName(number, clConn.demoName, sizeof(clConn.demoName));
            Com_sprintf(name, sizeof(name), "demos/%s.dm_%d", clConn.demoName, DEMO_PROTOCOL);
            if (!FS_ExistsInGameDir(name))
                break;
        }
    }

    Com_PrintToConsole("recording to %s.\n", name);
    clConn.demoFile = FS_FOpenFileWrite(name);
    if (!clConn.demoFile) {
        Com_PrintToConsole("ERROR: couldn't open.\n");
        return;
    }
    clConn.demoRecording = 1;
    clConn.spDemoRecording = Cvar_IntValue("ui_recordSPDemo") != 0;
    clConn.demoWaiting = 1;
    CL_WriteDemoGamestate();
}

void CL_DemoWritePacket(msg_t *msg, int headerBytes)
{
    if (!clConn.demoFile)
        return;
    const int length = msg->usedSize - headerBytes;
    FS_Write(&clConn.serverMessageSequence, 4, clConn.demoFile);
    FS_Write(&length, 4, clConn.demoFile);
    FS_Write(msg->buffer + headerBytes, length, clConn.demoFile);
}

int CL_DemoBytesWritten(void)
{
    return clConn.demoFile ? FS_Position(clConn.demoFile) : 0;
}

void CL_StopDemoRecording(void)
{
    if (!clConn.demoRecording)
        return;
    const int end = -1;
    FS_Write(&end, 4, clConn.demoFile);
    FS_Write(&end, 4, clConn.demoFile);
    FS_CloseHandle(clConn.demoFile);
    clConn.demoFile = 0;
    clConn.demoRecording = 0;
    clConn.spDemoRecording = 0;
    Com_PrintToConsole("Stopped demo.\n");
}

void CL_StopDemoRecording_f(void)
{
    if (!clConn.demoRecording) {
        Com_PrintToConsole("Not recording a demo.\n");
        return;
    }
    CL_StopDemoRecording();
}

// ---------------------------------------------------------------------------
// Playback

// Tries "demos/<name>.dm_<protocol>" for each accepted protocol; true when
// one opened into demoFile.
static int CL_OpenDemoFile(const char *name)
{
    for (int protocol : demoProtocols) {
        char path[MAX_OSPATH];
        Com_sprintf(path, sizeof(path), "demos/%s.dm_%d", name, protocol);
        FS_FOpenFileRead(path, &clConn.demoFile, 1);
        if (clConn.demoFile) {
            Com_PrintToConsole("Demo file: %s\n", path);
            return 1;
        }
        Com_PrintToConsole("Not found: %s\n", path);
    }
    return 0;
}

void CL_StartDemoPlayback_f(void)
{
    if (Cmd_ArgCount() != 2) {
        Com_PrintToConsole("playdemo <demoname>\n");
        return;
    }
    char name[MAX_OSPATH];
    J_strncpyz(name, Cmd_ArgAt(1), sizeof(name));

    // A demo replaces any game, local server included.  The server stops in
    // this frame: left to the next one, its shutdown would disconnect the
    // client again and end the playback that had just begun.
    Cvar_SetForced("sv_killserver", "1");
    SV_RunServerFrame(0);
    CL_DisconnectAndReset(1);

    const int length = (int)strlen(name);
    int opened = 0;
    if (length > 6 && name[length - 6] == '.' && (name[length - 5] | 0x20) == 'd' && (name[length - 4] | 0x20) == 'm' &&
        name[length - 3] == '_') {
        const int protocol = atoi(name + length - 2);
        int accepted = 0;
        for (int p : demoProtocols)
            accepted |= p == protocol;
        if (accepted) {
            char path[MAX_OSPATH];
            Com_sprintf(path, sizeof(path), "demos/%s", name);
            FS_FOpenFileRead(path, &clConn.demoFile, 1);
            opened = clConn.demoFile != 0;
        } else {
            Com_PrintToConsole("Protocol %d not supported for demos\n", protocol);
            char base[MAX_OSPATH];
            J_strncpyz(base, name, length - 6 + 1);
            opened = CL_OpenDemoFile(base);
        }
    } else {
        opened = CL_OpenDemoFile(name);
    }
    if (!opened)
        Com_RaiseError(ERRLVL_DROP, "couldn't open %s", name);

    J_strncpyz(clConn.demoName, name, sizeof(clConn.demoName));
    Con_Hide();
    cls.state = CLS_CONNECTED;
    clConn.demoPlaying = 1;
    J_strncpyz(cls.serverName, name, sizeof(cls.serverName));

    // The game state loads the client game module, which primes the state.
    while (cls.state >= CLS_CONNECTED && cls.state < CLS_PRIMED)
        CL_ReadDemoMessage();
    clConn.demoFirstFrameSkipped = 0;
}

void CL_ReadDemoMessage(void)
{
    if (!clConn.demoFile) {
        CL_EndDemoPlayback();
        return;
    }
    int sequence, length;
    if (FS_Read(&sequence, 4, clConn.demoFile) != 4 || FS_Read(&length, 4, clConn.demoFile) != 4 || length == -1) {
        CL_EndDemoPlayback();
        return;
    }
    if (length > MAX_MSGLEN || length < 0)
        Com_RaiseError(ERRLVL_DROP, "CL_ReadDemoMessage: demoMsglen > MAX_MSGLEN");

    static byte buffer[MAX_MSGLEN];
    msg_t msg;
    MSG_InitBuffer(&msg, buffer, sizeof(buffer));
    if (FS_Read(buffer, length, clConn.demoFile) != length) {
        Com_PrintToConsole("Demo file was truncated.\n");
        CL_EndDemoPlayback();
        return;
    }
    msg.usedSize = length;
    clConn.serverMessageSequence = sequence;
    clConn.lastPacketTime = cls.realTime;
    MSG_StartReading(&msg);
    CL_ParseServerMessage(&msg);
}

void CL_EndDemoPlayback(void)
{
    if (com_timedemo && com_timedemo->intValue) {
        const int t = Sys_ClockMsec() - clConn.timeDemoStart;
        if (t > 0)
            Com_PrintToConsole("%i frames, %3.1f seconds: %3.1f fps\n", clConn.timeDemoFrames, t / 1000.0,
                               clConn.timeDemoFrames * 1000.0 / t);
    }
    CL_DisconnectAndReset(1);
    CL_NextDemo();
}

void CL_NextDemo(void)
{
    char text[MAX_STRING_CHARS];
    J_strncpyz(text, Cvar_StringValue("nextdemo"), sizeof(text));
    Com_DevPrint("CL_NextDemo: %s\n", text);
    if (!text[0])
        return;
    Cvar_SetForced("nextdemo", "");
    Cbuf_AddText(text);
    Cbuf_AddText("\n");
    Cbuf_RunBuffer();
}

void CL_StartDemoCycle(void)
{
    Cbuf_AddText("d1\n");
    cls.keyCatchers = 0;
}

// ---------------------------------------------------------------------------
// Video capture of playback

void CL_StartVideoCapture_f(void)
{
    if (!clConn.demoPlaying) {
        Com_PrintToConsole("The video command can only be used when playing back demos\n");
        return;
    }
    char name[MAX_OSPATH];
    if (Cmd_ArgCount() == 2) {
        Com_sprintf(name, sizeof(name), "videos/%s.avi", Cmd_ArgAt(1));
    } else {
        int number = 0;
        for (; number < DEMO_NUMBERS; number++) {
            Com_sprintf(name, sizeof(name), "videos/video%d%d%d%d.avi", number / 1000, (number / 100) % 10,
                        (number / 10) % 10, number % 10);
            if (!FS_ExistsInGameDir(name))
                break;
        }
        if (number == DEMO_NUMBERS) {
            Com_PrintToConsole("^1ERROR: no free file names to create video\n");
            return;
        }
    }
    CL_AviOpen(name);
}

void CL_StopVideoCapture_f(void)
{
    CL_AviClose();
}
