// The option rows, ranking lines, ranking selectors and the screen frame: what each one puts into its quad
// list, how it slides or rises in, what it reads from the settings, the players, the mixer and the ranking,
// and how its quads reach the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "minigame/actors/tests/actor_fixture.h"
#include "minigame/framework/sound_players.h"
#include "minigame/framework/volume_mixer.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/option_items.h"
#include "demo/quillrun/quillrun_demo.h"
#include "testkit/minigame/quillrun_paint.h"

namespace {

namespace d3d = plat::d3d;
using Call = d3d::RecordingDevice::Call;

// Option quads add their colour to the texel: black leaves the picture as it is, while white
// drives it to full white, which is how a word is shown lit.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kLitSegment = 0xFF3CC924u;
constexpr uint32_t kDarkSegment = 0xFF76A4EEu;

// A mixer whose master query fails or answers with the channels given; every other call fails.
class FakeMixer : public CMixer {
  public:
    int SetVolumeRatio(int, double) override { return -1; }
    int SetVolume(int, std::vector<uint32_t>) override { return -1; }
    int RestoreVolume(int) override { return -1; }
    int GetVolumeRatio(int, double*) override { return -1; }
    int GetVolume(int line, std::vector<uint32_t>* volume) override {
        // Keeps each control asked for, in order, so that a test can check which one the row
        // queried.
        lines.push_back(line);
        if (result == 0 && volume) *volume = channels;
        return result;
    }
    int GetSavedVolume(int, std::vector<uint32_t>*) override { return -1; }
    int SaveVolume(int) override { return -1; }

    int result = 0;
    std::vector<uint32_t> channels;
    std::vector<int> lines;
};

class OptionItemsTest : public qract::ActorTest {
  protected:
    void SetUp() override {
        ActorTest::SetUp();
        // Items load the atlas by this name, so it must exist before their first Move. Plain grey
        // is enough, as most tests compare coordinates and colours and not the picture itself.
        tk::Picture atlas(512, 512);
        atlas.Fill(0, 0, 512, 512, 0xFF808080u);
        ASSERT_TRUE(Write("tex/Option.cz2", atlas.Cz2()));
        State().bgmPlayer = &bgm;
    }
    void TearDown() override {
        // The state holds plain pointers to a mixer local to a test and to this fixture's music
        // player, so both are cleared before those objects go away.
        State().mixer = nullptr;
        State().bgmPlayer = nullptr;
        ActorTest::TearDown();
    }
    void Frames(CTask& item, int n) {
        for (int i = 0; i < n; ++i) item.Move(Context());
    }
    // Moves until the item is live (state 2); false when it never gets there.
    bool Settle(CTask& item) {
        for (int i = 0; i < 400 && item.state != 2; ++i) item.Move(Context());
        return item.state == 2;
    }
    // The pointers lead into the recorder's own log, so use them before the log is cleared or more
    // is drawn.
    std::vector<const Call*> Draws() {
        std::vector<const Call*> out;
        for (const Call& c : recorder->Calls())
            if (c.kind == d3d::RecordingDevice::kDraw) out.push_back(&c);
        return out;
    }

