// What the sound players ask of the message window and the debug windows, replaceable by tests.
#pragma once

#include <cstdint>

struct SoundHooks {
    int32_t (*isSkipping)();
    void (*setBacklogVoice)(int32_t script, int32_t line, int32_t character, int32_t variant);
    int32_t (*defaultName)();
    void (*soundLog)(const char* line); // one finished line
    const char* (*scriptName)();
};

// The hooks in force; SND_ResetHooks puts the engine's own back.
SoundHooks& SND_Hooks();
void SND_ResetHooks();
