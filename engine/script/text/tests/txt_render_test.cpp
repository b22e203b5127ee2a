// The tagged text renderer: one table of texts and call parameters against what is drawn (every glyph call
// with its position, colour, alpha, size and shadow), the plain text, the typing steps, the end position,
// the result and the warnings; then the measuring and parsing functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/display/tables.h"
#include "engine/script/text/fnt.h"
#include "engine/script/text/txt_render.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/images/img.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/engine/font_writer.h"
#include "testkit/engine/scene_reset.h"

namespace {

// Expected y values build on a box top of 20: the second line of size 8 stands at 28. The space
// above keeps ruby (y 3) and emphasis marks (y 5) of the first line at positive positions.
constexpr int kBoxX = 0, kBoxY = 20;

std::vector<uint8_t>& Font8() {
    static std::vector<uint8_t> bytes = tk::BuildFontFile({.size = 8});
    return bytes;
}
int FromMemory(const char*, const char* name, FilBuffer& out) {
    // Only the plain size 8 font exists here. Other sizes and the ".fk" file are not found, which
    // the row with size 5 relies on to show that the pen advances without a font.
    if (std::string(name) != "font08.fd0") return 0;
    out.Assign(Font8().data(), Font8().size());
    return int(out.size());
}

// "code@x,y" with "/s", "/a", "/c#RRGGBB" and "/h" for a size other than 8, an alpha other than 256, a
// colour other than white and a shadow.
std::string Show(const FntDrawCall& c) {
    char buf[96];
    int n = std::snprintf(buf, sizeof buf, "%X@%d,%d", unsigned(c.code), c.x, c.y);
    if (c.size != 8) n += std::snprintf(buf + n, sizeof buf - n, "/s%d", c.size);
    if (c.alpha != 256) n += std::snprintf(buf + n, sizeof buf - n, "/a%d", c.alpha);
    if (c.red != 255 || c.green != 255 || c.blue != 255)
        n += std::snprintf(buf + n, sizeof buf - n, "/c#%02X%02X%02X", c.red, c.green, c.blue);
    if (c.shadow) std::snprintf(buf + n, sizeof buf - n, "/h%d", c.shadow);
    return buf;
}

class Renderer : public ::testing::Test {
  protected:
    void SetUp() override {
        tk::ResetScene();
        DRW_InitBlendTables();
        FIL_InsertLookupStep(FromMemory);
        FNT_LoadFont(8, 0);
        FIL_ResetLookupSteps();
        ASSERT_EQ(FNT_Slot(0).size, 8);
        ASSERT_EQ(IMG_CreateF(&target_, 1, 1), 1);
        FNT_SetDrawRecorder([this](const FntDrawCall& c) { calls_.push_back(Show(c)); });
        DBG_ResetWarningOnceForTests();
    }
    void TearDown() override { FNT_SetDrawRecorder({}); } // the recorder holds this fixture
    // Taking the list also empties it, so a second use in the same test sees only the calls made
    // since.
    std::string Calls() {
        std::string all;
        for (const std::string& c : calls_) all += (all.empty() ? "" : " ") + c;
        calls_.clear();
        return all;
    }
    plat::ScopedDebugCapture debug_;
    BmpF target_;
    std::vector<std::string> calls_;
};

struct Row {
    const char* name;
    std::string text;
    // columns counts cells of the full size, and a character needs a whole cell free. With 2
    // columns of 8 the line is 16 wide: C at x 8 fits, but D at x 12 would need room up to 20 and
    // goes to the next line, although it is only 4 wide.
    int size = 8, columns = 10, rows = 3, lineGap = 0;
    // -1 switches a limit off. As alpha, -1 asks for the typing fade: a character at step s gets
    // 16 * (stepLimit - s), so limit 3 gives ABCD the alphas 48, 32, 16 and 0, while text before a
    // passed key wait is opaque. Tone 128 leaves a channel as it is and 0 removes it. keepEnd
    // reports the pen after a final break, (0, 28), instead of the end of the last text, (8, 20).
    int stepLimit = -1, keyWaitLimit = -1, alpha = 256, toneR = 128, shadow = 0, keepEnd = 0;
    // Expected.
    std::string plain;
    // A character costs one step at normal speed, none at speed 10 and ten at speed 0. A wait
    // costs two per unit, so W5 before an A takes 5 * 2 + 1 = 11, and a sum too large stops at
    // INT32_MAX. result is the height of the lines: 16 + 8 = 24 when the first holds size 16.
    int steps, result, endX, endY, warnings;
    // Ruby of size 16 stands at 20 - 17 = 3 and takes 8 per half-width character. Three of them
    // over a base of 16 start at (16 - 24) / 2 = -4; two over a base of 32 are each centred in a
    // half of 16, at 4 and 20.
    std::string calls;
};

std::string Rep(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Fifteen tags may be open at once: the sixteenth loses its bracket and letter, so 4A is drawn as
// text, and one closing bracket is left over, which makes two warnings. A one-row page still draws
// the character that opens the next row, then stops. A literal is split after \xA1 where the next
// letter is a hex digit, since that letter would extend the escape.
const Row kRows[] = {
    {.name = "colour tag around one character",
     .text = "<C4A>B",
     .plain = "AB",
     .steps = 2,
     .result = 8,
     .endX = 8,
     .endY = 20,
     .warnings = 0,
     .calls = "41@0,20/c#FF0000 42@4,20"},
    {.name = "colon ends the number",
     .text = "<C4:1>",
     .plain = "1",
     .steps = 1,
     .result = 8,
     .endX = 4,
     .endY = 20,
     .warnings = 0,
     .calls = "31@0,20/c#FF0000"},
    {.name = "size tag raises the line",
     .text = "<F16\xA1\xA1>\nB",
     .plain = "\xA1\xA1\nB",
     .steps = 2,
     .result = 24,
     .endX = 4,
     .endY = 36,
     .warnings = 0,
     .calls = "A1A1@0,20/s16 42@0,36"},
    {.name = "size without a font still advances",
     .text = "<F5A>B",
     .plain = "AB",
     .steps = 2,
     .result = 8,
     .endX = 6,
     .endY = 20,
     .warnings = 0,
     .calls = "41@0,20/s5 42@2,20"},
    {.name = "ruby wider than its base",
     .text = "<R\xA1\xA1\xA1\xA1|abc>",
     .plain = "\xA1\xA1\xA1\xA1",
     .steps = 2,
     .result = 8,
     .endX = 16,
     .endY = 20,
     .warnings = 0,
     .calls = "A1A1@0,20 A1A1@8,20 61@-4,3/s16 62@4,3/s16 63@12,3/s16"},
    {.name = "ruby spread over its base",
     .text = "<R\xA1\xA1\xA1\xA1\xA1\xA1\xA1\xA1|ab>",
     .plain = "\xA1\xA1\xA1\xA1\xA1\xA1\xA1\xA1",
     .steps = 4,
     .result = 8,
     .endX = 32,
     .endY = 20,
     .warnings = 0,
     .calls = "A1A1@0,20 A1A1@8,20 A1A1@16,20 A1A1@24,20 61@4,3/s16 62@20,3/s16"},
    {.name = "empty ruby",
     .text = "<R\xA1\xA1|>",
     .plain = "\xA1\xA1",
     .steps = 1,
     .result = 8,
     .endX = 8,
     .endY = 20,
     .warnings = 0,
     .calls = "A1A1@0,20"},
    {.name = "one-byte ruby outside the half-width ranges",
     .text = "<R\xA1\xA1\xA1\xA1|\x80>",
     .plain = "\xA1\xA1\xA1\xA1",
     .steps = 2,
     .result = 8,
     .endX = 16,
     .endY = 20,
     .warnings = 0,
     .calls = "A1A1@0,20 A1A1@8,20"},
    {.name = "ruby without a closing bracket",
     .text = "<R\xA1\xA1|ab",
     .plain = "\xA1\xA1",
     .steps = 1,
     .result = 8,
     .endX = 8,
     .endY = 20,
     .warnings = 1,
     .calls = "A1A1@0,20 61@-4,3/s16 62@4,3/s16"},
    {.name = "typing fade",
     .text = "ABCD",
     .stepLimit = 3,
     .alpha = -1,
     .plain = "ABCD",
     .steps = 4,
     .result = 8,
     .endX = 16,
     .endY = 20,
     .warnings = 0,
     .calls = "41@0,20/a48 42@4,20/a32 43@8,20/a16 44@12,20/a0"},
    {.name = "instant speed costs nothing",
     .text = "<S10AB>C",
     .plain = "ABC",
     .steps = 1,
     .result = 8,
     .endX = 12,
     .endY = 20,
     .warnings = 0,
     .calls = "41@0,20 42@4,20 43@8,20"},
    {.name = "slowest speed",
     .text = "<S0A>",
     .plain = "A",
     .steps = 10,
     .result = 8,
     .endX = 4,
     .endY = 20,
     .warnings = 0,
     .calls = "41@0,20"},
    {.name = "wait tag",
     .text = "<W5>A",
     .plain = "A",
     .steps = 11,
     .result = 8,
     .endX = 4,
     .endY = 20,
     .warnings = 0,
     .calls = "41@0,20"},
    {.name = "key-wait limit",
     .text = "A\\kB\\kC",
     .stepLimit = 2,
     .keyWaitLimit = 1,
     .alpha = -1,
     .plain = "AB",
     .steps = 2,
     .result = 8,
     .endX = 8,
     .endY = 20,
     .warnings = 0,
     .calls = "41@0,20 42@4,20/a16"},
    {.name = "line-start mark and ideographic space hang",
     .text = "\xA1\xA1\xA1\xA1\xA1\xA3\xA1\xA1X",
     .columns = 2,
     .plain = "\xA1\xA1\xA1\xA1\xA1\xA3\xA1\xA1X",
     .steps = 5,
     .result = 16,
     .endX = 4,
     .endY = 28,
     .warnings = 0,
     .calls = "A1A1@0,20 A1A1@8,20 A3A1@16,20 A1A1@24,20 58@0,28"},
    {.name = "newline after an automatic break",
     .text = "\xA1\xA1\nA",
     .columns = 1,
     .plain = "\xA1\xA1"
              "A",
     .steps = 2,
     .result = 16,
     .endX = 4,
     .endY = 28,
     .warnings = 0,
     .calls = "A1A1@0,20 41@0,28"},
    {.name = "two newlines give one empty line",
     .text = "A\n\nB",
     .plain = "A\n\nB",
     .steps = 2,
     .result = 24,
     .endX = 4,
     .endY = 36,
     .warnings = 0,
     .calls = "41@0,20 42@0,36"},
    {.name = "sixteen nested tags and a stray bracket",
     .text = Rep("<D", 15) + "<C4A" + Rep(">", 16),
     .plain = "4A",
     .steps = 2,
     .result = 8,
     .endX = 8,
     .endY = 20,
     .warnings = 2,
     .calls = "34@0,20 41@4,20"},
    {.name = "escapes, space and comma",
     .text = "\\x\\\\^~|ab",
     .plain = "\\ ,b",
     .steps = 4,
     .result = 8,
     .endX = 16,
     .endY = 20,
     .warnings = 0,
     .calls = "5C@0,20 20@4,20 2C@8,20 62@12,20"},
    {.name = "lead byte before the terminator",
     .text = "A\x81",
     .plain = "A",
     .steps = 1,
     .result = 8,
     .endX = 4,
     .endY = 20,
     .warnings = 0,
     .calls = "41@0,20"},
    {.name = "colour 40 keeps the colour",
     .text = "<C40A>B",
     .plain = "AB",
     .steps = 2,
     .result = 8,
     .endX = 8,
     .endY = 20,
     .warnings = 0,
     .calls = "41@0,20 42@4,20"},
    {.name = "forty-digit colour",
     .text = "<C" + Rep("9", 40) + "A>",
     .plain = "A",
     .steps = 1,
     .result = 8,
     .endX = 4,
     .endY = 20,
     .warnings = 0,
     .calls = "41@0,20"},
    {.name = "forty-digit wait saturates",
     .text = "<W" + Rep("9", 40) + ">A",
     .plain = "A",
     .steps = INT32_MAX,
     .result = 8,
     .endX = 4,
     .endY = 20,
     .warnings = 0,
     .calls = "41@0,20"},
    {.name = "long wait in one pass",
     .text = "<W999999999>",
     .plain = "",
     .steps = 1999999998,
     .result = 0,
     .endX = 0,
     .endY = 20,
     .warnings = 0,
     .calls = ""},
    {.name = "long wait under a large step limit",
     .text = "<W999999999>A",
     .stepLimit = 2000000000,
     .plain = "A",
     .steps = 1999999999,
     .result = 8,
     .endX = 4,
     .endY = 20,
     .warnings = 0,
     .calls = "41@0,20"},
    {.name = "wait cut by the step limit",
     .text = "<W2>AB",
     .stepLimit = 5,
     .alpha = -1,
     .plain = "AB",
     .steps = 6,
     .result = 8,
     .endX = 8,
     .endY = 20,
     .warnings = 0,
     .calls = "41@0,20/a16 42@4,20/a0"},
    {.name = "page end after the last row",
     .text = "ABCDEFGH",
     .columns = 2,
     .rows = 1,
     .plain = "ABCD",
     .steps = 4,
     .result = 16,
     .endX = 4,
     .endY = 28,
     .warnings = 0,
     .calls = "41@0,20 42@4,20 43@8,20 44@0,28"},
    {.name = "end position after a break",
     .text = "AB\n",
     .plain = "AB\n",
     .steps = 2,
     .result = 8,
     .endX = 8,
     .endY = 20,
     .warnings = 0,
     .calls = "41@0,20 42@4,20"},
    {.name = "end position kept",
     .text = "AB\n",
     .keepEnd = 1,
     .plain = "AB\n",
     .steps = 2,
     .result = 8,
     .endX = 0,
     .endY = 28,
     .warnings = 0,
     .calls = "41@0,20 42@4,20"},
    {.name = "emphasis, tone and shadow",
     .text = "<AA>",
     .toneR = 0,
     .shadow = 2,
     .plain = "A",
     .steps = 1,
     .result = 8,
     .endX = 4,
     .endY = 20,
     .warnings = 0,
     .calls = "41@0,20/c#00FFFF/h2 2E@0,5/s16/c#00FFFF/h1"},
    {.name = "unclosed tag",
     .text = "<C4A",
     .plain = "A",
     .steps = 1,
     .result = 8,
     .endX = 4,
     .endY = 20,
     .warnings = 1,
     .calls = "41@0,20/c#FF0000"},
};

TEST_F(Renderer, TableOfTexts) {
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        // Warnings show once until reset, so without this a later row would count none for a
        // message an earlier row had raised.
        DBG_ResetWarningOnceForTests();
        plat::host::ClearBoxScript();
        // The renderer writes into its text, so each call gets its own copy and the table stays as
        // it is.
        std::string text = r.text;
        std::vector<char> plain(text.size() + 1, 0);
        int32_t ex = -99, ey = -99;
        const int32_t result =
            TXT_RenderText(&target_, 24, kBoxX, kBoxY, r.columns, r.rows, 0, r.lineGap, &ex, &ey, nullptr,
                           r.size, text.data(), 0, r.stepLimit, r.keyWaitLimit, r.toneR, 128, 128, r.alpha,
                           r.shadow, 0, plain.data(), r.keepEnd);
        EXPECT_EQ(Calls(), r.calls);
        EXPECT_EQ(std::string(plain.data()), r.plain);
        EXPECT_EQ(result, r.result);
        EXPECT_EQ(ex, r.endX);
        EXPECT_EQ(ey, r.endY);
        EXPECT_EQ(int(plat::host::TakeBoxRecords().size()), r.warnings);
        std::string again = r.text;
        // The same layout parameters with no target and the counting flag set: the result is then
        // the number of steps, not the height.
        EXPECT_EQ(TXT_RenderText(nullptr, 24, kBoxX, kBoxY, r.columns, r.rows, 0, r.lineGap, nullptr, nullptr,
                                 nullptr, r.size, again.data(), 0, r.stepLimit, r.keyWaitLimit, 128, 128, 128,
                                 r.alpha, 0, 1, nullptr, 0),
                  r.steps);
        calls_.clear();
    }
}

TEST_F(Renderer, RewritesSpaceAndCommaMarksInTheText) {
    char text[] = "a^b~\\^";
    // ^ becomes a space and ~ a comma in the caller's own buffer, which therefore has to be
    // writable. The backslash protects the last ^.
    TXT_RenderText(nullptr, 24, 0, 0, 10, 1, 0, 0, nullptr, nullptr, nullptr, 8, text, 0, -1, -1, 128, 128,
                   128, 256, 0, 1, nullptr, 0);
    EXPECT_STREQ(text, "a b,\\^");
}

TEST_F(Renderer, UnclosedTagWarnsOnceOverManyFrames) {
    for (int frame = 0; frame < 100; ++frame) {
        char text[] = "<C4A";
        // The frame number is the step limit, as when text is typed out over many frames. Each
        // frame passes a new copy of the text, yet the warning box opens once.
        TXT_DrawText(&target_, 24, 0, 0, 10, 1, 0, 0, nullptr, nullptr, nullptr, 8, text, 0, frame, -1, 128,
                     128, 128, -1, 1, 0);
    }
    EXPECT_EQ(plat::host::TakeBoxRecords().size(), 1u);
}

TEST_F(Renderer, DrawTextRendersTheShadowPassFirst) {
    char text[] = "AB";
    int32_t ex = 0, ey = 0;
    EXPECT_EQ(TXT_DrawText(&target_, 24, 0, 20, 10, 1, 0, 0, &ex, &ey, nullptr, 8, text, 0, -1, -1, 128, 128,
                           128, 256, 1, 0),
              8);
    // The whole text goes through the shadow pass before the first plain glyph, so a shadow cannot
    // cover a neighbouring character.
    EXPECT_EQ(Calls(), "41@0,20/h1 42@4,20/h1 41@0,20 42@4,20");
    EXPECT_EQ(ex, 8);
    EXPECT_EQ(ey, 20);
}

TEST_F(Renderer, HalfWidthCheckWarnsOnceAndLatches) {
    char text[] = "AB";
    // 0x108 is size 8 with the flag 0x100, which asks for the half-width check; the text is
    // half-width and sets it off.
    TXT_RenderText(&target_, 24, 0, 0, 10, 1, 0, 0, nullptr, nullptr, nullptr, 0x108, text, 0, -1, -1, 128,
                   128, 128, 256, 0, 0, nullptr, 0);
    const auto boxes = plat::host::TakeBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("半角文字列"), std::string::npos);
    // The check has a latch of its own. Resetting the warn-once state does not clear it, so the
    // second call stays silent.
    DBG_ResetWarningOnceForTests();
    TXT_RenderText(&target_, 24, 0, 0, 10, 1, 0, 0, nullptr, nullptr, nullptr, 0x108, text, 0, -1, -1, 128,
                   128, 128, 256, 0, 0, nullptr, 0);
    EXPECT_TRUE(plat::host::TakeBoxRecords().empty()); // the latch stays set
}

