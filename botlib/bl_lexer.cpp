// The script lexer: the text of one script (a file or a block of memory)
// as C-like tokens: quoted strings and literals, numbers in five notations,
// names and 52 punctuation marks, with white space and both comment forms
// skipped and lines counted for messages.  It knows nothing of directives
// or defines: the precompiler stacks scripts and expands over the tokens.
//
// Files are read through the engine's file slots and condensed (comments
// dropped, runs of blanks and of line breaks folded), so the lines that
// messages name are lines of the condensed text.
#include "botlib/bl_local.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

const PunctuationDef defaultPunctuations[PUNCTUATION_COUNT + 1] = {
    {">>=", P_RSHIFT_ASSIGN, nullptr}, {"<<=", P_LSHIFT_ASSIGN, nullptr}, {"...", P_PARMS, nullptr},
    {"##", P_PRECOMPMERGE, nullptr},   {"&&", P_LOGIC_AND, nullptr},      {"||", P_LOGIC_OR, nullptr},
    {">=", P_LOGIC_GEQ, nullptr},      {"<=", P_LOGIC_LEQ, nullptr},      {"==", P_LOGIC_EQ, nullptr},
    {"!=", P_LOGIC_UNEQ, nullptr},     {"*=", P_MUL_ASSIGN, nullptr},     {"/=", P_DIV_ASSIGN, nullptr},
    {"%=", P_MOD_ASSIGN, nullptr},     {"+=", P_ADD_ASSIGN, nullptr},     {"-=", P_SUB_ASSIGN, nullptr},
    {"++", P_INC, nullptr},            {"--", P_DEC, nullptr},            {"&=", P_BIN_AND_ASSIGN, nullptr},
    {"|=", P_BIN_OR_ASSIGN, nullptr},  {"^=", P_BIN_XOR_ASSIGN, nullptr}, {">>", P_RSHIFT, nullptr},
    {"<<", P_LSHIFT, nullptr},         {"->", P_POINTERREF, nullptr},     {"::", P_CPP1, nullptr},
    {".*", P_CPP2, nullptr},           {"*", P_MUL, nullptr},             {"/", P_DIV, nullptr},
    {"%", P_MOD, nullptr},             {"+", P_ADD, nullptr},             {"-", P_SUB, nullptr},
    {"=", P_ASSIGN, nullptr},          {"&", P_BIN_AND, nullptr},         {"|", P_BIN_OR, nullptr},
    {"^", P_BIN_XOR, nullptr},         {"~", P_BIN_NOT, nullptr},         {"!", P_LOGIC_NOT, nullptr},
    {">", P_LOGIC_GREATER, nullptr},   {"<", P_LOGIC_LESS, nullptr},      {".", P_REF, nullptr},
    {",", P_COMMA, nullptr},           {";", P_SEMICOLON, nullptr},       {":", P_COLON, nullptr},
    {"?", P_QUESTIONMARK, nullptr},    {"(", P_PARENTHESESOPEN, nullptr}, {")", P_PARENTHESESCLOSE, nullptr},
    {"{", P_BRACEOPEN, nullptr},       {"}", P_BRACECLOSE, nullptr},      {"[", P_SQBRACKETOPEN, nullptr},
    {"]", P_SQBRACKETCLOSE, nullptr},  {"\\", P_BACKSLASH, nullptr},      {"#", P_PRECOMP, nullptr},
    {"$", P_DOLLAR, nullptr},          {nullptr, 0, nullptr},
};

// The library-wide folder put in front of every file name the lexer opens.
static char scriptFolder[SCRIPT_FOLDER_LENGTH];

static int Script_SkipBlanks(ScriptRecord *script);
static int Script_ReadEscape(ScriptRecord *script, char *out);
static int Script_LexQuoted(ScriptRecord *script, ScriptToken *token, int quote);
static int Script_LexName(ScriptRecord *script, ScriptToken *token);
static int Script_LexNumber(ScriptRecord *script, ScriptToken *token);
static void Script_ComputeNumberValues(ScriptToken *token);
static int Script_LexPunctuation(ScriptRecord *script, ScriptToken *token);
static int Script_LexPrimitive(ScriptRecord *script, ScriptToken *token);
static void Script_Report(ScriptRecord *script, int type, int silencedBy, const char *fmt, va_list args);

