// What the window system holds for a window's client area, as B, G, R bytes a pixel: on the offscreen
// screen the window's own backing image, which a shown host image is converted into directly.
#pragma once

#include <QImage>
#include <QPoint>
#include <QScreen>

#include <cstdint>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/host_window.h"

inline std::vector<std::uint8_t> ScreenPixels(plat::host::Wnd wnd) {
    plat::host::detail::HostWindow* w = plat::host::detail::FindHostWindow(wnd);
    const QPoint at = w->client->mapTo(w, QPoint(0, 0));
    const QImage img = w->screen()
                           ->grabWindow(w->winId(), at.x(), at.y(), w->client->width(), w->client->height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
    std::vector<std::uint8_t> px;
    int gw = 0, gh = 0;
    plat::host::detail::ImageToBgr(img, &px, &gw, &gh);
    return px;
}
