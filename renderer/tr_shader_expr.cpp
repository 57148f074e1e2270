// Shader arithmetic expressions: the tokenizer, the infix-to-postfix compiler
// run once while a shader is parsed, the evaluator run each time a stage is
// drawn, the lookup tables of the scripts ("table name { { values } }") and
// the "shaderexp" console command that compiles and evaluates a line.
//
// An expression compiles into at most MAX_EXPRESSION_OPS postfix operations;
// the infix list is bounded the same way (the leading "(" and the closing
// ")" included), so neither list can overflow.  A malformed expression stays
// uncompiled and every user falls back to its default value.
#include "renderer/tr_local.h"

#include <math.h>

static int Expr_ClassifyToken(const char *token, float *value);
static int Expr_IsOperand(int type);
static int Expr_IsOperator(int type);
static int Expr_IsPrefixOperator(int type);
static float Expr_OperandValue(const ExpressionOp *op);
static float Expr_TableLookup(const ShaderTable *table, float v);
static float Expr_Binary(int type, float a, float b);
static const char *Expr_MessageShader(void);

namespace {

struct ExpressionToken {
    const char *word;
    int precedence;     // 0 for operands and brackets
};

// Indexed by operation type; the words compare without regard to case.
// Rows 19 ("c", any number) and 43 ("table", any registered table name)
// name classes, not words, and are never matched as text.
constexpr ExpressionToken expressionTokens[OP_NUM_TYPES] = {
    {"bad", 0},
    {"&&", 2}, {"||", 1}, {">=", 4}, {"<=", 4}, {"==", 3}, {"!=", 3},
    {"+", 5}, {"-", 5}, {"/", 6}, {"%", 6}, {"*", 6}, {"neg", 7},
    {"<", 4}, {">", 4},
    {"(", 0}, {")", 0}, {"[", 0}, {"]", 0},
    {"c", 0}, {"time", 0},
    {"parm0", 0}, {"parm1", 0}, {"parm2", 0}, {"parm3", 0}, {"parm4", 0}, {"parm5", 0},
    {"parm6", 0}, {"parm7", 0}, {"parm8", 0}, {"parm9", 0}, {"parm10", 0}, {"parm11", 0},
    {"global0", 0}, {"global1", 0}, {"global2", 0}, {"global3", 0},
    {"global4", 0}, {"global5", 0}, {"global6", 0}, {"global7", 0},
    {"fragmentPrograms", 0}, {"sound", 0},
    {"table", 8},
};
static_assert(sizeof(expressionTokens) / sizeof(expressionTokens[0]) == OP_NUM_TYPES,
              "one token row per operation type");

char exprToken[MAX_TOKEN_CHARS];

inline int IsDigit(int c) { return c >= '0' && c <= '9'; }
inline int IsWordStart(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline int IsWordChar(int c) { return IsWordStart(c) || IsDigit(c); }

}  // namespace

// ---------------------------------------------------------------------------
// Tokenizer

const char *ParseExpressionElement(const char **text)
{
    if (!text)
        ri.Error(ERRLVL_FATAL, "ParseExpressionElement: NULL data_p");
    exprToken[0] = 0;
    const char *p = *text;
    if (!p)
        return exprToken;

    int len = 0;
    for (;;) {
        int c = (unsigned char)*p;
        if (!c) {
            *text = p;
            return exprToken;
        }
        if (c == '\n') {
            *text = p + 1;
            return exprToken;
        }
        if (c < '!') {
            p++;
            continue;
        }
        if (c == '/' && p[1] == '/') {
            while (*p && *p != '\n')
                p++;
            continue;
        }
        if (c == '/' && p[1] == '*') {
            p += 2;
            while (*p && !(p[0] == '*' && p[1] == '/'))
                p++;
            if (*p)
                p += 2;
            continue;
        }
        break;
    }

    const int c = (unsigned char)*p;
    if (c == '"') {
        p++;
        while (*p && *p != '"') {
            if (len < MAX_TOKEN_CHARS - 2)
                exprToken[len++] = *p;
            p++;
        }
        if (*p == '"')
            p++;
    } else if (IsDigit(c) || (c == '.' && IsDigit((unsigned char)p[1]))) {
        auto put = [&](char ch) {
            if (len < MAX_TOKEN_CHARS - 1)
                exprToken[len++] = ch;
        };
        while (IsDigit((unsigned char)*p) || *p == '.')
            put(*p++);
        if (*p == 'e' || *p == 'E') {
            put(*p++);
            if (*p == '+' || *p == '-')
                put(*p++);
            while (IsDigit((unsigned char)*p))
                put(*p++);
        }
    } else if (IsWordStart(c)) {
        while (IsWordChar((unsigned char)*p)) {
            if (len < MAX_TOKEN_CHARS - 1)
                exprToken[len++] = *p;
            p++;
        }
    } else if ((c == '&' && p[1] == '&') || (c == '|' && p[1] == '|') ||
               ((c == '<' || c == '>' || c == '=' || c == '!') && p[1] == '=')) {
        exprToken[len++] = *p++;
        exprToken[len++] = *p++;
    } else {
        exprToken[len++] = *p++;
    }
    exprToken[len] = 0;
    *text = p;
    return exprToken;
}

// ---------------------------------------------------------------------------
// Compiler

static int Expr_ClassifyToken(const char *token, float *value)
{
    *value = 0.0f;
    const int c = (unsigned char)token[0];
    if (IsDigit(c) || (c == '.' && IsDigit((unsigned char)token[1]))) {
        *value = (float)atof(token);
        return OP_CONSTANT;
    }
    if (const ShaderTable *table = Expr_FindTable(token)) {
        *value = (float)table->index;
        return OP_TABLE;
    }
    for (int type = 1; type < OP_NUM_TYPES; type++) {
        if (type == OP_CONSTANT || type == OP_TABLE)
            continue;
        if (!Str_CompareNoCase(token, expressionTokens[type].word))
            return type;
    }
    return OP_BAD;
}

static int Expr_IsOperand(int type) { return type >= OP_CONSTANT && type <= OP_SOUND; }

static int Expr_IsOperator(int type) { return (type >= OP_LAND && type <= OP_GT) || type == OP_TABLE; }

// Negation and table lookups take the operand on their right: they must not
// pop a pending prefix operator (so "- - 2" is 2), and nothing to their left
// is their operand.
static int Expr_IsPrefixOperator(int type) { return type == OP_NEG || type == OP_TABLE; }

void Expr_Compile(const char **text, ShaderExpression *expr)
{
    ExpressionOp infix[MAX_EXPRESSION_OPS];
    int numInfix = 0;

    expr->numOps = 0;
    expr->compiled = 0;
    infix[numInfix++] = {OP_LPAREN, 0.0f};

    for (;;) {
        const char *token = ParseExpressionElement(text);
        if (!token[0] || !strcmp(token, ","))
            break;
        float value;
        const int type = Expr_ClassifyToken(token, &value);
        if (type == OP_BAD) {
            ri.Print(PRINT_WARNING, "WARNING: unknown token '%s' for arithmetic expression in shader '%s'\n",
                      token, Expr_MessageShader());
            continue;
        }
        const int needed = (type == OP_LBRACKET || type == OP_RBRACKET) ? 2 : 1;
        if (numInfix + needed > MAX_EXPRESSION_OPS - 1) {
            ri.Print(PRINT_WARNING, "WARNING: too many arithmetic expression operations in shader '%s'\n",
                      Expr_MessageShader());
            Com_SkipToNextLine(text);
            return;
        }
        if (type == OP_LBRACKET) {
            infix[numInfix++] = {OP_LBRACKET, 0.0f};
            infix[numInfix++] = {OP_LPAREN, 0.0f};
        } else if (type == OP_RBRACKET) {
            infix[numInfix++] = {OP_RPAREN, 0.0f};
            infix[numInfix++] = {OP_RBRACKET, 0.0f};
        } else {
            infix[numInfix++] = {type, value};
        }
    }
    infix[numInfix++] = {OP_RPAREN, 0.0f};

    // A "-" with no left operand is a negation.  A closing bracket ends an
    // operand like a closing parenthesis does ("tab[time] - 1").
    for (int i = 1; i < numInfix; i++) {
        if (infix[i].type != OP_SUB)
            continue;
        const int before = infix[i - 1].type;
        if (before != OP_RPAREN && before != OP_RBRACKET && before != OP_TABLE && !Expr_IsOperand(before))
            infix[i].type = OP_NEG;
    }

    ExpressionOp stack[MAX_EXPRESSION_OPS];
    int depth = 0;
    for (int i = 0; i < numInfix; i++) {
        const ExpressionOp &op = infix[i];
        if (Expr_IsOperand(op.type)) {
            expr->ops[expr->numOps++] = op;
        } else if (op.type == OP_LPAREN) {
            stack[depth++] = op;
        } else if (op.type == OP_RPAREN) {
            for (;;) {
                if (!depth) {
                    ri.Print(PRINT_WARNING, "WARNING: invalid infix expression in shader '%s'\n", Expr_MessageShader());
                    return;
                }
                const ExpressionOp top = stack[--depth];
                if (top.type == OP_LPAREN)
                    break;
                expr->ops[expr->numOps++] = top;
            }
        } else if (Expr_IsOperator(op.type)) {
            if (!depth) {
                ri.Print(PRINT_WARNING, "WARNING: invalid infix expression in shader '%s'\n", Expr_MessageShader());
                return;
            }
            if (!Expr_IsPrefixOperator(op.type)) {
                const int precedence = expressionTokens[op.type].precedence;
                while (depth && Expr_IsOperator(stack[depth - 1].type) &&
                       expressionTokens[stack[depth - 1].type].precedence >= precedence)
                    expr->ops[expr->numOps++] = stack[--depth];
            }
            stack[depth++] = op;
        }
        // brackets only group (their parentheses do the work)
    }
    // Whatever stayed below an unclosed "(" is discarded.
    expr->compiled = 1;
}

// ---------------------------------------------------------------------------
// Evaluator

static const char *Expr_MessageShader(void)
{
    return shaderRegistry.messageShaderName ? shaderRegistry.messageShaderName : "";
}

static float Expr_OperandValue(const ExpressionOp *op)
{
    switch (op->type) {
    case OP_CONSTANT:
        return op->value;
    case OP_TIME:
        return tess.shaderTime;
    case OP_PARM0: case OP_PARM0 + 1: case OP_PARM0 + 2: case OP_PARM0 + 3: {
        const FrameEntity *ent = backEnd.currentEntity;
        return ent ? ent->e.entity.color[op->type - OP_PARM0] / 255.0f : 1.0f;
    }
    case OP_FRAGMENTPROGRAMS:
        return R_GLSLAvailable() ? 1.0f : 0.0f;
    case OP_SOUND:
        return 0.5f;
    default:    // parm4..11, global0..7
        return 0.0f;
    }
}

static float Expr_TableLookup(const ShaderTable *table, float v)
{
    const int n = table->numValues;
    if (n <= 0)
        return 0.0f;    // an empty table is never read
    const float position = n * v;
    const float fraction = position - floorf(position);
    int i0 = (int)position;
    int i1 = i0 + 1;
    if (table->clamp) {
        const int last = n <= 1 ? 0 : n - 1;
        i0 = i0 < 0 ? 0 : (i0 > last ? last : i0);
        i1 = i1 < 0 ? 0 : (i1 > last ? last : i1);
    } else {
        i0 %= n;
        if (i0 < 0)
            i0 += n;
        i1 %= n;
        if (i1 < 0)
            i1 += n;
    }
    if (table->snap)
        return table->values[i0];
    return table->values[i0] + (table->values[i1] - table->values[i0]) * fraction;
}

static float Expr_Binary(int type, float a, float b)
{
    switch (type) {
    case OP_LAND: return (a != 0.0f && b != 0.0f) ? 1.0f : 0.0f;
    case OP_LOR: return (a != 0.0f || b != 0.0f) ? 1.0f : 0.0f;
    case OP_GE: return a >= b ? 1.0f : 0.0f;
    case OP_LE: return a <= b ? 1.0f : 0.0f;
    case OP_EQ: return a == b ? 1.0f : 0.0f;
    case OP_NE: return a != b ? 1.0f : 0.0f;
    case OP_LT: return a < b ? 1.0f : 0.0f;
    case OP_GT: return a > b ? 1.0f : 0.0f;
    case OP_ADD: return a + b;
    case OP_SUB: return a - b;
    case OP_MUL: return a * b;
    case OP_DIV: return b != 0.0f ? a / b : a;
    case OP_MOD: {
        const int ia = (int)a, ib = (int)b;
        return ib ? (float)(ia % ib) : 0.0f;    // a zero divisor gives 0
    }
    default: return 0.0f;
    }
}

float Expr_Evaluate(const ShaderExpression *expr, float defaultValue)
{
    if (!expr || !expr->compiled)
        return defaultValue;

    float stack[MAX_EXPRESSION_OPS];
    int depth = 0;
    for (int i = 0; i < expr->numOps; i++) {
        const ExpressionOp *op = &expr->ops[i];
        if (Expr_IsOperand(op->type)) {
            stack[depth++] = Expr_OperandValue(op);
            continue;
        }
        switch (op->type) {
        case OP_BAD:
            return defaultValue;
        case OP_NEG:
            if (depth < 1) {
                ri.Print(PRINT_WARNING, "WARNING: shader %s has numOps < 1 for unary - operator\n", Expr_MessageShader());
                return defaultValue;
            }
            stack[depth - 1] = -stack[depth - 1];
            break;
        case OP_TABLE: {
            if (depth < 1) {
                ri.Print(PRINT_WARNING, "WARNING: shader %s has numOps < 1 for table operator\n", Expr_MessageShader());
                return defaultValue;
            }
            const int index = (int)op->value;
            if (index < 0 || index >= shaderRegistry.tableCount)
                return defaultValue;
            stack[depth - 1] = Expr_TableLookup(shaderRegistry.tables[index], stack[depth - 1]);
            break;
        }
        default:
            if (depth < 2) {
                ri.Print(PRINT_WARNING, "WARNING: shader %s has numOps < 2 for binary operator %s\n",
                          Expr_MessageShader(), expressionTokens[op->type].word);
                return defaultValue;
            }
            stack[depth - 2] = Expr_Binary(op->type, stack[depth - 2], stack[depth - 1]);
            depth--;
            break;
        }
    }
    // A compiled expression without operations has no value of its own.
    return depth ? stack[0] : defaultValue;
}

// ---------------------------------------------------------------------------
// Tables

ShaderTable *Expr_FindTable(const char *name)
{
    if (!name || !name[0])
        return nullptr;
    for (ShaderTable *t = shaderRegistry.tableHash[R_HashName(name, SHADER_TABLE_HASH_SIZE)]; t; t = t->hashNext)
        if (!Str_CompareNoCase(t->name, name))
            return t;
    return nullptr;
}

void Expr_ClearTables(void)
{
    memset(shaderRegistry.tableHash, 0, sizeof(shaderRegistry.tableHash));
}

void GeneratePermanentShaderTables(const ShaderTable *table, const float *values, int count)
{
    if (shaderRegistry.tableCount >= MAX_SHADER_TABLES) {
        ri.Print(PRINT_WARNING, "WARNING: GeneratePermanentShaderTables - MAX_SHADER_TABLES hit\n");
        return;
    }
    ShaderTable *t = (ShaderTable *)ri.Hunk_Alloc(sizeof(ShaderTable), HUNK_PREF_LOW);
    *t = *table;
    t->values = (float *)ri.Hunk_Alloc(count > 0 ? count * (int)sizeof(float) : 1, HUNK_PREF_LOW);
    if (count > 0)
        memcpy(t->values, values, count * sizeof(float));
    t->numValues = count;
    t->index = shaderRegistry.tableCount;
    shaderRegistry.tables[shaderRegistry.tableCount++] = t;
    const unsigned bucket = R_HashName(t->name, SHADER_TABLE_HASH_SIZE);
    t->hashNext = shaderRegistry.tableHash[bucket];
    shaderRegistry.tableHash[bucket] = t;
}

void Expr_ParseTableBody(const char **text, const char *tableName)
{
    static float values[MAX_TABLE_VALUES];
    ShaderTable table{};
    J_strncpyz(table.name, tableName, sizeof(table.name));
    int count = 0;
    int depth = 0;
    do {
        const char *token = Com_ParseExt(text, 1);
        if (!token[0])
            break;
        if (!strcmp(token, "{")) {
            depth++;
        } else if (!strcmp(token, "}")) {
            depth--;
        } else if (!strcmp(token, ",")) {
            // separators between values
        } else if (!Str_CompareNoCase(token, "snap")) {
            table.snap = 1;
        } else if (!Str_CompareNoCase(token, "clamp")) {
            table.clamp = 1;
        } else {
            if (count >= MAX_TABLE_VALUES) {
                ri.Print(PRINT_WARNING, "WARNING: FUNCTABLE_SIZE hit\n");
                // Skip the rest of the definition: close every open brace.
                while (depth > 0 && *text) {
                    token = Com_ParseExt(text, 1);
                    if (!token[0])
                        break;
                    if (!strcmp(token, "{"))
                        depth++;
                    else if (!strcmp(token, "}"))
                        depth--;
                }
                break;
            }
            values[count++] = (float)atof(token);
        }
    } while (depth > 0 && *text);

    if (Expr_FindTable(table.name))
        return;     // the first definition of a name wins
    ri.Print(PRINT_DEVELOPER, "...generating '%s'\n", table.name);
    GeneratePermanentShaderTables(&table, values, count);
}

// ---------------------------------------------------------------------------
// Console

void R_ShaderexpCommand(void)
{
    char line[MAX_STRING_CHARS];
    line[0] = 0;
    const int argc = ri.Cmd_ArgCount();
    for (int i = 1; i < argc; i++) {
        const size_t used = strlen(line);
        const char *arg = ri.Cmd_ArgAt(i);
        const size_t room = sizeof(line) - 1 - used;
        size_t n = strlen(arg);
        if (n > room)
            n = room;
        memcpy(line + used, arg, n);
        line[used + n] = 0;
        if (used + n < sizeof(line) - 1) {
            line[used + n] = ' ';
            line[used + n + 1] = 0;
        }
    }

    const char *saved = shaderRegistry.messageShaderName;
    shaderRegistry.messageShaderName = "dummy";
    ri.Print(PRINT_PLAIN, "-----------------------\n");
    static ShaderExpression expr;
    const char *cursor = line;
    Expr_Compile(&cursor, &expr);
    ri.Print(PRINT_PLAIN, "%i total ops\n", expr.numOps);
    ri.Print(PRINT_PLAIN, "%f result\n", Expr_Evaluate(&expr, 0.0f));
    ri.Print(PRINT_PLAIN, "------------------\n");
    shaderRegistry.messageShaderName = saved;
}
