// The demo folder's placeholder sprites and demonstration: every rectangle the actors' tables give holds a
// shape of its own colour with an alpha edge, nothing lies outside them, the message window's texels stay,
// and the demonstration weaves, fires, taps and changes speed once.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "minigame/actors/sprite_tables.h"
#include "minigame/actors/tests/actor_fixture.h"
#include "minigame/framework/cz20.h"
#include "minigame/framework/tables.h"
#include "testkit/quillrun_demo.h"

namespace {

// Passes container bytes from the testkit through CCz20File and compares the resulting pixels with
// the sprite tables, so the texture tests judge what the game's reader yields and not the raw
// bytes. The replay tests further down need no fixture: they split the bytes into header, frames
// and end mark and count key patterns frame by frame.
class DemoAssets : public qract::ActorTest {
  protected:
    // The texture's BGRA pixels, decoded by the game's own reader.
    std::vector<uint8_t> Decode(const std::vector<uint8_t>& bytes, int& w, int& h) {
        // Each call overwrites the same probe file. The checks in here are EXPECT and not ASSERT
        // because gtest's ASSERT macros return without a value, which a function returning a
        // vector cannot do.
        EXPECT_TRUE(Write("tex/probe.cz2", bytes));
        CCz20File file;
        EXPECT_EQ(file.Open("tex/probe.cz2"), 0);
        const Cz20Entry* e = file.GetEntry(0);
        // Without an entry w and h keep the caller's values. The sheet test passes in zeros, so
        // its size assertion stops it before it indexes the empty vector.
        if (!e) return {};
        w = e->width;
        h = e->height;
        std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
        EXPECT_EQ(file.DecodeEntry(px.data(), 0), 0);
        return px;
    }
};

// One texture with the table that cuts it up. keptFirst and keptLast are both inclusive; -1, -1
// means no kept cells, because no n from 0 upwards lies in that range.
struct Sheet {
    const char* name;
    std::vector<uint8_t> bytes;
    int size;
    const CSpriteCell* cells;
    int count;
    int keptFirst, keptLast; // the message window's own pieces, checked on their own
};

TEST_F(DemoAssets, EveryRectangleHoldsAShapeOfItsOwnColourWithAnAlphaEdgeAndNothingLiesOutside) {
    const Sheet sheets[] = {
        {"msCommon", tk::QrMessageCommon(), 256, MsCommonSprites, 22, 7, 9},
        {"msDwessa", tk::QrPortrait(0), 512, DwessaSprites, 15, 13, 14},
        {"msIrvu", tk::QrPortrait(6), 512, IrvuSprites, 12, 9, 10},
        {"msAmvi", tk::QrPortrait(7), 512, AmviSprites, 14, 12, 13},
        {"EnemyA", tk::QrEnemyTexture(false), 512, EnemyACells, 97, -1, -1},
        {"EnemyB", tk::QrEnemyTexture(true), 512, EnemyBCells, 62, -1, -1},
    };
    for (const Sheet& s : sheets) {
        SCOPED_TRACE(s.name);
        int w = 0, h = 0;
        const std::vector<uint8_t> px = Decode(s.bytes, w, h);
        // These have to be assertions: the table's coordinates index both px and covered, so a
        // smaller picture would be read out of bounds.
        ASSERT_EQ(w, s.size);
        ASSERT_EQ(h, s.size);
        // Packs the B, G, R, A bytes into 0xAARRGGBB, so a shift right by 24 leaves the alpha
        // alone.
        const auto at = [&](int x, int y) {
            const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        };
        std::vector<bool> covered(size_t(w) * size_t(h), false);
        std::set<uint32_t> colours;
        int rectangles = 0;
        // An empty cell is skipped and not counted. The covering is marked before the kept cells
        // are skipped, since their texels also count as inside; right and bottom are exclusive.
        for (int n = 0; n < s.count; ++n) {
            const CSpriteCell& c = s.cells[n];
            if (c.right <= c.left || c.bottom <= c.top) continue;
            ++rectangles;
            for (int y = c.top; y < c.bottom; ++y)
                for (int x = c.left; x < c.right; ++x) covered[size_t(y) * size_t(w) + size_t(x)] = true;
            if (n >= s.keptFirst && n <= s.keptLast) continue;
            const int cx = (c.left + c.right) / 2, cy = (c.top + c.bottom) / 2;
            // For a cell from (481, 1) to (496, 25), integer halving gives (488, 13).
            const uint32_t middle = at(cx, cy);
            EXPECT_EQ(middle >> 24, 0xFFu) << "cell " << n;
            // insert reports false in second when the colour is already in the set. The set is new
            // for each sheet, so two sheets may share a colour.
            EXPECT_TRUE(colours.insert(middle).second) << "cell " << n << " repeats a colour";
            // The shape fades out towards the left edge of its middle row and leaves the corner clear.
            const uint32_t edge = at(c.left, cy) >> 24;
            EXPECT_GT(edge, 0u) << "cell " << n;
            EXPECT_LT(edge, 0xFFu) << "cell " << n;
            EXPECT_EQ(at(c.left, c.top) >> 24, 0u) << "cell " << n;
        }
        // Keeps the test from passing on a table of empty rectangles, for which the loop above
        // checks nothing.
        EXPECT_GT(rectangles, 10);
        // Only the alpha counts here; a fully transparent texel may have any colour. The shift
        // binds tighter than &&, so each texel adds 0 or 1.
        int outside = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                outside += !covered[size_t(y) * size_t(w) + size_t(x)] && at(x, y) >> 24;
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(DemoAssets, TheMessageWindowsTexelsAndDwessasFacesStay) {
    int w = 0, h = 0;
    const std::vector<uint8_t> common = Decode(tk::QrMessageCommon(), w, h);
    const auto pixel = [](const std::vector<uint8_t>& px, int width, int x, int y) {
        const uint8_t* p = &px[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    // The bytes FF FF FF E0 read as 0xE0FFFFFF: white at alpha 0xE0, where the border sample is
    // fully opaque.
    EXPECT_EQ(pixel(common, w, 172, 80), 0xE0FFFFFFu) << "the middle column";
    EXPECT_EQ(pixel(common, w, 250, 30), 0xE0FFFFFFu) << "the right cap";
    EXPECT_EQ(pixel(common, w, 253, 30), 0xFF303060u) << "its border";
    EXPECT_EQ(pixel(common, w, 140, 94), 0xE0FFFFFFu) << "the tail";
    // This call replaces w and h, so the samples of the first texture have to be taken above it:
    // its rows are 256 texels wide and the portrait's are 512.
    const std::vector<uint8_t> dwessa = Decode(tk::QrPortrait(0), w, h);
    // Cells 13 and 14 are the ones the sheet test leaves out of its shape checks. The sample
    // points are offsets from each cell's corner, so both faces must have the same layout.
    for (int face = 13; face <= 14; ++face) {
        const CSpriteCell& c = DwessaSprites[face];
        EXPECT_EQ(pixel(dwessa, w, c.left + 5, c.top + 30), 0xFFE05050u) << "face " << face;
        EXPECT_EQ(pixel(dwessa, w, c.left + 20, c.top + 20), 0xFF000000u) << "an eye of face " << face;
    }
}

TEST(DemoReplay, DwessasDemonstrationWeavesFiresTapsAndChangesSpeedOnce) {
    const std::vector<uint8_t> file = tk::QrDemoReplay(0);
    // With more than five bytes, the range between the four header bytes and the end mark is valid
    // and not empty.
    ASSERT_GT(file.size(), 5u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 4), (std::vector<uint8_t>{0, 1, 0, 0}));
    // The end mark cannot be taken for a frame, because frames have their two top bits clear, as
    // the loop asserts.
    EXPECT_EQ(file.back(), 0xFF);
    const std::vector<uint8_t> frames(file.begin() + 4, file.end() - 1);
    // At 60 frames a second, 2400 frames are 40 seconds and 10800 are 180.
    EXPECT_GT(frames.size(), 2400u) << "longer than 40 seconds";
    EXPECT_LT(frames.size(), 10800u) << "within the three minutes of play";
    int turns = 0, lastDx = 0, presses = 0, taps = 0, longestHold = 0, hold = 0, speedPresses = 0;
    bool key1Before = false;
    for (uint8_t b : frames) {
        ASSERT_EQ(b & 0xC0, 0) << "only directions and keys 0 and 1";
        ASSERT_NE(b & 3, 3) << "never left and right at once";
        ASSERT_NE(b & 12, 12) << "never up and down at once";
        // Bit 0 is left and bit 1 is right, so dx is -1, 0 or 1.
        const int dx = (b & 2 ? 1 : 0) - (b & 1 ? 1 : 0);
        // lastDx survives frames without a sideways key: left, nothing, right is one turn, and
        // left, nothing, left is none.
        if (dx && lastDx && dx != lastDx) ++turns;
        if (dx) lastDx = dx;
        // A press is counted on its first frame, a tap only on release after one or two frames.
        // The frames on, on, off give one press and one tap. A hold still running at the last
        // frame counts as a press but reaches neither taps nor longestHold.
        if (b & 16) {
            presses += hold == 0;
            ++hold;
        } else {
            taps += hold > 0 && hold <= 2;
            longestHold = std::max(longestHold, hold);
            hold = 0;
        }
        // Counts the frame where the key goes down, so holding it for several frames is one press.
        speedPresses += (b & 32) && !key1Before;
        key1Before = b & 32;
    }
    EXPECT_GT(turns, 40) << "weaving";
    EXPECT_GE(longestHold, 60) << "firing held, repeating every 7 frames";
    EXPECT_GT(taps, 100) << "tapping";
    EXPECT_GT(presses, taps);
    EXPECT_EQ(speedPresses, 1);
}

TEST(DemoReplay, TheHeldWeaponsDemonstrationsHoldLongWhileMovingAndStepThroughTheSpeeds) {
    for (int character : {6, 7}) {
        SCOPED_TRACE(character);
        const std::vector<uint8_t> file = tk::QrDemoReplay(character);
        ASSERT_GT(file.size(), 5u);
        EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 4),
                  (std::vector<uint8_t>{uint8_t(character), 1, 0, 0}));
        EXPECT_EQ(file.back(), 0xFF);
        const std::vector<uint8_t> frames(file.begin() + 4, file.end() - 1);
        // Exactly one minute at 60 frames a second.
        EXPECT_EQ(frames.size(), 3600u);
        int longestHold = 0, hold = 0, speedPresses = 0, heldAndMoving = 0;
        bool key1Before = false, left = false, right = false, up = false, down = false;
        for (uint8_t b : frames) {
            ASSERT_EQ(b & 0xC0, 0);
            ASSERT_NE(b & 3, 3);
            ASSERT_NE(b & 12, 12);
            left |= (b & 1) != 0;
            right |= (b & 2) != 0;
            up |= (b & 4) != 0;
            down |= (b & 8) != 0;
            hold = b & 16 ? hold + 1 : 0;
            // Updated on each frame, so a hold that lasts to the end of the recording counts too,
            // unlike in the test above.
            longestHold = std::max(longestHold, hold);
            // The mask 15 covers the four direction bits; a frame counts when fire and at least
            // one direction are down together.
            heldAndMoving += (b & 16) && (b & 15);
            speedPresses += (b & 32) && !key1Before;
            key1Before = b & 32;
        }
        EXPECT_GE(longestHold, 150) << "past the laser's heat at power 3";
        EXPECT_GT(heldAndMoving, 1000);
        EXPECT_TRUE(left && right && up && down);
        EXPECT_GE(speedPresses, 3) << "every speed comes round";
    }
}

} // namespace