// Character classes of the C locale (bytes of 128 or more are none of them).
static int IsDigit(int c) { return c >= '0' && c <= '9'; }
static int IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static int IsNameChar(int c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
// White space is every byte whose signed value is at most the blank's,
// which takes in every byte of 128 or more.
static int IsBlank(char c) { return (signed char)c <= ' '; }

// ---------------------------------------------------------------------------
// Loading and life cycle

// A zero-filled record with room for length bytes of text and a terminator.
static ScriptRecord *Script_Allocate(int length, const char *name)
{
    ScriptRecord *script = (ScriptRecord *)BotMemAllocCleared((int)sizeof(ScriptRecord) + length + 1);
    if (!script)
        return nullptr;
    J_strncpyz(script->filename, name, sizeof(script->filename));
    script->buffer = (char *)(script + 1);
    script->buffer[length] = 0;
    script->length = length;
    script->readpos = script->lastreadpos = script->buffer;
    script->whitespacestart = script->whitespaceend = script->buffer;
    script->endpos = script->buffer + length;
    script->line = script->prevline = 1;
    script->punctable = defaultPunctuations;
    return script;
}

ScriptRecord *Script_LoadFile(const char *filename)
{
    char path[MAX_SCRIPT_PATH];
    if (scriptFolder[0])
        Com_sprintf(path, sizeof(path), "%s/%s", scriptFolder, filename);
    else
        J_strncpyz(path, filename, sizeof(path));
    if (!botimport.fileopen || !botimport.fileread || !botimport.fileclose)
        return nullptr;
    int handle = 0;
    int length = botimport.fileopen(path, &handle, FSH_MODE_READ);
    if (!handle)
        return nullptr;
    if (length < 0)
        length = 0;
    ScriptRecord *script = Script_Allocate(length, filename);
    if (!script) {
        botimport.fileclose(handle);
        return nullptr;
    }
    int got = botimport.fileread(script->buffer, length, handle);
    botimport.fileclose(handle);
    // A short read keeps what came; the rest stays zero and ends the text.
    if (got < 0)
        got = 0;
    script->buffer[got < length ? got : length] = 0;
    script->length = Com_CondenseText(script->buffer);
    script->endpos = script->buffer + script->length;
    return script;
}

ScriptRecord *Script_LoadMemory(const char *text, int length, const char *name)
{
    if (length < 0)
        length = 0;
    ScriptRecord *script = Script_Allocate(length, name);
    if (!script)
        return nullptr;
    memcpy(script->buffer, text, (size_t)length);
    return script;
}

void Script_Free(ScriptRecord *script)
{
    if (!script)
        return;
    BotMemFree(script->punctchains);
    BotMemFree(script);
}

void Script_SetFolder(const char *folder)
{
    J_strncpyz(scriptFolder, folder ? folder : "", sizeof(scriptFolder));
}

// The chains live in one block: 256 heads, then a copy of every row whose
// next link orders the rows of one first character longest first (rows of
// equal length in table order).
void Script_BuildPunctuationChains(ScriptRecord *script, const PunctuationDef *table)
{
    int rows = 0;
    while (table[rows].text)
        rows++;
    BotMemFree(script->punctchains);
    script->punctchains = (PunctuationDef **)BotMemAllocCleared(256 * (int)sizeof(PunctuationDef *) +
                                                                rows * (int)sizeof(PunctuationDef));
    if (!script->punctchains)
        return;
    PunctuationDef *copies = (PunctuationDef *)(script->punctchains + 256);
    for (int i = 0; i < rows; i++) {
        PunctuationDef *row = &copies[i];
        *row = table[i];
        row->next = nullptr;
        size_t length = strlen(row->text);
        PunctuationDef **link = &script->punctchains[(unsigned char)row->text[0]];
        while (*link && strlen((*link)->text) >= length)
            link = &(*link)->next;
        row->next = *link;
        *link = row;
    }
}

void Script_SetPunctuations(ScriptRecord *script, const PunctuationDef *table)
{
    script->punctable = table ? table : defaultPunctuations;
    Script_BuildPunctuationChains(script, script->punctable);
}

void Script_SetFlags(ScriptRecord *script, int flags) { script->flags = flags; }
int Script_GetFlags(const ScriptRecord *script) { return script->flags; }

void Script_Reset(ScriptRecord *script)
{
    script->readpos = script->lastreadpos = script->buffer;
    script->whitespacestart = script->whitespaceend = script->buffer;
    script->line = script->prevline = 1;
    script->haspushback = 0;
    memset(&script->token, 0, sizeof(script->token));
}

int Script_AtEnd(const ScriptRecord *script)
{
    return script->readpos >= script->endpos;
}

// ---------------------------------------------------------------------------
// Messages

static void Script_Report(ScriptRecord *script, int type, int silencedBy, const char *fmt, va_list args)
{
    if (script->flags & silencedBy)
        return;
    char text[MAX_TOKEN];
    vsnprintf(text, sizeof(text), fmt, args);
    text[sizeof(text) - 1] = 0;
    BotImport_Print(type, "file %s, line %d: %s\n", script->filename, script->line, text);
}

void Script_ReportError(ScriptRecord *script, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    Script_Report(script, BOTPRINT_ERROR, LEXF_NO_ERRORS, fmt, args);
    va_end(args);
}

void Script_ReportWarning(ScriptRecord *script, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    Script_Report(script, BOTPRINT_WARNING, LEXF_NO_WARNINGS, fmt, args);
    va_end(args);
}

// ---------------------------------------------------------------------------
// White space and comments

// 1 with readpos at the next token, 0 at the end of the text.
static int Script_SkipBlanks(ScriptRecord *script)
{
    for (;;) {
        while (IsBlank(*script->readpos)) {
            if (!*script->readpos)
                return 0;
            if (*script->readpos == '\n')
                script->line++;
            script->readpos++;
        }
        char *p = script->readpos;
        if (p[0] == '/' && p[1] == '/') {
            p += 2;
            while (*p && *p != '\n')
                p++;
            if (!*p) {
                script->readpos = p;
                return 0;
            }
            script->line++;
            script->readpos = p + 1;
            continue;
        }
        if (p[0] == '/' && p[1] == '*') {
            // The search for the end starts after the opening star: "/*/"
            // does not close itself.
            p += 2;
            while (*p && !(p[0] == '*' && p[1] == '/')) {
                if (*p == '\n')
                    script->line++;
                p++;
            }
            if (!*p) {
                script->readpos = p;
                return 0;
            }
            script->readpos = p + 2;
            continue;
        }
        return 1;
    }
}

// ---------------------------------------------------------------------------
// Reading a token

int Script_NextToken(ScriptRecord *script, ScriptToken *token)
{
    if (script->haspushback) {
        script->haspushback = 0;
        *token = script->token;
        return 1;
    }
    script->lastreadpos = script->readpos;
    script->prevline = script->line;
    memset(token, 0, sizeof(*token));
    script->whitespacestart = token->whitespacestart = script->readpos;
    if (!Script_SkipBlanks(script))
        return 0;
    script->whitespaceend = token->whitespaceend = script->readpos;
    token->line = script->line;
    token->linespassed = script->line - script->prevline;

    int c = (unsigned char)script->readpos[0];
    int ok;
    if (c == '"')
        ok = Script_LexQuoted(script, token, '"');
    else if (c == '\'')
        ok = Script_LexQuoted(script, token, '\'');
    else if (IsDigit(c) || (c == '.' && IsDigit((unsigned char)script->readpos[1])))
        ok = Script_LexNumber(script, token);
    else if (script->flags & LEXF_PRIMITIVE)
        ok = Script_LexPrimitive(script, token);
    else if (IsLetter(c) || c == '_')
        ok = Script_LexName(script, token);
    else if (Script_LexPunctuation(script, token))
        ok = 1;
    else {
        Script_ReportError(script, "can't read token");
        ok = 0;
    }
    if (!ok)
        return 0;
    script->token = *token;
    return 1;
}

// One escape sequence at readpos (on the backslash) into *out; readpos ends
// after it.  0 when the character after the backslash starts no escape: a
// zero byte is stored and that character is read on as ordinary text.
static int Script_ReadEscape(ScriptRecord *script, char *out)
{
    script->readpos++;
    int c = (unsigned char)*script->readpos;
    int value;
    switch (c) {
    case '\\': value = '\\'; break;
    case 'n': value = '\n'; break;
    case 'r': value = '\r'; break;
    case 't': value = '\t'; break;
    case 'v': value = '\v'; break;
    case 'b': value = '\b'; break;
    case 'f': value = '\f'; break;
    case 'a': value = '\a'; break;
    case '\'': value = '\''; break;
    case '"': value = '"'; break;
    case '?': value = '?'; break;
    case 'x':
    default: {
        int hex = c == 'x';
        if (!hex && !IsDigit(c)) {
            Script_ReportError(script, "unknown escape char");
            *out = 0;
            return 1;
        }
        if (hex)
            script->readpos++;
        value = 0;
        for (;; script->readpos++) {
            int d = hex ? Com_HexDigitValue((unsigned char)*script->readpos)
                        : (IsDigit((unsigned char)*script->readpos) ? *script->readpos - '0' : -1);
            if (d < 0)
                break;
            // Kept from growing past what the test below needs.
            if (value <= 0xFF)
                value = value * (hex ? 16 : 10) + d;
        }
        if (value > 0xFF) {
            Script_ReportWarning(script, "too large value in escape character");
            value = 0xFF;
        }
        *out = (char)value;
        return 1;
    }
    }
    script->readpos++;
    *out = (char)value;
    return 1;
}

static int Script_LexQuoted(ScriptRecord *script, ScriptToken *token, int quote)
{
    token->type = quote == '"' ? TOKEN_STRING : TOKEN_LITERAL;
    int len = 0;
    token->text[len++] = (char)quote;
    script->readpos++;
    for (;;) {
        char c = *script->readpos;
        if (c == quote) {
            script->readpos++;
            if (script->flags & LEXF_NO_STRING_JOIN)
                break;
            // "ab" "cd" is one token: look past the white space for another
            // opening quote, and put the position back when none comes.
            char *after = script->readpos;
            int line = script->line;
            if (Script_SkipBlanks(script) && *script->readpos == quote) {
                script->readpos++;
                continue;
            }
            script->readpos = after;
            script->line = line;
            break;
        }
        if (!c) {
            Script_ReportError(script, "missing trailing quote");
            return 0;
        }
        if (c == '\n') {
            token->text[len] = 0;
            Script_ReportError(script, "newline inside string %s", token->text);
            return 0;
        }
        // At most MAX_TOKEN - 4 characters between the quotes: room is left
        // for the closing quote and the terminator.
        if (len > MAX_TOKEN - 4) {
            Script_ReportError(script, "string longer than MAX_TOKEN = %d", MAX_TOKEN);
            return 0;
        }
        if (c == '\\' && !(script->flags & LEXF_NO_ESCAPES)) {
            Script_ReadEscape(script, &token->text[len++]);
            continue;
        }
        token->text[len++] = c;
        script->readpos++;
    }
    token->text[len++] = (char)quote;
    token->text[len] = 0;
    token->subtype = len;
    return 1;
}

static int Script_LexName(ScriptRecord *script, ScriptToken *token)
{
    int len = 0;
    token->type = TOKEN_NAME;
    do {
        token->text[len++] = *script->readpos++;
        if (len >= MAX_TOKEN) {
            Script_ReportError(script, "name longer than MAX_TOKEN = %d", MAX_TOKEN);
            return 0;
        }
    } while (IsNameChar((unsigned char)*script->readpos));
    token->text[len] = 0;
    token->subtype = len;
    return 1;
}

static int Script_LexNumber(ScriptRecord *script, ScriptToken *token)
{
    token->type = TOKEN_NUMBER;
    char *p = script->readpos;
    int len = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X' || p[1] == 'b' || p[1] == 'B')) {
        int binary = p[1] == 'b' || p[1] == 'B';
        token->subtype = binary ? TOKEN_BINARY : TOKEN_HEX;
        token->text[len++] = *script->readpos++;
        token->text[len++] = *script->readpos++;
        for (;;) {
            int c = (unsigned char)*script->readpos;
            if (binary ? (c != '0' && c != '1') : Com_HexDigitValue(c) < 0)
                break;
            token->text[len++] = (char)c;
            script->readpos++;
            if (len >= MAX_TOKEN) {
                Script_ReportError(script, binary ? "binary number longer than MAX_TOKEN = %d"
                                                  : "hexadecimal number longer than MAX_TOKEN = %d",
                                   MAX_TOKEN);
                return 0;
            }
        }
    } else {
        int points = 0, high = 0;
        for (;;) {
            int c = (unsigned char)*script->readpos;
            if (c == '.')
                points++;
            else if (!IsDigit(c))
                break;
            else if (c == '8' || c == '9')
                high = 1;
            token->text[len++] = (char)c;
            script->readpos++;
            if (len >= MAX_TOKEN - 1) {
                Script_ReportError(script, "number longer than MAX_TOKEN = %d", MAX_TOKEN);
                return 0;
            }
        }
        token->subtype = token->text[0] == '0' && !high ? TOKEN_OCTAL : TOKEN_DECIMAL;
        if (points)
            token->subtype |= TOKEN_FLOAT;
    }
    token->text[len] = 0;
    // Either order of the two suffix letters is taken.
    for (int i = 0; i < 2; i++) {
        int c = *script->readpos;
        if ((c == 'l' || c == 'L') && !(token->subtype & TOKEN_LONG)) {
            script->readpos++;
            token->subtype |= TOKEN_LONG;
        } else if ((c == 'u' || c == 'U') && !(token->subtype & (TOKEN_UNSIGNED | TOKEN_FLOAT))) {
            script->readpos++;
            token->subtype |= TOKEN_UNSIGNED;
        }
    }
    Script_ComputeNumberValues(token);
    if (!(token->subtype & TOKEN_FLOAT))
        token->subtype |= TOKEN_INTEGER;
    return 1;
}

