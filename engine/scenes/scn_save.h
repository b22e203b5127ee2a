// Save slots and the scene snapshot. SaveState is the scene part of a slot file: a fixed block of
// little-endian fields, read and written by offset.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/display/dsp_records.h"
#include "engine/shell/slot.h"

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

void SCN_SaveSlot(int32_t slot);
void SCN_RequestLoad(int32_t slot);
void SCN_RunLoadSequence();
void SCN_BuildSaveHeader();
void SCN_CaptureScriptState();
void SCN_RestoreScriptState();
void SCN_CaptureGameState(SaveState& state);
void SCN_RestoreGameState(const SaveState& state);
int32_t SCN_WriteSaveSlot(int32_t slot);
int32_t SCN_ReadSaveSlot(int32_t slot);
// The saved local time of a slot (24 bytes at the file's start); 1 when read.
int32_t SCN_ReadSaveSlotTime(int32_t slot, uint8_t* time);
// Each output may be null; 1 when read.
int32_t SCN_ReadSaveSlotHeader(int32_t slot, char* caption, uint8_t* time, BmpSlot* image, int32_t* dateCode);
void SCN_WriteErrorSave(const char* name);
