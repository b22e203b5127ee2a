// Mid-boss A's four drawing variants, on the recording device's log and on the rasterised frame.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "minigame/actors/midboss_a.h"
#include "platform/d3d/tests/d3d_test_util.h"
#include "testkit/minigame/cz20_writer.h"
#include "testkit/platform/tempdir.h"

namespace d3d = plat::d3d;

namespace {

// A game device whose Direct3D device is the recording one, and the placeholder EnemyB texture: a
// 512 × 512 picture of coloured 16-pixel checks with an alpha ramp, loaded from a container through the
// texture cache.
class MidBossFixture : public ::testing::Test {
  protected:
    // The script is in force before the CD3DDevice is built, so no real Direct3D device is made
    // and the recorder can take its place. The texture comes last because it is created on the
    // recorder.
    void SetUp() override {
        script_.noDirect3D = true;
        use_ = std::make_unique<d3d::ScopedScript>(&script_);
        device_ = std::make_unique<CD3DDevice>();
        recorder_ = new d3d::RecordingDevice(true);
        device_->device = recorder_;
        const std::string path = dir_.Join("EnemyB.cz2");
        ASSERT_TRUE(dir_.WriteFile("EnemyB.cz2", Container()));
        ASSERT_EQ(LoadTexture(recorder_, texture_, path, 0), 0);
    }
    // Built once: compressing the picture is the slow part.
    static const std::vector<uint8_t>& Container() {
        static const std::vector<uint8_t> bytes = [] {
            std::vector<uint8_t> px(512 * 512 * 4);
            for (int y = 0; y < 512; ++y)
                for (int x = 0; x < 512; ++x) {
                    // No channel overflows its byte: the largest alpha, at x and y 511, is 128 +
                    // 1022 / 8 = 255. The smallest is 128, so no texel is fully transparent.
                    uint8_t* p = &px[(size_t(y) * 512 + size_t(x)) * 4];
                    const bool check = ((x / 16) + (y / 16)) % 2 == 0;
                    p[0] = uint8_t(check ? 40 + x / 4 : 200);
                    p[1] = uint8_t(check ? 60 + y / 4 : 90);
                    p[2] = uint8_t(check ? 220 : 30 + (x + y) / 8);
                    p[3] = uint8_t(128 + (x + y) / 8);
                }
            return tk::Cz20Writer().Add(512, 512, 4, px).Build();
        }();
        return bytes;
    }
    // The reverse of SetUp: the texture was made on the recorder and goes first, then the device
    // that owns the recorder, and last the script, which is still in force while the device
    // closes.
    void TearDown() override {
        texture_.Release();
        device_.reset();
        use_.reset();
    }

    // The boss at (400, 300) in its joined layout.
    std::unique_ptr<CMidBossA> Boss(int mode) {
        auto m = std::make_unique<CMidBossA>(400, 500, 0);
        m->x = 400;
        m->y = 300;
        // Four corner offsets from (x, y) as x, y pairs, in the order of a triangle strip: upper
        // left, upper right, lower left, lower right.
        const float joined[8] = {-118, -147, 116, -147, -118, 140, 116, 140};
        std::memcpy(m->offsets, joined, sizeof joined);
        m->drawMode = mode;
        m->texture = texture_;
        m->alpha = 255;
        return m;
    }
    // The pointers lead into the recorder's log, so they must be fetched again after ClearLog or
    // another Draw.
    std::vector<const d3d::RecordingDevice::Call*> Draws() const {
        std::vector<const d3d::RecordingDevice::Call*> out;
        for (const auto& c : recorder_->Calls())
            if (c.kind == d3d::RecordingDevice::kDraw) out.push_back(&c);
        return out;
    }
    static std::array<CQuadVertex, 4> Vertices(const d3d::RecordingDevice::Call& c) {
        std::array<CQuadVertex, 4> v{};
        // Copies only when the call holds exactly four vertices. Anything else yields zeros, so
        // the checks on the vertices fail instead of reading past the data.
        if (c.vertices.size() == sizeof v) std::memcpy(v.data(), c.vertices.data(), sizeof v);
        return v;
    }
    std::vector<uint32_t> Frame() const { return recorder_->BackBufferPixels(); }
    void ClearFrame() { recorder_->Clear(0, nullptr, d3d::kClearTarget, 0xFF203040u, 1.0f, 0); }
    // Point filters, other arguments and additive blending: what another task may leave behind.
    void Disturb() {
        recorder_->SetTextureStageState(0, d3d::kTssMagFilter, d3d::kFilterPoint);
        recorder_->SetTextureStageState(0, d3d::kTssMinFilter, d3d::kFilterPoint);
        recorder_->SetTextureStageState(0, d3d::kTssColorArg1, d3d::kTaDiffuse);
        recorder_->SetTextureStageState(0, d3d::kTssColorArg2, d3d::kTaTexture);
        recorder_->SetTextureStageState(0, d3d::kTssAlphaArg1, d3d::kTaDiffuse);
        recorder_->SetTextureStageState(0, d3d::kTssColorOp, d3d::kTopSelectArg2);
        recorder_->SetRenderState(d3d::kRsAlphaBlendEnable, 0);
        recorder_->SetRenderState(d3d::kRsDestBlend, d3d::kBlendOne);
    }
    void Keep(const std::string& name) {
        // Pictures are written only when the variable names a directory; the outcome of the tests
        // does not depend on it.
        if (const char* dir = std::getenv("ORR_SCENE_FRAMES")) {
            const std::vector<uint32_t> f = Frame();
            d3dtest::WriteFrameBmp(std::string(dir) + "/" + name + ".bmp", f.data(), 800, 600);
        }
    }

