// The scene's background: picture, placement, scroll, transitions, noise and the per-frame effect driver.
#include "engine/scenes/bak.h"

#include <cstdio>

#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_sprite.h"
#include "engine/scenes/bak_effect.h"
#include "engine/scenes/bak_fade.h"
#include "engine/scenes/bak_shake.h"
#include "engine/scenes/chip.h"
#include "engine/scenes/chr.h"
#include "engine/scenes/scene_util.h"
#include "engine/scenes/scn.h"
#include "engine/script/lng.h"
#include "engine/script/message/mes.h"
#include "engine/shell/services/saturate.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/config.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/datafiles/fil.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/images/slot.h"
#include "engine/shell/services/syssave.h"

// Shows the scene's background as graphic 1 from bitmap 0 and moves, recolours and replaces it
// over time. The setters record a request in the shared Scene globals, and BAK_UpdateEffects, run
// once a frame, advances their counters and turns them into display calls. BAK_SetBack loads a
// picture and starts a transition: Prepare captures the old screen, Step draws each frame and
// EndTransition frees the helpers and restores graphic 1. A scroll runs from the placement in
// SceneBack to the target in SceneScroll, which becomes the placement when the scroll ends. The
// time mode and weather go into the file name, so they must be set before the picture is.
BackState SceneBack;
TimeMode SceneTime;
BackTransition SceneTrans;
BackScroll SceneScroll;
NoiseState SceneNoise;

