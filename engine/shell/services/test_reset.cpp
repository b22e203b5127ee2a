// The table of registered test resets, sorted as it is filled.
#include "engine/shell/services/test_reset.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct TestResetEntry {
    int32_t order;
    const char* name;
    SysTestReset fn;
};

// Zero-initialised before any static initialiser runs, so registrations made from them are never lost.
TestResetEntry g_resets[SYS_TEST_RESETS];
// Entries in use, packed at the front of g_resets in running order.
int32_t g_count;

// Lower order first, then name by strcmp. Two entries with the same order and name are not before
// each other, so the later one goes behind.
bool Before(const TestResetEntry& a, const TestResetEntry& b) {
    if (a.order != b.order) return a.order < b.order;
    return std::strcmp(a.name, b.name) < 0;
}

} // namespace

int32_t SYS_RegisterTestReset(int32_t order, const char* name, SysTestReset fn) {
    // A function already in the table keeps its first order and name. This comes ahead of the
    // check for a full table, so a repeat never aborts.
    for (int32_t i = 0; i < g_count; i++)
        if (g_resets[i].fn == fn) return 1;
    if (g_count == SYS_TEST_RESETS) {
        std::fprintf(stderr, "SYS_RegisterTestReset: more than %d resets, %s not registered\n",
                     int(SYS_TEST_RESETS), name);
        std::abort();
    }
    const TestResetEntry entry{order, name, fn};
    int32_t at = g_count;
    // Later entries move up one slot to open the place: with orders 100 and 300 held, 200 moves
    // 300 to slot 2 and lands in slot 1.
    while (at > 0 && Before(entry, g_resets[at - 1])) {
        g_resets[at] = g_resets[at - 1];
        at--;
    }
    g_resets[at] = entry;
    g_count++;
    return 1;
}

void SYS_RunTestResets() {
    for (int32_t i = 0; i < g_count; i++) g_resets[i].fn();
}

int32_t SYS_TestResetCount() {
    return g_count;
}

const char* SYS_TestResetName(int32_t index) {
    return index >= 0 && index < g_count ? g_resets[index].name : nullptr;
}
