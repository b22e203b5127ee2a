/*
 * The code runs the overlay as a state machine: each Move does the work of one state, and a set-up
 * state fills the item list and the frame before its screen takes input. The running screens read
 * the input first, change a setting or a selector's value, hand the cursor and message words to
 * the items, and then move the frame and the items. Items are found by their position in the list,
 * so the order of creation matters. Set-up appends to the list and needs it empty on entry. Finish
 * ends the overlay from any screen.
 */
#include "minigame/game/pause_menu.h"

#include <algorithm>

#include "minigame/framework/sound_players.h"
#include "minigame/framework/volume_mixer.h"
#include "minigame/framework/window.h"
#include "minigame/game/game_app.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/play/game_state.h"
#include "minigame/game/settings.h"
#include "platform/d3d/d3d.h"
#include "platform/gamehost/gamehost.h"

namespace d3d = plat::d3d;

namespace {

constexpr int kKeyDecide = 0;
constexpr int kKeyPause = 2;

constexpr int kOptionRows = 8;
// A row's number is at once its cursor value, its place in the item list and the kind given to
// COptionItem, so these must be renumbered together.
constexpr int kOptionScreenModeRow = 0;
constexpr int kOptionLevelRow = 1;
constexpr int kOptionMessageRow = 2;
constexpr int kOptionMasterRow = 3;
constexpr int kOptionVoiceRow = 4;
constexpr int kOptionMusicRow = 5;
constexpr int kOptionEffectRow = 6;
constexpr int kOptionReturnRow = 7;

constexpr int kRankingLines = 10;
// The selectors are created right after the ranking lines, so this must stay equal to
// kRankingLines.
constexpr int kFirstSelector = 10;
constexpr int kSelectors = 3;
constexpr int kRankingReturn = 3; // the bottom row's cursor on the return row

constexpr uint32_t kTextTop = 0xFFFF00FFu;
constexpr uint32_t kTextBottom = 0xFFFFFFFFu;
constexpr int kCursorGlyph = 123;

constexpr uint32_t kMasterMax = 65535;
constexpr int kVolumeSteps = 100;
constexpr int kVolumeStep = 6;

// One step from -1 past either end lands on the far end: below 0 gives count - 1, count and above give 0.
int Wrap(int value, int count) {
    if (value < 0) return count - 1;
    if (value >= count) return 0;
    return value;
}

// Both directions limit the value before the arithmetic, so the unsigned number cannot wrap. The
// range is 15 steps of 4369: 3000 stepped down gives 0, and 65000 stepped up is first cut to 61166
// and gives 65535.
uint32_t SteppedMasterValue(uint32_t value, int direction) {
    if (direction < 0) return value <= kMasterVolumeStep ? 0 : value - kMasterVolumeStep;
    return std::min<uint32_t>(value, kMasterMax - kMasterVolumeStep) + kMasterVolumeStep;
}

// A player's volume one step louder or softer; a volume outside -10000..0 is taken at the nearer end, so a
// positive one gives no NaN and a very low one no negative count.
int32_t SteppedPlayerVolume(int32_t volume, int direction) {
    int n = PlayerVolumeSteps(volume);
    // The count measures attenuation, so softer adds to it and louder takes away. From -900 the
    // count is 30: louder gives 24 and -576, softer gives 36 and -1296. The limits 0 and 100 keep
    // the result within -10000..0.
    n = direction < 0 ? std::min(n + kVolumeStep, kVolumeSteps) : std::max(n - kVolumeStep, 0);
    return -n * n;
}

void StepMasterVolume(int direction) {
    CMixer* mixer = GetMixer();
    if (!mixer) return;
    std::vector<uint32_t> channels;
    if (mixer->GetVolume(0, &channels) != 0 || channels.empty()) return;
    // Each channel steps by itself, so a difference between channels lasts only until one reaches
    // an end: 61166 and 65535 stepped up both become 65535.
    for (uint32_t& v : channels) v = SteppedMasterValue(v, direction);
    mixer->SetVolume(0, channels);
}

// Rebuilds the whole list on each call. The title shows while the counter modulo 48 is 17 to 47,
// which is 31 frames on and 17 off. The cursor glyph's y is 32 x (cursor + 8), so cursors 0, 1 and
// 2 give 256, 288 and 320, the heights of the three choices; moving a choice means changing this
// formula too.
void PutPauseTexts(CSpriteList& text, int blink, int cursor) {
    text.Clear();
    if (blink % 48 > 16) text.PutText("Pause", 350, 192, kTextTop, kTextBottom, 1, kTextTight);
    text.PutText("Return", 288, 256, kTextTop, kTextBottom, 1, kTextTight);
    text.PutText("Game", 416, 256, kTextTop, kTextBottom, 1, kTextTight);
    text.PutText("Reset", 350, 288, kTextTop, kTextBottom, 1, kTextTight);
    text.PutText("Option", 340, 320, kTextTop, kTextBottom, 1, kTextTight);
    text.PutChar(kCursorGlyph, 240, 32.0f * float(cursor + 8), 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0);
}

} // namespace

