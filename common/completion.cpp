// Edit-line completion and the wildcard filters.
#include "common/common.h"

#include <ctype.h>

enum { COMPLETION_PREFIX = 1024 };

// Valid during one completion only.
static struct {
    editLine_t *edit;
    char completion[MAX_EDIT_LINE];       // the word being completed
    int matchCount;
    char prefix[COMPLETION_PREFIX];       // common prefix of the matches
} comp;

void Com_ClearEditField(editLine_t *edit)
{
    memset(edit->text, 0, sizeof(edit->text));
    edit->cursor = 0;
    edit->scroll = 0;
}

static int Com_UpperChar(int c)
{
    return toupper((unsigned char)c);
}

void Com_CollectCompletionMatch(const char *name)
{
    int len = (int)strlen(comp.completion);
    if (Str_CompareNoCaseN(name, comp.completion, len))
        return;
    comp.matchCount++;
    if (comp.matchCount == 1) {
        J_strncpyz(comp.prefix, name, sizeof(comp.prefix));
        return;
    }
    // Cut the prefix where this match first differs, ignoring case; the
    // prefix keeps the first match's letter case.
    int i = 0;
    while (comp.prefix[i] && name[i] && Com_UpperChar(comp.prefix[i]) == Com_UpperChar(name[i]))
        i++;
    comp.prefix[i] = 0;
}

static int Com_BeginsWithPrefix(const char *name)
{
    return !Str_CompareNoCaseN(name, comp.prefix, (int)strlen(comp.prefix));
}

void Com_PrintCommandMatch(const char *name)
{
    if (Com_BeginsWithPrefix(name))
        Com_PrintToConsole("    %s\n", name);
}

void Com_PrintCvarMatch(const char *name)
{
    if (!Com_BeginsWithPrefix(name))
        return;
    char shown[64];
    Com_ShortenForDisplay(shown, Cvar_StringValue(name));
    Com_PrintToConsole("    %s = \"%s\"\n", name, shown);
}

static void Com_PrintFileMatch(const char *name)
{
    if (Com_BeginsWithPrefix(name))
        Com_PrintToConsole("    %s\n", name);
}

// Appends the part of the common prefix beyond the completion string and
// moves the cursor to the end; one match also gets a blank.
static void Com_ApplyPrefix(void)
{
    editLine_t *e = comp.edit;
    int typed = (int)strlen(comp.completion);
    if ((int)strlen(comp.prefix) > typed)
        J_strcat(e->text, sizeof(e->text), comp.prefix + typed);
    e->cursor = (int)strlen(e->text);
    if (comp.matchCount == 1) {
        J_strcat(e->text, sizeof(e->text), " ");
        e->cursor = (int)strlen(e->text);
    }
}

void Com_CompleteFileArgument(const char *directory, const char *extension, int stripExtension)
{
    comp.matchCount = 0;
    comp.prefix[0] = 0;
    FS_ForEachFileName(directory, extension, stripExtension, Com_CollectCompletionMatch);
    if (!comp.matchCount)
        return;
    Com_ApplyPrefix();
    if (comp.matchCount > 1) {
        Com_PrintToConsole("]%s\n", comp.edit->text);
        FS_ForEachFileName(directory, extension, stripExtension, Com_PrintFileMatch);
    }
}

static void Com_CompleteCommandWord(int wholeLine, int allowCommands, int allowCvars)
{
    const char *word = comp.completion;
    if (word[0] == '\\' || word[0] == '/')
        memmove(comp.completion, comp.completion + 1, strlen(comp.completion));
    if (!comp.completion[0])
        return;
    comp.matchCount = 0;
    comp.prefix[0] = 0;
    if (allowCommands)
        Cmd_ForEachCommandName(Com_CollectCompletionMatch);
    if (allowCvars)
        Cvar_ForEachName(Com_CollectCompletionMatch);
    if (!comp.matchCount)
        return;

    editLine_t *e = comp.edit;
    if (wholeLine) {
        Com_sprintf(e->text, sizeof(e->text), "\\%s", comp.prefix);
        e->cursor = (int)strlen(e->text);
        if (comp.matchCount == 1) {
            J_strcat(e->text, sizeof(e->text), " ");
            e->cursor = (int)strlen(e->text);
        }
    } else {
        Com_ApplyPrefix();
    }
    if (comp.matchCount > 1) {
        Com_PrintToConsole("]%s\n", e->text);
        if (allowCommands)
            Cmd_ForEachCommandName(Com_PrintCommandMatch);
        if (allowCvars)
            Cvar_ForEachName(Com_PrintCvarMatch);
    }
}

