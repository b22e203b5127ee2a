// The per-frame message control driven through the real input path (pointer, buttons and keys fed to the
// platform input, polled and folded into the game actions every frame): typing, key waits, auto, skip and
// demo advance, the hidden window, the backlog view with its voiced passages, and the button bar.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_records.h"
#include "engine/script/cmd_dispatch.h"
#include "engine/script/lng.h"
#include "engine/script/message/mes_select.h"
#include "engine/script/message/mes_text.h"
#include "engine/script/message/mes_update.h"
#include "engine/script/tests/script_fixture.h"
#include "engine/script/text/txt_render.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/input.h"
#include "engine/shell/menus/menu.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"
#include "engine/shell/menus/commands.h"
#include "platform/input/input.h"
#include "testkit/engine/sdt_builder.h"
#include "testkit/platform/tempdir.h"
#include "testkit/engine/scene_reset.h"

namespace {

namespace vk = plat::input::vk;

// What the control asked of the sound and of the main game.
struct Recorded {
    std::vector<std::pair<int32_t, int32_t>> sounds; // number, volume
    std::vector<std::vector<int32_t>> voices;
    std::vector<int32_t> screens;
    // Voices count as finished unless a test says otherwise, so they don't hold up the auto mode
    // or the end of a page.
    int32_t voiceDone = 1;
    int32_t canOpenMenu = 0;
};
// The hooks are lambdas without captures and can't reach the fixture, so what they record goes
// through this global. It is cleared in every set-up.
Recorded g_rec;

// The tests fill this by position, so the order of the fields matters. The default pointer
// position lies left of the button bar, which makes a click there a free click.
struct In {
    int32_t x = 400, y = 300;
    bool click = false; // left button pressed this frame (released again unless held)
    bool hold = false;  // left button down during the frame
    int key = 0;        // a key tapped this frame
    bool returnHeld = false;
};

class MessageControlTest : public ::testing::Test {
  protected:
    // The scene reset comes first because it would undo the settings below. The input is reset
    // before the mouse is set up, and the hooks are in place before the first frame runs the
    // control. Sounds from that frame are dropped, so a test sees only its own.
    void SetUp() override {
        tk::ResetScene();
        SysConfig.frame = 60;
        SysConfig.msg_wait = 2; // one typing step a frame
        SysConfig.msg_page = 0;
        SysConfig.msg_cut_optin = 0;
        SysConfig.tx_pdwon = 1;
        SysConfig.tx_lbtrg = 0;
        SysConfig.side_option = 0;
        SysConfig.half_tone = 64;
        SysConfig.auto_key = 120;
        SysConfig.auto_page = 240;
        plat::input::Reset();
        SYS_InitMouse(800, 600);
        SYS_SetHitPage(0);
        MNU_Load();
        g_rec = Recorded{};
        MesUpdateHooks& h = MES_UpdateHooks();
        h.playSE = [](int32_t n, int32_t v) { g_rec.sounds.push_back({n, v}); };
        h.playVoice = [](int32_t ch, int32_t who, int32_t script, int32_t line, int32_t vol, int32_t loop,
                         int32_t variant, int32_t sys) {
            g_rec.voices.push_back({ch, who, script, line, vol, loop, variant, sys});
        };
        h.isVoiceDone = [](int32_t) { return g_rec.voiceDone; };
        h.openSystemScreen = [](int32_t kind) { g_rec.screens.push_back(kind); };
        h.canOpenSystemMenu = [] { return g_rec.canOpenMenu; };
        h.isLoading = [] { return 0; };
        Frame({}); // the polls read the mouse once this and the previous poll were active
        g_rec.sounds.clear();
    }
    // A button still held is released before the input is reset, so that the next test doesn't
    // begin with it down.
    void TearDown() override {
        if (leftDown_) plat::input::FeedKey(vk::LButton, false);
        plat::input::Reset();
        tk::ResetScene();
    }

    // One frame: the input of the frame, the polls, then the message control.
    void Frame(const In& in) {
        // Keys are fed only when they change. A plain click feeds the press and the release in the
        // same frame and is still read as a press, while a held button sends nothing more until it
        // is let go.
        plat::input::FeedPointer(in.x, in.y);
        const bool down = in.click || in.hold;
        if (down && !leftDown_) plat::input::FeedKey(vk::LButton, true);
        if (in.click && !in.hold) plat::input::FeedKey(vk::LButton, false);
        if (!down && leftDown_) plat::input::FeedKey(vk::LButton, false);
        leftDown_ = in.hold;
        if (in.key) {
            plat::input::FeedKey(in.key, true);
            plat::input::FeedKey(in.key, false);
        }
        if (in.returnHeld != returnDown_) plat::input::FeedKey(vk::Return, in.returnHeld);
        returnDown_ = in.returnHeld;
        // The order matters: the devices are polled, the polls are folded into game actions, and
        // then the control reads those actions. Updating the message earlier would let it act on
        // the input of the frame before.
        SYS_PollKeyboard(1);
        SYS_PollMouse(nullptr, 1);
        SYS_UpdateGameInput();
        MES_Update();
    }
    void Frames(int n, const In& in = {}) {
        for (int i = 0; i < n; ++i) Frame(in);
    }
    // Frames without input until the message leaves typing (at most 200).
    int TypeOut() {
        // The limit keeps a message that never finishes from hanging the test. The returned count
        // lets a test check how long typing took.
        int n = 0;
        while (Message.state == 1 && n < 200) {
            Frame({});
            ++n;
        }
        return n;
    }
    // The looks of a button lie side by side in its bitmap, 22 pixels apart, so the source x gives
    // the look number: 0 unavailable, 1 normal, 2 under the cursor, 3 pressed or switched on. A
    // missing graphic gives -1, which is no look.
    static int32_t Look(int32_t graphic) {
        const DspGraphic* g = DSP_GraphicRecord(graphic);
        return g ? g->src[0].x / 22 : -1;
    }
    static int32_t GraphicY(int32_t graphic) {
        int32_t x = 0, y = 0;
        DSP_GetGraphicPos(graphic, &x, &y);
        return y;
    }
    // The graphic mode holds the alpha in its upper 16 bits and the blend mode in the lower ones.
    static int32_t BarAlpha() { return DSP_GetGraphicMode(94) >> 16; }
    // Three messages in the backlog, the newest waiting at its end.
    void ThreeMessages() {
        // Each message enters the backlog when it is set and not when it is typed, so the first
        // two can be replaced at once. Only the third is typed out, in instant mode to save
        // frames, and the typing speed is put back afterwards.
        MES_SetMessage("first", 3);
        MES_SetMessage("second", 3);
        MES_SetMessage("third", 3);
        SysConfig.msg_wait = 0;
        TypeOut();
        SysConfig.msg_wait = 2;
        ASSERT_EQ(Message.state, 4);
    }

