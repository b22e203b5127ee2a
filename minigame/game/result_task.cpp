/*
 * Runs the end-of-play screen as a state machine that advances from Move, one state's handler per
 * frame. Loading leads to the headline, which ends the player and saves the replay; a full clear
 * then counts lives and seconds into the score before the wait. From there the screen either ends
 * or goes through name entry, which puts the score into the ranking. The handlers share one text
 * list that Draw shows, and they put the task back into its draw layer each frame, because the
 * layers are refilled during every Move.
 */
#include "minigame/game/result_task.h"

#include <algorithm>
#include <cstdio>

#include "minigame/actors/effects.h"
#include "minigame/actors/player.h"
#include "minigame/framework/angle.h"
#include "minigame/framework/file.h"
#include "minigame/framework/quad_vertex.h"
#include "minigame/framework/sound_players.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/play/game_state.h"
#include "minigame/game/replay.h"
#include "minigame/game/play/task_manager.h"

namespace d3d = plat::d3d;

// clang-format off
const uint8_t RingGlyphs[kRingGlyphs] = {
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
    'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z',
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
    '-', '!', '?', '`', '}', ' ', kGlyphBack, kGlyphEnd,
};
// clang-format on

int RingGlyphPicture(uint8_t glyph) {
    switch (glyph) {
    case ' ':
        return 128;
    case kGlyphBack:
        return 127;
    case kGlyphEnd:
        return 129;
    default:
        return glyph;
    }
}

namespace {

// The last of the seven layers DrawAll goes through, so this screen is drawn over the others.
constexpr int kDrawLayer = 6;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// The bit that enemies and bosses test to stop.
constexpr int32_t kPlayerStopped = 8;
constexpr int kNameEntryLimit = 10800;
constexpr int kAfterEntryFrames = 1800;
constexpr int kNamePlateEntry = 49;

// Said under the ring once the name is in, while the screen waits for the key that leaves it.
constexpr char kLeavePrompt[] = "PRESS SPACE";
constexpr float kLeavePromptY = 480;
constexpr uint32_t kPromptTop = 0xFFFFFF00u;

// The width of a line of single-size text as PutText lays it out.
float TextWidth(const char* text) {
    // A space counts as a fixed 32 pixels; other characters look up their advance by their
    // distance from kAsciiFirst, so the text must stay within the metrics table.
    float w = 0;
    for (const char* c = text; *c; ++c)
        w += *c == ' ' ? 32.0f : static_cast<float>(AsciiMetrics()[*c - kAsciiFirst].advance);
    return w;
}

bool IsLetter(uint8_t g) {
    return g >= 'A' && g <= 'Z';
}

// The player's task: the first task of update group 0, where the game scene puts it, then the tasks of
// group 1 from its second on; the first of kind 1.
CTask* FindPlayerTask() {
    CTaskManager* tm = CTaskManager::Instance();
    bool outOfRange = false;
    CTask* first = tm->GetTaskAt(0, &outOfRange, 0);
    if (!outOfRange && first && first->GetKind() == 1) return first;
    // The range flag ends the search, not a null task: a null within the range is skipped.
    for (unsigned n = 1;; ++n) {
        outOfRange = false;
        CTask* t = tm->GetTaskAt(n, &outOfRange, 1);
        if (outOfRange) return nullptr;
        if (t && t->GetKind() == 1) return t;
    }
}

} // namespace

// The caller receives a plain pointer and takes over its ownership.
CTask* CResultTask::Make(int resultKind, int minimumWait, int maximumWait) {
    return new CResultTask(resultKind, minimumWait, maximumWait);
}

CResultTask::CResultTask(int resultKind, int minimumWait, int maximumWait)
    : resultKind(resultKind), minimumWait(minimumWait), maximumWait(maximumWait) {}

CResultTask::~CResultTask() {
    atlas.Release();
    std::vector<MenuQuad>().swap(quads);
}

