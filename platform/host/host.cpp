#include "platform/host/host.h"

#include "platform/host/host_window.h"
#include "platform/host/qt_chinese.h"
#include "platform/input/input.h"
#include "platform/system/deferred_write.h"
#include "platform/system/instance.h"
#include "platform/system/signals.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QSpacerItem>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace plat::host {
namespace {

using detail::HostWindow;

struct Queue {
    std::mutex mutex;
    std::deque<Message> messages;
    bool quit_pending = false;
    int quit_code = 0;
};

struct BoxScript {
    std::deque<BoxAnswer> answers;
    std::vector<BoxRecord> records;
    std::deque<std::optional<std::string>> file_answers;
    std::vector<FileDialogRecord> file_records;
};

struct HostState {
    std::map<std::string, WindowClass> classes;
    std::uint16_t next_class = 1;
    std::map<Wnd, HostWindow*> windows;
    Wnd next_wnd = 1;
    std::map<int, std::vector<MenuEntry>> menus;
    std::map<int, std::vector<Accelerator>> accels;
    Wnd command_target = kNoWnd;
    plat::CommandListener* listener = nullptr;
    bool polling_listener = false;
    int work_w = 0;
    int work_h = 0;
    bool screen_hooked = false;
    QSocketNotifier* quit_notifier = nullptr;
    bool quitting = false; // a quit signal has arrived: nothing modal runs any more
};

Queue& TheQueue() {
    static Queue q;
    return q;
}
HostState& S() {
    static HostState s;
    return s;
}
BoxScript& Script() {
    static BoxScript b;
    return b;
}

HostWindow* Find(Wnd wnd) {
    auto& w = S().windows;
    auto it = w.find(wnd);
    return it == w.end() ? nullptr : it->second;
}

QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string U(const QString& s) {
    QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

std::uint32_t ModsOf(Qt::KeyboardModifiers m) {
    std::uint32_t r = 0;
    if (m & Qt::AltModifier) r |= kModAlt;
    if (m & Qt::ControlModifier) r |= kModControl;
    if (m & Qt::ShiftModifier) r |= kModShift;
    return r;
}

std::uint32_t MouseFlagsOf(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
    std::uint32_t r = 0;
    if (b & Qt::LeftButton) r |= kMouseLeft;
    if (b & Qt::RightButton) r |= kMouseRight;
    if (b & Qt::MiddleButton) r |= kMouseMiddle;
    if (m & Qt::ShiftModifier) r |= kMouseShift;
    if (m & Qt::ControlModifier) r |= kMouseControl;
    return r;
}

LParam PackXY(int x, int y) {
    return static_cast<LParam>(MakeLong(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)));
}

// X11 key symbols of the right-hand modifiers, which Qt reports as the native virtual key.
constexpr quint32 kSymShiftR = 0xffe2, kSymControlR = 0xffe4, kSymAltR = 0xffea;

// Qt key -> virtual-key code; 0 for keys the programs never read.
int VirtualKeyOf(const QKeyEvent* e) {
    const int k = e->key();
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return (keypad ? input::vk::Numpad0 : input::vk::Digit0) + (k - Qt::Key_0);
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return input::vk::A + (k - Qt::Key_A);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return input::vk::F1 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Up:
        return input::vk::Up;
    case Qt::Key_Down:
        return input::vk::Down;
    case Qt::Key_Left:
        return input::vk::Left;
    case Qt::Key_Right:
        return input::vk::Right;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return input::vk::Return;
    case Qt::Key_Space:
        return input::vk::Space;
    case Qt::Key_Backspace:
        return input::vk::Backspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return input::vk::Tab;
    case Qt::Key_Escape:
        return input::vk::Escape;
    case Qt::Key_PageUp:
        return input::vk::PageUp;
    case Qt::Key_PageDown:
        return input::vk::PageDown;
    case Qt::Key_End:
        return input::vk::End;
    case Qt::Key_Home:
        return input::vk::Home;
    case Qt::Key_Insert:
        return input::vk::Insert;
    case Qt::Key_Delete:
        return input::vk::Delete;
    case Qt::Key_Pause:
        return input::vk::Pause;
    case Qt::Key_CapsLock:
        return input::vk::CapsLock;
    case Qt::Key_Muhenkan:
        return input::vk::NonConvert;
    case Qt::Key_Asterisk:
        return keypad ? input::vk::Multiply : 0;
    case Qt::Key_Plus:
        return keypad ? input::vk::Add : 0;
    case Qt::Key_Minus:
        return keypad ? input::vk::Subtract : 0;
    case Qt::Key_Period:
        return keypad ? input::vk::Decimal : 0;
    case Qt::Key_Slash:
        return keypad ? input::vk::Divide : 0;
    case Qt::Key_Shift:
        return e->nativeVirtualKey() == kSymShiftR ? input::vk::RShift : input::vk::LShift;
    case Qt::Key_Control:
        return e->nativeVirtualKey() == kSymControlR ? input::vk::RControl : input::vk::LControl;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return e->nativeVirtualKey() == kSymAltR ? input::vk::RAlt : input::vk::LAlt;
    default:
        return 0;
    }
}

// The code a key message carries: the generic modifier code, as the classic messages report it.
int MessageKeyOf(int code) {
    switch (code) {
    case input::vk::LShift:
    case input::vk::RShift:
        return input::vk::Shift;
    case input::vk::LControl:
    case input::vk::RControl:
        return input::vk::Control;
    case input::vk::LAlt:
    case input::vk::RAlt:
        return input::vk::Alt;
    default:
        return code;
    }
}

bool IsAcceleratorKey(int key, std::uint32_t mods) {
    mods &= kModAlt | kModControl | kModShift;
    for (const auto& [id, table] : S().accels)
        for (const Accelerator& a : table)
            if (a.key == key && a.mods == mods) return true;
    return false;
}

void PostFull(const Message& m) {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.messages.push_back(m);
}

