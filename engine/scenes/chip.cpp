// Chip scene: the stage clearing, the chip background assembled from parts, its scroll and its reveal, the
// chip characters with their moves and sound events, and the drop effect.
#include "engine/scenes/chip.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_anime.h"
#include "engine/display/manager/dsp_sprite.h"
#include "engine/media/sound.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/bak_fade.h"
#include "engine/scenes/scene_util.h"
#include "engine/scenes/scn.h"
#include "engine/script/lng.h"
#include "engine/shell/services/saturate.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/config.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/images/slot.h"
#include "platform/system/crand.h"

// The chip mode and scroll position as the shell reads them, and the value of "SetMatrix".
int32_t ChipBackActive = 0;
// Copies of Chip.x and Chip.y that SyncShell refreshes; changing them does not move the scene.
float ChipBackX = 0.0f;
float ChipBackY = 0.0f;
int32_t MatrixValue = 0;

namespace {

// Marks a number without a record in the two number maps. All its bytes are equal, so memset can
// fill the maps with it.
constexpr int32_t kNone = 255;
constexpr int32_t kCharGraphic = 68;
constexpr int32_t kCharArea = 50;
// Characters keep their in-use flags in the same array as the parts, starting at this index; the
// parts' flags start at 0.
constexpr int32_t kCharFlag = 50;
constexpr int32_t kBarBottom = 133;
constexpr int32_t kBarTop = 134;
// Height of the top bar. Scene coordinates count from below it, so this is added to a y before
// drawing.
constexpr int32_t kBandTop = 32;
constexpr int32_t kDropGraphic = 223;
constexpr int32_t kDropSlot = 76;
constexpr int32_t kDropSlots = 9;
constexpr int32_t kDrops = 100;
// The reveal's graphics in the places of the background's graphics 1-5.
constexpr int32_t G1 = 423, G2 = 424, G3 = 425, G4 = 426;
constexpr int32_t W = SCN_W;
constexpr int32_t H = SCN_H;

const char* const kDayTone[4] = {nullptr, "evening.amp", "night.amp", "indoor.AMP"};

bool NumberOk(int32_t number) {
    return number >= 0 && number <= 99;
}
bool EventOk(int32_t event) {
    return event >= 0 && event < CHIP_EVENT_CODES;
}

// The time-of-day tone of a time mode (negative remainders take none).
const char* DayTone(int32_t mode) {
    // Time modes repeat in fours: 6 gives 2, the night tone. Index 0 has no tone.
    const int32_t t = mode % 4;
    return t > 0 ? kDayTone[t] : nullptr;
}

int32_t BackTimeMode() {
    return SceneTime.backOverride != -1 ? SceneTime.backOverride : SceneTime.mode;
}

// A float truncated toward zero into the int32 range (NaN gives 0).
int32_t Trunc(double v) {
    // Only NaN differs from itself. The range tests come before the cast because converting an
    // out-of-range value to int32_t is undefined.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// Has to follow a change of Chip's mode or position, since the shell reads the copies.
void SyncShell() {
    ChipBackActive = Chip.chipMode;
    ChipBackX = Chip.x;
    ChipBackY = Chip.y;
}

// ---- the chip characters' animation requests -------------------------------------------------------
// They address the character's own graphic, through the per-graphic forms of the animation controls.
void AnimeSet(int32_t graphic, int32_t area, int32_t animation, int32_t loop) {
    DSP_SetGraphicAnime(graphic, area, animation, loop, 0, 0);
}
void AnimeBreakLoop(int32_t graphic) {
    DSP_BreakGraphicAnimeLoop(graphic);
}
void AnimeSetLoop(int32_t graphic, int32_t loop, int32_t repeat) {
    DSP_SetGraphicAnimeLoop(graphic, loop, repeat);
}
void AnimeRequestEnd(int32_t graphic) {
    DSP_RequestGraphicAnimeEnd(graphic);
}
int32_t AnimeEndState(int32_t graphic) {
    return DSP_GetGraphicAnimeEndState(graphic);
}
int32_t AnimeFinish(int32_t graphic) {
    return DSP_FinishGraphicAnime(graphic);
}
int32_t AnimePopEvent(int32_t graphic) {
    return DSP_PopGraphicAnimeEvent(graphic);
}

// The record index the map gives a number, or -1.
int32_t MapIndex(int32_t number) {
    // Says nothing about whether the record is in use; Find checks that. The free mark 255 fails
    // the CHIP_CHARS test and so comes out as -1.
    if (!NumberOk(number)) return -1;
    const int32_t r = ChipCharMap[number];
    return r < CHIP_CHARS ? r : -1;
}
// The character in use with this number, or null. A map entry left by a character that never loaded may
// point at a record a later character took: the record's own number must match.
ChipChar* Find(int32_t number, const char* caller) {
    // A number outside 0-99 is logged, while a valid number with no character gives null silently.
    if (!NumberOk(number)) {
        DBG_Print("%s: chip character %d is not 0-99\n", caller, number);
        return nullptr;
    }
    const int32_t r = MapIndex(number);
    if (r < 0) return nullptr;
    ChipChar& c = ChipChars[r];
    return c.used && c.number == number ? &c : nullptr;
}
int32_t IndexOf(const ChipChar* c) {
    return int32_t(c - ChipChars);
}
// A character may be registered without a graphic when none was free, so code that touches
// c.graphic asks here first.
bool HasGraphic(const ChipChar& c) {
    return c.graphic >= kCharGraphic && c.graphic < kCharGraphic + CHIP_CHARS;
}

void ShowPartsAndChars(int32_t visible) {
    for (int32_t g = 1; g <= CHIP_WORK_GRAPHICS; g++) DSP_SetGraphicDisp(g, visible);
    for (const ChipChar& c : ChipChars)
        if (c.used && HasGraphic(c)) DSP_SetGraphicDisp(c.graphic, visible);
}

// ((n - t) * start + t * target) / n in single precision.
float Mix(int64_t n, int64_t t, float start, float target) {
    // n must not be 0. With n 4 and t 1, going from 0 to 100 gives 25.
    return (float(n - t) * start + float(t) * target) / float(n);
}

// The own value o under the fade output channel: darker below 128, toward white above.
int32_t Brighten(int32_t o, int32_t c) {
    // At 128 the own value stays as it is. An own value of 128 becomes 64 under channel 64, and
    // 128 + 127 * 127 / 128 = 254 under channel 255.
    const int64_t v = c < 128 ? int64_t(o) * c / 128 : o + int64_t(255 - o) * (c - 128) / 128;
    return SYS_Sat32(v);
}

// The draw mode of the parts under the matrix value.
int32_t PartMode(int32_t own) {
    // From 2 up the value is a percentage of 256: 50 gives a blend of 128. The value 1 is a case
    // of its own, not one percent.
    if (MatrixValue == 0) return own;
    if (MatrixValue == 1) return SCN_BlendWord(32);
    return SCN_BlendWord(int64_t(MatrixValue) * 256 / 100);
}

bool ColourIsBlack() {
    return SceneFade.r == 0 && SceneFade.g == 0 && SceneFade.b == 0;
}

void Old() {
    // Puts the old picture, kept in slot 1 by CHR_ShowChipBack, on the second reveal graphic.
    DSP_SetBmpGraphic(G2, 1, 1, 1, -1);
}
void OldAndSwap() {
    Old();
    // Raises the new picture above the old one, so that its blend or wipe uncovers it over the old
    // picture.
    DSP_SetGraphicLayer(G1, 2);
}

// One frame of the reveal: the background transition's step on graphics 423-427.
void RevealStep(uint32_t kind, int64_t p) {
    // p runs from 0 to 255, since the caller ends the reveal before 256. At level 0 the blends
    // give way to mesh or blind patterns, or are left out.
    const bool blend = SysConfig.level != 0;
    const bool deep = kSceneBpp != 16;
    switch (kind) {
    case 0:
        if (!ColourIsBlack()) {
            // The first half darkens the old picture from 128 to 1, the second brings the new one
            // up from 0 to 127. CHR_UpdateChipBackShow doubles the frame count for this case, so
            // that each half gets the full length.
            if (p < 128) {
                DSP_SetGraphicGrey(G2, SYS_Sat32(128 - p));
            } else {
                DSP_SetGraphicDisp(G2, 0);
                DSP_SetGraphicDisp(G1, 1);
                DSP_SetGraphicGrey(G1, SYS_Sat32(p - 128));
            }
        } else {
            DSP_SetGraphicGrey(G1, SYS_Sat32(p / 2));
        }
        break;
    case 1:
        DSP_SetGraphicMode(G1, blend ? SCN_BlendWord(p) : SCN_MeshWord(p));
        break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        // Depends on six consecutive mode values after each of the two bases: kind 2 takes the
        // base itself, kind 7 the base + 5.
        DSP_SetGraphicMode(G1, SCN_ModeAt(blend ? SCN_MODE_SOFTWIPE + int32_t(kind) - 2
                                                : SCN_MODE_BLINDS + int32_t(kind) - 2,
                                          p));
        break;
    case 8:
    case 9:
    case 10:
        // Kinds 8-10 become modes 44-46 with blending and 41-43 without.
        DSP_SetGraphicMode(G1, SCN_ModeAt(int32_t(kind) + (blend ? 36 : 33), p));
        break;
    case 11: {
        // The new picture shrinks onto the screen while it appears. At p 128, q is 192 and r is
        // 128, so the blend is 128 - 96 = 32 and the zoom 64.
        const int64_t q = 256 - p * p / 256;
        const int64_t r = 256 - p;
        DSP_SetGraphicMode(G1, blend && deep ? SCN_BlendWord(std::max<int64_t>(128 - q / 2, 0))
                                             : SCN_MeshWord(256 - q));
        DSP_SetGraphicZoomCenter(G1, W / 2, H / 2, SYS_Sat32(r * r / 256));
        break;
    }
    case 12: {
        // Ease-out: at p 128, s is 256 - 64 = 192, so the new picture is three quarters in while
        // the old one is zoomed by 384.
        const int64_t s = 256 - (256 - p) * (256 - p) / 256;
        DSP_SetGraphicMode(G1, blend ? SCN_BlendWord(s) : SCN_MeshWord(s));
        DSP_SetGraphicZoomCenter(G2, W / 2, H / 2, SYS_Sat32(2 * s));
        break;
    }
    case 13: {
        // The old picture lies on top here and is the one that fades: t falls from 256 to 0 while
        // its zoom goes from 0 towards -256.
        const int64_t t = (256 - p) * (256 - p) / 256;
        if (blend) DSP_SetGraphicMode(G2, SCN_BlendWord(t));
        DSP_SetGraphicZoomCenter(G2, W / 2, H / 2, SYS_Sat32(t - 256));
        break;
    }
    case 14: {
        const int64_t u = 256 - p;
        if (blend && deep) DSP_SetGraphicMode(G1, SCN_BlendWord(std::max<int64_t>(128 - u / 2, 0)));
        DSP_SetGraphicZoomCenter(G1, W / 2, H / 2, SYS_Sat32(-(u * u / 256)));
        break;
    }
    case 15: {
        // Two copies of the old picture drift apart by o. G2 and G4 together form the left one: G2
        // is half transparent over the new picture, G4 opaque where the copies overlap, with the
        // right copy G3 mixed over it. At p 64 and width 800, o is 200 and o2 400, so G4 covers
        // 200 to 600; from p 128 on its width is 0.
        const int32_t o = SYS_Sat32(W * p / 256);
        const int32_t o2 = std::min(2 * o, W);
        DSP_SetBmpGraphic(G1, 0, 1, 1, -1);
        DSP_SetBmpGraphic(G2, 1, 3, 1, -1);
        DSP_SetBmpGraphic(G3, 1, 3, 1, -1);
        DSP_SetBmpGraphic(G4, 1, 2, 1, -1);
        DSP_SetGraphicRect(G2, -o, 0, 0, 0, o2, H);
        DSP_SetGraphicRect(G3, o, 0, 0, 0, W, H);
        DSP_SetGraphicRect(G4, o, 0, o2, 0, std::max(W - 2 * o, 0), H);
        DSP_SetGraphicMode(G2, blend ? SCN_BlendWord(128) : SCN_MeshWord(128));
        DSP_SetGraphicMode(G3, blend ? SCN_BlendWord(128) : SCN_MeshWord(128));
        break;
    }
    case 16:
    case 17:
    case 18:
    case 19: {
        if (blend) {
            DSP_SetGraphicMode(G1, SCN_BlendWord(p));
            DSP_SetGraphicMode(G2, SCN_BlendWord(p));
        }
        // Eased slide in which the new picture follows the old one out. At p 128, o * o / 65536 is
        // a quarter, so three quarters of the way is done. Kinds 16-19 bring the new picture in
        // from the top, the bottom, the right and the left.
        const int64_t o = 256 - p;
        const int32_t dy = SYS_Sat32(H - H * o * o / 65536);
        const int32_t dx = SYS_Sat32(W - W * o * o / 65536);
        if (kind == 16) {
            DSP_SetGraphicPos(G1, 0, dy - H);
            DSP_SetGraphicPos(G2, 0, dy);
        } else if (kind == 17) {
            DSP_SetGraphicPos(G1, 0, H - dy);
            DSP_SetGraphicPos(G2, 0, -dy);
        } else if (kind == 18) {
            DSP_SetGraphicPos(G1, W - dx, 0);
            DSP_SetGraphicPos(G2, -dx, 0);
        } else {
            DSP_SetGraphicPos(G1, dx - W, 0);
            DSP_SetGraphicPos(G2, dx, 0);
        }
        break;
    }
    case 20:
        if (blend) {
            // The low byte carries the progress, capped at 255 so it cannot run into the bits
            // above, which the tick advances to keep the wave moving. The mask below cuts the word
            // to 16 bits.
            const uint32_t word = uint32_t(std::min<int64_t>(p, 255)) + 512u * FrameClock.tick;
            DSP_SetGraphicMode(G2, SCN_ModeWord(SCN_MODE_WAVEH, int32_t(word & 0xFFFFu)));
            DSP_SetGraphicMode(G1, SCN_BlendWord(p));
        } else {
            DSP_SetGraphicMode(G1, SCN_ModeAt(SCN_MODE_DISSOLVE, p));
        }
        break;
    case 21:
        DSP_SetGraphicMode(G1, SCN_ModeAt(SCN_MODE_DISSOLVE, p));
        break;
    default: // 22 and above: nothing a frame
        break;
    }
}

// Steps an axis of a timed move: kinds 1 linear, 2 ease-in, 3 ease-out.
int64_t Eased(int32_t kind, int64_t t, int64_t n) {
    // n must be above 0. Halfway through 10 frames ease-in gives 25 / 10 = 2 and ease-out 10 - 2 =
    // 8.
    if (kind == CHR_SCROLL_EASE_IN) return t * t / n;
    if (kind == CHR_SCROLL_EASE_OUT) return n - (n - t) * (n - t) / n;
    return t;
}

// The timed scroll kind of an easing 0-2; other easings scroll linearly (a kind outside 1-3 would never end
// and would hold "WaitChipScroll" for ever).
int32_t EasedKind(int32_t easing) {
    return easing >= 0 && easing <= 2 ? CHR_SCROLL_LINEAR + easing : CHR_SCROLL_LINEAR;
}

// The first repeat whose column may reach the 800-pixel row (repeats before it lie left of it, or right of
// it for a negative step).
int64_t FirstRepeat(int64_t bx, int64_t w, int64_t step) {
    // Saves stepping through repeats far off screen. With bx -1000, w 100 and step 100, need is
    // 900 and the answer 10, whose x is 0; repeat 9 ends exactly at the left edge and is not
    // visible.
    if (step > 0) {
        const int64_t need = -w - bx; // l * step > need
        return need < 0 ? 0 : need / step + 1;
    }
    if (step < 0) {
        const int64_t need = bx - W; // l * -step > need
        return need < 0 ? 0 : need / -step + 1;
    }
    return 0;
}

void DrawPart(ChipPart& p) {
    // Parallax is a percentage of the horizontal scroll: 50 at scroll 300 shifts the part by 150.
    // The vertical scroll applies in full.
    const int64_t bx = int64_t(p.x) - Trunc(double(float(p.parallax) * Chip.x / 100.0f));
    const int64_t by = int64_t(p.y) - Trunc(Chip.y);
    int32_t next = 0;
    for (int64_t l = FirstRepeat(bx, p.w, p.step); l < p.count && next < p.graphicCount; l++) {
        const int64_t x = bx + l * p.step;
        if (x + p.w <= 0 || x >= W) {
            // Once the repeats run away from the screen no later one can return, and with step 0
            // they all share one place, so the loop ends. Otherwise the row is still approaching
            // the screen.
            if ((p.step > 0 && x >= W) || (p.step < 0 && x + p.w <= 0) || p.step == 0) break;
            continue;
        }
        // Work indices count from 0, graphics from 1. A graphic is taken for a visible repeat
        // alone, which lets a long row manage with enough graphics to span the screen.
        const int32_t g = p.graphics[next++] + 1;
        DSP_SetGraphicDisp(g, 1);
        DSP_SetGraphicRect(g, SYS_Sat32(x), SYS_Sat32(by + kBandTop), 0, 0, p.w, p.h);
        // BAK_UpdateFade does not brighten the parts itself in chip mode; they pick up the fade
        // here.
        DSP_SetGraphicBright(g, SceneFade.outR, SceneFade.outG, SceneFade.outB);
        DSP_SetGraphicMode(g, PartMode(p.mode));
    }
}

void PartWarning(int32_t map, int32_t t, int32_t number) {
    DBG_Warning(0, "ファイルが見つかりません[tb%02d%d%02d.ani/.bmp]", map, t, number);
}

// The file of part `number` under time mode t: the time's own file, else the time-0 file; false when none.
bool PartFile(int32_t number, int32_t t, char* file, size_t size, const char** tone) {
    const char* dir = IMG_GetGrpDir();
    *tone = nullptr;
    // The time's own file is used without a tone, and .ani goes before .bmp. For map 3, time 2,
    // part 7 the order is tb03207.ani, tb03207.bmp, then tb03007.ani and tb03007.bmp with the
    // night tone.
    std::snprintf(file, size, "tb%02d%d%02d.ani", Chip.map, t, number);
    if (FIL_DataExists(dir, file)) return true;
    std::snprintf(file, size, "tb%02d%d%02d.bmp", Chip.map, t, number);
    if (FIL_DataExists(dir, file)) return true;
    // Time 0 is itself the fallback, so there is nothing further to try.
    if (t == 0) {
        PartWarning(Chip.map, t, number);
        return false;
    }
    if (t != 1) DBG_Print("ファイルが見つかりません[tb%02d%1d%02d.ani/.bmp]\n", Chip.map, t, number);
    *tone = DayTone(t);
    std::snprintf(file, size, "tb%02d0%02d.ani", Chip.map, number);
    if (FIL_DataExists(dir, file)) return true;
    std::snprintf(file, size, "tb%02d0%02d.bmp", Chip.map, number);
    if (FIL_DataExists(dir, file)) return true;
    PartWarning(Chip.map, t, number);
    return false;
}

// The file number a chip character command passes as text; false when the text is not a number.
bool FileNumber(const char* file, int32_t* value) {
    if (file == nullptr || *file == '\0') return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an older error would otherwise be
    // taken for this call's.
    errno = 0;
    const long v = std::strtol(file, &end, 10);
    // The whole text must be a number: "12a" is refused. The range test matters where long is
    // wider than 32 bits.
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    *value = int32_t(v);
    return true;
}

} // namespace

// ---- stage --------------------------------------------------------------------------------------------

void CHR_ClearStage(int32_t all) {
    // Display objects go first and the records that name them after, so that no record is left
    // pointing at a graphic or sprite already released.
    for (int32_t g = 0; g <= 75; g++) DSP_ResetGraphic(g);
    for (int32_t s = 0; s <= 19; s++) DSP_ResetBmp(s);
    for (int32_t g = 423; g <= 522; g++) DSP_ResetGraphic(g);
    // Without this flag the overlays at 523-554 and the graphics at 133-142, the chip bars among
    // them, stay.
    if (all) {
        for (int32_t g = 523; g <= 554; g++) DSP_ResetGraphic(g);
        for (int32_t g = 133; g <= 142; g++) DSP_ResetGraphic(g);
        DSP_ResetGraphic(51);
    }
    DSP_ResetSpriteAll();
    for (int32_t a = 0; a <= 57; a++) DSP_ResetSprite(a);
    for (ChipChar& c : ChipChars) c = ChipChar{};
    for (ChipPart& p : ChipParts) p = ChipPart{};
    std::memset(ChipWorkFlags, 0, sizeof ChipWorkFlags);
    std::memset(ChipPartMap, kNone, sizeof ChipPartMap);
    std::memset(ChipCharMap, kNone, sizeof ChipCharMap);
    SceneBack.shown = 0;
    // Chip mode ends here as well, so the chip update functions do nothing until CHR_SetChipBack
    // runs again.
    Chip = ChipScene{};
    SyncShell();
}

// ---- chip background ----------------------------------------------------------------------------------

void CHR_SetChipBack(int32_t map, int32_t x, int32_t y, int32_t value4, int32_t value5) {
    // Must come before the fields below, because the clearing resets Chip. Parts and characters
    // registered earlier are lost too, so they have to be set after this call.
    CHR_ClearStage(1);
    Chip.chipMode = 1;
    Chip.map = map;
    Chip.x = Chip.targetX = float(x);
    Chip.y = Chip.targetY = float(y);
    Chip.value4 = float(value4);
    Chip.value5 = float(value5);
    SyncShell();
    struct {
        int32_t g, y, h;
    } bars[] = {{kBarBottom, 384, 96}, {kBarTop, 0, 32}};
    // The bars cover rows 0-31 and 384-479, which leaves the 640 by 352 band the parts and
    // characters are clipped to.
    for (const auto& b : bars) {
        DSP_SetPrimGraphic(b.g, DSP_KIND_FLAT, DSP_PRIM_RECT, 2, 1);
        DSP_SetGraphicDstRect(b.g, 0, b.y, 640, b.h);
        DSP_SetGraphicGrey(b.g, 0);
    }
    char tone[48];
    // Map 3 in time mode 2 gives tb032.amp. CHR_LoadChipCharAnime uses this tone for the
    // characters if the file exists.
    std::snprintf(tone, sizeof tone, "tb%02d%1d.amp", map, BackTimeMode());
    SceneBack.toneName = tone;
}

int32_t CHR_SetChipParts(int32_t number, int32_t x, int32_t y, int32_t w, int32_t h, int32_t step,
                         int32_t count, int32_t parallax, int32_t loaderValue, int32_t layerSel,
                         int32_t param, int32_t modeWord) {
    if (!NumberOk(number)) {
        DBG_Print("CHR_SetChipParts: chip part %d is not 0-99\n", number);
        return 0;
    }
    int32_t i = 0;
    while (i < CHIP_PARTS && ChipParts[i].used) i++;
    if (i >= CHIP_PARTS) {
        DBG_Warning(0, "背景チップ登録数が多過ぎます。[最大%d]", CHIP_PARTS);
        return 0;
    }
    // Map entry and record are taken before the file is looked up; both are given back when no
    // file is found.
    ChipPartMap[number] = uint8_t(i);
    ChipPart& p = ChipParts[i];
    p = ChipPart{};
    p.used = 1;
    p.x = x;
    p.y = y;
    p.loaderValue = loaderValue;
    p.w = w;
    p.h = h;
    p.step = step;
    p.count = count;
    p.parallax = parallax;
    p.mode = modeWord;
    const int32_t t = BackTimeMode();
    char file[48];
    const char* tone = nullptr;
    if (!PartFile(number, t, file, sizeof file, &tone)) {
        ChipPartMap[number] = kNone;
        p = ChipPart{};
        return 0;
    }
    DSP_LoadSprite(i, file, loaderValue, tone, 256);
    // Selections 0-3 go to layers 1-4, and 4 and above to 14-17 by their remainder: 6 gives 16.
    // The clamp keeps other values inside the layer range.
    const int32_t layer =
        std::clamp<int64_t>(layerSel < 4 ? int64_t(layerSel) + 1 : 14 + layerSel % 4, 0, DSP_LAYERS - 1);
    int64_t n = 1;
    // Graphics needed to span 800 pixels, rounded up, plus one for a repeat cut off at each edge:
    // step 100 gives 8 + 1 = 9.
    const int64_t fit = step != 0 ? (800 + int64_t(step) - 1) / step + 1 : 1;
    if (count != 0 && step != 0)
        n = std::min<int64_t>(count, fit);
    else if (count == 0)
        n = fit;
    for (int64_t k = 0; k < n; k++) {
        int32_t j = 0;
        while (j < CHIP_WORK_GRAPHICS && ChipWorkFlags[j]) j++;
        // Running out is not a failure: the part keeps the graphics it already has, shows fewer
        // repeats, and the call still returns 1.
        if (j >= CHIP_WORK_GRAPHICS) {
            DBG_Warning(0, "背景チップのワーク使用数が多過ぎます。[最大%d]", CHIP_WORK_GRAPHICS);
            break;
        }
        ChipWorkFlags[j] = 1;
        p.graphics[p.graphicCount++] = uint8_t(j);
        const int32_t g = j + 1;
        DSP_SetAnimeGraphic(g, i, i, layer, 0, 0, 0, param);
        DSP_SetGraphicMode(g, modeWord);
        DSP_SetGraphicClip(g, 0, kBandTop, 640, 352);
    }
    return 1;
}

void CHR_UpdateChipBack() {
    if (!Chip.chipMode) return;
    ChipScene& s = Chip;
    const int64_t n = AVG_Frames30(s.duration);
    // A timed scroll reaches its target when the counter equals n. The call after that stores the
    // target itself, free of rounding, and ends the scroll.
    if (s.scrollKind >= CHR_SCROLL_LINEAR && s.scrollKind <= CHR_SCROLL_EASE_OUT) {
        if (s.counter < n) {
            s.counter++;
            const int64_t t = Eased(s.scrollKind, s.counter, n);
            s.x = Mix(n, t, s.startX, s.targetX);
            s.y = Mix(n, t, s.startY, s.targetY);
        } else {
            s.scrollKind = CHR_SCROLL_NONE;
            s.counter = 0;
            s.x = s.targetX;
            s.y = s.targetY;
        }
    } else if (s.scrollKind == CHR_SCROLL_SPEED) {
        // In a speed scroll the start and target fields hold speeds, not places. The speed ramps
        // for n frames, then stays at its target, and the scroll ends only when that target is 0
        // on both axes.
        if (s.counter < n) {
            s.counter++;
            s.speedX = Mix(n, s.counter, s.startX, s.targetX);
            s.speedY = Mix(n, s.counter, s.startY, s.targetY);
        } else {
            s.speedX = s.targetX;
            s.speedY = s.targetY;
            if (s.speedX == 0.0f && s.speedY == 0.0f) {
                s.scrollKind = CHR_SCROLL_NONE;
                s.counter = 0;
            }
        }
        s.x += s.speedX;
        s.y += s.speedY;
    }
    SyncShell();
    // A pause stops the drawing but not the scroll, which has already been stepped above.
    if (ChipPaused) return;
    // Hides all part graphics first, because DrawPart shows only those it needs; without this a
    // repeat that left the screen would stay where it was last drawn.
    for (int32_t g = 1; g <= CHIP_WORK_GRAPHICS; g++) {
        if (!DSP_IsGraphic(g)) continue;
        DSP_SetGraphicDisp(g, 0);
        DSP_SetGraphicMode(g, SCN_MODE_COPY);
    }
    for (ChipPart& p : ChipParts)
        if (p.used && p.count != 0) DrawPart(p);
}

void CHR_SetChipScroll(int32_t x, int32_t y, int32_t frames, int32_t easing) {
    ChipScene& s = Chip;
    if (frames != 0) {
        s.scrollKind = EasedKind(easing);
        // Starts from the place reached so far, so a new scroll takes over from a running one
        // without a jump.
        s.startX = s.x;
        s.startY = s.y;
        s.targetX = float(x);
        s.targetY = float(y);
        s.counter = 0;
        s.duration = frames;
    } else {
        s.scrollKind = CHR_SCROLL_NONE;
        s.x = float(x);
        s.y = float(y);
        s.counter = 0;
        s.duration = 0;
    }
    SyncShell();
}

void CHR_SetChipScroll2(int32_t dx, int32_t dy, int32_t frames, int32_t easing) {
    ChipScene& s = Chip;
    if (frames != 0) {
        s.scrollKind = EasedKind(easing);
        s.startX = s.x;
        s.startY = s.y;
        // The offset counts from the current place, not from the target of a scroll still running.
        s.targetX = s.x + float(dx);
        s.targetY = s.y + float(dy);
        s.counter = 0;
        s.duration = frames;
    } else {
        // A jump ends any scroll, a steady one too, as CHR_SetChipScroll's does.
        s.scrollKind = CHR_SCROLL_NONE;
        s.x += float(dx);
        s.y += float(dy);
        s.counter = 0;
        s.duration = 0;
    }
    SyncShell();
}

void CHR_SetChipScrollSpeed(int32_t sx, int32_t sy, int32_t frames) {
    ChipScene& s = Chip;
    // Speeds come in hundredths of a pixel per frame: 250 moves 2.5.
    const float vx = float(sx) / 100.0f, vy = float(sy) / 100.0f;
    if (frames != 0) {
        s.scrollKind = CHR_SCROLL_SPEED;
        s.startX = s.speedX;
        s.startY = s.speedY;
        s.targetX = vx;
        s.targetY = vy;
        s.counter = 0;
        s.duration = frames;
    } else {
        s.scrollKind = sx != 0 || sy != 0 ? CHR_SCROLL_SPEED : CHR_SCROLL_NONE;
        // The target is the new speed too: the per-frame step holds the speed at its target.
        s.speedX = s.targetX = vx;
        s.speedY = s.targetY = vy;
        s.counter = 0;
        s.duration = 0;
    }
}

int32_t CHR_IsChipScrolling() {
    // Nonzero is the scroll kind. A steady speed scroll keeps this nonzero until its speed is
    // brought to 0.
    return Chip.scrollKind;
}

int32_t CHR_IsChipScrollMoving() {
    // Tells whether a speed ramp is still under way. It fits speed scrolls, where the targets are
    // speeds; a place scroll stores places in the same fields.
    return Chip.speedX == Chip.targetX && Chip.speedY == Chip.targetY ? 0 : 1;
}

void CHR_PoseChipBack() {
    // While this is set CHR_UpdateChipChars returns at once, so the characters stop moving,
    // whereas the background scroll goes on unseen.
    ChipPaused = 1;
    ShowPartsAndChars(0);
}

void CHR_PlayChipBack() {
    ChipPaused = 0;
    // Shows all of the parts' graphics at once; the next CHR_UpdateChipBack hides those that are
    // off screen.
    ShowPartsAndChars(1);
}

void CHR_ShowChipBack(int32_t kind, int32_t frames) {
    const int32_t n = AVG_ScaleFrames(frames);
    LNG_RequestResync();
    // Brings the new scene to its current state before it is rendered. Slot 1, the old picture,
    // must be taken before slot 0 receives the new one.
    CHR_UpdateChipBack();
    CHR_UpdateChipChars();
    DSP_CopyBmp(1, -1);
    DSP_RenderToBmp(0, kSceneBpp);
    DSP_SetBmpGraphic(G1, 0, 1, 1, -1);
    // The live scene is hidden so that the reveal graphics alone make up the picture; the end of
    // the reveal shows it again.
    for (int32_t g = 1; g <= 83; g++)
        if (DSP_IsGraphic(g)) DSP_SetGraphicDisp(g, 0);
    DSP_SetGraphicDisp(kBarBottom, 0);
    DSP_SetGraphicDisp(kBarTop, 0);
    // Kind -1 starts no transition and leaves the rendered picture on G1.
    if (kind != -1) {
        const uint32_t k = uint32_t(kind);
        if (n > 0) {
            if (k == 0) {
                if (!ColourIsBlack()) {
                    // The old picture has to darken first, so the new one waits hidden until
                    // RevealStep passes the halfway point.
                    Old();
                    DSP_SetGraphicDisp(G1, 0);
                }
            } else if (k <= 7) {
                if (SysConfig.level != 0) OldAndSwap();
            } else if (k == 12 || (k >= 15 && k <= 21)) {
                OldAndSwap();
            } else if (k == 13) {
                // Kind 13 is the case where the old picture lies above the new one, as it is the
                // one that blends away.
                DSP_SetBmpGraphic(G2, 1, 2, 1, -1);
            }
        }
        SceneTrans.active = 1;
        SceneTrans.kind = k;
        SceneTrans.counter = 0;
        // Stored unscaled, because CHR_UpdateChipBackShow scales the count itself.
        SceneTrans.frames = frames;
    }
    for (int32_t g = G1; g <= G4; g++)
        if (DSP_IsGraphic(g)) DSP_SetGraphicClip(g, 0, 0, W, H);
}

int32_t CHR_UpdateChipBackShow() {
    BackTransition& t = SceneTrans;
    // 1 comes back on the single call that ends the reveal; an idle reveal answers 0, just as a
    // running one does.
    if (!t.active) return 0;
    int64_t n = AVG_ScaleFrames(t.frames);
    if ((t.kind == 0 && !ColourIsBlack()) || (t.kind == 20 && t.frames == -2 && SysConfig.level == 1)) n *= 2;
    if (t.counter < INT32_MAX) t.counter++;
    const int64_t c = t.counter;
    // Reaching the division means c is at least 1 and n larger, so n cannot be 0 and the progress
    // stays below 256.
    if (c < n) {
        RevealStep(t.kind, c * 256 / n);
        return 0;
    }
    t.active = 0;
    LNG_RequestResync();
    // The reveal graphics go before the slots they draw from, and then the live scene is shown
    // again.
    for (int32_t g = G1; g <= G4; g++) DSP_ResetGraphic(g);
    DSP_ResetBmp(0);
    DSP_ResetBmp(1);
    for (int32_t g = 1; g <= 83; g++)
        if (DSP_IsGraphic(g)) DSP_SetGraphicDisp(g, 1);
    DSP_SetGraphicDisp(kBarBottom, 1);
    DSP_SetGraphicDisp(kBarTop, 1);
    // Returns the scene to neutral, since the parts and characters drawn from now on take their
    // brightness from this record and would stay black after a black start.
    if (t.kind == 0) BAK_SetBackColor(128, 128, 128);
    return 1;
}

// ---- chip characters ----------------------------------------------------------------------------------

int32_t CHR_LoadChipCharAnime(int32_t number, const char* file) {
    // Uses the map and not Find, because CHR_SetChipChar calls this before it marks the record as
    // used.
    const int32_t r = MapIndex(number);
    int32_t value = 0;
    if (r < 0) return 0;
    if (!FileNumber(file, &value)) {
        DBG_Print("CHR_LoadChipCharAnime: the file number \"%s\" is not a number\n", file ? file : "");
        return 0;
    }
    const char* tone = nullptr;
    bool dayTone = true;
    // The character override wins, then the map's own tone file if there is one, then the tone of
    // the time mode.
    if (SceneTime.charOverride != -1) {
        tone = DayTone(SceneTime.charOverride);
    } else if (!SceneBack.toneName.empty() && FIL_DataExists(IMG_GetGrpDir(), SceneBack.toneName.c_str())) {
        tone = SceneBack.toneName.c_str();
        dayTone = false;
    } else {
        tone = DayTone(SceneTime.mode);
    }
    // Evening without a colour effect takes its tone at level 0.
    const int32_t level = dayTone && SceneTime.mode == BAK_TIME_EVENING ? 0 : 256;
    char name[48];
    // Character 5 with file "12" gives tc0500012.ani.
    std::snprintf(name, sizeof name, "tc%02d0%04d.ani", number, value);
    return DSP_LoadSprite(kCharArea + r, name, -2, tone, level);
}

int32_t CHR_SetChipChar(int32_t number, const char* file, int32_t x, int32_t y, int32_t loop, int32_t repeat,
                        int32_t layer) {
    if (!NumberOk(number)) {
        DBG_Print("CHR_SetChipChar: chip character %d is not 0-99\n", number);
        return 0;
    }
    // Frees the record and graphic of an earlier character with this number before the search
    // below, so they can be used again.
    CHR_ResetChipChar(number);
    int32_t r = 0;
    while (r < CHIP_CHARS && ChipChars[r].used) r++;
    if (r >= CHIP_CHARS) {
        DBG_Warning(0, "チップキャラクターの登録数が多過ぎます。[最大%d]", CHIP_CHARS);
        return 0;
    }
    // The loader finds its sprite area through this entry, so it must be set before the call. If
    // the load fails the entry stays, and Find rejects it because the record is not in use.
    ChipCharMap[number] = uint8_t(r);
    if (!CHR_LoadChipCharAnime(number, file)) return 0;
    ChipChar& c = ChipChars[r];
    c = ChipChar{};
    c.used = 1;
    c.x = c.targetX = float(x);
    c.y = c.targetY = float(y);
    c.animeFlag = 1;
    c.number = number;
    c.loopValue = loop;
    c.repeatValue = repeat;
    c.r = c.g = c.b = 128;
    std::memset(c.volumes, 255, sizeof c.volumes);
    c.entries = 1;
    int32_t k = 0;
    while (k < CHIP_CHARS && ChipWorkFlags[kCharFlag + k]) k++;
    // With no graphic left the character still counts as registered: it can move and be queried
    // but is not drawn.
    if (k >= CHIP_CHARS) return 1;
    ChipWorkFlags[kCharFlag + k] = 1;
    c.graphic = kCharGraphic + k;
    const int32_t l = std::clamp<int64_t>(int64_t(layer) + 11, 0, DSP_LAYERS - 1);
    DSP_SetAnimeGraphic(c.graphic, kCharArea + r, kCharArea + r, l, 1, loop, repeat, 0);
    DSP_SetGraphicClip(c.graphic, 0, kBandTop, 640, 352);
    // A first place without the scroll; CHR_UpdateChipChars subtracts the scroll on its next run.
    DSP_SetGraphicPos(c.graphic, x, SYS_Sat32(int64_t(y) + kBandTop));
    return 1;
}

int32_t CHR_SetChipCharAni(int32_t number, const char* file, int32_t animation, int32_t loop) {
    ChipChar* c = Find(number, "CHR_SetChipCharAni");
    if (!c) return 0;
    const int32_t result = CHR_LoadChipCharAnime(number, file);
    if (result) {
        if (HasGraphic(*c)) AnimeSet(c->graphic, kCharArea + IndexOf(c), animation, loop);
        // loopValue and repeatValue take the animation and loop arguments here.
        // CHR_GetChipCharAniState later reads them, so they change only after a successful load.
        c->loopValue = animation;
        c->repeatValue = loop;
    }
    return result;
}

// The sprite cache keeps nothing: the file is not even looked at.
void CHR_SetChipCharCash(int32_t number, const char* file) {
    if (!NumberOk(number)) {
        DBG_Print("CHR_SetChipCharCash: chip character %d is not 0-99\n", number);
        return;
    }
    DSP_CacheSprite(file, nullptr, 256, number);
}
void CHR_ResetChipCharCash() {
    DSP_ResetSpriteCache();
}

void CHR_ResetChipChar(int32_t number) {
    ChipChar* c = Find(number, "CHR_ResetChipChar");
    if (!c) return;
    // The index and graphic are read from the record, which is why it is wiped last.
    const int32_t r = IndexOf(c);
    ChipCharMap[number] = kNone;
    if (HasGraphic(*c)) {
        ChipWorkFlags[kCharFlag + c->graphic - kCharGraphic] = 0;
        DSP_ResetGraphic(c->graphic);
    }
    DSP_ResetSprite(kCharArea + r);
    *c = ChipChar{};
}

void CHR_SetChipCharPos(int32_t number, int32_t x, int32_t y) {
    if (ChipChar* c = Find(number, "CHR_SetChipCharPos")) {
        c->x = c->targetX = float(x);
        c->y = c->targetY = float(y);
    }
}

void CHR_SetChipCharRev(int32_t number, int32_t v) {
    ChipChar* c = Find(number, "CHR_SetChipCharRev");
    if (!c) return;
    c->mirror = v;
    // Sent to the graphic at once, as the per-frame update does not pass the mirror value on.
    if (HasGraphic(*c)) DSP_SetGraphicRev(c->graphic, v ? 0x10 : 0);
}

void CHR_SetChipCharParam(int32_t number, int32_t modeWord) {
    // Takes effect at the next CHR_UpdateChipChars, which sends the mode each time it runs.
    if (ChipChar* c = Find(number, "CHR_SetChipCharParam")) c->mode = modeWord;
}

void CHR_SetChipCharBright(int32_t number, int32_t r, int32_t g, int32_t b) {
    if (ChipChar* c = Find(number, "CHR_SetChipCharBright")) {
        c->r = r;
        c->g = g;
        c->b = b;
    }
}

namespace {
void MoveTo(ChipChar& c, float x, float y, int32_t frames) {
    if (frames != 0) {
        // Bit 0 of motion is a timed move, bit 2 a speed move. Both share the start, target,
        // counter and duration fields, which hold places for the first and speeds for the second.
        c.startX = c.x;
        c.startY = c.y;
        c.targetX = x;
        c.targetY = y;
        c.counter = 0;
        c.duration = frames;
        c.motion |= 1;
    } else {
        c.x = c.targetX = x;
        c.y = c.targetY = y;
        c.counter = 0;
        c.duration = 0;
        // Clears both bits, so a jump also stops a speed move.
        c.motion &= ~5;
    }
}
} // namespace

void CHR_SetChipCharMove(int32_t number, int32_t x, int32_t y, int32_t frames) {
    if (ChipChar* c = Find(number, "CHR_SetChipCharMove")) MoveTo(*c, float(x), float(y), frames);
}

void CHR_SetChipCharMove2(int32_t number, int32_t dx, int32_t dy, int32_t frames) {
    if (ChipChar* c = Find(number, "CHR_SetChipCharMove2"))
        MoveTo(*c, c->x + float(dx), c->y + float(dy), frames);
}

void CHR_SetChipCharMoveSpeed(int32_t number, int32_t sx, int32_t sy, int32_t frames) {
    ChipChar* c = Find(number, "CHR_SetChipCharMoveSpeed");
    if (!c) return;
    // Hundredths of a pixel per frame, as in CHR_SetChipScrollSpeed: 50 moves half a pixel.
    const float vx = float(sx) / 100.0f, vy = float(sy) / 100.0f;
    if (frames != 0) {
        c->startX = c->speedX;
        c->startY = c->speedY;
        c->targetX = vx;
        c->targetY = vy;
        c->counter = 0;
        c->duration = frames;
        c->motion |= 4;
    } else {
        // The target is the new speed too: the per-frame step holds the speed at its target.
        c->speedX = c->targetX = vx;
        c->speedY = c->targetY = vy;
        c->counter = 0;
        c->duration = 0;
        if (sx == 0 && sy == 0)
            c->motion &= ~5;
        else
            c->motion |= 4;
    }
}

void CHR_GetChipCharMove(int32_t number, int32_t* x, int32_t* y) {
    const ChipChar* c = Find(number, "CHR_GetChipCharMove");
    // Either pointer may be null. An unknown character reads as 0, which cannot be told apart from
    // a real position 0.
    if (x) *x = c ? Trunc(c->x) : 0;
    if (y) *y = c ? Trunc(c->y) : 0;
}

void CHR_GetChipCharMoveSpeed(int32_t number, int32_t* sx, int32_t* sy) {
    const ChipChar* c = Find(number, "CHR_GetChipCharMoveSpeed");
    // Whole pixels per frame, not the hundredths the setter takes: a speed set as 250 reads back
    // as 2.
    if (sx) *sx = c ? Trunc(c->speedX) : 0;
    if (sy) *sy = c ? Trunc(c->speedY) : 0;
}

void CHR_CopyChipCharPos(int32_t dst, int32_t src) {
    ChipChar* d = Find(dst, "CHR_CopyChipCharPos");
    const ChipChar* s = Find(src, "CHR_CopyChipCharPos");
    if (!d || !s) return;
    d->x = d->targetX = s->x;
    d->y = d->targetY = s->y;
    d->counter = 0;
    d->duration = 0;
}

void CHR_ThroughChipCharAni(int32_t number) {
    const ChipChar* c = Find(number, "CHR_ThroughChipCharAni");
    if (c && HasGraphic(*c)) AnimeBreakLoop(c->graphic);
}

void CHR_StartChipCharAniLoopWait(int32_t number) {
    ChipChar* c = Find(number, "CHR_StartChipCharAniLoopWait");
    if (!c) return;
    // Recorded as one repeat, so CHR_GetChipCharAniState finds a limit already set and does not
    // change the loop again.
    c->loopValue = 1;
    c->repeatValue = 1;
    if (HasGraphic(*c)) AnimeSetLoop(c->graphic, 1, 1);
}

void CHR_StartChipCharRepeatWait(int32_t number) {
    const ChipChar* c = Find(number, "CHR_StartChipCharRepeatWait");
    if (c && HasGraphic(*c)) AnimeRequestEnd(c->graphic);
}

int32_t CHR_IsChipCharRepeating(int32_t number) {
    const ChipChar* c = Find(number, "CHR_IsChipCharRepeating");
    if (!c || !HasGraphic(*c)) return 0;
    // End state 2 counts as ended and anything else as still repeating.
    // CHR_StartChipCharRepeatWait makes the request that this call then checks on.
    return AnimeEndState(c->graphic) != 2 ? 1 : 0;
}

int32_t CHR_GetChipCharAniState(int32_t number) {
    ChipChar* c = Find(number, "CHR_GetChipCharAniState");
    if (!c || !HasGraphic(*c)) return 0;
    // A repeat value of 0 is an endless animation, which would never finish, so the query first
    // limits it to one repeat. Storing 1 makes that happen once; the call is therefore not a plain
    // read.
    if (c->repeatValue == 0) {
        c->repeatValue = 1;
        AnimeSetLoop(c->graphic, c->loopValue, 1);
    }
    return AnimeFinish(c->graphic);
}

int32_t CHR_IsChipCharMoving(int32_t number) {
    const ChipChar* c = Find(number, "CHR_IsChipCharMoving");
    // Returns the motion bits themselves: 1 for a timed move, 4 for a speed move, 5 for both.
    return c ? c->motion & 5 : 0;
}

namespace {
// One frame of a chip character's move (of its place or of its speed) from the start to the target over its
// duration; true once the target is reached.
bool StepTowardsTarget(ChipChar& c, float& x, float& y) {
    const int64_t n = AVG_Frames30(c.duration), k = c.counter;
    // The counter advances after the mix, so the first frame still gives the start. With n 4 the
    // calls give 0, 1/4, 1/2, 3/4 and then the target.
    if (n > k) {
        x = Mix(n, k, c.startX, c.targetX);
        y = Mix(n, k, c.startY, c.targetY);
        c.counter++;
        return false;
    }
    x = c.targetX;
    y = c.targetY;
    c.duration = 0;
    return true;
}
} // namespace

void CHR_UpdateChipChars() {
    if (!Chip.chipMode || ChipPaused) return;
    for (ChipChar& c : ChipChars) {
        if (!c.used) continue;
        // The animation flag stays as created: the finish request would end an endless animation.
        if ((c.motion & 1) && StepTowardsTarget(c, c.x, c.y)) c.motion &= ~1;
        if (c.motion & 4) {
            // At the target this answers true on each frame and holds the speed there. The bit is
            // cleared only when that speed is 0, so a steady move runs until it is changed.
            if (StepTowardsTarget(c, c.speedX, c.speedY) && c.speedX == 0.0f && c.speedY == 0.0f) {
                c.motion &= ~4;
                c.counter = 0;
            }
            c.x += c.speedX;
            c.y += c.speedY;
        }
        // Comes after the movement, so a character without a graphic still travels.
        if (!HasGraphic(c)) continue;
        // Turns the scene position into a screen position: the scroll is subtracted and the bar
        // height added.
        DSP_SetGraphicPos(c.graphic, Trunc(double(c.x - Chip.x)),
                          Trunc(double(c.y - Chip.y + float(kBandTop))));
        DSP_SetGraphicMode(c.graphic, c.mode);
        DSP_SetGraphicBright(c.graphic, Brighten(c.r, SceneFade.outR), Brighten(c.g, SceneFade.outG),
                             Brighten(c.b, SceneFade.outB));
        // Takes at most one event per character and frame; 0 means there was none.
        if (const int32_t e = AnimePopEvent(c.graphic)) CHR_PlayChipCharEvent(c.number, e, nullptr);
    }
}

// ---- sound events -------------------------------------------------------------------------------------

void CHR_SetSoundEvent(int32_t number, int32_t event, int32_t s1, int32_t s2, int32_t s3, int32_t s4,
                       int32_t random) {
    ChipChar* c = Find(number, "CHR_SetSoundEvent");
    if (!c) return;
    if (!EventOk(event)) {
        DBG_Print("CHR_SetSoundEvent: event %d is not 0-999\n", event);
        return;
    }
    const int32_t s[4] = {s1, s2, s3, s4};
    // Counts up to the first -1, so 5, 7, -1, 9 gives two entries and the 9 is stored but not
    // played.
    int32_t entries = 0;
    while (entries < 4 && s[entries] != -1) entries++;
    for (int32_t i = 0; i < 4; i++) c->sounds[event][i] = int16_t(s[i]);
    // random, cycle and entries belong to the character, not to the event, so the latest call sets
    // them for all of its events.
    c->random = random;
    c->cycle = 0;
    c->entries = entries;
}

void CHR_SetSoundEventVolume(int32_t number, int32_t event, int32_t channel, int32_t volume) {
    ChipChar* c = Find(number, "CHR_SetSoundEventVolume");
    if (!c) return;
    if (!EventOk(event)) {
        DBG_Print("CHR_SetSoundEventVolume: event %d is not 0-999\n", event);
        return;
    }
    if (channel < -1 || channel > 3) {
        DBG_Print("CHR_SetSoundEventVolume: channel %d is not -1 to 3\n", channel);
        return;
    }
    // Volumes are stored as bytes; clamping first keeps 300 from wrapping to 44.
    const uint8_t v = uint8_t(std::clamp(volume, 0, 255));
    for (int32_t i = 0; i < 4; i++)
        if (channel == -1 || channel == i) c->volumes[event][i] = v;
}

int32_t CHR_PlayChipCharEvent(int32_t number, int32_t event, int32_t* volume) {
    ChipChar* c = Find(number, "CHR_PlayChipCharEvent");
    // An entry count of 0, from a sound list that began with -1, silences the character. -1 means
    // nothing was played, and *volume is then left as it was.
    if (!c || event == 0 || c->entries <= 0) return -1;
    if (!EventOk(event)) {
        DBG_Print("CHR_PlayChipCharEvent: event %d is not 0-999\n", event);
        return -1;
    }
    const int32_t count = std::min(c->entries, 4);
    if (c->random) {
        const int32_t draw = plat::CRand();
        c->cycle = draw % count;
    } else {
        // The cycle moves on before it is used: with three entries and the cycle at 0, the sounds
        // come in the order 1, 2, 0. The clamp keeps a stray value inside the four entries.
        c->cycle = (std::clamp(c->cycle, 0, 3) + 1) % count;
    }
    const int32_t s = c->sounds[event][c->cycle];
    if (s == -1) return -1;
    // A sound of 0 stands for the event number itself.
    const int32_t se = s == 0 ? event : s;
    const int32_t v = c->volumes[event][c->cycle];
    if (volume) *volume = v;
    AVG_PlayEventSE(se, 0, v);
    return se;
}

// ---- drop effect --------------------------------------------------------------------------------------

int32_t CHR_SetPotaPota(int32_t kind, int32_t, int32_t count) {
    // Meant to be called again and again: the first call hides the scene and loads the pictures,
    // later calls add one drop each, and the last one releases everything and returns 1.
    ChipDrop& d = ChipDropState;
    kind = std::clamp(kind, 0, 2);
    switch (d.state) {
    case CHR_DROP_IDLE: {
        ShowPartsAndChars(0);
        static const char* const kFiles[kDropSlots] = {"e1000.bmp", "e1001.bmp", "e1002.bmp",
                                                       "e1010.bmp", "e1011.bmp", "e1012.bmp",
                                                       "e1020.bmp", "e1021.bmp", "e1022.bmp"};
        for (int32_t i = 0; i < kDropSlots; i++)
            DSP_LoadBmp(kDropSlot + i, IMG_FORMAT_B, kFiles[i], nullptr, 256, IMG_GetGrpDir());
        LNG_RequestResync();
        d.state = CHR_DROP_STARTED;
        d.next = 0;
        d.made = 0;
        return 0;
    }
    case CHR_DROP_STARTED:
    case CHR_DROP_DROPPING: {
        d.state = CHR_DROP_DROPPING;
        // Each kind adds a group of three pictures to the choice: kind 0 draws from the first
        // three, kind 2 from all nine.
        const int32_t pick = plat::CRand() % (3 * (kind + 1));
        const int32_t slot = d.next;
        const int32_t g = kDropGraphic + slot;
        DSP_SetBmpGraphic(g, kDropSlot + pick, 1, 1, -2);
        int32_t w = 0, h = 0;
        DSP_GetBmpSize(kDropSlot + pick, &w, &h);
        // Each bitmap holds three stages side by side, so a stage is w / 3 wide. Subtracting h / 2
        // and w / 6 centres the drop on the random point, which lets it hang over the edges.
        const int32_t y0 = plat::CRand() % 600 - h / 2;
        const int32_t x0 = plat::CRand() % 800 - w / 6;
        DSP_SetGraphicRect(g, x0, y0, 0, 0, w / 3, h);
        DSP_SetGraphicMode(g, SCN_ModeWord(SCN_MODE_COPY, 0));
        DSP_SetGraphicBright(g, 128, 0, 0);
        // Every new drop moves the previous one to its second stage and the one before that to its
        // third. The added kDrops keeps the ring index from going negative: for slot 0 they are 99
        // and 98.
        DSP_SetGraphicSrcPos(kDropGraphic + (slot + kDrops - 1) % kDrops, w / 3, 0);
        DSP_SetGraphicSrcPos(kDropGraphic + (slot + kDrops - 2) % kDrops, SYS_Sat32(2 * int64_t(w) / 3), 0);
        // After 100 drops the oldest graphic is used again.
        d.next = (slot + 1) % kDrops;
        d.made++;
        // With count 10 this holds after the ninth drop, and the next call cleans up. A small
        // count still makes one drop, as the test follows the drawing; 64 bits keep the
        // subtraction from overflowing.
        if (int64_t(d.made) > int64_t(count) - 2) d.state = CHR_DROP_ENDING;
        return 0;
    }
    default:
        for (int32_t i = 0; i < kDropSlots; i++) DSP_ResetBmp(kDropSlot + i);
        for (int32_t g = kDropGraphic; g < kDropGraphic + kDrops; g++) DSP_ResetGraphic(g);
        d.state = CHR_DROP_IDLE;
        d.next = 0;
        d.made = 0;
        return 1;
    }
}

void CHR_ResetChipForTests() {
    // Resets the records alone; unlike CHR_ClearStage it releases no graphics or sprites.
    Chip = ChipScene{};
    for (ChipChar& c : ChipChars) c = ChipChar{};
    for (ChipPart& p : ChipParts) p = ChipPart{};
    std::memset(ChipWorkFlags, 0, sizeof ChipWorkFlags);
    std::memset(ChipPartMap, kNone, sizeof ChipPartMap);
    std::memset(ChipCharMap, kNone, sizeof ChipCharMap);
    ChipBackActive = 0;
    ChipBackX = ChipBackY = 0.0f;
    ChipPaused = 0;
    ChipDropState = ChipDrop{};
    MatrixValue = 0;
}
