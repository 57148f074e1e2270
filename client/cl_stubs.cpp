// The client is not part of this build yet: its services are the declared
// interface with bodies that do nothing but run the sound system.
#include "client/client.h"

// The sound system is started, registered, run and stopped the way the
// client's subsystem start (and snd_restart) will do it.
static struct {
    int running;
    int soundStarted;
    int soundRegistered;
    int frameCount;
} clStub;

static void CL_RestartSound_f(void)
{
    S_StopSoundSystem();
    S_StartSoundSystem();
    clStub.soundRegistered = 0;
    CL_StartSubsystems();
}

void CL_InitClient(void)
{
    clStub.running = 1;
    Cmd_AddCommand("snd_restart", CL_RestartSound_f);
}

void CL_Shutdown(void)
{
    if (!clStub.running)
        return;
    S_StopSoundSystem();
    Cmd_DeleteCommand("snd_restart");
    memset(&clStub, 0, sizeof(clStub));
}

void CL_RunFrame(int)
{
    if (!clStub.running)
        return;
    S_RunFrame();
    clStub.frameCount++;
}

void CL_StartSubsystems(void)
{
    if (!clStub.running)
        return;
    if (!clStub.soundStarted) {
        clStub.soundStarted = 1;
        S_StartSoundSystem();
    }
    if (!clStub.soundRegistered) {
        clStub.soundRegistered = 1;
        S_StartRegistration();
    }
}

void CL_DisconnectAndReset(int) {}
void CL_ReloadSubsystems(void)
{
    CL_StartSubsystems();
}
void CL_PrepareMapLoad(void) {}
void CL_ReleaseSubsystems(void)
{
    S_DisableAllSounds();
    clStub.soundRegistered = 0;
}

int CL_SoundFrameCount(void)
{
    return clStub.frameCount;
}

int CL_SoundClientNum(void)
{
    return 0;
}
void CL_ReleaseCGame(void) {}
void CL_ReleaseUI(void) {}
void CIN_CloseAll(void) {}
void Con_PrintText(const char *) {}
void CL_KeyStateEvent(int, int, unsigned) {}
void CL_CharacterEvent(int) {}
void CL_MouseMoveEvent(int, int, int) {}
void CL_JoystickEvent(int axis, int, int)
{
    if (axis < 0 || axis > 5)
        Com_RaiseError(ERRLVL_FATAL, "CL_JoystickEvent: bad axis %i", axis);
}
void CL_PacketReceived(netAddress_t, msg_t *) {}
int CL_CGameConsoleCommand(void) { return 0; }
int CL_UIConsoleCommand(void) { return 0; }
void CL_ForwardUnknownCommand(const char *line)
{
    // Without a client there is never a server connection to forward to.
    const char *word = Cmd_ArgAt(0);
    (void)line;
    if (word[0] == '-')
        return;
    Com_PrintToConsole("Unknown command \"%s\"\n", word);
}
