// Diagnostics: formatted boxes over the host's message boxes, formatted lines over the debug output, and
// the once-per-text guard for warnings raised every frame.
#include "engine/shell/services/dbg.h"

#include <cstdio>
#include <set>
#include <string>

#include "engine/shell/services/state.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"

namespace host = plat::host;

// The DBG_MB_ flags go to host::MessageBox without translation, so a value that differs from its
// host counterpart has to stop the build here.
static_assert(DBG_MB_OK == host::kBoxOk && DBG_MB_OKCANCEL == host::kBoxOkCancel &&
              DBG_MB_YESNO == host::kBoxYesNo && DBG_MB_ICONINFORMATION == host::kBoxIconInfo &&
              DBG_MB_ICONWARNING == host::kBoxIconWarning && DBG_MB_ICONERROR == host::kBoxIconError &&
              DBG_MB_ICONQUESTION == host::kBoxIconQuestion && DBG_MB_SYSTEMMODAL == host::kBoxSystemModal &&
              DBG_MB_SETFOREGROUND == host::kBoxForeground);
// ShowBox returns the host's answer as a plain int, which callers can compare with DBG_ID values
// only while these stay equal.
static_assert(DBG_IDOK == int(host::BoxAnswer::Ok) && DBG_IDCANCEL == int(host::BoxAnswer::Cancel) &&
              DBG_IDYES == int(host::BoxAnswer::Yes) && DBG_IDNO == int(host::BoxAnswer::No));

namespace {

const char kWarningCaption[] = "警告";

// Texts shown once by DBG_WarningOnce and not yet cleared.
std::set<std::string>& ShownOnce() {
    // Built on the first call, so a warning raised while other files' globals are still being
    // constructed finds a usable set.
    static std::set<std::string> shown;
    return shown;
}

int ShowBox(host::Wnd owner, const char* caption, const std::string& text, uint32_t flags) {
    const host::BoxAnswer a =
        host::MessageBox(owner, caption ? caption : "", text, flags | DBG_MB_SETFOREGROUND);
    return static_cast<int>(a);
}

// Owner 0 stands for the main window.
host::Wnd OwnerOrMain(uintptr_t owner) {
    // The main window is asked for at each call, so a box uses whatever owner is current at that
    // moment.
    return static_cast<host::Wnd>(owner ? owner : APP_GetMessageOwner());
}

} // namespace

// The limit counts bytes, not characters. With "aé" (61 C3 A9) and maxBytes 2, text[2] is the
// continuation byte A9, so cut steps back to 1, the lead byte C3, and "a" remains.
std::string DBG_CutUtf8(std::string text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t cut = maxBytes;
    // Step back over continuation bytes so the character that would be split goes whole.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut--;
    text.resize(cut);
    return text;
}

// Formats into a stack buffer first and allocates for a second pass only when the text is longer.
// Each pass uses its own va_copy because vsnprintf consumes the list; the caller still ends args
// itself.
std::string DBG_FormatV(size_t maxBytes, const char* format, va_list args) {
    if (!format) return std::string();
    va_list copy;
    va_copy(copy, args);
    char small[1024];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    std::string text;
    // n excludes the terminating zero: 1023 bytes still fit, while 1024 would lose the last one
    // and take the second pass.
    if (size_t(n) < sizeof small) {
        text.assign(small, size_t(n));
    } else {
        text.resize(size_t(n));
        va_list again;
        va_copy(again, args);
        // The extra byte is the string's own terminator, which vsnprintf overwrites with another
        // zero.
        std::vsnprintf(text.data(), text.size() + 1, format, again);
        va_end(again);
    }
    return DBG_CutUtf8(std::move(text), maxBytes);
}

std::string DBG_Format(size_t maxBytes, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = DBG_FormatV(maxBytes, format, args);
    va_end(args);
    return text;
}

int DBG_MessageBox(uintptr_t owner, uint32_t flags, const char* caption, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = DBG_FormatV(DBG_BOX_TEXT_MAX, format, args);
    va_end(args);
    return ShowBox(OwnerOrMain(owner), caption, text, flags);
}

int DBG_Warning(uintptr_t owner, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = DBG_FormatV(DBG_BOX_TEXT_MAX, format, args);
    va_end(args);
    return ShowBox(OwnerOrMain(owner), kWarningCaption, text, DBG_MB_OK);
}

// Unlike the other boxes, an owner of 0 is passed on as it is and not replaced by the main window.
int DBG_AviWarning(uintptr_t owner, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = DBG_FormatV(DBG_BOX_TEXT_MAX, format, args);
    va_end(args);
    return ShowBox(static_cast<host::Wnd>(owner), kWarningCaption, text, DBG_MB_OK);
}

int DBG_ConfirmBox(uintptr_t owner, const char* caption, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = DBG_FormatV(DBG_BOX_TEXT_MAX, format, args);
    va_end(args);
    return ShowBox(OwnerOrMain(owner), caption, text, DBG_MB_OKCANCEL);
}

// No line end is added; the format has to bring its own.
void DBG_Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = DBG_FormatV(DBG_LINE_TEXT_MAX, format, args);
    va_end(args);
    plat::DebugOutput(text);
}

void DBG_PrintLastError(int code) {
    DBG_Print("err:%s\n", plat::ErrorText(code).c_str());
}

int DBG_WarningOnce(uintptr_t owner, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = DBG_FormatV(DBG_BOX_TEXT_MAX, format, args);
    va_end(args);
    // The key is the finished text, so the same format with other values counts as a new warning.
    // It is recorded before the box opens, so a repeat raised meanwhile only prints.
    if (!ShownOnce().insert(text).second) {
        const bool endsLine = !text.empty() && text.back() == '\n';
        DBG_Print("%s%s", text.c_str(), endsLine ? "" : "\n");
        return 0;
    }
    return ShowBox(OwnerOrMain(owner), kWarningCaption, text, DBG_MB_OK);
}

// Needs the same format and values as the warning, cut at the same limit, to rebuild its key; a
// text never shown is ignored.
void DBG_WarningOnceClear(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = DBG_FormatV(DBG_BOX_TEXT_MAX, format, args);
    va_end(args);
    ShownOnce().erase(text);
}

void DBG_ResetWarningOnceForTests() {
    ShownOnce().clear();
}
