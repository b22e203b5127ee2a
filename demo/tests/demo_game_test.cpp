// The demo game played from start to end, headless: the folder DEMO_WriteGame writes, the engine's frame
// as the window runs it (polls, the main script's frame, the game mode), the memory sound sink read after
// every frame, and the reader's clicks and digit keys injected between frames. The game goes from the
// morning through the choice to the interval and ends; the title then opens its gallery and music room, and
// its new game starts the story over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "engine/media/sound.h"
#include "engine/media/sound_manager.h"
#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_anime.h"
#include "engine/display/manager/dsp_avi.h"
#include "engine/scenes/bak_bmp.h"
#include "engine/scenes/scn_game.h"
#include "engine/scenes/scn_save.h"
#include "engine/scenes/scn_savelist.h"
#include "engine/scenes/scn_extras.h"
#include "engine/scenes/scn_sysmenu.h"
#include "engine/scenes/scn_title.h"
#include "engine/scenes/tests/scene_fixture.h"
#include "engine/script/text/fnt.h"
#include "engine/script/lng.h"
#include "engine/script/message/mes_select.h"
#include "engine/script/message/mes_text.h"
#include "engine/script/text/txt_render.h"
#include "engine/shell/app.h"
#include "engine/shell/dialog.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/syssave.h"
#include "platform/codepage/codepage.h"
#include "platform/input/input.h"
#include "platform/sound/sound.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/tempdir.h"

namespace {

namespace vk = plat::input::vk;

constexpr int32_t kMessageSlot = 4;
constexpr uint32_t kFrameSamples = kDemoSoundRate / 60; // output frames the mixer makes per game frame
// The text box of the message: 20 cells of 34 pixels from (48, 50), ten rows, and the dark rim of the
// outline font (2 pixels) around it.
constexpr DemoRect kTextBox = {48 - 2, 50 - 2, 20 * 34 + 4, 400 + 4};
// Where the pointer rests between clicks: on the ground, clear of the window's hit areas and the choices.
constexpr int32_t kRestX = 100, kRestY = 580;
// The default family name, "Ｐａｌｓｔｏ", which "*nl" stands for.
constexpr char kFamilyName[] = "\xA3\xD0\xA3\xE1\xA3\xEC\xA3\xF3\xA3\xF4\xA3\xEF";

// The demo's files, written once for the suite, and the game folder of the running test: a fresh copy of
// them, so that no test finds the system save, save cells or settings an earlier one wrote.
tk::TempDir* g_written = nullptr;
tk::TempGameDir* g_game = nullptr;

// Share of a stretch of the left channel's power that a tone of `hz` carries, and the stretch's RMS. For a
// pure tone of whole periods the share is 1; for a mix it is the tone's part.
struct Tone {
    double share = 0, rms = 0;
};
Tone ToneIn(const std::vector<int16_t>& stereo, size_t first, size_t count, double hz) {
    double re = 0, im = 0, total = 0;
    for (size_t i = 0; i < count; i++) {
        const double x = stereo[(first + i) * 2];
        const double phase = 2.0 * M_PI * hz * double(i) / kDemoSoundRate;
        re += x * std::cos(phase);
        im -= x * std::sin(phase);
        total += x * x;
    }
    Tone t;
    t.rms = std::sqrt(total / double(count));
    t.share = total > 0 ? 2.0 * (re * re + im * im) / double(count) / total : 0;
    return t;
}

class DemoGameTest : public scenetest::SceneTest {
  protected:
    static void SetUpTestSuite() {
        g_written = new tk::TempDir("orr-demo-written");
        ASSERT_TRUE(g_written->MakeDir("game"));
        ASSERT_TRUE(DEMO_WriteGame(g_written->Join("game")));
    }
    static void TearDownTestSuite() {
        FNT_ReleaseAll();
        delete g_written;
        g_written = nullptr;
    }

