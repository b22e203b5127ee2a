// Picture commands: backgrounds and event pictures, fades, shakes, flashes and noise, screen effects,
// SetBmp pictures and AVI layers, standing characters and the chip scene. Handlers pass slots, characters,
// chip numbers and channels on as the script gives them; the scene operations check them.
#include "engine/script/cmd_patterns.h"
#include "engine/script/lng_cmd_scene.h"

#include <cstdio>

#include "engine/display/manager/dsp.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/bak_bmp.h"
#include "engine/scenes/bak_effect.h"
#include "engine/scenes/bak_fade.h"
#include "engine/scenes/bak_shake.h"
#include "engine/scenes/chip.h"
#include "engine/scenes/chr.h"
#include "engine/scenes/scn.h"
#include "engine/script/lng.h"
#include "engine/shell/services/state.h"

// Turns the script's picture commands into calls of the background, effect, SetBmp, character and
// chip scene operations. A handler mostly reorders its arguments, fills in defaults for omitted
// ones, and then either goes on at once or starts an operation and stays on its instruction until
// a settled test passes. Many operations have two commands, a short and a long name, which may
// differ in defaults, fixed values or in whether they wait. LangAviChannel is kept between
// commands: CMD_SetAvi sets it, and the commands that end or await an AVI layer use it.
// LNG_SceneHandlerRows ties the handlers to their opcodes.
int32_t LangAviChannel = 0;

namespace {

using namespace cmdpat;

// Sums and products of script values wrap as 32-bit words instead of overflowing.
int32_t Wrap(uint32_t v) {
    return int32_t(v);
}
// A mode word: level in the high 16 bits, mode below, built without shifting a negative number.
int32_t ModeWord(int32_t level, int32_t mode) {
    // Level 2 with mode 1 gives 0x20001. The mode is not masked, so one above 0xFFFF or below 0
    // also sets bits of the level half.
    return Wrap(uint32_t(level) << 16 | uint32_t(mode));
}

bool BackSettled() {
    return !BAK_IsBackChanging();
}
bool FadeSettled() {
    return !BAK_IsFading();
}

// Picture number of the background commands: place x 10 + variant, an omitted variant adding nothing.
int32_t PictureNumber() {
    // Place 12 with variant 3 gives 123, and 120 when the variant is omitted.
    return Wrap(uint32_t(Val(1)) * 10u + uint32_t(Arg(2, 0)));
}
// "B" keeps a place of -1 as -1: the stage is cleared.
int32_t BackNumber() {
    // Without this test, -1 would become -10 like any other product.
    return Val(1) == -1 ? -1 : PictureNumber();
}

// The steps of a two-frame change in the command's in-progress byte.
constexpr uint8_t kChangeIdle = 0;
// Idle must be 0, the value the in-progress bytes are cleared to before a script starts.
constexpr uint8_t kChangePrepared = 1;
// Must stay the highest step, because the end test takes everything from here up as waiting.
constexpr uint8_t kChangeWaiting = 2;

// The two-frame change: the dispatch that finds the byte idle prepares the change (and the frame ends), the
// one that finds it prepared sets the picture; from then on the command waits for the change to end. A byte
// holding anything else counts as the waiting step.
template <class Set> void TwoFrameChange(int32_t number, int32_t transition, Set set) {
    // The step lives in the opcode's in-progress byte, so it survives between dispatches while pc
    // stays on the instruction.
    uint8_t& step = Busy();
    if (step == kChangeIdle) {
        step = kChangePrepared;
        // Only prepares: the step is now 1, the test below fails, and the handler returns without
        // Next. The picture itself is set at the next dispatch.
        BAK_PrepareBackChange(number, transition);
    } else if (step == kChangePrepared) {
        step = kChangeWaiting;
        set();
    }
    // Not an else branch: the dispatch that sets the picture also tests for the end, so a change
    // that is over at once costs no further dispatch.
    if (step >= kChangeWaiting && BackSettled()) {
        // Back to idle, or the next use of the command would skip its preparation and only wait.
        step = kChangeIdle;
        Next();
    }
}
// The one-step forms: both calls at the first dispatch, then the wait.
template <class Set> void OneStepChange(int32_t number, int32_t transition, Set set) {
    // Both calls share one dispatch here, so no frame passes between preparing the change and
    // setting the picture, unlike in TwoFrameChange.
    StartThenWait(
        [&] {
            BAK_PrepareBackChange(number, transition);
            set();
        },
        BackSettled);
}

// "B", "BT", "BC", "BCT": transition, place, variant, frames, x, y, param.
void SetBackFromPlace(int32_t number, int32_t keepChars) {
    // BAK_SetBack takes x and y before the transition, while the script gives them after the
    // frames, so the indexes are out of order on purpose. Omitted frames pass -2 and an omitted
    // param 128.
    BAK_SetBack(number, Arg(4, 0), Arg(5, 0), Val(0), keepChars, 0, Arg(3, -2), Arg(6, 128));
}
// "V", "H", "VT", "HT": transition, picture, variant, frames, keepChars, x, y, param.
void SetEventPicture(int32_t kind) {
    // keepChars sits at argument 4 here, which moves x, y and param one place behind their
    // positions in SetBackFromPlace.
    BAK_SetBack(PictureNumber(), Arg(5, 0), Arg(6, 0), Val(0), Arg(4, 0), kind, Arg(3, -2), Arg(7, 128));
}

// The fades that may go on without waiting: done when the fade has ended or no-wait is not 0.
void FadeMaybeWaiting(int32_t r, int32_t g, int32_t b, int32_t frames, int noWaitArg) {
    // noWaitArg is the index of the no-wait argument, not its value, because the commands have it
    // in different places. When that argument is not 0, the wait ends without asking about the
    // fade.
    StartThenWait([&] { BAK_SetFade(r, g, b, frames); },
                  [&] { return Arg(noWaitArg, 0) != 0 || FadeSettled(); });
}

// The first two parameters choose the form: in or out, and white or not. They are fixed by the
// command, while the script's own arguments start at Val(0).
void PatternFade(int32_t in, int32_t white) {
    StartThenWait(
        [&] {
            BAK_SetPatternFade(in, white, Val(0), Val(1), Arg(2, 0), Arg(3, 0), Arg(4, 400), Arg(5, 300));
        },
        FadeSettled);
}

void Flash() {
    // Waits on the screen fade test, not on the one behind FadeSettled that the fade commands use.
    StartThenWait([] { BAK_SetFlash(Val(0), Val(1), Val(2), Val(3), Val(4)); },
                  [] { return !BAK_IsScreenFading(); });
}

// Image format of "SetBmp": 0 stays 0, 2 asks for 32 bits (16 on a 16-bit screen), anything else the
// screen's own.
int32_t SetBmpImageFormat(int32_t format) {
    // The result is bytes per pixel less one: a 16-bit screen gives 16 / 8 - 1 = 1 and a 32-bit
    // screen 3. Format 0 is passed through before that rule.
    if (format == 0) return 0;
    if (format == 2) return CompositionDepth == 16 ? 1 : 3;
    return CompositionDepth / 8 - 1;
}

// Locate of "C" and "CW" when omitted: where the character stands now, or 1 when it is not shown.
int32_t LocateOrCurrent(int i, int32_t chr) {
    if (!IsBlank(i)) return Val(i);
    // A negative answer means the character is not shown, and then 1 is used.
    const int32_t current = CHR_GetCharLocate(chr);
    return current >= 0 ? current : 1;
}
bool CharSettled() {
    // Takes the character from argument 0, so only commands that have the character there may use
    // it.
    return CHR_IsCharBusy(Val(0)) == 0;
}

// A chip character's file number as the decimal text the chip loader reads.
struct ChipFileName {
    // The longest int32, -2147483648, needs 12 bytes with its terminator.
    char text[16];
};
// Returned by value, so the text lives only to the end of the calling statement; a pointer to it
// must not be stored past the call it is passed to.
ChipFileName ChipFile(int32_t number) {
    ChipFileName f{};
    std::snprintf(f.text, sizeof f.text, "%d", number);
    return f;
}

} // namespace

