// Screen effects: falling petals, lens flare, warp, wave, ripples with their lost ending, and the
// whole-screen fade with its freeze and flash forms.
#include "engine/scenes/bak_effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/blit/ripple.h"
#include "engine/display/manager/dsp.h"
#include "engine/display/tables.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/chr.h"
#include "engine/scenes/scene_util.h"
#include "engine/scenes/scn.h"
#include "engine/script/lng.h"
#include "engine/shell/services/config.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/images/slot.h"
#include "engine/shell/services/saturate.h"
#include "platform/system/crand.h"

namespace {

constexpr int32_t W = SCN_W, H = SCN_H;

// The effects share graphics 223-422.
constexpr int32_t kFirstShared = 223;
constexpr int32_t kLastShared = 422;
// The lost phase uses graphics 423 to 426 for its border strips. The ring copies use 425 and 426,
// so the two must not be up at the same time.
constexpr int32_t kFirstStrip = 423;
// Equal to kMarkedGraphics, so the loops over graphics 0 to 614 stop just below it and the frozen
// picture is never hidden along with the rest.
constexpr int32_t kFreezeGraphic = 615;
// A bitmap slot number, unrelated to graphic 225 of the shared range.
constexpr int32_t kFreezeSlot = 225;
constexpr int32_t kMarkedGraphics = 615;
constexpr int32_t kMarkedTexts = 105;

constexpr int32_t kWeatherLayer = 36;
constexpr int32_t kFlareLayer = 22;
constexpr int32_t kRippleLayer = 5;

constexpr int32_t kModeWobble = 22;
constexpr int32_t kModeWaveV = 24;
constexpr int32_t kModePerspective = 28;
constexpr uint32_t kRippleModeWord = 0xFFFF0014u; // Ripple at level 65535

// Wraps any index into 0 to 255, negative ones included: -1 gives 255. Adding 64 shifts by a
// quarter of the table.
int32_t Sine(int64_t k) {
    return SineTable[((k % 256) + 256) % 256];
}

int32_t Rand() {
    return plat::CRand();
}

void FreeShared(int32_t first, int32_t last) {
    for (int32_t g = first; g <= last; g++) DSP_ResetGraphic(g);
}

void LoadPalettePicture(int32_t slot, const char* name) {
    DSP_LoadBmp(slot, IMG_FORMAT_B, name, nullptr, 256, IMG_GetGrpDir());
}

// Weather ------------------------------------------------------------------------------------------

// The single-precision factors of the petal sheets, multiplied in double.
constexpr float kWide = 26.666666f;
constexpr float kNarrow = 13.333333f;

// The product must stay in double. kWide * 3 is about 79.999998 and truncates to 79, while a
// single-precision product would round to 80 and move the cell by one pixel.
int32_t Trunc(float factor, int32_t k) {
    return int32_t(double(factor) * double(k));
}

struct SrcRect {
    int32_t x, y, w, h;
};

// Picks the animation cell of a petal. Each cell lasts two updates because the phase is halved,
// and a variant loops over 23, 20 or 17 cells. Variants 0 to 2 are laid out for the sheet in slot
// 77, the rest for the one in slot 76, so this must agree with the choice in DrawPetal.
SrcRect PetalRect(int32_t variant, uint32_t phase) {
    const int32_t f = int32_t(phase / 2);
    int32_t k = 0;
    switch (variant) {
    case 0:
        k = f % 23;
        // Ten cells to a row. Phase 24 gives k = 12, so x = 80 and y = 26.
        return {40 * (k % 10), Trunc(kWide, k / 10), 40, 27};
    case 1:
        k = f % 20;
        return {Trunc(kWide, k % 15), 20 * (k / 15) + 80, 27, 20};
    case 2:
        k = f % 17;
        return {Trunc(kNarrow, k), 120, 13, 13};
    case 3:
        k = f % 23;
        return {30 * (k % 10), 20 * (k / 10), 30, 20};
    case 4:
        k = f % 20;
        return {20 * (k % 15), 15 * (k / 15) + 60, 20, 15};
    default:
        k = f % 17;
        return {10 * k, 90, 10, 10};
    }
}

// The sway and fall-speed draw: an integer expression stored into a float field.
float SpeedDraw(int32_t variant) {
    // The integer divisions leave whole speeds only. For variant 0, r = 450 gives 4, then 5, then
    // 2, and the range is 0 to 3. A higher variant narrows the range.
    const int32_t r = Rand();
    return float((r % ((6 - variant) * 100) / 100 + 1) / 2);
}

// The draws come from one generator, so their order decides what a petal looks like. Keep each in
// its own statement. The random phase stops petals from animating in step, and y starts 0 to 99
// pixels above the top edge.
void SpawnPetal(WeatherParticle& p) {
    p.alive = 1;
    const int32_t variant = Rand() % 6;
    p.variant = uint8_t(variant);
    const int32_t x = Rand() % 800;
    p.x = float(x);
    const int32_t y = Rand() % 100;
    p.y = float(-y);
    p.sway = SpeedDraw(variant);
    p.fallSpeed = SpeedDraw(variant);
    p.phase = uint32_t(Rand() % 256);
}

// Only the position is drawn anew; variant, speeds and phase carry on.
void RespawnAtTop(WeatherParticle& p) {
    const int32_t x = Rand() % 800;
    p.x = float(x);
    const int32_t y = Rand() % 100;
    p.y = float(-y);
}

// Frees the whole shared range, so graphics a flare or ripples hold there go as well.
void ClearWeather() {
    FreeShared(kFirstShared, kLastShared);
    Weather = WeatherState{};
}

// A petal coordinate truncated toward zero; a strong wind can carry it past what an int holds.
int32_t Pixel(float v) {
    return int32_t(std::clamp(double(v), -1e9, 1e9));
}

// Moves one petal; false when it died.
bool MovePetal(WeatherParticle& p, bool finishing) {
    // The sway is scaled so that a table value of 4096 moves the petal by p.sway pixels, with the
    // wind added on top.
    p.x += float(Sine(int64_t(p.phase) + 64)) * p.sway / 4096.0f + Weather.wind;
    p.y += p.fallSpeed;
    // While the weather is finishing, a petal that leaves the screen dies instead of coming back,
    // which is what lets BAK_FinishWeather find none alive.
    if (p.y > 600) {
        if (finishing) return false;
        RespawnAtTop(p);
    }
    if (p.x >= W) {
        if (finishing) return false;
        // A petal at exactly W lands on -30, which the strict test below leaves alone, so it is
        // not thrown back in the same call.
        p.x -= W + 30;
    }
    if (p.x < -30) {
        if (finishing) return false;
        p.x += W + 30;
    }
    return true;
}

void DrawPetal(int32_t g, const WeatherParticle& p) {
    DSP_SetBmpGraphic(g, p.variant >= 3 ? 76 : 77, kWeatherLayer, 1, -2);
    DSP_SetGraphicPos(g, Pixel(p.x), Pixel(p.y));
    const SrcRect s = PetalRect(p.variant, p.phase);
    DSP_SetGraphicSrcRect(g, s.x, s.y, s.w, s.h, DSP_DRAW_PLAIN);
    // The counter is raised before drawing, so the level runs 240, 224 and so on down to 16. At 16
    // updates BAK_UpdateWeather clears everything instead of drawing.
    if (Weather.finishing) DSP_SetGraphicMode(g, SCN_BlendWord(256 - 16 * int64_t(Weather.finishCounter)));
}

// Lens flare ---------------------------------------------------------------------------------------

struct Disc {
    // m divides the disc's distance from the flare's anchor, so a larger m keeps it closer. size
    // is the side of the drawn square in pixels.
    int32_t graphic, slot, r, g, b, m, size;
};
constexpr Disc kDiscs[6] = {
    {223, 77, 32, 32, 64, 6, 200}, {224, 76, 128, 64, 128, 4, 320}, {225, 77, 16, 16, 64, 5, 32},
    {226, 76, 64, 64, 32, 8, 160}, {227, 77, 64, 32, 32, 7, 128},   {228, 78, 16, 64, 16, 12, 16},
};

// Ripples ------------------------------------------------------------------------------------------

void ClearRippleRecord() {
    // The lost phase outlives the rings. BAK_UpdateRipple calls this on each update without active
    // rings, so wiping these two fields would stop the phase or restart its counter.
    const int32_t lost = Ripples.lost, lostCounter = Ripples.lostCounter;
    Ripples = RippleState{};
    Ripples.lost = lost;
    Ripples.lostCounter = lostCounter;
}

// Moves one unit per call and stays put once the target is reached, so going from 0 to 255 takes
// 255 updates.
int32_t StepToward(int32_t v, int32_t target) {
    if (v < target) v++;
    if (v > target) v--;
    return std::clamp(v, 0, 255);
}

// Presses a round drop of radius r (cells) and depth at most `depth` into the water field at cell (x0, y0),
// on the rows the next step reads.
void DropAt(int32_t x0, int32_t y0, int32_t r, int32_t depth) {
    // The loops reach 32 cells each way, enough for both callers, whose radii are at most 9 and
    // 11.
    int16_t* page = DRW_GetRippleBuf();
    const int32_t other = DRW_GetRipplePage();
    for (int32_t i = -32; i <= 32; i++) {
        if (((other + i + y0) & 1) == 0) continue;
        // Cells beyond the border are folded onto the row or column two inside it, so no write
        // leaves the field.
        const int32_t row = std::clamp(y0 + i, 2, DRW_RIPPLE_H - 3);
        for (int32_t j = -32; j <= 32; j++) {
            const int32_t d2 = i * i + j * j;
            if (d2 >= r * r) continue; // sqrt(d2) < r
            const int32_t col = std::clamp(x0 + j, 2, DRW_RIPPLE_W - 3);
            // The drop is a bowl that replaces the old height. With depth 160 the centre becomes
            // -160, a cell with d2 = 25 becomes -135, and from d2 = 160 on it is 0.
            page[row * (W / 2) + col] = int16_t(-std::clamp(depth - d2, 0, depth));
        }
    }
}

// The rings on the screen. A ring's own graphic is a primitive the 24-bit frame draws as nothing, so each
// ring also presses a drop into the water field where it starts, and while rings live two copies of the
// shown background (graphic 2 when it is shown, else 1, while it is drawn plain) are drawn over it through
// the field. The Ripple mode draws every second block row a call, alternating, so the two copies together
// redraw every row each frame, and the picture under them fills the border the mode leaves out. The waves
// calm a little every frame; the last ring's end stills the water and takes the copies away.
constexpr int32_t kRingCopies[2] = {425, 426};
bool g_ringsShown = false;

void FreeRingCopies() {
    for (int32_t g : kRingCopies) DSP_ResetGraphic(g);
}

DRW_CELL_LOOPS void CalmWater() {
    int16_t* page = DRW_GetRippleBuf();
    for (int32_t r = 0; r < DRW_RIPPLE_H; r++) {
        int16_t* row = page + r * DRW_RIPPLE_W;
        if (DRW_RippleRowStill(row)) continue;
        // The division truncates toward zero, so the waves really die out: 160 becomes 150, and 1
        // or -1 becomes 0.
        for (int32_t c = 0; c < DRW_RIPPLE_W; c++) row[c] = int16_t(row[c] * 15 / 16);
    }
}

void ShowRings() {
    DRW_MoveRipple(0);
    CalmWater();
    // Set before the background is checked. Even if no copies can be drawn now, EndRings must
    // still still the water later, and the copies return once the background is plain again.
    g_ringsShown = true;
    int32_t shown = 0;
    for (int32_t g = 2; g >= 1 && !shown; g--)
        if (DSP_IsGraphic(g) && DSP_GetGraphicDisp(g)) shown = g;
    // A picture in a transition, a wave or any other mode keeps its own drawing.
    const DspGraphic* under = shown ? DSP_GraphicRecord(shown) : nullptr;
    if (!under || BAK_IsBackChanging() || under->mode != 0 || under->maskMode != 0 || under->zoom != 0) {
        FreeRingCopies();
        return;
    }
    // Set up anew on every call from the background's record, so the copies follow its slot,
    // position and brightness.
    for (int32_t g : kRingCopies) {
        DSP_SetBmpGraphic(g, under->slot, under->layer, 1, -1);
        DSP_SetGraphicRect(g, under->corner[0].x, under->corner[0].y, under->src[0].x, under->src[0].y,
                           under->width, under->height);
        DSP_SetGraphicBright(g, under->colour[0].r, under->colour[0].g, under->colour[0].b);
        DSP_SetGraphicMode(g, int32_t(kRippleModeWord));
    }
}

void EndRings() {
    // BAK_UpdateRipple calls this on each idle update. The flag limits the water reset to the
    // first call after rings were shown.
    if (!g_ringsShown) return;
    g_ringsShown = false;
    FreeRingCopies();
    DRW_InitRipple(W, H);
}

void DrawRipple(int32_t i, const Ripple& rp, int32_t t) {
    const int64_t x = rp.x, y = rp.y, a = rp.age, s = rp.size;
    // Projects the ring's ground position by the tilt t. At 255 the point stays as it is; at 0 it
    // falls on the line y = 600 and x is drawn toward 400 the smaller y is. For (700, 300), t =
    // 255 gives (700, 300) and t = 0 gives (550, 600). The products can exceed 32 bits, hence
    // int64_t.
    const int64_t px = ((x - 400) * t * 600 + (x - 400) * (255 - t) * y) / 255 / 600 + 400;
    const int64_t py = (153000 - (600 - y) * t) / 255;
    // The drop is pressed only on the ring's first draw and only if it starts on the screen. A
    // field cell covers two pixels each way, hence the halving.
    if (a == 0 && px >= 0 && px < W && py >= 0 && py < H)
        DropAt(int32_t(px / 2), int32_t(py / 2), 2 + int32_t(s) / 32, 160);
    // The caller draws only rings with age below size, so s is never 0 here and the fade stays
    // within 8 bits. Size 64 at age 32 gives 128.
    const uint32_t fade = uint32_t(255 - a * 255 / s);
    const uint32_t spread = uint32_t(a * (t * 600 + y * (255 - t)) / 255 / 600);
    // Byte layout from the top: fade, spread, 0xFF, tilt.
    const uint32_t word = fade << 24 | spread << 16 | 0xFF00u | uint32_t(t);
    const int32_t g = kFirstShared + i;
    DSP_SetPrimGraphic(g, DSP_KIND_FLAT, DSP_PRIM_NOP, kRippleLayer, 1);
    DSP_SetGraphicBright(g, 0, 0, 64);
    DSP_SetGraphicPos(g, SYS_Sat32(px), SYS_Sat32(py));
    DSP_SetGraphicMode(g, int32_t(word));
}

// Larger rings age faster, so that a ring lives at most 64 updates: size 64 in steps of 1, size
// 128 in steps of 2, size 255 in steps of 4.
int32_t AgeStep(int32_t size) {
    if (size <= 64) return 1;
    if (size <= 128) return 2;
    if (size <= 192) return 3;
    return 4;
}

void LostPhase() {
    if (g_ringsShown) { // the lost phase takes the water over
        g_ringsShown = false;
        FreeRingCopies();
    }
    BAK_DropRipple();
    int32_t g = 0;
    if (DSP_IsGraphic(2) && DSP_GetGraphicDisp(2))
        g = 2;
    else if (DSP_IsGraphic(1) && DSP_GetGraphicDisp(1))
        g = 1;
    // Stays at 128 until the counter passes 128, then falls to 0: counter 192 gives 64 and 256
    // gives 0.
    const int32_t grey = 128 - std::clamp(Ripples.lostCounter - 128, 0, 128);
    if (g) {
        DSP_SetGraphicMode(g, int32_t(kRippleModeWord));
        DSP_SetGraphicGrey(g, grey);
        const int32_t slot = DSP_GetGraphicBmp(g);
        // Here the background itself is drawn in Ripple mode, so nothing plain lies under it.
        // These strips fill the two-pixel border with the matching parts of the same picture.
        const int32_t strips[4][4] = {{0, 0, W, 2}, {0, 0, 2, H}, {W - 2, 0, 2, H}, {0, H - 2, W, 2}};
        for (int32_t k = 0; k < 4; k++) {
            const int32_t s = kFirstStrip + k;
            const int32_t* r = strips[k];
            DSP_SetBmpGraphic(s, slot, 1, 1, -1);
            DSP_SetGraphicRect(s, r[0], r[1], r[0], r[1], r[2], r[3]);
            DSP_SetGraphicGrey(s, grey);
        }
    }
    // Counting from 0 in twos, the phase ends in its 129th call, just after the one draw with grey
    // 0 at counter 256.
    Ripples.lostCounter += 2;
    if (Ripples.lostCounter > 256) {
        // Both backgrounds are restored, since the shown one may have changed during the phase.
        for (int32_t b = 2; b >= 1; b--)
            if (DSP_IsGraphic(b)) DSP_SetGraphicGrey(b, 0);
        FreeShared(kFirstStrip, kFirstStrip + 3);
        Ripples.lost = 0;
        Ripples.lostCounter = 0;
        DRW_InitRipple(W, H);
    }
}

// Screen fade --------------------------------------------------------------------------------------

void Unfreeze() {
    // Also runs after a plain fade with no freeze before it. No marks are set then, so the loops
    // show nothing. Marks are cleared as they are used, so nothing is brought up twice.
    ScreenFade& f = ScreenFadeState;
    for (int32_t g = 0; g < kMarkedGraphics; g++)
        if (f.hiddenGraphics[g]) {
            DSP_SetGraphicDisp(g, 1);
            f.hiddenGraphics[g] = 0;
        }
    for (int32_t t = 0; t < kMarkedTexts; t++)
        if (f.hiddenTexts[t]) {
            const DspText* rec = DSP_TextRecord(t);
            if (rec && rec->used) DSP_SetTextDisp(t, 1);
            f.hiddenTexts[t] = 0;
        }
    DSP_ResetGraphic(kFreezeGraphic);
    // A freeze that ends before any frame was composed still has its capture coming into the slot; the
    // slot then stays for it (nothing shows it) instead of being captured into after it was freed.
    if (DSP_PendingCapture() != kFreezeSlot) DSP_ResetBmp(kFreezeSlot);
}

// A graphic or text counts as shown when it is visible or about to be shown at the next composition.
bool GraphicShown(int32_t g) {
    const DspGraphic* rec = DSP_GraphicRecord(g);
    return rec && rec->used && (rec->visible || rec->pendingShow) && !rec->ownBright;
}
bool TextShown(int32_t t) {
    const DspText* rec = DSP_TextRecord(t);
    return rec && rec->used && (rec->visible || rec->pendingShow) && !rec->ownColour;
}

// Only what is on the screen is hidden and marked, so that the way back does not bring up pictures that
// were hidden before the freeze.
void Freeze() {
    ScreenFade& f = ScreenFadeState;
    DSP_CaptureScreen(kFreezeSlot, kSceneBpp);
    DSP_SetBmpGraphic(kFreezeGraphic, kFreezeSlot, 1, 1, -1);
    for (int32_t g = 0; g < kMarkedGraphics; g++) {
        // A second freeze may start while the first still holds. What the first one hid no longer
        // counts as shown, so its mark is carried over; otherwise Unfreeze would leave it hidden.
        // The mark is dropped if the graphic was freed meanwhile.
        const bool hide = GraphicShown(g) || (f.hiddenGraphics[g] && DSP_IsGraphic(g));
        f.hiddenGraphics[g] = hide ? 1 : 0;
        if (hide) DSP_SetGraphicDisp(g, 0);
    }
    for (int32_t t = 0; t < kMarkedTexts; t++) {
        DspText* rec = DSP_TextRecord(t);
        const bool hide = TextShown(t) || (f.hiddenTexts[t] && rec && rec->used);
        f.hiddenTexts[t] = hide ? 1 : 0;
        if (!hide) continue;
        DSP_SetTextDisp(t, 0);
        rec->pendingShow = 0; // hiding a text does not cancel a show waiting for the next composition
    }
}

int32_t Lerp(int64_t from, int64_t to, int64_t c, int64_t n) {
    // n must not be 0; callers get here only with a counter from 1 to n. From 128 to 255 at 5 of
    // 10 gives 191.
    return SYS_Sat32(((n - c) * from + to * c) / n);
}

} // namespace

