// Animation control: the script machine frame by frame, the look-ahead, the drawing rules of parts with
// the cross-fade, and the twelve controls with their per-graphic forms.
#include "engine/display/manager/tests/sprite_fixture.h"

namespace {

using spritetest::SpriteTest;

// Builds small sprite files, loads them through the real loader and watches the drawing through a
// recording blit table. Load puts a spec into an area, a control is then created on it, and Drawn
// or Draw reports the blits that control causes. The 16 by 16 target serves the 24-bit draws.
class Anime : public SpriteTest {
  protected:
    void SetUp() override {
        SpriteTest::SetUp();
        Image8("a.bmp");
        IMG_CreateF(&target_, 16, 16);
    }
    int32_t Load(const tk::AniSpec& s, int32_t area = 1) {
        Put("s.ani", tk::BuildAni(s));
        // EXPECT is used because the function returns a value, which the ASSERT macros do not
        // allow. Each call writes the same file name and, by default, replaces area 1.
        EXPECT_EQ(DSP_LoadSprite(area, "s.ani", -1, nullptr, 256), 1);
        return area;
    }
    // The pattern the control draws now (its part's key - 100), or -1.
    int32_t Drawn(int32_t control) {
        // The recorder stands in for the blit table during this one draw. Its calls are copied out
        // before the real table returns, so later draws do not alter the result.
        dsptest::InstallRecorder();
        DSP_DrawAnime(&target_, 24, control, 0, 0, 128, 128, 128, nullptr, 0, 0, 0);
        const auto blits = dsptest::Rec().blits;
        DSP_RestoreBlitTable();
        // The pattern is identified by its part's colour key: key 101 means pattern 1. No blit at
        // all gives -1.
        return blits.empty() ? -1 : blits[0].p.colourKey - 100;
    }
    std::vector<dsptest::BlitCall> Draw(int32_t control, int32_t bpp, void* target, int32_t x = 0,
                                        int32_t r = 128, int32_t mode = 0, int32_t flags = 0) {
        dsptest::InstallRecorder();
        // The single value r is passed for all three brightness channels.
        DSP_DrawAnime(target, bpp, control, x, 0, r, r, r, nullptr, mode, flags, 0);
        const auto blits = dsptest::Rec().blits;
        DSP_RestoreBlitTable();
        return blits;
    }
    BmpF target_;
};

// One frame's observable state. The defaulted comparison lets a whole frame be checked in a single
// EXPECT_EQ.
struct Frame {
    int32_t position, pattern, playing, endState, event;
    bool operator==(const Frame&) const = default;
};

TEST_F(Anime, ScriptsRunFrameByFrame) {
    // (ops, repeat, loop flag, fps, tick rate, an action before frame n) -> per frame
    struct Case {
        const char* name;
        std::vector<tk::AniOp> ops;
        int32_t repeat, loop, fps, rate;
        int32_t frames;
        int32_t actionFrame; // 0 none
        int32_t (*action)(int32_t);
        // Pairs by index with at: want[i] is the expectation for frame at[i], counted from 1.
        std::vector<Frame> want; // only the frames listed are checked (by index)
        std::vector<int32_t> at;
    };
    // Fills the pointer of cases without an action; their action frame of 0 is not reached, since
    // frames start at 1.
    auto none = [](int32_t) { return 0; };
    // A loop count of 2 gives three passes: 3 * 3 = 9 frames inside the loop, and frame 10 stands
    // on the end op at position 3. With the loop flag, frame 10 stops playing but keeps showing
    // pattern 0. At 30 fps and 60 ticks a second each frame is worth 2 ticks, so a show of 4 ticks
    // fills frames 1 and 2. Finishing before frame 20 still lets the current pass end, so the end
    // op comes at frame 21.
    const std::vector<Case> cases = {
        {"loop 2 of 3 ticks",
         {tk::LoopBegin(2), tk::Show(0, 3), tk::LoopEnd(), tk::End()},
         1,
         0,
         60,
         60,
         10,
         0,
         none,
         {{1, 0, 1, 0, 0}, {1, 0, 1, 0, 0}, {3, -1, 0, 0, 0}},
         {1, 9, 10}},
        {"held with the loop flag",
         {tk::LoopBegin(2), tk::Show(0, 3), tk::LoopEnd(), tk::End()},
         1,
         1,
         60,
         60,
         12,
         0,
         none,
         {{1, 0, 1, 0, 0}, {1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}},
         {9, 10, 12}},
        {"endless until finished",
         {tk::Show(0, 2), tk::Show(1, 2), tk::End()},
         0,
         0,
         60,
         60,
         30,
         20,
         [](int32_t c) { return DSP_FinishAnime(c); },
         {{0, 0, 1, 0, 0}, {1, 1, 1, 0, 0}, {2, -1, 0, 0, 0}},
         {17, 20, 21}},
        {"a break leaves an endless loop",
         {tk::LoopBegin(0), tk::Show(0, 1), tk::LoopEnd(), tk::Show(1, 1), tk::End()},
         1,
         0,
         60,
         60,
         8,
         5,
         [](int32_t c) { return DSP_BreakAnimeLoop(c); },
         {{1, 0, 1, 0, 0}, {3, 1, 1, 0, 0}},
         {4, 5}},
        {"an end request",
         {tk::LoopBegin(0), tk::Show(0, 3), tk::LoopEnd(), tk::End()},
         1,
         0,
         60,
         60,
         3,
         1,
         [](int32_t c) { return DSP_RequestAnimeEnd(c); },
         {{1, 0, 1, 1, 0}, {1, 0, 1, 2, 0}},
         {2, 3}},
        {"30 fps runs two ticks",
         {tk::Show(0, 4), tk::Show(1, 4), tk::End()},
         1,
         0,
         30,
         60,
         3,
         0,
         none,
         {{0, 0, 1, 0, 0}, {1, 1, 1, 0, 0}},
         {2, 3}},
        {"event 7 once",
         {tk::Show(0, 2, 7), tk::Show(1, 2), tk::End()},
         1,
         0,
         60,
         60,
         2,
         0,
         none,
         {{0, 0, 1, 0, 7}, {0, 0, 1, 0, 0}},
         {1, 2}},
        {"count 255 is endless",
         {tk::LoopBegin(255), tk::Show(0, 1), tk::LoopEnd(), tk::End()},
         1,
         0,
         60,
         60,
         600,
         0,
         none,
         {{1, 0, 1, 0, 0}},
         {600}},
    };
    for (const Case& c : cases) {
        // Controls of the previous case must go before its area is reloaded with another script.
        DSP_FreeAnimeControlAll();
        tk::AniSpec s = TwoPatterns(c.ops);
        s.tickRate = c.rate;
        const int32_t area = Load(s);
        // The loop flag comes before the repeat count here, the reverse of their order in Case.
        const int32_t k = DSP_CreateAnimeControl(area, 0, 1, c.loop, c.repeat, 0);
        ASSERT_GE(k, 0) << c.name;
        std::vector<Frame> got;
        for (int32_t f = 1; f <= c.frames; ++f) {
            // The action runs before the update, so its effect can already show in the same frame:
            // the break before frame 5 is expected at position 3 in frame 5.
            if (f == c.actionFrame) c.action(k);
            DSP_UpdateAnimeAll(c.fps, 0);
            const AnimeControl& r = *DSP_AnimeControlRecord(k);
            // Braces evaluate from left to right, so the event is popped last. Popping once per
            // frame is what lets the event case see 7 in frame 1 and 0 in frame 2.
            got.push_back({r.position, Drawn(k), r.playing, r.endState, DSP_PopAnimeEvent(k)});
        }
        for (size_t i = 0; i < c.at.size(); ++i)
            EXPECT_EQ(got[size_t(c.at[i] - 1)], c.want[i]) << c.name << " frame " << c.at[i];
    }
}

TEST_F(Anime, TheLookAheadSetsTheNextPositionForCrossFades) {
    const int32_t area = Load(TwoPatterns({tk::Show(0, 2), tk::Show(1, 2), tk::End()}));
    const int32_t k = DSP_CreateAnimeControl(area, 0, 1, 0, 0, 1);
    // Drops earlier output so that the searches below see only lines written from here on.
    ClearDebug();
    DSP_UpdateAnimeAll(60, 0);
    // The control stands on position 0, and the look-ahead names the show that follows it.
    EXPECT_EQ(DSP_AnimeControlRecord(k)->next, 1);
    EXPECT_EQ(Debug().find("無限ﾙｰﾌﾟ専用なりよ"), std::string::npos);
    // Replaces the repeat value of 0 given at creation with 2. Two more updates make three ticks,
    // which is past the first 2-tick show, so the control is on position 1 and the look-ahead
    // wraps to 0. The debug line is expected only now that the repeat count is finite.
    DSP_SetAnimeLoop(k, 0, 2);
    DSP_UpdateAnimeAll(60, 0);
    DSP_UpdateAnimeAll(60, 0);
    EXPECT_EQ(DSP_AnimeControlRecord(k)->next, 0);
    EXPECT_NE(Debug().find("無限ﾙｰﾌﾟ専用なりよ\n"), std::string::npos);
}

TEST_F(Anime, HostileScriptsAreBounded) {
    // Loops that use no time, zero-tick shows, unknown ops, no end op, a loop end without its begin.
    const std::vector<std::vector<tk::AniOp>> scripts = {
        {tk::LoopBegin(0), tk::LoopEnd(), tk::End()},
        {tk::Show(0, 0), tk::Show(1, 0), tk::End()},
        {tk::AniOp{9, 0, 0, 0}, tk::Show(0, 0)},
        {tk::LoopEnd(), tk::LoopEnd(), tk::Show(0, 1)},
    };
    for (const auto& ops : scripts) {
        DSP_FreeAnimeControlAll();
        tk::AniSpec s = TwoPatterns(ops);
        // The file stores one op more than the count, so this makes the last op listed the last
        // one in the file. The third and fourth scripts therefore really have no end op.
        s.animations[0].itemCount = int32_t(ops.size()) - 1;
        const int32_t k = DSP_CreateAnimeControl(Load(s), 0, 1, 1, 0, 1);
        // Returning from these updates is part of the check, since a script that uses no time
        // could otherwise be stepped through without end.
        for (int f = 0; f < 3; ++f) DSP_UpdateAnimeAll(60, 0);
        EXPECT_LE(DSP_AnimeControlRecord(k)->time, 100);
        // The result does not matter; the draw only has to cope with the state the script left
        // behind.
        Drawn(k);
    }
    // Seventeen nested loops.
    std::vector<tk::AniOp> deep(17, tk::LoopBegin(1));
    deep.push_back(tk::Show(0, 1));
    deep.insert(deep.end(), 17, tk::LoopEnd());
    deep.push_back(tk::End());
    DSP_FreeAnimeControlAll();
    const int32_t k = DSP_CreateAnimeControl(Load(TwoPatterns(deep)), 0, 1, 0, 1, 0);
    // The deep script must come to its end within these 200 frames, whatever becomes of the
    // innermost loops.
    for (int f = 0; f < 200; ++f) DSP_UpdateAnimeAll(60, 0);
    EXPECT_EQ(DSP_AnimeControlRecord(k)->playing, 0);
    // Credit: no frames per second adds nothing, and it is capped.
    DSP_FreeAnimeControlAll();
    tk::AniSpec big = TwoPatterns({tk::Show(0, 65535), tk::End()});
    // The largest tick rate makes the credit for one frame as big as it can be.
    big.tickRate = 0x7FFFFFFF;
    const int32_t b = DSP_CreateAnimeControl(Load(big), 0, 1, 0, 1, 0);
    // A frame rate of 0 must neither divide by zero nor move the clock.
    DSP_UpdateAnimeAll(0, 0);
    EXPECT_EQ(DSP_AnimeControlRecord(b)->tick, 0);
    DSP_UpdateAnimeAll(1, 0); // capped at 65,536 ticks: just past the show
    EXPECT_EQ(DSP_AnimeControlRecord(b)->position, 1);
}

TEST_F(Anime, MirroringPlacesThePart) {
    tk::AniSpec s = TwoPatterns({tk::Show(0, 9), tk::End()});
    s.patterns[0].flags = 0x10;
    s.patterns[0].parts[0].x = 10;
    s.patterns[0].parts[0].w = 20;
    const int32_t k = DSP_CreateAnimeControl(Load(s), 0, 1, 1, 1, 0);
    auto b = Draw(k, 24, &target_, 100);
    ASSERT_EQ(b.size(), 1u);
    // Mirrored about the drawing position, the part's left edge is 100 - 10 - 20 = 70.
    EXPECT_EQ(b[0].p.dstPt[0].x, 70);
    EXPECT_EQ(b[0].p.width, 20);
    EXPECT_EQ(b[0].p.flags, 0x10u);
    // The same flag in the request cancels the pattern's: the part goes back to 100 + 10 = 110 and
    // no mirror flag reaches the blitter.
    b = Draw(k, 24, &target_, 100, 128, 0, 0x10);
    EXPECT_EQ(b[0].p.dstPt[0].x, 110);
    EXPECT_EQ(b[0].p.flags, 0u);
    // The rectangle describes the latest draw, the unmirrored one: 110 to 110 + 20.
    const ClipBox r = *DSP_GetAnimeRect(k);
    EXPECT_EQ(r.left, 110);
    EXPECT_EQ(r.right, 130);
}

TEST_F(Anime, BrightnessAndModeWordRules) {
    struct B {
        uint8_t part, pattern;
        // A value of 128 changes nothing. Below it the part is scaled down: 100 * 64 / 128 = 50.
        // Above it the part moves toward 255: 100 + 155 * 64 / 128 = 177, fraction dropped.
        // Pattern and request are applied one after the other, so 200 with 255 twice becomes 254
        // and stays 254.
        int32_t request, want;
    } bright[] = {{100, 128, 128, 100}, {100, 192, 128, 177}, {100, 64, 128, 50}, {100, 128, 192, 177},
                  {100, 128, 64, 50},   {200, 255, 255, 254}, {0, 0, 0, 0}};
    for (const B& c : bright) {
        DSP_FreeAnimeControlAll();
        tk::AniSpec s = TwoPatterns({tk::Show(0, 9), tk::End()});
        s.patterns[0].r = c.pattern;
        s.patterns[0].parts[0].r = c.part;
        const int32_t k = DSP_CreateAnimeControl(Load(s), 0, 1, 1, 1, 0);
        const auto b = Draw(k, 24, &target_, 0, c.request);
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].p.colour[0].r, c.want) << int(c.part) << " " << int(c.pattern) << " " << c.request;
    }
    // A request packs the mode in its low 16 bits, then the low level and the high level in one
    // byte each. The expected level is packed the same way without the mode, low level first.
    struct M {
        uint16_t patMode;
        uint8_t patLo, patHi;
        uint16_t partMode;
        uint8_t partLo, partHi;
        uint32_t request;
        // When pattern and request share a mode, the levels multiply: 128 * 128 >> 8 = 64 and 64 *
        // 255 >> 8 = 63. With the part's mode equal too, three factors are shifted by 16: 128 *
        // 128 * 128 >> 16 = 32 and 64 * 128 * 255 >> 16 = 31.
        uint32_t mode, level; // expected
    } modes[] = {
        {0, 0, 0, 5, 10, 20, 0, 5, 10 | 20 << 8},         // the part's
        {11, 128, 64, 11, 128, 128, 0, 11, 64 | 32 << 8}, // same mode: multiplied >> 8
        {11, 128, 64, 5, 10, 20, 0, 11, 128 | 64 << 8},   // other mode: the pattern's
        {11, 128, 64, 5, 10, 20, 11u | 128u << 16 | 255u << 24, 11, 64 | 63 << 8},
        {11, 128, 64, 11, 128, 128, 11u | 128u << 16 | 255u << 24, 11, 32 | 31 << 8}, // >> 16
        {11, 128, 64, 11, 128, 128, 7u | 1u << 16, 7, 1}, // other request mode: as is
    };
    for (const M& c : modes) {
        DSP_FreeAnimeControlAll();
        tk::AniSpec s = TwoPatterns({tk::Show(0, 9), tk::End()});
        s.patterns[0].mode = c.patMode;
        s.patterns[0].levelLo = c.patLo;
        s.patterns[0].levelHi = c.patHi;
        s.patterns[0].parts[0].mode = c.partMode;
        s.patterns[0].parts[0].levelLo = c.partLo;
        s.patterns[0].parts[0].levelHi = c.partHi;
        const int32_t k = DSP_CreateAnimeControl(Load(s), 0, 1, 1, 1, 0);
        // The cast is needed because a high level of 128 or more sets the top bit, while Draw
        // takes the word as signed.
        const auto b = Draw(k, 24, &target_, 0, 128, int32_t(c.request));
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].p.mode, c.mode) << c.patMode << "/" << c.partMode << "/" << c.request;
        EXPECT_EQ(b[0].p.level, c.level) << c.patMode << "/" << c.partMode << "/" << c.request;
    }
}

