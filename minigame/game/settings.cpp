/*
 * Carries the player's settings between a 28-byte file and the host and game state, and derives
 * the playable characters from the engine's save. The display mode is changed by a posted toggle,
 * so loading first compares the wanted mode with the current one, read under the device lock.
 */
#include "minigame/game/settings.h"

#include <algorithm>

#include "minigame/framework/bytes.h"
#include "minigame/framework/file.h"

// Characters 4 and 5 share flag 86 and so unlock together.
const int kUnlockFlags[10] = {0, 83, 84, 85, 86, 86, 88, 89, 90, 93};

namespace {

int32_t WordAt(const uint8_t* p, size_t n) {
    p += 4 * n;
    return static_cast<int32_t>(ReadLe32(p));
}

bool WindowedUnderLock(CSettingsHost& host) {
    CDeviceLock& lock = host.GetDeviceLock();
    lock.BeginUse();
    struct End {
        CDeviceLock& lock;
        // Runs after the return value has been read, so the query is still inside the lock.
        ~End() { lock.EndUse(); }
    } end{lock};
    return host.IsDeviceWindowed();
}

int32_t Volume(int32_t v) {
    return std::clamp<int32_t>(v, -10000, 0);
}

} // namespace

void LoadSettings(CSettingsHost& host, CGameState& s, const std::string& path) {
    CFile file;
    if (file.Open(path) != 0) {
        if (WindowedUnderLock(host)) host.PostToMainWindow(kToggleDisplayModeMessage);
        return;
    }
    if (file.GetSize() != kSettingsFileSize) return;
    const uint8_t* p = file.GetData();
    const int32_t level = WordAt(p, 1);
    // A level outside 0..2 falls back to 1.
    s.level = level >= 0 && level <= 2 ? level : 1;
    s.optionFlag = WordAt(p, 2) != 0;
    host.SetMusicVolume(Volume(WordAt(p, 4)));
    host.SetSeVolume(Volume(WordAt(p, 5)));
    host.SetVoiceVolume(Volume(WordAt(p, 6)));
    const bool wantWindowed = WordAt(p, 0) == 1;
    // The message toggles, so sending it when the mode already matches would switch to the wrong
    // one.
    if (wantWindowed != WindowedUnderLock(host)) host.PostToMainWindow(kToggleDisplayModeMessage);
}

int SaveSettings(CSettingsHost& host, CGameState& s, const std::string& path) {
    // The player's own level and option: a demonstration's values hold for its playback only.
    const int32_t words[7] = {WindowedUnderLock(host) ? 1 : 0,
                              s.level,
                              s.optionFlag ? 1 : 0,
                              0,
                              host.GetMusicVolume(),
                              host.GetSeVolume(),
                              host.GetVoiceVolume()};
    uint8_t bytes[kSettingsFileSize];
    // Shifts fix the byte order whatever the machine's: 1 is stored as 1, 0, 0, 0.
    for (size_t i = 0; i < 7; ++i)
        for (size_t b = 0; b < 4; ++b) bytes[4 * i + b] = uint8_t(uint32_t(words[i]) >> (8 * b));
    CFile file;
    return file.Save(path, bytes, sizeof bytes);
}

int LoadEngineUnlocks(CGameState& s, const std::string& path) {
    std::fill(std::begin(s.unlocked), std::end(s.unlocked), false);
    s.unlocked[0] = true;
    CFile file;
    if (file.Open(path) != 0) return -1;
    const size_t words = file.GetSize() / 4;
    const uint8_t* p = file.GetData();
    for (int c = 1; c <= 9; ++c) {
        // Character 1 needs word 6254 + 83 = 6337, so a file of fewer than 6338 words leaves it
        // locked.
        const size_t w = kEngineFlagWord + size_t(kUnlockFlags[c]);
        if (w < words && WordAt(p, w) == 1) s.unlocked[c] = true;
    }
    return 0;
}
