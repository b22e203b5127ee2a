// The game thread: start-up loads, the frame loop (input, moves, drawing under the device lock, sound
// updates, pacing and Present), the scene switches between frames and the shutdown saves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "minigame/framework/device.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/task.h"
#include "minigame/framework/thread.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/settings.h"

class CSePlayer;
class CBgmPlayer;
class CVoicePlayer;

// Posted to the main window when Present fails: the window thread restores the device.
constexpr uint32_t kRestoreDeviceMessage = 0x8002;

struct MusicEntry {
    const char* intro;
    const char* loop;
};
extern const MusicEntry BgmTrackTable[5];
extern const char* const VoicePrefixes[10];
extern const char* const DemoFiles[10];
// The five shared game voices in front of the character's own.
extern const char* const GameVoiceHead[5];

// The voice files of the character-select table (forSelect) or of a character's game table.
std::vector<std::string> VoiceTablePaths(bool forSelect, int character);

class CGameApp : public CThread, public CSettingsHost {
  public:
    explicit CGameApp(const CSharedHandle<CGameContext>& context);
    ~CGameApp() noexcept override;

    void Run() override;
    // The start-up steps, one frame of the loop and the shutdown, as Run calls them.
    void Startup();
    void Frame();
    void Shutdown();

    // True when an overlay scene was started.
    bool ChangeScene(int kind);
    // True while the overlay keeps running.
    bool StepOverlay();
    void LoadVoiceTable(bool forSelect);

    void StartRecording();
    void LoadReplay(const std::string& path);
    void LoadSettings(const std::string& path);
    void SaveSettings(const std::string& path);
    void LoadEngineUnlocks(const std::string& path);

    bool OverlayRunning() const { return overlayRunning_; }
    CGameContext* Context() const { return context.Get(); }
    CSePlayer* SePlayer() const { return sePlayer_.get(); }
    CBgmPlayer* BgmPlayer() const { return bgmPlayer_.get(); }
    CVoicePlayer* VoicePlayer() const { return voicePlayer_.get(); }
    // The music entry last started by a scene (-1 before any).
    int MusicEntryPlaying() const { return musicEntry_; }

    // CSettingsHost
    CDeviceLock& GetDeviceLock() override;
    bool IsDeviceWindowed() override;
    void PostToMainWindow(uint32_t message) override;
    int32_t GetMusicVolume() override;
    void SetMusicVolume(int32_t volume) override;
    int32_t GetSeVolume() override;
    void SetSeVolume(int32_t volume) override;
    int32_t GetVoiceVolume() override;
    void SetVoiceVolume(int32_t volume) override;

    CFrameTimer timer;
    CSharedHandle<CTask> overlay;
    int32_t nextDemoCharacter = 0;
    CSharedHandle<CGameContext> context;

  private:
    void PlayMusic(int entry);
    void StartPlay();
    void DrawFrame();
    void PowerSaveStep();

    std::unique_ptr<CSePlayer> sePlayer_;
    std::unique_ptr<CBgmPlayer> bgmPlayer_;
    std::unique_ptr<CVoicePlayer> voicePlayer_;
    bool overlayRunning_ = false;
    // Overlay frames happened since the last frame in which tasks moved.
    bool afterOverlay_ = false;
    bool savedKeys_[4][2] = {};
    int32_t savedKeyHalf_ = 0;
    int musicEntry_ = -1;
};

// While set, called on the game thread at the end of every frame (and after the start-up): a watcher reads
// the running game's state there, where no other thread writes it. Set and cleared from any thread; clearing
// waits for a call in progress.
void SetFrameWatcher(std::function<void()> watcher);

// The one-line set-ups of the game state.
// For measuring start-up: with ORR_STARTUP_T0 in the environment (the monotonic clock, in nanoseconds, when
// the program was started) the named moment goes to standard error with the milliseconds since then, the
// processor time and the page faults of the whole process, until the first presented frame ("FirstPresent")
// has been marked.
void StartupMark(const char* name);
// For following a run from outside: with ORR_GAME_MARKS in the environment, "mark <what>" (and the value when
// it is not negative) goes to standard error as a line of its own: each scene entered, the title's and the
// pause menu's states and cursor, and the title's quit.
void GameMark(const char* what, int value = -1);

void InitHighScore();
void ResetScore();
void ResetBreakBonus();
void ResetReplayPosition();
