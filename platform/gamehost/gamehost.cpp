#include "platform/gamehost/gamehost.h"

#include "platform/system/clock.h"

#include <SDL.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/input/input.h"
#include "platform/system/event.h"
#include "platform/system/thread.h"

namespace plat::gamehost {

namespace {

// How long a waiting pump sleeps between looks at SDL's queue when nothing was posted (input from the
// display server arrives only through SDL).
constexpr uint32_t kPumpWaitMs = 5;

struct Sent {
    Msg msg;
    LResult result = 0;
    plat::Event done;
};

// The queue side of one window thread.
struct ThreadQueue {
    int threadId = 0;
    plat::Event wake;
    std::mutex mutex;       // guards sent and local
    std::deque<Sent*> sent; // sent from other threads, waiting for the owner
    std::deque<Msg> local;  // translated and posted messages ready to be taken
    int windows = 0;
    bool videoStarted = false;
    // Owner thread: when a frame held back for the display's refresh may be shown (max: none waits).
    std::chrono::steady_clock::time_point showDue = std::chrono::steady_clock::time_point::max();
};

struct Template {
    int width, height;
    uint32_t style;
};

} // namespace

struct WindowRec {
    int id = 0;
    std::string className;
    WndProc proc = nullptr;
    DlgProc dlgProc = nullptr;
    LParam userData = 0;
    uint32_t style = 0;
    Hwnd parent = nullptr;
    std::shared_ptr<ThreadQueue> queue;
    std::atomic<bool> alive{true};
    // Owner thread only.
    SDL_Window* sdl = nullptr;
    SDL_Renderer* renderer = nullptr;
    // Two streaming pictures of the frame's size: while one is shown, the other is offered (locked) to the
    // submitting thread, which writes the next frame straight into it.
    SDL_Texture* textures[2] = {nullptr, nullptr};
    int texW = 0, texH = 0;
    bool textureLinear = false;
    int shownTexture = -1;  // the texture holding the picture shown last; -1 when it is in last, or none
    int lockedTexture = -1; // the texture offered as the target below, locked; -1 when none
    int remadeW = -1, remadeH = -1; // the window size the renderer was last made anew for
    // A renderer that does not wait for the display's refresh shows at most one frame in each refresh
    // (7/8 of its period apart), as one that waits would; the newest frame is shown when its turn comes.
    bool pacedShows = false;
    std::chrono::steady_clock::duration showGap{};
    std::chrono::steady_clock::time_point lastShow{};
    bool fullScreen = false;
    bool iconic = false;
    bool zoomed = false;
    bool visible = false;
    int clientW = 0, clientH = 0;
    // The outer rectangle the program last gave (the client area plus the nominal frame of the style).
    int outerX = CW_USEDEFAULT, outerY = CW_USEDEFAULT, outerW = 0, outerH = 0;
    // Where the client area was on the screen when full screen began, and whether a window manager framed
    // it then (it puts a window back there by itself).
    bool keptPlace = false, keptFramed = false;
    int keptX = 0, keptY = 0;
    // Set while the window comes back from full screen, until the owner's next get or peek: the program's
    // own moves of that moment (it centres the window again) are recorded but not carried out, and its sizes
    // reach the window once, with the style it ends up with (it sizes the window while the style is still
    // the popup's, then gives the caption back).
    bool returning = false;
    std::vector<uint32_t> last; // the frame shown last when it came as a copy (empty otherwise), for exposes
    int lastW = 0, lastH = 0;
    // Shared with other threads, under frameMutex.
    std::mutex frameMutex;
    std::condition_variable shownCv;
    uint8_t* target = nullptr; // the locked texture's pixels, or null
    int targetPitch = 0, targetW = 0, targetH = 0;
    bool targetFilled = false;     // a frame not yet shown is in the target
    bool showHeld = false;         // the window thread holds a frame back and wakes by itself when it is due
    std::vector<uint32_t> pending; // a frame that found no target of its size
    int pendingW = 0, pendingH = 0;
    bool hasPending = false;
    std::vector<uint32_t> shown;
    int shownW = 0, shownH = 0;
    uint64_t serial = 0;
    WindowState inspect;
};

namespace {

std::mutex g_mutex; // classes, templates, windows, queues
std::map<std::string, ClassInfo> g_classes;
std::map<std::string, Template> g_templates;
std::vector<std::unique_ptr<WindowRec>> g_windows; // kept for the process, so stale handles stay safe
std::map<int, std::shared_ptr<ThreadQueue>> g_queues;
int g_nextId = 1;
Hwnd g_focus = nullptr;
std::atomic<bool> g_readback{false};
std::atomic<int> g_quits{0};
std::atomic<bool> g_cursorShown{true};
std::atomic<bool> g_cursorCleared{false};
std::atomic<bool> g_screenSaverInhibited{false};
// Set by the signal handler on whichever thread takes the signal, taken by the pump: a lock-free atomic
// serves both.
std::atomic<int> g_signalled{0};
static_assert(std::atomic<int>::is_always_lock_free);
uint32_t g_userEvent = 0;

const char* const kSystemClasses[] = {"BUTTON",    "COMBOBOX",  "EDIT",  "LISTBOX",
                                      "MDICLIENT", "SCROLLBAR", "STATIC"};
std::atomic<int> g_systemMessages[7];

int SystemIndex(const std::string& name) {
    for (int i = 0; i < 7; ++i)
        if (name == kSystemClasses[i]) return i;
    return -1;
}

template <int N> LResult SystemProc(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
    g_systemMessages[N].fetch_add(1);
    return DefWindowProc(hwnd, message, wParam, lParam);
}
const WndProc kSystemProcs[7] = {SystemProc<0>, SystemProc<1>, SystemProc<2>, SystemProc<3>,
                                 SystemProc<4>, SystemProc<5>, SystemProc<6>};

// The first signal asks the window to close; a second one before the pump has taken the first ends the
// process as the signal would, so a program whose window thread no longer pumps can still be stopped.
void OnSignal(int sig) {
    if (g_signalled.exchange(1)) {
        signal(sig, SIG_DFL);
        raise(sig);
    }
}

void InstallSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : {SIGTERM, SIGINT}) {
            struct sigaction old {};
            sigaction(sig, nullptr, &old);
            if (old.sa_handler != SIG_DFL) continue;
            struct sigaction sa {};
            sa.sa_handler = OnSignal;
            sigemptyset(&sa.sa_mask);
            sigaction(sig, &sa, nullptr);
        }
    });
}

// Xlib's own answer to a lost display connection is exit() on the thread that met it, which tears down what
// the other threads still use; the process ends at once instead (data files are written whole, so none is
// left half written).
extern "C" int OnDisplayLost(void*) {
    static const char kLine[] = "the connection to the display was lost\n";
    [[maybe_unused]] const ssize_t n = write(2, kLine, sizeof kLine - 1);
    _exit(1);
}

// SDL opens Xlib itself, so the handler goes in through the library it loaded.
void CatchDisplayLoss() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return;
    using Handler = int (*)(void*);
    using Setter = Handler (*)(Handler);
    if (auto set = reinterpret_cast<Setter>(dlsym(x11, "XSetIOErrorHandler"))) set(OnDisplayLost);
    dlclose(x11); // drops only this look-up's reference
}