TEST_F(Anime, CrossFadesTowardTheNextPattern) {
    Image24("f.bmp");
    // Runs the same script with a 24-bit and an 8-bit picture, as the two fade in different ways.
    for (const char* image : {"f.bmp", "a.bmp"}) {
        DSP_FreeAnimeControlAll();
        const int32_t k = DSP_CreateAnimeControl(
            Load(TwoPatterns({tk::Show(0, 4), tk::Show(1, 4), tk::End()}, {image, image})), 0, 1, 0, 1, 1);
        DSP_UpdateAnimeAll(60, 0); // tick 1 of 4
        const auto b = Draw(k, 24, &target_);
        // Stops the test on a wrong count, because both entries are indexed below.
        ASSERT_EQ(b.size(), 2u) << image;
        // The second draw shows the next pattern's first part (image 1), over the same place.
        EXPECT_EQ(b[0].p.src.rec, DSP_GetBmpRecordImage(DSP_SpriteImageRecord(0)));
        EXPECT_EQ(b[1].p.src.rec, DSP_GetBmpRecordImage(DSP_SpriteImageRecord(1)));
        EXPECT_EQ(b[1].p.dstPt[0], b[0].p.dstPt[0]);
        if (std::string(image) == "f.bmp") {
            EXPECT_EQ(b[0].which, DSP_BLIT_FF);
            EXPECT_EQ(b[0].p.mode, 0);
            EXPECT_EQ(b[1].p.mode, 11);
            // One tick of four gives the next pattern a quarter of the full 256.
            EXPECT_EQ(b[1].p.level, 64);
        } else {
            EXPECT_EQ(b[0].which, DSP_BLIT_FB);
            // Palette pictures fade by brightness instead: the neutral 128 is split 3 to 1 into 96
            // for the current pattern and 32 for the next, which is drawn in mode 1.
            EXPECT_EQ(b[0].p.colour[0].r, 96);
            EXPECT_EQ(b[1].p.colour[0].r, 32);
            EXPECT_EQ(b[1].p.mode, 1);
        }
        // With red at 127 there is no cross-fade.
        EXPECT_EQ(Draw(k, 24, &target_, 0, 127).size(), 1u);
    }
}

