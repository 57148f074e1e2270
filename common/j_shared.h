// Shared limits, basic types and the small text helpers that every part of
// the engine links against: bounded copies, comparisons, formatting into
// fixed and rotating buffers, colour codes, file-name extensions, the token
// parser and info strings.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdarg.h>
#include <string.h>

typedef unsigned char byte;

// ---------------------------------------------------------------------------
// Shared text limits
enum {
    MAX_STRING_CHARS = 1024,   // longest ordinary string; string readers' buffers
    MAX_STRING_TOKENS = 1024,  // arguments of one command line
    MAX_INFO_CHARS = 1024,     // an ordinary info string holds at most 1023 characters
    BIG_INFO_STRING = 8192,    // a big info string holds at most 8191 characters
    MAX_TOKEN_CHARS = 1024,    // a parser token holds at most 1023 characters
    MAX_JPATH = 64,            // game paths ("MAX_JPATH" in messages)
    MAX_CONFIGSTRINGS = 1024,
    GENTITYNUM_BITS = 10,
    MAX_GENTITIES = 1 << GENTITYNUM_BITS,
    ENTITYNUM_NONE = MAX_GENTITIES - 1,
    ENTITYNUM_WORLD = MAX_GENTITIES - 2,
};

#define J_COLOR_ESCAPE '^'
// A colour code is '^' followed by any character other than NUL and '^'.
#define J_IsColorString(p) ((p) && (p)[0] == J_COLOR_ESCAPE && (p)[1] && (p)[1] != J_COLOR_ESCAPE)

#if defined(__GNUC__)
#define J_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#define J_NORETURN __attribute__((noreturn))
#else
#define J_PRINTF(fmt, first)
#define J_NORETURN
#endif

// Eight colours indexed by a colour code's character & 7: black, red, green,
// yellow, blue, cyan, magenta, white (RGBA floats).
extern const float colorCodeTable[8][4];

// ---------------------------------------------------------------------------
// Copying and comparing
void J_strncpyz(char *dest, const char *src, int destsize);
void J_strcat(char *dest, int size, const char *src);
int Str_CompareNoCaseN(const char *s1, const char *s2, int n);
int Str_CompareNoCase(const char *s1, const char *s2);
int Str_CompareN(const char *s1, const char *s2, int n);
char *Str_ToLower(char *s);
char *Str_ToUpper(char *s);
char *Str_FindLastChar(const char *s, int c);
const char *Com_PathTail(const char *path);
uint16_t Swap_Bytes16(uint16_t v);

// ---------------------------------------------------------------------------
// Formatting
int Com_sprintf(char *dest, int size, const char *fmt, ...) J_PRINTF(3, 4);
char *Com_FormatTemp(const char *fmt, ...) J_PRINTF(1, 2);
void Com_ShortenForDisplay(char dest[64], const char *text);

// Colour codes
int Str_PrintableLength(const char *s);
char *Str_StripColorCodes(char *s);

// File names
void Com_RemoveExtension(const char *in, char *out, int size);
void Com_AddDefaultExtension(char *path, int size, const char *extension);

// Character sets
int Com_CharInSet(int c, const char *set);
const char *Com_SkipSetChars(const char *s, const char *set);
const char *Com_SkipFields(const char *s, int count, const char *set);

// ---------------------------------------------------------------------------
// Token parser (one global token buffer; callers copy what they keep)
char *Com_ParseExt(const char **data_p, int allowLineBreaks);
char *Com_ParseAcrossLines(const char **data_p);
void MatchToken(const char **buf_p, const char *match);
void Com_ParseFloats1D(const char **buf_p, int x, float *m);
void Com_ParseFloats2D(const char **buf_p, int y, int x, float *m);
void Com_ParseFloats3D(const char **buf_p, int z, int y, int x, float *m);
void Com_SkipBraceBlock(const char **data_p);
void Com_SkipToNextLine(const char **data_p);
int Com_CondenseText(char *text);

// ---------------------------------------------------------------------------
// Info strings: "\key\value\key\value"
const char *Info_ValueForKey(const char *s, const char *key);
void Info_NextKeyValue(const char **head, char *key, char *value);
void Info_RemoveKey(char *s, const char *key);
void Info_RemoveKey_Big(char *s, const char *key);
void Info_SetValueForKey(char *s, const char *key, const char *value);
void Info_SetKeyInBigString(char *s, const char *key, const char *value);
void Info_PrintKeyValues(const char *s);