namespace {

constexpr int32_t W = SCN_W;
constexpr int32_t H = SCN_H;

// Decides the form of transition 0: over black the new picture is simply raised, over another
// colour the old one is dimmed first.
bool ColourIsBlack() {
    return SceneFade.r == 0 && SceneFade.g == 0 && SceneFade.b == 0;
}

// Keeps the screen in bitmap 1 and shows it as graphic 2, the outgoing picture that Step moves,
// dims or covers.
void Capture() {
    DSP_CaptureScreen(1, kSceneBpp);
    DSP_SetBmpGraphic(2, 1, 1, 1, -1);
}
// Puts the new picture into layer 2 over the captured one, so that blending graphic 1 in uncovers
// it gradually.
void Swap() {
    DSP_SetGraphicLayer(2, 1);
    DSP_SetGraphicLayer(1, 2);
}

// The low seven bits name the rule picture and the bits from 0x100 up pick its curve and flags:
// kind 130 loads f0002.bmp, and so does 0x182, but with the reversing curve. It goes to bitmap 2,
// which Step uses as the mask.
void LoadRule(uint32_t kind) {
    char name[32];
    std::snprintf(name, sizeof name, "f0%03u.bmp", kind & 127u);
    const RuleChoice rule = BAK_RuleOf(kind);
    DSP_LoadBmpEx(2, IMG_FORMAT_B, name, rule.curve, 256, 128, 128, 128, 0, rule.flags, IMG_GetGrpDir());
}

// Sets up the helper graphics Step expects for this kind. Kinds not listed need no captured
// picture, since their steps touch graphic 1 alone.
void Prepare(uint32_t kind) {
    const bool blend = SysConfig.level != 0;
    if (kind == 0) {
        if (!ColourIsBlack()) {
            Capture();
            // The new picture stays hidden until Step has dimmed the old one, half way through.
            DSP_SetGraphicDisp(1, 0);
        }
    } else if (kind <= 7) {
        // At level 0 there is no capture; Step then uses mesh and blinds modes on graphic 1.
        if (blend) {
            Capture();
            Swap();
        }
    } else if (kind == 12 || (kind >= 15 && kind <= 22) || kind == 24) {
        Capture();
        Swap();
    } else if (kind == 13) {
        Capture();
        // Here the old picture is the one that fades and shrinks, so it goes on top and the new
        // one stays where it is.
        DSP_SetGraphicLayer(2, 2);
    } else if (kind == 23) {
        Capture();
        DSP_SetGraphicLayer(2, 2);
        DSP_LoadBmp(2, IMG_FORMAT_B, "e2000.bmp", nullptr, 256, IMG_GetGrpDir());
        DSP_SetBmpGraphic(3, 2, 3, 1, -1);
    } else if (kind >= 128) {
        LoadRule(kind);
        Capture();
        Swap();
    }
}

// The companion and its half-toned twin play their first animation for ever, each pattern cross-fading
// into the next.
void MakeCompanion() {
    SceneBack.companion = BAK_COMPANION_SHOWN;
    DSP_SetAnimeGraphic(51, 10, 0, 5, 1, 1, 0, 1);
    DSP_SetGraphicPos(51, W / 2, H / 2);
    // The twin, sprite 11, has to be made before graphic 60 is set from it.
    BAK_MakeCompanionTwin();
    DSP_SetAnimeGraphic(60, 11, 0, 6, 0, 1, 0, 1);
    DSP_SetGraphicPos(60, W / 2, H / 2);
}

void EndTransition() {
    SceneTrans.active = 0;
    LNG_RequestResync();
    // Graphics 2 to 4 may still show bitmap 1, so they go before the bitmap does.
    for (int32_t g = 2; g <= 4; g++) DSP_ResetGraphic(g);
    DSP_ResetBmp(1);
    DSP_ResetGraphicMask(1);
    // Steps may have left graphic 1 with another mode, zoom or position, or turned it into a flat
    // rectangle, so it is set up from bitmap 0 again and then placed.
    DSP_SetBmpGraphic(1, 0, 1, 1, -1);
    BAK_SetBackPos(SceneBack.srcX, SceneBack.srcY);
    // The steps of kind 0 end at a level of at most 127, so the colour is brought to 128 here.
    if (SceneTrans.kind == 0) BAK_SetBackColor(128, 128, 128);
    DSP_SetGraphicBright(1, SceneFade.r, SceneFade.g, SceneFade.b);
    // A companion loaded during the change has waited until now to appear; one already shown is
    // built anew.
    if (SceneBack.companion == BAK_COMPANION_LOADED || SceneBack.companion == BAK_COMPANION_SHOWN)
        MakeCompanion();
}

// c runs from 1 to n - 1 and p is c * 256 / n, so p stays within 0 to 255: with n = 60, c = 30
// gives 128. The finished state is not drawn here but by EndTransition.
void Step(uint32_t kind, int64_t c, int64_t n, int64_t p) {
    const bool blend = SysConfig.level != 0;
    const bool deep = kSceneBpp != 16;
    // For rule pictures p is the progress handed to the mask in bitmap 2; this comes before the
    // switch because the kinds have no upper limit.
    if (kind >= 25) {
        DSP_SetGraphicMask(1, 2, SYS_Sat32(p), SceneTrans.param);
        return;
    }
    switch (kind) {
    case 0:
        if (!ColourIsBlack()) {
            // The first half takes the old picture from 128 down to 1, the second the new one from
            // 0 up to 127.
            if (p < 128) {
                DSP_SetGraphicGrey(2, SYS_Sat32(128 - p));
            } else {
                DSP_SetGraphicDisp(2, 0);
                DSP_SetGraphicDisp(1, 1);
                DSP_SetGraphicGrey(1, SYS_Sat32(p - 128));
            }
        } else {
            DSP_SetGraphicGrey(1, SYS_Sat32(p / 2));
        }
        break;
    case 1:
        DSP_SetGraphicMode(1, blend ? SCN_BlendWord(p) : SCN_MeshWord(p));
        break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        DSP_SetGraphicMode(
            1, SCN_ModeAt(blend ? SCN_MODE_SOFTWIPE + int32_t(kind) - 2 : SCN_MODE_BLINDS + int32_t(kind) - 2,
                          p));
        break;
    case 8:
    case 9:
    case 10:
        // Kinds 8 to 10 map to modes 44 to 46, or to 41 to 43 at level 0.
        DSP_SetGraphicMode(1, SCN_ModeAt(int32_t(kind) + (blend ? 36 : 33), p));
        break;
    case 11: {
        // The new picture closes in from zoom 256 to 0, fast at first, while its weight grows
        // slowly. At p = 128, q is 192, so the weight is 32 of 128 and the zoom 64.
        const int64_t q = 256 - p * p / 256;
        const int64_t r = 256 - p;
        DSP_SetGraphicMode(1, blend && deep ? SCN_BlendWord(std::max<int64_t>(128 - q / 2, 0))
                                            : SCN_MeshWord(256 - q));
        DSP_SetGraphicZoomCenter(1, W / 2, H / 2, SYS_Sat32(r * r / 256));
        break;
    }
    case 12: {
        // Rises fast and then levels off: p = 128 already gives 192. The old picture is zoomed by
        // twice that while the new one covers it.
        const int64_t s = 256 - (256 - p) * (256 - p) / 256;
        DSP_SetGraphicMode(1, blend ? SCN_BlendWord(s) : SCN_MeshWord(s));
        DSP_SetGraphicZoomCenter(2, W / 2, H / 2, SYS_Sat32(2 * s));
        break;
    }
    case 13: {
        // Falls from 256 towards 0, so the old picture fades while its zoom runs from 0 to -128;
        // at p = 128, t is 64 and the zoom -96.
        const int64_t t = (256 - p) * (256 - p) / 256;
        if (blend) DSP_SetGraphicMode(2, SCN_BlendWord(t));
        DSP_SetGraphicZoomCenter(2, W / 2, H / 2, SYS_Sat32(t / 2 - 128));
        break;
    }
    case 14: {
        // The new picture grows from zoom -128 to 0 at a weight of at most 32; EndTransition then
        // shows it in full.
        const int64_t u = 256 - p;
        if (blend && deep) DSP_SetGraphicMode(1, SCN_BlendWord(std::max<int64_t>(32 - u / 8, 0)));
        DSP_SetGraphicZoomCenter(1, W / 2, H / 2, SYS_Sat32(-(u * u / 256) / 2));
        break;
    }
    case 15: {
        // Two copies of the old picture drift apart by o each. The left-moving one is split at
        // source column o2: graphic 4 draws the rest opaque beneath graphic 3, so that half-weight
        // blending mixes both copies evenly. At p = 64, o is W / 4, o2 is W / 2 and graphic 4 is W
        // / 2 wide; from p = 128 on its width is 0.
        const int32_t o = SYS_Sat32(W * p / 256);
        const int32_t o2 = std::min(2 * o, W);
        DSP_SetBmpGraphic(1, 0, 1, 1, -1);
        DSP_SetBmpGraphic(2, 1, 3, 1, -1);
        DSP_SetBmpGraphic(3, 1, 3, 1, -1);
        DSP_SetBmpGraphic(4, 1, 2, 1, -1);
        DSP_SetGraphicRect(2, -o, 0, 0, 0, o2, H);
        DSP_SetGraphicRect(3, o, 0, 0, 0, W, H);
        DSP_SetGraphicRect(4, o, 0, o2, 0, std::max(W - 2 * o, 0), H);
        DSP_SetGraphicMode(2, blend ? SCN_BlendWord(128) : SCN_MeshWord(128));
        DSP_SetGraphicMode(3, blend ? SCN_BlendWord(128) : SCN_MeshWord(128));
        break;
    }
    case 16:
    case 17:
    case 18:
    case 19: {
        if (blend) {
            DSP_SetGraphicMode(1, SCN_BlendWord(p));
            DSP_SetGraphicMode(2, SCN_BlendWord(p));
        }
        // Old and new picture move as one strip that slows down towards the end. At p = 128, dy is
        // three quarters of H: for kind 16 the new picture sits at -H / 4 and the old one right
        // below it at 3H / 4.
        const int64_t o = 256 - p;
        const int32_t dy = SYS_Sat32(H - H * o * o / 65536);
        const int32_t dx = SYS_Sat32(W - W * o * o / 65536);
        if (kind == 16) {
            DSP_SetGraphicPos(1, 0, dy - H);
            DSP_SetGraphicPos(2, 0, dy);
        } else if (kind == 17) {
            DSP_SetGraphicPos(1, 0, H - dy);
            DSP_SetGraphicPos(2, 0, -dy);
        } else if (kind == 18) {
            DSP_SetGraphicPos(1, W - dx, 0);
            DSP_SetGraphicPos(2, -dx, 0);
        } else {
            DSP_SetGraphicPos(1, dx - W, 0);
            DSP_SetGraphicPos(2, dx, 0);
        }
        break;
    }
    case 20:
        if (blend) {
            // The low bits carry the strength, held to 255, and the tick above them moves the
            // wave. The word is cut to 16 bits, so the wave repeats after 128 ticks.
            const uint32_t word = uint32_t(std::min<int64_t>(p, 255)) + 512u * FrameClock.tick;
            DSP_SetGraphicMode(2, SCN_ModeWord(SCN_MODE_WAVEH, int32_t(word & 0xFFFFu)));
            DSP_SetGraphicMode(1, SCN_BlendWord(p));
        } else {
            DSP_SetGraphicMode(1, SCN_ModeAt(SCN_MODE_DISSOLVE, p));
        }
        break;
    case 21:
        DSP_SetGraphicMode(1, SCN_ModeAt(SCN_MODE_DISSOLVE, p));
        break;
    case 22:
        DSP_SetGraphicMode(2, SCN_ModeAt(SCN_MODE_RINGWAVE, p));
        DSP_SetGraphicMode(1, SCN_BlendWord(p));
        break;
    case 23: {
        // Progress is counted in 150 steps and o follows it with a cubic slow-down. The old
        // picture is squeezed towards the middle line and disappears once o reaches 120, at step
        // 62 of 150, where e is 88.
        const int64_t e = 150 - c * 150 / n;
        const int64_t o = 150 - e * e * e / 22500;
        if (o < 120) {
            const int32_t top = SYS_Sat32((H / 2) * o / 120);
            DSP_SetGraphicZoom(2, 0, top, W, H - 2 * top);
        } else {
            DSP_SetGraphicDisp(2, 0);
        }
        // Stays 0 up to step 110, then narrows graphic 3 by 10 pixels a side for each step: 390 a
        // side at step 149.
        const int64_t r = std::max<int64_t>(c * 150 / n - 110, 0);
        DSP_SetGraphicZoom(3, SYS_Sat32(10 * r), SYS_Sat32((H / 2) * o / 150), SYS_Sat32(W - 20 * r),
                           SYS_Sat32(H - 2 * (o * 299 / 150)));
        DSP_SetGraphicGrey(3, SYS_Sat32(c * 128 / n));
        DSP_SetGraphicMode(3, SCN_ModeWord(SCN_MODE_ADD, 0));
        // Graphic 1 becomes a black rectangle behind the effect; the new picture is seen only when
        // EndTransition binds bitmap 0 to it again.
        DSP_SetPrimGraphic(1, DSP_KIND_FLAT, DSP_PRIM_RECT, 1, 1);
        DSP_SetGraphicDstRect(1, 0, 0, W, H);
        DSP_SetGraphicGrey(1, 0);
        break;
    }
    case 24: {
        const int32_t o = SYS_Sat32(c * 128 / n);
        int32_t w = 0, h = 0;
        DSP_GetBmpSize(1, &w, &h);
        DSP_SetGraphicRotate(2, W / 2, H / 2, o, o, 0, 0, w, h);
        DSP_SetGraphicMode(2, SCN_BlendWord(32));
        DSP_SetGraphicGrey(2, 128 - o);
        // The new picture is hidden throughout; the turning, darkening capture is drawn at low
        // weight until EndTransition sets graphic 1 up again.
        DSP_SetGraphicDisp(1, 0);
        break;
    }
    default:
        break;
    }
}

// (b * target + (a - b) * current) / a, exact for long scrolls.
int32_t Mix(__int128 a, __int128 b, int64_t target, int64_t current) {
    return SYS_Sat32(int64_t((b * target + (a - b) * current) / a));
}

// A scroll kind is three times the placement plus the easing: 0 to 2 move a plain rectangle, 3 to
// 5 a zoomed one and 6 to 8 four free corners. Anything else counts as plain.
int32_t Placement(int32_t kind) {
    const int32_t p = kind / 3;
    return p == 1 || p == 2 ? p : 0;
}

} // namespace