// Whether windows are made for OpenGL and shown through it. An X server without direct rendering (no DRI2,
// DRI3 or NVIDIA GLX: Xvfb, a remote display) leaves OpenGL to Mesa's software rasteriser, whose libraries
// alone take a third of a second to load and which shows frames no faster than SDL's own window surface:
// there the windows are plain and the renderer is SDL's software one. Other video drivers keep OpenGL.
std::atomic<bool> g_openGl{true};

bool DisplayRendersOpenGl() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return true;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return true;
    using Open = void* (*)(const char*);
    using Query = int (*)(void*, const char*, int*, int*, int*);
    using Close = int (*)(void*);
    const auto open = reinterpret_cast<Open>(dlsym(x11, "XOpenDisplay"));
    const auto query = reinterpret_cast<Query>(dlsym(x11, "XQueryExtension"));
    const auto close = reinterpret_cast<Close>(dlsym(x11, "XCloseDisplay"));
    bool direct = true;
    // A connection of its own on the display SDL opened (its own is not reachable before a window).
    if (void* display = open && query && close ? open(nullptr) : nullptr) {
        int opcode = 0, event = 0, error = 0;
        direct = false;
        for (const char* name : {"DRI3", "DRI2", "NV-GLX"})
            direct = direct || query(display, name, &opcode, &event, &error) != 0;
        close(display);
    }
    dlclose(x11); // drops only this look-up's reference
    return direct;
}

bool StartVideo() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    CatchDisplayLoss();
    g_openGl = DisplayRendersOpenGl();
    // Without OpenGL the software renderer's window surface is the X server's shared memory, not a texture
    // behind an OpenGL window that SDL would first make and probe.
    if (!g_openGl) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The joystick is optional: without the subsystem the game reads "no joystick". Its state is kept
    // while another window is in front; the game itself ignores it then.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    static std::once_flag once;
    std::call_once(once, [] { g_userEvent = SDL_RegisterEvents(1); });
    return g_userEvent != uint32_t(-1);
}

std::shared_ptr<ThreadQueue> QueueOf(int tid, bool create) {
    std::lock_guard<std::mutex> hold(g_mutex);
    auto it = g_queues.find(tid);
    if (it != g_queues.end()) return it->second;
    if (!create) return nullptr;
    auto q = std::make_shared<ThreadQueue>();
    q->threadId = tid;
    g_queues[tid] = q;
    return q;
}

bool Valid(Hwnd h) {
    if (!h || h == HWND_NOTOPMOST) return false;
    std::lock_guard<std::mutex> hold(g_mutex);
    for (auto& w : g_windows)
        if (w.get() == h) return w->alive.load();
    return false;
}

bool Owned(Hwnd h) {
    return Valid(h) && h->queue->threadId == plat::CurrentThreadId();
}

Hwnd BySdlId(uint32_t sdlId) {
    std::lock_guard<std::mutex> hold(g_mutex);
    for (auto& w : g_windows)
        if (w->alive && w->sdl && SDL_GetWindowID(w->sdl) == sdlId) return w.get();
    return nullptr;
}

Hwnd ById(int id) {
    std::lock_guard<std::mutex> hold(g_mutex);
    for (auto& w : g_windows)
        if (w->id == id) return w->alive ? w.get() : nullptr;
    return nullptr;
}

void FrameOf(uint32_t style, bool menu, int* dx, int* dy) {
    *dx = *dy = 0;
    if (style & (WS_CAPTION | WS_THICKFRAME)) *dx = 2 * kFrameBorder, *dy = 2 * kFrameBorder;
    if ((style & WS_CAPTION) == WS_CAPTION) *dy += kFrameCaption;
    if (menu) *dy += kFrameMenu;
}

void UpdateInspect(Hwnd w) {
    WindowState s;
    s.exists = w->alive;
    if (w->sdl) {
        const uint32_t f = SDL_GetWindowFlags(w->sdl);
        s.visible = (f & SDL_WINDOW_SHOWN) != 0 && !(f & SDL_WINDOW_HIDDEN);
        s.fullScreen = (f & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
        s.decorated = !(f & SDL_WINDOW_BORDERLESS);
        s.resizable = (f & SDL_WINDOW_RESIZABLE) != 0;
        SDL_GetWindowPosition(w->sdl, &s.x, &s.y);
        SDL_GetWindowSize(w->sdl, &s.width, &s.height);
        s.title = SDL_GetWindowTitle(w->sdl);
    } else {
        s.visible = w->visible;
        s.width = w->clientW;
        s.height = w->clientH;
    }
    std::lock_guard<std::mutex> hold(w->frameMutex);
    w->inspect = s;
}

// True when a window manager frames the window, as SDL last heard of it.
bool Framed(Hwnd w) {
    int top = 0, left = 0, bottom = 0, right = 0;
    return SDL_GetWindowBordersSize(w->sdl, &top, &left, &bottom, &right) == 0 &&
           (top > 0 || left > 0 || bottom > 0 || right > 0);
}

// SDL places a window by its client area less the frame it last heard of from the window manager, and moves a
// window of fixed size along with every resize. Just out of full screen that frame is the full-screen
// window's (none) until the manager has put the frame back and SDL has read its note of it: a move or resize
// asked for before lands the window off by the frame (its title bar). Waits for that note, at most a moment.
void AwaitFrame(Hwnd w) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for (;;) {
        SDL_PumpEvents();
        if (Framed(w) || std::chrono::steady_clock::now() >= until) return;
        SDL_Delay(2);
    }
}

// Size and place of the client area, asked of SDL only when they change: every call is a configure request
// to the window manager, and SDL adds a move and a raise to each resize.
void SizeSdl(Hwnd w, int cw, int ch) {
    int sw = 0, sh = 0;
    SDL_GetWindowSize(w->sdl, &sw, &sh);
    if (sw != cw || sh != ch) SDL_SetWindowSize(w->sdl, cw, ch);
}
void PlaceSdl(Hwnd w, int x, int y) {
    int sx = 0, sy = 0;
    SDL_GetWindowPosition(w->sdl, &sx, &sy);
    if (sx != x || sy != y) SDL_SetWindowPosition(w->sdl, x, y);
}

// Shows the window. A window manager takes the place of a window it maps as its frame's and puts the client
// area below the frame; it names the frame before it maps the window, so once SDL has read that note the
// window is moved to where the program put it.
void ShowSdl(Hwnd w) {
    const bool mapping = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) == 0;
    SDL_ShowWindow(w->sdl);
    if (!mapping || w->fullScreen || (w->style & WS_POPUP)) return;
    SDL_PumpEvents();
    if (Framed(w) && w->outerX != CW_USEDEFAULT) {
        int dx = 0, dy = 0;
        FrameOf(w->style, false, &dx, &dy);
        PlaceSdl(w, w->outerX + dx / 2, w->outerY + dy - dx / 2);
    }
}