CPauseMenu::CPauseMenu(int mode) : mode(mode == kModeOption || mode == kModeRanking ? mode : kModePause) {
    AddTaskToLayer(this, 6);
}

CPauseMenu::~CPauseMenu() = default;

// Move has no case for kEnded, so further calls fall to its default and do nothing.
void CPauseMenu::Finish() {
    finished = true;
    state = kEnded;
}

void CPauseMenu::Move(CGameContext* context) {
    switch (state) {
    case kLoadText:
        text.LoadAsciiTexture(context);
        state = mode == kModeOption ? kOptionSetUp : mode == kModeRanking ? kRankingSetUp : kPauseStart;
        break;
    // Also entered on return from the option screen, so the cursor goes back to the first choice.
    case kPauseStart:
        cursor = 0;
        text.Clear();
        text.PutText("Pause", 350, 192, kTextTop, kTextBottom, 1, kTextTight);
        state = kPauseRelease;
        break;
    // The pause key also closes the menu, so the menu takes no input until that key is up.
    case kPauseRelease:
        if (!IsKeyHeld(kKeyPause)) {
            state = kPauseMenu;
            GameMark("pause cursor", cursor);
        }
        break;
    case kPauseMenu:
        PauseMenu();
        break;
    case kOptionSetUp:
        SetUpOptionScreen();
        state = kOptionScreen;
        break;
    case kOptionScreen:
        OptionScreen(context);
        break;
    case kRankingSetUp:
        SetUpRankingView();
        state = kRankingBottomRow;
        break;
    case kRankingBottomRow:
        // Input comes before the items' Move, so they see a new cursor or message in the same
        // frame.
        RankingBottomRow();
        MoveFrameAndItems(context);
        break;
    case kRankingListOpen:
        RankingListOpen();
        MoveFrameAndItems(context);
        break;
    default:
        break;
    }
}

void CPauseMenu::PauseMenu() {
    blink = (blink + 1) & 0xFFFF;
    const int e = RepeatInputX(GetInputY());
    // A cursor step takes precedence: decide and pause are looked at only in a frame without one.
    if (e != 0) {
        cursor = Wrap(cursor + e, 3);
        GameMark("pause cursor", cursor);
    } else if (IsKeyPressed(kKeyDecide)) {
        if (cursor == 0) {
            Finish();
        } else if (cursor == 1) {
            Finish();
            RequestScene(kSceneTitle);
        } else {
            // OptionScreen reads this flag to lock the level row and to come back to the pause
            // menu instead of ending the overlay.
            fromPause = true;
            state = kOptionSetUp;
        }
    } else if (IsKeyPressed(kKeyPause)) {
        Finish();
    }
    PutPauseTexts(text, blink, cursor);
}

void CPauseMenu::SetUpOptionScreen() {
    // With -1 no row is chosen yet: a step of +1 lands on row 0, and a step of -1 gives -2, which
    // wraps to the last row.
    cursor = -1;
    for (int i = 0; i < kOptionRows; ++i)
        items.emplace_back(
            new COptionItem(i, i == kOptionReturnRow ? 300.0f : 32.0f, 80.0f + 64.0f * float(i)));
    frame = CSharedHandle<COptionScreen>(new COptionScreen(COptionScreen::kOptionTitle));
    if (CSePlayer* se = GetSePlayer()) se->Play(2, 2, 0);
}