// 0x100 reverses, 0x200 and 0x400 choose an acceleration, and 0x200 wins when both are set: 0x380
// gives rev_accel1.AMP.
RuleChoice BAK_RuleOf(uint32_t kind) {
    const bool rev = kind & 0x100, a1 = kind & 0x200, a2 = kind & 0x400;
    const char* curve = nullptr;
    if (rev && a1)
        curve = "rev_accel1.AMP";
    else if (rev && a2)
        curve = "rev_accel2.AMP";
    else if (rev)
        curve = "rev.amp";
    else if (a1)
        curve = "accel1.AMP";
    else if (a2)
        curve = "accel2.AMP";
    int32_t flags = 0;
    if (!(rev && !a1 && !a2)) { // "rev.amp" takes no mirror flags
        if (kind & 0x800) flags |= 0x10;
        if (kind & 0x1000) flags |= 0x20;
    }
    return {curve, flags};
}

// The level is passed to the loader with the curve. Unknown effects get no curve and level 256,
// while effect 3 has no curve either but level 0.
ToneChoice BAK_BackTone(int32_t effect) {
    switch (effect) {
    case 1:
        return {"sepia.amp", 0};
    case 2:
        return {"nega.amp", 256};
    case 3:
        return {nullptr, 0};
    case 4:
        return {"blue.amp", 128};
    case 5:
        return {"red.amp", 128};
    case 6:
        return {"green.amp", 128};
    case 7:
        return {"blue2.amp", 128};
    case 8:
        return {"brown.amp", 128};
    case 9:
        return {"sepia_half.AMP", 128};
    case 10:
        return {"black.AMP", 256};
    case 11:
        return {"wendavor.AMP", 256};
    default:
        return {nullptr, 256};
    }
}

