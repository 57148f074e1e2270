// Placeholder completion and filters until the real ones land (delete this
// file then).
#include "common/common.h"

void Com_ClearEditField(editLine_t *edit) { edit->cursor = edit->scroll = 0; edit->text[0] = 0; }
void Com_TabComplete(editLine_t *) {}
int Com_WildcardMatch(const char *filter, const char *name, int) { return !filter || !filter[0] || !strcmp(filter, name) || !strcmp(filter, "*"); }
int Com_WildcardMatchPath(const char *filter, const char *name, int cs) { return Com_WildcardMatch(filter, name, cs); }
const char *Com_FindSubstring(const char *text, const char *pattern, int) { return strstr(text, pattern); }
int Com_StringHash(const char *, int) { return 0; }
char *Com_FindCommandSeparator(char *text) { return strchr(text, ';'); }
