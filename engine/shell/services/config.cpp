#include "engine/shell/services/config.h"

#include "engine/shell/services/cpu.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/trace.h"
#include "platform/system/profile.h"
#include "platform/system/files.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <cstdio>
#include <optional>
#include <vector>
#include <cstring>
#include <string>

SysConfigT SysConfig;
DebugConfigT DebugConfig;
int32_t OpeningMovieExists[3];

const char* const kOpeningMovieNames[3] = {"VQX_OP_480x272_2M.avi", "VQX_OP_640x352_4M.avi",
                                           "VQX_OP_800x448_5M.avi"};

namespace {

constexpr const char* kSection = "DEFAULT";
constexpr const char* kDebugKey = "Debug";

std::string g_iniFile = "default.ini";

const std::string& IniPath(const char* file) {
    static std::string given;
    if (!file) return g_iniFile;
    given = file;
    return given;
}

// A stored key and the field it fills.
struct KeyField {
    const char* key;
    int32_t SysConfigT::*field;
};

// Keys read before mov_lv (in the loader's order).
const KeyField kLoadHead[] = {
    {"screen", &SysConfigT::screen},
    {"frame", &SysConfigT::frame},
    {"wait", &SysConfigT::wait},
    {"wheel", &SysConfigT::wheel},
    {"msg_cut_optin", &SysConfigT::msg_cut_optin},
    {"msg_page", &SysConfigT::msg_page},
    {"msg_wait", &SysConfigT::msg_wait},
    {"msg_font", &SysConfigT::msg_font},
    {"half_tone", &SysConfigT::half_tone},
    {"sound", &SysConfigT::sound},
    {"bgm", &SysConfigT::bgm},
    {"se", &SysConfigT::se},
    {"se_buf", &SysConfigT::se_buf},
    {"pcm_fmt", &SysConfigT::pcm_fmt},
    {"voice", &SysConfigT::voice},
    {"bgm_vol", &SysConfigT::bgm_vol},
    {"se_vol", &SysConfigT::se_vol},
    {"voice_vol", &SysConfigT::voice_vol},
    {"side_option", &SysConfigT::side_option},
};

// Keys read after the movie level is settled.
const KeyField kLoadTail[] = {
    {"tx_pdwon", &SysConfigT::tx_pdwon},
    {"tx_lbtrg", &SysConfigT::tx_lbtrg},
    {"auto_key", &SysConfigT::auto_key},
    {"auto_page", &SysConfigT::auto_page},
};

// Keys in the order the saver writes them (CharVoiceFlag_0..10 follow).
const KeyField kSaveOrder[] = {
    {"screen", &SysConfigT::screen},
    {"frame", &SysConfigT::frame},
    {"wait", &SysConfigT::wait},
    {"wheel", &SysConfigT::wheel},
    {"msg_cut_optin", &SysConfigT::msg_cut_optin},
    {"msg_page", &SysConfigT::msg_page},
    {"msg_wait", &SysConfigT::msg_wait},
    {"msg_font", &SysConfigT::msg_font},
    {"voice", &SysConfigT::voice},
    {"half_tone", &SysConfigT::half_tone},
    {"bgm_vol", &SysConfigT::bgm_vol},
    {"se_vol", &SysConfigT::se_vol},
    {"voice_vol", &SysConfigT::voice_vol},
    {"sound", &SysConfigT::sound},
    {"bgm", &SysConfigT::bgm},
    {"se", &SysConfigT::se},
    {"se_buf", &SysConfigT::se_buf},
    {"pcm_fmt", &SysConfigT::pcm_fmt},
    {"side_option", &SysConfigT::side_option},
    {"mov_lv", &SysConfigT::mov_lv},
    {"OverLay", &SysConfigT::OverLay},
    {"tx_pdwon", &SysConfigT::tx_pdwon},
    {"tx_lbtrg", &SysConfigT::tx_lbtrg},
    {"auto_key", &SysConfigT::auto_key},
    {"auto_page", &SysConfigT::auto_page},
};

std::string CharVoiceKey(int i) {
    char key[32];
    std::snprintf(key, sizeof key, "CharVoiceFlag_%d", i);
    return key;
}

// The loader keeps a value as the file holds it, whatever its menu or dialog would set, except where the
// value would crash or reach past a table; those keys keep their default (a debug line says so):
// - screen picks one of at most 16 full-screen items (menu item MNU_ScreenCommand(screen));
// - frame divides the second into frames: 0 or below has no frame length;
// - msg_font picks one of the four message font variants;
// - the durations, brightness levels, volumes and waits made from wait, half_tone, the three volumes and
//   the two auto-mode waits are products held in 32 or 64 bits: beyond +-65535 they would overflow.
struct KeyRange {
    const char* key;
    int32_t lo, hi;
};

constexpr int32_t kProductBound = 65535;

const KeyRange kKeyRanges[] = {
    {"screen", 0, 16},
    {"frame", 1, INT32_MAX},
    {"msg_font", 0, 3},
    {"wait", -kProductBound, kProductBound},
    {"half_tone", -kProductBound, kProductBound},
    {"bgm_vol", -kProductBound, kProductBound},
    {"se_vol", -kProductBound, kProductBound},
    {"voice_vol", -kProductBound, kProductBound},
    {"auto_key", -kProductBound, kProductBound},
    {"auto_page", -kProductBound, kProductBound},
};

// The file's text, parsed once per load.
const plat::profile::IniText* g_loading = nullptr;

// A key's value as the profile functions read it; a number that does not fit 32 bits, or one outside the
// key's range, gives the default.
int32_t ReadKey(const char* key, int32_t def) {
    std::optional<std::string> text = g_loading ? g_loading->Get(kSection, key) : std::nullopt;
    if (!text) return def;
    bool fits = true;
    const int32_t v = plat::profile::ParseInt(*text, def, &fits);
    if (fits && SYS_SettingInRange(key, v)) return v;
    DBG_Print("CONFIG.ini: %s=%.40s is outside its range, %d is used\n", key, text->c_str(),
              static_cast<int>(def));
    return def;
}

int FolderLookup(const char* dir, const char* name) {
    const std::string path = std::string(dir) + "\\" + name;
    return plat::FileExists(path) ? 1 : 0;
}

SysDataLookup g_dataLookup = &FolderLookup;

int32_t MovieExists(const char* name) {
    return g_dataLookup("mov", name) ? 1 : 0;
}

int32_t* DebugFields(DebugConfigT& c, int i) {
    if (i < 8) {
        int32_t* head[8] = {&c.debug,     &c.fps_view,  &c.chip_pos_view,  &c.value_view,
                            &c.text_view, &c.flag_view, &c.game_flag_view, &c.reg_view};
        return head[i];
    }
    if (i < 24) return &c.value[i - 8];
    return &c.text_slot[i - 24];
}

} // namespace