// Characters differ from the background in effects 10 and 11 alone, which take the same curve at
// level 0 instead of 256.
ToneChoice BAK_CharTone(int32_t effect) {
    if (effect == 10) return {"black.AMP", 0};
    if (effect == 11) return {"wendavor.AMP", 0};
    return BAK_BackTone(effect);
}

void BAK_SetWeatherMode(int32_t mode) {
    SceneTime.weather = mode;
}
// Packs both values into one number: time 2 and effect 3 give 14, which BAK_SetBack takes apart as
// 14 % 4 and 14 / 4. This works for times 0 to 3. It also clears both overrides, so those have to
// be set afterwards.
void BAK_SetTimeMode(int32_t time, int32_t effect) {
    SceneTime.mode = SYS_Sat32(int64_t(time) + 4 * int64_t(effect));
    SceneTime.backOverride = -1;
    SceneTime.charOverride = -1;
}
void BAK_SetTimeBack(int32_t time, int32_t effect) {
    SceneTime.backOverride = SYS_Sat32(int64_t(time) + 4 * int64_t(effect));
}
void BAK_SetTimeChar(int32_t time, int32_t effect) {
    SceneTime.charOverride = SYS_Sat32(int64_t(time) + 4 * int64_t(effect));
}

// Four places share one scene in different seasons, and any member of a group, or its special
// place, gives the same answer for a date: place 2 on 10 March gives 78, on 20 April 2, in July 4.
// From 10000 on the rest is taken as it is, without regard to the date.
int32_t BAK_GetSeasonPlace(int32_t place) {
    if (place >= 10000) return place % 10000;
    int32_t group = -1, special = 0;
    if ((place >= 1 && place <= 4) || place == 78) group = 1, special = 78;
    if ((place >= 5 && place <= 8) || place == 79) group = 5, special = 79;
    if ((place >= 34 && place <= 37) || place == 80) group = 34, special = 80;
    if ((place >= 48 && place <= 51) || place == 81) group = 48, special = 81;
    if (group < 0) return place;
    const int32_t month = ScriptFlags[0], day = ScriptFlags[1];
    if (month == 3) {
        if (day >= 1 && day <= 15) return special;
        if (day >= 16 && day <= 28) return group + 2;
        return group;
    }
    if (month == 4) {
        if (day >= 1 && day <= 15) return group;
        if (day >= 16 && day <= 27) return group + 1;
        return group + 3;
    }
    return group + 3;
}

