// Edit-line completion of commands, cvars and file names, and the wildcard
// name filters.
#pragma once

#include "common/j_shared.h"

enum { MAX_EDIT_LINE = 256 };

struct editLine_t {
    int cursor;
    int scroll;
    int width;
    char text[MAX_EDIT_LINE];
};

void Com_ClearEditField(editLine_t *edit);
void Com_TabComplete(editLine_t *edit);
int Com_WildcardMatch(const char *filter, const char *name, int caseSensitive);
int Com_WildcardMatchPath(const char *filter, const char *name, int caseSensitive);
const char *Com_FindSubstring(const char *text, const char *pattern, int caseSensitive);
int Com_StringHash(const char *text, int maxCount);
char *Com_FindCommandSeparator(char *text);
