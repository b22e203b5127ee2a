// The overlay driven by scripted keys through the game state's input, one frame at a time: the pause menu's
// release wait and cursor, the option rows and their repeat pace, the ranking view's selectors and filter
// word, every way out, the veil, and the display-mode request as a window receives it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "minigame/framework/file.h"
#include "minigame/framework/sound_players.h"
#include "minigame/framework/texture.h"
#include "minigame/framework/volume_mixer.h"
#include "minigame/framework/window.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/play/game_state.h"
#include "minigame/game/option_items.h"
#include "minigame/game/pause_menu.h"
#include "minigame/game/settings.h"
#include "minigame/game/play/task_manager.h"
#include "platform/d3d/d3d.h"
#include "platform/gamehost/gamehost.h"
#include "platform/input/input.h"
#include "demo/quillrun/quillrun_demo.h"
#include "testkit/platform/tempdir.h"

namespace {

namespace d3d = plat::d3d;
namespace gh = plat::gamehost;
namespace in = plat::input;

// One frame's keys: the directions (y grows downwards), key 0 (decide) and key 2 (pause).
struct Keys {
    // Frame tests dx and dy only for their sign, so at most one of left and right, and one of up
    // and down, is held in a frame. The member order matters, because the constants below and the
    // case tables fill this struct by position.
    int dx = 0;
    int dy = 0;
    bool decide = false;
    bool pause = false;
};
constexpr Keys kNone{};
constexpr Keys kDown{0, 1};
constexpr Keys kUp{0, -1};
constexpr Keys kLeft{-1, 0};
constexpr Keys kRight{1, 0};
constexpr Keys kDecide{0, 0, true};
constexpr Keys kPauseKey{0, 0, false, true};

// The master volume's lines in memory.
class FakeMixer : public CMixer {
  public:
    // The ratio calls and the saved volumes are stubs that report 0. Only GetVolume and SetVolume
    // work, sharing one list of channel values whichever line is named, and the line numbers are
    // logged so that a test can check them.
    int SetVolumeRatio(int, double) override { return 0; }
    int SetVolume(int line, std::vector<uint32_t> volume) override {
        writes.push_back(line);
        channels = std::move(volume);
        return 0;
    }
    int RestoreVolume(int) override { return 0; }
    int GetVolumeRatio(int, double*) override { return 0; }
    int GetVolume(int line, std::vector<uint32_t>* volume) override {
        // The read is logged before the failure check, so a failed read still counts, and it
        // leaves the caller's vector as it was.
        reads.push_back(line);
        if (readFails) return -1;
        *volume = channels;
        return 0;
    }
    int GetSavedVolume(int, std::vector<uint32_t>*) override { return 0; }
    int SaveVolume(int) override { return 0; }

    std::vector<uint32_t> channels;
    bool readFails = false;
    std::vector<int> reads;
    std::vector<int> writes;
};

// An item that keeps what it was told: the message word as each of its moves finds it.
class RecordingItem : public CMenuItemTask {
  public:
    // This stands in for the real item's Move, so a recording item never changes its own value:
    // what a test finds there was put there by the overlay or by the test.
    void Move(CGameContext*) override { messages.push_back(message); }
    void Draw(CD3DDevice*) override {
        // Stays null, with nothing logged, until a drawing test hands over its list.
        if (drawLog) drawLog->push_back(index);
    }
    std::vector<int32_t> messages;
    std::vector<int>* drawLog = nullptr;
};

// A frame that notes its draws as -1 in the same log.
class RecordingFrame : public COptionScreen {
  public:
    // In the initialiser the outer name is the member and the inner one the parameter. The value
    // -1 lies below the list positions that the items log, so the frame cannot be mistaken for one
    // of them.
    explicit RecordingFrame(std::vector<int>* log) : COptionScreen(0), log(log) {}
    void Draw(CD3DDevice*) override { log->push_back(-1); }
    std::vector<int>* log;
};

// A window of its own thread that logs every message it receives.
class FakeGameWindow {
  public:
    static constexpr uint32_t kStop = gh::WM_USER + 1;
    static constexpr uint32_t kMark = gh::WM_USER + 2;