static void Script_ComputeNumberValues(ScriptToken *token)
{
    const char *p = token->text;
    token->intval = 0;
    token->floatval = 0;
    if (token->subtype & TOKEN_FLOAT) {
        double value = 0;
        while (IsDigit((unsigned char)*p))
            value = value * 10.0 + (*p++ - '0');
        if (*p == '.') {
            p++;
            double scale = 1;
            while (IsDigit((unsigned char)*p)) {
                scale *= 10.0;
                value += (*p++ - '0') / scale;
            }
        }
        token->floatval = value;
        // A second point stops the evaluation: the value stays as read so
        // far and the integer value 0.
        if (*p == '.')
            return;
        // Truncated toward zero; values beyond 32 bits keep their low bits.
        token->intval = value < 9.2e18 ? (unsigned int)(long long)value : 0u;
        return;
    }
    unsigned int base = 10;
    if (token->subtype & TOKEN_HEX) {
        base = 16;
        p += 2;
    } else if (token->subtype & TOKEN_BINARY) {
        base = 2;
        p += 2;
    } else if (token->subtype & TOKEN_OCTAL) {
        base = 8;
        p += 1;
    }
    unsigned int value = 0;
    for (; *p; p++)
        value = value * base + (unsigned int)Com_HexDigitValue((unsigned char)*p);
    token->intval = value;
    token->floatval = value;
}