// ---- weather -----------------------------------------------------------------------------------------

void BAK_SetWeather(int32_t type, int32_t wind, int32_t speed, int32_t count, int32_t keep) {
    WeatherState& w = Weather;
    count = std::clamp(count, 0, WEATHER_PARTICLES);
    w.type = type;
    w.keepRunning = keep;
    if (type == 1) {
        LoadPalettePicture(76, "sakura.bmp");
        LoadPalettePicture(77, "sakura2.bmp");
    }
    // Running weather eases toward the new wind and speed in BAK_UpdateWeather. Fresh weather
    // starts at them directly.
    if (w.active) {
        w.targetWind = wind;
        w.targetSpeed = speed;
        w.count = count;
    } else {
        w.targetWind = wind;
        w.wind = float(wind);
        w.targetSpeed = speed;
        w.speed = speed;
        w.spawned = 0;
        w.count = count;
    }
    // Cancels a fade-out under way. The counter can stay as it is because BAK_ResetWeather rewinds
    // it when the next one starts.
    w.finishing = 0;
    w.active = 1;
}

void BAK_SetSakura(int32_t count, int32_t, int32_t, int32_t keep) {
    // The two unnamed parameters are ignored; wind 1 and speed 10 are fixed.
    BAK_SetWeather(1, 1, 10, count, keep);
}

