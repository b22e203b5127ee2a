// Frames shown on an X server through its shared memory, past Qt's painting: the host image's rows are
// converted once, straight into one of two shared images, and the server copies that image into the window
// (one to one) or scales it there (RENDER, nearest samples, the same pixels the painted path gives). The
// requests go on Qt's own connection, so they keep their order with everything Qt draws and reads back.
//
// The present does not wait for the server: a shared image is written again only once the server has
// answered a request sent after the put that showed it, and a frame presented while the server is still busy
// waits in the other image for its turn (a newer frame takes its place), like the mini-game's hand-off.
#include "platform/host/host.h"
#include "platform/host/host_window.h"
#include "platform/host/pixel_rows.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QTimer>
#include <QWindow>

#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace plat::host::detail {

namespace {

constexpr std::int64_t kOne = 65536; // 1 in the server's 16.16 fixed point

// What the connection offers, found once.
struct Server {
    bool looked = false;
    xcb_connection_t* conn = nullptr;
    bool shm = false, sharedPixmaps = false, render = false;
    xcb_render_pictformat_t xrgb = 0; // the 24-bit direct format of x8r8g8b8 pixels
    std::uint8_t pixmapDepth = 0;     // 24 when its pixmaps hold 32-bit words, else 0
};

bool g_enabled = true;

Server& X() {
    static Server s;
    return s;
}

xcb_connection_t* QtConnection() {
    if (!qApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

const Server& Look() {
    Server& s = X();
    if (s.looked) return s;
    s.looked = true;
    s.conn = QtConnection();
    if (!s.conn || xcb_connection_has_error(s.conn)) return s;
    const xcb_setup_t* setup = xcb_get_setup(s.conn);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return s;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == 24 && f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32)
            s.pixmapDepth = 24;
    if (!s.pixmapDepth) return s;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(s.conn, &xcb_shm_id);
    if (shm && shm->present) {
        if (auto* v = xcb_shm_query_version_reply(s.conn, xcb_shm_query_version(s.conn), nullptr)) {
            s.shm = true;
            s.sharedPixmaps = v->shared_pixmaps && v->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP;
            std::free(v);
        }
    }
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(s.conn, &xcb_render_id);
    if (render && render->present) {
        auto* v = xcb_render_query_version_reply(s.conn, xcb_render_query_version(s.conn, 0, 11), nullptr);
        const bool transforms = v && (v->major_version > 0 || v->minor_version >= 6);
        std::free(v);
        auto* formats =
            transforms
                ? xcb_render_query_pict_formats_reply(s.conn, xcb_render_query_pict_formats(s.conn), nullptr)
                : nullptr;
        if (formats) {
            for (auto f = xcb_render_query_pict_formats_formats_iterator(formats); f.rem;
                 xcb_render_pictforminfo_next(&f)) {
                const xcb_render_directformat_t& d = f.data->direct;
                if (f.data->type == XCB_RENDER_PICT_TYPE_DIRECT && f.data->depth == 24 && d.red_shift == 16 &&
                    d.red_mask == 0xFF && d.green_shift == 8 && d.green_mask == 0xFF && d.blue_shift == 0 &&
                    d.blue_mask == 0xFF && d.alpha_mask == 0)
                    s.xrgb = f.data->id;
            }
            std::free(formats);
        }
        s.render = s.xrgb != 0;
    }
    return s;
}

// The visual of a window when it takes x8r8g8b8 words: depth 24, true colour, red above green above blue.
bool TakesXrgb(xcb_connection_t* conn, xcb_window_t win) {
    auto* a = xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, win), nullptr);
    auto* g = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, win), nullptr);
    bool ok = false;
    if (a && g && g->depth == 24) {
        const xcb_setup_t* setup = xcb_get_setup(conn);
        for (auto sc = xcb_setup_roots_iterator(setup); sc.rem && !ok; xcb_screen_next(&sc))
            for (auto d = xcb_screen_allowed_depths_iterator(sc.data); d.rem && !ok; xcb_depth_next(&d))
                for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                    if (v.data->visual_id == a->visual) {
                        ok = d.data->depth == 24 && v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                             v.data->red_mask == 0xFF0000u && v.data->green_mask == 0xFF00u &&
                             v.data->blue_mask == 0xFFu;
                        break;
                    }
    }
    std::free(a);
    std::free(g);
    return ok;
}

} // namespace

