// What every sample module shares: the engine's system-call entry of the
// native form, float bit patterns, and the small library of strings,
// numbers, info strings and vectors (lib/jb_lib.cpp), written in jbcc's
// subset of C so that both forms of each module compile it.
#pragma once

#include "jb_shared.h"

#ifndef JB_BYTECODE
// The engine's system-call entry, handed over by dllEntry.  Floats travel as
// their bit patterns: a float must never reach this variadic call as itself.
extern intptr_t (*jb_syscall)(intptr_t number, ...);
int jb_fbits(float f);
float jb_bitsf(int bits);
#endif

// ---------------------------------------------------------------------------
// jb_lib.cpp: strings, numbers, info strings, vectors
int JB_Strlen(const char *s);
int JB_Strcmp(const char *a, const char *b);
int JB_Stricmp(const char *a, const char *b);
void JB_Strcpy(char *dst, const char *src, int size);
void JB_Strcat(char *dst, int size, const char *src);
void JB_CatInt(char *dst, int size, int value);
void JB_CatFloat(char *dst, int size, float value, int decimals);
void JB_CatQuoted(char *dst, int size, const char *text);
void JB_CleanText(char *dst, const char *src, int size);
int JB_Atoi(const char *s);
float JB_Atof(const char *s);
void JB_ParseVector(const char *s, float *out);
void JB_InfoValue(const char *info, const char *key, char *out, int size);
void JB_CatVector(char *dst, int size, const float *v);

void VecSet(float *v, float x, float y, float z);
void VecCopy(const float *src, float *dst);
void VecAdd(const float *a, const float *b, float *out);
void VecSub(const float *a, const float *b, float *out);
void VecMA(const float *a, float scale, const float *b, float *out);
void VecScale(const float *v, float scale, float *out);
float VecDot(const float *a, const float *b);
float VecLength(const float *v);
int VecEqual(const float *a, const float *b);
float JB_Fabs(float f);
int JB_AngleToShort(float degrees);
float JB_ShortToAngle(int value);

// Command arguments as numbers, and the probe commands' answer line
// "<prefix> <what>: <result>".
int JB_ArgInt(int n);
float JB_ArgFloat(int n);
void JB_PrintProbe(const char *prefix, const char *what, const char *result);

// Each module supplies these under its own system-call numbers.
float trap_Sqrt(float x);
void trap_Argv(int n, char *buffer, int size);
void trap_Print(const char *text);