TEST_F(Renderer, LaterEditionHangsItsOwnMarksAndDrawsNoEmphasis) {
    const std::string text = "\xA1\xA1\xF0\x40X";
    for (bool later : {false, true}) {
        SCOPED_TRACE(later);
        TXT_SetLaterEdition(later);
        std::string t = text;
        TXT_RenderText(&target_, 24, 0, 20, 1, 3, 0, 0, nullptr, nullptr, nullptr, 8, t.data(), 0, -1, -1,
                       128, 128, 128, 256, 0, 0, nullptr, 0);
        // The line holds one cell. In the later edition the mark 0xF040 hangs past its end at x 8
        // and X takes the second line; otherwise the mark itself wraps and X comes third.
        EXPECT_EQ(Calls(), later ? "A1A1@0,20 40F0@8,20 58@0,28" : "A1A1@0,20 40F0@0,28 58@0,36");
        char emphasis[] = "<AA>";
        TXT_RenderText(&target_, 24, 0, 20, 10, 3, 0, 0, nullptr, nullptr, nullptr, 8, emphasis, 0, -1, -1,
                       128, 128, 128, 256, 0, 0, nullptr, 0);
        EXPECT_EQ(Calls(), later ? "41@0,20" : "41@0,20 2E@0,5/s16");
    }
}

