// The frame's input step: keyboard, joystick, focus, overlays, key repeat, recording and playback.
#include <vector>

#include "minigame/game/replay.h"
#include "minigame/game/tests/game_fixture.h"
#include "testkit/minigame/quillrun_files.h"
#include "testkit/platform/tempdir.h"

namespace in = plat::input;

namespace {
constexpr int kP = in::vk::A + 15;
constexpr int kZ = in::vk::A + 25;

// A call without buttons feeds 0, so it also lets go of the buttons that an earlier call held.
void Joystick(uint32_t x, uint32_t y, uint32_t buttons = 0) {
    in::JoystickState j;
    j.x = x;
    j.y = y;
    j.buttons = buttons;
    in::FeedJoystick(j);
}
} // namespace

TEST_F(GameStateTest, KeyboardDirectionsAndKeys) {
    in::FeedFocus(true);
    struct Case {
        std::vector<int> held;
        int x, y;
        bool keys[4];
    };
    // Opposite keys held together resolve to Left and to Up, the negative side. Space, Return, P
    // and Z are keys 0 to 3 in that order.
    const Case cases[] = {
        {{in::vk::Left, in::vk::Right}, -1, 0, {}},
        {{in::vk::Up, in::vk::Down}, 0, -1, {}},
        {{in::vk::Right, in::vk::Down}, 1, 1, {}},
        {{in::vk::Space, in::vk::Return, kP, kZ}, 0, 0, {true, true, true, true}},
        {{kZ}, 0, 0, {false, false, false, true}},
    };
    for (const Case& c : cases) {
        for (int k : c.held) in::FeedKey(k, true);
        // Starting from 5 makes it visible that a held key or direction puts the idle counter back
        // to its full 36000.
        State().idleCounter = 5;
        EXPECT_EQ(Poll(), 0);
        EXPECT_EQ(GetInputX(), c.x);
        EXPECT_EQ(GetInputY(), c.y);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(IsKeyHeld(k), c.keys[k]) << k;
        EXPECT_EQ(State().idleCounter, 36000);
        // A fed key stays down until it is let go, so without this the next case would see the
        // keys of this one.
        for (int k : c.held) in::FeedKey(k, false);
    }
}

TEST_F(GameStateTest, JoystickThresholdsButtonsAndTheKeyboardOverIt) {
    in::FeedFocus(true);
    struct Case {
        uint32_t x, y;
        int ix, iy;
    };
    // The neutral zone includes both of its ends: 0x4000 and 0xC000 still give 0, and one step
    // beyond, at 0x3FFF or 0xC001, the stick gives a direction.
    const Case cases[] = {{0x3FFF, 0x3FFF, -1, -1}, {0x4000, 0x4000, 0, 0}, {0xC000, 0xC000, 0, 0},
                          {0xC001, 0xC001, 1, 1},   {0, 65535, -1, 1},      {32768, 32768, 0, 0}};
    for (const Case& c : cases) {
        Joystick(c.x, c.y);
        Poll();
        EXPECT_EQ(GetInputX(), c.ix) << c.x;
        EXPECT_EQ(GetInputY(), c.iy) << c.y;
    }
    Joystick(32768, 32768, 0xF);
    Poll();
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(IsKeyHeld(k)) << k;
    // Keyboard over joystick.
    Joystick(0xC001, 0x3FFF);
    // The stick points right and up while the keys say left and down, so both axes pass only if
    // the keyboard replaces the stick there.
    in::FeedKey(in::vk::Left, true);
    in::FeedKey(in::vk::Down, true);
    Poll();
    EXPECT_EQ(GetInputX(), -1);
    EXPECT_EQ(GetInputY(), 1);
    // Centred, no input: the idle counter runs down.
    in::FeedKey(in::vk::Left, false);
    in::FeedKey(in::vk::Down, false);
    Joystick(32768, 32768);
    // The Poll before this one left the counter at 36000, so one frame with a centred stick gives
    // 35999; a connected but resting stick must not count as input.
    Poll();
    EXPECT_EQ(State().idleCounter, 35999);
}

