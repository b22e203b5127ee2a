// Qt side of a host window (private to platform/host).
#pragma once

#include "platform/host/host.h"

#include <QImage>
#include <QMainWindow>
#include <QWidget>

#include <map>

class QAction;
class QMenu;
class QMenuBar;

namespace plat::host::detail {

class HostWindow;

// The client area: exactly the size asked for; paints the last presented image scaled to fill it.
class ClientArea : public QWidget {
  public:
    ClientArea(HostWindow* owner, int w, int h);
    QImage image; // RGB32 copy of the last presented frame; null when none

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

    void BuildMenu(const std::vector<MenuEntry>& entries);

  protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

  private:
    void CheckMenuLoopEnd();
};

// The Qt window behind an id (tests drive it with real Qt events); nullptr when none.
HostWindow* FindHostWindow(Wnd wnd);

} // namespace plat::host::detail
