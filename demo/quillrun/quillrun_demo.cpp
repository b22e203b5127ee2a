#include "demo/quillrun/quillrun_demo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "minigame/actors/sprite_tables.h"
#include "minigame/framework/tables.h"
#include "minigame/game/game_app.h"
#include "minigame/game/sprite_list.h"
#include "testkit/minigame/ar2_writer.h"
#include "testkit/minigame/cz20_writer.h"
#include "testkit/platform/pixel_alphabet.h"
#include "testkit/platform/ogg_writer.h"
#include "testkit/minigame/quillrun_files.h"
#include "testkit/minigame/quillrun_formation.h"
#include "testkit/minigame/quillrun_paint.h"

namespace tk {

namespace {

std::vector<uint8_t> Le32(int32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// The frames of a scripted demonstration, as the replay bytes of the input: directions -1, 0 or 1 and keys
// 0 and 1.
struct QrScript {
    std::vector<uint8_t> frames;
    void Frame(int dx, int dy, bool key0, bool key1 = false) {
        frames.push_back(ReplayFrame(dx<0, dx> 0, dy<0, dy> 0, key0, key1));
    }
    void Rest(int count) {
        for (int f = 0; f < count; ++f) Frame(0, 0, false);
    }
    // Weaving: right and left in turns of `turn` frames, rising and sinking now and then.
    static int WeaveX(int f, int turn) { return (f / turn) % 2 ? -1 : 1; }
    static int WeaveY(int f) { return f % 160 < 20 ? -1 : (f % 160 >= 80 && f % 160 < 100 ? 1 : 0); }
    // The replay file of the character at level 1, ending with the end marker.
    std::vector<uint8_t> File(int character) const {
        return ReplayFile(uint8_t(character), 1, 0, 0, frames, true);
    }
};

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
        const uint8_t* rows = tk::PixelAlphabetRows(ch);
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
    // Every character's ship and weapon records beside her two faces.
    switch (character) {
    case 0: // faces at records 13 and 14
        PaintCells(p, DwessaSprites, 1, 0, 12);
        break;
    case 1: // faces at records 12 and 13
        PaintCells(p, CavrelSprites, 11, 0, 11);
        PaintCells(p, CavrelSprites, 11, 14, 18);
        break;
    case 2: // her ship, aura, sparks and shots; faces at records 17 and 18
        PaintCells(p, HesmorSprites, 1, 0, 16);
        break;
    case 3: // faces at records 11 and 12
        PaintCells(p, JorvaSprites, 13, 0, 10);
        break;
    case 4: // Lomva's and Nevu's share a layout; faces at records 9 and 10
    case 5:
        PaintCells(p, LomvaNevuSprites, character, 0, 8);
        break;
    case 6:
        PaintCells(p, IrvuSprites, 6, 0, 8);
        PaintCells(p, IrvuSprites, 6, 11, 11);
        break;
    case 7:
        PaintCells(p, AmviSprites, 7, 0, 11);
        break;
    case 8: // her ship and the orb's three looks; faces at records 12 and 13
        PaintCells(p, ZelboSprites, 1, 0, 11);
        break;
    case 9: // her ship, the shot of each level and the four sparks; faces at records 17 and 18
        PaintCells(p, EkluneSprites, 1, 0, 16);
        break;
    default:
        break;
    }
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
    if (character == 1 || character == 3) return QrHeldFireDemo(character);
    if (character == 2 || character == 9) return QrChargeReplay(character);
    if (character == 8) return QrFanReplay(character);
    if (character == 4) return QrChargeAndDashReplay(character);
    if (character == 5) return QrLongHoldReplay(character);
    if (character == 6 || character == 7) return QrHoldDemoReplay(character);
    QrScript s;
    // The ship's entry, at rest.
    s.Rest(90);
    // Weaving across the screen with the shot held: 40 frames each way, rising and sinking every 150.
    for (int f = 0; f < 900; ++f)
        s.Frame((f / 40) % 2 ? 1 : -1, f % 150 < 30 ? -1 : f % 150 < 60 ? 1 : 0, true);
    // Tapping key 0 (two frames down, three up) while sliding right and back, with rests in between.
    for (int f = 0; f < 600; ++f) {
        const int phase = f % 200;
        s.Frame(phase < 70 ? 1 : phase < 100 ? 0 : phase < 170 ? -1 : 0, 0, f % 5 < 2);
    }
    // One speed change.
    s.Frame(0, 0, false, true);
    s.Rest(30);
    // Faster weaving at the new speed, diagonals included, the shot held in bursts of 60 frames.
    for (int f = 0; f < 900; ++f) {
        const int dx = (f / 25) % 2 ? 1 : -1, dy = (f / 75) % 2 ? 1 : -1;
        s.Frame(dx, f % 100 < 50 ? dy : 0, f % 90 < 60);
    }
    // Sinking back, tapping one frame in four, then at rest.
    for (int f = 0; f < 300; ++f) s.Frame(0, f < 60 ? 1 : 0, f % 4 == 0);
    s.Rest(120);
    return s.File(character);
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
    // Every character's game voices: the five shared ones, each a tone of its own, then one tone per
    // character for all of her own lines, so that she speaks in her own pitch and each line is timed.
    for (const char* head : GameVoiceHead) ok = ok && write(head, tone(1.2));
    const std::set<std::string> heads(std::begin(GameVoiceHead), std::end(GameVoiceHead));
    for (int c = 0; c < 10; ++c) {
        const std::vector<uint8_t> own = tone(1.2);
        for (const std::string& v : VoiceTablePaths(false, c))
            if (!heads.count(v)) ok = ok && write(v, own);
    }
    ok = ok && write("tex/BossA.cz2", QrBossTexture(false)) && write("tex/BossA2.cz2", QrBossTexture(true));
    return ok;
}

std::vector<uint8_t> QrBossTexture(bool second) {
    Picture p(512, 512);
    if (second)
        PaintCells(p, BossA2Cells, 5, 0, 13);
    else
        PaintCells(p, BossACells, 4, 0, 13);
    return p.Cz2();
}

std::vector<uint8_t> QrHeldFireDemo(int character) {
    QrScript s;
    // Jorva flies the tour mirrored, so the two scripts are not the same.
    const int mirror = character == 3 ? -1 : 1;
    // The ship's entry, at rest.
    s.Rest(60);
    // A tour of the field with the shot held: left, up, across, down diagonally, down, left and a rest
    // (where the options hold still); the legs a little longer every other time round.
    struct Leg {
        int dx, dy, frames;
    };
    static constexpr Leg tour[] = {{-1, 0, 50}, {0, -1, 40}, {1, 0, 100}, {-1, 1, 40},
                                   {0, 1, 20},  {-1, 0, 30}, {0, 0, 20}};
    for (int round = 0; round < 9; ++round) {
        for (const Leg& leg : tour) {
            const int length = leg.frames + (round % 2) * leg.frames / 5;
            for (int f = 0; f < length; ++f) s.Frame(leg.dx * mirror, leg.dy, true);
        }
        // A short release, and every other round a speed change (6, 8, 10, 6, 8 pixels a frame).
        for (int f = 0; f < 8; ++f) s.Frame(0, 0, false, f == 4 && round % 2 == 1);
    }
    // Back down to the start, still firing, then at rest.
    for (int f = 0; f < 40; ++f) s.Frame(0, 1, true);
    s.Rest(120);
    return s.File(character);
}

std::vector<uint8_t> QrChargeReplay(int character) {
    QrScript s;
    // Long enough to charge fully at power 1 (60 frames for Hesmor, 30 for Eklune), and a middle hold that
    // gives the smaller released shot at power 1.
    const int fullHold = character == 2 ? 70 : 40;
    const int middleHold = character == 2 ? 40 : 20;
    s.Rest(90);
    // Rounds of a full charge, a release, a middle charge, a release and a burst of taps, while weaving; the
    // speed key is pressed once at the start of rounds 6, 12 and 18, which steps the speed up, up and back.
    for (int round = 0; round < 22; ++round) {
        int f = round * 1000;
        if (round % 6 == 0 && round > 0) s.Frame(0, 0, false, true);
        for (int i = 0; i < fullHold; ++i, ++f) s.Frame(QrScript::WeaveX(f, 50), QrScript::WeaveY(f), true);
        for (int i = 0; i < 12; ++i, ++f) s.Frame(QrScript::WeaveX(f, 50), 0, false);
        for (int i = 0; i < middleHold; ++i, ++f) s.Frame(QrScript::WeaveX(f, 50), QrScript::WeaveY(f), true);
        for (int i = 0; i < 12; ++i, ++f) s.Frame(0, QrScript::WeaveY(f), false);
        // Taps: two frames down and three up.
        for (int i = 0; i < 25; ++i, ++f) s.Frame(-QrScript::WeaveX(f, 50), 0, i % 5 < 2);
        for (int i = 0; i < 20; ++i, ++f) s.Frame(0, 0, false);
    }
    s.Rest(120);
    return s.File(character);
}

std::vector<uint8_t> QrFanReplay(int character) {
    QrScript s;
    s.Rest(90);
    // Long holds that throw a fan every 18 frames while sweeping across the field, a short rest, and a few
    // quick presses that each throw one fan; the speed key is pressed at the start of rounds 4, 8 and 12.
    for (int round = 0; round < 16; ++round) {
        int f = round * 1000;
        if (round % 4 == 0 && round > 0) s.Frame(0, 0, false, true);
        for (int i = 0; i < 120; ++i, ++f) s.Frame(QrScript::WeaveX(f, 40), QrScript::WeaveY(f), true);
        for (int i = 0; i < 20; ++i, ++f) s.Frame(QrScript::WeaveX(f, 40), 0, false);
        for (int i = 0; i < 40; ++i, ++f) s.Frame(0, QrScript::WeaveY(f), i % 20 < 2);
    }
    s.Rest(120);
    return s.File(character);
}

std::vector<uint8_t> QrChargeAndDashReplay(int character) {
    QrScript s;
    s.Rest(90);
    // Weaving with short holds, so the common shot clears the way to the first items.
    for (int f = 0; f < 600; ++f)
        s.Frame((f / 50) % 2 ? 1 : -1, f % 120 < 20 ? -1 : f % 120 < 40 ? 1 : 0, f % 30 < 12);
    // Charge and dash: fire held for 75 frames while drifting, then let go for 60 while the bits dash
    // and come back, sliding the other way; the speed steps up twice on the way and back down at the end.
    for (int round = 0; round < 16; ++round) {
        if (round == 5 || round == 10) s.Frame(0, 0, false, true);
        const int drift = round % 2 ? 1 : -1;
        for (int f = 0; f < 75; ++f) s.Frame(f % 3 == 0 ? drift : 0, f < 15 ? -1 : 0, true);
        for (int f = 0; f < 60; ++f) s.Frame(f < 30 ? -drift : 0, f >= 40 ? 1 : 0, false);
    }
    s.Frame(0, 0, false, true);
    // A last long charge on the spot, a release, and rest.
    for (int f = 0; f < 200; ++f) s.Frame(0, 0, true);
    s.Rest(150);
    return s.File(character);
}

std::vector<uint8_t> QrLongHoldReplay(int character) {
    QrScript s;
    s.Rest(90);
    // Weaving with short holds at first, for the first items.
    for (int f = 0; f < 600; ++f)
        s.Frame((f / 45) % 2 ? -1 : 1, f % 100 < 25 ? -1 : f % 100 < 50 ? 1 : 0, f % 25 < 20);
    // Long holds of 420 frames, the bits circling: round the field in a slow square, then a short rest.
    for (int round = 0; round < 5; ++round) {
        if (round > 0) s.Frame(0, 0, false, true);
        for (int f = 0; f < 420; ++f) {
            const int side = (f / 105) % 4;
            const int dx = side == 0 ? 1 : side == 2 ? -1 : 0, dy = side == 1 ? 1 : side == 3 ? -1 : 0;
            s.Frame(f % 2 ? dx : 0, f % 2 ? dy : 0, true);
        }
        s.Rest(40);
    }
    s.Frame(0, 0, false, true);
    s.Rest(120);
    return s.File(character);
}

std::vector<uint8_t> QrHoldDemoReplay(int character) {
    QrScript s;
    // The ship's entry, at rest.
    s.Rest(60);
    // Long holds of the fire key, 150 frames with 30 between, drifting from side to side and up and down;
    // the speed steps on in every 600 frames, so all three speeds come round.
    for (int f = 0; f < 3300; ++f) {
        const int dx = (f / 90) % 3 == 0 ? -1 : (f / 90) % 3 == 1 ? 1 : 0;
        const int dy = f % 400 < 40 ? -1 : f % 400 < 80 ? 1 : 0;
        s.Frame(dx, dy, f % 180 < 150, f % 600 == 300);
    }
    // Short taps, then at rest.
    for (int f = 0; f < 120; ++f) s.Frame(f % 60 < 30 ? 1 : -1, 0, f % 20 < 3);
    s.Rest(120);
    return s.File(character);
}

} // namespace tk
