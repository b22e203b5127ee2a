// The rasteriser's rules on small hand-computed cases, and the fast rasteriser held equal to the reference
// over random scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/d3d/d3d.h"
#include "platform/d3d/raster_setup.h"
#include "platform/d3d/tests/d3d_test_util.h"
#include "platform/system/debug.h"

namespace {

using namespace plat::d3d;
using d3dtest::Quad;

uint32_t R(uint32_t c) {
    return (c >> 16) & 0xFF;
}

TEST(Raster, ShiftedQuadCoversExactlyItsPixelsAndNeighboursShareEdges) {
    d3dtest::Canvas c(16, 8);
    c.dev->SetRenderState(kRsAlphaBlendEnable, 1);
    c.dev->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
    c.dev->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
    // Two 4x4 quads side by side at alpha 128: a gap stays black, an overlap would be blended twice.
    c.Draw(Quad(1 - 0.5f, 2 - 0.5f, 5 - 0.5f, 6 - 0.5f, 0x80FFFFFF));
    c.Draw(Quad(5 - 0.5f, 2 - 0.5f, 9 - 0.5f, 6 - 0.5f, 0x80FFFFFF));
    int covered = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 1 && x < 9 && y >= 2 && y < 6;
            // (255 * 128 + 0 * 127) / 255, rounded, on every pixel of both quads, the diagonals included.
            EXPECT_EQ(c.At(x, y), inside ? 0xFF808080u : 0xFF000000u) << x << "," << y;
            covered += inside;
        }
    EXPECT_EQ(covered, 32);
    c.Keep("raster_adjacent_quads");
}

TEST(Raster, MirroredQuadIsCulled) {
    d3dtest::Canvas c(8, 8);
    auto q = Quad(0, 0, 6, 6, 0xFFFFFFFF);
    std::swap(q[0], q[1]);
    std::swap(q[2], q[3]);
    c.Draw(q);
    for (uint32_t p : c.Pixels()) EXPECT_EQ(p, 0xFF000000u);
    c.dev->SetRenderState(kRsCullMode, kCullNone);
    c.Draw(q);
    EXPECT_EQ(c.At(2, 2), 0xFFFFFFFFu);
}

TEST(Raster, UntexturedQuadShowsItsFlatColour) {
    d3dtest::Canvas c(8, 8);
    c.dev->SetVertexShader(kFvfColoured);
    const ColouredVertex v[4] = {{-0.5f, -0.5f, 1, 1, 0xFF336699},
                                 {3.5f, -0.5f, 1, 1, 0xFF336699},
                                 {-0.5f, 3.5f, 1, 1, 0xFF336699},
                                 {3.5f, 3.5f, 1, 1, 0xFF336699}};
    EXPECT_EQ(c.dev->DrawPrimitiveUP(kPrimTriangleStrip, 2, v, sizeof(ColouredVertex)), kOk);
    EXPECT_EQ(c.At(0, 0), 0xFF336699u);
    EXPECT_EQ(c.At(3, 3), 0xFF336699u);
    EXPECT_EQ(c.At(4, 4), 0xFF000000u);
    c.Keep("raster_flat_colour");
}

TEST(Raster, PointSamplingMakesBlocksAndLinearFollowsTheAddressing) {
    // Column 0 of the 2x2 texture has red 0, column 1 red 255.
    d3dtest::Canvas c(8, 8);
    Texture* t = c.MakeTexture(2, 2, kFmtA8R8G8B8, {0xFF000000, 0xFFFF0000, 0xFF000000, 0xFFFF0000});
    c.dev->SetTexture(0, t);
    c.Draw(Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(R(c.At(x, y)), x < 4 ? 0u : 255u) << x;

    struct Case {
        uint32_t address;
        uint32_t at0, at3, at7; // red at x = 0, 3 and 7 (u x 2 = 0.125, 0.875, 1.875)
    };
    const Case cases[] = {{kAddressWrap, 96, 96, 159}, {kAddressClamp, 0, 96, 255}};
    for (const Case& k : cases) {
        c.Fill(0xFF000000);
        c.dev->SetTextureStageState(0, kTssMagFilter, kFilterLinear);
        c.dev->SetTextureStageState(0, kTssAddressU, k.address);
        c.dev->SetTextureStageState(0, kTssAddressV, k.address);
        c.Draw(Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF));
        EXPECT_EQ(R(c.At(0, 5)), k.at0);
        EXPECT_EQ(R(c.At(3, 5)), k.at3);
        EXPECT_EQ(R(c.At(7, 5)), k.at7);
        c.Keep(k.address == kAddressWrap ? "raster_linear_wrap" : "raster_linear_clamp");
    }
    t->Release();
}

