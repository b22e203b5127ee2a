// Compiled scripts from hostile bytes, run by the real main game: the input is every event script the
// calendar starts on 3/1 and 3/2 and the override script, so a script that moves the date, the period or
// the clock, sets map events, opens the calendar or clock view, plays sound or movies or ends the game
// drives the schedule, the map screen, the views and the return to the title with its own numbers. Each
// input runs from a new game for a bounded number of passes of the engine's update (polls, the script's
// frame, the game mode's frame; a movie's pass instead while one runs), with the clock stepped 16 ms, a
// lowered instruction budget, the reader pressing keys at fixed frames, the sound on the memory sink and
// the last frame composed. After every pass the main script's state and stack, the map events and the
// mode table must lie within their ranges. script_run.dict beside this file lists the commands' opcodes
// and the calendar flag writes for the fuzzer.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/display/manager/dsp.h"
#include "engine/media/movie.h"
#include "engine/media/sound.h"
#include "engine/scenes/scn.h"
#include "engine/scenes/scn_game.h"
#include "engine/scenes/scn_map.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/script/lng.h"
#include "engine/shell/app.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/input.h"
#include "engine/shell/images/slot.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"
#include "fuzz/fuzz.h"
#include "fuzz/screen_frame.h"
#include "platform/host/host.h"
#include "platform/input/input.h"
#include "platform/sound/sound.h"
#include "platform/system/clock.h"
#include "platform/system/debug.h"
#include "platform/system/files.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/ogg_writer.h"
#include "testkit/engine/scene_game.h"
#include "testkit/engine/scene_reset.h"
#include "testkit/engine/sdt_builder.h"
#include "testkit/engine/sdt_samples.h"
#include "testkit/engine/sound_paks.h"
#include "testkit/platform/tempdir.h"
#include "testkit/platform/wave_writer.h"

