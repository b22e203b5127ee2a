/*
 * Implements the drawing device, its textures, the adapter object and a recording variant that
 * logs calls. Direct3DCreate yields the object whose CreateDevice builds a SoftDevice. State
 * setters only store into one DrawState, which draws hand to the rasteriser together with the back
 * buffer and the stage 0 texture. An installed Script is looked up at the moment of each call that
 * consults it, so it can refuse a call or change its result, and it also keeps counts and logs.
 * Objects start with one reference and delete themselves when the last is released.
 */
#include <algorithm>
#include <cstring>

#include "platform/d3d/d3d.h"
#include "platform/gamehost/gamehost.h"
#include "platform/system/debug.h"

namespace plat::d3d {

namespace {
std::atomic<Script*> g_script{nullptr};

// Pixel depth alone decides: 16 gives R5G6B5, 15 gives X1R5G5B5, and any other depth is reported
// as X8R8G8B8.
int FormatOfDesktop(const gamehost::DesktopMode& m) {
    if (m.bitsPerPixel == 16) return kFmtR5G6B5;
    if (m.bitsPerPixel == 15) return kFmtX1R5G5B5;
    return kFmtX8R8G8B8; // 24 and 32 bits
}

// Doubles from 1 until v is reached: 5 gives 8, 8 stays 8, and 0 gives 1. The second loop
// condition stops at the top bit, as one more shift would make p zero and the loop would not end.
uint32_t RoundUpPow2(uint32_t v) {
    uint32_t p = 1;
    while (p < v && p < 0x80000000u) p <<= 1;
    return p;
}
} // namespace

// CreateTexture uses the 0 as its test for formats a texture cannot have; the 24-bit kFmtR8G8B8
// falls there too.
int TexelBytes(int format) {
    switch (format) {
    case kFmtA8R8G8B8:
    case kFmtX8R8G8B8:
        return 4;
    case kFmtR5G6B5:
    case kFmtX1R5G5B5:
    case kFmtA1R5G5B5:
    case kFmtA4R4G4B4:
        return 2;
    default:
        return 0;
    }
}

// ---- scripts ----

ScopedScript::ScopedScript(Script* script) : previous_(g_script.exchange(script)) {}
// Puts back the script that was current before this scope, so scopes may nest but must end in
// reverse order. The script itself is not owned and has to outlive its scope.
ScopedScript::~ScopedScript() {
    g_script.store(previous_);
}
Script* CurrentScript() {
    return g_script.load();
}

// ---- textures ----

Texture::Texture(uint32_t width, uint32_t height, int format)
    : width_(width), height_(height), format_(format),
      pitch_(int((uint64_t(width) * TexelBytes(format) + 15) / 16 * 16)), bits_(size_t(pitch_) * height, 0) {}

int Texture::AddRef() {
    return refs_.fetch_add(1) + 1;
}

// fetch_sub returns the count before the drop, so just one caller sees n reach 0 and deletes.
// After that n is the only thing left to touch, which is why it is held in a local.
int Texture::Release() {
    const int n = refs_.fetch_sub(1) - 1;
    if (n == 0) delete this;
    return n;
}

int Texture::GetLevelDesc(uint32_t level, SurfaceDesc* desc) const {
    if (level != 0 || !desc) return kErrInvalidCall;
    *desc = SurfaceDesc{format_, 0, kPoolManaged, width_, height_};
    return kOk;
}

// Hands out the texture's own storage, not a copy, so writes land directly in what is drawn. Rows
// must be stepped by pitch, which is rounded up to 16: 5 texels of 2 bytes take 10 bytes but a
// pitch of 16. A second lock is refused until UnlockRect.
int Texture::LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t) {
    if (level != 0 || !locked || rect || locked_) return kErrInvalidCall;
    locked_ = true;
    locked->pitch = pitch_;
    locked->bits = bits_.data();
    return kOk;
}

int Texture::UnlockRect(uint32_t level) {
    if (level != 0 || !locked_) return kErrInvalidCall;
    locked_ = false;
    return kOk;
}

// ---- states ----

