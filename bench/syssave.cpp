// Cost of recording one read message on the calling thread (wall time): the read-text bit is set and the
// region handed on to be written.
#include "engine/shell/services/syssave.h"
#include "testkit/tempdir.h"

#include <benchmark/benchmark.h>

static void BM_SetReadMessage(benchmark::State& state) {
    testkit::TempGameDir dir("orr-bench-syssave");
    SYS_ResetSysSave();
    SYS_LoadViewFlags();
    SYS_LoadReplayNos();
    SYS_LoadGameFlags();
    SYS_LoadReadFlags();
    SYS_EnterReadScript(ScriptIdTable[0]);
    int32_t m = 0;
    for (auto _ : state) {
        SYS_SetReadMessage(m); // records the previous message: one region write
        m = (m + 1) % kSysSaveMessages;
    }
}
BENCHMARK(BM_SetReadMessage)->Unit(benchmark::kMicrosecond)->UseRealTime();
