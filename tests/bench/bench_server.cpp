// Server benchmark, three ratios from one run:
//   1. the cost of a server frame (received packets and the frame itself)
//      with 64 clients in the game and about 1000 entities, against the
//      50 ms frame budget;
//   2. snapshot bytes per client per second in a steady scene (a tenth of
//      the entities moving), delta compressed against full snapshots of the
//      same scene;
//   3. traces among 1000 linked entities through the sector tree against a
//      linear scan of every entity.
#include <chrono>
#include <random>
#include <stdio.h>
#include <vector>

#include "../server/sv_harness.cpp"

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Window {
    double serverSeconds = 0;
    long long bytes = 0;
    int frames = 0;
};

Window Run(ServerRig &rig, std::vector<TestClient *> &clients, int frames, bool delta)
{
    Window w;
    long long before = 0;
    for (TestClient *c : clients)
        before += c->snapshotBytes;
    for (int f = 0; f < frames; f++) {
        for (TestClient *c : clients)
            c->SendMessage(true, 1, delta);
        auto t = std::chrono::steady_clock::now();
        rig.Frame(50);
        w.serverSeconds += Seconds(t);
        for (TestClient *c : clients)
            c->Poll();
    }
    long long after = 0;
    for (TestClient *c : clients)
        after += c->snapshotBytes;
    w.bytes = after - before;
    w.frames = frames;
    return w;
}

volatile float sink;

}  // namespace

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    ServerRig rig;
    rig.Start("bench_server", {{"sv_maxclients", "64"}, {"tg_entities", "940"}, {"tg_movers", "100"},
                               {"tg_scatter", "1"}, {"tg_late", "1"}});
    rig.Command("map jx_rooms");
    if (svMap.state != SRV_RUNNING) {
        printf("the map did not start\n");
        return 1;
    }

    std::vector<TestClient *> clients;
    for (int i = 0; i < 64; i++) {
        TestClient *c = new TestClient(&rig);
        if (!c->Connect()) {
            printf("client %d could not connect\n", i);
            return 1;
        }
        clients.push_back(c);
    }
    Run(rig, clients, 60, true);
    int inGame = 0;
    for (TestClient *c : clients)
        inGame += c->Latest() != nullptr;
    int linked = 0;
    for (int i = 0; i < svMap.gentityCount; i++)
        linked += SV_GentityAt(i)->isLinked;
    printf("clients in the game: %d of 64; %d entities linked, 100 of them moving\n", inGame, linked);

    // 1. Frame cost.
    Window steady = Run(rig, clients, 200, true);
    double frameMs = 1000.0 * steady.serverSeconds / steady.frames;
    printf("server frame with 64 clients: %.2f ms of the 50 ms budget (ratio %.3f)\n", frameMs, frameMs / 50.0);

    // 2. Snapshot bytes, delta against full.
    double seconds = steady.frames * 0.05;
    double deltaRate = steady.bytes / seconds / clients.size();
    Window full = Run(rig, clients, 200, false);
    double fullRate = full.bytes / (full.frames * 0.05) / clients.size();
    int visible = 0;
    for (TestClient *c : clients)
        visible += c->Latest() ? (int)c->Latest()->entities.size() : 0;
    printf("entities in view per client: %.0f on average\n", (double)visible / clients.size());
    printf("snapshot bytes per client per second: delta %.0f, full %.0f (ratio %.3f)\n", deltaRate, fullRate,
           fullRate > 0 ? deltaRate / fullRate : 0.0);
    double fullFrameMs = 1000.0 * full.serverSeconds / full.frames;
    printf("server frame with full snapshots: %.2f ms\n", fullFrameMs);
    for (TestClient *c : clients)
        delete c;

    // 3. Traces among 1000 entities.
    static gentity ents[MAX_GENTITIES];
    for (int i = 0; i < svMap.gentityCount; i++) {
        gentity *e = SV_GentityAt(i);
        if (e && e->isLinked)
            SV_UnlinkEntity(e);
    }
    SV_SetGameData((byte *)ents, MAX_GENTITIES, sizeof(gentity), nullptr, 0);
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> x(-500, 500), y(-250, 750), z(10, 240);
    for (int i = 1; i <= 1000; i++) {
        gentity *e = &ents[i];
        e->s.number = i;
        e->ownerEntity = ENTITYNUM_NONE;
        e->linkOrigin[0] = x(rng);
        e->linkOrigin[1] = y(rng);
        e->linkOrigin[2] = z(rng);
        for (int k = 0; k < 3; k++) {
            e->boxMin[k] = -8;
            e->boxMax[k] = 8;
        }
        e->contentMask = BODY_CONTENTS;
        SV_RelinkEntity(e);
    }
    std::vector<std::pair<std::vector<float>, std::vector<float>>> moves;
    std::uniform_real_distribution<float> step(-200, 200);
    for (int i = 0; i < 4000; i++) {
        std::vector<float> a = {x(rng), y(rng), z(rng)}, b = a;
        for (int k = 0; k < 3; k++)
            b[k] += step(rng);
        moves.push_back({a, b});
    }
    vec3f_t mins = {-15, -15, -24}, maxs = {15, 15, 32};
    int mismatches = 0;
    auto t = std::chrono::steady_clock::now();
    for (auto &m : moves) {
        traceResult tr;
        SV_TraceMove(&tr, m.first.data(), mins, maxs, m.second.data(), ENTITYNUM_NONE, 1 | BODY_CONTENTS, 0);
        sink = tr.moveFraction;
    }
    double fast = Seconds(t);
    t = std::chrono::steady_clock::now();
    for (auto &m : moves) {
        traceResult tr = Test_LinearTrace(ents, MAX_GENTITIES, m.first.data(), mins, maxs, m.second.data(), 1 | BODY_CONTENTS);
        sink = tr.moveFraction;
    }
    double slow = Seconds(t);
    for (size_t i = 0; i < moves.size(); i += 10) {
        traceResult a, b;
        SV_TraceMove(&a, moves[i].first.data(), mins, maxs, moves[i].second.data(), ENTITYNUM_NONE, 1 | BODY_CONTENTS, 0);
        b = Test_LinearTrace(ents, MAX_GENTITIES, moves[i].first.data(), mins, maxs, moves[i].second.data(), 1 | BODY_CONTENTS);
        if (a.moveFraction != b.moveFraction)
            mismatches++;
    }
    printf("traces among 1000 entities: %.0f per second, linear scan %.0f per second (speed-up %.1f), %d mismatches\n",
           moves.size() / fast, moves.size() / slow, slow / fast, mismatches);
    SV_SetGameData(nullptr, 0, 0, nullptr, 0);
    rig.Stop();
    return 0;
}
