// Save slots and the scene snapshot. SaveState is the scene part of a slot file: a fixed block of
// little-endian fields, read and written by offset.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/display/manager/dsp_records.h"
#include "engine/shell/images/slot.h"
#include "engine/shell/services/test_reset.h"

constexpr int32_t SAVE_STATE_BYTES = 9028;
constexpr int32_t SAVE_SLOT_BYTES = 30952;
constexpr int32_t SAVE_STATE_OFFSET = 21924;

// Offsets of the standing characters' arrays (eight int32 each).
constexpr int32_t SAVE_CHR_USED = 84;
constexpr int32_t SAVE_CHR_NUMBER = 116;
constexpr int32_t SAVE_CHR_POSE = 148;
constexpr int32_t SAVE_CHR_LOCATE = 180;
constexpr int32_t SAVE_CHR_LAYER = 212;
constexpr int32_t SAVE_CHR_BRIGHT = 244;
constexpr int32_t SAVE_CHR_ALPHA = 276;
constexpr int32_t SAVE_CHR_END = 308;

// Offsets of the other scene fields (int32 unless noted).
constexpr int32_t SAVE_SHAKE_SAVED = 0;
constexpr int32_t SAVE_SHAKE_ARG4 = 4;
constexpr int32_t SAVE_SHAKE_STRENGTH = 8;
constexpr int32_t SAVE_SHAKE_KIND = 12;
constexpr int32_t SAVE_BACK_NUMBER = 16;
constexpr int32_t SAVE_BACK_X = 20;
constexpr int32_t SAVE_BACK_Y = 24;
constexpr int32_t SAVE_BACK_ZOOM_W = 28;
constexpr int32_t SAVE_BACK_ZOOM_H = 32;
constexpr int32_t SAVE_BACK_ARG6 = 36;
constexpr int32_t SAVE_NOISE_STATE = 44;
constexpr int32_t SAVE_NOISE_LEVEL = 48;
constexpr int32_t SAVE_NOISE_FRAMES = 52;
constexpr int32_t SAVE_BACK_ZOOMED = 56;
constexpr int32_t SAVE_BACK_WIDE = 60;
constexpr int32_t SAVE_TIME_MODE = 64;
constexpr int32_t SAVE_TIME_MODE_AT_SET = 68;
constexpr int32_t SAVE_TIME_OVERRIDE1 = 72;
constexpr int32_t SAVE_TIME_OVERRIDE2 = 76;
constexpr int32_t SAVE_WEATHER_DIGIT = 80;
// 308-1351: the message record (engine/script/message/mes_text.h).
constexpr int32_t SAVE_SELECT_ACTIVE = 1352;
constexpr int32_t SAVE_SELECT_SCRIPTS = 1356;
constexpr int32_t SAVE_SELECT_COUNT = 1360;
constexpr int32_t SAVE_SELECT_TEXTS = 1364;  // 8 x 256 bytes
constexpr int32_t SAVE_SELECT_NAMES = 3412;  // 8 x 8 bytes
constexpr int32_t SAVE_SELECT_VALUE1 = 3476; // 8 bytes
constexpr int32_t SAVE_SELECT_VALUE2 = 3484; // 8 bytes
constexpr int32_t SAVE_WEATHER_ACTIVE = 3492;
constexpr int32_t SAVE_WEATHER_TYPE = 3496;
constexpr int32_t SAVE_WEATHER_WIND = 3500;
constexpr int32_t SAVE_WEATHER_SPEED = 3504;
constexpr int32_t SAVE_WEATHER_COUNT = 3508;
constexpr int32_t SAVE_WAVE_ACTIVE = 3512;
constexpr int32_t SAVE_WAVE_LAST = 3516;
constexpr int32_t SAVE_WAVE_FIRST = 3520;
constexpr int32_t SAVE_MUSIC_NUMBER = 3524; // 4 int32 each from here
constexpr int32_t SAVE_MUSIC_STATE = 3540;
constexpr int32_t SAVE_MUSIC_ARG3 = 3556;
constexpr int32_t SAVE_MUSIC_ARG4 = 3572;
constexpr int32_t SAVE_SE_USED = 3588; // 12 int32 each from here
constexpr int32_t SAVE_SE_NUMBER = 3636;
constexpr int32_t SAVE_SE_LOOP = 3684;
constexpr int32_t SAVE_SE_VOLUME = 3732;
constexpr int32_t SAVE_VOICE_VOLUMES = 3780;       // 100 int16
constexpr int32_t SAVE_SCRIPT_VOICE_VOLUME = 3980; // int16
constexpr int32_t SAVE_BACK_BRIGHTNESS = 3984;     // R, G, B
constexpr int32_t SAVE_VOICE_SUFFIX = 3996;
constexpr int32_t SAVE_VOICE_SCRIPT = 4000;
constexpr int32_t SAVE_MAP_EVENTS = 4004; // 16 x 44 bytes
constexpr int32_t SAVE_MAP_COUNT = 4708;
constexpr int32_t SAVE_MAP_STATE = 4712;
constexpr int32_t SAVE_SETBMP = 4716; // 32 x 132 bytes
constexpr int32_t SAVE_SKIP_MONTH = 8940;
constexpr int32_t SAVE_SKIP_DAY = 8944;
constexpr int32_t SAVE_HERO_NAMES = 8948; // six names of 13 bytes

