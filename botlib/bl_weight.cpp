// Fuzzy weight files, their evaluation, evolution and interbreeding, and
// the genetic selection of parents and a child.
#include "botlib/bl_weight.h"
#include "botlib/bl_libvar.h"

#include <string.h>

static WeightConfig *weightFileList[MAX_WEIGHT_FILES];

// ---------------------------------------------------------------------------
// Reading

static void Weight_FreeCases(WeightCase *c)
{
    while (c) {
        WeightCase *next = c->next;
        Weight_FreeCases(c->child);
        BotMemFree(c);
        c = next;
    }
}

static WeightCase *Weight_NewCase(int index, int value)
{
    WeightCase *c = (WeightCase *)BotMemAllocCleared((int)sizeof(WeightCase));
    if (c) {
        c->index = index;
        c->value = value;
    }
    return c;
}

// A value: a number, or "-" and a number, which reads 0 with a warning.
static int Weight_ReadValue(PrecompSource *source, float *value)
{
    ScriptToken token;
    if (!PC_RequireToken(source, &token))
        return 0;
    if (!strcmp(token.text, "-")) {
        PC_ReportSourceWarning(source, "negative value set to zero\n");
        if (!PC_RequireType(source, TOKEN_NUMBER, 0, &token))
            return 0;
        *value = 0;
        return 1;
    }
    if (token.type != TOKEN_NUMBER) {
        PC_PushBackToken(source, &token);
        PC_RequireType(source, TOKEN_NUMBER, 0, &token);   // reports what was found
        return 0;
    }
    *value = (float)token.floatval;
    return 1;
}

// After "return": a fixed weight or "balance" (weight, minimum, maximum).
static int Weight_ReadReturn(PrecompSource *source, WeightCase *c)
{
    if (PC_AcceptString(source, "balance")) {
        c->kind = WT_BALANCE;
        if (!PC_RequireString(source, "(") || !Weight_ReadValue(source, &c->weight) ||
            !PC_RequireString(source, ",") || !Weight_ReadValue(source, &c->lowweight) ||
            !PC_RequireString(source, ",") || !Weight_ReadValue(source, &c->highweight) ||
            !PC_RequireString(source, ")"))
            return 0;
    } else {
        c->kind = WT_FIXED;
        if (!Weight_ReadValue(source, &c->weight))
            return 0;
        c->lowweight = c->highweight = c->weight;
    }
    return PC_RequireString(source, ";");
}

static WeightCase *Weight_ReadSwitch(PrecompSource *source);

// After "case n :" or "default :": a return or a nested switch, optionally
// braced.
static int Weight_ReadCaseBody(PrecompSource *source, WeightCase *c)
{
    ScriptToken token;
    int braced = PC_AcceptString(source, "{");
    if (!PC_RequireToken(source, &token))
        return 0;
    if (!strcmp(token.text, "return")) {
        if (!Weight_ReadReturn(source, c))
            return 0;
    } else if (!strcmp(token.text, "switch")) {
        c->child = Weight_ReadSwitch(source);
        if (!c->child)
            return 0;
    } else {
        PC_ReportSourceError(source, "invalid name %s\n", token.text);
        return 0;
    }
    return !braced || PC_RequireString(source, "}");
}

// After "switch": the list of cases in file order, null after an error.
static WeightCase *Weight_ReadSwitch(PrecompSource *source)
{
    ScriptToken token;
    WeightCase *first = nullptr, *last = nullptr;
    int hasDefault = 0;
    if (!PC_RequireString(source, "(") || !PC_RequireType(source, TOKEN_NUMBER, TOKEN_INTEGER, &token))
        return nullptr;
    int index = (int)token.intval;
    if (!PC_RequireString(source, ")") || !PC_RequireString(source, "{"))
        return nullptr;
    for (;;) {
        if (!PC_RequireToken(source, &token))
            break;
        if (!strcmp(token.text, "}")) {
            if (!hasDefault) {
                PC_ReportSourceWarning(source, "switch without default\n");
                WeightCase *c = Weight_NewCase(index, WEIGHT_DEFAULT_VALUE);
                if (!c)
                    break;
                if (last)
                    last->next = c;
                else
                    first = c;
            }
            return first;
        }
        int value;
        if (!strcmp(token.text, "case")) {
            if (!PC_RequireType(source, TOKEN_NUMBER, TOKEN_INTEGER, &token))
                break;
            value = (int)token.intval;
        } else if (!strcmp(token.text, "default")) {
            if (hasDefault) {
                PC_ReportSourceError(source, "switch already has a default\n");
                break;
            }
            hasDefault = 1;
            value = WEIGHT_DEFAULT_VALUE;
        } else {
            PC_ReportSourceError(source, "invalid name %s\n", token.text);
            break;
        }
        WeightCase *c = Weight_NewCase(index, value);
        if (!c)
            break;
        if (last)
            last->next = c;
        else
            first = c;
        last = c;
        if (!PC_RequireString(source, ":") || !Weight_ReadCaseBody(source, c))
            break;
    }
    Weight_FreeCases(first);
    return nullptr;
}