DrawState::DrawState() {
    // State numbers start at 1, so slot 0 of the tables stays zero and has no meaning. With source
    // ONE and destination ZERO, turning blending on without choosing factors still just
    // overwrites.
    render[kRsZEnable] = 0;
    render[kRsAlphaTestEnable] = 0;
    render[kRsStencilEnable] = 0;
    render[kRsAlphaBlendEnable] = 0;
    render[kRsSrcBlend] = kBlendOne;
    render[kRsDestBlend] = kBlendZero;
    render[kRsCullMode] = kCullCcw;
    render[kRsLighting] = 1;
    // Only stage 0 starts active: colour is texture times the current colour, alpha is the
    // texture's alone. The other stages start disabled.
    for (int s = 0; s < kStageCount; ++s) {
        stage[s][kTssColorOp] = s == 0 ? kTopModulate : kTopDisable;
        stage[s][kTssColorArg1] = kTaTexture;
        stage[s][kTssColorArg2] = kTaCurrent;
        stage[s][kTssAlphaOp] = s == 0 ? kTopSelectArg1 : kTopDisable;
        stage[s][kTssAlphaArg1] = kTaTexture;
        stage[s][kTssAlphaArg2] = kTaCurrent;
        stage[s][kTssMagFilter] = kFilterPoint;
        stage[s][kTssMinFilter] = kFilterPoint;
        stage[s][kTssMipFilter] = kFilterNone;
        stage[s][kTssAddressU] = kAddressWrap;
        stage[s][kTssAddressV] = kAddressWrap;
    }
}

// ---- the rasterising device ----

SoftDevice::SoftDevice(void* focusWindow, const PresentParams& params, const DisplayMode& desktop,
                       int clientWidth, int clientHeight)
    : focusWindow_(focusWindow), params_(params), desktop_(desktop), clientWidth_(clientWidth),
      clientHeight_(clientHeight) {
    Resize();
}

SoftDevice::~SoftDevice() {
    // Gives back the references SetTexture took; a texture the game still holds survives the
    // device.
    for (Texture*& t : textures_)
        if (t) t->Release(), t = nullptr;
}

// Shared by construction and Reset. Besides the buffer it resets the viewport, while the render
// states, stage states and bound textures are left alone.
void SoftDevice::Resize() {
    int w = int(params_.backBufferWidth), h = int(params_.backBufferHeight);
    // One missing dimension is enough to take both from the client size: a windowed 640 x 0 with
    // an 800 x 600 client becomes 800 x 600. A full-screen 0 is not replaced and ends up as 1
    // through the clamp below.
    if (params_.windowed && (w == 0 || h == 0)) w = clientWidth_, h = clientHeight_;
    w = std::clamp(w, 1, 4096);
    h = std::clamp(h, 1, 4096);
    bbWidth_ = w;
    bbHeight_ = h;
    // The old picture is lost: every pixel becomes opaque black, even when the size has not
    // changed.
    backBuffer_.assign(size_t(w) * h, 0xFF000000u);
    state_.viewport = Viewport{0, 0, uint32_t(w), uint32_t(h), 0.0f, 1.0f};
}

int SoftDevice::AddRef() {
    return refs_.fetch_add(1) + 1;
}

int SoftDevice::Release() {
    const int n = refs_.fetch_sub(1) - 1;
    if (n == 0) delete this;
    return n;
}

int SoftDevice::TestCooperativeLevel() {
    Script* s = CurrentScript();
    if (!s) return kOk;
    // The count moves on even when no predicate is set, so n is the number of the call since the
    // script began.
    const int n = s->cooperativeCalls++;
    return s->cooperativeLevel ? s->cooperativeLevel(n) : kOk;
}

int SoftDevice::Reset(PresentParams* params) {
    if (!params) return kErrInvalidCall;
    if (Script* s = CurrentScript()) {
        // The log's size before the push numbers the attempt from 0. A refused reset is logged
        // too, but returns before the parameters, back buffer or window are touched.
        const int n = int(s->resets.size());
        s->resets.push_back(*params);
        if (s->resetFails && s->resetFails(n, *params)) return kErrInvalidCall;
    }
    params_ = *params;
    Resize();
    if (params_.deviceWindow) focusWindow_ = params_.deviceWindow;
    // The window follows the mode (on its own thread; the display mode itself never changes).
    if (focusWindow_)
        gamehost::SetDesktopFullScreen(static_cast<gamehost::Hwnd>(focusWindow_), !params_.windowed);
    return kOk;
}

