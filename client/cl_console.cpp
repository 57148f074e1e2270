// The client console: everything printed, kept in a ring of character cells
// (420 lines of 78), shown as a drop-down panel or as the last few lines
// ("notify lines") over a game, and the chat line's modes.
//
// A cell is a character in its low byte and a colour index (0-7) in bits
// 8-10.  Line n of the running count lives at row n % totalLines.
#include "client/cl_console.h"
#include "client/cgame_api.h"

#include <string.h>

console_t con;

static cvarEntry_t *con_notifytime;
static cvarEntry_t *scr_conspeed;

static const float consoleRed[4] = {1, 0, 0, 1};

static void Con_Clear_f(void);
static void Con_Dump_f(void);
static void Con_MessageMode_f(void);
static void Con_MessageMode2_f(void);
static void Con_MessageMode3_f(void);
static void Con_MessageMode4_f(void);

// ---------------------------------------------------------------------------
// Start

void Con_Setup(void)
{
    con_notifytime = Cvar_Get("con_notifytime", "3", 0);
    scr_conspeed = Cvar_Get("scr_conspeed", "3", 0);
    Con_ClearLines();
    Con_LoadHistory();
    Cmd_AddCommand("toggleconsole", Con_Toggle_f);
    Cmd_AddCommand("messagemode", Con_MessageMode_f);
    Cmd_AddCommand("messagemode2", Con_MessageMode2_f);
    Cmd_AddCommand("messagemode3", Con_MessageMode3_f);
    Cmd_AddCommand("messagemode4", Con_MessageMode4_f);
    Cmd_AddCommand("clear", Con_Clear_f);
    Cmd_AddCommand("condump", Con_Dump_f);
}

void Con_SetLineWidth(int widthInChars)
{
    conSharedWidth = widthInChars;
    conLine.width = widthInChars;
    for (editField_t &line : conHistory.lines)
        line.width = widthInChars;
}

// ---------------------------------------------------------------------------
// The ring

static void Con_BlankRow(int row)
{
    short *cells = con.text + row * con.lineWidth;
    for (int i = 0; i < con.lineWidth; i++)
        cells[i] = CON_BLANK_CELL;
}

void Con_ResizeBuffer(void)
{
    if (con.lineWidth == CON_LINE_WIDTH)
        return;
    // Only the first print formats: the width never changes afterwards, so
    // an older layout (none) has nothing to carry over.
    static short old[CON_TEXT_CELLS];
    int oldWidth = con.lineWidth, oldTotal = con.totalLines;
    memcpy(old, con.text, sizeof(old));
    for (short &cell : con.text)
        cell = CON_BLANK_CELL;
    con.lineWidth = CON_LINE_WIDTH;
    con.totalLines = CON_TOTAL_LINES;
    if (oldWidth > 0 && oldTotal > 0) {
        int lines = oldTotal < con.totalLines ? oldTotal : con.totalLines;
        int width = oldWidth < con.lineWidth ? oldWidth : con.lineWidth;
        for (int i = 0; i < lines; i++)
            for (int j = 0; j < width; j++)
                con.text[(con.totalLines - 1 - i) * con.lineWidth + j] =
                    old[((con.current - i + oldTotal) % oldTotal) * oldWidth + j];
    }
    memset(con.notifyTimes, 0, sizeof(con.notifyTimes));
    con.current = con.totalLines - 1;
    con.display = con.current;
}

static void Con_Linefeed(int skipNotify)
{
    if (con.current >= 0)
        con.notifyTimes[con.current % CON_NOTIFY_LINES] = skipNotify ? 0 : cls.realTime;
    con.column = 0;
    if (con.display == con.current)
        con.display++;
    con.current++;
    Con_BlankRow(con.current % con.totalLines);
}

