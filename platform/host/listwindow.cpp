// Modeless list windows over Qt Widgets.
#include "platform/host/listwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <map>

#include "platform/codepage/codepage.h"

namespace plat::host {

namespace {

constexpr Wnd kFirstListWindow = 0x7F000001u;
// Room a window manager's title bar and frame take above and below a window.
constexpr int kTitleBarRoom = 40;

class ListHostWindow;

struct ListControl {
    QListWidget* widget = nullptr;
    int top = 0;
};

struct Entry {
    QPointer<ListHostWindow> window;
    WndProc proc = nullptr;
    Wnd owner = kNoWnd;
    std::map<int, ListControl> lists;
};

std::map<Wnd, Entry> g_windows;
Wnd g_nextId = kFirstListWindow;
// Depth of procedure calls made from inside a window's own Qt event; a window destroyed there is deleted
// once Qt has left the event.
int g_inWindowEvent = 0;

Entry* Find(Wnd wnd) {
    auto it = g_windows.find(wnd);
    return it == g_windows.end() ? nullptr : &it->second;
}

ListControl* FindList(Wnd wnd, int listId) {
    Entry* e = Find(wnd);
    if (!e) return nullptr;
    auto it = e->lists.find(listId);
    return it == e->lists.end() ? nullptr : &it->second;
}

class ListHostWindow : public QWidget {
  public:
    explicit ListHostWindow(Wnd id) : QWidget(nullptr, Qt::Window), id_(id) {}

  protected:
    // The user's close goes to the procedure, which decides; Qt's own close is refused.
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        const Wnd id = id_;
        QTimer::singleShot(0, this, [id] { RequestCloseListWindow(id); });
    }