// ---- backgrounds and pictures ----

void CMD_B() {
    // The same number goes to the preparation and to the picture itself, so both must come from
    // BackNumber for a place of -1 to clear the stage.
    TwoFrameChange(BackNumber(), Val(0), [] { SetBackFromPlace(BackNumber(), 0); });
}
void CMD_BT() {
    // Uses PictureNumber, so a place of -1 is multiplied like any other here; only "B" keeps it.
    OneStepChange(PictureNumber(), Val(0), [] { SetBackFromPlace(PictureNumber(), 0); });
}
void CMD_BC() {
    // The 1 is keepChars, the one difference from "B" apart from its handling of place -1.
    TwoFrameChange(PictureNumber(), Val(0), [] { SetBackFromPlace(PictureNumber(), 1); });
}
void CMD_BCT() {
    OneStepChange(PictureNumber(), Val(0), [] { SetBackFromPlace(PictureNumber(), 1); });
}
// Reads only transition, place and variant; position, frames and param are fixed at the values "B"
// uses when they are omitted.
void CMD_BR() {
    TwoFrameChange(PictureNumber(), Val(0),
                   [] { BAK_SetBack(PictureNumber(), 0, 0, Val(0), 0, 0, -2, 128); });
}
// Like "BR", but keeps the characters and takes the frames from argument 3.
void CMD_BF() {
    TwoFrameChange(PictureNumber(), Val(0),
                   [] { BAK_SetBack(PictureNumber(), 0, 0, Val(0), 1, 0, Arg(3, -2), 128); });
}
void CMD_V() {
    // Kind 1 marks the pictures of "V" and "VT", kind 2 those of "H" and "HT".
    TwoFrameChange(PictureNumber(), Val(0), [] { SetEventPicture(1); });
}
void CMD_H() {
    TwoFrameChange(PictureNumber(), Val(0), [] { SetEventPicture(2); });
}
void CMD_VT() {
    OneStepChange(PictureNumber(), Val(0), [] { SetEventPicture(1); });
}
void CMD_HT() {
    OneStepChange(PictureNumber(), Val(0), [] { SetEventPicture(2); });
}

