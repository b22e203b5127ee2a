// The small functions through which tasks reach the task manager and the shared game state. Each fetches
// its singleton first, so a call may create it. Game thread only.
#pragma once

#include <cstdint>

#include "minigame/game/play/game_state.h"
#include "minigame/game/play/task_manager.h"

// Tasks and layers: 0, or -1 when refused.
int AddTask(CSharedHandle<CTask> task, int group);
int AddTaskToLayer(CTask* task, int layer);

// The player's position history, newest first (60 entries from the start).
void ResetPlayerHistory(int x, int y);
void PushPlayerHistory(int x, int y);
// The entry n places behind the newest; n not below the length gives the newest.
void GetPlayerHistory(int out[2], unsigned n);
void GetPlayerHistoryXY(int* outX, int* outY, unsigned n);
// (x - 8, y - 8, x + 8, y + 8) around history entry n; 1.
int GetPlayerHitRect(RECT* out, unsigned n);
int GetPlayerFlags();
int GetPlayerPower();
int GetPlayerLives();
void SetPlayerInitFlag(bool value);

// Adds the points only while play time is left; the score.
int AddScore(int points);
int GetScore();
int GetTimeLeft();
// minutes × 60000 + 500 ms, the clock running.
void SetTimeLimit(int minutes);
void SetClockStopped(bool stopped);
void SetBonusValue(int value);

void PushGameEvent(int code);
// Event k; at or past the end the queue is emptied and -1 returned.
int GetGameEvent(int k);

// How far the stage has come: the scroll, the stage director and the bosses move it on, and after the boss
// the stage starts again from the first waves.
enum StageProgress : int32_t {
    kStageFirstWaves = 0,
    kStageMidBossDue,
    kStageMidBossFight,
    kStageSecondWaves,
    kStageBossDue,
    kStageBossFight,
    kStageBossBeaten,
};
void SetStageProgress(int value);
int GetStageProgress();
int IsBossVariant();
int GetCharacterIndex();
void SetDialogueCue(int row, int line);
int GetDialogueCue(int* outLine);

void SetCollisionEnabled(bool enabled);
bool IsCollisionEnabled();
// False while collisions are off; else the collision index's first hit.
bool FindHitRect(const RECT& query, CTask** outOwner, int32_t* outId);

int GetInputX();
int GetInputY();
int RepeatInputX(int value);
int RepeatInputY(int value);
bool IsKeyHeld(int key);
// Down this frame and up the frame before.
bool IsKeyPressed(int key);

// The replay's settings while a replay plays, else the game's.
int GetGameLevel();
void SetGameLevel(int level); // outside 0..2 stores 1
bool GetOptionFlag();
void SetOptionFlag(bool on);
int GetGameMode();
bool IsReplayPlaying();
// Scene kinds of RequestScene.
enum SceneKind : int {
    kScenePause = 1,
    kSceneTitle = 2,
    kSceneSelect = 3,
    kSceneGame = 4,
    kSceneDemo = 5,
    kSceneOption = 6,
    kSceneRankingView = 7,
};
void RequestScene(int kind);

bool IsCharacterUnlocked(int character);
void SetSelectedCharacter(int character);
// The selected character when it is 0..9 and unlocked, else 0.
int GetSelectedCharacter();

// The game's one reproducible random stream (0..2147483647). Drawn only where play happens: in a task's
// Move and in the scene set-up between frames, never in a Draw or under an overlay.
int Random();

CSePlayer* GetSePlayer();
CBgmPlayer* GetBgmPlayer();
CVoicePlayer* GetVoicePlayer();
CMixer* GetMixer();
CRanking& GetRanking();

// Adds the result screen the game state's maker makes to update group 0: 0, or -1 without a maker.
int OpenResultScreen(int kind, int minimumWait, int maximumWait);
// The result screen: stops (or starts) appending this frame's input to the recorded replay.
void SetRecording(bool on);

// For the stage background: the boss variant, and the break bonus (doubled when asked, at most 3200).
void SetBossVariant(int value);
int TakeBreakBonus(bool doubleIt);
