// The game's three sound players: effects named by index whose requests of a frame are carried out together,
// character voices that take turns by priority, and the music that plays one piece (an intro, then its
// loop) at a time.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "minigame/framework/handle.h"
#include "minigame/framework/sound.h"

constexpr size_t kMaxSoundEffects = 512;
constexpr size_t kMaxVoices = 512;

struct SeRequest {
    int index;
    int mode; // 0 play when idle, 1 restart, 2 extra copy, 3 stop
    uint8_t flag;
};

struct SeInstance {
    int index;
    CSharedHandle<CSound> sound;
};

class CSePlayer {
  public:
    CSePlayer() = default;
    virtual ~CSePlayer();
    CSePlayer(const CSePlayer&) = delete;
    CSePlayer& operator=(const CSePlayer&) = delete;

    // A new effect, whether its file loads or not (a failed one is silent but takes its index); -1 once 512
    // are loaded.
    int Load(std::string path, CSoundDevice* device);
    // Queues a request; a second one for a queued index only upgrades a queued mode 0.
    int Play(int index, int mode, uint8_t flag);
    int Update(CSoundDevice* device);
    void Clear();

    size_t EffectCount() const { return effects_.size(); }
    CSharedHandle<CSound> Effect(size_t i) const { return effects_[i]; }
    const std::vector<SeRequest>& Queue() const { return queue_; }
    const std::list<SeInstance>& Instances() const { return instances_; }

    // Written directly by the settings (hundredths of a decibel).
    int volume = 0;

  private:
    std::vector<SeRequest> queue_;
    std::vector<CSharedHandle<CSound>> effects_;
    std::list<SeInstance> instances_;
};

struct VoiceRequest {
    int index;
    int priority;
    bool play;
};

struct VoiceChannelEntry {
    int index;
    int priority;
    CSharedHandle<CSound> sound;
};

class CVoicePlayer {
  public:
    CVoicePlayer() = default;
    virtual ~CVoicePlayer();
    CVoicePlayer(const CVoicePlayer&) = delete;
    CVoicePlayer& operator=(const CVoicePlayer&) = delete;

    int Load(std::string path);
    int Play(int index, int priority);
    // Refused (-1) while a request of higher priority is queued; drops queued requests of lower priority.
    int Request(int index, int priority, bool play);
    bool IsPlaying(int index);
    void StopAll();
    // p < 0: finished channels go; p >= 0: also channels that play below p.
    void DropChannels(int priority);
    int Update(CSoundDevice* device);
    void Clear();

    size_t VoiceCount() const { return voices_.size(); }
    const std::vector<VoiceRequest>& Queue() const { return queue_; }
    const std::list<VoiceChannelEntry>& Channels() const { return channels_; }

    int volume = 0;

  private:
    std::vector<VoiceRequest> queue_;
    std::vector<CSharedHandle<CWaveFile>> voices_;
    std::list<VoiceChannelEntry> channels_;
};

struct BgmEntry {
    std::string intro;
    std::string loop;
};

class CBgmPlayer {
  public:
    CBgmPlayer() = default;
    virtual ~CBgmPlayer();
    CBgmPlayer(const CBgmPlayer&) = delete;
    CBgmPlayer& operator=(const CBgmPlayer&) = delete;

    int AddEntry(std::string intro, std::string loop);
    // Starts piece n from its first sample, stopping the one playing; -1 (the music goes on) for a bad
    // index or files that cannot be read.
    int Play(int n, CSoundDevice* device);
    void SetVolume(int volume);
    void Clear();

    CSharedHandle<CSound> Current() const { return slots_[current_]; }
    size_t EntryCount() const { return table_.size(); }

    int volume = 0;

  private:
    std::vector<BgmEntry> table_;
    CSharedHandle<CSound> slots_[2];
    int current_ = 0;
};
