// Voice lines: the ids tried, the sound log, the backlog post, the switches, and the fades.
#include <filesystem>

#include "engine/shell/services/mode.h"
#include "engine/shell/services/syssave.h"
#include "platform/system/files.h"
#include "sound_fixture.h"

namespace soundtest {
namespace {

using VoiceTest = SoundFixture;

// Encoded once and returned as a copy, because many members share the same tone. These tests care
// about which name was played, not about the sound.
std::vector<uint8_t> Tone() {
    static const auto t = tk::OggTone(1.0, 22050, 1, 300.0);
    return t;
}

TEST_F(VoiceTest, ScriptLines) {
    // One row is one call of AVG_PlayVoice with the global state it depends on. The defaults
    // describe the normal case, so a row names only what differs.
    struct Case {
        const char* what;
        int32_t index, script, line;
        int32_t suffix = -1, number = -1; // VI overrides (-1 none)
        int32_t flag = -1, flagOn = 1;    // CharVoiceFlag index switched (-1 none)
        // A defaultName of 0 stands for a changed name, for which a variant of the line with A at
        // its end is tried first. With variantOnly there is no falling back to the plain file.
        int32_t defaultName = 1, variantOnly = 0, skipping = 0, autoMode = 0, fromSystem = 0, debug = 0;
        // Expected.
        std::vector<std::string> log;
        bool played;
        // An entry holds script, line, index and variantOnly, after any replacement: index 15 is
        // posted as 99. It is also posted when the voice is not played, so the line can be heard
        // later, but not for a call from the system.
        std::vector<int32_t> backlog; // empty: none
    };
    const Case cases[] = {
        {.what = "plain",
         .index = 3,
         .script = 301,
         .line = 5,
         .log = {"[K000000301_005003] PLAY"},
         .played = true,
         .backlog = {301, 5, 3, 0}},
        {.what = "suffix 7",
         .index = 3,
         .script = -1,
         .line = 5,
         .suffix = 7,
         .log = {"[K000012307_005003] PLAY"},
         .played = true,
         .backlog = {12307, 5, 3, 0}},
        {.what = "explicit number",
         .index = 3,
         .script = -1,
         .line = 5,
         .number = 301,
         .log = {"[K000000301_005003] PLAY"},
         .played = true,
         .backlog = {301, 5, 3, 0}},
        {.what = "index 28 under flag 10",
         .index = 28,
         .script = 301,
         .line = 1,
         .flag = 10,
         .log = {"[K000000301_001028] PLAY"},
         .played = true,
         .backlog = {301, 1, 28, 0}},
        {.what = "index 15 becomes 99",
         .index = 15,
         .script = 301,
         .line = 1,
         .flag = 9,
         .log = {"[K000000301_001099] PLAY"},
         .played = true,
         .backlog = {301, 1, 99, 0}},
        {.what = "flag 0 off",
         .index = 1,
         .script = 301,
         .line = 2,
         .flag = 0,
         .flagOn = 0,
         .log = {},
         .played = false,
         .backlog = {301, 2, 1, 0}},
        {.what = "flag 0 off, debug",
         .index = 1,
         .script = 301,
         .line = 2,
         .flag = 0,
         .flagOn = 0,
         .debug = 1,
         .log = {"[K000000301_002001] FIND_FILE"},
         .played = false,
         .backlog = {301, 2, 1, 0}},
        {.what = "skipping",
         .index = 3,
         .script = 301,
         .line = 5,
         .skipping = 1,
         .log = {},
         .played = false,
         .backlog = {301, 5, 3, 0}},
        {.what = "skipping in auto mode",
         .index = 3,
         .script = 301,
         .line = 5,
         .skipping = 1,
         .autoMode = 1,
         .log = {"[K000000301_005003] PLAY"},
         .played = true,
         .backlog = {301, 5, 3, 0}},
        {.what = "test voice while skipping",
         .index = 1,
         .script = 10301000,
         .line = 2,
         .skipping = 1,
         .fromSystem = 1,
         .log = {"[K010301000_002001] PLAY"},
         .played = true,
         .backlog = {}},
        {.what = "changed name, variant",
         .index = 4,
         .script = 301,
         .line = 5,
         .defaultName = 0,
         .log = {"[K000000301_005004A] PLAY"},
         .played = true,
         .backlog = {301, 5, 4, 0}},
        {.what = "changed name, plain",
         .index = 3,
         .script = 301,
         .line = 5,
         .defaultName = 0,
         .log = {"[K000000301_005003] PLAY"},
         .played = true,
         .backlog = {301, 5, 3, 0}},
        {.what = "changed name, variant only",
         .index = 3,
         .script = 301,
         .line = 5,
         .defaultName = 0,
         .variantOnly = 1,
         .log = {"[K000000301_005003A] NO_PLAY"},
         .played = false,
         .backlog = {301, 5, 3, 1}},
        {.what = "missing",
         .index = 5,
         .script = 301,
         .line = 5,
         .log = {"[K000000301_005005] ERR_NO_FILE"},
         .played = false,
         .backlog = {301, 5, 5, 0}},
    };
    Start({},
          {{"K000000301_005003.ogg", Tone()},
           {"K000012307_005003.ogg", Tone()},
           {"K000000301_001028.ogg", Tone()},
           {"K000000301_001099.ogg", Tone()},
           {"K000000301_002001.ogg", Tone()},
           {"K010301000_002001.ogg", Tone()},
           {"K000000301_005004a.ogg", Tone()}},
          {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Log, backlog and settings are global, so each row sets all of them again and does not
        // depend on the rows before it.
        Hooked().log.clear();
        Hooked().backlog.clear();
        // Used by the rows with script -1. A suffix replaces the last two digits, so 12345 with
        // suffix 7 becomes 12307, while an explicit number is taken as it is.
        SysSaveData.script = 12345;
        g_voiceScriptSuffix = c.suffix;
        g_voiceScriptNumber = c.number;
        for (int32_t& f : SysConfig.CharVoiceFlag) f = 1;
        if (c.flag >= 0) SysConfig.CharVoiceFlag[c.flag] = c.flagOn;
        Hooked().defaultName = c.defaultName;
        Hooked().skipping = c.skipping;
        Play.auto_mode = c.autoMode;
        DebugConfig.debug = c.debug;
        AVG_PlayVoice(0, c.index, c.script, c.line, 255, 0, c.variantOnly, c.fromSystem);
        EXPECT_EQ(c.log, Hooked().log);
        EXPECT_EQ(c.played, g_voiceChannels[0].id != -1);
        if (c.backlog.empty())
            EXPECT_TRUE(Hooked().backlog.empty());
        else
            EXPECT_EQ(std::vector<std::vector<int32_t>>{c.backlog}, Hooked().backlog);
        // Frees the channel, because the next row judges by its id whether something was started.
        AVG_StopVoice(0);
    }
    // A missing voice line is only logged. This path shows no message box, unlike voices played by
    // number.
    EXPECT_TRUE(Boxes().empty());
}

// Index 0 is refused with a message before anything starts, and the channel stays free.
TEST_F(VoiceTest, IndexZeroWarnsAndTheVoiceIdResetsWithTheScript) {
    Start({}, {{"K000000301_005003.ogg", Tone()}}, {});
    AVG_PlayVoice(0, 0, 301, 5, 255, 0, 0, 0);
    EXPECT_EQ(std::vector<std::string>{"Voiceキャラ番号「０」は使用できません。"}, Boxes());
    EXPECT_EQ(-1, g_voiceChannels[0].id);
    AVG_SetVoiceScriptId(7, -1);
    EXPECT_EQ(7, g_voiceScriptSuffix);
    // Entering a script drops the suffix. If it stayed, voice lines of the next script would be
    // looked up under the wrong number.
    SYS_EnterReadScript(ScriptIdTable[1]);
    EXPECT_EQ(-1, g_voiceScriptSuffix);
}

TEST_F(VoiceTest, ALooseWaveVoiceGoesThroughTheSystemPlayer) {
    std::filesystem::create_directories("voice");
    const auto wav = tk::WavePcm(1, 22050, 16, tk::Pcm16Bytes(tk::ToneSamples(0.2, 22050, 1, 400)));
    // The loose file has the same name as an archive member, so the test shows which of the two
    // wins.
    ASSERT_TRUE(plat::WriteWholeFile("voice/K000000301_005003.wav", wav.data(), wav.size()));
    Start({}, {{"K000000301_005003.ogg", Tone()}}, {});
    AVG_PlayVoice(0, 3, 301, 5, 255, 0, 0, 0);
    // The system player works outside the sound ids, so the channel looks unused although the
    // voice can be heard.
    EXPECT_EQ(-1, g_voiceChannels[0].id);
    EXPECT_TRUE(Mgr().Device()->SystemSoundPlaying());
}

TEST_F(VoiceTest, VoicesByNumber) {
    Start({}, {{"0012_003.ogg", Tone()}, {"0012_099_2.ogg", Tone()}}, {});
    // The name is the number on four digits and the character on three, with the variant added
    // after another underscore. A character of -1 printed on three places becomes -01, as the
    // expected messages show. A volume of -1 selects the character's own volume.
    struct Case {
        const char* what;
        int32_t number, character, variant, volume, flag, skipping, voice;
        std::string log;
        std::string box; // "" none
        bool played;
    } cases[] = {
        {"character volume", 12, 3, -1, -1, -1, 0, 1, "OK[0012_003]CHR_VOL[256]test.sdt", "", true},
        {"given volume", 12, 3, -1, 100, -1, 0, 1, "OK[0012_003]SET_VOL[100]test.sdt", "", true},
        {"variant, character 99 under flag 6", 12, 99, 2, 100, 6, 0, 1, "SKIP[0012_099_2] NO_CHECK", "",
         false},
        {"character -1", 12, -1, -1, -1, -1, 0, 1, "CHR_NOT[0012_-01][test.sdt]",
         "音声にキャラクターの登録がありません[0012_-01] SCRIPT[test.sdt]", false},
        {"missing", 13, 3, -1, -1, -1, 0, 1, "FALSE_NOT[0013_003][test.sdt]",
         "音声ファイルが存在しません[0013_003] SCRIPT[test.sdt]", false},
        {"skipping", 12, 3, -1, -1, -1, 1, 1, "SKIP[0012_003] NO_CHECK", "", false},
        {"voice off", 12, 3, -1, -1, -1, 0, 0, "VOICE_OFF[0012_003] NO_CHECK", "", false},
    };
    // Skipping, a disabled character and disabled voices are logged with NO_CHECK and raise no
    // box. Only calls that pass those switches can report a missing file or an unregistered
    // character.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Hooked().log.clear();
        for (int32_t& f : SysConfig.CharVoiceFlag) f = 1;
        // The flag named in a row is switched off here, while the table for script lines gives the
        // value to set.
        if (c.flag >= 0) SysConfig.CharVoiceFlag[c.flag] = 0;
        Hooked().skipping = c.skipping;
        SysConfig.voice = c.voice;
        AVG_PlayVoiceByNumber(1, c.number, c.character, c.variant, c.volume, 0, 0);
        EXPECT_EQ(std::vector<std::string>{c.log}, Hooked().log);
        // Boxes() empties its list, so each row sees only its own message.
        EXPECT_EQ(c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box}, Boxes());
        EXPECT_EQ(c.played, g_voiceChannels[1].id != -1);
        AVG_StopVoice(1);
    }
}

TEST_F(VoiceTest, RefusedChannels) {
    Start({}, {{"K000000301_005003.ogg", Tone()}}, {});
    for (int32_t ch : {8, -1}) {
        AVG_PlayVoice(ch, 3, 301, 5, 255, 0, 0, 0);
        AVG_PlayVoiceByNumber(ch, 1, 1, -1, -1, 0, 0);
        // A refused channel reports its voice as done, so a script waiting for it does not hang.
        EXPECT_EQ(1, AVG_IsVoiceDone(ch));
    }
    for (const VoiceChannel& v : g_voiceChannels) EXPECT_EQ(-1, v.id);
}

TEST_F(VoiceTest, FadesFrameByFrame) {
    Start({}, {{"K000000301_005003.ogg", tk::OggTone(5.0, 22050, 1, 300.0)}}, {});
    AVG_PlayVoice(0, 3, 301, 5, 200, 1, 0, 0);
    ASSERT_NE(-1, g_voiceChannels[0].id);
    AVG_FadeOutVoice(0, 4); // four 30-fps frames
    // Converts the fade length into the number of updates it takes, which the expected values
    // below are built on.
    const int32_t n = AVG_Frames30Skip(4);
    std::vector<int32_t> seen;
    // Allows one update more than the ramp, since the voice is stopped by the update after the
    // last step. The loop also ends as soon as the channel is free.
    for (int i = 0; i <= n && g_voiceChannels[0].id != -1; ++i) {
        AVG_UpdateSound();
        seen.push_back(g_voiceChannels[0].id != -1 ? g_voiceChannels[0].volume : -1);
    }
    std::vector<int32_t> expect;
    // The first update still gives the full 200 and the last step 200 / n. With n = 8 the values
    // would be 200, 175, 150 and so on down to 25, followed by the -1 of the freed channel.
    for (int k = 0; k < n; ++k) expect.push_back((n - k) * 200 / n);
    expect.push_back(-1);
    EXPECT_EQ(expect, seen);
    // A fade of length 0 stops the voice at the next frame.
    AVG_PlayVoice(0, 3, 301, 5, 200, 1, 0, 0);
    AVG_FadeOutVoice(0, 0);
    // The call itself does not stop the voice even at length 0. The channel keeps its id until
    // AVG_UpdateSound runs, so code between the two still sees it as playing.
    EXPECT_NE(-1, g_voiceChannels[0].id);
    AVG_UpdateSound();
    EXPECT_EQ(-1, g_voiceChannels[0].id);
}

} // namespace
} // namespace soundtest
