// The device around the rasteriser: textures, the creation policy, display modes, the scripted outcomes and
// the recording device.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3d/d3d.h"
#include "platform/d3d/tests/d3d_test_util.h"

namespace {

using namespace plat::d3d;

// Checks the behaviour of the device apart from pixel rules: texture creation and locking, the
// mode reported after creation and reset, outcomes forced by a script, and the call log of the
// recording device. Tests needing forced outcomes fill a Script and install it through
// ScopedScript before making a device or the Direct3D object, then read results from return codes
// or from the script's own logs. The last test runs one call sequence on a drawing device and on
// recording devices, comparing both log and frame.
TEST(D3dTexture, PitchLockAndDescription) {
    struct Case {
        uint32_t w, h;
        int format;
        int pitch;
    };
    // The expected pitch is the row's byte count rounded up to a multiple of 16: 5 texels of 4
    // bytes are 20, giving 32, and 9 of 2 bytes are 18, also giving 32, while 8 of 2 bytes are
    // exactly 16 and stay so.
    const Case cases[] = {{1, 1, kFmtA8R8G8B8, 16},
                          {5, 2, kFmtA8R8G8B8, 32},
                          {8, 3, kFmtR5G6B5, 16},
                          {9, 1, kFmtA4R4G4B4, 32},
                          {512, 2, kFmtX8R8G8B8, 2048}};
    d3dtest::Canvas c(4, 4);
    for (const Case& k : cases) {
        Texture* t = nullptr;
        ASSERT_EQ(c.dev->CreateTexture(k.w, k.h, 1, 0, k.format, kPoolManaged, &t), kOk);
        LockedRect lr;
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), kOk);
        EXPECT_EQ(lr.pitch, k.pitch);
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), kErrInvalidCall); // already locked
        EXPECT_EQ(t->UnlockRect(0), kOk);
        EXPECT_EQ(t->UnlockRect(0), kErrInvalidCall);
        SurfaceDesc d;
        ASSERT_EQ(t->GetLevelDesc(0, &d), kOk);
        EXPECT_EQ(d.width, k.w);
        EXPECT_EQ(d.height, k.h);
        EXPECT_EQ(d.format, k.format);
        // The texture was created with one level, so level 0 is the only valid index.
        EXPECT_EQ(t->GetLevelDesc(1, &d), kErrInvalidCall);
        t->Release();
    }
    // Starts from a non-null value so that the null check below proves the failed creation
    // overwrote the output pointer.
    Texture* t = reinterpret_cast<Texture*>(1);
    EXPECT_EQ(c.dev->CreateTexture(4, 4, 1, 0, kFmtR8G8B8, kPoolManaged, &t), kErrInvalidCall);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(c.dev->CreateTexture(0, 4, 1, 0, kFmtA8R8G8B8, kPoolManaged, &t), kErrInvalidCall);
}

TEST(D3dTexture, CreationPolicyFailsOrRoundsUp) {
    Script s;
    // Only 32-bit alpha textures wider than 64 are refused, so the width of 100 fails below and 50
    // passes.
    s.textureFails = [](int format, uint32_t w, uint32_t) { return format == kFmtA8R8G8B8 && w > 64; };
    // Each side goes up to a power of two: 50 x 10 becomes 64 x 16, and the description reports
    // the enlarged size.
    s.roundTextureSizesUp = true;
    // Declared after the script and before the canvas, so destruction runs canvas, scope, script,
    // and the script outlives everything that uses it.
    ScopedScript use(&s);
    d3dtest::Canvas c(4, 4);
    Texture* t = nullptr;
    EXPECT_EQ(c.dev->CreateTexture(100, 10, 1, 0, kFmtA8R8G8B8, kPoolManaged, &t), kErrOutOfMemory);
    EXPECT_EQ(t, nullptr);
    ASSERT_EQ(c.dev->CreateTexture(50, 10, 1, 0, kFmtA8R8G8B8, kPoolManaged, &t), kOk);
    SurfaceDesc d;
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.width, 64u);
    EXPECT_EQ(d.height, 16u);
    t->Release();
}

