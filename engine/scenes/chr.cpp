// Standing characters.
#include "engine/scenes/chr.h"

#include <cstdio>

#include "engine/display/manager/dsp.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/bak_fade.h"
#include "engine/scenes/chip.h"
#include "engine/scenes/scene_util.h"
#include "engine/scenes/scn.h"
#include "engine/scenes/scn_save.h"
#include "engine/script/lng.h"
#include "engine/script/message/mes.h"
#include "engine/shell/services/config.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/images/slot.h"
#include "engine/shell/services/saturate.h"

// Keeps up to eight standing characters in slots, each with its own graphic and two images, and
// moves them through their transitions. The setters find a slot by character number, record the
// new target values and a state, and reset the counter. CHR_UpdateChars, run once a frame, then
// paints idle characters into background image 0, draws the changing ones as graphics and returns
// each to idle when its counter reaches the scaled frame count. Characters awaiting a background
// stay hidden until CHR_DrawCharsIntoBack loads and paints them.
CharSlot CharSlots[CHR_SLOTS];
// Indexed by locate, these are horizontal offsets of the full-screen picture, so 1 and 9 both
// leave it at x 0. Index with a checked value, as LocateX does.
const int32_t CharLocateX[10] = {-200, 0, 200, -240, 240, -375, 375, -500, 500, 0};
int32_t CharWindowHidden = 0;
int32_t CharRedrawRequest = 0;

namespace {

// Slot i owns graphic 76 + i, copy graphic 52 + i, images 20 + 2i and 21 + 2i, and half-tone
// images 36 + 2i and 37 + 2i. With eight slots the image ranges 20-35 and 36-51 just meet, so
// raising CHR_SLOTS would make them overlap.
constexpr int32_t kCharGraphic = 76;
constexpr int32_t kCopyGraphic = 52;
constexpr int32_t kImageSlot = 20;
constexpr int32_t kHalfSlot = 36;
constexpr int32_t kCharLayer = 18;
constexpr int32_t kCharW = 800;
constexpr int32_t kCharH = 600;

bool SlotOk(int32_t i) {
    return i >= 0 && i < CHR_SLOTS;
}
bool LocateOk(int32_t locate) {
    return locate >= 0 && locate <= 9;
}
int32_t LocateX(int32_t locate) {
    return LocateOk(locate) ? CharLocateX[locate] : 0;
}
int32_t Graphic(int32_t i) {
    return kCharGraphic + i;
}
// Slot 3 uses images 26 and 27. Two are needed because a pose change shows the old and new
// pictures together.
int32_t ImageOf(int32_t i, int32_t image) {
    return kImageSlot + 2 * i + (image & 1);
}
bool Idle(const CharSlot& c) {
    return c.state == CHR_IDLE;
}
// A character awaiting a background does not count as in transition: it is hidden, so nothing has
// to stay live above it.
bool InTransition(const CharSlot& c) {
    return c.used && c.state != CHR_IDLE && c.state != CHR_AWAITING_BACK;
}
// The opaque wipe the quality settings choose.
int32_t ByQuality(int64_t p) {
    if (SysConfig.level != 0) return SCN_BlendWord(p);
    if (SysConfig.ami != 0) return SCN_ModeWord(SCN_MODE_MESH, SYS_Sat32(p));
    return SCN_ModeWord(SCN_MODE_BLINDS, SYS_Sat32(p));
}
void HideText() {
    MES_ClearHalfTone();
    MES_SetTextVisible(0);
}
// The drawing loops visit layers 0-4 only, so a character stored with another layer would be
// skipped by them. A layer of 7 becomes 4, and -2 becomes 0.
int32_t ClampLayer(int32_t layer) {
    if (layer >= 0 && layer <= 4) return layer;
    DBG_Warning(0, "キャラクターのレイヤは、0～4の間に収めてください[%d]", layer);
    return layer < 0 ? 0 : 4;
}

// from + (to - from) * (N^3 - (N - c)^3) / N^3, exact for any length.
int32_t EaseOut(int64_t from, int64_t to, int64_t c, int64_t n) {
    const __int128 n3 = __int128(n) * n * n;
    const __int128 r = __int128(n - c) * (n - c) * (n - c);
    return SYS_Sat32(int64_t(from + __int128(to - from) * (n3 - r) / n3));
}
// from + (to - from) * (N - c)^3 / N^3.
int32_t EaseIn(int64_t from, int64_t to, int64_t c, int64_t n) {
    const __int128 n3 = __int128(n) * n * n;
    const __int128 r = __int128(n - c) * (n - c) * (n - c);
    return SYS_Sat32(int64_t(from + __int128(to - from) * r / n3));
}

// Paints slot i's graphic into the background image at the picture position of its screen position
// (shifted by dx, dy), then puts the graphic back.
void PaintIntoBack(int32_t i, int32_t dx, int32_t dy) {
    // The shift turns a screen position into a picture position: with the background showing from
    // srcX 100, a character at screen x 0 is painted at picture x 100.
    const int32_t g = Graphic(i);
    int32_t x = 0, y = 0, w = 0, h = 0;
    DSP_GetGraphicPos(g, &x, &y);
    DSP_GetBmpSize(0, &w, &h);
    DSP_SetGraphicClip(g, 0, 0, w, h);
    DSP_SetGraphicPos(g, x + dx, y + dy);
    DSP_DrawGraphicToBmp(g, 0, kSceneBpp);
    DSP_SetGraphicPos(g, x, y);
    DSP_SetGraphicClip(g, -1, 0, 0, 0);
}

} // namespace