static int Script_LexPunctuation(ScriptRecord *script, ScriptToken *token)
{
    if (!script->punctchains)
        Script_BuildPunctuationChains(script, script->punctable);
    if (!script->punctchains)
        return 0;
    for (const PunctuationDef *row = script->punctchains[(unsigned char)*script->readpos]; row; row = row->next) {
        size_t length = strlen(row->text);
        if (script->readpos + length > script->endpos)
            continue;
        if (strncmp(script->readpos, row->text, length))
            continue;
        J_strncpyz(token->text, row->text, sizeof(token->text));
        token->type = TOKEN_PUNCTUATION;
        token->subtype = row->number;
        script->readpos += length;
        return 1;
    }
    return 0;
}

static int Script_LexPrimitive(ScriptRecord *script, ScriptToken *token)
{
    int len = 0;
    token->type = 0;
    // A semicolon at the read position is a token of its own, so that
    // reading always moves on.
    if (*script->readpos == ';') {
        token->text[len++] = *script->readpos++;
    } else {
        while (!IsBlank(*script->readpos) && *script->readpos != ';') {
            token->text[len++] = *script->readpos++;
            if (len >= MAX_TOKEN) {
                Script_ReportError(script, "primitive token longer than MAX_TOKEN = %d", MAX_TOKEN);
                return 0;
            }
        }
    }
    token->text[len] = 0;
    return 1;
}

