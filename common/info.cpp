// Info strings: "\key\value\key\value", the carrier of user, server and
// system settings on the wire.  Ordinary strings hold at most 1023
// characters, big ones 8191.  Keys and values never contain '\', and the
// setters also refuse ';' and '"' (the text ends up in command lines).
//
// Every routine here works within the limits of its buffers: an over-long
// string is refused with a drop error before it is read, and a new pair that
// would not fit leaves the string exactly as it was.
#include "common/common.h"

static int Info_KeyMatches(const char *key, const char *start, const char *end, int ignoreCase);
static void Info_RemoveKeyWithin(char *s, const char *key);
static int Info_RefuseText(const char *key, const char *value);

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
    int length = 0;
    while (*s && *s != '\\') {
        if (length < MAX_INFO_CHARS - 1)
            key[length++] = *s;
        s++;
    }
    key[length] = 0;
    if (*s)
        s++;

    length = 0;
    while (*s && *s != '\\') {
        if (length < MAX_INFO_CHARS - 1)
            value[length++] = *s;
        s++;
    }
    value[length] = 0;
    *head = s;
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

void Info_SetValueForKey(char *s, const char *key, const char *value)
{
    if (strnlen(s, MAX_INFO_CHARS) >= MAX_INFO_CHARS)
        Com_RaiseError(ERRLVL_DROP, "Info_SetValueForKey: oversize infostring");
    if (!key)
        return;
    if (!value)
        value = "";
    if (Info_RefuseText(key, value))
        return;

    // Work on a copy so that a pair that does not fit leaves the old one in
    // place.
    char rest[MAX_INFO_CHARS];
    memcpy(rest, s, strlen(s) + 1);
    Info_RemoveKeyWithin(rest, key);
    if (!*value) {
        memcpy(s, rest, strlen(rest) + 1);
        return;
    }

    size_t pairLength = 2 + strlen(key) + strlen(value);
    size_t restLength = strlen(rest);
    if (pairLength + restLength > MAX_INFO_CHARS - 1) {
        Com_PrintToConsole("Info string length exceeded\n");
        return;
    }

    // The new pair goes in front.
    char *o = s;
    *o++ = '\\';
    memcpy(o, key, strlen(key));
    o += strlen(key);
    *o++ = '\\';
    memcpy(o, value, strlen(value));
    o += strlen(value);
    memcpy(o, rest, restLength + 1);
}

void Info_SetKeyInBigString(char *s, const char *key, const char *value)
{
    if (strnlen(s, BIG_INFO_STRING) >= BIG_INFO_STRING)
        Com_RaiseError(ERRLVL_DROP, "Info_SetValueForKey: oversize infostring");
    if (!key)
        return;
    if (!value)
        value = "";
    if (Info_RefuseText(key, value))
        return;

    static char rest[BIG_INFO_STRING];
    memcpy(rest, s, strlen(s) + 1);
    Info_RemoveKeyWithin(rest, key);
    if (!*value) {
        memcpy(s, rest, strlen(rest) + 1);
        return;
    }

    size_t pairLength = 2 + strlen(key) + strlen(value);
    size_t restLength = strlen(rest);
    if (pairLength + restLength > BIG_INFO_STRING - 1) {
        Com_PrintToConsole("BIG Info string length exceeded\n");
        return;
    }

    // The new pair goes at the end.
    memcpy(s, rest, restLength);
    char *o = s + restLength;
    *o++ = '\\';
    memcpy(o, key, strlen(key));
    o += strlen(key);
    *o++ = '\\';
    memcpy(o, value, strlen(value) + 1);
}
