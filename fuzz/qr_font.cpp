// The mini-game's double-byte font on any bytes, then every mapped code and one outside both ranges drawn
// into a 32 x 32 texture of each format.
#include "fuzz/fuzz.h"

#include "minigame/game/play/font.h"
#include "platform/system/files.h"
#include "demo/quillrun/quillrun_demo.h"
#include "testkit/platform/tempdir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tk::TempDir dir("orr-fuzz-qr-font");
    const std::string path = dir.Join("font.dat");
    if (!plat::WriteWholeFile(path, data, size)) return 0;
    CFont font;
    if (font.Load(path) != 0 && !font.pixels.empty()) __builtin_trap();
    for (int format : {plat::d3d::kFmtA8R8G8B8, plat::d3d::kFmtA1R5G5B5, plat::d3d::kFmtA4R4G4B4}) {
        auto* t = new plat::d3d::Texture(32, 32, format);
        for (uint16_t code : font.codes) font.DrawGlyph(code, t);
        font.DrawGlyph(0xA000, t);
        t->Release();
    }
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<uint8_t> good = tk::QrFontFile({0x8260, 0x8261, 0xE000});
    std::vector<uint8_t> wide = tk::QrFontFile({0x8260}, 255, 255);
    std::vector<uint8_t> noMagic = good;
    noMagic[10] = 'x';
    std::vector<uint8_t> cut = good;
    cut.resize(cut.size() - 9);
    // One entry of 32767 x 32767 x 4 pixels.
    std::vector<uint8_t> huge = {1, 0, 32,   32,   0x60, 0x82, 'c', 'z', '2', '0', 1, 0,
                                 0, 0, 0xFF, 0x7F, 0xFF, 0x7F, 0,   0,   0,   0,   4, 0,
                                 0, 0, 4,    0,    0,    0,    1,   2,   3,   4};
    return {good, wide, noMagic, cut, huge, {0xFF, 0xFF, 32, 32, 1, 2, 3}, {}, {1, 0, 40, 40}};
}