    CBgmPlayer bgm;
};

// A textured quad showing atlas entry n from (left, top) at the entry's size.
void ExpectEntry(const MenuQuad& q, int n, float left, float top, uint32_t colour, bool modulate = false,
                 const std::string& what = "") {
    SCOPED_TRACE(what + " entry " + std::to_string(n));
    const COptionAtlasEntry& e = OptionAtlas[n];
    EXPECT_TRUE(q.textured);
    EXPECT_EQ(q.modulate, modulate);
    EXPECT_EQ(q.colour, colour);
    EXPECT_FLOAT_EQ(q.uLeft, e.left / 512.0f);
    EXPECT_FLOAT_EQ(q.vTop, e.top / 512.0f);
    EXPECT_FLOAT_EQ(q.uRight, e.right / 512.0f);
    EXPECT_FLOAT_EQ(q.vBottom, e.bottom / 512.0f);
    // Entries are shown at one pixel per texel, so the right and bottom edges follow from the
    // entry's size alone.
    const float right = left + float(e.right - e.left), bottom = top + float(e.bottom - e.top);
    // Corner order of a menu quad: top left, top right, bottom left, bottom right. The other
    // helpers and the vertex checks rely on it.
    const float want[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(q.corners[k][0], want[k][0]) << "corner " << k;
        EXPECT_FLOAT_EQ(q.corners[k][1], want[k][1]) << "corner " << k;
    }
}

void ExpectRect(const MenuQuad& q, float l, float t, float r, float b) {
    EXPECT_FLOAT_EQ(q.corners[0][0], l);
    EXPECT_FLOAT_EQ(q.corners[0][1], t);
    EXPECT_FLOAT_EQ(q.corners[3][0], r);
    EXPECT_FLOAT_EQ(q.corners[3][1], b);
    EXPECT_FLOAT_EQ(q.corners[1][0], r);
    EXPECT_FLOAT_EQ(q.corners[1][1], t);
    EXPECT_FLOAT_EQ(q.corners[2][0], l);
    EXPECT_FLOAT_EQ(q.corners[2][1], b);
}

// Takes texel units of the 512 x 512 atlas. It serves the stretched pieces, whose size on screen
// differs from their texels, so ExpectEntry does not fit them.
void ExpectTexels(const MenuQuad& q, float u0, float v0, float u1, float v1) {
    EXPECT_FLOAT_EQ(q.uLeft, u0 / 512.0f);
    EXPECT_FLOAT_EQ(q.vTop, v0 / 512.0f);
    EXPECT_FLOAT_EQ(q.uRight, u1 / 512.0f);
    EXPECT_FLOAT_EQ(q.vBottom, v1 / 512.0f);
}

// The lit segments of the volume bar that ends the quad list (15 outer and inner pairs), which must be the
// first ones.
int LitSegments(const std::vector<MenuQuad>& quads) {
    // Failures come back as negative numbers, so they can never equal a level from 0 to 15: -1 for
    // a list that is too short, -2 for a lit segment after a dark one, -3 for an unexpected
    // colour.
    if (quads.size() < 30) return -1;
    const size_t first = quads.size() - 30;
    int lit = 0;
    for (int i = 0; i < 15; ++i) {
        const MenuQuad& inner = quads[first + size_t(2 * i) + 1];
        if (inner.colour == kLitSegment) {
            // lit counts the segments lit so far, so it equals i only while no dark one has come
            // before. With segment 3 dark and segment 4 lit, lit is 3 and i is 4, and the check
            // fails.
            if (lit != i) return -2;
            ++lit;
        } else if (inner.colour != kDarkSegment) {
            return -3;
        }
    }
    return lit;
}

// The colour of the mute word, found by its texels; 0 when absent.
uint32_t MuteWordColour(const std::vector<MenuQuad>& quads) {
    for (const MenuQuad& q : quads)
        if (q.textured && q.uLeft == OptionAtlas[58].left / 512.0f && q.vTop == OptionAtlas[58].top / 512.0f)
            return q.colour;
    // Differs from kBlack, whose alpha is full, so an absent word is not mistaken for an unlit
    // one.
    return 0;
}

TEST_F(OptionItemsTest, VolumeRowsShowTheirLevelAndTheMuteWord) {
    struct Case {
        const char* what;
        int kind;
        int mixerResult; // -2: no mixer
        // Only the first channel decides: {0, 65535} counts as silent. One segment stands for
        // 65535 / 15 = 4369, rounded down, so 4368 lights none and 4369 lights one, and anything
        // above 65535 stays at 15.
        std::vector<uint32_t> channels;
        // Runs from -10000 (silent) to 0 (loudest), and values outside are held to that range. The
        // scale is not linear: -2500 is a quarter of the way down and yet lights only 8 of the 15
        // segments.
        int playerVolume;
        int lit;
        // True exactly where no segment is lit, even if the volume is a little above silence, as
        // with -9999.
        bool mute;
    };
    const Case cases[] = {
        {"no mixer", 3, -2, {}, 0, 15, false},
        {"failed master query", 3, -1, {}, 0, 15, false},
        {"master without channels", 3, 0, {}, 0, 15, false},
        {"master silent", 3, 0, {0, 65535}, 0, 0, true},
        {"master just below a step", 3, 0, {4368}, 0, 0, true},
        {"master one step", 3, 0, {4369}, 0, 1, false},
        {"master full", 3, 0, {65535}, 0, 15, false},
        {"master beyond its range", 3, 0, {400000}, 0, 15, false},
        {"voice loudest", 4, 0, {}, 0, 15, false},
        {"voice silent", 4, 0, {}, -10000, 0, true},
        {"voice -35", 4, 0, {}, -35, 15, false},
        {"voice -2500", 4, 0, {}, -2500, 8, false},
        {"voice -9999", 4, 0, {}, -9999, 0, true},
        {"voice positive (damaged settings)", 4, 0, {}, 500, 15, false},
        {"voice below -10000 (damaged settings)", 4, 0, {}, -40000, 0, true},
        {"music -3600", 5, 0, {}, -3600, 6, false},
        {"music silent", 5, 0, {}, -10000, 0, true},
        {"effects -100", 6, 0, {}, -100, 15, false},
        {"effects -8100", 6, 0, {}, -8100, 1, false},
        {"effects far below range", 6, 0, {}, -2000000000, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMixer mixer;
        mixer.result = c.mixerResult;
        mixer.channels = c.channels;
        State().mixer = c.mixerResult == -2 ? nullptr : &mixer;
        // The players not under test stay at 0, the loudest, so a row that read the wrong one
        // would show 15 segments and fail the quieter cases.
        voice.volume = c.kind == 4 ? c.playerVolume : 0;
        bgm.volume = c.kind == 5 ? c.playerVolume : 0;
        se.volume = c.kind == 6 ? c.playerVolume : 0;
        COptionItem row(c.kind, 32, 80 + 64 * c.kind);
        // After two frames the row is still sliding in, as it starts at x = 1000 and moves at most
        // 64 px a frame. The volume bar is therefore right before the row is live, unlike the
        // choices of the other rows.
        Frames(row, 2);
        EXPECT_EQ(LitSegments(row.quads), c.lit);
        EXPECT_EQ(MuteWordColour(row.quads), c.mute ? kWhite : kBlack);
        // Starts as the opposite of the expected answer, so the check fails if VolumeLevel leaves
        // it unwritten.
        bool mute = !c.mute;
        EXPECT_EQ(row.VolumeLevel(&mute), c.lit);
        EXPECT_EQ(mute, c.mute);
        if (c.kind == 3 && c.mixerResult != -2) {
            ASSERT_FALSE(mixer.lines.empty());
            EXPECT_EQ(mixer.lines.front(), 0) << "control 0 is asked";
        }
    }
}

TEST_F(OptionItemsTest, AVolumeRowWithoutItsPlayerShowsAFullBar) {
    // With no player to ask, the row falls back to the loudest level and leaves the mute word
    // unlit, as it does without a mixer.
    State().voicePlayer = nullptr;
    COptionItem row(4, 32, 336);
    Frames(row, 2);
    EXPECT_EQ(LitSegments(row.quads), 15);
    EXPECT_EQ(MuteWordColour(row.quads), kBlack);
}

TEST_F(OptionItemsTest, ADelayOf11FirstMovesOnTheTwelfthFrameAndTheLastStepSnaps) {
    std::unique_ptr<CMenuItemTask> items[2] = {std::make_unique<COptionItem>(0, 32.0f, 80.0f),
                                               std::make_unique<CRankingSelector>(1, 220.0f, 528.0f)};
    const float targets[2] = {32.0f, 220.0f};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "option row" : "selector");
        CMenuItemTask& item = *items[k];
        // Replaces the random delay drawn by the constructor; 11 is the largest it can draw.
        item.delay = 11;
        // The first Move only takes the item from state 0 to state 1. It neither moves the item
        // nor counts as one of the waiting frames.
        Frames(item, 1);
        ASSERT_EQ(item.state, 1);
        ASSERT_FALSE(item.quads.empty()) << "quads from the first frame on";
        // The option row's list starts with the two quads of its bar, so its plate is quad 2; a
        // selector's plate is quad 0.
        EXPECT_FLOAT_EQ(item.quads[k == 0 ? 2 : 0].corners[0][0], 1000.0f);
        for (int f = 1; f <= 11; ++f) {
            Frames(item, 1);
            ASSERT_EQ(item.x, 1000.0f) << "frame " << f << " of state 1";
        }
        Frames(item, 1);
        EXPECT_FLOAT_EQ(item.x, 1000.0f - 64.0f) << "the twelfth frame moves, at most 64 px";
        float before = item.x;
        int frames = 0;
        // before always holds the position ahead of the latest Move. When the loop ends it is the
        // place from which the item snapped, which must be within 1 px of the target but not on
        // it.
        while (item.state == 1 && frames++ < 200) {
            before = item.x;
            Frames(item, 1);
            if (item.state == 1) {
                EXPECT_GT(before - targets[k], 1.0f) << "a step is taken only from further than 1 px";
            }
        }
        EXPECT_EQ(item.state, 2);
        EXPECT_EQ(item.x, targets[k]) << "snapped exactly";
        EXPECT_LE(before - targets[k], 1.0f);
        EXPECT_GT(before, targets[k]);
    }
}

TEST_F(OptionItemsTest, OpeningTheScreensTakesNoNumberFromTheGameStream) {
    // A copy of the generator's state; DrawsSince measures from it how many numbers the game's
    // stream has given out since.
    const CMersenneTwister game = State().random;
    std::vector<std::unique_ptr<CTask>> items;
    for (int i = 0; i < 8; ++i)
        items.push_back(std::make_unique<COptionItem>(i, i == 7 ? 300 : 32, 80 + 64 * i));
    // One of every item on the option and ranking screens is built and run, since either the
    // constructor or a Move could draw a number.
    items.push_back(std::make_unique<COptionScreen>(0));
    for (int i = 0; i < 10; ++i) items.push_back(std::make_unique<CRankingRow>(i, 24, 80 + 43 * i));
    for (int k = 0; k < 3; ++k) items.push_back(std::make_unique<CRankingSelector>(k, 20 + 200 * k, 528));
    for (int f = 0; f < 30; ++f)
        for (auto& item : items) item->Move(Context());
    EXPECT_EQ(DrawsSince(game), 0);
    // A delay below zero means the waiting is over. The longest wait is 11 frames, so 30 are
    // enough for every row.
    for (int i = 0; i < 8; ++i)
        EXPECT_LT(static_cast<COptionItem*>(items[size_t(i)].get())->delay, 0)
            << "row " << i << " has slid in";
    // The delays come from the items' own stream.
    CMersenneTwister again = CMenuItemTask::DelayGenerator();
    const COptionItem a(0, 32, 80), b(1, 32, 144);
    // Dropping the lowest bit and taking the rest modulo 12 gives a delay from 0 to 11. The two
    // rows take their numbers in the order of construction.
    EXPECT_EQ(a.delay, int((again.Next() >> 1) % 12u));
    EXPECT_EQ(b.delay, int((again.Next() >> 1) % 12u));
    EXPECT_EQ(DrawsSince(game), 0);
}

