// A broken native module: it has vmMain but no "dllEntry".
#include <stdint.h>

extern "C" __declspec(dllexport) intptr_t vmMain(int, int, int, int, int, int, int, int, int, int, int)
{
    return 0;
}
