// The mini-game framework's hot operations beside their standard counterparts, in one run: a handle copy and
// release against std::shared_ptr's, a critical section's enter and leave against a recursive mutex, and a
// synchronised handle's locked element read against one recursive-mutex lock and unlock.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>

#include "minigame/framework/handle.h"
#include "minigame/framework/lock.h"

namespace {

struct Payload {
    virtual ~Payload() = default;
    int value = 0;
};

void BM_SharedPtrCopyRelease(benchmark::State& state) {
    auto p = std::make_shared<Payload>();
    for (auto _ : state) {
        std::shared_ptr<Payload> copy(p);
        benchmark::DoNotOptimize(copy);
        copy.reset();
    }
}
BENCHMARK(BM_SharedPtrCopyRelease);

void BM_HandleCopyRelease(benchmark::State& state) {
    CSharedHandle<Payload> h(new Payload, true);
    for (auto _ : state) {
        CSharedHandle<Payload> copy(h);
        benchmark::DoNotOptimize(copy);
        copy.Release();
    }
}
BENCHMARK(BM_HandleCopyRelease);

void BM_RecursiveMutexLockUnlock(benchmark::State& state) {
    std::recursive_mutex m;
    for (auto _ : state) {
        m.lock();
        benchmark::ClobberMemory();
        m.unlock();
    }
}
BENCHMARK(BM_RecursiveMutexLockUnlock);

void BM_CriticalSectionEnterLeave(benchmark::State& state) {
    CCriticalSection cs;
    for (auto _ : state) {
        cs.Enter();
        benchmark::ClobberMemory();
        cs.Leave();
    }
}
BENCHMARK(BM_CriticalSectionEnterLeave);

void BM_SyncHandleLockedElementAt(benchmark::State& state) {
    CSyncHandle<Payload> sync(new Payload, true);
    for (auto _ : state) benchmark::DoNotOptimize(sync.LockedElementAt(0));
}
BENCHMARK(BM_SyncHandleLockedElementAt);

} // namespace
