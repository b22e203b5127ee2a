// A Direct3D-shaped drawing device for the mini-game: the adapter (desktop mode, capabilities), device
// creation with its vertex-processing flags and present parameters, reset, textures with lock and unlock, the
// render and texture-stage states the game uses, viewport, clear, pre-transformed triangle strips and
// present.
//
// Drawing is our own software rasteriser into a 32-bit back buffer (bytes B, G, R, 255) on the calling
// thread. Present copies the back buffer into the window's hand-off slot (platform/gamehost), which the
// window thread shows. Tests install a Script to decide every outcome the adapter and the device report.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace plat::d3d {

// Pixel formats. The numbers are those the game's format tables and its desktop test compare.
enum Format : int {
    kFmtUnknown = 0,
    kFmtR8G8B8 = 20,
    kFmtA8R8G8B8 = 21,
    kFmtX8R8G8B8 = 22,
    kFmtR5G6B5 = 23,
    kFmtX1R5G5B5 = 24,
    kFmtA1R5G5B5 = 25,
    kFmtA4R4G4B4 = 26,
};
// Bytes of one texel of a texture format (0 for one textures cannot have).
int TexelBytes(int format);

// Results.
constexpr int kOk = 0;
constexpr int kErrInvalidCall = -1;
constexpr int kErrNotAvailable = -2;
constexpr int kErrOutOfMemory = -3;
constexpr int kErrDeviceLost = -4;
constexpr int kErrDeviceNotReset = -5;

// Creation flags: the numbers the game passes (0x44 and 0x24).
constexpr uint32_t kCreateMultithreaded = 0x04;
constexpr uint32_t kCreateSoftwareVertexProcessing = 0x20;
constexpr uint32_t kCreateHardwareVertexProcessing = 0x40;

// Vertex formats: position with rhw (0x004), diffuse colour (0x040), one texture coordinate pair (0x100).
constexpr uint32_t kFvfXyzRhw = 0x004;
constexpr uint32_t kFvfDiffuse = 0x040;
constexpr uint32_t kFvfTex1 = 0x100;
constexpr uint32_t kFvfColoured = kFvfXyzRhw | kFvfDiffuse;            // 0x044, 20 bytes
constexpr uint32_t kFvfTextured = kFvfXyzRhw | kFvfDiffuse | kFvfTex1; // 0x144, 28 bytes

enum PrimitiveType : int {
    kPrimPointList = 1,
    kPrimLineList,
    kPrimLineStrip,
    kPrimTriangleList,
    kPrimTriangleStrip
};

enum SwapEffect : int { kSwapDiscard = 1, kSwapFlip, kSwapCopy };
enum Pool : int { kPoolDefault = 0, kPoolManaged = 1, kPoolSystemMem = 2 };
enum DeviceType : int { kDeviceHal = 1, kDeviceRef = 2 };

// Render states.
enum RenderState : int {
    kRsZEnable = 1,
    kRsAlphaTestEnable,
    kRsStencilEnable,
    kRsAlphaBlendEnable,
    kRsSrcBlend,
    kRsDestBlend,
    kRsCullMode,
    kRsLighting,
    kRsCount
};
enum Blend : uint32_t {
    kBlendZero = 1,
    kBlendOne,
    kBlendSrcColor,
    kBlendInvSrcColor,
    kBlendSrcAlpha,
    kBlendInvSrcAlpha
};
enum Cull : uint32_t { kCullNone = 1, kCullCw, kCullCcw };

// Texture-stage states.
enum StageState : int {
    kTssColorOp = 1,
    kTssColorArg1,
    kTssColorArg2,
    kTssAlphaOp,
    kTssAlphaArg1,
    kTssAlphaArg2,
    kTssMagFilter,
    kTssMinFilter,
    kTssMipFilter,
    kTssAddressU,
    kTssAddressV,
    kTssCount
};
enum TextureOp : uint32_t { kTopDisable = 1, kTopSelectArg1, kTopSelectArg2, kTopModulate, kTopAdd };
enum TextureArg : uint32_t { kTaDiffuse = 0, kTaCurrent = 1, kTaTexture = 2 };
enum Filter : uint32_t { kFilterNone = 0, kFilterPoint = 1, kFilterLinear = 2 };
enum Address : uint32_t { kAddressWrap = 1, kAddressMirror = 2, kAddressClamp = 3 };