TEST_F(Anime, KeysDepthsAndClipLinks) {
    tk::AniSpec s = TwoPatterns({tk::Show(0, 9), tk::End()});
    s.patterns[0].parts[0].key = -2;
    const int32_t k = DSP_CreateAnimeControl(Load(s), 0, 1, 1, 1, 0);
    EXPECT_EQ(Draw(k, 24, &target_)[0].p.colourKey, -2);
    DSP_SetAnimeLevel(0);
    // The part's key is still -2; the level set just before is what turns it into -4 at the
    // blitter.
    EXPECT_EQ(Draw(k, 24, &target_)[0].p.colourKey, -4);
    BmpH h;
    BmpT t;
    IMG_CreateH(&h, 8, 8, 0);
    IMG_CreateT(&t, 8, 8);
    // The same 8-bit picture goes to a different blitter for each target depth.
    EXPECT_EQ(Draw(k, 16, &h)[0].which, DSP_BLIT_HB);
    EXPECT_EQ(Draw(k, 32, &t)[0].which, DSP_BLIT_TB);
    // A graphic clip-linked to a sprite graphic is clipped to what the sprite drew.
    DSP_SetAnimeGraphic(4, 1, 0, 0, 1, 1, 1, 0);
    // The sprite is moved away from the origin so that its rectangle cannot be mistaken for the
    // linked graphic's own position.
    DSP_SetGraphicPos(4, 30, 40);
    dsptest::SolidSlot(9, IMG_FORMAT_F, 4, 4, 1, 2, 3);
    DSP_SetBmpGraphic(5, 9, 1, 1, -1);
    DSP_SetGraphicClipLink(5, 4);
    dsptest::InstallRecorder();
    BmpF screen;
    IMG_CreateF(&screen, DSP_SCREEN_W, DSP_SCREEN_H);
    DSP_RenderFrame(&screen, 24, 0, 0, 1);
    const auto& blits = dsptest::Rec().blits;
    // The sprite's blit comes first and the linked graphic's second, so the clip is read from
    // entry 1.
    ASSERT_EQ(blits.size(), 2u);
    // The box starts at the sprite's position and spans the 4 by 4 pixels it drew: 30 + 4 = 34 and
    // 40 + 4 = 44.
    EXPECT_EQ(blits[1].p.clip.box, (ClipBox{30, 40, 34, 44}));
}

