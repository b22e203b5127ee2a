/*
 * Steps one shared random state without a lock, each draw taking its own step.
 */
#include "platform/system/crand.h"

#include <atomic>

namespace plat {
namespace {
std::atomic<uint32_t> g_state{1};
}

int CRand() {
    uint32_t cur = g_state.load(std::memory_order_relaxed);
    uint32_t next;
    // From state 1, next is 2745024 and the result 41; a lost race recomputes next from the
    // reloaded cur.
    do {
        next = cur * 214013u + 2531011u;
    } while (!g_state.compare_exchange_weak(cur, next, std::memory_order_relaxed));
    return static_cast<int>((next >> 16) & 0x7FFFu);
}

uint32_t CRandState() {
    return g_state.load(std::memory_order_relaxed);
}
void SetCRandState(uint32_t state) {
    g_state.store(state, std::memory_order_relaxed);
}

} // namespace plat
