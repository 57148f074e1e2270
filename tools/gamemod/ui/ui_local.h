// ui: the sample user-interface module.
//
// Built twice from these sources, as jbgame is (see tools/gamemod/README.md):
// the native library "uix86.dll" and the bytecode "vm/ui.jvm".  The sources
// keep to jbcc's subset of C and reach the engine only through jb_syscall
// (ui_syscalls.cpp).
//
// What it does, the least a user interface must: it answers its interface
// version; shows a main menu while disconnected (start the sample map, quit)
// and an in-game menu on request (resume, disconnect, quit), taking the keys
// while a menu is up and handing them back when it closes; and draws the
// connection screen (server, state, the server's last message, the map being
// loaded).  Console command: ui_probe (one system call and its result, for
// testing the engine's dispatcher from outside).
#pragma once

#include "jb_client.h"
#include "jb_lib.h"
#include "jb_draw.h"
#include "ui_api.h"

// The connection record the engine copies (UISYS_GET_CLIENT_STATE).
struct uiClientState {
    int connState;
    int connectPacketCount;
    int clientNum;
    char serverName[JB_MAX_STRING];
    char updateInfo[JB_MAX_STRING];
    char serverMessage[JB_MAX_STRING];
};
static_assert(sizeof(uiClientState) == 3084, "client state layout");

enum { UI_MAX_ITEMS = 4 };

struct uiState {
    int menu;                  // UIMENU_*
    int cursor;                // selected item
    int itemCount;
    float mouseX, mouseY;      // virtual 640 x 480
    int realTime;
    int refreshes;
    int keyEvents;
    int whiteShader;
    int charsetShader;
    jbGLConfig glconfig;
};

extern uiState ui;

// ui_menus.cpp
void UI_ShowMenu(int menu);
void UI_KeyEvent(int key, int down);
void UI_MouseEvent(int dx, int dy);
void UI_Refresh(int realTime);
void UI_DrawConnectScreen(int overlay);

// ui_syscalls.cpp: the engine's services
void trap_Print(const char *text);
void trap_Error(const char *text);
int trap_Milliseconds(void);
void trap_CvarSet(const char *name, const char *value);
float trap_CvarValue(const char *name);
void trap_CvarString(const char *name, char *buffer, int size);
void trap_CvarCreate(const char *name, const char *value, int flags);
int trap_Argc(void);
void trap_Argv(int n, char *buffer, int size);
void trap_ExecuteText(int when, const char *text);
int trap_R_RegisterShaderNoMip(const char *name);
void trap_UpdateScreen(void);
void trap_KeyName(int key, char *buffer, int size);
void trap_KeyBinding(int key, char *buffer, int size);
void trap_KeySetBinding(int key, const char *text);
int trap_KeyGetCatcher(void);
void trap_KeySetCatcher(int catchers);
void trap_GetClipboard(char *buffer, int size);
void trap_GetGlconfig(jbGLConfig *config);
void trap_GetClientState(uiClientState *state);
int trap_GetConfigString(int index, char *buffer, int size);
int trap_MemoryRemaining(void);
int trap_FileList(const char *path, const char *extension, char *buffer, int size);
void trap_Memset(void *dst, int value, int count);
