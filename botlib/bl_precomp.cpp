// The precompiler: a script file as a stream of expanded tokens, the way a
// C preprocessor reads it.  A source keeps a stack of lexer scripts for
// includes (the innermost on top), the tokens pushed back in front of them,
// a hash of its defines and a stack of open conditionals.  Global defines
// reach every source opened after them; the game modules read their files
// through the table of source handles, which the three modules share.
//
// Expressions of "if", "elif", "eval" and the dollar forms are in
// bl_precomp_expr.cpp.
#include "botlib/bl_local.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

// Newest first; every source opened receives copies.
static MacroDefinition *globalDefines;
// Entry 0 is never handed out.
static PrecompSource *sourceHandles[MAX_SOURCE_HANDLES];

static int PC_HandleHashDirective(PrecompSource *source);
static int PC_HandleDollarDirective(PrecompSource *source);
static void PC_FreeDefine(MacroDefinition *define);
static void PC_AddDefineToHash(MacroDefinition **hash, MacroDefinition *define);
static void PC_RemoveDefine(PrecompSource *source, MacroDefinition *define);
static void PC_Report(PrecompSource *source, int type, const char *fmt, va_list args);

// ---------------------------------------------------------------------------
// Messages

static void PC_Report(PrecompSource *source, int type, const char *fmt, va_list args)
{
    char text[MAX_TOKEN];
    vsnprintf(text, sizeof(text), fmt, args);
    text[sizeof(text) - 1] = 0;
    const ScriptRecord *script = source->scriptstack;
    BotImport_Print(type, "file %s, line %d: %s\n", script ? script->filename : source->filename,
                    script ? script->line : 0, text);
}

void PC_ReportSourceError(PrecompSource *source, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    PC_Report(source, BOTPRINT_ERROR, fmt, args);
    va_end(args);
}

void PC_ReportSourceWarning(PrecompSource *source, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    PC_Report(source, BOTPRINT_WARNING, fmt, args);
    va_end(args);
}

// ---------------------------------------------------------------------------
// Tokens

ScriptToken *PC_CopyToken(const ScriptToken *token)
{
    ScriptToken *t = (ScriptToken *)BotMemAlloc((int)sizeof(ScriptToken));
    if (!t)
        Com_RaiseError(ERRLVL_FATAL, "out of token space\n");
    *t = *token;
    t->next = nullptr;
    return t;
}

void PC_FreeToken(ScriptToken *token)
{
    BotMemFree(token);
}

void PC_FreeTokenList(ScriptToken *list)
{
    while (list) {
        ScriptToken *next = list->next;
        PC_FreeToken(list);
        list = next;
    }
}

void PC_UnreadToken(PrecompSource *source, const ScriptToken *token)
{
    ScriptToken *t = PC_CopyToken(token);
    t->next = source->tokens;
    source->tokens = t;
}

// ---------------------------------------------------------------------------
// Conditionals

void PC_PushIndent(PrecompSource *source, int type, int skip)
{
    ConditionalFrame *frame = (ConditionalFrame *)BotMemAlloc((int)sizeof(ConditionalFrame));
    if (!frame)
        Com_RaiseError(ERRLVL_FATAL, "out of token space\n");
    frame->type = type;
    frame->script = source->scriptstack;
    frame->skip = skip != 0;
    source->skip += frame->skip;
    frame->next = source->indentstack;
    source->indentstack = frame;
}

// Closes the newest conditional when the current script opened it; type 0
// when there is none to close.
void PC_PopIndent(PrecompSource *source, int *type, int *skip)
{
    *type = 0;
    *skip = 0;
    ConditionalFrame *frame = source->indentstack;
    if (!frame || frame->script != source->scriptstack)
        return;
    *type = frame->type;
    *skip = frame->skip;
    source->indentstack = frame->next;
    source->skip -= frame->skip;
    BotMemFree(frame);
}

// ---------------------------------------------------------------------------
// Raw tokens

int PC_RawToken(PrecompSource *source, ScriptToken *token)
{
    for (;;) {
        if (source->tokens) {
            ScriptToken *t = source->tokens;
            source->tokens = t->next;
            *token = *t;
            PC_FreeToken(t);
            return 1;
        }
        ScriptRecord *script = source->scriptstack;
        if (!script)
            return 0;
        if (Script_NextToken(script, token))
            return 1;
        if (Script_AtEnd(script)) {
            while (source->indentstack && source->indentstack->script == script) {
                PC_ReportSourceWarning(source, "missing #endif");
                int type, skip;
                PC_PopIndent(source, &type, &skip);
            }
        }
        if (!script->next)
            return 0;
        source->scriptstack = script->next;
        Script_Free(script);
    }
}

int PC_LineToken(PrecompSource *source, ScriptToken *token)
{
    // A backslash continues the line: the token after it may lie one line
    // further down.
    int allowed = 0;
    do {
        if (!PC_RawToken(source, token))
            return 0;
        if (token->linespassed > allowed) {
            PC_UnreadToken(source, token);
            return 0;
        }
        allowed = 1;
    } while (!strcmp(token->text, "\\"));
    return 1;
}