void ApplyFullScreen(Hwnd w, bool on) {
    if (!w->sdl || w->fullScreen == on) return;
    w->fullScreen = on;
    if (on) {
        SDL_GetWindowPosition(w->sdl, &w->keptX, &w->keptY);
        w->keptFramed = Framed(w);
        w->keptPlace = true;
        SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        int dx = 0, dy = 0;
        FrameOf(w->style, false, &dx, &dy);
        w->clientW = std::max(0, w->outerW - dx);
        w->clientH = std::max(0, w->outerH - dy);
        SDL_SetWindowFullscreen(w->sdl, 0);
        if (w->keptFramed) AwaitFrame(w);
        SDL_SetWindowBordered(w->sdl, SDL_TRUE);
        SDL_SetWindowResizable(w->sdl, SDL_FALSE);
        if (!(w->style & WS_POPUP)) SizeSdl(w, std::max(1, w->clientW), std::max(1, w->clientH));
        // Back where it was before full screen. A window manager mostly puts it back by itself; without one,
        // or where the manager did not, it is moved back here.
        if (w->keptPlace) {
            PlaceSdl(w, w->keptX, w->keptY);
            w->returning = true;
        } else if (w->outerX != CW_USEDEFAULT) {
            PlaceSdl(w, w->outerX + dx / 2, w->outerY + dy - dx / 2);
        }
        w->keptPlace = false;
    }
}

// ---- showing frames (owner thread) ----
//
// A submitted frame is copied once: into the texture offered to the submitting thread when one of the
// frame's size is offered, else into the pending buffer, which the window thread then uploads. The offered
// texture is shown as it stands, and the other one offered in its place.

// Takes the offered texture back from the submitting threads and unlocks it; a frame waiting in it is kept
// in last when keep is set (the textures are about to go).
void RetractTarget(Hwnd w, bool keep) {
    {
        std::lock_guard<std::mutex> hold(w->frameMutex);
        if (keep && w->targetFilled && w->target) {
            w->last.resize(size_t(w->targetW) * size_t(w->targetH));
            for (int y = 0; y < w->targetH; ++y)
                std::memcpy(w->last.data() + size_t(y) * size_t(w->targetW),
                            w->target + size_t(y) * size_t(w->targetPitch), size_t(w->targetW) * 4);
            w->lastW = w->targetW;
            w->lastH = w->targetH;
            w->shownTexture = -1;
        }
        w->target = nullptr;
        w->targetFilled = false;
    }
    if (w->lockedTexture >= 0) SDL_UnlockTexture(w->textures[w->lockedTexture]);
    w->lockedTexture = -1;
}

void DropTextures(Hwnd w, bool keep) {
    RetractTarget(w, keep);
    for (SDL_Texture*& t : w->textures) {
        if (t) SDL_DestroyTexture(t);
        t = nullptr;
    }
    w->texW = w->texH = 0;
    w->shownTexture = -1; // a picture shown from a texture goes with it; the next frame comes soon
}

// A renderer whose output is the window's size; false when none can be made.
bool PrepareRenderer(Hwnd w) {
    if (!w->sdl) return false;
    if (w->renderer) {
        int ow = 0, oh = 0, ww = 0, wh = 0;
        SDL_GetRendererOutputSize(w->renderer, &ow, &oh);
        SDL_GetWindowSize(w->sdl, &ww, &wh);
        if ((ww != ow || wh != oh) && (ww != w->remadeW || wh != w->remadeH)) {
            // A software renderer keeps the surface of the size it was made for: after a resize it is made
            // anew (once for each size).
            DropTextures(w, true);
            SDL_DestroyRenderer(w->renderer);
            w->renderer = nullptr;
            w->remadeW = ww;
            w->remadeH = wh;
        }
    }
    if (!w->renderer) {
        // An accelerated renderer on a window made without OpenGL would make the window anew.
        const bool openGl = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_OPENGL) != 0;
        if (openGl)
            w->renderer =
                SDL_CreateRenderer(w->sdl, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!w->renderer) w->renderer = SDL_CreateRenderer(w->sdl, -1, SDL_RENDERER_SOFTWARE);
        if (!w->renderer) return false;
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(w->renderer, &info);
        // The software renderer takes the flag for waiting without waiting.
        w->pacedShows = (info.flags & SDL_RENDERER_SOFTWARE) || !(info.flags & SDL_RENDERER_PRESENTVSYNC);
        SDL_DisplayMode mode{};
        const int display = SDL_GetWindowDisplayIndex(w->sdl);
        const int hz = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
                           ? mode.refresh_rate
                           : 60;
        w->showGap = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::microseconds(1000000 * 7 / 8 / hz));
    }
    return true;
}

// The two textures for fw x fh frames; false when they cannot be made.
bool EnsureTextures(Hwnd w, int fw, int fh) {
    if (w->textures[0] && w->texW == fw && w->texH == fh) return true;
    DropTextures(w, false);
    for (SDL_Texture*& t : w->textures)
        t = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, fw, fh);
    if (!w->textures[0] || !w->textures[1]) {
        DropTextures(w, false);
        return false;
    }
    w->texW = fw;
    w->texH = fh;
    w->textureLinear = !w->fullScreen; // set below
    return true;
}

// Offers the texture that is not shown to the submitting threads.
void OfferTarget(Hwnd w) {
    if (w->lockedTexture >= 0 || !w->textures[0]) return;
    const int t = w->shownTexture == 0 ? 1 : 0;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(w->textures[t], nullptr, &pixels, &pitch) != 0 || !pixels) return;
    w->lockedTexture = t;
    std::lock_guard<std::mutex> hold(w->frameMutex);
    w->target = static_cast<uint8_t*>(pixels);
    w->targetPitch = pitch;
    w->targetW = w->texW;
    w->targetH = w->texH;
    w->targetFilled = false;
}

