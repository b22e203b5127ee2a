// The mini-game's window layer: one SDL2 window per framework window, created, shown and pumped on the
// thread that created it (the window thread, which also starts SDL video). It offers what the mini-game's
// window code calls: window classes with their procedures, the system classes, dialog templates by name,
// windows with user data and a replaceable procedure, a message queue (SDL's event queue) with post, send,
// get and peek, the cursor's display count, system metrics, and the hand-off of finished frames, which the
// window thread shows through an SDL renderer.
//
// Tests run it under SDL's dummy video driver: the software renderer draws into memory and the frame last
// shown can be read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::gamehost {

struct WindowRec;
using Hwnd = WindowRec*;
using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;
using WndProc = LResult (*)(Hwnd, uint32_t, WParam, LParam);
using DlgProc = intptr_t (*)(Hwnd, uint32_t, WParam, LParam);

// Message numbers and parameter codes. The mini-game's hooks compare these numbers, so they keep the values
// of the system the game was written for; 0x8001 and 0x8002 are the game's own and pass through unchanged.
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_NCDESTROY = 0x0082;
constexpr uint32_t WM_INITDIALOG = 0x0110;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_APP = 0x8000;

constexpr WParam SIZE_RESTORED = 0;
constexpr WParam SIZE_MINIMIZED = 1;
constexpr WParam SIZE_MAXIMIZED = 2;
// The maximise command, from the caption button (0xF030) and from a double click on the caption (0xF032).
constexpr WParam SC_MAXIMIZE = 0xF030;
constexpr WParam SC_MAXIMIZE2 = 0xF032;
// Asked of every top-level window once a second: a non-zero answer keeps the desktop's screen saver off.
constexpr WParam SC_SCREENSAVE = 0xF140;

// Window styles (the game's settings carry them as numbers: 0x10CA0000, 0xCA0000, 0x90000000).
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_CHILD = 0x40000000u;
constexpr uint32_t WS_MINIMIZE = 0x20000000u;
constexpr uint32_t WS_VISIBLE = 0x10000000u;
constexpr uint32_t WS_MAXIMIZE = 0x01000000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
constexpr uint32_t WS_THICKFRAME = 0x00040000u;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000u;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000u;

constexpr int CW_USEDEFAULT = int(0x80000000u);
constexpr int GWL_WNDPROC = -4;
constexpr int GWL_STYLE = -16;
constexpr int GWL_USERDATA = -21;
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;
constexpr uint32_t SWP_NOSIZE = 0x0001;
constexpr uint32_t SWP_NOMOVE = 0x0002;
constexpr uint32_t SWP_NOZORDER = 0x0004;
constexpr uint32_t SWP_SHOWWINDOW = 0x0040;
inline const Hwnd HWND_NOTOPMOST = reinterpret_cast<Hwnd>(intptr_t(-2));
constexpr uint32_t PM_NOREMOVE = 0;
constexpr uint32_t PM_REMOVE = 1;
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int BLACK_BRUSH = 4;
constexpr int WHITE_BRUSH = 0;

// The nominal frame the layer counts around a client area: borders of 3 pixels, a caption of 19 and a menu
// bar of 19. An outer size maps back to exactly the client size.
constexpr int kFrameBorder = 3;
constexpr int kFrameCaption = 19;
constexpr int kFrameMenu = 19;