// ---------------------------------------------------------------------------
// Defines

int PC_DefineHashKey(const char *name)
{
    int h = 0;
    for (int i = 0; name[i]; i++)
        h += (int)((unsigned)(119 + i) * (unsigned)(int)(signed char)name[i]);
    return ((h >> 10) ^ (h >> 20) ^ h) & (DEFINE_HASH_SIZE - 1);
}

MacroDefinition *PC_FindDefine(const PrecompSource *source, const char *name)
{
    if (!source->definehash)
        return nullptr;
    for (MacroDefinition *d = source->definehash[PC_DefineHashKey(name)]; d; d = d->hashnext)
        if (!strcmp(d->name, name))
            return d;
    return nullptr;
}

static void PC_AddDefineToHash(MacroDefinition **hash, MacroDefinition *define)
{
    int key = PC_DefineHashKey(define->name);
    define->hashnext = hash[key];
    hash[key] = define;
}

static MacroDefinition *PC_NewDefine(const char *name)
{
    size_t length = strlen(name);
    MacroDefinition *define = (MacroDefinition *)BotMemAllocCleared((int)(sizeof(MacroDefinition) + length + 1));
    if (!define)
        Com_RaiseError(ERRLVL_FATAL, "out of token space\n");
    define->name = (char *)(define + 1);
    memcpy(define->name, name, length + 1);
    return define;
}

static void PC_FreeDefine(MacroDefinition *define)
{
    PC_FreeTokenList(define->parms);
    PC_FreeTokenList(define->tokens);
    BotMemFree(define);
}

static void PC_RemoveDefine(PrecompSource *source, MacroDefinition *define)
{
    MacroDefinition **link = &source->definehash[PC_DefineHashKey(define->name)];
    while (*link && *link != define)
        link = &(*link)->hashnext;
    if (*link)
        *link = define->hashnext;
    PC_FreeDefine(define);
}

static ScriptToken *PC_CopyTokenList(const ScriptToken *list)
{
    ScriptToken *first = nullptr, **tail = &first;
    for (const ScriptToken *t = list; t; t = t->next) {
        *tail = PC_CopyToken(t);
        tail = &(*tail)->next;
    }
    return first;
}

static MacroDefinition *PC_CopyDefine(const MacroDefinition *define)
{
    MacroDefinition *copy = PC_NewDefine(define->name);
    copy->flags = define->flags;
    copy->builtin = define->builtin;
    copy->numparms = define->numparms;
    copy->parms = PC_CopyTokenList(define->parms);
    copy->tokens = PC_CopyTokenList(define->tokens);
    return copy;
}

static int PC_FindParm(const MacroDefinition *define, const char *name)
{
    int i = 0;
    for (const ScriptToken *p = define->parms; p; p = p->next, i++)
        if (!strcmp(p->text, name))
            return i;
    return -1;
}

static void PC_AppendToken(ScriptToken **first, ScriptToken **last, ScriptToken *t)
{
    t->next = nullptr;
    if (*last)
        (*last)->next = t;
    else
        *first = t;
    *last = t;
}

// ---------------------------------------------------------------------------
// Expanding a define

static int PC_ExpandBuiltin(PrecompSource *source, const ScriptToken *deftoken, const MacroDefinition *define,
                            ScriptToken **first, ScriptToken **last)
{
    ScriptToken token = *deftoken;
    token.next = nullptr;
    static const char *months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = time(nullptr);
    struct tm *local = localtime(&now);
    switch (define->builtin) {
    case BUILTIN_LINE:
        Com_sprintf(token.text, sizeof(token.text), "%d", deftoken->line);
        token.type = TOKEN_NUMBER;
        token.subtype = TOKEN_DECIMAL | TOKEN_INTEGER;
        token.intval = (unsigned int)deftoken->line;
        token.floatval = deftoken->line;
        break;
    case BUILTIN_FILE:
        J_strncpyz(token.text, source->scriptstack ? source->scriptstack->filename : source->filename,
                   sizeof(token.text));
        token.type = TOKEN_NAME;
        token.subtype = (int)strlen(token.text);
        break;
    case BUILTIN_DATE:
        Com_sprintf(token.text, sizeof(token.text), "\"%s %2d %d\"", local ? months[local->tm_mon] : "Jan",
                    local ? local->tm_mday : 1, local ? local->tm_year + 1900 : 1970);
        token.type = TOKEN_NAME;
        token.subtype = (int)strlen(token.text);
        break;
    case BUILTIN_TIME:
        Com_sprintf(token.text, sizeof(token.text), "\"%02d:%02d:%02d\"", local ? local->tm_hour : 0,
                    local ? local->tm_min : 0, local ? local->tm_sec : 0);
        token.type = TOKEN_NAME;
        token.subtype = (int)strlen(token.text);
        break;
    default:
        *first = *last = nullptr;
        return 0;
    }
    *first = *last = PC_CopyToken(&token);
    return 1;
}

