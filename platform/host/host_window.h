// Qt side of a host window (private to platform/host).
#pragma once

#include "platform/host/host.h"

#include <QImage>
#include <QMainWindow>
#include <QMargins>
#include <QWidget>

#include <map>
#include <memory>
#include <set>
#include <vector>

class QAction;
class QFontMetrics;
class QMenu;
class QMenuBar;
class QPainter;
class QString;

namespace plat::host::detail {

class HostWindow;
struct ShmFrames;

// The least width of a message box with this caption: the caption (in a title bar's font, which may be
// larger than the box's) beside a title bar's icon and three buttons.
int BoxMinimumWidth(const QFontMetrics& metrics, const QString& caption);

// The client area: exactly the size asked for; paints the last presented image scaled to fill it.
class ClientArea : public QWidget {
  public:
    ClientArea(HostWindow* owner, int w, int h);
    QImage image; // RGB32 copy of the last presented frame; null when none
    // A host image shown without a copy (PresentImage): its handle (0: none) and the part shown.
    ImageHandle shown = 0;
    int shown_w = 0, shown_h = 0;
    // The picture rectangle of the last paint of the whole client area while a host image was shown: the
    // black bars around it are in the window then, and a frame need only repaint the picture. Empty when
    // the bars may be gone.
    QRect bars_around;
    // Byte offsets of the source columns of the last sampled paint, for its source and target widths.
    std::vector<std::int32_t> columns;
    int columns_src = -1, columns_dst = -1;
    // Takes the press or release of a key pressed as an accelerator (posting its key message alone); false
    // for any other key. `repeat`: what IsRepeat said of the event.
    bool TakeAcceleratorKey(QKeyEvent* e, bool down, bool repeat);
    // Whether a key event is a held key's auto-repeat: flagged so by the window system, or a press that
    // follows the same key's release directly, stamped with the very same time. The window system sends a
    // repeat as such a release and press; when the press reaches the program after the release was handled
    // (a busy machine), neither comes flagged and the press would count as a fresh one. Called once for each
    // key event, in order.
    bool IsRepeat(const QKeyEvent* e, int code, bool down);

  protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool focusNextPrevChild(bool) override { return false; } // Tab is a key like any other

  private:
    void Key(QKeyEvent* e, bool down);
    void Button(QMouseEvent* e, bool down, bool dbl);
    HostWindow* owner_;
    std::set<int> accelerator_keys_; // keys held since they were pressed as an accelerator
    struct KeySeen {
        int code = 0;
        bool down = false;
        std::uint64_t time = 0; // the window system's time of the event
    };
    KeySeen last_key_; // the key event before this one
};

class HostWindow : public QMainWindow {
  public:
    HostWindow(Wnd id, const WindowClass& cls, int client_w, int client_h);

    Wnd id;
    WindowClass cls;
    ClientArea* client = nullptr;
    QMenuBar* right_bar = nullptr; // right-aligned popups (corner of the menu bar)
    std::map<int, QAction*> items; // command -> item
    std::vector<QMenu*> top_menus; // top-level popups in bar order
    bool in_menu_loop = false;
    bool destroying = false;
    std::uint64_t presents = 0;
    // Frames shown through the X server's shared memory (shm_present.cpp), how many, and whether Qt's own
    // copy of the client area is behind what the window shows.
    std::shared_ptr<ShmFrames> shm;
    std::uint64_t shm_presents = 0;
    mutable bool shm_stale = false;
    // Full screen (fullscreen.cpp).
    int frame_w = 0; // client size the window was created with
    int frame_h = 0;
    bool full_screen = false;
    QMenuBar* overlay_bar = nullptr; // the menu laid over the client area in full screen
    // The window manager's frame around the window (client area to frame edges) when it last went full
    // screen; none without a window manager.
    QMargins normal_margins;

    void BuildMenu(const std::vector<MenuEntry>& entries);

  protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

  private:
    void CheckMenuLoopEnd();
};

// Lets accelerators through while a window's menu is open (host.cpp; once Qt is up).
void InstallMenuAcceleratorFilter();

// Draws the window's child views over what the client area painted (childview.cpp).
void PaintChildViews(const HostWindow* w, QPainter& p);
// Asks for a repaint of every window whose child views changed since the last call: the window thread's
// part of a picture handed over from another thread (childview.cpp; each pump of the messages).
void RepaintChangedChildViews();
// Paints the client area's picture (present.cpp): the shown host image converted straight into the
// painter's picture where it can, else the copied image, else black.
void PaintClient(ClientArea* c, const HostWindow* w, QPainter& p, const QRegion& region);
// Shows sw x sh pixels of a 24-bit image (stride bytes a row) at target in the client area through the X
// server's shared memory, the rest of the client area black; false when it cannot here and now, and the
// frame is to be painted (shm_present.cpp).
bool ShmPresentFrame(HostWindow* w, const std::uint8_t* pixels, int sw, int sh, std::int64_t stride,
                     const QRect& target);
// Lets the server's resources of those frames go (while the window still exists).
void ShmReleaseFrames(HostWindow* w);
// Forgets a frame still waiting for the server (Qt has painted a newer one).
void ShmDropHeld(const HostWindow* w);
// Sends a frame still waiting for the server, once the server has finished the one before.
void ShmFinish(HostWindow* w);
// The server's transform for nearest samples of `source` pixels over `target` pixels in 16.16 fixed point,
// picking exactly source pixel floor(i * source / target) for target pixel i; false when none does.
bool ScaleSamples(int source, int target, std::int32_t* scale, std::int32_t* offset);
// Whether child views lie over a window's client area (childview.cpp).
bool HasChildViews(const HostWindow* w);
// Forgets a host image that is going away in every window showing it (present.cpp).
void ForgetShownImage(ImageHandle image);
// Size and depth of a host image; false when there is none (image.cpp).
bool ImageInfo(ImageHandle image, int* width, int* height, int* bits);

// The Qt window behind an id (tests drive it with real Qt events); nullptr when none.
HostWindow* FindHostWindow(Wnd wnd);

// Quit signals (host.cpp): starts watching the wake-up descriptor once it exists; whether one has arrived
// (boxes and dialogs are then answered at once).
void WatchQuitSignal();
bool Quitting();
// After a modal box or dialog over the owner has closed (covered: the part of the screen it took): waits
// until the owner's window has been shown again there, then repaints its client area, so the owner shows
// its own picture before the caller goes on (host.cpp).
void ShowOwnerAgain(HostWindow* owner, const QRect& covered);
// Ends every running dialog as its window's close would, then forcibly when its procedure keeps it open
// (dialog.cpp).
void CloseRunningDialogs();

// Client pixel -> frame pixel for pointer positions (identity in a window).
QPoint ToFramePoint(const HostWindow* w, QPoint client);
QPoint ToClientPoint(const HostWindow* w, QPoint frame);
// The picture rectangle in client pixels.
QRect PictureRect(const HostWindow* w);
// Copies an RGB32 image into rows of B, G, R bytes and reports its size.
void ImageToBgr(const QImage& img, std::vector<std::uint8_t>* bgr, int* w, int* h);
// The largest centred rectangle of a fw x fh frame's aspect ratio in a cw x ch client area, and the
// mappings between client and frame pixels through it (to frame: floor, unclamped; to client: the first
// client pixel showing the frame pixel).
QRect FitPicture(int cw, int ch, int fw, int fh);
QPoint MapToFrame(const QRect& r, int fw, int fh, QPoint client);
QPoint MapToClient(const QRect& r, int fw, int fh, QPoint frame);

} // namespace plat::host::detail
