// The profile reader and the "Debug" record decoder on any text.
#include "fuzz/fuzz.h"

#include "engine/shell/services/config.h"
#include "platform/system/profile.h"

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
    std::string longLine = "[DEFAULT]\nframe=" + std::string(1 << 20, '9');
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
        {},
    };
}