constexpr int kStageCount = 8;
constexpr uint32_t kClearTarget = 1, kClearZBuffer = 2, kClearStencil = 4;

struct DisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refreshRate = 0;
    int format = kFmtUnknown;
};

struct PresentParams {
    uint32_t backBufferWidth = 0;
    uint32_t backBufferHeight = 0;
    int backBufferFormat = kFmtUnknown;
    uint32_t backBufferCount = 0;
    int multiSampleType = 0;
    int swapEffect = 0;
    void* deviceWindow = nullptr;
    bool windowed = false;
    bool enableAutoDepthStencil = false;
    int autoDepthStencilFormat = 0;
    uint32_t flags = 0;
    uint32_t fullScreenRefreshRate = 0;
    uint32_t presentationInterval = 0;
    bool operator==(const PresentParams&) const = default;
};

// Our own capabilities record.
struct Caps {
    uint32_t maxTextureWidth = 4096;
    uint32_t maxTextureHeight = 4096;
    bool texturePow2 = false; // sizes are rounded up to powers of two
    bool linearFilter = true; // magnification and minification
    bool alphaBlend = true;   // SRCALPHA / INVSRCALPHA
    uint32_t maxTextureStages = 1;
};

struct Viewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
    bool operator==(const Viewport&) const = default;
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect&) const = default;
};

struct LockedRect {
    int pitch = 0;
    void* bits = nullptr;
};

struct SurfaceDesc {
    int format = kFmtUnknown;
    uint32_t usage = 0;
    int pool = kPoolManaged;
    uint32_t width = 0;
    uint32_t height = 0;
};

// The vertex layouts of the two formats.
struct ColouredVertex {
    float x, y, z, rhw;
    uint32_t diffuse; // ARGB
};
struct TexturedVertex {
    float x, y, z, rhw;
    uint32_t diffuse; // ARGB
    float u, v;
};
static_assert(sizeof(ColouredVertex) == 20 && sizeof(TexturedVertex) == 28);

// A texture of one level: rows of width x texel bytes, each pitch (a multiple of 16) apart.
class Texture {
  public:
    Texture(uint32_t width, uint32_t height, int format);
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int AddRef();
    // Drops a reference; the last one deletes the texture. The new count.
    int Release();
    int RefCount() const { return refs_.load(); }

    int GetLevelDesc(uint32_t level, SurfaceDesc* desc) const;
    // Level 0 only. A rectangle other than the whole is not offered (nullptr only).
    int LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags);
    int UnlockRect(uint32_t level);
    bool IsLocked() const { return locked_; }

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    int FormatOf() const { return format_; }
    int Pitch() const { return pitch_; }
    const uint8_t* Bits() const { return bits_.data(); }
    uint8_t* MutableBits() { return bits_.data(); }

  private:
    ~Texture() = default;
    uint32_t width_, height_;
    int format_;
    int pitch_;
    std::vector<uint8_t> bits_;
    std::atomic<int> refs_{1};
    bool locked_ = false;
};

// Everything one draw depends on: the states in force and the texture of stage 0.
struct DrawState {
    uint32_t render[kRsCount] = {};
    uint32_t stage[kStageCount][kTssCount] = {};
    uint32_t fvf = 0;
    Viewport viewport;
    DrawState();
    bool operator==(const DrawState&) const = default;
};

// A 32-bit frame: pixels B, G, R, A in memory, pitch in pixels.
struct Frame {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// Draws a triangle strip (count triangles from count + 2 vertices of the state's format) into a frame, with
// the fast rasteriser or with the plain reference one. Both follow the same rules exactly. False when the
// states, the format or the texture are not supported (nothing is drawn).
bool DrawStrip(const Frame& frame, const DrawState& state, const Texture* texture, const void* vertices,
               uint32_t count, uint32_t stride);
bool DrawStripReference(const Frame& frame, const DrawState& state, const Texture* texture,
                        const void* vertices, uint32_t count, uint32_t stride);
// True when the states and the format can be drawn (the reason otherwise).
bool StateSupported(const DrawState& state, const Texture* texture, std::string* why);

// The vector level of the fast rasteriser's pixel rows: the processor's own (read once), capped by a limit
// the tests set to hold every level to the reference. The frames are the same at every level.
// kSimdSsse3: 16-byte rows (SSSE3), kSimdAvx2: 32-byte rows.
enum RasterSimd : int { kSimdPlain = 0, kSimdSsse3 = 1, kSimdAvx2 = 2 };
int RasterSimdDetected();
// kSimdAvx2 (the start value) leaves the processor's own level.
void SetRasterSimdLimit(int level);
// The lower of the processor's level and the limit.
int RasterSimdLevel();

class Device {
  public:
    virtual ~Device() = default;
    virtual int AddRef() = 0;
    virtual int Release() = 0;

