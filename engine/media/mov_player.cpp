/*
 * Plays a movie from a stream in the "mov" folder, one picture at a time, into a drawing surface
 * or, failing that, a plain 24-bit picture in memory. After a successful Open the caller repeats
 * Step, and calls Present when Step returns 1. The first Present starts the clock; later Steps
 * compare the frame count with it, sleeping when early and dropping pictures when late. The
 * surface kind chosen in CreateSurfaces decides both the decoder's colour format and the way
 * UpdateOverlay shows the result. Close releases everything but the decoder.
 */
#include "engine/media/mov_player.h"

#include <cstring>

#include "engine/media/movie_header.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/dbg.h"
#include "platform/system/clock.h"

namespace media = plat::media;
namespace host = plat::host;

namespace {

void NoBlit(host::Wnd, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void NoFill(host::Wnd, int32_t, int32_t, int32_t, int32_t, uint32_t) {}
int32_t Depth24() {
    return 24;
}
// Harmless defaults, so the player can run before the window layer connects its own hooks.
MovieWindowHooks g_hooks{&NoBlit, &NoFill, &Depth24};

constexpr int32_t kLateRunLimit = 20;

// The first character goes into the lowest byte: "YUY2" becomes 0x32595559.
constexpr uint32_t Tag(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

// Matches the three FourCC rows at the top of kMovieSurfaceFormats; reordering that table means
// changing this and the literal 3s in CreateSurfaces.
bool IsOverlayKind(int32_t kind) {
    return kind >= 0 && kind <= 2;
}

} // namespace

// The index is the player's kind, and the order is the order of preference. Each row pairs the
// surface's pixel format with the decoder output that fills it.
const MovieSurfaceFormat kMovieSurfaceFormats[kMovieSurfaceKinds + 1] = {
    {{media::kFormatFourCC, Tag("YUY2"), 0, 0, 0, 0}, media::csp::kYUY2},
    {{media::kFormatFourCC, Tag("UYVY"), 0, 0, 0, 0}, media::csp::kUYVY},
    {{media::kFormatFourCC, Tag("YV12"), 0, 0, 0, 0}, media::csp::kYV12},
    {{media::kFormatRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF}, media::csp::kBGRA},
    {{media::kFormatRgb, 0, 24, 0xFF0000, 0xFF00, 0xFF}, media::csp::kBGR},
    {{media::kFormatRgb, 0, 16, 0x7C00, 0x3E0, 0x1F}, media::csp::kRGB555},
    {{media::kFormatRgb, 0, 16, 0xF800, 0x7E0, 0x1F}, media::csp::kRGB565},
    {{0, 0, 24, 0, 0, 0}, media::csp::kBGR}, // the DIB
};

int32_t MovieOverlayReady = 0;

void MOV_ResetOverlayForTests() {
    MovieOverlayReady = 0;
}

MovieWindowHooks& MOV_WindowHooks() {
    return g_hooks;
}

void MOV_ConnectWindowHooks(const MovieWindowHooks& hooks) {
    g_hooks = hooks;
}

// Finds how the surface stores a colour by writing it to the corner pixel, reading the raw memory
// back and restoring the pixel. The colour 0xFFFFFFFF writes nothing and reads the pixel already
// there. Returns -1 without a surface or a lock; the wider return type keeps that apart from a
// real value of 0xFFFFFFFF.
int64_t MOV_ColorMatch(media::Surface* surface, uint32_t colour) {
    if (!surface) return -1;
    uint32_t saved = 0;
    bool haveSaved = false;
    if (colour != 0xFFFFFFFFu) {
        haveSaved = surface->GetPixel(0, 0, &saved);
        surface->SetPixel(0, 0, colour);
    }
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    int32_t r = media::kStillDrawing;
    // Only a busy surface is tried again, at most 1000 times; any other error ends the loop at
    // once.
    for (int tries = 0; tries < 1000 && r == media::kStillDrawing; ++tries) r = surface->Lock(&bits, &pitch);
    int64_t value = -1;
    if (r == media::kSurfaceOk && bits) {
        uint32_t word = 0;
        std::memcpy(&word, bits, sizeof word);
        const uint32_t count = surface->Format().bits;
        // Drops bits belonging to neighbouring pixels: 16 bits keeps 0xFFFF. At 32 the shift would
        // be undefined, hence the test.
        if (count < 32) word &= (1u << count) - 1;
        value = word;
        surface->Unlock();
    }
    if (haveSaved) surface->SetPixel(0, 0, saved);
    return value;
}

XvidMoviePlayer::XvidMoviePlayer() {
    MovieOverlayReady = 0;
}

XvidMoviePlayer::~XvidMoviePlayer() {
    Close();
    // Close leaves the decoder alone, so it is closed here.
    decoder.Close();
}

// Shared failure exit of Open. MovieRunning becomes 1 just as on success; the result 0 and the
// ended flag tell the two apart.
int32_t XvidMoviePlayer::Refuse() {
    FIL_KcapCloseStream(file);
    ended = 1;
    MovieRunning = 1;
    return 0;
}

int32_t XvidMoviePlayer::Open(host::Wnd wnd, const char* name, int32_t x, int32_t y, int32_t width,
                              int32_t height) {
    window = wnd;
    outX = x;
    outY = y;
    outW = width;
    outH = height;
    stream = FIL_KcapOpenStream("mov", name, file);
    if (!file.IsOpen()) {
        DBG_AviWarning(wnd, "ファイルが見つかりませんでした。(%s)", name ? name : "");
        return Refuse();
    }
    MovieHeader header;
    if (!MOV_ReadMovieHeader(file, stream, &header)) return Refuse();
    const uint32_t us = header.usPerFrame;
    const int32_t w = header.width, h = header.height;
    usPerFrame = int32_t(us);
    movieW = w;
    movieH = h;

    // The overlay is keyed to this colour, so it has to be in the window before the overlay is
    // shown.
    MOV_WindowHooks().fill(window, 0, 0, 800, 600, kMovieKeyColour);
    if (!CreateSurfaces()) dib.assign(size_t(w) * size_t(h) * 3, 0);

    inputSize = w * h * 2;
    input.assign(size_t(inputSize), 0);
    // Has to follow CreateSurfaces, which sets the kind that picks the output format.
    decoder.Open(w, h, kMovieSurfaceFormats[kind].csp);
    inputValid = FIL_KcapReadStream(file, stream, input.data(), inputSize);
    tail = 0;
    framesShown = framesReported = 0;
    ended = 0;
    skipRun = skipTotal = 0;
    startTime = lastPresent = 0;
    // The clock starts at the first Present, so time spent opening does not make the movie late.
    presented_ = false;
    MovieRunning = 1;
    return 1;
}

void XvidMoviePlayer::ReleaseSurface() {
    // Hiding the overlay needs the primary surface, so this must run before primary is reset.
    if (surface && IsOverlayKind(kind) && primary)
        surface->UpdateOverlay(media::SurfaceRect{}, primary.get(), media::SurfaceRect{}, media::kOverlayHide,
                               0, 0);
    surface.reset();
}

bool XvidMoviePlayer::CreateSurfaces() {
    if (!device) device = media::CreateSurfaceDevice();
    if (device && !primary) primary = device->CreatePrimary(window);
    if (!device || !primary) {
        kind = kMovieKindDib;
        DBG_Print("オーバーレイサーフェスの作成に失敗しました。ムービーの再生速度が低下します[%d]", kind);
        return false;
    }
    const int64_t key = MOV_ColorMatch(primary.get(), kMovieKeyColour);
    keyValue = uint32_t(key);
    // Must come before kind is overwritten, since the release looks at the old kind to know
    // whether an overlay is showing.
    ReleaseSurface();
    const media::PixelFormat primaryFormat = primary->Format();
    kind = kMovieKindDib;
    // With OverLay at 0 the search starts at the RGB kinds. The first surface that can be created
    // ends the loop.
    for (int32_t k = SysConfig.OverLay == 0 ? 3 : 0; k < kMovieSurfaceKinds && !surface; ++k) {
        const media::PixelFormat& f = kMovieSurfaceFormats[k].format;
        if (k < 3) {
            // Overlays are simply tried, while an RGB kind is tried only if it equals the
            // primary's format, so that the later Blt copies between like formats.
            surface = device->CreateSurface(movieW, movieH, f, media::kCapsOverlay | media::kCapsVideoMemory);
        } else if (primaryFormat == f) {
            surface = device->CreateSurface(movieW, movieH, f, media::kCapsSystemMemory);
        }
        if (surface) kind = k;
    }
    if (kind >= 3)
        DBG_Print("オーバーレイサーフェスの作成に失敗しました。ムービーの再生速度が低下します[%d]", kind);
    return kind != kMovieKindDib;
}

// Returns 1 when a picture is ready for Present. A dropped picture and the end of the movie both
// give 0; the ended flag distinguishes them.
int32_t XvidMoviePlayer::Step() {
    if (ended) return 0;
    if (!surface && dib.empty()) { // closed: nothing to decode into
        ended = 1;
        return 0;
    }
    bool show = true;
    // Lateness measured in the previous Step drops this picture: it is still decoded from the
    // stream but not output.
    if (skipRun > 0) {
        decoder.SetSkip(1);
        show = false;
    }
    int32_t result;
    if (surface) {
        uint8_t* bits = nullptr;
        int32_t pitch = 0;
        const bool lost = primary && primary->IsLost();
        const bool locked = !lost && surface->Lock(&bits, &pitch) == media::kSurfaceOk && bits;
        if (!locked) {
            decoder.SetSkip(1);
            show = false;
        }
        MovieOverlayReady = 1;
        // A skipped picture is not written, so a surface that could not be locked is never touched.
        result = decoder.Decode(input.data(), inputValid, &tail, locked ? bits : nullptr, pitch);
        if (locked) surface->Unlock();
    } else {
        result = decoder.Decode(input.data(), inputValid, &tail, dib.data(), movieW * 3);
    }
    // Skipping is set for one picture at a time, so it is cleared before the next Step.
    decoder.SetSkip(0);
    if (result == 0) {
        decoder.Close();
        ended = 1;
        return 0;
    }
    if (result == 2) {
        // The first tail bytes of the buffer are kept and new data goes in behind them: with
        // 614400 bytes and a tail of 1000, up to 613400 are read. inputValid counts only the new
        // bytes.
        const int32_t want = inputSize - tail;
        inputValid = want > 0 ? FIL_KcapReadStream(file, stream, input.data() + tail, want) : 0;
        if (inputValid < 0) inputValid = 0;
    }

    if (presented_) {
        // Due time in ms since the first Present: 30 frames at 40000 us give 1200. The product is
        // taken in 64 bits because a long movie would overflow 32.
        const uint64_t dueAfter = uint64_t(uint32_t(framesShown)) * uint64_t(uint32_t(usPerFrame)) / 1000;
        const uint32_t elapsed = plat::NowMs() - startTime;
        // With 1200 due and 40 ms per frame, 1150 sleeps 50 ms, 1240 is still on time and 1241 is
        // late. During a run of skips an early picture does not sleep but ends the run.
        if (uint64_t(elapsed) < dueAfter && skipRun == 0) {
            plat::Sleep(uint32_t(dueAfter - elapsed));
        } else if (framesShown >= 1 && uint64_t(elapsed) > dueAfter + uint64_t(uint32_t(usPerFrame)) / 1000) {
            ++skipTotal;
            DBG_Print("skip%d\n", skipTotal);
            // After 20 late pictures in a row the run is reset, so the next one is shown even if
            // late and the screen does not freeze.
            if (++skipRun >= kLateRunLimit) skipRun = 0;
        } else {
            skipRun = 0;
        }
    }
    if (!show) {
        // Dropped pictures count too, or the due time would fall behind the stream. framesReported
        // moves only in Present.
        ++framesShown;
        return 0;
    }
    return 1;
}

bool XvidMoviePlayer::UpdateOverlay(int32_t bpp) {
    // MovieOverlayReady is set by Step, so nothing is shown before the first decode into the
    // surface.
    if (!device || !primary || !surface || !MovieOverlayReady) return false;
    int wx = 0, wy = 0;
    host::GetWindowPos(window, &wx, &wy);
    // The window position is its outer corner, so frame, caption, border and menu sizes are added
    // to reach the drawing area.
    const int32_t left = wx + outX + host::SystemMetric(host::Metric::DlgFrameX);
    const int32_t top = wy + outY + host::SystemMetric(host::Metric::DlgFrameY) +
                        host::SystemMetric(host::Metric::CaptionButton) +
                        2 * host::SystemMetric(host::Metric::BorderY) +
                        host::SystemMetric(host::Metric::MenuHeight);
    const int32_t sw = host::SystemMetric(host::Metric::ScreenWidth);
    const int32_t sh = host::SystemMetric(host::Metric::ScreenHeight);
    auto clamp = [](int32_t v, int32_t hi) { return v < 0 ? 0 : v > hi ? hi : v; };
    media::SurfaceRect dst{clamp(left, sw), clamp(top, sh), clamp(left + outW, sw), clamp(top + outH, sh)};
    media::SurfaceRect src{0, 0, movieW, movieH};
    const media::DriverCaps caps = device->Caps();
    // The source width is rounded down so it stays inside the picture: 642 at alignment 8 gives
    // 640.
    if ((caps.flags & media::kCapsAlignSizeSrc) && caps.alignSizeSrc > 0)
        src.right = int32_t(uint32_t(src.right) / caps.alignSizeSrc * caps.alignSizeSrc);
    // The target edge is rounded up instead: 1001 at alignment 4 gives 1004.
    if ((caps.flags & media::kCapsAlignSizeDest) && caps.alignSizeDest > 0)
        dst.right =
            int32_t((uint32_t(dst.right) + caps.alignSizeDest - 1) / caps.alignSizeDest * caps.alignSizeDest);
    int32_t r;
    if (!IsOverlayKind(kind)) {
        r = primary->Blt(dst, surface.get(), src);
    } else {
        uint32_t flags = media::kOverlayShow | media::kOverlayEffects;
        if (bpp >= 16 && (caps.flags & media::kCapsKeyDestOverlay)) flags |= media::kOverlayKeyDestOverride;
        r = surface->UpdateOverlay(src, primary.get(), dst, flags, keyValue, keyValue);
    }
    if (r == media::kSurfaceLost) {
        // Restoring brings back the surfaces but not this picture; the call still returns false
        // and a later Present draws again.
        primary->Restore();
        surface->Restore();
    }
    return r == media::kSurfaceOk;
}

void XvidMoviePlayer::Present() {
    if (surface) {
        UpdateOverlay(MOV_WindowHooks().displayDepth());
    } else if (!dib.empty()) {
        MOV_WindowHooks().blit(window, dib.data(), movieW, movieH, outX, outY, outW, outH);
    }
    const uint32_t now = plat::NowMs();
    // The count is still 0 here if no picture was dropped, so the second picture falls due one
    // frame time after this moment.
    if (!presented_) {
        startTime = now;
        presented_ = true;
    }
    ++framesShown;
    framesReported = framesShown;
    lastPresent = now;
}

// A lost primary only gets its memory back here. Otherwise an overlay has its key colour repainted
// and is shown again; the other kinds wait for the next Present.
void XvidMoviePlayer::Restore() {
    if (primary && primary->IsLost()) {
        primary->Restore();
        if (surface) surface->Restore();
    } else if (surface && IsOverlayKind(kind)) {
        MOV_WindowHooks().fill(window, 0, 0, 800, 600, kMovieKeyColour);
        UpdateOverlay(MOV_WindowHooks().displayDepth());
    }
}

void XvidMoviePlayer::Close() {
    MovieOverlayReady = 0;
    FIL_KcapCloseStream(file);
    input.clear();
    input.shrink_to_fit();
    dib.clear();
    dib.shrink_to_fit();
    // The order matters: the surface needs the primary to hide its overlay, and both were created
    // through the device.
    ReleaseSurface();
    primary.reset();
    device.reset();
}