// number is the place times ten plus a variant; -1 clears the stage and -2 loads the current
// picture again. transition -1 means a direct change.
void BAK_SetBack(int32_t number, int32_t x, int32_t y, int32_t transition, int32_t keepChars, int32_t kind,
                 int32_t frames, int32_t param) {
    const int32_t scaled = AVG_ScaleFrames(frames);
    if (number < -2) number = -1; // not a picture: clears the stage as -1 does
    // Keeps the number as asked for, before the season changes it; a reload leaves it alone.
    const int32_t requested = number == -2 ? SceneBack.requested : number;
    if (SceneBack.shown && number == SceneBack.number && transition == -1) return;
    CHR_ClearStage(0);
    const int32_t tm = SceneTime.backOverride != -1 ? SceneTime.backOverride : SceneTime.mode;
    SceneTime.loaded = SceneTime.mode;
    if (number == -1) return;
    if (number == -2) number = SceneBack.number;
    // After BAK_GetBack the current number is -1, so a reload has no file to go to.
    if (number < 0) return;
    char file[48];
    const char* folder = "grp";
    if (kind == BAK_PICTURE_EVENT_V || kind == BAK_PICTURE_EVENT_H) {
        SYS_SetViewFlag(kind - 1, number);
        std::snprintf(file, sizeof file, kind == BAK_PICTURE_EVENT_V ? "v%06d.tga" : "h%06d.tga", number);
    } else {
        // The season replaces the place and keeps the variant. With number 123, time 2 and weather
        // 1 the file is b012213.bmp.
        number = SYS_Sat32(int64_t(BAK_GetSeasonPlace(number / 10)) * 10 + number % 10);
        folder = "bak";
        std::snprintf(file, sizeof file, "b%03d%1d%1d%1d.bmp", number / 10, tm % 4, SceneTime.weather,
                      number % 10);
        char tone[48];
        std::snprintf(tone, sizeof tone, "b%03d%1d%1d%1d.amp", number / 10, tm % 4, SceneTime.weather,
                      number % 10);
        SceneBack.toneName = tone;
    }
    const int32_t place = number / 10;
    // These are the first places of the seasonal groups, which BAK_GetSeasonPlace gives for 1 to
    // 15 April and the last days of March.
    if (place == 1 || place == 5 || place == 34 || place == 48)
        BAK_SetSakura(32, 0, 0, 0);
    else if (!AVG_IsWeatherActive())
        BAK_StopSakura();
    const ToneChoice tone = BAK_BackTone(tm / 4);
    const int32_t loaded = DSP_LoadBmp(0, kSceneDepthCode, file, tone.file, tone.level, folder);
    std::string anim;
    // The companion animation has the picture's name with another extension and gets the same tone
    // curve, so that both match.
    FIL_ChangeExt(anim, file, "ani");
    if (FIL_DataExists("grp", anim.c_str())) {
        SceneBack.companion = BAK_COMPANION_LOADED;
        DSP_LoadSprite(10, anim.c_str(), -1, tone.file, tone.level);
    } else {
        SceneBack.companion = BAK_COMPANION_NONE;
    }
    // Without a picture no transition starts, and the scroll and placement below are not touched.
    if (!loaded) return;
    SceneBack.shown = 1;
    SceneBack.number = number;
    SceneBack.requested = requested;
    SceneBack.kind = kind;
    SceneBack.zoom = 0;
    SceneScroll = BackScroll{};
    // Bitmap 8 keeps the picture without characters. It has to be copied before
    // CHR_DrawCharsIntoBack runs, because scrolls restore bitmap 0 from it.
    DSP_CopyBmp(8, 0);
    DSP_SetBmpGraphic(1, 0, 1, 1, -1);
    BAK_SetBackPos(x, y);
    if (keepChars) {
        CHR_ResetMarkedChars();
        CHR_DrawCharsIntoBack(x, y, keepChars);
    } else {
        for (int32_t i = 0; i < CHR_SLOTS; i++) CHR_FreeChar(i);
        SceneBack.wide = 0;
    }
    if (transition != -1) {
        const uint32_t k = uint32_t(transition);
        // With no frames to show, nothing is captured and the first BAK_UpdateBack ends the
        // transition.
        if (scaled > 0)
            Prepare(k);
        else if (k >= 128)
            LoadRule(k);
        SceneTrans.active = 1;
        SceneTrans.kind = k;
        SceneTrans.param = param;
        SceneTrans.counter = 0;
        // Stored unscaled, since BAK_UpdateBack scales it itself; storing the scaled count would
        // apply the factor twice.
        SceneTrans.frames = frames;
    } else if (SceneBack.companion == BAK_COMPANION_LOADED) {
        MakeCompanion();
    }
    DSP_SetGraphicBright(1, SceneFade.r, SceneFade.g, SceneFade.b);
    // Transitions move graphics past the edges, so all four are clipped to the scene.
    for (int32_t g = 1; g <= 4; g++) DSP_SetGraphicClip(g, 0, 0, W, H);
}