// Reads the arguments of a use of `define` into parms (at most maxparms).
static int PC_ReadMacroArguments(PrecompSource *source, const MacroDefinition *define, ScriptToken **parms,
                                 int maxparms)
{
    for (int i = 0; i < maxparms; i++)
        parms[i] = nullptr;
    if (define->numparms > maxparms) {
        PC_ReportSourceError(source, "define with more than %d parameters", maxparms);
        return 0;
    }
    ScriptToken token;
    if (!PC_RawToken(source, &token)) {
        PC_ReportSourceError(source, "define %s missing parms", define->name);
        return 0;
    }
    if (strcmp(token.text, "(")) {
        PC_UnreadToken(source, &token);
        PC_ReportSourceError(source, "define %s missing parms", define->name);
        return 0;
    }
    // Depth 1 inside the opening parenthesis: commas there separate
    // arguments, nested parentheses stay part of them.
    int depth = 1, count = 0;
    for (int done = 0; !done;) {
        if (count >= maxparms) {
            PC_ReportSourceError(source, "define %s with too many parms", define->name);
            return 0;
        }
        if (count >= define->numparms) {
            PC_ReportSourceWarning(source, "define %s has too many parms", define->name);
            return 0;
        }
        ScriptToken *last = nullptr;
        for (;;) {
            if (!PC_RawToken(source, &token)) {
                PC_ReportSourceError(source, "define %s incomplete", define->name);
                return 0;
            }
            if (!strcmp(token.text, ",") && depth == 1) {
                if (!parms[count])
                    PC_ReportSourceWarning(source, "too many comma's");
                break;
            }
            if (!strcmp(token.text, "(")) {
                depth++;
            } else if (!strcmp(token.text, ")")) {
                if (--depth == 0) {
                    if (!parms[define->numparms - 1])
                        PC_ReportSourceWarning(source, "too few define parms");
                    done = 1;
                    break;
                }
            }
            PC_AppendToken(&parms[count], &last, PC_CopyToken(&token));
        }
        count++;
    }
    return 1;
}

// The argument's token texts without separators, cut to fit, between
// double quotes.
static void PC_Stringize(const ScriptToken *argument, ScriptToken *out)
{
    memset(out, 0, sizeof(*out));
    out->type = TOKEN_STRING;
    out->text[0] = '"';
    size_t length = 1;
    for (const ScriptToken *t = argument; t; t = t->next) {
        size_t n = strlen(t->text);
        if (length + n > MAX_TOKEN - 3)
            n = MAX_TOKEN - 3 - length;
        memcpy(out->text + length, t->text, n);
        length += n;
    }
    out->text[length++] = '"';
    out->text[length] = 0;
    out->subtype = (int)length;
}

// Pastes t2 onto t1 (the "##" operator); 0 when the two cannot merge.
static int PC_MergeTokens(ScriptToken *t1, const ScriptToken *t2)
{
    char text[MAX_TOKEN];
    if (t1->type == TOKEN_NAME && (t2->type == TOKEN_NAME || t2->type == TOKEN_NUMBER)) {
        Com_sprintf(text, sizeof(text), "%s", t1->text);
        J_strcat(text, sizeof(text), t2->text);
    } else if (t1->type == TOKEN_STRING && t2->type == TOKEN_STRING) {
        // The closing quote of the first and the opening quote of the
        // second go.
        J_strncpyz(text, t1->text, sizeof(text));
        size_t n = strlen(text);
        if (n && text[n - 1] == '"')
            text[n - 1] = 0;
        J_strcat(text, sizeof(text), t2->text[0] == '"' ? t2->text + 1 : t2->text);
    } else {
        return 0;
    }
    J_strncpyz(t1->text, text, sizeof(t1->text));
    t1->subtype = (int)strlen(t1->text);
    return 1;
}