// After the weight's name: a body, optionally braced.
static int Weight_ReadDefinition(PrecompSource *source, FuzzyWeight *fw)
{
    ScriptToken token;
    int braced = PC_AcceptString(source, "{");
    if (!PC_RequireToken(source, &token))
        return 0;
    if (!strcmp(token.text, "switch")) {
        fw->firstcase = Weight_ReadSwitch(source);
        if (!fw->firstcase)
            return 0;
    } else if (!strcmp(token.text, "return")) {
        // A plain return is a one-case list whose case is a default.
        fw->firstcase = Weight_NewCase(0, WEIGHT_DEFAULT_VALUE);
        if (!fw->firstcase || !Weight_ReadReturn(source, fw->firstcase))
            return 0;
    } else {
        PC_ReportSourceError(source, "invalid name %s\n", token.text);
        return 0;
    }
    return !braced || PC_RequireString(source, "}");
}

WeightConfig *WeightConfigLoad(const char *filename)
{
    int reload = LibVarReadValue("bot_reloadcharacters") != 0;
    int slot = -1;
    if (!reload) {
        for (int i = 0; i < MAX_WEIGHT_FILES; i++) {
            if (weightFileList[i] && !strcmp(weightFileList[i]->filename, filename))
                return weightFileList[i];
        }
        for (int i = 0; i < MAX_WEIGHT_FILES && slot < 0; i++) {
            if (!weightFileList[i])
                slot = i;
        }
        if (slot < 0) {
            BotImport_Print(BOTPRINT_ERROR, "weightFileList was full trying to load %s\n", filename);
            return nullptr;
        }
    }
    PC_SetScriptFolder("botfiles");
    PrecompSource *source = PC_OpenSourceFile(filename);
    if (!source) {
        BotImport_Print(BOTPRINT_ERROR, "counldn't load %s\n", filename);
        return nullptr;
    }
    WeightConfig *config = (WeightConfig *)BotMemAllocCleared((int)sizeof(WeightConfig));
    if (!config) {
        PC_CloseSource(source);
        return nullptr;
    }
    J_strncpyz(config->filename, filename, sizeof(config->filename));
    ScriptToken token;
    while (PC_NextToken(source, &token)) {
        if (strcmp(token.text, "weight")) {
            PC_ReportSourceError(source, "invalid name %s\n", token.text);
            goto failed;
        }
        if (config->weightcount >= MAX_WEIGHTS) {
            PC_ReportSourceWarning(source, "too many fuzzy weights\n");
            break;
        }
        if (!PC_RequireType(source, TOKEN_STRING, 0, &token))
            goto failed;
        Script_StripQuotes(token.text);
        FuzzyWeight *fw = &config->weights[config->weightcount];
        int length = (int)strlen(token.text);
        fw->name = (char *)BotMemAlloc(length + 1);
        if (!fw->name)
            goto failed;
        memcpy(fw->name, token.text, (size_t)length + 1);
        // Counted before its body is read, so that a failure frees it too.
        config->weightcount++;
        if (!Weight_ReadDefinition(source, fw))
            goto failed;
    }
    PC_CloseSource(source);
    BotImport_Print(BOTPRINT_MESSAGE, "loaded %s\n", filename);
    if (!reload)
        weightFileList[slot] = config;
    return config;

failed:
    WeightConfigDestroy(config);
    PC_CloseSource(source);
    return nullptr;
}

void WeightConfigDestroy(WeightConfig *config)
{
    if (!config)
        return;
    // A configuration destroyed while cached leaves no dangling cache entry.
    for (int i = 0; i < MAX_WEIGHT_FILES; i++) {
        if (weightFileList[i] == config)
            weightFileList[i] = nullptr;
    }
    for (int i = 0; i < config->weightcount; i++) {
        Weight_FreeCases(config->weights[i].firstcase);
        if (config->weights[i].name)
            BotMemFree(config->weights[i].name);
    }
    BotMemFree(config);
}

void WeightConfigRelease(WeightConfig *config)
{
    if (LibVarReadValue("bot_reloadcharacters"))
        WeightConfigDestroy(config);
}

void WeightShutdown(void)
{
    for (int i = 0; i < MAX_WEIGHT_FILES; i++) {
        if (weightFileList[i])
            WeightConfigDestroy(weightFileList[i]);
    }
}