void HookScreen() {
    if (S().screen_hooked || !qApp) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    S().screen_hooked = true;
    QObject::connect(screen, &QScreen::geometryChanged, [](const QRect& r) {
        QScreen* sc = QGuiApplication::primaryScreen();
        const int depth = sc ? sc->depth() : 24;
        for (auto& [id, w] : S().windows)
            Post(id, Msg::DisplayChange, static_cast<WParam>(depth), PackXY(r.width(), r.height()));
    });
}

// The window whose client area the pointer position is reported for: the first one still open.
HostWindow* PointerWindow() {
    return S().windows.empty() ? nullptr : S().windows.begin()->second;
}

void SyncCursor() {
    HostWindow* w = PointerWindow();
    if (!w) return;
    const Qt::CursorShape shape = input::CursorVisible() ? Qt::ArrowCursor : Qt::BlankCursor;
    if (w->client->cursor().shape() != shape) w->client->setCursor(shape);
    input::Point to;
    const bool moved = input::TakeCursorMove(&to);
    if (IsOffscreen()) return; // no real pointer: the fed and requested positions are the truth
    if (moved) QCursor::setPos(w->client->mapToGlobal(detail::ToClientPoint(w, QPoint(to.x, to.y))));
    // The pointer position is wanted also outside the client area, where no move events arrive.
    const QPoint p = detail::ToFramePoint(w, w->client->mapFromGlobal(QCursor::pos()));
    input::FeedPointer(p.x(), p.y());
}

void PollListener() {
    HostState& s = S();
    if (!s.listener || s.polling_listener) return;
    s.polling_listener = true; // a procedure that opens a modal box must not poll again from inside
    const Wnd target = s.command_target;
    s.listener->Poll(
        [target](uint32_t command) { Send(target, Msg::Command, MakeLong(command, kFromMenu), 0); });
    s.polling_listener = false;
}

void PumpOnce() {
    detail::WatchQuitSignal();
    detail::RepaintChangedChildViews();
    if (qApp) QCoreApplication::processEvents(QEventLoop::AllEvents);
    SyncCursor();
    PollListener();
}

bool Front(Message* out, bool remove) {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (!q.messages.empty()) {
        if (out) *out = q.messages.front();
        if (remove) q.messages.pop_front();
        return true;
    }
    if (q.quit_pending) {
        if (out) *out = Message{kNoWnd, Msg::Quit, static_cast<WParam>(q.quit_code), 0, 0};
        if (remove) q.quit_pending = false;
        return true;
    }
    return false;
}

// Qt's own answer to a broken X connection is exit() on the window thread, which tears down what the sound
// and writer threads still use; the process ends at once instead, once the pending deferred writes are on
// disk (data files are written whole, so none is left half written). Every other message goes on to the
// handler that was there before.
QtMessageHandler g_qtMessages = nullptr;
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
    if (msg.startsWith(QLatin1String("The X11 connection broke"))) {
        std::fprintf(stderr, "%s\nthe connection to the display was lost\n", msg.toLocal8Bit().constData());
        std::fflush(stderr);
        plat::FlushDeferredWrites();
        std::_Exit(1);
    }
    if (g_qtMessages) g_qtMessages(type, context, msg);
}

char g_arg0[] = "orrisen";
char* g_argv[] = {g_arg0, nullptr};
int g_argc = 1;

bool Scripted(bool have_answers) {
    return have_answers || IsOffscreen();
}

// The answer of a box closed without a choice (Esc, the frame's button).
BoxAnswer EscapeAnswer(std::uint32_t flags) {
    switch (flags & kBoxButtonsMask) {
    case kBoxOkCancel:
        return BoxAnswer::Cancel;
    case kBoxYesNo:
        return BoxAnswer::No;
    default:
        return BoxAnswer::Ok;
    }
}

// A quit signal: every modal loop that runs ends as if the person had closed its window (a dialog's
// procedure hears Close first), open menus close, and from now on boxes and dialogs are answered at once, so
// that the program's own loop gets back to its orderly quit however deep it was.
void OnQuitSignal() {
    plat::DrainQuitSignalWake();
    S().quitting = true;
    detail::CloseRunningDialogs();
    for (int i = 0; i < 64; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) break;
        popup->close();
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog && dialog->isVisible() && dialog->isModal()) dialog->done(QDialog::Rejected);
    }
}

BoxAnswer FirstButton(std::uint32_t flags) {
    switch (flags & kBoxButtonsMask) {
    case kBoxOkCancel:
        return BoxAnswer::Ok;
    case kBoxYesNo:
        return BoxAnswer::Yes;
    default:
        return BoxAnswer::Ok;
    }
}

