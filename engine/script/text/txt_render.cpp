// The tagged text renderer and its measuring forms.
#include "engine/script/text/txt_render.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/display/tables.h"
#include "engine/script/text/fnt.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/saturate.h"

namespace {

// Held as 64 bits so that sums and products are formed without 32-bit overflow first and cut down
// afterwards.
constexpr int64_t kMax = INT32_MAX;

constexpr const char* kUnclosedTags = "タグが開いたままになっています。必ず閉じてください";
constexpr const char* kTooManyTags = "タグを開き過ぎです。ＭＡＸ １５";
constexpr const char* kStrayClose = "閉じタグ( > )の数が、開いた数より多くなっています";
constexpr const char* kHalfWidth = "Velquorでは半角文字列は使用できません！";

// Tenths of a typing step per character, by speed code.
constexpr int32_t kSpeeds[11] = {100, 80, 60, 40, 20, 10, 6, 4, 2, 1, 0};
// Ten tenths, one whole step per character, the same as speed code 5.
constexpr int32_t kStartSpeed = 10;

// Colours 0xRRGGBB by colour number.
constexpr uint32_t kColours[32] = {
    0xFFFFFF, 0xC0C0C0, 0x505050, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF,
    0xFF00FF, 0xFF8000, 0x00FF80, 0x8000FF, 0x80FF00, 0x0080FF, 0xFF0080, 0xACE6DF, 0xC5E1FF,
};

// Characters that may not begin a line (code page 936 bytes), in the order they are tested; the later
// edition tests the last eight as well.
constexpr uint8_t kLineStartMarks[25][2] = {
    {0xA1, 0xA3}, {0xA1, 0xA2}, {0xA3, 0xAC}, {0xA3, 0xAE}, {0xA1, 0xA4}, {0xA1, 0xAD}, {0xA9, 0x60},
    {0xA3, 0xBA}, {0xA3, 0xBB}, {0xA3, 0xBF}, {0xA3, 0xA1}, {0xA3, 0xDD}, {0xA1, 0xB1}, {0xA1, 0xA1},
    {0xA3, 0xA9}, {0xA1, 0xB9}, {0xA1, 0xBB}, {0xAA, 0xA5}, {0xF0, 0x43}, {0xF0, 0x42}, {0xF0, 0x41},
    {0xF0, 0x46}, {0xF0, 0x47}, {0xF0, 0x45}, {0xF0, 0x40},
};
// The first 17 rows of the table count in both modes and the last 8 only while g_later is set, so
// the place of a row decides where it applies.
constexpr int kBaseMarks = 17;
constexpr uint8_t kIdeographicSpace[2] = {0xA1, 0xA1};
constexpr char kEmphasisMark[] = ".";

constexpr int kMaxTags = 15;
// Bytes of ruby text kept for drawing; the buffer has one more for the terminator.
constexpr int kRubyMax = 63;

enum TagKind { kTagD, kTagC, kTagF, kTagR, kTagA, kTagS, kTagW };

// Shared by all callers of TXT_StepSpeed, which is why a render clears it before its first
// character.
int32_t g_remainder = 0; // tenths of a step, 0-9
bool g_halfLatch = false;
bool g_later = false;

void Warn(const char* text) {
    DBG_WarningOnce(0, "%s", text);
}

int64_t SatAdd(int64_t a, int64_t b) {
    return std::min(kMax, a + b);
}

// Testing p[0] first keeps p[1] from being read when p already stands on the terminator.
bool IsLineStartMark(const uint8_t* p) {
    if (!p[0] || !p[1]) return false;
    const int n = g_later ? 25 : kBaseMarks;
    for (int i = 0; i < n; ++i)
        if (p[0] == kLineStartMarks[i][0] && p[1] == kLineStartMarks[i][1]) return true;
    return false;
}

// One open tag. The value is what the closing ">" needs: the former colour number, size or speed,
// or for ruby the pen x where the base text began.
struct Tag {
    int kind;
    int64_t value;
};

} // namespace