TEST(D3dDevice, DisplayModeFollowsTheParameters) {
    Script s;
    s.desktop = {1280, 1024, 75, kFmtX8R8G8B8};
    ScopedScript use(&s);
    Direct3D* d3d = Direct3DCreate(220);
    ASSERT_NE(d3d, nullptr);
    PresentParams p;
    // No back buffer size is given, so the mode read after creation has to come from the scripted
    // desktop, 1280 wide.
    p.windowed = true;
    p.backBufferFormat = kFmtX8R8G8B8;
    p.backBufferCount = 1;
    p.swapEffect = kSwapDiscard;
    Device* dev = nullptr;
    EXPECT_EQ(d3d->CreateDevice(0, kDeviceHal, nullptr, 0, &p, &dev),
              kErrNotAvailable); // no vertex processing
    ASSERT_EQ(d3d->CreateDevice(0, kDeviceHal, nullptr,
                                kCreateHardwareVertexProcessing | kCreateMultithreaded, &p, &dev),
              kOk);
    DisplayMode m;
    dev->GetDisplayMode(&m);
    EXPECT_EQ(m.width, 1280u);
    EXPECT_EQ(m.format, kFmtX8R8G8B8);
    // Going full screen makes the reported mode follow the back buffer parameters, format
    // included, instead of the desktop.
    PresentParams full = p;
    full.windowed = false;
    full.backBufferWidth = 800;
    full.backBufferHeight = 600;
    full.backBufferFormat = kFmtR5G6B5;
    ASSERT_EQ(dev->Reset(&full), kOk);
    dev->GetDisplayMode(&m);
    EXPECT_EQ(m.width, 800u);
    EXPECT_EQ(m.height, 600u);
    EXPECT_EQ(m.format, kFmtR5G6B5);
    // The back buffer is the 32-bit frame whatever the parameters record.
    EXPECT_EQ(static_cast<SoftDevice*>(dev)->BackBufferPixels().size(), 800u * 600u);
    // The refused creation is logged too, with ok false, so the log holds attempts and not just
    // devices made.
    ASSERT_EQ(s.creates.size(), 2u);
    EXPECT_FALSE(s.creates[0].ok);
    EXPECT_TRUE(s.creates[1].ok);
    ASSERT_EQ(s.resets.size(), 1u);
    EXPECT_EQ(s.resets[0], full);
    dev->Release();
    d3d->Release();
    // The installed script is consulted at call time, so changing it here affects the very next
    // Direct3DCreate.
    s.noDirect3D = true;
    EXPECT_EQ(Direct3DCreate(220), nullptr);
}

TEST(D3dDevice, ScriptedOutcomes) {
    Script s;
    // Each callback's n counts calls of its own kind from 0, so n == 1 loses the device on the
    // second Present.
    s.presentResult = [](int n) { return n == 1 ? kErrDeviceLost : kOk; };
    s.cooperativeLevel = [](int n) { return n == 0 ? kErrDeviceNotReset : kOk; };
    s.beginSceneFails = [](int n) { return n == 0; };
    // This one decides by the requested format rather than the call count: the canvas's own
    // parameters are refused, and the same ones with R5G6B5 pass.
    s.resetFails = [](int, const PresentParams& p) { return p.backBufferFormat == kFmtX8R8G8B8; };
    ScopedScript use(&s);
    d3dtest::Canvas c(4, 4);
    EXPECT_EQ(c.dev->Present(nullptr, nullptr, nullptr, nullptr), kOk);
    EXPECT_EQ(c.dev->Present(nullptr, nullptr, nullptr, nullptr), kErrDeviceLost);
    EXPECT_EQ(c.dev->TestCooperativeLevel(), kErrDeviceNotReset);
    EXPECT_EQ(c.dev->TestCooperativeLevel(), kOk);
    // The scripted failure must not leave a scene open, or the next BeginScene would be rejected
    // as nested.
    EXPECT_EQ(c.dev->BeginScene(), kErrInvalidCall);
    EXPECT_EQ(c.dev->BeginScene(), kOk);
    EXPECT_EQ(c.dev->BeginScene(), kErrInvalidCall); // already in a scene
    EXPECT_EQ(c.dev->EndScene(), kOk);
    PresentParams p = c.dev->Params();
    EXPECT_EQ(c.dev->Reset(&p), kErrInvalidCall);
    p.backBufferFormat = kFmtR5G6B5;
    EXPECT_EQ(c.dev->Reset(&p), kOk);
}