void SYS_EncodeDebugConfig(const DebugConfigT& cfg, uint8_t out[kDebugConfigBytes]) {
    DebugConfigT c = cfg;
    for (int i = 0; i < kDebugConfigFields; ++i) {
        uint32_t v = i < 24 ? static_cast<uint32_t>(*DebugFields(c, i)) : 0u;
        for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<uint8_t>(v >> (8 * b));
    }
}

void SYS_DecodeDebugConfig(const uint8_t in[kDebugConfigBytes], DebugConfigT& cfg) {
    for (int i = 0; i < kDebugConfigFields; ++i) {
        uint32_t v = 0;
        for (int b = 0; b < 4; ++b) v |= static_cast<uint32_t>(in[i * 4 + b]) << (8 * b);
        *DebugFields(cfg, i) = static_cast<int32_t>(v);
    }
    for (int32_t& slot : cfg.text_slot) slot = 0;
}

void SYS_ClearDebugConfig() {
    for (int i = 0; i < kDebugConfigFields; ++i) *DebugFields(DebugConfig, i) = 0;
}

int32_t SYS_MovieLevelForClock(int32_t mhz) {
    if (mhz > 1400) return 2;
    if (mhz > 900) return 1;
    return 0;
}

int32_t SYS_PickMovieLevel(int32_t level, const int32_t exists[3]) {
    static const int kTry[3][2] = {{1, 2}, {2, 0}, {1, 0}};
    if (level < 0 || level > 2 || exists[level]) return level;
    for (int alt : kTry[level])
        if (exists[alt]) return alt;
    return level;
}

