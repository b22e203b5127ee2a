/*
 * Runs the font file generator end to end and reads back the bytes it wrote. A test puts two
 * character lists into its own temporary folder, sets the height on the canvas font, and has
 * GenerateFontFile draw the entries through a text renderer with a synthetic backend. The results
 * are compared with the layout functions, with pixel nibbles worked out here, or with a second
 * run. Renderer settings live in the fixture and carry over from one run to the next within a
 * test. Packing, list splitting and drawing a single cell are also called directly.
 */
#include "engine/script/text/glyphmap.h"
#include "platform/codepage/codepage.h"
#include "tools/fontcreator/generator.h"
#include "tools/fontcreator/ft_backend.h"
#include "tools/fontcreator/synthetic_backend.h"
#include "platform/system/debug.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>

namespace glyphorn {
namespace {

namespace fs = std::filesystem;

// List entries are code page 936 bytes, so a Chinese character counts as two bytes wherever entry
// length matters.
std::string Gbk(const char* utf8) {
    return plat::cp::FromUtf8(plat::cp::CodePage::k936, utf8);
}

// A file that cannot be opened reads as an empty string, so a missing result shows up as a size or
// content mismatch.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Binary mode keeps line ends exactly as given. Opening follows a symbolic link, which the link
// test uses to fill a target.
void WriteAll(const fs::path& p, const std::string& s) {
    std::ofstream o(p, std::ios::binary | std::ios::trunc);
    o << s;
}

class Generation : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep test processes running at the same time out of
        // each other's folders. The folder is still cleared first, in case an earlier process with
        // the same id left one behind.
        dir = fs::temp_directory_path() / ("glyphorn_gen_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Serves the tests that call GenerateFontFile directly; Run sets the height again for its
        // own file.
        screen.GetCanvas().font.height = 34;
        font.SetQuality(aqHigh);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Lists: full-width entries and half-width entries, LF line ends.
    void Lists(const std::vector<std::string>& full, const std::vector<std::string>& half) {
        // An empty string becomes a blank line, which is an entry of its own, while an empty
        // vector gives an empty file.
        std::string a, b;
        for (const auto& e : full) a += e + "\n";
        for (const auto& e : half) b += e + "\n";
        WriteAll(dir / kFullList, a);
        WriteAll(dir / kHalfList, b);
    }
    // Sets the canvas font to the full cell height of the chosen file, generates, and returns the
    // file's bytes. A failure is recorded with EXPECT because ASSERT cannot be used in a function
    // that returns a value, so the caller goes on with whatever was read.
    std::string Run(int item, int passes = 1, int dx = 0, int dy = 0, GenerateHooks hooks = {}) {
        screen.GetCanvas().font.height = kFontFiles[item].cell;
        const GenerateResult r = GenerateFontFile(item, dir.string(), font, passes, dx, dy, hooks);
        EXPECT_TRUE(r.ok) << r.message;
        return ReadAll(dir / kFontFiles[item].file);
    }

    fs::path dir;
    Bitmap24 screen{38, 38};
    SyntheticBackend backend;
    // Declared after the canvas and the backend it is given pointers to, so it is built after them
    // and destroyed before them.
    TAAFontEx font{&screen.GetCanvas(), &backend};
};

TEST_F(Generation, SizesFollowTheLayoutForAllFourFiles) {
    // The blank line counts as a glyph, which makes three full-width and two half-width glyphs in
    // the size formula below.
    Lists({Gbk("测"), "", Gbk("字")}, {"A", " "});
    for (int item = 0; item < 4; ++item) {
        const FontFileItem& f = kFontFiles[item];
        const std::string data = Run(item);
        EXPECT_EQ(static_cast<int64_t>(data.size()), FNT_HeaderBytes(f.outline) +
                                                         3 * FNT_FullGlyphBytes(f.glyph_size, f.outline) +
                                                         2 * FNT_HalfGlyphBytes(f.glyph_size, f.outline))
            << f.file;
        if (f.outline) {
            // An outline file begins with its outline width as a four-byte little-endian number.
            EXPECT_EQ(data.substr(0, 4), std::string({char(f.outline), 0, 0, 0})) << f.file;
        }
        EXPECT_EQ(font.GetCanvas(), &screen.GetCanvas()) << "renderer draws on its own canvas again";
    }
    // Two pixels share a byte. A 34 pixel glyph with outline 2 is 34 + 2 * 2 = 38 pixels square,
    // so 19 bytes a row over 38 rows. The half-width cell is 18 + 4 = 22 pixels wide, so 11 bytes
    // a row.
    EXPECT_EQ(FNT_FullGlyphBytes(34, 2), 38 * 19);
    EXPECT_EQ(FNT_HalfGlyphBytes(34, 2), 38 * 11);
}

TEST_F(Generation, FullTablesGiveTheEngineFileSize) {
    fs::copy_file(fs::path(GLYPHORN_LIST_DIR) / kFullList, dir / kFullList);
    fs::copy_file(fs::path(GLYPHORN_LIST_DIR) / kHalfList, dir / kHalfList);
    // One sample per pixel keeps the run over the complete tables short; the size of the file does
    // not depend on quality.
    font.SetQuality(aqNone);
    std::vector<int> seen;
    GenerateHooks hooks;
    // Progress is reported per entry, and a full table has many entries to one percent, so only
    // changes are recorded.
    hooks.progress = [&](int p) {
        if (seen.empty() || seen.back() != p) seen.push_back(p);
    };
    const std::string data = Run(0, 1, 0, 0, hooks);
    EXPECT_EQ(data.size(), 3525440u);
    EXPECT_EQ(static_cast<int64_t>(data.size()), FNT_FileSize(16, 0));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 99);
}

TEST_F(Generation, ProgressIsPerEntryAndEndsBelowHundred) {
    Lists({"a", "b", "c"}, {"A"});
    std::vector<int> seen;
    std::vector<std::string> status;
    GenerateHooks hooks;
    hooks.progress = [&](int p) { seen.push_back(p); };
    hooks.status = [&](const std::string& s) { status.push_back(s); };
    Run(0, 1, 0, 0, hooks);
    // The value is index * 100 / count over the full-width list: 0, 100 / 3 = 33, 200 / 3 = 66.
    // The half-width entry adds no fourth value and does not enter the count.
    EXPECT_EQ(seen, (std::vector<int>{0, 33, 66}));
    EXPECT_EQ(status, (std::vector<std::string>{"正在生成字库", "完成"}));
}

// The fitting placement is the largest height at which every listed glyph's box lies in its cell, with the
// boxes centred there; an outline file's glyphs are those of the plain file of its size, moved by the
// outline width. Here a double-byte character's box is h x h, a letter's (h + 1) / 2 x h, and a shadow adds
// its offsets.
TEST_F(Generation, FittingPlacementIsTheLargestHeightAtWhichEveryBoxFits) {
    const std::vector<std::string> full = {Gbk("测"), "", Gbk("字")}, half = {"A", "W", " "};
    Lists(full, half);
    // A placement is height, dx, dy. With shadow -4,0 a letter in the 8 pixel half cell may be 8 -
    // 4 = 4 wide, so (h + 1) / 2 = 4 gives h = 8, and dy = (16 - 8) / 2 = 4. With shadow 0,-7 the
    // height is the limit: 16 - 7 = 9, the letter is 5 wide, and dx = (8 - 5) / 2 = 1.
    const struct {
        int shadowX, shadowY;
        Placement font16, font34; // of the plain files
    } cases[] = {
        {0, 0, {16, 0, 0}, {34, 0, 0}},
        {2, 3, {12, 0, 0}, {31, 0, 0}}, // letters 6 + 2 of 8 wide; 31 + 3 of 34 high
        {-4, 0, {8, 0, 4}, {28, 0, 3}}, // letters 4 + 4 and 14 + 4 wide
        {0, -7, {9, 1, 0}, {27, 2, 0}}, // 9 + 7 and 27 + 7 high
    };
    for (const auto& c : cases) {
        const bool shadow = c.shadowX != 0 || c.shadowY != 0;
        // The same renderer serves all cases, so the shadow is set anew for each one, including
        // switched off for the first.
        font.Effect().Shadow().SetEnabled(shadow);
        font.Effect().Shadow().SetOffsetX(static_cast<TOffset>(c.shadowX));
        font.Effect().Shadow().SetOffsetY(static_cast<TOffset>(c.shadowY));
        for (int item = 0; item < 4; ++item) {
            const FontFileItem& f = kFontFiles[item];
            SCOPED_TRACE(std::string(f.file) + " shadow " + std::to_string(c.shadowX) + "," +
                         std::to_string(c.shadowY));
            const Placement plain = f.glyph_size == 16 ? c.font16 : c.font34;
            // A height that no placement has, so a search that left one of its trial heights on
            // the canvas would be noticed.
            screen.GetCanvas().font.height = -5;
            const Placement p = FittingPlacement(font, item, full, half);
            EXPECT_EQ(screen.GetCanvas().font.height, -5) << "the canvas keeps its font";
            // With shadow -4,0 the 34 pixel placement {28, 0, 3} becomes {28, 2, 5} in a file with
            // outline 2.
            EXPECT_EQ(p, (Placement{plain.height, plain.dx + f.outline, plain.dy + f.outline}))
                << p.height << " at " << p.dx << "," << p.dy;
            // Run is not used here because it would replace the fitted height with the cell
            // height. Generating at the placement just found must then cut no glyph.
            screen.GetCanvas().font.height = p.height;
            const GenerateResult r = GenerateFontFile(item, dir.string(), font, 1, p.dx, p.dy);
            ASSERT_TRUE(r.ok) << r.message;
            EXPECT_EQ(r.cut, 0) << CutReport(r);
        }
    }
}

TEST(Packing, NibblesFromRed) {
    Bitmap24 b(5, 1);
    // A nibble is 15 minus the high half of the red value, with the left pixel in the low half of
    // the byte. Red 16 gives 15 - 1 = 14 and red 15 gives 15 - 0 = 15, hence 0xFE for the second
    // byte. Green and blue are 7 throughout and have no influence.
    const uint8_t reds[5] = {0, 255, 16, 15, 0};
    for (int x = 0; x < 5; ++x) b.SetPixel(x, 0, MakeColor(reds[x], 7, 7));
    uint8_t out[3];
    PackRow(b, 0, 3, 5, out); // the sixth nibble is padding
    EXPECT_EQ(out[0], 0x0F);  // left 15 - 0, right 15 - 15
    EXPECT_EQ(out[1], 0xFE);  // left 15 - 1, right 15 - 0
    EXPECT_EQ(out[2], 0x0F);
}

TEST_F(Generation, EmptyLineAndPureRedFontGiveZeros) {
    Lists({"", Gbk("测")}, {""});
    std::string data = Run(2);
    // A full-width glyph of the plain 34 pixel file takes 17 bytes a row. The file holds the blank
    // glyph, the drawn one and then one half-width glyph of 9 bytes a row.
    const size_t g = 34 * 17;
    EXPECT_EQ(data.substr(0, g), std::string(g, '\0'));
    EXPECT_NE(data.substr(g, g), std::string(g, '\0'));
    EXPECT_EQ(data.substr(2 * g), std::string(34 * 9, '\0'));
    // Only red is read when packing, so pure red ink has red 255 just like the white ground and
    // packs to 0 everywhere.
    screen.GetCanvas().font.color = MakeColor(255, 0, 0);
    data = Run(2);
    EXPECT_EQ(data, std::string(data.size(), '\0'));
}

TEST_F(Generation, SpreadFourIsNowhereLighterAndDarkerOnEdges) {
    Lists({Gbk("测")}, {});
    const std::string one = Run(2, 1);
    const std::string nine = Run(2, 9);
    ASSERT_EQ(one.size(), nine.size());
    // One partly covered pixel that gains ink is enough. Without this check two identical files
    // would satisfy the comparisons in the loop.
    bool darker = false;
    for (size_t i = 0; i < one.size(); ++i)
        for (int sh : {0, 4}) {
            // Takes the low and then the high nibble of the same byte in both files, so the
            // comparison is pixel by pixel.
            const int a = (uint8_t(one[i]) >> sh) & 15, b = (uint8_t(nine[i]) >> sh) & 15;
            EXPECT_GE(b, a) << i;
            if (a > 0 && a < 15 && b > a) darker = true;
            if (a == 15) {
                EXPECT_EQ(b, 15);
            }
        }
    EXPECT_TRUE(darker);
}

TEST_F(Generation, OffsetCutsWhatFallsOutside) {
    Lists({Gbk("测")}, {});
    const std::string base = Run(2, 1, 0, 0);
    const std::string moved = Run(2, 1, -9, -9);
    // Rows are 17 bytes, and an odd x sits in the high half of its byte. Pixel (3, 1) is the high
    // nibble of byte 17 + 1 = 18.
    auto nib = [](const std::string& d, int x, int y) {
        return (uint8_t(d[y * 17 + x / 2]) >> (x % 2 * 4)) & 15;
    };
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 34; ++x) {
            // After a move by -9,-9 pixel (x, y) shows what was at (x + 9, y + 9). The last nine
            // columns and rows have no source inside the cell and must be blank.
            const int want = (x + 9 < 34 && y + 9 < 34) ? nib(base, x + 9, y + 9) : 0;
            EXPECT_EQ(nib(moved, x, y), want) << x << "," << y;
        }
}