static int PC_ExpandMacro(PrecompSource *source, const MacroDefinition *define, const ScriptToken *deftoken,
                          ScriptToken **first, ScriptToken **last)
{
    *first = *last = nullptr;
    if (define->builtin)
        return PC_ExpandBuiltin(source, deftoken, define, first, last);
    ScriptToken *parms[MAX_DEFINE_PARMS];
    for (ScriptToken *&p : parms)
        p = nullptr;
    if (define->numparms && !PC_ReadMacroArguments(source, define, parms, MAX_DEFINE_PARMS)) {
        for (ScriptToken *p : parms)
            PC_FreeTokenList(p);
        return 0;
    }

    for (const ScriptToken *dt = define->tokens; dt; dt = dt->next) {
        int parm = dt->type == TOKEN_NAME ? PC_FindParm(define, dt->text) : -1;
        if (parm >= 0) {
            for (const ScriptToken *pt = parms[parm]; pt; pt = pt->next)
                PC_AppendToken(first, last, PC_CopyToken(pt));
            continue;
        }
        if (dt->type == TOKEN_PUNCTUATION && !strcmp(dt->text, "#")) {
            int next = dt->next && dt->next->type == TOKEN_NAME ? PC_FindParm(define, dt->next->text) : -1;
            if (next < 0) {
                PC_ReportSourceWarning(source, "stringizing operator without define parameter");
                continue;
            }
            ScriptToken text;
            PC_Stringize(parms[next], &text);
            PC_AppendToken(first, last, PC_CopyToken(&text));
            dt = dt->next;
            continue;
        }
        PC_AppendToken(first, last, PC_CopyToken(dt));
    }
    for (ScriptToken *p : parms)
        PC_FreeTokenList(p);

    // Pastes, left to right, again at the same place: a ## b ## c is one.
    for (ScriptToken *t = *first; t;) {
        ScriptToken *merge = t->next;
        if (merge && merge->type == TOKEN_PUNCTUATION && !strcmp(merge->text, "##") && merge->next) {
            ScriptToken *t2 = merge->next;
            if (!PC_MergeTokens(t, t2)) {
                PC_ReportSourceError(source, "can't merge %s with %s", t->text, t2->text);
                PC_FreeTokenList(*first);
                *first = *last = nullptr;
                return 0;
            }
            t->next = t2->next;
            if (*last == t2)
                *last = t;
            PC_FreeToken(merge);
            PC_FreeToken(t2);
            continue;
        }
        t = t->next;
    }
    return 1;
}

int PC_ExpandMacroIntoSource(PrecompSource *source, const ScriptToken *deftoken, MacroDefinition *define)
{
    ScriptToken *first, *last;
    if (!PC_ExpandMacro(source, define, deftoken, &first, &last))
        return 0;
    if (!first)
        return 0;
    last->next = source->tokens;
    source->tokens = first;
    return 1;
}

// ---------------------------------------------------------------------------
// Reading expanded tokens

int PC_NextToken(PrecompSource *source, ScriptToken *token)
{
    for (;;) {
        if (!PC_RawToken(source, token))
            return 0;
        if (token->type == TOKEN_PUNCTUATION && token->text[0] == '#') {
            if (!PC_HandleHashDirective(source))
                return 0;
            continue;
        }
        if (token->type == TOKEN_PUNCTUATION && token->text[0] == '$') {
            if (!PC_HandleDollarDirective(source))
                return 0;
            continue;
        }
        // A run of strings joins from the right: the next expanded token is
        // read first.
        if (token->type == TOKEN_STRING) {
            ScriptToken next;
            if (PC_NextToken(source, &next)) {
                if (next.type == TOKEN_STRING) {
                    size_t length = strlen(token->text);
                    if (length - 1 + strlen(next.text + 1) >= MAX_TOKEN - 1) {
                        PC_ReportSourceError(source, "string longer than MAX_TOKEN %d\n", MAX_TOKEN);
                        return 0;
                    }
                    token->text[length - 1] = 0;
                    J_strcat(token->text, sizeof(token->text), next.text + 1);
                    token->subtype = (int)strlen(token->text);
                } else {
                    PC_UnreadToken(source, &next);
                }
            }
        }
        if (source->skip > 0)
            continue;
        if (token->type == TOKEN_NAME) {
            MacroDefinition *define = PC_FindDefine(source, token->text);
            if (define) {
                if (!PC_ExpandMacroIntoSource(source, token, define))
                    return 0;
                continue;
            }
        }
        source->token = *token;
        return 1;
    }
}

int PC_RequireToken(PrecompSource *source, ScriptToken *token)
{
    if (PC_NextToken(source, token))
        return 1;
    PC_ReportSourceError(source, "couldn't read expected token");
    return 0;
}

int PC_RequireString(PrecompSource *source, const char *text)
{
    ScriptToken token;
    if (!PC_NextToken(source, &token)) {
        PC_ReportSourceError(source, "couldn't find expected %s", text);
        return 0;
    }
    if (strcmp(token.text, text)) {
        PC_ReportSourceError(source, "expected %s, found %s", text, token.text);
        return 0;
    }
    return 1;
}

int PC_RequireType(PrecompSource *source, int type, int subtype, ScriptToken *token)
{
    if (!PC_RequireToken(source, token))
        return 0;
    char why[MAX_TOKEN + 64];
    if (Script_TokenHasType(token, type, subtype, why, sizeof(why)))
        return 1;
    // A punctuation mark of another number is told by its own text.
    if (!why[0])
        Com_sprintf(why, sizeof(why), "found %s", token->text);
    PC_ReportSourceError(source, "%s", why);
    return 0;
}

int PC_AcceptString(PrecompSource *source, const char *text)
{
    ScriptToken token;
    if (!PC_NextToken(source, &token))
        return 0;
    if (!strcmp(token.text, text))
        return 1;
    PC_UnreadToken(source, &token);
    return 0;
}

