// The full-window player of the MPEG-4 AVI movies (opening, endings, trailer, logo).
//
// The file is read from the folder "mov" and handed to the decoder whole after its 88 header bytes: the
// decoder finds each picture by its start codes. Pictures go to a movie surface (an overlay or an off-screen
// surface) when the device offers one, else into a 24-bit top-down picture drawn into the window. The
// player paces itself by the file's frame time and drops frames on a machine that stays late.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/media/movie.h"
#include "engine/shell/services/test_reset.h"
#include "engine/media/xvid_decoder.h"
#include "engine/shell/datafiles/kcap.h"
#include "platform/host/host.h"
#include "platform/media/movie_surface.h"

// What the player draws the window with and asks of the display (connected by the program's start-up; the
// neutral ones draw nothing and report 24 bits).
struct MovieWindowHooks {
    // Copies (sizes equal) or nearest-stretches a top-down B, G, R picture of w x h (rows of w x 3 bytes)
    // to (dx, dy, dw, dh) of the 800 x 600 frame.
    void (*blit)(plat::host::Wnd wnd, const uint8_t* bgr, int32_t w, int32_t h, int32_t dx, int32_t dy,
                 int32_t dw, int32_t dh);
    // Fills a rectangle of the frame with a colour 0x00BBGGRR.
    void (*fill)(plat::host::Wnd wnd, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
    // Bits per pixel of the display.
    int32_t (*displayDepth)();
};
MovieWindowHooks& MOV_WindowHooks();
void MOV_ConnectWindowHooks(const MovieWindowHooks& hooks);

// Surface kinds: 0 YUY2, 1 UYVY, 2 YV12 overlays; 3 RGB32, 4 RGB24, 5 RGB555, 6 RGB565 off-screen; 7 none.
constexpr int32_t kMovieSurfaceKinds = 7;
constexpr int32_t kMovieKindDib = 7;
struct MovieSurfaceFormat {
    plat::media::PixelFormat format;
    int32_t csp; // the decoder's colour space
};
extern const MovieSurfaceFormat kMovieSurfaceFormats[kMovieSurfaceKinds + 1];
// Set at the first decoded frame on a surface, cleared by Close and by a new player.
extern int32_t MovieOverlayReady;
// MovieOverlayReady clear (the window hooks stay connected).
SYS_TEST_RESET(SYS_RESET_MEDIA + 3, MOV_ResetOverlayForTests);
// The key colour painted on the window (GDI colour: blue 8).
constexpr uint32_t kMovieKeyColour = 0x080000;

// The surface value of a window-system colour: pixel (0, 0) is set to it and read back through a lock
// (masked to the surface's bit count), then put back. -1 when the lock failed; a colour of -1 reads the
// pixel as it is.
int64_t MOV_ColorMatch(plat::media::Surface* surface, uint32_t colour);

class XvidMoviePlayer : public MoviePlayer {
  public:
    XvidMoviePlayer();
    ~XvidMoviePlayer() override;
    XvidMoviePlayer(const XvidMoviePlayer&) = delete;
    XvidMoviePlayer& operator=(const XvidMoviePlayer&) = delete;

    // 1 when the movie is open. A missing file warns "ファイルが見つかりませんでした。(<file>)"; a missing
    // file, a file that is not RIFF or sizes outside 1..4096 give 0 with the player ended (the movie flag is
    // set all the same, so the message loop deletes the player at its next pass).
    int32_t Open(plat::host::Wnd window, const char* file, int32_t x, int32_t y, int32_t width,
                 int32_t height);
    int32_t Step() override;
    void Present() override;
    void Close() override;
    void Restore() override;
    int32_t AtEnd() const override { return ended; }
    bool CreateSurfaces();
    bool UpdateOverlay(int32_t bpp);

    // Device, primary surface (with its clipper), movie surface.
    std::unique_ptr<plat::media::SurfaceDevice> device;
    std::unique_ptr<plat::media::Surface> primary;
    std::unique_ptr<plat::media::Surface> surface;
    uint32_t keyValue = 0;
    std::vector<uint8_t> dib; // width x height x 3, top-down, or empty
    plat::host::Wnd window = plat::host::kNoWnd;
    std::vector<uint8_t> input;
    int32_t outX = 0, outY = 0, outW = 800, outH = 600;
    int32_t movieW = -1, movieH = -1;
    int32_t inputSize = 0, inputValid = 0, tail = 0;
    int32_t kind = kMovieKindDib;
    int32_t framesShown = 0, framesReported = 0, ended = 0;
    int32_t usPerFrame = 0;
    uint32_t startTime = 0, lastPresent = 0;
    int32_t skipRun = 0, skipTotal = 0;
    KcapHandle file;
    KcapStream stream;
    XvidDecoder decoder;

  private:
    int32_t Refuse();
    void ReleaseSurface();
    bool presented_ = false;
};