void BAK_StopSakura() {
    BAK_ResetWeather();
}

void BAK_ResetWeather() {
    // Cleared at once, so AVG_IsWeatherActive reports 0 while the petals are still fading out.
    Weather.keepRunning = 0;
    // Repeated stop calls must not rewind the fade, or it would never reach its end.
    if (!Weather.finishing) {
        Weather.finishing = 1;
        Weather.finishCounter = 0;
    }
}

void BAK_SetWeatherWind(int32_t wind) {
    Weather.targetWind = wind;
}
void BAK_SetWeatherSpeed(int32_t speed) {
    Weather.targetSpeed = speed;
}
void BAK_SetWeatherCount(int32_t count) {
    // Limits spawning only. Lowering it does not remove petals already in the air.
    Weather.count = std::clamp(count, 0, WEATHER_PARTICLES);
}

int32_t BAK_FinishWeather() {
    const int32_t spawned = std::clamp(Weather.spawned, 0, WEATHER_PARTICLES);
    for (int32_t i = 0; i < spawned; i++)
        if (Weather.particles[i].alive) return 0;
    ClearWeather();
    return 1;
}

int32_t AVG_IsWeatherActive() {
    return Weather.active && Weather.keepRunning ? 1 : 0;
}

void BAK_UpdateWeather() {
    WeatherState& w = Weather;
    if (!w.active) return;
    // The wind moves in steps of 0.1 and settles around its target rather than exactly on it,
    // since both directions are tested in the same call.
    if (float(w.targetWind) > w.wind) w.wind += 0.1f;
    if (w.speed < w.targetSpeed) w.speed = std::min(w.targetSpeed, w.speed + 1);
    if (float(w.targetWind) < w.wind) w.wind -= 0.1f;
    if (w.speed > w.targetSpeed) w.speed = std::max(w.targetSpeed, w.speed - 1);
    w.frame++;
    if (w.finishing) {
        w.finishCounter++;
        if (w.finishCounter >= 16) {
            ClearWeather();
            return;
        }
    }
    if (w.type != 1) return;
    // One petal at most every fifth update, so a count of 100 takes about 500 updates to fill.
    if (w.spawned < w.count && w.frame % 5 == 0) {
        if (w.finishing) {
            if (BAK_FinishWeather()) return;
        } else if (w.spawned < WEATHER_PARTICLES) {
            SpawnPetal(w.particles[w.spawned]);
            w.spawned++;
        }
    }
    const int32_t spawned = std::clamp(w.spawned, 0, WEATHER_PARTICLES);
    for (int32_t i = 0; i < spawned; i++) {
        const int32_t g = kFirstShared + i;
        // Petal i owns graphic 223 + i. It is freed before the alive test, so a dead petal leaves
        // no picture behind.
        DSP_ResetGraphic(g);
        WeatherParticle& p = w.particles[i];
        if (!p.alive) continue;
        if (!MovePetal(p, w.finishing != 0)) {
            p.alive = 0;
            continue;
        }
        DrawPetal(g, p);
        p.phase++;
    }
}

