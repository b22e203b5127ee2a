// The sound-loading list and the script listing.
#include "engine/script/dbgwin.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "engine/script/cmd_dispatch.h"
#include "engine/script/format/cmdsig.h"
#include "engine/script/lng.h"
#include "engine/script/format/lng_ops.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/config.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/registry.h"
#include "platform/codepage/codepage.h"
#include "platform/host/listwindow.h"

namespace host = plat::host;

namespace {

// Both windows give their list this id; the list calls also take the window, so the two never mix.
constexpr int kListId = 1032;
// Lines of the sound-loading list kept in view.
constexpr int kSoundLogVisible = 24;
// Space between a debug window and the main window.
constexpr int kBesideGap = 8;

// This and g_scriptList follow the windows through their Create and Destroy messages, so they stay
// right when the user closes a window by hand.
host::Wnd g_soundLog = host::kNoWnd;
host::Wnd g_scriptList = host::kNoWnd;
bool g_listingEnabled = true;

// Treats the bytes as code page 936. Only the debug print needs this; the list window is given the
// script's bytes unchanged.
std::string Utf8(const std::string& bytes) {
    return plat::cp::ToUtf8(plat::cp::CodePage::k936, bytes);
}

// Moves a debug window beside the main window (or beside its stored place while it has none).
void PlaceBesideMain(host::Wnd wnd, bool leftFirst) {
    int mx = 0, my = 0, mw = 0, mh = 0;
    // Without a main window its size stays 0 x 0, so the stored position acts as a point to sit
    // beside. A registry value that cannot be read counts as 0.
    if (MainWindow == host::kNoWnd || !host::GetWindowPos(MainWindow, &mx, &my)) {
        if (SYS_RegReadInt("pos_x", &mx) != 0) mx = 0;
        if (SYS_RegReadInt("pos_y", &my) != 0) my = 0;
    } else {
        host::GetWindowSize(MainWindow, &mw, &mh);
    }
    int w = 0, h = 0;
    host::GetListWindowSize(wnd, &w, &h);
    const int sw = host::SystemMetric(host::Metric::ScreenWidth);
    const int sh = host::SystemMetric(host::Metric::ScreenHeight);
    int x = 0, y = 0;
    DBG_PlaceBeside(mx, my, mw, mh, w, h, sw, sh, leftFirst, &x, &y);
    host::MoveListWindow(wnd, x, y);
}

// Reuses the open window, so repeated listings append to the same list. A failed creation leaves
// kNoWnd, and the next call tries again.
host::Wnd OpenScriptList() {
    if (g_scriptList != host::kNoWnd) return g_scriptList;
    host::ListWindowSpec spec;
    spec.caption = "脚本进行管理";
    spec.owner = MainWindow;
    spec.width = 122;
    spec.height = 467;
    spec.listId = kListId;
    spec.listWidth = 120;
    spec.listHeight = 428;
    g_scriptList = host::CreateListWindow(spec, DBG_ScriptListProc);
    if (g_scriptList != host::kNoWnd) PlaceBesideMain(g_scriptList, false);
    return g_scriptList;
}

// Omitted trailing values ("-1, ") are dropped; a line ending in ", " is closed as " )".
void CloseLine(std::string& line) {
    while (line.size() >= 4 && line.compare(line.size() - 4, 4, "-1, ") == 0) line.resize(line.size() - 4);
    // "X( 5, -1, -1, " has by now become "X( 5, "; overwriting its last two characters in place
    // gives "X( 5 )".
    if (line.size() >= 2 && line[line.size() - 2] == ',') {
        line[line.size() - 2] = ' ';
        line[line.size() - 1] = ')';
    }
}

} // namespace

void DBG_OpenSoundLogWindow(int32_t open) {
    if (open) {
        if (g_soundLog != host::kNoWnd) return;
        host::ListWindowSpec spec;
        spec.caption = "声音文件读取状况";
        spec.owner = MainWindow;
        spec.width = 123;
        spec.height = 205;
        spec.listId = kListId;
        spec.listWidth = 120;
        spec.listHeight = 204;
        // The procedure learns the window's id through its Create message.
        host::CreateListWindow(spec, DBG_SoundLogProc);
    } else if (g_soundLog != host::kNoWnd) {
        // g_soundLog is not cleared here: DBG_SoundLogProc does it on the Destroy message.
        host::DestroyListWindow(g_soundLog);
    }
}

host::LResult DBG_SoundLogProc(host::Wnd wnd, host::Msg kind, host::WParam, host::LParam) {
    switch (kind) {
    case host::Msg::Create: {
        g_soundLog = wnd;
        // The sound list prefers the left side and the script list the right, so the two do not
        // cover each other where both sides have room.
        PlaceBesideMain(wnd, true);
        break;
    }
    case host::Msg::Destroy:
        // Only the recorded window may clear the handle; the end of another window with this
        // procedure leaves it alone.
        if (g_soundLog == wnd) g_soundLog = host::kNoWnd;
        break;
    case host::Msg::Close:
        host::DestroyListWindow(wnd);
        break;
    default:
        break;
    }
    return 0;
}

