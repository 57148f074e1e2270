// Strings, numbers, info strings and vectors.  Everything that builds text
// is bounded by the destination's size and always terminates it; number
// parsing and printing use only integer and float arithmetic, so both forms
// of the module produce the same characters.
#include "jb_lib.h"

int JB_Strlen(const char *s)
{
    int n = 0;
    while (s[n])
        n++;
    return n;
}

int JB_Strcmp(const char *a, const char *b)
{
    int i = 0;
    while (a[i] && a[i] == b[i])
        i++;
    return (int)(unsigned char)a[i] - (int)(unsigned char)b[i];
}

static int JB_Lower(int c)
{
    if (c >= 'A' && c <= 'Z')
        return c + ('a' - 'A');
    return c;
}

int JB_Stricmp(const char *a, const char *b)
{
    int i = 0;
    while (a[i] && JB_Lower((unsigned char)a[i]) == JB_Lower((unsigned char)b[i]))
        i++;
    return JB_Lower((unsigned char)a[i]) - JB_Lower((unsigned char)b[i]);
}

void JB_Strcpy(char *dst, const char *src, int size)
{
    int i = 0;
    if (size < 1)
        return;
    while (src[i] && i < size - 1) {
        dst[i] = src[i];
        i++;
    }
    dst[i] = 0;
}

void JB_Strcat(char *dst, int size, const char *src)
{
    int n = JB_Strlen(dst);
    if (n < size)
        JB_Strcpy(dst + n, src, size - n);
}

void JB_CatInt(char *dst, int size, int value)
{
    char digits[16];
    char text[16];
    int n = 0;
    int i = 0;
    // the digits of the magnitude, counted without negating (INT_MIN has no
    // positive twin)
    int v = value;
    do {
        int d = v % 10;
        if (d < 0)
            d = -d;
        digits[n++] = (char)('0' + d);
        v = v / 10;
    } while (v != 0);
    if (value < 0)
        text[i++] = '-';
    while (n > 0)
        text[i++] = digits[--n];
    text[i] = 0;
    JB_Strcat(dst, size, text);
}

void JB_CatFloat(char *dst, int size, float value, int decimals)
{
    int scale = 1;
    int k;
    if (value != value) {
        JB_Strcat(dst, size, "nan");
        return;
    }
    if (decimals < 0)
        decimals = 0;
    if (decimals > 4)
        decimals = 4;
    for (k = 0; k < decimals; k++)
        scale = scale * 10;
    if (value < 0.0f) {
        value = -value;
        if (value * (float)scale >= 0.5f)
            JB_Strcat(dst, size, "-");
    }
    if (value >= 1000000000.0f) {
        JB_Strcat(dst, size, "big");
        return;
    }
    {
        // round to the printed precision in integers: whole * scale + fraction
        int whole = (int)value;
        int fraction = (int)((value - (float)whole) * (float)scale + 0.5f);
        char text[16];
        int i;
        if (fraction >= scale) {
            whole++;
            fraction -= scale;
        }
        JB_CatInt(dst, size, whole);
        if (decimals == 0)
            return;
        text[0] = '.';
        for (i = decimals; i >= 1; i--) {
            text[i] = (char)('0' + fraction % 10);
            fraction = fraction / 10;
        }
        text[decimals + 1] = 0;
        JB_Strcat(dst, size, text);
    }
}

void JB_CatVector(char *dst, int size, const float *v)
{
    JB_CatFloat(dst, size, v[0], 1);
    JB_Strcat(dst, size, " ");
    JB_CatFloat(dst, size, v[1], 1);
    JB_Strcat(dst, size, " ");
    JB_CatFloat(dst, size, v[2], 1);
}

// Text from players (names, chat) goes into quoted server commands and into
// backslash-separated info strings: quotes, backslashes, semicolons and
// control characters would change where those end, so they are dropped.
void JB_CleanText(char *dst, const char *src, int size)
{
    int i = 0;
    int o = 0;
    if (size < 1)
        return;
    while (src[i] && o < size - 1) {
        int c = (unsigned char)src[i];
        if (c >= 32 && c != '"' && c != '\\' && c != ';' && c != 127)
            dst[o++] = (char)c;
        i++;
    }
    dst[o] = 0;
}

// Appends text as one quoted argument, dropping what would end the quotes.
void JB_CatQuoted(char *dst, int size, const char *text)
{
    char clean[JB_MAX_STRING];
    JB_CleanText(clean, text, JB_MAX_STRING);
    JB_Strcat(dst, size, "\"");
    JB_Strcat(dst, size, clean);
    JB_Strcat(dst, size, "\"");
}

