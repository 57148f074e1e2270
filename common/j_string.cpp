// Shared text helpers: bounded copies, comparisons, formatting into fixed and
// rotating buffers, colour codes, file-name extensions and character sets.
// None of them allocates; results live in caller or static buffers.
#include "common/common.h"

#include <stdio.h>

enum {
    FORMAT_BUFFER_CHARS = 32000,
};

const float colorCodeTable[8][4] = {
    {0.0f, 0.0f, 0.0f, 1.0f},   // 0 black
    {1.0f, 0.0f, 0.0f, 1.0f},   // 1 red
    {0.0f, 1.0f, 0.0f, 1.0f},   // 2 green
    {1.0f, 1.0f, 0.0f, 1.0f},   // 3 yellow
    {0.0f, 0.0f, 1.0f, 1.0f},   // 4 blue
    {0.0f, 1.0f, 1.0f, 1.0f},   // 5 cyan
    {1.0f, 0.0f, 1.0f, 1.0f},   // 6 magenta
    {1.0f, 1.0f, 1.0f, 1.0f},   // 7 white
};

// ---------------------------------------------------------------------------
// Copying and comparing

void J_strncpyz(char *dest, const char *src, int destsize)
{
    if (!dest)
        Com_RaiseError(ERRLVL_FATAL, "J_strncpyz: NULL dest");
    if (!src)
        Com_RaiseError(ERRLVL_FATAL, "J_strncpyz: NULL src");
    if (destsize < 1)
        Com_RaiseError(ERRLVL_FATAL, "J_strncpyz: destsize < 1");

    // memmove, not strncpy: callers shift text within one buffer.  The rest
    // of the destination is cleared, as strncpy would.
    size_t length = strnlen(src, (size_t)destsize - 1);
    memmove(dest, src, length);
    memset(dest + length, 0, (size_t)destsize - length);
}

void J_strcat(char *dest, int size, const char *src)
{
    // strnlen: an unterminated destination must not be read past its size.
    int length = size > 0 ? (int)strnlen(dest, (size_t)size) : 0;
    if (length >= size)
        Com_RaiseError(ERRLVL_FATAL, "J_strcat: already overflowed");
    J_strncpyz(dest + length, src, size - length);
}

int Str_CompareNoCaseN(const char *s1, const char *s2, int n)
{
    if (!s1)
        return s2 ? -1 : 0;
    if (!s2)
        return 1;
    int c1, c2;
    do {
        c1 = (signed char)*s1++;
        c2 = (signed char)*s2++;
        if (!n--)
            return 0;
        if (c1 != c2) {
            if (c1 >= 'a' && c1 <= 'z')
                c1 -= 'a' - 'A';
            if (c2 >= 'a' && c2 <= 'z')
                c2 -= 'a' - 'A';
            if (c1 != c2)
                return c1 < c2 ? -1 : 1;
        }
    } while (c1);
    return 0;
}

int Str_CompareNoCase(const char *s1, const char *s2)
{
    if (!s1 || !s2)
        return -1;
    return Str_CompareNoCaseN(s1, s2, 99999);
}

int Str_CompareN(const char *s1, const char *s2, int n)
{
    int c1, c2;
    do {
        c1 = (signed char)*s1++;
        c2 = (signed char)*s2++;
        if (!n--)
            return 0;
        if (c1 != c2)
            return c1 < c2 ? -1 : 1;
    } while (c1);
    return 0;
}

char *Str_ToLower(char *s)
{
    for (char *p = s; *p; p++)
        if (*p >= 'A' && *p <= 'Z')
            *p += 'a' - 'A';
    return s;
}

char *Str_ToUpper(char *s)
{
    for (char *p = s; *p; p++)
        if (*p >= 'a' && *p <= 'z')
            *p -= 'a' - 'A';
    return s;
}

unsigned Str_PathNameSum(const char *name)
{
    unsigned sum = 0;
    for (int i = 0; name[i] && name[i] != '.'; i++) {
        unsigned letter = (unsigned char)name[i];
        if (letter >= 'A' && letter <= 'Z')
            letter += 'a' - 'A';
        if (letter == '\\')
            letter = '/';
        sum += letter * (unsigned)(i + 119);
    }
    return sum;
}