bool Offers(std::uint32_t flags, BoxAnswer a) {
    switch (flags & kBoxButtonsMask) {
    case kBoxOkCancel:
        return a == BoxAnswer::Ok || a == BoxAnswer::Cancel;
    case kBoxYesNo:
        return a == BoxAnswer::Yes || a == BoxAnswer::No;
    default:
        return a == BoxAnswer::Ok;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Start-up

bool Init(std::string* why) {
    if (qApp) {
        HookScreen();
        detail::InstallMenuAcceleratorFilter();
        return true;
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool named = platform && *platform;
    if (!named && !(display && *display) && !(wayland && *wayland)) {
        if (why)
            *why = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set (QT_QPA_PLATFORM=offscreen runs "
                   "headless)";
        return false;
    }
    // A display that is named but cannot be reached ends inside Qt's start-up with a fatal message and
    // no way back to the caller. Catch that one case: say why and end with the same code a caller would
    // use for a host that cannot start.
    QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
            if (type == QtFatalMsg) {
                std::fprintf(stderr, "cannot start the window system: %s\n", msg.toLocal8Bit().constData());
                std::fflush(stderr);
                std::_Exit(1);
            }
            std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
        });
    // The menus stay in their window: a desktop's global menu bar would take them out of it, and asking the
    // session bus whether one is there starts a bus connection thread for nothing.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    new QApplication(g_argc, g_argv); // lives for the rest of the process
    qInstallMessageHandler(previous);
    g_qtMessages = qInstallMessageHandler(OnQtMessage);
    LoadQtChinese();
    if (!QGuiApplication::primaryScreen()) {
        if (why) *why = "the window system reports no screen";
        return false;
    }
    QGuiApplication::setQuitOnLastWindowClosed(false);
    HookScreen();
    detail::InstallMenuAcceleratorFilter();
    detail::WatchQuitSignal();
    return true;
}

bool IsOffscreen() {
    return qApp && QGuiApplication::platformName() == QLatin1String("offscreen");
}

void Shutdown() {
    HostState& s = S();
    auto windows = s.windows;
    for (auto& [id, w] : windows) DestroyWindow(id);
    s.classes.clear();
    s.menus.clear();
    s.accels.clear();
    s.listener = nullptr;
    s.command_target = kNoWnd;
    s.work_w = s.work_h = 0;
    s.quitting = false;
    plat::DrainQuitSignalWake();
    {
        Queue& q = TheQueue();
        std::lock_guard<std::mutex> lock(q.mutex);
        q.messages.clear();
        q.quit_pending = false;
        q.quit_code = 0;
    }
    if (qApp) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Messages

bool Peek(Message* out) {
    PumpOnce();
    return Front(out, false);
}

bool Get(Message* out) {
    Message m;
    while (!Front(&m, true)) {
        PumpOnce();
        if (Front(&m, true)) break;
        QThread::msleep(1);
    }
    if (out) *out = m;
    return m.kind != Msg::Quit;
}

bool PopIfAny(Message* out) {
    return Front(out, true);
}

void Post(Wnd wnd, Msg kind, WParam wparam, LParam lparam) {
    PostFull(Message{wnd, kind, wparam, lparam, 0});
}

void PostQuit(int exit_code) {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.quit_pending = true;
    q.quit_code = exit_code;
}

LResult Send(Wnd wnd, Msg kind, WParam wparam, LParam lparam) {
    HostWindow* w = Find(wnd);
    if (!w || !w->cls.proc) return 0;
    return w->cls.proc(wnd, kind, wparam, lparam);
}

LResult Dispatch(const Message& msg) {
    if (msg.wnd == kNoWnd || msg.kind == Msg::Quit) return 0;
    return Send(msg.wnd, msg.kind, msg.wparam, msg.lparam);
}

LResult DefaultHandling(Wnd wnd, Msg kind, WParam wparam, LParam) {
    HostWindow* w = Find(wnd);
    if (!w) return 0;
    switch (kind) {
    case Msg::Close:
        DestroyWindow(wnd);
        return 0;
    case Msg::SysCommand:
        switch (static_cast<SysCmd>(wparam)) {
        case SysCmd::Minimize:
            w->showMinimized();
            break;
        case SysCmd::Restore:
            w->showNormal();
            break;
        case SysCmd::Close:
            Post(wnd, Msg::Close);
            break;
        case SysCmd::Maximize:
            break;
        }
        return 0;
    default:
        return 0;
    }
}

std::size_t QueueLength() {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.messages.size();
}

// ---------------------------------------------------------------------------------------------------------
// Classes and windows

std::uint16_t RegisterClass(const WindowClass& cls) {
    HostState& s = S();
    if (cls.name.empty() || !cls.proc || s.classes.count(cls.name)) return 0;
    s.classes[cls.name] = cls;
    return s.next_class++;
}

bool UnregisterClass(const std::string& name) {
    return S().classes.erase(name) > 0;
}

Wnd CreateWindow(const std::string& class_name, const std::string& caption, int x, int y, int client_w,
                 int client_h) {
    HostState& s = S();
    auto it = s.classes.find(class_name);
    if (!qApp || it == s.classes.end() || client_w <= 0 || client_h <= 0 || client_w > 16384 ||
        client_h > 16384)
        return kNoWnd;
    const Wnd id = s.next_wnd++;
    auto* w = new HostWindow(id, it->second, client_w, client_h);
    w->setWindowTitle(Q(caption));
    auto menu = s.menus.find(it->second.menu_id);
    if (it->second.menu_id != 0 && menu != s.menus.end()) w->BuildMenu(menu->second);
    w->adjustSize();
    w->move(x, y);
    s.windows[id] = w;
    Send(id, Msg::Create);
    return id;
}

void DestroyWindow(Wnd wnd) {
    HostWindow* w = Find(wnd);
    if (!w || w->destroying) return; // a procedure that destroys its window again while told so
    w->destroying = true;
    Send(wnd, Msg::Destroy);
    S().windows.erase(wnd);
    if (S().command_target == wnd) S().command_target = kNoWnd;
    detail::ShmReleaseFrames(w);
    w->hide();
    w->deleteLater();
}

bool IsWindow(Wnd wnd) {
    return Find(wnd) != nullptr;
}

void SetCaption(Wnd wnd, const std::string& caption) {
    if (HostWindow* w = Find(wnd)) w->setWindowTitle(Q(caption));
}

std::string Caption(Wnd wnd) {
    HostWindow* w = Find(wnd);
    return w ? U(w->windowTitle()) : std::string();
}

void ShowWindow(Wnd wnd, bool show) {
    HostWindow* w = Find(wnd);
    if (!w) return;
    if (show) {
        w->show();
        w->client->setFocus();
    } else {
        w->hide();
    }
}

bool IsVisible(Wnd wnd) {
    HostWindow* w = Find(wnd);
    return w && w->isVisible();
}

void UpdateWindow(Wnd wnd) {
    if (Find(wnd)) Send(wnd, Msg::Paint);
}

void SetFocus(Wnd wnd) {
    HostWindow* w = Find(wnd);
    if (!w) return;
    w->activateWindow();
    w->client->setFocus();
}

void SetInputMethodEnabled(Wnd wnd, bool enabled) {
    if (HostWindow* w = Find(wnd)) w->client->setAttribute(Qt::WA_InputMethodEnabled, enabled);
}

bool InputMethodEnabled(Wnd wnd) {
    HostWindow* w = Find(wnd);
    return w && w->client->testAttribute(Qt::WA_InputMethodEnabled);
}

bool GetWindowPos(Wnd wnd, int* x, int* y) {
    HostWindow* w = Find(wnd);
    if (!w) return false;
    const QPoint p = w->pos();
    if (x) *x = p.x();
    if (y) *y = p.y();
    return true;
}

bool MoveWindow(Wnd wnd, int x, int y) {
    HostWindow* w = Find(wnd);
    if (!w) return false;
    // Back from full screen, the window manager may not have put the frame back around the window yet: a
    // move would then take the frame's place for the client area's, and the frame would come back that much
    // further up and left. The frame the window had before full screen places the client area instead.
    // (Without a frame, a move places the client area.)
    const QRect client = w->geometry();
    const QMargins m = w->normal_margins;
    if (!w->full_screen && w->isVisible() && w->frameGeometry() == client)
        w->move(x + m.left(), y + m.top());
    else
        w->move(x, y);
    return true;
}

void GetClientSize(Wnd wnd, int* cw, int* ch) {
    HostWindow* w = Find(wnd);
    if (cw) *cw = w ? w->client->width() : 0;
    if (ch) *ch = w ? w->client->height() : 0;
}

void GetWindowSize(Wnd wnd, int* ww, int* wh) {
    HostWindow* w = Find(wnd);
    const QSize size = w ? w->frameGeometry().size() : QSize(0, 0);
    if (ww) *ww = size.width();
    if (wh) *wh = size.height();
}

void BringToFront(Wnd wnd) {
    HostWindow* w = Find(wnd);
    if (!w) return;
    if (w->isMinimized()) w->showNormal();
    w->raise();
    w->activateWindow();
}

Wnd FindWindowByTitle(const std::string& class_name, const std::string& caption) {
    const QString title = Q(caption);
    for (auto& [id, w] : S().windows)
        if ((class_name.empty() || w->cls.name == class_name) && w->windowTitle() == title) return id;
    return kNoWnd;
}

// ---------------------------------------------------------------------------------------------------------
// Metrics

int SystemMetric(Metric m) {
    QScreen* screen = qApp ? QGuiApplication::primaryScreen() : nullptr;
    const QRect full = screen ? screen->geometry() : QRect(0, 0, 800, 600);
    const QRect work = screen ? screen->availableGeometry() : full;
    switch (m) {
    case Metric::ScreenWidth:
        return full.width();
    case Metric::ScreenHeight:
        return full.height();
    case Metric::WorkWidth:
        return S().work_w > 0 ? S().work_w : work.width();
    case Metric::WorkHeight:
        return S().work_h > 0 ? S().work_h : work.height();
    case Metric::DlgFrameX:
    case Metric::DlgFrameY:
        return 3;
    case Metric::BorderX:
    case Metric::BorderY:
        return 1;
    case Metric::CaptionButton:
        return 18;
    case Metric::MenuHeight:
        return 19;
    case Metric::ScreenDepth:
        return screen ? screen->depth() : 24;
    case Metric::RefreshRate:
        return screen && screen->refreshRate() > 0 ? static_cast<int>(screen->refreshRate() + 0.5) : 60;
    }
    return 0;
}

void OverrideWorkArea(int w, int h) {
    const bool on = w > 0 && h > 0;
    S().work_w = on ? w : 0;
    S().work_h = on ? h : 0;
}

// ---------------------------------------------------------------------------------------------------------
// Image

// Present, PresentImage and ClearPresented: present.cpp.

void detail::ImageToBgr(const QImage& img, std::vector<std::uint8_t>* bgr, int* gw, int* gh) {
    const int iw = img.width(), ih = img.height();
    bgr->assign(static_cast<std::size_t>(iw) * static_cast<std::size_t>(ih) * 3, 0);
    for (int y = 0; y < ih; ++y) {
        const auto* src = reinterpret_cast<const quint32*>(img.constScanLine(y));
        std::uint8_t* dst = bgr->data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(iw) * 3;
        for (int x = 0; x < iw; ++x) {
            dst[3 * x] = static_cast<std::uint8_t>(src[x]);
            dst[3 * x + 1] = static_cast<std::uint8_t>(src[x] >> 8);
            dst[3 * x + 2] = static_cast<std::uint8_t>(src[x] >> 16);
        }
    }
    if (gw) *gw = iw;
    if (gh) *gh = ih;
}

bool GrabClient(Wnd wnd, std::vector<std::uint8_t>* bgr, int* gw, int* gh) {
    HostWindow* w = Find(wnd);
    if (!w || !bgr) return false;
    const QImage img = w->client->grab().toImage().convertToFormat(QImage::Format_RGB32);
    detail::ImageToBgr(img, bgr, gw, gh);
    return true;
}

std::uint64_t PresentCount(Wnd wnd) {
    HostWindow* w = Find(wnd);
    return w ? w->presents : 0;
}

// ---------------------------------------------------------------------------------------------------------
// Menus

void RegisterMenu(int menu_id, std::vector<MenuEntry> entries) {
    S().menus[menu_id] = std::move(entries);
}

bool ReplaceMenu(Wnd wnd, const std::vector<MenuEntry>& entries) {
    HostWindow* w = Find(wnd);
    if (!w) return false;
    if (w->overlay_bar) {
        w->overlay_bar->hide();
        delete w->overlay_bar;
        w->overlay_bar = nullptr;
    }
    w->items.clear();
    for (QMenu* m : w->top_menus) {
        m->hide();
        m->deleteLater();
    }
    w->top_menus.clear();
    w->menuBar()->clear();
    if (w->right_bar) w->right_bar->clear();
    w->in_menu_loop = false;
    w->BuildMenu(entries);
    return true;
}

namespace {
QAction* Item(Wnd wnd, int command) {
    HostWindow* w = Find(wnd);
    if (!w) return nullptr;
    auto it = w->items.find(command);
    return it == w->items.end() ? nullptr : it->second;
}
} // namespace

bool SetMenuItemChecked(Wnd wnd, int command, bool checked) {
    QAction* a = Item(wnd, command);
    if (!a) return false;
    QSignalBlocker block(a);
    // Checkable only while checked: an unchecked command shows no box (see BuildMenu).
    a->setCheckable(true);
    a->setChecked(checked);
    a->setCheckable(checked);
    return true;
}

bool IsMenuItemChecked(Wnd wnd, int command) {
    QAction* a = Item(wnd, command);
    return a && a->isChecked();
}

bool SetMenuItemEnabled(Wnd wnd, int command, bool enabled) {
    QAction* a = Item(wnd, command);
    if (!a) return false;
    a->setEnabled(enabled);
    return true;
}

bool IsMenuItemEnabled(Wnd wnd, int command) {
    QAction* a = Item(wnd, command);
    return a && a->isEnabled();
}

bool SetMenuItemText(Wnd wnd, int command, const std::string& text) {
    QAction* a = Item(wnd, command);
    if (!a) return false;
    a->setText(Q(text));
    return true;
}

std::optional<std::string> MenuItemText(Wnd wnd, int command) {
    QAction* a = Item(wnd, command);
    if (!a) return std::nullopt;
    return U(a->text());
}

std::vector<std::pair<std::string, bool>> MenuBarCaptions(Wnd wnd) {
    std::vector<std::pair<std::string, bool>> out;
    HostWindow* w = Find(wnd);
    if (!w) return out;
    for (QMenu* m : w->top_menus) out.emplace_back(U(m->title()), m->parent() == w->right_bar);
    return out;
}

bool ChooseMenuItem(Wnd wnd, int command) {
    HostWindow* w = Find(wnd);
    QAction* a = Item(wnd, command);
    if (!w || !a || !a->isEnabled()) return false;
    // The chain of popups from the bar down to the item.
    std::vector<QMenu*> chain;
    for (QObject* p = a->parent(); p; p = p->parent()) {
        auto* m = qobject_cast<QMenu*>(p);
        if (!m) break;
        chain.insert(chain.begin(), m);
    }
    if (chain.empty()) return false;
    for (QMenu* m : chain) m->popup(QPoint(0, 0));
    a->trigger();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->hide();
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Accelerators

void RegisterAccelerators(int table_id, std::vector<Accelerator> table) {
    S().accels[table_id] = std::move(table);
}

bool TranslateAccelerator(Wnd wnd, int table_id, const Message& msg) {
    if (msg.kind != Msg::KeyDown && msg.kind != Msg::SysKeyDown) return false;
    auto it = S().accels.find(table_id);
    if (it == S().accels.end()) return false;
    const std::uint32_t mods = msg.mods & (kModAlt | kModControl | kModShift);
    for (const Accelerator& a : it->second) {
        if (a.key != static_cast<int>(msg.wparam) || a.mods != mods) continue;
        const Wnd target = wnd != kNoWnd ? wnd : msg.wnd;
        Send(target, Msg::Command, MakeLong(static_cast<std::uint32_t>(a.command), kFromAccelerator), 0);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Message boxes

namespace {

// Counts a window's expose events.
class ExposeCounter : public QObject {
  public:
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Expose) ++count;
        return false;
    }
};

} // namespace

void detail::ShowOwnerAgain(HostWindow* owner, const QRect& covered) {
    if (!owner || !owner->isVisible() || !qApp) return;
    QWindow* native = owner->windowHandle();
    if (!native || !native->isExposed() || !covered.intersects(owner->frameGeometry())) return;
    // The window manager takes the box's frame away on its own time and the window is exposed once it has;
    // under a compositing manager no expose comes, and the wait ends after a quarter of a second.
    ExposeCounter exposes;
    native->installEventFilter(&exposes);
    QGuiApplication::sync();
    QElapsedTimer waited;
    waited.start();
    while (exposes.count == 0 && waited.elapsed() < 250) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (exposes.count == 0) QThread::msleep(1);
    }
    native->removeEventFilter(&exposes);
    owner->client->repaint();
    QGuiApplication::sync();
}

int detail::BoxMinimumWidth(const QFontMetrics& metrics, const QString& caption) {
    return metrics.horizontalAdvance(caption) * 3 / 2 + 160;
}

BoxAnswer MessageBox(Wnd owner, const std::string& caption, const std::string& text, std::uint32_t flags) {
    BoxScript& b = Script();
    BoxRecord rec{owner, caption, text, flags, BoxAnswer::Ok};
    detail::WatchQuitSignal();
    if (S().quitting) {
        rec.answer = EscapeAnswer(flags);
        b.records.push_back(rec);
        return rec.answer;
    }
    if (Scripted(!b.answers.empty()) || !qApp) {
        BoxAnswer a = FirstButton(flags);
        if (!b.answers.empty()) {
            if (Offers(flags, b.answers.front())) a = b.answers.front();
            b.answers.pop_front();
        }
        rec.answer = a;
        b.records.push_back(rec);
        return a;
    }
    HostWindow* parent = Find(owner);
    QMessageBox box(parent);
    box.setWindowTitle(Q(caption));
    box.setText(Q(text));
    switch (flags & kBoxIconMask) {
    case kBoxIconInfo:
        box.setIcon(QMessageBox::Information);
        break;
    case kBoxIconWarning:
        box.setIcon(QMessageBox::Warning);
        break;
    case kBoxIconError:
        box.setIcon(QMessageBox::Critical);
        break;
    case kBoxIconQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    default:
        break;
    }
    QMessageBox::StandardButton escape = QMessageBox::Ok;
    switch (flags & kBoxButtonsMask) {
    case kBoxOkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        escape = QMessageBox::Cancel;
        break;
    case kBoxYesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        escape = QMessageBox::No;
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    box.setEscapeButton(escape);
    // At least as wide as the title needs on a title bar with an icon and three buttons: a short text
    // never cuts the caption off.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(detail::BoxMinimumWidth(box.fontMetrics(), Q(caption)), 0,
                                      QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.setWindowModality((flags & kBoxSystemModal) || !parent ? Qt::ApplicationModal : Qt::WindowModal);
    if (flags & kBoxForeground) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const int r = box.exec();
    detail::ShowOwnerAgain(parent, box.frameGeometry());
    switch (r) {
    case QMessageBox::Yes:
        rec.answer = BoxAnswer::Yes;
        break;
    case QMessageBox::No:
        rec.answer = BoxAnswer::No;
        break;
    case QMessageBox::Cancel:
        rec.answer = BoxAnswer::Cancel;
        break;
    case QMessageBox::Ok:
        rec.answer = BoxAnswer::Ok;
        break;
    default:
        rec.answer = escape == QMessageBox::No       ? BoxAnswer::No
                     : escape == QMessageBox::Cancel ? BoxAnswer::Cancel
                                                     : BoxAnswer::Ok;
    }
    b.records.push_back(rec);
    return rec.answer;
}

void QueueBoxAnswers(std::vector<BoxAnswer> answers) {
    for (BoxAnswer a : answers) Script().answers.push_back(a);
}

std::vector<BoxRecord> TakeBoxRecords() {
    std::vector<BoxRecord> out;
    out.swap(Script().records);
    return out;
}

void ClearBoxScript() {
    Script().answers.clear();
    Script().records.clear();
}

// ---------------------------------------------------------------------------------------------------------
// File dialogs

namespace {
std::optional<std::string> RunFileDialog(FileDialogKind kind, const FileDialogRequest& req) {
    BoxScript& b = Script();
    detail::WatchQuitSignal();
    if (S().quitting) {
        b.file_records.push_back(FileDialogRecord{kind, req});
        return std::nullopt;
    }
    if (Scripted(!b.file_answers.empty()) || !qApp) {
        b.file_records.push_back(FileDialogRecord{kind, req});
        if (b.file_answers.empty()) return std::nullopt;
        std::optional<std::string> a = b.file_answers.front();
        b.file_answers.pop_front();
        return a;
    }
    HostWindow* parent = Find(req.owner);
    QString start = Q(req.folder);
    if (!req.file_name.empty())
        start = start.isEmpty() ? Q(req.file_name) : start + QLatin1Char('/') + Q(req.file_name);
    QString chosen;
    switch (kind) {
    case FileDialogKind::Open:
        chosen = QFileDialog::getOpenFileName(parent, Q(req.title), start, Q(req.filter));
        break;
    case FileDialogKind::Save: {
        QFileDialog dlg(parent, Q(req.title), start, Q(req.filter));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        if (!req.default_ext.empty()) dlg.setDefaultSuffix(Q(req.default_ext));
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            chosen = dlg.selectedFiles().front();
        break;
    }
    case FileDialogKind::Folder:
        chosen = QFileDialog::getExistingDirectory(parent, Q(req.title), Q(req.folder));
        break;
    }
    b.file_records.push_back(FileDialogRecord{kind, req});
    if (chosen.isEmpty()) return std::nullopt;
    return U(chosen);
}
} // namespace

std::optional<std::string> OpenFileDialog(const FileDialogRequest& req) {
    return RunFileDialog(FileDialogKind::Open, req);
}
std::optional<std::string> SaveFileDialog(const FileDialogRequest& req) {
    return RunFileDialog(FileDialogKind::Save, req);
}
std::optional<std::string> FolderDialog(const FileDialogRequest& req) {
    return RunFileDialog(FileDialogKind::Folder, req);
}

void QueueFileDialogAnswers(std::vector<std::optional<std::string>> answers) {
    for (auto& a : answers) Script().file_answers.push_back(std::move(a));
}

std::vector<FileDialogRecord> TakeFileDialogRecords() {
    std::vector<FileDialogRecord> out;
    out.swap(Script().file_records);
    return out;
}

void ClearFileDialogScript() {
    Script().file_answers.clear();
    Script().file_records.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Running-window commands

void AttachRunningWindowCommands(Wnd target, plat::CommandListener* listener) {
    S().command_target = listener ? target : kNoWnd;
    S().listener = listener;
}

// ---------------------------------------------------------------------------------------------------------
// Qt side

namespace detail {

HostWindow* FindHostWindow(Wnd wnd) {
    return Find(wnd);
}

void WatchQuitSignal() {
    HostState& s = S();
    const int fd = plat::QuitSignalWakeFd();
    if (s.quit_notifier || fd < 0 || !qApp) return;
    s.quit_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
    QObject::connect(s.quit_notifier, &QSocketNotifier::activated, [] { OnQuitSignal(); });
}

bool Quitting() {
    return S().quitting;
}

ClientArea::ClientArea(HostWindow* owner, int w, int h) : QWidget(owner), owner_(owner) {
    setFixedSize(w, h);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAutoFillBackground(false);
}

void ClientArea::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    detail::PaintClient(this, owner_, p, e->region());
    detail::PaintChildViews(owner_, p);
}

bool ClientArea::IsRepeat(const QKeyEvent* e, int code, bool down) {
    const KeySeen before = last_key_;
    last_key_ = KeySeen{code, down, e->timestamp()};
    if (e->isAutoRepeat()) return true;
    // An event the program made itself has no time to go by.
    return down && code && e->timestamp() != 0 && before.code == code && !before.down &&
           before.time == e->timestamp();
}

void ClientArea::Key(QKeyEvent* e, bool down) {
    const int code = VirtualKeyOf(e);
    const std::uint32_t mods = ModsOf(e->modifiers());
    const bool repeat = IsRepeat(e, code, down);
    if (TakeAcceleratorKey(e, down, repeat)) return;
    // An unflagged repeat's release has let the key go: its press holds it again.
    if (!e->isAutoRepeat() && code) input::FeedKey(code, down);
    const bool alt = (mods & kModAlt) || code == input::vk::LAlt || code == input::vk::RAlt;
    if (code && !(e->isAutoRepeat() && !down)) {           // an auto-repeat gives further downs, not ups
        const bool sys = alt || code == input::vk::F1 + 9; // F10 is a system key like those pressed with Alt
        Msg kind = down ? (sys ? Msg::SysKeyDown : Msg::KeyDown) : (sys ? Msg::SysKeyUp : Msg::KeyUp);
        LParam lp = 1;
        if (alt) lp |= kKeyAltBit;
        if (repeat || !down) lp |= kKeyRepeatBit;
        if (!down) lp |= kKeyUpBit;
        PostFull(Message{owner_->id, kind, static_cast<WParam>(MessageKeyOf(code)), lp, mods});
    }
    if (down && !e->text().isEmpty()) {
        for (char32_t c : e->text().toUcs4())
            if (c >= 0x20 || c == '\r' || c == '\b' || c == '\t' || c == 0x1B)
                PostFull(Message{owner_->id, Msg::Char, c, 1, mods});
    }
    e->accept();
}

bool ClientArea::TakeAcceleratorKey(QKeyEvent* e, bool down, bool repeat) {
    const int code = VirtualKeyOf(e);
    const std::uint32_t mods = ModsOf(e->modifiers());
    // A key pressed as an accelerator is the window's command: neither its press nor its release (with or
    // without the modifier still held) reaches the polled keys or the characters, and its repeats are not
    // commands again (an unflagged repeat's release lets the key go, its press holds it again).
    if (code && down && !e->isAutoRepeat()) {
        if (IsAcceleratorKey(MessageKeyOf(code), mods))
            accelerator_keys_.insert(code);
        else
            accelerator_keys_.erase(code); // pressed anew on its own (its release went elsewhere)
    }
    if (!code || !accelerator_keys_.count(code)) return false;
    if (!repeat) {
        const bool alt = mods & kModAlt;
        const Msg kind = down ? (alt ? Msg::SysKeyDown : Msg::KeyDown) : (alt ? Msg::SysKeyUp : Msg::KeyUp);
        LParam lp = 1;
        if (alt) lp |= kKeyAltBit;
        if (!down) lp |= kKeyRepeatBit | kKeyUpBit;
        PostFull(Message{owner_->id, kind, static_cast<WParam>(MessageKeyOf(code)), lp, mods});
        if (!down) accelerator_keys_.erase(code);
    }
    e->accept();
    return true;
}

namespace {

// The window a popup of the menu bar (or of the full-screen bar, which shows the same popups) belongs to.
HostWindow* MenuOwner(QObject* menu) {
    for (QObject* p = menu; p; p = p->parent())
        if (auto* w = dynamic_cast<HostWindow*>(p)) return w;
    return nullptr;
}

// An accelerator pressed while a menu of a window is open (or its menu bar has the keyboard) closes the menu
// and is the window's command, as it is over the client area.
//
// An open popup holds the keyboard, so the keys pressed with Alt are sent to the popup: were it to close on
// Alt's press (as popups do), the key after it would come in addressed to a popup already gone, and be lost
// whenever the program handled Alt before that key was under way (a busy machine). The popup stays open
// while Alt is held, and closes when Alt is let go with no key pressed meanwhile.
class MenuAcceleratorFilter : public QObject {
  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
        // The bar itself has the keyboard after a popup of it closed by a click or by Alt.
        auto* menu = qobject_cast<QMenu*>(o);
        if (!menu && !qobject_cast<QMenuBar*>(o)) return false;
        HostWindow* w = MenuOwner(o);
        if (!w) return false;
        const bool down = e->type() == QEvent::KeyPress;
        auto* key = static_cast<QKeyEvent*>(e);
        const bool repeat = w->client->IsRepeat(key, VirtualKeyOf(key), down);
        if (w->client->TakeAcceleratorKey(key, down, repeat)) {
            alt_alone_ = false;
            if (down) CloseMenus(w);
            return true;
        }
        if (menu && (key->key() == Qt::Key_Alt || key->key() == Qt::Key_AltGr)) {
            if (down) {
                if (!repeat) alt_alone_ = true;
                return true;
            }
            if (!alt_alone_) return false;
            alt_alone_ = false;
            CloseMenus(w);
            return true;
        }
        if (down) alt_alone_ = false;
        return false;
    }

  private:
    static void CloseMenus(HostWindow* w) {
        for (QMenu* m : w->top_menus) m->hide();
    }
    bool alt_alone_ = false; // Alt went down in a popup, and no other key since
};

} // namespace

void InstallMenuAcceleratorFilter() {
    static MenuAcceleratorFilter* filter = nullptr;
    if (filter || !qApp) return;
    filter = new MenuAcceleratorFilter;
    qApp->installEventFilter(filter);
}

void ClientArea::keyPressEvent(QKeyEvent* e) {
    Key(e, true);
}
void ClientArea::keyReleaseEvent(QKeyEvent* e) {
    Key(e, false);
}

void ClientArea::Button(QMouseEvent* e, bool down, bool dbl) {
    int code = 0;
    Msg kind = Msg::Null;
    switch (e->button()) {
    case Qt::LeftButton:
        code = input::vk::LButton;
        kind = dbl ? Msg::LButtonDblClk : down ? Msg::LButtonDown : Msg::LButtonUp;
        break;
    case Qt::RightButton:
        code = input::vk::RButton;
        kind = dbl ? Msg::RButtonDblClk : down ? Msg::RButtonDown : Msg::RButtonUp;
        break;
    case Qt::MiddleButton:
        code = input::vk::MButton;
        kind = dbl ? Msg::MButtonDblClk : down ? Msg::MButtonDown : Msg::MButtonUp;
        break;
    default:
        return;
    }
    if (dbl && !owner_->cls.double_clicks)
        kind = code == input::vk::LButton   ? Msg::LButtonDown
               : code == input::vk::RButton ? Msg::RButtonDown
                                            : Msg::MButtonDown;
    const QPoint pos = detail::ToFramePoint(owner_, e->position().toPoint());
    input::FeedPointer(pos.x(), pos.y());
    input::FeedKey(code, down);
    Post(owner_->id, kind, MouseFlagsOf(e->buttons(), e->modifiers()), PackXY(pos.x(), pos.y()));
    e->accept();
}

void ClientArea::mousePressEvent(QMouseEvent* e) {
    Button(e, true, false);
}
void ClientArea::mouseReleaseEvent(QMouseEvent* e) {
    Button(e, false, false);
}
void ClientArea::mouseDoubleClickEvent(QMouseEvent* e) {
    Button(e, true, true);
}

void ClientArea::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = detail::ToFramePoint(owner_, e->position().toPoint());
    input::FeedPointer(pos.x(), pos.y());
    Post(owner_->id, Msg::MouseMove, MouseFlagsOf(e->buttons(), e->modifiers()), PackXY(pos.x(), pos.y()));
}

void ClientArea::wheelEvent(QWheelEvent* e) {
    const int delta = e->angleDelta().y();
    if (delta != 0) {
        const QPoint pos = detail::ToFramePoint(owner_, e->position().toPoint());
        const std::uint32_t flags = MouseFlagsOf(e->buttons(), e->modifiers());
        Post(owner_->id, Msg::MouseWheel,
             MakeLong(flags, static_cast<std::uint32_t>(static_cast<std::int16_t>(delta))),
             PackXY(pos.x(), pos.y()));
    }
    e->accept();
}

void ClientArea::focusOutEvent(QFocusEvent* e) {
    // The releases of keys held now will go to another window: forget them.
    input::ReleaseAll();
    accelerator_keys_.clear();
    last_key_ = KeySeen{};
    QWidget::focusOutEvent(e);
}

HostWindow::HostWindow(Wnd wid, const WindowClass& c, int client_w, int client_h)
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      id(wid), cls(c), frame_w(client_w), frame_h(client_h) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    client = new ClientArea(this, client_w, client_h);
    setCentralWidget(client);
    // Only the client area is black; the menu bar keeps the desktop's colours so its captions stay readable.
    QPalette pal = client->palette();
    pal.setColor(QPalette::Window, Qt::black);
    client->setPalette(pal);
    client->setAutoFillBackground(true);
    if (layout()) layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void HostWindow::BuildMenu(const std::vector<MenuEntry>& entries) {
    QMenuBar* bar = menuBar();
    std::vector<QMenu*> stack;
    for (const MenuEntry& e : entries) {
        switch (e.kind) {
        case MenuEntry::PopupBegin: {
            QMenu* m = nullptr;
            if (stack.empty()) {
                QMenuBar* target = bar;
                if (e.right_aligned) {
                    if (!right_bar) {
                        right_bar = new QMenuBar(bar);
                        bar->setCornerWidget(right_bar, Qt::TopRightCorner);
                    }
                    target = right_bar;
                }
                m = new QMenu(Q(e.text), target);
                target->addMenu(m);
                top_menus.push_back(m);
                QObject::connect(m, &QMenu::aboutToShow, [this]() {
                    if (in_menu_loop) return;
                    in_menu_loop = true;
                    Post(id, Msg::InitMenu);
                });
                QObject::connect(m, &QMenu::aboutToHide, [this]() {
                    // Moving from one popup of the bar to the next hides one and shows the other: only
                    // when none is open a moment later has the menu closed. The item's Command, posted
                    // while the popup hides, comes first.
                    QTimer::singleShot(0, this, [this]() { CheckMenuLoopEnd(); });
                });
            } else {
                m = stack.back()->addMenu(Q(e.text));
            }
            stack.push_back(m);
            break;
        }
        case MenuEntry::PopupEnd:
            if (!stack.empty()) stack.pop_back();
            break;
        case MenuEntry::Separator:
            if (!stack.empty()) stack.back()->addSeparator();
            break;
        case MenuEntry::Item: {
            if (stack.empty()) break; // items sit in popups
            QAction* a = stack.back()->addAction(Q(e.text));
            // A command shows a check mark only while the program has it checked; commands that are
            // actions never show a box.
            a->setCheckable(e.checked);
            a->setChecked(e.checked);
            a->setEnabled(!e.grayed);
            const int command = e.command;
            QObject::connect(a, &QAction::triggered, [this, a, command](bool checked) {
                // Check marks follow the program, not the click.
                QSignalBlocker block(a);
                if (a->isCheckable()) a->setChecked(!checked);
                Post(id, Msg::Command, MakeLong(static_cast<std::uint32_t>(command), kFromMenu), 0);
            });
            items[command] = a;
            break;
        }
        }
    }
    // The bar lays out its corner once, when the corner is set: set it again now that it holds its popups,
    // or it stays empty until something else lays the bar out.
    if (right_bar) {
        right_bar->adjustSize();
        bar->setCornerWidget(right_bar, Qt::TopRightCorner);
    }
}

void HostWindow::CheckMenuLoopEnd() {
    if (!in_menu_loop) return;
    for (QMenu* m : top_menus)
        if (m->isVisible()) return;
    in_menu_loop = false;
    Post(id, Msg::ExitMenuLoop);
}

void HostWindow::closeEvent(QCloseEvent* e) {
    // The program decides (it may ask first); the window stays until it is destroyed.
    e->ignore();
    Post(id, Msg::Close);
}

void HostWindow::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ActivationChange) {
        const bool active = isActiveWindow();
        if (!active) input::ReleaseAll();
        Post(id, Msg::Activate, active ? 1 : 0, 0);
    } else if (e->type() == QEvent::WindowStateChange) {
        const auto* sc = static_cast<QWindowStateChangeEvent*>(e);
        const bool was_min = sc->oldState() & Qt::WindowMinimized;
        if (windowState() & Qt::WindowMaximized) {
            // A window of fixed size is never maximised: tell the program, which may go full screen.
            setWindowState(windowState() & ~Qt::WindowMaximized);
            Post(id, Msg::SysCommand, static_cast<WParam>(SysCmd::Maximize), 0);
        } else if ((windowState() & Qt::WindowMinimized) && !was_min) {
            Post(id, Msg::SysCommand, static_cast<WParam>(SysCmd::Minimize), 0);
            Post(id, Msg::Size, kSizeMinimized, PackXY(client->width(), client->height()));
        } else if (!(windowState() & Qt::WindowMinimized) && was_min) {
            Post(id, Msg::Size, kSizeRestored, PackXY(client->width(), client->height()));
        }
    }
    QMainWindow::changeEvent(e);
}

void HostWindow::moveEvent(QMoveEvent* e) {
    const QPoint p = client->mapToGlobal(QPoint(0, 0));
    Post(id, Msg::Move, 0, PackXY(p.x(), p.y()));
    QMainWindow::moveEvent(e);
}

} // namespace detail
} // namespace plat::host