int JB_Atoi(const char *s)
{
    int i = 0;
    int sign = 1;
    int value = 0;
    while (s[i] == ' ' || s[i] == '\t')
        i++;
    if (s[i] == '-') {
        sign = -1;
        i++;
    } else if (s[i] == '+') {
        i++;
    }
    while (s[i] >= '0' && s[i] <= '9') {
        if (value < 100000000)
            value = value * 10 + (s[i] - '0');
        i++;
    }
    return sign * value;
}

float JB_Atof(const char *s)
{
    int i = 0;
    float sign = 1.0f;
    float value = 0.0f;
    float place = 0.1f;
    while (s[i] == ' ' || s[i] == '\t')
        i++;
    if (s[i] == '-') {
        sign = -1.0f;
        i++;
    } else if (s[i] == '+') {
        i++;
    }
    while (s[i] >= '0' && s[i] <= '9') {
        if (value < 100000000.0f)
            value = value * 10.0f + (float)(s[i] - '0');
        i++;
    }
    if (s[i] == '.') {
        i++;
        while (s[i] >= '0' && s[i] <= '9') {
            value = value + place * (float)(s[i] - '0');
            place = place * 0.1f;
            i++;
        }
    }
    return sign * value;
}

// "x y z": missing numbers stay 0.
void JB_ParseVector(const char *s, float *out)
{
    int i = 0;
    int k;
    for (k = 0; k < 3; k++) {
        out[k] = 0.0f;
        while (s[i] == ' ' || s[i] == '\t')
            i++;
        if (!s[i])
            continue;
        out[k] = JB_Atof(s + i);
        while (s[i] && s[i] != ' ' && s[i] != '\t')
            i++;
    }
}

// The value of key in "\key\value\key\value"; empty when absent.
void JB_InfoValue(const char *info, const char *key, char *out, int size)
{
    char name[JB_MAX_STRING];
    int i = 0;
    out[0] = 0;
    while (info[i]) {
        int n = 0;
        int start;
        if (info[i] == '\\')
            i++;
        while (info[i] && info[i] != '\\') {
            if (n < JB_MAX_STRING - 1)
                name[n++] = info[i];
            i++;
        }
        name[n] = 0;
        if (!info[i])
            return;
        i++;
        start = i;
        while (info[i] && info[i] != '\\')
            i++;
        if (!JB_Stricmp(name, key)) {
            int len = i - start;
            int k;
            if (len > size - 1)
                len = size - 1;
            for (k = 0; k < len; k++)
                out[k] = info[start + k];
            out[len] = 0;
            return;
        }
    }
}

void VecSet(float *v, float x, float y, float z)
{
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

void VecCopy(const float *src, float *dst)
{
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
}

void VecAdd(const float *a, const float *b, float *out)
{
    out[0] = a[0] + b[0];
    out[1] = a[1] + b[1];
    out[2] = a[2] + b[2];
}

void VecSub(const float *a, const float *b, float *out)
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

void VecMA(const float *a, float scale, const float *b, float *out)
{
    out[0] = a[0] + scale * b[0];
    out[1] = a[1] + scale * b[1];
    out[2] = a[2] + scale * b[2];
}

void VecScale(const float *v, float scale, float *out)
{
    out[0] = v[0] * scale;
    out[1] = v[1] * scale;
    out[2] = v[2] * scale;
}

float VecDot(const float *a, const float *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float VecLength(const float *v)
{
    return trap_Sqrt(VecDot(v, v));
}

int VecEqual(const float *a, const float *b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

float JB_Fabs(float f)
{
    return f < 0.0f ? -f : f;
}

int JB_AngleToShort(float degrees)
{
    return (int)(degrees * (65536.0f / 360.0f)) & 65535;
}

float JB_ShortToAngle(int value)
{
    return (float)(value & 65535) * (360.0f / 65536.0f);
}

// ---------------------------------------------------------------------------
// Console commands

int JB_ArgInt(int n)
{
    char text[JB_MAX_TOKEN];
    trap_Argv(n, text, JB_MAX_TOKEN);
    return JB_Atoi(text);
}

float JB_ArgFloat(int n)
{
    char text[JB_MAX_TOKEN];
    trap_Argv(n, text, JB_MAX_TOKEN);
    return JB_Atof(text);
}

void JB_PrintProbe(const char *prefix, const char *what, const char *result)
{
    char line[JB_MAX_STRING];
    line[0] = 0;
    JB_Strcat(line, JB_MAX_STRING, prefix);
    JB_Strcat(line, JB_MAX_STRING, " ");
    JB_Strcat(line, JB_MAX_STRING, what);
    JB_Strcat(line, JB_MAX_STRING, ": ");
    JB_Strcat(line, JB_MAX_STRING - 1, result);
    JB_Strcat(line, JB_MAX_STRING, "\n");
    trap_Print(line);
}