TEST_F(OptionItemsTest, RowsOfABadKindNeverLoadOrDraw) {
    // Valid kinds are 0 to 7 for option rows, 0 to 9 for ranking lines and 0 to 2 for selectors;
    // the values here lie just outside.
    std::vector<std::unique_ptr<CMenuItemTask>> bad;
    bad.push_back(std::make_unique<COptionItem>(8, 32, 80));
    bad.push_back(std::make_unique<COptionItem>(-1, 32, 80));
    bad.push_back(std::make_unique<CRankingRow>(10, 24, 80));
    bad.push_back(std::make_unique<CRankingRow>(-1, 24, 80));
    bad.push_back(std::make_unique<CRankingSelector>(3, 20, 528));
    for (auto& item : bad) {
        // The constructor itself sets the dead state, and Move must leave it alone: no atlas is
        // loaded and no quads are built, however many frames pass.
        EXPECT_EQ(item->state, -999);
        Frames(*item, 20);
        item->Draw(Context()->GetDevice());
        EXPECT_EQ(item->state, -999);
        EXPECT_TRUE(item->quads.empty());
        EXPECT_FALSE(item->atlas.Get());
    }
    EXPECT_TRUE(Draws().empty());
}

TEST_F(OptionItemsTest, OptionRowQuadsForTheScreenModeRow) {
    COptionItem row(0, 32, 80);
    row.delay = 0;
    // The row reads its value from the device's present parameters: 1 for windowed, 0 for full
    // screen.
    Context()->GetDevice()->presentParams.windowed = true;
    ASSERT_TRUE(Settle(row));
    // The cursor holds a row's kind, so 0 lights this row and the 2 further down leaves it plain.
    row.SetCursor(0);
    // Quads are rebuilt only in Move, so a changed cursor or setting shows after one more frame.
    Frames(row, 1);
    ASSERT_EQ(row.value, 1);
    // Bar strip and end cap, plate and label, then a plate and a word for each of the two choices.
    ASSERT_EQ(row.quads.size(), 8u);
    const std::vector<MenuQuad>& q = row.quads;
    // The bar: a stretched strip of texels 508-510, then its end cap.
    ExpectRect(q[0], 192, 80, 759, 127);
    // Two texels are stretched over 567 px, from 192 to 759. The height stays 1:1, with 47 texels
    // on 47 px.
    ExpectTexels(q[0], 508, 50, 510, 97);
    EXPECT_EQ(q[0].colour, kBlack);
    ExpectEntry(q[1], 46, 759, 80, kBlack, false, "cap");
    ExpectEntry(q[2], 31, 32, 80, kBlack, false, "lit plate");
    ExpectEntry(q[3], 42, 32 + 35, 80 + 11, kWhite, false, "lit label");
    // The first choice plate lies 290 px right of the row's x and 3 px below its y; the second is
    // 172 px further on. Plate 57 marks the chosen one and plate 56 the other, and only the chosen
    // word is white.
    ExpectEntry(q[4], 56, 322, 83, kBlack, false, "full screen plate");
    ExpectEntry(q[5], 65, 322 + 33, 83 + 11, kBlack, false, "full screen word");
    ExpectEntry(q[6], 57, 494, 83, kBlack, false, "window plate, chosen");
    ExpectEntry(q[7], 64, 494 + 44, 83 + 11, kWhite, false, "window word, chosen");
    for (const MenuQuad& m : q) EXPECT_FALSE(m.modulate);

    // Full screen; the cursor elsewhere.
    Context()->GetDevice()->presentParams.windowed = false;
    row.SetCursor(2);
    Frames(row, 1);
    EXPECT_EQ(row.value, 0);
    ExpectEntry(row.quads[2], 32, 32, 80, kBlack, false, "plain plate");
    ExpectEntry(row.quads[3], 42, 67, 91, kBlack, false, "plain label");
    ExpectEntry(row.quads[4], 57, 322, 83, kBlack, false, "full screen chosen");
    ExpectEntry(row.quads[5], 65, 355, 94, kWhite, false);
    ExpectEntry(row.quads[6], 56, 494, 83, kBlack, false);
}

