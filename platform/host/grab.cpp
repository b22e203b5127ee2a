// The client area as the window system's screen shows it.
#include "platform/host/host.h"
#include "platform/host/host_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

namespace plat::host {

// Reads the client area back from the screen, moves the pointer to a client position, and writes
// packed BGR pixels as a PNG. The grab needs a visible window on a real screen, and every early
// false leaves the caller's buffer untouched.
bool GrabClientFromScreen(Wnd wnd, std::vector<std::uint8_t>* bgr, int* gw, int* gh) {
    detail::HostWindow* w = detail::FindHostWindow(wnd);
    if (!w || !bgr || !w->isVisible() || IsOffscreen()) return false;
    detail::ShmFinish(w); // a frame waiting for the server is what the window is about to show
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) return false;
    // The grab is relative to the top-level window, so the client's offset inside it must be
    // added.
    const QPoint at = w->client->mapTo(w, QPoint(0, 0));
    const QImage img = screen->grabWindow(w->winId(), at.x(), at.y(), w->client->width(), w->client->height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
    if (img.isNull()) return false;
    detail::ImageToBgr(img, bgr, gw, gh);
    return true;
}

bool MovePointerToClient(Wnd wnd, int x, int y) {
    detail::HostWindow* w = detail::FindHostWindow(wnd);
    if (!w) return false;
    QCursor::setPos(w->client->mapToGlobal(QPoint(x, y)));
    return true;
}

bool SaveBgrAsPng(const std::string& path, const std::vector<std::uint8_t>& bgr, int w, int h) {
    // Rows carry no padding: a 4x2 picture needs exactly 24 bytes. Widening before multiplying
    // avoids int overflow.
    if (w <= 0 || h <= 0 || bgr.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3)
        return false;
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &bgr[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x) * 3];
            // Bytes are stored blue first, so red comes from p[2].
            img.setPixel(x, y, qRgb(p[2], p[1], p[0]));
        }
    return img.save(QString::fromStdString(path));
}

} // namespace plat::host