// ---- lens flare --------------------------------------------------------------------------------------

void BAK_SetLensFrea(int32_t side, int32_t direction, int32_t frames) {
    LensFlareState& l = LensFlare;
    l.active = 1;
    l.side = side;
    l.direction = direction;
    l.counter = 0;
    l.frames = frames;
    // Slots 76 and 77 also hold the petal sheets, so flare and weather cannot keep their pictures
    // at the same time.
    LoadPalettePicture(76, "e0000.bmp");
    LoadPalettePicture(77, "e0001.bmp");
    LoadPalettePicture(78, "e0002.bmp");
    for (const Disc& d : kDiscs) {
        DSP_SetBmpGraphic(d.graphic, d.slot, kFlareLayer, 0, 0);
        DSP_SetGraphicMode(d.graphic, SCN_MODE_ADD);
        DSP_SetGraphicBright(d.graphic, d.r, d.g, d.b);
        if (ChipBackActive) DSP_SetGraphicClip(d.graphic, 0, 32, 640, 352);
    }
}

void BAK_UpdateLensFrea() {
    LensFlareState& l = LensFlare;
    if (!l.active) return;
    const int64_t n = AVG_Frames30Skip(l.frames);
    l.counter++;
    // Tested before the division below, so n is above 1 there; a length of 0 ends the flare on its
    // first update.
    if (l.counter >= n) {
        BAK_EndLensFrea();
        return;
    }
    const int64_t sweep = int64_t(l.counter) * 96 / n;
    // The angle sweeps 96 of the 256 steps of a turn, up from 240 or down from 336 depending on
    // direction.
    const int64_t c = l.direction ? 336 - sweep : sweep + 240;
    int16_t d, e;
    int32_t f;
    if (!l.side) {
        d = int16_t(Sine(c + 64));
        e = int16_t(Sine(c) / 3);
        f = 0;
    } else {
        d = int16_t(Sine(c + 128));
        e = int16_t(Sine(c + 64) / 3);
        f = W;
    }
    // Flickers in fours: two updates shown, two hidden.
    const bool hidden = (l.blink & 3) >= 2;
    for (const Disc& k : kDiscs) {
        if (hidden) {
            DSP_SetGraphicDisp(k.graphic, 0);
            continue;
        }
        // The discs lie on a line from the anchor (f, -100). With d = 1200, e = 600 and f = 0, m =
        // 6 gives (200, 0) and m = 12 gives (100, -50). The zoom call takes the top left corner,
        // hence the half size taken off.
        const int32_t cx = d / k.m + f, cy = e / k.m - 100;
        DSP_SetGraphicZoom(k.graphic, cx - k.size / 2, cy - k.size / 2, k.size, k.size);
        DSP_SetGraphicDisp(k.graphic, 1);
    }
    l.blink = int32_t(uint32_t(l.blink) + 1u);
}