bool ScaleSamples(int source, int target, std::int32_t* scale, std::int32_t* offset) {
    if (source <= 0 || target <= 0 || source > 32767 || target > 32767) return false;
    const std::int64_t nominal = std::int64_t(source) * kOne / target;
    for (const std::int64_t m : {nominal, nominal + 1, nominal - 1, nominal + 2}) {
        if (m <= 0) continue;
        std::int64_t lo = INT64_MIN, hi = INT64_MAX;
        // Both ways of rounding the centre's product (with and without the half added before the shift).
        for (const std::int64_t half : {(m + 1) / 2, m / 2})
            for (std::int64_t i = 0; i < target; ++i) {
                const std::int64_t f = i * source / target; // the source sample wanted
                lo = std::max(lo, f * kOne - m * i - half + 1);
                hi = std::min(hi, f * kOne + kOne - m * i - half);
            }
        if (lo <= hi && lo > INT32_MIN && lo < INT32_MAX) {
            *scale = std::int32_t(m);
            *offset = std::int32_t(lo);
            return true;
        }
    }
    return false;
}

// The frames of one window: a shared segment of two images of the frame's size, the server's pixmaps and
// pictures over them, and for each image the request answered once the server is done with it. At most one
// image is with the server; a frame presented meanwhile waits in the other one (a newer frame replaces it)
// and goes to the server as soon as the server has finished with the one before.
struct ShmFrames {
    xcb_connection_t* conn = nullptr;
    int w = 0, h = 0;
    int shmid = -1;
    std::uint8_t* mem = nullptr;
    xcb_shm_seg_t seg = 0;
    xcb_gcontext_t gc = 0;
    xcb_window_t gcFor = 0; // the window the context was made on
    bool checkedWindow = false;
    xcb_window_t window = 0;
    bool windowOk = false;
    xcb_pixmap_t pixmaps[2] = {0, 0};
    xcb_render_picture_t pictures[2] = {0, 0};
    // The transform the pictures were given: source and target sizes.
    int scaledW = 0, scaledH = 0;
    bool scaleOk = false;
    int sent = -1;      // the image with the server, until it has answered the request after it
    unsigned fence = 0; // that request's sequence number
    int held = -1;      // the image waiting for its turn
    // Where the waiting image goes: the window, the client area and the picture in window pixels.
    xcb_window_t heldWindow = 0;
    QRect heldClient, heldTarget;
    int last = 0; // the image written last (the one still in the cache)
    bool released = false;
    QWindow* filtered = nullptr; // the native window the expose filter watches
    QTimer* turn = nullptr;      // looks for the server's answer while an image waits

    std::size_t Bytes() const { return std::size_t(w) * std::size_t(h) * 4; }
    std::uint8_t* Image(int k) const { return mem + std::size_t(k) * Bytes(); }
    std::uint32_t Offset(int k) const { return std::uint32_t(std::size_t(k) * Bytes()); }

    // Whether the server is done with the image it was given; waits for it when asked to.
    bool ServerDone(bool wait) {
        if (sent < 0) return true;
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (wait) {
            reply = xcb_get_input_focus_reply(conn, xcb_get_input_focus_cookie_t{fence}, &error);
        } else if (!xcb_poll_for_reply(conn, fence, &reply, &error)) {
            return false;
        }
        std::free(reply);
        std::free(error);
        sent = -1;
        return true;
    }