// The text after the first count words of text (blanks before them skipped).
static char *Com_AfterWords(char *text, int count)
{
    for (int i = 0; i < count; i++) {
        while (*text && (unsigned char)*text <= ' ')
            text++;
        while (*text && (unsigned char)*text > ' ')
            text++;
    }
    return text;
}

void Com_CompleteCommandLine(char *text, int allowCommands, int allowCvars)
{
    if (!comp.edit || !text)
        return;
    int wholeLine = (text == comp.edit->text);
    while (*text == ' ' || *text == '"')
        text++;

    Cmd_ParseLineNoQuotes(text);
    int words = Cmd_ArgCount();
    int len = (int)strlen(text);
    if (len && text[len - 1] == ' ') {
        comp.completion[0] = 0;
        words++;
    } else {
        J_strncpyz(comp.completion, Cmd_ArgAt(words - 1), sizeof(comp.completion));
    }

    if (words <= 1) {
        Com_CompleteCommandWord(wholeLine, allowCommands, allowCvars);
        return;
    }

    char command[MAX_EDIT_LINE];
    J_strncpyz(command, Cmd_ArgAt(0), sizeof(command));
    const char *base = command;
    if (wholeLine) {
        // Typed without a leading slash the line is chat: no arguments.
        if (base[0] != '\\' && base[0] != '/')
            return;
        base++;
    }
    char *separator = Com_FindCommandSeparator(text);
    if (separator) {
        Com_CompleteCommandLine(separator + 1, 1, 1);
        return;
    }

    if (words == 2) {
        if (!Str_CompareNoCase(base, "map") || !Str_CompareNoCase(base, "devmap") || !Str_CompareNoCase(base, "spmap")
            || !Str_CompareNoCase(base, "spdevmap")) {
            Com_CompleteFileArgument("maps", "bsp", 1);
        } else if (!Str_CompareNoCase(base, "exec") || !Str_CompareNoCase(base, "writeconfig")) {
            Com_CompleteFileArgument("", "cfg", 0);
        } else if (!Str_CompareNoCase(base, "condump")) {
            Com_CompleteFileArgument("", "txt", 0);
        } else if (!Str_CompareNoCase(base, "demo")) {
            Com_CompleteFileArgument("demos", ".dm_68", 1);
        } else if (!Str_CompareNoCase(base, "toggle") || !Str_CompareNoCase(base, "vstr")
                   || !Str_CompareNoCase(base, "set") || !Str_CompareNoCase(base, "seta")
                   || !Str_CompareNoCase(base, "setu") || !Str_CompareNoCase(base, "sets")) {
            Com_CompleteCommandLine(Com_AfterWords(text, 1), 0, 1);
        } else if (!Str_CompareNoCase(base, "rcon")) {
            Com_CompleteCommandLine(Com_AfterWords(text, 1), 1, 1);
        }
        return;
    }
    if (!Str_CompareNoCase(base, "bind"))
        Com_CompleteCommandLine(Com_AfterWords(text, 2), 1, 1);
}

void Com_TabComplete(editLine_t *edit)
{
    if (!edit)
        return;
    comp.edit = edit;
    edit->text[sizeof(edit->text) - 1] = 0;
    Com_CompleteCommandLine(edit->text, 1, 1);
    comp.edit = nullptr;
}

