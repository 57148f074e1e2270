// Bot library internals shared by the files of botlib/: the library's copy
// of the engine services, its memory layer, the script lexer and the
// precompiler.  Nothing outside botlib/ (and its tests) includes this header.
#pragma once

#include "botlib/botlib.h"

// ---------------------------------------------------------------------------
// Engine services (bl_import.cpp): the copy of the import table taken at the
// library's entry.  Slots stay null until the engine has handed a table.
extern BotLibImportTable botimport;

// Prints through the import print slot (nothing while there is none).
void BotImport_Print(int type, const char *fmt, ...) J_PRINTF(2, 3);

// ---------------------------------------------------------------------------
// Memory (bl_memory.cpp).  Every block carries a 4-byte tag in front of the
// address handed out: heap blocks are freed by their owners, hunk blocks go
// when the engine clears its hunk.
enum {
    BOTMEM_HEAP_TAG = 0x12345678,
    BOTMEM_HUNK_TAG = (int)0x87654321u,
};
void *BotMemAlloc(int size);
void *BotMemAllocCleared(int size);
void *BotMemHunkAlloc(int size);
void *BotMemHunkAllocCleared(int size);
// Frees heap blocks; hunk blocks and null are left alone.
void BotMemFree(void *block);
int BotMemAvailable(void);
void BotMemPrintUsage(void);
void BotMemPrintLabels(void);

// ---------------------------------------------------------------------------
// Script lexer (bl_lexer.cpp)
enum {
    MAX_TOKEN = 1024,               // token text, terminator included
    MAX_SCRIPT_PATH = 64,           // a path the lexer opens, terminator included
    SCRIPT_FOLDER_LENGTH = 64,
};

enum scriptTokenType_t {
    TOKEN_STRING = 1,
    TOKEN_LITERAL = 2,
    TOKEN_NUMBER = 3,
    TOKEN_NAME = 4,
    TOKEN_PUNCTUATION = 5,
};

// Kind bits of a number token's subtype.
enum {
    TOKEN_DECIMAL = 0x8,
    TOKEN_HEX = 0x100,
    TOKEN_OCTAL = 0x200,
    TOKEN_BINARY = 0x400,
    TOKEN_FLOAT = 0x800,
    TOKEN_INTEGER = 0x1000,
    TOKEN_LONG = 0x2000,
    TOKEN_UNSIGNED = 0x4000,
};

// Lexer flags.
enum {
    LEXF_NO_ERRORS = 1,
    LEXF_NO_WARNINGS = 2,
    LEXF_NO_STRING_JOIN = 4,
    LEXF_NO_ESCAPES = 8,
    LEXF_PRIMITIVE = 16,
};

// Punctuation numbers of the default table.
enum punctuationNum_t {
    P_RSHIFT_ASSIGN = 1,
    P_LSHIFT_ASSIGN,
    P_PARMS,
    P_PRECOMPMERGE,
    P_LOGIC_AND,
    P_LOGIC_OR,
    P_LOGIC_GEQ,
    P_LOGIC_LEQ,
    P_LOGIC_EQ,
    P_LOGIC_UNEQ,
    P_MUL_ASSIGN,
    P_DIV_ASSIGN,
    P_MOD_ASSIGN,
    P_ADD_ASSIGN,
    P_SUB_ASSIGN,
    P_INC,
    P_DEC,
    P_BIN_AND_ASSIGN,
    P_BIN_OR_ASSIGN,
    P_BIN_XOR_ASSIGN,
    P_RSHIFT,
    P_LSHIFT,
    P_POINTERREF,
    P_CPP1,
    P_CPP2,
    P_MUL,
    P_DIV,
    P_MOD,
    P_ADD,
    P_SUB,
    P_ASSIGN,
    P_BIN_AND,
    P_BIN_OR,
    P_BIN_XOR,
    P_BIN_NOT,
    P_LOGIC_NOT,
    P_LOGIC_GREATER,
    P_LOGIC_LESS,
    P_REF,
    P_COMMA,
    P_SEMICOLON,
    P_COLON,
    P_QUESTIONMARK,
    P_PARENTHESESOPEN,
    P_PARENTHESESCLOSE,
    P_BRACEOPEN,
    P_BRACECLOSE,
    P_SQBRACKETOPEN,
    P_SQBRACKETCLOSE,
    P_BACKSLASH,
    P_PRECOMP,
    P_DOLLAR,
    PUNCTUATION_COUNT = P_DOLLAR,
};

// A table of marks ends with a row whose text is null.
struct PunctuationDef {
    const char *text;
    int number;
    PunctuationDef *next;   // the next row of the same first character, longest first
};