TEST_F(Generation, NoiseAndSprayRunsAreRepeatable) {
    Lists({Gbk("测"), Gbk("字")}, {"A"});
    font.Effect().SetNoise(40);
    font.Effect().SetSpray(3);
    // Noise 40 adds Random(40) - 20 to a channel, so 60 varies between 40 and 79 and is clamped at
    // neither end. Black ink would lose the negative half of the noise.
    screen.GetCanvas().font.color = MakeColor(60, 60, 60);
    const std::string a = Run(2);
    // Equal files in spite of this show that a generation puts the random source into a fixed
    // state itself and does not go on from where it stood.
    font.OwnRandom().Seed(999); // whatever the generator did in between
    const std::string b = Run(2);
    EXPECT_EQ(a, b);
}

TEST_F(Generation, MissingListLeavesTheOldFile) {
    WriteAll(dir / kHalfList, "A\n");
    // Stands in for an earlier result; a failed run must leave its content as it is.
    WriteAll(dir / "font34.fd0", "old");
    const GenerateResult r = GenerateFontFile(2, dir.string(), font, 1, 0, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("gbk.tbl"), std::string::npos) << r.message;
    EXPECT_EQ(ReadAll(dir / "font34.fd0"), "old");
    // The two entries are the half-width list and the old font file, so a temporary file left in
    // the folder would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2); // nothing left over
    EXPECT_EQ(GenerateFontFile(-1, dir.string(), font, 1, 0, 0).message, "请选择一个生成的字库");
}