    bool leftDown_ = false;
    bool returnDown_ = false;
};

const In kClick{400, 300, true};
// A column inside the button bar, which begins at x 768. The tests choose a button by its y alone.
constexpr int32_t kButtonX = 780;

TEST_F(MessageControlTest, TypedOutTheKindDecidesTheEnd) {
    struct Case {
        const char* text;
        int32_t kind;
        int32_t state, keyWait, solid;
    };
    // State 5 is finished, 4 waits at the end and 3 waits at a "\k" inside the text. Kind 1
    // finishes by itself unless its text ends in a key wait, and a line break after that "\k"
    // doesn't change this. Kinds 0 and 2 wait at the end with the key wait count and the solid
    // length at -1, while kind 3 waits with both at 0.
    const Case cases[] = {
        {"abc", 1, 5, 0, 0}, {"abc\\k", 1, 4, 0, 0}, {"abc\\k\\n", 1, 4, 0, 0}, {"abc", 2, 4, -1, -1},
        {"abc", 3, 4, 0, 0}, {"abc", 0, 4, -1, -1},  {"ab\\kcd", 1, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + std::string(" kind ") + std::to_string(c.kind));
        MES_SetMessage(c.text, c.kind);
        const int frames = TypeOut();
        char copy[32];
        // The counting function takes a writable buffer, so the literal is copied first.
        std::strcpy(copy, c.text);
        // One step a frame up to the total (steps + 8), then the frame that ends typing.
        EXPECT_EQ(frames, TXT_CountChars(copy, 0) + 8 + 1);
        EXPECT_EQ(Message.state, c.state);
        EXPECT_EQ(Message.keyWait, c.keyWait);
        EXPECT_EQ(DSP_TextRecord(4)->solidLength, c.solid);
        EXPECT_EQ(DSP_GetTextLength(4), -1) << "everything drawn, or the renderer stops at the key wait";
    }
}

// In instant mode the first frame draws all of the text and the second ends the typing, so even
// here the end comes one frame later than the last character.
TEST_F(MessageControlTest, InstantTextTypesInOneFrameAndAClickShowsTheSegment) {
    SysConfig.msg_wait = 0;
    MES_SetMessage("abc", 1);
    Frame({});
    EXPECT_GE(DSP_GetTextLength(4), Message.total) << "typed in one frame";
    Frame({});
    EXPECT_EQ(Message.state, 5);

    SysConfig.msg_wait = 3; // smooth: half a step a frame, so typing is still on after two frames
    MES_SetMessage("ab\\kcd", 1);
    Frames(2);
    ASSERT_EQ(Message.state, 1);
    // A click during typing doesn't advance the message. It shows the text up to the next key wait
    // and stops there, with the shown count at the steps of that segment and without the 8 extra
    // steps of the total.
    Frame(kClick);
    EXPECT_EQ(Message.state, 3);
    char first[] = "ab\\kcd";
    EXPECT_EQ(Message.shown, TXT_CountChars(first, 0));
    EXPECT_EQ(DSP_GetTextLength(4), -1);

    Frame({}); // the button is up again, so the next click is a new press
    // The second click leaves the wait: one key wait is now passed and typing starts again from
    // the steps already shown, so the first part isn't typed twice.
    Frame(kClick);
    EXPECT_EQ(Message.state, 1);
    EXPECT_EQ(Message.keyWait, 1);
    EXPECT_EQ(DSP_TextRecord(4)->solidLength, 1) << "the first part stays solid";
    EXPECT_EQ(DSP_GetTextLength(4), Message.shown);
    Frame({});
    Frame(kClick);
    EXPECT_EQ(Message.state, 5) << "the click shows the rest, and kind 1 without a key wait ends";
    EXPECT_TRUE(g_rec.sounds.empty()) << "advancing plays nothing";
}

TEST_F(MessageControlTest, PageModePassesKeyWaitsAndEndsWithTheVoice) {
    // With page mode on, a key wait inside the text doesn't stop the message but is passed in the
    // frame that reaches it. What holds the message at its end is the voice: the state stays at 1
    // until the voice is done.
    SysConfig.msg_page = 1;
    g_rec.voiceDone = 0;
    MES_SetMessage("a\\kb\\kc", 1);
    Frame({});
    EXPECT_EQ(Message.state, 1);
    EXPECT_EQ(Message.keyWait, 1);
    Frame({});
    EXPECT_EQ(Message.keyWait, 2);
    Frames(5);
    EXPECT_EQ(Message.state, 1) << "the voice still plays";
    g_rec.voiceDone = 1;
    Frame({});
    EXPECT_EQ(Message.state, 5);

    g_rec.voiceDone = 0;
    MES_SetMessage("a\\kb", 1);
    Frames(3);
    ASSERT_EQ(Message.state, 1);
    // The voice is still running here, so it is the click alone that ends the message.
    Frame(kClick);
    EXPECT_EQ(Message.state, 5) << "a click ends it too";
}

TEST_F(MessageControlTest, KeyWaitIconAndAutoModeFollowTheKind) {
    struct Case {
        int32_t kind;
        int32_t iconSlot;
        int32_t wait; // auto_key 5, auto_page 9
    };
    // Kind 2 ends a page, so it has its own icon and takes the longer page wait. Kinds 1 and 3
    // share the other icon and the key wait time.
    const Case cases[] = {{2, 186, 9}, {3, 187, 5}, {1, 187, 5}};
    SysConfig.auto_key = 5;
    SysConfig.auto_page = 9;
    Play.auto_mode = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        MES_SetMessage(c.kind == 1 ? "x\\k" : "x", c.kind);
        // The voice is set running before the text is typed, so the timer can't have started when
        // the wait begins.
        g_rec.voiceDone = 0;
        SysConfig.msg_wait = 0;
        TypeOut();
        ASSERT_EQ(Message.state, 4);
        Frames(3); // the voice plays: the timer is held at 0
        EXPECT_EQ(DSP_GetGraphicBmp(109), c.iconSlot);
        EXPECT_EQ(DSP_GetGraphicLayer(109), 29);
        EXPECT_EQ(MessageControl.autoTimer, 0);
        g_rec.voiceDone = 1;
        int frames = 0;
        // The timer has to exceed the wait and not just reach it: with auto_key 5 the message
        // advances in the sixth frame after the voice ends. The limit of 100 ends the loop if it
        // doesn't advance.
        while (Message.state == 4 && frames < 100) {
            Frame({});
            ++frames;
        }
        EXPECT_EQ(frames, c.wait + 1) << "the frame the counter passes the wait";
        EXPECT_EQ(Message.state, 5);
        EXPECT_EQ(DSP_IsGraphic(109), 0) << "the icon goes on the advance";
    }
}

