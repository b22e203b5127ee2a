// Watches the whole program running in this process from its game thread: at the end of every frame the
// watcher copies what the test looks at under a lock of its own, and the test waits on those copies (and
// counts frames instead of waiting for fixed times).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "minigame/framework/sound_players.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/game_app.h"
#include "minigame/game/play/game_state.h"
#include "platform/input/input.h"

namespace qrtest {

// How long a wait for the running program may take: generous for a loaded machine or a slow build; every wait
// ends as soon as its condition holds.
constexpr int kProgramPatienceMs = 120000;

class GameWatch {
  public:
    struct Seen {
        uint64_t frames = 0;
        bool recording = false;
        int32_t highScore = 0;
        bool music = false; // the music player has a piece
    };

    GameWatch() {
        SetFrameWatcher([this] { Take(); });
    }
    ~GameWatch() { SetFrameWatcher(nullptr); }
    GameWatch(const GameWatch&) = delete;
    GameWatch& operator=(const GameWatch&) = delete;

    Seen Now() {
        std::lock_guard<std::mutex> hold(lock_);
        return seen_;
    }
    // Waits until what the game thread last saw passes the check; false when the patience ran out or the
    // program ended first.
    template <class F> bool WaitFor(F check, int ms = kProgramPatienceMs) {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait_for(hold, std::chrono::milliseconds(ms), [&] { return ended_ || check(seen_); });
        return check(seen_);
    }
    // Told by the thread that ran the program once it has returned: no more frames will come.
    void ProgramEnded() {
        std::lock_guard<std::mutex> hold(lock_);
        ended_ = true;
        changed_.notify_all();
    }
    bool HasProgramEnded() {
        std::lock_guard<std::mutex> hold(lock_);
        return ended_;
    }
    // Waits until the game has run n more frames.
    bool WaitFrames(uint64_t n) {
        const uint64_t until = Now().frames + n;
        return WaitFor([&](const Seen& s) { return s.frames >= until; });
    }
    // A key held for some frames, then let go for some more.
    void Tap(int key, uint64_t held, uint64_t after) {
        plat::input::FeedKey(key, true);
        WaitFrames(held);
        plat::input::FeedKey(key, false);
        WaitFrames(after);
    }

  private:
    void Take() {
        const CGameState& s = *CGameState::Instance();
        CBgmPlayer* bgm = GetBgmPlayer();
        const bool music = bgm && bgm->Current().Get();
        std::lock_guard<std::mutex> hold(lock_);
        ++seen_.frames;
        seen_.recording = s.recording;
        seen_.highScore = s.highScore;
        seen_.music = music;
        changed_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable changed_;
    Seen seen_;
    bool ended_ = false;
};

} // namespace qrtest