TEST_F(OptionItemsTest, LevelAndMessageRowsChooseTheirValueOnceLive) {
    struct Case {
        int kind;
        int level;
        bool option;
        // The level row shows the game level itself. The message row counts its words from the
        // left, so the option being on is value 0 and off is value 1.
        int value;
        std::vector<int> words; // the choice words in order
        // Plate offsets from the row's x. Neighbours are 172 px apart in both layouts.
        std::vector<float> at;
    };
    const Case cases[] = {
        {1, 0, true, 0, {61, 60, 59}, {208, 380, 552}},
        {1, 2, true, 2, {61, 60, 59}, {208, 380, 552}},
        {2, 1, true, 0, {63, 62}, {290, 462}},
        {2, 1, false, 1, {63, 62}, {290, 462}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " value " + std::to_string(c.value));
        SetGameLevel(c.level);
        SetOptionFlag(c.option);
        COptionItem row(c.kind, 32, 80 + 64 * c.kind);
        // Long enough to keep the row in state 1 for the two frames below, whatever the
        // constructor drew.
        row.delay = 3;
        Frames(row, 2);
        ASSERT_EQ(row.state, 1);
        EXPECT_EQ(row.value, -1) << "read only once live";
        // Quads 0 to 3 are bar, cap, plate and label. Choice i then has its plate at 4 + 2i and
        // its word at 5 + 2i.
        for (size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(row.quads[4 + 2 * i + 1].colour, kBlack) << "nothing chosen while sliding";
        ASSERT_TRUE(Settle(row));
        EXPECT_EQ(row.value, c.value);
        const float y = 80.0f + 64.0f * float(c.kind);
        ASSERT_EQ(row.quads.size(), 4 + 2 * c.words.size());
        // Label entries count down with the kind: 42 for row 0, 41 for row 1, and so on to 35 for
        // row 7.
        ExpectEntry(row.quads[3], 42 - c.kind, 32 + OptionAtlas[42 - c.kind].dx, y + 11, kBlack);
        for (size_t i = 0; i < c.words.size(); ++i) {
            const bool chosen = int(i) == c.value;
            const float px = 32 + c.at[i];
            ExpectEntry(row.quads[4 + 2 * i], chosen ? 57 : 56, px, y + 3, kBlack);
            const COptionAtlasEntry& w = OptionAtlas[c.words[i]];
            ExpectEntry(row.quads[5 + 2 * i], c.words[i], px + w.dx, y + 3 + w.dy, chosen ? kWhite : kBlack);
        }
    }
}

TEST_F(OptionItemsTest, VolumeAndReturnRowQuads) {
    voice.volume = -2500; // 8 segments
    COptionItem row(4, 32, 336);
    row.delay = 0;
    ASSERT_TRUE(Settle(row));
    // Bar and cap, plate and label, mute plate and word, then an outer and an inner quad for each
    // of 15 segments: 36 in all.
    ASSERT_EQ(row.quads.size(), 2u + 2u + 2u + 30u);
    ExpectEntry(row.quads[3], 38, 32 + 73, 347, kBlack, false, "voice label");
    ExpectEntry(row.quads[4], 56, 240, 339, kBlack, false, "mute plate");
    ExpectEntry(row.quads[5], 58, 240 + 65, 339 + 11, kBlack, false, "mute word");
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE("segment " + std::to_string(i));
        const MenuQuad& outer = row.quads[6 + 2 * size_t(i)];
        const MenuQuad& inner = row.quads[7 + 2 * size_t(i)];
        // Segments share their bottom edge at y = 378 and grow by 2 px each, from 7 px for the
        // first to 35 px for the last, whose top is at 343. They start 18 px apart and are 14 px
        // wide, leaving gaps of 4 px.
        const float l = 32 + 418 + 18.0f * float(i), b = 336 + 42, t = b - float(7 + 2 * i);
        EXPECT_FALSE(outer.textured);
        EXPECT_FALSE(inner.textured);
        ExpectRect(outer, l, t, l + 14, b);
        // The inner quad is 1 px smaller on every side, so the outer one remains visible as a
        // border. It has to come later in the list to be drawn on top.
        ExpectRect(inner, l + 1, t + 1, l + 13, b - 1);
        EXPECT_EQ(outer.colour, 0xFF2D4283u);
        EXPECT_EQ(inner.colour, i < 8 ? kLitSegment : kDarkSegment);
    }

    COptionItem back(7, 300, 528);
    back.SetCursor(7);
    back.delay = 0;
    ASSERT_TRUE(Settle(back));
    // With no bar in front, the plate moves up to index 0 and the label to index 1.
    ASSERT_EQ(back.quads.size(), 2u) << "label only, no bar";
    ExpectEntry(back.quads[0], 31, 300, 528, kBlack);
    ExpectEntry(back.quads[1], 35, 375, 539, kWhite);

    COptionItem shortBar(5, 32, 400);
    // At this length neither strip nor cap is built, so the first quad is already the plate.
    shortBar.barLength = 16;
    shortBar.delay = 0;
    ASSERT_TRUE(Settle(shortBar));
    ExpectEntry(shortBar.quads[0], 32, 32, 400, kBlack, false, "no bar at length 16");
}

TEST_F(OptionItemsTest, OptionRowsDrawTexelPlusColourAndFlatSegments) {
    voice.volume = 0;
    COptionItem row(4, 32, 336);
    row.delay = 0;
    ASSERT_TRUE(Settle(row));
    // Drops everything recorded so far, so that draw i belongs to quad i.
    recorder->ClearLog();
    row.Draw(Context()->GetDevice());
    const std::vector<const Call*> draws = Draws();
    ASSERT_EQ(draws.size(), row.quads.size());
    for (size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE("quad " + std::to_string(i));
        const d3d::DrawState& s = draws[i]->drawState;
        const uint32_t* st = s.stage[0];
        EXPECT_EQ(s.render[d3d::kRsAlphaBlendEnable], 1u);
        EXPECT_EQ(s.render[d3d::kRsSrcBlend], uint32_t(d3d::kBlendSrcAlpha));
        EXPECT_EQ(s.render[d3d::kRsDestBlend], uint32_t(d3d::kBlendInvSrcAlpha));
        EXPECT_EQ(s.fvf, d3d::kFvfTextured);
        EXPECT_EQ(st[d3d::kTssMagFilter], uint32_t(d3d::kFilterLinear));
        EXPECT_EQ(st[d3d::kTssMinFilter], uint32_t(d3d::kFilterLinear));
        // Clamping keeps linear filtering from bringing in texels of the opposite edge of the
        // atlas.
        EXPECT_EQ(st[d3d::kTssAddressU], uint32_t(d3d::kAddressClamp));
        const std::vector<CQuadVertex> v = VerticesOf(*draws[i]);
        ASSERT_EQ(v.size(), 4u);
        for (int k = 0; k < 4; ++k) {
            // Direct3D of this generation puts pixel centres on whole coordinates, so corners are
            // moved by half a pixel to make texels and pixels coincide; without it the filter
            // would blur the picture.
            EXPECT_FLOAT_EQ(v[size_t(k)].x, row.quads[i].corners[k][0] - 0.5f);
            EXPECT_FLOAT_EQ(v[size_t(k)].y, row.quads[i].corners[k][1] - 0.5f);
            EXPECT_EQ(v[size_t(k)].diffuse, row.quads[i].colour);
        }
        // Vertex 3 is the bottom right corner, so it carries the right and bottom texture
        // coordinates.
        EXPECT_FLOAT_EQ(v[3].u, row.quads[i].uRight);
        EXPECT_FLOAT_EQ(v[3].v, row.quads[i].vBottom);
        if (row.quads[i].textured) {
            EXPECT_EQ(draws[i]->texture, row.atlas.Get()->texture);
            // Colour is texel plus diffuse, while alpha comes from the texel alone. A white word
            // thus lights up only where its letters are, and the alpha of the quad's colour has no
            // effect here.
            EXPECT_EQ(st[d3d::kTssColorOp], uint32_t(d3d::kTopAdd));
            EXPECT_EQ(st[d3d::kTssColorArg1], uint32_t(d3d::kTaTexture));
            EXPECT_EQ(st[d3d::kTssColorArg2], uint32_t(d3d::kTaDiffuse));
            EXPECT_EQ(st[d3d::kTssAlphaOp], uint32_t(d3d::kTopSelectArg1));
            EXPECT_EQ(st[d3d::kTssAlphaArg1], uint32_t(d3d::kTaTexture));
        } else {
            // Flat quads unbind the texture and take colour and alpha from the vertex. The
            // operations are checked for each quad because both sorts alternate within one list
            // and each must set its own.
            EXPECT_EQ(draws[i]->texture, nullptr);
            EXPECT_EQ(st[d3d::kTssColorOp], uint32_t(d3d::kTopSelectArg1));
            EXPECT_EQ(st[d3d::kTssColorArg1], uint32_t(d3d::kTaDiffuse));
            EXPECT_EQ(st[d3d::kTssAlphaOp], uint32_t(d3d::kTopSelectArg1));
            EXPECT_EQ(st[d3d::kTssAlphaArg1], uint32_t(d3d::kTaDiffuse));
        }
    }
}

