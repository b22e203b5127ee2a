// The client area as the window system's screen shows it.
#include "platform/host/host.h"
#include "platform/host/host_window.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

namespace plat::host {

bool GrabClientFromScreen(Wnd wnd, std::vector<std::uint8_t>* bgr, int* gw, int* gh) {
    detail::HostWindow* w = detail::FindHostWindow(wnd);
    if (!w || !bgr || !w->isVisible() || IsOffscreen()) return false;
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) return false;
    const QPoint at = w->client->mapTo(w, QPoint(0, 0));
    const QImage img = screen->grabWindow(w->winId(), at.x(), at.y(), w->client->width(), w->client->height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
    if (img.isNull()) return false;
    detail::ImageToBgr(img, bgr, gw, gh);
    return true;
}

} // namespace plat::host
