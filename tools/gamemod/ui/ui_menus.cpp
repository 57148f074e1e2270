// The menus, the keys and mouse while a menu is up, and the connection
// screen.
#include "ui_local.h"

static const float ui_background[4] = {0.05f, 0.07f, 0.12f, 1.0f};
static const float ui_panel[4] = {0.0f, 0.0f, 0.0f, 0.6f};
static const float ui_title[4] = {1.0f, 0.8f, 0.2f, 1.0f};
static const float ui_item[4] = {0.8f, 0.8f, 0.8f, 1.0f};
static const float ui_selected[4] = {1.0f, 1.0f, 1.0f, 1.0f};
static const float ui_bar[4] = {0.2f, 0.3f, 0.6f, 1.0f};

// The items of a menu and what each runs.
static const char *UI_ItemText(int menu, int item)
{
    if (menu == UIMENU_MAIN) {
        if (item == 0)
            return "START SAMPLE MAP";
        if (item == 1)
            return "QUIT";
    } else if (menu == UIMENU_INGAME) {
        if (item == 0)
            return "RESUME";
        if (item == 1)
            return "DISCONNECT";
        if (item == 2)
            return "QUIT";
    }
    return "";
}

static int UI_ItemCount(int menu)
{
    if (menu == UIMENU_MAIN)
        return 2;
    if (menu == UIMENU_INGAME)
        return 3;
    return 0;
}

void UI_ShowMenu(int menu)
{
    int catchers = trap_KeyGetCatcher();
    if (menu != UIMENU_MAIN && menu != UIMENU_INGAME)
        menu = UIMENU_NONE;
    if (menu == ui.menu && ((catchers & JB_CATCH_UI) != 0) == (menu != UIMENU_NONE))
        return;
    ui.menu = menu;
    ui.cursor = 0;
    ui.itemCount = UI_ItemCount(menu);
    // A menu takes the keys; closing it hands them back.
    if (menu == UIMENU_NONE)
        trap_KeySetCatcher(catchers & ~JB_CATCH_UI);
    else
        trap_KeySetCatcher(catchers | JB_CATCH_UI);
}

static void UI_Activate(int item)
{
    if (ui.menu == UIMENU_MAIN) {
        if (item == 0)
            trap_ExecuteText(JB_EXEC_APPEND, "map jx_rooms\n");
        else if (item == 1)
            trap_ExecuteText(JB_EXEC_APPEND, "quit\n");
    } else if (ui.menu == UIMENU_INGAME) {
        if (item == 0)
            UI_ShowMenu(UIMENU_NONE);
        else if (item == 1)
            trap_ExecuteText(JB_EXEC_APPEND, "disconnect\n");
        else if (item == 2)
            trap_ExecuteText(JB_EXEC_APPEND, "quit\n");
    }
}

void UI_KeyEvent(int key, int down)
{
    ui.keyEvents++;
    if (!down || ui.menu == UIMENU_NONE)
        return;
    if (key & JB_K_CHAR_FLAG)
        return;   // typed characters: no edit fields here
    if (key == JB_K_ESCAPE) {
        // The main menu stays while disconnected; the in-game one closes.
        if (ui.menu == UIMENU_INGAME)
            UI_ShowMenu(UIMENU_NONE);
        return;
    }
    if (key == JB_K_UPARROW) {
        ui.cursor = (ui.cursor + ui.itemCount - 1) % ui.itemCount;
        return;
    }
    if (key == JB_K_DOWNARROW || key == JB_K_TAB) {
        ui.cursor = (ui.cursor + 1) % ui.itemCount;
        return;
    }
    if (key == JB_K_ENTER || key == JB_K_MOUSE1)
        UI_Activate(ui.cursor);
}

void UI_MouseEvent(int dx, int dy)
{
    int i;
    ui.mouseX += dx;
    ui.mouseY += dy;
    if (ui.mouseX < 0.0f)
        ui.mouseX = 0.0f;
    if (ui.mouseX > 640.0f)
        ui.mouseX = 640.0f;
    if (ui.mouseY < 0.0f)
        ui.mouseY = 0.0f;
    if (ui.mouseY > 480.0f)
        ui.mouseY = 480.0f;
    // The item under the pointer is the selected one.
    for (i = 0; i < ui.itemCount; i++) {
        float y = 200.0f + i * 40.0f;
        if (ui.mouseY >= y && ui.mouseY < y + 32.0f)
            ui.cursor = i;
    }
}

void UI_Refresh(int realTime)
{
    int i;
    ui.realTime = realTime;
    ui.refreshes++;
    if (ui.menu == UIMENU_NONE)
        return;
    if (ui.menu == UIMENU_MAIN)
        JB_FillRect(0.0f, 0.0f, 640.0f, 480.0f, ui_background);
    else
        JB_FillRect(160.0f, 120.0f, 320.0f, 260.0f, ui_panel);
    JB_DrawText(320.0f - 5 * 24.0f * 0.5f, 120.0f, 24.0f, "JEXAL", ui_title);
    for (i = 0; i < ui.itemCount; i++) {
        const char *text = UI_ItemText(ui.menu, i);
        float y = 200.0f + i * 40.0f;
        float x = 320.0f - JB_Strlen(text) * 16.0f * 0.5f;
        if (i == ui.cursor)
            JB_FillRect(x - 8.0f, y - 4.0f, JB_Strlen(text) * 16.0f + 16.0f, 24.0f, ui_bar);
        JB_DrawText(x, y, 16.0f, text, i == ui.cursor ? ui_selected : ui_item);
    }
    // The pointer.
    JB_FillRect(ui.mouseX - 2.0f, ui.mouseY - 2.0f, 4.0f, 4.0f, ui_selected);
}

static const char *UI_StateName(int state)
{
    if (state == JB_CA_CONNECTING)
        return "Awaiting challenge...";
    if (state == JB_CA_CHALLENGING)
        return "Awaiting connection...";
    if (state == JB_CA_CONNECTED)
        return "Awaiting gamestate...";
    if (state == JB_CA_LOADING || state == JB_CA_PRIMED)
        return "Loading...";
    return "";
}

void UI_DrawConnectScreen(int overlay)
{
    uiClientState state;
    char line[JB_MAX_STRING];
    char info[JB_MAX_STRING];
    char map[JB_MAX_TOKEN];
    trap_GetClientState(&state);

    if (!overlay)
        JB_FillRect(0.0f, 0.0f, 640.0f, 480.0f, ui_background);

    line[0] = 0;
    JB_Strcat(line, JB_MAX_STRING, "Connecting to ");
    JB_Strcat(line, JB_MAX_STRING, state.serverName);
    JB_DrawText(320.0f - JB_Strlen(line) * 8.0f * 0.5f, 160.0f, 8.0f, line, ui_item);
    JB_DrawText(320.0f - JB_Strlen(UI_StateName(state.connState)) * 8.0f * 0.5f, 200.0f, 8.0f,
                UI_StateName(state.connState), ui_selected);
    if (state.serverMessage[0])
        JB_DrawText(320.0f - JB_Strlen(state.serverMessage) * 8.0f * 0.5f, 240.0f, 8.0f, state.serverMessage,
                    ui_title);
    if (trap_GetConfigString(0, info, JB_MAX_STRING)) {
        JB_InfoValue(info, "mapname", map, JB_MAX_TOKEN);
        line[0] = 0;
        JB_Strcat(line, JB_MAX_STRING, "Loading ");
        JB_Strcat(line, JB_MAX_STRING, map);
        JB_DrawText(320.0f - JB_Strlen(line) * 8.0f * 0.5f, 280.0f, 8.0f, line, ui_item);
    }
}