TEST_F(OptionItemsTest, NothingIsDrawnBeforeLoadingOrWithoutTheAtlas) {
    COptionItem row(2, 32, 208);
    row.Draw(Context()->GetDevice());
    ASSERT_TRUE(Draws().empty()) << "state 0";
    // Overwrites the atlas with three bytes that are no picture. WriteFile wants a path below the
    // temporary folder, so that folder's path and the separator are cut off the front of the game
    // folder.
    ASSERT_TRUE(dir.WriteFile(dir.GameDir().substr(dir.Path().size() + 1) + "/tex/Option.cz2", {1, 2, 3}));
    // Lets go of any atlas still cached, so that the next items really read the broken file.
    ReleaseUnusedTextures();
    COptionItem unreadable(2, 32, 208);
    CRankingRow line(0, 24, 80);
    COptionScreen frame(0);
    Frames(unreadable, 3);
    Frames(line, 3);
    Frames(frame, 3);
    // A failed load does not hold the item back: it still reaches state 1 and lays out its quads,
    // and only Draw leaves them out.
    EXPECT_EQ(unreadable.state, 1);
    EXPECT_FALSE(unreadable.quads.empty());
    unreadable.Draw(Context()->GetDevice());
    line.Draw(Context()->GetDevice());
    frame.Draw(Context()->GetDevice());
    EXPECT_TRUE(Draws().empty());
}

// ---- ranking lines ----

// The text a ranking line at (x, y) should hold for the place, score and name.
std::vector<CSpriteQuad> ExpectedText(int place, float x, float y, uint32_t colour, int32_t score,
                                      const std::string& name) {
    CSpriteList t;
    char text[16];
    // The place is padded to two characters, as in " 1:" and "10:", so the text after it starts at
    // the same x on every line.
    std::snprintf(text, sizeof text, "%2d:", place);
    const int32_t end = t.PutText(text, x, y, colour, colour, 1, 0);
    // The score is written from right to left, starting 224 px past the end of the place, so the
    // last digits of all lines stand in one column.
    t.PutNumber(score, float(end + 224), y, colour, colour, 1, kTextRightToLeft);
    // 368 px is also where the line's second panel starts.
    t.PutText(name, x + 368, y, colour, colour, 1, 0);
    return t.quads;
}

void ExpectSameText(const CSpriteList& got, const std::vector<CSpriteQuad>& want) {
    // Stops here when the counts differ, since the loop reads both lists by the same index.
    ASSERT_EQ(got.quads.size(), want.size());
    for (size_t i = 0; i < got.quads.size(); ++i) {
        const CSpriteQuad &a = got.quads[i], &b = want[i];
        EXPECT_FLOAT_EQ(a.xLeft, b.xLeft) << "glyph " << i;
        EXPECT_FLOAT_EQ(a.yTop, b.yTop) << "glyph " << i;
        EXPECT_FLOAT_EQ(a.uLeft, b.uLeft) << "glyph " << i;
        EXPECT_FLOAT_EQ(a.vTop, b.vTop) << "glyph " << i;
        EXPECT_EQ(a.colourTopLeft, b.colourTopLeft) << "glyph " << i;
        EXPECT_EQ(a.colourBottomRight, b.colourBottomRight) << "glyph " << i;
        EXPECT_EQ(a.modulate, 1) << "glyph " << i;
    }
}

// Icon c with its plate centred on (px, py) and its label beside it, starting at quad k.
void ExpectIcon(const std::vector<MenuQuad>& q, size_t k, float px, float py, int c, bool odd) {
    SCOPED_TRACE("icon " + std::to_string(c));
    ASSERT_GE(q.size(), k + 4);
    // c = 0 is the icon for all characters, and character n uses c = n + 1. Icons are atlas
    // entries 5 to 15 and their labels entries 18 to 28, in the same order.
    const COptionAtlasEntry &icon = OptionAtlas[5 + c], &label = OptionAtlas[18 + c];
    ExpectEntry(q[k], 4, px - 16, py - 16, kWhite, true, "back plate");
    ExpectEntry(q[k + 1], 5 + c, px - 16 + icon.dx, py - 16 + icon.dy, kWhite, true, "icon");
    // Half a label cell is 69 x 23 after truncation, so both label quads are placed by their
    // centres. The shadow is the same label in modulated black, 2 px right and 2 px down, and
    // comes first so that the label covers it.
    ExpectEntry(q[k + 2], 18 + c, px + 38 - 69 + label.dx, py + 2 - 23 + label.dy, kBlack, true, "shadow");
    ExpectEntry(q[k + 3], 18 + c, px + 36 - 69 + label.dx, py - 23 + label.dy, odd ? 0xFF202020u : kWhite,
                false, "label");
}

TEST_F(OptionItemsTest, RankingLinesRiseFromBelowAndRebuildFromTheirSecondFrame) {
    CRankingRow line(3, 24, 209);
    // Lines start 600 px below their target: 209 + 600 = 809.
    EXPECT_FLOAT_EQ(line.y, 809.0f);
    // The first frame only loads. A ranking line has nothing to show yet, whereas an option row
    // has its quads from the first frame on.
    Frames(line, 1);
    EXPECT_EQ(line.state, 1);
    EXPECT_TRUE(line.quads.empty());
    EXPECT_TRUE(line.text.quads.empty());
    Frames(line, 1);
    EXPECT_FALSE(line.quads.empty());
    // The second frame builds the quads and sets the speed, and after the third the line has moved
    // once: 809 - 60 = 749.
    EXPECT_FLOAT_EQ(line.verticalSpeed, -60.0f);
    Frames(line, 1);
    EXPECT_FLOAT_EQ(line.y, 749.0f);
    ASSERT_TRUE(Settle(line));
    EXPECT_EQ(line.y, 209.0f);
    EXPECT_EQ(line.x, 24.0f);
}

TEST_F(OptionItemsTest, RankingLineQuadsAndText) {
    // The first line, one with odd colours, and the last, whose place has two digits.
    for (int place : {0, 1, 9}) {
        SCOPED_TRACE("place index " + std::to_string(place));
        const float x = 24, y = 80.0f + 43.0f * float(place);
        CRankingRow line(place, x, y);
        ASSERT_TRUE(Settle(line));
        const bool odd = place & 1;
        const uint32_t colour = odd ? 0xFFB2CEFFu : kWhite;
        const std::vector<MenuQuad>& q = line.quads;
        // Three panels of three quads each, then the four quads of the icon.
        ASSERT_EQ(q.size(), 9u + 4u);
        // Panels for place and score, for the name, and for the character; each starts where the
        // one before ends.
        const float starts[3] = {x, x + 368, x + 640}, widths[3] = {368, 272, 120};
        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE("panel " + std::to_string(p));
            // All panels are moved 5 px left and 18 px down from the line's own position.
            const float l = starts[p] - 5, r = starts[p] + widths[p] - 5, t = y + 18;
            ExpectEntry(q[size_t(3 * p)], 1, l, t, 0x80000000u);
            // The middle is stretched between two end pieces of 11 px, so the panel can take any
            // width without distorting its ends.
            ExpectRect(q[size_t(3 * p) + 1], l + 11, t, r - 11, t + 12);
            ExpectTexels(q[size_t(3 * p) + 1], 502, 50, 504, 62);
            EXPECT_EQ(q[size_t(3 * p) + 1].colour, 0x80000000u);
            EXPECT_FALSE(q[size_t(3 * p) + 1].modulate);
            ExpectEntry(q[size_t(3 * p) + 2], 2, r - 11, t, 0x80000000u);
        }
        const CRanking& r = GetRanking();
        // A new line shows mode 0, level 1 and the overall list. Places count from 1 and line
        // indices from 0, hence the + 1.
        const int c = r.GetCharacter(0, 1, place + 1);
        ExpectIcon(q, 9, x + 656, y + 15, c + 1, odd);
        std::string name;
        r.GetName(0, 1, place + 1, &name);
        ExpectSameText(line.text, ExpectedText(place + 1, x, y, colour, r.GetScore(0, 1, place + 1), name));
    }
}

