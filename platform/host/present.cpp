// The client area's picture: an image handed over by Present (copied) or by PresentImage (a host image read
// at every paint), painted in one pass.
//
// A host image is converted straight into the picture the painter draws on when that is the window's own
// 32-bit backing image, so showing a frame costs one conversion pass and no copy; on any other paint device
// (a grab into a pixmap, another pixel format, a scaled device) the same rows fill a temporary image that
// the painter draws, so every device shows the same pixels. A frame handed over while nothing of Qt's lies
// over the client area goes into that backing image without a repaint of the widget at all (Qt's events,
// painter and regions cost about a tenth of a frame's present), then to the window system.
#include "platform/host/host.h"
#include "platform/host/host_window.h"
#include "platform/host/pixel_rows.h"

#include <QBackingStore>
#include <QMenuBar>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <vector>

namespace plat::host {
namespace {

using detail::ClientArea;
using detail::HostWindow;

constexpr std::uint32_t kBlack = 0xFF000000u;

// Windows that have shown a host image since it was handed over (checked again when an image goes away).
std::vector<Wnd>& Showing() {
    static std::vector<Wnd> wnds;
    return wnds;
}

// The shown part of a host image and where it lands in the client area.
struct Source {
    const std::uint8_t* pixels = nullptr;
    int w = 0, h = 0;       // the part shown
    int stride = 0;         // bytes a row of the image
    std::int64_t bytes = 0; // bytes of the whole image
    QRect target;           // the picture rectangle in client pixels
};

bool ShownSource(ClientArea* c, const HostWindow* w, Source* s) {
    if (!c->shown) return false;
    int iw = 0, ih = 0, bits = 0;
    if (!detail::ImageInfo(c->shown, &iw, &ih, &bits) || bits != 24 || c->shown_w > iw || c->shown_h > ih)
        return false;
    s->pixels = ImagePixels(c->shown);
    s->w = c->shown_w;
    s->h = c->shown_h;
    s->stride = iw * 3;
    s->bytes = std::int64_t(s->stride) * ih;
    const QSize size = c->size();
    if (s->w == size.width() && s->h == size.height())
        s->target = QRect(0, 0, s->w, s->h);
    else if (w->full_screen)
        s->target = detail::PictureRect(w); // a frame-sized picture: centred, between black bars
    else
        s->target = c->rect();
    return s->pixels && !s->target.isEmpty();
}

// The source row that client row y samples, -1 outside the picture.
int SourceRow(const Source& s, int y) {
    const QRect& t = s.target;
    if (y < t.top() || y > t.bottom()) return -1;
    if (t.height() == s.h) return y - t.top();
    return int(std::int64_t(y - t.top()) * s.h / t.height());
}

// Client columns [x0, x1) of a client row into dst (one word a pixel): source row sy, or black for -1.
void FillRow(ClientArea* c, const Source& s, int sy, int x0, int x1, std::uint32_t* dst) {
    const QRect& t = s.target;
    if (sy < 0) {
        std::fill(dst, dst + (x1 - x0), kBlack);
        return;
    }
    const std::uint8_t* row = s.pixels + std::int64_t(sy) * s.stride;
    const int left = std::clamp(t.left(), x0, x1), right = std::clamp(t.right() + 1, x0, x1);
    std::fill(dst, dst + (left - x0), kBlack);
    if (right > left) {
        if (t.width() == s.w) {
            detail::Bgr24ToXrgbRow(row + std::int64_t(left - t.left()) * 3, dst + (left - x0), right - left);
        } else {
            if (c->columns_src != s.w || c->columns_dst != t.width()) {
                c->columns.resize(std::size_t(t.width()));
                for (int i = 0; i < t.width(); ++i)
                    c->columns[std::size_t(i)] = std::int32_t(std::int64_t(i) * s.w / t.width()) * 3;
                c->columns_src = s.w;
                c->columns_dst = t.width();
            }
            detail::GatherBgr24ToXrgbRow(row, c->columns.data() + (left - t.left()), dst + (left - x0),
                                         right - left, s.bytes - std::int64_t(sy) * s.stride);
        }
    }
    std::fill(dst + (std::max(left, right) - x0), dst + (x1 - x0), kBlack);
}

// Rows of a rectangle of the client area, written at bits (stride bytes a row) for client pixel
// (r.left(), r.top()).
void FillRect(ClientArea* c, const Source& s, const QRect& r, std::uint8_t* bits, std::int64_t stride) {
    const QRect& t = s.target;
    if (t.width() == s.w && t.height() == s.h && t.contains(r)) {
        // Inside a picture shown 1:1: one call for all the rows.
        detail::Bgr24ToXrgbRows(s.pixels + std::int64_t(r.top() - t.top()) * s.stride +
                                    std::int64_t(r.left() - t.left()) * 3,
                                s.stride, bits, stride, r.width(), r.height());
        return;
    }
    int last = -2;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* dst = reinterpret_cast<std::uint32_t*>(bits + std::int64_t(y - r.top()) * stride);
        const int sy = SourceRow(s, y);
        if (sy == last && y > r.top()) {
            std::memcpy(dst, bits + std::int64_t(y - 1 - r.top()) * stride, std::size_t(r.width()) * 4);
            continue;
        }
        last = sy;
        FillRow(c, s, sy, r.left(), r.right() + 1, dst);
    }
}

// A 32-bit picture that can be written in place (no other image shares its pixels), at one pixel a pixel.
bool Writable(const QImage& img) {
    const QImage::Format f = img.format();
    return (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
            f == QImage::Format_ARGB32_Premultiplied) &&
           img.devicePixelRatio() == 1.0 && img.isDetached();
}

// The painter's own 32-bit picture and the offset of client pixels in it, when it can be written directly.
QImage* DirectTarget(QPainter& p, QPoint* offset) {
    QPaintEngine* engine = p.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* img = static_cast<QImage*>(device);
    if (!Writable(*img)) return nullptr;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != double(int(t.dx())) || t.dy() != double(int(t.dy())))
        return nullptr;
    *offset = QPoint(int(t.dx()), int(t.dy()));
    return img;
}

