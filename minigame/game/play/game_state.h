// The one record every part of the game reads and writes: this frame's input, the player's published state,
// score and time, the settings and unlocks, the ranking, the replay being recorded or played, the random
// generator, the font and the sound players.
#pragma once

#include <cstdint>
#include <vector>

#include "minigame/framework/angle.h"
#include "minigame/framework/window.h"
#include "minigame/game/play/font.h"
#include "minigame/game/play/hit_index.h"
#include "minigame/game/play/ranking.h"

// The sound players live in the sound module; the game state reaches them through these pointers, which the
// application sets once the players exist (null before).
class CSePlayer;
class CBgmPlayer;
class CVoicePlayer;
class CMixer;

struct CHistoryPoint {
    int32_t x = 0;
    int32_t y = 0;
};

class CGameState {
  public:
    static constexpr int32_t kIdleFrames = 36000;
    static constexpr int32_t kIdleFloor = -999999;
    static constexpr uint32_t kReplayPositionLimit = 0x0FFFFFFF;
    // Bytes a recording may reach, header included: 11,696 or 22,496 frames.
    static constexpr size_t kRecordLimitMode0 = 11700;
    static constexpr size_t kRecordLimitMode1 = 22500;

    CGameState();
    virtual ~CGameState();
    CGameState(const CGameState&) = delete;
    CGameState& operator=(const CGameState&) = delete;

    // The singleton, created on first use (under its lock once the program is multi-threaded).
    static CGameState* Instance();
    static void DestroyInstance();

    // Once a frame: a pending scene request first; then this frame's input from the keyboard and joystick 0
    // (only while the game window has the focus) or from the replay being played. 2 when a played replay
    // ends or is aborted, else 0. Overlay frames move neither the clock, the high score, the collision
    // index nor the recording.
    int PollInput(HWND window, bool overlayMode);
    // Key-repeat filters: a new value passes at once, a held one again after 20 frames, then every 6.
    int RepeatX(int value);
    int RepeatY(int value);

    // The frame byte of this frame's directions and keys 0 and 1.
    uint8_t FrameByte() const;
    // Sets the directions and keys 0 and 1 of this frame from a frame byte.
    void ApplyFrameByte(uint8_t b);

    int32_t sceneRequest = 0;
    int32_t idleCounter = kIdleFrames;
    int32_t repeatXLast = 0;
    int32_t repeatXHeld = 0;
    int32_t repeatYLast = 0;
    int32_t repeatYHeld = 0;
    bool clearEachFrame = false;
    uint32_t clearColour = 0xFF000000u;
    int32_t inputX = 0;
    int32_t inputY = 0;
    int32_t keyHalf = 0;
    bool keys[4][2] = {};
    int32_t character = 0;
    int32_t bossVariant = 0;
    bool collisionEnabled = false;
    CHitIndex hitIndex;
    int32_t stageProgress = 0;
    std::vector<CHistoryPoint> positionHistory;
    int32_t playerFlags = 0;
    int32_t playerPower = 0;
    int32_t playerLives = 0;
    int32_t playerSpeedStep = 0;
    bool hudVisible = false;
    int32_t score = 0;
    int32_t timeLeftMs = 0;
    bool clockStopped = false;
    int32_t highScore = 120000;
    std::vector<int32_t> eventQueue;
    bool unlocked[10] = {true};
    int32_t level = 1;
    bool optionFlag = true;
    int32_t gameMode = 0;
    int32_t selectedCharacter = 0;
    CRanking ranking;
    int32_t dialogueCueRow = -1;
    int32_t dialogueCueLine = -1;
    int32_t breakBonus = 0;
    int32_t bonusValue = 0;
    std::vector<uint8_t> replayBytes;
    bool recording = false;
    bool playback = false;
    uint32_t replayPosition = 0;
    int32_t replayLevel = 0;
    bool replayOptionFlag = false;
    int32_t replayMode = 0;
    // The size the recording may reach (0: no recording started, nothing is appended).
    size_t recordLimit = 0;
    int32_t fpsFigure = 0;
    CMersenneTwister random;
    CFont font;
    CSePlayer* sePlayer = nullptr;
    CBgmPlayer* bgmPlayer = nullptr;
    CVoicePlayer* voicePlayer = nullptr;
    CMixer* mixer = nullptr;
    // The result screen belongs to the scenes, above the actors that end play: the game sets its maker with
    // the sound players (null before, and then the end of play opens none).
    CTask* (*makeResultScreen)(int kind, int minimumWait, int maximumWait) = nullptr;
    int32_t specialValue = 0;

  private:
    static int Repeat(int value, int32_t& last, int32_t& held);
};