    // The window is created on the thread that runs its message loop, because messages are
    // delivered to the queue of the creating thread. The constructor then waits on the promise, so
    // hwnd is set before a test can post to it.
    FakeGameWindow() {
        gh::ClassInfo info;
        info.proc = [](gh::Hwnd h, uint32_t m, gh::WParam w, gh::LParam l) {
            return gh::DefWindowProc(h, m, w, l);
        };
        info.className = "QRPAUSEFAKE";
        gh::RegisterClass(info);
        std::promise<gh::Hwnd> made;
        // Started in the constructor body and not in an initialiser: thread_ is declared first,
        // and the mutex, the condition variable and the log that the loop uses must be constructed
        // before it runs.
        thread_ = std::thread([this, &made] {
            made.set_value(gh::CreateWindowEx(0, "QRPAUSEFAKE", "game", gh::WS_CAPTION, 0, 0, 806, 628,
                                              nullptr, nullptr, nullptr, nullptr));
            gh::Msg m;
            while (gh::GetMessage(&m, nullptr, 0, 0) > 0) {
                // PostQuitMessage acts on the calling thread's queue, so the window's own thread
                // has to call it. GetMessage then returns 0 and the loop ends. The stop message
                // itself is not logged.
                if (m.message == kStop) {
                    gh::PostQuitMessage(0);
                    continue;
                }
                {
                    // The inner block gives the lock up before the notification and the dispatch,
                    // so a woken waiter can take it at once and the window procedure does not run
                    // under it.
                    std::lock_guard<std::mutex> hold(mutex_);
                    log_.push_back(m);
                }
                changed_.notify_all();
                gh::DispatchMessage(&m);
            }
        });
        hwnd = made.get_future().get();
    }
    ~FakeGameWindow() {
        // The stop message has to go out before the join, which waits for the loop to end. The
        // join in turn keeps the log and the mutex alive until the thread has finished with them.
        if (hwnd) gh::PostMessage(hwnd, kStop, 0, 0);
        thread_.join();
    }
    // Everything posted from this thread before has arrived; the toggles received so far.
    std::vector<gh::Msg> Toggles() {
        // Each call posts a mark with a new number. Messages from one thread arrive in order, so
        // once this mark is in the log so is everything posted before it, and a mark left by an
        // earlier call cannot end the wait early.
        const auto mark = ++marks_;
        gh::PostMessage(hwnd, kMark, mark, 0);
        std::unique_lock<std::mutex> hold(mutex_);
        // The log is searched again at each wake-up, since a notification may stand for some other
        // message. The wait is bounded, so a lost mark gives a late answer instead of a test that
        // hangs.
        changed_.wait_for(hold, std::chrono::minutes(2), [&] {
            for (const gh::Msg& m : log_)
                if (m.message == kMark && m.wParam == mark) return true;
            return false;
        });
        std::vector<gh::Msg> toggles;
        for (const gh::Msg& m : log_)
            if (m.message == kToggleDisplayModeMessage) toggles.push_back(m);
        return toggles;
    }

    gh::Hwnd hwnd = nullptr;

  private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<gh::Msg> log_;
    gh::WParam marks_ = 0;
};

// Each test gets fresh singletons, a device that records its calls, and a game state whose sound
// players and mixer are members of this fixture. Tests drive the overlay through Frame and its
// helpers, then look at its fields, the players or the recorded draws.
class PauseMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both singletons are dropped before anything is set up, so scene requests, options or
        // tasks left by an earlier test cannot leak into this one.
        CGameState::DestroyInstance();
        CTaskManager::DestroyInstance();
        in::Reset();
        in::FeedFocus(true);
        RefreshCurrentDirectory();
        script.noDirect3D = true;
        use = std::make_unique<d3d::ScopedScript>(&script);
        auto* dev = new CD3DDevice;
        recorder = new d3d::RecordingDevice(false);
        dev->device = recorder;
        device = CSharedHandle<CD3DDevice>(dev);
        context =
            std::make_unique<CGameContext>(new CDeviceLock, device, CSharedHandle<CSoundDevice>(), nullptr);
        // Effects whose files do not exist still take their slots, so the overlay's sound is queued.
        for (int i = 0; i < 4; ++i) se.Load("se/missing" + std::to_string(i) + ".wav", nullptr);
        // The game state gets plain pointers to fixture members, so TearDown destroys it while
        // they still exist.
        CGameState& s = State();
        s.sePlayer = &se;
        s.voicePlayer = &voice;
        s.bgmPlayer = &music;
        s.mixer = &mixer;
    }
    void TearDown() override {
        menu.reset();
        CTaskManager::DestroyInstance();
        CGameState::DestroyInstance();
        // The context was given its own handle to the device, so it goes before the fixture's
        // handle is released. From then on recorder must not be used.
        context.reset();
        device.Release();
        ReleaseUnusedTextures();
        in::Reset();
        SetCurrentDirectoryPath("");
    }

    // Asks for the instance at each call, because a kept pointer would dangle after
    // DestroyInstance.
    CGameState& State() { return *CGameState::Instance(); }

    // One overlay frame: this frame's keys are read as the game loop reads them, then the overlay moves.
    void Frame(const Keys& k) {
        // All six keys are fed each frame, pressed or not, so a key missing from k counts as
        // released. Repeating the same Keys in successive frames is what holding a key means in
        // these tests.
        in::FeedKey(in::vk::Left, k.dx < 0);
        in::FeedKey(in::vk::Right, k.dx > 0);
        in::FeedKey(in::vk::Up, k.dy < 0);
        in::FeedKey(in::vk::Down, k.dy > 0);
        in::FeedKey(in::vk::Space, k.decide);
        // The fifteenth letter after A is P, the pause key.
        in::FeedKey(in::vk::A + 15, k.pause);
        // Polling must come before the move: the overlay reads its keys from the game state, so
        // the other order would show it the keys of the frame before.
        State().PollInput(nullptr, true);
        menu->Move(context.get());
    }
    // The keys for one frame, then a frame with none.
    void Tap(const Keys& k) {
        // The empty frame releases the keys, so the next Tap counts as a new press and not as a
        // held key. The overlay therefore moves twice for each Tap.
        Frame(k);
        Frame(kNone);
    }
    // A new overlay in the mode, moved until its screen takes keys.
    void Open(int mode) {
        // The new overlay is constructed before the assignment destroys the old one, so both exist
        // for a moment.
        menu = std::make_unique<CPauseMenu>(mode);
        // Interactive is checked before each empty frame, so the loop stops at the first state
        // that takes keys and spends no extra frames there; the blink test counts on this. Five
        // frames is the limit, and a failed assertion leaves only this helper, not the calling
        // test.
        for (int i = 0; i < 5 && !Interactive(); ++i) Frame(kNone);
        ASSERT_TRUE(Interactive()) << menu->state;
    }
    bool Interactive() const {
        return menu->state == CPauseMenu::kPauseMenu || menu->state == CPauseMenu::kOptionScreen ||
               menu->state == CPauseMenu::kRankingBottomRow;
    }
    // The option screen from the title with the cursor on the row.
    void OpenOptionRow(int row) {
        Open(1);
        // The cursor starts at -1, so reaching a row takes one press more than its number: row 3
        // needs four, by way of 0, 1 and 2. This holds only from the title, because from the pause
        // the level row is jumped over.
        for (int i = 0; i <= row; ++i) Tap(kDown);
        ASSERT_EQ(menu->cursor, row);
    }
    // The overlay's items exchanged for recording ones of the same index and value.
    std::vector<RecordingItem*> RecordItems() {
        // The items are replaced in their places in the list, and the handles own the new ones.
        // The returned plain pointers are good only while the overlay keeps those items, so they
        // must be fetched again after each Open.
        std::vector<RecordingItem*> out;
        for (auto& h : menu->items) {
            auto* r = new RecordingItem;
            r->index = h.Get()->index;
            r->value = h.Get()->value;
            r->cursor = h.Get()->cursor;
            h = CSharedHandle<CMenuItemTask>(r);
            out.push_back(r);
        }
        return out;
    }
    void ExpectItemCursors(int want) {
        for (size_t i = 0; i < menu->items.size(); ++i)
            EXPECT_EQ(menu->items[i].Get()->cursor, want) << "item " << i;
    }
    bool Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        // WriteFile takes a path relative to the temporary root, so the root and its separator are
        // cut off the game directory: with the root /t/x and the game directory /t/x/game, the
        // name starts with game/.
        return dir.WriteFile(dir.GameDir().substr(dir.Path().size() + 1) + "/" + name, bytes);
    }

    tk::TempGameDir dir;
    d3d::Script script;
    // Declared after the script it points to, so it is destroyed first.
    std::unique_ptr<d3d::ScopedScript> use;
    d3d::RecordingDevice* recorder = nullptr; // owned by the device
    CSharedHandle<CD3DDevice> device;
    std::unique_ptr<CGameContext> context;
    CSePlayer se;
    CVoicePlayer voice;
    CBgmPlayer music;
    FakeMixer mixer;
    std::unique_ptr<CPauseMenu> menu;
};