int Script_LexCharLiteral(ScriptRecord *script, ScriptToken *token)
{
    memset(token, 0, sizeof(*token));
    token->type = TOKEN_LITERAL;
    script->readpos++;   // the opening quote
    if (!*script->readpos) {
        Script_ReportError(script, "end of file before trailing '");
        return 0;
    }
    char c;
    if (*script->readpos == '\\' && !(script->flags & LEXF_NO_ESCAPES))
        Script_ReadEscape(script, &c);
    else
        c = *script->readpos++;
    if (*script->readpos != '\'') {
        Script_ReportWarning(script, "too many characters in literal, ignored");
        while (*script->readpos && *script->readpos != '\'' && *script->readpos != '\n')
            script->readpos++;
    }
    if (*script->readpos == '\'')
        script->readpos++;
    token->text[0] = '\'';
    token->text[1] = c;
    token->text[2] = '\'';
    token->text[3] = 0;
    token->subtype = (unsigned char)c;
    return 1;
}

// ---------------------------------------------------------------------------
// Checked reads

const char *Script_TypeName(int type)
{
    switch (type) {
    case TOKEN_STRING: return "string";
    case TOKEN_LITERAL: return "literal";
    case TOKEN_NUMBER: return "number";
    case TOKEN_NAME: return "name";
    case TOKEN_PUNCTUATION: return "punctuation";
    default: return "unknown";
    }
}

