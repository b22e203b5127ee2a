// Screen shake.
#include "engine/scenes/bak_shake.h"

#include <cmath>

#include "engine/display/manager/dsp.h"
#include "engine/display/tables.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/chr.h"
#include "engine/scenes/scene_util.h"
#include "engine/script/message/mes.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/services/saturate.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/sysutil.h"
#include "platform/system/crand.h"

// Shakes the picture by drawing it displaced, zoomed or turned while the scene's own position
// stays as it is. BAK_SetShake records the request, BAK_UpdateShake computes the frame's offset
// from the counter and sends it to the target the kind selects, and BAK_StopShake puts things
// back, whether called directly or at the end of a timed shake. Offsets start from the saved text
// position and SceneBack's source position, so they do not add up over time.
ShakeState SceneShake;

namespace {

constexpr int32_t kUnderGraphic = 423;
constexpr int32_t kMessageText = 4;
// Eighth turns starting at straight down. Diagonals are not shortened, so they move the full
// amount on both axes.
constexpr int32_t kVector[8][2] = {{0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}};

bool SkipRequested() {
    return Play.skip_request != 0 || Play.skip_held != 0;
}

int64_t Sine(int64_t phase) {
    // The second remainder brings a negative phase into the table: -1 becomes 255.
    return SineTable[((phase % 256) + 256) % 256];
}

void BlackUnder(int32_t h) {
    DSP_SetPrimGraphic(kUnderGraphic, DSP_KIND_FLAT, DSP_PRIM_RECT, 0, 1);
    DSP_SetGraphicDstRect(kUnderGraphic, 0, 0, SCN_W, h);
    DSP_SetGraphicGrey(kUnderGraphic, 0);
}

void RotateBack(int32_t angle) {
    for (int32_t g = 1; g <= 2; g++) {
        int32_t w = 0, h = 0;
        DSP_GetGraphicBmpSize(g, &w, &h);
        DSP_SetGraphicRotate(g, SCN_W / 2, SCN_H / 2, 0, angle, 0, 0, w, h);
    }
}

int32_t Mod256(int64_t v) {
    // The result keeps the sign of v, so callers add 256 to an angle that may be slightly
    // negative: -20 + 256 gives 236, 20 + 256 gives 20.
    return int32_t(v % 256);
}

} // namespace

int32_t BAK_SetShake(int32_t kind, int32_t strength, int32_t duration, int32_t direction, int32_t speed) {
    if (SkipRequested()) return 0;
    // Both kinds divide by the frame count in their step, so they have no endless form.
    if ((kind == 2 || kind == 12) && duration == 0) {
        DBG_Print("BAK_SetShake: kind %d needs a duration\n", kind);
        return 0;
    }
    ShakeState& s = SceneShake;
    s.active = 1;
    s.direction = direction;
    s.strength = strength;
    s.counter = 0;
    // An endless sway gets a kind of its own: it moves the same way but does not hide the message
    // text.
    if (duration == 0 && kind == 0) kind = 15;
    if (duration == 0 && kind == 6) kind = 16;
    s.kind = kind;
    s.duration = duration;
    s.speed = speed;
    if (kind == 0 || kind == 6) {
        MES_ClearHalfTone();
        MES_SetTextVisible(0);
    }
    // The kinds that zoom or turn the background hide graphic 51, or else 60. hiddenByShake
    // remembers which, so the stop does not show one that was already hidden.
    if (kind == 2 || kind == 12 || kind == 13 || kind == 14) {
        if (DSP_GetGraphicDisp(51)) {
            DSP_SetGraphicDisp(51, 0);
            SceneBack.hiddenByShake = BAK_SHAKE_HIDES_51;
            SceneBack.companion = BAK_COMPANION_SHAKE_HIDES;
        } else if (DSP_GetGraphicDisp(60)) {
            DSP_SetGraphicDisp(60, 0);
            SceneBack.hiddenByShake = BAK_SHAKE_HIDES_60;
            SceneBack.companion = BAK_COMPANION_SHAKE_HIDES;
        } else {
            SceneBack.hiddenByShake = BAK_SHAKE_HIDES_NONE;
        }
    }
    DSP_GetTextPos(kMessageText, &s.textX, &s.textY);
    return 1;
}

void BAK_StopShake() {
    ShakeState& s = SceneShake;
    if (!s.active) return;
    s.active = 0;
    // Kind 12 with direction 2 or above skips this reset; bit 0 of the direction still picks the
    // sense of the spin.
    if (!(s.kind == 12 && s.direction >= 2)) {
        for (int32_t g = 1; g <= 2; g++) {
            DSP_SetGraphicZoomCenter(g, SCN_W / 2, SCN_H / 2, 0);
            DSP_SetGraphicMode(g, SCN_ModeWord(SCN_MODE_COPY, 0));
            DSP_SetGraphicPos(g, 0, 0);
            DSP_SetGraphicSrcPos(g, SceneBack.srcX, SceneBack.srcY);
        }
    }
    DSP_ResetGraphic(kUnderGraphic);
    DSP_SetTextPos(kMessageText, s.textX, s.textY);
    if (SceneBack.hiddenByShake == BAK_SHAKE_HIDES_51) {
        SceneBack.companion = BAK_COMPANION_SHOWN;
        DSP_SetGraphicDisp(51, 1);
    } else if (SceneBack.hiddenByShake == BAK_SHAKE_HIDES_60) {
        SceneBack.companion = BAK_COMPANION_SHOWN;
        DSP_SetGraphicDisp(60, 1);
    }
    SceneBack.hiddenByShake = BAK_SHAKE_HIDES_NONE;
    // An endless sway ends as a timed one does: characters back in the picture, the picture on slot 0.
    if (s.kind == 0 || s.kind == 6 || s.kind == 15 || s.kind == 16) CHR_SetCharsOffset(0, 0, 0);
    if (s.kind == 0 || s.kind == 15) DSP_SetGraphicBmp(1, 0);
    DSP_SetShake(0, 0);
}

