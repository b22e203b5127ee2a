// The mixer over a device's buffers (internal to the sound family).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sound/sound.h"

namespace plat::sound {

struct DeviceCore {
    std::mutex mutex;
    uint32_t outputRate = kMixRate; // under the mutex
    // The audio device (0 for the memory sink) and its reopening at another rate, under outputMutex (never
    // held with mutex, since closing the device waits for a callback that takes mutex).
    std::mutex outputMutex;
    uint32_t sdlDevice = 0;
    bool closed = false;
    bool audioInit = false;
    std::vector<Buffer*> buffers; // every live secondary buffer
    Vector3 listenerPos;
    Vector3 listenerFront{0, 0, 1};
    Vector3 listenerTop{0, 1, 0};
    Vector3 listenerVel;
    float distanceFactor = 1.0f;
    float rolloff = 1.0f;
};

// Closes and reopens the audio device at the core's output rate (nothing for the memory sink).
void ReopenOutput(DeviceCore& core);

// The master gain of each side (0..0xFFFF).
extern std::atomic<uint32_t> g_masterGain[2];

struct Mixer {
    // Frames until the next event of any playing buffer (a notification crossed or a one-shot's end),
    // at most limit. Caller holds the lock.
    static uint32_t FramesToNextEvent(DeviceCore& core, uint32_t limit);
    // Mixes frames into out (interleaved stereo), advancing every playing buffer; events crossed are added
    // to fired. Caller holds the lock.
    static void Mix(DeviceCore& core, int16_t* out, uint32_t frames,
                    std::vector<std::shared_ptr<Event>>* fired);
    // Left and right Q15 gains of a buffer (volume, pan and 3D). Caller holds the lock.
    static void Gains(const DeviceCore& core, const Buffer& b, int32_t* gl, int32_t* gr);
    // Attenuation (hundredths of a decibel), pan and mute that the 3D position adds. Caller holds the lock.
    static void Attenuation3D(const DeviceCore& core, const Buffer& b, int32_t* att, int32_t* pan,
                              bool* mute);
};

} // namespace plat::sound