struct Msg {
    Hwnd hwnd = nullptr;
    uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct ClassInfo {
    uint32_t style = 0;
    WndProc proc = nullptr;
    void* instance = nullptr;
    void* icon = nullptr;
    void* smallIcon = nullptr;
    void* cursor = nullptr;
    int brush = BLACK_BRUSH;
    std::string menuName;
    std::string className;
};

// ---- classes and resources ----
bool GetClassInfo(void* instance, const std::string& name, ClassInfo* info);
bool RegisterClass(const ClassInfo& info);
// Exactly "BUTTON", "COMBOBOX", "EDIT", "LISTBOX", "MDICLIENT", "SCROLLBAR", "STATIC" (case-sensitive).
bool IsSystemWindowClass(const std::string& name);
// The stand-in procedure of a system class, and how many messages it has been given (for tests).
WndProc SystemClassProc(const std::string& name);
int SystemClassMessages(const std::string& name);
// Icons and menus are sought by name; the program carries none, so these are null and false.
void* LoadIcon(void* instance, const char* name);
void* LoadCursorArrow();
bool HasMenuResource(const char* name);
// Dialog templates by name (client size and style); the game registers none.
void RegisterDialogTemplate(const std::string& name, int width, int height, uint32_t style);
void ClearDialogTemplatesForTest();
// Forgets every registered class (for tests).
void ClearClassesForTest();

// ---- windows ----
// Must run on the thread that is to own and pump the window. Null when the class is unknown, the video
// could not start or no SDL window could be made.
Hwnd CreateWindowEx(uint32_t exStyle, const std::string& className, const std::string& caption,
                    uint32_t style, int x, int y, int width, int height, Hwnd parent, void* menu,
                    void* instance, void* param);
Hwnd CreateDialogParam(void* instance, const char* templateName, Hwnd parent, DlgProc proc, LParam param);
bool IsWindow(Hwnd hwnd);
LParam GetWindowLong(Hwnd hwnd, int index);
// Returns the previous value (0 for a bad window or index).
LParam SetWindowLong(Hwnd hwnd, int index, LParam value);
bool ShowWindow(Hwnd hwnd, int command);
bool SetWindowPos(Hwnd hwnd, Hwnd after, int x, int y, int cx, int cy, uint32_t flags);
bool AdjustWindowRect(Rect* rect, uint32_t style, bool menu);
void* GetMenu(Hwnd hwnd);
bool SetMenu(Hwnd hwnd, void* menu);
Hwnd SetFocus(Hwnd hwnd);
Hwnd GetFocus();
bool IsIconic(Hwnd hwnd);
bool IsZoomed(Hwnd hwnd);
bool IsWindowVisible(Hwnd hwnd);
int GetSystemMetrics(int index);
LResult DefWindowProc(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);
LResult CallWindowProc(WndProc proc, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);
// The system's cursor display count (platform/input's counter), shown through SDL's cursor; the new count.
int ShowCursor(bool show);
// Null hides the cursor over the windows until a cursor is set again; the previous cursor (null when hidden,
// else the arrow, which is null here too).
void* SetCursor(void* cursor);
// Keys reach the program unconverted: SDL's text input is stopped (on the owning thread).
void StopTextInput();

// ---- the message queue ----
// Any thread. False for a window that does not exist.
bool PostMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);
// On the owning thread the procedure is called directly; from another thread the call waits until the owner
// has run it in its next get or peek.
LResult SendMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);
void PostQuitMessage(int code);
// Waits for a message of the calling thread's windows: 0 for WM_QUIT, else 1 (-1 is never returned here).
int GetMessage(Msg* msg, Hwnd hwnd, uint32_t first, uint32_t last);
bool PeekMessage(Msg* msg, Hwnd hwnd, uint32_t first, uint32_t last, uint32_t remove);
bool TranslateMessage(const Msg* msg);
LResult DispatchMessage(const Msg* msg);
// No accelerator tables exist here: 0.
int TranslateAccelerator(Hwnd hwnd, void* table, Msg* msg);

// ---- frames ----
// Any thread: copies a 32-bit frame (B, G, R, x) into the window's hand-off slot, replacing a frame not yet
// shown, and wakes the window thread, which shows it: 1:1 in a window, scaled into a centred 4:3 area with
// black bars in full screen.
void SubmitFrame(Hwnd hwnd, const uint32_t* pixels, int width, int height, int pitchPixels);
// Reads every shown picture back from the renderer, so that ShownFrame has it (off at start: it costs a
// copy).
void EnableFrameReadback(bool on);
// The window's picture as the window thread last rendered it (read back from the renderer), its size and a
// count of the frames shown. False before the first.
bool ShownFrame(Hwnd hwnd, std::vector<uint32_t>* pixels, int* width, int* height, uint64_t* serial);
// Waits (real time) until more than `after` frames have been shown; false on time-out.
bool WaitFrameShown(Hwnd hwnd, uint64_t after, int timeoutMs);
// The client size of a window (0 x 0 for none).
void ClientSize(Hwnd hwnd, int* width, int* height);
// Switches the SDL window between a decorated window and desktop full screen (on the owning thread).
bool SetDesktopFullScreen(Hwnd hwnd, bool fullScreen);

// ---- the desktop ----
struct DesktopMode {
    int width = 0;
    int height = 0;
    int refreshRate = 0;
    int bitsPerPixel = 0;
    bool valid = false;
};
// Read from SDL when video has started (by the first window); before that, video is started for the query.
DesktopMode GetDesktopMode();

// The area a frame fills in a full-screen window of the given size: the largest centred 4:3 rectangle.
Rect LetterboxRect(int outputWidth, int outputHeight);

// ---- for tests ----
// How many quit messages get or peek has taken so far.
int QuitMessagesSeen();
struct WindowState {
    bool exists = false;
    bool visible = false;
    bool fullScreen = false;
    bool decorated = false;
    bool resizable = false;
    int x = 0, y = 0, width = 0, height = 0; // SDL window position and client size
    std::string title;
};
// Read on the owning thread's last pump (any thread may ask).
WindowState Inspect(Hwnd hwnd);
// Pushes an SDL event (an SDL_Event*) and wakes the window thread.
void PushSdlEvent(const void* event);
// True when the SDL cursor is shown.
bool SdlCursorShown();
// True while SetCursor(null) keeps the cursor hidden; the reset shows it again.
bool IsCursorCleared();
void ResetCursorForTest();
// True while the desktop's screen saver is held off (the last once-a-second question was refused).
bool ScreenSaverInhibited();

} // namespace plat::gamehost
