// Frame pacing at com_maxfps 85 over 10 seconds of listen-mode frames
// (the mode that paces; a dedicated engine runs 1 ms frames).  The engine's
// frames are compared with the ideal (one frame per 1000 / 85 = 11 ms) and
// with a reference pacer measured in the same run: a bare loop that polls the
// same clock until 11 ms have passed.  Printed as ratios.
#include <stdio.h>

#include <algorithm>
#include <vector>

#include "common/sys.h"
#include "support/test_support.h"

namespace {

const int RUN_MSEC = 10000;

struct Pacing {
    int frames;
    double meanInterval;
    int worstInterval;
};

Pacing Summarise(const std::vector<int> &stamps)
{
    Pacing p = {};
    p.frames = (int)stamps.size() - 1;
    if (p.frames <= 0)
        return p;
    p.meanInterval = (double)(stamps.back() - stamps.front()) / p.frames;
    for (size_t i = 1; i < stamps.size(); i++)
        p.worstInterval = std::max(p.worstInterval, stamps[i] - stamps[i - 1]);
    return p;
}

Pacing MeasureEngine(void)
{
    std::vector<int> stamps;
    Com_RunFrame();   // the first frame measures from start-up
    int start = frameEventTime;
    stamps.push_back(start);
    while (frameEventTime - start < RUN_MSEC) {
        Com_RunFrame();
        stamps.push_back(frameEventTime);
    }
    return Summarise(stamps);
}

Pacing MeasureReference(int frameMsec)
{
    std::vector<int> stamps;
    int start = Sys_ClockMsec();
    int last = start;
    stamps.push_back(start);
    while (last - start < RUN_MSEC) {
        int now;
        do {
            now = Sys_ClockMsec();
        } while (now - last < frameMsec);
        last = now;
        stamps.push_back(now);
    }
    return Summarise(stamps);
}

}  // namespace

int main(void)
{
    TestEngine_Init();
    Com_RegisterCoreCvars();
    Cvar_SetForced("dedicated", "0");
    com_dedicated->changed = 0;
    Cvar_SetForced("com_maxfps", "85");
    const int frameMsec = 1000 / 85;
    const double ideal = (double)RUN_MSEC / frameMsec;

    Pacing engine = MeasureEngine();
    Pacing reference = MeasureReference(frameMsec);

    printf("frame pacing at com_maxfps 85 (%d ms frames) over %d ms\n", frameMsec, RUN_MSEC);
    printf("  engine:    %d frames, mean %.2f ms, worst %d ms\n", engine.frames, engine.meanInterval,
           engine.worstInterval);
    printf("  reference: %d frames, mean %.2f ms, worst %d ms\n", reference.frames, reference.meanInterval,
           reference.worstInterval);
    printf("  frames engine/ideal       %.3f\n", engine.frames / ideal);
    printf("  frames engine/reference   %.3f\n", reference.frames ? (double)engine.frames / reference.frames : 0.0);
    printf("  mean interval/ideal       %.3f\n", engine.meanInterval / frameMsec);
    printf("  worst interval/ideal      %.3f\n", (double)engine.worstInterval / frameMsec);
    printf("  worst engine/reference    %.3f\n",
           reference.worstInterval ? (double)engine.worstInterval / reference.worstInterval : 0.0);
    return 0;
}