void SYS_LoadConfig() {
    APP_Trace("SYS_LoadConfig");
    SYS_SetIniFile(nullptr, "CONFIG");
    // The file is read and parsed once; every key is then looked up in that text.
    plat::profile::IniText ini;
    plat::profile::LoadText(g_iniFile, &ini);
    g_loading = &ini;

    uint8_t rec[kDebugConfigBytes];
    if (std::optional<std::string> v = ini.Get(kSection, kDebugKey);
        v && plat::profile::DecodeStruct(*v, rec, kDebugConfigBytes))
        SYS_DecodeDebugConfig(rec, DebugConfig);
    for (int32_t& slot : DebugConfig.text_slot) slot = 0;

    for (const KeyField& k : kLoadHead) SysConfig.*k.field = ReadKey(k.key, SysConfig.*k.field);

    SysConfig.mov_lv = ReadKey("mov_lv", SYS_MovieLevelForClock(SYS_CpuClockMHz()));
    for (int i = 0; i < 3; ++i) OpeningMovieExists[i] = MovieExists(kOpeningMovieNames[i]);
    SysConfig.OverLay = ReadKey("OverLay", SysConfig.OverLay);
    SysConfig.mov_lv = SYS_PickMovieLevel(SysConfig.mov_lv, OpeningMovieExists);

    for (const KeyField& k : kLoadTail) SysConfig.*k.field = ReadKey(k.key, SysConfig.*k.field);
    for (int i = 0; i < kCharVoiceCount; ++i)
        SysConfig.CharVoiceFlag[i] = ReadKey(CharVoiceKey(i).c_str(), SysConfig.CharVoiceFlag[i]);
    g_loading = nullptr;
}

int SYS_SettingInRange(const char* key, int32_t value) {
    if (!key) return 0;
    const std::string_view name = key;
    for (const KeyRange& r : kKeyRanges)
        if (name == r.key) return value >= r.lo && value <= r.hi ? 1 : 0;
    return 1; // a key without a range
}

void SYS_ConnectDataLookup(SysDataLookup lookup) {
    g_dataLookup = lookup ? lookup : &FolderLookup;
}

void SYS_SaveConfig() {
    APP_Trace("SYS_SaveConfig");
    SYS_SetIniFile(nullptr, "CONFIG");
    // One edit of the file's text, written once: the same lines as writing key by key, without rewriting
    // the file for every key.
    plat::profile::IniText ini;
    plat::profile::LoadText(g_iniFile, &ini);
    uint8_t rec[kDebugConfigBytes];
    SYS_EncodeDebugConfig(DebugConfig, rec);
    ini.Set(kSection, kDebugKey, plat::profile::EncodeStruct(rec, kDebugConfigBytes));
    for (const KeyField& k : kSaveOrder) ini.Set(kSection, k.key, std::to_string(SysConfig.*k.field));
    for (int i = 0; i < kCharVoiceCount; ++i)
        ini.Set(kSection, CharVoiceKey(i), std::to_string(SysConfig.CharVoiceFlag[i]));
    plat::profile::SaveText(g_iniFile, ini); // a file that cannot be written loses the settings silently
}

// ---- INI helpers ----