void Script_DescribeNumberKind(int subtype, char *buffer, int size)
{
    buffer[0] = 0;
    // The notation word of the last notation asked for.
    if (subtype & TOKEN_DECIMAL)
        J_strncpyz(buffer, "decimal", size);
    if (subtype & TOKEN_HEX)
        J_strncpyz(buffer, "hex", size);
    if (subtype & TOKEN_OCTAL)
        J_strncpyz(buffer, "octal", size);
    if (subtype & TOKEN_BINARY)
        J_strncpyz(buffer, "binary", size);
    if (subtype & TOKEN_LONG)
        J_strcat(buffer, size, " long");
    if (subtype & TOKEN_UNSIGNED)
        J_strcat(buffer, size, " unsigned");
    if (subtype & TOKEN_FLOAT)
        J_strcat(buffer, size, " float");
    if (subtype & TOKEN_INTEGER)
        J_strcat(buffer, size, " integer");
}

int Script_RequireToken(ScriptRecord *script, ScriptToken *token)
{
    if (Script_NextToken(script, token))
        return 1;
    Script_ReportError(script, "couldn't read expected token");
    return 0;
}

int Script_TokenHasType(const ScriptToken *token, int type, int subtype, char *why, int size)
{
    if (why && size)
        why[0] = 0;
    if (token->type != type) {
        if (why)
            Com_sprintf(why, size, "expected a %s, found %s", Script_TypeName(type), token->text);
        return 0;
    }
    if (type == TOKEN_NUMBER && (token->subtype & subtype) != subtype) {
        if (why) {
            char kind[64];
            Script_DescribeNumberKind(subtype, kind, sizeof(kind));
            Com_sprintf(why, size, "expected %s, found %s", kind, token->text);
        }
        return 0;
    }
    return type != TOKEN_PUNCTUATION || token->subtype == subtype;
}

int Script_RequireType(ScriptRecord *script, int type, int subtype, ScriptToken *token)
{
    if (!Script_RequireToken(script, token))
        return 0;
    if (type == TOKEN_PUNCTUATION && subtype < 0) {
        Script_ReportError(script, "BUG: wrong punctuation subtype");
        return 0;
    }
    char why[MAX_TOKEN + 64];
    if (Script_TokenHasType(token, type, subtype, why, sizeof(why)))
        return 1;
    if (!why[0])
        Com_sprintf(why, sizeof(why), "expected %s, found %s", Script_PunctuationName(script, subtype), token->text);
    Script_ReportError(script, "%s", why);
    return 0;
}

