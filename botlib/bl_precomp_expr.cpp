// Constant expressions of the precompiler: "if" and "elif" open their
// conditional by the value, "eval" and "evalfloat" (and the dollar forms
// "$evalint(...)" and "$evalfloat(...)", which may stand inside other text)
// put the value back as a number token.
//
// An expression is a list of values and a list of operators in text order,
// each knowing the parenthesis depth it stood at.  The evaluator repeatedly
// picks the operator that binds tightest (deepest first, then by priority,
// leftmost among equals), applies it and removes what it consumed.  Every
// value carries an integer and a floating value throughout; the mode picks
// the result.
#include "botlib/bl_local.h"

#include <math.h>
#include <string.h>

enum {
    MAX_EXPR_VALUES = 64,
    MAX_EXPR_OPERATORS = 64,
};

struct exprValue {
    int intvalue;
    double floatvalue;
    int parentheses;
    exprValue *prev, *next;
};

struct exprOperator {
    int op;
    int priority;
    int parentheses;
    exprOperator *prev, *next;
};

static int PC_OperatorRank(int op)
{
    switch (op) {
    case P_LOGIC_NOT:
    case P_BIN_NOT: return 16;
    case P_MUL:
    case P_DIV:
    case P_MOD: return 15;
    case P_ADD:
    case P_SUB: return 14;
    case P_LOGIC_AND: return 7;
    case P_LOGIC_OR: return 6;
    case P_LOGIC_GEQ:
    case P_LOGIC_LEQ:
    case P_LOGIC_GREATER:
    case P_LOGIC_LESS: return 12;
    case P_LOGIC_EQ:
    case P_LOGIC_UNEQ: return 11;
    case P_RSHIFT:
    case P_LSHIFT: return 13;
    case P_BIN_AND: return 10;
    case P_BIN_XOR: return 9;
    case P_BIN_OR: return 8;
    case P_COLON:
    case P_QUESTIONMARK: return 5;
    default: return 0;
    }
}

static int PC_IsBinaryOperator(int op)
{
    switch (op) {
    case P_LOGIC_AND: case P_LOGIC_OR: case P_LOGIC_GEQ: case P_LOGIC_LEQ: case P_LOGIC_EQ: case P_LOGIC_UNEQ:
    case P_RSHIFT: case P_LSHIFT: case P_MUL: case P_DIV: case P_MOD: case P_ADD: case P_BIN_AND: case P_BIN_OR:
    case P_BIN_XOR: case P_LOGIC_GREATER: case P_LOGIC_LESS: case P_COLON: case P_QUESTIONMARK:
        return 1;
    default:
        return 0;
    }
}

// Operators that make no sense on floating values.
static int PC_IsIntegerOnly(int op)
{
    switch (op) {
    case P_BIN_NOT: case P_MOD: case P_RSHIFT: case P_LSHIFT: case P_BIN_AND: case P_BIN_OR: case P_BIN_XOR:
        return 1;
    default:
        return 0;
    }
}

// Wrapping 32-bit arithmetic (signed overflow would be undefined).
static int WrapAdd(int a, int b) { return (int)((unsigned)a + (unsigned)b); }
static int WrapSub(int a, int b) { return (int)((unsigned)a - (unsigned)b); }
static int WrapMul(int a, int b) { return (int)((unsigned)a * (unsigned)b); }

template <typename T>
static void ListUnlink(T **first, T *item)
{
    if (item->prev)
        item->prev->next = item->next;
    else
        *first = item->next;
    if (item->next)
        item->next->prev = item->prev;
}

template <typename T>
static void ListAppend(T **first, T **last, T *item)
{
    item->next = nullptr;
    item->prev = *last;
    if (*last)
        (*last)->next = item;
    else
        *first = item;
    *last = item;
}

