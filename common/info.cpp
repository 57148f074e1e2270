// Info strings: "\key\value\key\value", the carrier of user, server and
// system settings on the wire.  Ordinary strings hold at most 1023
// characters, big ones 8191.  Keys and values never contain '\', and the
// setters also refuse ';' and '"' (the text ends up in command lines).
//
// Every routine here works within the limits of its buffers: an over-long
// string is refused with a drop error before it is read, and a new pair that
// would not fit leaves the string exactly as it was.
#include "common/common.h"

// The listing's fields are cut at 511 characters; keys are padded to 20.
enum { INFO_PRINT_BUFFER = 512, KEY_COLUMN = 20 };

static const char *Info_CopyField(const char *s, char *out, int size);
static int Info_KeyMatches(const char *key, const char *start, const char *end, int ignoreCase);
static void Info_RemoveKeyWithin(char *s, const char *key);
static int Info_RefuseText(const char *key, const char *value);
static void Info_SetPair(char *s, int size, char *rest, const char *key, const char *value, int atEnd,
                         const char *tooLong);

// ---------------------------------------------------------------------------
// Reading

const char *Info_ValueForKey(const char *s, const char *key)
{
    static char values[2][BIG_INFO_STRING];
    static int valueIndex;
    if (!s || !key)
        return "";
    if (strnlen(s, BIG_INFO_STRING) >= BIG_INFO_STRING)
        Com_RaiseError(ERRLVL_DROP, "Info_ValueForKey: oversize infostring");

    char *value = values[valueIndex];
    valueIndex ^= 1;

    if (*s == '\\')
        s++;
    for (;;) {
        const char *keyStart = s;
        while (*s != '\\') {
            if (!*s)
                return "";
            s++;
        }
        const char *keyEnd = s++;

        // The string is shorter than the buffer, so the value always fits.
        char *o = value;
        while (*s != '\\' && *s)
            *o++ = *s++;
        *o = 0;

        if (Info_KeyMatches(key, keyStart, keyEnd, 1))
            return value;
        if (!*s)
            return "";
        s++;
    }
}

void Info_NextKeyValue(const char **head, char *key, char *value)
{
    const char *s = *head;
    if (*s == '\\')
        s++;
    key[0] = value[0] = 0;

    // Both buffers hold MAX_INFO_CHARS bytes; longer texts are cut there and
    // the rest is skipped, so a big string cannot overrun them.
    s = Info_CopyField(s, key, MAX_INFO_CHARS);
    if (*s)
        s++;
    s = Info_CopyField(s, value, MAX_INFO_CHARS);
    *head = s;
}

// Copies one backslash-delimited field into a buffer of `size` bytes; a
// longer field is cut and its rest skipped, so the next key stays aligned.
static const char *Info_CopyField(const char *s, char *out, int size)
{
    int n = 0;
    while (*s && *s != '\\') {
        if (n < size - 1)
            out[n++] = *s;
        s++;
    }
    out[n] = 0;
    return s;
}

void Info_PrintKeyValues(const char *s)
{
    char key[INFO_PRINT_BUFFER + KEY_COLUMN];
    char value[INFO_PRINT_BUFFER];
    if (!s)
        return;
    if (*s == '\\')
        s++;
    while (*s) {
        s = Info_CopyField(s, key, INFO_PRINT_BUFFER);
        int length = (int)strlen(key);
        if (length < KEY_COLUMN) {
            memset(key + length, ' ', KEY_COLUMN - length);
            key[KEY_COLUMN] = 0;
        }
        if (!*s) {
            Com_PrintToConsole("%sMISSING VALUE\n", key);
            return;
        }
        s++;   // the separator between key and value
        s = Info_CopyField(s, value, INFO_PRINT_BUFFER);
        if (*s)
            s++;
        Com_PrintToConsole("%s%s\n", key, value);
    }
}

// ---------------------------------------------------------------------------
// Removing

// Compares key with the text start..end, exactly or ignoring ASCII case.
static int Info_KeyMatches(const char *key, const char *start, const char *end, int ignoreCase)
{
    size_t length = (size_t)(end - start);
    if (strlen(key) != length)
        return 0;
    if (ignoreCase)
        return Str_CompareNoCaseN(key, start, (int)length) == 0;
    return memcmp(key, start, length) == 0;
}