TEST_F(MessageControlTest, KeyWaitIconSitsWhereTheRendererStops) {
    SysConfig.msg_wait = 0;
    MES_SetMessage("ab\\kcdef", 1);
    TypeOut();
    Frame({}); // the first frame of the wait shows the icon
    ASSERT_EQ(Message.state, 3);
    // Only the text before the "\k" is measured. If the icon were placed by the full text it would
    // sit four letters further right. It is drawn 2 pixels up and left of the pen.
    char upToWait[] = "ab";
    int32_t x = 0, y = 0;
    TXT_DrawText(nullptr, 0, 48, 50, 20, 10, 0, 18, &x, &y, nullptr, 34, upToWait, 0, -1, -1, 128, 128, 128,
                 -1, 2, 0);
    int32_t gx = 0, gy = 0;
    DSP_GetGraphicPos(109, &gx, &gy);
    EXPECT_EQ(gx, x - 2) << "at the key wait, not at the end of the text";
    EXPECT_EQ(gy, y - 2);
    EXPECT_EQ(DSP_GetGraphicColorKey(109), -2);
    const DspGraphic* g = DSP_GraphicRecord(109);
    EXPECT_EQ(g->srcWidth, 40);
    EXPECT_EQ(g->srcHeight, 40);
    EXPECT_EQ(g->src[0].x % 40, 0) << "one of the 30 cells";
}

TEST_F(MessageControlTest, AdvanceConditions) {
    struct Case {
        const char* what;
        In in;
        int32_t lbtrg;
        int before; // frames the input is already on before the tested frame
        bool advances;
    };
    // Each row gives the input, the trigger setting and how long the input has been on. A new
    // click advances whatever the trigger says, but a held button or key advances only with the
    // trigger on, and the left button then only in a frame where it repeats: after 15 frames yes,
    // after 5 no. The bar begins at x 768 and takes its clicks for itself.
    const Case cases[] = {
        {"free click", kClick, 0, 0, true},
        {"click at 767", {767, 300, true}, 0, 0, true},
        {"click on the bar at 768", {768, 300, true}, 0, 0, false},
        {"page down with forward on", {400, 300, false, false, vk::PageDown}, 0, 0, true},
        {"return held, trigger off", {400, 300, false, false, 0, true}, 0, 1, false},
        {"return held, trigger on", {400, 300, false, false, 0, true}, 1, 1, true},
        {"left repeating, trigger off", {400, 300, false, true}, 0, 15, false},
        {"left repeating, trigger on", {400, 300, false, true}, 1, 15, true},
        {"left held between repeats, trigger on", {400, 300, false, true}, 1, 5, false},
        {"left repeating on the bar, trigger on", {770, 300, false, true}, 1, 15, false},
    };
    SysConfig.msg_wait = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SysConfig.tx_lbtrg = c.lbtrg;
        MES_SetMessage("x", 3);
        TypeOut();
        ASSERT_EQ(Message.state, 4);
        // These frames make the input an old one. The first of them counts as a new press and may
        // already have advanced the message, so the wait is put back by hand before the frame that
        // is tested.
        Frames(c.before, c.in);
        Message.state = 4; // the pressing frame has decided; wait again
        Frame(c.in);
        EXPECT_EQ(Message.state, c.advances ? 5 : 4);
        // Without a frame with nothing pressed, the next row's press would be seen as the same one
        // going on.
        Frame({}); // release
    }
}