// The part `area` of the client area (the whole of it, or the picture between bars already there) painted
// into the window's backing image and handed to the window system, as a repaint of the client area would;
// false, with nothing done, where that cannot stand in for one: something of Qt's over the client area,
// another kind of backing image, or one not yet at the window's size.
bool PaintInPlace(ClientArea* c, HostWindow* w, const Source& s, const QRect& area) {
    if (w->destroying || w->devicePixelRatioF() != 1.0 || (w->overlay_bar && !w->overlay_bar->isHidden()) ||
        detail::HasChildViews(w))
        return false;
    QWindow* native = w->windowHandle();
    QBackingStore* store = w->backingStore();
    if (!native || !native->isExposed() || native->surfaceType() != QSurface::RasterSurface || !store ||
        store->size() != w->size())
        return false;
    for (const QObject* child : c->children())
        if (child->isWidgetType() && static_cast<const QWidget*>(child)->isVisible()) return false;
    const QRect r = area.translated(c->mapTo(w, QPoint(0, 0)));
    store->beginPaint(r);
    QPaintDevice* device = store->paintDevice();
    auto* img = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    if (!img || !Writable(*img) || !img->rect().contains(r)) {
        store->endPaint(); // the repaint that follows paints it all the same
        return false;
    }
    FillRect(c, s, area,
             img->bits() + std::int64_t(r.top()) * img->bytesPerLine() + std::int64_t(r.left()) * 4,
             img->bytesPerLine());
    store->endPaint();
    store->flush(r, native);
    if (area == c->rect()) {
        detail::ShmDropHeld(w);
        c->bars_around = s.target;
        w->shm_stale = false;
    }
    return true;
}

} // namespace

