// Fuzzy weights: named decision trees read from weight files.  Inner nodes
// switch on entries of a bot's inventory, leaves give a weight, possibly a
// balanced one with a range that random evaluation samples and evolution
// moves.  Configurations are cached by file name while the library variable
// "bot_reloadcharacters" reads 0.  Also the genetic selection of two parents
// and a child among bots by their rankings.
#pragma once

#include "botlib/bl_main.h"

enum {
    MAX_WEIGHTS = 128,
    MAX_WEIGHT_FILES = 128,
    WEIGHT_DEFAULT_VALUE = 999999,   // the case value of "default"
    WT_FIXED = 0,
    WT_BALANCE = 1,
};

struct WeightCase {
    int index;            // inventory entry the enclosing switch tests
    int value;            // case value; WEIGHT_DEFAULT_VALUE for the default
    int kind;             // WT_FIXED or WT_BALANCE
    float weight, lowweight, highweight;
    WeightCase *child;    // first case of a nested switch; null for a leaf
    WeightCase *next;     // next case of the same switch, file order
};

struct FuzzyWeight {
    char *name;           // own heap block
    WeightCase *firstcase;
};

struct WeightConfig {
    int weightcount;
    FuzzyWeight weights[MAX_WEIGHTS];
    char filename[64];
};

WeightConfig *WeightConfigLoad(const char *filename);
// Destroys it only while "bot_reloadcharacters" is non-zero.
void WeightConfigRelease(WeightConfig *config);
void WeightConfigDestroy(WeightConfig *config);
int WeightFind(const WeightConfig *config, const char *name);
// The inventory needs an entry for every index the weight's switches test
// (entries outside 0..BOTREC_INVENTORY_INTS-1 read as 0).
float WeightEvaluate(const int *inventory, const WeightConfig *config, int index);
float WeightEvaluateRandom(const int *inventory, const WeightConfig *config, int index);
void WeightConfigEvolve(WeightConfig *config);
void WeightConfigCross(const WeightConfig *parent1, const WeightConfig *parent2, WeightConfig *child);
// Every balanced leaf of the named weight becomes scale (0..1) times the sum
// of its range's ends.
void WeightScaleBalanced(WeightConfig *config, const char *name, float scale);
// Every balance range grows or shrinks around its middle by scale (0..100).
void WeightScaleBalanceRanges(WeightConfig *config, float scale);
void WeightShutdown(void);

int GeneticParentsAndChildSelection(int count, const float *rankings, int *parent1, int *parent2, int *child);