// Shows texture t, scaled into the centred 4:3 area in full screen; reads it back when asked.
void Draw(Hwnd w, int t) {
    if (w->textureLinear != w->fullScreen) {
        w->textureLinear = w->fullScreen;
        for (SDL_Texture* x : w->textures)
            SDL_SetTextureScaleMode(x, w->fullScreen ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    }
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(w->renderer, &ow, &oh);
    SDL_Rect dst{0, 0, w->texW, w->texH};
    if (w->fullScreen) {
        // The largest centred 4:3 area; the rest stays black.
        const Rect r = LetterboxRect(ow, oh);
        dst = SDL_Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
    }
    if (dst.x > 0 || dst.y > 0 || dst.w < ow || dst.h < oh) {
        SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
        SDL_RenderClear(w->renderer);
    }
    SDL_RenderCopy(w->renderer, w->textures[t], nullptr, &dst);
    std::vector<uint32_t> back;
    const bool readback = g_readback.load() && ow > 0 && oh > 0;
    if (readback) {
        back.resize(size_t(ow) * oh);
        if (SDL_RenderReadPixels(w->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, back.data(), ow * 4) != 0)
            back.clear();
    }
    SDL_RenderPresent(w->renderer);
    w->lastShow = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> hold(w->frameMutex);
    if (readback && !back.empty()) {
        w->shown.swap(back);
        w->shownW = ow;
        w->shownH = oh;
    }
    ++w->serial;
    w->shownCv.notify_all();
}

// Shows the frame in last: uploaded into the texture that is not offered.
void ShowLast(Hwnd w) {
    if (w->last.empty() || !EnsureTextures(w, w->lastW, w->lastH)) return;
    const int t = w->lockedTexture == 0 ? 1 : 0;
    SDL_UpdateTexture(w->textures[t], nullptr, w->last.data(), w->lastW * 4);
    w->shownTexture = t;
    OfferTarget(w);
    Draw(w, t);
}

void ShowPending(Hwnd w) {
    {
        std::lock_guard<std::mutex> hold(w->frameMutex);
        if (!w->targetFilled && !w->hasPending) return;
    }
    if (!PrepareRenderer(w)) return;
    if (w->pacedShows) {
        const auto due = w->lastShow + w->showGap;
        const bool held = std::chrono::steady_clock::now() < due;
        {
            std::lock_guard<std::mutex> hold(w->frameMutex);
            w->showHeld = held; // newer frames need not wake this thread meanwhile
        }
        if (held) {
            w->queue->showDue = std::min(w->queue->showDue, due); // the wait for messages ends by then
            return;
        }
    }
    int take = -1;
    {
        std::lock_guard<std::mutex> hold(w->frameMutex);
        if (w->targetFilled) {
            take = w->lockedTexture;
            w->target = nullptr;
            w->targetFilled = false;
        } else if (w->hasPending) {
            w->hasPending = false;
            w->last.swap(w->pending);
            w->lastW = w->pendingW;
            w->lastH = w->pendingH;
        }
    }
    if (take >= 0) {
        SDL_UnlockTexture(w->textures[take]);
        w->lockedTexture = -1;
        w->shownTexture = take;
        w->last.clear(); // the picture is in the texture now
        OfferTarget(w);
        Draw(w, take);
    } else {
        ShowLast(w); // a copied frame, or one kept while the textures were made anew
    }
}

// Shows the last picture again (an expose).
void Redraw(Hwnd w) {
    if (!PrepareRenderer(w)) return;
    if (w->shownTexture >= 0)
        Draw(w, w->shownTexture);
    else
        ShowLast(w);
}

std::vector<Hwnd> WindowsOf(int tid) {
    std::vector<Hwnd> out;
    std::lock_guard<std::mutex> hold(g_mutex);
    for (auto& w : g_windows)
        if (w->alive && w->queue->threadId == tid) out.push_back(w.get());
    return out;
}

void Route(const Msg& m) {
    std::shared_ptr<ThreadQueue> q = m.hwnd ? m.hwnd->queue : QueueOf(plat::CurrentThreadId(), false);
    if (!q) return;
    {
        std::lock_guard<std::mutex> hold(q->mutex);
        q->local.push_back(m);
    }
    if (q->threadId != plat::CurrentThreadId()) q->wake.Set();
}

int VirtualKey(SDL_Keycode k, bool* generic) {
    using namespace plat::input;
    *generic = false;
    if (k >= SDLK_a && k <= SDLK_z) return vk::A + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return vk::Digit0 + (k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12) return vk::F1 + (k - SDLK_F1);
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return vk::Numpad0 + 1 + (k - SDLK_KP_1);
    switch (k) {
    case SDLK_KP_0:
        return vk::Numpad0;
    case SDLK_BACKSPACE:
        return vk::Backspace;
    case SDLK_TAB:
        return vk::Tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return vk::Return;
    case SDLK_ESCAPE:
        return vk::Escape;
    case SDLK_SPACE:
        return vk::Space;
    case SDLK_PAGEUP:
        return vk::PageUp;
    case SDLK_PAGEDOWN:
        return vk::PageDown;
    case SDLK_END:
        return vk::End;
    case SDLK_HOME:
        return vk::Home;
    case SDLK_LEFT:
        return vk::Left;
    case SDLK_UP:
        return vk::Up;
    case SDLK_RIGHT:
        return vk::Right;
    case SDLK_DOWN:
        return vk::Down;
    case SDLK_INSERT:
        return vk::Insert;
    case SDLK_DELETE:
        return vk::Delete;
    case SDLK_PAUSE:
        return vk::Pause;
    case SDLK_CAPSLOCK:
        return vk::CapsLock;
    case SDLK_NUMLOCKCLEAR:
        return vk::NumLock;
    case SDLK_SCROLLLOCK:
        return vk::ScrollLock;
    case SDLK_KP_MULTIPLY:
        return vk::Multiply;
    case SDLK_KP_PLUS:
        return vk::Add;
    case SDLK_KP_MINUS:
        return vk::Subtract;
    case SDLK_KP_PERIOD:
        return vk::Decimal;
    case SDLK_KP_DIVIDE:
        return vk::Divide;
    case SDLK_LSHIFT:
        *generic = true;
        return vk::LShift;
    case SDLK_RSHIFT:
        *generic = true;
        return vk::RShift;
    case SDLK_LCTRL:
        *generic = true;
        return vk::LControl;
    case SDLK_RCTRL:
        *generic = true;
        return vk::RControl;
    case SDLK_LALT:
        *generic = true;
        return vk::LAlt;
    case SDLK_RALT:
        *generic = true;
        return vk::RAlt;
    default:
        return 0;
    }
}

int GenericOf(int code) {
    using namespace plat::input;
    if (code == vk::LShift || code == vk::RShift) return vk::Shift;
    if (code == vk::LControl || code == vk::RControl) return vk::Control;
    if (code == vk::LAlt || code == vk::RAlt) return vk::Alt;
    return code;
}

// Joystick 0, opened by the window thread that pumps and read after every pump.
std::mutex g_joyMutex;
SDL_Joystick* g_joystick = nullptr;
bool g_joystickFed = false; // the joystick's state is in platform/input

uint32_t AxisValue(SDL_Joystick* j, int axis) {
    if (axis >= SDL_JoystickNumAxes(j)) return 32768;
    return uint32_t(int32_t(SDL_JoystickGetAxis(j, axis)) + 32768);
}

void PollJoystick() {
    std::lock_guard<std::mutex> hold(g_joyMutex);
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return;
    if (g_joystick && !SDL_JoystickGetAttached(g_joystick)) {
        SDL_JoystickClose(g_joystick);
        g_joystick = nullptr;
    }
    if (!g_joystick && SDL_NumJoysticks() > 0) g_joystick = SDL_JoystickOpen(0);
    if (!g_joystick) {
        if (g_joystickFed) plat::input::FeedJoystickGone();
        g_joystickFed = false;
        return;
    }
    plat::input::JoystickState st;
    st.x = AxisValue(g_joystick, 0);
    st.y = AxisValue(g_joystick, 1);
    st.z = AxisValue(g_joystick, 2);
    const int buttons = std::min(SDL_JoystickNumButtons(g_joystick), 32);
    for (int b = 0; b < buttons; ++b)
        if (SDL_JoystickGetButton(g_joystick, b)) st.buttons |= 1u << b;
    plat::input::FeedJoystick(st);
    g_joystickFed = true;
}

void CloseJoystick() {
    std::lock_guard<std::mutex> hold(g_joyMutex);
    if (g_joystick) SDL_JoystickClose(g_joystick);
    g_joystick = nullptr;
    if (g_joystickFed) plat::input::FeedJoystickGone();
    g_joystickFed = false;
}

void FeedLocks(uint16_t mod) {
    plat::input::FeedLockToggles((mod & KMOD_CAPS) != 0, (mod & KMOD_NUM) != 0, (mod & KMOD_SCROLL) != 0);
}

// Turns one SDL event into messages for the windows it concerns (feeding platform/input first).
void Translate(const SDL_Event& e) {
    if (e.type == g_userEvent) {
        Msg m;
        m.hwnd = e.user.code == 0 ? nullptr : ById(int(e.user.code));
        if (e.user.code != 0 && !m.hwnd) return; // its window is gone
        m.message = e.user.windowID;
        m.wParam = WParam(reinterpret_cast<uintptr_t>(e.user.data1));
        m.lParam = LParam(reinterpret_cast<intptr_t>(e.user.data2));
        if (m.hwnd) Route(m);
        return;
    }
    switch (e.type) {
    case SDL_WINDOWEVENT: {
        Hwnd w = BySdlId(e.window.windowID);
        if (!w) return;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            Route({w, WM_CLOSE, 0, 0});
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            plat::input::FeedFocus(true);
            FeedLocks(uint16_t(SDL_GetModState()));
            Route({w, WM_ACTIVATEAPP, 1, 0});
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            plat::input::FeedFocus(false);
            plat::input::ReleaseAll();
            Route({w, WM_ACTIVATEAPP, 0, 0});
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            w->iconic = true;
            Route({w, WM_SIZE, SIZE_MINIMIZED, 0});
            break;
        case SDL_WINDOWEVENT_RESTORED:
            w->iconic = false;
            Route({w, WM_SIZE, SIZE_RESTORED, LParam((w->clientH << 16) | (w->clientW & 0xFFFF))});
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            // The window keeps its size: the maximise is undone and reported as the command.
            SDL_RestoreWindow(w->sdl);
            Route({w, WM_SYSCOMMAND, SC_MAXIMIZE, 0});
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            Redraw(w);
            Route({w, WM_PAINT, 0, 0});
            break;
        default:
            break;
        }
        return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        Hwnd w = BySdlId(e.key.windowID);
        bool lr = false;
        const int code = VirtualKey(e.key.keysym.sym, &lr);
        if (code == 0) return;
        const bool down = e.type == SDL_KEYDOWN;
        FeedLocks(e.key.keysym.mod);
        plat::input::FeedKey(code, down);
        if (!w) return;
        const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 || GenericOf(code) == plat::input::vk::Alt;
        uint32_t msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
        LParam lp = 1 | (LParam(e.key.keysym.scancode & 0xFF) << 16);
        if (alt) lp |= LParam(1) << 29;
        if (!down || e.key.repeat) lp |= LParam(1) << 30;
        if (!down) lp |= LParam(1) << 31;
        Route({w, msg, WParam(GenericOf(code)), lp});
        return;
    }
    case SDL_MOUSEMOTION: {
        plat::input::FeedPointer(e.motion.x, e.motion.y);
        if (Hwnd w = BySdlId(e.motion.windowID))
            Route({w, WM_MOUSEMOVE, 0, LParam(((e.motion.y & 0xFFFF) << 16) | (e.motion.x & 0xFFFF))});
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        int code = 0;
        uint32_t msg = 0;
        if (e.button.button == SDL_BUTTON_LEFT)
            code = plat::input::vk::LButton, msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        if (e.button.button == SDL_BUTTON_RIGHT)
            code = plat::input::vk::RButton, msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        if (e.button.button == SDL_BUTTON_MIDDLE)
            code = plat::input::vk::MButton, msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        if (!code) return;
        plat::input::FeedPointer(e.button.x, e.button.y);
        plat::input::FeedKey(code, down);
        if (Hwnd w = BySdlId(e.button.windowID))
            Route({w, msg, 0, LParam(((e.button.y & 0xFFFF) << 16) | (e.button.x & 0xFFFF))});
        return;
    }
    default:
        return;
    }
}