TEST_F(MessageControlTest, HeldReturnPassesEveryKeyWaitOnlyWithTheTrigger) {
    for (int32_t lbtrg : {1, 0}) {
        SCOPED_TRACE(lbtrg);
        SysConfig.tx_lbtrg = lbtrg;
        SysConfig.msg_wait = 0;
        MES_SetMessage("a\\kb\\kc", 3);
        // Twelve frames are enough for three segments and their waits. With the trigger on, both
        // inner waits and the last one are passed, which makes the count 3. With it off, the
        // message stops at the first wait with none passed.
        for (int i = 0; i < 12; ++i) Frame({400, 300, false, false, 0, true});
        // The press itself decides once; afterwards only the trigger advances.
        EXPECT_EQ(Message.state, lbtrg ? 5 : 3);
        EXPECT_EQ(Message.keyWait, lbtrg ? 3 : 0) << "without the trigger the press only cut the typing";
        Frame({});
    }
}

TEST_F(MessageControlTest, SkippingAndTheFastKeyAdvance) {
    // Skipping is allowed for unread text here, since the message was never read. Three segments
    // to type and three waits to pass make the six frames run below.
    SysConfig.msg_cut_optin = 1;
    Play.skip_mode = 1;
    MES_SetMessage("a\\kb\\kc", 3);
    Frames(6);
    EXPECT_EQ(Message.state, 5) << "typing and waits pass while skipping, a frame each";

    Play.skip_mode = 0;
    // The fast key advances on the icon counter, which rises by one in each frame of the wait. At
    // 29 the message still waits, at 30 it advances and the counter starts again from 0.
    Play.fast_key = 1;
    SysConfig.msg_wait = 0;
    MES_SetMessage("x", 3);
    TypeOut();
    Frames(29);
    EXPECT_EQ(Message.state, 4);
    EXPECT_EQ(MessageControl.iconCounter, 29);
    Frame({});
    EXPECT_EQ(Message.state, 5) << "with the icon counter at 30";
    EXPECT_EQ(MessageControl.iconCounter, 0);
}

// The demo advances by its own frame count. At 60 frames a second the wait is 4 frames, so three
// frames with clicks change nothing and the fourth moves on. Neither the wait icon nor the bar is
// drawn meanwhile.
TEST_F(MessageControlTest, DemoModeCountsFramesAndShowsNoBar) {
    Play.demo_mode = 1;
    Play.demo_wait = 2; // 2 thirtieths: 4 frames at 60
    SysConfig.frame = 60;
    MES_SetMessage("a\\kb", 1);
    const int frames = TypeOut();
    EXPECT_GT(frames, 1);
    ASSERT_EQ(Message.state, 3);
    Frames(3, kClick);
    EXPECT_EQ(Message.state, 3) << "no input in demo mode";
    EXPECT_EQ(DSP_IsGraphic(109), 0);
    EXPECT_EQ(DSP_IsGraphic(94), 0);
    // Any value other than 0 would do: it shows that the demo's advance doesn't reset this timer.
    MessageControl.autoTimer = 17;
    Frame({});
    EXPECT_EQ(Message.state, 1);
    EXPECT_EQ(Play.demo_count, 0);
    EXPECT_EQ(MessageControl.autoTimer, 17) << "the demo's advance leaves the auto-mode timer alone";
}

TEST_F(MessageControlTest, HideAndBringBack) {
    SysConfig.msg_wait = 0;
    MES_SetMessage("x", 3);
    TypeOut();
    ASSERT_EQ(Message.state, 4);
    // Hiding keeps the state to come back to in the resume state. Text, half-tone, bar and button
    // areas go together, so a hidden button can't be hit.
    Frame({kButtonX, 450, true}); // button 7
    EXPECT_EQ(Message.state, 2);
    EXPECT_EQ(Message.resumeState, 4);
    EXPECT_EQ(Message.visible, 0);
    EXPECT_EQ(DSP_GetTextDisp(4), 0);
    EXPECT_EQ(HalfToneState, 0);
    EXPECT_EQ(SYS_IsHitAreaOn(0, 7), 0);
    EXPECT_EQ(DSP_IsGraphic(94), 0) << "the bar goes with the text";
    EXPECT_EQ(g_rec.sounds, (std::vector<std::pair<int32_t, int32_t>>{{9104, 255}}));
    // Nothing brings the window back by itself: it stays hidden until there is input.
    Frames(3);
    EXPECT_EQ(Message.state, 2);
    // Bringing the window back uses up the input. Both this key and the click below return to
    // state 4, the wait they came from, and don't also advance the message.
    Frame({400, 300, false, false, vk::Escape});
    EXPECT_EQ(Message.state, 4);
    EXPECT_EQ(Message.visible, 1);
    EXPECT_EQ(SYS_IsHitAreaOn(0, 7), 1);

    Frame({400, 300, false, false, vk::Space}); // the hide action
    EXPECT_EQ(Message.state, 2);
    Frame(kClick);
    EXPECT_EQ(Message.state, 4);
}

