// Modal dialogs built from a control table, run by a procedure that reaches its controls by number.
//
// A dialog runs Qt's modal loop: nothing else of the program runs while it is open. The procedure hears
// Init once the controls exist, Command when a button or check box is clicked, HScroll when a trackbar moves,
// Edit when the user changes the text of an edit box (not when the program sets it), and Close when the
// window is closed (Esc or the frame's close button); the dialog stays open until the
// procedure ends it. While scripted (offscreen, or a script is queued for the dialog) nothing is shown: the
// dialog is built, Init runs, the queued actions are played as a user would do them, and then, when the
// dialog is still open, it is closed. Every scripted run is recorded with its controls' final states.
// A quit signal closes a dialog that is open (the procedure hears Close; a procedure that keeps it open is
// overruled, the result then 0), and later dialogs run as scripted ones without actions (see MessageBox).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/host.h"

namespace plat::host {

enum class CtlKind {
    Button,        // push button; the default button answers Return
    DefaultButton, //
    CheckBox,
    Edit,         // one-line edit box
    ReadOnlyText, // read-only multi-line edit box
    Static,       // label; a text of dashes alone is drawn as a rule
    Icon,         // the program's icon; the text "error" gives the system's error picture instead
    Trackbar,     // horizontal slider with tick marks
    MultiList,    // list with multiple selection
};

struct DialogControl {
    int id = -1; // control number; -1 for labels nobody reaches
    CtlKind kind = CtlKind::Static;
    std::string text;
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    std::vector<DialogControl> controls;
    // Controls are laid out in rows: each entry gives how many of the controls, in table order, share a row
    // (the rest get one row each).
    std::vector<int> rows;
};

using Dlg = std::uint32_t; // a running dialog; 0 is none
enum class DlgMsg { Init, Command, HScroll, Close, Edit };
using DlgProc = void (*)(Dlg dlg, DlgMsg msg, int control, void* user);

// Runs the dialog over `owner` and returns the code given to EndDialog (0 when a script ran out first).
int RunDialog(Wnd owner, const DialogTemplate& tpl, DlgProc proc, void* user);
void EndDialog(Dlg dlg, int result);

bool SetItemText(Dlg dlg, int control, const std::string& text);
std::string ItemText(Dlg dlg, int control);
bool SetChecked(Dlg dlg, int control, bool checked);
bool IsChecked(Dlg dlg, int control);
bool EnableItem(Dlg dlg, int control, bool enabled);
bool IsItemEnabled(Dlg dlg, int control);
// Trackbars.
bool SetTrackbarRange(Dlg dlg, int control, int minimum, int maximum);
bool SetTrackbarPos(Dlg dlg, int control, int pos);
bool SetTrackbarPage(Dlg dlg, int control, int page);
bool SetTrackbarLine(Dlg dlg, int control, int line);
bool SetTrackbarTicks(Dlg dlg, int control, int frequency);
int TrackbarPos(Dlg dlg, int control);
struct TrackbarInfo {
    int minimum = 0, maximum = 0, page = 0, line = 0, ticks = 0, pos = 0;
};
TrackbarInfo Trackbar(Dlg dlg, int control);
// Lists.
bool AddListItem(Dlg dlg, int control, const std::string& text);
bool SelectListItem(Dlg dlg, int control, int index, bool selected);
std::vector<int> SelectedListItems(Dlg dlg, int control);
// The font family the dialogs use (the wanted one, or the CJK face standing in for it).
std::string DialogFontFamily();

// ---- scripting (tests) ----

struct DialogAction {
    enum Kind { SetText, Tick, MoveTrackbar, Press, Close, Select };
    Kind kind = Press;
    int control = 0;
    std::string text; // SetText: typed as the user would, so the procedure hears Edit
    int value = 0;    // Tick (0/1), MoveTrackbar (position), Select (index)
};
// Building actions.
namespace act {
inline DialogAction Press(int control) {
    return DialogAction{DialogAction::Press, control, std::string(), 0};
}
inline DialogAction Tick(int control, bool on) {
    return DialogAction{DialogAction::Tick, control, std::string(), on ? 1 : 0};
}
inline DialogAction Move(int control, int pos) {
    return DialogAction{DialogAction::MoveTrackbar, control, std::string(), pos};
}
inline DialogAction Type(int control, std::string text) {
    return DialogAction{DialogAction::SetText, control, std::move(text), 0};
}
inline DialogAction Pick(int control, int index) {
    return DialogAction{DialogAction::Select, control, std::string(), index};
}
inline DialogAction CloseWindow() {
    return DialogAction{DialogAction::Close, 0, std::string(), 0};
}
} // namespace act
// Queues actions for the next run of dialog `dialog_id` (runs of other dialogs play nothing).
void QueueDialogScript(int dialog_id, std::vector<DialogAction> actions);

struct DialogControlState {
    int id = -1;
    CtlKind kind = CtlKind::Static;
    std::string text;
    bool checked = false;
    bool enabled = true;
    TrackbarInfo trackbar;
    int x = 0, y = 0, w = 0, h = 0; // where the dialog's layout put it
};
struct DialogRecord {
    int id = 0;
    std::string caption;
    std::string title; // what the window's title bar shows (the owner's caption when `caption` is empty)
    std::string font_family;
    int font_points = 0;
    std::vector<DialogControlState> controls; // at the end of the run
    int result = 0;
    bool ended_by_procedure = false;
};
std::vector<DialogRecord> TakeDialogRecords();
void ClearDialogScript();

} // namespace plat::host