TEST_F(Anime, ControlsTestTheirIndex) {
    const int32_t area = Load(TwoPatterns({tk::Show(0, 9), tk::End()}));
    using Op = int32_t (*)(int32_t);
    // The order matters: an entry's index is the number its function puts in the debug line.
    // DSP_GetAnimeRect returns a pointer, so it is turned into 1 or 0 to fit the common type.
    const Op ops[12] = {
        [](int32_t c) { return DSP_SetAnimeControl(c, 1, 0, 1, 0, 1, 0); },
        [](int32_t c) { return DSP_ChangeAnime(c, 0); },
        [](int32_t c) { return DSP_SetAnimeParam(c, 1); },
        [](int32_t c) { return DSP_SetAnimeLoop(c, 1, 1); },
        [](int32_t c) { return DSP_BreakAnimeLoop(c); },
        [](int32_t c) { return DSP_RequestAnimeEnd(c); },
        [](int32_t c) { return DSP_GetAnimeEndState(c); },
        [](int32_t c) { return DSP_GetAnimeRect(c) ? 1 : 0; },
        [](int32_t c) { return DSP_FinishAnime(c); },
        [](int32_t c) { return DSP_IsAnimePlaying(c); },
        [](int32_t c) { return DSP_SetAnimePlaying(c, 1); },
        [](int32_t c) { return DSP_PopAnimeEvent(c); },
    };
    for (int32_t no = 0; no < 12; ++no) {
        // The first function writes no number; the others write theirs directly before the
        // bracket.
        const std::string n = no == 0 ? "" : std::to_string(no);
        // Here -1 and 256 lie just outside the control range, while 7 is a valid index with no
        // control behind it, which has its own message.
        for (int32_t c : {-1, 256, 7}) {
            ClearDebug();
            EXPECT_EQ(ops[no](c), 0) << no << " " << c;
            const std::string line =
                c == 7 ? "存在しないスプライト制御バッファが指定されました" + n + "[7]\n"
                       : "スプライト制御バッファの指定に誤りがあります" + n + "[" + std::to_string(c) + "]\n";
            EXPECT_NE(Debug().find(line), std::string::npos) << no << " " << c;
        }
    }
    // A graphic without a control reaches the index line through every per-graphic form.
    DSP_SetBmpGraphic(2, 9, 0, 1, -1);
    using G = int32_t (*)();
    const G forms[] = {
        [] { return DSP_SetGraphicAnime(2, 1, 0, 0, 1, 0); },
        [] { return DSP_ChangeGraphicAnime(2, 0); },
        [] { return DSP_SetGraphicAnimeParam(2, 1); },
        [] { return DSP_SetGraphicAnimeLoop(2, 1, 1); },
        [] { return DSP_BreakGraphicAnimeLoop(2); },
        [] { return DSP_RequestGraphicAnimeEnd(2); },
        [] { return DSP_GetGraphicAnimeEndState(2); },
        [] { return DSP_GetGraphicAnimeRect(2) ? 1 : 0; },
        [] { return DSP_FinishGraphicAnime(2); },
        [] { return DSP_PopGraphicAnimeEvent(2); },
    };
    for (G f : forms) {
        // Cleared for each form, so that a line left by the previous one cannot satisfy the
        // search.
        ClearDebug();
        EXPECT_EQ(f(), 0);
        EXPECT_NE(Debug().find("スプライト制御バッファの指定に誤りがあります"), std::string::npos);
    }
    EXPECT_EQ(DSP_GetGraphicAnimeRect(600), nullptr);
    // Creation refusals.
    ClearDebug();
    // Three different refusals follow: an area number out of range, a valid area with nothing
    // loaded, and an animation the loaded file does not have.
    EXPECT_EQ(DSP_CreateAnimeControl(300, 0, 1, 0, 1, 0), -1);
    EXPECT_EQ(DSP_CreateAnimeControl(77, 0, 1, 0, 1, 0), -1);
    EXPECT_NE(Debug().find("存在しないスプライト領域が指定されました[77]\n"), std::string::npos);
    EXPECT_EQ(DSP_CreateAnimeControl(area, 1, 1, 0, 1, 0), -1);
    EXPECT_NE(Debug().find("指定されたスプライトパターンは存在しません[1]\n"), std::string::npos);
    // Getting the indexes in order from 0 also shows that the refused creations above used up no
    // control. With all of them taken, the next request must fail.
    for (int32_t i = 0; i < DSP_ANIME_CONTROLS; ++i)
        ASSERT_EQ(DSP_CreateAnimeControl(area, 0, 1, 0, 1, 0), i);
    EXPECT_EQ(DSP_CreateAnimeControl(area, 0, 1, 0, 1, 0), -1);
    EXPECT_NE(Debug().find("スプライトの表示数が飽和しました[max=256]"), std::string::npos);
}

