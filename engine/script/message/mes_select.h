// The choice list: up to eight numbered entries shown below the message text, revealed a few characters at
// a time and picked by mouse, arrow keys or digit keys; the picked index (or the entry's script) goes back
// to the script. Entry n draws through text slot 24 + n on layer 27 and is clicked through hit area 16 + n
// of page 0. Texts are code-page 936 bytes.
#pragma once

#include <cstdint>

#include "engine/script/message/mes.h"
#include "engine/shell/services/test_reset.h"

class SaveState;

constexpr int32_t kSelectEntries = 8;
constexpr int32_t kSelectTextBytes = 256;
constexpr int32_t kSelectNameBytes = 8;
constexpr int32_t kSelectFirstText = 24;
constexpr int32_t kSelectFirstArea = 16;
constexpr int32_t kSelectLayer = 27;
constexpr int32_t kSelectFont = 34;

struct SelectList {
    int32_t selecting;                              // a list is showing
    int32_t scriptMode;                             // the entries name scripts
    int32_t visible;                                // the entry texts are shown
    int32_t revealing;                              // 1 while the entries are revealed, 0 once input is taken
    int32_t revealCounter;                          // typing steps revealed so far
    int32_t count;                                  // entries, 0-8
    char display[kSelectEntries][kSelectTextBytes]; // wait tag, entry number and text
    char plain[kSelectEntries][kSelectTextBytes];   // the text as given
    char script[kSelectEntries][kSelectNameBytes];  // base name of each entry's script
    int32_t result;                                 // the picked index, -1 while none
    int32_t pending;                                // the index picked this frame, -1 while none
    int32_t first[kSelectEntries];
    int32_t second[kSelectEntries];
};

extern SelectList Selection;

// Zeroes the list; result and pending index -1.
void MES_ResetSelect();

// Writes the choice block of the snapshot, field by field.
void MES_SaveSelectState(SaveState& snapshot);
// Ends any list and, when the snapshot's list was active, adds its entries again (texts and names read
// terminated; an unterminated name refuses its entry).
void MES_LoadSelectState(const SaveState& snapshot);

// Tests: an empty list with no result, as MES_ResetSelect leaves it.
SYS_TEST_RESET(SYS_RESET_STORY + 34, MES_ResetSelectForTests);