TEST(TextMeasures, WidestLine) {
    struct Case {
        const char* text;
        int width;
    };
    // A full-width character counts 2 and a space 1, while half-width letters and tags add
    // nothing: the fourth text has 2 + 1 + 0 = 3 on its first line and three spaces on its second.
    // Both a written \n and a real newline end a line.
    const Case cases[] = {
        {"\xA1\xA1\xA1\xA1\\n\xA1\xA1", 4},
        {"ab<C4>", 0},
        {" ", 1},
        {"\xA1\xA1 a\n   ", 3},
        {"\xA1\xA1\xA1", 2}, // a lead byte before the terminator
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(TXT_MaxLineWidth(c.text), c.width) << c.text;
}

TEST(TextMeasures, EndsWithKeyWait) {
    struct Case {
        const char* text;
        int want;
    };
    // Line breaks and closing brackets after the last \k do not count as text; a character after
    // it does. The letter k needs its backslash.
    const Case cases[] = {
        {"AB\\k", 1}, {"AB\\k\\n", 1}, {"AB\\k>", 1}, {"AB\\k\xA1\xA1", 0}, {"AB", 0}, {"k", 0}, {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(TXT_EndsWithKeyWait(c.text), c.want) << c.text;
}

TEST(TextMeasures, NumbersStepsAndPlainText) {
    struct Case {
        const char* text;
        int start, digits, value, position;
    };
    // The position is left on the last byte consumed, so reading goes on one past it. A colon that
    // ends the number is consumed too, hence 2 for 12:x. Without digits the position is start - 1
    // and the value keeps what it held.
    const Case cases[] = {{"12:x", 0, 2, 12, 2}, {"x", 0, 0, -7, -1}, {"a123b", 1, 3, 123, 3}};
    for (const Case& c : cases) {
        int32_t pos = c.start, value = -7;
        EXPECT_EQ(TXT_ParseNumber(c.text, &pos, &value), c.digits) << c.text;
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(pos, c.position);
    }
    // TXT_StepSpeed carries a remainder from call to call, so the sum starts from a reset. Speed 6
    // costs less than a step per character: five calls give 3 whole steps.
    TXT_StepSpeed(-1);
    int total = 0;
    for (int i = 0; i < 5; ++i) total += TXT_StepSpeed(6);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(TXT_StepSpeed(-2), 0);

    char text[] = "<C4A>\\kB^";
    char plain[sizeof text];
    EXPECT_EQ(TXT_StripTags(text, plain), 3);
    EXPECT_STREQ(plain, "AB ");
    char waits[] = "A\\kB\\kC";
    // A limit of 1 passes the first key wait and stops at the second, before C; -1 counts to the
    // end.
    EXPECT_EQ(TXT_CountChars(waits, 1), 2);
    EXPECT_EQ(TXT_CountChars(waits, -1), 3);
}

} // namespace
