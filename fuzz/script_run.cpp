// Compiled scripts from hostile bytes: the loader, then block 0 run for at most 32 frames with the clock
// stepped 16 ms, under a lowered instruction budget, with the real commands (flow, flags, messages and the
// picture commands) and the main game's frame after each script frame, from a fresh scene for every input.
// script_run.dict beside this file lists the picture commands' opcodes for the fuzzer.
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/display/drw.h"
#include "engine/display/dsp.h"
#include "engine/display/dsp_sprite_stub.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/bak_bmp.h"
#include "engine/scenes/bak_effect.h"
#include "engine/scenes/bak_fade.h"
#include "engine/scenes/bak_shake.h"
#include "engine/scenes/chip.h"
#include "engine/scenes/chr.h"
#include "engine/scenes/scn.h"
#include "engine/script/cmd_dispatch.h"
#include "engine/script/lng.h"
#include "engine/script/lng_cmd_scene.h"
#include "engine/shell/datafile.h"
#include "engine/shell/mode.h"
#include "fuzz/fuzz.h"
#include "platform/host/host.h"
#include "platform/system/clock.h"
#include "platform/system/crand.h"
#include "platform/system/debug.h"
#include "testkit/clock.h"
#include "testkit/sdt_builder.h"
#include "testkit/scene_game.h"
#include "testkit/sdt_samples.h"
#include "testkit/tempdir.h"