// Carries fractions of a step from one character to the next. At 4 tenths, three calls from a
// clear remainder return 0, 0 and 1 and leave 2. Negative values other than -1 and -2 change
// nothing.
int32_t TXT_StepSpeed(int32_t speed) {
    if (speed == -1) {
        g_remainder = 0;
        return 0;
    }
    if (speed == -2) return g_remainder;
    if (speed < 0) return 0;
    g_remainder += speed % 10;
    const int32_t steps = speed / 10 + g_remainder / 10;
    g_remainder %= 10;
    return steps;
}

int32_t TXT_ParseNumber(const char* text, int32_t* position, int32_t* value) {
    if (!text || !position || !value) return 0;
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    int64_t pos = *position, v = 0;
    int32_t digits = 0;
    while (s[pos] >= '0' && s[pos] <= '9') {
        // The value is at most 2^31 - 1 before the multiplication, so the product fits in 64 bits.
        v = std::min(kMax, v * 10 + (s[pos] - '0'));
        ++pos;
        digits = digits < INT32_MAX ? digits + 1 : digits;
    }
    // Without digits *value keeps what the caller put there, so callers test the returned count.
    if (digits) *value = int32_t(v);
    *position = SYS_Sat32(s[pos] == ':' ? pos : pos - 1);
    return digits;
}

void TXT_SetLaterEdition(bool later) {
    g_later = later;
}

void TXT_ResetHalfWidthLatchForTests() {
    g_halfLatch = false;
}

void TXT_ResetRenderForTests() {
    g_remainder = 0;
    g_halfLatch = false;
    g_later = false;
}