void SYS_SetIniFile(const char* folder, const char* name, int32_t* canRead) {
    std::string path = folder ? std::string(folder) + "\\" : std::string(".\\");
    path += name ? name : "";
    path += ".ini";
    g_iniFile = path;
    if (canRead) *canRead = plat::profile::CanRead(g_iniFile) ? 1 : 0;
}

const char* SYS_GetIniFile() {
    return g_iniFile.c_str();
}

void SYS_ResetConfigForTests() {
    SysConfig = SysConfigT{};
    DebugConfig = DebugConfigT{};
    for (int32_t& e : OpeningMovieExists) e = 0;
    g_iniFile = "default.ini";
}

int32_t SYS_IniReadInt(const char* key, int32_t def, const char* section, const char* file) {
    if (!key || !section) return def;
    return plat::profile::ReadInt(IniPath(file), section, key, def);
}

int32_t SYS_IniWriteInt(const char* key, int32_t value, const char* section, const char* file) {
    if (!key || !section) return 1;
    return plat::profile::WriteString(IniPath(file), section, key, std::to_string(value)) ? 0 : 1;
}

int32_t SYS_IniReadStruct(const char* key, void* buf, int32_t size, const char* section, const char* file) {
    if (!key || !section || !buf || size < 0) return 1;
    return plat::profile::ReadStruct(IniPath(file), section, key, buf, static_cast<size_t>(size)) ? 0 : 1;
}

int32_t SYS_IniWriteStruct(const char* key, const void* buf, int32_t size, const char* section,
                           const char* file) {
    if (!key || !section || !buf || size < 0) return 1;
    return plat::profile::WriteStruct(IniPath(file), section, key, buf, static_cast<size_t>(size)) ? 0 : 1;
}

int32_t SYS_IniWriteString(const char* key, const char* text, const char* section, const char* file) {
    if (!key || !section || !text) return 1;
    return plat::profile::WriteString(IniPath(file), section, key, std::string("_") + text) ? 0 : 1;
}

int32_t SYS_IniReadString(const char* key, char* out, int32_t size, const char* def, const char* section,
                          const char* file) {
    if (!out || size <= 0) return 1;
    std::optional<std::string> v;
    if (key && section) v = plat::profile::ReadString(IniPath(file), section, key);
    std::string text;
    if (v)
        text = (!v->empty() && (*v)[0] == '_') ? v->substr(1) : *v;
    else
        text = def ? def : "";
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return v ? 0 : 1;
}

namespace {
// Names as zero-terminated strings ending with an empty one, cut to the buffer.
int32_t CopyList(const std::vector<std::string>& names, char* out, int32_t size) {
    if (!out || size < 2) return 1;
    size_t pos = 0, cap = static_cast<size_t>(size) - 1;
    for (const std::string& n : names) {
        if (pos + n.size() + 1 > cap) break;
        std::memcpy(out + pos, n.c_str(), n.size() + 1);
        pos += n.size() + 1;
    }
    out[pos] = '\0';
    if (pos == 0) out[1] = '\0';
    return names.empty() ? 1 : 0;
}
} // namespace

int32_t SYS_IniListKeys(const char* section, char* out, int32_t size, const char* file) {
    if (!section) return 1;
    return CopyList(plat::profile::ListKeys(IniPath(file), section), out, size);
}

int32_t SYS_IniListSections(char* out, int32_t size, const char* file) {
    return CopyList(plat::profile::ListSections(IniPath(file)), out, size);
}

int32_t SYS_IniDeleteKey(const char* key, const char* section, const char* file) {
    if (!key || !section) return 1;
    return plat::profile::DeleteKey(IniPath(file), section, key) ? 0 : 1;
}

int32_t SYS_IniDeleteSection(const char* section, const char* file) {
    if (!section) return 1;
    return plat::profile::DeleteSection(IniPath(file), section) ? 0 : 1;
}
