// The console's input line and the chat line: their keys, and the command
// history with its file "j3history".
//
// History file: for each entry, newest first, "%d %d %d %s " with the entry's
// cursor, scroll, text length and text; the whole file stays below 1024
// characters.  The file may come from a pak, so everything read from it is
// checked before it reaches an edit field: the length against the field, the
// text against the end of the file, cursor and scroll against the line.
#include "client/cl_console.h"

#include <stdlib.h>
#include <ctype.h>
#include <string.h>

editField_t conLine;
editField_t chatField;
int chatTeam;
int chatTarget = -1;
int conSharedWidth = CON_LINE_WIDTH;
conHistory_t conHistory;

static const char historyFileName[] = "j3history";

void Con_ClearLines(void)
{
    Field_Clear(&conLine, conSharedWidth);
    for (editField_t &line : conHistory.lines)
        Field_Clear(&line, conSharedWidth);
    conHistory.historyLine = conHistory.nextHistoryLine = 0;
}

// ---------------------------------------------------------------------------
// History file

// One integer at *p (leading blanks skipped); 0 when there is none.
static int Con_ReadHistoryInt(const char **p, const char *end, int *value)
{
    const char *s = *p;
    while (s < end && (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r'))
        s++;
    if (s >= end)
        return 0;
    char *after;
    long v = strtol(s, &after, 10);
    if (after == s || after > end)
        return 0;
    if (v < INT_MIN || v > INT_MAX)
        v = -1;
    *value = (int)v;
    *p = after;
    return 1;
}

static int Con_ClampToLine(int value, int length)
{
    if (value < 0)
        return 0;
    if (value > length)
        return length;
    return value;
}

void Con_LoadHistory(void)
{
    int handle = 0;
    int size = FS_FOpenFileRead(historyFileName, &handle, 0);
    if (size < 0 || !handle || size > CON_HISTORY_FILE_CHARS) {
        if (handle)
            FS_CloseHandle(handle);
        Com_PrintToConsole("Couldn't read %s.\n", historyFileName);
        return;
    }
    char text[CON_HISTORY_FILE_CHARS + 1];
    int got = FS_Read(text, size, handle);
    FS_CloseHandle(handle);
    if (got != size) {
        Com_PrintToConsole("Couldn't read %s.\n", historyFileName);
        return;
    }
    text[size] = 0;

    editField_t entries[CON_HISTORY_LINES];
    int count = 0;
    const char *p = text, *end = text + size;
    while (count < CON_HISTORY_LINES) {
        int cursor, scroll, length;
        if (!Con_ReadHistoryInt(&p, end, &cursor) || !Con_ReadHistoryInt(&p, end, &scroll) ||
            !Con_ReadHistoryInt(&p, end, &length))
            break;
        p++;   // the separating character
        if (length < 0 || length > FIELD_MAX_CHARS || p + length > end) {
            Com_PrintToConsole("^3WARNING: probable corrupt history\n");
            break;
        }
        editField_t &e = entries[count++];
        Field_Clear(&e, conSharedWidth);
        memcpy(e.text, p, length);
        e.text[length] = 0;
        // Texts with an early terminator are shorter than they claim.
        int actual = (int)strlen(e.text);
        e.cursor = Con_ClampToLine(cursor, actual);
        e.scroll = Con_ClampToLine(scroll, actual);
        p += length;
    }

    // The file is newest first; the ring keeps the oldest at entry 0.
    for (int i = 0; i < CON_HISTORY_LINES; i++)
        Field_Clear(&conHistory.lines[i], conSharedWidth);
    for (int i = 0; i < count; i++)
        conHistory.lines[i] = entries[count - 1 - i];
    conHistory.historyLine = conHistory.nextHistoryLine = count;
}

void Con_SaveHistory(void)
{
    char text[CON_HISTORY_FILE_CHARS];
    int used = 0;
    text[0] = 0;
    for (int i = 0; i < CON_HISTORY_LINES; i++) {
        const editField_t &e = conHistory.lines[(conHistory.historyLine - 1 - i) & CON_HISTORY_MASK];
        int length = (int)strlen(e.text);
        if (!length)
            continue;
        char entry[MAX_STRING_CHARS];
        int n = Com_sprintf(entry, sizeof(entry), "%d %d %d %s ", e.cursor, e.scroll, length, e.text);
        if (used + n + 13 >= CON_HISTORY_FILE_CHARS)
            break;
        memcpy(text + used, entry, n + 1);
        used += n;
    }
    int handle = FS_FOpenFileWrite(historyFileName);
    if (!handle) {
        Com_PrintToConsole("Couldn't write %s.\n", historyFileName);
        return;
    }
    if (FS_Write(text, used, handle) != used)
        Com_PrintToConsole("Couldn't write %s.\n", historyFileName);
    FS_CloseHandle(handle);
}

// ---------------------------------------------------------------------------
// Console line keys

static void Con_RecallHistory(int line)
{
    conLine = conHistory.lines[line & CON_HISTORY_MASK];
    conLine.width = conSharedWidth;
}

static void Con_EnterLine(void)
{
    // Outside a game every line is a command.
    if (cls.state != CLS_ACTIVE && conLine.text[0] != '\\' && conLine.text[0] != '/') {
        char temp[MAX_EDIT_LINE];
        J_strncpyz(temp, conLine.text, sizeof(temp));
        Com_sprintf(conLine.text, sizeof(conLine.text), "\\%s", temp);
        if (conLine.cursor < FIELD_MAX_CHARS)
            conLine.cursor++;
    }
    Com_PrintToConsole("]%s\n", conLine.text);
    if (!conLine.text[0])
        return;
    if (conLine.text[0] == '\\' || conLine.text[0] == '/') {
        Cbuf_AddText(conLine.text + 1);
    } else {
        Cbuf_AddText("cmd say ");
        Cbuf_AddText(conLine.text);
    }
    Cbuf_AddText("\n");

    conHistory.lines[conHistory.historyLine & CON_HISTORY_MASK] = conLine;
    conHistory.historyLine++;
    conHistory.nextHistoryLine = conHistory.historyLine;
    Field_Clear(&conLine, conSharedWidth);
    Con_SaveHistory();
    // Without a game the screen would show the line only at the next frame.
    if (cls.state == CLS_DISCONNECTED)
        SCR_UpdateScreen();
}

void Con_HandleKey(int key)
{
    int ctrl = Key_IsKeyDown(K_CTRL);
    int shift = Key_IsKeyDown(K_SHIFT);
    int lowered = key < 128 ? tolower(key) : key;

    if (key == K_TAB) {
        Com_TabComplete(&conLine);
        return;
    }
    if (key == K_ENTER || key == K_KP_ENTER) {
        Con_EnterLine();
        return;
    }
    if (lowered == 'l' && ctrl) {
        Cbuf_AddText("clear\n");
        return;
    }
    if (key == K_UPARROW || key == K_KP_UPARROW || (lowered == 'p' && ctrl) || (key == K_MWHEELUP && shift)) {
        if (conHistory.historyLine - conHistory.nextHistoryLine < CON_HISTORY_LINES &&
            conHistory.nextHistoryLine > 0)
            conHistory.nextHistoryLine--;
        Con_RecallHistory(conHistory.nextHistoryLine);
        return;
    }
    if (key == K_DOWNARROW || key == K_KP_DOWNARROW || (lowered == 'n' && ctrl) || (key == K_MWHEELDOWN && shift)) {
        // Already at the newest line: stay there rather than walk past it
        // into entries that are older, not newer.
        if (conHistory.nextHistoryLine < conHistory.historyLine)
            conHistory.nextHistoryLine++;
        if (conHistory.nextHistoryLine == conHistory.historyLine)
            Field_Clear(&conLine, conSharedWidth);
        else
            Con_RecallHistory(conHistory.nextHistoryLine);
        return;
    }
    if (key == K_HOME && ctrl) {
        Con_ScrollToTop();
        return;
    }
    if (key == K_END && ctrl) {
        Con_ScrollToBottom();
        return;
    }
    if (key == K_PGUP || key == K_MWHEELUP) {
        int times = (key == K_MWHEELUP && ctrl) ? 3 : 1;
        for (int i = 0; i < times; i++)
            Con_ScrollUp();
        return;
    }
    if (key == K_PGDN || key == K_MWHEELDOWN) {
        int times = (key == K_MWHEELDOWN && ctrl) ? 3 : 1;
        for (int i = 0; i < times; i++)
            Con_ScrollDown();
        return;
    }
    Field_HandleKey(&conLine, key);
}

void Con_HandleChatKey(int key)
{
    if (key != K_ENTER && key != K_KP_ENTER) {
        Field_HandleKey(&chatField, key);
        return;
    }
    if (cls.state == CLS_ACTIVE && chatField.text[0]) {
        if (chatTarget != -1)
            CL_QueueReliableCommand(Com_FormatTemp("tell %i \"%s\"\n", chatTarget, chatField.text));
        else if (chatTeam)
            CL_QueueReliableCommand(Com_FormatTemp("say_team \"%s\"\n", chatField.text));
        else
            CL_QueueReliableCommand(Com_FormatTemp("say \"%s\"\n", chatField.text));
    }
    Con_CloseChat();
}