int Script_RequireString(ScriptRecord *script, const char *text)
{
    ScriptToken token;
    if (!Script_NextToken(script, &token)) {
        Script_ReportError(script, "couldn't find expected %s", text);
        return 0;
    }
    if (strcmp(token.text, text)) {
        Script_ReportError(script, "expected %s, found %s", text, token.text);
        return 0;
    }
    return 1;
}

int Script_AcceptString(ScriptRecord *script, const char *text)
{
    ScriptToken token;
    if (!Script_NextToken(script, &token))
        return 0;
    if (!strcmp(token.text, text))
        return 1;
    // The line counter is not put back.
    script->readpos = script->lastreadpos;
    return 0;
}

int Script_AcceptType(ScriptRecord *script, int type, int subtype, ScriptToken *token)
{
    ScriptToken t;
    if (!Script_NextToken(script, &t))
        return 0;
    if (!Script_TokenHasType(&t, type, subtype, nullptr, 0)) {
        script->readpos = script->lastreadpos;
        return 0;
    }
    *token = t;
    return 1;
}

int Script_SkipPastString(ScriptRecord *script, const char *text)
{
    ScriptToken token;
    while (Script_NextToken(script, &token)) {
        if (!strcmp(token.text, text))
            return 1;
    }
    return 0;
}

int Script_SkipToString(ScriptRecord *script, const char *text)
{
    size_t length = strlen(text);
    for (;;) {
        if (!Script_SkipBlanks(script))
            return 0;
        if (!strncmp(script->readpos, text, length))
            return 1;
        script->readpos++;
    }
}

void Script_PushBackLastToken(ScriptRecord *script)
{
    script->haspushback = 1;
}

void Script_PushBackToken(ScriptRecord *script, const ScriptToken *token)
{
    script->token = *token;
    script->haspushback = 1;
}

int Script_TakeWhiteSpaceChar(ScriptRecord *script)
{
    if (script->whitespacestart < script->whitespaceend)
        return (unsigned char)*script->whitespacestart++;
    return 0;
}

int Script_LinesCrossed(const ScriptRecord *script)
{
    return script->line - script->prevline;
}

int Script_ParseSignedInt(ScriptRecord *script)
{
    ScriptToken token;
    if (!Script_RequireToken(script, &token))
        return 0;
    if (token.type == TOKEN_PUNCTUATION && !strcmp(token.text, "-")) {
        if (!Script_RequireType(script, TOKEN_NUMBER, TOKEN_INTEGER, &token))
            return 0;
        return (int)(0u - token.intval);
    }
    if (token.type != TOKEN_NUMBER) {
        Script_ReportError(script, "expected integer value, found %s\n", token.text);
        return 0;
    }
    return (int)token.intval;
}

double Script_ParseSignedFloat(ScriptRecord *script)
{
    ScriptToken token;
    if (!Script_RequireToken(script, &token))
        return 0;
    if (token.type == TOKEN_PUNCTUATION && !strcmp(token.text, "-")) {
        if (!Script_RequireType(script, TOKEN_NUMBER, 0, &token))
            return 0;
        return -token.floatval;
    }
    if (token.type != TOKEN_NUMBER) {
        Script_ReportError(script, "expected float value, found %s\n", token.text);
        return 0;
    }
    return token.floatval;
}

const char *Script_PunctuationName(const ScriptRecord *script, int number)
{
    const PunctuationDef *table = script && script->punctable ? script->punctable : defaultPunctuations;
    for (int i = 0; table[i].text; i++)
        if (table[i].number == number)
            return table[i].text;
    return "unkown punctuation";
}

void Script_StripQuotes(char *text)
{
    if (text[0] == '"')
        memmove(text, text + 1, strlen(text));
    size_t length = strlen(text);
    if (length && text[length - 1] == '"')
        text[length - 1] = 0;
}

void Script_StripSingleQuotes(ScriptToken *token)
{
    char *text = token->text;
    if (text[0] == '\'')
        memmove(text, text + 1, strlen(text));
    size_t length = strlen(text);
    if (length && text[length - 1] == '\'')
        text[length - 1] = 0;
}
