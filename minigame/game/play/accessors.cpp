/*
 * Free functions that stand between the game's tasks and two singletons: tasks go to CTaskManager,
 * and the rest read or write the one CGameState. No value is cached here, so what one task sets is
 * what the next caller sees within the same frame. The input functions show what
 * CGameState::PollInput stored for the current frame, and PollInput also runs down the clock that
 * AddScore checks. The getters for level, option flag and mode switch to the replay's values
 * during playback, while the setters keep writing the game's own.
 */
#include "minigame/game/play/accessors.h"

#include <algorithm>

namespace {
CGameState& S() {
    return *CGameState::Instance();
}
bool ValidKey(int key) {
    return key >= 0 && key < 4;
}
} // namespace

int AddTask(CSharedHandle<CTask> task, int group) {
    const int result = CTaskManager::Instance()->AddToGroup(task, group);
    task.Release();
    return result;
}

int AddTaskToLayer(CTask* task, int layer) {
    return CTaskManager::Instance()->AddToLayer(task, layer);
}

void ResetPlayerHistory(int x, int y) {
    auto& h = S().positionHistory;
    // Every entry gets the start position, so a reader asking for an older position does not see a
    // place from before the reset.
    if (h.size() != 60) h.resize(60);
    std::fill(h.begin(), h.end(), CHistoryPoint{x, y});
}

void PushPlayerHistory(int x, int y) {
    auto& h = S().positionHistory;
    if (h.empty()) return;
    // Dropping the oldest entry before inserting the newest keeps the length fixed, so entry n
    // stays the position of n pushes ago.
    h.pop_back();
    h.insert(h.begin(), CHistoryPoint{x, y});
}

void GetPlayerHistoryXY(int* outX, int* outY, unsigned n) {
    const auto& h = S().positionHistory;
    CHistoryPoint p;
    // With an empty history p keeps its zeros. A negative n passed in turns into a huge unsigned
    // number and so gives the newest entry.
    if (!h.empty()) p = n < h.size() ? h[n] : h.front();
    if (outX) *outX = p.x;
    if (outY) *outY = p.y;
}

void GetPlayerHistory(int out[2], unsigned n) {
    GetPlayerHistoryXY(&out[0], &out[1], n);
}

int GetPlayerHitRect(RECT* out, unsigned n) {
    int p[2];
    GetPlayerHistory(p, n);
    if (out) *out = RECT{p[0] - 8, p[1] - 8, p[0] + 8, p[1] + 8};
    return 1;
}

int GetPlayerFlags() {
    return S().playerFlags;
}
int GetPlayerPower() {
    return S().playerPower;
}
int GetPlayerLives() {
    return S().playerLives;
}
void SetPlayerInitFlag(bool value) {
    S().hudVisible = value;
}

int AddScore(int points) {
    CGameState& s = S();
    // The sum is made in 64 bits and then clamped, so it cannot wrap: 2147483600 plus 100 stores
    // 2147483647.
    if (s.timeLeftMs > 0)
        s.score = static_cast<int32_t>(std::clamp<int64_t>(int64_t(s.score) + points, INT32_MIN, INT32_MAX));
    return s.score;
}
int GetScore() {
    return S().score;
}
int GetTimeLeft() {
    return S().timeLeftMs;
}
void SetTimeLimit(int minutes) {
    CGameState& s = S();
    // 3 minutes store 180500. A negative limit stores 0, and from 35792 minutes on the result is
    // held at INT32_MAX.
    s.timeLeftMs = static_cast<int32_t>(std::clamp<int64_t>(int64_t(minutes) * 60000 + 500, 0, INT32_MAX));
    s.clockStopped = false;
}
void SetClockStopped(bool stopped) {
    S().clockStopped = stopped;
}
void SetBonusValue(int value) {
    S().bonusValue = value;
}

void PushGameEvent(int code) {
    S().eventQueue.push_back(code);
}
int GetGameEvent(int k) {
    auto& q = S().eventQueue;
    if (k < 0 || size_t(k) >= q.size()) {
        // Reading past the end is what consumes the queue, so a reader counts k up from 0 until it
        // gets -1. The first reader to get there empties it for the others too. The swap also
        // gives the storage back, which clear() would not.
        std::vector<int32_t>().swap(q);
        return -1;
    }
    return q[size_t(k)];
}