int WeightFind(const WeightConfig *config, const char *name)
{
    if (!config || !name)
        return -1;
    for (int i = 0; i < config->weightcount; i++) {
        if (config->weights[i].name && !strcmp(config->weights[i].name, name))
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Evaluation

static int Weight_Inventory(const int *inventory, int index)
{
    // The index comes from a data file: one outside the inventory the
    // engine checked reads as 0 instead of past its end.
    if (index < 0 || index >= BOTREC_INVENTORY_INTS)
        return 0;
    return inventory[index];
}

static float Weight_EvaluateCases(const int *inventory, const WeightCase *c)
{
    for (;;) {
        int v = Weight_Inventory(inventory, c->index);
        if (v < c->value)
            return c->child ? Weight_EvaluateCases(inventory, c->child) : c->weight;
        const WeightCase *next = c->next;
        if (!next)
            return c->weight;
        if (v < next->value) {
            float w1 = c->child ? Weight_EvaluateCases(inventory, c->child) : c->weight;
            float w2 = next->child ? Weight_EvaluateCases(inventory, next->child) : next->weight;
            if (next->value == WEIGHT_DEFAULT_VALUE)
                return w2;
            float s = (float)(v - c->value) / (float)(next->value - c->value);
            return (1 - s) * w1 + s * w2;
        }
        c = next;
    }
}

static float Weight_RandomLeaf(const WeightCase *c)
{
    return c->lowweight + BotRandomFraction() * (c->highweight - c->lowweight);
}

static float Weight_EvaluateCasesRandom(const int *inventory, const WeightCase *c)
{
    for (;;) {
        int v = Weight_Inventory(inventory, c->index);
        if (v < c->value)
            return c->child ? Weight_EvaluateCasesRandom(inventory, c->child) : Weight_RandomLeaf(c);
        const WeightCase *next = c->next;
        if (!next)
            return c->weight;
        if (v < next->value) {
            float w1 = c->child ? Weight_EvaluateCasesRandom(inventory, c->child) : Weight_RandomLeaf(c);
            float w2 = next->child ? Weight_EvaluateCases(inventory, next->child) : Weight_RandomLeaf(next);
            if (next->value == WEIGHT_DEFAULT_VALUE)
                return w2;
            float s = (float)(v - c->value) / (float)(next->value - c->value);
            return (1 - s) * w1 + s * w2;
        }
        c = next;
    }
}

float WeightEvaluate(const int *inventory, const WeightConfig *config, int index)
{
    if (!config || index < 0 || index >= config->weightcount || !config->weights[index].firstcase)
        return 0;
    return Weight_EvaluateCases(inventory, config->weights[index].firstcase);
}

float WeightEvaluateRandom(const int *inventory, const WeightConfig *config, int index)
{
    if (!config || index < 0 || index >= config->weightcount || !config->weights[index].firstcase)
        return 0;
    return Weight_EvaluateCasesRandom(inventory, config->weights[index].firstcase);
}

// ---------------------------------------------------------------------------
// Evolution and interbreeding

static void Weight_Widen(WeightCase *c)
{
    if (c->weight < c->lowweight)
        c->lowweight = c->weight;
    else if (c->weight > c->highweight)
        c->highweight = c->weight;
}

static void Weight_EvolveCases(WeightCase *c)
{
    for (; c; c = c->next) {
        if (c->child)
            Weight_EvolveCases(c->child);
        if (c->kind != WT_BALANCE)
            continue;
        float range = c->highweight - c->lowweight;
        if (BotRandomFraction() < 0.01f)
            c->weight += BotRandomSymmetric() * range;
        else
            c->weight += BotRandomSymmetric() * range * 0.5f;
        Weight_Widen(c);
    }
}

void WeightConfigEvolve(WeightConfig *config)
{
    if (!config)
        return;
    for (int i = 0; i < config->weightcount; i++)
        Weight_EvolveCases(config->weights[i].firstcase);
}

static int Weight_CrossCases(const WeightCase *c1, const WeightCase *c2, WeightCase *c3)
{
    for (; c1; c1 = c1->next, c2 = c2->next, c3 = c3->next) {
        if (c1->child) {
            if (!c2->child || !c3->child) {
                BotImport_Print(BOTPRINT_ERROR, "cannot interbreed weight configs, unequal child\n");
                return 0;
            }
            if (!Weight_CrossCases(c1->child, c2->child, c3->child))
                return 0;
        }
        if (c1->kind == WT_BALANCE) {
            if (c2->kind != WT_BALANCE || c3->kind != WT_BALANCE) {
                BotImport_Print(BOTPRINT_ERROR, "cannot interbreed weight configs, unequal balance\n");
                return 0;
            }
            c3->weight = (c1->weight + c2->weight) / 2;
            Weight_Widen(c3);
        }
        if (c1->next && (!c2->next || !c3->next)) {
            BotImport_Print(BOTPRINT_ERROR, "cannot interbreed weight configs, unequal next\n");
            return 0;
        }
    }
    return 1;
}

void WeightConfigCross(const WeightConfig *parent1, const WeightConfig *parent2, WeightConfig *child)
{
    if (!parent1 || !parent2 || !child)
        return;
    if (parent1->weightcount != parent2->weightcount || parent1->weightcount != child->weightcount) {
        BotImport_Print(BOTPRINT_ERROR, "cannot interbreed weight configs, unequal numweights\n");
        return;
    }
    for (int i = 0; i < parent1->weightcount; i++) {
        const WeightCase *c1 = parent1->weights[i].firstcase, *c2 = parent2->weights[i].firstcase;
        WeightCase *c3 = child->weights[i].firstcase;
        if (c1 && c2 && c3)
            Weight_CrossCases(c1, c2, c3);
    }
}

static void Weight_ScaleCases(WeightCase *c, float scale)
{
    for (; c; c = c->next) {
        if (c->child)
            Weight_ScaleCases(c->child, scale);
        if (c->kind == WT_BALANCE)
            c->weight = (c->lowweight + c->highweight) * scale;
    }
}

void WeightScaleBalanced(WeightConfig *config, const char *name, float scale)
{
    int index = WeightFind(config, name);
    if (index < 0)
        return;
    if (scale < 0)
        scale = 0;
    if (scale > 1)
        scale = 1;
    Weight_ScaleCases(config->weights[index].firstcase, scale);
}

static void Weight_ScaleRanges(WeightCase *c, float scale)
{
    for (; c; c = c->next) {
        if (c->child)
            Weight_ScaleRanges(c->child, scale);
        if (c->kind != WT_BALANCE)
            continue;
        float middle = (c->lowweight + c->highweight) / 2;
        c->lowweight = middle + (c->lowweight - middle) * scale;
        c->highweight = middle + (c->highweight - middle) * scale;
    }
}

void WeightScaleBalanceRanges(WeightConfig *config, float scale)
{
    if (!config)
        return;
    if (scale < 0)
        scale = 0;
    if (scale > 100)
        scale = 100;
    for (int i = 0; i < config->weightcount; i++)
        Weight_ScaleRanges(config->weights[i].firstcase, scale);
}

// ---------------------------------------------------------------------------
// Genetic selection

enum { GENETIC_MAX_RANKINGS = 256 };

// A bot drawn with a share of its ranking; negative rankings take no part.
static int Genetic_RoulettePick(int count, const float *rankings)
{
    float sum = 0;
    for (int i = 0; i < count; i++) {
        if (rankings[i] >= 0)
            sum += rankings[i];
    }
    if (sum > 0) {
        float select = BotRandomFraction() * sum;
        for (int i = 0; i < count; i++) {
            if (rankings[i] < 0)
                continue;
            select -= rankings[i];
            if (select <= 0)
                return i;
        }
    }
    int start = (int)(BotRandomFraction() * (float)count);
    if (start >= count)
        start = count - 1;
    for (int n = 0; n < count; n++) {
        int i = (start + n) % count;
        if (rankings[i] >= 0)
            return i;
    }
    return 0;
}

int GeneticParentsAndChildSelection(int count, const float *rankings, int *parent1, int *parent2, int *child)
{
    *parent1 = *parent2 = *child = 0;
    if (count > GENETIC_MAX_RANKINGS) {
        BotImport_Print(BOTPRINT_WARNING, "GeneticParentsAndChildSelection: too many bots\n");
        return 0;
    }
    float ranks[GENETIC_MAX_RANKINGS];
    int valid = 0;
    for (int i = 0; i < count; i++) {
        ranks[i] = rankings[i];
        if (ranks[i] >= 0)
            valid++;
    }
    if (valid < 3) {
        BotImport_Print(BOTPRINT_WARNING, "GeneticParentsAndChildSelection: too few valid bots\n");
        return 0;
    }
    *parent1 = Genetic_RoulettePick(count, ranks);
    ranks[*parent1] = -1;
    *parent2 = Genetic_RoulettePick(count, ranks);
    ranks[*parent2] = -1;
    // The worst of the rest gets the largest share of becoming the child.
    float best = 0;
    for (int i = 0; i < count; i++) {
        if (ranks[i] > best)
            best = ranks[i];
    }
    for (int i = 0; i < count; i++) {
        if (ranks[i] >= 0)
            ranks[i] = best - ranks[i];
    }
    *child = Genetic_RoulettePick(count, ranks);
    return 1;
}
