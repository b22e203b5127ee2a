/*
 * Answers queries and changes on mixer lines and controls, for a mixer described by a test or for
 * the program's own. The functions take g_mutex and then look at g_described: when it is set, the
 * reply and any chosen failure come from the description, otherwise from the fixed speaker line.
 * Line ids lead to controls, and control ids to values. On the own mixer those values are the
 * master gain that the mixing code applies.
 */
#include "platform/sound/line_mixer.h"

#include <algorithm>
#include <mutex>

#include "platform/sound/sound.h"

namespace plat::sound {
namespace {

std::mutex g_mutex;
DescribedMixer* g_described = nullptr;

constexpr uint32_t kOwnHandle = 1;
constexpr uint32_t kOwnLineId = 0xFFFF0000u;
constexpr uint32_t kOwnControlId = 1;

// The line of an id in the described mixer (the description gives every line its id).
DescribedLine* FindLine(DescribedMixer& m, uint32_t lineId) {
    // Looks at destinations and their direct sources; the first match wins. The pointer leads into
    // the test's own structure, so use it while g_mutex is held.
    for (auto& d : m.destinations) {
        if (d.info.lineId == lineId) return &d;
        for (auto& s : d.sources)
            if (s.info.lineId == lineId) return &s;
    }
    return nullptr;
}

// Covers a destination's own controls before those of its sources; with a repeated id the first
// one found is used.
DescribedControl* FindControl(DescribedMixer& m, uint32_t controlId) {
    for (auto& d : m.destinations) {
        for (auto& c : d.controls)
            if (c.info.controlId == controlId) return &c;
        for (auto& s : d.sources)
            for (auto& c : s.controls)
                if (c.info.controlId == controlId) return &c;
    }
    return nullptr;
}

// The counts come from the lists themselves, whatever the description put in those fields.
void FillInfo(const DescribedLine& line, uint32_t destination, uint32_t source, MixerLineInfo* info) {
    *info = line.info;
    info->destination = destination;
    info->source = source;
    info->connections = static_cast<uint32_t>(line.sources.size());
    info->controls = static_cast<uint32_t>(line.controls.size());
}

} // namespace

void SetDescribedMixerForTests(DescribedMixer* mixer) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_described = mixer;
}

uint32_t MixerDeviceCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_described ? g_described->deviceCount : 1;
}

uint32_t MixerOpen(uint32_t device) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The handle is the index plus one, which keeps 0 free for failure: device 0 gives 1.
    if (g_described) return g_described->failOpen || device >= g_described->deviceCount ? 0 : device + 1;
    return device == 0 ? kOwnHandle : 0;
}

// No record of open handles is kept; the number alone decides.
int MixerClose(uint32_t handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_described) return g_described->failClose || handle == 0 ? 0 : 1;
    return handle == kOwnHandle ? 1 : 0;
}

int MixerGetCaps(uint32_t device, MixerCaps* caps) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!caps) return 0;
    if (g_described) {
        if (g_described->failCaps || device >= g_described->deviceCount) return 0;
        caps->destinations = static_cast<uint32_t>(g_described->destinations.size());
        return 1;
    }
    if (device != 0) return 0;
    caps->destinations = 1;
    return 1;
}

int MixerGetDestination(uint32_t handle, uint32_t destination, MixerLineInfo* info) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!info || handle == 0) return 0;
    if (g_described) {
        if (destination >= g_described->destinations.size()) return 0;
        const DescribedLine& d = g_described->destinations[destination];
        if (d.failInfo) return 0;
        FillInfo(d, destination, 0, info);
        return 1;
    }
    if (handle != kOwnHandle || destination != 0) return 0;
    *info = MixerLineInfo{};
    info->lineId = kOwnLineId;
    info->componentType = kLineSpeakers;
    info->channels = 2;
    info->controls = 1;
    return 1;
}

// The own mixer has no sources, so without a description each request fails.
int MixerGetSource(uint32_t handle, uint32_t destination, uint32_t source, MixerLineInfo* info) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!info || handle == 0) return 0;
    if (g_described) {
        if (destination >= g_described->destinations.size()) return 0;
        const DescribedLine& d = g_described->destinations[destination];
        if (source >= d.sources.size() || d.sources[source].failInfo) return 0;
        FillInfo(d.sources[source], destination, source, info);
        return 1;
    }
    return 0;
}

int MixerGetLineControls(uint32_t handle, uint32_t lineId, std::vector<MixerControlInfo>* controls) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!controls || handle == 0) return 0;
    // Cleared before the line is looked up, so an unknown line leaves the caller with an empty
    // list.
    controls->clear();
    if (g_described) {
        DescribedLine* line = FindLine(*g_described, lineId);
        if (!line || line->failControls) return 0;
        for (const auto& c : line->controls) controls->push_back(c.info);
        return 1;
    }
    if (handle != kOwnHandle || lineId != kOwnLineId) return 0;
    controls->push_back(MixerControlInfo{kOwnControlId, kControlVolume, 0});
    return 1;
}

int MixerGetValues(uint32_t handle, uint32_t controlId, uint32_t channels, std::vector<uint32_t>* values) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!values || handle == 0 || channels == 0) return 0;
    if (g_described) {
        DescribedControl* c = FindControl(*g_described, controlId);
        if (!c || c->failGet) return 0;
        values->assign(channels, 0);
        // Channels the control has no value for read 0: three channels of a control holding 7 and
        // 9 give 7, 9, 0.
        for (uint32_t i = 0; i < channels && i < c->values.size(); ++i) (*values)[i] = c->values[i];
        return 1;
    }
    if (handle != kOwnHandle || controlId != kOwnControlId) return 0;
    uint32_t l, r;
    GetMasterGain(&l, &r);
    // Asked for one channel it gives the left gain, and for three left, right, left.
    values->assign(channels, l);
    if (channels > 1) (*values)[1] = r;
    return 1;
}

int MixerSetValues(uint32_t handle, uint32_t controlId, const std::vector<uint32_t>& values) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (handle == 0 || values.empty()) return 0;
    if (g_described) {
        DescribedControl* c = FindControl(*g_described, controlId);
        if (!c) return 0;
        // Counted before failSet is tested, so a call made to fail is counted too.
        ++g_described->setCalls;
        if (c->failSet) return 0;
        c->values = values;
        return 1;
    }
    if (handle != kOwnHandle || controlId != kOwnControlId) return 0;
    // A single value sets both sides, values past the second are ignored, and SetMasterGain caps
    // each at 0xFFFF.
    SetMasterGain(values[0], values.size() > 1 ? values[1] : values[0]);
    return 1;
}

} // namespace plat::sound