void SetStageProgress(int value) {
    S().stageProgress = value;
}
int GetStageProgress() {
    return S().stageProgress;
}
int IsBossVariant() {
    return S().bossVariant;
}
int GetCharacterIndex() {
    return S().character;
}
void SetDialogueCue(int row, int line) {
    S().dialogueCueRow = row;
    S().dialogueCueLine = line;
}
int GetDialogueCue(int* outLine) {
    if (outLine) *outLine = S().dialogueCueLine;
    return S().dialogueCueRow;
}

void SetCollisionEnabled(bool enabled) {
    S().collisionEnabled = enabled;
}
bool IsCollisionEnabled() {
    return S().collisionEnabled;
}
bool FindHitRect(const RECT& query, CTask** outOwner, int32_t* outId) {
    CGameState& s = S();
    if (!s.collisionEnabled) return false;
    return s.hitIndex.FindFirst(query, outOwner, outId);
}

int GetInputX() {
    return S().inputX;
}
int GetInputY() {
    return S().inputY;
}
int RepeatInputX(int value) {
    return S().RepeatX(value);
}
int RepeatInputY(int value) {
    return S().RepeatY(value);
}
bool IsKeyHeld(int key) {
    CGameState& s = S();
    return ValidKey(key) && s.keys[key][s.keyHalf];
}
bool IsKeyPressed(int key) {
    CGameState& s = S();
    // PollInput flips keyHalf each frame, so 1 - keyHalf is the half written the frame before. A
    // key held for three frames counts as pressed only in the first.
    return ValidKey(key) && s.keys[key][s.keyHalf] && !s.keys[key][1 - s.keyHalf];
}

int GetGameLevel() {
    const CGameState& s = S();
    return s.playback ? s.replayLevel : s.level;
}
void SetGameLevel(int level) {
    S().level = level >= 0 && level <= 2 ? level : 1;
}
bool GetOptionFlag() {
    const CGameState& s = S();
    return s.playback ? s.replayOptionFlag : s.optionFlag;
}
void SetOptionFlag(bool on) {
    S().optionFlag = on;
}
int GetGameMode() {
    const CGameState& s = S();
    return s.playback ? s.replayMode : s.gameMode;
}
bool IsReplayPlaying() {
    return S().playback;
}
void RequestScene(int kind) {
    // PollInput returns this value before it does anything else and does not reset it, so input
    // and clock stand still until the request is set back to 0.
    S().sceneRequest = kind;
}

bool IsCharacterUnlocked(int character) {
    return character >= 0 && character <= 9 && S().unlocked[character];
}
void SetSelectedCharacter(int character) {
    S().selectedCharacter = character;
}
int GetSelectedCharacter() {
    // The stored choice is not checked when set, only here. A locked character reads as 0 but
    // stays stored, and shows up once it is unlocked.
    const int c = S().selectedCharacter;
    return IsCharacterUnlocked(c) ? c : 0;
}

int Random() {
    return static_cast<int>(S().random.Next() >> 1);
}

CSePlayer* GetSePlayer() {
    return S().sePlayer;
}
CBgmPlayer* GetBgmPlayer() {
    return S().bgmPlayer;
}
CVoicePlayer* GetVoicePlayer() {
    return S().voicePlayer;
}
CMixer* GetMixer() {
    return S().mixer;
}
CRanking& GetRanking() {
    return S().ranking;
}

// The result screen: stops (or starts) appending this frame's input to the recorded replay.
void SetRecording(bool on) {
    S().recording = on;
}

// For the stage background: the boss variant, and the break bonus (doubled when asked, at most 3200).
void SetBossVariant(int value) {
    S().bossVariant = value;
}
int TakeBreakBonus(bool doubleIt) {
    CGameState& s = S();
    const int32_t bonus = s.breakBonus;
    // The caller gets the value from before the doubling: 100 returns 100 and leaves 200 for the
    // next call. From 1600 on, doubling stores 3200.
    if (doubleIt) s.breakBonus = static_cast<int32_t>(std::min<int64_t>(int64_t(bonus) * 2, 3200));
    return bonus;
}

int OpenResultScreen(int kind, int minimumWait, int maximumWait) {
    CTask* (*make)(int, int, int) = S().makeResultScreen;
    if (!make) return -1;
    return AddTask(CSharedHandle<CTask>(make(kind, minimumWait, maximumWait)), 0);
}