namespace {

const uint8_t* g_data = nullptr;
size_t g_size = 0;

// Serves the input as "sdt\fuzz.sdt"; nothing else exists.
int ServeInput(const char* dir, const char* name, FilBuffer& out) {
    if (!dir || std::string(dir) != "sdt" || std::string(name) != "fuzz.sdt" || g_size == 0) return 0;
    out.Alloc(g_size + 1);
    std::copy(g_data, g_data + g_size, out.data());
    return int(g_size);
}

// The scene as a new game finds it: an empty display manager, the scene records at their start values
// and the main game about to run its first frame.
void FreshScene() {
    DSP_ResetModuleForTests();
    DSP_SetGlobalBright(128, 128, 128);
    for (int32_t a = 0; a < DSP_SPRITE_AREAS; a++) DSP_ResetSprite(a);
    SceneBack = BackState{};
    SceneTime = TimeMode{};
    SceneTrans = BackTransition{};
    SceneScroll = BackScroll{};
    SceneNoise = NoiseState{};
    SceneShake = ShakeState{};
    BAK_SetBackColor(128, 128, 128);
    SceneFade.active = 0;
    SceneFade.pattern = -1;
    CHR_ClearChars();
    CHR_ClearStage(1);
    ChipPaused = 0;
    ChipDropState = ChipDrop{};
    for (auto& s : SetBmpSlots) s = SetBmpSlot{};
    for (auto& a : AviLayers) a = AviLayer{};
    Weather = WeatherState{};
    LensFlare = LensFlareState{};
    Warp = WarpState{};
    Wave = WaveState{};
    ScreenFadeState = ScreenFade{};
    Ripples = RippleState{};
    LangAviChannel = 0;
    MatrixValue = 0;
    for (auto& e : ModeTable) e = ModeEntry{};
    plat::SetCRandState(1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Flag commands write the system save: keep that inside a folder of our own.
    static testkit::TempGameDir game("orr-fuzz-script");
    static bool ready = [] {
        FIL_InsertLookupStep(ServeInput);
        LNG_SetScriptArchive("sdt");
        DRW_Init(DSP_SCREEN_W, DSP_SCREEN_H);
        DSP_InitSprite(DSP_SCREEN_W, DSP_SCREEN_H);
        return true;
    }();
    (void)ready;
    g_data = data;
    g_size = size;
    plat::host::ClearBoxScript();
    plat::ScopedDebugCapture quiet;
    testkit::ManualClock clock(1000);
    plat::ScopedClock scoped(&clock);
    LangStepBudget = 20000;
    FreshScene();

    static LangContext ctx;
    LNG_ResetContext(&ctx);
    LNG_ClearOpFlags();
    LNG_BindContext(&ctx);
    if (LNG_LoadSdt("fuzz.sdt", &ctx) && LNG_StartBlock(&ctx, 0)) {
        for (int frame = 0; frame < 32 && ctx.state != 0; frame++) {
            const int32_t state = LNG_RunFrame(&ctx);
            if (ctx.state < 0 || ctx.state > 4 || ctx.sp < 0 || ctx.sp > kLangStackSize) std::abort();
            SCN_RunMainGame(state);
            clock.Advance(16);
            quiet.Clear();
            plat::host::TakeBoxRecords();
        }
    }
    LNG_ResetContext(&ctx);
    LangStepBudget = kLangStepBudget;
    plat::host::ClearBoxScript();
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    using testkit::SdtArg;
    using testkit::SdtBuilder;
    using testkit::SdtVal;
    std::vector<std::vector<uint8_t>> seeds;
    auto add = [&](const SdtBuilder& b) { seeds.push_back(b.Build()); };
    {
        SdtBuilder b; // a loop with arithmetic, a call and a wait
        b.SetBlock(0, 0);
        b.MovV(1, 3);
        int32_t top = b.Internal(17, {2, 5, 0, 0, 0});
        b.Call(1);
        b.Loop(1, top);
        b.Command(128, {SdtArg::Const(5), SdtArg::Reg(2)});
        b.Command(129, {SdtArg::Const(5), SdtArg::RegOut(3)});
        b.Command(272, {SdtArg::RegOut(4), SdtArg::Expr("reg3*2+[1+1]")});
        b.Wait(2);
        b.End();
        b.SetBlock(1, b.Here());
        b.Calc(5, {1, 1, 1, 2, 2, 6});
        b.Internal(36);
        add(b);
    }
    for (int32_t sizeField : {0, 0x7FFFFFFF}) {
        SdtBuilder b;
        b.SetBlock(0, 0);
        b.End();
        b.SetSizeField(sizeField);
        add(b);
    }
    // The demo's scripts: messages, a choice, a chain and endless counting.
    seeds.push_back(testkit::DemoStartScript().Build());
    seeds.push_back(testkit::DemoNextScript().Build());
    seeds.push_back(testkit::SceneGameScript().Build()); // the scene game, without its pictures
    for (int32_t entry : {-5, 3}) {                      // 3: one past the two-byte code
        SdtBuilder b;
        b.End();
        b.SetBlockRaw(0, entry);
        add(b);
    }
    {
        SdtBuilder b; // cut mid-instruction
        b.SetBlock(0, 0);
        b.Raw({3, 0, 1, 2});
        add(b);
    }
    {
        SdtBuilder b; // a long text claiming 65535 bytes with 10 left
        b.SetBlock(0, 0);
        b.Raw({198, 0, 0xFF, 0xFF});
        b.Raw(std::vector<uint8_t>(10, 'a'));
        add(b);
    }
    for (std::vector<uint8_t> calc :
         {std::vector<uint8_t>{32, 0, 1, 0xFB, 0xFF}, std::vector<uint8_t>{32, 0, 1, 4, 0, 2, 6, 0, 1}}) {
        SdtBuilder b;
        b.SetBlock(0, 0);
        b.Raw(calc);
        b.End();
        add(b);
    }
    {
        SdtBuilder b; // 300 tokens
        b.SetBlock(0, 0);
        std::vector<uint8_t> tokens;
        for (int i = 0; i < 300; i++) tokens.insert(tokens.end(), {1, 1});
        b.Calc(0, tokens);
        b.End();
        add(b);
    }
    for (uint16_t op : {0, 41, 50, 298, 65535}) {
        SdtBuilder b;
        b.SetBlock(0, 0);
        b.Internal(op);
        add(b);
    }
    for (int32_t block : {-1, 300}) {
        SdtBuilder b;
        b.SetBlock(0, 0);
        std::vector<SdtArg> args = {SdtArg::Const(block)};
        for (int i = 0; i < 14; i++) args.push_back(SdtArg::Const(-1));
        b.Command(134, args);
        b.End();
        add(b);
    }
    {
        SdtBuilder b; // recursion past 512
        b.SetBlock(0, 0);
        b.SetBlock(1, b.Call(1));
        add(b);
    }
    {
        SdtBuilder b; // "reg99" and an expression that grows past 255 bytes
        b.SetBlock(0, 0);
        std::string expr;
        while (expr.size() < 250) expr += "reg1+";
        b.MovV(1, 1234567);
        b.Command(272, {SdtArg::RegOut(2), SdtArg::Expr("reg99")});
        b.Command(272, {SdtArg::RegOut(2), SdtArg::Expr(expr.substr(0, 255))});
        b.End();
        add(b);
    }
    for (const std::string& name : {std::string("../../x"), std::string(200, 'n')}) {
        SdtBuilder b;
        b.SetBlock(0, 0);
        b.SLoad(name);
        add(b);
    }
    {
        SdtBuilder b; // the flow and text commands by name, with a label both ways
        b.StartBlock(0);
        testkit::SdtLabel top = b.NewLabel(), out = b.NewLabel();
        b.Op("MovV", {4, 3});
        b.Bind(top);
        b.Cmd("SetTextFormat", {0});
        b.Cmd("SetTextEx", {"a"});
        b.Cmd("SetMessage", {1, "b", 2});
        b.Cmd("WaitKey");
        b.Cmd("GetSystemTime", {SdtVal::Reg(10), SdtVal::Reg(11), SdtVal::Reg(12), SdtVal::Reg(13)});
        b.Cmd("Sin", {SdtVal::Reg(5), SdtVal::Expr("reg4*900")});
        b.Op("Dec", {4});
        b.Op("IfElseV", {4, 0, 1, out, top});
        b.Bind(out);
        b.Cmd("GameEnd", {});
        add(b);
    }
    {
        SdtBuilder b; // a scene: background, character, picture, petals, lens flare, shake
        b.StartBlock(0);
        b.Cmd("B", {200, 12, 3, 10});
        b.Cmd("C", {1, 1, -1, 0, 0, 128, 256, 0});
        b.Cmd("SetBmp", {0, 2, "pic.bmp", 20, -1, "", -1, -1, ""});
        b.Cmd("SetBmpMove", {0, 320, 224});
        b.Cmd("SetBmpParam", {0, 3, 200});
        b.Cmd("SetSakura", {32, 0, 0});
        b.Cmd("WaitFrame", {2});
        b.Cmd("StopSakura");
        b.Cmd("LF", {0, 0, 20});
        b.Cmd("Q", {0, 8, 4, 0});
        b.Cmd("SetRipple", {-1, -1, 300});
        b.Cmd("SetWarp", {});
        b.End();
        add(b);
    }
    {
        SdtBuilder b; // a chip scene, the screen as background, a movie layer and the drop effect
        b.StartBlock(0);
        b.Cmd("SetChipBack", {1, 0, 0, 0, 0});
        b.Cmd("SetChipParts", {0, 0, 0, 64, 64, 40, 30, 100, 0, 5, 0, 11, 12});
        b.Cmd("SetChipChar", {3, 1, 10, 10, 0, 0});
        b.Cmd("SetMatrix", {0x1FFFF});
        b.Cmd("ShowChipBack", {0, 0});
        b.Cmd("GetBack");
        b.Cmd("SetAvi", {1, 2, 0, 0, "m.avi"});
        b.Cmd("WaitAvi");
        b.Cmd("ResetAvi");
        b.Cmd("SetPotaPota", {2, 5, 4});
        b.End();
        add(b);
    }
    {
        SdtBuilder b; // numbers and names the scene operations refuse
        b.StartBlock(0);
        b.Cmd("SetBmp", {32, 200, "..\\x.bmp", 255, 0, "", 1, 1, "a\\b"});
        b.Cmd("SetBmp", {-1, 1, std::string(40, 'n'), 1, 0, std::string(40, 't'), 1, 1, "folders"});
        b.Cmd("SetBmpAnime", {-1, "x.bmp", 70, 0, 2});
        b.Cmd("SetBmpZoom2", {31, 1 << 30, -(1 << 30), 0x7FFFFFFF});
        b.Cmd("SetAvi", {9, 40, -1, -1, "m.avi"});
        b.Cmd("WaitAvi");
        b.Cmd("SetChipChar", {100, -1, 0, 0, 0, 0});
        b.Cmd("SetSoundEvent", {100, 5000, 1, 2, 3, 4, 1});
        b.Cmd("SetSoundEventVolume", {0, 5000, 9, 300});
        b.Cmd("SetPotaPota", {-1, 0, 0});
        b.Cmd("SetPotaPota", {9, 0, 3});
        b.Cmd("SetChipParts", {-5, 0, 0, 1, 1, 1, 0x7FFFFFFF, 0, 0, -9, 0, -1, -1});
        b.Cmd("SetBmpPrim", {0x7FFFFFFF, 4, 0, 0});
        b.Cmd("WaitChipCharAniLoop", {-7});
        b.Cmd("B", {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF});
        b.Cmd("Z", {0, 0, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF});
        b.End();
        add(b);
    }
    seeds.push_back({});
    seeds.push_back(std::vector<uint8_t>(7, 0x4C));
    seeds.push_back(std::vector<uint8_t>(seeds[0].begin(), seeds[0].begin() + 1031));
    return seeds;
}
