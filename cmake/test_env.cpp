// Linked into every test program: the tests run headless and with the project's leak suppressions however
// they are started (ctest, the binary by hand, a debugger), and programs they start inherit both. The
// variables are those of cmake/headless.env, written into headless_env.inc by the build.
#include <cstdlib>

#include "headless_env.inc"

namespace {
struct EnvEntry {
    const char* name;
    const char* value;
};
constexpr EnvEntry kHeadless[] = {ORR_HEADLESS_TABLE};

struct HeadlessEnvironment {
    HeadlessEnvironment() {
        for (const EnvEntry& e : kHeadless) setenv(e.name, e.value, 0);
    }
};
const HeadlessEnvironment environment;
} // namespace

// Read by the leak checker when it starts, before any constructor runs and before the sanitizers can check
// a memory access: a literal.
extern "C" const char* __lsan_default_options() {
    return ORR_LEAK_OPTIONS;
}