void CMD_SetBack() {
    // The picture number is used as given, without the place and variant arithmetic, and no
    // preparation call comes first.
    StartThenWait([] { BAK_SetBack(Val(0), 0, 0, Val(1), 0, 0, -2, 128); }, BackSettled);
}
void CMD_SetBack2() {
    // keepChars is read from argument 5 and the frames from argument 6.
    StartThenWait([] { BAK_SetBack(Val(0), Val(1), Val(2), Val(3), Val(5), 0, Val(6), 128); }, BackSettled);
}
void CMD_SetCg() {
    // As CMD_SetBack but with kind 1, the kind "V" uses.
    StartThenWait([] { BAK_SetBack(Val(0), 0, 0, Val(1), 0, 1, -2, 128); }, BackSettled);
}
void CMD_SetCg2() {
    StartThenWait([] { BAK_SetBack(Val(0), Val(1), Val(2), Val(3), 0, 1, -2, 128); }, BackSettled);
}

void CMD_BD() {
    Immediate(BAK_ResetBack);
}

// The screen becomes the background one dispatch after the resync request.
void CMD_GetBack() {
    uint8_t& step = Busy();
    if (step == 0) {
        step = 1;
        LNG_RequestResync();
        // Returns without Next, so the same instruction comes round again and takes the second
        // half below.
        return;
    }
    // Reset before leaving, so the next "GetBack" starts with its resync request again.
    step = 0;
    BAK_GetBack();
    Next();
}

void CMD_SetBackPos() {
    Immediate([] { BAK_SetBackPos(Val(0), Val(1)); });
}
void CMD_SetBackPosZ() {
    Immediate([] { BAK_SetBackPosZ(Val(0), Val(1), Val(2), Val(3)); });
}

void CMD_S() {
    // The target size is the whole screen, so this scroll moves without zooming; CMD_Z takes a
    // size of its own.
    StartThenWait([] { BAK_SetBackScroll(Val(0), Val(1), kScreenWidth, kScreenHeight, Val(2), Val(3)); },
                  [] { return !BAK_IsBackScrolling(); });
}
void CMD_SetBackScroll() {
    StartThenWait([] { BAK_SetBackScroll(Val(0), Val(1), kScreenWidth, kScreenHeight, Val(2), Val(3)); },
                  [] { return !BAK_IsBackScrolling(); });
}
void CMD_Z() {
    StartThenWait(
        [] { BAK_SetBackScroll(Val(0), Val(1), Val(2), Val(3), Val(4), Wrap(uint32_t(Val(5)) + 3u)); },
        [] { return !BAK_IsBackScrolling(); });
}
void CMD_SetBackScrollZ() {
    StartThenWait(
        [] { BAK_SetBackScroll(Val(0), Val(1), Val(2), Val(3), Val(4), Wrap(uint32_t(Val(5)) + 3u)); },
        [] { return !BAK_IsBackScrolling(); });
}

void CMD_SetBackCScope() {
    Immediate([] { BAK_SetBackCScope(Val(0), -1); });
}
// The scope feature only re-applies the background position, so there is nothing to wait for.
void CMD_WaitBackCScope() {
    Next();
}
void CMD_LockBackCScope() {
    Immediate([] { BAK_LockBackCScope(Val(0)); });
}

void CMD_SetWeatherMode() {
    Immediate([] { BAK_SetWeatherMode(Arg(0, 0)); });
}
void CMD_SetTimeMode() {
    Immediate([] { BAK_SetTimeMode(Arg(0, 0), Arg(1, 0)); });
}
void CMD_SetTimeBack() {
    Immediate([] { BAK_SetTimeBack(Arg(0, 0), Arg(1, 0)); });
}
void CMD_SetTimeChar() {
    Immediate([] { BAK_SetTimeChar(Arg(0, 0), Arg(1, 0)); });
}

// ---- fades, shakes, flashes and noise ----

void CMD_FI() {
    // A fade in runs to 128 in each colour and a fade out to 0. "FI" and "FO" pass -1 as frames,
    // "FIF" and "FOF" the script's value.
    StartThenWait([] { BAK_SetFade(128, 128, 128, -1); }, FadeSettled);
}
void CMD_FIF() {
    StartThenWait([] { BAK_SetFade(128, 128, 128, Val(0)); }, FadeSettled);
}
void CMD_FO() {
    StartThenWait([] { BAK_SetFade(0, 0, 0, -1); }, FadeSettled);
}
void CMD_FOF() {
    StartThenWait([] { BAK_SetFade(0, 0, 0, Val(0)); }, FadeSettled);
}
void CMD_FB() {
    StartThenWait([] { BAK_SetFade(Val(0), Val(1), Val(2), Val(3)); }, FadeSettled);
}
void CMD_SetBackFadeIn() {
    FadeMaybeWaiting(128, 128, 128, Val(0), 1);
}
void CMD_SetBackFadeOut() {
    FadeMaybeWaiting(0, 0, 0, Val(0), 1);
}
void CMD_SetBackFadeRGB() {
    // Colour and frames take arguments 0-3, so the no-wait argument is number 4 here and number 1
    // in the two commands above.
    FadeMaybeWaiting(Val(0), Val(1), Val(2), Val(3), 4);
}

void CMD_PFI() {
    PatternFade(1, 0);
}
void CMD_PFO() {
    PatternFade(0, 0);
}
void CMD_PWI() {
    PatternFade(1, 1);
}
void CMD_PWO() {
    PatternFade(0, 1);
}