void BAK_EndLensFrea() {
    if (!LensFlare.active) return;
    LensFlare = LensFlareState{};
    FreeShared(kFirstShared, 242);
    for (int32_t s = 76; s <= 78; s++) DSP_ResetBmp(s);
}

// ---- warp --------------------------------------------------------------------------------------------

void BAK_SetWarp(int32_t variant, int32_t depth, int32_t frames, int32_t repeats, int32_t sign,
                 int32_t cornerX, int32_t cornerY, int32_t paramHigh) {
    WarpState& w = Warp;
    w.variant = variant;
    w.depth = depth;
    w.frames = frames;
    w.repeats = repeats;
    w.swing = sign;
    w.cornerX = cornerX;
    w.cornerY = cornerY;
    w.paramHigh = paramHigh;
    w.counter = 0;
    w.active = 1;
    DSP_CopyBmp(0, 8);
    CHR_SetCharsOffset(0, 0, 1);
}

void BAK_SetWarpRepeat(int32_t n) {
    Warp.repeats = n;
}

int32_t BAK_IsWarpActive() {
    // A repeat count of 0 means endless: the warp keeps swinging but is reported as not active
    // here. Setting the count to 1 makes the current swing the last.
    return Warp.active && Warp.repeats != 0 ? 1 : 0;
}

