// ASCII text as quads: geometry by flag, numbers right to left, the table's bounds, and drawing.
#include <gtest/gtest.h>

#include <set>

#include "minigame/game/score_display.h"
#include "minigame/game/sprite_list.h"
#include "minigame/game/tests/game_fixture.h"
#include "platform/d3d/d3d.h"

namespace {

// Unchecked: ch must lie between kAsciiFirst and the last of the kAsciiGlyphs entries, or the
// index leaves the table.
const CAsciiRect& R(int ch) {
    return AsciiRects()[ch - kAsciiFirst];
}
const CAsciiMetric& M(int ch) {
    return AsciiMetrics()[ch - kAsciiFirst];
}

TEST(AsciiTable, FixedRowsStandAndEveryRectangleFitsWithoutOverlap) {
    EXPECT_EQ(R('!').left, 215);
    EXPECT_EQ(R('0').right, 134);
    EXPECT_EQ(M('1').xOffset, 5);
    EXPECT_EQ(M('a').yOffset, 12);
    EXPECT_EQ(R(0x81).bottom, 165);
    for (int i = 0; i < kAsciiGlyphs; ++i) {
        const CAsciiRect& a = AsciiRects()[i];
        EXPECT_LT(a.left, a.right) << i;
        EXPECT_LE(a.right, 256);
        EXPECT_LE(a.bottom, 256);
        // The stored advance is 32 for each glyph whatever the width of its rectangle, which is
        // why the pen positions in the tests below move by 32 or its multiples, flag 0x01 apart.
        EXPECT_EQ(AsciiMetrics()[i].advance, 32);
        for (int j = 0; j < i; ++j) {
            const CAsciiRect& b = AsciiRects()[j];
            EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                << i << " and " << j;
        }
    }
}

TEST(SpriteList, QuadGeometryPerFlag) {
    struct Case {
        int flags;
        float left, top, width, height;
        int pen;
        bool shadow;
    };
    const CAsciiRect& r = R('A');
    const float w = float(r.right - r.left), h = float(r.bottom - r.top);
    // 'A' has offsets 1 and 6. Scaling applies to offset, size and advance alike: 0x04 doubles,
    // giving left 102, top 62 and pen 100 + 64; 0x08 triples; with both set the doubling wins.
    // 0x01 drops the x offset and advances by the glyph's width, 0x02 moves the pen left to 100 -
    // 32, and 0x10 leaves out the shadow.
    const Case cases[] = {
        {0x00, 100 + 1, 50 + 6, w, h, 132, true},          {0x01, 100, 50 + 6, w, h, 100 + int(w), true},
        {0x02, 100 + 1, 50 + 6, w, h, 68, true},           {0x04, 100 + 2, 50 + 12, 2 * w, 2 * h, 164, true},
        {0x08, 100 + 3, 50 + 18, 3 * w, 3 * h, 196, true}, {0x0C, 100 + 2, 50 + 12, 2 * w, 2 * h, 164, true},
        {0x10, 100 + 1, 50 + 6, w, h, 132, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        CSpriteList list;
        EXPECT_EQ(list.PutChar('A', 100, 50, 0xFF112233u, 0xFF445566u, 1, c.flags), c.pen);
        ASSERT_EQ(list.quads.size(), 1u);
        const CSpriteQuad& q = list.quads[0];
        EXPECT_FLOAT_EQ(q.xLeft, c.left);
        EXPECT_FLOAT_EQ(q.yTop, c.top);
        EXPECT_FLOAT_EQ(q.xRight - q.xLeft, c.width);
        EXPECT_FLOAT_EQ(q.yBottom - q.yTop, c.height);
        EXPECT_FLOAT_EQ(q.uLeft, 64 / 256.0f);
        EXPECT_FLOAT_EQ(q.vBottom, 119 / 256.0f);
        EXPECT_EQ(q.colourTopRight, 0xFF112233u);
        EXPECT_EQ(q.colourBottomLeft, 0xFF445566u);
        EXPECT_EQ(q.shadow, c.shadow);
    }
}

TEST(SpriteList, TextNumbersAndBytesOutsideTheTable) {
    CSpriteList list;
    // AB doubled: the second glyph after the first's doubled advance.
    EXPECT_EQ(list.PutText("AB", 0, 0, ~0u, ~0u, 1, 0x04), 128);
    ASSERT_EQ(list.quads.size(), 2u);
    EXPECT_FLOAT_EQ(list.quads[1].xLeft, 64.0f + 2 * M('B').xOffset);
    // 0: one digit. 1234: the 4 at x, then 3, 2, 1 leftwards.
    list.Clear();
    list.PutNumber(0, 500, 0, ~0u, ~0u, 1, 0);
    ASSERT_EQ(list.quads.size(), 1u);
    EXPECT_FLOAT_EQ(list.quads[0].uLeft, R('0').left / 256.0f);
    list.Clear();
    // A number grows to the left, so the returned pen is 372, four advances before the start. In
    // the loop below the 3 sits at 468 plus its own offset.
    EXPECT_EQ(list.PutNumber(1234, 500, 0, ~0u, ~0u, 1, 0), 500 - 4 * 32);
    ASSERT_EQ(list.quads.size(), 4u);
    const char digits[] = "4321";
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(list.quads[i].xLeft, 500.0f - 32 * i + M(digits[i]).xOffset);
        EXPECT_FLOAT_EQ(list.quads[i].uLeft, R(digits[i]).left / 256.0f);
    }
    list.Clear();
    // Ten digits go in and eight quads come out: eight is the most a number draws.
    list.PutNumber(1234567890, 500, 0, ~0u, ~0u, 1, 0);
    EXPECT_EQ(list.quads.size(), 8u);
    // 0x80 and 0x81 draw, 0xA5 and control bytes do not, space only moves.
    list.Clear();
    EXPECT_EQ(list.PutChar(0x80, 0, 0, ~0u, ~0u, 1, 0), 32);
    EXPECT_EQ(list.PutChar(0x81, 0, 0, ~0u, ~0u, 1, 0), 32);
    EXPECT_EQ(list.PutChar(0xA5, 7, 0, ~0u, ~0u, 1, 0), 7);
    EXPECT_EQ(list.PutChar(0x0A, 7, 0, ~0u, ~0u, 1, 0), 7);
    EXPECT_EQ(list.PutChar(' ', 7, 0, ~0u, ~0u, 1, 0x04), 71);
    // A byte outside the table is skipped and does not end the text: 0xA5 adds nothing and 0x80
    // advances to 32. That glyph is the third quad, after 0x80 and 0x81 above; the space added
    // none.
    EXPECT_EQ(list.PutText("\xA5\x80", 0, 0, ~0u, ~0u, 1, 0), 32);
    EXPECT_EQ(list.quads.size(), 3u);
}

TEST(SpriteList, DrawShadowsFirstThenQuadsMultipliedOrAddedOnTheRasteriser) {
    plat::d3d::Script script;
    script.noDirect3D = true;
    plat::d3d::ScopedScript use(&script);
    for (uint8_t modulate : {1, 0}) {
        SCOPED_TRACE(int(modulate));
        CD3DDevice device;
        auto* rec = new plat::d3d::RecordingDevice(true, 128, 64);
        device.device = rec;
        CSpriteList list;
        list.texture = CSharedHandle<CTexture>(new CTexture);
        list.texture.Get()->texture = new plat::d3d::Texture(256, 256, plat::d3d::kFmtA8R8G8B8);
        plat::d3d::LockedRect lr;
        ASSERT_EQ(list.texture.Get()->texture->LockRect(0, &lr, nullptr, 0), 0);
        // Fills the sheet with white at alpha 0x80, so that tint and blending both show in the
        // pixels. The pitch is in bytes and is divided by 4 to step in 32-bit texels.
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                static_cast<uint32_t*>(lr.bits)[y * (lr.pitch / 4) + x] = 0x80FFFFFFu;
        list.texture.Get()->texture->UnlockRect(0);
        // 'A' at 11..40 x 16..36 with its shadow at 13..42 x 18..38; a second one without shadow at 61..90.
        list.PutChar('A', 10, 10, 0xFF0000FFu, 0xFF0000FFu, modulate, 0);
        list.PutChar('A', 60, 10, 0xFF0000FFu, 0xFF0000FFu, modulate, 0x10);
        rec->Clear(0, nullptr, plat::d3d::kClearTarget, 0xFF808080u, 1.0f, 0);
        rec->ClearLog();
        list.Draw(&device);
        int draws = 0;
        for (const auto& c : rec->Calls()) draws += c.kind == plat::d3d::RecordingDevice::kDraw;
        EXPECT_EQ(draws, 3) << "one shadow, then two glyphs";
        const auto expectPixel = [&](int x, int y, int r, int g, int b) {
            const uint32_t p = rec->BackBufferPixels()[size_t(y) * 128 + size_t(x)];
            EXPECT_NEAR(int((p >> 16) & 0xFF), r, 2) << x << "," << y;
            EXPECT_NEAR(int((p >> 8) & 0xFF), g, 2) << x << "," << y;
            EXPECT_NEAR(int(p & 0xFF), b, 2) << x << "," << y;
        };
        expectPixel(5, 5, 0x80, 0x80, 0x80);   // background
        // This point lies past the glyph's edge at 40 x 36 but inside its shadow, so half of 0x80
        // is left. A shadow of the second glyph would cover (91, 37) in the same way.
        expectPixel(41, 37, 0x40, 0x40, 0x40); // shadow alone: black at half alpha
        expectPixel(91, 37, 0x80, 0x80, 0x80); // no shadow for the second
        if (modulate) {
            // The shadow goes down first and leaves 0x40; blue at half alpha then halves that to
            // 0x20 and adds about 0x7F to the blue channel, giving 0x9F.
            expectPixel(20, 25, 0x20, 0x20, 0x9F); // blue at half alpha over the shadow
            expectPixel(70, 25, 0x40, 0x40, 0xBF); // over the background
        } else {
            // Adding the vertex blue to a white texel stays white, while the alpha remains one
            // half: 0x20 + 0x7F = 0x9F in each channel.
            expectPixel(20, 25, 0x9F, 0x9F, 0x9F); // white (texel + blue) over the shadow
            expectPixel(70, 25, 0xBF, 0xBF, 0xBF);
        }
    }
}

TEST(SpriteList, NothingIsDrawnWithoutTextureOrQuads) {
    plat::d3d::Script script;
    script.noDirect3D = true;
    plat::d3d::ScopedScript use(&script);
    CD3DDevice device;
    auto* rec = new plat::d3d::RecordingDevice(false);
    device.device = rec;
    CSpriteList list;
    // The list has a quad but no texture, and Draw must then leave the device alone, with not one
    // call in the log.
    list.PutText("A", 0, 0, ~0u, ~0u, 1, 0);
    list.Draw(&device);
    EXPECT_TRUE(rec->Calls().empty());
    EXPECT_EQ(list.LoadAsciiTexture(nullptr), -1);
}

} // namespace
