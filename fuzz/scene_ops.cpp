// Bytes read as a sequence of background, fade, shake, standing-character, screen-effect, overlay-picture,
// AVI-layer and chip-scene operations with arbitrary numbers, each followed by one frame of the scene
// effects, the characters, the effects the main game steps and the screen fade; at most 32 operations, and
// at most one frame with ripple rings and one chip-background show (three of each for one input in four).
//
// Input: one op byte followed by its arguments as 4 little-endian bytes each (a short input reads 0); a
// name is a length byte (0-47) followed by that many bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/display/drw.h"
#include "engine/display/manager/dsp.h"
#include "engine/blit/ripple.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/bak_bmp.h"
#include "engine/scenes/bak_effect.h"
#include "engine/scenes/bak_fade.h"
#include "engine/scenes/bak_shake.h"
#include "engine/scenes/chip.h"
#include "engine/scenes/chr.h"
#include "engine/scenes/scn.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/images/slot.h"
#include "fuzz/fuzz.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/engine/scene_reset.h"

namespace {

// Turns an input into a run of engine calls: Call decodes one operation through a Reader and
// carries it out, then the driver steps the scene once. The engine's scene is global and outlives
// an input, so Reset runs before the first input and after each one. The seeds are written by Put
// and PutName, which must produce the very bytes Call reads, single flag bytes included. An
// operation's number is its place in this list, so inserting one in the middle changes what
// existing corpus files mean.
enum Op : uint8_t {
    kSetBack,
    kFakeBack,
    kSetBackPos,
    kSetBackPosZ,
    kSetBackQuad,
    kSetBackScroll,
    kSetBackScrollQuad,
    kApplyBackPos,
    kSetNoise,
    kSetTimeMode,
    kSetTimeBack,
    kSetTimeChar,
    kSetWeatherMode,
    kGetBack,
    kSetShake,
    kStopShake,
    kSetFade,
    kSetPatternFade,
    kSetBackColor,
    kSetChar,
    kResetChar,
    kSetCharPose,
    kSetCharLocate,
    kSetCharLayer,
    kSetCharBright,
    kSetCharAlpha,
    kDrawCharsIntoBack,
    kSetCharsOffset,
    kSkip,
    // screen effects
    kSetWeather,
    kSetSakura,
    kResetWeather,
    kWeatherTargets,
    kFinishWeather,
    kSetLensFrea,
    kEndLensFrea,
    kSetWarp,
    kSetWarpRepeat,
    kEndWarp,
    kSetWavEffect,
    kResetWavEffect,
    kSetRipple,
    kSetRippleSet,
    kSetRippleLost,
    kDropRipple,
    kSetScreenFade,
    kSetFlash,
    // overlay pictures and AVI layers
    kSetBmp,
    kSetBmpAnime,
    kResetBmp,
    kBmpSetters,
    kRestoreBmpSlot,
    kSetAvi,
    kResetAvi,
    // chip scene
    kSetChipBack,
    kSetChipParts,
    kShowChipBack,
    kPauseChipBack,
    kSetChipScroll,
    kSetChipChar,
    kSetChipCharAni,
    kChipCharCash,
    kResetChipChar,
    kChipCharSetters,
    kChipCharMoves,
    kChipCharWaits,
    kSetSoundEvent,
    kPlayChipCharEvent,
    kSetPotaPota,
    kSetMatrix,
    kClearStage,
    // Has to stay last, because Call reduces the op byte modulo this value. With 71 operations,
    // byte 75 selects number 4, kSetBackQuad.
    kOpCount
};

// A cursor over the input, which it does not own. n is the number of bytes left and the only
// bound, so the other readers go through Byte().
struct Reader {
    const uint8_t* p;
    size_t n;
    // At the end p and n stay put and the result is 0. An operation cut short therefore still
    // runs, with zeros for what is missing, and the driver's loop stops after it.
    uint8_t Byte() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    int32_t Int() {
        uint32_t v = 0;
        // The bytes are joined as unsigned, so the top one cannot overflow a signed shift: FE FF
        // FF FF gives -2, and a lone 05 at the end of the input gives 5.
        for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
        return int32_t(v);
    }
    // A name of up to 47 bytes, any bytes but the terminating zero.
    const char* Name(char (&buf)[48]) {
        // The remainder keeps the length at 47 or less, which leaves room for the terminator: a
        // length byte of 50 reads 2 characters. A zero among them ends the string early, but the
        // rest is still consumed.
        const int len = Byte() % 48;
        for (int i = 0; i < len; i++) buf[i] = char(Byte());
        buf[len] = 0;
        return buf;
    }
};

// How many chip-background shows an input may still run: each copies the screen and renders a whole frame,
// as much as dozens of other operations; the ones past the limit read their numbers and do nothing.
int g_chipShowsLeft = 0;

// The answer Skip() gives the engine. kSkip sets it to 0 or 1 for the rest of the input, and
// Reset() clears it so that it does not leak into the next.
int32_t g_skip = 0;
// Registered as a plain function pointer, which can carry no state, so it reads the global.
int32_t Skip() {
    return g_skip;
}

// Installs the process-wide hooks on the first input; later calls return at once.
void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    // An empty sink discards the debug text.
    plat::SetDebugSink([](std::string_view) {});
    AVG_SetSkipTest(&Skip);
}