int PC_AcceptType(PrecompSource *source, int type, int subtype, ScriptToken *token)
{
    ScriptToken t;
    if (!PC_NextToken(source, &t))
        return 0;
    if (!Script_TokenHasType(&t, type, subtype, nullptr, 0)) {
        PC_UnreadToken(source, &t);
        return 0;
    }
    *token = t;
    return 1;
}

int PC_SkipPastString(PrecompSource *source, const char *text)
{
    ScriptToken token;
    while (PC_NextToken(source, &token))
        if (!strcmp(token.text, text))
            return 1;
    return 0;
}

void PC_PushBackLastToken(PrecompSource *source)
{
    PC_UnreadToken(source, &source->token);
}

void PC_PushBackToken(PrecompSource *source, const ScriptToken *token)
{
    PC_UnreadToken(source, token);
}

// ---------------------------------------------------------------------------
// Directives

static void PC_NormalizePath(char *path)
{
    char *out = path;
    for (const char *in = path; *in; in++) {
        int separator = *in == '/' || *in == '\\';
        if (separator && (in[1] == '/' || in[1] == '\\'))
            continue;   // a run of separators leaves its last one
        *out++ = separator ? '\\' : *in;
    }
    *out = 0;
}

static int PC_IsOnStack(const PrecompSource *source, const char *filename)
{
    for (const ScriptRecord *s = source->scriptstack; s; s = s->next)
        if (!Str_CompareNoCase(s->filename, filename))
            return 1;
    return 0;
}

static int PC_HandleInclude(PrecompSource *source)
{
    if (source->skip > 0)
        return 1;
    ScriptToken token;
    if (!PC_RawToken(source, &token)) {
        PC_ReportSourceError(source, "#include without file name");
        return 0;
    }
    if (token.linespassed > 0) {
        PC_UnreadToken(source, &token);
        PC_ReportSourceError(source, "#include without file name");
        return 0;
    }
    char path[MAX_SCRIPT_PATH];
    ScriptRecord *script = nullptr;
    if (token.type == TOKEN_STRING) {
        Script_StripQuotes(token.text);
        PC_NormalizePath(token.text);
        J_strncpyz(path, token.text, sizeof(path));
        script = Script_LoadFile(path);
        if (!script) {
            Com_sprintf(path, sizeof(path), "%s%s", source->includefolder, token.text);
            script = Script_LoadFile(path);
        }
    } else if (token.type == TOKEN_PUNCTUATION && token.text[0] == '<') {
        // Raw tokens of the same line, backslashes included (they are path
        // separators here, not line continuations).
        char name[MAX_SCRIPT_PATH] = "";
        int closed = 0;
        while (PC_RawToken(source, &token)) {
            if (token.linespassed) {
                PC_UnreadToken(source, &token);
                break;
            }
            if (token.type == TOKEN_PUNCTUATION && token.text[0] == '>') {
                closed = 1;
                break;
            }
            J_strcat(name, sizeof(name), token.text);
        }
        if (!closed)
            PC_ReportSourceWarning(source, "#include missing trailing >");
        if (!name[0]) {
            PC_ReportSourceError(source, "#include without file name between < >");
            return 0;
        }
        PC_NormalizePath(name);
        Com_sprintf(path, sizeof(path), "%s%s", source->includefolder, name);
        script = Script_LoadFile(path);
    } else {
        PC_ReportSourceError(source, "#include without file name");
        return 0;
    }
    if (!script) {
        PC_ReportSourceError(source, "file %s not found", path);
        return 0;
    }
    if (PC_IsOnStack(source, script->filename)) {
        PC_ReportSourceError(source, "%s recursively included", script->filename);
        Script_Free(script);
        return 1;
    }
    if (source->punctuations)
        Script_SetPunctuations(script, source->punctuations);
    script->next = source->scriptstack;
    source->scriptstack = script;
    return 1;
}

// The name a directive works on, read on its own line: `none` is reported
// when the line holds nothing, `notName` (with the token's text) when the
// token is no name, which is pushed back.
static int PC_DirectiveName(PrecompSource *source, ScriptToken *token, const char *none, const char *notName)
{
    if (!PC_LineToken(source, token)) {
        PC_ReportSourceError(source, "%s", none);
        return 0;
    }
    if (token->type != TOKEN_NAME) {
        PC_UnreadToken(source, token);
        PC_ReportSourceError(source, notName, token->text);
        return 0;
    }
    return 1;
}

static int PC_HandleUndef(PrecompSource *source)
{
    if (source->skip > 0)
        return 1;
    ScriptToken token;
    if (!PC_DirectiveName(source, &token, "undef without name", "expected name, found %s"))
        return 0;
    MacroDefinition *define = PC_FindDefine(source, token.text);
    if (!define)
        return 1;
    if (define->flags & DEFINE_FIXED) {
        PC_ReportSourceWarning(source, "can't undef %s", token.text);
        return 1;
    }
    PC_RemoveDefine(source, define);
    return 1;
}