TEST_F(MessageControlTest, ButtonsPlayTheClickAndAct) {
    struct Case {
        const char* what;
        int32_t y;
        int32_t replay, cutOptin;
        std::vector<int32_t> screens;
        int32_t autoMode, skipMode;
        bool sound;
    };
    // A replay refuses to save and does so without a sound. Skip makes its sound even when it has
    // no effect, and takes effect only if unread text may be skipped or a replay is running, in
    // which everything counts as read.
    const Case cases[] = {
        {"save", 360, 0, 0, {1}, 0, 0, true},
        {"load", 380, 0, 0, {2}, 0, 0, true},
        {"save in replay", 360, 1, 0, {}, 0, 0, false},
        {"auto", 405, 0, 0, {}, 1, 0, true},
        {"skip, unread text", 430, 0, 0, {}, 0, 0, true},
        {"skip, all text", 430, 0, 1, {}, 0, 1, true},
        {"skip in replay", 430, 1, 0, {}, 0, 1, true},
        {"side option", 470, 0, 0, {3}, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All play switches go back to their defaults, so a mode switched on by one row can't
        // change the next one's result.
        Play = PlaySwitches{};
        Play.replay_mode = c.replay;
        SysConfig.msg_cut_optin = c.cutOptin;
        SysConfig.msg_wait = 0;
        MES_SetMessage("x", 3);
        TypeOut();
        ASSERT_EQ(Message.state, 4);
        g_rec.sounds.clear();
        g_rec.screens.clear();
        Frame({kButtonX, c.y, true});
        EXPECT_EQ(g_rec.screens, c.screens);
        EXPECT_EQ(Play.auto_mode, c.autoMode);
        EXPECT_EQ(Play.skip_mode, c.skipMode);
        EXPECT_EQ(g_rec.sounds.size(), c.sound ? 1u : 0u);
        EXPECT_EQ(Message.state, 4) << "the advance tests came first";
        Play.skip_mode = 0;
    }
}

// The newest entry is the message on screen, so the view has something to show only from two
// entries on. With one, the request leaves the state and the text as they are.
TEST_F(MessageControlTest, HistoryNeedsTwoMessages) {
    SysConfig.msg_wait = 0;
    MES_SetMessage("only", 3);
    TypeOut();
    Frame({400, 300, false, false, vk::PageUp});
    EXPECT_EQ(Message.state, 4) << "one message: the page sound and nothing else";
    EXPECT_EQ(g_rec.sounds, (std::vector<std::pair<int32_t, int32_t>>{{9012, 140}}));
}

TEST_F(MessageControlTest, BacklogStepsOlderAndNewer) {
    ThreeMessages();
    // Opening takes two frames. State 6 puts the older text into slot 5 and hides slot 4, and the
    // frame after it moves on to state 9, which listens for input. That is why each step below is
    // followed by an empty frame.
    Frame({400, 300, false, false, vk::PageUp});
    EXPECT_EQ(Message.state, 6);
    EXPECT_EQ(Message.resumeState, 4);
    EXPECT_EQ(DSP_GetTextDisp(4), 0);
    EXPECT_STREQ(DSP_GetTextBuffer(5), "second");
    EXPECT_EQ(DSP_GetTextStyle(5), 10);
    EXPECT_EQ(DSP_GetTextLayer(5), 27);
    Frame({});
    EXPECT_EQ(Message.state, 9);
    // The view position counts back from the message on screen: 0 is that message, 1 the one
    // before it and 2 the oldest of three.
    EXPECT_EQ(MessageLog.viewPosition, 1);
    EXPECT_STREQ(DSP_GetTextBuffer(5), "second");

    Frame({400, 300, false, false, vk::PageUp});
    Frame({});
    EXPECT_EQ(MessageLog.viewPosition, 2);
    EXPECT_STREQ(DSP_GetTextBuffer(5), "first");
    EXPECT_EQ(Look(96), 0) << "the older button at the oldest entry";
    Frame({400, 300, false, false, vk::PageUp});
    Frame({});
    EXPECT_EQ(MessageLog.viewPosition, 2) << "held at the oldest";

    Frame({400, 300, false, false, vk::PageDown});
    Frame({});
    EXPECT_EQ(MessageLog.viewPosition, 1);
    // Stepping to position 0 isn't shown as a backlog entry. It closes the view: slot 5 is freed,
    // slot 4 shows again and the state before the view returns.
    Frame({400, 300, false, false, vk::PageDown});
    Frame({});
    EXPECT_EQ(Message.state, 4) << "back at the current message";
    EXPECT_EQ(MessageLog.viewPosition, 0);
    EXPECT_EQ(DSP_GetTextBuffer(5), nullptr);
    EXPECT_EQ(DSP_GetTextDisp(4), 1);
    EXPECT_EQ(Look(97), 0) << "the newer button at the current message";

    Frame({400, 300, false, false, vk::PageUp});
    Frame({});
    Frame({400, 300, false, false, vk::Escape});
    EXPECT_EQ(Message.state, 4) << "cancel leaves the view";
}

TEST_F(MessageControlTest, ScrollKnobMapsThreeMessages) {
    struct Case {
        int32_t y, p, knobY;
    };
    // p = 2 - ((y - 10) + 53) * 2 / 215; the knob at 10 + (2 - p) * 224 / 2.
    const Case cases[] = {{10, 2, 10},   {64, 2, 10},   {65, 1, 122},
                          {171, 1, 122}, {172, 0, 234}, {264, 0, 234}};
    ThreeMessages();
    // Pressing on the scroll bar opens the view directly in the dragging state, and the state to
    // return to is stored as for the page key.
    Frame({kButtonX, 100, false, true}); // grab the bar
    ASSERT_EQ(Message.state, 8);
    EXPECT_EQ(Message.resumeState, 4);
    for (const Case& c : cases) {
        Frame({kButtonX, c.y, false, true});
        EXPECT_EQ(MessageLog.viewPosition, c.p) << c.y;
        EXPECT_EQ(GraphicY(95), c.knobY) << c.y;
        EXPECT_EQ(Look(95), 3) << "pressed while dragging";
        // At position 0 the message itself is shown in slot 4 and slot 5 is hidden, but the drag
        // goes on. Only letting the button go decides whether the view stays open.
        EXPECT_EQ(DSP_GetTextDisp(4), c.p == 0 ? 1 : 0);
        EXPECT_EQ(DSP_GetTextDisp(5), c.p == 0 ? 0 : 1);
    }
    Frame({kButtonX, 10, false, true});
    EXPECT_STREQ(DSP_GetTextBuffer(5), "first") << "the knob at the top shows the oldest";
    // Released above the bottom, the view stays open at the chosen entry. The second drag ends at
    // position 0, and there the release closes it.
    Frame({kButtonX, 10});
    EXPECT_EQ(Message.state, 9);

    Frame({kButtonX, 100, false, true});
    ASSERT_EQ(Message.state, 8);
    Frame({kButtonX, 264, false, true});
    Frame({kButtonX, 264});
    EXPECT_EQ(Message.state, 4) << "released at the bottom: back at the current message";
    EXPECT_EQ(DSP_GetTextBuffer(5), nullptr);
}

TEST_F(MessageControlTest, VoicedPassageHighlightsAndReplays) {
    // Posted before the first of three messages, so the voiced entry is the oldest and the view
    // has to go back two steps to reach it.
    MES_SetBacklogVoice(301, 5, 3, 1);
    MES_SetMessage("\xA1\xB8"
                   "abc\xA1\xB9"
                   "def",
                   3);
    MES_SetMessage("second", 3);
    MES_SetMessage("third", 3);
    SysConfig.msg_wait = 0;
    TypeOut();
    Frame({400, 300, false, false, vk::PageUp});
    Frame({});
    Frame({400, 300, false, false, vk::PageUp});
    Frame({});
    ASSERT_EQ(MessageLog.viewPosition, 2);
    int32_t x, y, w, h;
    // The first passage of the viewed entry has hit area 32. Its top is 9 pixels above the text
    // line at y 50.
    ASSERT_EQ(SYS_GetHitAreaRect(0, 32, &x, &y, &w, &h), 1);
    EXPECT_EQ(x, 48);
    EXPECT_EQ(y, 41);
    // The two quotes take two columns each and "abc" three, so 7 columns of 17 pixels make 119.
    // The unvoiced "def" after the closing quote is left out.
    EXPECT_EQ(w, 7 * 17) << "up to and including the closing quote";
    EXPECT_EQ(h, 52);
    EXPECT_EQ(SYS_IsHitAreaOn(0, 33), 0);

    // With the cursor over the passage, its text is drawn again in slot 6, one layer above the
    // view's own text. Hovering plays nothing; the voice needs a click.
    Frame({60, 60});
    EXPECT_STREQ(DSP_GetTextBuffer(6), "\xA1\xB8"
                                       "abc\xA1\xB9");
    EXPECT_EQ(DSP_GetTextStyle(6), 11);
    EXPECT_EQ(DSP_GetTextLayer(6), 28);
    EXPECT_TRUE(g_rec.voices.empty());
    Frame({60, 60, true});
    EXPECT_EQ(g_rec.voices, (std::vector<std::vector<int32_t>>{{0, 3, 301, 5, 255, 0, 1, 1}}));
    EXPECT_EQ(Message.state, 9) << "a click on a passage is no free click";
    Frame({400, 300});
    EXPECT_EQ(DSP_GetTextBuffer(6), nullptr);
    // Off the passage a click is free again and leaves the view for the waiting message.
    Frame(kClick);
    EXPECT_EQ(Message.state, 4);
    EXPECT_EQ(SYS_IsHitAreaOn(0, 32), 0) << "the passage areas go with the view";
}

TEST_F(MessageControlTest, PassageAreasWrapAndStartAfterAKeyWait) {
    std::string line;
    // 25 letters take 50 columns, while a line of 680 pixels holds 40, so the passage has to be
    // split over two lines.
    for (int i = 0; i < 25; ++i) line += "\xA3\xC1"; // 25 full-width letters: one line and 5 more
    MES_SetBacklogVoice(7, 1, 2, 0);
    MES_SetMessage(line.c_str(), 3);
    MES_SetBacklogVoice(8, 2, 2, 0);
    MES_AddMessage("xy", 3);
    // The areas are built directly for the newest entry without opening the view, so only the line
    // building is tested here.
    MessageLog.viewPosition = 0;
    MES_BuildBacklogLines();
    const BackLogVoice& v = MessageLog.voice[0];
    ASSERT_EQ(v.count, 2);
    struct Area {
        int32_t index, id, x, y, w;
    };
    const int32_t r = 48 + 17 * 50 - 680;
    // One passage may need several areas. The first two have the same id, 32, because they belong
    // to the same voice, so hovering over either line finds the same passage. The second voice
    // takes the next free area but has id 33.
    const Area areas[] = {
        {32, 32, 48, 41, 50 * 17},
        {33, 32, 48, 41 + 52, r},
        {34, 33, v.x[1], v.y[1] - 9, 4 * 17}, // "\k" passed over as markup, then "xy"
    };
    for (const Area& a : areas) {
        int32_t x, y, w, h;
        ASSERT_EQ(SYS_GetHitAreaRect(0, a.index, &x, &y, &w, &h), 1) << a.index;
        EXPECT_EQ(x, a.x) << a.index;
        EXPECT_EQ(y, a.y) << a.index;
        EXPECT_EQ(w, a.w) << a.index;
        EXPECT_EQ(HitAreas[0][a.index].id, a.id) << a.index;
    }
    EXPECT_EQ(SYS_IsHitAreaOn(0, 35), 0);
    // A highlight line is drawn from the left edge of the text, so a passage that starts further
    // right is filled up with one blank per 17-pixel column to make it cover the original.
    const std::string spaces(size_t((v.x[1] - 48) / 17), ' ');
    EXPECT_EQ(std::string(MessageLog.viewLines[1]), spaces + "\\kxy");
    EXPECT_EQ(std::string(MessageLog.viewLines[0]), line);
    EXPECT_STREQ(MessageLog.viewLines[2], "");
    // Clearing covers the whole range from 32 to 63, not just the areas that were built.
    MES_ClearBacklogAreas();
    for (int32_t i = 32; i < 64; ++i) EXPECT_EQ(SYS_IsHitAreaOn(0, i), 0) << i;
}

TEST_F(MessageControlTest, SliderSetsTheHalfTone) {
    struct Case {
        int32_t y, halfTone;
    };
    // The level is 128 - (y - 495), kept between 36 and 128. At y 530 that is 93, at y 492 it
    // would be 131 and is held at 128, and at y 589 it would be 34 and is held at 36.
    const Case cases[] = {{492, 128}, {495, 128}, {530, 93}, {587, 36}, {589, 36}};
    SysConfig.msg_wait = 0;
    MES_SetMessage("x", 3);
    TypeOut();
    for (const Case& c : cases) {
        Frame({kButtonX, c.y, false, true});
        EXPECT_EQ(SysConfig.half_tone, c.halfTone) << c.y;
        // Dragging skips the fade, so the new level can be judged while the button is held. The
        // knob is placed by the limited level, so it stops at the ends of its track even if the
        // pointer goes further.
        EXPECT_EQ(HalfToneState, 1) << "shown at once";
        EXPECT_EQ(GraphicY(104), 492 + 128 - c.halfTone);
        EXPECT_EQ(Look(104), 3) << "held";
        // The button is let go between the rows, so each row grabs the slider anew.
        Frame({});
    }
}

TEST_F(MessageControlTest, BarAlphaBySideOption) {
    struct Case {
        int32_t option;
        std::vector<int32_t> far, near; // alpha per frame, cursor away and then at the right edge
    };
    // Option 0 rests at 64 and gains 24 a frame while the cursor is near, option 2 rests at 0 and
    // gains 32, option 1 stays at full and option 3 stays out of sight.
    const Case cases[] = {
        {0, {64, 64}, {88, 112}},
        {1, {256, 256}, {256, 256}},
        {2, {0, 0}, {32, 64}},
        {3, {0, 0}, {0, 0}},
    };
    SysConfig.msg_wait = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        SysConfig.side_option = c.option;
        MessageControl.barAlpha = 0;
        // Areas left from the row before would make the check for option 3 wrong, since the
        // buttons that row set up would still be on.
        SYS_ClearAllHitAreas();
        MES_SetMessage("x", 3);
        for (int32_t a : c.far) {
            Frame({400, 300});
            EXPECT_EQ(BarAlpha(), a);
        }
        for (int32_t a : c.near) {
            Frame({790, 5});
            EXPECT_EQ(BarAlpha(), a);
        }
        EXPECT_EQ(SYS_IsHitAreaOn(0, 1), c.option == 3 ? 0 : 1) << "no buttons with option 3";
    }
    SysConfig.side_option = 0;
    // 20 frames are more than the fade needs, as (256 - 64) / 24 is 8 frames. The alpha must then
    // stay at its limit, on the way up as on the way down.
    Frames(20, {790, 5});
    EXPECT_EQ(BarAlpha(), 256);
    Frames(20, {400, 300});
    EXPECT_EQ(BarAlpha(), 64);
    // All the graphics of the bar fade together, with blend mode 11 and the same alpha.
    for (int32_t g = 94; g <= 104; ++g) EXPECT_EQ(DSP_GetGraphicMode(g), 11 | 64 << 16) << g;
}