void BAK_MakeCompanionTwin() {
    // 128 leaves the fade colour as it is: a fade of 128 with a half tone of 64 gives 64.
    const int64_t half = SysConfig.half_tone;
    DSP_CopySprite(11, 10, nullptr, 256, SYS_Sat32(SceneFade.r * half / 128),
                   SYS_Sat32(SceneFade.g * half / 128), SYS_Sat32(SceneFade.b * half / 128));
}

// Leaves the text alone when BAK_SetBack would find the same picture with no transition and return
// early as well.
void BAK_PrepareBackChange(int32_t number, int32_t transition) {
    if (SceneBack.shown && SceneBack.number == number && transition == -1) return;
    MES_ClearHalfTone();
    MES_SetTextVisible(0);
    LNG_RequestResync();
}

void BAK_UpdateBack() {
    BackTransition& t = SceneTrans;
    if (!t.active) return;
    int64_t n = AVG_ScaleFrames(t.frames);
    // Over a colour, kind 0 has two halves, and doubling gives each the full time.
    if ((t.kind == 0 && !ColourIsBlack()) || (t.kind == 20 && t.frames == -2 && SysConfig.level == 1)) n *= 2;
    if (t.counter < INT32_MAX) t.counter++;
    const int64_t c = t.counter;
    // Also ends a transition of zero or negative length on its first frame, before Step could
    // divide by n.
    if (c >= n) {
        EndTransition();
        return;
    }
    Step(t.kind, c, n, c * 256 / n);
}

int32_t BAK_IsBackChanging() {
    return SceneTrans.active;
}

// Turns what is on the screen into the background. It has no picture number, so -1 is stored.
void BAK_GetBack() {
    CHR_ClearStage(1);
    LNG_RequestResync();
    DSP_CaptureScreen(0, kSceneBpp);
    DSP_SetBmpGraphic(1, 0, 1, 1, -1);
    SceneBack.shown = 1;
    SceneBack.number = -1;
    SceneBack.kind = BAK_PICTURE_BACKGROUND;
    SceneBack.zoom = 0;
    SceneScroll.kind = 0;
    SceneScroll.x = 0;
    SceneScroll.y = 0;
}

void BAK_ResetBack() {
    CHR_ClearStage(0);
}

void BAK_SetBackPos(int32_t x, int32_t y) {
    BackState& b = SceneBack;
    b.zoom = 0;
    b.srcX = x;
    b.srcY = y;
    b.srcW = W;
    b.srcH = H;
    // The corners after the top left one, in the order top right, bottom left, bottom right, as
    // BAK_SetBackQuad takes them. Storing them here lets a later quad scroll start from a plain
    // placement.
    const int32_t c[6] = {
        SYS_Sat32(int64_t(x) + W), y, x, SYS_Sat32(int64_t(y) + H), SYS_Sat32(int64_t(x) + W),
        SYS_Sat32(int64_t(y) + H)};
    for (int i = 0; i < 6; i++) b.corners[i] = c[i];
    DSP_SetGraphicRect(1, 0, 0, x, y, W, H);
}

void BAK_SetBackPosZ(int32_t x, int32_t y, int32_t w, int32_t h) {
    // The scroll divides by the stored width and height, so a size that is not positive must not
    // get into SceneBack.
    if (w <= 0 || h <= 0) {
        DBG_Print("BAK_SetBackPosZ: size %d x %d is not positive\n", w, h);
        return;
    }
    BackState& b = SceneBack;
    b.zoom = 1;
    b.srcX = x;
    b.srcY = y;
    b.srcW = w;
    b.srcH = h;
    const int32_t c[6] = {
        SYS_Sat32(int64_t(x) + w), y, x, SYS_Sat32(int64_t(y) + h), SYS_Sat32(int64_t(x) + w),
        SYS_Sat32(int64_t(y) + h)};
    for (int i = 0; i < 6; i++) b.corners[i] = c[i];
    DSP_SetGraphicZoomRect(1, 0, 0, W, H, x, y, w, h);
}

void BAK_SetBackQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                     int32_t y3) {
    BackState& b = SceneBack;
    b.zoom = 1;
    b.srcX = x0;
    b.srcY = y0;
    const int32_t c[6] = {x1, y1, x2, y2, x3, y3};
    for (int i = 0; i < 6; i++) b.corners[i] = c[i];
    DSP_SetGraphicQuad(1, 0, 0, W, 0, 0, H, W, H, x0, y0, x1, y1, x2, y2, x3, y3);
}