void Con_PrintText(const char *text)
{
    int skipNotify = 0;
    if (!strncmp(text, "[skipnotify]", 12)) {
        skipNotify = 1;
        text += 12;
    }
    cvarEntry_t *noprint = Cvar_Lookup("cl_noprint");
    if (noprint && noprint->intValue)
        return;
    if (!con.initialised) {
        for (float &c : con.colour)
            c = 1.0f;
        con.lineWidth = 0;   // unset: formatting runs
        Con_ResizeBuffer();
        con.initialised = 1;
    }

    int colour = 7;
    int inWord = 0;
    for (const char *p = text; *p;) {
        if (J_IsColorString(p)) {
            colour = p[1] & 7;
            p += 2;
            continue;
        }
        // Wrap a word whole when it fits on a line of its own.  Measured at
        // its first character only: measured again inside a long word, the
        // rest would wrap as a word of its own and split it mid-line.
        unsigned char c = (unsigned char)*p;
        if (c > ' ' && !inWord) {
            int l;
            for (l = 0; l < con.lineWidth; l++)
                if ((unsigned char)p[l] <= ' ')
                    break;
            if (l != con.lineWidth && con.column + l > con.lineWidth)
                Con_Linefeed(skipNotify);
        }
        inWord = c > ' ';
        p++;
        switch (c) {
        case '\n':
            Con_Linefeed(skipNotify);
            break;
        case '\r':
            con.column = 0;
            break;
        default:
            con.text[(con.current % con.totalLines) * con.lineWidth + con.column] = (short)((colour << 8) | c);
            con.column++;
            if (con.column >= con.lineWidth)
                Con_Linefeed(skipNotify);
            break;
        }
    }

    if (con.current >= 0) {
        if (skipNotify) {
            int previous = con.current % CON_NOTIFY_LINES - 1;
            if (previous < 0)
                previous = CON_NOTIFY_LINES - 1;
            con.notifyTimes[previous] = 0;
        } else {
            con.notifyTimes[con.current % CON_NOTIFY_LINES] = cls.realTime;
        }
    }
}

void Con_LineText(int line, char *out, int size)
{
    int n = 0;
    if (con.lineWidth > 0 && line >= 0) {
        const short *cells = con.text + (line % con.totalLines) * con.lineWidth;
        for (int i = 0; i < con.lineWidth && n < size - 1; i++)
            out[n++] = (char)(cells[i] & 255);
    }
    while (n > 0 && out[n - 1] == ' ')
        n--;
    out[n] = 0;
}

// ---------------------------------------------------------------------------
// Scrolling

void Con_ScrollUp(void)
{
    con.display -= 2;
    if (con.current - con.display >= con.totalLines)
        con.display = con.current - con.totalLines + 1;
}

void Con_ScrollDown(void)
{
    con.display += 2;
    if (con.display > con.current)
        con.display = con.current;
}

void Con_ScrollToTop(void)
{
    con.display = con.totalLines;
    if (con.current - con.display >= con.totalLines)
        con.display = con.current - con.totalLines + 1;
    if (con.display > con.current)
        con.display = con.current;
}

void Con_ScrollToBottom(void)
{
    con.display = con.current;
}

// ---------------------------------------------------------------------------
// Commands

void Con_ResetNotifyTimes(void)
{
    memset(con.notifyTimes, 0, sizeof(con.notifyTimes));
}

void Con_Toggle_f(void)
{
    if (cls.state == CLS_DISCONNECTED && cls.keyCatchers == CATCH_CONSOLE) {
        // Closing the console outside a game starts the demo loop.
        Cbuf_AddText("d1\n");
        cls.keyCatchers = 0;
        return;
    }
    Field_Clear(&conLine, conSharedWidth);
    cls.keyCatchers ^= CATCH_CONSOLE;
    Con_ResetNotifyTimes();
}

void Con_Hide(void)
{
    cls.keyCatchers &= ~CATCH_CONSOLE;
    con.finalFrac = 0;
    con.displayFrac = 0;
}

void Con_CloseChat(void)
{
    cls.keyCatchers &= ~CATCH_CHAT;
    Field_Clear(&chatField, chatField.width);
}

