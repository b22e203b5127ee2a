// The master volume: the mixer interface the pause menu calls, over the platform's line mixer. Lines are
// addressed 0 master (a speakers destination with a volume control), 1 wave output, 2 synthesizer, 3 CD
// audio; a volume is one value (0..0xFFFF) per channel. The volumes found at start-up are put back when the
// object goes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sound/line_mixer.h"

class CMixer {
  public:
    virtual int SetVolumeRatio(int line, double ratio) = 0;
    virtual int SetVolume(int line, std::vector<uint32_t> volume) = 0;
    virtual int RestoreVolume(int line) = 0;
    virtual int GetVolumeRatio(int line, double* ratio) = 0;
    virtual int GetVolume(int line, std::vector<uint32_t>* volume) = 0;
    virtual int GetSavedVolume(int line, std::vector<uint32_t>* volume) = 0;
    virtual int SaveVolume(int line) = 0;
    virtual ~CMixer() = default;
};

struct MixerLineSlot {
    bool present = false;
    std::vector<uint32_t> saved;
};

class CMixerDevice : public CMixer {
  public:
    CMixerDevice();
    ~CMixerDevice() override;
    CMixerDevice(const CMixerDevice&) = delete;
    CMixerDevice& operator=(const CMixerDevice&) = delete;

    int SetVolumeRatio(int line, double ratio) override;
    int SetVolume(int line, std::vector<uint32_t> volume) override;
    int RestoreVolume(int line) override;
    int GetVolumeRatio(int line, double* ratio) override;
    int GetVolume(int line, std::vector<uint32_t>* volume) override;
    int GetSavedVolume(int line, std::vector<uint32_t>* volume) override;
    int SaveVolume(int line) override;

    int Open();
    int Close();
    int FindLines();
    int QueryVolumeControl(const plat::sound::MixerLineInfo& line);
    int ApplyValues(int line);

    bool IsOpened() const { return opened_; }
    bool IsPresent(int line) const { return line >= 0 && line < 4 && slots_[line].present; }
    const plat::sound::MixerLineInfo& Line(int line) const { return lines_[line & 3]; }

  private:
    // A line index that may be used: opened, a handle, 0..3.
    bool Usable(int line) const { return opened_ && handle_ != 0 && line >= 0 && line < 4; }

    MixerLineSlot slots_[4];
    uint32_t handle_ = 0;
    uint32_t deviceId_ = 0;
    plat::sound::MixerCaps caps_;
    plat::sound::MixerLineInfo lines_[4];
    plat::sound::MixerControlInfo current_;
    std::vector<uint32_t> values_;
    bool opened_ = false;
};
