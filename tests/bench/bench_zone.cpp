// Zone allocation against the C runtime's malloc and free, in one run.
//
// Each mix replays the same seeded sequence of allocate and free operations
// through both allocators: a pool of live blocks where every step frees a
// random live block (when the pool is full) and allocates a new one.  The
// printed ratio is the zone's time over the runtime's (below 1: the zone is
// faster).  The best of several rounds counts, to keep the noise of the host
// out of the figure.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <vector>

#include "support/test_support.h"

namespace {

struct Mix {
    const char *name;
    int minSize, maxSize;
    int liveBlocks;
};

const Mix kMixes[] = {
    {"tiny strings 1-32 B, 256 live", 1, 32, 256},
    {"small 16-256 B, 1024 live", 16, 256, 1024},
    {"medium 256-4096 B, 512 live", 256, 4096, 512},
    {"mixed 1-16384 B, 2048 live", 1, 16384, 2048},
    {"pairs 64 B, 1 live", 64, 64, 1},
};

const int kSteps = 200000;
const int kRounds = 5;

struct Op {
    int size;
    int slot;
};

std::vector<Op> MakeOps(const Mix &mix)
{
    std::vector<Op> ops(kSteps);
    int seed = 1234;
    for (Op &op : ops) {
        int r = Rand_NextInt(&seed);
        int span = mix.maxSize - mix.minSize + 1;
        // Small sizes dominate, as in real use: square the fraction.
        float f = Rand_NextFloat(&seed);
        op.size = mix.minSize + (int)(f * f * span) % span;
        op.slot = (int)((unsigned)r % (unsigned)mix.liveBlocks);
    }
    return ops;
}

double Now()
{
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return (double)t.QuadPart / (double)f.QuadPart;
}

template <typename Alloc, typename Free>
double Run(const std::vector<Op> &ops, int liveBlocks, Alloc alloc, Free release)
{
    std::vector<void *> slots(liveBlocks, nullptr);
    double start = Now();
    for (const Op &op : ops) {
        void *&slot = slots[op.slot];
        if (slot)
            release(slot);
        slot = alloc(op.size);
        *(volatile char *)slot = 1;    // touch it, as a caller would
    }
    for (void *&slot : slots)
        if (slot)
            release(slot);
    return Now() - start;
}

} // namespace

int main()
{
    TestEngine_Init();
    printf("zone allocate+free vs C runtime, %d steps per mix, best of %d rounds\n", kSteps, kRounds);
    printf("  uncleared: Z_TagMalloc+Z_Free vs malloc+free; cleared: Z_Malloc+Z_Free vs calloc+free\n");
    printf("%-34s %10s %10s %7s %10s %10s %7s\n", "mix", "zone ns", "malloc ns", "ratio", "Z_Malloc", "calloc",
           "ratio");
    for (const Mix &mix : kMixes) {
        std::vector<Op> ops = MakeOps(mix);
        double best[4] = {1e30, 1e30, 1e30, 1e30};
        for (int round = 0; round < kRounds; round++) {
            double t[4];
            t[0] = Run(ops, mix.liveBlocks, [](int size) { return Z_TagMalloc(size, ZTAG_GENERAL); },
                       [](void *p) { Z_Free(p); });
            t[1] = Run(ops, mix.liveBlocks, [](int size) { return malloc((size_t)size); }, [](void *p) { free(p); });
            t[2] = Run(ops, mix.liveBlocks, [](int size) { return Z_Malloc(size); }, [](void *p) { Z_Free(p); });
            t[3] = Run(ops, mix.liveBlocks, [](int size) { return calloc(1, (size_t)size); },
                       [](void *p) { free(p); });
            for (int i = 0; i < 4; i++)
                if (t[i] < best[i])
                    best[i] = t[i];
        }
        printf("%-34s %10.1f %10.1f %7.2f %10.1f %10.1f %7.2f\n", mix.name, best[0] * 1e9 / kSteps,
               best[1] * 1e9 / kSteps, best[0] / best[1], best[2] * 1e9 / kSteps, best[3] * 1e9 / kSteps,
               best[2] / best[3]);
    }
    Z_CheckHeap();
    return 0;
}