// Opening.

TEST_F(PauseMenuTest, EachModeOpensItsScreenAndAnyOtherGivesThePauseMenu) {
    struct Case {
        int mode, storedMode;
        int32_t stateAfterFirstMove;
    };
    const Case cases[] = {
        {0, 0, CPauseMenu::kPauseStart}, {1, 1, CPauseMenu::kOptionSetUp}, {2, 2, CPauseMenu::kRankingSetUp},
        {3, 0, CPauseMenu::kPauseStart}, {-1, 0, CPauseMenu::kPauseStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The constructor enters the overlay in layer 6 of the task manager. A new manager for
        // each case keeps the previous overlay out of the count below.
        CTaskManager::DestroyInstance();
        menu = std::make_unique<CPauseMenu>(c.mode);
        EXPECT_EQ(menu->mode, c.storedMode);
        ASSERT_EQ(CTaskManager::Instance()->layers[6].size(), 1u);
        EXPECT_EQ(CTaskManager::Instance()->layers[6][0], menu.get());
        Frame(kNone);
        EXPECT_EQ(menu->state, c.stateAfterFirstMove);
        EXPECT_FALSE(menu->IsFinished());
    }
}

TEST_F(PauseMenuTest, SetUpsMakeTheirItemsInOrderAndTheOptionScreenPlaysItsSound) {
    Open(1);
    ASSERT_EQ(menu->items.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        auto* row = dynamic_cast<COptionItem*>(menu->items[size_t(i)].Get());
        ASSERT_NE(row, nullptr) << i;
        EXPECT_EQ(row->index, i);
        // The last row, the return entry, stands apart at x 300. The rows are 64 apart, which puts
        // it at y 80 + 7 * 64 = 528.
        EXPECT_FLOAT_EQ(row->targetX, i == 7 ? 300.0f : 32.0f);
        EXPECT_FLOAT_EQ(row->y, 80.0f + 64.0f * float(i));
    }
    ASSERT_NE(menu->frame.Get(), nullptr);
    EXPECT_EQ(menu->frame.Get()->mode, 0);
    EXPECT_EQ(menu->cursor, -1);
    // Open runs several frames, yet the queue holds one entry, so the sound is requested once and
    // not in each frame.
    ASSERT_EQ(se.Queue().size(), 1u);
    EXPECT_EQ(se.Queue()[0].index, 2);
    EXPECT_EQ(se.Queue()[0].mode, 2);

    Open(2);
    ASSERT_EQ(menu->items.size(), 14u);
    for (int i = 0; i < 10; ++i) {
        // The list order is fixed: places 0 to 9 are the ranking lines, 10 to 12 the selectors and
        // 13 the return entry. Other tests reach a selector as item 10 + k.
        auto* line = dynamic_cast<CRankingRow*>(menu->items[size_t(i)].Get());
        ASSERT_NE(line, nullptr) << i;
        EXPECT_EQ(line->index, i);
        EXPECT_FLOAT_EQ(line->targetX, 24.0f);
        EXPECT_FLOAT_EQ(line->targetY, 80.0f + 43.0f * float(i));
    }
    const float selectorX[3] = {20, 220, 360};
    for (int k = 0; k < 3; ++k) {
        auto* selector = dynamic_cast<CRankingSelector*>(menu->items[size_t(10 + k)].Get());
        ASSERT_NE(selector, nullptr) << k;
        // Selector indices start again at 0, so an index alone does not identify an item in this
        // list; its place does.
        EXPECT_EQ(selector->index, k);
        EXPECT_FLOAT_EQ(selector->targetX, selectorX[k]);
        EXPECT_FLOAT_EQ(selector->y, 528.0f);
    }
    auto* back = dynamic_cast<COptionItem*>(menu->items[13].Get());
    ASSERT_NE(back, nullptr);
    // The return entry is the same kind of item as on the option screen and keeps index 7 there
    // and here, although its place in this list is 13.
    EXPECT_EQ(back->index, 7);
    EXPECT_FLOAT_EQ(back->targetX, 580.0f);
    EXPECT_FLOAT_EQ(back->y, 528.0f);
    ASSERT_NE(menu->frame.Get(), nullptr);
    EXPECT_EQ(menu->frame.Get()->mode, 1);
    EXPECT_EQ(se.Queue().size(), 1u); // the ranking view plays nothing
}

// The pause menu.

TEST_F(PauseMenuTest, ThePressThatPausedClosesNothingUntilTheKeyIsReleasedAndPressedAgain) {
    // Made directly and not through Open, whose empty frames would release the key before the hold
    // begins.
    menu = std::make_unique<CPauseMenu>(0);
    for (int i = 0; i < 30; ++i) Frame(kPauseKey);
    EXPECT_EQ(menu->state, CPauseMenu::kPauseRelease);
    EXPECT_FALSE(menu->IsFinished());
    Frame(kNone);
    EXPECT_EQ(menu->state, CPauseMenu::kPauseMenu);
    for (int i = 0; i < 5; ++i) Frame(kNone);
    EXPECT_FALSE(menu->IsFinished());
    Frame(kPauseKey);
    EXPECT_TRUE(menu->IsFinished());
    // The value -999 marks a finished overlay. With sceneRequest still 0 the game goes on, whereas
    // a reset to the title leaves 2 there.
    EXPECT_EQ(menu->state, -999);
    EXPECT_EQ(State().sceneRequest, 0);
}

TEST_F(PauseMenuTest, AVerticalPressWithAButtonInTheSameFrameMovesOnlyTheCursor) {
    struct Case {
        Keys keys;
        int cursor;
    };
    // The cursor starts at 0 of three entries, so down gives 1 and up wraps to 2. Had the button
    // also acted, entry 1 would have finished the overlay and entry 2 would have filled the item
    // list.
    const Case cases[] = {
        {{0, 1, true}, 1},
        {{0, -1, true}, 2}, // wraps upwards onto "Option" without opening it
        {{0, 1, false, true}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        Open(0);
        Frame(c.keys);
        EXPECT_EQ(menu->cursor, c.cursor);
        EXPECT_EQ(menu->state, CPauseMenu::kPauseMenu);
        EXPECT_FALSE(menu->IsFinished());
        EXPECT_TRUE(menu->items.empty());
    }
    Open(0);
    Frame(kNone);
    for (int want : {1, 2, 0}) {
        Tap(kDown);
        EXPECT_EQ(menu->cursor, want);
    }
}

TEST_F(PauseMenuTest, EveryWayOutFinishesAndTheOptionsOpenedFromThePauseReturnToIt) {
    struct Case {
        const char* name;
        int mode;
        std::vector<Keys> taps;
        bool finished;
        int sceneRequest;
        int gameMode;
        int32_t state; // while not finished
    };
    // The taps can be followed by cursor: in the pause menu, up goes from 0 to 2, the options, and
    // key 0 opens them. There the cursor starts at -1, up lands on row 7, the return entry, and
    // key 0 leads back to the pause menu.
    const Case cases[] = {
        {"pause: return to the game", 0, {kDecide}, true, 0, 1, -999},
        {"pause: reset to the title", 0, {kDown, kDecide}, true, 2, 1, -999},
        {"pause: the pause key anew", 0, {kPauseKey}, true, 0, 1, -999},
        {"pause: options", 0, {kUp, kDecide}, false, 0, 1, CPauseMenu::kOptionScreen},
        {"options from the pause: return",
         0,
         {kUp, kDecide, kUp, kDecide},
         false,
         0,
         1,
         CPauseMenu::kPauseMenu},
        {"options from the title: return", 1, {kUp, kDecide}, true, 0, 0, -999},
        {"options: key 0 on another row", 1, {kDown, kDecide}, false, 0, 1, CPauseMenu::kOptionScreen},
        {"ranking: the return entry", 2, {kLeft, kDecide}, true, 0, 0, -999},
        {"ranking: key 0 on a selector", 2, {kRight, kDecide}, false, 0, 1, CPauseMenu::kRankingListOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State().sceneRequest = 0;
        // Starts at 1 so that a write of 0 shows. Leaving the options or the ranking opened from
        // the title sets it to 0, while the ways out of the pause menu leave it alone.
        State().gameMode = 1;
        Open(c.mode);
        for (const Keys& k : c.taps) Tap(k);
        // A return from the options stops first in the release wait, so one more frame without
        // keys is needed before the pause menu takes input again.
        Frame(kNone);
        EXPECT_EQ(menu->IsFinished(), c.finished);
        EXPECT_EQ(menu->state, c.state);
        EXPECT_EQ(State().sceneRequest, c.sceneRequest);
        EXPECT_EQ(State().gameMode, c.gameMode);
    }
    // Back in the pause menu: the cursor on "Return" "Game", the option rows gone, the menu working.
    Open(0);
    Tap(kUp);
    Tap(kDecide);
    ASSERT_EQ(menu->items.size(), 8u);
    CMenuItemTask* row = menu->items[0].Get();
    // This second handle keeps the row alive once the overlay has cleared its list; without it,
    // reading row->finished below could touch a deleted object.
    CSharedHandle<CMenuItemTask> keep = menu->items[0];
    Tap(kUp);
    Tap(kDecide);
    EXPECT_TRUE(row->finished);
    EXPECT_TRUE(menu->items.empty());
    Frame(kNone);
    EXPECT_EQ(menu->state, CPauseMenu::kPauseMenu);
    // The cursor was on entry 2 when the options were opened, so 0 shows that it is set anew on
    // the way back.
    EXPECT_EQ(menu->cursor, 0);
    Tap(kDown);
    Tap(kDecide);
    EXPECT_TRUE(menu->IsFinished());
    EXPECT_EQ(State().sceneRequest, 2);
}

// The option screen.

TEST_F(PauseMenuTest, FromThePauseTheOptionCursorJumpsOverTheLevelRow) {
    Open(0);
    Tap(kUp);
    Tap(kDecide);
    ASSERT_EQ(menu->state, CPauseMenu::kOptionScreen);
    ASSERT_TRUE(menu->fromPause);
    // Row 1, the level, is passed over in both directions: down goes from 0 to 2 and up from 2 to
    // 0. The wrap from 0 to 7 and back to 0 is unaffected.
    const std::pair<Keys, int> steps[] = {{kDown, 0}, {kDown, 2}, {kDown, 3}, {kUp, 2},
                                          {kUp, 0},   {kUp, 7},   {kDown, 0}, {kDown, 2}};
    for (const auto& [keys, want] : steps) {
        Tap(keys);
        EXPECT_EQ(menu->cursor, want);
        ExpectItemCursors(want);
    }
    // The level cannot change from here.
    State().level = 1;
    for (const Keys& k : {kLeft, kRight}) Tap(k);
    EXPECT_EQ(State().level, 1);

    OpenOptionRow(0);
    Tap(kDown);
    EXPECT_EQ(menu->cursor, 1); // from the title the level row is reached
}

TEST_F(PauseMenuTest, FirstPressesLandOnTheEndsOfTheRows) {
    struct Case {
        int mode;
        Keys keys;
        int cursor, itemCursor;
    };
    const Case cases[] = {
        {1, kDown, 0, 0},
        {1, kUp, 7, 7},
        {2, kRight, 0, 0},
        {2, kLeft, 3, 7}, // the return row lights as kind 7
    };
    // The overlay's own cursor and the one it hands to its items can differ. In the ranking view
    // position 3 is passed on as 7, the index of the return entry, while positions 0 to 2 go out
    // unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.cursor);
        Open(c.mode);
        ExpectItemCursors(-1);
        Tap(c.keys);
        EXPECT_EQ(menu->cursor, c.cursor);
        ExpectItemCursors(c.itemCursor);
    }
}

TEST_F(PauseMenuTest, TheLevelWrapsAndTheMessageFlagToggles) {
    struct Case {
        int row;
        int before;
        Keys keys;
        int after;
    };
    // The level runs from 0 to 2 and wraps both ways: right from 2 gives 0, left from 0 gives 2.
    // Row 2 holds a flag, written in this table as 0 or 1.
    const Case cases[] = {
        {1, 1, kRight, 2}, {1, 2, kRight, 0}, {1, 0, kLeft, 2},
        {1, 1, kLeft, 0},  {2, 1, kLeft, 0},  {2, 0, kRight, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " from " << c.before);
        OpenOptionRow(c.row);
        State().level = c.row == 1 ? c.before : 1;
        State().optionFlag = c.row == 2 ? c.before != 0 : true;
        Tap(c.keys);
        EXPECT_EQ(c.row == 1 ? State().level : int(State().optionFlag), c.after);
    }
}

TEST_F(PauseMenuTest, MasterVolumeStepsBy4369WithinItsRange) {
    struct Case {
        std::vector<uint32_t> before;
        Keys keys;
        std::vector<uint32_t> after;
    };
    // The step is 65535 / 15, so fifteen steps span the range. Each channel is limited on its own:
    // from 30000 and 4000 a step down gives 25631 and 0, since the second has less than a step
    // left and its unsigned value must not wrap.
    const Case cases[] = {
        {{4369}, kLeft, {0}},
        {{0}, kLeft, {0}},
        {{65535}, kRight, {65535}},
        {{61166}, kRight, {65535}},
        {{30000, 4000}, kLeft, {25631, 0}},
        {{0, 61165}, kRight, {4369, 65534}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before[0]);
        OpenOptionRow(3);
        mixer.channels = c.before;
        // The logs are cleared after the row is reached, because the frames spent getting there
        // read the mixer as well.
        mixer.reads.clear();
        mixer.writes.clear();
        Tap(c.keys);
        EXPECT_EQ(mixer.channels, c.after);
        // The master row reads the mixer too, every frame; every read and the one write are of control 0.
        EXPECT_FALSE(mixer.reads.empty());
        for (int control : mixer.reads) EXPECT_EQ(control, 0);
        // One write is expected for each press, even in the cases at an end of the range where the
        // value stays the same.
        EXPECT_EQ(mixer.writes, std::vector<int>{0});
    }
    // A failed read, an empty one and no mixer change nothing.
    OpenOptionRow(3);
    mixer.writes.clear();
    mixer.readFails = true;
    Tap(kRight);
    mixer.readFails = false;
    mixer.channels.clear();
    Tap(kLeft);
    EXPECT_TRUE(mixer.writes.empty());
    // No expectation follows: the press only has to get through without a mixer to call.
    State().mixer = nullptr;
    Tap(kRight);
}

TEST_F(PauseMenuTest, PlayerVolumesMoveBySixStepsOfTheirSquareRoot) {
    struct Case {
        int row;
        int32_t before;
        Keys keys;
        int32_t after;
    };
    // A volume v counts as the whole part of the square root of -v, in steps, and is written back
    // as minus the square. So -100 is 10 steps and left makes it 16, giving -256, while -2500 is
    // 50 steps and right makes it 44, giving -1936. Steps are kept between 0 and 100.
    const Case cases[] = {
        {4, -10000, kLeft, -10000}, // 100 steps is the floor
        {4, -35, kRight, 0},        // 5 steps, raised past 0
        {5, -100, kLeft, -256},     {6, -2500, kRight, -1936},
        {6, 0, kRight, 0},          {4, 300, kLeft, -36}, // a positive volume counts as 0
        {5, -20000, kRight, -8836},                       // one below the floor counts as 100 steps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " from " << c.before);
        OpenOptionRow(c.row);
        int32_t* volume = c.row == 4 ? &voice.volume : c.row == 5 ? &music.volume : &se.volume;
        *volume = c.before;
        Tap(c.keys);
        EXPECT_EQ(*volume, c.after);
    }
}

TEST_F(PauseMenuTest, AHeldLeftChangesAtThePressTwentyFramesLaterAndThenEverySix) {
    const std::vector<int> expected = {0, 20, 26, 32, 38};
    for (int row : {3, 4, 5, 6}) {
        SCOPED_TRACE(row);
        OpenOptionRow(row);
        // All volumes start at the top so that none of the five changes is hidden by a limit: the
        // master falls to 65535 - 5 * 4369 = 43690, and a player's volume to 30 steps, which is
        // -900.
        mixer.channels = {65535, 65535};
        voice.volume = music.volume = se.volume = 0;
        auto reading = [&] {
            return row == 3   ? int64_t(mixer.channels[0])
                   : row == 4 ? voice.volume
                   : row == 5 ? music.volume
                              : se.volume;
        };
        std::vector<int> changes;
        for (int frame = 0; frame < 40; ++frame) {
            // Compares the value before and after each frame, so the list holds frame numbers and
            // not amounts. Frame 0 is a fresh press, because OpenOptionRow ends with the keys
            // released.
            const int64_t before = reading();
            Frame(kLeft);
            if (reading() != before) changes.push_back(frame);
        }
        EXPECT_EQ(changes, expected);
    }
}

TEST_F(PauseMenuTest, TheScreenModeRowPostsTheToggleToTheGameWindowWithBothParametersZero) {
    FakeGameWindow window;
    ASSERT_NE(window.hwnd, nullptr);
    context->mainWindow = window.hwnd;
    in::FeedFocus(true);
    OpenOptionRow(0);
    std::vector<int> posts;
    size_t seen = 0;
    for (int frame = 0; frame < 33; ++frame) {
        Frame(kLeft);
        // Toggles gives all toggles since the window was made, so a longer list means that this
        // frame posted. Two posts in one frame would add a single entry here, but the count of
        // four below would show them.
        const std::vector<gh::Msg> toggles = window.Toggles();
        if (toggles.size() > seen) posts.push_back(frame);
        seen = toggles.size();
    }
    EXPECT_EQ(posts, (std::vector<int>{0, 20, 26, 32}));
    const std::vector<gh::Msg> toggles = window.Toggles();
    ASSERT_EQ(toggles.size(), 4u);
    for (const gh::Msg& m : toggles) {
        EXPECT_EQ(m.hwnd, window.hwnd);
        EXPECT_EQ(m.wParam, 0u);
        EXPECT_EQ(m.lParam, 0);
    }
    // Other rows post nothing.
    Frame(kNone);
    // Moves on to the level row, where left changes the level and must not reach the window.
    Tap(kDown);
    Tap(kLeft);
    EXPECT_EQ(window.Toggles().size(), 4u);
}

// The ranking view.

TEST_F(PauseMenuTest, ClosingASelectorSendsTheFilterWordToEveryItem) {
    struct Case {
        int gameMode, character, level;
        uint32_t word;
    };
    // The word has 0xA5 in its top byte, then the game mode, the character and the level, one byte
    // each: 1, 10 and 2 give A5 01 0A 02. A character of 11 or -1 lies outside the selector's
    // range of 0 to 10 and is sent as 0.
    const Case cases[] = {
        {1, 10, 2, 0xA5010A02u}, {0, 0, 1, 0xA5000001u},  {0, 1, 0, 0xA5000100u},
        {1, 11, 2, 0xA5010002u}, {0, -1, 1, 0xA5000001u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        Open(2);
        std::vector<RecordingItem*> items = RecordItems();
        ASSERT_EQ(items.size(), 14u);
        Tap(kRight);
        // A single frame and not a Tap: the items must see the new message in the very frame of
        // the press. The opened selector gets 1 and the others 0.
        Frame(kDecide);
        ASSERT_EQ(menu->state, CPauseMenu::kRankingListOpen);
        for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i]->messages.back(), i == 10 ? 1 : 0) << i;
        Frame(kNone);
        // Set directly and not stepped with keys, since stepping wraps and could never produce 11
        // or -1.
        items[10]->value = c.gameMode;
        items[11]->value = c.character;
        items[12]->value = c.level;
        Frame(kDecide);
        EXPECT_EQ(menu->state, CPauseMenu::kRankingBottomRow);
        EXPECT_EQ(menu->cursor, 0);
        // The message is a signed word and 0xA5 sets its top bit, so it is converted before the
        // comparison.
        for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(uint32_t(items[i]->messages.back()), c.word) << i;
    }
}

TEST_F(PauseMenuTest, AnOpenListStepsItsSelectorWithWrapAndAHorizontalKeyClosesAndMovesOn) {
    struct Case {
        int selector;
        int32_t before;
        Keys step;
        int32_t after;
    };
    // The three selectors hold two, eleven and three values. Stepping wraps at both ends, so up
    // from 0 gives 1, 10 and 2 in turn.
    const Case cases[] = {
        {0, 1, kDown, 0},  {0, 0, kUp, 1},   {1, 0, kUp, 10},
        {1, 10, kDown, 0}, {2, 2, kDown, 0}, {2, 0, kUp, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "selector " << c.selector << " from " << c.before);
        Open(2);
        std::vector<RecordingItem*> items = RecordItems();
        // The cursor starts at -1, so selector 2 takes three presses to the right.
        for (int i = 0; i <= c.selector; ++i) Tap(kRight);
        items[size_t(10 + c.selector)]->value = c.before;
        // The direction that opens the list, held on, does not also step the value.
        for (int i = 0; i < 10; ++i) Frame(c.step);
        ASSERT_EQ(menu->state, CPauseMenu::kRankingListOpen);
        EXPECT_EQ(items[size_t(10 + c.selector)]->value, c.before);
        Frame(kNone);
        Tap(c.step);
        EXPECT_EQ(items[size_t(10 + c.selector)]->value, c.after);
    }
    // Right closes the list and moves on; held, it moves no further until it repeats.
    Open(2);
    RecordItems();
    Tap(kRight);
    Tap(kDecide);
    ASSERT_EQ(menu->state, CPauseMenu::kRankingListOpen);
    // The first of the ten frames closes the list and moves the cursor from 0 to 1; the other nine
    // must leave it there.
    for (int i = 0; i < 10; ++i) Frame(kRight);
    EXPECT_EQ(menu->state, CPauseMenu::kRankingBottomRow);
    EXPECT_EQ(menu->cursor, 1);
    ExpectItemCursors(1);
    // Left from the first selector wraps onto the return entry.
    Frame(kNone);
    Tap(kLeft);
    // A vertical key opens the list just as key 0 does.
    Tap(kDown);
    ASSERT_EQ(menu->state, CPauseMenu::kRankingListOpen);
    Frame(kLeft);
    EXPECT_EQ(menu->cursor, 3);
    ExpectItemCursors(7);
    Frame(kNone);
    Tap(kDecide);
    EXPECT_TRUE(menu->IsFinished());
}

TEST_F(PauseMenuTest, AnOpenListWithoutItsSelectorFallsBackToTheBottomRow) {
    Open(2);
    Tap(kRight);
    Tap(kDecide);
    ASSERT_EQ(menu->state, CPauseMenu::kRankingListOpen);
    // Cuts off the three selectors and the return entry, leaving just the ranking lines. The
    // overlay must notice that place 10 is gone and not read past the end, and the cursor returns
    // to its opening value.
    menu->items.resize(10);
    Frame(kDown);
    EXPECT_EQ(menu->state, CPauseMenu::kRankingBottomRow);
    EXPECT_EQ(menu->cursor, -1);
}

// Drawing.

TEST_F(PauseMenuTest, TheVeilCoversTheFrameAndOnlyThePauseMenuDrawsItsTexts) {
    ASSERT_TRUE(Write("tex/ASCII.cz2", tk::QrAsciiTexture()));
    using Call = d3d::RecordingDevice::Call;
    auto draws = [&] {
        // The list points into the recorder's log, so it has to be used before the log is cleared
        // or grows.
        std::vector<const Call*> out;
        for (const Call& c : recorder->Calls())
            if (c.kind == d3d::RecordingDevice::kDraw) out.push_back(&c);
        return out;
    };
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        Open(mode);
        ASSERT_NE(menu->text.texture.Get(), nullptr);
        const d3d::Texture* ascii = menu->text.texture.Get()->texture;
        // Drops what was recorded while opening, so the first entry below is the first draw of
        // this one Draw call: the veil must lie beneath everything else.
        recorder->ClearLog();
        menu->Draw(device.Get());
        const std::vector<const Call*> all = draws();
        ASSERT_FALSE(all.empty());
        const Call& veil = *all[0];
        EXPECT_EQ(veil.drawState.fvf, d3d::kFvfColoured);
        EXPECT_EQ(veil.texture, nullptr);
        EXPECT_EQ(veil.primitive, d3d::kPrimTriangleStrip);
        EXPECT_EQ(veil.primitiveCount, 2u);
        EXPECT_EQ(veil.drawState.render[d3d::kRsAlphaBlendEnable], 1u);
        EXPECT_EQ(veil.drawState.render[d3d::kRsSrcBlend], uint32_t(d3d::kBlendSrcAlpha));
        EXPECT_EQ(veil.drawState.render[d3d::kRsDestBlend], uint32_t(d3d::kBlendInvSrcAlpha));
        ASSERT_EQ(veil.vertices.size(), 4 * sizeof(d3d::ColouredVertex));
        d3d::ColouredVertex v[4];
        std::memcpy(v, veil.vertices.data(), sizeof v);
        // An 800 by 600 frame moved by half a pixel, which lines the corners up with Direct3D 9's
        // pixel centres. The order is that of a strip: top left, top right, bottom left, bottom
        // right.
        const float corners[4][2] = {{-0.5f, -0.5f}, {799.5f, -0.5f}, {-0.5f, 599.5f}, {799.5f, 599.5f}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(v[i].x, corners[i][0]);
            EXPECT_FLOAT_EQ(v[i].y, corners[i][1]);
            // Black with an alpha of 0xB0, which is 176 of 255, so about 31 percent of the picture
            // below shows through.
            EXPECT_EQ(v[i].diffuse, 0xB0000000u);
        }
        int texts = 0;
        // Counts the draws that use the pause menu's own text texture; what items draw with other
        // textures does not matter.
        for (const Call* c : all) texts += c->texture == ascii;
        if (mode == 0)
            EXPECT_GT(texts, 0);
        else
            EXPECT_EQ(texts, 0);
    }
}