TEST_F(MessageControlTest, BarLooks) {
    SysConfig.msg_wait = 0;
    MES_SetMessage("x", 3);
    TypeOut();
    EXPECT_EQ(DSP_GetGraphicBmp(94), 182);
    EXPECT_EQ(DSP_GetGraphicLayer(94), 26);
    EXPECT_EQ(DSP_GetGraphicBmp(95), 183);
    // This gives 234, the lowest place of the knob. With a single message there is nothing to
    // scroll, so it rests at the current one.
    EXPECT_EQ(GraphicY(95), 10 + 255 - 30 - 1) << "fewer than 2 messages";
    struct Case {
        int32_t graphic, look;
    };
    // With one message in the backlog the older and newer buttons are unavailable, and so is skip,
    // since the text is unread and unread text may not be skipped. The others show their normal
    // look.
    const Case idle[] = {{96, 0}, {97, 0}, {98, 1}, {100, 1}, {101, 0}, {102, 1}, {104, 1}};
    for (const Case& c : idle) EXPECT_EQ(Look(c.graphic), c.look) << c.graphic;
    Frame({kButtonX, 450});
    EXPECT_EQ(Look(102), 2) << "under the cursor";
    Play.auto_mode = 1;
    SysConfig.msg_cut_optin = 1;
    Play.skip_mode = 0;
    // The cursor is off the bar again, so look 3 on the auto button comes from the mode being on
    // and not from a press.
    Frame({});
    EXPECT_EQ(Look(100), 3);
    EXPECT_EQ(Look(101), 1) << "skipping allowed";
}