    // The server's resources go when the window does; the memory when this record does.
    void Release() {
        if (released || !conn) return;
        released = true;
        ServerDone(true);
        held = -1;
        for (int k = 0; k < 2; ++k) {
            if (pictures[k]) xcb_render_free_picture(conn, pictures[k]);
            if (pixmaps[k]) xcb_free_pixmap(conn, pixmaps[k]);
        }
        if (gc) xcb_free_gc(conn, gc);
        if (seg) xcb_shm_detach(conn, seg);
        xcb_flush(conn);
    }

    ~ShmFrames() {
        if (mem) shmdt(mem);
        if (shmid >= 0) shmctl(shmid, IPC_RMID, nullptr);
    }
};

namespace {

// Makes the shared segment for w x h frames; false when the server cannot take it.
bool MakeSegment(ShmFrames* f, const Server& s, int w, int h) {
    f->conn = s.conn;
    f->w = w;
    f->h = h;
    f->shmid = shmget(IPC_PRIVATE, f->Bytes() * 2, IPC_CREAT | 0600);
    if (f->shmid < 0) return false;
    void* at = shmat(f->shmid, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) return false;
    f->mem = static_cast<std::uint8_t*>(at);
    f->seg = xcb_generate_id(s.conn);
    xcb_generic_error_t* e = xcb_request_check(s.conn, xcb_shm_attach_checked(s.conn, f->seg, f->shmid, 0));
    // Marked for removal at once: it goes when the last of this process and the server lets it go.
    shmctl(f->shmid, IPC_RMID, nullptr);
    f->shmid = -1;
    if (e) {
        std::free(e);
        f->seg = 0;
        return false;
    }
    return true;
}

// A window whose picture goes stale in Qt's own copy while frames bypass it: an expose that Qt would
// answer from that copy repaints the client area instead.
class StaleCopyFilter : public QObject {
  public:
    explicit StaleCopyFilter(HostWindow* w) : QObject(w), w_(w) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Expose && w_->shm_stale) {
            w_->shm_stale = false;
            w_->client->update();
        }
        return false;
    }

  private:
    HostWindow* w_;
};

// The pictures over both images, scaled from the frame's size to tw x th.
bool PrepareScaled(ShmFrames* f, const Server& s, int tw, int th) {
    if (!s.render) return false;
    if (f->scaledW == tw && f->scaledH == th) return f->scaleOk;
    f->scaledW = tw;
    f->scaledH = th;
    f->scaleOk = false;
    std::int32_t mx = 0, cx = 0, my = 0, cy = 0;
    if (!ScaleSamples(f->w, tw, &mx, &cx) || !ScaleSamples(f->h, th, &my, &cy)) return false;
    for (int k = 0; k < 2; ++k) {
        if (!f->pixmaps[k]) {
            f->pixmaps[k] = xcb_generate_id(s.conn);
            if (s.sharedPixmaps)
                xcb_shm_create_pixmap(s.conn, f->pixmaps[k], f->window, std::uint16_t(f->w),
                                      std::uint16_t(f->h), 24, f->seg,
                                      std::uint32_t(std::size_t(k) * f->Bytes()));
            else
                xcb_create_pixmap(s.conn, 24, f->pixmaps[k], f->window, std::uint16_t(f->w),
                                  std::uint16_t(f->h));
            f->pictures[k] = xcb_generate_id(s.conn);
            xcb_render_create_picture(s.conn, f->pictures[k], f->pixmaps[k], s.xrgb, 0, nullptr);
            static const char kNearest[] = "nearest";
            xcb_render_set_picture_filter(s.conn, f->pictures[k], sizeof kNearest - 1, kNearest, 0, nullptr);
        }
        const xcb_render_transform_t t{mx, 0, cx, 0, my, cy, 0, 0, std::int32_t(kOne)};
        xcb_render_set_picture_transform(s.conn, f->pictures[k], t);
    }
    f->scaleOk = true;
    return true;
}

// Whether frames may go past Qt now: the window shown and exposed, nothing of Qt's over the client area.
bool MayBypass(HostWindow* w) {
    if (w->destroying || !w->isVisible() || w->devicePixelRatioF() != 1.0) return false;
    QWindow* native = w->windowHandle();
    if (!native || !native->isExposed()) return false;
    return !(w->overlay_bar && !w->overlay_bar->isHidden()) && !HasChildViews(w);
}

