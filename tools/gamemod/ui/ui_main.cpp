// The entry, start-up, shutdown and console command of the sample user
// interface.
#include "ui_local.h"

uiState ui;

// An address no module image reaches, and a length none holds: the probes
// hand them to the engine to show that it refuses them (bytecode form only;
// a native module's pointers are real and would fault).
#define UI_OUTSIDE_ADDRESS 0x7ff00000
#define UI_OVERLONG 0x10000000

static void UI_Init(int inGame);
static int UI_ConsoleCommand(void);

intptr_t UI_Main(int command, int arg0, int arg1, int arg2)
{
    switch (command) {
    case UICALL_API_VERSION:
        return UIAPI_VERSION;
    case UICALL_INIT:
        UI_Init(arg0);
        return 0;
    case UICALL_SHUTDOWN:
        trap_Print("ui: shutdown\n");
        return 0;
    case UICALL_KEY_EVENT:
        UI_KeyEvent(arg0, arg1);
        return 0;
    case UICALL_MOUSE_EVENT:
        UI_MouseEvent(arg0, arg1);
        return 0;
    case UICALL_REFRESH:
        UI_Refresh(arg0);
        return 0;
    case UICALL_IS_FULLSCREEN:
        return ui.menu == UIMENU_MAIN;
    case UICALL_SHOW_MENU:
        UI_ShowMenu(arg0);
        return 0;
    case UICALL_CONSOLE_COMMAND:
        ui.realTime = arg0;
        return UI_ConsoleCommand();
    case UICALL_DRAW_CONNECT_SCREEN:
        UI_DrawConnectScreen(arg0);
        return 0;
    default:
        break;
    }
    return -1;
}

static void UI_Init(int inGame)
{
    char line[JB_MAX_STRING];
    trap_Memset(&ui, 0, sizeof(ui));
    trap_GetGlconfig(&ui.glconfig);
    ui.whiteShader = trap_R_RegisterShaderNoMip("white");
    ui.charsetShader = trap_R_RegisterShaderNoMip("gfx/2d/bigchars");
    JB_SetScreen(&ui.glconfig, ui.whiteShader, ui.charsetShader);
    ui.mouseX = 320.0f;
    ui.mouseY = 240.0f;
    trap_CvarCreate("ui_lastMenu", "0", 0);
    line[0] = 0;
    JB_Strcat(line, JB_MAX_STRING, "ui: started, in game ");
    JB_CatInt(line, JB_MAX_STRING, inGame);
    JB_Strcat(line, JB_MAX_STRING, "\n");
    trap_Print(line);
}

// ---------------------------------------------------------------------------
// The probe: one system call with arguments from the command line, its
// result printed as "ui_probe <what>: <result>".