// Offsets in a slot file.
constexpr int32_t SLOT_VALID = 0;
constexpr int32_t SLOT_DATE = 4;
constexpr int32_t SLOT_TIME = 8;     // eight uint16
constexpr int32_t SLOT_CAPTION = 24; // 32 bytes
constexpr int32_t SLOT_THUMB = 56;   // 80 x 60 x 3 bytes
constexpr int32_t SLOT_HEADER_BYTES = 14456;
constexpr int32_t SLOT_CONTEXT = 14456;     // 3,300 bytes
constexpr int32_t SLOT_SCRIPT_NAME = 17756; // 64 bytes
constexpr int32_t SLOT_BLOCK = 17820;
constexpr int32_t SLOT_PREVIOUS_BLOCK = 17824;
constexpr int32_t SLOT_FLAGS = 17828; // 1024 int32

class SaveState {
  public:
    SaveState() { Clear(); }
    void Clear() { std::memset(bytes_, 0, sizeof bytes_); }
    // Offsets outside the record (or a field crossing its end) read 0 and write nothing.
    int32_t GetI32(int32_t offset) const {
        if (offset < 0 || offset > SAVE_STATE_BYTES - 4) return 0;
        const uint8_t* p = bytes_ + offset;
        return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                    uint32_t(p[3]) << 24);
    }
    void SetI32(int32_t offset, int32_t value) {
        if (offset < 0 || offset > SAVE_STATE_BYTES - 4) return;
        const uint32_t v = static_cast<uint32_t>(value);
        uint8_t* p = bytes_ + offset;
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
        p[3] = uint8_t(v >> 24);
    }
    uint8_t* Bytes() { return bytes_; }
    const uint8_t* Bytes() const { return bytes_; }

  private:
    uint8_t bytes_[SAVE_STATE_BYTES];
};

struct MapEvents;

constexpr int32_t SLOT_THUMB_W = 80;
constexpr int32_t SLOT_THUMB_H = 60;
constexpr int32_t SLOT_THUMB_BYTES = SLOT_THUMB_W * SLOT_THUMB_H * 3;
constexpr int32_t SLOT_CAPTION_BYTES = 32;
constexpr int32_t SLOT_CONTEXT_BYTES = 3300;
constexpr int32_t SLOT_NAME_BYTES = 64;
constexpr int32_t SLOT_FLAG_COUNT = 1024;
constexpr int32_t SLOT_SCRIPT_SLOTS = 100; // slots 0-99 of the lists