// The walk shared by both sizes; the caller has checked the length.
static void Info_RemoveKeyWithin(char *s, const char *key)
{
    if (strchr(key, '\\'))
        return;
    for (;;) {
        char *start = s;
        if (*s == '\\')
            s++;
        const char *keyStart = s;
        while (*s != '\\') {
            if (!*s)
                return;
            s++;
        }
        const char *keyEnd = s++;
        while (*s != '\\' && *s)
            s++;
        if (Info_KeyMatches(key, keyStart, keyEnd, 0)) {
            memmove(start, s, strlen(s) + 1);
            return;
        }
        if (!*s)
            return;
    }
}

void Info_RemoveKey(char *s, const char *key)
{
    if (strnlen(s, MAX_INFO_CHARS) >= MAX_INFO_CHARS)
        Com_RaiseError(ERRLVL_DROP, "Info_RemoveKey: oversize infostring");
    if (key)
        Info_RemoveKeyWithin(s, key);
}

void Info_RemoveKey_Big(char *s, const char *key)
{
    if (strnlen(s, BIG_INFO_STRING) >= BIG_INFO_STRING)
        Com_RaiseError(ERRLVL_DROP, "Info_RemoveKey_Big: oversize infostring");
    if (key)
        Info_RemoveKeyWithin(s, key);
}

// ---------------------------------------------------------------------------
// Setting

// Prints the refusal and answers non-zero when key or value holds a
// character that would break the string or a command line carrying it.
static int Info_RefuseText(const char *key, const char *value)
{
    static const char forbidden[] = {'\\', ';', '"'};
    for (char c : forbidden) {
        if (strchr(key, c) || strchr(value, c)) {
            Com_PrintToConsole("^3Can't use keys or values with a '%c': %s = %s\n", c, key, value);
            return 1;
        }
    }
    return 0;
}

// The setters' common body: `size` is the buffer's and the string's limit,
// `rest` a scratch buffer of that size, `atEnd` where the new pair goes.
// The pair is built in `rest` first, so that one that does not fit leaves
// the old one in place.
static void Info_SetPair(char *s, int size, char *rest, const char *key, const char *value, int atEnd,
                         const char *tooLong)
{
    if (strnlen(s, size) >= (size_t)size)
        Com_RaiseError(ERRLVL_DROP, "Info_SetValueForKey: oversize infostring");
    if (!key)
        return;
    if (!value)
        value = "";
    if (Info_RefuseText(key, value))
        return;

    memcpy(rest, s, strlen(s) + 1);
    Info_RemoveKeyWithin(rest, key);
    if (!*value) {
        memcpy(s, rest, strlen(rest) + 1);
        return;
    }

    size_t keyLength = strlen(key), valueLength = strlen(value);
    size_t restLength = strlen(rest);
    if (2 + keyLength + valueLength + restLength > (size_t)size - 1) {
        Com_PrintToConsole("%s\n", tooLong);
        return;
    }

    char *o = s;
    if (atEnd) {
        memcpy(s, rest, restLength);
        o += restLength;
    }
    *o++ = '\\';
    memcpy(o, key, keyLength);
    o += keyLength;
    *o++ = '\\';
    memcpy(o, value, valueLength);
    o += valueLength;
    if (atEnd)
        *o = 0;
    else
        memcpy(o, rest, restLength + 1);
}

void Info_SetValueForKey(char *s, const char *key, const char *value)
{
    // The new pair goes in front.
    char rest[MAX_INFO_CHARS];
    Info_SetPair(s, MAX_INFO_CHARS, rest, key, value, 0, "Info string length exceeded");
}

void Info_SetKeyInBigString(char *s, const char *key, const char *value)
{
    // The new pair goes at the end; the scratch copy is too big for the stack.
    static char rest[BIG_INFO_STRING];
    Info_SetPair(s, BIG_INFO_STRING, rest, key, value, 1, "BIG Info string length exceeded");
}