static void Con_OpenChat(int team, int target)
{
    chatTeam = team;
    chatTarget = target;
    Field_Clear(&chatField, team ? CHAT_TEAM_WIDTH : CHAT_WIDTH);
    cls.keyCatchers ^= CATCH_CHAT;
}

static void Con_MessageMode_f(void)
{
    Con_OpenChat(0, -1);
}

static void Con_MessageMode2_f(void)
{
    Con_OpenChat(1, -1);
}

// Chat to the player the client game module names; nothing opens when it
// names nobody.
static void Con_MessageModeTo(int call)
{
    int target = cgvm ? (int)VM_Call(cgvm, call) : -1;
    if (target < 0 || target >= CHAT_MAX_CLIENTS) {
        chatTarget = -1;
        return;
    }
    Con_OpenChat(0, target);
}

static void Con_MessageMode3_f(void)
{
    Con_MessageModeTo(CGCALL_CROSSHAIR_CLIENT);
}

static void Con_MessageMode4_f(void)
{
    Con_MessageModeTo(CGCALL_LAST_ATTACKER_CLIENT);
}

static void Con_Clear_f(void)
{
    for (short &cell : con.text)
        cell = CON_BLANK_CELL;
    Con_ScrollToBottom();
}

static void Con_Dump_f(void)
{
    if (Cmd_ArgCount() != 2) {
        Com_PrintToConsole("usage: condump <filename>\n");
        return;
    }
    Com_PrintToConsole("Dumped console text to %s.\n", Cmd_ArgAt(1));
    int handle = FS_FOpenFileWrite(Cmd_ArgAt(1));
    if (!handle) {
        Com_PrintToConsole("ERROR: couldn't open.\n");
        return;
    }
    Con_ResizeBuffer();
    char line[CON_LINE_WIDTH + 2];
    // Skip the blank lines at the start of the ring.
    int l = con.current - con.totalLines + 1;
    if (l < 0)
        l = 0;
    for (; l <= con.current; l++) {
        Con_LineText(l, line, sizeof(line));
        if (line[0])
            break;
    }
    for (; l <= con.current; l++) {
        Con_LineText(l, line, sizeof(line));
        strcat(line, "\n");
        FS_Write(line, (int)strlen(line), handle);
    }
    FS_CloseHandle(handle);
}

// ---------------------------------------------------------------------------
// Drawing

void Con_Slide(void)
{
    con.finalFrac = (cls.keyCatchers & CATCH_CONSOLE) ? 0.5f : 0.0f;
    float step = scr_conspeed ? scr_conspeed->floatValue * cls.realFrameMsec * 0.001f : 1.0f;
    if (con.finalFrac < con.displayFrac) {
        con.displayFrac -= step;
        if (con.finalFrac > con.displayFrac)
            con.displayFrac = con.finalFrac;
    } else if (con.finalFrac > con.displayFrac) {
        con.displayFrac += step;
        if (con.finalFrac < con.displayFrac)
            con.displayFrac = con.finalFrac;
    }
}

static void Con_DrawCells(const short *cells, int x, int y)
{
    int currentColour = -1;
    for (int i = 0; i < con.lineWidth; i++) {
        int ch = cells[i] & 255;
        if (ch == ' ')
            continue;
        int colour = (cells[i] >> 8) & 7;
        if (colour != currentColour) {
            currentColour = colour;
            if (re.SetDrawColor)
                re.SetDrawColor(colorCodeTable[colour]);
        }
        SCR_DrawSmallCharAt(x + (i + 1) * SMALLCHAR_WIDTH, y, ch);
    }
}

