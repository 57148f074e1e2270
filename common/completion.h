// Edit-line completion of commands, cvars and file names, and the wildcard
// name filters used by listings and the platform's directory walk.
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
// Completes the word under the edit line's cursor in place: a command or
// cvar name, or after certain commands a file name, cvar or nested command.
void Com_TabComplete(editLine_t *edit);
void Com_CompleteCommandLine(char *text, int allowCommands, int allowCvars);
void Com_CompleteFileArgument(const char *directory, const char *extension, int stripExtension);
// Callbacks handed to the name walkers during a completion.
void Com_CollectCompletionMatch(const char *name);
void Com_PrintCommandMatch(const char *name);
void Com_PrintCvarMatch(const char *name);

// Wildcards: '*' any run, '?' one character, '[...]' a set with ranges
// (a doubled '[' is dropped; "]]" inside a set is the member ']').  Every
// filter matches as a prefix: the name may go on after the filter ends.
int Com_WildcardMatch(const char *filter, const char *name, int caseSensitive);
// The same on paths (each cut to 63 characters, '\' and ':' taken as '/').
int Com_WildcardMatchPath(const char *filter, const char *name, int caseSensitive);
const char *Com_FindSubstring(const char *text, const char *pattern, int caseSensitive);
// Sum of each signed character times (position + 119) over at most maxCount
// characters, folded; callers mask it.  Keys the user-command coding.
int Com_StringHash(const char *text, int maxCount);
char *Com_FindCommandSeparator(char *text);