    virtual int TestCooperativeLevel() = 0;
    virtual int Reset(PresentParams* params) = 0;
    virtual int GetDisplayMode(DisplayMode* mode) = 0;
    virtual int Present(const Rect* source, const Rect* dest, void* window, const void* dirty) = 0;
    virtual int BeginScene() = 0;
    virtual int EndScene() = 0;
    virtual int Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z,
                      uint32_t stencil) = 0;
    virtual int SetViewport(const Viewport* viewport) = 0;
    virtual int GetViewport(Viewport* viewport) = 0;
    virtual int SetRenderState(int state, uint32_t value) = 0;
    virtual int GetRenderState(int state, uint32_t* value) = 0;
    virtual int SetTextureStageState(uint32_t stage, int type, uint32_t value) = 0;
    virtual int GetTextureStageState(uint32_t stage, int type, uint32_t* value) = 0;
    virtual int SetTexture(uint32_t stage, Texture* texture) = 0;
    // The vertex format of the following draws (a flexible format, as the game sets it).
    virtual int SetVertexShader(uint32_t fvf) = 0;
    virtual int DrawPrimitiveUP(int type, uint32_t primitiveCount, const void* vertices, uint32_t stride) = 0;
    virtual int CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, int format,
                              int pool, Texture** texture) = 0;
};

// The rasterising device. Its back buffer is width x height (the present parameters' size, or for a windowed
// device with 0 x 0 the window's client size).
class SoftDevice : public Device {
  public:
    SoftDevice(void* focusWindow, const PresentParams& params, const DisplayMode& desktop, int clientWidth,
               int clientHeight);
    ~SoftDevice() override;

    int AddRef() override;
    int Release() override;
    int TestCooperativeLevel() override;
    int Reset(PresentParams* params) override;
    int GetDisplayMode(DisplayMode* mode) override;
    int Present(const Rect* source, const Rect* dest, void* window, const void* dirty) override;
    int BeginScene() override;
    int EndScene() override;
    int Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z,
              uint32_t stencil) override;
    int SetViewport(const Viewport* viewport) override;
    int GetViewport(Viewport* viewport) override;
    int SetRenderState(int state, uint32_t value) override;
    int GetRenderState(int state, uint32_t* value) override;
    int SetTextureStageState(uint32_t stage, int type, uint32_t value) override;
    int GetTextureStageState(uint32_t stage, int type, uint32_t* value) override;
    int SetTexture(uint32_t stage, Texture* texture) override;
    int SetVertexShader(uint32_t fvf) override;
    int DrawPrimitiveUP(int type, uint32_t primitiveCount, const void* vertices, uint32_t stride) override;
    int CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, int format, int pool,
                      Texture** texture) override;

    // For tests and the recording device.
    Frame BackBuffer() { return {backBuffer_.data(), bbWidth_, bbHeight_, bbWidth_}; }
    const std::vector<uint32_t>& BackBufferPixels() const { return backBuffer_; }
    const DrawState& State() const { return state_; }
    Texture* BoundTexture(uint32_t stage) const { return stage < kStageCount ? textures_[stage] : nullptr; }
    const PresentParams& Params() const { return params_; }
    // Draw with the reference rasteriser instead of the fast one.
    void UseReference(bool on) { reference_ = on; }

  private:
    void Resize();

    std::atomic<int> refs_{1};
    void* focusWindow_;
    PresentParams params_;
    DisplayMode desktop_;
    int clientWidth_, clientHeight_;
    int bbWidth_ = 0, bbHeight_ = 0;
    std::vector<uint32_t> backBuffer_;
    DrawState state_;
    Texture* textures_[kStageCount] = {};
    bool inScene_ = false;
    bool reference_ = false;
    std::mutex warnMutex_;
    std::vector<std::string> warned_;
    void WarnOnce(const std::string& text);
};