TEST(Raster, AddWithWhiteGivesAWhiteSilhouetteWithTheTextureAlpha) {
    d3dtest::Canvas c(4, 4);
    Texture* t = c.MakeTexture(2, 2, kFmtA8R8G8B8, {0x00123456, 0x40123456, 0xC0123456, 0xFF123456});
    c.dev->SetTexture(0, t);
    c.dev->SetTextureStageState(0, kTssColorOp, kTopAdd);
    c.dev->SetTextureStageState(0, kTssColorArg2, kTaDiffuse);
    c.dev->SetRenderState(kRsAlphaBlendEnable, 1);
    c.dev->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
    c.dev->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
    c.Draw(Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFFFFFF));
    EXPECT_EQ(c.At(0, 0), 0xFF000000u);
    EXPECT_EQ(c.At(1, 0), 0xFF404040u);
    EXPECT_EQ(c.At(0, 1), 0xFFC0C0C0u);
    EXPECT_EQ(c.At(1, 1), 0xFFFFFFFFu);
    c.Keep("raster_add_silhouette");
    t->Release();
}

TEST(Raster, TexelFormatsExpandByBitReplication) {
    struct Case {
        int format;
        std::vector<uint8_t> bytes;
        uint32_t expect;     // the drawn pixel (blending off, so the alpha does not show)
        uint32_t alphaShown; // the alpha, seen as white blended over black
    };
    // R5G6B5 0x081F: r = 1 -> 0x08, g = 0 -> 0, b = 31 -> 0xFF.
    const Case fixed[] = {
        {kFmtA8R8G8B8, {0x11, 0x22, 0x33, 0x80}, 0xFF332211, 0x80},
        {kFmtX8R8G8B8, {0x11, 0x22, 0x33, 0x00}, 0xFF332211, 0xFF},
        {kFmtR5G6B5, {0x1F, 0x08}, 0xFF0800FF, 0xFF},
        {kFmtR5G6B5, {0x20, 0x00}, 0xFF000400, 0xFF}, // g = 1 -> 0x04
        {kFmtA1R5G5B5, {0x00, 0x80}, 0xFF000000, 0xFF},
        {kFmtA1R5G5B5, {0x1F, 0x7C}, 0xFFFF00FF, 0x00},
        {kFmtX1R5G5B5, {0x21, 0x04}, 0xFF080808, 0xFF},
        {kFmtA4R4G4B4, {0x21, 0x43}, 0xFF332211, 0x44},
    };
    for (const Case& k : fixed) {
        d3dtest::Canvas c(2, 1);
        Texture* t = nullptr;
        ASSERT_EQ(c.dev->CreateTexture(1, 1, 1, 0, k.format, kPoolManaged, &t), kOk);
        LockedRect lr;
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), kOk);
        std::memcpy(lr.bits, k.bytes.data(), k.bytes.size());
        t->UnlockRect(0);
        c.dev->SetTexture(0, t);
        c.Draw(Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0xFFFFFFFF));
        EXPECT_EQ(c.At(0, 0), k.expect) << k.format;
        // The alpha as a grey: white blended over black with the texture's alpha.
        c.dev->SetTextureStageState(0, kTssColorOp, kTopSelectArg2);
        c.dev->SetTextureStageState(0, kTssColorArg2, kTaDiffuse);
        c.dev->SetRenderState(kRsAlphaBlendEnable, 1);
        c.dev->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
        c.dev->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
        c.Draw(Quad(0.5f, -0.5f, 1.5f, 0.5f, 0xFFFFFFFF));
        EXPECT_EQ(c.At(1, 0) & 0xFF, k.alphaShown) << k.format;
        t->Release();
    }
}

