// Full screen as a borderless window over the whole screen, the menu bar laid over the client area, and
// the mapping between client pixels and frame pixels.
#include "platform/host/host.h"
#include "platform/host/host_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>

namespace plat::host {
namespace {

using detail::HostWindow;

bool g_failFullScreen = false;

// Floor division for the unclamped inverse mapping (positions left of or above the picture).
int FloorDiv(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return static_cast<int>(q);
}

// Above every other window or not, told to the native window itself: the widget's own flags stay, since
// changing those makes the native window anew.
void SetStaysOnTop(HostWindow* w, bool on) {
    QWindow* native = w->windowHandle();
    if (!native) return;
    const Qt::WindowFlags flags = native->flags();
    if (flags.testFlag(Qt::WindowStaysOnTopHint) != on) native->setFlags(flags ^ Qt::WindowStaysOnTopHint);
}

void DropOverlay(HostWindow* w) {
    if (!w->overlay_bar) return;
    w->overlay_bar->hide();
    w->overlay_bar->deleteLater(); // the popups belong to the window's own bar and stay
    w->overlay_bar = nullptr;
}

} // namespace

namespace detail {

QRect FitPicture(int cw, int ch, int fw, int fh) {
    if (fw <= 0 || fh <= 0 || cw <= 0 || ch <= 0) return QRect(0, 0, cw, ch);
    int pw = cw, ph = ch;
    if (static_cast<long long>(cw) * fh >= static_cast<long long>(ch) * fw)
        pw = static_cast<int>(static_cast<long long>(ch) * fw / fh);
    else
        ph = static_cast<int>(static_cast<long long>(cw) * fh / fw);
    if (pw <= 0 || ph <= 0) return QRect(0, 0, cw, ch);
    return QRect((cw - pw) / 2, (ch - ph) / 2, pw, ph);
}

QPoint MapToFrame(const QRect& r, int fw, int fh, QPoint p) {
    if (r.width() <= 0 || r.height() <= 0) return p;
    return QPoint(FloorDiv(static_cast<long long>(p.x() - r.x()) * fw, r.width()),
                  FloorDiv(static_cast<long long>(p.y() - r.y()) * fh, r.height()));
}

QPoint MapToClient(const QRect& r, int fw, int fh, QPoint f) {
    if (fw <= 0 || fh <= 0) return f;
    // The first client pixel that shows frame pixel f.
    return QPoint(r.x() - FloorDiv(-static_cast<long long>(f.x()) * r.width(), fw),
                  r.y() - FloorDiv(-static_cast<long long>(f.y()) * r.height(), fh));
}

QRect PictureRect(const HostWindow* w) {
    const int cw = w->client->width(), ch = w->client->height();
    if (!w->full_screen) return QRect(0, 0, cw, ch);
    return FitPicture(cw, ch, w->frame_w, w->frame_h);
}

QPoint ToFramePoint(const HostWindow* w, QPoint p) {
    return w->full_screen ? MapToFrame(PictureRect(w), w->frame_w, w->frame_h, p) : p;
}

QPoint ToClientPoint(const HostWindow* w, QPoint f) {
    return w->full_screen ? MapToClient(PictureRect(w), w->frame_w, w->frame_h, f) : f;
}

} // namespace detail

bool SetFullScreen(Wnd wnd, bool on, bool topmost) {
    HostWindow* w = detail::FindHostWindow(wnd);
    if (!w) return false;
    if (on) {
        QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        if (g_failFullScreen || !screen) return false;
        if (w->full_screen) return true;
        w->full_screen = true;
        const QRect frame = w->frameGeometry(), client = w->geometry();
        w->normal_margins = QMargins(client.left() - frame.left(), client.top() - frame.top(),
                                     frame.right() - client.right(), frame.bottom() - client.bottom());
        w->menuBar()->hide();
        if (w->layout()) w->layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
        w->client->setMinimumSize(0, 0);
        w->client->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // The fixed-size layout pinned the window's own limits as well.
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // The same native window throughout: a window made anew would lose its place in the window
        // manager's frame (and come back shifted by the frame), and its activation. A window manager takes
        // the decorations off a full-screen window; without one there are none.
        SetStaysOnTop(w, topmost);
        w->showFullScreen();
        // Without a window manager the full-screen state alone moves nothing: place the window as well.
        w->setGeometry(screen->geometry());
        w->client->setFocus();
        return true;
    }
    if (!w->full_screen) return true;
    DropOverlay(w);
    w->full_screen = false;
    SetStaysOnTop(w, false);
    w->menuBar()->show();
    w->client->setFixedSize(w->frame_w, w->frame_h);
    if (w->layout()) w->layout()->setSizeConstraint(QLayout::SetFixedSize);
    w->showNormal();
    w->adjustSize();
    w->client->setFocus();
    return true;
}

bool IsFullScreen(Wnd wnd) {
    HostWindow* w = detail::FindHostWindow(wnd);
    return w && w->full_screen;
}

void GetFrameSize(Wnd wnd, int* fw, int* fh) {
    HostWindow* w = detail::FindHostWindow(wnd);
    if (fw) *fw = w ? w->frame_w : 0;
    if (fh) *fh = w ? w->frame_h : 0;
}

bool GetPictureRect(Wnd wnd, int* x, int* y, int* pw, int* ph) {
    HostWindow* w = detail::FindHostWindow(wnd);
    if (!w) return false;
    const QRect r = detail::PictureRect(w);
    if (x) *x = r.x();
    if (y) *y = r.y();
    if (pw) *pw = r.width();
    if (ph) *ph = r.height();
    return true;
}

void ClientToFrame(Wnd wnd, int cx, int cy, int* fx, int* fy) {
    HostWindow* w = detail::FindHostWindow(wnd);
    const QPoint p = w ? detail::ToFramePoint(w, QPoint(cx, cy)) : QPoint(cx, cy);
    if (fx) *fx = p.x();
    if (fy) *fy = p.y();
}

void FrameToClient(Wnd wnd, int fx, int fy, int* cx, int* cy) {
    HostWindow* w = detail::FindHostWindow(wnd);
    const QPoint p = w ? detail::ToClientPoint(w, QPoint(fx, fy)) : QPoint(fx, fy);
    if (cx) *cx = p.x();
    if (cy) *cy = p.y();
}

bool ShowMenuBarOverlay(Wnd wnd, bool show) {
    HostWindow* w = detail::FindHostWindow(wnd);
    if (!w || !w->full_screen) return false;
    if (!show) {
        if (w->overlay_bar) w->overlay_bar->hide();
        return true;
    }
    if (!w->overlay_bar) {
        auto* bar = new QMenuBar(w->client);
        QMenuBar* right = nullptr;
        for (QMenu* m : w->top_menus) {
            if (m->parent() == w->right_bar) {
                if (!right) right = new QMenuBar(bar);
                right->addMenu(m);
            } else {
                bar->addMenu(m);
            }
        }
        // Set once it holds its popups: the bar lays its corner out when the corner is set.
        if (right) {
            right->adjustSize();
            bar->setCornerWidget(right, Qt::TopRightCorner);
        }
        // The client area's palette is black; the bar keeps the desktop's colours so its captions show.
        QPalette pal = QApplication::palette(w->menuBar());
        for (int g = 0; g < QPalette::NColorGroups; ++g)
            for (int r = 0; r < QPalette::NColorRoles; ++r) {
                const auto group = static_cast<QPalette::ColorGroup>(g);
                const auto role = static_cast<QPalette::ColorRole>(r);
                pal.setBrush(group, role, pal.brush(group, role)); // set, not inherited from the client
            }
        bar->setPalette(pal);
        bar->setAutoFillBackground(true);
        w->overlay_bar = bar;
    }
    QMenuBar* bar = w->overlay_bar;
    bar->setGeometry(0, 0, w->client->width(), bar->sizeHint().height());
    bar->show();
    bar->raise();
    return true;
}

bool IsMenuBarOverlayShown(Wnd wnd) {
    HostWindow* w = detail::FindHostWindow(wnd);
    return w && w->overlay_bar && !w->overlay_bar->isHidden();
}

void FailFullScreenForTest(bool fail) {
    g_failFullScreen = fail;
}

} // namespace plat::host