// The Direct3D object: the adapter's desktop mode and capabilities, and device creation.
class Direct3D {
  public:
    Direct3D() = default;
    ~Direct3D() = default;
    int AddRef();
    int Release();
    int GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode);
    int GetDeviceCaps(uint32_t adapter, int type, Caps* caps);
    // The focus window is a platform/gamehost window (or null: no window, frames go nowhere).
    int CreateDevice(uint32_t adapter, int type, void* focusWindow, uint32_t flags, PresentParams* params,
                     Device** device);

  private:
    std::atomic<int> refs_{1};
};

// Creates the Direct3D object; null when Direct3D is not available (a script says so).
Direct3D* Direct3DCreate(uint32_t sdkVersion);

// Outcomes for tests. Installed for a scope; every predicate may be empty (success).
struct Script {
    bool noDirect3D = false;
    bool desktopFails = false;
    DisplayMode desktop{1024, 768, 60, kFmtX8R8G8B8};
    Caps caps;
    // CreateDevice fails when this returns true (the attempt counts from 0 over the script's life).
    std::function<bool(int attempt, uint32_t flags, const PresentParams& params)> createFails;
    std::function<bool(int attempt, const PresentParams& params)> resetFails;
    // Present's result for the n-th call (kOk when empty).
    std::function<int(int n)> presentResult;
    std::function<int(int n)> cooperativeLevel;
    std::function<bool(int n)> beginSceneFails;
    // Texture creation: fails for a format and size, or rounds the size up to powers of two.
    std::function<bool(int format, uint32_t width, uint32_t height)> textureFails;
    bool roundTextureSizesUp = false;
    // The client size a windowed device takes when its window is not a gamehost window (0 x 0 back buffer).
    int clientWidth = 800, clientHeight = 600;

    // Logs the calls, in order.
    struct CreateCall {
        uint32_t flags;
        PresentParams params;
        bool ok;
    };
    std::vector<CreateCall> creates;
    std::vector<PresentParams> resets;
    int presents = 0;
    int beginScenes = 0;
    int cooperativeCalls = 0;
};
class ScopedScript {
  public:
    explicit ScopedScript(Script* script);
    ~ScopedScript();
    ScopedScript(const ScopedScript&) = delete;
    ScopedScript& operator=(const ScopedScript&) = delete;

  private:
    Script* previous_;
};
Script* CurrentScript();

// Records every call that changes the picture, with the states in force; rasterises as well when asked.
class RecordingDevice : public SoftDevice {
  public:
    enum Kind { kClear, kViewport, kRenderState, kStageState, kSetTexture, kVertexFormat, kDraw, kPresent };
    struct Call {
        Kind kind;
        int state = 0;      // render state or stage-state type
        uint32_t stage = 0; // texture stage
        uint32_t value = 0; // the state's value, the clear colour, the vertex format
        const Texture* texture = nullptr;
        Viewport viewport;
        std::vector<Rect> rects; // Clear's rectangles
        DrawState drawState;     // a draw: the states in force
        int primitive = 0;
        uint32_t primitiveCount = 0;
        uint32_t stride = 0;
        std::vector<uint8_t> vertices; // a draw's vertex bytes
        int result = kOk;
    };

    RecordingDevice(bool rasterise, int width = 800, int height = 600);
    int Present(const Rect* source, const Rect* dest, void* window, const void* dirty) override;
    int Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z,
              uint32_t stencil) override;
    int SetViewport(const Viewport* viewport) override;
    int SetRenderState(int state, uint32_t value) override;
    int SetTextureStageState(uint32_t stage, int type, uint32_t value) override;
    int SetTexture(uint32_t stage, Texture* texture) override;
    int SetVertexShader(uint32_t fvf) override;
    int DrawPrimitiveUP(int type, uint32_t primitiveCount, const void* vertices, uint32_t stride) override;

    const std::vector<Call>& Calls() const { return calls_; }
    void ClearLog() { calls_.clear(); }

  private:
    bool rasterise_;
    std::vector<Call> calls_;
};

} // namespace plat::d3d