TEST_F(GameStateTest, NothingIsReadWithoutFocusButAReplayStillPlays) {
    // This test feeds no focus, and input at rest has none, so the held keys and the stick are
    // ignored and the frame counts as idle.
    in::FeedKey(in::vk::Left, true);
    in::FeedKey(in::vk::Space, true);
    Joystick(0, 0, 1);
    Poll();
    EXPECT_EQ(GetInputX(), 0);
    EXPECT_FALSE(IsKeyHeld(0));
    EXPECT_EQ(State().idleCounter, 35999);

    State().playback = true;
    // The byte holds right, down and key 0. The live keys and stick still say left and up, so the
    // values 1 and 1 below can only come from the replay.
    State().replayBytes = {tk::ReplayFrame(false, true, false, true, true, false)};
    EXPECT_EQ(Poll(), 0); // Space is not seen without focus
    EXPECT_EQ(GetInputX(), 1);
    EXPECT_EQ(GetInputY(), 1);
    EXPECT_TRUE(IsKeyHeld(0));
}

TEST_F(GameStateTest, OverlayFramesStandStillExceptTheIdleCounter) {
    in::FeedFocus(true);
    SetTimeLimit(1);
    State().recording = true;
    StartRecording(State());
    // A fresh state has a high score of 120000. The score is set above it so that a frame that
    // updates the high score can be told from one that does not.
    State().score = 130000;
    State().hitIndex.AddRect({0, 0, 10, 10}, nullptr, 0);
    const int32_t time = GetTimeLeft();
    in::FeedKey(in::vk::Right, true);
    EXPECT_EQ(Poll(true), 0);
    EXPECT_EQ(GetInputX(), 1); // input is still read
    EXPECT_EQ(GetTimeLeft(), time);
    EXPECT_EQ(State().highScore, 120000);
    // One rectangle makes two events, and StartRecording has written a header of four bytes. Both
    // sizes must stay as they were during the overlay.
    EXPECT_EQ(State().hitIndex.events.size(), 2u);
    EXPECT_EQ(State().replayBytes.size(), 4u);
    in::FeedKey(in::vk::Right, false);
    Poll(true);
    EXPECT_EQ(State().idleCounter, 35999);
    // The first frame without the overlay does what the others held back: 16 ms come off the
    // clock, the high score rises, the index is emptied for the new frame, and one byte follows
    // the header.
    EXPECT_EQ(Poll(false), 0);
    EXPECT_EQ(GetTimeLeft(), time - 16);
    EXPECT_EQ(State().highScore, 130000);
    EXPECT_TRUE(State().hitIndex.events.empty());
    EXPECT_EQ(State().replayBytes.size(), 5u);
}

TEST_F(GameStateTest, SceneRequestComesFirstAndIdleStopsAtItsFloor) {
    RequestScene(4);
    const int half = State().keyHalf;
    // Poll hands back the request before its input step; the unchanged keyHalf and idle counter
    // show that it went no further.
    EXPECT_EQ(Poll(), 4);
    EXPECT_EQ(State().keyHalf, half); // nothing else happened
    EXPECT_EQ(State().idleCounter, 36000);
    // A standing request would make Poll return early again, so it is cleared by hand to reach the
    // idle counter. At -999999 the counter stays put instead of running down without end.
    State().sceneRequest = 0;
    State().idleCounter = -999999;
    Poll();
    EXPECT_EQ(State().idleCounter, -999999);
}

TEST_F(GameStateTest, HeldDirectionRepeatsAfter20FramesThenEvery6) {
    std::vector<int> passed;
    // The passing frames are 1, then 1 + 20 = 21, then each sixth one: 27, 33 and 39.
    for (int frame = 1; frame <= 40; ++frame)
        if (RepeatInputX(1) == 1) passed.push_back(frame);
    EXPECT_EQ(passed, (std::vector<int>{1, 21, 27, 33, 39}));
    // The second channel is independent; a new value passes at once, 0 resets.
    EXPECT_EQ(RepeatInputY(-1), -1);
    EXPECT_EQ(RepeatInputY(-1), 0);
    EXPECT_EQ(RepeatInputY(1), 1);
    EXPECT_EQ(RepeatInputY(0), 0);
    EXPECT_EQ(RepeatInputY(1), 1);
    // This is the 41st frame with X held, between the repeats at 39 and 45. A reset channel would
    // have returned 1, so the calls on the other channel did not reset this one.
    EXPECT_EQ(RepeatInputX(1), 0);
}