int32_t CHR_FindChar(int32_t chr) {
    for (int32_t i = 0; i < CHR_SLOTS; i++)
        if (CharSlots[i].used && CharSlots[i].chr == chr) return i;
    return CHR_SLOTS;
}

int32_t CHR_FindFreeChar() {
    for (int32_t i = 0; i < CHR_SLOTS; i++)
        if (!CharSlots[i].used) return i;
    return CHR_SLOTS;
}

// Shows a character or changes one already present. A new character takes a free slot; for a
// present one, only the with-back and at-once kinds apply the full set of values. An invalid
// locate or a lack of free slots leaves the slots unchanged.
void CHR_SetChar(int32_t chr, int32_t pose, int32_t locate, int32_t layer, int32_t kind, int32_t bright,
                 int32_t alpha, int32_t frames) {
    if (!LocateOk(locate)) {
        DBG_Print("CHR_SetChar: locate %d is not 0-9\n", locate);
        return;
    }
    layer = ClampLayer(layer);
    int32_t i = CHR_FindChar(chr);
    if (i < CHR_SLOTS) {
        const CharSlot& c = CharSlots[i];
        // Repeating the current values returns before the text is hidden, so it neither restarts a
        // running transition nor disturbs the message.
        if (c.pose == pose && c.locate == locate && c.bright == bright && c.layer == layer &&
            c.alpha == alpha)
            return;
    }
    if (kind != CHR_KIND_WITH_BACK) HideText();
    if (i < CHR_SLOTS) {
        CharSlot& c = CharSlots[i];
        // For a character already present, a fade or slide changes the pose alone; the new locate,
        // layer, brightness and opacity are ignored. Passing the fade kind also keeps
        // CHR_SetCharPose from calling back into this method.
        if (kind != CHR_KIND_WITH_BACK && kind != CHR_KIND_AT_ONCE) {
            if (c.pose != pose) CHR_SetCharPose(chr, pose, CHR_KIND_FADE, frames);
            return;
        }
        c.used = 1;
        c.kind = kind;
        c.chr = chr;
        c.pose = pose;
        c.locate = locate;
        c.bright = bright;
        c.layer = layer;
        c.alpha = alpha;
        c.frames = frames;
        c.counter = 0;
        c.backState = CHR_BACK_TO_PAINT;
        if (kind == CHR_KIND_WITH_BACK) {
            // No picture is loaded yet. CHR_DrawCharsIntoBack loads it when the background
            // changes, using the time mode in force then.
            c.state = CHR_AWAITING_BACK;
        } else {
            c.state = CHR_IDLE;
            CHR_LoadCharImage(i, chr, pose, SceneTime.mode, CHR_KIND_AT_ONCE);
            DSP_SetGraphicMode(Graphic(i), SCN_BlendWord(alpha));
        }
        return;
    }
    i = CHR_FindFreeChar();
    if (i >= CHR_SLOTS) {
        DBG_Warning(0, "%s", "これ以上、キャラクターを登録出来ません");
        return;
    }
    CharSlot& c = CharSlots[i];
    // Clears what an earlier character left in the slot; the zeros also mean idle and still to be
    // painted, which is the state an at-once show needs.
    c = CharSlot{};
    c.used = 1;
    c.image = 0;
    c.kind = kind;
    c.chr = chr;
    c.pose = pose;
    c.locate = locate;
    c.bright = bright;
    c.layer = layer;
    c.alpha = alpha;
    c.frames = frames;
    if (kind == CHR_KIND_WITH_BACK) {
        c.state = CHR_AWAITING_BACK;
        return;
    }
    // The slot's image, layer and locate must be set before this call, because loading reads them
    // to choose the image slot, the display layer and the x position.
    CHR_LoadCharImage(i, chr, pose, SceneTime.mode, CHR_KIND_AT_ONCE);
    if (kind == CHR_KIND_AT_ONCE) {
        DSP_SetGraphicMode(Graphic(i), SCN_BlendWord(alpha));
    } else {
        c.state = CHR_APPEARING;
        // The painted mark on a character that is not idle makes the next CHR_UpdateChars reapply
        // the background and repaint the idle characters.
        c.backState = CHR_BACK_PAINTED;
    }
}