void detail::PaintClient(ClientArea* c, const HostWindow* w, QPainter& p, const QRegion& region) {
    // A paint of the whole client area shows it as it is now, newer than a frame still waiting for the
    // server.
    if (region.contains(c->rect())) detail::ShmDropHeld(w);
    Source s;
    if (!ShownSource(c, w, &s)) {
        c->bars_around = QRect();
        if (c->image.isNull()) {
            p.fillRect(c->rect(), Qt::black);
        } else if (c->image.size() == c->size()) {
            p.drawImage(0, 0, c->image);
        } else if (w->full_screen) {
            // A frame-sized picture in full screen: into the centred rectangle, between black bars.
            p.fillRect(c->rect(), Qt::black);
            p.drawImage(detail::PictureRect(w), c->image);
        } else {
            p.drawImage(c->rect(), c->image);
        }
        return;
    }
    QPoint offset;
    QImage* direct = DirectTarget(p, &offset);
    for (const QRect& area : region) {
        const QRect r = area & c->rect();
        if (r.isEmpty()) continue;
        if (direct && direct->rect().contains(r.translated(offset))) {
            FillRect(c, s, r,
                     direct->bits() + std::int64_t(r.top() + offset.y()) * direct->bytesPerLine() +
                         std::int64_t(r.left() + offset.x()) * 4,
                     direct->bytesPerLine());
        } else {
            QImage part(r.size(), QImage::Format_RGB32);
            FillRect(c, s, r, part.bits(), part.bytesPerLine());
            p.drawImage(r.topLeft(), part);
        }
    }
    if (region.contains(c->rect())) {
        c->bars_around = s.target;
        w->shm_stale = false;
    }
}

void detail::ForgetShownImage(ImageHandle image) {
    auto& wnds = Showing();
    for (Wnd wnd : wnds)
        if (HostWindow* w = FindHostWindow(wnd); w && w->client->shown == image) {
            w->client->shown = 0;
            w->client->update();
        }
    wnds.erase(std::remove_if(wnds.begin(), wnds.end(),
                              [](Wnd wnd) {
                                  HostWindow* w = FindHostWindow(wnd);
                                  return !w || !w->client->shown;
                              }),
               wnds.end());
}

bool Present(Wnd wnd, const std::uint8_t* bgr, int width, int height, int stride) {
    HostWindow* w = detail::FindHostWindow(wnd);
    if (!w || !bgr || width <= 0 || height <= 0 || width > 16384 || height > 16384 || stride < width * 3)
        return false;
    QImage& img = w->client->image;
    if (img.width() != width || img.height() != height || img.format() != QImage::Format_RGB32)
        img = QImage(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        detail::Bgr24ToXrgbRow(bgr + std::size_t(y) * std::size_t(stride),
                               reinterpret_cast<std::uint32_t*>(img.scanLine(y)), width);
    w->client->shown = 0;
    ++w->presents;
    if (w->isVisible()) w->client->repaint();
    return true;
}

bool PresentImage(Wnd wnd, ImageHandle image, int width, int height) {
    HostWindow* w = detail::FindHostWindow(wnd);
    int iw = 0, ih = 0, bits = 0;
    if (!w || !detail::ImageInfo(image, &iw, &ih, &bits) || bits != 24 || width <= 0 || height <= 0 ||
        width > iw || height > ih)
        return false;
    ClientArea* c = w->client;
    c->image = QImage();
    c->shown = image;
    c->shown_w = width;
    c->shown_h = height;
    auto& wnds = Showing();
    if (std::find(wnds.begin(), wnds.end(), wnd) == wnds.end()) wnds.push_back(wnd);
    ++w->presents;
    if (w->isVisible()) {
        Source s;
        const bool source = ShownSource(c, w, &s);
        if (source && detail::ShmPresentFrame(w, s.pixels, s.w, s.h, s.stride, s.target)) return true;
        // In full screen the bars stay as the last whole paint left them: only the picture is painted.
        const bool barsThere = source && !c->bars_around.isEmpty() && s.target == c->bars_around;
        if (source && PaintInPlace(c, w, s, barsThere ? s.target : c->rect())) return true;
        if (barsThere)
            c->repaint(s.target);
        else
            c->repaint();
    }
    return true;
}

void ClearPresented(Wnd wnd) {
    HostWindow* w = detail::FindHostWindow(wnd);
    if (!w) return;
    w->client->image = QImage();
    w->client->shown = 0;
    w->client->update();
}

} // namespace plat::host
