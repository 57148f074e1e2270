// Collision benchmark: on a generated map of 2000 brushes, box and point
// traces and point contents per second through the engine (tree walk, leaf
// lists, stamps) against the brute-force reference (every brush tested), in
// the same run.
#include <chrono>
#include <random>
#include <stdio.h>
#include <vector>

#include "../collision/cm_reference.cpp"
#include "collision/cm_local.h"
#include "support/test_support.h"

namespace {

struct Move {
    vec3f_t start, end, mins, maxs;
};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::vector<unsigned char> ReadAll(const char *path)
{
    std::vector<unsigned char> out;
    FILE *f = fopen(path, "rb");
    if (!f)
        return out;
    fseek(f, 0, SEEK_END);
    out.resize((size_t)ftell(f));
    fseek(f, 0, SEEK_SET);
    if (fread(out.data(), 1, out.size(), f) != out.size())
        out.clear();
    fclose(f);
    return out;
}

volatile float sink;

} // namespace

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    std::string path = std::string(JEXAL_BINARY_DIR) + "/testmaps/jx_bench.bsp";
    std::vector<unsigned char> file = ReadAll(path.c_str());
    if (file.empty()) {
        printf("missing %s\n", path.c_str());
        return 1;
    }
    TestEngine_InitHunk(128);
    std::string message;
    if (Test_CatchError([&] {
            CMod_LoadFromBuffer("maps/jx_bench.bsp", file.data(), (int)file.size(), 0, nullptr);
        }, &message) != -1) {
        printf("load failed: %s\n", message.c_str());
        return 1;
    }
    RefModel ref = Ref_ModelContents(0);
    printf("map: %d brushes, %d nodes, %d leafs\n", cm.brushCount, cm.nodeCount, cm.leafCount);

    std::mt19937 rng(4242);
    std::uniform_real_distribution<float> xy(-4000, 4000), z(8, 1000), step(-300, 300);
    const int count = 4000;
    std::vector<Move> moves(count);
    for (Move &m : moves) {
        CM_Set(m.start, xy(rng), xy(rng), z(rng));
        for (int i = 0; i < 3; i++)
            m.end[i] = m.start[i] + step(rng);
        CM_Set(m.mins, -15, -15, -24);
        CM_Set(m.maxs, 15, 15, 32);
    }

    for (int kind = 0; kind < 2; kind++) {
        const char *name = kind ? "box traces" : "point traces";
        int rounds = 20;
        auto t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; r++) {
            for (const Move &m : moves) {
                traceResult t;
                CM_TraceBox(&t, m.start, m.end, kind ? m.mins : nullptr, kind ? m.maxs : nullptr, 0, -1, 0);
                sink = t.moveFraction;
            }
        }
        double engine = Seconds(t0) / (rounds * (double)count);
        int refCount = count / 8;
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < refCount; i++) {
            const Move &m = moves[i];
            RefResult rr = Ref_Trace(ref, m.start, m.end, kind ? m.mins : nullptr, kind ? m.maxs : nullptr, -1, 0, 0);
            sink = rr.fraction;
        }
        double brute = Seconds(t0) / refCount;
        printf("%-13s engine %10.0f /s   brute force %8.0f /s   ratio %6.1fx\n", name, 1 / engine, 1 / brute,
               brute / engine);
    }

    {
        int rounds = 50;
        auto t0 = std::chrono::steady_clock::now();
        int total = 0;
        for (int r = 0; r < rounds; r++) {
            for (const Move &m : moves)
                total += CM_ContentsAtPoint(m.start, 0);
        }
        double engine = Seconds(t0) / (rounds * (double)count);
        t0 = std::chrono::steady_clock::now();
        for (const Move &m : moves)
            total += Ref_PointContents(ref, m.start);
        double brute = Seconds(t0) / count;
        sink = (float)total;
        printf("%-13s engine %10.0f /s   brute force %8.0f /s   ratio %6.1fx\n", "point contents", 1 / engine,
               1 / brute, brute / engine);
    }
    return 0;
}