// Starts a removal but does not free the slot. CHR_UpdateChars frees it when the counter runs out,
// so the character can still be found until then. An unknown character is ignored.
void CHR_ResetChar(int32_t chr, int32_t kind, int32_t frames) {
    const int32_t i = CHR_FindChar(chr);
    if (i >= CHR_SLOTS) return;
    CharSlot& c = CharSlots[i];
    if (kind == CHR_KIND_WITH_BACK) {
        // Only marks the slot, leaving the character on screen; CHR_ResetMarkedChars frees it
        // later.
        c.kind = CHR_KIND_GOES_WITH_BACK;
        return;
    }
    LNG_RequestResync();
    HideText();
    c.state = CHR_DISAPPEARING;
    c.kind = kind;
    c.counter = 0;
    c.frames = frames;
}

// Cross-fades to another pose by loading it into the slot's spare image while the old one stays as
// the mask. Asking for the current pose does nothing, and the with-back kind goes through
// CHR_SetChar.
void CHR_SetCharPose(int32_t chr, int32_t pose, int32_t kind, int32_t frames) {
    const int32_t i = CHR_FindChar(chr);
    if (i >= CHR_SLOTS) {
        // An unknown character is shown instead, with defaults: locate 1 (x 0), layer 0,
        // brightness 128 and full opacity 256.
        CHR_SetChar(chr, pose, 1, 0, kind, 128, 256, frames);
        DBG_Print("%s\n", "登録していないキャラクターです");
        return;
    }
    CharSlot& c = CharSlots[i];
    if (kind == CHR_KIND_WITH_BACK) {
        CHR_SetChar(chr, pose, c.locate, c.layer, CHR_KIND_WITH_BACK, c.bright, c.alpha, frames);
        return;
    }
    if (c.pose == pose) return;
    c.state = CHR_CHANGING_POSE;
    c.pose = pose;
    c.counter = 0;
    c.frames = frames;
    // Take the old image's number before the flip, since the load below writes to whichever image
    // c.image then names. In slot 0 with image 0, the old pose stays in 20 and the new one goes to
    // 21.
    const int32_t old = ImageOf(i, c.image);
    c.image ^= 1;
    HideText();
    CHR_LoadCharImage(i, chr, pose, SceneTime.mode, CHR_KIND_FADE);
    DSP_SetGraphicMask(Graphic(i), old, 0, 128);
}