void DBG_SoundLog(const char* format, ...) {
    // Tested before any formatting, so a call costs next to nothing while the list is closed.
    if (!DebugConfig.debug || g_soundLog == host::kNoWnd) return;
    // A longer line is cut to DBG_LINE_TEXT_MAX bytes; vsnprintf still terminates it.
    char line[DBG_LINE_TEXT_MAX + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    host::ListAddLine(g_soundLog, kListId, line);
    host::ListSetTopItem(g_soundLog, kListId, host::ListCount(g_soundLog, kListId) - kSoundLogVisible);
}

host::LResult DBG_ScriptListProc(host::Wnd wnd, host::Msg kind, host::WParam, host::LParam) {
    switch (kind) {
    case host::Msg::Create:
        g_scriptList = wnd;
        break;
    case host::Msg::Destroy:
        if (g_scriptList == wnd) g_scriptList = host::kNoWnd;
        break;
    case host::Msg::Close:
        host::DestroyListWindow(wnd);
        break;
    default:
        break;
    }
    return 0;
}

// A bad opcode is reported but does not stop the call. It has no signature, so the result is 2,
// the size of the opcode alone.
int32_t DBG_FormatArgs(int32_t position, int32_t opcode, std::string& line) {
    if (opcode < LNG_CMD_FIRST) {
        DBG_Print(EDN_Text(EDN_LNG_BAD_OPCODE), opcode);
        DBG_Print("\n");
    }
    const CommandSignature* sig = LNG_GetSignature(opcode);
    return sig ? DBG_FormatArgTypes(position, sig->args, line) : 2;
}

int32_t DBG_FormatArgTypes(int32_t position, const uint8_t* types, std::string& line) {
    static const char* const kOperators[6] = {"<", "<=", ">", ">=", "==", "!="};
    if (!types) return 2;
    // LNG_ReadInt16 extends the sign; the mask turns it back into the unsigned opcode, so bytes FF
    // FF give 65535 and not -1.
    const int32_t opcode = LNG_ReadInt16(position) & 0xFFFF;
    // Must come before the first reader: it sets the base the positions count from and starts a
    // new overrun state.
    LNG_BeginRead(position, opcode);
    // The arguments start behind the two opcode bytes, so even a command without arguments has
    // length 2.
    int32_t pos = 2;
    for (int i = 0; i < LNG_SIG_ARGS; i++) {
        const int32_t type = types[i];
        if (type == LNG_ARG_END) break;
        // The listing borrows the dispatcher's argument slots: texts overwrite a.text and
        // conditions a.value. Do not list between decoding a command and running its handler.
        LangArgument& a = LangArg[i];
        char text[64] = "";
        std::string piece;
        switch (type) {
        case LNG_ARG_BYTE:
            // Shown as a character, not a number: the byte 65 is listed as "A".
            std::snprintf(text, sizeof text, "%c, ", char(LNG_ReadByte(&pos)));
            break;
        case LNG_ARG_VALUE:
            std::snprintf(text, sizeof text, "%d, ", LNG_ReadValue(&pos));
            break;
        case LNG_ARG_TEXT8:
        case LNG_ARG_TEXT16:
            a.text[0] = '\0';
            if (type == LNG_ARG_TEXT8)
                LNG_ReadString8(&pos, a.text);
            else
                LNG_ReadString16(&pos, a.text);
            // Texts go through piece because they can be far longer than the 64 bytes of text. The
            // added ", " keeps piece non-empty even for an empty string, which is how the append
            // below tells the two apart.
            piece = a.text;
            piece += ", ";
            break;
        case LNG_ARG_REG:
            std::snprintf(text, sizeof text, "REG%d, ", LNG_ReadByte(&pos));
            break;
        case LNG_ARG_COND: {
            // Read into locals one by one, in encoding order. As arguments of a single call their
            // order of evaluation would be unspecified, and each reader moves pos.
            const int32_t reg = LNG_ReadByte(&pos);
            const int32_t op = LNG_ReadByte(&pos);
            const int32_t value = LNG_ReadValue(&pos);
            // Leaves only the switch; the overrun test behind it then ends the loop. This keeps a
            // cut condition from being compared with the zeros the readers give.
            if (LNG_ReadOverrun()) break;
            // Evaluates the condition with the register's value at listing time. An operator above
            // 5 leaves a.value as it was and is listed as "?", since kOperators has only six
            // entries.
            if (op <= 5) a.value = LNG_Compare(LNG_GetReg(reg, "listing"), op, value) ? 1 : 0;
            std::snprintf(text, sizeof text, "REG%d %s %d, ", reg, op <= 5 ? kOperators[op] : "?", value);
            break;
        }
        case LNG_ARG_ADD:
            std::snprintf(text, sizeof text, "ADD(%d), ", LNG_ReadByte(&pos));
            break;
        case LNG_ARG_CNT:
        case LNG_ARG_VCNT:
            std::snprintf(text, sizeof text, type == LNG_ARG_CNT ? "CNT(%d), " : "VCNT(%d), ",
                          LNG_ReadWord(&pos));
            break;
        default:
            DBG_Print(EDN_Text(EDN_LNG_BAD_ARG_TYPE), type);
            DBG_Print("\n");
            // The size of an unknown type is not known, so nothing behind it can be located; the
            // length returned reaches only to this point.
            return pos;
        }
        // An argument running past the code is not listed, and the walk ends with it.
        if (LNG_ReadOverrun()) break;
        line += piece.empty() ? std::string(text) : piece;
    }
    return pos;
}

void DBG_ListScript() {
    if (!g_listingEnabled) return;
    // Opened before the code is looked at, so the window appears even with no script bound. If it
    // cannot be opened, the listing still goes to the debug print.
    const host::Wnd wnd = OpenScriptList();
    const LangContext* c = LNG_BoundContext();
    if (!c || !c->code) return;
    const int32_t size = c->code_size;
    int32_t pos = 0;
    // Both opcode bytes must lie inside the code. For an empty script size - 2 is -2 and the loop
    // does not run.
    while (pos >= 0 && pos <= size - 2) {
        const int32_t opcode = c->code[pos] | c->code[pos + 1] << 8;
        // The walk starts at offset 0 and stops at the first End (opcode 1), so code behind that
        // End is not listed.
        if (opcode == 0 || opcode == 1 || opcode == 41 || opcode > LNG_CMD_LAST) break;
        if (opcode < kLangFirstCommand) {
            const int32_t length = LNG_BaseLength(opcode, c->code + pos, int64_t(size) - pos);
            if (length < 0) break;
            // Base instructions go to the debug print by name only and get no line in the list
            // window.
            DBG_Print("%s()\n", LNG_BaseName(opcode));
            pos += length;
            continue;
        }
        // Opcodes 42 to 63 are neither base instructions nor commands with a signature, so their
        // length is unknown and the walk cannot go on.
        if (opcode < LNG_CMD_FIRST) break;
        // The opcode is within 64-297 here, so the name is not null and may initialise the string.
        std::string line = LNG_GetCommandName(opcode);
        line += "( ";
        const int32_t length = DBG_FormatArgs(pos, opcode, line);
        // Taken before the next command's LNG_BeginRead starts a new overrun state.
        const bool cut = LNG_ReadOverrun();
        CloseLine(line);
        if (wnd != host::kNoWnd) host::ListAddLine(wnd, kListId, line);
        DBG_Print("%s\n", Utf8(line).c_str());
        // A cut command is still shown with the arguments that were whole, but its length cannot
        // lead to a next command.
        if (cut) break;
        pos += length;
    }
}

void DBG_PlaceBeside(int mx, int my, int mw, int /*mh: the window sits beside, at its top*/, int w, int h,
                     int sw, int sh, bool leftFirst, int* x, int* y) {
    // With the main window at x 100 and 640 wide and a debug window 122 wide, left is 100 - 8 -
    // 122 = -30 and right is 100 + 640 + 8 = 748. On a 1024 screen only the right fits (748 + 122
    // = 870), so it is used even with leftFirst.
    const int left = mx - kBesideGap - w, right = mx + mw + kBesideGap;
    // An unknown screen width (0 or less) counts as having room on the right.
    const bool leftFits = left >= 0, rightFits = sw <= 0 || right + w <= sw;
    int px = 0;
    if (leftFirst ? leftFits : !rightFits && leftFits)
        px = left;
    else if (rightFits)
        px = right;
    else // no room on either side: at the screen's edge on the preferred side
        px = leftFirst ? 0 : std::max(0, sw - w);
    *x = px;
    *y = std::max(0, sh > 0 ? std::min(my, sh - h) : my);
}

void DBG_CloseScriptList() {
    if (g_scriptList != host::kNoWnd) host::DestroyListWindow(g_scriptList);
}

void DBG_SetScriptListingEnabled(int32_t on) {
    g_listingEnabled = on != 0;
}

host::Wnd DBG_SoundLogWindow() {
    return g_soundLog;
}

host::Wnd DBG_ScriptListWindow() {
    return g_scriptList;
}

void DBG_ResetDebugWindowsForTests() {
    if (g_soundLog != host::kNoWnd) host::DestroyListWindow(g_soundLog);
    if (g_scriptList != host::kNoWnd) host::DestroyListWindow(g_scriptList);
    // Cleared directly as well, so the reset state does not depend on the Destroy messages having
    // been handled.
    g_soundLog = g_scriptList = host::kNoWnd;
    g_listingEnabled = true;
}