TEST_F(Generation, OversizedListsAreRefused) {
    // Two mebibytes without a line end would split into a single entry cut to 16 bytes, so it is
    // the size of the file that has to be refused here.
    WriteAll(dir / kFullList, std::string(2u << 20, 'a'));
    WriteAll(dir / kHalfList, "A\n");
    GenerateResult r = GenerateFontFile(0, dir.string(), font, 1, 0, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(fs::exists(dir / "font16.fd0"));
    // Small in bytes but 70000 blank entries, so this time it is the number of entries that is
    // refused.
    WriteAll(dir / kFullList, std::string(70000, '\n'));
    r = GenerateFontFile(0, dir.string(), font, 1, 0, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(fs::exists(dir / "font16.fd0"));
}

TEST_F(Generation, ALinkOfATemporaryNameIsNeverFollowed) {
    // Links under the names a fixed temporary name would take, pointing out of the folder.
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    WriteAll(outside / "victim", "keep");
    for (const char* name : {"font16.fd0.tmp", ".font16.fd0.tmp", "font16.fd0~"})
        fs::create_symlink(outside / "victim", dir / name);
    Lists({Gbk("测")}, {"A"});
    const std::string written = Run(0);
    // One 16 x 16 and one 8 x 16 glyph at two pixels a byte: 128 + 64 = 192 bytes, with no header.
    EXPECT_EQ(written.size(), 16u * 16 / 2 + 16u * 8 / 2);
    EXPECT_EQ(ReadAll(outside / "victim"), "keep");
    // symlink_status looks at the name itself and not at a link's target, so a link in place of
    // the font file would fail here.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "font16.fd0")));
    // A link the user placed as the font file itself is written through, as any write would.
    fs::remove(dir / "font16.fd0");
    WriteAll(outside / "mine.fd0", "old");
    fs::create_symlink(outside / "mine.fd0", dir / "font16.fd0");
    EXPECT_EQ(Run(0), written);
    EXPECT_EQ(ReadAll(outside / "mine.fd0"), written);
}

TEST_F(Generation, ListsThatAreNotRegularFilesOrHoldNothingAreRefused) {
    WriteAll(dir / kHalfList, "A\n");
    WriteAll(dir / "font16.fd0", "old");
    struct Case {
        const char* what;
        // ASSERT_EQ returns from the function it stands in, which must return void. A failure
        // therefore leaves only the lambda, and the test goes on.
        std::function<void()> make;
    };
    const Case cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo((dir / kFullList).c_str(), 0600), 0); }},
        {"folder", [&] { fs::create_directory(dir / kFullList); }},
    };
    for (const Case& c : cases) {
        // remove_all copes with a FIFO, a folder and a path that does not exist, so it clears up
        // after the previous case and does nothing in the first.
        fs::remove_all(dir / kFullList);
        c.make();
        // Nothing ever writes to the FIFO, and a plain blocking open for reading would wait for a
        // writer forever.
        const GenerateResult r = GenerateFontFile(0, dir.string(), font, 1, 0, 0); // returns: no wait
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_NE(r.message.find("gbk.tbl"), std::string::npos) << c.what << ": " << r.message;
        EXPECT_EQ(ReadAll(dir / "font16.fd0"), "old") << c.what;
    }
    // Both lists empty: no font file without glyphs either.
    fs::remove_all(dir / kFullList);
    fs::remove(dir / "font16.fd0");
    // Both files exist and are readable, so the refusal comes from having no entries. One empty
    // list beside a filled one is accepted, as other tests show.
    Lists({}, {});
    const GenerateResult r = GenerateFontFile(0, dir.string(), font, 1, 0, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("空"), std::string::npos) << r.message;
    EXPECT_FALSE(fs::exists(dir / "font16.fd0"));
}