struct ScriptToken {
    char text[MAX_TOKEN];
    int type;                   // TOKEN_*, 0 for a primitive token
    int subtype;                // number kind bits, punctuation number, or text length
    unsigned int intval;
    double floatval;
    const char *whitespacestart; // the white space in front of the token
    const char *whitespaceend;
    int line;                   // where the token starts
    int linespassed;            // line breaks in the white space in front of it
    ScriptToken *next;          // the precompiler's token lists
};

// One loaded script; its text lives right behind the record.
struct ScriptRecord {
    char filename[1024];
    char *buffer;
    char *readpos;
    char *endpos;
    char *lastreadpos;          // the read position before the last token
    const char *whitespacestart;
    const char *whitespaceend;
    int length;
    int line;
    int prevline;
    int haspushback;
    int flags;
    const PunctuationDef *punctable;
    PunctuationDef **punctchains;   // 256 heads, built on first use
    ScriptToken token;          // the last token read
    ScriptRecord *next;         // the precompiler's script stack
};

// The 52 rows, then a row with no text that ends the table.
extern const PunctuationDef defaultPunctuations[PUNCTUATION_COUNT + 1];

ScriptRecord *Script_LoadFile(const char *filename);
ScriptRecord *Script_LoadMemory(const char *text, int length, const char *name);
void Script_Free(ScriptRecord *script);
void Script_SetFolder(const char *folder);
void Script_SetPunctuations(ScriptRecord *script, const PunctuationDef *table);
void Script_BuildPunctuationChains(ScriptRecord *script, const PunctuationDef *table);
void Script_SetFlags(ScriptRecord *script, int flags);
int Script_GetFlags(const ScriptRecord *script);
void Script_Reset(ScriptRecord *script);
int Script_AtEnd(const ScriptRecord *script);

int Script_NextToken(ScriptRecord *script, ScriptToken *token);
int Script_RequireToken(ScriptRecord *script, ScriptToken *token);
int Script_RequireType(ScriptRecord *script, int type, int subtype, ScriptToken *token);
int Script_RequireString(ScriptRecord *script, const char *text);
int Script_AcceptString(ScriptRecord *script, const char *text);
int Script_AcceptType(ScriptRecord *script, int type, int subtype, ScriptToken *token);
int Script_SkipPastString(ScriptRecord *script, const char *text);
int Script_SkipToString(ScriptRecord *script, const char *text);
void Script_PushBackLastToken(ScriptRecord *script);
void Script_PushBackToken(ScriptRecord *script, const ScriptToken *token);
int Script_TakeWhiteSpaceChar(ScriptRecord *script);
int Script_LinesCrossed(const ScriptRecord *script);
int Script_ParseSignedInt(ScriptRecord *script);
double Script_ParseSignedFloat(ScriptRecord *script);
const char *Script_PunctuationName(const ScriptRecord *script, int number);
void Script_StripQuotes(char *text);
void Script_StripSingleQuotes(ScriptToken *token);
// A one-character literal between single quotes at the read position
// (nothing in the library reads literals this way).
int Script_LexCharLiteral(ScriptRecord *script, ScriptToken *token);
void Script_ReportError(ScriptRecord *script, const char *fmt, ...) J_PRINTF(2, 3);
void Script_ReportWarning(ScriptRecord *script, const char *fmt, ...) J_PRINTF(2, 3);
// 1 when the token has the type: for numbers every kind bit asked for, for
// punctuation the number.  Otherwise 0 and, in why (when given), the
// message for a wrong type or missing kind bits ("" for another mark).
int Script_TokenHasType(const ScriptToken *token, int type, int subtype, char *why, int size);
// "decimal", "hex", ... for the kind bits a reader asked for.
void Script_DescribeNumberKind(int subtype, char *buffer, int size);
const char *Script_TypeName(int type);

// ---------------------------------------------------------------------------
// Precompiler (bl_precomp.cpp, bl_precomp_expr.cpp)
enum {
    DEFINE_HASH_SIZE = 1024,
    MAX_DEFINE_PARMS = 128,
    MAX_SOURCE_HANDLES = 64,        // entries 1..63 are handed out
    MAX_SOURCE_NAME = 64,           // a source's file name, terminator included
    DEFINE_FIXED = 1,
};

enum builtinDefine_t {
    BUILTIN_NONE = 0,
    BUILTIN_LINE = 1,
    BUILTIN_FILE = 2,
    BUILTIN_DATE = 3,
    BUILTIN_TIME = 4,
};

enum conditionalKind_t {
    INDENT_IF = 1,
    INDENT_ELSE = 2,
    INDENT_ELIF = 4,
    INDENT_IFDEF = 8,
    INDENT_IFNDEF = 16,
};