// Each pass of the loop handles a stretch of pause, one character or one piece of markup at pos,
// then steps pos on and applies the wrap and page rules. Open tags form a stack that restores the
// earlier state as they close. Positions are kept in 64 bits and cut to 32 only for drawing and
// for the results.
int32_t TXT_RenderText(void* target, int32_t depth, int32_t x, int32_t y, int32_t columns, int32_t rows,
                       int32_t charGap, int32_t lineGap, int32_t* outX, int32_t* outY, const ClipBox* clip,
                       int32_t size, char* text, int32_t colour, int32_t stepLimit, int32_t keyWaitLimit,
                       int32_t toneR, int32_t toneG, int32_t toneB, int32_t alpha, int32_t shadow,
                       int32_t measure, char* plainOut, int32_t keepEnd) {
    bool halfCheck = false;
    // The latch is taken by the first call that asks for the check, so half-width characters are
    // reported during that one call at most.
    if ((size >> 8) & 0xFF) {
        if (!g_halfLatch) {
            g_halfLatch = true;
            halfCheck = true;
        }
    }
    const int64_t base = size & 0xFF;
    // Clears the fraction left by an earlier text, so that the same text always counts the same
    // steps.
    TXT_StepSpeed(-1);
    if (!text) return 0;
    auto* s = reinterpret_cast<uint8_t*>(text);

    const int64_t boxX = x, boxY = y;
    int64_t penX = boxX, penY = boxY;
    int64_t pos = 0;
    int64_t steps = 0, keyWaits = 0;
    // A number outside 0-31 falls back to colour 0. Numbers 18-31 have no listed entry and are
    // zero, which is black.
    int32_t colourNo = colour >= 0 && colour < 32 ? colour : 0;
    int64_t cur = base, lineHeight = base;
    int32_t speed = kStartSpeed;
    Tag tags[kMaxTags];
    int tagCount = 0;
    int64_t pause = 0;
    bool emphasis = false, hanging = false, wrapped = false;
    int64_t prevEndX = boxX;
    int64_t plainLen = 0;
    char ruby[kRubyMax + 1];
    const int32_t subShadow = std::max(0, shadow - 1);
    // The box is measured in the base size, so size tags change how much fits but not the box
    // itself.
    const int64_t width = int64_t(columns) * base;
    const int64_t pageHeight = (base + lineGap) * int64_t(rows);

    auto pen32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    // Moves the pen to the start of the next line. The advance uses the height of the finished
    // line, so lineHeight is reset only after it. Only breaks written in the text reach plainOut;
    // automatic wraps leave no trace there.
    auto lineBreak = [&](bool fromText) {
        prevEndX = penX;
        penX = boxX;
        penY = std::min<int64_t>(penY + lineHeight + lineGap, kMax * 4);
        lineHeight = cur;
        if (fromText && plainOut) plainOut[plainLen++] = '\n';
    };

    int32_t lastRemainder = 0;
    bool ended = false;
    // At the exact limit the loop goes on while the remainder noted before the last pass was 0. At
    // one step per character and a limit of 3, a fourth character is still reached, and the typing
    // fade gives it alpha 0.
    while (stepLimit == -1 || steps < stepLimit || (steps == stepLimit && lastRemainder == 0)) {
        lastRemainder = TXT_StepSpeed(-2);
        if (pause > 0) {
            // One step a pass; passes that only count down the pause are taken together (the remainder
            // does not change while pausing).
            const int64_t k =
                stepLimit == -1 ? pause : std::clamp<int64_t>(int64_t(stepLimit) - steps, 1, pause);
            // The lower bound of 1 keeps the loop moving at the limit. With limit 10, 7 steps done
            // and a pause of 8, k is 3 and then 1, and 11 steps end the loop. Position stays put,
            // as the next character is not handled yet.
            steps = SatAdd(steps, k);
            pause -= k;
            continue;
        }
        int32_t a = alpha;
        // The typing fade adds 16 for each step between the character and the limit: with limit
        // 20, a character at step 10 gets 160 and one at step 4 the full 256. Text before the
        // awaited key wait is shown in full.
        if (alpha == -1) {
            a = stepLimit == -1
                    ? 256
                    : int32_t(16 * std::min<int64_t>(std::max<int64_t>(stepLimit - steps, 0), 16));
            if (keyWaits < keyWaitLimit) a = 256;
        }
        const uint32_t rgb = DRW_ToneColT(kColours[colourNo], toneR, toneG, toneB);
        const int32_t cr = (rgb >> 16) & 0xFF, cg = (rgb >> 8) & 0xFF, cb = rgb & 0xFF;

        // Draws the character at pos (one byte below 0x80, else two); false when a lead byte has no trail.
        auto drawChar = [&]() -> bool {
            const uint8_t b = s[pos];
            const int64_t at = penX;
            if (b < 0x80) {
                if (plainOut) plainOut[plainLen++] = char(b);
                if (!measure)
                    FNT_DrawChar(target, depth, pen32(penX), pen32(penY), b, SYS_Sat32(cur), clip, cr, cg, cb,
                                 a, shadow, 1);
                steps = SatAdd(steps, TXT_StepSpeed(speed));
                penX = std::min(penX + cur / 2 + charGap, kMax * 4);
                wrapped = false;
                if (halfCheck) Warn(kHalfWidth);
            } else {
                // Stops here because stepping over a missing trail byte would carry pos past the
                // terminator.
                if (!s[pos + 1]) return false;
                if (plainOut) {
                    plainOut[plainLen++] = char(b);
                    plainOut[plainLen++] = char(s[pos + 1]);
                }
                // The code is packed with the lead byte in the low eight bits and the trail byte
                // above it.
                if (!measure)
                    FNT_DrawChar(target, depth, pen32(penX), pen32(penY), b | s[pos + 1] << 8, SYS_Sat32(cur),
                                 clip, cr, cg, cb, a, shadow, 0);
                // Leaves pos on the trail byte; the common step at the end of the pass moves
                // beyond it.
                ++pos;
                steps = SatAdd(steps, TXT_StepSpeed(speed));
                penX = std::min(penX + cur + charGap, kMax * 4);
                wrapped = false;
            }
            // Centres a mark 8 wide over the character, 15 above the pen: at size 20 it starts 6
            // to the right of the character's left edge.
            if (emphasis && !measure && !g_later)
                FNT_DrawString(target, depth, pen32(at + (cur - 8) / 2), pen32(penY - 15), 0, 0,
                               kEmphasisMark, 16, clip, cr, cg, cb, a, subShadow);
            return true;
        };

        const uint8_t b = s[pos];
        if (b == 0) {
            if (tagCount > 0) Warn(kUnclosedTags);
            ended = true;
        } else if (b == '\n') {
            // A break that directly follows an automatic wrap is swallowed, otherwise a line that
            // exactly fills the box would be followed by an empty one.
            if (!wrapped) lineBreak(true);
            wrapped = false;
        } else if (b == '<') {
            ++pos;
            // Clearing bit 0x20 makes tag letters work in either case.
            const uint8_t letter = uint8_t(s[pos] & ~0x20);
            if (s[pos] == 0) {
                continue; // the terminator is met on the next pass
            } else if (tagCount == kMaxTags) {
                Warn(kTooManyTags);
            } else {
                int kind = -1;
                switch (letter) {
                case 'A':
                    kind = kTagA;
                    break;
                case 'C':
                    kind = kTagC;
                    break;
                case 'D':
                    kind = kTagD;
                    break;
                case 'F':
                    kind = kTagF;
                    break;
                case 'R':
                    kind = kTagR;
                    break;
                case 'S':
                    kind = kTagS;
                    break;
                case 'W':
                    kind = kTagW;
                    break;
                default:
                    break;
                }
                if (kind >= 0) {
                    Tag& t = tags[tagCount++];
                    t.kind = kind;
                    t.value = 0;
                    int32_t n = 0, digits = 0;
                    if (kind == kTagC || kind == kTagD || kind == kTagF || kind == kTagS || kind == kTagW) {
                        // Without digits the position comes back on the tag letter, otherwise on
                        // the last digit or a following ":". The common step then lands on the
                        // content: after "<F24:ab" it stands on "a".
                        int32_t p = SYS_Sat32(pos + 1);
                        digits = TXT_ParseNumber(text, &p, &n);
                        pos = p;
                    }
                    switch (kind) {
                    case kTagA:
                        emphasis = true;
                        break;
                    case kTagC:
                        t.value = colourNo;
                        // A number of 32 or more leaves the colour alone, but the tag stays on the
                        // stack so that its ">" still finds a partner.
                        if (digits && n < 32) colourNo = n;
                        break;
                    case kTagF:
                        t.value = cur;
                        if (digits) {
                            cur = n;
                            // The line becomes as tall as the largest size opened on it.
                            lineHeight = std::max(lineHeight, cur);
                        }
                        break;
                    case kTagS:
                        t.value = speed;
                        if (digits && n <= 10) speed = kSpeeds[n];
                        break;
                    case kTagW:
                        if (digits) pause = std::min(kMax, 2 * int64_t(n));
                        break;
                    case kTagR:
                        t.value = penX;
                        break;
                    default:
                        break;
                    }
                }
            }
        } else if (b == '>') {
            if (tagCount == 0) {
                Warn(kStrayClose);
            } else {
                const Tag t = tags[--tagCount];
                switch (t.kind) {
                case kTagC:
                    colourNo = int32_t(t.value);
                    break;
                case kTagF:
                    cur = t.value;
                    // Mid-line the taller height is kept, since larger characters may already
                    // stand there; at a line start only the restored size counts.
                    lineHeight = penX == boxX ? cur : std::max(lineHeight, cur);
                    break;
                case kTagA:
                    emphasis = false;
                    break;
                case kTagS:
                    speed = int32_t(t.value);
                    break;
                default:
                    break;
                }
            }
        } else if (b == '\\') {
            ++pos;
            const uint8_t e = s[pos];
            // This test must come before strchr, which also finds the terminator. Continuing
            // without a step lets the next pass end the text.
            if (e == 0) continue;
            if (std::strchr("<>\\^|~", e)) {
                if (!drawChar()) ended = true;
            } else if (e == 'k') {
                // With limit n the first n key waits are passed and the next one ends the text, so
                // 0 stops at the first.
                if (keyWaitLimit != -1 && keyWaits >= keyWaitLimit)
                    ended = true;
                else
                    keyWaits = SatAdd(keyWaits, 1);
            } else if (e == 'n') {
                if (!wrapped) lineBreak(true);
                wrapped = false;
            }
        } else if (b == '^' || b == '~') {
            // Stored in the caller's text before drawing, so the text must be writable and a later
            // render meets the plain character.
            s[pos] = b == '^' ? ' ' : ',';
            drawChar();
        } else if (b == '|') {
            ++pos;
            if (tagCount > 0 && tags[tagCount - 1].kind == kTagR) {
                int n = 0;
                while (s[pos] && s[pos] != '>') {
                    // Ruby beyond the buffer is dropped, but pos still runs on to the closing tag.
                    if (n < kRubyMax) ruby[n++] = char(s[pos]);
                    ++pos;
                }
                ruby[n] = 0;
                const int64_t recorded = tags[tagCount - 1].value;
                // Ruby is counted as 8 units per byte. Over a base 40 wide, a two-letter ruby is
                // 16 wide: spare is 12, the gap 12 and the start 6 in, spreading it evenly. A ruby
                // 48 wide has spare -4 and starts 4 to the left, without gaps.
                const int64_t baseW = penX - recorded, rubyW = int64_t(n) * 8;
                const int64_t spare = (baseW - rubyW) / 2;
                int64_t gap = 0, start;
                if (spare > 0) {
                    const uint8_t first = uint8_t(ruby[0]);
                    const bool single = (first >= 0x21 && first <= 0x7E) || (first >= 0xA1 && first <= 0xDF);
                    const int64_t divisor = single ? n : n / 2;
                    // The divisor is 0 for an empty ruby, which must not be divided by.
                    gap = divisor ? 2 * spare / divisor : 0;
                    start = recorded + gap / 2;
                } else {
                    start = recorded + spare;
                }
                if (!measure && n > 0)
                    FNT_DrawString(target, depth, pen32(start), pen32(penY - 17), SYS_Sat32(gap), 0, ruby, 16,
                                   clip, cr, cg, cb, a, subShadow);
                --pos; // the ">" closes the tag on the next pass
            } else if (s[pos] == 0) {
                continue;
            }
        } else {
            if (!drawChar()) ended = true;
        }

        if (ended) break;
        ++pos;
        // Line rules.
        if (penX - boxX >= width - cur + 1 && !(tagCount > 0 && tags[tagCount - 1].kind == kTagR)) {
            bool breakNow;
            if (hanging)
                breakNow = !(s[pos] == kIdeographicSpace[0] && s[pos] && s[pos + 1] == kIdeographicSpace[1]);
            else if (IsLineStartMark(s + pos)) {
                // The mark may stand beyond the edge instead of opening the next line. Once it is
                // drawn, only ideographic spaces extend the line further.
                hanging = true;
                breakNow = false;
            } else {
                breakNow = true;
            }
            if (breakNow) {
                lineBreak(false);
                hanging = false;
                wrapped = true;
            }
        }
        // Stops when another line of the current size would pass the page bottom. With 3 rows of
        // 20 and a gap of 4, the page is 72 high and offset 48 is the last that fits. A pen
        // exactly at the bottom and at a line start goes on, so closing tags after the last break
        // are still handled.
        if (penY - boxY >= pageHeight - (cur + lineGap) + 1 && !(penY - boxY == pageHeight && penX == boxX))
            break;
    }

    if (outX) {
        if (keepEnd || penX != boxX || penY == boxY || prevEndX - boxX > width) {
            *outX = SYS_Sat32(penX);
            if (outY) *outY = SYS_Sat32(penY);
        } else {
            *outX = SYS_Sat32(prevEndX);
            if (outY) *outY = SYS_Sat32(penY - (lineHeight + lineGap));
        }
    } else if (outY) {
        *outY = SYS_Sat32(penY);
    }
    if (measure) return SYS_Sat32(steps);
    // A started line adds the current size; an untouched new line adds nothing.
    return SYS_Sat32(penY - boxY + (penX != boxX ? cur : 0));
}