void CMD_Q() {
    // The last value is fixed at 256, which is also what CMD_SetShake uses when its argument 4 is
    // omitted, so the two then act alike.
    StartThenWait([] { BAK_SetShake(Val(0), Val(1), Val(2), Val(3), 256); },
                  [] { return !BAK_IsShakeWaiting(); });
}
void CMD_SetShake() {
    StartThenWait([] { BAK_SetShake(Val(0), Val(1), Val(2), Val(3), Arg(4, 256)); },
                  [] { return !BAK_IsShakeWaiting(); });
}
void CMD_StopShake() {
    Immediate(BAK_StopShake);
}

void CMD_F() {
    Flash();
}
void CMD_SetFlash() {
    Flash();
}

void CMD_SetNoise() {
    // Waits until the noise is steady, not until it is over, so it can still be on screen when the
    // script continues.
    StartThenWait([] { BAK_SetNoise(Val(0), Arg(1, 32), Arg(2, 30)); },
                  [] { return BAK_IsNoiseSteady() != 0; });
}

// ---- screen effects ----

void CMD_R() {
    // Weather kind 0 is fixed, so the arguments start one place earlier than in CMD_SetWeather.
    Immediate([] { BAK_SetWeather(0, Val(0), Val(1), Val(2), 0); });
}
void CMD_SetWeather() {
    Immediate([] { BAK_SetWeather(Val(0), Val(1), Val(2), Val(3), 0); });
}
void CMD_RC() {
    // Adjusts wind, speed and count through separate calls and does not set the weather anew.
    Immediate([] {
        BAK_SetWeatherWind(Val(0));
        BAK_SetWeatherSpeed(Val(1));
        BAK_SetWeatherCount(Val(2));
    });
}
void CMD_ChangeWeather() {
    CMD_RC();
}
void CMD_RR() {
    // Only an answer of 1 ends the wait; any other value has BAK_FinishWeather called again at the
    // next dispatch.
    StartThenWait(BAK_ResetWeather, [] { return BAK_FinishWeather() == 1; });
}
void CMD_ResetWeather() {
    StartThenWait(BAK_ResetWeather, [] { return BAK_FinishWeather() == 1; });
}
void CMD_SetSakura() {
    Immediate([] { BAK_SetSakura(Val(0), Val(1), Val(2), 1); });
}
void CMD_StopSakura() {
    Immediate(BAK_StopSakura);
}
void CMD_LF() {
    Immediate([] { BAK_SetLensFrea(Val(0), Val(1), Val(2)); });
}
void CMD_SetLensFrea() {
    CMD_LF();
}

void CMD_WE() {
    StartThenWait([] { BAK_SetWavEffect(Val(0), Val(1), Arg(2, 0)); },
                  [] { return BAK_IsWavEffectDone() != 0; });
}
// Whatever the script gives, the wave runs at strength 128 over 30 frames, kind 0; zeros stay zeros.
void CMD_SetWavEffect() {
    StartThenWait(
        [] {
            // Arguments 200 and 90 become 128 and 30, while 0 and 90 become 0 and 30: each value
            // is tested on its own.
            const int32_t strength = Val(0) != 0 ? 128 : 0;
            const int32_t frames = Val(1) != 0 ? 30 : 0;
            BAK_SetWavEffect(strength, frames, 0);
        },
        [] { return BAK_IsWavEffectDone() != 0; });
}
void CMD_WER() {
    Immediate(BAK_ResetWavEffect);
}
void CMD_ResetWavEffect() {
    CMD_WER();
}

void CMD_SetWarp() {
    StartThenWait(
        [] {
            BAK_SetWarp(Arg(0, 0), Arg(1, 128), Arg(2, 60), Arg(3, 1), Arg(4, 1), Arg(5, 400), Arg(6, 300),
                        Arg(7, 256));
        },
        [] { return !BAK_IsWarpActive(); });
}
void CMD_ResetWarp() {
    // Does not cut the warp off: it passes a repeat value, 1 when omitted, and then waits until
    // the warp is no longer active.
    StartThenWait([] { BAK_SetWarpRepeat(Arg(0, 1)); }, [] { return !BAK_IsWarpActive(); });
}

void CMD_SetRipple() {
    Immediate([] { BAK_SetRipple(Val(0), Val(1), Val(2), 255); });
}
void CMD_SetRippleSet() {
    Immediate([] { BAK_SetRippleSet(Val(0), Val(1), Arg(2, 0)); });
}
void CMD_WaitRipple() {
    WaitUntil(!BAK_IsRippleActive());
}
void CMD_SetRippleLost() {
    // Waits for the ripple's losing phase to end, a different test from the one in CMD_WaitRipple.
    StartThenWait(BAK_SetRippleLost, [] { return !BAK_IsRippleLost(); });
}
void CMD_VIB() {
    Next();
}

// ---- SetBmp pictures and AVI layers ----

