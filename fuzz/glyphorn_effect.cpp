// Effect settings loaded from arbitrary INI text, then one glyph drawn with them.
#include "fuzz/fuzz.h"
#include "tools/fontcreator/aafont.h"
#include "tools/fontcreator/synthetic_backend.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

// Settings are loaded by path, so each run writes the input to disk, loads it into the effect,
// deletes the file and only then draws. Nothing is compared afterwards: an input passes if loading
// and drawing finish.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    // Built once per process; the process id keeps fuzzers running side by side from overwriting
    // each other's file.
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("glyphorn_fuzz_" + std::to_string(::getpid()) + ".ini"))
            .string();
    {
        // The inner scope closes the stream, which flushes the bytes before the loader opens the
        // path.
        std::ofstream o(path, std::ios::binary | std::ios::trunc);
        o.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    glyphorn::TAAEffect effect;
    effect.LoadFromIni(glyphorn::IniFile(path), "Effect");
    std::filesystem::remove(path);
    glyphorn::Bitmap24 cell(38, 38);
    glyphorn::SyntheticBackend backend;
    glyphorn::TAAFontEx font(&cell.GetCanvas(), &backend);
    font.SetQuality(glyphorn::aqHigh);
    font.SetEffect(effect);
    cell.GetCanvas().font.height = 34;
    cell.GetCanvas().brush.style = glyphorn::BrushStyle::Clear;
    font.TextOut(2, 2, "\xb2\xe2");
    return 0;
}

// Besides empty and ordinary text, the seeds hold angles at and just past the 16-bit limits
// (-32768 and 32768), CRLF line ends, and damaged text with a Blur too large for 32 bits and an
// unclosed section header.
std::vector<std::vector<uint8_t>> FuzzSeeds() {
    auto bytes = [](std::string s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    return {
        bytes(""),
        bytes(
            "[Effect]\nAlpha=255\nBlur=255\nNoise=255\nSpray=255\nAngle=32768\nOutline=1\nHorzMirror=1\n"
            "VertMirror=1\nShadow=1\nShadowAlpha=255\nShadowBlur=255\nShadowOffsetX=128\nShadowOffsetY=-128\n"
            "Gradual=1\nGradualStyle=4\nGradualStartColor=-1\nTexture=1\nTextureMode=9\n"),
        bytes(
            "[Effect]\r\nAngle=-32768\r\nShadow=1\r\nShadowOffsetX=-128\r\nShadowOffsetY=128\r\nGradual=1\r\n"
            "GradualStyle=5\r\n"),
        bytes("[Effect]\nAngle=90\nSpray=100\nShadow=1\nShadowBlur=30\n"),
        bytes("[effect]\nalpha=\xff\xfe\nBlur=99999999999999\n;comment\n[Effect\n"),
    };
}