TEST(Raster, ViewportClipsAndClearFillsIt) {
    d3dtest::Canvas c(8, 8);
    Viewport vp{2, 2, 4, 3, 0, 1};
    ASSERT_EQ(c.dev->SetViewport(&vp), kOk);
    Viewport outside{6, 0, 4, 4, 0, 1};
    EXPECT_EQ(c.dev->SetViewport(&outside), kErrInvalidCall);
    Viewport now;
    c.dev->GetViewport(&now);
    EXPECT_EQ(now, vp);
    c.dev->Clear(0, nullptr, kClearTarget, 0x00102030, 1.0f, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool in = x >= 2 && x < 6 && y >= 2 && y < 5;
            EXPECT_EQ(c.At(x, y), in ? 0xFF102030u : 0xFF000000u);
        }
    c.dev->SetVertexShader(kFvfColoured);
    const ColouredVertex v[4] = {{-10, -10, 1, 1, 0xFFFFFFFF},
                                 {20, -10, 1, 1, 0xFFFFFFFF},
                                 {-10, 20, 1, 1, 0xFFFFFFFF},
                                 {20, 20, 1, 1, 0xFFFFFFFF}};
    c.dev->DrawPrimitiveUP(kPrimTriangleStrip, 2, v, sizeof(ColouredVertex));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool in = x >= 2 && x < 6 && y >= 2 && y < 5;
            EXPECT_EQ(c.At(x, y), in ? 0xFFFFFFFFu : 0xFF000000u);
        }
}

TEST(Raster, BadInputDrawsNothing) {
    d3dtest::Canvas c(8, 8);
    plat::ScopedDebugCapture capture;
    // A position that is not finite drops its triangles; huge ones are clamped and still drawn safely.
    auto q = Quad(0, 0, 4, 4, 0xFFFFFFFF);
    q[0].x = std::numeric_limits<float>::quiet_NaN();
    c.Draw(q); // the first triangle is dropped, the second has finite corners
    EXPECT_EQ(c.At(0, 0), 0xFF000000u);
    EXPECT_EQ(c.At(3, 3), 0xFFFFFFFFu);
    c.Fill(0xFF000000);
    c.Draw(Quad(-1e30f, -1e30f, 1e30f, 1e30f, 0xFF00FF00));
    EXPECT_EQ(c.At(7, 7), 0xFF00FF00u);
    // An unsupported state draws nothing and says so once.
    c.Fill(0xFF000000);
    c.dev->SetRenderState(kRsAlphaTestEnable, 1);
    EXPECT_EQ(c.dev->DrawPrimitiveUP(kPrimTriangleStrip, 2, Quad(0, 0, 4, 4, 0xFFFFFFFF).data(), 28),
              kErrInvalidCall);
    c.dev->DrawPrimitiveUP(kPrimTriangleStrip, 2, Quad(0, 0, 4, 4, 0xFFFFFFFF).data(), 28);
    EXPECT_EQ(c.At(1, 1), 0xFF000000u);
    c.dev->SetRenderState(kRsAlphaTestEnable, 0);
    EXPECT_EQ(c.dev->DrawPrimitiveUP(kPrimTriangleList, 1, Quad(0, 0, 4, 4, 0xFFFFFFFF).data(), 28),
              kErrInvalidCall);
    const std::string& text = capture.Text();
    EXPECT_EQ(text.find("alpha test"), text.rfind("alpha test"));
    EXPECT_NE(text.find("alpha test"), std::string::npos);
    EXPECT_NE(text.find("primitive type"), std::string::npos);
}