void CMD_SetBmp() {
    Immediate([] {
        // The sixth value is fixed at -1 here, where CMD_SetBmpEx passes its argument 5 or 1. In
        // return this form lets the script give the second text and the two values after it, which
        // the other fixes.
        BAK_SetBmp(Val(0), SetBmpImageFormat(Val(1)), Text(2), Val(3), Val(4), -1, Text(5), Arg(6, 256),
                   Arg(7, 128), Text(8));
    });
}
void CMD_SetBmpEx() {
    Immediate([] {
        BAK_SetBmp(Val(0), SetBmpImageFormat(Val(1)), Text(2), Val(3), Val(4), Arg(5, 1), "", 256, 128,
                   Text(6));
    });
}
void CMD_SetBmp4Bmp() {
    Next();
}
// A primitive spread over the whole screen in the slot's graphic.
void CMD_SetBmpPrim() {
    Immediate([] {
        // Slot n draws with graphic 523 + n, so slot 5 uses 528. The addition is unsigned so an
        // extreme slot number wraps instead of overflowing.
        DSP_SetPrimGraphic(Wrap(uint32_t(Val(0)) + 523u), Val(1), Val(2), Val(3), 1);
        BAK_SetBmpZoom(Val(0), 0, 0, kScreenWidth, kScreenHeight);
        LNG_RequestResync();
    });
}
void CMD_ResetBmp() {
    Immediate([] { BAK_ResetBmp(Val(0)); });
}
void CMD_ResetBmpAll() {
    Immediate([] {
        // Goes through the full slot range, so slots that were never set are reset too.
        for (int32_t slot = 0; slot < SETBMP_SLOTS; slot++) BAK_ResetBmp(slot);
    });
}
void CMD_SetBmpAnime() {
    // The script's arguments 2, 3 and 4 go in as 4, 2, 3; keep that order when changing the call.
    Immediate([] { BAK_SetBmpAnime(Val(0), 0, Text(1), Arg(4, 1), Arg(2, 0), Val(3)); });
}
void CMD_ResetBmpAnime() {
    // Resets the whole slot with the same call as a still picture, not just its animation.
    CMD_ResetBmp();
}
void CMD_WaitBmpAnime() {
    WaitUntil(BAK_IsBmpAnimeDone(Val(0)) != 0);
}
void CMD_SetBmpDisp() {
    Immediate([] { BAK_SetBmpDisp(Val(0), Val(1)); });
}
void CMD_SetBmpLayer() {
    Immediate([] { BAK_SetBmpLayer(Val(0), Val(1)); });
}
void CMD_SetBmpParam() {
    // Argument 1 is the mode and argument 2 the level; with the level omitted the word is just the
    // mode.
    Immediate([] { BAK_SetBmpParam(Val(0), ModeWord(Arg(2, 0), Val(1))); });
}
void CMD_SetBmpRevParam() {
    Immediate([] { BAK_SetBmpRevParam(Val(0), Val(1)); });
}
// r is clamped first; g and b default to the clamped r.
void CMD_SetBmpBright() {
    Immediate([] {
        int32_t r = Val(1);
        // Clamped before it serves as a default: r = 300 becomes 255, and omitted g and b become
        // 255 too. Values the script gives for g and b are passed on unclamped.
        r = r < 0 ? 0 : r > 255 ? 255 : r;
        BAK_SetBmpBright(Val(0), r, Arg(2, r), Arg(3, r));
    });
}
void CMD_SetBmpMove() {
    Immediate([] { BAK_SetBmpMove(Val(0), Val(1), Val(2)); });
}
void CMD_SetBmpPos() {
    Immediate([] { BAK_SetBmpPos(Val(0), Val(1), Val(2), Val(3), Val(4), Val(5), Val(6)); });
}
void CMD_SetBmpZoom() {
    Immediate([] { BAK_SetBmpZoom(Val(0), Val(1), Val(2), Val(3), Val(4)); });
}
void CMD_SetBmpZoom2() {
    Immediate([] { BAK_SetBmpZoom2(Val(0), Val(1), Val(2), Val(3)); });
}

void CMD_SetAvi() {
    Immediate([] {
        // Remembered because CMD_ResetAvi and CMD_WaitAvi take no channel argument. A second
        // "SetAvi" on another channel therefore moves both commands to that one.
        LangAviChannel = Val(0);
        BAK_SetAvi(Val(0), Val(1), Val(2), Val(3), Text(4));
    });
}
void CMD_ResetAvi() {
    Immediate([] { BAK_ResetAvi(LangAviChannel); });
}
void CMD_WaitAvi() {
    WaitUntil(BAK_IsAviDone(LangAviChannel) != 0);
}
void CMD_SetAviFull() {
    Next();
}
void CMD_WaitAviFull() {
    Next();
}

// ---- standing characters (the script gives kind before layer) ----

