// Module host benchmark: one workload (tests/vm/modules/vmbench.jasm: a
// sieve, recursive calls, float physics, a table hash) run as compiled
// bytecode, as interpreted bytecode and as the same code in C++, in the same
// run.  Prints the times and the ratios: compiled against interpreted
// (goal: at least 5 times faster) and compiled against native (goal: within
// 3 times).
#include <algorithm>
#include <chrono>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "vm/vm_local.h"

namespace {

// ---------------------------------------------------------------------------
// The workload in C++, statement for statement as the bytecode.
unsigned char flags[4096];
uint32_t table[512];

int Sieve(int limit)
{
    for (int i = 0; i < limit; i++)
        flags[i] = 0;
    int count = 0;
    for (int i = 2; i < limit; i++) {
        if (flags[i] != 0)
            continue;
        count++;
        for (int j = i + i; j < limit; j += i)
            flags[j] = 1;
    }
    return count;
}

int Fib(int n)
{
    return n < 2 ? n : Fib(n - 1) + Fib(n - 2);
}

int Physics(int steps)
{
    float p = 100.0f, v = 0.0f;
    for (int k = 0; k < steps; k++) {
        v = v - 0.098f;
        p = p + v * 0.01f;
        if (!(p >= 0.0f)) {
            p = -p;
            v = -v * 0.9f;
        }
    }
    return (int)(p * 1000.0f) + (int)(v * 1000.0f);
}

int HashMix(int n)
{
    uint32_t x = 12345;
    for (int i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        table[i] = x >> 8;
    }
    uint32_t h = 0x811c9dc5u;
    for (int i = 0; i < n; i++)
        h = (h ^ table[i]) * 16777619u;
    return (int)(h & 0x7fffffff);
}

volatile int sieveArg = 4096, fibArg = 16, physicsArg = 300, hashArg = 512;

int NativeWorkload(int selector, int reps)
{
    uint32_t total = 0;
    for (int r = 0; r < reps; r++) {
        if (selector == 0 || selector == 1)
            total += (uint32_t)Sieve(sieveArg);
        if (selector == 0 || selector == 2)
            total += (uint32_t)Fib(fibArg);
        if (selector == 0 || selector == 3)
            total += (uint32_t)Physics(physicsArg);
        if (selector == 0 || selector == 4)
            total += (uint32_t)HashMix(hashArg);
    }
    return (int)total;
}

// ---------------------------------------------------------------------------
std::vector<unsigned char> benchImage;

int ServeImage(const char *path, void **buffer)
{
    *buffer = nullptr;
    if (strcmp(path, "vm/vmbench.jvm"))
        return -1;
    void *copy = malloc(benchImage.size() + 1);
    memcpy(copy, benchImage.data(), benchImage.size());
    *buffer = copy;
    return (int)benchImage.size();
}

void FreeImage(void *buffer)
{
    free(buffer);
}

intptr_t NoSystemCalls(intptr_t *)
{
    return 0;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One timed run.
template <typename F> double TimeOnce(F run, int *result)
{
    auto start = std::chrono::steady_clock::now();
    *result = run();
    return Seconds(start);
}

}  // namespace

// bench_vm.exe [rounds] [module.jvm ...]
int main(int argc, char **argv)
{
    int reps = argc > 1 ? atoi(argv[1]) : 200;
    std::string path = std::string(JEXAL_BINARY_DIR) + "/tests/vm/modules/vmbench.jvm";
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        printf("missing %s\n", path.c_str());
        return 1;
    }
    int c;
    while ((c = fgetc(f)) != EOF)
        benchImage.push_back((unsigned char)c);
    fclose(f);

    TestEngine_InitHunk(64);
    com_developer = Cvar_Get("developer", "0", CVF_TEMP);
    VM_Startup();
    vm_readFile = ServeImage;
    vm_freeFile = FreeImage;

