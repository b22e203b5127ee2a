// "system.sav" (seven little-endian int32 words: display mode, level, option, 0, music, effect and voice
// volume) and the unlocks read from the engine's system save.
#pragma once

#include <cstdint>
#include <string>

#include "minigame/framework/device.h"
#include "minigame/game/play/game_state.h"

// What the settings need from the application: the device lock, the device's windowed state, the post to
// the main window and the three players' volumes.
class CSettingsHost {
  public:
    virtual ~CSettingsHost() = default;
    virtual CDeviceLock& GetDeviceLock() = 0;
    // Read under the device lock.
    virtual bool IsDeviceWindowed() = 0;
    virtual void PostToMainWindow(uint32_t message) = 0;
    virtual int32_t GetMusicVolume() = 0;
    virtual void SetMusicVolume(int32_t volume) = 0;
    virtual int32_t GetSeVolume() = 0;
    virtual void SetSeVolume(int32_t volume) = 0;
    virtual int32_t GetVoiceVolume() = 0;
    virtual void SetVoiceVolume(int32_t volume) = 0;
};

// Asks the main window to switch between windowed and full screen.
constexpr uint32_t kToggleDisplayModeMessage = 0x8001;
constexpr size_t kSettingsFileSize = 28;
// Game flag n of the engine's system save is word 6254 + n.
constexpr size_t kEngineFlagWord = 6254;
// The game flag that unlocks characters 1..9 (index 0 unused: character 0 is always playable).
extern const int kUnlockFlags[10];

// A missing file asks for full screen; a file of another size than 28 bytes changes nothing. Volumes are
// kept to -10000..0.
void LoadSettings(CSettingsHost& host, CGameState& state, const std::string& path);
// The file write's result, 0 or -1.
int SaveSettings(CSettingsHost& host, CGameState& state, const std::string& path);
// Only character 0, plus every character whose flag word lies wholly inside the file and holds 1. 0 when
// the file was read, -1 when not.
int LoadEngineUnlocks(CGameState& state, const std::string& path);