// ---------------------------------------------------------------------------
// Filters

// First occurrence of pattern[0..length) in text, or null.
static const char *Com_FindRun(const char *text, const char *pattern, int length, int caseSensitive)
{
    for (; *text; text++) {
        int i = 0;
        for (; i < length && text[i]; i++) {
            int a = text[i], b = pattern[i];
            if (!caseSensitive) {
                a = Com_UpperChar(a);
                b = Com_UpperChar(b);
            }
            if (a != b)
                break;
        }
        if (i == length)
            return text;
        if (!text[i])
            return nullptr;   // the rest is shorter than the pattern
    }
    return length == 0 ? text : nullptr;
}

const char *Com_FindSubstring(const char *text, const char *pattern, int caseSensitive)
{
    if (!text || !pattern)
        return nullptr;
    return Com_FindRun(text, pattern, (int)strlen(pattern), caseSensitive);
}

static int Com_SameChar(int a, int b, int caseSensitive)
{
    if (!caseSensitive) {
        a = Com_UpperChar(a);
        b = Com_UpperChar(b);
    }
    return a == b;
}

int Com_WildcardMatch(const char *filter, const char *name, int caseSensitive)
{
    while (*filter) {
        if (*filter == '*') {
            filter++;
            // The literal run up to the next '*', '?' or the end is located
            // in place: no copy, so a run of any length is handled.
            const char *run = filter;
            while (*filter && *filter != '*' && *filter != '?')
                filter++;
            int length = (int)(filter - run);
            if (length) {
                const char *at = Com_FindRun(name, run, length, caseSensitive);
                if (!at)
                    return 0;
                name = at + length;
            }
        } else if (*filter == '?') {
            filter++;
            if (*name)
                name++;
        } else if (filter[0] == '[' && filter[1] == '[') {
            filter++;
        } else if (*filter == '[') {
            filter++;
            int found = 0;
            int c = (unsigned char)*name;
            while (*filter && !found) {
                if (filter[0] == ']' && filter[1] != ']')
                    break;
                if (filter[1] == '-' && filter[2] && (filter[2] != ']' || filter[3] == ']')) {
                    int lo = (unsigned char)filter[0], hi = (unsigned char)filter[2], v = c;
                    if (!caseSensitive) {
                        lo = Com_UpperChar(lo);
                        hi = Com_UpperChar(hi);
                        v = Com_UpperChar(v);
                    }
                    if (c && v >= lo && v <= hi)
                        found = 1;
                    filter += 3;
                } else {
                    if (c && Com_SameChar(filter[0], c, caseSensitive))
                        found = 1;
                    filter++;
                }
            }
            if (!found)
                return 0;
            while (*filter && !(filter[0] == ']' && filter[1] != ']'))
                filter++;
            if (!*filter)
                return 1;   // the filter ended inside the set
            filter++;
            name++;
        } else {
            if (!Com_SameChar(*filter, *name, caseSensitive) || !*name)
                return 0;
            filter++;
            name++;
        }
    }
    return 1;
}

static void Com_CopyPathForMatch(char *out, const char *in)
{
    int i = 0;
    for (; in[i] && i < 63; i++) {
        char c = in[i];
        out[i] = (c == '\\' || c == ':') ? '/' : c;
    }
    out[i] = 0;
}

int Com_WildcardMatchPath(const char *filter, const char *name, int caseSensitive)
{
    char f[64], n[64];
    Com_CopyPathForMatch(f, filter);
    Com_CopyPathForMatch(n, name);
    return Com_WildcardMatch(f, n, caseSensitive);
}

int Com_StringHash(const char *text, int maxCount)
{
    int32_t h = 0;
    for (int i = 0; i < maxCount && text[i]; i++)
        h += (signed char)text[i] * (i + 119);
    h = h ^ (h >> 10) ^ (h >> 20);
    return h;
}

char *Com_FindCommandSeparator(char *text)
{
    return strchr(text, ';');
}