int PC_EvaluateExpression(PrecompSource *source, const ScriptToken *tokens, int *intOut, double *floatOut,
                          int integerMode)
{
    if (intOut)
        *intOut = 0;
    if (floatOut)
        *floatOut = 0;

    exprValue values[MAX_EXPR_VALUES];
    exprOperator operators[MAX_EXPR_OPERATORS];
    exprValue *firstValue = nullptr, *lastValue = nullptr;
    exprOperator *firstOp = nullptr, *lastOp = nullptr;
    int valueCount = 0, opCount = 0;
    int parentheses = 0, lastWasValue = 0, minus = 0;

    // First pass: the values and operators of the text.
    for (const ScriptToken *t = tokens; t; t = t->next) {
        if (t->type == TOKEN_NUMBER || t->type == TOKEN_NAME) {
            int value = 0;
            double floatValue = 0;
            if (t->type == TOKEN_NAME) {
                if (strcmp(t->text, "defined")) {
                    PC_ReportSourceError(source, "undefined name %s in #if/#elif", t->text);
                    return 0;
                }
                if (lastWasValue || minus) {
                    PC_ReportSourceError(source, "syntax error in #if/#elif");
                    return 0;
                }
                t = t->next;
                int brace = 0;
                if (t && !strcmp(t->text, "(")) {
                    brace = 1;
                    t = t->next;
                }
                if (!t || t->type != TOKEN_NAME) {
                    PC_ReportSourceError(source, "defined without name in #if/#elif");
                    return 0;
                }
                value = PC_FindDefine(source, t->text) != nullptr;
                floatValue = value;
                if (brace) {
                    t = t->next;
                    if (!t || strcmp(t->text, ")")) {
                        PC_ReportSourceError(source, "defined without ) in #if/#elif");
                        return 0;
                    }
                }
            } else {
                if (lastWasValue) {
                    PC_ReportSourceError(source, "syntax error in #if/#elif");
                    return 0;
                }
                value = (int)t->intval;
                floatValue = t->floatval;
                if (minus) {
                    value = WrapSub(0, value);
                    floatValue = -floatValue;
                    minus = 0;
                }
            }
            if (valueCount >= MAX_EXPR_VALUES) {
                PC_ReportSourceError(source, "out of value space\n");
                return 0;
            }
            exprValue *v = &values[valueCount++];
            v->intvalue = value;
            v->floatvalue = floatValue;
            v->parentheses = parentheses;
            ListAppend(&firstValue, &lastValue, v);
            lastWasValue = 1;
            continue;
        }
        if (t->type != TOKEN_PUNCTUATION) {
            PC_ReportSourceError(source, "unknown %s in #if/#elif", t->text);
            return 0;
        }
        int op = t->subtype;
        if (minus) {
            PC_ReportSourceError(source, "misplaced minus sign in #if/#elif");
            return 0;
        }
        if (op == P_PARENTHESESOPEN) {
            parentheses++;
            continue;
        }
        if (op == P_PARENTHESESCLOSE) {
            if (--parentheses < 0) {
                PC_ReportSourceError(source, "too many ) in #if/#elsif");
                return 0;
            }
            continue;
        }
        if (!integerMode && PC_IsIntegerOnly(op)) {
            PC_ReportSourceError(source, "illigal operator %s on floating point operands\n", t->text);
            return 0;
        }
        if (op == P_SUB && !lastWasValue) {
            minus = 1;   // a sign, not an operator
            continue;
        }
        if (op == P_SUB || PC_IsBinaryOperator(op)) {
            if (!lastWasValue) {
                PC_ReportSourceError(source, "operator %s after operator in #if/#elif", t->text);
                return 0;
            }
        } else if (op == P_LOGIC_NOT || op == P_BIN_NOT) {
            if (lastWasValue) {
                PC_ReportSourceError(source, "! or ~ after value in #if/#elif");
                return 0;
            }
        } else if (op == P_INC || op == P_DEC) {
            PC_ReportSourceError(source, "++ or -- used in #if/#elif");
            return 0;
        } else {
            PC_ReportSourceError(source, "invalid operator %s in #if/#elif", t->text);
            return 0;
        }
        if (opCount >= MAX_EXPR_OPERATORS) {
            PC_ReportSourceError(source, "out of operator space\n");
            return 0;
        }
        exprOperator *o = &operators[opCount++];
        o->op = op;
        o->priority = PC_OperatorRank(op);
        o->parentheses = parentheses;
        ListAppend(&firstOp, &lastOp, o);
        lastWasValue = 0;
    }
    if (!lastWasValue) {
        PC_ReportSourceError(source, "trailing operator in #if/#elif");
        return 0;
    }
    if (parentheses) {
        PC_ReportSourceError(source, "too many ( in #if/#elif");
        return 0;
    }

    // Second pass: apply the tightest operator until none is left.
    int gotCondition = 0, conditionInt = 0;
    double conditionFloat = 0;
    while (firstOp) {
        exprValue *v = firstValue;
        exprOperator *o = firstOp;
        while (o->next) {
            const exprOperator *n = o->next;
            if (n->parentheses < o->parentheses)
                break;
            if (n->parentheses == o->parentheses && n->priority <= o->priority)
                break;
            if (o->op != P_LOGIC_NOT && o->op != P_BIN_NOT)
                v = v ? v->next : nullptr;
            if (!v) {
                PC_ReportSourceError(source, "mising values in #if/#elif");
                return 0;
            }
            o = o->next;
        }
        int unary = o->op == P_LOGIC_NOT || o->op == P_BIN_NOT;
        exprValue *r = v ? v->next : nullptr;
        if (!v || (!unary && !r)) {
            PC_ReportSourceError(source, "mising values in #if/#elif");
            return 0;
        }
        switch (o->op) {
        case P_LOGIC_NOT:
            v->intvalue = !v->intvalue;
            v->floatvalue = v->floatvalue == 0 ? 1.0 : 0.0;
            break;
        case P_BIN_NOT:
            v->intvalue = ~v->intvalue;
            break;
        case P_MUL:
            v->intvalue = WrapMul(v->intvalue, r->intvalue);
            v->floatvalue *= r->floatvalue;
            break;
        case P_DIV:
            if (!r->intvalue || r->floatvalue == 0) {
                PC_ReportSourceError(source, "divide by zero in #if/#elif\n");
                return 0;
            }
            // The one quotient that does not fit wraps instead of trapping.
            v->intvalue = r->intvalue == -1 ? WrapSub(0, v->intvalue) : v->intvalue / r->intvalue;
            v->floatvalue /= r->floatvalue;
            break;
        case P_MOD:
            if (!r->intvalue) {
                PC_ReportSourceError(source, "divide by zero in #if/#elif\n");
                return 0;
            }
            v->intvalue = r->intvalue == -1 ? 0 : v->intvalue % r->intvalue;
            break;
        case P_ADD:
            v->intvalue = WrapAdd(v->intvalue, r->intvalue);
            v->floatvalue += r->floatvalue;
            break;
        case P_SUB:
            v->intvalue = WrapSub(v->intvalue, r->intvalue);
            v->floatvalue -= r->floatvalue;
            break;
        case P_LOGIC_AND:
            v->intvalue = v->intvalue && r->intvalue;
            v->floatvalue = (v->floatvalue != 0 && r->floatvalue != 0) ? 1.0 : 0.0;
            break;
        case P_LOGIC_OR:
            v->intvalue = v->intvalue || r->intvalue;
            v->floatvalue = (v->floatvalue != 0 || r->floatvalue != 0) ? 1.0 : 0.0;
            break;
        case P_LOGIC_GEQ:
            v->intvalue = v->intvalue >= r->intvalue;
            v->floatvalue = v->floatvalue >= r->floatvalue ? 1.0 : 0.0;
            break;
        case P_LOGIC_LEQ:
            v->intvalue = v->intvalue <= r->intvalue;
            v->floatvalue = v->floatvalue <= r->floatvalue ? 1.0 : 0.0;
            break;
        case P_LOGIC_EQ:
            v->intvalue = v->intvalue == r->intvalue;
            v->floatvalue = v->floatvalue == r->floatvalue ? 1.0 : 0.0;
            break;
        case P_LOGIC_UNEQ:
            v->intvalue = v->intvalue != r->intvalue;
            v->floatvalue = v->floatvalue != r->floatvalue ? 1.0 : 0.0;
            break;
        case P_LOGIC_GREATER:
            v->intvalue = v->intvalue > r->intvalue;
            v->floatvalue = v->floatvalue > r->floatvalue ? 1.0 : 0.0;
            break;
        case P_LOGIC_LESS:
            v->intvalue = v->intvalue < r->intvalue;
            v->floatvalue = v->floatvalue < r->floatvalue ? 1.0 : 0.0;
            break;
        case P_RSHIFT:
            v->intvalue >>= (r->intvalue & 31);   // arithmetic on this compiler
            break;
        case P_LSHIFT:
            v->intvalue = (int)((unsigned)v->intvalue << (r->intvalue & 31));
            break;
        case P_BIN_AND:
            v->intvalue &= r->intvalue;
            break;
        case P_BIN_OR:
            v->intvalue |= r->intvalue;
            break;
        case P_BIN_XOR:
            v->intvalue ^= r->intvalue;
            break;
        case P_QUESTIONMARK:
            if (gotCondition) {
                PC_ReportSourceError(source, "? after ? in #if/#elif");
                return 0;
            }
            conditionInt = v->intvalue;
            conditionFloat = v->floatvalue;
            gotCondition = 1;
            break;
        case P_COLON:
            if (!gotCondition) {
                PC_ReportSourceError(source, ": without ? in #if/#elif");
                return 0;
            }
            if (integerMode) {
                if (!conditionInt)
                    v->intvalue = r->intvalue;
            } else if (conditionFloat == 0) {
                v->floatvalue = r->floatvalue;
            }
            gotCondition = 0;
            break;
        default:
            break;
        }
        // "?" consumes its condition, the other binary operators their
        // right-hand value.
        if (o->op == P_QUESTIONMARK)
            ListUnlink(&firstValue, v);
        else if (!unary)
            ListUnlink(&firstValue, r);
        ListUnlink(&firstOp, o);
    }
    if (firstValue) {
        if (intOut)
            *intOut = firstValue->intvalue;
        if (floatOut)
            *floatOut = firstValue->floatvalue;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Collecting the tokens

static void PC_AppendCopy(ScriptToken **first, ScriptToken **last, const ScriptToken *token)
{
    ScriptToken *t = PC_CopyToken(token);
    if (*last)
        (*last)->next = t;
    else
        *first = t;
    *last = t;
}

// One token of an expression: names other than "defined" and the name
// after it expand in place (their tokens are read next); numbers and
// punctuation are kept.  0 on failure (already reported).
static int PC_CollectToken(PrecompSource *source, const ScriptToken *token, int *afterDefined,
                           ScriptToken **first, ScriptToken **last)
{
    if (token->type == TOKEN_NAME) {
        if (*afterDefined) {
            *afterDefined = 0;
        } else if (!strcmp(token->text, "defined")) {
            *afterDefined = 1;
        } else {
            MacroDefinition *define = PC_FindDefine(source, token->text);
            if (!define) {
                PC_ReportSourceError(source, "can't evaluate %s, not defined", token->text);
                return 0;
            }
            return PC_ExpandMacroIntoSource(source, token, define);
        }
    } else if (token->type != TOKEN_NUMBER && token->type != TOKEN_PUNCTUATION) {
        PC_ReportSourceError(source, "can't evaluate %s", token->text);
        return 0;
    }
    PC_AppendCopy(first, last, token);
    return 1;
}

static int PC_EvaluateList(PrecompSource *source, ScriptToken *list, int *intOut, double *floatOut,
                           int integerMode)
{
    int ok = PC_EvaluateExpression(source, list, intOut, floatOut, integerMode);
    PC_FreeTokenList(list);
    return ok;
}

int PC_EvaluateLine(PrecompSource *source, int *intOut, double *floatOut, int integerMode)
{
    if (intOut)
        *intOut = 0;
    if (floatOut)
        *floatOut = 0;
    ScriptToken token;
    if (!PC_LineToken(source, &token)) {
        PC_ReportSourceError(source, "no value after #if/#elif");
        return 0;
    }
    ScriptToken *first = nullptr, *last = nullptr;
    int afterDefined = 0;
    do {
        if (!PC_CollectToken(source, &token, &afterDefined, &first, &last)) {
            PC_FreeTokenList(first);
            return 0;
        }
    } while (PC_LineToken(source, &token));
    return PC_EvaluateList(source, first, intOut, floatOut, integerMode);
}

int PC_EvaluateDollar(PrecompSource *source, int *intOut, double *floatOut, int integerMode)
{
    if (intOut)
        *intOut = 0;
    if (floatOut)
        *floatOut = 0;
    ScriptToken token;
    if (!PC_RawToken(source, &token) || strcmp(token.text, "(")) {
        PC_ReportSourceError(source, "no leading ( after $evalint/$evalfloat");
        return 0;
    }
    if (!PC_RawToken(source, &token)) {
        PC_ReportSourceError(source, "nothing to evaluate");
        return 0;
    }
    // Not bound to a line: the parenthesis that closes the opening one ends
    // the expression (or the end of the source does).
    ScriptToken *first = nullptr, *last = nullptr;
    int afterDefined = 0, depth = 1;
    do {
        if (token.type == TOKEN_PUNCTUATION && !strcmp(token.text, "(")) {
            depth++;
        } else if (token.type == TOKEN_PUNCTUATION && !strcmp(token.text, ")")) {
            if (--depth <= 0)
                break;
        }
        if (!PC_CollectToken(source, &token, &afterDefined, &first, &last)) {
            PC_FreeTokenList(first);
            return 0;
        }
    } while (PC_RawToken(source, &token));
    return PC_EvaluateList(source, first, intOut, floatOut, integerMode);
}

// ---------------------------------------------------------------------------
// Results

void PC_PushBackMinus(PrecompSource *source)
{
    ScriptToken token;
    memset(&token, 0, sizeof(token));
    J_strncpyz(token.text, "-", sizeof(token.text));
    token.type = TOKEN_PUNCTUATION;
    token.subtype = P_SUB;
    const ScriptRecord *script = source->scriptstack;
    if (script) {
        token.line = script->line;
        token.whitespacestart = token.whitespaceend = script->readpos;
    }
    PC_UnreadToken(source, &token);
}

// The value as a number token read next (after a "-" for a negative one).
static void PC_PushBackNumber(PrecompSource *source, int intValue, double floatValue, int integerMode)
{
    ScriptToken token;
    memset(&token, 0, sizeof(token));
    token.type = TOKEN_NUMBER;
    if (integerMode) {
        unsigned magnitude = intValue < 0 ? 0u - (unsigned)intValue : (unsigned)intValue;
        Com_sprintf(token.text, sizeof(token.text), "%u", magnitude);
        token.subtype = TOKEN_DECIMAL | TOKEN_INTEGER | TOKEN_LONG;
        token.intval = (unsigned)intValue;
        token.floatval = intValue;
    } else {
        Com_sprintf(token.text, sizeof(token.text), "%1.2f", fabs(floatValue));
        token.subtype = TOKEN_DECIMAL | TOKEN_FLOAT | TOKEN_LONG;
        token.intval = fabs(floatValue) < 9.2e18 ? (unsigned)(long long)floatValue : 0u;
        token.floatval = floatValue;
    }
    const ScriptRecord *script = source->scriptstack;
    if (script) {
        token.line = script->line;
        token.whitespacestart = token.whitespaceend = script->readpos;
    }
    PC_UnreadToken(source, &token);
    if (integerMode ? intValue < 0 : floatValue < 0)
        PC_PushBackMinus(source);
}

int PC_HandleIf(PrecompSource *source)
{
    int value;
    if (!PC_EvaluateLine(source, &value, nullptr, 1))
        return 0;
    PC_PushIndent(source, INDENT_IF, value == 0);
    return 1;
}

int PC_HandleElif(PrecompSource *source)
{
    int type, skip;
    PC_PopIndent(source, &type, &skip);
    if (!type || type == INDENT_ELSE) {
        PC_ReportSourceError(source, "misplaced #elif");
        return 0;
    }
    int value;
    if (!PC_EvaluateLine(source, &value, nullptr, 1))
        return 0;
    PC_PushIndent(source, INDENT_ELIF, value == 0);
    return 1;
}

// The eval forms: the value put back as a number token.
static int PC_EvaluateIntoSource(PrecompSource *source, int dollar, int integerMode)
{
    int intValue;
    double floatValue;
    int ok = dollar ? PC_EvaluateDollar(source, &intValue, &floatValue, integerMode)
                    : PC_EvaluateLine(source, &intValue, &floatValue, integerMode);
    if (!ok)
        return 0;
    PC_PushBackNumber(source, intValue, floatValue, integerMode);
    return 1;
}

int PC_HandleEval(PrecompSource *source) { return PC_EvaluateIntoSource(source, 0, 1); }
int PC_HandleEvalFloat(PrecompSource *source) { return PC_EvaluateIntoSource(source, 0, 0); }
int PC_HandleDollarEvalInt(PrecompSource *source) { return PC_EvaluateIntoSource(source, 1, 1); }
int PC_HandleDollarEvalFloat(PrecompSource *source) { return PC_EvaluateIntoSource(source, 1, 0); }