// A state set by a handler takes effect at the next call. kEnded falls to the default, so an ended
// task no longer enters the draw layer.
void CResultTask::Move(CGameContext* context) {
    switch (state) {
    case kLoading:
        Load(context);
        break;
    case kHeadline:
        Headline();
        break;
    case kTally:
        Tally();
        break;
    case kWaiting:
        Wait();
        break;
    case kNameEntry:
        EnterName();
        break;
    case kAfterEntry:
        AfterEntry();
        break;
    default:
        break;
    }
}

void CResultTask::Load(CGameContext* context) {
    LoadActorTexture(context, atlas, "tex/Option.cz2");
    text.LoadAsciiTexture(context);
    if (CBgmPlayer* bgm = GetBgmPlayer()) bgm->Play(4, context ? context->GetSoundDevice() : nullptr);
    // Lives and seconds are taken now because Headline sets the lives to -1 in the next frame. The
    // division drops the remainder: 65999 gives 65.
    if (resultKind == 2) {
        livesToCount = GetPlayerLives();
        secondsToCount = GetTimeLeft() / 1000;
    }
    state = kHeadline;
}

// Each later word starts 16 pixels after the x that PutText returned for the word before it.
void CResultTask::PutClearWords() {
    const float x1 = static_cast<float>(text.PutText("All", 144, 192, 0xFFFF0000u, kWhite, 1, 5));
    const float x2 = static_cast<float>(text.PutText("Stage", x1 + 16, 192, 0xFFFF0000u, kWhite, 1, 5));
    text.PutText("Clear", x2 + 16, 192, 0xFFFF0000u, kWhite, 1, 5);
}

void CResultTask::PutScore() {
    text.PutNumber(GetScore(), 532, 256, kWhite, 0xFFFF6464u, 1, kTextDouble);
}

// Runs for a single frame. After kinds 0 and 1 the text built here stays up through the whole
// wait, since Wait neither clears nor rebuilds it.
void CResultTask::Headline() {
    CGameState& s = *CGameState::Instance();
    s.playerFlags = kPlayerStopped;
    text.Clear();
    s.playerLives = -1;

    // Marking the task finished lets RemoveFinished drop it from its group and the layers.
    if (CTask* player = FindPlayerTask()) {
        player->finished = true;
        player->state = kEnded;
        if (CPlayerCharacter* pc = AsPlayerCharacter(player)) pc->SetLives(-1);
    }

    if (resultKind == 1) {
        text.PutText("TIME UP", 192, 192, 0xFFFF0000u, kWhite, 1, kTextDouble);
    } else if (resultKind == 2) {
        PutClearWords();
        DrawClearTally();
    } else {
        text.PutText("GAME OVER", 112, 192, 0xFFFF0000u, kWhite, 1, kTextDouble);
    }
    PutScore();

    AddTaskToLayer(this, kDrawLayer);
    if (s.recording) {
        SaveReplay("replay.dat");
        SetRecording(false);
    }

    // The tally counts below zero before it acts, so its first step comes on its 121st call.
    countdown = 120;
    if (resultKind == 2) {
        // Remembers whether the score led the overall list before any bonus; Tally compares
        // against this at the end.
        newTop = GetRanking().GetRank(GetGameMode(), GetGameLevel(), GetScore()) == 1;
        state = kTally;
    } else {
        state = kWaiting;
    }
}

// Counts lives first, then seconds, one per step. With 2 lives and 3 seconds, the lives score 3000
// each on calls 121 and 172, the seconds 1000 each on calls 223, 226 and 229, together 9000; the
// last step moves on to the wait.
void CResultTask::Tally() {
    text.Clear();
    PutClearWords();
    if (--countdown < 0) {
        if (livesToCount > 0) {
            AddScore(3000);
            --livesToCount;
            if (CSePlayer* se = GetSePlayer()) se->Play(14, 2, 0);
            countdown = 50;
        } else {
            AddScore(1000);
            if (CSePlayer* se = GetSePlayer()) se->Play(15, 1, 0);
            --secondsToCount;
            countdown = 2;
            if (secondsToCount <= 0) {
                // The voice plays when the bonus itself lifted the score to first place; a score
                // that already led before the tally gets none.
                if (!newTop && GetRanking().GetRank(GetGameMode(), GetGameLevel(), GetScore()) == 1)
                    if (CVoicePlayer* voice = GetVoicePlayer()) voice->Play(21, 9);
                state = kWaiting;
            }
        }
    }
    PutScore();
    // The counters are left out of the frame that ends the tally. Wait keeps that text, so they
    // stay off the screen from then on.
    if (state == kTally) DrawClearTally();
    AddTaskToLayer(this, kDrawLayer);
}