int32_t BAK_IsShakeWaiting() {
    return SceneShake.active && SceneShake.duration != 0;
}

void BAK_UpdateShake() {
    ShakeState& s = SceneShake;
    if (!s.active) return;
    const int64_t n = AVG_Frames30Skip(s.duration);
    s.counter++;
    const int64_t c = s.counter;
    if (c >= n && s.duration != 0) {
        BAK_StopShake();
        DSP_SetGraphicBmp(1, 0);
        DSP_SetGraphicBmp(2, 9);
        return;
    }
    int64_t v = 0;
    switch (s.kind) {
    case 0:
    case 3:
    case 6:
    case 15:
    case 16: {
        // At speed 256 the phase moves 32 a frame, one full sway in 8 frames. A timed sway is
        // scaled by (n - c) / n so that it dies out towards its end.
        const int64_t sine = Sine(c * s.speed / 8);
        v = n > 0 ? ((sine * s.strength / 512) / 8) * (n - c) / n : sine * s.strength / 4096;
        break;
    }
    case 1:
    case 4:
    case 7:
        v = int64_t(s.strength) * (2 * (c % 2) - 1);
        break;
    case 9:
    case 10:
    case 11: {
        int32_t d;
        // Drawn again until it differs from the last direction, so that the jolt changes with each
        // frame.
        do {
            d = plat::CRand() % 8;
        } while (d == s.direction);
        s.direction = d;
        v = s.strength;
        break;
    }
    default:
        break;
    }
    const int32_t dir = s.direction & 7;
    const int32_t dx = SYS_Sat32(kVector[dir][0] * v);
    const int32_t dy = SYS_Sat32(kVector[dir][1] * v);
    switch (s.kind) {
    case 0:
    case 15:
        for (int32_t g = 1; g <= 2; g++) {
            DSP_SetGraphicBmp(g, 8);
            DSP_SetGraphicSrcPos(g, SYS_Sat32(int64_t(SceneBack.srcX) - dx),
                                 SYS_Sat32(int64_t(SceneBack.srcY) - dy));
        }
        BlackUnder(SCN_W); // (0, 0, W, W) as the sway always drew it; clipped to the screen
        CHR_SetCharsOffset(dx, dy, 1);
        break;
    case 1:
    case 9:
        for (int32_t g = 1; g <= 2; g++)
            DSP_SetGraphicSrcPos(g, SYS_Sat32(int64_t(SceneBack.srcX) - dx),
                                 SYS_Sat32(int64_t(SceneBack.srcY) - dy));
        BlackUnder(SCN_H);
        break;
    case 3:
    case 4:
    case 10:
        DSP_SetTextPos(kMessageText, SYS_Sat32(int64_t(s.textX) + dx), SYS_Sat32(int64_t(s.textY) + dy));
        break;
    case 6:
    case 7:
    case 11:
    case 16:
        DSP_SetShake(dx, dy);
        break;
    case 2: {
        const int64_t root = int64_t(std::sqrt(double(std::max(s.strength, 0))));
        // The argument runs from 0 towards 2 * root and folds back at root; squaring it makes the
        // zoom peak at about strength. For 100, root is 10 and the zoom halfway is 100.
        const int64_t z = SYS_PingPong(SYS_Sat32(2 * root * c / n), int32_t(root));
        for (int32_t g = 1; g <= 2; g++) {
            DSP_SetGraphicZoomCenter(g, SCN_W / 2, SCN_H / 2, SYS_Sat32(z * z));
            DSP_SetGraphicMode(g, SCN_ModeWord(SCN_MODE_BLEND, 128));
        }
        break;
    }
    case 12: {
        // Ease-out spin: halfway r is 128 and e is 256 - 64 = 192, three quarters of the way. The
        // full run covers strength * 128, so strength counts half turns.
        const int64_t r = 256 - c * 256 / n;
        const int64_t e = 256 - r * r / 256;
        const int32_t a = Mod256(e * s.strength / 2);
        BlackUnder(SCN_H);
        RotateBack((s.direction & 1) ? a : 256 - a);
        break;
    }
    case 13: {
        int64_t a = -Sine(c * s.speed / 8) * s.strength / 4096;
        if (n > 0) a = a * (n - c) / n;
        RotateBack(Mod256(a + 256));
        break;
    }
    case 14: {
        // The counter is 1 on the first frame, so the rock begins at 0, then goes to +strength, 0
        // and -strength.
        const int64_t steps[4] = {-int64_t(s.strength), 0, int64_t(s.strength), 0};
        RotateBack(Mod256(steps[c % 4] + 256));
        break;
    }
    default:
        break;
    }
}

void BAK_ResetShakeForTests() {
    SceneShake = ShakeState{};
}