TEST_F(OptionItemsTest, TheCharacterFilterChoosesTheListAndTheIcon) {
    CRanking& r = GetRanking();
    // All three calls return 1 although the second and third scores are not the best overall.
    // TOPSEVEN stays first in the overall list, and the others show up only through the filter for
    // their character.
    ASSERT_EQ(r.Insert(0, 1, 999999, "TOPSEVEN", 7), 1);
    ASSERT_EQ(r.Insert(0, 1, 500000, "TWO", 2), 1);
    ASSERT_EQ(r.Insert(0, 1, 400000, "NINTH", 9), 1);
    struct Case {
        const char* what;
        // The word is 0xA5, then one byte each for mode, character filter and level. 0xA5000301 is
        // mode 0, filter 3, level 1. Filter 0 asks for the overall list, and filter n from 1 to 10
        // asks for character n - 1.
        int32_t word; // 0: none sent
        const char* name;
        int32_t score;
        // One more than the character of the record shown, so TOPSEVEN of character 7 has icon 8
        // even when no character is filtered.
        int icon;
    };
    const Case cases[] = {
        {"initial filter -1", 0, "TOPSEVEN", 999999, 8},
        {"filter 0", int32_t(0xA5000001u), "TOPSEVEN", 999999, 8},
        {"filter 1: character 0", int32_t(0xA5000101u), "Dwessa", 160000, 1},
        {"filter 3: character 2", int32_t(0xA5000301u), "TWO", 500000, 3},
        {"filter 10: character 9", int32_t(0xA5000A01u), "NINTH", 400000, 10},
        {"filter 11 reads as the overall list", int32_t(0xA5000B01u), "TOPSEVEN", 999999, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRankingRow line(0, 24, 80);
        ASSERT_TRUE(Settle(line));
        if (c.word) {
            line.SetMessage(c.word);
            // One Move both takes the word and rebuilds the text and the icon from the newly
            // chosen list.
            Frames(line, 1);
            EXPECT_EQ(line.message, 0) << "the filter word is taken and cleared";
        }
        ExpectSameText(line.text, ExpectedText(1, 24, 80, kWhite, c.score, c.name));
        ExpectIcon(line.quads, 9, 680, 95, c.icon, false);
    }
    // The filter word names the mode and level too; other words are left alone.
    CRankingRow line(1, 24, 123);
    ASSERT_TRUE(Settle(line));
    line.SetMessage(int32_t(0xA5010402u));
    Frames(line, 1);
    EXPECT_EQ(line.filterMode, 1);
    EXPECT_EQ(line.filterCharacter, 4);
    EXPECT_EQ(line.filterLevel, 2);
    std::string name;
    // Filter 4 means character 3, and line index 1 means place 2. The arguments are mode, level,
    // character and place.
    r.GetCharacterName(1, 2, 3, 2, &name);
    ExpectSameText(line.text, ExpectedText(2, 24, 123, 0xFFB2CEFFu, r.GetCharacterScore(1, 2, 3, 2), name));
    // Without the leading 0xA5 the word is no filter: it stays in message and the filter keeps its
    // values.
    line.SetMessage(1);
    Frames(line, 1);
    EXPECT_EQ(line.message, 1);
    EXPECT_EQ(line.filterCharacter, 4);
}

TEST_F(OptionItemsTest, ACharacterOutsideTheTenShowsTheIconOfAll) {
    CRanking& r = GetRanking();
    for (int damaged : {37, 10, -2, 1 << 30}) {
        SCOPED_TRACE("character " + std::to_string(damaged));
        // Lists are stored by mode * 3 + level, so this is the first place of mode 0, level 1,
        // which a new line shows. Writing to the entry directly puts in a character number beyond
        // the ten.
        r.overallLists[0 * 3 + 1][0].character = damaged;
        CRankingRow line(0, 24, 80);
        ASSERT_TRUE(Settle(line));
        ExpectIcon(line.quads, 9, 680, 95, 0, false);
    }
    // A filter naming no list leaves the line with its place only.
    CRankingRow line(0, 24, 80);
    ASSERT_TRUE(Settle(line));
    // Mode 9 and level 9, for which there is no list. Score and name are left out altogether, not
    // shown as zero or blank.
    line.SetMessage(int32_t(0xA5090009u));
    Frames(line, 1);
    ExpectSameText(line.text, [] {
        CSpriteList t;
        t.PutText(" 1:", 24, 80, kWhite, kWhite, 1, 0);
        return t.quads;
    }());
    ExpectIcon(line.quads, 9, 680, 95, 0, false);
}

TEST_F(OptionItemsTest, RankingLinesModulateOrAddByTheirFlagAndDrawTheirTextLast) {
    // The fixture writes only the option atlas. The text needs its own font texture before any
    // glyph can be drawn.
    Write("tex/ASCII.cz2", tk::QrAsciiTexture());
    CRankingRow line(1, 24, 123);
    ASSERT_TRUE(Settle(line));
    ASSERT_TRUE(line.text.texture.Get());
    recorder->ClearLog();
    line.Draw(Context()->GetDevice());
    const std::vector<const Call*> draws = Draws();
    ASSERT_GT(draws.size(), line.quads.size());
    for (size_t i = 0; i < line.quads.size(); ++i) {
        SCOPED_TRACE("quad " + std::to_string(i));
        const uint32_t* st = draws[i]->drawState.stage[0];
        EXPECT_EQ(draws[i]->texture, line.atlas.Get()->texture);
        // The flag is read for each quad, as one line mixes both operations: back plate, icon and
        // shadow are modulated, while the panels and the label are added.
        EXPECT_EQ(st[d3d::kTssColorOp], uint32_t(line.quads[i].modulate ? d3d::kTopModulate : d3d::kTopAdd));
        // Unlike on the option rows, the colour's alpha counts here; this is what makes the 0x80
        // panels half transparent.
        EXPECT_EQ(st[d3d::kTssAlphaOp], uint32_t(d3d::kTopModulate));
        EXPECT_EQ(st[d3d::kTssAlphaArg1], uint32_t(d3d::kTaTexture));
        EXPECT_EQ(st[d3d::kTssAlphaArg2], uint32_t(d3d::kTaDiffuse));
        EXPECT_EQ(VerticesOf(*draws[i])[0].diffuse, line.quads[i].colour);
    }
    for (size_t i = line.quads.size(); i < draws.size(); ++i)
        EXPECT_EQ(draws[i]->texture, line.text.texture.Get()->texture) << "the text after the quads";
}

// ---- selectors ----

TEST_F(OptionItemsTest, ASelectorWithAStoredValueOutOfRangeStoresZero) {
    struct Case {
        int kind;
        int stored;
        int shown;
    };
    // Highest values are 1 for the mode selector, 10 for the character and 2 for the level. Each
    // is tested at its limit and just past it, and the last two kinds also far outside or below
    // zero.
    const Case cases[] = {{0, 1, 1},  {0, 2, 0}, {0, -1, 0}, {1, 10, 10},    {1, 11, 0},
                          {1, -5, 0}, {2, 2, 2}, {2, 3, 0},  {2, 1 << 30, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " value " + std::to_string(c.stored));
        CRankingSelector s(c.kind, 20, 528);
        // Set before the first Move, because that is the frame in which the stored value is
        // checked.
        s.value = c.stored;
        Frames(s, 1);
        EXPECT_EQ(s.value, c.shown);
    }
    EXPECT_EQ(CRankingSelector(0, 0, 0).value, 0);
    EXPECT_EQ(CRankingSelector(1, 0, 0).value, 0);
    // The level starts at 1, yet a value out of range is replaced by 0 and not by this default.
    // The three defaults together match the list a new ranking line shows.
    EXPECT_EQ(CRankingSelector(2, 0, 0).value, 1);
}

TEST_F(OptionItemsTest, SelectorQuadsShowTheValueOrTheOpenList) {
    // Closed: the current value at (x, y), lit while the cursor is on the selector.
    CRankingSelector mode(0, 20, 528);
    mode.delay = 0;
    ASSERT_TRUE(Settle(mode));
    mode.value = 1;
    // The cursor lights a selector when it equals the selector's kind.
    mode.SetCursor(0);
    Frames(mode, 1);
    ASSERT_EQ(mode.quads.size(), 2u);
    ExpectEntry(mode.quads[0], 31, 20, 528, kBlack);
    ExpectEntry(mode.quads[1], 34, 38, 539, kWhite);
    mode.SetCursor(1);
    Frames(mode, 1);
    ExpectEntry(mode.quads[0], 32, 20, 528, kBlack);
    ExpectEntry(mode.quads[1], 34, 38, 539, kBlack);

    // Open: word 1 sets the editing flag; the values grow upwards, the current one lit.
    CRankingSelector level(2, 360, 528);
    level.delay = 0;
    ASSERT_TRUE(Settle(level));
    level.SetCursor(2);
    level.SetMessage(1);
    Frames(level, 1);
    EXPECT_EQ(level.editing, 1);
    // A plate and a word for each of the three levels.
    ASSERT_EQ(level.quads.size(), 6u);
    const int words[3] = {45, 44, 43};
    for (int v = 0; v < 3; ++v) {
        SCOPED_TRACE("level " + std::to_string(v));
        // The last value sits at the selector's own y and each earlier one 50 px higher, so levels
        // 0, 1 and 2 are at 428, 478 and 528.
        const float y = 528.0f - 50.0f * float(2 - v);
        // Level 1 is lit because it is the selector's default and nothing has changed it.
        const bool lit = v == 1;
        const COptionAtlasEntry& w = OptionAtlas[words[v]];
        ExpectEntry(level.quads[size_t(2 * v)], lit ? 31 : 32, 360, y, kBlack);
        ExpectEntry(level.quads[size_t(2 * v) + 1], words[v], 360 + w.dx, y + w.dy, lit ? kWhite : kBlack);
    }
    // Any other word closes the list and is cleared.
    level.SetMessage(int32_t(0xA5000102u));
    Frames(level, 1);
    EXPECT_EQ(level.editing, 0);
    EXPECT_EQ(level.message, 0);
    EXPECT_EQ(level.quads.size(), 2u);

    CRankingSelector character(1, 220, 528);
    character.delay = 0;
    ASSERT_TRUE(Settle(character));
    character.value = 4;
    character.SetCursor(1);
    character.SetMessage(1);
    Frames(character, 1);
    // Eleven values, all and the ten characters, with four quads each: plate, label, back plate
    // and icon.
    ASSERT_EQ(character.quads.size(), 44u);
    for (int v = 0; v <= 10; ++v) {
        SCOPED_TRACE("character value " + std::to_string(v));
        // The list reaches up to y = 528 - 500 = 28 for value 0.
        const float y = 528.0f - 50.0f * float(10 - v);
        const bool lit = v == 4;
        const size_t k = size_t(4 * v);
        const COptionAtlasEntry &label = OptionAtlas[18 + v], &icon = OptionAtlas[5 + v];
        ExpectEntry(character.quads[k], lit ? 16 : 17, 220, y, kBlack);
        ExpectEntry(character.quads[k + 1], 18 + v, 220 + label.dx, y + label.dy, lit ? kWhite : kBlack);
        // Here the back plate is added and not modulated as in a ranking line, so white lights it
        // up for the current value. The icon stays black, that is unchanged, in either case.
        ExpectEntry(character.quads[k + 2], 4, 236, y + 8, lit ? kWhite : kBlack);
        ExpectEntry(character.quads[k + 3], 5 + v, 236 + icon.dx, y + 8 + icon.dy, kBlack);
    }
}

// ---- the frame ----

TEST_F(OptionItemsTest, TheFrameLaysOutItsPiecesAndShrinksToFullSize) {
    EXPECT_EQ(COptionScreen(1).mode, 1);
    // Any mode other than 1 is taken as 0.
    EXPECT_EQ(COptionScreen(2).mode, 0);
    EXPECT_EQ(COptionScreen(-1).mode, 0);
    for (int mode : {0, 1}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        COptionScreen frame(mode);
        Frames(frame, 1);
        EXPECT_EQ(frame.state, 1);
        EXPECT_FLOAT_EQ(frame.scale, 1.235f) << "the loading frame shrinks already";
        struct Want {
            // Edges relative to the centre of the 800 x 600 screen, so that scaling keeps the
            // frame centred.
            float l, t, r, b;
            float u0, v0, u1, v1;
        };
        const COptionAtlasEntry& title = OptionAtlas[mode == 1 ? 48 : 3];
        // Title, top edge, top right corner, right edge, bottom right corner, left edge, bottom
        // left corner, bottom edge. All three corners use the same 25 x 25 texels: the lower right
        // one swaps v, the lower left one swaps both u and v.
        const Want want[8] = {
            {-400, -300, -56, -228, float(title.left), float(title.top), float(title.right),
             float(title.bottom)},
            {-56, -300, 375, -284, 348, 75, 350, 91},
            {375, -300, 400, -275, 173, 293, 198, 318},
            {384, -275, 400, 275, 465, 184, 481, 186},
            {375, 275, 400, 300, 173, 318, 198, 293},
            {-400, -228, -384, 275, 465, 190, 481, 192},
            {-400, 275, -375, 300, 198, 318, 173, 293},
            {-375, 284, 375, 300, 502, 64, 504, 80},
        };
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE("piece " + std::to_string(i));
            const COptionScreen::Piece& p = frame.pieces[i];
            const Want& w = want[i];
            const float xs[4] = {w.l, w.r, w.l, w.r}, ys[4] = {w.t, w.t, w.b, w.b};
            for (int k = 0; k < 4; ++k) {
                EXPECT_FLOAT_EQ(p.local[k][0], xs[k]);
                EXPECT_FLOAT_EQ(p.local[k][1], ys[k]);
                // Scaled about the centre and then moved to (400, 300). At 1.235 the left edge is
                // at -400 * 1.235 + 400 = -94, so the frame starts out beyond the screen.
                EXPECT_FLOAT_EQ(p.screen[k][0], xs[k] * 1.235f + 400);
                EXPECT_FLOAT_EQ(p.screen[k][1], ys[k] * 1.235f + 300);
            }
            EXPECT_FLOAT_EQ(p.uLeft, w.u0 / 512);
            EXPECT_FLOAT_EQ(p.vTop, w.v0 / 512);
            EXPECT_FLOAT_EQ(p.uRight, w.u1 / 512);
            EXPECT_FLOAT_EQ(p.vBottom, w.v1 / 512);
        }
        // Sixteen frames in all are not quite enough, and the seventeenth reaches the end. The
        // comparison with exactly 1 shows that the last step is cut off there and does not go
        // below.
        Frames(frame, 15);
        EXPECT_GT(frame.scale, 1.0f);
        Frames(frame, 1);
        EXPECT_EQ(frame.scale, 1.0f) << "stops at 1";
        Frames(frame, 5);
        EXPECT_EQ(frame.scale, 1.0f);
        // The bottom edge's lower right corner is (375, 300) from the centre, which is (775, 600)
        // at full size.
        EXPECT_FLOAT_EQ(frame.pieces[7].screen[3][0], 775);
        EXPECT_FLOAT_EQ(frame.pieces[7].screen[3][1], 600);
    }
}

