/* The host's test module as a native library ("vmtestx86.dll"): the same
 * commands as tests/vm/modules/vmtest.jasm, so one table of cases runs
 * against native, interpreted and compiled modules alike. */
#include <stdint.h>
#include <string.h>

typedef intptr_t (*systemCall_t)(intptr_t number, ...);

static systemCall_t engine;
static int counter = 100;
static int bssTotal;
static int bssRecord[4];
static const int litRecord[4] = {1, 20, 300, 4000};
static const char greeting[] = "hello, module";

static int Factorial(int n)
{
    return n > 1 ? n * Factorial(n - 1) : 1;
}

static int FloatBits(float f)
{
    int bits;
    memcpy(&bits, &f, 4);
    return bits;
}

__declspec(dllexport) void dllEntry(systemCall_t systemCalls)
{
    engine = systemCalls;
}

__declspec(dllexport) intptr_t vmMain(int command, int a1, int a2, int a3, int a4, int a5, int a6,
                                      int a7, int a8, int a9, int a10)
{
    (void)a10;
    switch (command) {
    case 0: return a1 + a2;
    case 1: return engine(1, a1, a2, a3);
    case 2: return ++counter;
    case 3: return Factorial(a1);
    case 4: return (intptr_t)greeting;
    case 5: *(int *)(intptr_t)a1 = a2; return *(int *)(intptr_t)a1;
    case 6: return engine(2, a1, a2) + 1000;
    case 7: return engine(3, a1);
    case 8: {
        int sum = 0;
        for (int i = 0; i < a1; i++)
            sum += i;
        return sum;
    }
    case 9: return a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9;
    case 10: return FloatBits((float)a1 * 0.5f + 1.25f);
    case 11: bssTotal += a1; return bssTotal;
    case 12: return a2 ? a1 / a2 : 0;
    case 13:
        memcpy(bssRecord, litRecord, sizeof(bssRecord));
        return bssRecord[0] + bssRecord[1] + bssRecord[2] + bssRecord[3];
    default: return -1;
    }
}