void CMD_C() {
    StartThenWait(
        [] {
            const int32_t chr = Val(0);
            // Kind -1 becomes 0 and -2 becomes -1. The cases are tested on the script's own value,
            // so a -2 is not turned into 0 by way of -1.
            const int32_t kind = Val(3) == -1 ? 0 : Val(3) == -2 ? -1 : Val(3);
            // CHR_SetChar wants the layer before the kind, so argument 4 goes in ahead of the kind
            // from argument 3.
            CHR_SetChar(chr, Val(1), LocateOrCurrent(2, chr), Arg(4, 0), kind, Arg(5, 128), Arg(6, 256),
                        Val(7));
        },
        CharSettled);
}
void CMD_SetChar() {
    Immediate([] {
        // An omitted locate is always 1 here, even when the character already stands elsewhere;
        // "C" and "CW" keep its current place. The command does not wait.
        CHR_SetChar(Val(0), Val(1), Arg(2, 1), Arg(4, 0), Arg(3, 0), Arg(5, 128), Arg(6, 256), Val(7));
    });
}
void CMD_CW() {
    Immediate([] {
        const int32_t chr = Val(0);
        // Kind is fixed at 3, so the layer and the values after it sit one argument earlier than
        // in "C".
        CHR_SetChar(chr, Val(1), LocateOrCurrent(2, chr), Arg(3, 0), 3, Arg(4, 128), Arg(5, 256), -1);
    });
}
void CMD_CR() {
    StartThenWait([] { CHR_ResetChar(Val(0), Arg(1, 0), Val(2)); }, CharSettled);
}
void CMD_ResetChar() {
    Immediate([] { CHR_ResetChar(Val(0), Arg(1, 0), Val(2)); });
}
void CMD_CRW() {
    // Uses the same fixed 3 for leaving that "CW" uses for entering, and does not wait either.
    Immediate([] { CHR_ResetChar(Val(0), 3, -1); });
}
void CMD_CP() {
    StartThenWait([] { CHR_SetCharPose(Val(0), Val(1), Arg(2, 0), -1); }, CharSettled);
}
void CMD_SetCharPose() {
    // Reads no third argument and does not wait, while "CP" does both.
    Immediate([] { CHR_SetCharPose(Val(0), Val(1), 0, -1); });
}
void CMD_CL() {
    StartThenWait([] { CHR_SetCharLocate(Val(0), Val(1), Val(2)); }, CharSettled);
}
void CMD_SetCharLocate() {
    // Passes -1 where "CL" passes its argument 2.
    Immediate([] { CHR_SetCharLocate(Val(0), Val(1), -1); });
}
void CMD_CY() {
    StartThenWait([] { CHR_SetCharLayer(Val(0), Val(1)); }, CharSettled);
}
void CMD_SetCharLayer() {
    Immediate([] { CHR_SetCharLayer(Val(0), Val(1)); });
}
void CMD_CB() {
    StartThenWait([] { CHR_SetCharBright(Val(0), Val(1), Val(2)); }, CharSettled);
}
void CMD_CA() {
    StartThenWait([] { CHR_SetCharAlpha(Val(0), Val(1), Val(2)); }, CharSettled);
}
void CMD_WaitChar() {
    // The test is evaluated anew at each dispatch, so the command needs no start step.
    WaitUntil(CharSettled());
}

// ---- chip scene ----

