// The system save "Sys.sav": pictures seen, replays opened, the 1024 game flags and the read-text bits.
//
// Memory holds one copy of each of the four regions; the loaders read them once at start-up, and every setter
// changes memory at once and hands its whole region (a marked message: its script's row of the read-text
// bits) to the platform's writer thread, which rewrites the file
// (whole or not at all) at most every 500 ms, so the file is at most half a second behind (another program
// reads the game flags from it between two writes). Anything of ours that reads the file flushes first, and
// the end of the game flushes.
//
// The first write of a file that fails in a run is shown in one warning box naming the file and the
// system's reason, on the thread that polls (the window thread); later failures go to the debug line.
#pragma once

#include <cstdint>

#include "engine/shell/services/test_reset.h"

// File layout (bytes).
constexpr int32_t kSysSaveViewOffset = 0;
constexpr int32_t kSysSaveViewHalf = 12500; // 100,000 one-bit elements per half
constexpr int32_t kSysSaveViewSize = 2 * kSysSaveViewHalf;
constexpr int32_t kSysSaveReplayOffset = 25000;
constexpr int32_t kSysSaveReplaySize = 16;
constexpr int32_t kSysSaveFlagOffset = 25016;
constexpr int32_t kSysSaveFlagCount = 1024;
constexpr int32_t kSysSaveFlagSize = kSysSaveFlagCount * 4;
constexpr int32_t kSysSaveReadOffset = 29112;
constexpr int32_t kSysSaveReadRows = 1000;
constexpr int32_t kSysSaveReadRowBytes = 64; // 512 messages per script
constexpr int32_t kSysSaveReadSize = kSysSaveReadRows * kSysSaveReadRowBytes;
constexpr int32_t kSysSaveFileSize = kSysSaveReadOffset + kSysSaveReadSize; // 93,112
constexpr int32_t kSysSavePictures = 100000;
constexpr int32_t kSysSaveReplays = 16;
constexpr int32_t kSysSaveMessages = 512;

// Name the file is created with (it is found without case).
extern const char* const kSysSaveName;

struct SysSaveDataT {
    uint8_t view[kSysSaveViewSize];
    uint8_t replay[kSysSaveReplaySize];
    int32_t flag[kSysSaveFlagCount];
    uint8_t read[kSysSaveReadSize];
    int32_t script;  // current script number (also the voice player's default script number)
    int32_t message; // current message number; -1 = no current message
};
extern SysSaveDataT SysSaveData;

// Script number of each read-text row: 790 numbers in strictly ascending order, then 210 zeros.
extern const int32_t ScriptIdTable[kSysSaveReadRows];

// Row of a script number in ScriptIdTable (the first position holding it), -1 when it has none.
int32_t SYS_ScriptRow(int32_t scriptNumber);

// Loaders, run once at start-up in this order. A region missing from the file is zeroed and written.
void SYS_LoadViewFlags();
void SYS_LoadReplayNos();
void SYS_LoadGameFlags();
void SYS_LoadReadFlags();

// Pictures seen per half 0 ("v" series) and 1 ("h" series), n 0-99,999.
void SYS_SetViewFlag(int32_t half, int32_t n);
int32_t SYS_GetViewFlag(int32_t half, int32_t n);
// Replays 0-15: setting stores 1 (there is no way back to 0).
void SYS_SetReplayNo(int32_t n);
int32_t SYS_GetReplayNo(int32_t n);
// Game flags 0-1023.
void SYS_SetGameFlag(int32_t n, int32_t value);
int32_t SYS_GetGameFlag(int32_t n);

// Read-text tracking.
void SYS_EnterReadScript(int32_t scriptNumber);
void SYS_SetReadMessage(int32_t m);
int32_t SYS_IsMessageRead();

// Element n of a packed array of w-bit elements (w = 1, 2, 4), most significant bits first. No bounds test.
int32_t SYS_GetBits(const uint8_t* data, int32_t w, int32_t n);
// Stores the low w bits of value; 1 on success, 0 (nothing stored) for another width.
int32_t SYS_SetBits(uint8_t* data, int32_t w, int32_t n, int32_t value);

// The voice player's hook: entering a known script resets its override of the voice-id script number.
void SYS_SetVoiceIdResetHook(void (*hook)());

// Resets memory to its start-up state (all zero) once what is pending is written (a failure of that write
// only goes to the debug line); for tests and a restart of the engine. The next failed write shows its box
// again.
void SYS_ResetSysSave();
// SYS_ResetSysSave, and the read-text row looked up anew (the voice player's hook stays).
SYS_TEST_RESET(SYS_RESET_SERVICES + 9, SYS_ResetSysSaveForTests);

// Writes what is pending now and waits for it, then reports as SYS_PollSysSave (window thread only).
void SYS_FlushSysSave();
// Reports failed writes (window thread only): the first for a file in a box, the others as debug lines.
// Cheap when there are none; the frame calls it every frame (the setters never do, whatever their thread).
void SYS_PollSysSave();

// The warning for a failed write (format: the file, the system's reason).
extern const char kSysSaveWriteFailedText[];