void ApplyCursor() {
    const bool want = plat::input::CursorVisible() && !g_cursorCleared.load();
    if (want != g_cursorShown.load()) {
        SDL_ShowCursor(want ? SDL_ENABLE : SDL_DISABLE);
        g_cursorShown = want;
    }
}

void RunSent(ThreadQueue& q) {
    for (;;) {
        Sent* s = nullptr;
        {
            std::lock_guard<std::mutex> hold(q.mutex);
            if (q.sent.empty()) return;
            s = q.sent.front();
            q.sent.pop_front();
        }
        s->result = Valid(s->msg.hwnd) && s->msg.hwnd->proc
                        ? s->msg.hwnd->proc(s->msg.hwnd, s->msg.message, s->msg.wParam, s->msg.lParam)
                        : 0;
        s->done.Set();
    }
}

// Once a second the top-level windows are asked whether the screen saver may run; any refusal holds it off.
void AskScreenSaver(ThreadQueue& q) {
    static thread_local uint32_t last = 0;
    static thread_local bool asked = false;
    const uint32_t now = plat::NowMs();
    if (asked && static_cast<int32_t>(now - last) < 1000) return;
    asked = true;
    last = now;
    bool refused = false;
    bool any = false;
    for (Hwnd w : WindowsOf(q.threadId))
        if (!w->parent && w->sdl && w->proc) {
            any = true;
            refused = w->proc(w, WM_SYSCOMMAND, SC_SCREENSAVE, 0) != 0 || refused;
        }
    if (!any) return;
    if (refused != g_screenSaverInhibited.load()) {
        if (refused)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
        g_screenSaverInhibited = refused;
    }
}

// One look at everything that may have arrived for the calling thread; a message when one is ready.
bool Take(ThreadQueue& q, Msg* msg, bool remove) {
    for (Hwnd w : WindowsOf(q.threadId))
        if (w->returning) {
            w->returning = false;
            if (w->sdl && !w->fullScreen) SizeSdl(w, std::max(1, w->clientW), std::max(1, w->clientH));
        }
    RunSent(q);
    if (q.videoStarted) {
        ApplyCursor();
        q.showDue = std::chrono::steady_clock::time_point::max();
        for (Hwnd w : WindowsOf(q.threadId)) ShowPending(w);
        AskScreenSaver(q);
        if (g_signalled.exchange(0)) {
            for (Hwnd w : WindowsOf(q.threadId))
                if (!w->parent && w->sdl) {
                    Route({w, WM_CLOSE, 0, 0});
                    break;
                }
        }
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) Translate(e);
        PollJoystick();
        for (Hwnd w : WindowsOf(q.threadId)) UpdateInspect(w);
    }
    std::lock_guard<std::mutex> hold(q.mutex);
    if (q.local.empty()) return false;
    *msg = q.local.front();
    if (remove) {
        q.local.pop_front();
        if (msg->message == WM_QUIT) ++g_quits;
    }
    return true;
}

