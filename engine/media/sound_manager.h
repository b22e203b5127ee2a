// The sound manager: the sound device, a silent keep-alive buffer, and every loaded sound addressed by an id
// 0..1023. Sounds come from the three sound archives by role (0 music, 1 voices, 2 effects): music and voices
// are Ogg Vorbis, streamed through a two-second buffer that a refill thread keeps one second ahead; effects
// are RIFF WAVE, decoded once into static buffers (a WAVE can also stream).
//
// Everything here runs on the window thread except the refill, repeat and fade threads, each of which
// touches only its own sound. Result codes are 16-bit: 0 success, 0x300 missing sound or file, 0x200 fade-out
// started.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sound/ogg_decoder.h"
#include "platform/media/waveconv.h"
#include "platform/sound/sound.h"
#include "platform/system/event.h"
#include "platform/system/thread.h"

class PakArchive;
class SoundManager;

constexpr int kSoundIdCount = 1024;
constexpr uint16_t kSoundOk = 0;
constexpr uint16_t kSoundMissing = 0x300;
constexpr uint16_t kSoundFading = 0x200;
constexpr uint16_t kSoundNoEffectFile = 0x101;
constexpr uint16_t kSoundTagOgg = 0x674F;

enum SoundRole : int32_t { kSoundRoleBgm = 0, kSoundRoleVoice = 1, kSoundRoleSe = 2, kSoundRoleCount = 3 };

// Stream states.
enum : int32_t { kSoundStopped = 0, kSoundPlaying = 1, kSoundFadingOut = 2, kSoundStopInFade = 3 };

// One loaded sound.
struct SoundStream {
    SoundStream();
    ~SoundStream();
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    int32_t id = -1;
    int32_t streamed = 0;
    std::atomic<int32_t> state{kSoundStopped};
    std::atomic<int32_t> playCount{0};
    std::atomic<int32_t> fadeRunning{0};
    uint16_t formatTag = 0;
    int32_t halfSize = 0;
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0; // bytes of sound data after dataOffset (the member's size for Ogg)
    uint32_t readPos = 0;  // read position inside the current member
    int32_t role = -1;
    int32_t volume = -1; // archive volume of the role
    int32_t currentMember = -1;
    int32_t streamIndex = -1;
    int32_t loopMember = -1;
    int32_t openedMember = -1;
    int32_t pairedMember = -1; // the loop part found at open
    plat::Thread worker;
    plat::Thread fader;
    std::atomic<int32_t> workerAlive{0}; // a refill or repeat thread runs
    std::shared_ptr<plat::Event> events[3];
    plat::sound::BufferPtr buffer;
    bool with3D = false;
    PakArchive* archive = nullptr;
    SoundManager* manager = nullptr;
    int32_t queuedRole = -1;
    int32_t queuedMember = -1;
    int32_t queuedCount = 0;
    int32_t endMarker = -1;
    std::unique_ptr<plat::media::WaveConverter> converter;
    uint32_t outBlock = 0;
    uint32_t inBlock = 0;
    std::vector<uint8_t> inBuf;
    std::vector<uint8_t> outBuf;
    std::vector<uint8_t> carry;
    std::unique_ptr<OggDecoder> ogg;
    uint64_t passBytes = 0; // PCM produced since the current member was (re)started
    uint32_t idleReads = 0; // empty reads in a row that produced nothing

    // Reads from the current member, bounded by the sound data; the bytes read.
    int Read(void* buf, int n);
    // Back to the start of the sound data of the current member.
    void Rewind();
    // Moves on to the loop part.
    void SwitchToLoop();
    // Waits for the refill or repeat thread to end.
    void JoinWorker();
};

class SoundManager {
  public:
    // roleVolumes: the archive volume opened for each role (-1 none).
    SoundManager(PakArchive* archive, const int32_t roleVolumes[kSoundRoleCount], bool with3D);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    int32_t ready = 0;
    plat::sound::Device* Device() const { return device_.get(); }
    int32_t ArchiveVolume(int32_t role) const;

    uint16_t Load(int32_t* id, int32_t role, int32_t member, int32_t streamed, int32_t with3D);
    void Free(int32_t id);
    uint16_t PlayBgm(int32_t* id, int32_t role, int32_t number, int32_t queue, int32_t count,
                     int32_t loudness);
    uint16_t PlayOgg(int32_t* id, int32_t role, const char* name, int32_t count, int32_t loudness);
    uint16_t FindOgg(int32_t role, const char* name);
    uint16_t Play(int32_t id, int32_t count);
    void Stop(int32_t id);
    int32_t GetState(int32_t id);
    void SetVolume(int32_t id, int32_t loudness, int32_t effectCurve);
    uint16_t GetLevel(int32_t id, int32_t* left, int32_t* right);
    int32_t GetFileIndex(int32_t id);

    int32_t AllocId() const;
    void MarkId(int32_t id, int32_t used);
    int32_t IdUsed(int32_t id) const;
    SoundStream* Find(int32_t id);

    // 1 ok, 0 unusable, -1 too short to stream.
    int32_t OpenStream(int32_t id, int32_t role, int32_t member);
    int32_t CreateStatic(int32_t id, const uint8_t* image, size_t size, int32_t with3D);

    uint16_t FadeOut(int32_t id);
    void StartPending();
    bool HasPending();
    void AppendPending(int32_t id);

    // Positional sound (no caller in the game).
    void Init3DListener(float distanceFactor);
    int32_t Load3D(int32_t member, float x, float y, float z);
    void SetPosition3D(int32_t id, float x, float y, float z);
    void SetListener3D(float x, float y, float z, float angle);
    void Play3D(int32_t id, int32_t loop);

    // Loudness 0..255 to hundredths of a decibel: k = 20 on the effect curve, 40 otherwise.
    static int32_t VolumeOf(int32_t loudness, int32_t effectCurve);

  private:
    void Unlink(int32_t id);
    SoundStream* Append(int32_t id);

    PakArchive* archive_;
    int32_t roles_[kSoundRoleCount];
    std::unique_ptr<plat::sound::Device> device_;
    plat::sound::BufferPtr primary_;
    plat::sound::BufferPtr keepAlive_;
    std::list<std::unique_ptr<SoundStream>> streams_;
    uint32_t ids_[kSoundIdCount / 32] = {};
    std::mutex pendingLock_;
    std::vector<int32_t> pending_;
};

// The thread procedures.
void SND_StreamThread(SoundStream* s);
void SND_RepeatThread(SoundStream* s);
void SND_FadeThread(SoundStream* s);

// The engine's manager and archive set (nullptr before AVG_InitSound and after AVG_ReleaseSound).
SoundManager* SND_Manager();
PakArchive* SND_Archive();