void CPauseMenu::OptionScreen(CGameContext* context) {
    const int e = RepeatInputX(GetInputY());
    if (e != 0) {
        // When opened from the pause menu, the level row is jumped in the direction of travel:
        // from 0 a step down reaches 1 and is moved on to 2, from 2 a step up ends on 0.
        cursor = Wrap(cursor + e, kOptionRows);
        // The level is fixed for a game under way.
        if (fromPause && cursor == kOptionLevelRow) cursor = e > 0 ? kOptionMessageRow : kOptionScreenModeRow;
        SetCursorOfItems(cursor);
    }
    // The repeaters' names do not match the axes here: vertical input goes through RepeatInputX
    // and moves the cursor, horizontal input goes through RepeatInputY and changes the row's
    // value.
    const int f = RepeatInputY(GetInputX());
    switch (cursor) {
    case kOptionScreenModeRow:
        if (f != 0 && context && context->mainWindow)
            plat::gamehost::PostMessage(context->mainWindow, kToggleDisplayModeMessage, 0, 0);
        break;
    case kOptionLevelRow:
        if (!fromPause && f != 0) SetGameLevel(Wrap(GetGameLevel() + f, 3));
        break;
    case kOptionMessageRow:
        if (f != 0) SetOptionFlag(!GetOptionFlag());
        break;
    case kOptionMasterRow:
        if (f != 0) StepMasterVolume(f);
        break;
    case kOptionVoiceRow:
        if (CVoicePlayer* voice = GetVoicePlayer(); f != 0 && voice)
            voice->volume = SteppedPlayerVolume(voice->volume, f);
        break;
    case kOptionMusicRow:
        if (CBgmPlayer* music = GetBgmPlayer(); f != 0 && music)
            music->SetVolume(SteppedPlayerVolume(music->volume, f));
        break;
    case kOptionEffectRow:
        if (CSePlayer* se = GetSePlayer(); f != 0 && se) se->volume = SteppedPlayerVolume(se->volume, f);
        break;
    case kOptionReturnRow:
        if (IsKeyPressed(kKeyDecide)) {
            for (auto& item : items) item.Get()->finished = true;
            // The list must be emptied here, because opening the option screen again from the
            // pause menu appends eight new rows. The MoveFrameAndItems call below then moves the
            // frame alone.
            items.clear();
            if (fromPause) {
                state = kPauseStart;
            } else {
                CGameState::Instance()->gameMode = 0;
                Finish();
            }
        }
        break;
    default:
        break;
    }
    MoveFrameAndItems(context);
}

void CPauseMenu::SetUpRankingView() {
    cursor = -1;
    for (int i = 0; i < kRankingLines; ++i)
        items.emplace_back(new CRankingRow(i, 24.0f, 80.0f + 43.0f * float(i)));
    // The selectors must be added in the order of their kinds, since cursor 0 to 2 is added to
    // kFirstSelector to find them and also picks their value count.
    items.emplace_back(new CRankingSelector(0, 20.0f, 528.0f));
    items.emplace_back(new CRankingSelector(1, 220.0f, 528.0f));
    items.emplace_back(new CRankingSelector(2, 360.0f, 528.0f));
    items.emplace_back(new COptionItem(kOptionReturnRow, 580.0f, 528.0f));
    frame = CSharedHandle<COptionScreen>(new COptionScreen(COptionScreen::kRankingTitle));
}

void CPauseMenu::RankingBottomRow() {
    const int e = RepeatInputX(GetInputX());
    if (e != 0) {
        cursor = Wrap(cursor + e, kSelectors + 1);
        // The return row is a COptionItem of kind 7 while its cursor value here is 3, so 3 is sent
        // to the items as 7.
        SetCursorOfItems(cursor == kRankingReturn ? kOptionReturnRow : cursor);
    }
    if (cursor >= 0 && cursor < kSelectors && (GetInputY() != 0 || IsKeyPressed(kKeyDecide))) {
        // Every message is cleared first, so that the chosen selector alone holds the 1.
        SetMessageOfItems(0);
        if (size_t(kFirstSelector + cursor) < items.size())
            items[size_t(kFirstSelector + cursor)].Get()->SetMessage(1);
        // The key that opened the list does not also change the value in the next frame.
        RepeatInputX(0);
        RepeatInputX(GetInputY());
        state = kRankingListOpen;
    }
    if (cursor == kRankingReturn && IsKeyPressed(kKeyDecide)) {
        CGameState::Instance()->gameMode = 0;
        Finish();
    }
}

