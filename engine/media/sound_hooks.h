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

// The hooks in force. Until the engine's own are connected (by the script floor, at start-up) they answer
// "not skipping", "not the default names", no script name, and drop the backlog voice and the log lines.
SoundHooks& SND_Hooks();
// Makes these the engine's own hooks and puts them in force.
void SND_ConnectHooks(const SoundHooks& hooks);
// Puts the engine's own hooks back (the neutral ones while none are connected).
void SND_ResetHooks();