void BAK_EndWarp() {
    for (int32_t g = 1; g <= 2; g++) DSP_SetGraphicMode(g, SCN_ModeWord(SCN_MODE_COPY, 0));
    Warp = WarpState{};
    CHR_SetCharsOffset(0, 0, 0);
}

void BAK_UpdateWarp() {
    WarpState& w = Warp;
    if (!w.active) return;
    const int64_t n = AVG_Frames30(w.frames);
    if (n <= 0) {
        BAK_EndWarp();
        return;
    }
    if (w.counter >= n) {
        if (w.repeats == 1) {
            BAK_EndWarp();
            return;
        }
        w.counter = 0;
        w.repeats = std::max(w.repeats - 1, 0);
        // Each repeat swings the other way. INT32_MIN has no positive counterpart, so negating it
        // would overflow.
        w.swing = w.swing == INT32_MIN ? INT32_MAX : -w.swing;
    }
    int64_t h = w.paramHigh;
    // The last swing brings the high parameter to 256. From 128, halfway through, it is 192.
    if (w.repeats == 1) h = (256 - int64_t(w.paramHigh)) * w.counter / n + w.paramHigh;
    const uint32_t paramA = uint32_t(h) << 16 | (uint32_t(w.variant) & 0xFFFFu);
    // A swing covers half a turn of 256, and a negative one takes the other half. At counter 15 of
    // 30 the phase is 64 or 192.
    const int64_t phase = int64_t(w.counter) * 128 / n + (w.swing < 0 ? 128 : 0);
    const uint32_t level = uint32_t(phase) << 8 | (uint32_t(w.depth) & 0xFFu);
    for (int32_t g = 1; g <= 2; g++) {
        DSP_SetGraphicParamA(g, int32_t(paramA));
        DSP_SetGraphicQuadPoint(g, 1, w.cornerX, w.cornerY);
        DSP_SetGraphicMode(g, SCN_ModeWord(kModePerspective, int32_t(level)));
    }
    w.counter++;
}

