// The main message text: the message record, the hero names and their codes, the backlog ring with its
// voiced passages, the half-tone layer behind the message window and the message part of the game
// snapshot. Texts are code-page 936 bytes; every text here holds at most 1023 bytes and a terminator.
#pragma once

#include <cstdint>

#include "engine/script/message/mes.h"
#include "engine/shell/services/test_reset.h"

class SaveState;

constexpr int32_t kMesTextBytes = 1024;
constexpr int32_t kBackLogEntries = 256;
constexpr int32_t kBackLogPassages = 32;
constexpr int32_t kHeroNameBytes = 16;
constexpr int32_t kHeroNameKeep = 12;

// Offsets of the message block in SaveState.
constexpr int32_t SAVE_MES_ACTIVE = 308;
constexpr int32_t SAVE_MES_KIND = 316;
constexpr int32_t SAVE_MES_VISIBLE = 317;
constexpr int32_t SAVE_MES_RESUME = 318;
constexpr int32_t SAVE_MES_SHOWN = 320;
constexpr int32_t SAVE_MES_KEY_WAIT = 322;
constexpr int32_t SAVE_MES_TOTAL = 324;
constexpr int32_t SAVE_MES_TEXT = 326;

// MessageState.state (and resumeState, the state a hidden window or the backlog goes back to)
constexpr uint8_t MES_WINDOW_OFF = 0; // the window is off (MES_HideWindow)
constexpr uint8_t MES_TYPING = 1;
constexpr uint8_t MES_HIDDEN = 2;       // the reader hid the window
constexpr uint8_t MES_KEY_WAIT = 3;     // at a key wait inside the text
constexpr uint8_t MES_PAGE_WAIT = 4;    // the page is typed; waiting for the reader
constexpr uint8_t MES_DONE = 5;         // the page is done
constexpr uint8_t MES_LOG_TO_OLDER = 6; // the backlog turns to an older entry
constexpr uint8_t MES_LOG_TO_NEWER = 7;
constexpr uint8_t MES_LOG_DRAGGING = 8; // the backlog's scroll bar is held
constexpr uint8_t MES_LOG_VIEWING = 9;

// MessageState.kind: the end mode the message command gives
constexpr uint8_t MES_END_LINE = 1; // done once typed, unless the text ends in a key wait
constexpr uint8_t MES_END_PAGE = 2; // waits at the page icon (auto mode's page wait); other kinds wait too
constexpr uint8_t MES_END_KEY = 3;  // waits at the key icon

struct MessageState {
    uint8_t active;
    uint8_t kind; // MES_END_*
    uint8_t visible;
    uint8_t state; // MES_WINDOW_OFF ... MES_LOG_VIEWING
    uint8_t resumeState;
    int16_t shown;
    int16_t keyWait; // -1: no segments, the whole text solid
    int16_t total;
    char text[kMesTextBytes]; // the message before its latest added part
};

struct BackLogVoice {
    int32_t script[kBackLogPassages];
    int16_t line[kBackLogPassages];
    int16_t character[kBackLogPassages];
    int32_t offset[kBackLogPassages];
    int32_t x[kBackLogPassages];
    int32_t y[kBackLogPassages];
    int32_t variant[kBackLogPassages];
    int32_t count;
};

struct BackLog {
    char text[kBackLogEntries][kMesTextBytes];
    uint8_t used[kBackLogEntries];
    BackLogVoice voice[kBackLogEntries];
    char viewLines[kBackLogPassages][256];
    int32_t postedScript, postedLine, postedCharacter, postedVariant;
    int32_t count;
    int32_t writeIndex;
    int32_t viewPosition;
};

enum HeroName : int32_t {
    kNameFamily,
    kNameFamilyReading,
    kNameGiven,
    kNameGivenReading,
    kNameNick,
    kNameDefaultNick,
    kHeroNameCount
};

extern MessageState Message;
extern BackLog MessageLog;
extern char HeroNames[kHeroNameCount][kHeroNameBytes];
// HalfToneState: the darkened copy of the background behind the window
constexpr int32_t MES_HALFTONE_OFF = 0;
constexpr int32_t MES_HALFTONE_SHOWN = 1;
constexpr int32_t MES_HALFTONE_HELD = 2; // never set here; a saved or set 2 is kept as it stands
constexpr int32_t MES_HALFTONE_FADING_IN = 3;
extern int32_t HalfToneState; // MES_HALFTONE_*
extern int32_t HalfToneStep;  // 0-16

// Puts the six names back to the defaults.
void MES_ResetHeroNames();
// Stores a name cut to 12 bytes on a character boundary (the default nickname cannot be set).
void MES_SetHeroName(int32_t which, const char* name);
// The same for the names a save slot brings back, the default nickname among them.
void MES_RestoreHeroName(int32_t which, const char* name);

// Copies text into out (kMesTextBytes) with the name codes replaced; returns the bytes written.
int32_t MES_FormatNames(char* out, const char* text);
void MES_ClearAll();
int32_t MES_IsActive();
int32_t MES_IsWaiting();
// The choice-list test the waits and the snapshot ask (nullptr: none shows).
void MES_SetSelectingTest(int32_t (*test)());
// Stores text as the newest entry; returns the count before saturation.
int32_t MES_AddBacklog(const char* text);
void MES_CommitBacklogVoice(int32_t atStart);
// The newest entry's text ("" when empty).
const char* MES_NewestBacklog();

void MES_SaveState(SaveState& snapshot);
void MES_LoadState(const SaveState& snapshot);

void MES_ShowHalfTone();
void MES_UpdateHalfTone();
void MES_SetHalfToneState(int32_t state);
int32_t MES_GetHalfToneState();

void MES_LoadHeroName();
void MES_SaveHeroName();

// Typing steps of a text up to a key wait (-1: the whole text), counted on a copy; and the 16-bit total
// (steps + 8) the message record keeps, held at the field's top.
int32_t MES_CountSteps(const char* text, int32_t keyWaitLimit);
int16_t MES_TotalOf(const char* text, int32_t keyWaitLimit);

// Tests: no message and an empty log, the heroine's names as the game starts, the half tone off, the
// default-name flag set and no selection test.
SYS_TEST_RESET(SYS_RESET_STORY + 30, MES_ResetTextForTests);
