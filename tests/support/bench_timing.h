// Timing for the benchmark programs: a high-resolution clock and the best
// of several rounds of a piece of work (the host's noise only ever adds).
#pragma once

#include <windows.h>

#include <functional>

inline double Bench_Now(void)
{
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return (double)t.QuadPart / (double)f.QuadPart;
}

// Seconds of the fastest of the rounds.
inline double Bench_Best(const std::function<void()> &work, int rounds = 7)
{
    double best = 1e30;
    for (int i = 0; i < rounds; i++) {
        const double start = Bench_Now();
        work();
        const double t = Bench_Now() - start;
        best = t < best ? t : best;
    }
    return best;
}