int SoftDevice::GetDisplayMode(DisplayMode* mode) {
    if (!mode) return kErrInvalidCall;
    // A full-screen device reports the mode it asked for, since the real desktop mode is not
    // switched; only the refresh rate comes from the desktop.
    if (params_.windowed) {
        *mode = desktop_;
    } else {
        *mode = DisplayMode{params_.backBufferWidth, params_.backBufferHeight, desktop_.refreshRate,
                            params_.backBufferFormat};
    }
    return kOk;
}

// Both rectangles and the dirty region are ignored: the whole back buffer is submitted.
int SoftDevice::Present(const Rect*, const Rect*, void* window, const void*) {
    if (Script* s = CurrentScript()) {
        const int n = s->presents++;
        if (s->presentResult) {
            const int r = s->presentResult(n);
            // A scripted failure leaves before the hand-off, so the window gets no frame, yet the
            // call has been counted.
            if (r != kOk) return r;
        }
    }
    // The window named in the call wins, then the one in the present parameters, then the focus
    // window. With none of them the call still succeeds.
    void* target = window ? window : (params_.deviceWindow ? params_.deviceWindow : focusWindow_);
    if (target)
        gamehost::SubmitFrame(static_cast<gamehost::Hwnd>(target), backBuffer_.data(), bbWidth_, bbHeight_,
                              bbWidth_);
    return kOk;
}

int SoftDevice::BeginScene() {
    // A nested BeginScene is refused before the script is asked, so it does not advance
    // beginScenes.
    if (inScene_) return kErrInvalidCall;
    if (Script* s = CurrentScript()) {
        const int n = s->beginScenes++;
        // The scene stays closed after a scripted failure, and a following EndScene is refused as
        // well.
        if (s->beginSceneFails && s->beginSceneFails(n)) return kErrInvalidCall;
    }
    inScene_ = true;
    return kOk;
}

int SoftDevice::EndScene() {
    if (!inScene_) return kErrInvalidCall;
    inScene_ = false;
    return kOk;
}