void CHR_SetCharLocate(int32_t chr, int32_t locate, int32_t frames) {
    if (!LocateOk(locate)) {
        DBG_Print("CHR_SetCharLocate: locate %d is not 0-9\n", locate);
        return;
    }
    const int32_t i = CHR_FindChar(chr);
    if (i >= CHR_SLOTS) return;
    CharSlot& c = CharSlots[i];
    c.state = CHR_MOVING;
    // The move starts at the x of the recorded locate, not at the position on screen, so a call
    // during a move starts from that move's target.
    c.prevLocate = c.locate;
    c.locate = locate;
    c.counter = 0;
    c.frames = frames;
    HideText();
}

void CHR_SetCharLayer(int32_t chr, int32_t layer) {
    const int32_t i = CHR_FindChar(chr);
    if (i >= CHR_SLOTS) return;
    CharSlots[i].layer = ClampLayer(layer);
    DSP_SetGraphicLayer(Graphic(i), kCharLayer + CharSlots[i].layer);
    HideText();
}

void CHR_SetCharBright(int32_t chr, int32_t bright, int32_t frames) {
    const int32_t i = CHR_FindChar(chr);
    if (i >= CHR_SLOTS) return;
    CharSlot& c = CharSlots[i];
    c.prevBright = c.bright;
    c.bright = bright;
    c.counter = 0;
    c.frames = frames;
    if (frames > 0) {
        c.state = CHR_CHANGING_BRIGHTNESS;
    } else {
        // Zero or negative frames apply the value at once and end whatever transition the
        // character was in. CHR_SetCharAlpha follows the same rule.
        c.state = CHR_IDLE;
        c.backState = CHR_BACK_TO_PAINT;
        DSP_SetGraphicBright(Graphic(i), bright, bright, bright);
    }
    HideText();
}

void CHR_SetCharAlpha(int32_t chr, int32_t alpha, int32_t frames) {
    const int32_t i = CHR_FindChar(chr);
    if (i >= CHR_SLOTS) return;
    CharSlot& c = CharSlots[i];
    // Keeps the start value for the blend in CHR_UpdateChars; c.alpha holds the target from here
    // on, which is also the value a save records.
    c.prevAlpha = c.alpha;
    c.alpha = alpha;
    c.counter = 0;
    c.frames = frames;
    if (frames > 0) {
        c.state = CHR_CHANGING_OPACITY;
    } else {
        c.state = CHR_IDLE;
        c.backState = CHR_BACK_TO_PAINT;
        DSP_SetGraphicMode(Graphic(i), SCN_BlendWord(alpha));
    }
    HideText();
}

// Answers 0 for an unknown character and for one awaiting a background, so waiting on it does not
// depend on a background change.
int32_t CHR_IsCharBusy(int32_t chr) {
    const int32_t i = CHR_FindChar(chr);
    return i < CHR_SLOTS && InTransition(CharSlots[i]) ? 1 : 0;
}

// Stricter than CHR_IsCharBusy: a character still awaiting its background also makes this 0.
int32_t CHR_IsCharsIdle() {
    for (const CharSlot& c : CharSlots)
        if (c.used && c.state != CHR_IDLE) return 0;
    return 1;
}

int32_t CHR_GetCharLocate(int32_t chr) {
    const int32_t i = CHR_FindChar(chr);
    return i < CHR_SLOTS ? CharSlots[i].locate : -1;
}

// Releases both pose images, since a removal can interrupt a pose change while the two are loaded,
// then empties the slot for CHR_FindFreeChar.
void CHR_FreeChar(int32_t i) {
    if (!SlotOk(i)) return;
    DSP_ResetGraphic(Graphic(i));
    DSP_ResetBmp(ImageOf(i, 0));
    DSP_ResetBmp(ImageOf(i, 1));
    CharSlots[i] = CharSlot{};
}

// Empties the records only; the graphics and images are not released as they are in CHR_FreeChar.
void CHR_ClearChars() {
    for (CharSlot& c : CharSlots) c = CharSlot{};
}