TEST_F(MessageControlTest, BackToTitleItemFollowsTheMainGame) {
    // The item starts out greyed, so the first check shows that a frame really enables it. The
    // answer is asked for again in each frame, and the menu follows in both directions.
    MNU_Grey(kCmdBackToTitle, true);
    g_rec.canOpenMenu = 1;
    Frame({});
    EXPECT_FALSE(MNU_IsGreyed(kCmdBackToTitle));
    g_rec.canOpenMenu = 0;
    Frame({});
    EXPECT_TRUE(MNU_IsGreyed(kCmdBackToTitle));
}

TEST_F(MessageControlTest, ChoicesKeepTheFinishedStateListening) {
    SysConfig.msg_wait = 0;
    // An earlier message is needed so that the backlog can be opened further down.
    MES_SetMessage("before", 3);
    MES_SetMessage("x", 1);
    TypeOut();
    ASSERT_EQ(Message.state, 5);
    Frame({kButtonX, 450, true});
    EXPECT_EQ(Message.state, 5) << "without a choice list the finished state reads nothing";
    EXPECT_TRUE(g_rec.sounds.empty());
    Frame({});

    // The choice state is set by hand, without a real list. It makes the finished state listen to
    // the bar, the hide action and the backlog, but a free click still doesn't advance the
    // message, because it belongs to the choices.
    MES_ResetSelect();
    Selection.selecting = 1;
    Selection.visible = 1;
    Frame(kClick);
    EXPECT_EQ(Message.state, 5) << "no advance while choosing";
    Frame({});
    Frame({kButtonX, 450, true});
    EXPECT_EQ(Message.state, 2);
    // The window was hidden from the finished state, so bringing it back must return there and not
    // to a key wait. The choices come back with it.
    EXPECT_EQ(Message.resumeState, 5);
    EXPECT_EQ(Selection.visible, 0) << "the choices hide with the window";
    Frame({});
    Frame(kClick);
    EXPECT_EQ(Message.state, 5);
    EXPECT_EQ(Selection.visible, 1);

    Frame({400, 300, false, false, vk::PageUp});
    EXPECT_EQ(Message.state, 6);
    EXPECT_EQ(Selection.visible, 0);
    Frame({});
    Frame({400, 300, false, false, vk::Escape});
    EXPECT_EQ(Message.state, 5);
    EXPECT_EQ(Selection.visible, 1) << "back from the backlog";
    MES_ResetSelect();
}

