// Console, edit fields and command history: the records and routines that
// the key, field, console-line and console files share.  Nothing outside
// client/ (and its tests) includes this.
#pragma once

#include "client/cl_local.h"
#include "common/completion.h"

// An edit line: the console's input line, the chat line, history entries.
// At most 255 characters; `width` is the visible width in characters.
typedef editLine_t editField_t;

enum {
    CON_HISTORY_LINES = 32,
    CON_HISTORY_MASK = CON_HISTORY_LINES - 1,
    CON_HISTORY_FILE_CHARS = 1024,
    FIELD_MAX_CHARS = MAX_EDIT_LINE - 1,
    CHAT_WIDTH = 30,
    CHAT_TEAM_WIDTH = 25,
    CHAT_MAX_CLIENTS = 64,          // a private message names a client 0..63
};

// Character sizes: small ones in real pixels, big ones in virtual units.
enum { SMALLCHAR_WIDTH = 8, SMALLCHAR_HEIGHT = 16, BIGCHAR_SIZE = 16 };

// The text cells of the console ring.
enum {
    CON_TEXT_CELLS = 32768,
    CON_LINE_WIDTH = 78,
    CON_TOTAL_LINES = CON_TEXT_CELLS / CON_LINE_WIDTH,
    CON_NOTIFY_LINES = 4,
    CON_BLANK_CELL = 0x0720,        // a space in colour 7
};
static_assert(CON_TOTAL_LINES == 420, "420 lines of 78 characters");

struct console_t {
    short text[CON_TEXT_CELLS];     // character in the low byte, colour in bits 8-10
    int lineWidth;                  // 78 once formatted; 0 before
    int totalLines;
    int current;                    // line being written (running count)
    int column;                     // next column on it
    int display;                    // bottom line shown
    float xAdjust;                  // left margin, real pixels
    float displayFrac;              // how far the console is dropped, 0..1
    float finalFrac;
    int visibleLines;               // drawn height, real pixels
    int notifyTimes[CON_NOTIFY_LINES];
    float colour[4];
    int initialised;
};
extern console_t con;

// The console input line and the chat line with its mode.
extern editField_t conLine;
extern editField_t chatField;
extern int chatTeam;
extern int chatTarget;              // client number, -1 for everyone
// The shared console width in characters (78 until the renderer runs).
extern int conSharedWidth;

// The command history.
struct conHistory_t {
    editField_t lines[CON_HISTORY_LINES];
    int historyLine;                // lines ever entered
    int nextHistoryLine;            // the line being recalled
};
extern conHistory_t conHistory;

// Fields (cl_field.cpp)
void Field_Clear(editField_t *field, int width);
void Field_HandleKey(editField_t *field, int key);
void Field_HandleChar(editField_t *field, int ch);
void Field_PasteClipboard(editField_t *field);
// Position in real pixels (small) or virtual units (large).
void Field_DrawSmall(editField_t *field, int x, int y, int width, int showCursor);
void Field_DrawLarge(editField_t *field, int x, int y, int width, int showCursor);

// Console line and chat line keys, history (cl_conline.cpp)
void Con_HandleKey(int key);
void Con_HandleChatKey(int key);
void Con_LoadHistory(void);
void Con_SaveHistory(void);
void Con_ClearLines(void);

// Console (cl_console.cpp)
void Con_Toggle_f(void);
void Con_CloseChat(void);
void Con_ScrollUp(void);
void Con_ScrollDown(void);
void Con_ScrollToTop(void);
void Con_ScrollToBottom(void);
void Con_ResizeBuffer(void);
// The text of a ring line without trailing blanks (test seam and condump).
void Con_LineText(int line, char *out, int size);

// Keys (cl_keys.cpp)
void Key_QueueReleaseCommand(int key, const char *binding, unsigned time);