// Records the target and restarts the counter; nothing moves until the next BAK_UpdateBackScroll.
// The size matters only to the zoomed kinds, so it is checked for them alone.
void BAK_SetBackScroll(int32_t x, int32_t y, int32_t w, int32_t h, int32_t frames, int32_t kind) {
    if (Placement(kind) == 1 && (w <= 0 || h <= 0)) {
        DBG_Print("BAK_SetBackScroll: size %d x %d is not positive\n", w, h);
        return;
    }
    BackScroll& s = SceneScroll;
    s.active = 1;
    s.x = x;
    s.y = y;
    s.w = w;
    s.h = h;
    const int32_t c[6] = {
        SYS_Sat32(int64_t(x) + w), y, x, SYS_Sat32(int64_t(y) + h), SYS_Sat32(int64_t(x) + w),
        SYS_Sat32(int64_t(y) + h)};
    for (int i = 0; i < 6; i++) s.corners[i] = c[i];
    s.kind = kind;
    s.counter = 0;
    s.frames = frames;
}

void BAK_SetBackScrollQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                           int32_t y3, int32_t frames, int32_t easing) {
    BackScroll& s = SceneScroll;
    s.active = 1;
    s.x = x0;
    s.y = y0;
    const int32_t c[6] = {x1, y1, x2, y2, x3, y3};
    for (int i = 0; i < 6; i++) s.corners[i] = c[i];
    // Adding 6 moves the kind into the range Placement reads as four free corners.
    s.kind = SYS_Sat32(int64_t(easing) + 6);
    s.counter = 0;
    s.frames = frames;
    // Restores the picture without characters, so that they are not warped along with it.
    DSP_CopyBmp(0, 8);
}

// Places the picture at the scroll's target, or again at its current placement when useTarget is
// 0. In both cases the last scroll's kind decides which form is used.
void BAK_ApplyBackPos(int32_t useTarget) {
    if (!SceneBack.shown) return;
    const BackScroll& s = SceneScroll;
    const BackState& b = SceneBack;
    const int32_t place = Placement(s.kind);
    const int32_t x = useTarget ? s.x : b.srcX, y = useTarget ? s.y : b.srcY;
    const int32_t w = useTarget ? s.w : b.srcW, h = useTarget ? s.h : b.srcH;
    int32_t c[6];
    for (int i = 0; i < 6; i++) c[i] = useTarget ? s.corners[i] : b.corners[i];
    if (place == 0)
        BAK_SetBackPos(x, y);
    else if (place == 1)
        BAK_SetBackPosZ(x, y, w, h);
    else
        BAK_SetBackQuad(x, y, c[0], c[1], c[2], c[3], c[4], c[5]);
    DSP_CopyBmp(0, 8);
}

void BAK_UpdateBackScroll() {
    BackScroll& s = SceneScroll;
    if (!s.active) return;
    const int64_t n = AVG_Frames30Skip(s.frames);
    if (s.counter < INT32_MAX) s.counter++;
    const int64_t c = s.counter;
    if (c >= n) {
        s.active = 0;
        BAK_ApplyBackPos(1);
        // Must follow BAK_ApplyBackPos, which has just restored bitmap 0 without characters and
        // moved SceneBack to the target.
        CHR_DrawCharsIntoBack(SceneBack.srcX, SceneBack.srcY, 1);
        return;
    }
    __int128 a = n, b = c;
    // Easing 1 starts slowly and 2 ends slowly: half way through they have covered a quarter and
    // three quarters of the distance. Kinds outside 0 to 5 move evenly.
    const int32_t easing = s.kind >= 0 && s.kind <= 5 ? s.kind % 3 : 0;
    if (easing == 1) {
        a = __int128(n) * n;
        b = __int128(c) * c;
    } else if (easing == 2) {
        a = __int128(n) * n;
        b = a - __int128(n - c) * (n - c);
    }
    const BackState& cur = SceneBack;
    const int32_t place = Placement(s.kind);
    if (place == 0) {
        // Only the graphic moves. SceneBack keeps the starting point until the end; updating it
        // here would make each frame start from the last one and bend the motion.
        DSP_SetGraphicRect(1, 0, 0, Mix(a, b, s.x, cur.srcX), Mix(a, b, s.y, cur.srcY), W, H);
    } else if (place == 1) {
        if (s.w <= 0 || s.h <= 0 || cur.srcW <= 0 || cur.srcH <= 0) return;
        int32_t iw = 0, ih = 0;
        DSP_GetBmpSize(0, &iw, &ih);
        // Mixes where the whole bitmap lands on the screen instead of the source window: a window
        // at x = 100 that is W / 2 wide puts the bitmap at -200 and at twice its width.
        const int64_t tx = int64_t(s.x) * W / s.w, cx = int64_t(cur.srcX) * W / cur.srcW;
        const int64_t ty = int64_t(s.y) * H / s.h, cy = int64_t(cur.srcY) * H / cur.srcH;
        const int64_t tw = int64_t(iw) * W / s.w, cw = int64_t(iw) * W / cur.srcW;
        const int64_t th = int64_t(ih) * H / s.h, ch = int64_t(ih) * H / cur.srcH;
        DSP_SetGraphicZoomRect(1, SYS_Sat32(-int64_t(Mix(a, b, tx, cx))),
                               SYS_Sat32(-int64_t(Mix(a, b, ty, cy))), Mix(a, b, tw, cw), Mix(a, b, th, ch),
                               0, 0, iw, ih);
    } else {
        int32_t q[6];
        for (int i = 0; i < 6; i++) q[i] = Mix(a, b, s.corners[i], cur.corners[i]);
        DSP_SetGraphicQuad(1, 0, 0, W, 0, 0, H, W, H, Mix(a, b, s.x, cur.srcX), Mix(a, b, s.y, cur.srcY),
                           q[0], q[1], q[2], q[3], q[4], q[5]);
    }
}

