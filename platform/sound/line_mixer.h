// The program's line mixer: devices, destination and source lines, their controls and the controls' values,
// as a multimedia mixer offers them.
//
// Our own mixer has one device with one destination, the speakers: two channels and one volume control
// whose values are the program's master gain (SetMasterGain), and no sources. Tests describe another mixer
// instead: its lines, their types and controls, and which calls fail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::sound {

constexpr uint32_t kLineSpeakers = 4;
constexpr uint32_t kLineWaveOut = 0x1008;
constexpr uint32_t kLineSynthesizer = 0x1004;
constexpr uint32_t kLineCompactDisc = 0x1005;
constexpr uint32_t kControlVolume = 0x50030001u;

struct MixerCaps {
    uint32_t destinations = 0;
};

struct MixerLineInfo {
    uint32_t destination = 0;
    uint32_t source = 0;
    uint32_t lineId = 0;
    uint32_t componentType = 0;
    uint32_t channels = 0;
    uint32_t connections = 0; // sources of a destination
    uint32_t controls = 0;
};

struct MixerControlInfo {
    uint32_t controlId = 0;
    uint32_t controlType = 0;
    uint32_t items = 0; // 0 for a control with one value per channel
};

// Every call returns 1 on success and 0 on failure.
uint32_t MixerDeviceCount();
// A handle (non-zero) of an open mixer device, or 0.
uint32_t MixerOpen(uint32_t device);
int MixerClose(uint32_t handle);
int MixerGetCaps(uint32_t device, MixerCaps* caps);
int MixerGetDestination(uint32_t handle, uint32_t destination, MixerLineInfo* info);
int MixerGetSource(uint32_t handle, uint32_t destination, uint32_t source, MixerLineInfo* info);
// Every control of a line.
int MixerGetLineControls(uint32_t handle, uint32_t lineId, std::vector<MixerControlInfo>* controls);
// One unsigned value per channel.
int MixerGetValues(uint32_t handle, uint32_t controlId, uint32_t channels, std::vector<uint32_t>* values);
int MixerSetValues(uint32_t handle, uint32_t controlId, const std::vector<uint32_t>& values);

// A described mixer for tests.
struct DescribedControl {
    MixerControlInfo info;
    std::vector<uint32_t> values; // what a get reads and a set writes
    bool failGet = false;
    bool failSet = false;
};
struct DescribedLine {
    MixerLineInfo info; // destination, source and connections are filled in by the mixer
    std::vector<DescribedControl> controls;
    std::vector<DescribedLine> sources;
    bool failInfo = false;
    bool failControls = false;
};
struct DescribedMixer {
    uint32_t deviceCount = 1;
    bool failOpen = false;
    bool failCaps = false;
    bool failClose = false;
    std::vector<DescribedLine> destinations;
    int setCalls = 0; // MixerSetValues calls that reached a control
};
// The mixer every call reaches from now on (not owned; nullptr for our own).
void SetDescribedMixerForTests(DescribedMixer* mixer);

} // namespace plat::sound
