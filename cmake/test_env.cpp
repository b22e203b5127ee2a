// Linked into every GoogleTest program: the tests run headless and with the project's leak suppressions
// however they are started (ctest, the binary by hand, a debugger), and programs they start inherit both.
#include <cstdlib>

#ifndef ORR_LSAN_SUPPRESSIONS
#error "ORR_LSAN_SUPPRESSIONS must name the leak suppression file"
#endif

namespace {
struct HeadlessEnvironment {
    HeadlessEnvironment() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("LSAN_OPTIONS", "suppressions=" ORR_LSAN_SUPPRESSIONS ":print_suppressions=0", 0);
    }
};
const HeadlessEnvironment environment;
} // namespace

// Read by the leak checker when it starts, before any constructor runs.
extern "C" const char* __lsan_default_options() {
    return "suppressions=" ORR_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