int32_t BAK_IsBackScrolling() {
    return SceneScroll.active;
}

// Ignores its arguments and places the picture at once; nothing runs over time, so
// BAK_WaitBackCScope can answer 1 straight away.
void BAK_SetBackCScope(int32_t, int32_t) {
    BAK_ApplyBackPos(0);
}
int32_t BAK_WaitBackCScope() {
    return 1;
}
void BAK_LockBackCScope(int32_t) {}
void BAK_UpdateCScope() {}
void BAK_UpdateCScopeChar() {}

namespace {
// Covers graphic 2 as well, so that a captured picture in a transition gets the same noise.
void NoiseOn(int64_t level) {
    for (int32_t g = 1; g <= 2; g++) DSP_SetGraphicMode(g, SCN_ModeAt(SCN_MODE_NOISE, level));
}
void NoiseOff() {
    SceneNoise = NoiseState{};
    for (int32_t g = 1; g <= 2; g++) DSP_SetGraphicMode(g, SCN_ModeWord(SCN_MODE_COPY, 0));
}
} // namespace

void BAK_SetNoise(int32_t on, int32_t level, int32_t frames) {
    NoiseState& s = SceneNoise;
    if (on) {
        s.level = level;
        if (frames > 0) {
            s.state = BAK_NOISE_FADING_IN;
            s.frames = frames;
            s.counter = 0;
        } else {
            s.state = BAK_NOISE_ON;
            NoiseOn(level);
        }
        return;
    }
    // Returning here keeps a needless switch-off from resetting the modes of graphics 1 and 2.
    if (s.state == BAK_NOISE_OFF) return;
    if (frames > 0) {
        s.state = BAK_NOISE_FADING_OUT;
        s.frames = frames;
        s.counter = 0;
    } else {
        NoiseOff();
    }
}

void BAK_UpdateNoise() {
    NoiseState& s = SceneNoise;
    if (s.state == BAK_NOISE_FADING_IN) {
        s.counter++;
        // Rises evenly from 0: level 80 over 20 frames gives 20 at the fifth.
        if (s.frames > 0) NoiseOn(int64_t(s.counter) * s.level / s.frames);
        if (s.counter >= s.frames) {
            s.state = BAK_NOISE_ON;
            s.counter = 0;
        }
    }
    // Not an else branch, so the frame that completes the fade-in already shows the full level.
    if (s.state == BAK_NOISE_ON) {
        NoiseOn(s.level);
    } else if (s.state == BAK_NOISE_FADING_OUT) {
        s.counter++;
        if (s.frames > 0) NoiseOn(s.level - int64_t(s.counter) * s.level / s.frames);
        if (s.counter >= s.frames) NoiseOff();
    }
}

// Reports that no noise fade is running, whether the noise is on or off.
int32_t BAK_IsNoiseSteady() {
    return SceneNoise.state == BAK_NOISE_OFF || SceneNoise.state == BAK_NOISE_ON;
}

void BAK_HideForSystemScreen() {
    DSP_SetGraphicDisp(2, 0);
    for (int32_t g = 223; g <= 422; g++) DSP_SetGraphicDisp(g, 0);
}
void BAK_ShowPrevScreen() {
    // Brings back graphic 2 alone; graphics 223 to 422 stay hidden.
    DSP_SetGraphicDisp(2, 1);
}

void BAK_UpdateEffects() {
    CHR_UpdateCharCopies();
    // Runs before the transition: both set the modes of graphics 1 and 2, and in this order the
    // transition's mode stands for the frame.
    BAK_UpdateNoise();
    BAK_UpdateFade();
    if (!ChipBackActive) {
        BAK_UpdateBack();
        BAK_UpdateBackScroll();
        BAK_UpdateCScope();
    } else if (SceneTrans.active) {
        // While a transition runs, the chip background and its characters advance only in frames
        // where this call returns nonzero.
        if (CHR_UpdateChipBackShow()) {
            CHR_UpdateChipBack();
            CHR_UpdateChipChars();
        }
    } else {
        CHR_UpdateChipBack();
        CHR_UpdateChipChars();
    }
    // Shake and ripple come last, after the background has been placed for this frame.
    BAK_UpdateShake();
    BAK_UpdateRipple();
}

// Resets the five globals defined here; the fade colour and the display's graphics keep their
// state.
void BAK_ResetModuleForTests() {
    SceneBack = BackState{};
    SceneTime = TimeMode{};
    SceneTrans = BackTransition{};
    SceneScroll = BackScroll{};
    SceneNoise = NoiseState{};
}
