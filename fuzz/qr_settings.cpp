// The mini-game's settings file on a fake device, then saved and read again.
#include "fuzz/fuzz.h"

#include <memory>

#include "minigame/game/settings.h"
#include "platform/system/files.h"
#include "testkit/minigame/quillrun_files.h"
#include "testkit/platform/tempdir.h"

namespace {
// Loads the input as a settings file through a fake host that keeps the volumes in plain fields
// and counts posted messages, so that the checks can read what the loader set. Volumes must end in
// -10000 to 0 and the level in 0 to 2, with at most one message posted. The state is then saved
// over the same file and read into a second host and state, whose level, option flag and music
// volume must match the first.
class Host : public CSettingsHost {
  public:
    CDeviceLock& GetDeviceLock() override { return *lock; }
    bool IsDeviceWindowed() override { return windowed; }
    void PostToMainWindow(uint32_t) override { ++posts; }
    int32_t GetMusicVolume() override { return music; }
    void SetMusicVolume(int32_t v) override { music = v; }
    int32_t GetSeVolume() override { return se; }
    void SetSeVolume(int32_t v) override { se = v; }
    int32_t GetVoiceVolume() override { return voice; }
    void SetVoiceVolume(int32_t v) override { voice = v; }
    std::unique_ptr<CDeviceLock> lock = std::make_unique<CDeviceLock>();
    bool windowed = false;
    int posts = 0;
    int32_t music = 0, se = 0, voice = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tk::TempDir dir("orr-fuzz-qr-settings");
    const std::string path = dir.Join("system.sav");
    if (!plat::WriteWholeFile(path, data, size)) return 0;
    Host host;
    // The length picks the mode, so no input byte is spent on it: odd sizes run windowed.
    host.windowed = size % 2 == 1;
    CGameState state;
    LoadSettings(host, state, path);
    // The volumes start at 0, which is in range, so a load that sets none of them passes.
    for (int32_t v : {host.music, host.se, host.voice})
        if (v > 0 || v < -10000) __builtin_trap();
    if (state.level < 0 || state.level > 2 || host.posts > 1) __builtin_trap();
    if (SaveSettings(host, state, path) != 0) return 0;
    Host again;
    CGameState reread;
    LoadSettings(again, reread, path);
    if (reread.level != state.level || reread.optionFlag != state.optionFlag || again.music != host.music)
        __builtin_trap();
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<uint8_t> longer = tk::SystemSav(1, 2, 0, 0, -100, -200, -300);
    longer.push_back(7);
    return {tk::SystemSav(1, 2, 0, 0, -100, -200, -300),
            tk::SystemSav(INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, 500),
            tk::SystemSav(2, 5, 7, 0, -20000, 0, 0),
            longer,
            {},
            std::vector<uint8_t>(27, 0xFF)};
}
