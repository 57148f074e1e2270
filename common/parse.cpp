// The token parser shared by shader scripts, model and animation texts, entity
// strings and game-module scripts, and the text condenser.
//
// One global token buffer; every call overwrites it.  The parser never reads
// past the terminator of its text, however the text ends (inside a comment,
// a quoted string or an exponent).
#include "common/common.h"

#include <stdlib.h>

static char parseToken[MAX_TOKEN_CHARS];

// Tried in this order; '*' and '/' start words, so "*=" and "/=" can never
// match, but the table keeps them for the order's sake.
static const char *const twoCharOperators[] = {
    "+=", "-=", "*=", "/=", "&=", "|=", "++", "--", "&&", "||", "<=", ">=", "==", "!=",
};
static_assert(sizeof(twoCharOperators) / sizeof(twoCharOperators[0]) == 14, "operator table");

static int Parse_IsLetter(int c);
static int Parse_IsDigit(int c);
static int Parse_StartsWord(int c);
static int Parse_ContinuesWord(int c);
static const char *Parse_SkipBlank(const char *data, int *crossedLine);

static int Parse_IsLetter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

static int Parse_IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

static int Parse_StartsWord(int c)
{
    return Parse_IsLetter(c) || c == '_' || c == '/' || c == '\\' || c == '$' || c == '*';
}

static int Parse_ContinuesWord(int c)
{
    return Parse_IsLetter(c) || Parse_IsDigit(c) || c == '_' || c == '-' || c == '/' || c == '\\' ||
           c == ':' || c == '.' || c == '$' || c == '*' || c == '@';
}

// Skips characters 1..32; null at the end of the text.
static const char *Parse_SkipBlank(const char *data, int *crossedLine)
{
    int c;
    while ((c = (unsigned char)*data) <= ' ') {
        if (!c)
            return nullptr;
        if (c == '\n')
            *crossedLine = 1;
        data++;
    }
    return data;
}

char *Com_ParseExt(const char **data_p, int allowLineBreaks)
{
    if (!data_p)
        Com_RaiseError(ERRLVL_FATAL, "Com_ParseExt: NULL data_p");

    parseToken[0] = 0;
    const char *data = *data_p;
    if (!data)
        return parseToken;

    int crossedLine = 0;
    for (;;) {
        data = Parse_SkipBlank(data, &crossedLine);
        if (!data) {
            *data_p = nullptr;
            return parseToken;
        }
        if (crossedLine && !allowLineBreaks) {
            *data_p = data;
            return parseToken;
        }
        if (data[0] == '/' && data[1] == '/') {
            data += 2;
            while (*data && *data != '\n')
                data++;
        } else if (data[0] == '/' && data[1] == '*') {
            data += 2;
            while (*data && !(data[0] == '*' && data[1] == '/'))
                data++;
            if (*data)
                data += 2;
        } else {
            break;
        }
    }

    int length = 0;
    int c = (unsigned char)*data;

    if (c == '"') {
        data++;
        for (;;) {
            c = (unsigned char)*data;
            if (!c)
                break;
            data++;
            if (c == '\\' && *data == '"') {
                // an escaped quote: the backslash is kept, the quote skipped
                if (length < MAX_TOKEN_CHARS - 1)
                    parseToken[length++] = (char)c;
                data++;
                continue;
            }
            if (c == '"')
                break;
            if (length < MAX_TOKEN_CHARS - 1)
                parseToken[length++] = (char)c;
        }
        parseToken[length] = 0;
        *data_p = data;
        return parseToken;
    }

    const unsigned char *u = (const unsigned char *)data;
    int isNumber = Parse_IsDigit(u[0]) ||
                   ((u[0] == '-' || u[0] == '.') && Parse_IsDigit(u[1])) ||
                   (u[0] == '-' && u[1] == '.' && Parse_IsDigit(u[2]));
    if (isNumber) {
        parseToken[length++] = *data++;
        while (Parse_IsDigit((unsigned char)*data) || *data == '.') {
            if (length < MAX_TOKEN_CHARS - 1)
                parseToken[length++] = *data;
            data++;
        }
        if (*data == 'e' || *data == 'E') {
            if (length < MAX_TOKEN_CHARS - 1)
                parseToken[length++] = *data;
            data++;
            if (*data == '+' || *data == '-') {
                if (length < MAX_TOKEN_CHARS - 1)
                    parseToken[length++] = *data;
                data++;
            }
            // The character after the exponent mark is taken whatever it
            // is, but never the terminator.
            if (*data) {
                if (length < MAX_TOKEN_CHARS - 1)
                    parseToken[length++] = *data;
                data++;
            }
            while (Parse_IsDigit((unsigned char)*data)) {
                if (length < MAX_TOKEN_CHARS - 1)
                    parseToken[length++] = *data;
                data++;
            }
        }
        parseToken[length] = 0;
        *data_p = data;
        return parseToken;
    }

    if (Parse_StartsWord(c)) {
        do {
            if (length < MAX_TOKEN_CHARS - 1)
                parseToken[length++] = *data;
            data++;
        } while (Parse_ContinuesWord((unsigned char)*data));
        parseToken[length] = 0;
        *data_p = data;
        return parseToken;
    }

    for (const char *op : twoCharOperators) {
        if (data[0] == op[0] && data[1] == op[1]) {
            parseToken[0] = op[0];
            parseToken[1] = op[1];
            parseToken[2] = 0;
            *data_p = data + 2;
            return parseToken;
        }
    }

    parseToken[0] = *data;
    parseToken[1] = 0;
    *data_p = data + 1;
    return parseToken;
}