// Frees the SDL side of the calling thread's windows when the thread ends; the records stay, dead.
struct ThreadCleanup {
    std::shared_ptr<ThreadQueue> queue;
    ~ThreadCleanup() {
        if (!queue) return;
        for (Hwnd w : WindowsOf(queue->threadId)) {
            w->alive = false;
            DropTextures(w, false); // no thread writes into a texture from here on
            if (w->renderer) SDL_DestroyRenderer(w->renderer);
            if (w->sdl) SDL_DestroyWindow(w->sdl);
            w->renderer = nullptr;
            w->sdl = nullptr;
            UpdateInspect(w);
            std::lock_guard<std::mutex> hold(w->frameMutex);
            w->shownCv.notify_all();
        }
        {
            std::lock_guard<std::mutex> hold(queue->mutex);
            for (Sent* s : queue->sent) s->done.Set();
            queue->sent.clear();
        }
        if (queue->videoStarted) {
            CloseJoystick();
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        std::lock_guard<std::mutex> hold(g_mutex);
        g_queues.erase(queue->threadId);
        if (g_focus && !g_focus->alive) g_focus = nullptr;
    }
};
thread_local ThreadCleanup t_cleanup;

Hwnd NewWindow(const std::string& cls, WndProc proc, uint32_t style, Hwnd parent) {
    const int tid = plat::CurrentThreadId();
    std::shared_ptr<ThreadQueue> q = QueueOf(tid, true);
    t_cleanup.queue = q;
    if (!q->videoStarted) {
        if (!StartVideo()) return nullptr;
        q->videoStarted = true;
        InstallSignals();
        g_cursorShown = true;
        SDL_ShowCursor(SDL_ENABLE);
    }
    auto rec = std::make_unique<WindowRec>();
    rec->className = cls;
    rec->proc = proc;
    rec->style = style;
    rec->parent = parent;
    rec->queue = q;
    Hwnd h = rec.get();
    std::lock_guard<std::mutex> hold(g_mutex);
    rec->id = g_nextId++;
    g_windows.push_back(std::move(rec));
    ++q->windows;
    return h;
}

bool MakeSdlWindow(Hwnd h, const std::string& caption, int x, int y, int cw, int ch) {
    const bool popup = (h->style & WS_POPUP) != 0;
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if (popup) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
    const int px = x == CW_USEDEFAULT ? int(SDL_WINDOWPOS_UNDEFINED) : x + (popup ? 0 : kFrameBorder);
    const int py =
        y == CW_USEDEFAULT ? int(SDL_WINDOWPOS_UNDEFINED) : y + (popup ? 0 : kFrameBorder + kFrameCaption);
    h->clientW = std::max(0, cw);
    h->clientH = std::max(0, ch);
    // Made for OpenGL where it is used: SDL would make the window anew for the renderer otherwise, and the
    // window manager would place the new one again.
    if (g_openGl)
        h->sdl = SDL_CreateWindow(caption.c_str(), px, py, std::max(1, cw), std::max(1, ch),
                                  flags | SDL_WINDOW_OPENGL);
    if (!h->sdl) h->sdl = SDL_CreateWindow(caption.c_str(), px, py, std::max(1, cw), std::max(1, ch), flags);
    if (!h->sdl) return false;
    h->fullScreen = popup;
    if (h->style & WS_VISIBLE) {
        ShowSdl(h);
        h->visible = true;
    }
    UpdateInspect(h);
    return true;
}

} // namespace

// ---- classes and resources ----

bool GetClassInfo(void*, const std::string& name, ClassInfo* info) {
    std::lock_guard<std::mutex> hold(g_mutex);
    auto it = g_classes.find(name);
    if (it == g_classes.end()) return false;
    if (info) *info = it->second;
    return true;
}

bool RegisterClass(const ClassInfo& info) {
    if (info.className.empty() || !info.proc || IsSystemWindowClass(info.className)) return false;
    std::lock_guard<std::mutex> hold(g_mutex);
    return g_classes.emplace(info.className, info).second;
}

bool IsSystemWindowClass(const std::string& name) {
    return SystemIndex(name) >= 0;
}

WndProc SystemClassProc(const std::string& name) {
    const int i = SystemIndex(name);
    return i < 0 ? nullptr : kSystemProcs[i];
}

int SystemClassMessages(const std::string& name) {
    const int i = SystemIndex(name);
    return i < 0 ? 0 : g_systemMessages[i].load();
}

void* LoadIcon(void*, const char*) {
    return nullptr;
}

void* LoadCursorArrow() {
    return nullptr;
}

bool HasMenuResource(const char*) {
    return false;
}

void RegisterDialogTemplate(const std::string& name, int width, int height, uint32_t style) {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_templates[name] = Template{width, height, style};
}

void ClearDialogTemplatesForTest() {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_templates.clear();
}

void ClearClassesForTest() {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_classes.clear();
}

// ---- windows ----

Hwnd CreateWindowEx(uint32_t, const std::string& className, const std::string& caption, uint32_t style, int x,
                    int y, int width, int height, Hwnd parent, void* menu, void*, void* param) {
    WndProc proc = SystemClassProc(className);
    if (!proc) {
        ClassInfo info;
        if (!GetClassInfo(nullptr, className, &info)) return nullptr;
        proc = info.proc;
    }
    Hwnd h = NewWindow(className, proc, style, parent);
    if (!h) return nullptr;
    int dx = 0, dy = 0;
    FrameOf(style, menu != nullptr, &dx, &dy);
    const bool child = (style & WS_CHILD) && parent;
    h->outerX = x;
    h->outerY = y;
    h->outerW = width == CW_USEDEFAULT ? 640 + dx : width;
    h->outerH = height == CW_USEDEFAULT ? 480 + dy : height;
    if (!child) {
        int cw = width == CW_USEDEFAULT ? 640 : width - dx, ch = height == CW_USEDEFAULT ? 480 : height - dy;
        if (style & WS_POPUP) {
            const DesktopMode d = GetDesktopMode();
            cw = d.width;
            ch = d.height;
        }
        if (!MakeSdlWindow(h, caption, x, y, cw, ch)) {
            h->alive = false;
            return nullptr;
        }
    } else {
        h->clientW = width - dx;
        h->clientH = height - dy;
        h->visible = (style & WS_VISIBLE) != 0;
    }
    h->proc(h, WM_CREATE, 0, LParam(reinterpret_cast<intptr_t>(param)));
    return h;
}

namespace {
LResult DialogWindowProc(Hwnd h, uint32_t message, WParam wParam, LParam lParam) {
    const intptr_t r = h->dlgProc ? h->dlgProc(h, message, wParam, lParam) : 0;
    if (r) return r;
    if (message == WM_CLOSE) return 0; // a dialog closes only when its procedure says so
    return DefWindowProc(h, message, wParam, lParam);
}
} // namespace

Hwnd CreateDialogParam(void*, const char* templateName, Hwnd parent, DlgProc proc, LParam param) {
    if (!templateName) return nullptr;
    Template t;
    {
        std::lock_guard<std::mutex> hold(g_mutex);
        auto it = g_templates.find(templateName);
        if (it == g_templates.end()) return nullptr;
        t = it->second;
    }
    Hwnd h = NewWindow("#dialog", DialogWindowProc, t.style, parent);
    if (!h) return nullptr;
    h->dlgProc = proc;
    if (!MakeSdlWindow(h, templateName, CW_USEDEFAULT, CW_USEDEFAULT, t.width, t.height)) {
        h->alive = false;
        return nullptr;
    }
    if (proc) proc(h, WM_INITDIALOG, 0, param);
    return h;
}