TEST(D3dRecording, LogsTwoQuadsAndDrawsTheRasterisersFrame) {
    Texture* tex = nullptr;
    d3dtest::Canvas plain(32, 16);
    // Made by the plain device but bound on the recording devices as well, so it is released only
    // after the loop.
    tex = plain.MakeTexture(2, 2, kFmtA8R8G8B8, {0x80FF0000, 0xFF00FF00, 0x400000FF, 0xFFFFFFFF});
    const auto q1 = d3dtest::Quad(1.5f, 1.5f, 9.5f, 9.5f, 0xFFFFFFFF);
    const auto q2 = d3dtest::Quad(12.5f, 2.5f, 30.5f, 14.5f, 0x80FF8040);
    // The colour operation and texture change between the draws, so a log that kept only the final
    // state would show the wrong values for the first draw.
    auto script = [&](Device* d) {
        d->Clear(0, nullptr, kClearTarget, 0x00202020, 1.0f, 0);
        d->SetTexture(0, tex);
        d->SetTextureStageState(0, kTssMagFilter, kFilterLinear);
        d->SetRenderState(kRsAlphaBlendEnable, 1);
        d->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
        d->SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
        d->SetVertexShader(kFvfTextured);
        // The stride of 28 is seven 4-byte fields: four position values, the colour and two
        // texture coordinates.
        d->DrawPrimitiveUP(kPrimTriangleStrip, 2, q1.data(), 28);
        d->SetTextureStageState(0, kTssColorOp, kTopAdd);
        d->SetTexture(0, nullptr);
        d->DrawPrimitiveUP(kPrimTriangleStrip, 2, q2.data(), 28);
        d->Present(nullptr, nullptr, nullptr, nullptr);
    };
    // Draws the reference frame that the rasterising recorder has to reproduce.
    script(plain.dev);

    for (bool rasterise : {false, true}) {
        RecordingDevice rec(rasterise, 32, 16);
        script(&rec);
        using K = RecordingDevice::Kind;
        const std::vector<K> kinds = {K::kClear,       K::kSetTexture,  K::kStageState,   K::kRenderState,
                                      K::kRenderState, K::kRenderState, K::kVertexFormat, K::kDraw,
                                      K::kStageState,  K::kSetTexture,  K::kDraw,         K::kPresent};
        // Stops the test on a length mismatch, since the fixed indices below would otherwise run
        // past the log.
        ASSERT_EQ(rec.Calls().size(), kinds.size());
        for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(rec.Calls()[i].kind, kinds[i]) << i;
        // Entries 7 and 10 are the two draws in the list above.
        const auto& d1 = rec.Calls()[7];
        const auto& d2 = rec.Calls()[10];
        EXPECT_EQ(d1.texture, tex);
        EXPECT_EQ(d2.texture, nullptr);
        EXPECT_EQ(d1.drawState.stage[0][kTssMagFilter], uint32_t(kFilterLinear));
        // The script has not set a colour operation by the first draw, so modulate here is the
        // device's default.
        EXPECT_EQ(d1.drawState.stage[0][kTssColorOp], uint32_t(kTopModulate));
        EXPECT_EQ(d2.drawState.stage[0][kTssColorOp], uint32_t(kTopAdd));
        EXPECT_EQ(d2.drawState.render[kRsAlphaBlendEnable], 1u);
        EXPECT_EQ(d1.drawState.fvf, kFvfTextured);
        // A strip of two triangles uses four vertices, so 112 bytes are copied into the log.
        ASSERT_EQ(d1.vertices.size(), 4u * 28u);
        EXPECT_EQ(std::memcmp(d1.vertices.data(), q1.data(), 4 * 28), 0);
        EXPECT_EQ(std::memcmp(d2.vertices.data(), q2.data(), 4 * 28), 0);
        EXPECT_EQ(rec.Calls()[0].value, 0x00202020u);
        // Without rasterising, even the Clear leaves the frame at its initial opaque black; with
        // it, the frame equals the plain device's pixel for pixel.
        if (rasterise)
            EXPECT_EQ(rec.BackBufferPixels(), plain.Pixels());
        else
            EXPECT_EQ(rec.BackBufferPixels(), std::vector<uint32_t>(32 * 16, 0xFF000000u));
    }
    tex->Release();
}

} // namespace