// Loads and tones the pose picture into the slot's current image, makes its half-tone copy and
// places the graphic. A character number outside 0-99 becomes 0, and a time mode outside 0-9
// becomes the scene's own.
void CHR_LoadCharImage(int32_t i, int32_t chr, int32_t pose, int32_t timeMode, int32_t kind) {
    if (!SlotOk(i)) return;
    LNG_RequestResync();
    if (chr < 0 || chr > 99) chr = 0;
    if (timeMode < 0 || timeMode > 9) timeMode = SceneTime.mode;
    char name[40];
    // Character 5 in pose 12 gives "c00500012.tga".
    std::snprintf(name, sizeof name, "c%03d%05d.tga", chr, pose);
    static const char* const kDayTone[4] = {nullptr, "evening.amp", "night.amp", "indoor.AMP"};
    const int32_t over = SceneTime.charOverride;
    // The value carries two choices: the remainder by 4 picks the time-of-day tone and the
    // quotient an extra effect. An override of 6 gives 6 % 4 = 2, the night tone, and 6 / 4 = 1,
    // effect 1.
    const int32_t tm = over != -1 ? over : timeMode;
    const char* tone = nullptr;
    // The background's own tone file wins over the time-of-day tone, but only without an override
    // and when the file exists.
    if (over == -1 && kind != CHR_KIND_WITH_BACK && !SceneBack.toneName.empty() &&
        FIL_DataExists(IMG_GetGrpDir(), SceneBack.toneName.c_str())) {
        tone = SceneBack.toneName.c_str();
    } else if (tm % 4 > 0) {
        tone = kDayTone[tm % 4];
    }
    CharSlot& c = CharSlots[i];
    const int32_t slot = ImageOf(i, c.image);
    DSP_LoadBmp(slot, kSceneBpp == 16 ? IMG_FORMAT_H : IMG_FORMAT_T, name, tone, 256, IMG_GetGrpDir());
    if (SceneTime.weather != 0) DSP_ToneBmp(slot, "rain.AMP", 256);
    const int32_t effect = tm / 4;
    if (effect >= 1 && effect <= 11) {
        const ToneChoice t = BAK_CharTone(effect);
        DSP_ToneBmp(slot, t.file, t.level);
    }
    const int32_t half = MES_GetHalfToneLevel();
    // The half-tone level is scaled by each fade color, with 128 as unchanged: level 100 and red
    // 64 give 50. CHR_UpdateCharCopies shows this copy while graphic 60 is displayed.
    DSP_CopyBmpTone(
        kHalfSlot + 2 * i + (c.image & 1), slot, nullptr, 256, SYS_Sat32(int64_t(half) * SceneFade.r / 128),
        SYS_Sat32(int64_t(half) * SceneFade.g / 128), SYS_Sat32(int64_t(half) * SceneFade.b / 128));
    DSP_SetBmpGraphic(Graphic(i), slot, kCharLayer + c.layer, 1, -2);
    CHR_SetCharX(i, LocateX(c.locate));
}

void CHR_SetCharX(int32_t i, int32_t x) {
    if (!SlotOk(i)) return;
    DSP_SetGraphicRect(Graphic(i), x, 0, 0, 0, kCharW, kCharH);
}

// Shifts every used character and its copy from its locate position. A mode of -1 leaves the paint
// state alone; otherwise idle characters become live for a nonzero mode, or due for painting for
// 0.
void CHR_SetCharsOffset(int32_t dx, int32_t dy, int32_t mode) {
    for (int32_t i = 0; i < CHR_SLOTS; i++) {
        CharSlot& c = CharSlots[i];
        if (!c.used) continue;
        const int32_t x = SYS_Sat32(int64_t(LocateX(c.locate)) + dx);
        DSP_SetGraphicPos(Graphic(i), x, dy);
        DSP_SetGraphicPos(kCopyGraphic + i, x, dy);
        if (c.state == CHR_IDLE && mode != -1) c.backState = mode ? CHR_BACK_LIVE : CHR_BACK_TO_PAINT;
    }
}

void CHR_SetCharsColor(int32_t r, int32_t g, int32_t b) {
    for (int32_t i = 0; i < CHR_SLOTS; i++)
        if (CharSlots[i].used) DSP_SetGraphicBright(kCopyGraphic + i, r, g, b);
}

void CHR_SetCharsState(int32_t) {}