struct MacroDefinition {
    char *name;                 // stored behind the record
    int flags;                  // DEFINE_FIXED
    int builtin;                // builtinDefine_t
    int numparms;
    ScriptToken *parms;
    ScriptToken *tokens;
    MacroDefinition *next;      // the global list
    MacroDefinition *hashnext;
};

struct ConditionalFrame {
    int type;                   // conditionalKind_t
    int skip;
    const ScriptRecord *script; // the script that opened it
    ConditionalFrame *next;
};

struct PrecompSource {
    char filename[MAX_SOURCE_NAME];
    char includefolder[MAX_SOURCE_NAME + 2];
    const PunctuationDef *punctuations;
    ScriptRecord *scriptstack;
    ScriptToken *tokens;        // pushed back, newest first
    MacroDefinition **definehash;
    ConditionalFrame *indentstack;
    int skip;
    ScriptToken token;          // the last token handed out
};

// The token record handed to game modules; its layout is shared with them.
struct HandleToken {
    int type;
    int subtype;
    int intvalue;
    float floatvalue;
    char text[MAX_TOKEN];
};
static_assert(sizeof(HandleToken) == BOTREC_HANDLE_TOKEN_BYTES, "module ABI");

PrecompSource *PC_OpenSourceFile(const char *filename);
PrecompSource *PC_OpenSourceMemory(const char *text, int length, const char *name);
void PC_CloseSource(PrecompSource *source);
void PC_SetScriptFolder(const char *folder);
void PC_SetIncludeFolder(PrecompSource *source, const char *folder);
void PC_SetSourcePunctuations(PrecompSource *source, const PunctuationDef *table);

int PC_NextToken(PrecompSource *source, ScriptToken *token);
int PC_RequireToken(PrecompSource *source, ScriptToken *token);
int PC_RequireString(PrecompSource *source, const char *text);
int PC_RequireType(PrecompSource *source, int type, int subtype, ScriptToken *token);
int PC_AcceptString(PrecompSource *source, const char *text);
int PC_AcceptType(PrecompSource *source, int type, int subtype, ScriptToken *token);
int PC_SkipPastString(PrecompSource *source, const char *text);
void PC_PushBackLastToken(PrecompSource *source);
void PC_PushBackToken(PrecompSource *source, const ScriptToken *token);
void PC_ReportSourceError(PrecompSource *source, const char *fmt, ...) J_PRINTF(2, 3);
void PC_ReportSourceWarning(PrecompSource *source, const char *fmt, ...) J_PRINTF(2, 3);

MacroDefinition *PC_DefineFromText(const char *text);
int PC_DefineInSource(PrecompSource *source, const char *text);
int PC_DeleteGlobalDefine(const char *name);
void PC_DeleteAllGlobalDefines(void);
// The four fixed builtin defines (__LINE__, __FILE__, __DATE__, __TIME__);
// no source is given them.
void PC_AddBuiltins(PrecompSource *source);
void PC_ReportOpenHandles(void);
int PC_DefineHashKey(const char *name);

// Shared by the directive and expression files.
int PC_RawToken(PrecompSource *source, ScriptToken *token);
int PC_LineToken(PrecompSource *source, ScriptToken *token);
void PC_UnreadToken(PrecompSource *source, const ScriptToken *token);
ScriptToken *PC_CopyToken(const ScriptToken *token);
void PC_FreeToken(ScriptToken *token);
void PC_FreeTokenList(ScriptToken *list);
MacroDefinition *PC_FindDefine(const PrecompSource *source, const char *name);
int PC_ExpandMacroIntoSource(PrecompSource *source, const ScriptToken *deftoken, MacroDefinition *define);
void PC_PushIndent(PrecompSource *source, int type, int skip);

// bl_precomp_expr.cpp: "if", "elif", "eval", "evalfloat" and the dollar forms.
int PC_EvaluateLine(PrecompSource *source, int *intOut, double *floatOut, int integerMode);
int PC_EvaluateDollar(PrecompSource *source, int *intOut, double *floatOut, int integerMode);
int PC_EvaluateExpression(PrecompSource *source, const ScriptToken *tokens, int *intOut, double *floatOut,
                          int integerMode);
void PC_PushBackMinus(PrecompSource *source);
int PC_HandleIf(PrecompSource *source);
int PC_HandleElif(PrecompSource *source);
int PC_HandleEval(PrecompSource *source);
int PC_HandleEvalFloat(PrecompSource *source);
int PC_HandleDollarEvalInt(PrecompSource *source);
int PC_HandleDollarEvalFloat(PrecompSource *source);
void PC_PopIndent(PrecompSource *source, int *type, int *skip);