bool IsWindow(Hwnd hwnd) {
    return Valid(hwnd);
}

LParam GetWindowLong(Hwnd hwnd, int index) {
    if (!Valid(hwnd)) return 0;
    switch (index) {
    case GWL_USERDATA:
        return hwnd->userData;
    case GWL_WNDPROC:
        return LParam(reinterpret_cast<intptr_t>(hwnd->proc));
    case GWL_STYLE:
        return LParam(hwnd->style);
    default:
        return 0;
    }
}

LParam SetWindowLong(Hwnd hwnd, int index, LParam value) {
    if (!Valid(hwnd)) return 0;
    LParam old = GetWindowLong(hwnd, index);
    switch (index) {
    case GWL_USERDATA:
        hwnd->userData = value;
        break;
    case GWL_WNDPROC:
        hwnd->proc = reinterpret_cast<WndProc>(value);
        break;
    case GWL_STYLE: {
        hwnd->style = uint32_t(value);
        if (Owned(hwnd) && hwnd->sdl) {
            // A popup is desktop full screen; any other top-level style a decorated window of fixed size,
            // whose client area is the outer size less the frame of the new style.
            const bool popup = (hwnd->style & WS_POPUP) != 0;
            const bool leaving = hwnd->fullScreen && !popup;
            ApplyFullScreen(hwnd, popup);
            if (!popup) {
                int dx = 0, dy = 0;
                FrameOf(hwnd->style, false, &dx, &dy);
                hwnd->clientW = std::max(0, hwnd->outerW - dx);
                hwnd->clientH = std::max(0, hwnd->outerH - dy);
                SizeSdl(hwnd, std::max(1, hwnd->clientW), std::max(1, hwnd->clientH));
                // Leaving full screen has put the window back already.
                if (!leaving && !hwnd->returning && hwnd->outerX != CW_USEDEFAULT)
                    PlaceSdl(hwnd, hwnd->outerX + dx / 2, hwnd->outerY + dy - dx / 2);
            }
            UpdateInspect(hwnd);
        }
        break;
    }
    default:
        return 0;
    }
    return old;
}

bool ShowWindow(Hwnd hwnd, int command) {
    if (!Owned(hwnd)) return false;
    const bool was = hwnd->visible;
    hwnd->visible = command != SW_HIDE;
    if (hwnd->sdl) {
        if (hwnd->visible)
            ShowSdl(hwnd);
        else
            SDL_HideWindow(hwnd->sdl);
    }
    UpdateInspect(hwnd);
    return was;
}

bool SetWindowPos(Hwnd hwnd, Hwnd, int x, int y, int cx, int cy, uint32_t flags) {
    if (!Owned(hwnd)) return false;
    int dx = 0, dy = 0;
    FrameOf(hwnd->style, false, &dx, &dy);
    if (!(flags & SWP_NOSIZE)) {
        hwnd->outerW = cx;
        hwnd->outerH = cy;
        if (!hwnd->fullScreen) {
            hwnd->clientW = std::max(0, cx - dx);
            hwnd->clientH = std::max(0, cy - dy);
            if (hwnd->sdl && !hwnd->returning)
                SizeSdl(hwnd, std::max(1, hwnd->clientW), std::max(1, hwnd->clientH));
        }
    }
    if (!(flags & SWP_NOMOVE)) {
        hwnd->outerX = x;
        hwnd->outerY = y;
        if (hwnd->sdl && !hwnd->fullScreen && !hwnd->returning) PlaceSdl(hwnd, x + dx / 2, y + dy - dx / 2);
    }
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOW);
    UpdateInspect(hwnd);
    return true;
}

bool AdjustWindowRect(Rect* rect, uint32_t style, bool menu) {
    if (!rect) return false;
    int dx = 0, dy = 0;
    FrameOf(style, menu, &dx, &dy);
    rect->left -= dx / 2;
    rect->right += dx / 2;
    rect->bottom += dx / 2;
    rect->top -= dy - dx / 2;
    return true;
}

void* GetMenu(Hwnd) {
    return nullptr;
}

bool SetMenu(Hwnd hwnd, void* menu) {
    return Valid(hwnd) && menu == nullptr;
}

Hwnd SetFocus(Hwnd hwnd) {
    std::lock_guard<std::mutex> hold(g_mutex);
    Hwnd old = g_focus;
    g_focus = hwnd;
    return old;
}

Hwnd GetFocus() {
    std::lock_guard<std::mutex> hold(g_mutex);
    return g_focus;
}

bool IsIconic(Hwnd hwnd) {
    return Valid(hwnd) && hwnd->iconic;
}

bool IsZoomed(Hwnd hwnd) {
    return Valid(hwnd) && hwnd->zoomed;
}

bool IsWindowVisible(Hwnd hwnd) {
    return Valid(hwnd) && hwnd->visible;
}

int GetSystemMetrics(int index) {
    const DesktopMode d = GetDesktopMode();
    if (index == SM_CXSCREEN) return d.width;
    if (index == SM_CYSCREEN) return d.height;
    return 0;
}

LResult DefWindowProc(Hwnd hwnd, uint32_t message, WParam, LParam) {
    if (message == WM_CLOSE && Owned(hwnd)) {
        // Closing a window the program does not keep: it is hidden and told it is destroyed.
        ShowWindow(hwnd, SW_HIDE);
        if (hwnd->proc) {
            hwnd->proc(hwnd, WM_DESTROY, 0, 0);
            hwnd->proc(hwnd, WM_NCDESTROY, 0, 0);
        }
        hwnd->alive = false;
    }
    return 0;
}

LResult CallWindowProc(WndProc proc, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

int ShowCursor(bool show) {
    const int n = plat::input::ShowCursor(show);
    if (auto q = QueueOf(plat::CurrentThreadId(), false); q && q->videoStarted) ApplyCursor();
    return n;
}

void* SetCursor(void* cursor) {
    void* previous = nullptr;
    g_cursorCleared = cursor == nullptr;
    if (auto q = QueueOf(plat::CurrentThreadId(), false); q && q->videoStarted) ApplyCursor();
    return previous;
}

void StopTextInput() {
    if (auto q = QueueOf(plat::CurrentThreadId(), false); q && q->videoStarted) SDL_StopTextInput();
}

bool ScreenSaverInhibited() {
    return g_screenSaverInhibited.load();
}
bool IsCursorCleared() {
    return g_cursorCleared.load();
}
void ResetCursorForTest() {
    g_cursorCleared = false;
}

// ---- the message queue ----

bool PostMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
    if (!Valid(hwnd)) return false;
    SDL_Event e{};
    e.type = g_userEvent;
    e.user.code = hwnd->id;
    e.user.windowID = message;
    e.user.data1 = reinterpret_cast<void*>(uintptr_t(wParam));
    e.user.data2 = reinterpret_cast<void*>(intptr_t(lParam));
    if (SDL_PushEvent(&e) != 1) return false;
    hwnd->queue->wake.Set();
    return true;
}