void CResultTask::DrawClearTally() {
    constexpr uint32_t kTop = 0xFFFF6400u;
    // 125 seconds show as 2, a colon and 05. The clamp keeps a negative count from reaching the
    // digits.
    const int seconds = std::max(secondsToCount, 0);
    text.PutNumber(seconds / 60, 16, 80, kTop, kWhite, 1, kTextRightToLeft);
    const float pen = static_cast<float>(text.PutChar(':', 48, 80, kTop, kWhite, 1, 0));
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02d", seconds % 60);
    text.PutText(digits, pen, 80, kTop, kWhite, 1, 0);

    // Icons run leftwards from x 760, each placed at the x returned by the last. At most ten are
    // drawn, whatever the count.
    float x = 760;
    for (int i = 0; i < std::min(livesToCount, 10); ++i)
        x = static_cast<float>(text.PutChar(123, x, 560, kWhite, kWhite, 1, kTextRightToLeft));
}

void CResultTask::Wait() {
    CGameState::Instance()->playerFlags = kPlayerStopped;
    --minimumWait;
    --maximumWait;
    // The maximum ends the wait without a key, while a key counts once the minimum has passed:
    // with a minimum of 60, from the 61st call.
    if (maximumWait <= 0 || (minimumWait < 0 && IsKeyPressed(0))) {
        // A replay never reaches name entry, nor does a score outside the character's list; the
        // test below 1 covers both 0 and the -1 of a bad argument.
        if (IsReplayPlaying() || GetRanking().GetCharacterRank(GetGameMode(), GetGameLevel(), GetScore(),
                                                               GetCharacterIndex()) < 1) {
            state = kEnded;
            RequestScene(kSceneTitle);
        } else {
            // The wait counter is reused as the time limit for entering the name.
            maximumWait = kNameEntryLimit;
            state = kNameEntry;
        }
    }
    AddTaskToLayer(this, kDrawLayer);
}

// Leaving kNameEntry together with the commit is what keeps the name from being inserted twice.
void CResultTask::Finish(int countdownAfter) {
    CommitName();
    countdown = countdownAfter;
    state = kAfterEntry;
}

void CResultTask::EnterName() {
    CGameState& s = *CGameState::Instance();
    s.playerFlags = kPlayerStopped;

    cursor += s.RepeatX(GetInputX());
    // The ring is closed: left from A goes to the end glyph, and right from the end glyph goes
    // back to A.
    if (cursor < 0) cursor = kRingGlyphs - 1;
    if (cursor >= kRingGlyphs) cursor = 0;

    if (IsKeyPressed(0)) {
        // currentGlyph still holds what the previous frame displayed, as the ring is updated
        // further down. The key therefore takes the glyph the player saw, even if the cursor moved
        // in this call.
        if (currentGlyph == kGlyphBack) {
            // Steps back and empties that slot; at position 0 it stays there and clears the first
            // slot.
            namePosition = std::clamp(namePosition - 1, 0, 7);
            name[namePosition] = '_';
        } else if (currentGlyph == kGlyphEnd) {
            Finish(kAfterEntryFrames);
        } else if (namePosition < 8) {
            name[namePosition] = currentGlyph;
            if (++namePosition >= 8) {
                // The eighth character completes the name, and the ring then turns to the end
                // glyph.
                cursor = kRingGlyphs - 1;
                Finish(kAfterEntryFrames);
            }
        }
    }

    // The state test skips a name already finished by a key in this same call. Finish(0) lets
    // AfterEntry leave on its next call.
    if (--maximumWait < 0 && state == kNameEntry) Finish(0);

    UpdateLetterRing();
    DrawNameEntry();
    AddTaskToLayer(this, kDrawLayer);
}