    // Declared before use_, because members are destroyed in reverse order and the scope holds a
    // pointer to this script.
    d3d::Script script_;
    std::unique_ptr<d3d::ScopedScript> use_;
    std::unique_ptr<CD3DDevice> device_;
    d3d::RecordingDevice* recorder_ = nullptr; // owned by device_
    CSharedHandle<CTexture> texture_;
    tk::TempDir dir_{"orr-midboss"};
};

} // namespace

TEST_F(MidBossFixture, UpperHalfQuadsSpanTheirCornersAndTheModeAlternates) {
    auto b = Boss(1);
    b->offsets[0] = -116;
    b->offsets[1] = -147;
    b->Draw(device_.get());
    // Draw itself switches between modes 1 and 2, so a mode must be set again before the same half
    // can be drawn twice.
    EXPECT_EQ(b->drawMode, 2);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    const auto v = Vertices(*draws[0]);
    // x − 116 .. x by y − 110 .. y + 37, shifted by half a pixel.
    EXPECT_EQ(v[0].x, 283.5f);
    // 300 − 110 − 0.5. The offsets say −147, so the half does not take its top from them.
    EXPECT_EQ(v[0].y, 189.5f);
    EXPECT_EQ(v[1].x, 399.5f);
    EXPECT_EQ(v[1].y, 189.5f);
    EXPECT_EQ(v[2].x, 283.5f);
    EXPECT_EQ(v[3].y, 336.5f);
    for (const auto& q : v) {
        EXPECT_EQ(q.z, 1.0f);
        EXPECT_EQ(q.rhw, 1.0f);
        EXPECT_EQ(q.diffuse, 0xFFFFFFFFu);
    }
    EXPECT_EQ(v[0].u, MidBossFrameRects[0].u0);
    EXPECT_EQ(v[3].u, MidBossFrameRects[0].u1);
    EXPECT_EQ(v[3].v, MidBossFrameRects[0].v1);
    const d3d::DrawState& s = draws[0]->drawState;
    EXPECT_EQ(draws[0]->primitive, d3d::kPrimTriangleStrip);
    EXPECT_EQ(draws[0]->primitiveCount, 2u);
    // Four floats of position, a 4-byte colour and two floats of texture coordinates: 16 + 4 + 8.
    EXPECT_EQ(draws[0]->stride, 28u);
    EXPECT_EQ(s.fvf, 0x144u);
    EXPECT_EQ(s.stage[0][d3d::kTssColorOp], d3d::kTopModulate);
    // Alpha comes from the texture alone here, so the alpha of the vertex colour has no effect on
    // the halves, unlike on the breakup and the free quad.
    EXPECT_EQ(s.stage[0][d3d::kTssAlphaOp], d3d::kTopSelectArg1);
    EXPECT_EQ(s.stage[0][d3d::kTssAlphaArg1], d3d::kTaTexture);
    EXPECT_EQ(s.stage[0][d3d::kTssMagFilter], d3d::kFilterLinear);
    EXPECT_EQ(s.render[d3d::kRsAlphaBlendEnable], 1u);
    EXPECT_EQ(s.render[d3d::kRsSrcBlend], d3d::kBlendSrcAlpha);
    EXPECT_EQ(s.render[d3d::kRsDestBlend], d3d::kBlendInvSrcAlpha);
    EXPECT_EQ(draws[0]->texture, texture_.Get()->texture);
    for (const auto* d : draws) EXPECT_EQ(d->result, d3d::kOk);

    recorder_->ClearLog();
    b->Draw(device_.get());
    EXPECT_EQ(b->drawMode, 1);
    ASSERT_EQ(Draws().size(), 2u);
    // The second quad of the lower half is the right one: x from 400 to 516 and down to 300 + 140,
    // less half a pixel, with the fourth texture cell.
    const auto lower = Vertices(*Draws()[1]);
    EXPECT_EQ(lower[0].x, 399.5f);
    EXPECT_EQ(lower[3].x, 515.5f);
    EXPECT_EQ(lower[3].y, 439.5f);
    EXPECT_EQ(lower[3].v, MidBossFrameRects[3].v1);
}

