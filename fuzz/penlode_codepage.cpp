// The editor's Shift-JIS <-> GBK conversions on arbitrary bytes: no fault, and the output holds only
// characters of the target code page or "?".
#include "fuzz/fuzz.h"

#include <cstdlib>
#include <string>

#include "platform/codepage/codepage.h"
#include "tools/scripteditor/codeconv.h"

namespace {

void CheckOnlyCharactersOf(plat::cp::CodePage page, const std::string& out) {
    // A zero byte fails even though it may convert, so this test can't be left to ToUnicode.
    if (out.find('\0') != std::string::npos) std::abort();
    if (!plat::cp::ToUnicode(page, out)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The length is passed explicitly so that zero bytes inside the input reach the converters.
    const std::string in(reinterpret_cast<const char*>(data), size);
    CheckOnlyCharactersOf(plat::cp::CodePage::k936, penlode::JisToGbk(in));
    CheckOnlyCharactersOf(plat::cp::CodePage::k932, penlode::GbkToJis(in));
    // The result is dropped: the input need not be valid GBK, so no round trip to the same bytes
    // can be demanded.
    penlode::Utf8ToGbk(penlode::GbkToUtf8(in));
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    const char* texts[] = {"",
                           "abc\\~",
                           "\x82\xA0\x83\x41\x81\x60",
                           "\xB1\x81\x45\x82",
                           "\x80\xB2\xE2\xA1\xAB",
                           "\xFF\xFE\x81",
                           "\x82\x7F\x82\x40"};
    std::vector<std::vector<uint8_t>> seeds;
    for (const char* t : texts) seeds.emplace_back(t, t + std::char_traits<char>::length(t));
    // Kept apart from the texts above, whose lengths are measured up to the first zero; there this
    // one would be cut to two bytes.
    seeds.push_back({0x82, 0xA0, 0x00, 0x82, 0xA0});
    return seeds;
}
