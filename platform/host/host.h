// The window host: windows, our own message queue, menus, accelerators, message boxes, file dialogs and
// the screen image shown in a window. Backed by Qt Widgets; runs headless on Qt's offscreen platform.
//
// The engine keeps the classic structure: a window procedure per window class, and a loop that peeks one
// message, dispatches it and runs a frame. Qt's own event handlers never call a window procedure: they
// only post messages to our queue (Peek lets Qt process its pending events once, then looks at the
// queue). Send calls the procedure at once. So nothing re-enters the frame loop from inside Qt.
//
// Texts are UTF-8 throughout; callers convert code-page bytes before handing them over.
// Everything here runs on the window thread, except Post/PostQuit, which any thread may call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plat {
class CommandListener;
}

namespace plat::host {

// ---------------------------------------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------------------------------------

// Brings the host up (creates the Qt application object once). Returns false with a reason in *why when
// no window system can be reached; the caller prints it and exits 1. Calling it again is harmless.
bool Init(std::string* why);
// True when running on the offscreen platform (tests, headless runs): boxes and file dialogs are scripted.
bool IsOffscreen();
// Destroys every window and forgets classes, menus, accelerator tables and queued messages. The Qt
// application object stays for the rest of the process (Qt cannot be started twice).
void Shutdown();

// ---------------------------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------------------------

using Wnd = std::uint32_t; // window id; 0 is no window
constexpr Wnd kNoWnd = 0;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// Our own message kinds. Parameter packing (low word = bits 0-15, high word = bits 16-31):
//   Create, Destroy, Close, Paint, InitMenu, ExitMenuLoop: no parameters.
//   Activate:     wparam low word 0 inactive, 1 active, 2 activated by a click.
//   Command:      wparam low word = command number, high word = CommandSource; lparam 0.
//   KeyDown/KeyUp, SysKeyDown/SysKeyUp (keys pressed with Alt held, and F10):
//                 wparam = virtual-key code (platform/input/input.h); lparam low word = repeat count (1),
//                 bit 29 = Alt held, bit 30 = key was already down (auto-repeat), bit 31 = key going up.
//   Char:         wparam = Unicode code point of the typed character.
//   MouseMove, [LMR]ButtonDown/Up/DblClk:
//                 wparam = MouseFlags of the buttons and modifiers held; lparam low/high word = client x/y
//                 as signed 16-bit values.
//   MouseWheel:   wparam low word = MouseFlags, high word = signed delta (120 per notch, positive away
//                 from the user); lparam low/high word = client x/y.
//   Move:         lparam low/high word = screen x/y of the client area's top-left corner (signed).
//   Size:         wparam = SizeKind; lparam low/high word = client width/height (posted when the window
//                 is minimised or restored; the size itself never changes).
//   SysCommand:   wparam = SysCmd. The window manager acts before the program hears of it: Minimize is
//                 posted once the window was minimised, Maximize when the manager tried to maximise it
//                 (the host has already put it back).
//   DisplayChange: wparam = bits per pixel; lparam low/high word = screen width/height.
//   Timer:        wparam = timer id (reserved: nothing in the host posts it yet).
//   Quit:         wparam = exit code (never dispatched; Get returns false for it).
enum class Msg : std::uint32_t {
    Null = 0,
    Create,
    Destroy,
    Activate,
    Paint,
    Close,
    Quit,
    Command,
    InitMenu,
    ExitMenuLoop,
    KeyDown,
    KeyUp,
    SysKeyDown,
    SysKeyUp,
    Char,
    MouseMove,
    LButtonDown,
    LButtonUp,
    LButtonDblClk,
    RButtonDown,
    RButtonUp,
    RButtonDblClk,
    MButtonDown,
    MButtonUp,
    MButtonDblClk,
    MouseWheel,
    Move,
    Size,
    SysCommand,
    DisplayChange,
    Timer,
    User = 0x1000, // first number free for the program's own messages
};

enum CommandSource : std::uint32_t { kFromMenu = 0, kFromAccelerator = 1 };
enum MouseFlags : std::uint32_t {
    kMouseLeft = 1u << 0,
    kMouseRight = 1u << 1,
    kMouseShift = 1u << 2,
    kMouseControl = 1u << 3,
    kMouseMiddle = 1u << 4,
};
enum SizeKind : std::uint32_t { kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2 };
enum class SysCmd : std::uint32_t { Minimize = 1, Maximize, Restore, Close };

constexpr LParam kKeyAltBit = LParam(1) << 29;
constexpr LParam kKeyRepeatBit = LParam(1) << 30;
constexpr LParam kKeyUpBit = LParam(1) << 31;

inline std::uint32_t MakeLong(std::uint32_t lo, std::uint32_t hi) {
    return (lo & 0xFFFFu) | ((hi & 0xFFFFu) << 16);
}
inline std::uint16_t LoWord(std::uintptr_t v) {
    return static_cast<std::uint16_t>(v & 0xFFFFu);
}
inline std::uint16_t HiWord(std::uintptr_t v) {
    return static_cast<std::uint16_t>((v >> 16) & 0xFFFFu);
}
inline std::int16_t SignedLoWord(std::uintptr_t v) {
    return static_cast<std::int16_t>(LoWord(v));
}
inline std::int16_t SignedHiWord(std::uintptr_t v) {
    return static_cast<std::int16_t>(HiWord(v));
}

struct Message {
    Wnd wnd = kNoWnd; // 0 for a message to the thread (Quit)
    Msg kind = Msg::Null;
    WParam wparam = 0;
    LParam lparam = 0;
    std::uint32_t mods = 0; // for key messages: KeyMods held when the key event arrived
};

enum KeyMods : std::uint32_t { kModAlt = 1u << 0, kModControl = 1u << 1, kModShift = 1u << 2 };

using WndProc = LResult (*)(Wnd wnd, Msg kind, WParam wparam, LParam lparam);

// Lets Qt process its pending events once, then copies the first queued message to *out without
// removing it. Also delivers a waiting running-window command (see AttachRunningWindowCommands).
// A posted quit is reported only once no other message is queued.
bool Peek(Message* out);
// Removes the first message into *out, waiting for one when the queue is empty. Returns false when it
// is the quit message (its exit code in out->wparam).
bool Get(Message* out);
// Removes the first message if there is one (no waiting); returns false when none was queued.
bool PopIfAny(Message* out);
// Appends a message; any thread. Messages to a window that no longer exists are dropped when taken.
void Post(Wnd wnd, Msg kind, WParam wparam = 0, LParam lparam = 0);
void PostQuit(int exit_code);
// Calls the window's procedure at once and returns its result (0 for a window that does not exist).
LResult Send(Wnd wnd, Msg kind, WParam wparam = 0, LParam lparam = 0);
// Calls the procedure of msg.wnd; thread messages and dead windows give 0.
LResult Dispatch(const Message& msg);
// Default handling for what a procedure does not handle: Close destroys the window; SysCommand
// Minimize/Restore/Close minimise, restore or close it; Maximize does nothing (windows here have a fixed
// size); everything else gives 0.
LResult DefaultHandling(Wnd wnd, Msg kind, WParam wparam, LParam lparam);
// Number of queued messages (tests).
std::size_t QueueLength();

// ---------------------------------------------------------------------------------------------------------
// Window classes and windows
// ---------------------------------------------------------------------------------------------------------

struct WindowClass {
    std::string name;
    WndProc proc = nullptr;
    int icon_id = 0; // no picture exists for it here; the window keeps the platform's default icon
    int menu_id = 0; // menu resource given to RegisterMenu; 0 for none
    bool double_clicks = true;
};
// Returns a non-zero class number, or 0 when the name is empty, already registered or proc is null.
std::uint16_t RegisterClass(const WindowClass& cls);
bool UnregisterClass(const std::string& name);

// Creates a top-level window of a registered class whose client area is exactly client_w x client_h
// (the menu bar and the frame lie outside it), at screen position (x, y) of its outer top-left corner.
// Sends Create before returning. The window stays hidden until ShowWindow. Returns 0 on failure.
Wnd CreateWindow(const std::string& class_name, const std::string& caption, int x, int y, int client_w,
                 int client_h);
// Sends Destroy, then removes the window.
void DestroyWindow(Wnd wnd);
bool IsWindow(Wnd wnd);

void SetCaption(Wnd wnd, const std::string& caption);
std::string Caption(Wnd wnd);
void ShowWindow(Wnd wnd, bool show);
bool IsVisible(Wnd wnd);
// Sends Paint at once (the classic "update window").
void UpdateWindow(Wnd wnd);
void SetFocus(Wnd wnd);
// Switches text composition (input methods) for the window on or off.
void SetInputMethodEnabled(Wnd wnd, bool enabled);
bool InputMethodEnabled(Wnd wnd);
// Outer top-left corner in screen coordinates. False when the window system reports no position (the
// caller keeps its stored values).
bool GetWindowPos(Wnd wnd, int* x, int* y);
bool MoveWindow(Wnd wnd, int x, int y);
void GetClientSize(Wnd wnd, int* w, int* h);
// Outer size with the frame the window system reports (the client size plus the menu bar without one).
void GetWindowSize(Wnd wnd, int* w, int* h);
void BringToFront(Wnd wnd);
// One of this program's own top-level windows with this exact caption (any class when class_name is
// empty), or 0.
Wnd FindWindowByTitle(const std::string& class_name, const std::string& caption);

// ---------------------------------------------------------------------------------------------------------
// System metrics
// ---------------------------------------------------------------------------------------------------------

enum class Metric {
    ScreenWidth, // whole primary screen
    ScreenHeight,
    WorkWidth, // work area of the primary screen (what a full-screen client may use)
    WorkHeight,
    DlgFrameX, // nominal frame thicknesses: the window manager draws the real frame
    DlgFrameY,
    BorderX,
    BorderY,
    CaptionButton, // height of a caption button
    MenuHeight,    // height of one menu bar line
    ScreenDepth,   // bits per pixel of the desktop
    RefreshRate,   // refresh rate of the primary screen in Hz
};
int SystemMetric(Metric m);
// Tests: replace the work area the metrics report (w or h <= 0 restores the real one).
void OverrideWorkArea(int w, int h);

// ---------------------------------------------------------------------------------------------------------
// Showing an image
// ---------------------------------------------------------------------------------------------------------

using ImageHandle = std::uint32_t; // a host image (below); 0 is none

// Shows a 24-bit image (bytes B, G, R per pixel, rows top-down, `stride` bytes per row) in the window's
// client area, scaled to fill it. The image is copied; the window repaints it on every expose until the
// next Present, also while a modal box runs. Returns false for a bad window or size.
bool Present(Wnd wnd, const std::uint8_t* bgr, int width, int height, int stride);
// Shows the top-left width x height of a 24-bit host image (below) the same way, without copying it: every
// paint converts the image's pixels straight into the window system's picture of the window, one to one when
// the sizes agree, else sampled nearest (client column x takes source column floor(x * width / client
// width), rows likewise; in full screen into the picture rectangle between black bars). The window shows
// the image as it is at each paint, until the next Present, ClearPresented or the image's destruction
// (then black). False for a bad window, image or size.
bool PresentImage(Wnd wnd, ImageHandle image, int width, int height);
// Forgets the shown image (the client area turns black).
void ClearPresented(Wnd wnd);
// On an X server with shared memory, PresentImage hands the converted frame to the server itself, past
// Qt's painting, where nothing of Qt's lies over the client area (the overlaid menu bar, child views); the
// server scales it when the picture is not 1:1. Off, every frame is painted through Qt. On at start.
void EnableSharedPresent(bool on);
// Frames PresentImage showed so (tests).
std::uint64_t SharedPresentCount(Wnd wnd);
// The shared image the next such frame is written into, its size in bytes at *bytes; nullptr before the
// first or when frames go through Qt (benchmarks: the floor of a present is a copy of as many bytes there).
std::uint8_t* NextSharedImage(Wnd wnd, std::size_t* bytes);
// Waits until the window system has carried out every frame handed over so far (a round trip; at once
// offscreen).
void AwaitPresented(Wnd wnd);
// Reads back what the client area shows, as B, G, R top-down rows (w * 3 bytes each). Tests and the
// demo's capture.
bool GrabClient(Wnd wnd, std::vector<std::uint8_t>* bgr, int* w, int* h);
// Number of Present calls that reached the window (tests).
std::uint64_t PresentCount(Wnd wnd);
// Reads the client area back from the window system's screen (what a person sees), as B, G, R top-down rows.
// False when the window is not shown or the window system cannot be read (offscreen). grab.cpp
bool GrabClientFromScreen(Wnd wnd, std::vector<std::uint8_t>* bgr, int* w, int* h);
// Moves the pointer to a point of the window's client area (client pixels), as a person would.
bool MovePointerToClient(Wnd wnd, int x, int y);
// Writes rows of B, G, R bytes as a PNG picture for a person to look at; false when it cannot.
bool SaveBgrAsPng(const std::string& path, const std::vector<std::uint8_t>& bgr, int w, int h);

// ---------------------------------------------------------------------------------------------------------
// Child views (childview.cpp): an area of a window that shows pictures of its own over the kept image
// ---------------------------------------------------------------------------------------------------------
//
// A child view covers a rectangle of the window's frame (the client size it was created with); in full
// screen it is scaled with the frame's picture. The rest of the client area keeps showing the last Present.
// Pictures may be handed over from any thread: the newest one is kept under a lock and the window repaints
// on the window thread. Until the first picture the area shows black.

using ChildView = std::uint32_t; // 0 is none
// 0 for a bad window or an empty rectangle.
ChildView CreateChildView(Wnd parent, int x, int y, int w, int h);
// Any thread; a destroyed view ignores later pictures.
void DestroyChildView(ChildView view);
// Any thread: shows a picture of B, G, R rows (top-down, `stride` bytes each), stretched by nearest sample to
// the area (destination column i takes source column floor(i * width / area width), rows likewise).
bool SetChildViewPicture(ChildView view, const std::uint8_t* bgr, int width, int height, int stride);
// The area's rectangle in frame pixels; false for a view that does not exist.
bool GetChildViewRect(ChildView view, int* x, int* y, int* w, int* h);
// The area's current picture at the area's size (black before the first); false for a view that does not
// exist.
bool GrabChildView(ChildView view, std::vector<std::uint8_t>* bgr, int* w, int* h);
// Pictures handed over so far, and views alive (tests).
std::uint64_t ChildViewPictureCount(ChildView view);
std::size_t LiveChildViewCount();

// ---------------------------------------------------------------------------------------------------------
// Host images (image.cpp): pixel buffers the host owns and an image record may borrow
// ---------------------------------------------------------------------------------------------------------

// A zero-filled top-down image of 8, 16, 24 or 32 bits per pixel with gap-free rows (width * bytes per
// pixel); an 8-bit one has a 256-entry colour table (B, G, R, 0 each) that starts as a grey ramp. 0 for a
// bad size or depth.
ImageHandle CreateImage(int width, int height, int bits);
bool DestroyImage(ImageHandle image);
std::uint8_t* ImagePixels(ImageHandle image);
std::uint8_t* ImageColourTable(ImageHandle image); // 1024 bytes; nullptr unless 8-bit
int ImageBits(ImageHandle image);
std::size_t LiveImageCount(); // tests
// The image whose pixels start at pixels, or 0.
ImageHandle FindImageByPixels(const std::uint8_t* pixels);

// ---------------------------------------------------------------------------------------------------------
// Full screen (fullscreen.cpp)
// ---------------------------------------------------------------------------------------------------------
//
// Full screen is a borderless window covering the whole screen; the display mode never changes. The menu
// bar is hidden there and can be laid over the top of the client area without moving what the client
// shows. While full screen, the client area is the screen's size; the picture of the frame (the client
// size the window was created with) goes into the largest centred rectangle of the frame's aspect ratio,
// with black bars, and pointer positions reach the window procedure and the input poll in frame pixels
// (the inverse of that scaling, not clamped).

// Enters (on) or leaves full screen. topmost keeps the full-screen window above other windows. Leaving
// gives the window back its frame, its client size and its menu bar (the caller places it). False for a bad
// window or when the window system cannot go full screen.
bool SetFullScreen(Wnd wnd, bool on, bool topmost);
bool IsFullScreen(Wnd wnd);
// The frame size (the client size the window was created with).
void GetFrameSize(Wnd wnd, int* w, int* h);
// Where the frame's picture lies in the client area: the whole client 1:1 in a window; the largest centred
// rectangle of the frame's aspect ratio in full screen. False for a bad window.
bool GetPictureRect(Wnd wnd, int* x, int* y, int* w, int* h);
// Client pixel -> frame pixel (inverse of the picture scaling, unclamped) and back.
void ClientToFrame(Wnd wnd, int cx, int cy, int* fx, int* fy);
void FrameToClient(Wnd wnd, int fx, int fy, int* cx, int* cy);
// Full screen only: lays the menu bar over the top of the client area (show) or hides it again.
bool ShowMenuBarOverlay(Wnd wnd, bool show);
bool IsMenuBarOverlayShown(Wnd wnd);
// Tests: makes the next SetFullScreen(on) calls fail as a window system that cannot go full screen would.
void FailFullScreenForTest(bool fail);

// ---------------------------------------------------------------------------------------------------------
// Menus
// ---------------------------------------------------------------------------------------------------------

// One row of a menu table. Popups nest: PopupBegin opens one (its text is the caption), PopupEnd closes it.
struct MenuEntry {
    enum Kind { Item, Separator, PopupBegin, PopupEnd };
    Kind kind = Item;
    int command = 0;
    std::string text;
    bool checked = false;       // initial check mark (items)
    bool grayed = false;        // initially greyed (items)
    bool right_aligned = false; // top-level popups: placed at the right end of the bar
};
// Makes a menu table known under a resource number (a window class names it by that number).
void RegisterMenu(int menu_id, std::vector<MenuEntry> entries);
// Rebuilds the window's bar from a new table (check marks and grey states as the table gives them).
bool ReplaceMenu(Wnd wnd, const std::vector<MenuEntry>& entries);
// Opening the window's menu posts InitMenu; choosing an item posts Command (kFromMenu); closing it
// posts ExitMenuLoop (after the Command).
bool SetMenuItemChecked(Wnd wnd, int command, bool checked);
bool IsMenuItemChecked(Wnd wnd, int command);
bool SetMenuItemEnabled(Wnd wnd, int command, bool enabled);
bool IsMenuItemEnabled(Wnd wnd, int command);
bool SetMenuItemText(Wnd wnd, int command, const std::string& text);
std::optional<std::string> MenuItemText(Wnd wnd, int command);
// Captions of the top-level popups in bar order (left part first, then the right-aligned ones), with
// the right-aligned flag.
std::vector<std::pair<std::string, bool>> MenuBarCaptions(Wnd wnd);
// Tests and headless runs: opens the popup that holds the item, chooses it and closes the menu, through
// the same Qt signals a user's click raises. False when the window has no such enabled item.
bool ChooseMenuItem(Wnd wnd, int command);

// ---------------------------------------------------------------------------------------------------------
// Opening a web address or a file with the desktop's default program (shell_open.cpp)
// ---------------------------------------------------------------------------------------------------------

// Hands a web address (http or https only) or an existing local file to the desktop. False when refused
// or not handed over; nothing is shown. Offscreen (tests) nothing is opened: each accepted request is
// recorded instead.
bool OpenWebAddress(const std::string& url);
bool OpenLocalFile(const std::string& path);
std::vector<std::string> TakeOpenedTargets(); // returns and clears the record

// The renderer name the window system's GL reports ("" when no GL context can be made). gl_info.cpp
std::string GlRendererName();

// ---------------------------------------------------------------------------------------------------------
// Accelerators
// ---------------------------------------------------------------------------------------------------------

struct Accelerator {
    int key = 0;            // virtual-key code
    std::uint32_t mods = 0; // KeyMods that must be held (exactly)
    int command = 0;
};
void RegisterAccelerators(int table_id, std::vector<Accelerator> table);
// When msg is a KeyDown/SysKeyDown matching an entry of the table: sends Command (command number,
// kFromAccelerator) to msg.wnd (or to `wnd` when given) and returns true, so the caller skips it.
bool TranslateAccelerator(Wnd wnd, int table_id, const Message& msg);

// ---------------------------------------------------------------------------------------------------------
// Message boxes
// ---------------------------------------------------------------------------------------------------------

enum BoxFlags : std::uint32_t {
    kBoxOk = 0x0,
    kBoxOkCancel = 0x1,
    kBoxYesNo = 0x2,
    kBoxButtonsMask = 0xF,
    kBoxIconInfo = 0x10,
    kBoxIconWarning = 0x20,
    kBoxIconError = 0x30,
    kBoxIconQuestion = 0x40,
    kBoxIconMask = 0xF0,
    kBoxSystemModal = 0x100,
    kBoxForeground = 0x200,
};
enum class BoxAnswer { Ok = 1, Cancel, Yes, No };

struct BoxRecord {
    Wnd owner = kNoWnd;
    std::string caption;
    std::string text;
    std::uint32_t flags = 0;
    BoxAnswer answer = BoxAnswer::Ok;
};
// Shows a modal box over `owner` (or none) and returns the button chosen; closing the box gives Cancel
// for OK/Cancel, No for Yes/No and OK for OK. While scripted (offscreen, or answers queued) the box is
// not shown: it is recorded, and answered from the queue, else with its first button. A queued answer
// that the box does not offer gives its first button.
//
// A quit signal (platform/system/signals.h, once CatchQuitSignals has run) closes the box that is open
// with the answer of closing it, as it does every modal loop of the host (dialogs, file dialogs) and every
// open menu; from then on boxes are answered that way at once and recorded, without showing, so that the
// program's own loop reaches its orderly quit. Shutdown forgets the signal.
BoxAnswer MessageBox(Wnd owner, const std::string& caption, const std::string& text, std::uint32_t flags);
void QueueBoxAnswers(std::vector<BoxAnswer> answers);
std::vector<BoxRecord> TakeBoxRecords(); // returns and clears the record
void ClearBoxScript();                   // forgets queued answers and records

// ---------------------------------------------------------------------------------------------------------
// File and folder dialogs
// ---------------------------------------------------------------------------------------------------------

enum class FileDialogKind { Open, Save, Folder };
struct FileDialogRequest {
    Wnd owner = kNoWnd;
    std::string title;
    std::string folder;      // starting folder
    std::string file_name;   // suggested name (Open, Save)
    std::string filter;      // e.g. "Scripts (*.sdt);;All files (*)"
    std::string default_ext; // appended by Save when the chosen name has none, without the dot
};
struct FileDialogRecord {
    FileDialogKind kind = FileDialogKind::Open;
    FileDialogRequest request;
};
// The chosen path, or nothing when cancelled. Scripted like the boxes: offscreen (or with answers
// queued) the request is recorded and answered from the queue, else cancelled.
std::optional<std::string> OpenFileDialog(const FileDialogRequest& req);
std::optional<std::string> SaveFileDialog(const FileDialogRequest& req);
std::optional<std::string> FolderDialog(const FileDialogRequest& req);
void QueueFileDialogAnswers(std::vector<std::optional<std::string>> answers);
std::vector<FileDialogRecord> TakeFileDialogRecords();
void ClearFileDialogScript();

// ---------------------------------------------------------------------------------------------------------
// Commands from another instance
// ---------------------------------------------------------------------------------------------------------

// Commands that another copy of the program sends to the running window arrive through the listener of
// platform/system/instance.h. Peek polls it; each command is sent to `target` as Command (kFromMenu) at
// once and acknowledged after the window procedure has returned. Not owned; nullptr detaches.
void AttachRunningWindowCommands(Wnd target, plat::CommandListener* listener);

} // namespace plat::host