TEST_F(GameStateTest, ReplayHeaderNormalises) {
    tk::TempDir dir("orr-replay");
    struct Case {
        uint8_t header[4];
        int character, level;
        bool option;
        int mode;
    };
    // Each header byte falls back on its own: character 12 becomes 0, level 7 becomes 1 and mode 5
    // becomes 0. The option byte is inverted: 0 means on, and both 1 and 2 read as off.
    const Case cases[] = {
        {{12, 7, 1, 5}, 0, 1, false, 0},
        {{9, 2, 0, 1}, 9, 2, true, 1},
        {{3, 0, 2, 0}, 3, 0, false, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file =
            tk::ReplayFile(c.header[0], c.header[1], c.header[2], c.header[3], {1, 2, 3}, true);
        ASSERT_TRUE(dir.WriteFile("r.dat", file));
        LoadReplay(State(), dir.Join("r.dat"));
        EXPECT_EQ(State().character, c.character);
        EXPECT_EQ(State().replayLevel, c.level);
        EXPECT_EQ(State().replayOptionFlag, c.option);
        EXPECT_EQ(State().replayMode, c.mode);
        EXPECT_EQ(State().replayBytes, (std::vector<uint8_t>{1, 2, 3, 0xFF}));
    }
}

TEST_F(GameStateTest, ShortOrMissingReplayGivesTheIdleDemonstration) {
    tk::TempDir dir("orr-replay");
    std::vector<uint8_t> expected(100, 0x00);
    expected.insert(expected.end(), 100, 0xFF);
    // Lengths 0 to 3 are too short for the header of four bytes; n = 4 stands for the file that
    // does not exist.
    for (size_t n = 0; n <= 4; ++n) {
        const std::string name = n == 4 ? "missing.dat" : "short.dat";
        if (n < 4) {
            ASSERT_TRUE(dir.WriteFile(name, std::vector<uint8_t>(n, 5)));
        }
        // With 7 set beforehand, the fallback to character 0 can be told from a value that was
        // left untouched.
        State().character = 7;
        LoadReplay(State(), dir.Join(name));
        EXPECT_EQ(State().character, 0) << n;
        EXPECT_EQ(State().replayLevel, 1);
        EXPECT_TRUE(State().replayOptionFlag);
        EXPECT_EQ(State().replayMode, 0);
        EXPECT_EQ(State().replayBytes, expected) << n;
    }
    // Played: 100 idle frames, then the title.
    State().playback = true;
    State().replayPosition = 0;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(Poll(), 0) << i;
    // The 101st frame reads the first 0xFF, which ends the playback and asks for scene 2.
    EXPECT_EQ(Poll(), 2);
}

TEST_F(GameStateTest, EndMarkerStopsPlaybackAndLaterBytesAreNeverRead) {
    State().playback = true;
    State().replayBytes = {0x02, 0xFF, 0x01, 0x01};
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(GetInputX(), 1);
    EXPECT_EQ(Poll(), 2);
    EXPECT_EQ(GetInputX(), 0);
    // Two bytes have been used, the marker among them, so the two after it remain unread.
    EXPECT_EQ(State().replayPosition, 2u);
    // Past the end: 2 again, the position left where it is.
    State().replayBytes = {};
    State().replayPosition = CGameState::kReplayPositionLimit;
    EXPECT_EQ(Poll(), 2);
    EXPECT_EQ(State().replayPosition, CGameState::kReplayPositionLimit);
}

TEST_F(GameStateTest, SpaceEndsADemonstrationAtOnceButPDoesNot) {
    in::FeedFocus(true);
    State().playback = true;
    // The frames below use at most four of these 50 idle bytes, so a 2 cannot come from the end of
    // the recording.
    State().replayBytes.assign(50, 0x00);
    in::FeedKey(kP, true);
    EXPECT_EQ(Poll(), 0);
    in::FeedKey(kP, false);
    in::FeedKey(in::vk::Space, true);
    SetTimeLimit(1);
    const int32_t time = GetTimeLeft();
    EXPECT_EQ(Poll(), 2);
    EXPECT_EQ(GetTimeLeft(), time); // returned before the clock
    in::FeedKey(in::vk::Space, false);
    // Joystick buttons 1 and 2 end it as well, after the frame's byte.
    Joystick(32768, 32768, 0x2);
    EXPECT_EQ(Poll(), 2);
    // This is the third button, which is key 2 just like P, so it does not end the demonstration
    // either.
    Joystick(32768, 32768, 0x4);
    EXPECT_EQ(Poll(), 0);
}

TEST_F(GameStateTest, ThreeMinuteGameLasts11282Frames) {
    SetTimeLimit(3);
    int frames = 0;
    while (GetTimeLeft() > 0) {
        Poll();
        ++frames;
    }
    // The game starts with 180500 ms, and 180500 / 16 = 11281.25, so the clock runs out in frame
    // 11,282. An even three minutes would give 11,250.
    EXPECT_EQ(frames, 11282);
}

TEST_F(GameStateTest, ModeOneRecordingKeeps22496FramesAndPlaysBackToThere) {
    in::FeedFocus(true);
    State().gameMode = 1;
    State().recording = true;
    // The mode has to be set before this call, which writes it into the fourth header byte; the
    // check below expects 1 there.
    StartRecording(State());
    SetTimeLimit(6);
    int frames = 0;
    while (GetTimeLeft() > 0) {
        in::FeedKey(in::vk::Right, frames % 3 == 0);
        Poll();
        ++frames;
    }
    // Here 360500 / 16 = 22531.25 gives 22,532 frames, so the recording is full 36 frames before
    // the clock runs out and must then stop growing while the game goes on.
    EXPECT_GT(frames, 22496);
    ASSERT_EQ(State().replayBytes.size(), 4u + 22496u);
    EXPECT_EQ(State().replayBytes[3], 1);
    // Played back (header taken off as the loader does): it ends after the last recorded frame.
    std::vector<uint8_t> frameBytes(State().replayBytes.begin() + 4, State().replayBytes.end());
    State().recording = false;
    State().playback = true;
    State().replayBytes = frameBytes;
    State().replayPosition = 0;
    in::Reset();
    int played = 0;
    while (Poll() == 0) ++played;
    // No end marker was recorded, so the playback ends by running out of bytes, and the frame that
    // finds none is not counted.
    EXPECT_EQ(played, 22496);
}

TEST_F(GameStateTest, NothingIsRecordedBeforeStartRecording) {
    in::FeedFocus(true);
    // The flag alone records nothing. StartRecording has to write the header first, or frame bytes
    // would stand where the loader expects the header.
    State().recording = true;
    Poll();
    EXPECT_TRUE(State().replayBytes.empty());
}

TEST_F(GameStateTest, RecordedSessionPlaysBackFrameForFrame) {
    in::FeedFocus(true);
    State().character = 4;
    SetGameLevel(2);
    SetOptionFlag(false);
    State().recording = true;
    StartRecording(State());
    // The header holds character, level, option and mode. The option is off, which is stored as 1.
    EXPECT_EQ(State().replayBytes, (std::vector<uint8_t>{4, 2, 1, 0}));
    struct Seen {
        int x, y;
        bool k0, k1;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> live;
    const int codes[] = {in::vk::Left, in::vk::Right, in::vk::Up,
                         in::vk::Down, in::vk::Space, in::vk::Return};
    uint32_t seed = 7;
    for (int f = 0; f < 300; ++f) {
        // The key pattern comes from a small generator of its own with a fixed seed, so it is the
        // same on each run; unsigned overflow simply wraps. Bits 8 to 13 decide which of the six
        // keys are down in the frame.
        seed = seed * 1103515245u + 12345u;
        for (int i = 0; i < 6; ++i) in::FeedKey(codes[i], (seed >> (8 + i)) & 1);
        Poll();
        live.push_back({GetInputX(), GetInputY(), IsKeyHeld(0), IsKeyHeld(1)});
    }
    tk::TempDir dir("orr-replay");
    std::vector<uint8_t> file = State().replayBytes;
    // The recording itself has no end marker, so the 0xFF bytes are added to end the playback
    // after the 300th frame.
    file.insert(file.end(), 60, 0xFF);
    ASSERT_TRUE(dir.WriteFile("replay.dat", file));
    in::Reset();
    // Live input and the old state are both dropped, so what is seen from here on has to come from
    // the file.
    CGameState::DestroyInstance();
    LoadReplay(State(), dir.Join("replay.dat"));
    EXPECT_EQ(State().character, 4);
    EXPECT_EQ(State().replayLevel, 2);
    EXPECT_FALSE(State().replayOptionFlag);
    State().playback = true;
    std::vector<Seen> played;
    while (Poll() == 0) played.push_back({GetInputX(), GetInputY(), IsKeyHeld(0), IsKeyHeld(1)});
    // Comparing whole vectors checks the length as well: a playback that ended early or ran on
    // past 300 frames would fail too.
    EXPECT_EQ(played, live);
}