void CHR_HideChars() {
    for (int32_t i = 0; i < CHR_SLOTS; i++) DSP_SetGraphicDisp(Graphic(i), 0);
}

void CHR_ShowChars() {
    for (int32_t i = 0; i < CHR_SLOTS; i++) DSP_SetGraphicDisp(Graphic(i), 1);
}

void CHR_ResetMarkedChars() {
    for (int32_t i = 0; i < CHR_SLOTS; i++)
        if (CharSlots[i].used && CharSlots[i].kind == CHR_KIND_GOES_WITH_BACK) CHR_FreeChar(i);
}

// Paints idle and awaiting characters into the background picture, lowest layer first so that
// higher ones cover them. Characters in transition are left out.
void CHR_DrawCharsIntoBack(int32_t dx, int32_t dy, int32_t mode) {
    for (int32_t layer = 0; layer <= 4; layer++) {
        for (int32_t i = 0; i < CHR_SLOTS; i++) {
            CharSlot& c = CharSlots[i];
            if (!c.used || c.layer != layer || (c.state != CHR_IDLE && c.state != CHR_AWAITING_BACK))
                continue;
            // This is where a character awaiting a background becomes an ordinary idle one.
            c.state = CHR_IDLE;
            CHR_LoadCharImage(i, c.chr, c.pose, SceneTime.mode, CHR_KIND_AT_ONCE);
            // Mode 1 records the painting as done; any other mode makes the next CHR_UpdateChars
            // paint the character again.
            c.backState = mode == 1 ? CHR_BACK_PAINTED : CHR_BACK_TO_PAINT;
            DSP_SetGraphicMode(Graphic(i), SCN_BlendWord(c.alpha));
            DSP_SetGraphicGrey(Graphic(i), c.bright);
            PaintIntoBack(i, dx, dy);
        }
    }
}