TEST_F(MidBossFixture, WithoutATextureNothingIsDrawnButTheHalvesStillAlternate) {
    for (int mode : {0, 1, 2, 3, 4, -1}) {
        auto b = Boss(mode);
        b->texture.Release();
        b->Draw(device_.get());
        b->Draw(device_.get());
        b->Draw(device_.get());
        // Three draws are an odd number, so the halves end on the other mode: 1, 2, 1, 2. The
        // other modes stay as they were, also those that name no variant.
        EXPECT_EQ(b->drawMode, mode == 1 ? 2 : mode == 2 ? 1 : mode) << mode;
    }
    EXPECT_TRUE(recorder_->Calls().empty());
    // No device at all draws nothing either.
    auto b = Boss(1);
    b->Draw(nullptr);
    EXPECT_EQ(b->drawMode, 2);
    EXPECT_TRUE(recorder_->Calls().empty());
}

TEST_F(MidBossFixture, AHitMakesTheHalvesAdditiveUntilTheCounterRunsOut) {
    auto b = Boss(1);
    b->flash = 2;
    // Counter values 2, 1, 0, 0 give two additive frames and two normal ones. As the mode
    // alternates meanwhile, both halves are seen in both states.
    for (int frame = 0; frame < 4; ++frame) {
        recorder_->ClearLog();
        const bool flashing = b->flash > 0;
        b->Draw(device_.get());
        for (const auto* d : Draws())
            EXPECT_EQ(d->drawState.stage[0][d3d::kTssColorOp], flashing ? d3d::kTopAdd : d3d::kTopModulate)
                << frame;
        if (b->flash > 0) --b->flash; // what Move does
    }
    // The additive frame is white where the texture is opaque and bright.
    ClearFrame();
    // A new boss for each picture, so both start in mode 1 and differ in the flash alone.
    b = Boss(1);
    b->flash = 1;
    b->Draw(device_.get());
    Keep("midboss_flash_white");
    const std::vector<uint32_t> white = Frame();
    ClearFrame();
    b = Boss(1);
    b->Draw(device_.get());
    Keep("midboss_upper_half");
    EXPECT_NE(white, Frame());
}