    vm_t *interpreted = nullptr;
    vm_t *compiled = nullptr;
    std::string message;
    if (Test_CatchError([&] {
            interpreted = VM_Create("vmbench", NoSystemCalls, VM_MODE_INTERPRET);
        }, &message) != -1 || !interpreted) {
        printf("interpreted load failed: %s\n", message.c_str());
        return 1;
    }
    // Two records of one image: the compiled one under another name.
    auto serveCompiled = [](const char *p, void **buffer) {
        return ServeImage(strcmp(p, "vm/vmbenchx.jvm") ? p : "vm/vmbench.jvm", buffer);
    };
    vm_readFile = serveCompiled;
    if (Test_CatchError([&] { compiled = VM_Create("vmbenchx", NoSystemCalls, VM_MODE_COMPILE); },
                        &message) != -1 || !compiled) {
        printf("compiled load failed: %s\n", message.c_str());
        return 1;
    }

    printf("workload: %d rounds of sieve(4096), fib(16), physics(300), hashmix(512)\n", reps);
    static const char *const names[] = {"all four", "sieve", "fib", "physics", "hashmix"};
    int status = 0;
    for (int selector = 0; selector < 5; selector++) {
        // The three take turns and each keeps its best time: the machine's
        // other load shows up as slower runs, never as faster ones.
        int nativeResult = 0, interpResult = 0, compiledResult = 0;
        double native = 1e30, interp = 1e30, comp = 1e30;
        for (int round = 0; round < 9; round++) {
            native = std::min(native, TimeOnce([&] { return NativeWorkload(selector, reps); }, &nativeResult));
            interp = std::min(interp, TimeOnce([&] { return VM_Call(interpreted, selector, reps); }, &interpResult));
            comp = std::min(comp, TimeOnce([&] { return VM_Call(compiled, selector, reps); }, &compiledResult));
        }
        int equal = nativeResult == interpResult && interpResult == compiledResult;
        if (!equal)
            status = 2;
        printf("%-9s native %8.3f ms, interpreted %8.3f ms, compiled %8.3f ms: "
               "compiled %.2f x interpreted speed, %.2f x native time%s\n",
               names[selector], native * 1000, interp * 1000, comp * 1000, interp / comp, comp / native,
               equal ? "" : " (RESULTS DIFFER)");
        if (selector == 0) {
            printf("  (results %d; %d bytes of code from %d of bytecode, %d instructions: "
                   "%.2f bytes per instruction)\n",
                   compiledResult, compiled->codeSize, interpreted->codeSize, compiled->instrCount,
                   (double)compiled->codeSize / compiled->instrCount);
            printf("  compiled is %.2f times as fast as interpreted (goal: at least 5)\n", interp / comp);
            printf("  compiled takes %.2f times the native time (goal: at most 3)\n", comp / native);
        }
    }
    // Code size of other modules named on the command line (bytes of
    // machine code per bytecode instruction).
    for (int i = 2; i < argc; i++) {
        FILE *m = fopen(argv[i], "rb");
        if (!m) {
            printf("%s: missing\n", argv[i]);
            continue;
        }
        benchImage.clear();
        while ((c = fgetc(m)) != EOF)
            benchImage.push_back((unsigned char)c);
        fclose(m);
        vm_readFile = [](const char *, void **buffer) { return ServeImage("vm/vmbench.jvm", buffer); };
        vm_t *other = nullptr;
        char name[32];
        snprintf(name, sizeof(name), "vmother%d", i);
        if (Test_CatchError([&] { other = VM_Create(name, NoSystemCalls, VM_MODE_COMPILE); },
                            &message) != -1 || !other) {
            printf("%s: load failed: %s\n", argv[i], message.c_str());
            continue;
        }
        printf("%s: %d bytes of code for %d instructions: %.2f bytes per instruction\n", argv[i],
               other->codeSize, other->instrCount, (double)other->codeSize / other->instrCount);
        VM_Release(other);
    }
    return status;
}