void CHR_UpdateChars() {
    BAK_UpdateCScopeChar();
    if (SceneBack.shown) {
        bool due = false;
        if (!SceneScroll.active && SceneBack.zoom == 0) {
            // A character starting a transition is still part of the background picture, so the
            // picture has to be reapplied without it. Marking all slots as unpainted afterwards
            // keeps this from repeating on every frame of the transition.
            for (const CharSlot& c : CharSlots)
                if (c.used && c.state != CHR_IDLE && c.backState != CHR_BACK_TO_PAINT) due = true;
        }
        // The request is taken even during a scroll or zoom, but it stays pending while no
        // background is shown.
        if (CharRedrawRequest) {
            CharRedrawRequest = 0;
            due = true;
        }
        if (due) {
            BAK_ApplyBackPos(0);
            for (CharSlot& c : CharSlots) c.backState = CHR_BACK_TO_PAINT;
        }
        // Idle characters above a changing one must stay live, or it would cover them. Order is
        // slot + 8 * layer: with slot 2 on layer 1 changing (10), slot 0 on layer 2 (16) stays
        // live and slot 5 on layer 0 (5) stays painted.
        for (int32_t i = 0; i < CHR_SLOTS; i++) {
            if (!InTransition(CharSlots[i])) continue;
            const int64_t order = i + 8 * int64_t(CharSlots[i].layer);
            for (int32_t j = 0; j < CHR_SLOTS; j++) {
                CharSlot& o = CharSlots[j];
                if (o.used && Idle(o) && j + 8 * int64_t(o.layer) > order) o.keptLive = 1;
            }
        }
        for (int32_t layer = 0; layer <= 4; layer++) {
            for (int32_t i = 0; i < CHR_SLOTS; i++) {
                CharSlot& c = CharSlots[i];
                if (!c.used || c.layer != layer) continue;
                const int32_t g = Graphic(i);
                if (Idle(c) && !c.keptLive) {
                    // An idle character is painted on one update with its graphic still displayed;
                    // the graphic is hidden on the next, once the picture holds the character.
                    if (c.backState == CHR_BACK_TO_PAINT) {
                        DSP_SetGraphicDisp(g, 1);
                        PaintIntoBack(i, SceneBack.srcX, SceneBack.srcY);
                        c.backState = CHR_BACK_PAINTED;
                    } else if (c.backState == CHR_BACK_PAINTED) {
                        DSP_SetGraphicDisp(g, 0);
                    } else if (c.backState == CHR_BACK_LIVE) {
                        DSP_SetGraphicDisp(g, 1);
                    }
                } else if (c.state != CHR_AWAITING_BACK) {
                    // The live flag lasts one frame and is set again above while needed. With the
                    // paint state reset here, the character is painted once nothing below it is
                    // changing.
                    c.keptLive = 0;
                    c.backState = CHR_BACK_TO_PAINT;
                    DSP_SetGraphicDisp(g, 1);
                }
            }
        }
    }
    for (int32_t i = 0; i < CHR_SLOTS; i++) {
        CharSlot& c = CharSlots[i];
        if (!c.used) continue;
        const int32_t g = Graphic(i);
        int32_t mode = SCN_BlendWord(c.alpha);
        int32_t grey = c.bright;
        const int64_t n = AVG_ScaleFrames(c.frames);
        const int64_t cnt = c.counter;
        // Progress from 0 to 256: count 15 of 30 gives 128. When n is 0 or less, the divisions are
        // skipped and the transition ends on this update.
        const int64_t p = n > 0 ? cnt * 256 / n : 0;
        const int64_t a = c.alpha;
        const int32_t x = LocateX(c.locate);
        const int32_t from = c.kind == CHR_KIND_SLIDE_LEFT ? -600 : 600;
        switch (c.state) {
        case CHR_APPEARING:
            if (n <= 0) break;
            // Translucent characters fade by opacity, so alpha 128 at half time gives 64; opaque
            // ones use the effect chosen by the quality settings.
            if (c.kind == CHR_KIND_FADE || c.kind == CHR_KIND_FADE_INTO_BACK)
                mode = a < 256 ? SCN_BlendWord(a * cnt / n) : ByQuality(p);
            if (c.kind == CHR_KIND_SLIDE_LEFT || c.kind == CHR_KIND_SLIDE_RIGHT)
                CHR_SetCharX(i, EaseOut(from, x, cnt, n));
            break;
        case CHR_DISAPPEARING:
            if (n <= 0) break;
            if (c.kind == CHR_KIND_FADE || c.kind == CHR_KIND_FADE_INTO_BACK)
                mode = a < 256 ? SCN_BlendWord(a - a * cnt / n) : ByQuality(256 - p);
            if (c.kind == CHR_KIND_SLIDE_LEFT || c.kind == CHR_KIND_SLIDE_RIGHT)
                CHR_SetCharX(i, EaseIn(from, x, cnt, n));
            break;
        case CHR_CHANGING_POSE:
            if (n > 0) DSP_SetGraphicParamA(g, a < 256 ? SCN_BlendWord(p) : ByQuality(p));
            break;
        case CHR_MOVING:
            CHR_SetCharX(i, n > 0 ? EaseOut(LocateX(c.prevLocate), x, cnt, n) : x);
            break;
        case CHR_CHANGING_BRIGHTNESS:
            grey = n > 0 ? SYS_Sat32(((n - cnt) * c.prevBright + int64_t(c.bright) * cnt) / n) : c.bright;
            break;
        case CHR_CHANGING_OPACITY:
            mode = SCN_BlendWord(n > 0 ? ((n - cnt) * c.prevAlpha + a * cnt) / n : a);
            break;
        case CHR_AWAITING_BACK:
            DSP_SetGraphicDisp(g, 0);
            break;
        default:
            break;
        }
        DSP_SetGraphicMode(g, mode);
        DSP_SetGraphicGrey(g, grey);
        // Bakes the fade into the background picture frame by frame, after the mode and brightness
        // for this frame are set.
        if (c.kind == CHR_KIND_FADE_INTO_BACK && c.state != CHR_IDLE) DSP_DrawGraphicToBmp(g, 0, kSceneBpp);
        if (c.state == CHR_IDLE || c.state == CHR_AWAITING_BACK) continue;
        // The message window is hidden while a character changes. The flag records that this was
        // done here, so a window that was already hidden is not brought back at the end.
        if (MES_GetWindowState()) {
            MES_HideWindow(0);
            CharWindowHidden = 1;
        }
        // Checked after drawing, so the final frame shows the exact end values. A length of 4
        // draws counts 0 to 4, five updates in all.
        if (cnt >= n) {
            if (CharWindowHidden) {
                CharWindowHidden = 0;
                MES_RestoreWindow(0, 0);
            }
            if (c.state == CHR_DISAPPEARING) {
                CHR_FreeChar(i);
                if (ChipBackActive) {
                    CHR_PlayChipBack();
                    DSP_ResetGraphic(0);
                    DSP_ResetBmp(8);
                }
                break; // the later slots wait for the next frame
            }
            if (c.kind == CHR_KIND_FADE_INTO_BACK) DSP_SetGraphicDisp(g, 0);
            if (c.state == CHR_CHANGING_POSE) {
                // Remove the mask before freeing the old pose's image, because the mask refers to
                // that image.
                DSP_ResetGraphicMask(g);
                DSP_ResetBmp(ImageOf(i, c.image ^ 1));
            }
            c.state = CHR_IDLE;
        }
        // Stops at the maximum, since passing it would be signed overflow.
        if (c.counter < INT32_MAX) c.counter++;
    }
}

