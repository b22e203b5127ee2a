/*
 * Fills the replay buffer in the game state from two sides: a new game writes a header that frames
 * then follow, and a demonstration takes header and frames from a file.
 */
#include "minigame/game/replay.h"

#include "minigame/framework/file.h"

namespace {
// During playback the replay's own settings win over the normal ones; OptionOf and ModeOf choose
// the same way.
int LevelOf(const CGameState& s) {
    return s.playback ? s.replayLevel : s.level;
}
bool OptionOf(const CGameState& s) {
    return s.playback ? s.replayOptionFlag : s.optionFlag;
}
int ModeOf(const CGameState& s) {
    return s.playback ? s.replayMode : s.gameMode;
}
} // namespace

void StartRecording(CGameState& s) {
    std::vector<uint8_t>().swap(s.replayBytes);
    const int mode = ModeOf(s);
    s.recordLimit = mode == 0 ? CGameState::kRecordLimitMode0 : CGameState::kRecordLimitMode1;
    s.replayBytes.reserve(s.recordLimit);
    const int level = LevelOf(s);
    s.replayBytes.push_back(static_cast<uint8_t>(s.character));
    // A level outside 0..2 is stored as 1, the same fallback LoadReplay uses.
    s.replayBytes.push_back(static_cast<uint8_t>(level >= 0 && level <= 2 ? level : 1));
    s.replayBytes.push_back(OptionOf(s) ? 0 : 1);
    s.replayBytes.push_back(mode == 1 ? 1 : 0);
}

void LoadReplay(CGameState& s, const std::string& path) {
    std::vector<uint8_t>().swap(s.replayBytes);
    CFile file;
    if (file.Open(path) == 0 && file.GetSize() >= 4) {
        const uint8_t* p = file.GetData();
        // Each header byte is checked by itself: a character of 12 becomes 0, a level of 7 becomes
        // 1.
        s.character = p[0] < 10 ? p[0] : 0;
        s.replayLevel = p[1] <= 2 ? p[1] : 1;
        s.replayOptionFlag = p[2] == 0;
        s.replayMode = p[3] == 1 ? 1 : 0;
        s.replayBytes.assign(p + 4, p + file.GetSize());
        return;
    }
    s.character = 0;
    s.replayLevel = 1;
    s.replayOptionFlag = true;
    s.replayMode = 0;
    s.replayBytes.assign(100, 0x00);
    s.replayBytes.insert(s.replayBytes.end(), 100, kReplayEnd);
}