static int PC_HandleDefine(PrecompSource *source)
{
    if (source->skip > 0)
        return 1;
    ScriptToken token;
    if (!PC_DirectiveName(source, &token, "#define without name", "expected name after #define, found %s"))
        return 0;
    MacroDefinition *old = PC_FindDefine(source, token.text);
    if (old) {
        if (old->flags & DEFINE_FIXED) {
            PC_ReportSourceError(source, "can't redefine %s", token.text);
            return 0;
        }
        PC_ReportSourceWarning(source, "redefinition of %s", token.text);
        PC_RemoveDefine(source, old);
    }
    MacroDefinition *define = PC_NewDefine(token.text);
    PC_AddDefineToHash(source->definehash, define);

    if (!PC_LineToken(source, &token))
        return 1;   // an empty define
    // A parameter list only when the parenthesis touches the name.
    if (token.whitespaceend == token.whitespacestart && !strcmp(token.text, "(")) {
        ScriptToken *last = nullptr;
        if (!PC_AcceptString(source, ")")) {
            for (;;) {
                if (!PC_LineToken(source, &token)) {
                    PC_ReportSourceError(source, "expected define parameter");
                    return 0;
                }
                if (token.type != TOKEN_NAME) {
                    PC_ReportSourceError(source, "invalid define parameter");
                    return 0;
                }
                if (PC_FindParm(define, token.text) >= 0) {
                    PC_ReportSourceError(source, "two the same define parameters");
                    return 0;
                }
                PC_AppendToken(&define->parms, &last, PC_CopyToken(&token));
                define->numparms++;
                if (!PC_LineToken(source, &token)) {
                    PC_ReportSourceError(source, "define parameters not terminated");
                    return 0;
                }
                if (!strcmp(token.text, ")"))
                    break;
                if (strcmp(token.text, ",")) {
                    PC_ReportSourceError(source, "define not terminated");
                    return 0;
                }
            }
        }
        if (!PC_LineToken(source, &token))
            return 1;
    }
    ScriptToken *last = nullptr;
    do {
        if (token.type == TOKEN_NAME && !strcmp(token.text, define->name)) {
            PC_ReportSourceWarning(source, "recursive define (removed recursion)");
            continue;
        }
        ScriptToken *t = PC_CopyToken(&token);
        t->whitespacestart = t->whitespaceend = nullptr;
        t->linespassed = 0;
        PC_AppendToken(&define->tokens, &last, t);
    } while (PC_LineToken(source, &token));
    if (define->tokens && (!strcmp(define->tokens->text, "##") || !strcmp(last->text, "##"))) {
        PC_ReportSourceError(source, "define with misplaced ##");
        return 0;
    }
    return 1;
}

static int PC_HandleIfdefCommon(PrecompSource *source, int type)
{
    // Both directives report with the ifdef texts.
    ScriptToken token;
    if (!PC_DirectiveName(source, &token, "#ifdef without name", "expected name after #ifdef, found %s"))
        return 0;
    int defined = PC_FindDefine(source, token.text) != nullptr;
    PC_PushIndent(source, type, type == INDENT_IFDEF ? !defined : defined);
    return 1;
}

static int PC_HandleIfdef(PrecompSource *source)
{
    return PC_HandleIfdefCommon(source, INDENT_IFDEF);
}

static int PC_HandleIfndef(PrecompSource *source)
{
    return PC_HandleIfdefCommon(source, INDENT_IFNDEF);
}

static int PC_HandleElse(PrecompSource *source)
{
    int type, skip;
    PC_PopIndent(source, &type, &skip);
    if (!type) {
        PC_ReportSourceError(source, "misplaced #else");
        return 0;
    }
    if (type == INDENT_ELSE) {
        PC_ReportSourceError(source, "#else after #else");
        return 0;
    }
    PC_PushIndent(source, INDENT_ELSE, !skip);
    return 1;
}

static int PC_HandleEndif(PrecompSource *source)
{
    int type, skip;
    PC_PopIndent(source, &type, &skip);
    if (!type) {
        PC_ReportSourceError(source, "misplaced #endif");
        return 0;
    }
    return 1;
}

static int PC_HandleLine(PrecompSource *source)
{
    PC_ReportSourceError(source, "#line directive not supported");
    return 0;
}

static int PC_HandleError(PrecompSource *source)
{
    ScriptToken token;
    if (!PC_RawToken(source, &token))
        token.text[0] = 0;
    PC_ReportSourceError(source, "#error directive: %s", token.text);
    return 0;
}

static int PC_HandlePragma(PrecompSource *source)
{
    PC_ReportSourceWarning(source, "#pragma directive not supported");
    ScriptToken token;
    while (PC_LineToken(source, &token))
        ;
    return 1;
}

struct directiveEntry {
    const char *name;
    int (*handler)(PrecompSource *source);
};