void CPauseMenu::RankingListOpen() {
    // Guards both lookups below, the item list and the table of value counts; a cursor that fits
    // neither drops back to the bottom row with nothing chosen.
    if (cursor < 0 || cursor >= kSelectors || size_t(kFirstSelector + cursor) >= items.size()) {
        cursor = -1;
        state = kRankingBottomRow;
        return;
    }
    CMenuItemTask* selector = items[size_t(kFirstSelector + cursor)].Get();
    const int e = RepeatInputX(GetInputY());
    // The open selector's value is changed directly and wraps within its kind: character value 10
    // stepped by +1 becomes 0.
    if (e != 0) selector->value = Wrap(selector->value + e, kRankingSelectorValues[cursor]);
    // Horizontal input is read without the repeater, so any sideways direction closes the list at
    // once and also moves the cursor to the neighbour.
    const int h = GetInputX();
    if (h != 0 || IsKeyPressed(kKeyDecide)) {
        SetMessageOfItems(0);
        // Built after the value change above, so it carries the new choice. It goes to every item
        // and so also replaces the 1 held by the open selector.
        SetMessageOfItems(FilterWord());
        if (h != 0) {
            cursor = Wrap(cursor + h, kSelectors + 1);
            SetCursorOfItems(cursor == kRankingReturn ? kOptionReturnRow : cursor);
        }
        RepeatInputX(0);
        // Feeds the repeater the direction that closed the list, so that holding it does not step
        // the bottom row again in the next frame.
        RepeatInputX(h);
        state = kRankingBottomRow;
    }
}

// Game mode 1, character 3 and level 2 give 0xA5010302. The fixed top byte keeps a filter word
// distinct from the messages 0 and 1, even when all three values are 0.
int32_t CPauseMenu::FilterWord() const {
    auto valueOf = [this](int k) {
        const size_t i = size_t(kFirstSelector + k);
        return i < items.size() ? items[i].Get()->value : 0;
    };
    const int gameMode = valueOf(0);
    const int character = valueOf(1);
    const int level = valueOf(2);
    const uint32_t word = 0xA5000000u | (uint32_t(gameMode) & 0xFFu) << 16 |
                          (character >= 1 && character <= 10 ? uint32_t(character) : 0u) << 8 |
                          (uint32_t(level) & 0xFFu);
    return static_cast<int32_t>(word);
}

void CPauseMenu::MoveFrameAndItems(CGameContext* context) {
    if (COptionScreen* f = frame.Get()) f->Move(context);
    for (auto& item : items) item.Get()->Move(context);
}

void CPauseMenu::SetCursorOfItems(int value) {
    for (auto& item : items) item.Get()->SetCursor(value);
}

void CPauseMenu::SetMessageOfItems(int word) {
    for (auto& item : items) item.Get()->SetMessage(word);
}

void CPauseMenu::Draw(CD3DDevice* device) {
    if (!device || !device->device) return;
    d3d::Device* dev = device->device;
    dev->SetTexture(0, nullptr);
    dev->SetVertexShader(d3d::kFvfColoured);
    dev->SetRenderState(d3d::kRsAlphaBlendEnable, 1);
    dev->SetRenderState(d3d::kRsSrcBlend, d3d::kBlendSrcAlpha);
    dev->SetRenderState(d3d::kRsDestBlend, d3d::kBlendInvSrcAlpha);
    dev->SetTextureStageState(0, d3d::kTssColorArg1, d3d::kTaDiffuse);
    dev->SetTextureStageState(0, d3d::kTssColorOp, d3d::kTopSelectArg1);
    dev->SetTextureStageState(0, d3d::kTssAlphaArg1, d3d::kTaDiffuse);
    dev->SetTextureStageState(0, d3d::kTssAlphaOp, d3d::kTopSelectArg1);
    // The half-pixel shift lines the quad up with Direct3D's pixel centres, so it covers exactly
    // 800 x 600 pixels. Alpha 0xB0 is 176 of 255, which leaves about 31% of the scene visible.
    const d3d::ColouredVertex veil[4] = {{-0.5f, -0.5f, 0.0f, 1.0f, kVeilColour},
                                         {799.5f, -0.5f, 0.0f, 1.0f, kVeilColour},
                                         {-0.5f, 599.5f, 0.0f, 1.0f, kVeilColour},
                                         {799.5f, 599.5f, 0.0f, 1.0f, kVeilColour}};
    dev->DrawPrimitiveUP(d3d::kPrimTriangleStrip, 2, veil, sizeof(d3d::ColouredVertex));

    // In the loading, set-up and ended states neither branch applies and the veil stands alone.
    if (state == kPauseStart || state == kPauseRelease || state == kPauseMenu) {
        text.Draw(device);
    } else if (state == kOptionScreen || state == kRankingBottomRow || state == kRankingListOpen) {
        if (COptionScreen* f = frame.Get()) f->Draw(device);
        for (auto& item : items) item.Get()->Draw(device);
    }
}