TEST_F(Anime, SettingTheSameAnimationKeepsItsState) {
    tk::AniSpec s = TwoPatterns({tk::Show(0, 9), tk::End()});
    // A second, identical animation, so that a change of number alone decides whether the state is
    // kept.
    s.animations.push_back(s.animations[0]);
    const int32_t area = Load(s);
    const int32_t k = DSP_CreateAnimeControl(area, 0, 1, 0, 1, 0);
    for (int f = 0; f < 3; ++f) DSP_UpdateAnimeAll(60, 0);
    // Same area and animation: the three ticks already run must survive.
    EXPECT_EQ(DSP_SetAnimeControl(k, area, 0, 1, 0, 1, 0), 1);
    EXPECT_EQ(DSP_AnimeControlRecord(k)->tick, 3);
    // Another animation number restarts the clock, although its script is the same.
    EXPECT_EQ(DSP_SetAnimeControl(k, area, 1, 1, 0, 1, 0), 1);
    EXPECT_EQ(DSP_AnimeControlRecord(k)->tick, 0);
    // A negative speed is refused with 0 and the old speed of 100 stays; an accepted speed is
    // returned.
    EXPECT_EQ(DSP_SetAnimeSpeed(k, -5), 0);
    EXPECT_EQ(DSP_AnimeControlRecord(k)->speed, 100);
    EXPECT_EQ(DSP_SetAnimeSpeed(k, 50), 50);
    // A stale area: reset under a live control, it is skipped by the clock and the drawer.
    DSP_ResetSprite(area);
    DSP_UpdateAnimeAll(60, 0);
    EXPECT_EQ(Drawn(k), -1);
    // The control still exists, but without a loaded area there is no animation to change to.
    EXPECT_EQ(DSP_ChangeAnime(k, 0), 0);
}

} // namespace