static const directiveEntry hashDirectives[] = {
    {"if", PC_HandleIf},         {"ifdef", PC_HandleIfdef},     {"ifndef", PC_HandleIfndef},
    {"elif", PC_HandleElif},     {"else", PC_HandleElse},       {"endif", PC_HandleEndif},
    {"include", PC_HandleInclude}, {"define", PC_HandleDefine}, {"undef", PC_HandleUndef},
    {"line", PC_HandleLine},     {"error", PC_HandleError},     {"pragma", PC_HandlePragma},
    {"eval", PC_HandleEval},     {"evalfloat", PC_HandleEvalFloat},
};

static const directiveEntry dollarDirectives[] = {
    {"evalint", PC_HandleDollarEvalInt},
    {"evalfloat", PC_HandleDollarEvalFloat},
};

static int PC_HandleHashDirective(PrecompSource *source)
{
    ScriptToken token;
    if (!PC_RawToken(source, &token)) {
        PC_ReportSourceError(source, "found # without name");
        return 0;
    }
    if (token.linespassed) {
        PC_UnreadToken(source, &token);
        PC_ReportSourceError(source, "found # at end of line");
        return 0;
    }
    if (token.type == TOKEN_NAME) {
        for (const directiveEntry &d : hashDirectives)
            if (!strcmp(d.name, token.text))
                return d.handler(source);
    }
    PC_ReportSourceError(source, "unknown precompiler directive %s", token.text);
    return 0;
}

static int PC_HandleDollarDirective(PrecompSource *source)
{
    ScriptToken token;
    if (!PC_RawToken(source, &token)) {
        PC_ReportSourceError(source, "found $ without name");
        return 0;
    }
    if (token.linespassed) {
        PC_UnreadToken(source, &token);
        PC_ReportSourceError(source, "found $ at end of line");
        return 0;
    }
    if (token.type == TOKEN_NAME) {
        for (const directiveEntry &d : dollarDirectives)
            if (!strcmp(d.name, token.text))
                return d.handler(source);
    }
    PC_UnreadToken(source, &token);
    PC_ReportSourceError(source, "unknown precompiler directive %s", token.text);
    return 0;
}

// ---------------------------------------------------------------------------
// Sources

static PrecompSource *PC_NewSource(ScriptRecord *script, const char *name, int withGlobals)
{
    PrecompSource *source = (PrecompSource *)BotMemAllocCleared((int)sizeof(PrecompSource));
    MacroDefinition **hash =
        (MacroDefinition **)BotMemAllocCleared(DEFINE_HASH_SIZE * (int)sizeof(MacroDefinition *));
    if (!source || !hash) {
        BotMemFree(source);
        BotMemFree(hash);
        Script_Free(script);
        return nullptr;
    }
    J_strncpyz(source->filename, name, sizeof(source->filename));
    source->scriptstack = script;
    script->next = nullptr;
    source->definehash = hash;
    // Newest first, each put at the head of its bucket: of several global
    // defines of one name the first inserted is found.
    if (withGlobals) {
        for (const MacroDefinition *d = globalDefines; d; d = d->next)
            PC_AddDefineToHash(source->definehash, PC_CopyDefine(d));
    }
    return source;
}

PrecompSource *PC_OpenSourceFile(const char *filename)
{
    ScriptRecord *script = Script_LoadFile(filename);
    if (!script)
        return nullptr;
    return PC_NewSource(script, filename, 1);
}

PrecompSource *PC_OpenSourceMemory(const char *text, int length, const char *name)
{
    ScriptRecord *script = Script_LoadMemory(text, length, name);
    if (!script)
        return nullptr;
    return PC_NewSource(script, name, 1);
}

void PC_CloseSource(PrecompSource *source)
{
    if (!source)
        return;
    while (source->scriptstack) {
        ScriptRecord *s = source->scriptstack;
        source->scriptstack = s->next;
        Script_Free(s);
    }
    PC_FreeTokenList(source->tokens);
    if (source->definehash) {
        for (int i = 0; i < DEFINE_HASH_SIZE; i++) {
            MacroDefinition *d = source->definehash[i];
            while (d) {
                MacroDefinition *next = d->hashnext;
                PC_FreeDefine(d);
                d = next;
            }
        }
    }
    while (source->indentstack) {
        ConditionalFrame *f = source->indentstack;
        source->indentstack = f->next;
        BotMemFree(f);
    }
    BotMemFree(source->definehash);
    BotMemFree(source);
}

void PC_SetScriptFolder(const char *folder)
{
    Script_SetFolder(folder);
}

void PC_SetIncludeFolder(PrecompSource *source, const char *folder)
{
    char text[MAX_SOURCE_NAME + 1];
    J_strncpyz(text, folder ? folder : "", sizeof(text));
    size_t n = strlen(text);
    if (n && text[n - 1] != '\\' && text[n - 1] != '/') {
        text[n] = '\\';
        text[n + 1] = 0;
    }
    J_strncpyz(source->includefolder, text, sizeof(source->includefolder));
}

void PC_SetSourcePunctuations(PrecompSource *source, const PunctuationDef *table)
{
    source->punctuations = table;
    for (ScriptRecord *s = source->scriptstack; s; s = s->next)
        Script_SetPunctuations(s, table);
}

