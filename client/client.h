// The client's services that the core, the message layer and the server
// call.  Until the client is built they are do-nothing bodies in
// client/cl_stubs.cpp: the engine runs dedicated only.
#pragma once

#include "common/common.h"

void CL_InitClient(void);
void CL_Shutdown(void);
void CL_RunFrame(int msec);
void CL_StartSubsystems(void);
void CL_DisconnectAndReset(int showMainMenu);
void CL_ReloadSubsystems(void);
void CL_PrepareMapLoad(void);
void CL_ReleaseSubsystems(void);
void CL_ReleaseCGame(void);
void CL_ReleaseUI(void);
void CIN_CloseAll(void);
void Con_PrintText(const char *text);
void CL_KeyStateEvent(int key, int down, unsigned time);
void CL_CharacterEvent(int key);
void CL_MouseMoveEvent(int dx, int dy, int time);
void CL_JoystickEvent(int axis, int value, int time);
void CL_PacketReceived(netAddress_t from, msg_t *msg);
int CL_CGameConsoleCommand(void);
int CL_UIConsoleCommand(void);
void CL_ForwardUnknownCommand(const char *line);
void Key_RegisterBindCommands(void);
void Key_SaveBindings(int fileHandle);
void S_FlushSoundBuffer(void);
