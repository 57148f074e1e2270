// The client is not part of this build yet: its services are the declared
// interface with bodies that do nothing, so the engine runs dedicated only.
#include "client/client.h"

void CL_InitClient(void) {}
void CL_Shutdown(void) {}
void CL_RunFrame(int) {}
void CL_StartSubsystems(void) {}
void CL_DisconnectAndReset(int) {}
void CL_ReloadSubsystems(void) {}
void CL_PrepareMapLoad(void) {}
void CL_ReleaseSubsystems(void) {}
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
void S_FlushSoundBuffer(void) {}
