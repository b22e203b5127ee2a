#include "tools/scripteditor/codeconv.h"

#include <string_view>

#include "platform/codepage/codepage.h"

namespace penlode {

namespace {

using plat::cp::CodePage;

std::string_view UpToZero(const std::string& text) {
    std::string_view v(text);
    size_t z = v.find('\0');
    return z == std::string_view::npos ? v : v.substr(0, z);
}

// One character at a time, so that a character the target lacks, or bytes that are no character of the
// source, become "?" while the rest converts. No best-fit substitution is made.
std::string Convert(CodePage from, CodePage to, const std::string& text) {
    std::string_view in = UpToZero(text);
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        size_t len = plat::cp::CharSize(from, in, i);
        auto chars = plat::cp::ToUnicode(from, in.substr(i, len));
        int32_t code = -1;
        if (chars && chars->size() == 1) code = plat::cp::CodeOf(to, (*chars)[0]);
        if (code < 0) {
            out += '?';
        } else if (code > 0xFF) {
            out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
        } else {
            out += static_cast<char>(code);
        }
        i += len;
    }
    return out;
}

} // namespace

std::string JisToGbk(const std::string& text) {
    return Convert(CodePage::k932, CodePage::k936, text);
}
std::string GbkToJis(const std::string& text) {
    return Convert(CodePage::k936, CodePage::k932, text);
}

std::string GbkToUtf8(const std::string& text) {
    return plat::cp::ToUtf8(CodePage::k936, UpToZero(text));
}
std::string Utf8ToGbk(const std::string& utf8) {
    return plat::cp::FromUtf8(CodePage::k936, UpToZero(utf8));
}

} // namespace penlode
