// The demo folder's placeholder sprites and demonstration: every rectangle the actors' tables give holds a
// shape of its own colour with an alpha edge, nothing lies outside them, the message window's texels stay,
// and the demonstration weaves, fires, taps and changes speed once.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "minigame/actors/sprite_tables.h"
#include "minigame/actors/tests/actor_fixture.h"
#include "minigame/framework/cz20.h"
#include "minigame/framework/tables.h"
#include "minigame/game/game_app.h"
#include "demo/quillrun/quillrun_demo.h"

namespace {

// The ARGB of texel (x, y) of a w-wide BGRA picture.
uint32_t Texel(const std::vector<uint8_t>& px, int w, int x, int y) {
    // Rows lie one after another, four bytes a texel in the order blue, green, red, alpha. The
    // bytes 60 30 30 FF (hex) therefore come back as 0xFF303060, the form the expected colours
    // below are written in.
    const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

class DemoAssets : public qract::ActorTest {
  protected:
    // The texture's BGRA pixels, decoded by the game's own reader.
    std::vector<uint8_t> Decode(const std::vector<uint8_t>& bytes, int& w, int& h) {
        // The bytes go through a file because the reader opens a path. Each call writes the same
        // probe name again, so a picture has to be decoded into its own vector before the next one
        // is asked for.
        EXPECT_TRUE(Write("tex/probe.cz2", bytes));
        CCz20File file;
        EXPECT_EQ(file.Open("tex/probe.cz2"), 0);
        // Without an entry the result is empty and w and h keep the caller's values. A caller that
        // starts them at 0 and asserts the size stops before it indexes the empty vector.
        const Cz20Entry* e = file.GetEntry(0);
        if (!e) return {};
        w = e->width;
        h = e->height;
        std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
        EXPECT_EQ(file.DecodeEntry(px.data(), 0), 0);
        return px;
    }
};

// One square texture with the sprite table that cuts it up. The cells point into the game's own
// table, so a rectangle changed there moves what is checked here.
struct Sheet {
    const char* name;
    std::vector<uint8_t> bytes;
    int size;
    const CSpriteCell* cells;
    int count;
    // Both ends belong to the range. With -1 and -1 no cell is skipped, because the cell numbers
    // start at 0.
    int keptFirst, keptLast; // the message window's own pieces, checked on their own
};

TEST_F(DemoAssets, EveryRectangleHoldsAShapeOfItsOwnColourWithAnAlphaEdgeAndNothingLiesOutside) {
    // Lomva's and Nevu's textures are cut by one shared table, so the same rectangles are checked
    // on two pictures.
    const Sheet sheets[] = {
        {"msCommon", tk::QrMessageCommon(), 256, MsCommonSprites, 22, 7, 9},
        {"msDwessa", tk::QrPortrait(0), 512, DwessaSprites, 15, 13, 14},
        {"msCavrel", tk::QrPortrait(1), 512, CavrelSprites, 19, 12, 13},
        {"msJorva", tk::QrPortrait(3), 512, JorvaSprites, 13, 11, 12},
        {"msLomva", tk::QrPortrait(4), 512, LomvaNevuSprites, 11, 9, 10},
        {"msNevu", tk::QrPortrait(5), 512, LomvaNevuSprites, 11, 9, 10},
        {"msIrvu", tk::QrPortrait(6), 512, IrvuSprites, 12, 9, 10},
        {"msAmvi", tk::QrPortrait(7), 512, AmviSprites, 14, 12, 13},
        {"EnemyA", tk::QrEnemyTexture(false), 512, EnemyACells, 97, -1, -1},
        {"EnemyB", tk::QrEnemyTexture(true), 512, EnemyBCells, 62, -1, -1},
        {"BossA", tk::QrBossTexture(false), 512, BossACells, 14, -1, -1},
        {"BossA2", tk::QrBossTexture(true), 512, BossA2Cells, 14, -1, -1},
    };
    for (const Sheet& s : sheets) {
        SCOPED_TRACE(s.name);
        int w = 0, h = 0;
        const std::vector<uint8_t> px = Decode(s.bytes, w, h);
        ASSERT_EQ(w, s.size);
        ASSERT_EQ(h, s.size);
        const auto at = [&](int x, int y) { return Texel(px, w, x, y); };
        // One flag for each texel, set by every rectangle that holds it. The scan at the end reads
        // the flags to find ink that no rectangle covers.
        std::vector<bool> covered(size_t(w) * size_t(h), false);
        // The set is new for each sheet: a colour may return in another texture, but not in a
        // second cell of this one.
        std::set<uint32_t> colours;
        int rectangles = 0;
        for (int n = 0; n < s.count; ++n) {
            const CSpriteCell& c = s.cells[n];
            // An empty or reversed rectangle has no middle to read and covers nothing, so it is
            // left out of the count as well.
            if (c.right <= c.left || c.bottom <= c.top) continue;
            ++rectangles;
            // Right and bottom lie just outside the cell. The marking comes before the skip of the
            // kept pieces, else their texels would be counted as lying outside every rectangle.
            for (int y = c.top; y < c.bottom; ++y)
                for (int x = c.left; x < c.right; ++x) covered[size_t(y) * size_t(w) + size_t(x)] = true;
            if (n >= s.keptFirst && n <= s.keptLast) continue;
            const int cx = (c.left + c.right) / 2, cy = (c.top + c.bottom) / 2;
            const uint32_t middle = at(cx, cy);
            EXPECT_EQ(middle >> 24, 0xFFu) << "cell " << n;
            // The insert reports false when the colour is already in the set. Two cells of one
            // colour could not be told apart, and a wrong rectangle might then still find the
            // colour it expects.
            EXPECT_TRUE(colours.insert(middle).second) << "cell " << n << " repeats a colour";
            // The shape fades out towards the left edge of its middle row and leaves the corner clear.
            const uint32_t edge = at(c.left, cy) >> 24;
            // Strictly between 0 and 255: a hard edge gives 255 and an undrawn one 0, and both
            // fail.
            EXPECT_GT(edge, 0u) << "cell " << n;
            EXPECT_LT(edge, 0xFFu) << "cell " << n;
            EXPECT_EQ(at(c.left, c.top) >> 24, 0u) << "cell " << n;
        }
        // Keeps the loop from passing on a table of mostly empty records. For the tables of 11
        // cells it means that all 11 must have an area.
        EXPECT_GT(rectangles, 10);
        int outside = 0;
        // Each stray texel adds 1, and only the sum is checked, so a bad 512 x 512 picture gives
        // one failure instead of up to 262144.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                outside += !covered[size_t(y) * size_t(w) + size_t(x)] && at(x, y) >> 24;
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(DemoAssets, TheMessageWindowsTexelsAndDwessasFacesStay) {
    int w = 0, h = 0;
    const std::vector<uint8_t> common = Decode(tk::QrMessageCommon(), w, h);
    EXPECT_EQ(Texel(common, w, 172, 80), 0xE0FFFFFFu) << "the middle column";
    EXPECT_EQ(Texel(common, w, 250, 30), 0xE0FFFFFFu) << "the right cap";
    EXPECT_EQ(Texel(common, w, 253, 30), 0xFF303060u) << "its border";
    EXPECT_EQ(Texel(common, w, 140, 94), 0xE0FFFFFFu) << "the tail";
    // This decode sets w to the portrait's own width, 512 instead of 256. Reads of the first
    // picture have to stay above it, since Texel finds its rows by w.
    const std::vector<uint8_t> dwessa = Decode(tk::QrPortrait(0), w, h);
    // These are the two cells the rectangle test skips for this portrait, so their contents are
    // checked here instead.
    for (int face = 13; face <= 14; ++face) {
        const CSpriteCell& c = DwessaSprites[face];
        EXPECT_EQ(Texel(dwessa, w, c.left + 5, c.top + 30), 0xFFE05050u) << "face " << face;
        EXPECT_EQ(Texel(dwessa, w, c.left + 20, c.top + 20), 0xFF000000u) << "an eye of face " << face;
    }
}

TEST(DemoReplay, DwessasDemonstrationWeavesFiresTapsAndChangesSpeedOnce) {
    const std::vector<uint8_t> file = tk::QrDemoReplay(0);
    // Four header bytes, at least one frame and the end marker make six bytes. The slices below
    // rely on that.
    ASSERT_GT(file.size(), 5u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 4), (std::vector<uint8_t>{0, 1, 0, 0}));
    EXPECT_EQ(file.back(), 0xFF);
    const std::vector<uint8_t> frames(file.begin() + 4, file.end() - 1);
    // One byte is one frame at 60 frames a second: 2400 / 60 is 40 seconds and 10800 / 60 is 180.
    EXPECT_GT(frames.size(), 2400u) << "longer than 40 seconds";
    EXPECT_LT(frames.size(), 10800u) << "within the three minutes of play";
    int turns = 0, lastDx = 0, presses = 0, taps = 0, longestHold = 0, hold = 0, speedPresses = 0;
    bool key1Before = false;
    for (uint8_t b : frames) {
        // With the two top bits clear a frame is at most 63, so none can be mistaken for the end
        // marker 0xFF.
        ASSERT_EQ(b & 0xC0, 0) << "only directions and keys 0 and 1";
        ASSERT_NE(b & 3, 3) << "never left and right at once";
        ASSERT_NE(b & 12, 12) << "never up and down at once";
        const int dx = (b & 2 ? 1 : 0) - (b & 1 ? 1 : 0);
        // The last sideways direction is remembered through frames without one. Left, nothing,
        // right counts as one turn, while left, nothing, left counts as none.
        if (dx && lastDx && dx != lastDx) ++turns;
        if (dx) lastDx = dx;
        if (b & 16) {
            // Counted before the hold grows, so only the first frame of a run adds a press.
            presses += hold == 0;
            ++hold;
        } else {
            // A run is judged on the first frame after it, and the reset below keeps later idle
            // frames from counting it again. Held for 2 frames and then let go for 3 gives one
            // press and one tap; held for 3 gives a press only.
            taps += hold > 0 && hold <= 2;
            longestHold = std::max(longestHold, hold);
            hold = 0;
        }
        // Only the step from up to down counts, so key 1 held over several frames is one change of
        // speed.
        speedPresses += (b & 32) && !key1Before;
        key1Before = b & 32;
    }
    EXPECT_GT(turns, 40) << "weaving";
    EXPECT_GE(longestHold, 60) << "firing held, repeating every 7 frames";
    EXPECT_GT(taps, 100) << "tapping";
    // Every tap is also a press, so this asks for at least one run longer than a tap.
    EXPECT_GT(presses, taps);
    EXPECT_EQ(speedPresses, 1);
}

TEST_F(DemoAssets, CavrelsAndJorvasFacesAreTheirRecordsWhereTheMessageWindowReadsThem) {
    struct Case {
        int character;
        const CSpriteCell* faces; // the two face records of the character's table
        uint32_t colour;
    };
    // The pointers start at the first face cell, the same cells the rectangle test keeps out of
    // its colour check.
    const Case cases[] = {{1, &CavrelSprites[12], 0xFF50A0E0u}, {3, &JorvaSprites[11], 0xFFE0A040u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.character);
        int w = 0, h = 0;
        const std::vector<uint8_t> px = Decode(tk::QrPortrait(c.character), w, h);
        for (int face = 0; face < 2; ++face) {
            const CSpriteCell& r = c.faces[face];
            // The window's table holds two records for each character in a row: character 3, face
            // 1 is record 7.
            const CTexRect& read = MessageFaceRects[c.character * 2 + face];
            // The window's table gives fractions of the 512 texel side. Adding a half rounds to
            // the nearest texel; a product just under 100 would otherwise be cut to 99.
            EXPECT_EQ(int(read.u0 * 512 + 0.5f), r.left);
            EXPECT_EQ(int(read.v0 * 512 + 0.5f), r.top);
            EXPECT_EQ(int(read.u1 * 512 + 0.5f), r.right);
            EXPECT_EQ(int(read.v1 * 512 + 0.5f), r.bottom);
            const auto at = [&](int x, int y) { return Texel(px, w, x, y); };
            EXPECT_EQ(at(r.left + 5, r.top + 30), c.colour) << "face " << face;
            EXPECT_EQ(at(r.left + 20, r.top + 20), 0xFF000000u) << "an eye of face " << face;
        }
    }
}

TEST(DemoReplay, CavrelAndJorvaTourTheFieldWithTheShotHeldAndChangeSpeedFourTimes) {
    EXPECT_NE(tk::QrDemoReplay(1), tk::QrDemoReplay(3)) << "a script of her own each";
    for (int character : {1, 3}) {
        SCOPED_TRACE(character);
        const std::vector<uint8_t> file = tk::QrDemoReplay(character);
        EXPECT_EQ(file, tk::QrHeldFireDemo(character));
        ASSERT_GT(file.size(), 5u);
        EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 4),
                  (std::vector<uint8_t>{uint8_t(character), 1, 0, 0}));
        EXPECT_EQ(file.back(), 0xFF);
        const std::vector<uint8_t> frames(file.begin() + 4, file.end() - 1);
        EXPECT_GT(frames.size(), 2400u) << "longer than 40 seconds";
        EXPECT_LT(frames.size(), 10800u) << "within the three minutes of play";
        int held = 0, hold = 0, longestHold = 0, stillHeld = 0, speedPresses = 0;
        int directions = 0; // left, right, up and down as bits
        bool key1Before = false;
        for (uint8_t b : frames) {
            ASSERT_EQ(b & 0xC0, 0) << "only directions and keys 0 and 1";
            ASSERT_NE(b & 3, 3);
            ASSERT_NE(b & 12, 12);
            // The bits gather over the whole script, and 15 is reached only when each of the four
            // directions was pressed at least once.
            directions |= b & 15;
            if (b & 16) {
                ++held;
                // Updated on every held frame, so a hold that runs to the last frame counts too.
                longestHold = std::max(longestHold, ++hold);
                // A total over the script, not the length of one rest.
                stillHeld += (b & 15) == 0;
            } else {
                hold = 0;
            }
            speedPresses += (b & 32) && !key1Before;
            key1Before = b & 32;
        }
        // More than 80 percent without a division: of 3000 frames, at least 2401 must be held.
        EXPECT_GT(held * 10, int(frames.size()) * 8) << "the shot held most of the time";
        EXPECT_GE(longestHold, 300) << "long enough for beams, missiles and the options' trail";
        EXPECT_GE(stillHeld, 100) << "rests with the shot held, where the options hold still";
        EXPECT_EQ(directions, 15) << "every direction";
        EXPECT_EQ(speedPresses, 4);
    }
}

// Lomva's and Nevu's faces, at the records the message window reads for them.
TEST_F(DemoAssets, LomvasAndNevusTexturesHoldTheirFaces) {
    for (int character : {4, 5}) {
        SCOPED_TRACE(character);
        int w = 0, h = 0;
        const std::vector<uint8_t> px = Decode(tk::QrPortrait(character), w, h);
        ASSERT_EQ(w, 512);
        for (int face = 9; face <= 10; ++face) {
            const CSpriteCell& c = LomvaNevuSprites[face];
            // Only the alpha is compared, so the two characters may have different face colours.
            EXPECT_EQ(Texel(px, 512, c.left + 5, c.top + 30) >> 24, 0xFFu) << "face " << face;
            EXPECT_EQ(Texel(px, 512, c.left + 20, c.top + 20), 0xFF000000u);
        }
    }
}

// The frames of a demonstration, its header and end marker taken off.
std::vector<uint8_t> ScriptFrames(int character) {
    const std::vector<uint8_t> file = tk::QrDemoReplay(character);
    // The checks are EXPECT because the ASSERT forms return nothing and cannot be used in a
    // function that returns a value.
    EXPECT_GT(file.size(), 5u);
    EXPECT_EQ(file[0], character);
    EXPECT_EQ(file.back(), 0xFF);
    return std::vector<uint8_t>(file.begin() + 4, file.end() - 1);
}

// The runs of key 0 held, and whether the player moved and changed speed.
struct ScriptShape {
    // Entry i of this list and of the gaps belong together: the gap is the one that follows that
    // hold.
    std::vector<int> holds;
    std::vector<int> gapsAfter; // frames without key 0 after each hold
    int speedPresses = 0;
    int movingFrames = 0;
};
// Splits the script into runs of key 0. The presses 0 0 1 1 1 0 1 give holds 3 and 1 with gaps 1
// and 0; the two frames before the first hold are dropped.
ScriptShape Shape(const std::vector<uint8_t>& frames) {
    ScriptShape s;
    int hold = 0, gap = 0;
    bool key1Before = false;
    for (uint8_t b : frames) {
        EXPECT_EQ(b & 0xC0, 0);
        EXPECT_NE(b & 3, 3);
        EXPECT_NE(b & 12, 12);
        s.movingFrames += (b & 15) != 0;
        s.speedPresses += (b & 32) && !key1Before;
        key1Before = b & 32;
        if (b & 16) {
            // A new hold closes the gap after the one before it. Before the first hold there is
            // nothing for the gap to belong to.
            if (hold == 0 && !s.holds.empty()) s.gapsAfter.push_back(gap);
            ++hold;
            gap = 0;
        } else {
            if (hold) s.holds.push_back(hold);
            hold = 0;
            ++gap;
        }
    }
    if (hold) s.holds.push_back(hold);
    // The last hold gets its gap even when it is 0. This keeps both lists the same length once
    // there is a hold, so one index can read both.
    s.gapsAfter.push_back(gap);
    return s;
}

TEST(DemoReplay, LomvaChargesAndDashesAndNevuHoldsLongWhileBothMoveAndChangeSpeed) {
    const ScriptShape lomva = Shape(ScriptFrames(4));
    // A charge is a hold of 60 frames or more; the dash wants 45 frames let go after it.
    int dashes = 0;
    // Both halves are needed: 60 held and 44 let go is no dash.
    for (size_t i = 0; i < lomva.holds.size(); ++i)
        dashes += lomva.holds[i] >= 60 && lomva.gapsAfter[i] >= 45;
    EXPECT_GE(dashes, 12);
    EXPECT_GE(lomva.speedPresses, 2);

    const ScriptShape nevu = Shape(ScriptFrames(5));
    int longHolds = 0;
    for (int h : nevu.holds) longHolds += h >= 300;
    EXPECT_GE(longHolds, 4) << "the bits circle after 60";
    EXPECT_GE(nevu.speedPresses, 2);

    for (const ScriptShape* s : {&lomva, &nevu}) {
        EXPECT_GT(s->movingFrames, 1000);
        int frames = 0;
        // Holds and gaps together give the script's length without its lead-in, so the lower bound
        // is met by the part after the first press alone.
        for (int h : s->holds) frames += h;
        for (int g : s->gapsAfter) frames += g;
        EXPECT_GT(frames, 2400) << "longer than 40 seconds";
        EXPECT_LT(frames, 10800) << "within the three minutes of play";
    }
}

// Every character speaks: the demo folder holds each one's game voices, the shared five included.
TEST(DemoVoices, EveryCharactersGameVoicesAreWrittenAsTones) {
    tk::TempGameDir dir;
    ASSERT_TRUE(tk::WriteQuillrunDemo(dir.GameDir()));
    for (int c = 0; c < 10; ++c) {
        SCOPED_TRACE(c);
        const std::vector<std::string> paths = VoiceTablePaths(false, c);
        EXPECT_EQ(paths.size(), c == 4 || c == 5 ? 30u : 29u);
        for (const std::string& v : paths) {
            std::error_code ec;
            EXPECT_GT(std::filesystem::file_size(std::filesystem::path(dir.GameDir()) / v, ec), 100u) << v;
            // For a missing file the size call sets the error and returns the largest value, which
            // passes the check above. This line is the one that catches it.
            EXPECT_FALSE(ec) << v;
        }
    }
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
            longestHold = std::max(longestHold, hold);
            // Counts frames where key 0 and a direction are down together, so holding still or
            // moving without the shot adds nothing.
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