TEST_F(MidBossFixture, BreakupFadesWithTheDeathTimerAndItsUpperPiecesEndAtY) {
    auto b = Boss(3);
    b->deathTimer = 300;
    b->Draw(device_.get());
    auto draws = Draws();
    ASSERT_EQ(draws.size(), 4u);
    for (const auto* d : draws) {
        // The timer serves as the alpha and is capped at 255, so 300 gives 0xFF and the 100
        // further down gives 0x64. The grey 0xC8 stays the same.
        EXPECT_EQ(Vertices(*d)[0].diffuse, 0xFFC8C8C8u);
        EXPECT_EQ(d->drawState.stage[0][d3d::kTssColorOp], d3d::kTopModulate);
        EXPECT_EQ(d->drawState.stage[0][d3d::kTssAlphaOp], d3d::kTopModulate);
    }
    for (int piece = 0; piece < 2; ++piece) {
        const auto v = Vertices(*draws[size_t(piece)]);
        // The upper pieces stop at y, 300 − 0.5, where the upper half in mode 1 goes on to 336.5.
        // Their texture is cut to match, at 111 / 512 = 0.216796875.
        EXPECT_EQ(v[2].y, 299.5f) << piece;
        EXPECT_EQ(v[3].y, 299.5f) << piece;
        EXPECT_EQ(v[0].y, 189.5f) << piece;
        EXPECT_EQ(v[2].v, 0.216796875f) << piece;
        EXPECT_EQ(v[0].v, MidBossFrameRects[piece].v0) << piece;
    }
    EXPECT_EQ(b->drawMode, 3);
    recorder_->ClearLog();
    b->deathTimer = 100;
    b->Draw(device_.get());
    draws = Draws();
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(Vertices(*draws[3])[0].diffuse, 0x64C8C8C8u);
    ClearFrame();
    // Drawn once more on a cleared frame for the saved picture, since the earlier draws have
    // already left their pixels in it.
    b->Draw(device_.get());
    Keep("midboss_breakup_fading");
}

TEST_F(MidBossFixture, FreeQuadTakesItsCellAndAlpha) {
    auto b = Boss(0);
    const float corners[8] = {-10, -20, 30, -20, -10, 40, 30, 40};
    std::memcpy(b->offsets, corners, sizeof corners);
    b->textureCell = 2;
    b->alpha = 128;
    b->Draw(device_.get());
    auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    const auto v = Vertices(*draws[0]);
    // This variant uses the offsets as they are: 400 − 10 − 0.5 and 300 − 20 − 0.5. Alpha 128
    // becomes the 0x80 of the vertex colour.
    EXPECT_EQ(v[0].x, 389.5f);
    EXPECT_EQ(v[0].y, 279.5f);
    EXPECT_EQ(v[3].x, 429.5f);
    EXPECT_EQ(v[3].y, 339.5f);
    EXPECT_EQ(v[0].diffuse, 0x80FFFFFFu);
    EXPECT_EQ(v[1].u, MidBossFrameRects[2].u1);
    EXPECT_EQ(v[2].v, MidBossFrameRects[2].v1);
    EXPECT_EQ(draws[0]->drawState.stage[0][d3d::kTssAlphaOp], d3d::kTopModulate);
    // A cell outside the four quarters draws nothing.
    recorder_->ClearLog();
    b->textureCell = 4;
    b->Draw(device_.get());
    EXPECT_TRUE(Draws().empty());
}

TEST_F(MidBossFixture, EachVariantDrawsTheSameFrameWhateverWasLeftBefore) {
    struct Case {
        const char* name;
        int mode;
        int flash;
    };
    const Case cases[] = {
        {"quad", 0, 0}, {"upper", 1, 0}, {"lower", 2, 0}, {"upper_flash", 1, 2}, {"breakup", 3, 0}};
    for (const Case& c : cases) {
        // One boss serves both drawings of a case. The timer and alpha are set for all rows,
        // though not every variant reads them.
        auto b = Boss(c.mode);
        b->flash = c.flash;
        b->deathTimer = 180;
        b->alpha = 200;
        if (c.mode == 0) {
            const float corners[8] = {-60, -70, 60, -70, -60, 80, 60, 80};
            std::memcpy(b->offsets, corners, sizeof corners);
        }
        ClearFrame();
        b->drawMode = c.mode;
        b->Draw(device_.get());
        // The reference picture. The pixel checked at the end, (410, 300), lies inside the area of
        // each variant, so two equal but empty frames cannot pass.
        const std::vector<uint32_t> clean = Frame();
        Keep(std::string("midboss_") + c.name);
        ClearFrame();
        Disturb();
        // The first Draw may have switched the half, so the mode is set again; otherwise the
        // second picture would show the other one.
        b->drawMode = c.mode;
        b->Draw(device_.get());
        EXPECT_EQ(clean, Frame()) << c.name;
        // Something was drawn.
        EXPECT_NE(clean[300 * 800 + 410], 0xFF203040u) << c.name;
    }
}