// Asks the server to show image k at the place it was presented for, the rest of the client area black.
void Send(ShmFrames* f, const Server& s, int k, xcb_window_t win, const QRect& client, const QRect& dst) {
    if (dst.width() == f->w && dst.height() == f->h) {
        xcb_shm_put_image(s.conn, win, f->gc, std::uint16_t(f->w), std::uint16_t(f->h), 0, 0,
                          std::uint16_t(f->w), std::uint16_t(f->h), std::int16_t(dst.x()),
                          std::int16_t(dst.y()), 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, f->seg, f->Offset(k));
    } else {
        if (!s.sharedPixmaps)
            xcb_shm_put_image(s.conn, f->pixmaps[k], f->gc, std::uint16_t(f->w), std::uint16_t(f->h), 0, 0,
                              std::uint16_t(f->w), std::uint16_t(f->h), 0, 0, 24, XCB_IMAGE_FORMAT_Z_PIXMAP,
                              0, f->seg, f->Offset(k));
        // The window's picture lives for this frame alone: the window may go away before the next.
        const xcb_render_picture_t into = xcb_generate_id(s.conn);
        const std::uint32_t exposures = 0;
        xcb_render_create_picture(s.conn, into, win, s.xrgb, XCB_RENDER_CP_GRAPHICS_EXPOSURE, &exposures);
        xcb_render_composite(s.conn, XCB_RENDER_PICT_OP_SRC, f->pictures[k], XCB_NONE, into, 0, 0, 0, 0,
                             std::int16_t(dst.x()), std::int16_t(dst.y()), std::uint16_t(dst.width()),
                             std::uint16_t(dst.height()));
        xcb_render_free_picture(s.conn, into);
    }
    // The black bars: the client area around the picture.
    xcb_rectangle_t bars[4];
    int n = 0;
    auto bar = [&](int x0, int y0, int x1, int y1) {
        if (x1 > x0 && y1 > y0)
            bars[n++] = {std::int16_t(x0), std::int16_t(y0), std::uint16_t(x1 - x0), std::uint16_t(y1 - y0)};
    };
    const QRect pic = dst & client;
    bar(client.left(), client.top(), client.right() + 1, pic.top());
    bar(client.left(), pic.bottom() + 1, client.right() + 1, client.bottom() + 1);
    bar(client.left(), pic.top(), pic.left(), pic.bottom() + 1);
    bar(pic.right() + 1, pic.top(), client.right() + 1, pic.bottom() + 1);
    if (n) xcb_poly_fill_rectangle(s.conn, win, f->gc, std::uint32_t(n), bars);
    f->fence = xcb_get_input_focus(s.conn).sequence;
    f->sent = k;
    xcb_flush(s.conn);
}

// The waiting image to the server once it is done with the one before, if the window is still as it was
// when the image was presented; else the window paints the frame itself.
void SendHeld(HostWindow* w, bool wait) {
    ShmFrames* f = w->shm.get();
    if (!f || f->released) return;
    if (f->held < 0 || f->ServerDone(wait)) {
        if (f->turn) f->turn->stop();
    }
    if (f->held < 0 || f->sent >= 0) return;
    const int k = f->held;
    f->held = -1;
    const QRect client(w->client->mapTo(w, QPoint(0, 0)), w->client->size());
    if (!MayBypass(w) || xcb_window_t(w->winId()) != f->heldWindow || client != f->heldClient ||
        PictureRect(w).translated(client.topLeft()) != f->heldTarget) {
        w->client->update();
        return;
    }
    Send(f, Look(), k, f->heldWindow, client, f->heldTarget);
}

} // namespace

void ShmReleaseFrames(HostWindow* w) {
    if (w->shm) w->shm->Release();
}

void ShmDropHeld(const HostWindow* w) {
    if (w->shm) w->shm->held = -1;
}