TEST(ListSplit, LineEndsAndCuts) {
    // All three line end styles give these four entries. The blank line stays as an empty entry,
    // and a line end after the last entry adds none.
    const std::vector<std::string> want = {"a", "", "b", "c"};
    EXPECT_EQ(SplitList("a\r\n\r\nb\r\nc"), want);
    EXPECT_EQ(SplitList("a\n\nb\nc\n"), want);
    EXPECT_EQ(SplitList("a\r\rb\rc\r"), want);
    EXPECT_EQ(SplitList(" \n"), (std::vector<std::string>{" "}));
    // An overlong line is cut to 16 bytes and not refused, and what is cut off does not turn into
    // further entries.
    EXPECT_EQ(SplitList(std::string(100000, 'x')), (std::vector<std::string>{std::string(16, 'x')}));
    // Cut on a character boundary: 15 single bytes then a double-byte character stay at 15 bytes.
    const std::string line = std::string(15, 'x') + Gbk("测") + "y";
    EXPECT_EQ(SplitList(line)[0], std::string(15, 'x'));
}

// A block of ink, w x h pixels at full coverage (aqHigh draws four samples a pixel each way).
GreyImage Block(int w, int h) {
    GreyImage block;
    block.Reset(4 * w, 4 * h);
    std::fill(block.px.begin(), block.px.end(), 255);
    return block;
}