int SoftDevice::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float, uint32_t) {
    // There is no depth or stencil buffer, so a clear of those alone succeeds without doing
    // anything.
    if (!(flags & kClearTarget)) return kOk;
    const Viewport& vp = state_.viewport;
    // Back buffer pixels keep alpha at 255 whatever the caller passes: 0x00102030 is stored as
    // 0xFF102030.
    const uint32_t c = colour | 0xFF000000u;
    // Clips to the viewport, and SetViewport and Resize keep that inside the back buffer, so no
    // further bounds test is needed. With a viewport of 0 to 800, a rectangle from -10 to 20 fills
    // columns 0 to 19. An empty or inverted rectangle fills nothing. The 64-bit coordinates hold
    // both signed rectangles and unsigned viewport sums.
    auto fill = [&](int64_t l, int64_t t, int64_t r, int64_t b) {
        l = std::max<int64_t>(l, vp.x);
        t = std::max<int64_t>(t, vp.y);
        r = std::min<int64_t>(r, int64_t(vp.x) + vp.width);
        b = std::min<int64_t>(b, int64_t(vp.y) + vp.height);
        for (int64_t y = t; y < b; ++y)
            for (int64_t x = l; x < r; ++x) backBuffer_[size_t(y) * bbWidth_ + size_t(x)] = c;
    };
    if (count == 0 || !rects) {
        fill(vp.x, vp.y, int64_t(vp.x) + vp.width, int64_t(vp.y) + vp.height);
        return kOk;
    }
    for (uint32_t i = 0; i < count; ++i) fill(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
    return kOk;
}

// The sums are made in 64 bits, so a huge x plus a width cannot wrap round and pass the test.
// Clear relies on this check when it indexes pixels.
int SoftDevice::SetViewport(const Viewport* vp) {
    // A viewport reaching outside the back buffer is refused, and the previous one stays.
    if (!vp || vp->width == 0 || vp->height == 0 || uint64_t(vp->x) + vp->width > uint64_t(bbWidth_) ||
        uint64_t(vp->y) + vp->height > uint64_t(bbHeight_))
        return kErrInvalidCall;
    state_.viewport = *vp;
    return kOk;
}

int SoftDevice::GetViewport(Viewport* vp) {
    if (!vp) return kErrInvalidCall;
    *vp = state_.viewport;
    return kOk;
}

int SoftDevice::SetRenderState(int state, uint32_t value) {
    // Only the state's number is checked here. An unsupported value is stored and comes to light
    // at the next draw, through StateSupported.
    if (state <= 0 || state >= kRsCount) {
        WarnOnce("render state " + std::to_string(state));
        return kErrInvalidCall;
    }
    state_.render[state] = value;
    return kOk;
}

int SoftDevice::GetRenderState(int state, uint32_t* value) {
    if (state <= 0 || state >= kRsCount || !value) return kErrInvalidCall;
    *value = state_.render[state];
    return kOk;
}

int SoftDevice::SetTextureStageState(uint32_t stage, int type, uint32_t value) {
    if (stage >= kStageCount || type <= 0 || type >= kTssCount) {
        WarnOnce("texture stage state " + std::to_string(type));
        return kErrInvalidCall;
    }
    state_.stage[stage][type] = value;
    return kOk;
}

int SoftDevice::GetTextureStageState(uint32_t stage, int type, uint32_t* value) {
    if (stage >= kStageCount || type <= 0 || type >= kTssCount || !value) return kErrInvalidCall;
    *value = state_.stage[stage][type];
    return kOk;
}

int SoftDevice::SetTexture(uint32_t stage, Texture* texture) {
    if (stage >= kStageCount) return kErrInvalidCall;
    // The new reference is taken before the old one is dropped. Binding the same texture again,
    // when the device holds its last reference, would otherwise delete it in between. Null simply
    // unbinds the stage.
    if (texture) texture->AddRef();
    if (textures_[stage]) textures_[stage]->Release();
    textures_[stage] = texture;
    return kOk;
}

int SoftDevice::SetVertexShader(uint32_t fvf) {
    state_.fvf = fvf;
    return kOk;
}

// The caller must supply primitiveCount + 2 vertices, each stride bytes apart. An open scene is
// not required here.
int SoftDevice::DrawPrimitiveUP(int type, uint32_t primitiveCount, const void* vertices, uint32_t stride) {
    if (type != kPrimTriangleStrip) {
        WarnOnce("primitive type " + std::to_string(type));
        return kErrInvalidCall;
    }
    if (!vertices || primitiveCount == 0) return kErrInvalidCall;
    std::string why;
    // Checked ahead of the rasteriser to obtain the reason, which is also the key by which
    // WarnOnce keeps a repeated draw from flooding the output.
    if (!StateSupported(state_, textures_[0], &why)) {
        WarnOnce(why);
        return kErrInvalidCall;
    }
    const Frame f = BackBuffer();
    const bool ok = reference_ ? DrawStripReference(f, state_, textures_[0], vertices, primitiveCount, stride)
                               : DrawStrip(f, state_, textures_[0], vertices, primitiveCount, stride);
    return ok ? kOk : kErrInvalidCall;
}

int SoftDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, int format,
                              int pool, Texture** texture) {
    if (!texture) return kErrInvalidCall;
    *texture = nullptr;
    // Levels of 0 and 1 are both accepted and give the same single level.
    if (width == 0 || height == 0 || width > 4096 || height > 4096 || levels > 1 || usage != 0 ||
        TexelBytes(format) == 0 || pool != kPoolManaged)
        return kErrInvalidCall;
    if (Script* s = CurrentScript()) {
        // The predicate sees the size the caller asked for, before any rounding.
        if (s->textureFails && s->textureFails(format, width, height)) return kErrOutOfMemory;
        // A 100 x 60 request becomes 128 x 64, so callers must read the real size back with
        // GetLevelDesc. As 4096 is itself a power of two, rounding cannot pass the limit checked
        // above.
        if (s->roundTextureSizesUp) width = RoundUpPow2(width), height = RoundUpPow2(height);
    }
    *texture = new Texture(width, height, format);
    return kOk;
}