TEST_F(OptionItemsTest, TheFrameDrawsItsPiecesModulatedWithTexelAlpha) {
    COptionScreen frame(1);
    Frames(frame, 2);
    recorder->ClearLog();
    frame.Draw(Context()->GetDevice());
    const std::vector<const Call*> draws = Draws();
    ASSERT_EQ(draws.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        const uint32_t* st = draws[i]->drawState.stage[0];
        EXPECT_EQ(draws[i]->texture, frame.atlas.Get()->texture);
        // Modulating with white leaves the texels as they are, so the frame shows the atlas
        // picture unchanged, with the texels' own alpha.
        EXPECT_EQ(st[d3d::kTssColorOp], uint32_t(d3d::kTopModulate));
        EXPECT_EQ(st[d3d::kTssAlphaOp], uint32_t(d3d::kTopSelectArg1));
        EXPECT_EQ(st[d3d::kTssAlphaArg1], uint32_t(d3d::kTaTexture));
        EXPECT_EQ(st[d3d::kTssMagFilter], uint32_t(d3d::kFilterLinear));
        EXPECT_EQ(draws[i]->drawState.render[d3d::kRsAlphaBlendEnable], 1u);
        const std::vector<CQuadVertex> v = VerticesOf(*draws[i]);
        EXPECT_EQ(v[0].diffuse, kWhite);
        EXPECT_FLOAT_EQ(v[0].x, frame.pieces[i].screen[0][0] - 0.5f);
        EXPECT_FLOAT_EQ(v[3].y, frame.pieces[i].screen[3][1] - 0.5f);
        EXPECT_FLOAT_EQ(v[1].u, frame.pieces[i].uRight);
    }
}