void PC_AddBuiltins(PrecompSource *source)
{
    static const struct {
        const char *name;
        int builtin;
    } builtins[] = {
        {"__LINE__", BUILTIN_LINE},
        {"__FILE__", BUILTIN_FILE},
        {"__DATE__", BUILTIN_DATE},
        {"__TIME__", BUILTIN_TIME},
    };
    for (const auto &b : builtins) {
        MacroDefinition *define = PC_NewDefine(b.name);
        define->flags = DEFINE_FIXED;
        define->builtin = b.builtin;
        PC_AddDefineToHash(source->definehash, define);
    }
}

// ---------------------------------------------------------------------------
// Global defines

MacroDefinition *PC_DefineFromText(const char *text)
{
    // A source of its own, without the global defines: the text stands
    // alone (names are not checked against the others).
    ScriptRecord *script = Script_LoadMemory(text, (int)strlen(text), "*extern");
    if (!script)
        return nullptr;
    PrecompSource *source = PC_NewSource(script, "*extern", 0);
    if (!source)
        return nullptr;
    int ok = PC_HandleDefine(source);
    MacroDefinition *define = nullptr;
    for (int i = 0; i < DEFINE_HASH_SIZE && !define; i++) {
        if (source->definehash[i]) {
            define = source->definehash[i];
            source->definehash[i] = define->hashnext;
        }
    }
    PC_CloseSource(source);
    if (define && !ok) {
        PC_FreeDefine(define);
        define = nullptr;
    }
    if (define)
        define->hashnext = define->next = nullptr;
    return define;
}

int PC_InsertGlobalDefine(const char *text)
{
    MacroDefinition *define = PC_DefineFromText(text ? text : "");
    if (!define)
        return 0;
    define->next = globalDefines;
    globalDefines = define;
    return 1;
}

int PC_DefineInSource(PrecompSource *source, const char *text)
{
    MacroDefinition *define = PC_DefineFromText(text);
    if (!define)
        return 0;
    PC_AddDefineToHash(source->definehash, define);
    return 1;
}

int PC_DeleteGlobalDefine(const char *name)
{
    for (MacroDefinition **link = &globalDefines; *link; link = &(*link)->next) {
        if (!strcmp((*link)->name, name)) {
            MacroDefinition *d = *link;
            *link = d->next;
            PC_FreeDefine(d);
            return 1;
        }
    }
    return 0;
}

void PC_DeleteAllGlobalDefines(void)
{
    while (globalDefines) {
        MacroDefinition *d = globalDefines;
        globalDefines = d->next;
        PC_FreeDefine(d);
    }
}

// ---------------------------------------------------------------------------
// Source handles

static PrecompSource *PC_SourceOfHandle(int handle)
{
    if (handle < 1 || handle >= MAX_SOURCE_HANDLES)
        return nullptr;
    return sourceHandles[handle];
}

int PC_OpenSourceHandle(const char *filename)
{
    int handle = 1;
    while (handle < MAX_SOURCE_HANDLES && sourceHandles[handle])
        handle++;
    if (handle >= MAX_SOURCE_HANDLES)
        return 0;
    PC_SetScriptFolder("");
    PrecompSource *source = PC_OpenSourceFile(filename);
    if (!source)
        return 0;
    sourceHandles[handle] = source;
    return handle;
}

int PC_CloseSourceHandle(int handle)
{
    PrecompSource *source = PC_SourceOfHandle(handle);
    if (!source)
        return 0;
    PC_CloseSource(source);
    sourceHandles[handle] = nullptr;
    return 1;
}

int PC_HandleNextToken(int handle, HandleToken *out)
{
    PrecompSource *source = PC_SourceOfHandle(handle);
    if (!source)
        return 0;
    ScriptToken token;
    if (!PC_NextToken(source, &token)) {
        // Nothing half-read reaches the module.
        memset(out, 0, sizeof(*out));
        return 0;
    }
    out->type = token.type;
    out->subtype = token.subtype;
    out->intvalue = (int)token.intval;
    out->floatvalue = (float)token.floatval;
    J_strncpyz(out->text, token.text, sizeof(out->text));
    if (out->type == TOKEN_STRING)
        Script_StripQuotes(out->text);
    return 1;
}

int PC_HandleFileAndLine(int handle, char *filename, int *line)
{
    PrecompSource *source = PC_SourceOfHandle(handle);
    if (!source)
        return 0;
    J_strncpyz(filename, source->filename, MAX_SOURCE_NAME);
    *line = source->scriptstack ? source->scriptstack->line : 0;
    return 1;
}

void PC_ReportOpenHandles(void)
{
    for (int i = 1; i < MAX_SOURCE_HANDLES; i++) {
        const PrecompSource *source = sourceHandles[i];
        if (source)
            BotImport_Print(BOTPRINT_ERROR, "file %s still open in precompiler\n",
                            source->scriptstack ? source->scriptstack->filename : source->filename);
    }
}