char *Str_FindLastChar(const char *s, int c)
{
    const char *found = nullptr;
    char wanted = (char)c;
    for (;; s++) {
        if (*s == wanted)
            found = s;
        if (!*s)
            break;
    }
    return (char *)found;
}

const char *Com_PathTail(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

uint16_t Swap_Bytes16(uint16_t v)
{
    return (uint16_t)((v >> 8) | (v << 8));
}

// ---------------------------------------------------------------------------
// Formatting

int Com_sprintf(char *dest, int size, const char *fmt, ...)
{
    static char bigBuffer[FORMAT_BUFFER_CHARS];
    va_list args;
    va_start(args, fmt);
    int length = vsnprintf(bigBuffer, sizeof(bigBuffer), fmt, args);
    va_end(args);
    if (length < 0)
        length = 0;     // an encoding error leaves nothing usable
    if (length >= FORMAT_BUFFER_CHARS)
        Com_RaiseError(ERRLVL_FATAL, "Com_sprintf: overflowed bigbuffer");
    if (length >= size)
        Com_PrintToConsole("Com_sprintf: overflow of %i in %i\n", length, size);
    J_strncpyz(dest, bigBuffer, size);
    return length;
}

char *Com_FormatTemp(const char *fmt, ...)
{
    static char buffers[2][FORMAT_BUFFER_CHARS];
    static int index;
    char *buf = buffers[index];
    index ^= 1;
    va_list args;
    va_start(args, fmt);
    int length = vsnprintf(buf, FORMAT_BUFFER_CHARS, fmt, args);
    va_end(args);
    if (length < 0)
        buf[0] = 0;
    return buf;
}

void Com_ShortenForDisplay(char dest[64], const char *text)
{
    size_t length = strlen(text);
    if (length > 64) {
        memcpy(dest, text, 28);
        memcpy(dest + 28, " ... ", 5);
        memcpy(dest + 33, text + length - 29, 29);
        dest[62] = 0;
    } else {
        J_strncpyz(dest, text, 64);
    }
}

// ---------------------------------------------------------------------------
// Colour codes

int Str_PrintableLength(const char *s)
{
    if (!s)
        return 0;
    int length = 0;
    while (*s) {
        if (J_IsColorString(s)) {
            s += 2;
            continue;
        }
        s++;
        length++;
    }
    return length;
}

char *Str_StripColorCodes(char *s)
{
    char *out = s;
    const char *in = s;
    while (*in) {
        if (J_IsColorString(in)) {
            in += 2;
            continue;
        }
        if (*in >= ' ' && *in <= '~')
            *out++ = *in;
        in++;
    }
    *out = 0;
    return s;
}

// ---------------------------------------------------------------------------
// File names

void Com_RemoveExtension(const char *in, char *out, int size)
{
    J_strncpyz(out, in, size);
    char *slash = strrchr(out, '/');
    char *dot = strrchr(out, '.');
    if (dot && dot != out && (!slash || dot > slash))
        *dot = 0;
}

void Com_AddDefaultExtension(char *path, int size, const char *extension)
{
    // Look back from the end to the last '/'; the first character is not
    // examined, so a leading '.' does not count as an extension.
    size_t length = strlen(path);
    if (length) {
        for (const char *p = path + length - 1; p != path && *p != '/'; p--)
            if (*p == '.')
                return;
    }
    char old[MAX_JPATH];
    J_strncpyz(old, path, sizeof(old));
    Com_sprintf(path, size, "%s%s", old, extension);
}

// ---------------------------------------------------------------------------
// Character sets

int Com_CharInSet(int c, const char *set)
{
    for (; *set; set++)
        if (*set == (char)c)
            return 1;
    return 0;
}

int Com_HexDigitValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

const char *Com_SkipSetChars(const char *s, const char *set)
{
    while (*s && Com_CharInSet(*s, set))
        s++;
    return s;
}

const char *Com_SkipFields(const char *s, int count, const char *set)
{
    const char *p = s;
    for (int i = 0; i < count; i++) {
        if (!*p)
            return s;   // fewer fields than asked for
        while (*p && !Com_CharInSet(*p, set))
            p++;
        while (*p && Com_CharInSet(*p, set))
            p++;
    }
    return p;
}