void CResultTask::AfterEntry() {
    CGameState& s = *CGameState::Instance();
    s.playerFlags = kPlayerStopped;
    if (--countdown < 0) countdown = -1;
    if (IsKeyPressed(0) || countdown < 0) {
        state = kEnded;
        s.sceneRequest = 2;
    }
    // The ring and name are rebuilt each frame, so the ring can finish its turn while the screen
    // waits.
    UpdateLetterRing();
    DrawNameEntry();
    if (state == kAfterEntry)
        text.PutText(kLeavePrompt, (800 - TextWidth(kLeavePrompt)) / 2, kLeavePromptY, kPromptTop, kWhite, 1,
                     0);
    AddTaskToLayer(this, kDrawLayer);
}

void CResultTask::CommitName() {
    // The ranking gets exactly 8 characters, with BOB followed by five spaces. The displayed name
    // is changed as well, so its underscores disappear.
    std::string entered(8, ' ');
    for (int i = 0; i < 8; ++i) entered[size_t(i)] = name[i] == '_' ? ' ' : static_cast<char>(name[i]);
    for (uint8_t& c : name)
        if (c == '_') c = ' ';
    GetRanking().Insert(GetGameMode(), GetGameLevel(), GetScore(), entered, GetCharacterIndex());
}

void CResultTask::UpdateLetterRing() {
    text.Clear();

    // Along the shorter way, at most a fixed step a frame; an exact half turn goes up.
    const int target = cursor == 0 ? 0 : (65536 - kRingStep * cursor) & 0xFFFF;
    // Angles are 16-bit, 65536 to a full turn. From angle 0 with the cursor on B the target is
    // 64047: 1489 down against 64047 up, so the ring turns down 256 a frame and arrives in six
    // frames.
    const int a = ringAngle & 0xFFFF;
    const int down = (a - target) & 0xFFFF;
    const int up = (target - a) & 0xFFFF;
    if (down < up)
        ringAngle = (a - std::min(down, kRingTurnPerFrame)) & 0xFFFF;
    else
        ringAngle = (a + std::min(up, kRingTurnPerFrame)) & 0xFFFF;

    // Holding the vertical input positive turns letters to lower case, on the ring and in what a
    // key press enters; 'A' (65) becomes 'a' (97), while digits and signs stay.
    const bool lowerCase = GetInputY() > 0;
    auto shown = [lowerCase](uint8_t g) {
        return lowerCase && IsLetter(g) ? static_cast<uint8_t>(g + 32) : g;
    };
    currentGlyph = shown(RingGlyphs[std::clamp(cursor, 0, kRingGlyphs - 1)]);

    // The table is indexed by angle / 128, 512 entries to a turn, and x lags y by a quarter turn.
    // Once the ring reaches its target, the cursor's glyph is at angle 0, where y is greatest: the
    // front.
    const double* cosine = CAtanTable::Instance().cosine;
    for (int k = 0; k < kRingGlyphs; ++k) {
        const int ak = (ringAngle + kRingStep * k) & 0xFFFF;
        // Integer division truncates toward zero; the mask then wraps a negative index into the table.
        ring[k].x = static_cast<float>(100.0 * cosine[((ak - 16384) / 128) & 511]);
        ring[k].y = static_cast<float>(100.0 * cosine[(ak / 128) & 511]);
        ring[k].glyph = shown(RingGlyphs[k]);
    }
    // Drawing in rising y puts front glyphs over those behind. The sort may disturb the array
    // because every record is written anew each frame.
    std::stable_sort(ring, ring + kRingGlyphs,
                     [](const RingRecord& l, const RingRecord& r) { return l.y < r.y; });

    for (const RingRecord& r : ring) {
        // Opacity follows depth: y 100 gives 255, y 0 gives 128, and the far side fades out.
        const int alpha = 255 - static_cast<int>((r.y - 100.0f) * -1.275f);
        const uint32_t a24 = static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24;
        // The circle of radius 100 becomes an ellipse, 350 pixels to either side of x 368 and 100
        // above and below y 300.
        const float sx = static_cast<float>(368 - static_cast<int>(r.x * -3.5f));
        const float sy = static_cast<float>(300 + static_cast<int>(r.y));
        const int picture = RingGlyphPicture(r.glyph);
        // The shadow is the same picture in black, two pixels right and down, with the glyph's own
        // opacity.
        text.PutChar(picture, sx + 2, sy + 2, a24, a24, 1, kTextNoShadow);
        if (r.glyph == currentGlyph)
            text.PutChar(picture, sx, sy, 0xFFFF4040u, 0xFFFF4040u, 1, kTextNoShadow);
        else
            text.PutChar(picture, sx, sy, a24 | 0xFFFFFFu, a24 | 0xFFFFFFu, 0, kTextNoShadow);
    }
}

