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

// Copies at most destsize - 1 characters, clears the rest of dest and always
// terminates; source and destination may overlap.  A null pointer or a size
// below 1 is a fatal error.
void J_strncpyz(char *dest, const char *src, int destsize);
// Appends within a total buffer size; fatal when dest already fills it.
void J_strcat(char *dest, int size, const char *src);
// -1, 0 or 1 over at most n characters (signed bytes), folding only a-z;
// a null text sorts first, two nulls are equal.
int Str_CompareNoCaseN(const char *s1, const char *s2, int n);
// Whole texts ignoring ASCII case; -1 when either is null.
int Str_CompareNoCase(const char *s1, const char *s2);
int Str_CompareN(const char *s1, const char *s2, int n);   // case-sensitive
char *Str_ToLower(char *s);        // in place; returns s
char *Str_ToUpper(char *s);
// The last occurrence of c (the terminator for 0), null when absent.
char *Str_FindLastChar(const char *s, int c);
// The sum the name registries hash from: each byte up to the first '.' (or
// the end) lowered, '\\' counted as '/', times its position plus 119.
// Names that differ only in case, slash kind or extension sum the same.
unsigned Str_PathNameSum(const char *name);
const char *Com_PathTail(const char *path);    // after the last '/'
uint16_t Swap_Bytes16(uint16_t v);

// ---------------------------------------------------------------------------
// Formatting

// Formats through a 32000-byte scratch buffer (a longer result is fatal);
// a result that does not fit dest prints "Com_sprintf: overflow of %i in %i"
// and is cut.  Returns the full length of the formatted text.
int Com_sprintf(char *dest, int size, const char *fmt, ...) J_PRINTF(3, 4);
// Into the next of two alternating 32000-byte buffers (cut at 31999
// characters); valid until two further calls.
char *Com_FormatTemp(const char *fmt, ...) J_PRINTF(1, 2);
// A text over 64 characters becomes its first 28, " ... " and its last 29.
void Com_ShortenForDisplay(char dest[64], const char *text);

// Colour codes
int Str_PrintableLength(const char *s);        // without colour codes; 0 for null
// Removes colour codes and every character outside ' '..'~', in place.
char *Str_StripColorCodes(char *s);

// File names
// Copies the name (cut to size) without the extension after its last '/'.
void Com_RemoveExtension(const char *in, char *out, int size);
// Appends the extension (with its dot) when the name has none.
void Com_AddDefaultExtension(char *path, int size, const char *extension);

// Character sets
int Com_CharInSet(int c, const char *set);
const char *Com_SkipSetChars(const char *s, const char *set);
// The position after count fields (each ends at a separator from set, and
// the separators after it are skipped); s itself when there are fewer.
const char *Com_SkipFields(const char *s, int count, const char *set);
// The value of one hex digit (either case), -1 for any other character.
int Com_HexDigitValue(int c);

// ---------------------------------------------------------------------------
// Token parser (one global token buffer; callers copy what they keep)
//
// Skips blanks (characters 1..32), "//" and slash-star comments; returns a
// quoted string without its quotes, a number (with an exponent), a word
// (letters, digits and _ - / \ : . $ * @, starting with a letter or
// _ / \ $ *), a two-character operator or a single character.  Tokens are
// cut to 1023 characters.  At the end of the text the token is empty and
// *data_p becomes null.  Without line breaks allowed, an empty token is
// returned at a line break and *data_p left on the next line.  A null data_p
// is a fatal error.
char *Com_ParseExt(const char **data_p, int allowLineBreaks);
char *Com_ParseAcrossLines(const char **data_p);
// The next token must equal match (case-sensitive); else a drop error.
void MatchToken(const char **buf_p, const char *match);
// "( x floats )", rows of those in parentheses, and one level more.
void Com_ParseFloats1D(const char **buf_p, int x, float *m);
void Com_ParseFloats2D(const char **buf_p, int y, int x, float *m);
void Com_ParseFloats3D(const char **buf_p, int z, int y, int x, float *m);
// Reads tokens from a "{" until its matching "}" (or the end of the text).
void Com_SkipBraceBlock(const char **data_p);
void Com_SkipToNextLine(const char **data_p);
// In place: drops comments, turns runs of blanks into one ' ' and runs of
// line breaks into one '\n', keeps quoted text; returns the new length.
int Com_CondenseText(char *text);

// ---------------------------------------------------------------------------
// Info strings: "\key\value\key\value"
//
// Ordinary strings live in MAX_INFO_CHARS buffers, big ones in
// BIG_INFO_STRING buffers.  The setters refuse keys and values holding '\',
// ';' or '"' (printing why), remove the pair for an empty or null value, and
// leave the string exactly as it was when the new pair would not fit.

// The value of the first key equal to key ignoring case ("" when absent or
// either is null), in one of two alternating buffers; a string of 8192
// characters or more is a drop error.
const char *Info_ValueForKey(const char *s, const char *key);
// Copies the next pair and advances *head; both buffers hold MAX_INFO_CHARS
// bytes (longer texts are cut).  An empty key marks the end.
void Info_NextKeyValue(const char **head, char *key, char *value);
// Removes the first pair whose key equals key exactly.
void Info_RemoveKey(char *s, const char *key);
void Info_RemoveKey_Big(char *s, const char *key);
// The new pair goes in front.
void Info_SetValueForKey(char *s, const char *key, const char *value);
// The new pair goes at the end.
void Info_SetKeyInBigString(char *s, const char *key, const char *value);
void Info_PrintKeyValues(const char *s);
