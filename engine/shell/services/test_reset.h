// Resets for tests: every module that keeps state has a function that puts the state back as a new game finds
// it, and registers it beside its declaration with SYS_TEST_RESET. testkit runs all registered resets, in
// order, before each scene test, so a new module is reset without a list to edit.
//
// The registration is an inline variable of the module's header: every object file that includes the header
// (the module's own .cpp among them) carries it, and its initialiser names the reset. So wherever the
// module's records can be reached, its reset is linked in and registered, and a static library cannot drop
// it. The table is filled by static initialisers before main, into storage that needs no construction.
#pragma once

#include <cstdint>

using SysTestReset = void (*)();

// Orders by floor: a reset may rely on the floors beneath it being reset already. Within a floor, a module
// adds its place (0-99); equal orders run by name.
constexpr int32_t SYS_RESET_SERVICES = 100;
constexpr int32_t SYS_RESET_DATAFILES = 200;
constexpr int32_t SYS_RESET_IMAGES = 300;
constexpr int32_t SYS_RESET_DISPLAY = 400;
constexpr int32_t SYS_RESET_BLIT = 500;
constexpr int32_t SYS_RESET_DISPLAY_MANAGER = 700;
constexpr int32_t SYS_RESET_MEDIA = 800;
constexpr int32_t SYS_RESET_STORY = 900;
constexpr int32_t SYS_RESET_SHELL = 1000;

// Most resets a program can register; one more ends the program with a message.
constexpr int32_t SYS_TEST_RESETS = 256;

// Registers fn under name to run at order; the same function twice counts once. Returns 1.
int32_t SYS_RegisterTestReset(int32_t order, const char* name, SysTestReset fn);
// Runs every registered reset, lowest order first, equal orders by name.
void SYS_RunTestResets();
// The registered resets in the order they run: how many, and the name of each (nullptr past the end).
int32_t SYS_TestResetCount();
const char* SYS_TestResetName(int32_t index);

// Declares the reset fn and registers it at order (in a header, in place of the plain declaration).
#define SYS_TEST_RESET(order, fn)                                                                            \
    void fn();                                                                                               \
    inline const int32_t fn##Registered = SYS_RegisterTestReset(order, #fn, fn)