static void Con_DrawSolidConsole(float frac)
{
    int videoWidth = cls.glConfig.videoWidth, videoHeight = cls.glConfig.videoHeight;
    int lines = (int)(videoHeight * frac);
    if (lines <= 0)
        return;
    if (lines > videoHeight)
        lines = videoHeight;
    con.xAdjust = 0;
    SCR_ScaleTo640(&con.xAdjust, nullptr, nullptr, nullptr);

    float y = frac * 480 - 2;
    if (y > 0)
        SCR_DrawPicture(0, 0, 640, y, cls.consoleShader);
    SCR_FillRectangle(0, y, 640, 2, consoleRed);

    static const char version[] = "Pelvo 1.0.a";
    if (re.SetDrawColor)
        re.SetDrawColor(consoleRed);
    for (int i = 0; i < 10 && version[i]; i++)
        SCR_DrawSmallCharAt(videoWidth - 80 + i * SMALLCHAR_WIDTH, lines - 24, version[i]);

    con.visibleLines = lines;
    int rows = (lines - SMALLCHAR_WIDTH) / SMALLCHAR_WIDTH;
    int textY = lines - 48;
    if (con.display != con.current) {
        // Scrolled back: a row of carets marks it.
        for (int x = 0; x < con.lineWidth; x += 4)
            SCR_DrawSmallCharAt((int)con.xAdjust + (x + 1) * SMALLCHAR_WIDTH, textY, '^');
        textY -= SMALLCHAR_HEIGHT;
        rows--;
    }
    int row = con.display;
    if (con.column == 0)
        row--;
    for (int i = 0; i < rows; i++, textY -= SMALLCHAR_HEIGHT, row--) {
        if (row < 0 || con.current - row >= con.totalLines)
            break;
        Con_DrawCells(con.text + (row % con.totalLines) * con.lineWidth, (int)con.xAdjust, textY);
    }

    if (cls.state == CLS_DISCONNECTED || (cls.keyCatchers & CATCH_CONSOLE)) {
        int inputY = con.visibleLines - 2 * SMALLCHAR_HEIGHT;
        if (re.SetDrawColor)
            re.SetDrawColor(con.colour);
        SCR_DrawSmallCharAt((int)con.xAdjust + SMALLCHAR_WIDTH, inputY, ']');
        Field_DrawSmall(&conLine, (int)con.xAdjust + 2 * SMALLCHAR_WIDTH, inputY, conLine.width, 1);
    }
    if (re.SetDrawColor)
        re.SetDrawColor(nullptr);
}

static void Con_DrawNotify(void)
{
    int v = 0;
    int modules = cls.keyCatchers & (CATCH_UI | CATCH_CGAME);
    int xOffset = Cvar_IntValue("cl_conXOffset");
    for (int i = con.current - 3; i <= con.current; i++) {
        if (i < 0)
            continue;
        int time = con.notifyTimes[i % CON_NOTIFY_LINES];
        if (!time || cls.realTime - time > con_notifytime->floatValue * 1000)
            continue;
        if (modules && cl.snap.playerState.pm_type != 5)
            continue;
        Con_DrawCells(con.text + (i % con.totalLines) * con.lineWidth, xOffset + (int)con.xAdjust, v);
        v += SMALLCHAR_HEIGHT;
    }
    if (re.SetDrawColor)
        re.SetDrawColor(nullptr);

    if ((cls.keyCatchers & (CATCH_UI | CATCH_CGAME | CATCH_CHAT)) == CATCH_CHAT) {
        SCR_DrawBigStringWhite(8, v, chatTeam ? "say_team:" : "say:", 1.0f);
        Field_DrawLarge(&chatField, chatTeam ? 160 : 80, v, chatField.width, 1);
    }
}

void Con_DrawAll(void)
{
    Con_ResizeBuffer();
    if (cls.state == CLS_DISCONNECTED && !(cls.keyCatchers & (CATCH_UI | CATCH_CGAME))) {
        Con_DrawSolidConsole(1.0f);
        return;
    }
    if (con.displayFrac)
        Con_DrawSolidConsole(con.displayFrac);
    else if (cls.state == CLS_ACTIVE)
        Con_DrawNotify();
}