void CMD_ShowChipBack() {
    // Waits on the same test as the background commands, since the chip scene appears through a
    // background change.
    StartThenWait([] { CHR_ShowChipBack(Arg(0, 0), Arg(1, -2)); }, BackSettled);
}
void CMD_PoseChipBack() {
    Immediate(CHR_PoseChipBack);
}
void CMD_PlayChipBack() {
    Immediate(CHR_PlayChipBack);
}
void CMD_SetChipBack() {
    Immediate([] { CHR_SetChipBack(Val(0), Val(1), Val(2), Val(3), Val(4)); });
}
void CMD_SetChipParts() {
    Immediate([] {
        CHR_SetChipParts(Val(0), Val(1), Val(2), Val(3), Val(4), Val(5), Val(6), Val(7), Val(8), Val(9),
                         Val(10), ModeWord(Arg(12, 0), Arg(11, 0)));
    });
}
void CMD_SetChipScroll() {
    Immediate([] { CHR_SetChipScroll(Val(0), Val(1), Val(2), Val(3)); });
}
void CMD_SetChipScroll2() {
    Immediate([] { CHR_SetChipScroll2(Val(0), Val(1), Val(2), Val(3)); });
}
void CMD_SetChipScrollSpeed() {
    Immediate([] { CHR_SetChipScrollSpeed(Val(0), Val(1), Val(2)); });
}
void CMD_WaitChipScroll() {
    WaitUntil(CHR_IsChipScrolling() == 0);
}
void CMD_WaitChipScrollSpeed() {
    WaitUntil(!CHR_IsChipScrollMoving());
}
void CMD_SetChipCharCash() {
    Immediate([] { CHR_SetChipCharCash(Val(0), ChipFile(Val(1)).text); });
}
void CMD_ResetChipCharCash() {
    Immediate(CHR_ResetChipCharCash);
}
void CMD_SetChipChar() {
    // The file number is passed as decimal text, so 7 becomes "7" without padding or extension.
    Immediate([] { CHR_SetChipChar(Val(0), ChipFile(Val(1)).text, Val(2), Val(3), 1, Val(4), Val(5)); });
}
void CMD_SetChipCharAni() {
    Immediate([] { CHR_SetChipCharAni(Val(0), ChipFile(Val(1)).text, 1, Val(2)); });
}
void CMD_ResetChipChar() {
    Immediate([] { CHR_ResetChipChar(Val(0)); });
}
void CMD_SetChipCharParam() {
    // Mode and level come in the same order as in CMD_SetBmpParam, but the level has no default
    // here.
    Immediate([] { CHR_SetChipCharParam(Val(0), ModeWord(Val(2), Val(1))); });
}
void CMD_SetChipCharBright() {
    Immediate([] { CHR_SetChipCharBright(Val(0), Val(1), Val(2), Val(3)); });
}
void CMD_SetChipCharMove() {
    Immediate([] { CHR_SetChipCharMove(Val(0), Val(1), Val(2), Val(3)); });
}
void CMD_SetChipCharMove2() {
    Immediate([] { CHR_SetChipCharMove2(Val(0), Val(1), Val(2), Val(3)); });
}
void CMD_SetChipCharMoveSpeed() {
    Immediate([] { CHR_SetChipCharMoveSpeed(Val(0), Val(1), Val(2), Val(3)); });
}
void CMD_GetChipCharMove() {
    Immediate([] {
        // Start at 0 so the script's registers get a defined value even if the getter writes
        // nothing.
        int32_t x = 0, y = 0;
        CHR_GetChipCharMove(Val(0), &x, &y);
        LangArg[1].aux = x;
        LangArg[2].aux = y;
    });
}
void CMD_GetChipCharMoveSpeed() {
    Immediate([] {
        int32_t x = 0, y = 0;
        CHR_GetChipCharMoveSpeed(Val(0), &x, &y);
        LangArg[1].aux = x;
        LangArg[2].aux = y;
    });
}
void CMD_CopyChipCharPos() {
    Immediate([] { CHR_CopyChipCharPos(Val(0), Val(1)); });
}
void CMD_SetChipCharRev() {
    Immediate([] { CHR_SetChipCharRev(Val(0), Val(1)); });
}
void CMD_ThroughChipCharAni() {
    Immediate([] { CHR_ThroughChipCharAni(Val(0)); });
}
// An omitted "through" keeps the loop running here, while the two animation waits below break it.
void CMD_WaitChipCharRepeat() {
    StartThenWait(
        [] {
            // The loop is released before the wait begins, so the wait watches a loop that has
            // already been told to end. Both an omitted argument and 0 leave it running.
            if (!IsBlank(1) && Val(1) != 0) CHR_ThroughChipCharAni(Val(0));
            CHR_StartChipCharRepeatWait(Val(0));
        },
        [] { return !CHR_IsChipCharRepeating(Val(0)); });
}
void CMD_WaitChipCharAni() {
    StartThenWait(
        [] {
            // Only an explicit 0 leaves the loop running, since this test has no check for an
            // omitted argument.
            if (Val(1) != 0) CHR_ThroughChipCharAni(Val(0));
        },
        [] { return CHR_GetChipCharAniState(Val(0)) == 0; });
}
void CMD_WaitChipCharAniLoop() {
    StartThenWait(
        [] {
            if (Val(1) != 0) CHR_ThroughChipCharAni(Val(0));
            // Differs from CMD_WaitChipCharAni in this call alone; both then wait for the
            // animation state to become 0.
            CHR_StartChipCharAniLoopWait(Val(0));
        },
        [] { return CHR_GetChipCharAniState(Val(0)) == 0; });
}
void CMD_WaitChipCharMove() {
    WaitUntil(!CHR_IsChipCharMoving(Val(0)));
}
void CMD_SetSoundEvent() {
    Immediate([] { CHR_SetSoundEvent(Val(0), Val(1), Val(2), Val(3), Val(4), Val(5), Arg(6, 0)); });
}
void CMD_SetSoundEventVolume() {
    // An omitted last argument counts as 255.
    Immediate([] { CHR_SetSoundEventVolume(Val(0), Val(1), Val(2), Arg(3, 255)); });
}
// Called on every dispatch; on once the drop effect reports its end.
void CMD_SetPotaPota() {
    WaitUntil(CHR_SetPotaPota(Arg(0, 2), Arg(1, 5), Arg(2, 128)) != 0);
}
// The low 16 bits, sign-extended.
void CMD_SetMatrix() {
    // 65535 becomes -1, and 98304 (0x18000) loses its top bit and becomes -32768.
    Immediate([] { MatrixValue = int16_t(uint16_t(uint32_t(Val(0)) & 0xFFFFu)); });
}