// The set-up's inline rounding and clamping give what the library's llround and fmax / fmin give, ties,
// the doubles next to them, signed zeros and NaN included.
TEST(Raster, SetupRoundingMatchesTheLibrary) {
    const double next = std::nextafter(0.5, 0.0);
    const double values[] = {0.0,
                             -0.0,
                             0.5,
                             -0.5,
                             1.5,
                             -1.5,
                             2.5,
                             -2.5,
                             next,
                             -next,
                             1.0 - 1e-16,
                             65535.5,
                             -65535.5,
                             1e-300,
                             4503599627370495.5,
                             -4503599627370495.5,
                             9007199254740993.0,
                             274877906944.5,
                             -274877906943.5,
                             123456.49999999999,
                             -98765.50000000001};
    for (double v : values) {
        EXPECT_EQ(plat::d3d::detail::RoundAway(v), std::llround(v)) << v;
        for (double lim : {1.0, 8192.0, 1048576.0}) {
            const double want = std::fmax(-lim, std::fmin(lim, v)),
                         got = plat::d3d::detail::ClampTo(v, -lim, lim);
            EXPECT_EQ(got, want) << v;
            EXPECT_EQ(std::signbit(got), std::signbit(want)) << v;
        }
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(plat::d3d::detail::ClampTo(nan, -3.0, 3.0), std::fmax(-3.0, std::fmin(3.0, nan)));
    std::mt19937_64 rng(5);
    for (int i = 0; i < 100000; ++i) {
        const double v = double(int64_t(rng() >> 20) - (int64_t(1) << 43)) / double(1 << (rng() % 20));
        ASSERT_EQ(plat::d3d::detail::RoundAway(v), std::llround(v)) << v;
    }
}

// Restores the rasteriser's vector level when a test ends.
struct SimdLimit {
    ~SimdLimit() { SetRasterSimdLimit(kSimdAvx2); }
};

// Every stage (each colour operation and argument pair with each alpha one) and every blend (off and each
// pair of factors) drawn at every vector level and by the reference: four quads a case, flat and shaded,
// texels one to one and stretched through the linear filter, the last with slanted sides; 37 pixels wide, so
// rows have whole vector steps and a tail at both widths. The blends go round the stages, and each blend
// also meets every alpha stage and the untextured quads.
TEST(Raster, EveryStageAndBlendAtEveryLevelMatchesTheReference) {
    SimdLimit restore;
    const int W = 40, H = 12, levels = RasterSimdDetected() + 1;
    std::mt19937 rng(20261217);
    d3dtest::Canvas ref(W, H);
    ref.dev->UseReference(true);
    std::vector<std::unique_ptr<d3dtest::Canvas>> fast;
    for (int l = 0; l < levels; ++l) fast.push_back(std::make_unique<d3dtest::Canvas>(W, H));
    // Texels of every alpha, 0 and 255 among them; the second row all of alpha 0, the third all of 255.
    std::vector<uint32_t> texels(16 * 4);
    for (size_t i = 0; i < texels.size(); ++i) {
        const uint32_t alpha = i / 16 == 1 ? 0 : i / 16 == 2 ? 0xFF000000u : uint32_t(rng()) & 0xFF000000u;
        texels[i] = (i / 16 == 0 && i % 5 == 0 ? (i % 2 ? 0xFF000000u : 0u) : alpha) | (rng() & 0xFFFFFF);
    }
    Texture* tex = ref.MakeTexture(16, 4, kFmtA8R8G8B8, texels);

    struct Stage {
        uint32_t op, arg1, arg2;
    };
    std::vector<Stage> stages;
    for (uint32_t op = kTopDisable; op <= kTopAdd; ++op)
        for (uint32_t a1 = kTaDiffuse; a1 <= kTaTexture; ++a1)
            for (uint32_t a2 = kTaDiffuse; a2 <= kTaTexture; ++a2) stages.push_back({op, a1, a2});
    // Off, then every source and destination factor.
    const uint32_t factors[] = {kBlendZero, kBlendOne, kBlendSrcAlpha, kBlendInvSrcAlpha};
    std::vector<std::array<uint32_t, 3>> blends = {{0, kBlendOne, kBlendZero}};
    for (uint32_t src : factors)
        for (uint32_t dst : factors) blends.push_back({1, src, dst});
    struct Case {
        Stage colour, alpha;
        std::array<uint32_t, 3> blend;
        bool textured;
    };
    std::vector<Case> cases;
    for (size_t c = 0; c < stages.size(); ++c)
        for (size_t a = 0; a < stages.size(); ++a)
            cases.push_back({stages[c], stages[a], blends[(c * stages.size() + a) % blends.size()], true});
    for (const auto& b : blends) {
        for (const Stage& a : stages) cases.push_back({{kTopModulate, kTaTexture, kTaDiffuse}, a, b, true});
        cases.push_back(
            {{kTopModulate, kTaTexture, kTaDiffuse}, {kTopSelectArg1, kTaTexture, kTaDiffuse}, b, false});
    }

    std::vector<d3dtest::Canvas*> all = {&ref};
    for (auto& c : fast) all.push_back(c.get());
    std::vector<uint32_t> background(size_t(W) * H);
    for (const Case& k : cases) {
        for (uint32_t& p : background) p = 0xFF000000u | (rng() & 0xFFFFFF);
        const uint32_t tints[] = {uint32_t(rng()), 0xFFFFFFFFu, 0x80FFFFFFu | (uint32_t(rng()) & 0x7F7F7F)};
        const uint32_t flat = tints[rng() % 3];
        const uint32_t corners[4] = {uint32_t(rng()), uint32_t(rng()), uint32_t(rng()), uint32_t(rng())};
        for (size_t l = 0; l < all.size(); ++l) {
            d3dtest::Canvas& c = *all[l];
            if (l > 0) SetRasterSimdLimit(int(l) - 1);
            std::memcpy(c.dev->BackBuffer().pixels, background.data(), background.size() * 4);
            c.dev->SetRenderState(kRsAlphaBlendEnable, k.blend[0]);
            c.dev->SetRenderState(kRsSrcBlend, k.blend[1]);
            c.dev->SetRenderState(kRsDestBlend, k.blend[2]);
            c.dev->SetTextureStageState(0, kTssColorOp, k.colour.op);
            c.dev->SetTextureStageState(0, kTssColorArg1, k.colour.arg1);
            c.dev->SetTextureStageState(0, kTssColorArg2, k.colour.arg2);
            c.dev->SetTextureStageState(0, kTssAlphaOp, k.alpha.op);
            c.dev->SetTextureStageState(0, kTssAlphaArg1, k.alpha.arg1);
            c.dev->SetTextureStageState(0, kTssAlphaArg2, k.alpha.arg2);
            c.dev->SetTexture(0, k.textured ? tex : nullptr);
            for (int q = 0; q < 4; ++q) {
                const bool linear = q >= 2;
                const uint32_t f = linear ? kFilterLinear : kFilterPoint;
                c.dev->SetTextureStageState(0, kTssMagFilter, f);
                c.dev->SetTextureStageState(0, kTssMinFilter, f);
                const float y = float(3 * q) - 0.5f;
                // One to one from texel 1, or the texture's width stretched over the quad.
                auto v = linear ? Quad(1.5f, y, 38.5f, y + 3, flat, 0, 0, 1, 1)
                                : Quad(1.5f, y, 38.5f, y + 3, flat, 1 / 16.0f, 0, 38 / 16.0f, 0.75f);
                if (q % 2)
                    for (int i = 0; i < 4; ++i) v[size_t(i)].diffuse = corners[i];
                if (q == 3) v[0].x += 2.25f, v[3].x -= 1.75f;
                c.Draw(v);
            }
        }
        for (int l = 0; l < levels; ++l)
            ASSERT_EQ(fast[size_t(l)]->Pixels(), ref.Pixels())
                << "level " << l << ", colour " << k.colour.op << " " << k.colour.arg1 << " " << k.colour.arg2
                << ", alpha " << k.alpha.op << " " << k.alpha.arg1 << " " << k.alpha.arg2 << ", blend "
                << k.blend[0] << " " << k.blend[1] << " " << k.blend[2] << (k.textured ? "" : ", untextured");
    }
    for (d3dtest::Canvas* c : all) c->dev->SetTexture(0, nullptr);
    tex->Release();
}

// Random scenes: mixed states, formats, filters and quads partly off-screen, drawn by the reference and by
// the fast rasteriser at every vector level this processor runs. Half the quads are jittered; the others are
// sprites: axis-aligned, in any corner order, mapped one to one or scaled, flat or shaded, placed on pixel
// centres, half-pixel shifts, 1/16 steps or anywhere, so the rectangle path, in-place texel rows, the
// whole-texel linear path and the vector filters all meet the reference. The canvas is wider than one row
// step of the fast rasteriser.
TEST(Raster, FastAndReferenceAgreeOnRandomScenes) {
    SimdLimit restore;
    std::mt19937 rng(20261215);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    auto fr = [&](float lo, float hi) { return lo + (hi - lo) * float(rng() % 100000) / 100000.0f; };
    const int formats[] = {kFmtA8R8G8B8, kFmtX8R8G8B8, kFmtR5G6B5, kFmtX1R5G5B5, kFmtA1R5G5B5, kFmtA4R4G4B4};
    const uint32_t sizes[] = {1, 2, 3, 4, 8, 16, 24, 32, 64, 100, 128};
    const int levels = RasterSimdDetected() + 1;
    const char* dir = std::getenv("ORR_SCENE_FRAMES");
    const int W = 300, H = 80;
    for (int scene = 0; scene < 200; ++scene) {
        d3dtest::Canvas ref(W, H);
        std::vector<std::unique_ptr<d3dtest::Canvas>> fast;
        for (int l = 0; l < levels; ++l) fast.push_back(std::make_unique<d3dtest::Canvas>(W, H));
        ref.dev->UseReference(true);
        std::vector<Texture*> textures;
        for (int i = 0; i < 3; ++i) {
            // Mostly 32-bit texels, which have the vector paths.
            const uint32_t w = sizes[pick(11)], h = sizes[pick(11)];
            const int f = pick(2) ? formats[pick(2)] : formats[pick(6)];
            std::vector<uint8_t> bytes;
            for (uint32_t k = 0; k < w * h * 4; ++k) bytes.push_back(uint8_t(rng()));
            textures.push_back(ref.MakeTextureBytes(w, h, f, bytes));
        }
        const uint32_t bg = 0xFF000000u | (rng() & 0xFFFFFF);
        ref.Fill(bg);
        for (auto& c : fast) c->Fill(bg);
        const int quads = 3 + pick(10);
        for (int q = 0; q < quads; ++q) {
            std::vector<std::pair<int, uint32_t>> rs = {
                {kRsAlphaBlendEnable, uint32_t(pick(2))},
                {kRsSrcBlend, uint32_t(pick(2) ? kBlendSrcAlpha : (pick(2) ? kBlendOne : kBlendZero))},
                {kRsDestBlend, uint32_t(pick(2) ? kBlendInvSrcAlpha : (pick(2) ? kBlendZero : kBlendOne))},
                {kRsCullMode, uint32_t(pick(4) == 0 ? kCullNone : kCullCcw)}};
            std::vector<std::pair<int, uint32_t>> ts = {
                {kTssColorOp, uint32_t(kTopDisable + pick(5))},
                {kTssColorArg1, uint32_t(pick(3))},
                {kTssColorArg2, uint32_t(pick(3))},
                {kTssAlphaOp, uint32_t(kTopDisable + pick(5))},
                {kTssAlphaArg1, uint32_t(pick(3))},
                {kTssAlphaArg2, uint32_t(pick(3))},
                {kTssMagFilter, uint32_t(1 + pick(2))},
                {kTssMinFilter, uint32_t(1 + pick(2))},
                {kTssAddressU, pick(2) ? kAddressWrap : kAddressClamp},
                {kTssAddressV, pick(2) ? kAddressWrap : kAddressClamp}};
            Texture* tex = pick(5) == 0 ? nullptr : textures[pick(3)];
            bool textured = pick(6) != 0;
            const bool sprite = pick(2) != 0;
            if (sprite && pick(2)) {
                // The game's own sprite states.
                tex = textures[pick(3)];
                textured = true;
                ts[0].second = pick(4) ? kTopModulate : kTopAdd;
                ts[1].second = kTaTexture;
                ts[2].second = kTaDiffuse;
                ts[3].second = pick(2) ? kTopModulate : kTopSelectArg1;
                ts[4].second = kTaTexture;
                ts[5].second = kTaDiffuse;
            }
            std::vector<TexturedVertex> v(4);
            if (!sprite) {
                const float cx = fr(-40, W + 40), cy = fr(-40, H + 40), w = fr(1, 120), h = fr(1, 90);
                for (int k = 0; k < 4; ++k) {
                    const float kx = (k & 1) ? 1.0f : 0.0f, ky = (k & 2) ? 1.0f : 0.0f;
                    v[k] = {cx + kx * w + fr(-8, 8),
                            cy + ky * h + fr(-8, 8),
                            1,
                            1,
                            uint32_t(rng()),
                            fr(-1, 2) * kx + fr(-0.5f, 0.5f),
                            fr(-1, 2) * ky + fr(-0.5f, 0.5f)};
                }
            } else {
                const float tw = tex ? float(tex->Width()) : 16.0f, th = tex ? float(tex->Height()) : 16.0f;
                const float offsets[] = {0.0f, -0.5f, 0.25f, -0.5f + 1.0f / 16, fr(-1, 1)};
                const float x = float(pick(W + 80) - 40) + offsets[pick(5)];
                const float y = float(pick(H + 40) - 20) + offsets[pick(5)];
                // Texels one to one, or a stretch or a squeeze of them; mostly from inside the texture.
                const bool inside = pick(3) != 0;
                const int iw = int(tw), ih = int(th);
                const float su = float(1 + pick(inside ? iw : iw + 20)),
                            sv = float(1 + pick(inside ? ih : ih + 20));
                const bool oneToOne = pick(2) != 0;
                const float w = oneToOne ? su : float(1 + pick(300)), h = oneToOne ? sv : float(1 + pick(60));
                const float u0 = float(inside ? pick(iw - int(su) + 1) : pick(iw * 3) - iw) / tw;
                const float v0 = float(inside ? pick(ih - int(sv) + 1) : pick(ih * 3) - ih) / th;
                const float u1 = u0 + su / tw * (pick(8) == 0 ? -1.0f : 1.0f), v1 = v0 + sv / th;
                // Any colour, white, the game's tints, or near white.
                const uint32_t colours[] = {uint32_t(rng()), 0xFFFFFFFFu,
                                            0x80FFFFFFu | (uint32_t(rng()) & 0x7F7F7F),
                                            uint32_t(rng()) | 0xF8F8F8F8u};
                const uint32_t colour = colours[pick(4)];
                const bool shaded = pick(4) == 0;
                for (int k = 0; k < 4; ++k) {
                    const bool right = (k & 1) != 0, bottom = (k & 2) != 0;
                    v[k] = {right ? x + w : x, bottom ? y + h : y, 1, 1, shaded ? uint32_t(rng()) : colour,
                            right ? u1 : u0,   bottom ? v1 : v0};
                }
                // The other corner orders: mirrored (drawn only without culling) and the other diagonal.
                if (pick(4) == 0) std::swap(v[0], v[1]), std::swap(v[2], v[3]);
                if (pick(4) == 0) std::swap(v[0], v[2]), std::swap(v[1], v[3]);
                if (pick(4) == 0) v = {v[1], v[3], v[0], v[2]};
            }
            std::vector<d3dtest::Canvas*> all = {&ref};
            for (auto& c : fast) all.push_back(c.get());
            for (int l = 0; l <= levels; ++l) {
                d3dtest::Canvas* c = all[size_t(l)];
                if (l > 0) SetRasterSimdLimit(l - 1);
                for (auto [s, val] : rs) c->dev->SetRenderState(s, val);
                for (auto [s, val] : ts) c->dev->SetTextureStageState(0, s, val);
                c->dev->SetTexture(0, tex);
                if (textured) {
                    c->dev->SetVertexShader(kFvfTextured);
                    c->dev->DrawPrimitiveUP(kPrimTriangleStrip, 2, v.data(), sizeof(TexturedVertex));
                } else {
                    std::vector<ColouredVertex> cv;
                    for (auto& t : v) cv.push_back({t.x, t.y, 1, 1, t.diffuse});
                    c->dev->SetVertexShader(kFvfColoured);
                    c->dev->DrawPrimitiveUP(kPrimTriangleStrip, 2, cv.data(), sizeof(ColouredVertex));
                }
            }
        }
        for (int l = 0; l < levels; ++l)
            ASSERT_EQ(fast[size_t(l)]->Pixels(), ref.Pixels()) << "scene " << scene << " level " << l;
        if (dir && scene % 25 == 0)
            ref.WriteBmp(std::string(dir) + "/raster_scene_" + std::to_string(scene) + ".bmp");
        for (Texture* t : textures) t->Release();
    }
}

} // namespace