int32_t TXT_DrawText(void* target, int32_t depth, int32_t x, int32_t y, int32_t columns, int32_t rows,
                     int32_t charGap, int32_t lineGap, int32_t* outX, int32_t* outY, const ClipBox* clip,
                     int32_t size, char* text, int32_t colour, int32_t stepLimit, int32_t keyWaitLimit,
                     int32_t toneR, int32_t toneG, int32_t toneB, int32_t alpha, int32_t shadow,
                     int32_t keepEnd) {
    // Both passes lay out alike, because each clears the step remainder and a rewritten "^" or "~"
    // keeps its half width. The second pass overwrites outX and outY.
    TXT_RenderText(target, depth, x, y, columns, rows, charGap, lineGap, outX, outY, clip, size, text, colour,
                   stepLimit, keyWaitLimit, toneR, toneG, toneB, alpha, shadow, 0, nullptr, keepEnd);
    return TXT_RenderText(target, depth, x, y, columns, rows, charGap, lineGap, outX, outY, clip, size, text,
                          colour, stepLimit, keyWaitLimit, toneR, toneG, toneB, alpha, 0, 0, nullptr,
                          keepEnd);
}

namespace {

// Lays the text out without drawing, in a box of 256 by 256 characters of size 20. The size has no
// second byte, so the half-width latch is left alone.
int32_t Measure(char* text, int32_t keyWaitLimit, char* plainOut) {
    return TXT_RenderText(nullptr, 0, 0, 0, 256, 256, 0, 0, nullptr, nullptr, nullptr, 20, text, 0, -1,
                          keyWaitLimit, 128, 128, 128, 256, 0, 1, plainOut, 0);
}

} // namespace