char *Com_ParseAcrossLines(const char **data_p)
{
    return Com_ParseExt(data_p, 1);
}

void MatchToken(const char **buf_p, const char *match)
{
    const char *token = Com_ParseExt(buf_p, 1);
    if (strcmp(token, match))
        Com_RaiseError(ERRLVL_DROP, "MatchToken: %s != %s", token, match);
}

void Com_ParseFloats1D(const char **buf_p, int x, float *m)
{
    MatchToken(buf_p, "(");
    for (int i = 0; i < x; i++) {
        const char *token = Com_ParseExt(buf_p, 1);
        m[i] = (float)atof(token);
    }
    MatchToken(buf_p, ")");
}

void Com_ParseFloats2D(const char **buf_p, int y, int x, float *m)
{
    MatchToken(buf_p, "(");
    for (int i = 0; i < y; i++)
        Com_ParseFloats1D(buf_p, x, m + i * x);
    MatchToken(buf_p, ")");
}

void Com_ParseFloats3D(const char **buf_p, int z, int y, int x, float *m)
{
    MatchToken(buf_p, "(");
    for (int i = 0; i < z; i++)
        Com_ParseFloats2D(buf_p, y, x, m + i * x * y);
    MatchToken(buf_p, ")");
}

void Com_SkipBraceBlock(const char **data_p)
{
    int depth = 0;
    do {
        const char *token = Com_ParseExt(data_p, 1);
        if (token[0] && !token[1]) {
            if (token[0] == '{')
                depth++;
            else if (token[0] == '}')
                depth--;
        }
    } while (depth > 0 && *data_p);
}

void Com_SkipToNextLine(const char **data_p)
{
    const char *p = *data_p;
    if (!p)
        return;
    while (*p && *p != '\n')
        p++;
    if (*p)
        p++;
    *data_p = p;
}

int Com_CondenseText(char *text)
{
    char *out = text;
    const char *in = text;
    int pendingBlank = 0, pendingLine = 0;
    int c;
    while ((c = (unsigned char)*in) != 0) {
        if (c == '/' && in[1] == '/') {
            while (*in && *in != '\n')
                in++;
            continue;
        }
        if (c == '/' && in[1] == '*') {
            // searched from the opening slash: "/*/" is a whole comment
            while (*in && !(in[0] == '*' && in[1] == '/'))
                in++;
            if (*in)
                in += 2;
            continue;
        }
        if (c == '\n' || c == '\r') {
            pendingLine = 1;
            in++;
            continue;
        }
        if (c == ' ' || c == '\t') {
            pendingBlank = 1;
            in++;
            continue;
        }
        if (pendingLine) {
            *out++ = '\n';
            pendingLine = pendingBlank = 0;
        } else if (pendingBlank) {
            *out++ = ' ';
            pendingBlank = 0;
        }
        if (c == '"') {
            *out++ = *in++;
            while (*in && *in != '"')
                *out++ = *in++;
            if (*in)
                *out++ = *in++;
            continue;
        }
        *out++ = *in++;
    }
    *out = 0;
    return (int)(out - text);
}