// ---- wave --------------------------------------------------------------------------------------------

void BAK_SetWavEffect(int32_t target, int32_t frames, int32_t kind) {
    WaveState& v = Wave;
    if (frames > 0) {
        // A wave already running keeps its phase and glides from its present strength, so the
        // picture does not jump.
        if (!v.active) {
            v.active = 1;
            v.phase = 0;
        }
        v.kind = kind;
        v.startStrength = v.strength;
        v.targetStrength = target;
        v.counter = 0;
        v.frames = frames;
        return;
    }
    v.active = 1;
    // Start and target are equal, so any step still interpolated gives the same strength.
    v.strength = v.startStrength = v.targetStrength = target;
    v.kind = kind;
    v.counter = 1;
    v.frames = 1;
    v.phase = 0;
}

void BAK_ResetWavEffect() {
    for (int32_t g = 1; g <= 2; g++) DSP_SetGraphicMode(g, SCN_ModeWord(SCN_MODE_COPY, 0));
    Wave = WaveState{};
}

int32_t BAK_IsWavEffectActive() {
    return Wave.active;
}

int32_t BAK_IsWavEffectDone() {
    // Tells only that the strength has reached its target; the wave itself runs on until
    // BAK_ResetWavEffect.
    return Wave.counter >= AVG_Frames30(Wave.frames) ? 1 : 0;
}

void BAK_UpdateWavEffect() {
    WaveState& v = Wave;
    if (!v.active) return;
    const int64_t n = AVG_Frames30(v.frames);
    if (v.counter < n) {
        v.counter++;
        v.strength = Lerp(v.startStrength, v.targetStrength, v.counter, n);
    } else {
        v.strength = v.targetStrength;
    }
    const int32_t mode = v.kind == BAK_WAVE_WOBBLE ? kModeWobble : kModeWaveV;
    // The strength takes the low byte, so it has to stay within 0 to 255 or it would run into the
    // phase.
    const uint32_t level = uint32_t(v.phase) << 8 | uint32_t(v.strength);
    for (int32_t g = 1; g <= 2; g++) DSP_SetGraphicMode(g, SCN_ModeWord(mode, int32_t(level)));
    const int32_t fps = SysConfig.frame;
    // Keeps the wave's pace independent of the frame rate: 2 a frame at 30, 1 at 60. Above 60 the
    // division gives 0 and the fallback below uses 1.
    const int32_t step = fps > 0 ? 60 / fps : 0;
    v.phase = int32_t(uint32_t(v.phase) + uint32_t(step > 0 ? step : 1));
}

// ---- ripples -----------------------------------------------------------------------------------------

void BAK_SetRipple(int32_t x, int32_t y, int32_t size, int32_t tilt) {
    Ripple* free = nullptr;
    for (Ripple& r : Ripples.ripples)
        if (!r.alive) {
            free = &r;
            break;
        }
    // With all ripples in use the request is silently dropped.
    if (!free) return;
    free->alive = 1;
    free->age = 0;
    // Sizes end up from 4 to 255, which keeps the age below 8 bits and the divisor in DrawRipple
    // off zero.
    free->size = int16_t(size < 5 ? 4 : size > 254 ? 255 : size);
    if (x == -1 && y == -1) {
        x = Rand() % (W - 200) + 100;
        y = Rand() % (H - 200) + 100;
    }
    free->x = int16_t(x);
    free->y = int16_t(y);
    // Tilt 0 leaves the tilt and the active flag alone, which is how BAK_UpdateRipple adds its own
    // rings.
    if (tilt != 0) {
        Ripples.active = 1;
        Ripples.tilt = Ripples.tiltTarget = std::clamp(tilt, 0, 255);
    }
}

void BAK_SetRippleSet(int32_t tilt, int32_t maximum, int32_t second) {
    RippleState& r = Ripples;
    if (maximum == 0) {
        FreeShared(kFirstShared, kLastShared);
        // During the lost phase the water and graphics 425 and 426 belong to it, so the rings must
        // not clear them.
        if (!r.lost) EndRings();
        ClearRippleRecord();
        return;
    }
    tilt = std::clamp(tilt, 0, 255);
    r.active = 1;
    r.autoMax = maximum;
    // From 0 the tilt jumps straight to the new value; otherwise StepToward eases it there.
    if (r.tilt == 0) r.tilt = tilt;
    r.tiltTarget = tilt;
    r.secondTarget = std::clamp(second, 0, 255);
}