// The whole text is the key, so each different message appears once per device. The lock covers
// search and insertion together; otherwise two threads could both miss the text and both report
// it.
void SoftDevice::WarnOnce(const std::string& text) {
    std::lock_guard<std::mutex> hold(warnMutex_);
    if (std::find(warned_.begin(), warned_.end(), text) != warned_.end()) return;
    warned_.push_back(text);
    plat::DebugOutput("d3d: unsupported " + text + "; nothing is drawn\n");
}

// ---- the Direct3D object ----

Direct3D* Direct3DCreate(uint32_t) {
    if (Script* s = CurrentScript(); s && s->noDirect3D) return nullptr;
    return new Direct3D;
}

int Direct3D::AddRef() {
    return refs_.fetch_add(1) + 1;
}

int Direct3D::Release() {
    const int n = refs_.fetch_sub(1) - 1;
    if (n == 0) delete this;
    return n;
}

int Direct3D::GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) {
    if (adapter != 0 || !mode) return kErrInvalidCall;
    // With a script installed the real desktop is not queried, so tests do not depend on the
    // machine they run on.
    if (Script* s = CurrentScript()) {
        if (s->desktopFails) return kErrNotAvailable;
        *mode = s->desktop;
        return kOk;
    }
    const gamehost::DesktopMode m = gamehost::GetDesktopMode();
    if (!m.valid) return kErrNotAvailable;
    *mode = DisplayMode{uint32_t(m.width), uint32_t(m.height), uint32_t(m.refreshRate), FormatOfDesktop(m)};
    return kOk;
}

int Direct3D::GetDeviceCaps(uint32_t adapter, int, Caps* caps) {
    if (adapter != 0 || !caps) return kErrInvalidCall;
    Script* s = CurrentScript();
    *caps = s ? s->caps : Caps{};
    return kOk;
}

int Direct3D::CreateDevice(uint32_t adapter, int, void* focusWindow, uint32_t flags, PresentParams* params,
                           Device** device) {
    if (!device) return kErrInvalidCall;
    *device = nullptr;
    if (adapter != 0 || !params) return kErrInvalidCall;
    // At least one of the two processing flags must be set: 0x44 and 0x24 pass, while 0x04 alone
    // is refused.
    const bool vpFlag = (flags & (kCreateHardwareVertexProcessing | kCreateSoftwareVertexProcessing)) != 0;
    Script* s = CurrentScript();
    bool fails = !vpFlag;
    // The script is asked only about attempts whose flags passed, but refused flags are logged
    // below as well and so advance the attempt number.
    if (s && !fails && s->createFails) fails = s->createFails(int(s->creates.size()), flags, *params);
    if (s) s->creates.push_back({flags, *params, !fails});
    if (fails) return kErrNotAvailable;
    DisplayMode desktop;
    // An unreadable desktop mode does not stop creation; the device then carries a mode of zeros,
    // which it reports when windowed.
    if (GetAdapterDisplayMode(0, &desktop) != kOk) desktop = DisplayMode{};
    int cw = s ? s->clientWidth : 800, ch = s ? s->clientHeight : 600;
    void* window = params->deviceWindow ? params->deviceWindow : focusWindow;
    // The real client size is asked for only without a script; a script's own size holds even when
    // a window was given.
    if (window && !s) gamehost::ClientSize(static_cast<gamehost::Hwnd>(window), &cw, &ch);
    *device = new SoftDevice(window, *params, desktop, cw, ch);
    return kOk;
}

// ---- the recording device ----

RecordingDevice::RecordingDevice(bool rasterise, int width, int height)
    : SoftDevice(
          nullptr,
          [&] {
              // The base class needs finished parameters before this class's body runs, hence the
              // lambda. Full screen makes the requested size count directly, and with no window
              // presented frames go nowhere.
              PresentParams p;
              p.backBufferWidth = uint32_t(width);
              p.backBufferHeight = uint32_t(height);
              p.backBufferFormat = kFmtX8R8G8B8;
              p.backBufferCount = 1;
              p.swapEffect = kSwapDiscard;
              p.windowed = false;
              return p;
          }(),
          DisplayMode{uint32_t(width), uint32_t(height), 60, kFmtX8R8G8B8}, width, height),
      rasterise_(rasterise) {}

