// The sound, movie and system commands run through the real dispatcher: the sound layer plays into the memory
// sink of a game folder, and its tables, the system save, the play switches, the sound-loading list and the
// warning boxes show what each command asked for.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/media/movie.h"
#include "engine/media/sound.h"
#include "engine/media/sound_manager.h"
#include "engine/scenes/scn_game.h"
#include "engine/scenes/scn_map.h"
#include "engine/scenes/tests/scene_fixture.h"
#include "engine/script/cmd_dispatch.h"
#include "engine/script/format/cmdsig.h"
#include "engine/script/dbgwin.h"
#include "engine/script/lng.h"
#include "engine/script/message/mes.h"
#include "engine/script/tests/script_fixture.h"
#include "engine/shell/app.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"
#include "engine/shell/window.h"
#include "platform/host/host.h"
#include "platform/host/listwindow.h"
#include "platform/sound/sound.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/movie_builder.h"
#include "testkit/platform/ogg_writer.h"
#include "testkit/engine/sdt_builder.h"
#include "testkit/engine/sound_paks.h"
#include "testkit/platform/tempdir.h"
#include "testkit/platform/wave_writer.h"

namespace {

namespace host = plat::host;
using tk::SdtBuilder;
using tk::SdtVal;

struct Line {
    std::string command;
    std::vector<SdtVal> args;
};

class SystemCommands : public scenetest::SceneTest {
  protected:
    static void SetUpTestSuite() {
        std::string why;
        ASSERT_TRUE(host::Init(&why)) << why;
    }
    void SetUp() override {
        SceneTest::SetUp();
        LNG_ResetCommandHandlers();
        LNG_ClearOpFlags();
        plat::sound::SetMemorySinkForTests(true);
    }
    void TearDown() override {
        if (started_) AVG_ReleaseSound();
        plat::sound::SetMemorySinkForTests(false);
        DBG_OpenSoundLogWindow(0);
        LNG_ClearOpFlags();
        LNG_ResetContext(&ctx);
        LNG_BindContext(nullptr);
        tk::ResetScene();
        SceneTest::TearDown();
    }

    // The music pieces 1 and 2, voice 0012 of character 3, line 5 of character 3 in script 301 and effect 1,
    // in the game folder's archives.
    void StartSound() {
        const auto tone = [](double hz) { return tk::OggTone(3.0, 22050, 2, hz, 0.2f, int(hz)); };
        const auto effect = tk::WavePcm(1, 22050, 16, tk::Pcm16Bytes(tk::ToneSamples(3.0, 22050, 1, 440)));
        ASSERT_TRUE(tk::WriteSoundPak(game.GameDir(), "bgm",
                                      {{"BGM_001.ogg", tone(300)}, {"BGM_002.ogg", tone(500)}}));
        ASSERT_TRUE(tk::WriteSoundPak(game.GameDir(), "voice",
                                      {{"0012_003.ogg", tone(700)}, {"K000000301_005003.ogg", tone(800)}}));
        ASSERT_TRUE(tk::WriteSoundPak(game.GameDir(), "se", {{"SE_0001.wav", effect}}));
        AVG_InitSound();
        started_ = true;
        ASSERT_NE(SND_Manager(), nullptr);
        ASSERT_EQ(SND_Manager()->ready, 1);
    }