static void UI_Probe(void)
{
    char what[JB_MAX_TOKEN];
    char text[JB_MAX_STRING];
    char line[JB_MAX_STRING];
    uiClientState state;
    int n;
    trap_Argv(1, what, JB_MAX_TOKEN);
    line[0] = 0;

    if (!JB_Strcmp(what, "cvar")) {
        trap_Argv(2, text, JB_MAX_TOKEN);
        JB_CatFloat(line, JB_MAX_STRING, trap_CvarValue(text), 2);
    } else if (!JB_Strcmp(what, "cvarstring")) {
        trap_Argv(2, text, JB_MAX_TOKEN);
        trap_CvarString(text, line, JB_MAX_STRING);
    } else if (!JB_Strcmp(what, "setcvar")) {
        trap_Argv(2, text, JB_MAX_TOKEN);
        trap_Argv(3, line, JB_MAX_TOKEN);
        trap_CvarSet(text, line);
        trap_CvarString(text, line, JB_MAX_STRING);
    } else if (!JB_Strcmp(what, "configstring")) {
        text[0] = 'x';
        text[1] = 0;
        n = trap_GetConfigString(JB_ArgInt(2), text, JB_MAX_STRING);
        JB_CatInt(line, JB_MAX_STRING, n);
        JB_Strcat(line, JB_MAX_STRING, " [");
        JB_Strcat(line, JB_MAX_STRING, text);
        JB_Strcat(line, JB_MAX_STRING, "]");
    } else if (!JB_Strcmp(what, "state")) {
        trap_GetClientState(&state);
        JB_CatInt(line, JB_MAX_STRING, state.connState);
        JB_Strcat(line, JB_MAX_STRING, " ");
        JB_Strcat(line, JB_MAX_STRING, state.serverName);
    } else if (!JB_Strcmp(what, "keyname")) {
        trap_KeyName(JB_ArgInt(2), line, JB_MAX_STRING);
    } else if (!JB_Strcmp(what, "keybinding")) {
        text[0] = 'x';
        text[1] = 0;
        trap_KeyBinding(JB_ArgInt(2), text, JB_MAX_STRING);
        JB_Strcat(line, JB_MAX_STRING, "[");
        JB_Strcat(line, JB_MAX_STRING, text);
        JB_Strcat(line, JB_MAX_STRING, "]");
    } else if (!JB_Strcmp(what, "catcher")) {
        JB_CatInt(line, JB_MAX_STRING, trap_KeyGetCatcher());
    } else if (!JB_Strcmp(what, "glconfig")) {
        trap_GetGlconfig(&ui.glconfig);
        JB_CatInt(line, JB_MAX_STRING, ui.glconfig.videoWidth);
        JB_Strcat(line, JB_MAX_STRING, " ");
        JB_CatInt(line, JB_MAX_STRING, ui.glconfig.videoHeight);
    } else if (!JB_Strcmp(what, "memory")) {
        JB_CatInt(line, JB_MAX_STRING, trap_MemoryRemaining() > 0);
    } else if (!JB_Strcmp(what, "files")) {
        trap_Argv(2, text, JB_MAX_TOKEN);
        JB_CatInt(line, JB_MAX_STRING, trap_FileList(text, ".cfg", text, JB_MAX_STRING));
    } else if (!JB_Strcmp(what, "menu")) {
        JB_CatInt(line, JB_MAX_STRING, ui.menu);
        JB_Strcat(line, JB_MAX_STRING, " refreshes ");
        JB_CatInt(line, JB_MAX_STRING, ui.refreshes > 0);
        JB_Strcat(line, JB_MAX_STRING, " keys ");
        JB_CatInt(line, JB_MAX_STRING, ui.keyEvents);
    } else if (!JB_Strcmp(what, "reserved")) {
        JB_CatInt(line, JB_MAX_STRING, (int)jb_syscall(UISYS_RESERVED));
    } else if (!JB_Strcmp(what, "trap")) {
        // Numbers the engine does not serve.
        n = JB_ArgInt(2);
        if (n == 30)
            jb_syscall(30);
        else if (n == 89)
            jb_syscall(89);
        else if (n == 99)
            jb_syscall(99);
        else if (n == 109)
            jb_syscall(109);
        JB_Strcat(line, JB_MAX_STRING, "returned");
    } else if (!JB_Strcmp(what, "outside") || !JB_Strcmp(what, "overlong")) {
#ifdef JB_BYTECODE
        char *bad = (char *)UI_OUTSIDE_ADDRESS;
        int outside = !JB_Strcmp(what, "outside");
        trap_Argv(2, text, JB_MAX_TOKEN);
        if (!JB_Strcmp(text, "print"))
            trap_Print(bad);
        else if (!JB_Strcmp(text, "state"))
            trap_GetClientState((uiClientState *)bad);
        else if (!JB_Strcmp(text, "glconfig"))
            trap_GetGlconfig((jbGLConfig *)bad);
        else if (!JB_Strcmp(text, "extglconfig"))
            jb_syscall(UISYS_GET_EXT_GLCONFIG, bad);
        else if (!JB_Strcmp(text, "configstring"))
            trap_GetConfigString(0, outside ? bad : line, outside ? 16 : UI_OVERLONG);
        else if (!JB_Strcmp(text, "keyname"))
            trap_KeyName(13, outside ? bad : line, outside ? 16 : UI_OVERLONG);
        else if (!JB_Strcmp(text, "clipboard"))
            trap_GetClipboard(outside ? bad : line, outside ? 16 : UI_OVERLONG);
        else if (!JB_Strcmp(text, "pingget"))
            jb_syscall(UISYS_PING_GET, 0, line, 16, bad);
        else if (!JB_Strcmp(text, "serverinfo"))
            jb_syscall(UISYS_LAN_SERVER_INFO, 0, 0, outside ? bad : line, outside ? 16 : UI_OVERLONG);
        else if (!JB_Strcmp(text, "cvarinfo"))
            jb_syscall(UISYS_CVAR_INFO_STRING_BUFFER, 2, outside ? bad : line, outside ? 16 : UI_OVERLONG);
        else if (!JB_Strcmp(text, "memcpy"))
            jb_syscall(UISYS_MEMCPY, line, outside ? bad : line, outside ? 4 : UI_OVERLONG);
        JB_Strcpy(line, "accepted", JB_MAX_STRING);
#else
        JB_Strcat(line, JB_MAX_STRING, "needs the bytecode form");
#endif
    } else {
        JB_Strcat(line, JB_MAX_STRING, "unknown probe");
    }

    JB_PrintProbe("ui_probe", what, line);
}

static int UI_ConsoleCommand(void)
{
    char cmd[JB_MAX_TOKEN];
    trap_Argv(0, cmd, JB_MAX_TOKEN);
    if (!JB_Stricmp(cmd, "ui_probe")) {
        UI_Probe();
        return 1;
    }
    return 0;
}