// Calls the base even when not rasterising, so a script's present count and results apply to a
// recording too.
int RecordingDevice::Present(const Rect* source, const Rect* dest, void* window, const void* dirty) {
    Call c;
    c.kind = kPresent;
    c.result = SoftDevice::Present(source, dest, window, dirty);
    calls_.push_back(std::move(c));
    // The call was moved into the log, so the result is read back from there.
    return calls_.back().result;
}

int RecordingDevice::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z,
                           uint32_t stencil) {
    Call c;
    c.kind = kClear;
    c.value = colour;
    // A clear has no state number, so its flags are kept in this field.
    c.state = int(flags);
    // The viewport is logged because it clips the clear; the rectangles alone do not tell which
    // pixels change.
    c.viewport = State().viewport;
    if (rects) c.rects.assign(rects, rects + count);
    c.result = rasterise_ ? SoftDevice::Clear(count, rects, flags, colour, z, stencil) : kOk;
    calls_.push_back(std::move(c));
    return calls_.back().result;
}

int RecordingDevice::SetViewport(const Viewport* viewport) {
    Call c;
    c.kind = kViewport;
    // Logs the viewport as requested, even when the base refuses it; result tells the two cases
    // apart.
    if (viewport) c.viewport = *viewport;
    c.result = SoftDevice::SetViewport(viewport);
    calls_.push_back(std::move(c));
    return calls_.back().result;
}

int RecordingDevice::SetRenderState(int state, uint32_t value) {
    Call c;
    c.kind = kRenderState;
    c.state = state;
    c.value = value;
    // State calls reach the base whether or not drawing is on, which keeps State() correct for the
    // draws logged later.
    c.result = SoftDevice::SetRenderState(state, value);
    calls_.push_back(std::move(c));
    return calls_.back().result;
}

int RecordingDevice::SetTextureStageState(uint32_t stage, int type, uint32_t value) {
    Call c;
    c.kind = kStageState;
    c.stage = stage;
    c.state = type;
    c.value = value;
    c.result = SoftDevice::SetTextureStageState(stage, type, value);
    calls_.push_back(std::move(c));
    return calls_.back().result;
}

int RecordingDevice::SetTexture(uint32_t stage, Texture* texture) {
    Call c;
    c.kind = kSetTexture;
    c.stage = stage;
    // The log keeps the bare pointer and takes no reference, so it identifies the texture but does
    // not keep it alive.
    c.texture = texture;
    c.result = SoftDevice::SetTexture(stage, texture);
    calls_.push_back(std::move(c));
    return calls_.back().result;
}

int RecordingDevice::SetVertexShader(uint32_t fvf) {
    Call c;
    c.kind = kVertexFormat;
    c.value = fvf;
    c.result = SoftDevice::SetVertexShader(fvf);
    calls_.push_back(std::move(c));
    return calls_.back().result;
}

int RecordingDevice::DrawPrimitiveUP(int type, uint32_t primitiveCount, const void* vertices,
                                     uint32_t stride) {
    Call c;
    c.kind = kDraw;
    c.primitive = type;
    c.primitiveCount = primitiveCount;
    c.stride = stride;
    // A full copy, since later state calls change the device's own record and each logged draw
    // must keep what was in force.
    c.drawState = State();
    c.texture = BoundTexture(0);
    // The size formula holds for strips only, so other primitive types are logged without
    // vertices. Two triangles at a stride of 28 copy 4 x 28 = 112 bytes, and the caller may then
    // reuse its buffer.
    if (vertices && type == kPrimTriangleStrip) {
        const uint8_t* p = static_cast<const uint8_t*>(vertices);
        c.vertices.assign(p, p + size_t(primitiveCount + 2) * stride);
    }
    // Without rasterising the checks of the base are skipped too, so a draw it would refuse is
    // logged as kOk.
    c.result = rasterise_ ? SoftDevice::DrawPrimitiveUP(type, primitiveCount, vertices, stride) : kOk;
    calls_.push_back(std::move(c));
    return calls_.back().result;
}

} // namespace plat::d3d