TEST_F(PauseMenuTest, TheOptionScreenAndTheRankingViewDrawTheFrameThenEveryItemInListOrder) {
    std::vector<int> log;
    auto record = [&] {
        menu->frame = CSharedHandle<COptionScreen>(new RecordingFrame(&log));
        for (RecordingItem* item : RecordItems()) item->drawLog = &log;
        // Items are renumbered by their place in the list. In the ranking view the indices 0 to 2
        // and 7 occur twice, so the log could not otherwise tell a line from a selector or the
        // return entry.
        for (size_t i = 0; i < menu->items.size(); ++i) menu->items[i].Get()->index = int(i);
    };
    auto drawn = [&] {
        log.clear();
        menu->Draw(device.Get());
        return log;
    };
    const std::vector<int> options = {-1, 0, 1, 2, 3, 4, 5, 6, 7};
    const std::vector<int> ranking = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    Open(1);
    // Must come after Open, since the set-up states make the frame and the items that are replaced
    // here.
    record();
    EXPECT_EQ(drawn(), options);
    Open(2);
    record();
    EXPECT_EQ(drawn(), ranking);
    Tap(kRight);
    Frame(kDecide);
    ASSERT_EQ(menu->state, CPauseMenu::kRankingListOpen);
    EXPECT_EQ(drawn(), ranking);
    // Back in the pause menu the frame is no longer drawn.
    Open(0);
    Tap(kUp);
    Tap(kDecide);
    record();
    EXPECT_EQ(drawn(), options);
    Tap(kUp);
    Tap(kDecide);
    EXPECT_EQ(menu->state, CPauseMenu::kPauseRelease);
    // The recording frame would have logged -1 if it were still drawn, so an empty log means that
    // neither it nor an item was.
    EXPECT_TRUE(drawn().empty());
}

TEST_F(PauseMenuTest, TheWordPauseShowsFromTheSeventeenthToTheFortySeventhOfEveryFortyEightFrames) {
    Open(0);
    auto quads = [&] { return menu->text.quads.size(); };
    for (int i = 0; i < 16; ++i) Frame(kNone);
    // Open stopped at the first frame of the pause menu, so the counter started from 0 there and
    // sixteen frames give 16, the last count without the word.
    ASSERT_EQ(menu->blink, 16);
    const size_t without = quads();
    Frame(kNone);
    // One quad for each of the word's five letters. The quads are built anew each frame, which is
    // why the counts can be compared directly.
    EXPECT_EQ(quads(), without + 5); // "Pause" shows from 17 to 47
    // Thirty frames take the counter from 17 to 47, the last one that shows the word. The frame
    // after it completes the 48 and the word is gone.
    for (int i = 17; i < 47; ++i) Frame(kNone);
    EXPECT_EQ(quads(), without + 5);
    Frame(kNone);
    EXPECT_EQ(quads(), without);
}

} // namespace
