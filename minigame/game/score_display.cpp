/*
 * Turns the shared game state into a list of glyph quads on each Move and queues the task on layer
 * 5; Draw only replays the list that the last Rebuild left. The font texture is requested in the
 * first Move, before any text is built. The bonus is the one value taken out of the game state: it
 * is copied here and zeroed there, and a timer keeps it on screen.
 */
#include "minigame/game/score_display.h"

#include <algorithm>
#include <cstdio>

#include "minigame/game/play/accessors.h"
#include "minigame/game/play/game_state.h"

CScoreDisplay::CScoreDisplay() = default;
CScoreDisplay::~CScoreDisplay() = default;

void CScoreDisplay::Move(CGameContext* context) {
    if (state == kLoading) {
        text.LoadAsciiTexture(context);
        state = kShowing;
    }
    Rebuild();
    AddTaskToLayer(this, 5);
}

void CScoreDisplay::Draw(CD3DDevice* device) {
    text.Draw(device);
}

void CScoreDisplay::Rebuild() {
    CGameState& s = *CGameState::Instance();
    text.Clear();
    // With the display hidden the list stays empty, a pending bonus waits in the game state and
    // both counters stand still.
    if (!s.hudVisible) return;
    text.PutText("Score", 16, 16, 0xFFFFFFFFu, 0xFF00FFFFu, 1, 1);
    text.PutNumber(s.score, 232, 48, 0xFF00FFFFu, 0xFFFFFF00u, 1, 2);
    const int32_t time = std::max(s.timeLeftMs, 0);
    const int32_t minutes = time / 60000;
    // 125000 ms gives 2 minutes and 125 - 120 = 5 seconds, written as 05.
    const int32_t seconds = time / 1000 - 60 * minutes;
    text.PutNumber(minutes, 16, 80, 0xFFFF6400u, 0xFFFFFFFFu, 1, 2);
    const int32_t pen = text.PutText(":", 48, 80, 0xFFFF6400u, 0xFFFFFFFFu, 1, 0);
    char two[4];
    std::snprintf(two, sizeof two, "%02d", static_cast<int>(seconds % 100));
    text.PutText(two, static_cast<float>(pen), 80, 0xFFFF6400u, 0xFFFFFFFFu, 1, 0);
    text.PutText("HighScore", 580, 16, 0xFFFFFFFFu, 0xFFFF0000u, 1, 1);
    text.PutNumber(s.highScore, 760, 48, 0xFFFF0000u, 0xFFFF7F00u, 1, 2);
    float x = 760;
    for (int i = 0; i < std::min(s.playerLives, 10); ++i)
        x = static_cast<float>(text.PutChar(123, x, 560, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 2));
    x = 8;
    for (int i = 0; i < std::clamp(s.playerSpeedStep, 0, 2) + 1; ++i)
        x = static_cast<float>(text.PutChar(124, x, 528, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0));
    const int32_t end = text.PutText("Level", 8, 560, 0xFF00FFFFu, 0xFF8080FFu, 1, 1);
    text.PutNumber(std::clamp(s.playerPower, 0, 3), static_cast<float>(end + 8), 560, 0xFF00FFFFu,
                   0xFF8080FFu, 1, 2);

    if (s.bonusValue > 0) {
        bonusValue = s.bonusValue;
        bonusTimer = 180;
        s.bonusValue = 0;
    }
    if (--bonusTimer > 0) {
        text.PutText("Bonus", 348, 16, 0xFFFF7F00u, 0xFFFF0000u, 1, 1);
        int digits = 1;
        for (int32_t v = bonusValue; v >= 10; v /= 10) ++digits;
        // A digit advances 32 pixels, so this start centres the number on x = 400: with three
        // digits the last cell begins at 416 and the cells cover 352 to 448.
        text.PutNumber(bonusValue, static_cast<float>(368 + 16 * digits), 48, 0xFFFF7F00u, 0xFFFF0000u, 1, 2);
    }
    if (bonusTimer < -1) bonusTimer = -1;
    if (s.playback) {
        ++blinkCounter;
        if (blinkCounter % 50 > 20) text.PutText("Demonstration", 280, 280, 0xFFFFFF00u, 0xFFFFFFFFu, 1, 1);
    }
}
