// Linked into every test program: the tests run headless and with the project's leak suppressions however
// they are started (ctest, the binary by hand, a debugger), and programs they start inherit both. The
// variables are those of cmake/headless.env, written into headless_env.inc by the build. ORR_TEST_SEED=<n>
// (1-99999) runs the program's tests shuffled with that seed, as ./dev test does with the seed it prints;
// --gtest_shuffle and --gtest_random_seed on the command line still win.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "headless_env.inc"

namespace {
struct EnvEntry {
    const char* name;
    const char* value;
};
constexpr EnvEntry kHeadless[] = {ORR_HEADLESS_TABLE};

// The seed of ORR_TEST_SEED, or 0 when it is unset or not a number from 1 to 99999.
int SeedFromEnvironment() {
    const char* text = std::getenv("ORR_TEST_SEED");
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    const long seed = std::strtol(text, &end, 10);
    if (*end != '\0' || seed < 1 || seed > 99999) {
        std::fprintf(stderr, "ORR_TEST_SEED=%s is not a seed from 1 to 99999: tests run in their order\n",
                     text);
        return 0;
    }
    return int(seed);
}

struct HeadlessEnvironment {
    HeadlessEnvironment() {
        for (const EnvEntry& e : kHeadless) setenv(e.name, e.value, 0);
        if (const int seed = SeedFromEnvironment()) {
            // GoogleTest's flags take their defaults from these variables when they are initialised, which
            // may come before or after this initialiser: both the variables and the flags are set. Programs
            // the tests start (death tests among them) inherit the variables.
            char text[16];
            std::snprintf(text, sizeof text, "%d", seed);
            setenv("GTEST_SHUFFLE", "1", 1);
            setenv("GTEST_RANDOM_SEED", text, 1);
            GTEST_FLAG_SET(shuffle, true);
            GTEST_FLAG_SET(random_seed, seed);
        }
    }
};
const HeadlessEnvironment environment;
} // namespace

// Read by the leak checker when it starts, before any constructor runs and before the sanitizers can check
// a memory access: a literal.
extern "C" const char* __lsan_default_options() {
    return ORR_LEAK_OPTIONS;
}