// The nibble of pixel (x, y) of glyph g in a file's half-width part (after `fullGlyphs` full-width ones).
int HalfNibble(const std::string& data, int item, int fullGlyphs, int g, int x, int y) {
    // Skips the header, the full-width glyphs and g half-width ones, then indexes by row. In the
    // plain 34 pixel file the half cell is 18 wide, so pixel (3, 5) of the first glyph is the high
    // nibble of byte 5 * 9 + 1 = 46.
    const FontFileItem& f = kFontFiles[item];
    const size_t at = FNT_HeaderBytes(f.outline) + fullGlyphs * FNT_FullGlyphBytes(f.glyph_size, f.outline) +
                      g * FNT_HalfGlyphBytes(f.glyph_size, f.outline);
    return (uint8_t(data[at + y * (f.half_width / 2) + x / 2]) >> (x % 2 * 4)) & 15;
}

// A half-width glyph lies where the offset puts it, drawn from the cell's corner; what falls outside the
// cell is cut off, and the glyphs so cut are counted and the first ones named.
TEST_F(Generation, HalfWidthGlyphsLieAtTheOffsetAndAreCutAtTheCellsEdge) {
    backend.SetSample("#", Block(6, 10));
    Lists({}, {"#"});
    // The block is 6 x 10. At 14,0 in file 2 it spans columns 14 to 19 of an 18 pixel cell and
    // loses two; at 4,0 in file 0 it spans 4 to 9 of 8. At -9,-9 it ends left of column 0, so the
    // cell stays blank and the glyph still counts as cut.
    const struct {
        int item, dx, dy;
        bool cut;
    } cases[] = {
        {2, 0, 0, false}, {2, 3, 5, false},  {2, -9, -9, true}, {2, 9, 9, false}, {2, 14, 0, true},
        {3, 0, 0, false}, {3, -9, -9, true}, {3, 9, 9, false},  {0, 4, 0, true},  {1, 4, 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kFontFiles[c.item].file) + " at " + std::to_string(c.dx) + "," +
                     std::to_string(c.dy));
        const FontFileItem& f = kFontFiles[c.item];
        // GenerateFontFile is called directly to get at the cut count, so the height that Run
        // would set is set here.
        screen.GetCanvas().font.height = f.cell;
        const GenerateResult r = GenerateFontFile(c.item, dir.string(), font, 1, c.dx, c.dy);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.cut, c.cut ? 1 : 0);
        EXPECT_EQ(r.cut_names, c.cut ? std::vector<std::string>{"#"} : std::vector<std::string>{});
        const std::string data = ReadAll(dir / f.file);
        ASSERT_EQ(static_cast<int64_t>(data.size()),
                  FNT_HeaderBytes(f.outline) + FNT_HalfGlyphBytes(f.glyph_size, f.outline));
        for (int y = 0; y < f.cell; ++y)
            for (int x = 0; x < f.half_width; ++x) {
                const bool ink = x >= c.dx && x < c.dx + 6 && y >= c.dy && y < c.dy + 10;
                ASSERT_EQ(HalfNibble(data, c.item, 0, 0, x, y), ink ? 15 : 0) << x << "," << y;
            }
    }
}