int32_t TXT_CountChars(char* text, int32_t keyWaitLimit) {
    return Measure(text, keyWaitLimit, nullptr);
}

int32_t TXT_StripTags(char* text, char* buffer) {
    if (!buffer) return Measure(text, -1, nullptr);
    if (!text) {
        *buffer = 0;
        return 0;
    }
    // The renderer writes no terminator, so the zeroed buffer supplies it. The plain text is never
    // longer than the source, as each written byte uses up at least one source byte.
    std::memset(buffer, 0, std::strlen(text) + 1);
    return Measure(text, -1, buffer);
}

// Collects the two-byte characters of each line and counts two units for each step they measure,
// plus one for each space. Three such characters and a space give 7. Bytes 0x21-0x7E are skipped,
// which leaves out markup but also half-width letters.
int32_t TXT_MaxLineWidth(const char* text) {
    if (!text) return 0;
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    std::string collected;
    collected.reserve(std::strlen(text));
    int64_t best = 0, spaces = 0;
    auto endLine = [&]() {
        const int64_t steps = collected.empty() ? 0 : Measure(collected.data(), -1, nullptr);
        best = std::max(best, spaces + 2 * steps);
        collected.clear();
        spaces = 0;
    };
    for (size_t i = 0;;) {
        const uint8_t b = s[i];
        if (b == 0) break;
        if (b == '\n') {
            endLine();
            ++i;
        } else if (b == '\\' && s[i + 1] == 'n') {
            endLine();
            i += 2;
        } else if (b == ' ') {
            ++spaces;
            ++i;
        } else if (b >= 0x21 && b <= 0x7E) {
            ++i;
        } else {
            if (!s[i + 1]) break; // a lead byte before the terminator ends the text
            collected.push_back(char(b));
            collected.push_back(char(s[i + 1]));
            i += 2;
        }
    }
    // The last line has no break of its own and is counted here.
    endLine();
    return SYS_Sat32(best);
}

int32_t TXT_EndsWithKeyWait(const char* text) {
    if (!text) return 0;
    const size_t n = std::strlen(text);
    // The unsigned n - 2 below would wrap around for a shorter text.
    if (n < 2) return 0;
    // Walks back over the characters that key waits, line breaks and closing tags are made of, and
    // gives up at any other. For "ab\k\n" it passes the final break and finds the key wait before
    // it.
    for (size_t i = n - 2; i >= 1; --i) {
        const char b = text[i];
        if (b != 'k' && b != 'n' && b != '\\' && b != '>') return 0;
        if (b == '\\' && text[i + 1] == 'k') return 1;
    }
    return 0;
}
