// Modeless list windows: a small window with a caption and one list control, sized in dialog units, for
// the engine's developer views. Lines arrive as code-page 936 bytes and are shown converted to UTF-8.
//
// Each window has a procedure of the host's kind: it receives Create once the window exists (before it is
// shown), Close when the user closes it (the window stays until the procedure destroys it) and Destroy
// just before it goes. The window ids are host window ids of their own range.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host.h"

namespace plat::host {

struct ListWindowSpec {
    std::string caption;
    Wnd owner = kNoWnd;
    // Window client size and the list's rectangle, in dialog units.
    int width = 0;
    int height = 0;
    int listId = 0;
    int listX = 0;
    int listY = 0;
    int listWidth = 0;
    int listHeight = 0;
};

// Creates the window, sends Create to the procedure and shows it. 0 when the host is not up.
Wnd CreateListWindow(const ListWindowSpec& spec, WndProc proc);
// Sends Destroy, then removes the window. Nothing for an id that is no list window.
void DestroyListWindow(Wnd wnd);
bool IsListWindow(Wnd wnd);
// Asks the window to close as the user would: the procedure gets Close.
void RequestCloseListWindow(Wnd wnd);

// Position of the window's outer top-left corner on the screen.
bool MoveListWindow(Wnd wnd, int x, int y);
bool GetListWindowPos(Wnd wnd, int* x, int* y);
// Size of the window's client area in pixels.
bool GetListWindowSize(Wnd wnd, int* w, int* h);

// Appends a line (code-page 936 bytes) to list `listId`; its index, or -1 when there is no such list.
int ListAddLine(Wnd wnd, int listId, std::string_view bytes936);
int ListCount(Wnd wnd, int listId);
// Scrolls so that item `index` (limited to the items) is the first in view; false without the list.
bool ListSetTopItem(Wnd wnd, int listId, int index);
// The item set as first in view (0 for an empty list, -1 without the list).
int ListTopItem(Wnd wnd, int listId);
// The lines of the list as shown (UTF-8).
std::vector<std::string> ListLines(Wnd wnd, int listId);

// Dialog units to pixels with the dialog font: x × average character width / 4, y × height / 8.
void DialogUnitsToPixels(int duX, int duY, int* px, int* py);

} // namespace plat::host