// Rebuilds the companion background's character copies from nothing on each call, so copies of
// removed characters do not linger. Characters in transition get no copy.
void CHR_UpdateCharCopies() {
    for (int32_t i = 0; i < CHR_SLOTS; i++) DSP_ResetGraphic(kCopyGraphic + i);
    if (SceneBack.companion != BAK_COMPANION_SHOWN) return;
    for (int32_t layer = 0; layer <= 4; layer++) {
        for (int32_t i = 0; i < CHR_SLOTS; i++) {
            const CharSlot& c = CharSlots[i];
            if (!c.used || c.layer != layer || (c.state != CHR_IDLE && c.state != CHR_AWAITING_BACK))
                continue;
            const int32_t copy = kCopyGraphic + i;
            // While graphic 60 is displayed, the copies use the half-tone images and are clipped
            // to it; otherwise they use the normal images, clipped to graphic 51 and tinted with
            // its brightness.
            if (DSP_GetGraphicDisp(60)) {
                DSP_SetBmpGraphic(copy, kHalfSlot + 2 * i + (c.image & 1), kCharLayer + layer, 1, -2);
                DSP_SetGraphicClipLink(copy, 60);
            } else {
                DSP_SetBmpGraphic(copy, ImageOf(i, c.image), kCharLayer + layer, 1, -2);
                DSP_SetGraphicClipLink(copy, 51);
                int32_t r = 128, g = 128, b = 128;
                DSP_GetGraphicBright(51, &r, &g, &b);
                CHR_SetCharsColor(r, g, b);
            }
            DSP_SetGraphicMode(copy, SCN_BlendWord(c.alpha));
            int32_t x = 0, y = 0;
            DSP_GetGraphicPos(Graphic(i), &x, &y);
            DSP_SetGraphicPos(copy, x, y);
        }
    }
}

// Writes seven 32-bit fields per slot, hence the step of 4 bytes. State and counter are left out,
// so a save made during a transition holds its target values, not the intermediate ones.
void CHR_CaptureChars(SaveState& state) {
    for (int32_t i = 0; i < CHR_SLOTS; i++) {
        const CharSlot& c = CharSlots[i];
        state.SetI32(SAVE_CHR_USED + 4 * i, c.used);
        state.SetI32(SAVE_CHR_NUMBER + 4 * i, c.chr);
        state.SetI32(SAVE_CHR_POSE + 4 * i, c.pose);
        state.SetI32(SAVE_CHR_LOCATE + 4 * i, c.locate);
        state.SetI32(SAVE_CHR_LAYER + 4 * i, c.layer);
        state.SetI32(SAVE_CHR_BRIGHT + 4 * i, c.bright);
        state.SetI32(SAVE_CHR_ALPHA + 4 * i, c.alpha);
    }
}

void CHR_ResetModuleForTests() {
    CHR_ClearChars();
    CharWindowHidden = 0;
    CharRedrawRequest = 0;
}
