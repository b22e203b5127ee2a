// User settings (SysConfig), the debug views (DebugConfig) and the INI-file helpers that keep them in
// CONFIG.ini between runs.
//
// SysConfig is read directly by every subsystem; the menu commands, dialogs and screens change it in memory
// and SYS_SaveConfig writes it once at the end of the run. DebugConfig is stored whole as the record value
// "Debug".
#pragma once

#include <cstdint>

#include "engine/shell/services/test_reset.h"

// Number of characters with their own voice switch (keys "CharVoiceFlag_0" .. "CharVoiceFlag_10").
constexpr int kCharVoiceCount = 11;

struct SysConfigT {
    // Stored in CONFIG.ini, section "DEFAULT"; the initial values are the defaults.
    int32_t screen = 0;        // 0 window; 1-16 full screen in item MNU_ScreenCommand(value)
    int32_t frame = 60;        // frame rate of the frame loop (60, 30; also 15, 20, 45)
    int32_t wait = 2;          // effect speed: 0 instant, 1 fast, 2 normal, 4 smooth
    int32_t wheel = 1;         // middle button: 0 hides/shows the message window, 1 holding it skips text
    int32_t msg_cut_optin = 1; // skip mode: 0 read text, 1 all text, 2 up to a choice, 3 through choices
    int32_t msg_page = 0;      // page-wise message typing
    int32_t msg_wait = 2;      // text speed: 0 instant, 1 fast, 2 normal, 3 smooth
    int32_t msg_font = 0;      // message font choice 0-3
    int32_t half_tone = 64;    // strength of the half-tone layer behind the message window (0-128)
    int32_t sound = 1;         // sound output through the sound device
    int32_t bgm = 1;           // music on
    int32_t se = 1;            // sound effects on
    int32_t se_buf = 0;        // check mark of menu item kCmdSoundBuffer (nothing else reads it)
    int32_t pcm_fmt = 0;       // sound-quality menu item 0-5 (only read and written back)
    int32_t voice = 1;         // voices on
    int32_t bgm_vol = 176;     // music master volume 0-256
    int32_t se_vol = 256;      // effect master volume 0-256
    int32_t voice_vol = 256;   // voice master volume 0-256
    int32_t side_option = 0;   // choice made on the side-option screen 0-3
    int32_t mov_lv = 0;        // movie size: 0 480x272, 1 640x352, 2 800x448 (default from the CPU clock)
    int32_t OverLay = 1;       // full-window movie may use overlay surfaces
    int32_t tx_pdwon = 1;      // menu item kCmdHistoryButton
    int32_t tx_lbtrg = 0;      // menu item kCmdLeftButton
    int32_t auto_key = 120;    // auto mode: frames to wait after a message (60-300)
    int32_t auto_page = 240;   // auto mode: frames to wait after a page (120-600)
    int32_t CharVoiceFlag[kCharVoiceCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

    // Run-time settings, not stored: every run starts them at these values.
    int32_t level = 1;   // 1 blended transitions, 0 cheaper ones (menu kCmdEffectsFull/kCmdEffectsLight)
    int32_t win_eff = 1; // window effect (menu kCmdWindowEffect)
    int32_t win_bld = 1; // window blending (menu kCmdWindowBlend1/kCmdWindowBlend0/kCmdWindowBlend2)
    int32_t ami = 0;     // interlace step of the 24-bit dispatchers; nothing changes it from 0
};

// Number of 32-bit fields of DebugConfig and its size as stored in "Debug".
constexpr int kDebugConfigFields = 28;
constexpr int kDebugConfigBytes = kDebugConfigFields * 4;

// The debug views, stored whole (28 little-endian int32 fields, in this order) as the value "Debug".
struct DebugConfigT {
    int32_t debug = 0;          // 1: debug mode on (set at start-up when a command line is given)
    int32_t fps_view = 1;       // frame-rate display ("%-3d:%-3d")
    int32_t chip_pos_view = 0;  // chip background scroll position ("x=%-3d y=%-3d")
    int32_t value_view = 0;     // the 16 debug values: 0 off, 1 hexadecimal, 2 decimal
    int32_t text_view = 0;      // text-slot view ("s%d:%s", "s%d:NULL")
    int32_t flag_view = 0;      // script-flag view ("*FLAG"): 0 off, 1 decimal, 2 hexadecimal
    int32_t game_flag_view = 0; // game-flag view ("*GAME FLAG")
    int32_t reg_view = 0;       // register view ("*REGISTER"): 0 off, 1 decimal, 2 hexadecimal
    int32_t value[16] = {};     // debug values filled by the main game and the message window
    // Four text slots. In the stored record they are 4-byte references that mean nothing in another run, so
    // they are written as 0 and emptied after loading; nothing in the engine fills them.
    int32_t text_slot[4] = {};
};

extern SysConfigT SysConfig;
extern DebugConfigT DebugConfig;

// Opening movies found by SYS_LoadConfig in the folder "mov", per movie level 0-2 (1 = exists); the menu
// greys the sizes that have no movie.
extern int32_t OpeningMovieExists[3];

// Names of the opening movies per level 0-2.
extern const char* const kOpeningMovieNames[3];

// The settings, the opening movies found and the INI file as at start (the data lookup stays connected).
SYS_TEST_RESET(SYS_RESET_SERVICES + 1, SYS_ResetConfigForTests);

// Loads CONFIG.ini (current folder; read once) into SysConfig and DebugConfig, moving mov_lv to a size whose
// opening movie exists.
void SYS_LoadConfig();

// How SYS_LoadConfig asks whether a file is in a data folder (the movie levels above): the engine's data
// lookup, archives first, once the start-up has connected it; until then a look into the folder alone.
// nullptr goes back to the folder look.
using SysDataLookup = int (*)(const char* dir, const char* name);
void SYS_ConnectDataLookup(SysDataLookup lookup);
// 1 when a stored setting's value is one the engine can run with (most keys take any value; the few whose
// values pick from a table, divide or scale have a range), else 0. SYS_LoadConfig replaces a value outside
// its range with the key's default and says so on the debug output.
int SYS_SettingInRange(const char* key, int32_t value);
// Writes SysConfig and DebugConfig to CONFIG.ini; failures are ignored.
void SYS_SaveConfig();

// Zeroes all 28 fields of DebugConfig (the debug-view reset key).
void SYS_ClearDebugConfig();

// Encodes DebugConfig field by field into its 112-byte stored form (little-endian; text slots written as 0),
// and decodes such a record; decoding needs exactly kDebugConfigBytes bytes and then empties the text slots.
void SYS_EncodeDebugConfig(const DebugConfigT& cfg, uint8_t out[kDebugConfigBytes]);
void SYS_DecodeDebugConfig(const uint8_t in[kDebugConfigBytes], DebugConfigT& cfg);

// Movie level default from the measured processor clock: > 1400 MHz gives 2, > 900 MHz gives 1, else 0.
int32_t SYS_MovieLevelForClock(int32_t mhz);
// Moves a movie level to one whose movie exists (exists[0..2]); a level outside 0-2, or no movie at all,
// leaves it unchanged.
int32_t SYS_PickMovieLevel(int32_t level, const int32_t exists[3]);

// ---- INI helpers (a current INI path kept by the module) ----

// Makes "<folder>/<name>.ini" (or "./<name>.ini" without a folder) the current INI file; when `canRead` is
// given, stores 1 there if the file can be opened for reading, else 0.
void SYS_SetIniFile(const char* folder, const char* name, int32_t* canRead = nullptr);
// The path the INI functions use when no file is given ("default.ini" until SYS_SetIniFile runs).
const char* SYS_GetIniFile();

// Integer value of a key (the default when missing). The file may be null (the current INI file).
int32_t SYS_IniReadInt(const char* key, int32_t def, const char* section, const char* file = nullptr);
// Writes the value as "%d"; 0 on success, 1 on failure.
int32_t SYS_IniWriteInt(const char* key, int32_t value, const char* section, const char* file = nullptr);
// A record value (hexadecimal digits with a checksum byte); a missing key, a wrong size or checksum leaves
// the buffer unchanged. 0 on success, 1 on failure.
int32_t SYS_IniReadStruct(const char* key, void* buf, int32_t size, const char* section,
                          const char* file = nullptr);
int32_t SYS_IniWriteStruct(const char* key, const void* buf, int32_t size, const char* section,
                           const char* file = nullptr);
// Stores "_" followed by the text; reading strips the "_" again (a missing key gives the default unchanged).
// Read: 0 on success, 1 when the key is missing. Write: 0 on success, 1 on failure.
int32_t SYS_IniWriteString(const char* key, const char* text, const char* section,
                           const char* file = nullptr);
int32_t SYS_IniReadString(const char* key, char* out, int32_t size, const char* def, const char* section,
                          const char* file = nullptr);
// Key names of a section / section names of the file as a list of zero-terminated names ending with an empty
// name (at most `size` bytes). 0 when there are names, 1 when there are none.
int32_t SYS_IniListKeys(const char* section, char* out, int32_t size, const char* file = nullptr);
int32_t SYS_IniListSections(char* out, int32_t size, const char* file = nullptr);
// Remove a key / a whole section; 0 on success, 1 on failure.
int32_t SYS_IniDeleteKey(const char* key, const char* section, const char* file = nullptr);
int32_t SYS_IniDeleteSection(const char* section, const char* file = nullptr);