// The message commands against the real message operations, polled with skip mode on so that a message
// finishes by itself: what the first frame leaves behind, and the frame in which the command moves on.
class MessageCommands : public MessageControlTest {
  protected:
    // The context is a member of this fixture, so it is reset and unbound first. Otherwise the
    // script engine would keep a pointer to an object that is about to be destroyed.
    void TearDown() override {
        LNG_ResetContext(&ctx);
        LNG_BindContext(nullptr);
        MessageControlTest::TearDown();
    }
    tk::TempGameDir game;
    LangContext ctx;
};

TEST_F(MessageCommands, MessageRowsLeaveTheirStateAndWaitForTheMessage) {
    using tk::SdtArg;
    // What is on screen before the command runs: nothing, a message being typed with its half-tone
    // starting, or the same message with the text hidden and the half-tone cleared, so that a show
    // command has something to change.
    enum Before { kNothing, kMessage, kShownWithoutHalfTone };
    struct Row {
        const char* what;
        uint16_t op;
        std::vector<SdtArg> args;
        Before before;
        int32_t state, kind;
        const char* slot4;
        int32_t visible, halfTone;
        int movesOnIn;
    };
    // The last column is the frame in which the command is done. Commands that only show or hide
    // finish in the first. With skipping on, typing and the wait at the end take a frame each: the
    // kind 0 message needs both and moves on in frame 3, while the kind 1 part has no wait at its
    // end and moves on in frame 2.
    const Row rows[] = {
        {"SetMessage2",
         198,
         {SdtArg::Text16("abc"), SdtArg::Add(0), SdtArg::Cnt(7)},
         kNothing,
         1,
         0,
         "abc",
         1,
         3,
         3},
        {"AddMessage2", 202, {SdtArg::Text16("def"), SdtArg::Add(1)}, kMessage, 1, 1, "abc\\kdef", 1, 1, 2},
        {"ResetMessage", 204, {}, kMessage, 1, 3, "abc", 0, 0, 1},
        {"T show", 278, {SdtArg::Const(1), SdtArg::Const(-1)}, kShownWithoutHalfTone, 1, 3, "abc", 1, 0, 1},
        {"T show half-tone",
         278,
         {SdtArg::Const(1), SdtArg::Const(1)},
         kShownWithoutHalfTone,
         1,
         3,
         "abc",
         1,
         3,
         1},
        {"T hide half-tone", 278, {SdtArg::Const(0), SdtArg::Const(2)}, kMessage, 1, 3, "abc", 0, 0, 1},
    };
    SysConfig.msg_cut_optin = 1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Skipping stays off until the first frame has been checked, and what the row before left
        // in the message and the display is cleared.
        Play.skip_mode = 0;
        MES_ClearAll();
        DSP_ResetAll();
        if (r.before != kNothing) MES_SetMessage("abc", 3);
        if (r.before == kShownWithoutHalfTone) {
            MES_ClearHalfTone();
            MES_SetTextVisible(0);
        }
        tk::SdtBuilder b;
        b.SetBlock(0, 0);
        b.Command(r.op, r.args);
        // The offset just behind the command, where the wait begins. The script position reaching
        // it shows that the command is finished and isn't being run again.
        const int32_t length = b.Here();
        b.Wait(0);
        scripttest::Install(ctx, b);
        LNG_RunFrame(&ctx);
        EXPECT_EQ(Message.state, r.state);
        EXPECT_EQ(Message.kind, r.kind);
        EXPECT_STREQ(DSP_GetTextBuffer(4), r.slot4);
        EXPECT_EQ(Message.visible, r.visible);
        EXPECT_EQ(DSP_GetTextDisp(4), r.visible);
        EXPECT_EQ(HalfToneState, r.halfTone);
        // From here on the message finishes by itself, so the loop below counts only the frames
        // that the command really waits.
        Play.skip_mode = 1;
        int movedIn = ctx.pc >= length ? 1 : 0;
        // Each round runs the message control before the script, so the command sees the message
        // state of the same frame. If the script doesn't move on by frame 6 the result stays 0,
        // which matches no row.
        for (int frame = 2; frame <= 6 && !movedIn; ++frame) {
            Frame({});
            LNG_RunFrame(&ctx);
            if (ctx.pc >= length) movedIn = frame;
        }
        EXPECT_EQ(movedIn, r.movesOnIn);
        // A command that waits over several frames has to leave its flag at 0 when it is done, so
        // that it starts afresh the next time it is run.
        EXPECT_EQ(OpFlags[r.op], 0);
    }
}

} // namespace