namespace {

namespace vk = plat::input::vk;

constexpr int kPasses = 12;
constexpr const char* kInputFile = "sdt/fuzz.sdt";

// The game folder: the input's file with a hard link for each event name it stands for, and small sound
// archives (music 0 and 1 with its intro and loop parts, voice 1 of character 1, sound effect 1).
void MakeGame(const tk::TempGameDir& game) {
    namespace fs = std::filesystem;
    game.MakeDir("game/sdt");
    game.WriteFile("game/sdt/fuzz.sdt", std::string());
    std::error_code ec;
    for (const char* day : {"0301", "0302"})
        for (const char* period : PeriodNames)
            if (period)
                fs::create_hard_link(game.Join("game/sdt/fuzz.sdt"),
                                     game.Join(std::string("game/sdt/EV_") + day + period + ".sdt"), ec);
    fs::create_hard_link(game.Join("game/sdt/fuzz.sdt"),
                         game.Join(std::string("game/sdt/") + kOverrideEventScript), ec);
    const auto tone = [](double hz) { return tk::OggTone(0.25, 8000, 1, hz, 0.2f, int(hz)); };
    tk::WriteSoundPak(
        game.GameDir(), "bgm",
        {{"BGM_000.ogg", tone(300)}, {"BGM_001_a.ogg", tone(400)}, {"BGM_001_b.ogg", tone(500)}});
    tk::WriteSoundPak(game.GameDir(), "voice", {{"0001_001.ogg", tone(700)}});
    tk::WriteSoundPak(
        game.GameDir(), "se",
        {{"SE_0001.wav", tk::WavePcm(1, 8000, 16, tk::Pcm16Bytes(tk::ToneSamples(0.25, 8000, 1, 440)))}});
}

// The reader: keys and buttons pressed in some frames (every `every` frames from `at`) and let go after them.
struct Press {
    int every, at, key;
};
constexpr Press kPresses[] = {
    {6, 0, vk::Return},      // on through messages, waits and the calendar view
    {12, 3, vk::Digit0 + 1}, // the first choice
    {8, 5, vk::Right},       // the next map event
    {16, 9, vk::LButton},    // a click where the pointer stands
    {24, 11, vk::PageDown},  // another map area
    {24, 10, vk::Escape},    // the system menu
};
void Keys(int pass, bool down) {
    for (const Press& p : kPresses)
        if (pass % p.every == p.at) plat::input::FeedKey(p.key, down);
}

// What the game keeps stays within its tables, whatever the script wrote.
void Check() {
    const LangContext& c = MainContext;
    if (c.state < 0 || c.state > 4 || c.sp < 0 || c.sp > kLangStackSize) std::abort();
    const MapEvents& m = GameMapEvents;
    if (m.count < 0 || m.count > MAP_EVENTS) std::abort();
    for (int32_t i = 0; i < m.count; i++) {
        const MapEvent& e = m.events[i];
        if (e.character < 0 || e.character > 14 || e.place < 0 || e.place >= MAP_PLACES) std::abort();
        if (!std::memchr(e.script, 0, sizeof e.script)) std::abort();
    }
    for (const ModeEntry& e : ModeTable)
        if (e.mode < 0 || e.mode > 8 || e.next < 0 || e.next > 8) std::abort();
}

void NewGame() {
    tk::ResetScene();
    APP_ResetFrameForTests();
    APP_StopScript();
    APP_SetScriptActive(0);
    LNG_ClearOpFlags();
    LNG_ClearScriptFlags();
    SYS_ResetSysSave();
    DBG_ResetWarningOnceForTests();
    Play = PlaySwitches{};
    std::memset(&KeyState, 0, sizeof KeyState);
    std::memset(&GameInput, 0, sizeof GameInput);
    plat::input::Reset();
    SYS_InitMouse(DSP_SCREEN_W, DSP_SCREEN_H);
    MenuBlockCount = 0;
    plat::input::FeedPointer(400, 300);
    AVG_InitSound();
    GameMode = 3;
}

void EndGame() {
    APP_StopScript();
    APP_SetScriptActive(0);
    delete MovieWindowPlayer;
    MovieWindowPlayer = nullptr;
    delete OpeningPlayer;
    OpeningPlayer = nullptr;
    MovieRunning = OpeningPlaying = 0;
    AVG_ReleaseSound();
    LNG_ClearOpFlags();
    plat::input::Reset();
    // The system save's pending bytes reach the disk now, before the next input removes the file (the
    // writer thread would write them whenever its interval ends), and the warnings shown once are
    // forgotten: an input frees what it allocated.
    SYS_ResetSysSave();
    DBG_ResetWarningOnceForTests();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Flag commands and every script start write the system save: keep that inside a folder of our own,
    // in memory where the machine has a memory file system (each write is flushed to the disk otherwise).
    static const bool inMemory = !std::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm") &&
                                 setenv("TMPDIR", "/dev/shm", 0) == 0;
    (void)inMemory;
    // The game folder is current only while an input runs: the fuzzer reads its corpus and writes its
    // findings by paths relative to the folder it was started in.
    namespace fs = std::filesystem;
    static const fs::path home = fs::current_path();
    static tk::TempGameDir game("orr-fuzz-script");
    static bool ready = [] {
        MakeGame(game);
        LNG_SetScriptArchive("sdt");
        APP_SetStartScriptName("EV_0301MORNING.sdt"); // the title stand-in starts it again
        plat::sound::SetMemorySinkForTests(true);
        return true;
    }();
    (void)ready;
    std::error_code ec;
    fs::current_path(game.GameDir(), ec);
    fs::remove("Sys.sav", ec); // every input starts on a first run
    // Every pass looks the same missing archives and names up again, in a folder that the system save
    // changes within every input: while the input runs, what the look-ups found is kept (from nothing).
    FIL_KeepLookupsForTests(true);
    plat::TrustFolderListingsForTests(true);
    {
        // Written in place, so that every link reads the new bytes.
        std::ofstream out(kInputFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    plat::host::ClearBoxScript();
    plat::ScopedDebugCapture quiet;
    tk::ManualClock clock(1000);
    plat::ScopedClock scoped(&clock);
    LangStepBudget = 2000;
    NewGame();
    for (int pass = 0; pass < kPasses; pass++) {
        Keys(pass, true);
        if (MovieRunning || OpeningPlaying) {
            APP_MovieStep();
        } else {
            SYS_PollKeyboard(1);
            SYS_PollMouse(nullptr, 1);
            APP_DispatchMode(APP_RunScriptTurn());
        }
        Check();
        Keys(pass, false);
        clock.Advance(16);
        quiet.Clear();
        plat::host::TakeBoxRecords();
    }
    DSP_RenderFrame(&fuzzframe::Frame(), 24, 0, 0, 0);
    EndGame();
    LangStepBudget = kLangStepBudget;
    plat::host::ClearBoxScript();
    // What the look-ups found goes with the input, which so frees what it allocated.
    FIL_KeepLookupsForTests(false);
    plat::TrustFolderListingsForTests(false);
    fs::current_path(home, ec);
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    using tk::SdtArg;
    using tk::SdtBuilder;
    using tk::SdtVal;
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
    seeds.push_back(tk::DemoStartScript().Build());
    seeds.push_back(tk::DemoNextScript().Build());
    seeds.push_back(tk::SceneGameScript().Build()); // the scene game, without its pictures
    for (int32_t entry : {-5, 3}) {                 // 3: one past the two-byte code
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
        tk::SdtLabel top = b.NewLabel(), out = b.NewLabel();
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
    // The calendar: dates, periods and the next period out of range, moved on at once and restarted.
    for (int32_t v : {0, 99, -7}) {
        for (int32_t advance : {1, 0}) {
            SdtBuilder b;
            b.StartBlock(0);
            for (int32_t flag : {0, 1, 2, 3}) b.Cmd("SetFlag", {flag, v});
            b.Cmd("SetFlag", {4, advance});
            b.End();
            add(b);
        }
    }
    {
        SdtBuilder b; // the clock slot far out of range, then both views and the map after school
        b.StartBlock(0);
        b.Cmd("SetFlag", {7, 1000});
        b.Cmd("ViewClock", {19, 0, 0});
        b.Cmd("ViewClock", {25, 0, 0});
        b.Cmd("ViewCalender", {-1, -1});
        b.Cmd("SetFlag", {2, 4});
        b.Cmd("SetFlag", {4, 1});
        b.End();
        add(b);
    }
    {
        SdtBuilder b; // a date jump past the month end, then a new day with its calendar view
        b.StartBlock(0);
        b.Cmd("SkipDate", {3, 99});
        b.Cmd("SkipDate", {-7, 0});
        b.Cmd("SkipDate", {5, 31});
        b.Cmd("SetFlag", {3, 7});
        b.Cmd("SetFlag", {4, 1});
        b.End();
        add(b);
    }
    {
        SdtBuilder b; // the override script, whatever the date
        b.StartBlock(0);
        b.Cmd("SetFlag", {9, 1});
        b.Cmd("SetFlag", {0, 99});
        b.End();
        add(b);
    }
    {
        SdtBuilder b; // map events the map cannot hold, thirty of them, long and path names, then free time
        b.StartBlock(0);
        b.Cmd("SetMapEvent", {15, 0, 0, "EV_A.sdt"});
        b.Cmd("SetMapEvent", {-1, 22, 0, "EV_A.sdt"});
        b.Cmd("SetMapEvent", {1, 8, 0, std::string(40, 'N') + ".sdt"});
        b.Cmd("SetMapEvent", {2, 8, 0, std::string(28, 'N') + ".sdt"});
        b.Cmd("SetMapEvent", {3, 8, 0, "..\\..\\x.sdt"});
        b.Cmd("SetMapEvent", {4, 8, 0, "a/b.sdt"});
        for (int32_t i = 0; i < 30; i++) b.Cmd("SetMapEvent", {i % 15, 1 + i % 21, i, "EV_0302MORNING.sdt"});
        b.Cmd("SetFlag", {2, 4});
        b.Cmd("SetFlag", {4, 1});
        b.End();
        add(b);
    }
    {
        SdtBuilder b; // movie kinds out of range, the ending and the opening
        b.StartBlock(0);
        b.Cmd("SetMovie", {-1});
        b.Cmd("SetMovie", {9});
        b.Cmd("SetMovie", {0});
        b.Cmd("SetEnding", {10, 0});
        b.Cmd("SetOpening");
        b.End();
        add(b);
    }
    {
        SdtBuilder b; // the system save's replay byte and view bits out of range, the debugging aids, the end
        b.StartBlock(0);
        b.Cmd("SetReplayNo", {100});
        b.Cmd("SetReplayNo", {-1});
        b.Cmd("VHFlag", {1 << 20, 1});
        b.Cmd("VHFlag", {-1, 1});
        b.Cmd("VHFlag", {64, 0x7FFFFFFF});
        b.Cmd("SetCutCut", {1});
        b.Cmd("DebugBox", {7, "%s%n%x"});
        b.Cmd("SetDemoFlag", {1, -5});
        b.Cmd("SetUsoErr");
        b.Cmd("GameEnd", {0});
        b.End();
        add(b);
    }
    {
        SdtBuilder b; // music in every slot, effects and voices with numbers out of range and their waits
        b.StartBlock(0);
        b.Cmd("PlayBgmEx", {1, 1, 0, 1, 255});
        b.Cmd("PlayBgmEx", {0, 0, 10, 1, 255});
        b.Cmd("PlayBgmEx", {7, 1, 0, 1, 255});
        b.Cmd("SetVolumeBgmEx", {2, 100, 10});
        b.Cmd("StopBgmEx", {-1, 5});
        b.Cmd("SE", {1, 0});
        b.Cmd("SEP", {99, 1, 0, 255, 1});
        b.Cmd("SEV", {1, 0, 30});
        b.Cmd("SEVW", {1});
        b.Cmd("SV", {1, -1, 0, 1, 0});
        b.Cmd("SV", {99, 9, 0, 65535, 0});
        b.Cmd("VI", {1, 5, 301});
        b.Cmd("VS", {30, 2});
        b.Cmd("VS", {0, 99});
        b.Cmd("MW");
        b.End();
        add(b);
    }
    seeds.push_back({});
    seeds.push_back(std::vector<uint8_t>(7, 0x4C));
    seeds.push_back(std::vector<uint8_t>(seeds[0].begin(), seeds[0].begin() + 1031));
    return seeds;
}
