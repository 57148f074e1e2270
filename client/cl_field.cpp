// Edit fields: typing, editing keys, pasting and drawing of one line of at
// most 255 characters (the console's input line, the chat line).
//
// `scroll` is the first character shown; it is kept within 0..length so that
// drawing never starts outside the text, whatever keys were pressed.
#include "client/cl_console.h"
#include "common/sys.h"

#include <string.h>

static int Field_Length(const editField_t *field)
{
    return (int)strlen(field->text);
}

void Field_Clear(editField_t *field, int width)
{
    Com_ClearEditField(field);
    field->width = width;
}

void Field_PasteClipboard(editField_t *field)
{
    char *text = Sys_ClipboardText();
    if (!text)
        return;
    for (const char *p = text; *p; p++)
        Field_HandleChar(field, (unsigned char)*p);
    Z_Free(text);
}

void Field_HandleChar(editField_t *field, int ch)
{
    int length = Field_Length(field);
    switch (ch) {
    case 'v' - 'a' + 1:   // ctrl-V
        Field_PasteClipboard(field);
        return;
    case 'c' - 'a' + 1:   // ctrl-C
        Field_Clear(field, field->width);
        return;
    case 'h' - 'a' + 1:   // ctrl-H, backspace
        if (field->cursor > 0) {
            memmove(field->text + field->cursor - 1, field->text + field->cursor, length + 1 - field->cursor);
            field->cursor--;
            if (field->cursor < field->scroll)
                field->scroll--;
        }
        return;
    case 'a' - 'a' + 1:   // ctrl-A
        field->cursor = 0;
        field->scroll = 0;
        return;
    case 'e' - 'a' + 1:   // ctrl-E
        field->cursor = length;
        field->scroll = length - field->width;
        if (field->scroll < 0)
            field->scroll = 0;
        return;
    default:
        break;
    }
    if (ch < 32)
        return;

    if (Key_InOverstrikeMode()) {
        if (field->cursor == FIELD_MAX_CHARS)
            return;
        field->text[field->cursor] = (char)ch;
    } else {
        if (length == FIELD_MAX_CHARS)
            return;
        memmove(field->text + field->cursor + 1, field->text + field->cursor, length + 1 - field->cursor);
        field->text[field->cursor] = (char)ch;
    }
    field->cursor++;
    if (field->cursor >= field->width)
        field->scroll++;
    if (field->cursor == length + 1)
        field->text[field->cursor] = 0;
}

void Field_HandleKey(editField_t *field, int key)
{
    int length = Field_Length(field);
    if ((key == K_INS || key == K_KP_INS) && Key_IsKeyDown(K_SHIFT)) {
        Field_PasteClipboard(field);
        return;
    }
    if (key == K_DEL) {
        if (field->cursor < length)
            memmove(field->text + field->cursor, field->text + field->cursor + 1, length - field->cursor);
        return;
    }
    if (key == K_RIGHTARROW) {
        if (field->cursor < length) {
            field->cursor++;
            if (field->cursor >= field->scroll + field->width)
                field->scroll++;
        }
        return;
    }
    if (key == K_LEFTARROW) {
        if (field->cursor > 0) {
            field->cursor--;
            if (field->cursor < field->scroll)
                field->scroll--;
        }
        return;
    }
    // (Key numbers run past 255, outside what tolower may be given; letter
    // keys are their lower-case characters.)
    if (key == K_HOME || ((key == 'a' || key == 'A') && Key_IsKeyDown(K_CTRL))) {
        field->cursor = 0;
        return;
    }
    if (key == K_END || ((key == 'e' || key == 'E') && Key_IsKeyDown(K_CTRL))) {
        field->cursor = length;
        return;
    }
    if (key == K_INS) {
        Key_SetOverstrike(!Key_InOverstrikeMode());
        return;
    }
}

// Both sizes: the visible part of the text, then the blinking cursor.
static void Field_Draw(editField_t *field, int x, int y, int width, int showCursor, int size)
{
    int length = Field_Length(field);
    int start = 0;
    if (length + 1 > width) {
        if (field->scroll + width > length + 1) {
            field->scroll = length + 1 - width;
            if (field->scroll < 0)
                field->scroll = 0;
        }
        start = field->scroll;
    }
    if (start > length)
        start = length;
    int drawLength = width;
    if (drawLength > length - start)
        drawLength = length - start;
    if (drawLength >= MAX_STRING_CHARS)
        Com_RaiseError(ERRLVL_DROP, "drawLen >= MAX_STRING_CHARS");
    if (drawLength < 0)
        drawLength = 0;

    char visible[MAX_STRING_CHARS];
    memcpy(visible, field->text + start, drawLength);
    visible[drawLength] = 0;

    static const float white[4] = {1, 1, 1, 1};
    if (size == SMALLCHAR_WIDTH)
        SCR_DrawSmallColouredString(x, y, visible, white, 0);
    else
        SCR_DrawBigStringWhite(x, y, visible, 1.0f);

    if (!showCursor || (cls.realTime & 256))
        return;
    int cursorChar = Key_InOverstrikeMode() ? 11 : 10;
    // The cursor's column counts printed characters only.
    int column = 0;
    for (int i = start; i < field->cursor && i < length; i++) {
        if (J_IsColorString(field->text + i)) {
            i++;
            continue;
        }
        column++;
    }
    if (size == SMALLCHAR_WIDTH)
        SCR_DrawSmallCharAt(x + column * SMALLCHAR_WIDTH, y, cursorChar);
    else
        SCR_DrawBigCharAt(x + column * BIGCHAR_SIZE, y, BIGCHAR_SIZE, cursorChar);
}

void Field_DrawSmall(editField_t *field, int x, int y, int width, int showCursor)
{
    Field_Draw(field, x, y, width, showCursor, SMALLCHAR_WIDTH);
}

void Field_DrawLarge(editField_t *field, int x, int y, int width, int showCursor)
{
    Field_Draw(field, x, y, width, showCursor, BIGCHAR_SIZE);
}