LResult SendMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
    if (!Valid(hwnd)) return 0;
    if (Owned(hwnd)) return hwnd->proc ? hwnd->proc(hwnd, message, wParam, lParam) : 0;
    Sent s;
    s.msg = {hwnd, message, wParam, lParam};
    std::shared_ptr<ThreadQueue> q = hwnd->queue;
    {
        std::lock_guard<std::mutex> hold(q->mutex);
        q->sent.push_back(&s);
    }
    q->wake.Set();
    s.done.Wait(plat::kWaitInfinite);
    return s.result;
}

void PostQuitMessage(int code) {
    Route({nullptr, WM_QUIT, WParam(code), 0});
}

// How long a wait for messages may last: the pump's period, or less when a held-back frame is due sooner.
uint32_t WaitMs(const ThreadQueue& q) {
    if (q.showDue == std::chrono::steady_clock::time_point::max()) return kPumpWaitMs;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(q.showDue - std::chrono::steady_clock::now());
    return uint32_t(std::clamp<int64_t>(left.count(), 1, kPumpWaitMs));
}

int GetMessage(Msg* msg, Hwnd, uint32_t, uint32_t) {
    std::shared_ptr<ThreadQueue> q = QueueOf(plat::CurrentThreadId(), true);
    t_cleanup.queue = q;
    Msg m;
    while (!Take(*q, &m, true)) q->wake.Wait(WaitMs(*q));
    if (msg) *msg = m;
    return m.message == WM_QUIT ? 0 : 1;
}

bool PeekMessage(Msg* msg, Hwnd, uint32_t, uint32_t, uint32_t remove) {
    std::shared_ptr<ThreadQueue> q = QueueOf(plat::CurrentThreadId(), true);
    t_cleanup.queue = q;
    Msg m;
    if (!Take(*q, &m, (remove & PM_REMOVE) != 0)) return false;
    if (msg) *msg = m;
    return true;
}

bool TranslateMessage(const Msg*) {
    return false;
}

LResult DispatchMessage(const Msg* msg) {
    if (!msg || !Valid(msg->hwnd) || !msg->hwnd->proc) return 0;
    return msg->hwnd->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

int TranslateAccelerator(Hwnd, void*, Msg*) {
    return 0;
}

// ---- frames ----

void EnableFrameReadback(bool on) {
    g_readback = on;
}

void SubmitFrame(Hwnd hwnd, const uint32_t* pixels, int width, int height, int pitchPixels) {
    if (!Valid(hwnd) || !pixels || width <= 0 || height <= 0 || pitchPixels < width) return;
    bool wake = true;
    {
        std::lock_guard<std::mutex> hold(hwnd->frameMutex);
        wake = !hwnd->showHeld;
        if (hwnd->target && hwnd->targetW == width && hwnd->targetH == height) {
            // Straight into the offered texture; a frame waiting there is replaced.
            const size_t row = size_t(width) * 4;
            if (size_t(hwnd->targetPitch) == row && pitchPixels == width)
                std::memcpy(hwnd->target, pixels, row * size_t(height));
            else
                for (int y = 0; y < height; ++y)
                    std::memcpy(hwnd->target + size_t(y) * size_t(hwnd->targetPitch),
                                pixels + size_t(y) * size_t(pitchPixels), row);
            hwnd->targetFilled = true;
            hwnd->hasPending = false;
        } else {
            hwnd->targetFilled = false;
            hwnd->pending.resize(size_t(width) * height);
            if (pitchPixels == width) {
                std::memcpy(hwnd->pending.data(), pixels, size_t(width) * height * 4);
            } else {
                for (int y = 0; y < height; ++y)
                    std::memcpy(hwnd->pending.data() + size_t(y) * width, pixels + size_t(y) * pitchPixels,
                                size_t(width) * 4);
            }
            hwnd->pendingW = width;
            hwnd->pendingH = height;
            hwnd->hasPending = true;
        }
    }
    if (wake) hwnd->queue->wake.Set();
}

bool ShownFrame(Hwnd hwnd, std::vector<uint32_t>* pixels, int* width, int* height, uint64_t* serial) {
    if (!hwnd) return false;
    std::lock_guard<std::mutex> hold(hwnd->frameMutex);
    if (serial) *serial = hwnd->serial;
    if (hwnd->shown.empty()) return false;
    if (pixels) *pixels = hwnd->shown;
    if (width) *width = hwnd->shownW;
    if (height) *height = hwnd->shownH;
    return true;
}

bool WaitFrameShown(Hwnd hwnd, uint64_t after, int timeoutMs) {
    if (!hwnd) return false;
    std::unique_lock<std::mutex> hold(hwnd->frameMutex);
    return hwnd->shownCv.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
        return hwnd->serial > after || !hwnd->alive;
    }) && hwnd->serial > after;
}

void ClientSize(Hwnd hwnd, int* width, int* height) {
    const bool ok = Valid(hwnd);
    if (width) *width = ok ? hwnd->clientW : 0;
    if (height) *height = ok ? hwnd->clientH : 0;
}

bool SetDesktopFullScreen(Hwnd hwnd, bool fullScreen) {
    if (!Owned(hwnd) || !hwnd->sdl) return false;
    ApplyFullScreen(hwnd, fullScreen);
    UpdateInspect(hwnd);
    return true;
}

// ---- the desktop ----

DesktopMode GetDesktopMode() {
    const bool started = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (!started) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return {};
    }
    DesktopMode out;
    SDL_DisplayMode m{};
    if (SDL_GetDesktopDisplayMode(0, &m) == 0) {
        out.width = m.w;
        out.height = m.h;
        out.refreshRate = m.refresh_rate;
        out.bitsPerPixel = int(SDL_BITSPERPIXEL(m.format));
        if (out.bitsPerPixel == 24 && SDL_BYTESPERPIXEL(m.format) == 4) out.bitsPerPixel = 32;
        out.valid = true;
    }
    if (!started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return out;
}

// ---- for tests ----

WindowState Inspect(Hwnd hwnd) {
    if (!hwnd) return {};
    {
        std::lock_guard<std::mutex> hold(g_mutex);
        bool known = false;
        for (auto& w : g_windows) known = known || w.get() == hwnd;
        if (!known) return {};
    }
    if (Owned(hwnd)) UpdateInspect(hwnd);
    std::lock_guard<std::mutex> hold(hwnd->frameMutex);
    WindowState s = hwnd->inspect;
    s.exists = hwnd->alive;
    return s;
}

void PushSdlEvent(const void* event) {
    SDL_Event e = *static_cast<const SDL_Event*>(event);
    SDL_PushEvent(&e);
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    {
        std::lock_guard<std::mutex> hold(g_mutex);
        for (auto& [id, q] : g_queues) queues.push_back(q);
    }
    for (auto& q : queues) q->wake.Set();
}

Rect LetterboxRect(int ow, int oh) {
    Rect r;
    int w, h;
    if (int64_t(ow) * 3 > int64_t(oh) * 4) {
        h = oh;
        w = int(int64_t(oh) * 4 / 3);
    } else {
        w = ow;
        h = int(int64_t(ow) * 3 / 4);
    }
    r.left = (ow - w) / 2;
    r.top = (oh - h) / 2;
    r.right = r.left + w;
    r.bottom = r.top + h;
    return r;
}

int QuitMessagesSeen() {
    return g_quits.load();
}

bool SdlCursorShown() {
    return g_cursorShown.load();
}

} // namespace plat::gamehost