// Must run after UpdateLetterRing, which clears the text list; in the other order the name would
// be lost.
void CResultTask::DrawNameEntry() {
    quads.clear();
    const COptionAtlasEntry& e = OptionAtlas[kNamePlateEntry];
    // White times the texel: the plate as it is drawn.
    quads.push_back(MenuQuadOf(222, 78, 579, 122, e.left, e.top, e.right, e.bottom, kWhite, true, true));

    for (int i = 0; i < 8; ++i) {
        // At position 8, when the name is full, no slot is lit.
        const uint32_t colour = i == namePosition ? 0xFFFF3030u : kWhite;
        text.PutChar(name[i], static_cast<float>(250 + 33 * i), 300, colour, colour, 1, 0);
    }
}

int CResultTask::SaveReplay(const std::string& fileName) {
    std::vector<uint8_t>& bytes = CGameState::Instance()->replayBytes;
    if (bytes.empty()) return -1;
    // The end bytes go into the shared buffer itself, so a second call would add 60 more. The
    // header is already at its front, giving the layout LoadReplay reads.
    bytes.insert(bytes.end(), 60, kReplayEnd);
    CFile file;
    return file.Save(fileName, bytes.data(), bytes.size());
}

void CResultTask::Draw(CD3DDevice* device) {
    if (!device || !device->device) return;
    d3d::Device* dev = device->device;
    dev->SetTexture(0, nullptr);
    // With no texture set, both colour and alpha come from the vertices alone.
    dev->SetTextureStageState(0, d3d::kTssColorArg2, d3d::kTaDiffuse);
    dev->SetTextureStageState(0, d3d::kTssColorOp, d3d::kTopSelectArg2);
    dev->SetTextureStageState(0, d3d::kTssAlphaArg2, d3d::kTaDiffuse);
    dev->SetTextureStageState(0, d3d::kTssAlphaOp, d3d::kTopSelectArg2);
    dev->SetRenderState(d3d::kRsAlphaBlendEnable, 1);
    dev->SetRenderState(d3d::kRsSrcBlend, d3d::kBlendSrcAlpha);
    dev->SetRenderState(d3d::kRsDestBlend, d3d::kBlendInvSrcAlpha);
    dev->SetVertexShader(d3d::kFvfTextured);
    // Black at 64 of 255, about a quarter opaque, so the stage stays visible beneath the text.
    constexpr uint32_t kVeil = 0x40000000u;
    const CQuadVertex veil[4] = {
        {-0.5f, -0.5f, 1.0f, 1.0f, kVeil, 0.0f, 0.0f},
        {799.5f, -0.5f, 1.0f, 1.0f, kVeil, 0.0f, 0.0f},
        {-0.5f, 599.5f, 1.0f, 1.0f, kVeil, 0.0f, 0.0f},
        {799.5f, 599.5f, 1.0f, 1.0f, kVeil, 0.0f, 0.0f},
    };
    dev->DrawPrimitiveUP(d3d::kPrimTriangleStrip, 2, veil, sizeof(CQuadVertex));

    // The quad list stays empty until name entry, so the plate does not appear before then; text
    // goes last, over it.
    if (CTexture* tex = atlas.Get(); tex && tex->texture) DrawMenuQuads(device, tex, quads, true);
    text.Draw(device);
}