bool ShmPresentFrame(HostWindow* w, const std::uint8_t* pixels, int sw, int sh, std::int64_t stride,
                     const QRect& target) {
    if (!g_enabled) return false;
    const Server& s = Look();
    if (!s.shm || xcb_connection_has_error(s.conn) || !MayBypass(w)) return false;
    const bool scaled = target.width() != sw || target.height() != sh;
    if (scaled && !s.render) return false;
    if (!w->shm || w->shm->released || w->shm->w != sw || w->shm->h != sh) {
        if (w->shm && !w->shm->released) w->shm->Release();
        auto f = std::make_shared<ShmFrames>();
        if (!MakeSegment(f.get(), s, sw, sh)) {
            w->shm.reset();
            return false;
        }
        w->shm = f;
    }
    ShmFrames* f = w->shm.get();
    const xcb_window_t win = xcb_window_t(w->winId());
    if (!f->checkedWindow || f->window != win) {
        f->checkedWindow = true;
        f->window = win;
        f->windowOk = TakesXrgb(s.conn, win);
        if (f->windowOk && f->gcFor != win) {
            if (f->gc) xcb_free_gc(s.conn, f->gc);
            f->gc = xcb_generate_id(s.conn);
            const std::uint32_t values[] = {0, 0}; // black, no exposure events
            xcb_create_gc(s.conn, f->gc, win, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
            f->gcFor = win;
        }
    }
    if (!f->windowOk) return false;
    if (scaled && !PrepareScaled(f, s, target.width(), target.height())) return false;

    // The image the server does not have: the one written last when it is free (still in the cache).
    const bool done = f->ServerDone(false);
    const int k = done ? f->last : 1 - f->sent;
    f->last = k;
    Bgr24ToXrgbRows(pixels, stride, f->Image(k), std::int64_t(sw) * 4, sw, sh);
    const QPoint at = w->client->mapTo(w, QPoint(0, 0));
    const QRect client(at, w->client->size());
    if (done) {
        f->held = -1;
        Send(f, s, k, win, client, target.translated(at));
    } else {
        // Its turn comes when the server has answered: looked for at the next present or by the timer.
        f->held = k;
        f->heldWindow = win;
        f->heldClient = client;
        f->heldTarget = target.translated(at);
        if (!f->turn) {
            f->turn = new QTimer(w);
            f->turn->setInterval(1);
            QObject::connect(f->turn, &QTimer::timeout, w, [w] { SendHeld(w, false); });
        }
        if (!f->turn->isActive()) f->turn->start();
    }
    QWindow* native = w->windowHandle();
    if (f->filtered != native) {
        native->installEventFilter(new StaleCopyFilter(w));
        f->filtered = native;
    }
    w->shm_stale = true;
    ++w->shm_presents;
    return true;
}

void ShmFinish(HostWindow* w) {
    SendHeld(w, true);
}

} // namespace plat::host::detail

namespace plat::host {

void EnableSharedPresent(bool on) {
    detail::g_enabled = on;
}

std::uint64_t SharedPresentCount(Wnd wnd) {
    detail::HostWindow* w = detail::FindHostWindow(wnd);
    return w ? w->shm_presents : 0;
}

std::uint8_t* NextSharedImage(Wnd wnd, std::size_t* bytes) {
    detail::HostWindow* w = detail::FindHostWindow(wnd);
    detail::ShmFrames* f = w ? w->shm.get() : nullptr;
    if (!f || f->released || !f->mem) return nullptr;
    *bytes = f->Bytes();
    return f->Image(f->ServerDone(false) ? f->last : 1 - f->sent);
}

void AwaitPresented(Wnd wnd) {
    detail::HostWindow* w = detail::FindHostWindow(wnd);
    if (!w) return;
    detail::ShmFinish(w); // a frame still waiting for its turn goes now
    // Every frame, whichever way it went, was asked of the server on Qt's connection before this request.
    if (xcb_connection_t* conn = detail::QtConnection())
        std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

} // namespace plat::host