// The part of a slot file the lists read.
struct SaveSlotHeader {
    int32_t valid = 0;
    int32_t dateCode = 0;  // month << 16 | day << 8 | period, each cut to 8 bits
    uint16_t time[8] = {}; // year, month, weekday (0 Sunday), day, hour, minute, second, milliseconds
    char caption[SLOT_CAPTION_BYTES] = {};
    uint8_t thumbnail[SLOT_THUMB_BYTES] = {}; // 80 x 60 B, G, R, top row first
};

// A whole slot file. The context is the script machine's own image; its code field and padding are held
// as 0.
struct SaveSlotFile {
    SaveSlotHeader header;
    uint8_t context[SLOT_CONTEXT_BYTES] = {};
    char script[SLOT_NAME_BYTES] = {};
    int32_t curBlock = -1;
    int32_t prevBlock = -1;
    int32_t flags[SLOT_FLAG_COUNT] = {};
    SaveState state;
};

// The 30,952-byte little-endian image of a record; the bytes no field owns are written as 0.
void SCN_WriteSlotImage(const SaveSlotFile& file, uint8_t* out);
// Reads the fields of an image of exactly SAVE_SLOT_BYTES bytes (1), ignoring the bytes no field owns;
// any other size gives 0 and leaves `file` untouched. No value is checked here.
int32_t SCN_ParseSlotImage(const uint8_t* in, size_t size, SaveSlotFile& file);
// The gate every load passes before anything is torn down: 1 when the record can be rebuilt (its script
// loads, the context, blocks, choice count and map block are sound); the map block is then in `map`.
int32_t SCN_CheckSlotFile(const SaveSlotFile& file, MapEvents* map);
// "save_%02d.sav" for 0-99, "save___.sav" for any negative slot; false (with a debug line) above 99.
bool SCN_SlotFileName(int32_t slot, char* out, size_t size);
// Month, day and period as the header stores them.
int32_t SCN_SaveDateCode(int32_t month, int32_t day, int32_t period);
// The caption of a message text (code page 936): at most 18 bytes, cut at the first line feed and never
// inside a two-byte character. `out` holds SLOT_CAPTION_BYTES bytes.
void SCN_MakeCaption(const char* text, char* out);
// The caption while the map screen runs (code page 936).
extern const uint8_t kMapCaption[12];

// Writes the running game into the slot (SCN_WriteSaveSlot): 1 when it was written, 0 after its warning.
int32_t SCN_SaveSlot(int32_t slot);
// Reads and checks the slot, then starts the load sequence: 1. A file the gate refuses gives the warning
// and 0, and nothing changes.
int32_t SCN_RequestLoad(int32_t slot);
void SCN_RunLoadSequence();
void SCN_BuildSaveHeader();
void SCN_CaptureScriptState();
void SCN_RestoreScriptState();
void SCN_CaptureGameState(SaveState& state);
void SCN_RestoreGameState(const SaveState& state);
int32_t SCN_WriteSaveSlot(int32_t slot);
int32_t SCN_ReadSaveSlot(int32_t slot);
// The saved local time of a slot (24 bytes at the file's start); 1 when read.
int32_t SCN_ReadSaveSlotTime(int32_t slot, uint16_t* time);
// Each output may be null; 1 when read. The caption holds 32 bytes and is always terminated; the image is
// an owned 80 x 60 24-bit slot (empty when nothing was read).
int32_t SCN_ReadSaveSlotHeader(int32_t slot, char* caption, uint16_t* time, BmpSlot* image,
                               int32_t* dateCode);
void SCN_WriteErrorSave(const char* name);

// The slot buffer every save and load goes through (tests read it).
extern SaveSlotFile SaveBuffer;
// Tests: no load in progress, an empty buffer.
SYS_TEST_RESET(SYS_RESET_STORY + 8, SCN_ResetSaveForTests);