TEST_F(OptionItemsTest, TheDemoAtlasGivesEveryEntryTexelsAndKeepsWordsOnClearGround) {
    tk::QrFiles files;
    tk::AddQrOptionFiles(files);
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(files[0].first, "tex/Option.cz2");
    // Replaces the grey atlas from SetUp with the painted one.
    ASSERT_TRUE(Write(files[0].first, files[0].second));
    // A texture cached from the grey file would otherwise be used again.
    ReleaseUnusedTextures();
    COptionScreen frame(0);
    Frames(frame, 1);
    ASSERT_TRUE(frame.atlas.Get());
    const d3d::Texture* tex = frame.atlas.Get()->texture;
    ASSERT_EQ(tex->Width(), 512u);
    // The lambda below depends on this format: four bytes per texel, with alpha in the last one.
    ASSERT_EQ(tex->FormatOf(), d3d::kFmtA8R8G8B8);
    auto alpha = [&](int x, int y) {
        // Rows are found by the pitch, since a texture row may be longer than its width in bytes.
        return tex->Bits()[size_t(y) * size_t(tex->Pitch()) + size_t(x) * 4 + 3];
    };
    // Words are drawn with white added when lit: only clear texels around the letters keep them apart.
    const int words[] = {18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 33, 34, 35, 36, 37,
                         38, 39, 40, 41, 42, 43, 44, 45, 58, 59, 60, 61, 62, 63, 64, 65};
    for (int n = 0; n < kOptionAtlasEntries; ++n) {
        SCOPED_TRACE("entry " + std::to_string(n));
        const COptionAtlasEntry& e = OptionAtlas[n];
        // Every entry needs at least one fully opaque texel. For words, the outermost ring of
        // texels is also counted, and one with any alpha at all is too many.
        int opaque = 0, rimShown = 0;
        for (int y = e.top; y < e.bottom; ++y)
            for (int x = e.left; x < e.right; ++x) {
                opaque += alpha(x, y) == 255;
                const bool rim = x == e.left || x == e.right - 1 || y == e.top || y == e.bottom - 1;
                rimShown += rim && alpha(x, y) != 0;
            }
        EXPECT_GT(opaque, 0);
        if (std::find(std::begin(words), std::end(words), n) != std::end(words)) {
            EXPECT_EQ(rimShown, 0) << "a word is letters on clear ground";
        }
    }
}

TEST_F(OptionItemsTest, ReversedTexelsMirrorAndCentringTruncatesTheHalfCell) {
    const MenuQuad m = MenuQuadOf(0, 0, 10, 10, 20, 30, 10, 5, kWhite);
    // Swapped coordinates are kept as given, u from 20 to 10 and v from 30 to 5, and the quad
    // shows its texels mirrored. The frame's corners depend on this.
    EXPECT_FLOAT_EQ(m.uLeft, 20 / 512.0f);
    EXPECT_FLOAT_EQ(m.uRight, 10 / 512.0f);
    EXPECT_FLOAT_EQ(m.vBottom, 5 / 512.0f);
    // Entry 19: cell 139 x 47, offset (59, 14): centred on (100, 100) it starts at (100 + 59 - 69, 100 + 14 -
    // 23).
    ExpectEntry(MenuQuadCentred(19, 100, 100, kWhite), 19, 90, 91, kWhite);
    // Nothing is drawn without a device; a textured quad needs the texture.
    DrawMenuQuads(nullptr, nullptr, {m}, false);
    // Without a texture the textured quad is skipped, but the flat one after it is still drawn.
    DrawMenuQuads(Context()->GetDevice(), nullptr, {m, FlatMenuQuad(0, 0, 5, 5, 0xFF102030u)}, true);
    const std::vector<const Call*> draws = Draws();
    ASSERT_EQ(draws.size(), 1u) << "only the flat quad";
    EXPECT_EQ(draws[0]->texture, nullptr);
    EXPECT_EQ(VerticesOf(*draws[0])[0].diffuse, 0xFF102030u);
}

} // namespace