  private:
    Wnd id_;
};

LResult CallProc(Wnd wnd, Msg kind) {
    Entry* e = Find(wnd);
    if (!e || !e->proc) return 0;
    return e->proc(wnd, kind, 0, 0);
}

// The dialog font: "宋体" at 9 points, else any font for Chinese or Japanese text, else the default.
QFont DialogFont() {
    static const QFont font = [] {
        const QStringList families = QFontDatabase::families();
        QString chosen;
        for (const QString& name :
             {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun")})
            if (families.contains(name)) {
                chosen = name;
                break;
            }
        for (auto system : {QFontDatabase::SimplifiedChinese, QFontDatabase::TraditionalChinese,
                            QFontDatabase::Japanese, QFontDatabase::Korean}) {
            if (!chosen.isEmpty()) break;
            const QStringList cjk = QFontDatabase::families(system);
            if (!cjk.isEmpty()) chosen = cjk.front();
        }
        QFont f = chosen.isEmpty() ? QApplication::font() : QFont(chosen);
        f.setPointSize(9);
        return f;
    }();
    return font;
}

} // namespace

void DialogUnitsToPixels(int duX, int duY, int* px, int* py) {
    const QFontMetrics m(DialogFont());
    // The base width is the mean of the Latin letters' advances, as dialog units have always been: a CJK
    // face's own average counts its full-width glyphs and would make the windows twice as wide.
    const int letters =
        m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const int avg = letters > 0 ? (letters + 26) / 52 : 8;
    const int height = m.height() > 0 ? m.height() : 16;
    if (px) *px = duX * avg / 4;
    if (py) *py = duY * height / 8;
}

Wnd CreateListWindow(const ListWindowSpec& spec, WndProc proc) {
    if (!QApplication::instance()) return kNoWnd;
    const Wnd id = g_nextId++;
    auto* w = new ListHostWindow(id);
    w->setWindowTitle(QString::fromStdString(spec.caption));
    w->setFont(DialogFont());
    // A developer's view beside the game: it never takes the keyboard from the window it watches.
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    int cw = 0, ch = 0;
    DialogUnitsToPixels(spec.width, spec.height, &cw, &ch);
    int lx = 0, ly = 0, lw = 0, lh = 0;
    DialogUnitsToPixels(spec.listX, spec.listY, &lx, &ly);
    DialogUnitsToPixels(spec.listWidth, spec.listHeight, &lw, &lh);
    // No taller than the screen's free area with a title bar above it: the list gives up what is cut.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const int room = screen->availableGeometry().height() - kTitleBarRoom;
        if (room > 0 && ch > room) {
            lh = std::max(0, lh - (ch - room));
            ch = room;
        }
    }
    w->setFixedSize(cw, ch);
    auto* list = new QListWidget(w);
    list->setGeometry(lx, ly, lw, lh);
    list->setUniformItemSizes(true);
    // Flat scroll bars, painted by plain fills: the default style's shaded ones are drawn row by row by a
    // pool of Qt's own threads once they are tall.
    list->setStyleSheet("QScrollBar { background: palette(window); width: 16px; height: 16px; }"
                        "QScrollBar::handle { background: palette(mid); min-height: 20px; min-width: 20px; }"
                        "QScrollBar::add-line, QScrollBar::sub-line { background: palette(button); width: "
                        "16px; height: 16px; }");
    Entry& e = g_windows[id];
    e.window = w;
    e.proc = proc;
    e.owner = spec.owner;
    e.lists[spec.listId].widget = list;
    CallProc(id, Msg::Create);
    if (Find(id) && w) w->show();
    return Find(id) ? id : kNoWnd;
}

void DestroyListWindow(Wnd wnd) {
    if (!Find(wnd)) return;
    CallProc(wnd, Msg::Destroy);
    Entry* e = Find(wnd);
    if (!e) return;
    QPointer<ListHostWindow> w = e->window;
    g_windows.erase(wnd);
    if (!w) return;
    w->hide();
    if (g_inWindowEvent > 0)
        w->deleteLater();
    else
        delete w.data();
}

bool IsListWindow(Wnd wnd) {
    return Find(wnd) != nullptr;
}

void RequestCloseListWindow(Wnd wnd) {
    if (!Find(wnd)) return;
    ++g_inWindowEvent;
    CallProc(wnd, Msg::Close);
    --g_inWindowEvent;
}

bool MoveListWindow(Wnd wnd, int x, int y) {
    Entry* e = Find(wnd);
    if (!e || !e->window) return false;
    e->window->move(x, y);
    return true;
}

bool GetListWindowPos(Wnd wnd, int* x, int* y) {
    Entry* e = Find(wnd);
    if (!e || !e->window) return false;
    const QPoint p = e->window->pos();
    if (x) *x = p.x();
    if (y) *y = p.y();
    return true;
}

bool GetListWindowSize(Wnd wnd, int* w, int* h) {
    Entry* e = Find(wnd);
    if (!e || !e->window) return false;
    if (w) *w = e->window->width();
    if (h) *h = e->window->height();
    return true;
}

int ListAddLine(Wnd wnd, int listId, std::string_view bytes936) {
    ListControl* l = FindList(wnd, listId);
    if (!l || !l->widget) return -1;
    l->widget->addItem(QString::fromStdString(cp::ToUtf8(cp::CodePage::k936, bytes936)));
    return l->widget->count() - 1;
}

int ListCount(Wnd wnd, int listId) {
    ListControl* l = FindList(wnd, listId);
    return l && l->widget ? l->widget->count() : 0;
}

bool ListSetTopItem(Wnd wnd, int listId, int index) {
    ListControl* l = FindList(wnd, listId);
    if (!l || !l->widget) return false;
    const int count = l->widget->count();
    if (index >= count) index = count - 1;
    if (index < 0) index = 0;
    l->top = index;
    if (count > 0) l->widget->scrollToItem(l->widget->item(index), QAbstractItemView::PositionAtTop);
    return true;
}

int ListTopItem(Wnd wnd, int listId) {
    ListControl* l = FindList(wnd, listId);
    return l ? l->top : -1;
}

std::vector<std::string> ListLines(Wnd wnd, int listId) {
    std::vector<std::string> out;
    ListControl* l = FindList(wnd, listId);
    if (!l || !l->widget) return out;
    for (int i = 0; i < l->widget->count(); i++) out.push_back(l->widget->item(i)->text().toStdString());
    return out;
}

} // namespace plat::host