    // Installs the commands followed by a Wait 0 as block 0; returns the offset of each command and, last,
    // of the Wait.
    std::vector<int32_t> Install(const std::vector<Line>& lines) {
        SdtBuilder b;
        b.StartBlock(0);
        std::vector<int32_t> at;
        for (const Line& l : lines) at.push_back(b.Cmd(l.command, l.args));
        at.push_back(b.Here());
        b.Wait(0);
        scripttest::Install(ctx, b);
        return at;
    }
    // One game frame: the script, then the sound update, as the main game runs them.
    void Frame() {
        LNG_RunFrame(&ctx);
        AVG_UpdateSound();
    }
    // Runs frames until pc reaches `target` (at most `limit`); the number of frames, 0 when never.
    int FramesUntil(int32_t target, int limit) {
        for (int f = 1; f <= limit; f++) {
            Frame();
            if (ctx.pc >= target) return f;
        }
        return 0;
    }
    std::string SysSaveBytes() const {
        SYS_FlushSysSave();
        std::ifstream in(kSysSaveName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    tk::TempGameDir game;
    tk::InstalledManualClock clock;
    LangContext ctx;
    bool started_ = false;
};

// The extra-slot music commands: the script's slots 1 and 2 are the sound layer's slots 2 and 3, and every
// other slot means the main music with its cross-fade.
TEST_F(SystemCommands, ExtraMusicSlotsAreTheScriptSlotsPlusOne) {
    StartSound();
    struct Row {
        const char* what;
        std::vector<Line> lines; // after "M" 1 has started the main music
        int32_t extraSlot;       // slot that must have changed (-1: none)
        int32_t extraState, extraNumber, extraTarget;
        int32_t mainNumber; // g_currentBgm afterwards
        bool mainFades;     // the main music's slot of "M" 1 fades out
    };
    const Row rows[] = {
        {"PlayBgmEx 1", {{"PlayBgmEx", {1, 2, 0, 1, 200}}}, 2, 3, 2, 200, 1, false},
        {"PlayBgmEx 2", {{"PlayBgmEx", {2, 2, 0, 1, 180}}}, 3, 3, 2, 180, 1, false},
        {"PlayBgmEx 0", {{"PlayBgmEx", {0, 2, 10, 1, 255}}}, -1, 0, 0, 0, 2, true},
        {"PlayBgmEx 3", {{"PlayBgmEx", {3, 2, 10, 1, 255}}}, -1, 0, 0, 0, 2, true},
        {"StopBgmEx 1", {{"PlayBgmEx", {1, 2, 0, 1, 200}}, {"StopBgmEx", {1, 20}}}, 2, 4, 2, 0, 1, false},
        {"StopBgmEx 0", {{"StopBgmEx", {0, 20}}}, -1, 0, 0, 0, -1, true},
        {"SetVolumeBgmEx 2",
         {{"PlayBgmEx", {2, 2, 0, 1, 200}}, {"SetVolumeBgmEx", {2, 90, 15}}},
         3,
         5,
         2,
         90,
         1,
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        AVG_InitSound();
        std::vector<Line> lines = {{"M", {1}}};
        lines.insert(lines.end(), r.lines.begin(), r.lines.end());
        const std::vector<int32_t> at = Install(lines);
        LNG_RunFrame(&ctx);
        EXPECT_GE(ctx.pc, at.back()); // all immediate
        const int32_t mainSlot = 1;   // "M" 1 switched from slot 0 to slot 1
        EXPECT_EQ(g_bgmSlots[mainSlot].number, 1);
        EXPECT_EQ(g_bgmSlots[mainSlot].state == 4, r.mainFades);
        EXPECT_EQ(g_currentBgm, r.mainNumber);
        for (int32_t s = 2; s < kBgmSlotCount; s++) {
            if (s != r.extraSlot) {
                EXPECT_EQ(g_bgmSlots[s].number, -1) << s;
                continue;
            }
            EXPECT_EQ(g_bgmSlots[s].state, r.extraState);
            EXPECT_EQ(g_bgmSlots[s].number, r.extraNumber);
            EXPECT_EQ(g_bgmSlots[s].target, r.extraTarget);
            EXPECT_NE(g_bgmSlots[s].id, -1);
        }
    }
    EXPECT_TRUE(scripttest::Boxes().empty());
}

TEST_F(SystemCommands, MusicRowsFillTheirDefaults) {
    StartSound();
    struct Row {
        const char* what;
        Line line;
        int32_t loop, target, length; // the new main slot
    };
    const Row rows[] = {
        {"M defaults", {"M", {1}}, 1, 255, 1},
        {"M given", {"M", {1, 12, 0, 100}}, 0, 100, 12},
        {"PlayBgm", {"PlayBgm", {1, 12}}, 1, 255, 12},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        AVG_InitSound();
        const std::vector<int32_t> at = Install({r.line});
        LNG_RunFrame(&ctx);
        EXPECT_GE(ctx.pc, at.back());
        const BgmSlot& b = g_bgmSlots[g_currentBgmSlot];
        EXPECT_EQ(g_currentBgm, 1);
        EXPECT_EQ(b.loop, r.loop);
        EXPECT_EQ(b.target, r.target);
        EXPECT_EQ(b.length, r.length);
    }
}

// The main-music rows after "M" 1: a volume change or a fade-out of the slot that plays.
TEST_F(SystemCommands, MainMusicRowsActOnTheCurrentSlot) {
    StartSound();
    struct Row {
        const char* what;
        Line line;
        int32_t state, target, length, current;
    };
    const Row rows[] = {
        {"MV", {"MV", {90, 15}}, 5, 90, 15, 1},
        {"SetVolumeBgm", {"SetVolumeBgm", {90, 15}}, 5, 90, 15, 1},
        {"SetVolumeBgmEx 0", {"SetVolumeBgmEx", {0, 90, 15}}, 5, 90, 15, 1},
        {"MS defaults", {"MS", {}}, 4, 0, 1, -1},
        {"StopBgm", {"StopBgm", {12}}, 4, 0, 12, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        AVG_InitSound();
        const std::vector<int32_t> at = Install({{"M", {1}}, r.line});
        LNG_RunFrame(&ctx);
        EXPECT_GE(ctx.pc, at.back());
        const BgmSlot& b = g_bgmSlots[g_currentBgmSlot];
        EXPECT_EQ(b.number, 1);
        EXPECT_EQ(b.state, r.state);
        EXPECT_EQ(b.target, r.target);
        EXPECT_EQ(b.length, r.length);
        EXPECT_EQ(g_currentBgm, r.current);
        for (int32_t s = 2; s < kBgmSlotCount; s++) EXPECT_EQ(g_bgmSlots[s].number, -1) << s;
    }
}

// "MW" holds the script while the main music fades in; "MLW" while any music still sounds after "MS".
TEST_F(SystemCommands, MusicWaitsHoldUntilTheFadeHasEnded) {
    StartSound();
    const std::vector<int32_t> at = Install({{"M", {1, 10}}, {"MW", {}}, {"MS", {6}}, {"MLW", {}}});
    const int fadeIn = FramesUntil(at[2], 100);
    EXPECT_GT(fadeIn, 1);
    EXPECT_EQ(AVG_IsBgmFadeDone(), 1);
    const int fadeOut = FramesUntil(at[4], 100);
    EXPECT_GT(fadeOut, 1);
    EXPECT_EQ(AVG_IsBgmIdle(), 1);
}

TEST_F(SystemCommands, EffectVolumeWaitEndsWhenTheVolumeHasArrived) {
    SysConfig.frame = 60; // two sound steps per 30-per-second fade frame
    StartSound();
    // A looping effect at 255, then a fade to 100 over 10 frames and two waits for it.
    const std::vector<int32_t> at =
        Install({{"SEP", {0, 1}}, {"SEV", {0, 100, 10}}, {"SEVW", {0}}, {"SEVW", {0}}, {"SEW", {0}}});
    LNG_RunFrame(&ctx);
    ASSERT_EQ(g_soundStructs[0].inUse, 1);
    EXPECT_EQ(g_soundStructs[0].loop, 1);
    EXPECT_EQ(g_soundStructs[0].target, 100);
    EXPECT_EQ(ctx.pc, at[2]);
    int frames = 1;
    while (ctx.pc == at[2] && frames < 200) {
        AVG_UpdateSound();
        const int32_t volume = g_soundStructs[0].volume;
        LNG_RunFrame(&ctx);
        frames++;
        EXPECT_EQ(ctx.pc != at[2], volume == 100) << "frame " << frames << " volume " << volume;
    }
    EXPECT_EQ(frames, 22); // twenty fade steps from 0, then the target
    EXPECT_EQ(ctx.pc, at[3]);
    for (int i = 0; i < 30; i++) { // an ended fade stays at its target
        AVG_UpdateSound();
        ASSERT_EQ(g_soundStructs[0].volume, 100) << "update " << i;
    }
    Frame(); // the volume has arrived: the second wait goes on at its first dispatch
    EXPECT_EQ(ctx.pc, at[4]);
    Frame(); // a looping effect is never waited for
    EXPECT_EQ(ctx.pc, at[5]);
}

TEST_F(SystemCommands, EffectRowsFillTheirDefaults) {
    StartSound();
    struct Row {
        const char* what;
        Line line;
        int32_t slot, loop, target, length;
    };
    const Row rows[] = {
        {"SEP defaults", {"SEP", {4, 1}}, 4, 1, 255, 0},
        {"SEP given", {"SEP", {4, 1, 6, 0, 90}}, 4, 0, 90, 6},
        {"PlaySeEx", {"PlaySeEx", {5, 1, 6, 0, 90}}, 5, 0, 90, 6},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        AVG_ResetSE2();
        const std::vector<int32_t> at = Install({r.line});
        LNG_RunFrame(&ctx);
        EXPECT_GE(ctx.pc, at.back());
        const SoundStruct& s = g_soundStructs[r.slot];
        EXPECT_EQ(s.inUse, 1);
        EXPECT_EQ(s.number, 1);
        EXPECT_EQ(s.loop, r.loop);
        EXPECT_EQ(s.target, r.target);
        EXPECT_EQ(s.length, r.length);
    }
    // "SES" with frames 0 frees the slot at once; the one-shot rows take a free effect id each.
    const std::vector<int32_t> at = Install({{"SES", {5, 0}}, {"SE", {1}}, {"PlaySe", {1}}});
    LNG_RunFrame(&ctx);
    EXPECT_GE(ctx.pc, at.back());
    EXPECT_EQ(g_soundStructs[5].inUse, 0);
    EXPECT_NE(g_seIdSlots[0], -1);
    EXPECT_NE(g_seIdSlots[1], -1);
    EXPECT_EQ(g_seIdSlots[2], -1);
    EXPECT_TRUE(scripttest::Boxes().empty());
}

TEST_F(SystemCommands, VoiceByNumberPlaysOnChannelZeroAtTheCharactersVolume) {
    StartSound();
    AVG_SetVoiceCharVolume(3, 180);
    struct Row {
        const char* what;
        Line line;
        int32_t channel, volume;
    };
    const Row rows[] = {
        {"SV defaults", {"SV", {3, -1, -1, 12}}, 0, 180},
        {"SV volume and channel", {"SV", {3, 90, 0, 12, 4}}, 4, 90},
        {"SVEX defaults", {"SVEX", {12, 3}}, 0, 180},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::vector<int32_t> at = Install({r.line});
        LNG_RunFrame(&ctx);
        EXPECT_GE(ctx.pc, at.back());
        const VoiceChannel& v = g_voiceChannels[r.channel];
        EXPECT_NE(v.id, -1);
        EXPECT_EQ(v.character, 3);
        EXPECT_EQ(v.volume, r.volume);
        AVG_StopVoice(r.channel);
    }
    EXPECT_TRUE(scripttest::Boxes().empty());
}

// The rows that play a line of a voice script: the current script's unless "VX" names one; "VC" plays
// only the variant of the reader's own names, which this folder lacks.
TEST_F(SystemCommands, VoiceLinesPlayWithTheirDefaults) {
    StartSound();
    const int32_t savedNames = DefaultNameFlag;
    struct Row {
        const char* what;
        Line line;
        int32_t currentScript, defaultNames;
        int32_t channel, volume;
        bool played;
    };
    const Row rows[] = {
        {"VV", {"VV", {3, -1, -1, 5}}, 301, 1, 0, 256, true},
        {"VA", {"VA", {3, -1, -1, 5, 2}}, 301, 1, 2, 255, true},
        {"VB", {"VB", {3, 120, -1, 5}}, 301, 1, 0, 120, true},
        {"VC, default names", {"VC", {3, -1, -1, 5}}, 301, 1, 0, 255, true},
        {"VA, own names", {"VA", {3, -1, -1, 5}}, 301, 0, 0, 255, true},
        {"VC, own names", {"VC", {3, -1, -1, 5}}, 301, 0, 0, 255, false},
        {"VX", {"VX", {3, 301, 5}}, 7, 1, 0, 255, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SysSaveData.script = r.currentScript;
        DefaultNameFlag = r.defaultNames;
        const std::vector<int32_t> at = Install({r.line});
        LNG_RunFrame(&ctx);
        EXPECT_GE(ctx.pc, at.back());
        const VoiceChannel& v = g_voiceChannels[r.channel];
        EXPECT_EQ(v.id != -1, r.played);
        EXPECT_EQ(v.volume, r.volume);
        AVG_StopVoice(r.channel);
    }
    DefaultNameFlag = savedNames;
    EXPECT_TRUE(scripttest::Boxes().empty());
}

TEST_F(SystemCommands, VoiceStopCutsAtOnceAndFadesOverTheFramesGiven) {
    StartSound();
    struct Row {
        int32_t frames;
        bool playingAfter;
        int32_t length;
    };
    for (const Row& r : {Row{0, false, 0}, Row{30, true, 30}}) {
        SCOPED_TRACE(r.frames);
        const std::vector<int32_t> at = Install({{"SV", {3, -1, -1, 12, 2}}, {"VS", {r.frames, 2}}});
        LNG_RunFrame(&ctx);
        EXPECT_GE(ctx.pc, at.back());
        const VoiceChannel& v = g_voiceChannels[2];
        EXPECT_EQ(v.id != -1, r.playingAfter);
        EXPECT_EQ(v.length, r.length);
        if (r.playingAfter) {
            EXPECT_EQ(v.target, 0);
        }
        AVG_StopVoice(2);
    }
}

TEST_F(SystemCommands, VoiceCounterLogsItsLinesAndSetsTheOverrideGiven) {
    DebugConfig.debug = 1;
    struct Row {
        const char* what;
        std::vector<SdtVal> args;
        std::vector<std::string> lines;
        int32_t suffix, number;
    };
    const Row rows[] = {
        {"counter only", {12}, {"カウンター更新[0012]"}, 5, 205}, // keeps what was set before
        {"suffix", {12, 7}, {"カウンター更新[0012]", "カウンター下２桁更新[0007]"}, 7, -1},
        {"script", {12, 7, 301}, {"カウンター更新[0012]", "カウンター全更新[0301]"}, -1, 301},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        AVG_ResetVoiceScriptId();
        if (r.args.size() == 1) {
            g_voiceScriptSuffix = 5;
            g_voiceScriptNumber = 205;
        }
        DBG_OpenSoundLogWindow(1);
        const std::vector<int32_t> at = Install({{"VI", r.args}});
        LNG_RunFrame(&ctx);
        EXPECT_GE(ctx.pc, at.back());
        EXPECT_EQ(host::ListLines(DBG_SoundLogWindow(), 1032), r.lines);
        EXPECT_EQ(g_voiceScriptSuffix, r.suffix);
        EXPECT_EQ(g_voiceScriptNumber, r.number);
        DBG_OpenSoundLogWindow(0);
    }
}

// Script texts reach the box only as the argument of the fixed format: format codes stay as they are, and
// the text's own bytes are shown as the characters they stand for.
TEST_F(SystemCommands, DebugBoxShowsTheTextLiterally) {
    struct Row {
        int32_t number;
        const char* text;
        const char* shown;
    };
    const Row rows[] = {{7, "%s%n", "[7][%s%n]"}, {-3, "\xEF\xBC\x91%d", "[-3][\xEF\xBC\x91%d]"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const std::vector<int32_t> at = Install({{"DebugBox", {r.number, r.text}}});
        LNG_RunFrame(&ctx);
        EXPECT_GE(ctx.pc, at.back());
        EXPECT_EQ(scripttest::Boxes(), std::vector<std::string>{r.shown});
    }
}

TEST_F(SystemCommands, ImitationCrashReportIsShownAndTheScriptGoesOn) {
    APP_SetWinNT5ForTests(1);
    const std::vector<int32_t> at = Install({{"SetUsoErr", {}}});
    LNG_RunFrame(&ctx);
    EXPECT_GE(ctx.pc, at.back());
    const std::vector<host::BoxRecord> boxes = host::TakeBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "アプリケーション エラー");
    EXPECT_NE(ctx.state, 0); // still running
}

TEST_F(SystemCommands, SwitchRowsSetThePlaySwitchesAndVolumes) {
    struct Row {
        const char* what;
        Line line;
        bool (*holds)();
    };
    const Row rows[] = {
        {"SetCutCut 1", {"SetCutCut", {1}}, [] { return Play.cut_lock == 1; }},
        {"SetCutCut 0", {"SetCutCut", {0}}, [] { return Play.cut_lock == 0; }},
        {"SetDemoFlag", {"SetDemoFlag", {1, 45}}, [] { return Play.demo_mode == 1 && Play.demo_wait == 45; }},
        {"SetVolumeVoiceChar", {"SetVolumeVoiceChar", {3, 90}}, [] { return g_voiceCharVolume[3] == 90; }},
        {"SetVolumeVoiceScript", {"SetVolumeVoiceScript", {70}}, [] { return g_voiceScriptVolume == 70; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::vector<int32_t> at = Install({r.line});
        LNG_RunFrame(&ctx);
        EXPECT_GE(ctx.pc, at.back());
        EXPECT_TRUE(r.holds());
    }
}

// The view bits and replay bytes reach "Sys.sav" when in range; out of range they change no byte.
TEST_F(SystemCommands, SystemSaveRowsWriteOnlyWhatLiesInRange) {
    SYS_LoadViewFlags();
    SYS_LoadReplayNos();
    SYS_LoadGameFlags();
    SYS_LoadReadFlags();
    const std::string before = SysSaveBytes();
    ASSERT_EQ(before.size(), size_t(kSysSaveFileSize));
    const std::vector<Line> refused = {
        {"VHFlag", {2, 0}},    {"VHFlag", {-1, 0}},    {"VHFlag", {0, 100000}}, {"VHFlag", {1, -1}},
        {"SetReplayNo", {16}}, {"SetReplayNo", {100}}, {"SetReplayNo", {-1}},
    };
    const std::vector<int32_t> at = Install(refused);
    LNG_RunFrame(&ctx);
    EXPECT_GE(ctx.pc, at.back());
    EXPECT_EQ(SysSaveBytes(), before);

    const std::vector<int32_t> atGiven = Install({{"VHFlag", {1, 7}}, {"SetReplayNo", {15}}});
    LNG_RunFrame(&ctx);
    EXPECT_GE(ctx.pc, atGiven.back());
    EXPECT_EQ(SYS_GetViewFlag(1, 7), 1);
    const std::string after = SysSaveBytes();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(uint8_t(after[kSysSaveViewHalf + 0]), 0x01); // bit 7 of half 1, most significant first
    EXPECT_EQ(after[kSysSaveReplayOffset + 15], 1);
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); i++)
        if (after[i] != before[i]) changed++;
    EXPECT_EQ(changed, 2u);
}

// Rows that do nothing, waits with nothing to wait for and movie kinds that start no movie move on at their
// first dispatch and leave no in-progress byte set.
TEST_F(SystemCommands, RowsWithoutLastingWorkMoveOnAtTheirFirstDispatch) {
    const std::vector<Line> rows = {
        {"SetSceneNo", {3}}, {"SetEndingNo", {3}}, {"SetDemoFadeFlag", {1}},
        {"MW", {}},          {"MLW", {}},          {"SEW", {0}},
        {"SEVW", {0}},       {"VW", {}},           {"SetMovie", {7}},
        {"SetMovie", {-1}},
    };
    for (const Line& l : rows) {
        SCOPED_TRACE(l.command);
        LNG_ClearOpFlags();
        const std::vector<int32_t> at = Install({l});
        LNG_RunFrame(&ctx);
        EXPECT_GE(ctx.pc, at.back());
        EXPECT_NE(ctx.state, 0); // still running
        for (int op = LNG_CMD_FIRST; op <= LNG_CMD_LAST; op++) EXPECT_EQ(OpFlags[op], 0) << op;
    }
}

// "SkipDate" and "SetMapEvent" hand their values to the calendar and the map; the two views run a step on
// every dispatch and the script moves on at the dispatch at which the view reports that it has closed.
TEST_F(SystemCommands, CalendarAndMapRowsReachTheScenes) {
    const std::vector<int32_t> at = Install({{"SkipDate", {4, 9}}, {"SetMapEvent", {2, 5, 1, "EV_0301A"}}});
    LNG_RunFrame(&ctx);
    EXPECT_GE(ctx.pc, at.back());
    ASSERT_EQ(GameMapEvents.count, 1);
    EXPECT_EQ(GameMapEvents.events[0].character, 2);
    EXPECT_EQ(GameMapEvents.events[0].place, 5);
    EXPECT_EQ(GameMapEvents.events[0].variant, 1);
    EXPECT_STREQ(GameMapEvents.events[0].script, "EV_0301A.sdt");
    EXPECT_EQ(GameSkipDate.month, 4);
    EXPECT_EQ(GameSkipDate.day, 9);
    GameSkipDate = SkipDateTarget{}; // the calendar view below would take the date jump

    struct Row {
        const char* what;
        Line line;
        bool waits;         // the view runs for more than one dispatch
        int32_t flag7After; // the current clock slot afterwards
    };
    const Row rows[] = {
        {"clock at the current slot", {"ViewClock", {3}}, false, 3},
        {"clock slot out of range", {"ViewClock", {25, 1, 1}}, false, 3},
        {"clock to a later slot", {"ViewClock", {5}}, true, 5},
        {"calendar", {"ViewCalender", {3, 20}}, true, 3},
    };
    ScriptFlags[0] = 3;
    ScriptFlags[1] = 20;
    Play.skip_held = 1; // the calendar view's wait ends on skipping
    SysConfig.msg_cut_optin = 1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ScriptFlags[7] = 3;
        const std::vector<int32_t> at = Install({r.line});
        int frames = 0;
        while (ctx.pc < at.back() && frames < 300) {
            LNG_RunFrame(&ctx);
            frames++;
        }
        EXPECT_EQ(ctx.pc, at.back());
        EXPECT_EQ(frames > 1, r.waits) << frames;
        EXPECT_EQ(CalendarView.state, 0);
        EXPECT_EQ(ClockView.state, 0);
        EXPECT_EQ(ScriptFlags[7], r.flag7After);
    }
    host::TakeBoxRecords(); // pictures the views could not find
}

// The message loop's part while a movie runs: it deletes a player that has ended.
void LoopPass() {
    if (MovieWindowPlayer && MovieWindowPlayer->AtEnd()) {
        MovieWindowPlayer->Close();
        delete MovieWindowPlayer;
        MovieWindowPlayer = nullptr;
    }
    if (OpeningPlayer && OpeningPlayer->IsComplete()) {
        delete OpeningPlayer;
        OpeningPlayer = nullptr;
    }
}

// Every ending row names ending 0 where the number is 10 or the kind is 1: each shows what "SetEnding" 0
// shows, and all go on once the movie is over.
TEST_F(SystemCommands, MovieRowsGoOnWhenTheMovieIsOver) {
    struct Row {
        const char* what;
        Line line;
        int32_t op;
    };
    const Row rows[] = {
        {"ending 0", {"SetEnding", {0, 0}}, 239}, {"ending 10", {"SetEnding", {10, 0}}, 239},
        {"kind 1", {"SetEnding", {4, 1}}, 239},   {"opening", {"SetOpening", {}}, 240},
        {"movie kind 2", {"SetMovie", {2}}, 294},
    };
    std::vector<std::vector<std::string>> shown;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        LNG_ClearOpFlags();
        const std::vector<int32_t> at = Install({r.line});
        int passes = 0;
        while (ctx.pc < at.back() && passes < 10) {
            LNG_RunFrame(&ctx);
            LoopPass();
            passes++;
        }
        EXPECT_EQ(ctx.pc, at.back());
        EXPECT_EQ(OpFlags[r.op], 0);
        shown.push_back(scripttest::Boxes());
    }
    EXPECT_EQ(shown[1], shown[0]);
    EXPECT_EQ(shown[2], shown[0]);
    ASSERT_EQ(shown[0].size(), 1u); // the missing file's warning
    EXPECT_NE(shown[0][0].find("VQX_ED_00_"), std::string::npos) << shown[0][0];
    ASSERT_EQ(shown[4].size(), 1u);
    EXPECT_NE(shown[4][0].find("VQX_TR_"), std::string::npos) << shown[4][0];
}

// "SetMovie" with a real file: the script waits on the command while the message loop steps the movie in
// place of game frames; at the movie's end the player goes, the script moves on and the music stops.
TEST_F(SystemCommands, AMovieStartedBySetMovieRunsToItsEndThenTheScriptGoesOn) {
    tk::InstalledManualClock clock(1000);
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < 10; ++i) pictures.push_back(tk::ColourBars(32, 16, i / 4));
    ASSERT_TRUE(game.MakeDir("game/mov"));
    ASSERT_TRUE(game.WriteFile("game/mov/VQX_TR_480x360_2M.avi",
                               tk::BuildMpeg4Avi(tk::EncodeMpeg4(pictures, 32, 16, 15, 2, 8), 32, 16, 15)));
    const std::vector<int32_t> at = Install({{"SetMovie", {2}}});
    LNG_RunFrame(&ctx);
    ASSERT_NE(MovieWindowPlayer, nullptr);
    EXPECT_EQ(MovieRunning, 1);
    EXPECT_EQ(g_currentBgm, 99);
    int moviePasses = 0, frames = 1;
    for (int pass = 0; pass < 1000 && ctx.pc < at.back(); ++pass) {
        if (MovieRunning) {
            APP_MovieStep();
            ++moviePasses;
            EXPECT_LT(ctx.pc, at.back());
        } else {
            LNG_RunFrame(&ctx);
            ++frames;
        }
    }
    EXPECT_EQ(ctx.pc, at.back());
    EXPECT_EQ(MovieWindowPlayer, nullptr);
    EXPECT_GE(moviePasses, 10);
    EXPECT_EQ(frames, 2); // the frame loop resumed once the movie was over
    EXPECT_EQ(g_currentBgm, -1);
    EXPECT_TRUE(scripttest::Boxes().empty());
}

} // namespace
