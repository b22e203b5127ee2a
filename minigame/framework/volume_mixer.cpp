/*
 * Opens a mixer device, finds the speakers line and up to three source lines feeding it, and
 * remembers their volumes. Each read or write of a line first runs QueryVolumeControl, which
 * leaves the control in current_ and its channel values in values_; ApplyValues then writes
 * values_ back through current_. These two members are shared scratch state, so a query for one
 * line must not come between the query and the write of another. Close restores the saved volumes
 * before it gives up the handle.
 */
#include "minigame/framework/volume_mixer.h"

#include <algorithm>
#include <cmath>

namespace snd = plat::sound;

CMixerDevice::CMixerDevice() {
    Open();
}

CMixerDevice::~CMixerDevice() {
    Close();
    values_.clear();
}

int CMixerDevice::Open() {
    opened_ = false;
    if (Close() != 0) return -1;
    if (snd::MixerDeviceCount() == 0) return -1;
    handle_ = snd::MixerOpen(deviceId_);
    if (handle_ == 0) return -1;
    if (FindLines() != 0) return -1;
    // The query leaves the line's present values in values_, which become its saved volume.
    for (int r = 0; r < 4; ++r)
        if (slots_[r].present && QueryVolumeControl(lines_[r]) == 0) slots_[r].saved = values_;
    opened_ = true;
    return 0;
}

int CMixerDevice::Close() {
    int result = 0;
    if (handle_ != 0) {
        // Has to come before the handle is closed, since restoring reads and writes through it.
        for (int r = 0; r < 4; ++r) RestoreVolume(r);
        if (!snd::MixerClose(handle_)) result = -1;
        handle_ = 0;
    }
    values_.clear();
    return result;
}

int CMixerDevice::FindLines() {
    if (!snd::MixerGetCaps(deviceId_, &caps_)) return -1;
    for (MixerLineSlot& s : slots_) s.present = false;
    for (uint32_t i = 0; i < caps_.destinations; ++i) {
        snd::MixerLineInfo dest;
        if (!snd::MixerGetDestination(handle_, i, &dest)) return -1;
        if (dest.componentType != snd::kLineSpeakers || QueryVolumeControl(dest) != 0) continue;
        lines_[0] = dest;
        slots_[0].present = true;
        for (uint32_t j = 0; j < dest.connections; ++j) {
            snd::MixerLineInfo src;
            if (!snd::MixerGetSource(handle_, i, j, &src)) return -1;
            int index;
            switch (src.componentType) {
            case snd::kLineWaveOut:
                index = 1;
                break;
            case snd::kLineSynthesizer:
                index = 2;
                break;
            case snd::kLineCompactDisc:
                index = 3;
                break;
            default:
                // Continues the loop over the sources, skipping line types that have no slot.
                continue;
            }
            // The first source of a type with a readable volume control takes the slot; later ones
            // are passed over.
            if (slots_[index].present || QueryVolumeControl(src) != 0) continue;
            lines_[index] = src;
            slots_[index].present = true;
        }
    }
    return 0;
}

// Picks the first volume control whose values can be read. On failure current_ and values_ keep
// what an earlier query left.
int CMixerDevice::QueryVolumeControl(const snd::MixerLineInfo& line) {
    if (line.controls == 0) return -1;
    std::vector<snd::MixerControlInfo> controls;
    if (!snd::MixerGetLineControls(handle_, line.lineId, &controls)) return -1;
    for (const snd::MixerControlInfo& c : controls) {
        if (c.controlType != snd::kControlVolume || line.channels < 1) continue;
        std::vector<uint32_t> v(line.channels, 0);
        if (snd::MixerGetValues(handle_, c.controlId, line.channels, &v)) {
            values_ = std::move(v);
            current_ = c;
            return 0;
        }
    }
    return -1;
}

int CMixerDevice::ApplyValues(int line) {
    // The line only serves the checks; the write goes to current_, so the caller must have just
    // queried this same line.
    if (handle_ == 0 || line < 0 || line >= 4 || !slots_[line].present || values_.empty()) return -1;
    return snd::MixerSetValues(handle_, current_.controlId, values_) ? 0 : -1;
}

int CMixerDevice::SetVolumeRatio(int line, double ratio) {
    if (!Usable(line)) return -1;
    // Scales the saved volume, not the current one, so repeated calls don't compound: saved 40000
    // and 20000 at 0.5 give 20000 and 10000 each time.
    std::vector<uint32_t> v = slots_[line].saved;
    for (uint32_t& x : v) {
        const double y = std::trunc(ratio * x);
        // Out of range (or not a number) is clamped; the set caps every value at 0xFFFF.
        x = !(y > 0) ? 0u : y >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(y);
    }
    return SetVolume(line, v);
}

int CMixerDevice::SetVolume(int line, std::vector<uint32_t> volume) {
    if (!Usable(line) || !slots_[line].present || QueryVolumeControl(lines_[line]) != 0) return -1;
    // Channels the caller gave no value for are set to 0: one value of 30000 on a stereo line
    // gives 30000 and 0.
    for (uint32_t c = 0; c < lines_[line].channels && c < values_.size(); ++c)
        values_[c] = c < volume.size() ? std::min<uint32_t>(volume[c], 0xFFFF) : 0;
    ApplyValues(line);
    return 0;
}

int CMixerDevice::RestoreVolume(int line) {
    if (!Usable(line) || !slots_[line].present || QueryVolumeControl(lines_[line]) != 0) return -1;
    const std::vector<uint32_t>& saved = slots_[line].saved;
    // Channels beyond the saved ones keep the value just read.
    for (size_t c = 0; c < values_.size() && c < saved.size(); ++c) values_[c] = saved[c];
    return ApplyValues(line);
}

int CMixerDevice::GetVolumeRatio(int line, double* ratio) {
    if (!ratio) return -1;
    std::vector<uint32_t> cur, saved;
    if (GetVolume(line, &cur) != 0 || GetSavedVolume(line, &saved) != 0) return -1;
    uint32_t a = 0, b = 0;
    for (uint32_t x : cur) a += x;
    for (uint32_t x : saved) b += x;
    // Compares channel sums, so 30000 now against 60000 saved is 0.5. A saved sum of 0 can't be
    // divided by and gets a fixed answer.
    if (b == 0)
        *ratio = a == 0 ? 0.0 : 65535.0;
    else
        *ratio = static_cast<double>(a) / static_cast<double>(b);
    return 0;
}

int CMixerDevice::GetVolume(int line, std::vector<uint32_t>* volume) {
    if (!volume || !Usable(line) || !slots_[line].present || QueryVolumeControl(lines_[line]) != 0) return -1;
    *volume = values_;
    return 0;
}

int CMixerDevice::GetSavedVolume(int line, std::vector<uint32_t>* volume) {
    if (!volume || !Usable(line)) return -1;
    *volume = slots_[line].saved;
    return 0;
}

int CMixerDevice::SaveVolume(int line) {
    std::vector<uint32_t> v;
    if (GetVolume(line, &v) != 0) return -1;
    // Moves the baseline: SetVolumeRatio, RestoreVolume and Close work from this volume from now
    // on.
    slots_[line].saved = v;
    return 0;
}