    void SetUp() override {
        g_game = new tk::TempGameDir("orr-demo-game");
        std::error_code ec;
        std::filesystem::copy(g_written->Join("game"), g_game->GameDir(),
                              std::filesystem::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        SceneTest::SetUp();
        SysConfig = SysConfigT{}; // a first start: no settings stored
        DebugConfig.debug = 1;    // a script named on the command line turns the debug switch on
        scenetest::ResetEngineFrame();
        plat::input::FeedPointer(kRestX, kRestY);
        plat::sound::SetMemorySinkForTests(true);
        AVG_InitSound();
        ASSERT_NE(SND_Manager(), nullptr);
        // As the engine starts with the script named on its command line: the main game, and the script
        // loaded before the first frame (it takes its first turn after the main game's first frame).
        GameMode = 3;
        DSP_SetMovieFolder("mov"); // as the start-up sets it
        APP_SetStartScriptName(kDemoMorningScript);
        savedNameDialog_ = Shell.nameDialog;
        Shell.nameDialog = &APP_NameDialog;
        plat::host::TakeDialogRecords();
        APP_StartFirstScript();
        APP_SetScriptActive(1);
    }
    void TearDown() override {
        APP_StopScript();
        APP_SetScriptActive(0);
        AVG_ReleaseSound();
        plat::sound::SetMemorySinkForTests(false);
        Shell.nameDialog = savedNameDialog_;
        LNG_ClearOpFlags();
        plat::input::Reset();
        tk::ResetScene();
        SceneTest::TearDown();
        delete g_game;
        g_game = nullptr;
    }

    // One pass of the engine's update, then the sound the mixer makes in a frame's time. The program's
    // clock moves on by a frame; while a streamed animation plays the frame is composed as well, since
    // composing is what decodes its frames.
    void Frame() {
        clock_.Advance(uint32_t((frames_ + 1) * 1000 / 60 - frames_ * 1000 / 60));
        SYS_PollKeyboard(1);
        SYS_PollMouse(nullptr, 1);
        DSP_SetAnimeLevel(SysConfig.level);
        DSP_UpdateAnimeAll(SysConfig.frame, SysConfig.ami);
        APP_DispatchMode(APP_RunScriptTurn());
        const std::vector<int16_t> out = SND_Manager()->Device()->Render(kFrameSamples);
        sound_.insert(sound_.end(), out.begin(), out.end());
        if (musicFrame_ < 0 && !AVG_IsBgmIdle()) musicFrame_ = frames_;
        if (voiceFrame_ < 0 && !AVG_IsVoiceDone(0)) voiceFrame_ = frames_;
        if (BellPlaying()) {
            bellFrames_++;
            Compose("demo_bell_frame");
        }
        if (AviShown()) Compose("demo_avi_frame");
        frames_++;
    }
    // Runs frames until done() holds, at most `limit`; true when it held.
    bool RunUntil(const std::function<bool()>& done, int limit = 600) {
        for (int i = 0; i < limit; i++) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    void Key(int code) {
        plat::input::FeedKey(code, true);
        Frame();
        plat::input::FeedKey(code, false);
        Frame();
    }
    void Click(int32_t x, int32_t y) {
        plat::input::FeedPointer(x, y);
        plat::input::FeedKey(vk::LButton, true);
        Frame();
        plat::input::FeedKey(vk::LButton, false);
        Frame();
        plat::input::FeedPointer(kRestX, kRestY);
    }

    // From the first frame through the first event's lines and its choice, to the start of the interval.
    void PlayToTheInterval() {
        Frame();
        ASSERT_TRUE(RunUntil(KeyWait));
        Click(300, 300);
        ASSERT_TRUE(RunUntil(KeyWait));
        Click(300, 300);
        ASSERT_TRUE(RunUntil(Choosing));
        Key(vk::Digit0 + kDemoChoiceDigit);
        ASSERT_TRUE(RunUntil(KeyWait));
        Click(300, 300);
    }

    void RightClick() {
        plat::input::FeedKey(vk::RButton, true);
        Frame();
        plat::input::FeedKey(vk::RButton, false);
        Frame();
    }
    // Opens the system menu and clicks its panel `i` once the menu is choosing.
    void MenuPanel(int32_t i) {
        ASSERT_TRUE(RunUntil([] { return SCN_IsSceneIdle() != 0; }, 300));
        RightClick();
        ASSERT_TRUE(RunUntil([] { return SystemMenu.state == 3; }, 120)) << "no menu";
        Click(400, 112 + 88 * i + 41);
        ASSERT_TRUE(RunUntil([] { return SaveList.state == 6; }, 120)) << "no list";
    }

    static bool KeyWait() { return Message.state == 4; }
    static bool BellPlaying() {
        const SetBmpSlot& s = SetBmpSlots[kDemoStreamSlot];
        return s.used && s.kind == 10;
    }
    static bool AviShown() { return AviLayers[kDemoAviChannel].used != 0; }
    // The movie frame whose colour fills most of the movie's rectangle, or -1.
    static int AviFrameShown(const BmpF& f) {
        for (int k = 0; k < kDemoAviFrames; k++)
            if (Colour(f, kDemoAviRect, DEMO_AviColour(k)) > kDemoAviRect.w * kDemoAviRect.h / 2) return k;
        return -1;
    }
    static bool Choosing() { return Selection.selecting && !Selection.revealing; }
    static bool TitleMenu() { return GameMode == 1 && TitleModes[0].mode == 2 && TitleModes[1].mode == 17; }
    // The title's extras: the gallery shows the park at noon as the first thumbnail of page 1 and a click
    // opens it full screen; the music room lists the morning's track (and the gallery's) and a click plays
    // it.
    void VisitTheExtras() {
        constexpr int32_t A = 40, G = 40;
        Click(400, 385 + 3 * 40 + 16);
        ASSERT_TRUE(RunUntil([] { return TitleModes[1].mode == 9; }, 60)) << "no extras menu";
        Click(400, 385 + 16);
        ASSERT_TRUE(RunUntil([] { return CgGallery.screen.state == 4; }, 120)) << "no gallery";
        EXPECT_STREQ(DSP_GraphicRecord(G + 30)->string, "01/12");
        EXPECT_EQ(DSP_GetGraphicBmp(G + 15), A + 11);
        EXPECT_EQ(CgGallery.seenCount[0], 1);
        EXPECT_EQ(CgGallery.seenCount[1], 0);
        Click(55 + 80, 114 + 60);
        ASSERT_TRUE(RunUntil([] { return CgGallery.screen.state == 8; }, 120)) << "no picture";
        EXPECT_EQ(DSP_GetGraphicBmp(G + 37), A + 57);
        EXPECT_EQ(DSP_GraphicRecord(G + 37)->width, 800);
        RightClick();
        ASSERT_TRUE(RunUntil([] { return CgGallery.screen.state == 4; }, 120));
        RightClick();
        ASSERT_TRUE(RunUntil([] { return TitleModes[1].mode == 9; }, 120)) << "the gallery did not close";
        Click(400, 385 + 40 + 16);
        ASSERT_TRUE(RunUntil([] { return MusicRoom.screen.state == 4; }, 120)) << "no music room";
        EXPECT_EQ(DSP_IsGraphic(G + 27), 1) << "the morning's track";
        EXPECT_EQ(DSP_IsGraphic(G + 28), 1) << "the gallery's own music, heard just now";
        EXPECT_EQ(DSP_IsGraphic(G + 29), 0);
        Click(20 + 92, 160 + 14);
        EXPECT_EQ(MusicRoom.playing, 0);
        RightClick();
        ASSERT_TRUE(RunUntil([] { return TitleModes[1].mode == 9; }, 120)) << "the music room did not close";
        RightClick();
        ASSERT_TRUE(RunUntil(TitleMenu, 120)) << "the extras menu did not close";
    }
    // The title's new game: the name dialog takes the standard names.
    void NewGame() {
        std::string why;
        ASSERT_TRUE(plat::host::Init(&why)) << why; // the dialog's modal loop runs on the host
        plat::host::QueueDialogScript(129, {plat::host::act::Press(1037), plat::host::act::Press(1)});
        Click(400, 385 + 16);
    }
    static std::string Shown() {
        const char* text = DSP_GetTextBuffer(kMessageSlot);
        return text ? text : "";
    }
    static bool Running(const char* script) { return std::strcmp(LNG_LoadedFileName(), script) == 0; }
    // The background has come in, the character in the pose stands still, drawn into it, and no message is
    // being written or waits.
    static bool SceneSettled(int32_t back, int32_t pose) {
        const int32_t slot = CHR_FindChar(kDemoCharacter);
        return SceneBack.number == back && slot < CHR_SLOTS && CharSlots[slot].pose == pose &&
               CharSlots[slot].state == 0 && CharSlots[slot].backState == 1 && !BAK_IsBackChanging() &&
               (Message.state == 0 || Message.state == 5);
    }

    // What the scene is doing, for the failure messages.
    static std::string Scene() {
        const int32_t slot = CHR_FindChar(kDemoCharacter);
        char text[200];
        std::snprintf(text, sizeof text,
                      "script %s, character slot %d state %d/%d, background %d changing %d, message %d",
                      LNG_LoadedFileName(), slot, slot < CHR_SLOTS ? CharSlots[slot].state : -1,
                      slot < CHR_SLOTS ? CharSlots[slot].backState : -1, SceneBack.number,
                      BAK_IsBackChanging(), Message.state);
        return text;
    }

    // Pixels of the rectangle within 2 of `c` in each channel (the butterfly's positions cross-fade, and a
    // blend of a colour with itself may be one off).
    static int NearColour(const BmpF& f, DemoRect r, DemoRgb c) {
        int n = 0;
        for (int32_t y = std::max(r.y, 0); y < std::min(r.y + r.h, f.height); y++)
            for (int32_t x = std::max(r.x, 0); x < std::min(r.x + r.w, f.width); x++) {
                const uint8_t* p = f.pixels + (size_t(y) * f.width + x) * 3;
                n += std::abs(p[0] - c.b) <= 2 && std::abs(p[1] - c.g) <= 2 && std::abs(p[2] - c.r) <= 2;
            }
        return n;
    }
    // Pixels of the rectangle whose colour is `c`.
    static int Colour(const BmpF& f, DemoRect r, DemoRgb c) {
        const Count n = NotColour(f, r, c);
        return n.seen - n.off;
    }
    // Pixels of the rectangle (clipped to the screen) whose colour is not `c`, and how many were looked at.
    struct Count {
        int off = 0, seen = 0;
    };
    static Count NotColour(const BmpF& f, DemoRect r, DemoRgb c) {
        Count n;
        for (int32_t y = std::max(r.y, 0); y < std::min(r.y + r.h, f.height); y++)
            for (int32_t x = std::max(r.x, 0); x < std::min(r.x + r.w, f.width); x++) {
                const uint8_t* p = f.pixels + (size_t(y) * f.width + x) * 3;
                n.seen++;
                if (p[0] != c.b || p[1] != c.g || p[2] != c.r) n.off++;
            }
        return n;
    }
    // The character's dress on screen, at the x of its locate.
    static DemoRect Dress(int32_t locate) {
        DemoRect r = kDemoDress;
        r.x += CharLocateX[locate];
        return r;
    }

    tk::InstalledManualClock clock_;
    std::vector<int16_t> sound_; // interleaved stereo, kFrameSamples frames per game frame
    int frames_ = 0, musicFrame_ = -1, voiceFrame_ = -1, bellFrames_ = 0;
    void (*savedNameDialog_)() = nullptr;
};

TEST_F(DemoGameTest, PlaysFromTheMorningThroughTheChoiceToTheIntervalAndStartsOver) {
    // The morning: the park has come in and the friend has faded in at her locate, standing still.
    ASSERT_TRUE(RunUntil([] { return SceneSettled(kDemoMorningBack, kDemoMorningPose); })) << Scene();
    ASSERT_TRUE(Running(kDemoMorningScript));
    Frame();
    {
        const BmpF& f = Compose("demo_morning");
        const DemoRect dress = Dress(kDemoMorningLocate);
        const Count inside = NotColour(f, dress, kDemoMorningDress);
        EXPECT_GT(inside.seen, 20000);
        EXPECT_EQ(inside.off, 0) << "the dress";
        // The lawn on both sides of the figure (its arms are 22 pixels wide).
        const DemoRect left = {dress.x - 22 - 60, kDemoGroundTop, 60, DSP_SCREEN_H - kDemoGroundTop};
        const DemoRect right = {dress.x + dress.w + 22, kDemoGroundTop, 60, DSP_SCREEN_H - kDemoGroundTop};
        for (const DemoRect& r : {left, right}) EXPECT_EQ(NotColour(f, r, kDemoMorningGround).off, 0) << r.x;
    }

    // The first message types out with the family name in place of its name code.
    ASSERT_TRUE(RunUntil(KeyWait)) << "no first message";
    EXPECT_NE(Shown().find(kFamilyName), std::string::npos) << Shown();
    EXPECT_EQ(Shown().find("*nl"), std::string::npos);
    EXPECT_NE(Shown().find("Good morning"), std::string::npos);
    {
        // The ink is what the text adds to the frame: compose with and without it.
        const BmpF& withText = Compose("demo_first_message");
        const std::vector<uint8_t> shown(withText.pixels,
                                         withText.pixels + size_t(withText.width) * withText.height * 3);
        DSP_SetTextDisp(kMessageSlot, 0);
        const BmpF& without = Compose("demo_first_message_hidden");
        DSP_SetTextDisp(kMessageSlot, 1);
        int inBox = 0, outside = 0;
        for (int32_t y = 0; y < without.height; y++)
            for (int32_t x = 0; x < without.width; x++) {
                const size_t at = (size_t(y) * without.width + x) * 3;
                if (std::memcmp(&shown[at], without.pixels + at, 3) == 0) continue;
                const bool box = x >= kTextBox.x && x < kTextBox.x + kTextBox.w && y >= kTextBox.y &&
                                 y < kTextBox.y + kTextBox.h;
                (box ? inBox : outside)++;
            }
        EXPECT_GT(inBox, 2000) << "no ink in the text box";
        EXPECT_EQ(outside, 0);
    }

    // The question, then the voice and the two choices; the digit picks one and its branch answers.
    Click(300, 300);
    ASSERT_TRUE(RunUntil(KeyWait)) << "no second message";
    EXPECT_EQ(voiceFrame_, -1) << "the voice came before its line";
    Click(300, 300);
    ASSERT_TRUE(RunUntil(Choosing)) << "no choices";
    EXPECT_EQ(Selection.count, kDemoChoiceCount);
    EXPECT_GE(voiceFrame_, 0) << "no voice";
    Key(vk::Digit0 + kDemoChoiceDigit);
    ASSERT_TRUE(RunUntil(KeyWait)) << "no answer";
    EXPECT_EQ(MainContext.reg[3], kDemoChoiceDigit - 1);
    EXPECT_NE(Shown().find(kDemoBranchLine[kDemoChoiceDigit - 1]), std::string::npos) << Shown();
    Click(300, 300);

    // The event is over: the calendar moves to the interval of 3/1, whose corridor shows below the
    // window's text, with the friend in her second pose.
    ASSERT_TRUE(RunUntil([] { return Running(kDemoIntervalScript); })) << "the calendar did not move on";
    EXPECT_EQ(ScriptFlags[0], 3);
    EXPECT_EQ(ScriptFlags[1], 1);
    EXPECT_EQ(ScriptFlags[2], 1);
    ASSERT_TRUE(RunUntil([] { return SceneSettled(kDemoIntervalBack, kDemoIntervalPose); })) << Scene();
    Frame();
    {
        const BmpF& f = Compose("demo_interval");
        const DemoRect dress = Dress(kDemoIntervalLocate);
        EXPECT_EQ(NotColour(f, dress, kDemoIntervalDress).off, 0) << "the second pose";
        // The floor below the text box, right of the figure and its raised arm.
        const DemoRect floor = {dress.x + dress.w + 60, kTextBox.y + kTextBox.h, 300,
                                DSP_SCREEN_H - kTextBox.y - kTextBox.h};
        const Count off = NotColour(f, floor, kDemoIntervalGround);
        EXPECT_GT(off.seen, 30000);
        EXPECT_EQ(off.off, 0);
        // The companion butterfly beats its wings beside the background.
        EXPECT_EQ(SceneBack.companion, 2);
        EXPECT_GT(NearColour(f, kDemoButterfly, kDemoButterflyColour), 300) << "no butterfly";
    }
    // Its wings move: the open and the closed position differ on the screen, and between them each position
    // fades into the next, so that pixels of neither the butterfly's colour nor the wall's come and go.
    {
        std::vector<int> seen, mixed;
        for (int i = 0; i < 4 * kDemoButterflyTicks; i++) {
            DSP_SetGraphicDisp(51, 0);
            const BmpF& wallFrame = Compose("demo_butterfly_wall");
            const std::vector<uint8_t> wall(wallFrame.pixels, wallFrame.pixels + size_t(wallFrame.width) *
                                                                                     wallFrame.height * 3);
            DSP_SetGraphicDisp(51, 1);
            const BmpF& f = Compose("demo_butterfly");
            if (i % kDemoButterflyTicks == 0)
                seen.push_back(NearColour(f, kDemoButterfly, kDemoButterflyColour));
            int between = 0;
            for (int32_t y = kDemoButterfly.y; y < kDemoButterfly.y + kDemoButterfly.h; y++)
                for (int32_t x = kDemoButterfly.x; x < kDemoButterfly.x + kDemoButterfly.w; x++) {
                    const size_t at = (size_t(y) * f.width + x) * 3;
                    const uint8_t* p = f.pixels + at;
                    const bool fly = p[0] == kDemoButterflyColour.b && p[1] == kDemoButterflyColour.g &&
                                     p[2] == kDemoButterflyColour.r;
                    between += !fly && std::memcmp(p, &wall[at], 3) != 0;
                }
            mixed.push_back(between);
            Frame();
        }
        EXPECT_NE(*std::min_element(seen.begin(), seen.end()), *std::max_element(seen.begin(), seen.end()));
        EXPECT_GT(*std::max_element(mixed.begin(), mixed.end()), 100)
            << "no cross-fade between the positions";
    }
    // The bell rings in its overlay before the last line, and is gone when the line comes.
    ASSERT_TRUE(RunUntil([this] { return bellFrames_ >= 30 || KeyWait(); }));
    ASSERT_TRUE(BellPlaying()) << "no bell before the last line";
    EXPECT_GT(Colour(Compose("demo_bell"), kDemoStreamRect, kDemoBellColour), 1000) << "the bell's frame";
    EXPECT_EQ(Shown().find(kDemoLastLine), std::string::npos) << "text while the bell rings";
    // Then the chime plays in the AVI layer, frame after frame, and the script waits for its end.
    ASSERT_TRUE(RunUntil([] { return AviShown() || KeyWait(); }));
    ASSERT_TRUE(AviShown()) << "no movie before the last line";
    {
        std::vector<int> shown;
        for (int i = 0; i < 240 && AviShown() && shown.size() < 2; i++) {
            const int k = AviFrameShown(Compose("demo_avi"));
            if (k >= 0 && std::find(shown.begin(), shown.end(), k) == shown.end()) shown.push_back(k);
            Frame();
        }
        ASSERT_EQ(shown.size(), 2u) << "the movie's frames";
        EXPECT_LT(shown[0], shown[1]);
        EXPECT_EQ(Shown().find(kDemoLastLine), std::string::npos) << "text while the movie plays";
    }
    ASSERT_TRUE(RunUntil(KeyWait)) << "no last message";
    EXPECT_FALSE(BellPlaying());
    EXPECT_FALSE(AviShown());
    EXPECT_EQ(AviFrameShown(Compose("demo_after_avi")), -1) << "the movie stayed";
    // 20 frames at 10 a second: two seconds at 60 frames a second, less what played before the count.
    EXPECT_GE(bellFrames_, 100);
    EXPECT_LE(bellFrames_, 130);
    {
        const BmpF& f = Compose("demo_last_line");
        EXPECT_EQ(Colour(f, kDemoStreamRect, kDemoBellColour), 0) << "the bell stayed";
        // Behind the text the scene is half-toned, the butterfly too: its darkened twin takes its place.
        EXPECT_EQ(DSP_GetGraphicDisp(51), 0);
        EXPECT_EQ(DSP_GetGraphicDisp(60), 1);
        const int h = SysConfig.half_tone;
        const DemoRgb dark = {uint8_t(kDemoButterflyColour.r * h / 128),
                              uint8_t(kDemoButterflyColour.g * h / 128),
                              uint8_t(kDemoButterflyColour.b * h / 128)};
        EXPECT_GT(NearColour(f, kDemoButterfly, dark), 300) << "no half-toned butterfly";
        // The half-tone slider at its top darkens nothing, the butterfly's twin no more than the rest.
        Click(776 + 11, 492 + 3);
        ASSERT_EQ(SysConfig.half_tone, 128);
        EXPECT_GT(NearColour(Compose("demo_slider_top"), kDemoButterfly, kDemoButterflyColour), 300)
            << "the butterfly stayed dimmed";
        SysConfig.half_tone = h;
        MES_ShowHalfTone();
    }
    EXPECT_NE(Shown().find(kDemoLastLine), std::string::npos) << Shown();
    Click(300, 300);

    // The park at noon, then "GameEnd": the screen fades out and the title wipes in without movies (the end
    // set the skip-intro flag), the extras item among its menu's. New game asks the hero's name, and the
    // morning comes again.
    ASSERT_TRUE(RunUntil(TitleMenu, 1200)) << "no title menu";
    EXPECT_EQ(SYS_GetViewFlag(0, kDemoEventPicture), 1);
    EXPECT_EQ(SYS_GetGameFlag(kDemoUnlockFlag), 1) << "the mini-game's unlock";
    EXPECT_NE(SYS_GetReplayNo(kDemoReplayByte), 0);
    EXPECT_EQ(Title.items[3], 2) << "no extras item";
    EXPECT_EQ(DSP_GetGraphicDisp(8), 1);
    // The hover sound: effect 9108 when the pointer comes onto an item, nothing while it stays there.
    {
        const size_t frame = kFrameSamples;
        for (int i = 0; i < 10; i++) Frame();
        const size_t start = sound_.size() / 2;
        plat::input::FeedPointer(400, 385 + 40 + 16);
        for (int i = 0; i < 10; i++) Frame();
        const size_t stay = sound_.size() / 2;
        for (int i = 0; i < 10; i++) Frame();
        const Tone hover = ToneIn(sound_, start, stay - start, 1500);
        EXPECT_GT(hover.rms, 100.0) << "no effect on the hover";
        EXPECT_GT(hover.share, 0.3);
        EXPECT_LT(ToneIn(sound_, stay + frame, 8 * frame, 1500).rms, 10.0) << "the effect again";
        plat::input::FeedPointer(kRestX, kRestY);
        Frame();
    }
    VisitTheExtras();
    const size_t newGameAt = sound_.size() / 2;
    NewGame();
    for (int i = 0; i < 16; i++) Frame();
    EXPECT_GT(ToneIn(sound_, newGameAt, sound_.size() / 2 - newGameAt, 587).share, 0.3)
        << "no new-game effect";
    ASSERT_TRUE(RunUntil([] { return GameMode == 3 && Running(kDemoMorningScript); }))
        << "the game did not start over";
    EXPECT_EQ(plat::host::TakeDialogRecords().size(), 1u) << "no name dialog";
    EXPECT_EQ(ScriptFlags[2], 0);
    ASSERT_TRUE(RunUntil([] { return SceneBack.number == kDemoMorningBack; })) << "no morning";

    // The sound: silence until the music starts, the intro's tone, then the loop part's, and the voice's
    // tone over the music once the voice line plays.
    ASSERT_GT(musicFrame_, 0);
    ASSERT_GT(voiceFrame_, musicFrame_);
    const size_t musicAt = size_t(musicFrame_) * kFrameSamples, voiceAt = size_t(voiceFrame_) * kFrameSamples;
    EXPECT_TRUE(std::all_of(sound_.begin(), sound_.begin() + std::ptrdiff_t(musicAt) * 2,
                            [](int16_t s) { return s == 0; }));
    const size_t window = kDemoSoundRate / 10; // whole periods of every tone
    const size_t introLength = size_t(kDemoIntroSeconds * kDemoSoundRate);
    ASSERT_GT(voiceAt, musicAt + introLength + window) << "the voice came during the intro";
    struct Stretch {
        const char* what;
        size_t first;
        double hz, minShare;
    } stretches[] = {
        {"intro", musicAt + window, kDemoIntroHz, 0.9},
        {"loop", voiceAt - window, kDemoLoopHz, 0.9},
        {"voice", voiceAt + window, kDemoVoiceHz, 0.5},
        {"loop under the voice", voiceAt + window, kDemoLoopHz, 0.03},
    };
    for (const Stretch& s : stretches) {
        SCOPED_TRACE(s.what);
        const Tone t = ToneIn(sound_, s.first, window, s.hz);
        EXPECT_GT(t.rms, 1000.0);
        EXPECT_GT(t.share, s.minShare);
    }
    EXPECT_LT(ToneIn(sound_, voiceAt - window, window, kDemoVoiceHz).share, 0.01)
        << "the voice before its command";

    // Nothing needed a warning box.
    std::vector<std::string> boxes;
    for (const auto& b : plat::host::TakeBoxRecords()) boxes.push_back(b.text);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// The same morning read on with Return, and the first answer picked with the pointer.
TEST_F(DemoGameTest, ReturnReadsOnAndAClickPicksTheFirstAnswer) {
    for (int n = 0; n < 2; n++) {
        ASSERT_TRUE(RunUntil(KeyWait)) << "message " << n;
        Key(vk::Return);
        EXPECT_NE(Message.state, 4) << "Return did not go on";
    }
    ASSERT_TRUE(RunUntil(Choosing)) << "no choices";
    int32_t x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(SYS_GetHitAreaRect(0, 16, &x, &y, &w, &h), 1) << "the first entry";
    Click(x + w / 2, y + h / 2);
    ASSERT_TRUE(RunUntil(KeyWait)) << "no answer";
    EXPECT_EQ(MainContext.reg[3], 0);
    EXPECT_NE(Shown().find(kDemoBranchLine[0]), std::string::npos) << Shown();
    EXPECT_TRUE(plat::host::TakeBoxRecords().empty());
}

TEST_F(DemoGameTest, TheMenuSavesIntoTheFirstCellAndLoadsItBack) {
    Frame(); // the main game's first frame resets the scene
    ASSERT_TRUE(RunUntil([] { return KeyWait() && SCN_IsSceneIdle(); })) << Scene();
    const std::string line = Shown();
    RightClick();
    ASSERT_TRUE(SCN_IsSystemMenuOpen());
    ASSERT_NE(DSP_GraphicRecord(119)->string, nullptr);
    EXPECT_STREQ(DSP_GraphicRecord(119)->string, "3A1B");
    Frame();
    EXPECT_LT(DSP_GraphicRecord(114)->mode >> 16, DSP_GraphicRecord(113)->mode >> 16) << "panel by panel";
    ASSERT_TRUE(RunUntil([] { return SystemMenu.state == 3; }, 120));
    Click(400, 112 + 41);
    ASSERT_TRUE(RunUntil([] { return SaveList.state == 6; }, 120));
    EXPECT_EQ(SaveList.mode, 0);
    Click(200, 150); // the first cell
    EXPECT_EQ(g_game->ReadFile("game/save_00.sav").size(), 30952u);
    ASSERT_TRUE(RunUntil([] { return ModeTable[0].mode == 1 && SaveList.active == 0; }, 120));
    EXPECT_TRUE(APP_IsScriptActive());
    EXPECT_EQ(SCN_IsSystemMenuOpen(), 0);

    MenuPanel(1);
    EXPECT_EQ(SaveList.mode, 1);
    EXPECT_EQ(SaveList.used[0], 1);
    Click(200, 150);
    ASSERT_TRUE(RunUntil([] { return SaveList.state == 5; }, 60)) << "no box";
    Click(461 + 65, 320 + 16); // yes
    EXPECT_EQ(SCN_IsLoading(), 1);
    ASSERT_TRUE(RunUntil([] { return SCN_IsLoading() == 0; }, 300)) << Scene();
    EXPECT_TRUE(Running(kDemoMorningScript));
    EXPECT_EQ(ModeTable[0].mode, 1);
    EXPECT_TRUE(APP_IsScriptActive());
    EXPECT_EQ(SceneBack.number, kDemoMorningBack);
    EXPECT_LT(CHR_FindChar(kDemoCharacter), CHR_SLOTS);
    EXPECT_FALSE(AVG_IsBgmIdle()) << "the music plays again";
    // The script takes up its message command again and types the line anew.
    ASSERT_TRUE(RunUntil([&] { return KeyWait() && Shown() == line; }, 300)) << Shown();
    EXPECT_TRUE(plat::host::TakeBoxRecords().empty());
}

// The name typed in the dialog is the one the first line greets, and a save keeps it: after a load it is
// there again, though the names were reset in between.
TEST_F(DemoGameTest, TheTypedNameGreetsAndComesBackFromASave) {
    std::string why;
    ASSERT_TRUE(plat::host::Init(&why)) << why;
    const std::string ann = plat::cp::FromUtf8(plat::cp::CodePage::k936, "Ａｎｎ");
    plat::host::QueueDialogScript(129, {plat::host::act::Type(1030, "Ａｎｎ"), plat::host::act::Press(1)});
    APP_NameDialog(); // the menu's name item
    ASSERT_EQ(plat::host::TakeDialogRecords().size(), 1u);
    Frame();
    ASSERT_TRUE(RunUntil([] { return KeyWait() && SCN_IsSceneIdle(); })) << Scene();
    EXPECT_NE(Shown().find("Good morning " + ann), std::string::npos) << Shown();
    EXPECT_EQ(Shown().find(kFamilyName), std::string::npos);

    std::remove(g_game->Join("game/save_00.sav").c_str()); // an empty first cell saves at once
    MenuPanel(0);
    Click(200, 150); // the first cell
    const std::string slot = g_game->ReadFile("game/save_00.sav");
    ASSERT_EQ(slot.size(), 30952u);
    EXPECT_EQ(slot.substr(21924 + 8948, ann.size() + 1), ann + '\0') << "the family name in the slot";
    ASSERT_TRUE(RunUntil([] { return ModeTable[0].mode == 1 && SaveList.active == 0; }, 120));

    MES_ResetHeroNames();
    MenuPanel(1);
    Click(200, 150);
    ASSERT_TRUE(RunUntil([] { return SaveList.state == 5; }, 60)) << "no box";
    Click(461 + 65, 320 + 16); // yes
    ASSERT_TRUE(RunUntil([] { return SCN_IsLoading() == 0; }, 300)) << Scene();
    EXPECT_STREQ(HeroNames[kNameFamily], ann.c_str());
    ASSERT_TRUE(
        RunUntil([&] { return KeyWait() && Shown().find("Good morning " + ann) != std::string::npos; }, 300))
        << Shown();
    EXPECT_TRUE(plat::host::TakeBoxRecords().empty());
}

// Skip and auto mode, switched on with the window's buttons, read the whole game to its end; the title then
// comes with both off, and a new game's first line waits for the reader.
TEST_F(DemoGameTest, SkipAndAutoModeEndWithTheGame) {
    SysConfig.msg_cut_optin = 1; // unread lines may be skipped
    Frame();                     // the main game's first frame resets the scene
    ASSERT_TRUE(RunUntil(KeyWait)) << "no first message";
    Click(776 + 11, 399 + 10); // auto
    Click(776 + 11, 422 + 10); // skip
    ASSERT_EQ(Play.auto_mode, 1);
    ASSERT_EQ(Play.skip_mode, 1);
    ASSERT_TRUE(RunUntil(Choosing)) << "no choices";
    Key(vk::Digit0 + kDemoChoiceDigit);
    ASSERT_TRUE(RunUntil(TitleMenu, 3000)) << "no title after skipping to the end";
    EXPECT_EQ(Play.skip_mode, 0);
    EXPECT_EQ(Play.auto_mode, 0);
    NewGame();
    ASSERT_TRUE(RunUntil([] { return GameMode == 3 && Running(kDemoMorningScript) && KeyWait(); }, 1200))
        << Scene();
    const std::string first = Shown();
    EXPECT_NE(first.find("Good morning"), std::string::npos) << first;
    for (int i = 0; i < 120; i++) Frame();
    EXPECT_TRUE(KeyWait()) << "the first line went on by itself";
    EXPECT_EQ(Shown(), first);
}

// The interval's rings of water: from the end of the soft wipe the corridor's upper right moves, frame after
// frame, while the rings spread, and is the plain corridor again once they have gone. The frames are
// composed over the ones before, as the window's are.
TEST_F(DemoGameTest, TheIntervalsRingsMoveTheCorridor) {
    ASSERT_NO_FATAL_FAILURE(PlayToTheInterval());
    ASSERT_TRUE(RunUntil([] {
        return Running(kDemoIntervalScript) && SceneBack.number == kDemoIntervalBack && !BAK_IsBackChanging();
    })) << Scene();
    DSP_CreateBmp(254, IMG_FORMAT_F, DSP_SCREEN_W, DSP_SCREEN_H);
    BmpF& screen = DSP_SlotRecord(254)->f;
    DSP_RenderFrame(&screen, 24, 0, 0, 0);
    const DemoRect ring = {560, 150, 200, 100}; // below the bell's picture, right of the friend
    auto area = [&] {
        std::vector<uint8_t> px;
        for (int32_t y = ring.y; y < ring.y + ring.h; y++) {
            const uint8_t* row = screen.pixels + (size_t(y) * screen.width + ring.x) * 3;
            px.insert(px.end(), row, row + size_t(ring.w) * 3);
        }
        return px;
    };
    std::vector<uint8_t> last = area();
    int moved = 0;
    for (int i = 0; i < 40; i++) {
        Frame();
        DSP_RenderFrame(&screen, 24, 0, 0, 0);
        const std::vector<uint8_t> now = area();
        moved += now != last;
        last = now;
    }
    EXPECT_GE(moved, 20) << "frames in which the rings moved the corridor";
    ASSERT_TRUE(RunUntil([] { return BAK_IsRippleActive() == 0; }, 120));
    for (int i = 0; i < 2; i++) {
        Frame();
        DSP_RenderFrame(&screen, 24, 0, 0, 0);
    }
    EXPECT_EQ(NotColour(screen, {ring.x, 440, ring.w, 160}, kDemoIntervalGround).off, 0) << "the floor";
    const std::vector<uint8_t> still = area();
    Frame();
    DSP_RenderFrame(&screen, 24, 0, 0, 0);
    EXPECT_TRUE(area() == still) << "the water is still again";
}

// A save made while the streamed bell swings brings the bell back swinging after a load; it plays out,
// and the interval goes on to its last line.
TEST_F(DemoGameTest, ASaveDuringTheBellLoadsWithTheBellPlaying) {
    ASSERT_NO_FATAL_FAILURE(PlayToTheInterval());
    ASSERT_TRUE(RunUntil([this] { return bellFrames_ >= 10; }, 1200)) << "no bell";
    SCN_SaveSlot(0);
    ASSERT_EQ(g_game->ReadFile("game/save_00.sav").size(), 30952u);
    ASSERT_TRUE(RunUntil(KeyWait, 1200)) << "no last line";
    ASSERT_FALSE(BellPlaying());

    ASSERT_EQ(SCN_RequestLoad(0), 1);
    Frame();
    ASSERT_EQ(SCN_IsLoading(), 1);
    ASSERT_TRUE(RunUntil([] { return SCN_IsLoading() == 0; }, 300)) << Scene();
    EXPECT_TRUE(Running(kDemoIntervalScript));
    ASSERT_TRUE(BellPlaying()) << "the bell did not come back";
    std::vector<int> shown;
    for (int i = 0; i < 60; i++) {
        shown.push_back(Colour(Compose("demo_bell_loaded"), kDemoStreamRect, kDemoBellColour));
        Frame();
    }
    EXPECT_GT(*std::max_element(shown.begin(), shown.end()), 1000) << "the bell's frame";
    EXPECT_NE(*std::min_element(shown.begin(), shown.end()), *std::max_element(shown.begin(), shown.end()))
        << "the bell does not swing";
    ASSERT_TRUE(RunUntil(KeyWait, 1200)) << "no last line after the load";
    EXPECT_FALSE(BellPlaying());
    EXPECT_NE(Shown().find(kDemoLastLine), std::string::npos) << Shown();
    EXPECT_TRUE(plat::host::TakeBoxRecords().empty());
}

} // namespace