TEST_F(Generation, TheCutGlyphsAreCountedAndTheFirstNamedInTheStatusAndTheLog) {
    // A block 20 pixels wide cannot fit the 18 pixel half cell at offset 0, while the 6 pixel one
    // does.
    for (const char* wide : {"W1", "W2", "W3", "W4", "W5", "W6"}) backend.SetSample(wide, Block(20, 10));
    backend.SetSample("#", Block(6, 10));
    Lists({Gbk("测")}, {"#", "W1", "W2", "#", "W3", "W4", "W5", "W6"});
    std::vector<std::string> status;
    GenerateHooks hooks;
    hooks.status = [&](const std::string& s) { status.push_back(s); };
    screen.GetCanvas().font.height = 34;
    plat::ScopedDebugCapture log;
    const GenerateResult r = GenerateFontFile(2, dir.string(), font, 1, 0, 0, hooks);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.cut, 6);
    // The count goes on to six, but only the first five names are kept, in list order. The
    // ellipsis in the report stands for the rest.
    EXPECT_EQ(r.cut_names, (std::vector<std::string>{"W1", "W2", "W3", "W4", "W5"}));
    const std::string report = "6个字形在格子边缘被截去：“W1”“W2”“W3”“W4”“W5”…";
    EXPECT_EQ(CutReport(r), report);
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[1], "完成，" + report);
    EXPECT_NE(log.Text().find(report), std::string::npos) << log.Text();
    // Nothing cut: the status is the plain one and nothing is logged.
    Lists({Gbk("测")}, {"#"});
    // Both records are emptied so that the second run is judged by its own output.
    status.clear();
    log.Clear();
    EXPECT_EQ(GenerateFontFile(2, dir.string(), font, 1, 0, 0, hooks).cut, 0);
    EXPECT_EQ(status.back(), "完成");
    EXPECT_EQ(log.Text(), "");
}

