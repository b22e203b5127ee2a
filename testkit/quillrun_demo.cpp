#include "testkit/quillrun_demo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "minigame/actors/sprite_tables.h"
#include "minigame/framework/tables.h"
#include "minigame/game/game_app.h"
#include "minigame/game/sprite_list.h"
#include "testkit/ar2_writer.h"
#include "testkit/cz20_writer.h"
#include "testkit/font_writer.h"
#include "testkit/ogg_writer.h"
#include "testkit/quillrun_files.h"
#include "testkit/quillrun_formation.h"
#include "testkit/quillrun_paint.h"

namespace tk {

namespace {

std::vector<uint8_t> Le32(int32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

} // namespace

const char* const QrCharacterNames[10] = {"DWESSA", "CAVREL", "HESMOR", "JORVA", "LOMVA",
                                          "NEVU",   "IRVU",   "AMVI",   "ZELBO", "EKLUNE"};

uint16_t FullWidthCode(char ch) {
    if (ch >= '0' && ch <= '9') return uint16_t(0x824F + (ch - '0'));
    if (ch >= 'A' && ch <= 'Z') return uint16_t(0x8260 + (ch - 'A'));
    if (ch >= 'a' && ch <= 'z') return uint16_t(0x8260 + (ch - 'a'));
    return 0x8140;
}

std::vector<uint8_t> FullWidthText(const std::string& ascii) {
    std::vector<uint8_t> out;
    for (char c : ascii) {
        if (c == '\n') {
            out.push_back(10);
            continue;
        }
        const uint16_t code = FullWidthCode(c);
        out.push_back(uint8_t(code >> 8));
        out.push_back(uint8_t(code));
    }
    return out;
}

std::vector<uint16_t> QrDialogueCodes() {
    std::vector<uint16_t> codes;
    for (char c = '0'; c <= '9'; ++c) codes.push_back(FullWidthCode(c));
    for (char c = 'A'; c <= 'Z'; ++c) codes.push_back(FullWidthCode(c));
    return codes;
}

std::vector<uint8_t> QrFontFile(const std::vector<uint16_t>& codes, int width, int height) {
    std::vector<uint8_t> out = {uint8_t(codes.size()), uint8_t(codes.size() >> 8), uint8_t(width),
                                uint8_t(height)};
    for (uint16_t c : codes) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
    // The glyphs one after another: a one-byte-per-pixel image width x (height x count).
    const int rows = height * int(codes.size());
    std::vector<uint8_t> image(size_t(width) * size_t(rows), 0);
    for (size_t g = 0; g < codes.size(); ++g) {
        char ch = 0;
        for (int k = 0; k < 128; ++k)
            if (FullWidthCode(char(k)) == codes[g] && k != ' ') ch = char(k);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image[g * size_t(width * height) + size_t(y * width + x)] =
                    AlphabetPixel(ch, x, y, width, height) ? 255 : 0;
    }
    std::vector<uint8_t> container = Cz20Writer().Add(int16_t(width), int16_t(rows), 1, image).Build();
    // The font's container has its count as an int32 after the magic.
    const std::vector<uint8_t> count = Le32(1);
    out.insert(out.end(), container.begin(), container.begin() + 4);
    out.insert(out.end(), count.begin(), count.end());
    out.insert(out.end(), container.begin() + 8, container.end());
    return out;
}

std::vector<uint8_t> QrDialogueFile(const std::vector<QrLine>& lines) {
    std::vector<uint8_t> out;
    for (const QrLine& l : lines) {
        out.push_back(l.face);
        out.push_back(uint8_t(l.text.size()));
        out.insert(out.end(), l.text.begin(), l.text.end());
    }
    return out;
}

std::vector<QrLine> QrDialogueLines() {
    std::vector<QrLine> lines;
    for (int c = 0; c < 10; ++c)
        for (int row = 0; row < 18; ++row) {
            char text[48];
            std::snprintf(text, sizeof text, "%s\nROW%d", QrCharacterNames[c], row);
            lines.push_back({uint8_t(1 + row % 2), FullWidthText(text)});
        }
    return lines;
}

std::vector<uint8_t> QrAsciiTexture() {
    Picture p(kAsciiTextureSize, kAsciiTextureSize);
    for (int i = 0; i < kAsciiGlyphs; ++i) {
        const CAsciiRect& r = AsciiRects()[i];
        const int ch = kAsciiFirst + i;
        const int w = r.right - r.left, h = r.bottom - r.top;
        // Marks the alphabet leaves out, in its rows of three pixels: the underscore of an empty name
        // place, the back quote and brace of the name ring, and the game's own marks, the cursor (123) and
        // the ring's back and space (127, 128); its end (129) reads "OK".
        static constexpr struct {
            int ch;
            uint8_t rows[5];
        } kMarks[] = {{'_', {0, 0, 0, 0, 7}}, {'`', {4, 2, 0, 0, 0}}, {'}', {6, 2, 1, 2, 6}},
                      {123, {4, 2, 1, 2, 4}}, {127, {1, 2, 4, 2, 1}}, {128, {0, 0, 0, 0, 7}}};
        const uint8_t* rows = testkit::PixelAlphabetRows(ch);
        for (const auto& m : kMarks)
            if (m.ch == ch) rows = m.rows;
        if (ch == 129) {
            PaintWord(p, r.left, r.top, r.right, r.bottom, "OK", 0xFFFFFFFFu);
            continue;
        }
        // Characters without a shape (the game's other marks among them) are a block.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (rows ? RowsPixel(rows, x, y, w, h) : (x > 1 && y > 1 && x < w - 2 && y < h - 2))
                    p.Set(r.left + x, r.top + y, 0xFFFFFFFFu);
    }
    return p.Cz2();
}

std::vector<uint8_t> QrMessageCommon() {
    Picture p(256, 256);
    p.Fill(171, 54, 173, 109, 0xE0FFFFFFu); // the middle column
    p.Fill(171, 54, 173, 56, 0xFF303060u);  // its top and bottom border
    p.Fill(171, 107, 173, 109, 0xFF303060u);
    p.Fill(247, 1, 255, 56, 0xE0FFFFFFu); // the right cap
    p.Fill(252, 1, 255, 56, 0xFF303060u);
    p.Fill(134, 86, 151, 102, 0xE0FFFFFFu); // the tail
    // The effects around them; records 7 to 9 are the tail, cap and middle above.
    PaintCells(p, MsCommonSprites, 0, 0, 6);
    PaintCells(p, MsCommonSprites, 0, 10, 21);
    return p.Cz2();
}

namespace {

Picture PortraitPicture(int character) {
    Picture p(512, 512);
    const uint32_t colours[10] = {0xFFE05050u, 0xFF50A0E0u, 0xFF60C060u, 0xFFE0A040u, 0xFFA060E0u,
                                  0xFF40C0C0u, 0xFFE060A0u, 0xFF808080u, 0xFFC0C040u, 0xFF6080E0u};
    for (int face = 0; face < 2; ++face) {
        const CTexRect& r = MessageFaceRects[character * 2 + face];
        const int x0 = int(r.u0 * 512 + 0.5f), y0 = int(r.v0 * 512 + 0.5f);
        const int x1 = int(r.u1 * 512 + 0.5f), y1 = int(r.v1 * 512 + 0.5f);
        p.Fill(x0, y0, x1, y1, colours[character % 10]);
        // Eyes, and a mouth that differs between the two faces.
        p.Fill(x0 + 18, y0 + 16, x0 + 24, y0 + 24, 0xFF000000u);
        p.Fill(x1 - 24, y0 + 16, x1 - 18, y0 + 24, 0xFF000000u);
        p.Fill(x0 + 20, y1 - 16, x1 - 20, y1 - (face ? 8 : 12), 0xFF000000u);
    }
    return p;
}

} // namespace

std::vector<uint8_t> QrPortrait(int character) {
    Picture p = PortraitPicture(character);
    // Dwessa's texture holds her ship too; records 13 and 14 are the two faces.
    if (character == 0) PaintCells(p, DwessaSprites, 1, 0, 12);
    return p.Cz2();
}

std::vector<uint8_t> QrEnemyTexture(bool secondSheet) {
    Picture p(512, 512);
    if (secondSheet)
        PaintCells(p, EnemyBCells, 3, 0, 61);
    else
        PaintCells(p, EnemyACells, 2, 0, 96);
    return p.Cz2();
}

std::vector<uint8_t> QrDemoReplay(int character) {
    std::vector<uint8_t> frames;
    const auto frame = [&](int dx, int dy, bool key0, bool key1) {
        frames.push_back(ReplayFrame(dx<0, dx> 0, dy<0, dy> 0, key0, key1));
    };
    // The ship's entry, at rest.
    for (int f = 0; f < 90; ++f) frame(0, 0, false, false);
    // Weaving across the screen with the shot held: 40 frames each way, rising and sinking every 150.
    for (int f = 0; f < 900; ++f)
        frame((f / 40) % 2 ? 1 : -1, f % 150 < 30 ? -1 : f % 150 < 60 ? 1 : 0, true, false);
    // Tapping key 0 (two frames down, three up) while sliding right and back, with rests in between.
    for (int f = 0; f < 600; ++f) {
        const int phase = f % 200;
        frame(phase < 70 ? 1 : phase < 100 ? 0 : phase < 170 ? -1 : 0, 0, f % 5 < 2, false);
    }
    // One speed change.
    frame(0, 0, false, true);
    for (int f = 0; f < 30; ++f) frame(0, 0, false, false);
    // Faster weaving at the new speed, diagonals included, the shot held in bursts of 60 frames.
    for (int f = 0; f < 900; ++f) {
        const int dx = (f / 25) % 2 ? 1 : -1, dy = (f / 75) % 2 ? 1 : -1;
        frame(dx, f % 100 < 50 ? dy : 0, f % 90 < 60, false);
    }
    // Sinking back, tapping one frame in four, then at rest.
    for (int f = 0; f < 300; ++f) frame(0, f < 60 ? 1 : 0, f % 4 == 0, false);
    for (int f = 0; f < 120; ++f) frame(0, 0, false, false);
    return ReplayFile(uint8_t(character), 1, 0, 0, frames, true);
}

bool WriteQuillrunDemo(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        const fs::path path = fs::path(folder) / name;
        fs::create_directories(path.parent_path(), ec);
        const fs::path temp = path.string() + ".tmp";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            if (!out) return false;
        }
        fs::rename(temp, path, ec);
        return !ec;
    };
    const char* const portraits[10] = {"Dwessa", "Cavrel", "Hesmor", "Jorva", "Lomva",
                                       "Nevu",   "Irvu",   "Amvi",   "Zelbo", "Eklune"};
    bool ok = write("tex/ASCII.cz2", QrAsciiTexture()) && write("tex/msCommon.cz2", QrMessageCommon());
    for (int c = 0; c < 10 && ok; ++c)
        ok = write(std::string("tex/ms") + portraits[c] + ".cz2", QrPortrait(c));
    ok =
        ok && write("tex/EnemyA.cz2", QrEnemyTexture(false)) && write("tex/EnemyB.cz2", QrEnemyTexture(true));
    ok = ok && write("data/font.dat", QrFontFile(QrDialogueCodes()));
    ok = ok && write("data/dialogue.dat", QrDialogueFile(QrDialogueLines()));
    ok = ok && write("data/corps.bin", QrDemoFormation());
    for (int c = 0; c < 10 && ok; ++c) ok = write(DemoFiles[c], QrDemoReplay(c));
    ok = ok && write("system.sav", SystemSav(1, 1, 1, 0, 0, 0, 0));
    QrFiles screens;
    AddQrStageFiles(screens);
    AddQrTitleFiles(screens);
    AddQrSelectFiles(screens);
    AddQrOptionFiles(screens);
    for (const auto& [name, bytes] : screens) ok = ok && write(name, bytes);
    // Tones: effects in "se.ar2" (the voices among them lie loose), music and voices as files.
    double hz = 330;
    const auto tone = [&](double seconds) {
        hz = hz * 1.09 > 1400 ? 330 : hz * 1.09;
        return OggTone(seconds, 44100, 2, hz, 0.3f);
    };
    Ar2Writer effects;
    for (const std::string& path : SoundPathTable) {
        if (path.rfind("se/", 0) == 0)
            effects.Add(path.substr(3), tone(0.15));
        else
            ok = ok && write(path, tone(0.3));
    }
    ok = ok && write("se.ar2", effects.Build());
    for (const MusicEntry& m : BgmTrackTable) {
        if (*m.intro) ok = ok && write(m.intro, tone(1.0));
        if (*m.loop) ok = ok && write(m.loop, tone(2.0));
    }
    for (const std::string& v : VoiceTablePaths(true, 0)) ok = ok && write(v, tone(0.4));
    for (const std::string& v : VoiceTablePaths(false, 0)) ok = ok && write(v, tone(1.2));
    return ok;
}

} // namespace tk