// Decodes and runs one operation. Numbers go to the engine unclamped, so its own range checks are
// what is exercised. How many numbers an operation reads does not depend on which branch it then
// takes, so the operations after it decode the same way.
void Call(Reader& r) {
    const uint8_t op = r.Byte() % kOpCount;
    int32_t a[16];
    // Keeps the slots that take() does not fill at a defined value.
    for (int i = 0; i < 16; i++) a[i] = 0;
    // Fills a[0] to a[count - 1] and uses up 4 * count input bytes. count must not exceed 16; the
    // largest here is 12, for kSetChipParts.
    auto take = [&](int count) {
        for (int i = 0; i < count; i++) a[i] = r.Int();
    };
    switch (op) {
    case kSetBack:
        take(8);
        BAK_SetBack(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        break;
    case kFakeBack:
        // A picture as a load leaves it, without a file.
        DSP_CreateBmp(0, IMG_FORMAT_F, 64, 48);
        DSP_CopyBmp(8, 0);
        DSP_SetBmpGraphic(1, 0, 1, 1, -1);
        // Set directly, because this operation makes no BAK_SetBack call.
        SceneBack.shown = 1;
        break;
    case kSetBackPos:
        take(2);
        BAK_SetBackPos(a[0], a[1]);
        break;
    case kSetBackPosZ:
        take(4);
        BAK_SetBackPosZ(a[0], a[1], a[2], a[3]);
        break;
    case kSetBackQuad:
        take(8);
        BAK_SetBackQuad(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        break;
    case kSetBackScroll:
        take(6);
        BAK_SetBackScroll(a[0], a[1], a[2], a[3], a[4], a[5]);
        break;
    case kSetBackScrollQuad:
        take(10);
        BAK_SetBackScrollQuad(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
        break;
    case kApplyBackPos:
        take(1);
        BAK_ApplyBackPos(a[0]);
        break;
    case kSetNoise:
        take(3);
        BAK_SetNoise(a[0], a[1], a[2]);
        break;
    case kSetTimeMode:
        take(2);
        BAK_SetTimeMode(a[0], a[1]);
        break;
    case kSetTimeBack:
        take(2);
        BAK_SetTimeBack(a[0], a[1]);
        break;
    case kSetTimeChar:
        take(2);
        BAK_SetTimeChar(a[0], a[1]);
        break;
    case kSetWeatherMode:
        take(1);
        BAK_SetWeatherMode(a[0]);
        break;
    case kGetBack:
        BAK_GetBack();
        break;
    case kSetShake:
        take(5);
        BAK_SetShake(a[0], a[1], a[2], a[3], a[4]);
        break;
    case kStopShake:
        BAK_StopShake();
        break;
    case kSetFade:
        take(4);
        BAK_SetFade(a[0], a[1], a[2], a[3]);
        break;
    case kSetPatternFade:
        take(8);
        BAK_SetPatternFade(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        break;
    case kSetBackColor:
        take(3);
        BAK_SetBackColor(a[0], a[1], a[2]);
        break;
    case kSetChar:
        take(8);
        CHR_SetChar(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        break;
    case kResetChar:
        take(3);
        CHR_ResetChar(a[0], a[1], a[2]);
        break;
    case kSetCharPose:
        take(4);
        CHR_SetCharPose(a[0], a[1], a[2], a[3]);
        break;
    case kSetCharLocate:
        take(3);
        CHR_SetCharLocate(a[0], a[1], a[2]);
        break;
    case kSetCharLayer:
        take(2);
        CHR_SetCharLayer(a[0], a[1]);
        break;
    case kSetCharBright:
        take(3);
        CHR_SetCharBright(a[0], a[1], a[2]);
        break;
    case kSetCharAlpha:
        take(3);
        CHR_SetCharAlpha(a[0], a[1], a[2]);
        break;
    case kDrawCharsIntoBack:
        take(3);
        CHR_DrawCharsIntoBack(a[0], a[1], a[2]);
        break;
    case kSetCharsOffset:
        take(3);
        CHR_SetCharsOffset(a[0], a[1], a[2]);
        break;
    case kSkip:
        // A single byte, not a 4-byte number, of which only the low bit counts.
        g_skip = r.Byte() & 1;
        break;
    case kSetWeather:
        take(5);
        BAK_SetWeather(a[0], a[1], a[2], a[3], a[4]);
        break;
    case kSetSakura:
        take(4);
        BAK_SetSakura(a[0], a[1], a[2], a[3]);
        break;
    case kResetWeather:
        // One flag byte: 1 stops the sakura, 0 resets the weather.
        if (r.Byte() & 1)
            BAK_StopSakura();
        else
            BAK_ResetWeather();
        break;
    case kWeatherTargets:
        take(3);
        // All three targets change between two frames, with no update in between.
        BAK_SetWeatherWind(a[0]);
        BAK_SetWeatherSpeed(a[1]);
        BAK_SetWeatherCount(a[2]);
        break;
    case kFinishWeather:
        BAK_FinishWeather();
        // The answer is dropped; the query runs here to meet the state right after the finish,
        // before any update.
        AVG_IsWeatherActive();
        break;
    case kSetLensFrea:
        take(3);
        BAK_SetLensFrea(a[0], a[1], a[2]);
        break;
    case kEndLensFrea:
        BAK_EndLensFrea();
        break;
    case kSetWarp:
        take(8);
        BAK_SetWarp(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        break;
    case kSetWarpRepeat:
        take(1);
        BAK_SetWarpRepeat(a[0]);
        // Queried at once, so it also runs when no warp has been set.
        BAK_IsWarpActive();
        break;
    case kEndWarp:
        BAK_EndWarp();
        break;
    case kSetWavEffect:
        take(3);
        BAK_SetWavEffect(a[0], a[1], a[2]);
        BAK_IsWavEffectDone();
        break;
    case kResetWavEffect:
        BAK_ResetWavEffect();
        break;
    case kSetRipple:
        take(4);
        BAK_SetRipple(a[0], a[1], a[2], a[3]);
        break;
    case kSetRippleSet:
        take(3);
        BAK_SetRippleSet(a[0], a[1], a[2]);
        break;
    case kSetRippleLost:
        BAK_SetRippleLost();
        break;
    case kDropRipple:
        BAK_DropRipple();
        break;
    case kSetScreenFade:
        take(5);
        BAK_SetScreenFade(a[0], a[1], a[2], a[3], a[4]);
        break;
    case kSetFlash:
        take(5);
        BAK_SetFlash(a[0], a[1], a[2], a[3], a[4]);
        break;
    case kSetBmp: {
        char name[48], tone[48], folder[48];
        // The numbers come first in the input and the three names after them, although the call
        // below mixes the two. A seed has to follow the input's order.
        take(7);
        r.Name(name);
        r.Name(tone);
        r.Name(folder);
        BAK_SetBmp(a[0], a[1], name, a[2], a[3], a[4], tone, a[5], a[6], folder);
        break;
    }
    case kSetBmpAnime: {
        char name[48];
        take(5);
        r.Name(name);
        BAK_SetBmpAnime(a[0], a[1], name, a[2], a[3], a[4]);
        BAK_IsBmpAnimeDone(a[0]);
        break;
    }
    case kResetBmp:
        take(1);
        BAK_ResetBmp(a[0]);
        break;
    case kBmpSetters:
        // Reads eight numbers even for a setter that needs two, so the length in the input does
        // not depend on a[1].
        take(8);
        // The cast keeps the remainder from going negative: -1 becomes 4294967295 and picks case
        // 5, where a signed remainder of -1 would fall to the default.
        switch (uint32_t(a[1]) % 10) {
        case 0:
            BAK_SetBmpDisp(a[0], a[2]);
            break;
        case 1:
            BAK_SetBmpLayer(a[0], a[2]);
            break;
        case 2:
            BAK_SetBmpParam(a[0], a[2]);
            break;
        case 3:
            BAK_SetBmpRevParam(a[0], a[2]);
            break;
        case 4:
            BAK_SetBmpBright(a[0], a[2], a[3], a[4]);
            break;
        case 5:
            BAK_SetBmpMove(a[0], a[2], a[3]);
            break;
        case 6:
            BAK_SetBmpPos(a[0], a[2], a[3], a[4], a[5], a[6], a[7]);
            break;
        case 7:
            BAK_SetBmpZoom(a[0], a[2], a[3], a[4], a[5]);
            break;
        case 8:
            BAK_SetBmpZoom2(a[0], a[2], a[3], a[4]);
            break;
        default:
            BAK_IsBmpAnimeDone(a[0]);
            break;
        }
        break;
    case kRestoreBmpSlot: {
        take(1);
        uint8_t record[SETBMP_BYTES];
        // Fills the whole record, with zeros once the input runs out, so the restore never sees
        // uninitialised bytes.
        for (uint8_t& b : record) b = r.Byte();
        BAK_RestoreBmpSlot(a[0], record);
        break;
    }
    case kSetAvi: {
        char name[48];
        take(4);
        r.Name(name);
        BAK_SetAvi(a[0], a[1], a[2], a[3], name);
        break;
    }
    case kResetAvi:
        take(1);
        BAK_ResetAvi(a[0]);
        // Asks about the same layer number just after its reset, out of range or not.
        BAK_IsAviDone(a[0]);
        break;
    case kSetChipBack:
        take(5);
        CHR_SetChipBack(a[0], a[1], a[2], a[3], a[4]);
        break;
    case kSetChipParts:
        take(12);
        CHR_SetChipParts(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]);
        break;
    case kShowChipBack:
        take(2);
        // The limit is tested after the numbers are read, so a show that is refused uses up the
        // same 8 bytes as one that runs.
        if (g_chipShowsLeft > 0) {
            g_chipShowsLeft--;
            CHR_ShowChipBack(a[0], a[1]);
        }
        break;
    case kPauseChipBack:
        if (r.Byte() & 1)
            CHR_PoseChipBack();
        else
            CHR_PlayChipBack();
        break;
    case kSetChipScroll:
        take(5);
        // a[0] only picks the call and is not passed on. A value of 2 or 5 reaches the speed
        // setter, and -1 becomes 4294967295, which divides by 3 and picks case 0.
        switch (uint32_t(a[0]) % 3) {
        case 0:
            CHR_SetChipScroll(a[1], a[2], a[3], a[4]);
            break;
        case 1:
            CHR_SetChipScroll2(a[1], a[2], a[3], a[4]);
            break;
        default:
            CHR_SetChipScrollSpeed(a[1], a[2], a[3]);
            break;
        }
        // Both queries run before the frame's updates, so they see the scroll just as it was set.
        CHR_IsChipScrolling();
        CHR_IsChipScrollMoving();
        break;
    case kSetChipChar: {
        char file[48];
        take(6);
        // The name follows all six numbers in the input, although the call takes it second.
        r.Name(file);
        CHR_SetChipChar(a[0], file, a[1], a[2], a[3], a[4], a[5]);
        break;
    }
    case kSetChipCharAni: {
        char file[48];
        take(3);
        r.Name(file);
        CHR_SetChipCharAni(a[0], file, a[1], a[2]);
        break;
    }
    case kChipCharCash: {
        char file[48];
        take(2);
        r.Name(file);
        // Bit 0 wins over bit 1: 3 resets, 2 loads an animation, and 0 or 4 sets an entry. The
        // name has been read by now, so the reset ignores it without shifting the input.
        if (a[1] & 1)
            CHR_ResetChipCharCash();
        else if (a[1] & 2)
            CHR_LoadChipCharAnime(a[0], file);
        else
            CHR_SetChipCharCash(a[0], file);
        break;
    }
    case kResetChipChar:
        take(1);
        CHR_ResetChipChar(a[0]);
        break;
    case kChipCharSetters:
        take(6);
        // a[1] picks the setter and a[0] is the number passed to all five. The six numbers are
        // taken whichever one runs.
        switch (uint32_t(a[1]) % 5) {
        case 0:
            CHR_SetChipCharPos(a[0], a[2], a[3]);
            break;
        case 1:
            CHR_SetChipCharRev(a[0], a[2]);
            break;
        case 2:
            CHR_SetChipCharParam(a[0], a[2]);
            break;
        case 3:
            CHR_SetChipCharBright(a[0], a[2], a[3], a[4]);
            break;
        default:
            CHR_CopyChipCharPos(a[0], a[2]);
            break;
        }
        break;
    case kChipCharMoves: {
        take(5);
        int32_t x = 0, y = 0;
        switch (uint32_t(a[1]) % 3) {
        case 0:
            CHR_SetChipCharMove(a[0], a[2], a[3], a[4]);
            break;
        case 1:
            CHR_SetChipCharMove2(a[0], a[2], a[3], a[4]);
            break;
        default:
            CHR_SetChipCharMoveSpeed(a[0], a[2], a[3], a[4]);
            break;
        }
        // Both getters write into the same pair, and the values are thrown away. They run for any
        // a[0], including one that no character was set for.
        CHR_GetChipCharMove(a[0], &x, &y);
        CHR_GetChipCharMoveSpeed(a[0], &x, &y);
        CHR_IsChipCharMoving(a[0]);
        break;
    }
    case kChipCharWaits:
        take(2);
        switch (uint32_t(a[1]) % 3) {
        case 0:
            CHR_ThroughChipCharAni(a[0]);
            break;
        case 1:
            CHR_StartChipCharAniLoopWait(a[0]);
            break;
        default:
            CHR_StartChipCharRepeatWait(a[0]);
            break;
        }
        // The two queries follow whichever wait was started, before an update can change its
        // state.
        CHR_IsChipCharRepeating(a[0]);
        CHR_GetChipCharAniState(a[0]);
        break;
    case kSetSoundEvent:
        take(7);
        CHR_SetSoundEvent(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
        // Reuses the first four numbers, so it addresses the same a[0] and a[1] as the event just
        // set.
        CHR_SetSoundEventVolume(a[0], a[1], a[2], a[3]);
        break;
    case kPlayChipCharEvent: {
        take(2);
        int32_t volume = 0;
        CHR_PlayChipCharEvent(a[0], a[1], &volume);
        break;
    }
    case kSetPotaPota:
        take(3);
        CHR_SetPotaPota(a[0], a[1], a[2]);
        break;
    case kSetMatrix:
        take(1);
        // Keeps the low 16 bits and reads them as signed: the seed value 0x1FFFF becomes 0xFFFF
        // and then -1.
        MatrixValue = int16_t(a[0] & 0xFFFF);
        break;
    case kClearStage:
        CHR_ClearStage(r.Byte() & 1);
        break;
    default:
        break;
    }
}

// Clears both the engine's scene and this target's own skip answer. The count of chip shows is not
// touched here, since the driver sets it for each input.
void Reset() {
    tk::ResetScene();
    g_skip = 0;
}

// Encoders for the seeds.
void Put(std::vector<uint8_t>& out, Op op, std::initializer_list<int32_t> args) {
    out.push_back(uint8_t(op));
    // Writes the lowest byte first, to match Reader::Int: 256 goes out as 00 01 00 00. The
    // unsigned cast gives negative numbers their two's complement bytes.
    for (int32_t v : args)
        for (int i = 0; i < 4; i++) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}
// The name must be at most 47 bytes long. Call reduces the length modulo 48, so a 48-byte name
// would read back as empty and its characters would be decoded as operations.
void PutName(std::vector<uint8_t>& out, const std::string& name) {
    out.push_back(uint8_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

} // namespace

// Setup has to come first, as the operations may consult the skip hook. The function returns 0 for
// any input; a failure shows only as a crash or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    // Every input starts from the scene a reset leaves: the first from one made here, the others from the
    // reset at the end of the one before, so that an input frees what it made (no leak check reruns it).
    static const bool first = [] {
        Reset();
        return true;
    }();
    (void)first;
    Reader r{data, size};
    int ringFrames = 0;
    // The limits come from the length, so no input byte is spent on them: 400 bytes allow three
    // ring frames and three chip shows, 401 bytes one of each.
    const int ringLimit = size % 4 == 0 ? 3 : 1;
    g_chipShowsLeft = size % 4 == 0 ? 3 : 1;
    // n is tested before an operation starts, so an empty input runs none, and one whose arguments
    // are cut off still gets its frame.
    for (int calls = 0; r.n > 0 && calls < 32; calls++) {
        Call(r);
        // The updates run even after an operation that only asked a question, so effects set
        // earlier keep moving.
        BAK_UpdateEffects();
        CHR_UpdateChars();
        BAK_UpdateLensFrea();
        BAK_UpdateWeather();
        BAK_UpdateWavEffect();
        BAK_UpdateWarp();
        BAK_UpdateScreenFade();
        // Tested after the operation, so a chip scene it has just opened is stepped in the same
        // frame.
        if (ChipBackActive) {
            // The chip scene's own steps once more, as a frame outside an event runs them.
            CHR_UpdateChipBack();
            CHR_UpdateChipChars();
        }
        // A frame with rings on the screen steps the whole ripple grid and costs as much as dozens of
        // others: an input ends after the first of them, one input in four after three.
        if (Ripples.active && ++ringFrames >= ringLimit) break;
    }
    // Takes the records this input left and drops them, so that the next one does not find them.
    plat::host::TakeBoxRecords();
    // Runs after an early break as well, so an input stopped by its rings is cleaned up like the
    // others.
    Reset();
    return 0;
}

// Builds the sequences one at a time in s, which is copied into the list and then cleared. A
// sequence should stay within 32 operations, because the driver ignores the rest.
std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    std::vector<uint8_t> s;
    // Gives the operations after it a background to work on without needing a picture file.
    Put(s, kFakeBack, {});
    Put(s, kSetChar, {1, 1, 1, 0, 1, 128, 256, 10000000});
    Put(s, kSetChar, {2, 1, 10, 99, 0, 128, 256, 4});
    Put(s, kSetChar, {3, 1, -1, 0, 0, 128, 256, 4});
    Put(s, kSetCharLayer, {1, 99});
    Put(s, kSetCharLocate, {1, 10, 3});
    Put(s, kSetShake, {2, 9, 0, 0, 256});
    Put(s, kSetShake, {12, 9, 0, 1000, 256});
    Put(s, kSetShake, {2, -50, 10000000, 1000, -7});
    Put(s, kSetShake, {9, 5, 3, 1000, 256});
    seeds.push_back(s);
    s.clear();
    Put(s, kFakeBack, {});
    Put(s, kSetBack, {-10, 0, 0, 5, 0, 0, 10, 128});
    Put(s, kSetBackPosZ, {0, 0, 0, -5});
    // A duration of 10000000 keeps the scroll unfinished for the whole run, so the next scroll
    // arrives while it is still under way.
    Put(s, kSetBackScroll, {10, 10, 0, -1, 10000000, 4});
    Put(s, kSetBackScroll, {10, 10, 100, 100, 10000000, 5});
    Put(s, kSetBackScrollQuad, {0, 0, 1, 0, 0, 1, 1, 1, 10000000, 2});
    Put(s, kSetNoise, {1, -300, 10000000});
    Put(s, kSetTimeMode, {99, 99});
    Put(s, kSetTimeChar, {-7, 1000});
    Put(s, kSetChar, {4, 1, 3, 2, -1, 128, 999, 0});
    Put(s, kSetFade, {999, -5, 0, 10000000});
    Put(s, kSetPatternFade, {1, 1, -1, 10000000, 1, 1, 1 << 30, -(1 << 30)});
    seeds.push_back(s);
    s.clear();
    Put(s, kSkip, {});
    // The flag byte kSkip reads. Put writes only the op and its 4-byte numbers, so single bytes
    // are pushed by hand; with 1, the skip hook answers yes for the rest of this sequence.
    s.push_back(1);
    Put(s, kSetBack, {2000, 0, 0, 200, 1, 0, -2, 128});
    Put(s, kSetShake, {1, 5, 10, 0, 256});
    Put(s, kGetBack, {});
    // 1 << 30 fits in an int32_t, but twice that is one past INT32_MAX, so adding or doubling such
    // offsets is put to the test.
    Put(s, kDrawCharsIntoBack, {1 << 30, -(1 << 30), 1});
    // INT32_MIN has no positive counterpart in 32 bits, so code that negates the offset meets its
    // edge case.
    Put(s, kSetCharsOffset, {INT32_MAX, INT32_MIN, 1});
    seeds.push_back(s);
    // Screen effects together: they share graphics 223-422 and free each other's.
    s.clear();
    Put(s, kFakeBack, {});
    Put(s, kSetWeather, {1, INT32_MIN, INT32_MAX, 200, 0});
    Put(s, kSetSakura, {300, 0, 0, 1});
    Put(s, kWeatherTargets, {-5, 1000, 9999});
    Put(s, kSetRippleSet, {9999, 300, -7});
    Put(s, kSetRipple, {-1, -1, 100000, 255});
    Put(s, kSetRipple, {INT32_MAX, INT32_MIN, -5, -1});
    Put(s, kSetLensFrea, {1, 1, 10000000});
    Put(s, kSetWarp, {-1, 999, 10000000, 0, INT32_MIN, 1 << 20, -(1 << 20), INT32_MAX});
    Put(s, kSetWavEffect, {1 << 20, 10000000, 1});
    Put(s, kSetRippleLost, {});
    Put(s, kSetFlash, {255, 255, 255, 4, 0});
    Put(s, kSetScreenFade, {-9, 999, 0, 1, 10000000});
    Put(s, kResetWeather, {});
    // Flag 0 takes the BAK_ResetWeather branch.
    s.push_back(0);
    Put(s, kEndLensFrea, {});
    Put(s, kSetRippleSet, {0, 0, 0});
    seeds.push_back(s);
    // Overlay pictures and AVI layers with names and numbers out of range.
    s.clear();
    Put(s, kSetBmp, {32, 200, 255, -1, 10, 0, 0});
    // The names must come in the order Call reads them: name, tone, folder. The first fills 32
    // characters, the second climbs to a parent folder and the third holds a backslash.
    PutName(s, std::string(32, 'a'));
    PutName(s, "..\\x.amp");
    PutName(s, "a\\b");
    Put(s, kSetBmp, {-1, 1, 7, -1, 1, 256, 128});
    PutName(s, "pic.bmp");
    PutName(s, "back");
    // An empty name still takes its length byte. Without it, Call would take the next op for a
    // length.
    PutName(s, "");
    Put(s, kSetBmpAnime, {-1, 2, 1, 5, -1});
    PutName(s, "anim.ani");
    // Selector 5 picks BAK_SetBmpMove(3, 320, 224); the zeros only make up the eight numbers the
    // operation takes.
    Put(s, kBmpSetters, {3, 5, 320, 224, 0, 0, 0, 0});
    // Selector 6 picks BAK_SetBmpPos, here with both ends of the integer range.
    Put(s, kBmpSetters, {31, 6, INT32_MAX, INT32_MIN, -1, -1, 1 << 30, 1 << 30});
    Put(s, kRestoreBmpSlot, {5});
    // Exactly the record's length, so that the AVI operation after it starts where Call expects
    // it. The values wrap at 256: 200, 237, 18.
    for (int i = 0; i < SETBMP_BYTES; i++) s.push_back(uint8_t(i * 37 + 200));
    Put(s, kSetAvi, {4, 255, -1, 1 << 30});
    PutName(s, "movie.avi");
    Put(s, kResetAvi, {-1});
    seeds.push_back(s);
    // A chip scene with parts, characters, sound events and drops out of range.
    s.clear();
    Put(s, kSetChipBack, {1, 0, 0, 0, 0});
    // The last number packs two halves, since the shift binds before the bitwise or: 12 in the
    // high 16 bits and 11 in the low, 0x000C000B.
    Put(s, kSetChipParts, {0, 0, 0, 40, 20, 40, 30, 100, 0, -3, 0, 11 | 12 << 16});
    Put(s, kSetChipParts, {99, -5, 1 << 30, 0, 0, 1, 800, -100, 0, 99, 0, -1});
    Put(s, kSetChipParts, {100, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0});
    Put(s, kShowChipBack, {1, 0});
    Put(s, kSetChipChar, {3, 0, 0, 1, 0, 99});
    PutName(s, "12");
    Put(s, kSetChipChar, {100, 0, 0, 1, 0, 0});
    PutName(s, "../x");
    Put(s, kChipCharMoves, {3, 0, 100, 100, 10000000});
    // Selector 2 picks the speed setter, so the extremes go in as speeds while the long move above
    // is still pending.
    Put(s, kChipCharMoves, {3, 2, INT32_MAX, INT32_MIN, 1});
    Put(s, kChipCharWaits, {3, 2});
    Put(s, kSetSoundEvent, {3, 5000, 1, 2, 0, -1, 1});
    // Repeats the event with 10 in place of 5000, and both numbers are then played, so setting and
    // playing are tried with a small and a large one.
    Put(s, kSetSoundEvent, {3, 10, 1, 2, 0, -1, 1});
    Put(s, kPlayChipCharEvent, {3, 10});
    Put(s, kPlayChipCharEvent, {3, 5000});
    // Selector 2 picks CHR_SetChipScrollSpeed with 5, -5 and 0; the last number is read but not
    // used.
    Put(s, kSetChipScroll, {2, 5, -5, 0, 0});
    Put(s, kSetChipScroll, {0, 1 << 30, -(1 << 30), 10000000, 4});
    Put(s, kSetPotaPota, {-1, 5, 128});
    Put(s, kSetPotaPota, {9, 0, INT32_MAX});
    Put(s, kSetMatrix, {0x1FFFF});
    Put(s, kPauseChipBack, {});
    // Flag 1 takes the CHR_PoseChipBack branch, so the stage is cleared just after that call.
    s.push_back(1);
    Put(s, kClearStage, {});
    s.push_back(0);
    seeds.push_back(s);
    return seeds;
}