int32_t BAK_IsRippleActive() {
    return Ripples.active;
}

void BAK_SetRippleLost() {
    Ripples.lost = 1;
    Ripples.lostCounter = 0;
}

int32_t BAK_IsRippleLost() {
    return Ripples.lost;
}

void BAK_DropRipple() {
    const int32_t x0 = Rand() % (W / 2);
    const int32_t y0 = Rand() % (H / 2);
    const int32_t r = Rand() % 10 + 2;
    DropAt(x0, y0, r, 256);
    DRW_MoveRipple(0);
}

void BAK_UpdateRipple() {
    RippleState& r = Ripples;
    if (!r.active) {
        if (!r.lost) EndRings();
        ClearRippleRecord();
    } else {
        r.tilt = StepToward(r.tilt, r.tiltTarget);
        r.second = StepToward(r.second, r.secondTarget);
        // Adds at most two rings an update, before the drawing loop, so a newly started set
        // already has something to draw and stays active.
        for (int32_t k = 0; k < 2 && r.autoCount < r.autoMax; k++) {
            r.autoCount++;
            const int32_t size = Rand() % 64 + 32;
            const int32_t y = Rand() % W - 200;
            const int32_t x = Rand() % 1200 - 200;
            BAK_SetRipple(x, y, size, 0);
        }
        r.frame++;
        bool drawn = false;
        const int32_t t = std::clamp(r.tilt, 0, 255);
        for (int32_t i = 0; i < RIPPLES; i++) {
            Ripple& rp = r.ripples[i];
            if (rp.alive && rp.age < rp.size) {
                DrawRipple(i, rp, t);
                rp.age = int16_t(rp.age + AgeStep(rp.size));
                drawn = true;
                continue;
            }
            if (rp.alive && r.autoCount > 0) r.autoCount--;
            rp.alive = 0;
            DSP_ResetGraphic(kFirstShared + i);
        }
        // With no ring drawn the effect ends, and the next update clears the record.
        r.active = drawn ? 1 : 0;
        if (!r.lost) {
            if (drawn)
                ShowRings();
            else
                EndRings();
        }
    }
    if (r.lost) LostPhase();
}

// ---- screen fade -------------------------------------------------------------------------------------

void BAK_SetScreenFade(int32_t r, int32_t g, int32_t b, int32_t freeze, int32_t frames) {
    ScreenFade& f = ScreenFadeState;
    f.active = 1;
    f.counter = 0;
    // Starts from the colour now shown, so a fade that interrupts another goes on without a jump.
    f.startR = f.r;
    f.startG = f.g;
    f.startB = f.b;
    f.targetR = r;
    f.targetG = g;
    f.targetB = b;
    f.freeze = freeze;
    f.returnFrames = 0;
    f.frames = frames;
    LNG_RequestResync();
    if (freeze) Freeze();
}

void BAK_SetFlash(int32_t r, int32_t g, int32_t b, int32_t frames, int32_t back) {
    BAK_SetScreenFade(r, g, b, 1, frames);
    // Must follow the call above, which clears the field. At least 1, because 0 means the freeze
    // is held with no way back.
    ScreenFadeState.returnFrames = back > 0 ? back : 1;
}

int32_t BAK_IsScreenFading() {
    return ScreenFadeState.active;
}

void BAK_UpdateScreenFade() {
    ScreenFade& f = ScreenFadeState;
    if (!f.active) return;
    const int64_t n = AVG_ScaleFrames(f.frames);
    f.counter++;
    if (f.counter < n) {
        f.r = Lerp(f.startR, f.targetR, f.counter, n);
        f.g = Lerp(f.startG, f.targetG, f.counter, n);
        f.b = Lerp(f.startB, f.targetB, f.counter, n);
    } else {
        // Cleared before the return fade is started, which sets it again, so BAK_IsScreenFading
        // covers both halves of a flash. A freeze without return frames stays up until a later
        // fade without freeze ends and calls Unfreeze.
        f.active = 0;
        f.r = f.targetR;
        f.g = f.targetG;
        f.b = f.targetB;
        if (f.freeze && f.returnFrames)
            BAK_SetScreenFade(128, 128, 128, 0, f.returnFrames);
        else if (!f.freeze)
            Unfreeze();
    }
    if (DSP_IsGraphic(kFreezeGraphic)) DSP_SetGraphicBright(kFreezeGraphic, f.r, f.g, f.b);
}

void BAK_ResetEffectsForTests() {
    // Only the records go back to their start values; graphics, bitmap slots and the water field
    // are not touched.
    Weather = WeatherState{};
    LensFlare = LensFlareState{};
    Warp = WarpState{};
    Wave = WaveState{};
    ScreenFadeState = ScreenFade{};
    Ripples = RippleState{};
    g_ringsShown = false;
}