// A short command and its long counterpart have separate opcodes, so each has its own in-progress
// byte even where they share a handler body. Opcodes must stay below kLangOpFlagCount (298); the
// highest here is 292.
const LangHandlerRow LNG_SceneHandlerRows[] = {
    // backgrounds and pictures
    {64, CMD_B},
    {65, CMD_BT},
    {66, CMD_BC},
    {67, CMD_BCT},
    {69, CMD_BR},
    {70, CMD_BF},
    {71, CMD_V},
    {72, CMD_H},
    {286, CMD_VT},
    {287, CMD_HT},
    {171, CMD_SetBack},
    {172, CMD_SetBack2},
    {173, CMD_SetCg},
    {174, CMD_SetCg2},
    {68, CMD_BD},
    {170, CMD_GetBack},
    {175, CMD_SetBackPos},
    {176, CMD_SetBackPosZ},
    {73, CMD_S},
    {177, CMD_SetBackScroll},
    {74, CMD_Z},
    {178, CMD_SetBackScrollZ},
    {179, CMD_SetBackCScope},
    {180, CMD_WaitBackCScope},
    {181, CMD_LockBackCScope},
    {136, CMD_SetWeatherMode},
    {137, CMD_SetTimeMode},
    {138, CMD_SetTimeBack},
    {139, CMD_SetTimeChar},
    // fades, shakes, flashes and noise
    {75, CMD_FI},
    {76, CMD_FIF},
    {77, CMD_FO},
    {78, CMD_FOF},
    {79, CMD_FB},
    {182, CMD_SetBackFadeIn},
    {183, CMD_SetBackFadeOut},
    {184, CMD_SetBackFadeRGB},
    {80, CMD_PFI},
    {81, CMD_PFO},
    {82, CMD_PWI},
    {83, CMD_PWO},
    {84, CMD_Q},
    {185, CMD_SetShake},
    {186, CMD_StopShake},
    {85, CMD_F},
    {187, CMD_SetFlash},
    {277, CMD_SetNoise},
    // screen effects
    {122, CMD_R},
    {220, CMD_SetWeather},
    {123, CMD_RC},
    {221, CMD_ChangeWeather},
    {124, CMD_RR},
    {222, CMD_ResetWeather},
    {291, CMD_SetSakura},
    {292, CMD_StopSakura},
    {125, CMD_LF},
    {223, CMD_SetLensFrea},
    {126, CMD_WE},
    {224, CMD_SetWavEffect},
    {127, CMD_WER},
    {225, CMD_ResetWavEffect},
    {226, CMD_SetWarp},
    {227, CMD_ResetWarp},
    {281, CMD_SetRipple},
    {282, CMD_SetRippleSet},
    {283, CMD_WaitRipple},
    {284, CMD_SetRippleLost},
    {289, CMD_VIB},
    // SetBmp pictures and AVI layers
    {229, CMD_SetBmp},
    {230, CMD_SetBmpEx},
    {231, CMD_SetBmp4Bmp},
    {232, CMD_SetBmpPrim},
    {233, CMD_ResetBmp},
    {234, CMD_ResetBmpAll},
    {235, CMD_SetBmpAnime},
    {236, CMD_ResetBmpAnime},
    {237, CMD_WaitBmpAnime},
    {246, CMD_SetBmpDisp},
    {247, CMD_SetBmpLayer},
    {248, CMD_SetBmpParam},
    {249, CMD_SetBmpRevParam},
    {250, CMD_SetBmpBright},
    {251, CMD_SetBmpMove},
    {252, CMD_SetBmpPos},
    {253, CMD_SetBmpZoom},
    {254, CMD_SetBmpZoom2},
    {241, CMD_SetAvi},
    {242, CMD_ResetAvi},
    {243, CMD_WaitAvi},
    {244, CMD_SetAviFull},
    {245, CMD_WaitAviFull},
    // standing characters
    {86, CMD_C},
    {188, CMD_SetChar},
    {93, CMD_CW},
    {87, CMD_CR},
    {189, CMD_ResetChar},
    {94, CMD_CRW},
    {88, CMD_CP},
    {190, CMD_SetCharPose},
    {89, CMD_CL},
    {191, CMD_SetCharLocate},
    {90, CMD_CY},
    {192, CMD_SetCharLayer},
    {91, CMD_CB},
    {92, CMD_CA},
    {193, CMD_WaitChar},
    // chip scene
    {141, CMD_ShowChipBack},
    {142, CMD_PoseChipBack},
    {143, CMD_PlayChipBack},
    {144, CMD_SetChipBack},
    {145, CMD_SetChipParts},
    {146, CMD_SetChipScroll},
    {147, CMD_SetChipScroll2},
    {148, CMD_SetChipScrollSpeed},
    {149, CMD_WaitChipScroll},
    {150, CMD_WaitChipScrollSpeed},
    {151, CMD_SetChipCharCash},
    {152, CMD_ResetChipCharCash},
    {153, CMD_SetChipChar},
    {154, CMD_SetChipCharAni},
    {155, CMD_ResetChipChar},
    {156, CMD_SetChipCharParam},
    {157, CMD_SetChipCharBright},
    {158, CMD_SetChipCharMove},
    {159, CMD_SetChipCharMove2},
    {160, CMD_SetChipCharMoveSpeed},
    {161, CMD_GetChipCharMove},
    {162, CMD_GetChipCharMoveSpeed},
    {163, CMD_CopyChipCharPos},
    {164, CMD_SetChipCharRev},
    {165, CMD_ThroughChipCharAni},
    {166, CMD_WaitChipCharRepeat},
    {167, CMD_WaitChipCharAni},
    {168, CMD_WaitChipCharAniLoop},
    {169, CMD_WaitChipCharMove},
    {259, CMD_SetSoundEvent},
    {260, CMD_SetSoundEventVolume},
    {261, CMD_SetPotaPota},
    {140, CMD_SetMatrix},
};
// Computed from the array, so a new row is counted without further changes.
const int32_t LNG_SceneHandlerRowCount =
    int32_t(sizeof LNG_SceneHandlerRows / sizeof LNG_SceneHandlerRows[0]);

void CMD_ResetSceneForTests() {
    // The AVI channel is the only value kept here between commands; the in-progress bytes belong
    // to the machine and are cleared by its own reset.
    LangAviChannel = 0;
}