// A glyph drawn past the cell's edge comes out, inside the cell, exactly as drawn on a canvas of the
// cell's size: the same pixels with blur, a shadow on either side, noise and spray, several passes.
TEST(DrawCell, GivesTheCellOfACanvasOfItsSize) {
    SyntheticBackend backend;
    // At 34 pixels "Ab" is 34 pixels wide and "A" 17, their ink 6 pixels in from each side of a letter:
    // the box of "A" with a shadow leaves the 18 x 34 cell, its ink does not.
    const struct {
        // The ink of "A" covers columns 6 to 10. At x -7 it starts at column -1 and is cut. With a
        // shadow of 2 the box is 17 + 2 = 19 wide against 18, but the ink ends at column 12, so
        // nothing is cut.
        const char* text;
        int x, y;
        bool shadow;
        int shadowX, shadowY;
        bool cut;
    } cases[] = {
        {"Ab", -9, -9, true, 2, 2, true}, {"Ab", 9, 9, true, -3, 4, true}, {"Ab", 5, -4, false, 0, 0, true},
        {"A", 0, 0, true, 2, 2, false},   {"A", 0, 0, false, 0, 0, false}, {"A", -7, 0, false, 0, 0, true},
        {"A", 0, 9, false, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        Bitmap24 direct(18, 34), cell(18, 34), sheet;
        // Builds a new renderer with equal settings and the same seed for either route. Noise and
        // spray then draw the same numbers, without which the bytes could not match.
        auto render = [&](Bitmap24& target, bool viaCell) {
            target.GetCanvas().font.height = 34;
            target.GetCanvas().font.color = MakeColor(40, 40, 40);
            TAAFontEx font(&target.GetCanvas(), &backend);
            font.SetQuality(aqHigh);
            font.Effect().SetBlur(30);
            font.Effect().SetNoise(30);
            font.Effect().SetSpray(2);
            font.Effect().Shadow().SetEnabled(c.shadow);
            font.Effect().Shadow().SetOffsetX(static_cast<TOffset>(c.shadowX));
            font.Effect().Shadow().SetOffsetY(static_cast<TOffset>(c.shadowY));
            font.OwnRandom().Seed(7);
            if (viaCell) return DrawCell(font, c.text, 3, c.x, c.y, target, sheet);
            // The reference route draws straight onto a bitmap of the cell's size, where the
            // bitmap's edge does the clipping. It has no cut flag to report, and its return value
            // is not looked at.
            DrawPreviewText(font, c.text, 3, c.x, c.y);
            return false;
        };
        render(direct, false);
        EXPECT_EQ(render(cell, true), c.cut);
        EXPECT_EQ(cell.Bytes(), direct.Bytes());
    }
}

} // namespace
} // namespace glyphorn
