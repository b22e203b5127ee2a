// The profile reader and the "Debug" record decoder on any text, and the same text as the game folder's
// CONFIG.ini through the settings loader and the menu marks of the first frame.
#include "fuzz/fuzz.h"

#include "engine/shell/services/config.h"
#include "engine/shell/window.h"
#include "platform/system/files.h"
#include "platform/system/profile.h"

#include <cstdlib>

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    plat::profile::IniText ini(text);
    const char* keys[] = {"frame", "wait", "Debug", "mov_lv", "CharVoiceFlag_10", ""};
    for (const char* key : keys) {
        std::optional<std::string> v = ini.Get("DEFAULT", key);
        if (!v) continue;
        (void)plat::profile::ParseInt(*v, 60);
        uint8_t rec[kDebugConfigBytes];
        if (plat::profile::DecodeStruct(*v, rec, sizeof rec)) {
            DebugConfigT cfg;
            SYS_DecodeDebugConfig(rec, cfg);
        }
    }
    for (const std::string& s : ini.Sections()) (void)ini.Keys(s);
    // An edit keeps everything else; parsing the result again must give the edited value back.
    if (ini.Set("DEFAULT", "frame", "30")) {
        plat::profile::IniText again(ini.Serialize());
        if (again.Get("DEFAULT", "frame") != std::optional<std::string>("30")) __builtin_trap();
    }
    ini.DeleteKey("DEFAULT", "wait");
    ini.DeleteSection("Other");
    (void)ini.Serialize();

    // Every loaded setting is one the engine runs with; the menu marks take any of them.
    if (!plat::WriteWholeFile("CONFIG.ini", data, size)) return 0;
    SysConfig = SysConfigT{};
    SYS_LoadConfig();
    const std::pair<const char*, int32_t> loaded[] = {
        {"screen", SysConfig.screen},
        {"frame", SysConfig.frame},
        {"wait", SysConfig.wait},
        {"msg_wait", SysConfig.msg_wait},
        {"msg_font", SysConfig.msg_font},
        {"half_tone", SysConfig.half_tone},
        {"pcm_fmt", SysConfig.pcm_fmt},
        {"auto_key", SysConfig.auto_key},
        {"auto_page", SysConfig.auto_page},
        {"bgm_vol", SysConfig.bgm_vol},
        {"side_option", SysConfig.side_option},
    };
    for (const auto& [key, value] : loaded)
        if (!SYS_SettingInRange(key, value)) std::abort();
    for (int nt5 : {0, 1}) {
        APP_SetWinNT5ForTests(nt5);
        APP_SyncMenu();
    }
    APP_SetWinNT5ForTests(-1);
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    plat::profile::IniText fresh;
    uint8_t rec[kDebugConfigBytes];
    SYS_EncodeDebugConfig(DebugConfigT{}, rec);
    fresh.Set("DEFAULT", "Debug", plat::profile::EncodeStruct(rec, sizeof rec));
    fresh.Set("DEFAULT", "frame", "60");
    fresh.Set("DEFAULT", "wait", "2");
    fresh.Set("Other", "x", "1");
    std::string longLine = "[DEFAULT]\nframe=" + std::string(1 << 13, '9');
    std::string withNul = std::string("[DEFAULT]\r\nfr\0me=1\r\nwait=\0\r\n", 27);
    return {
        bytes(fresh.Serialize()),
        bytes("[default]\nFRAME= -5\nwait=12a\nmov_lv=0x1F\n; c\n[DEFAULT]\nframe=1"),
        bytes("frame=30"),
        bytes("[DEFAULT"),
        bytes("[DEFAULT]\nDebug=GG\n"),
        bytes("[DEFAULT]\nframe=99999999999999999999999\nwait=-2147483649\n"),
        bytes(longLine),
        bytes(withNul),
        // Settings no menu sets: a display-mode item past every number, a font that does not exist.
        bytes(
            "[DEFAULT]\r\nscreen=2147483647\r\nmsg_font=-5\r\nframe=0\r\nwait=3\r\nauto_key=-2147483648\r\n"),
        {},
    };
}
