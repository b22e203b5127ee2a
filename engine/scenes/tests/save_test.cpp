// Save slots: the file image field by field, the date code, caption and file-name rules, a scene saved and
// loaded through the whole load sequence, and hostile files that the gate refuses before anything changes.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/media/sound.h"
#include "engine/scenes/bak_bmp.h"
#include "engine/scenes/scn_game.h"
#include "engine/scenes/scn_map.h"
#include "engine/scenes/scn_save.h"
#include "engine/scenes/tests/scene_fixture.h"
#include "engine/script/lng_cmd.h"
#include "engine/script/main_script.h"
#include "engine/script/message/mes.h"
#include "engine/script/message/mes_select.h"
#include "engine/script/message/mes_text.h"
#include "engine/shell/datafiles/fil.h"
#include "engine/shell/services/dbg.h"
#include "platform/system/clock.h"
#include "testkit/engine/sdt_builder.h"
#include "testkit/engine/sdt_samples.h"
#include "testkit/platform/tempdir.h"

namespace {

using scenetest::SceneTest;

// Builds the value from single bytes, so neither the host's byte order nor the alignment of o
// matters: 02 01 04 00 reads as 0x00040102. There is no range check; o + 4 must not pass the end
// of f.
uint32_t Le32(const std::string& f, size_t o) {
    const auto* p = reinterpret_cast<const uint8_t*>(f.data()) + o;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A record with a distinct value in every field it names.
SaveSlotFile DistinctRecord() {
    SaveSlotFile f;
    f.header.valid = 1;
    f.header.dateCode = 0x00040102;
    for (int i = 0; i < 8; i++) f.header.time[i] = uint16_t(0x1100 + i);
    std::snprintf(f.header.caption, sizeof f.header.caption, "%s", "caption");
    // The step of 7 makes neighbouring bytes differ, and the values repeat only after 256 bytes.
    // Byte 240, where the second row starts, gets 1681 cut to 8 bits, which is 145.
    for (int i = 0; i < SLOT_THUMB_BYTES; i++) f.header.thumbnail[i] = uint8_t(i * 7 + 1);
    LangContext c;
    // Each array counts up from a base of its own, so a wrong value read back shows both the array
    // and the index it came from.
    for (int i = 0; i < kLangBlockCount; i++) c.blocks[i] = 0x10000 + i;
    for (int i = 0; i < kLangStackSize; i++) c.stack[i] = 0x20000 + i;
    for (int i = 0; i < kScriptRegisterCount; i++) c.reg[i] = 0x30000 + i;
    // Several values spell their own decimal offset in hex digits: 0x3272 sits at byte 3272 of the
    // context, and 0x17820 further down at byte 17820 of the file.
    c.pc = 0x3272;
    c.sp = 0x12;
    c.waitCount = 0x3280;
    c.waitFrames = 0x3284;
    c.waitUntil = 0x3288;
    c.state = 3;
    LNG_WriteContextImage(c, f.context);
    std::snprintf(f.script, sizeof f.script, "%s", "EV_0301MORNING.sdt");
    f.curBlock = 0x17820;
    f.prevBlock = 0x17824;
    for (int i = 0; i < SLOT_FLAG_COUNT; i++) f.flags[i] = 0x40000 + i;
    const int32_t offsets[] = {0,    16,   56,   60,   64,   80,   84,   308,  316,  318,  320,
                               322,  324,  326,  1352, 1360, 1364, 3412, 3476, 3484, 3492, 3512,
                               3516, 3520, 3524, 3540, 3556, 3572, 3588, 3636, 3684, 3732, 3780,
                               3980, 3984, 3996, 4000, 4004, 4708, 4712, 4716, 8940, 8944, 8948};
    // The top bit stays set because o >> 7 is at most 69 here, so no marked byte is zero and the
    // image test, which looks only at nonzero bytes, covers them all. Offset 316 gives 0xBC ^ 2 =
    // 0xBE.
    for (int32_t o : offsets) f.state.Bytes()[o] = uint8_t(0x80 | (o & 0x7F)) ^ uint8_t(o >> 7);
    return f;
}

// Bytes no field owns, as offsets into the file.
std::vector<size_t> SpareBytes() {
    std::vector<size_t> out;
    // These two runs lie on either side of the one-byte state at 3296: four bytes after waitUntil,
    // then three that fill the context up to 3300.
    for (size_t o = 3292; o < 3296; o++) out.push_back(SLOT_CONTEXT + o);
    for (size_t o = 3297; o < 3300; o++) out.push_back(SLOT_CONTEXT + o);
    // Pairs of first offset and length within the state block. The last pair is the block's end:
    // 9026 + 2 = 9028 bytes.
    const std::pair<size_t, size_t> state[] = {{309, 7}, {319, 1}, {1350, 2}, {3982, 2}, {9026, 2}};
    for (auto [o, n] : state)
        for (size_t i = 0; i < n; i++) out.push_back(SAVE_STATE_OFFSET + o + i);
    return out;
}

// The writer gets a bare pointer and no size, so the string must have its full length before the
// call.
std::string Image(const SaveSlotFile& f) {
    std::string s(size_t(SAVE_SLOT_BYTES), '\0');
    SCN_WriteSlotImage(f, reinterpret_cast<uint8_t*>(s.data()));
    return s;
}

// Equal images alone would not show spare bytes that a writer blanks out. Comparing the context
// and the state in memory as well proves that the parser did not carry such bytes into the record.
bool SameRecord(const SaveSlotFile& a, const SaveSlotFile& b) {
    return Image(a) == Image(b) && std::memcmp(a.context, b.context, sizeof a.context) == 0 &&
           std::memcmp(a.state.Bytes(), b.state.Bytes(), SAVE_STATE_BYTES) == 0;
}

// The offsets are written out as numbers, so a changed layout constant cannot move the test along
// with the code. They add up: the context at 14456 takes 3300 bytes, the name at 17756 takes 64,
// the flags at 17828 take 4096, and the state at 21924 takes 9028, which ends at 30952.
TEST(SaveSlotImage, EveryFieldSitsAtItsOffsetAndTheSpareBytesAreZero) {
    const SaveSlotFile f = DistinctRecord();
    const std::string s = Image(f);
    ASSERT_EQ(s.size(), 30952u);
    EXPECT_EQ(Le32(s, 0), 1u);
    EXPECT_EQ(Le32(s, 4), 0x00040102u);
    // The time fields are 16 bits wide, so the mask drops the upper half of each read, which
    // belongs to the next field; for i = 7 that is the start of the caption.
    for (int i = 0; i < 8; i++) EXPECT_EQ(Le32(s, 8 + 2 * i) & 0xFFFF, 0x1100u + i);
    EXPECT_EQ(s.substr(24, 8), std::string("caption\0", 8));
    EXPECT_EQ(uint8_t(s[56]), 1);
    // A row is 80 pixels of 3 bytes, hence 240.
    EXPECT_EQ(uint8_t(s[56 + 240]), uint8_t(240 * 7 + 1)) << "second row";
    const size_t c = 14456;
    EXPECT_EQ(Le32(s, c + 0), 0x10000u);
    EXPECT_EQ(Le32(s, c + 1024), 0x20000u);
    EXPECT_EQ(Le32(s, c + 3072), 0x30000u);
    EXPECT_EQ(Le32(s, c + 3272), 0x3272u);
    EXPECT_EQ(Le32(s, c + 3276), 0x12u);
    EXPECT_EQ(Le32(s, c + 3280), 0x3280u);
    EXPECT_EQ(Le32(s, c + 3284), 0x3284u);
    EXPECT_EQ(Le32(s, c + 3288), 0x3288u);
    EXPECT_EQ(uint8_t(s[c + 3296]), 3);
    EXPECT_EQ(s.substr(17756, 19), std::string("EV_0301MORNING.sdt\0", 19));
    EXPECT_EQ(Le32(s, 17820), 0x17820u);
    EXPECT_EQ(Le32(s, 17824), 0x17824u);
    EXPECT_EQ(Le32(s, 17828), 0x40000u);
    EXPECT_EQ(Le32(s, 21920), 0x40000u + 1023);
    // Only marked bytes are compared here. The parse at the end, with SameRecord, covers the ones
    // that stayed zero.
    for (size_t o = 0; o < SAVE_STATE_BYTES; o++)
        if (f.state.Bytes()[o]) {
            EXPECT_EQ(uint8_t(s[21924 + o]), f.state.Bytes()[o]) << o;
        }
    for (size_t o : SpareBytes()) EXPECT_EQ(s[o], 0) << o;
    SaveSlotFile back;
    ASSERT_EQ(SCN_ParseSlotImage(reinterpret_cast<const uint8_t*>(s.data()), s.size(), back), 1);
    EXPECT_TRUE(SameRecord(back, f));
    EXPECT_EQ(back.curBlock, f.curBlock);
    EXPECT_EQ(back.header.dateCode, f.header.dateCode);
}

TEST(SaveSlotImage, StaleSpareBytesReadAsTheSameRecord) {
    const SaveSlotFile f = DistinctRecord();
    std::string s = Image(f);
    // 0xAA stands for leftovers in the gaps. They must not reach the parsed record, or SameRecord
    // would see them in the raw context or state.
    for (size_t o : SpareBytes()) s[o] = char(0xAA);
    SaveSlotFile back;
    ASSERT_EQ(SCN_ParseSlotImage(reinterpret_cast<const uint8_t*>(s.data()), s.size(), back), 1);
    EXPECT_TRUE(SameRecord(back, f));
    SaveSlotFile untouched = DistinctRecord();
    EXPECT_EQ(SCN_ParseSlotImage(reinterpret_cast<const uint8_t*>(s.data()), s.size() - 1, untouched), 0);
}

TEST(SaveSlotRules, DateCodesCaptionsAndFileNames) {
    // The three arguments become one byte each, from bit 16 down. A last argument of -1 is kept as
    // 0xFF and does not borrow from the byte above it.
    EXPECT_EQ(SCN_SaveDateCode(3, 1, 0), 0x00030100);
    EXPECT_EQ(SCN_SaveDateCode(4, 1, -1), 0x000401FF);

    struct Case {
        std::string text, caption;
    };
    const std::string two = "\xB0\xA1"; // one two-byte character
    std::string nine;
    for (int i = 0; i < 9; i++) nine += two;
    // A caption ends at the first newline or after 18 bytes, and a two-byte character is never
    // halved: 17 letters and one such character make 19 bytes, so the whole character goes, while
    // nine of them are exactly 18 and stay.
    const Case captions[] = {
        {"abc\ndef", "abc"},
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQR"},
        {"ABCDEFGHIJKLMNOPQ" + two, "ABCDEFGHIJKLMNOPQ"},
        {nine, nine},
    };
    for (const Case& c : captions) {
        char out[SLOT_CAPTION_BYTES];
        SCN_MakeCaption(c.text.c_str(), out);
        EXPECT_EQ(std::string(out), c.caption) << c.text;
    }

    // Negative slots share a single name, so -1 and -7 mean the same file. Slot 100 has no
    // two-digit name and is turned down.
    const std::pair<int32_t, const char*> names[] = {
        {0, "save_00.sav"}, {99, "save_99.sav"}, {-1, "save___.sav"}, {-7, "save___.sav"}};
    for (auto [slot, want] : names) {
        char out[32];
        ASSERT_TRUE(SCN_SlotFileName(slot, out, sizeof out));
        EXPECT_STREQ(out, want);
    }
    char out[32];
    EXPECT_FALSE(SCN_SlotFileName(100, out, sizeof out));
}

// ---- saving and loading a running scene ----

tk::TempGameDir* g_dir = nullptr;

// The folder and its scripts are made once and shared by the whole suite, so a test that removes a
// script has to put it back. Slot files, in contrast, are deleted after each test.
class SaveLoadTest : public SceneTest {
  protected:
    static void SetUpTestSuite() {
        g_dir = new tk::TempGameDir("orr-save");
        ASSERT_TRUE(g_dir->MakeDir("game/sdt"));
        for (const char* name : {"EV_0301MORNING.sdt", "EV_0302MORNING.sdt"}) {
            const tk::SdtBuilder b = tk::WaitingScript();
            ASSERT_TRUE(b.WriteFile(g_dir->Join(std::string("game/sdt/") + name)));
        }
        // This file exists but holds no script, which lets the gate be tested on content and not
        // just on a missing name.
        ASSERT_TRUE(g_dir->WriteFile("game/sdt/NOTSCRIPT.sdt", std::string(300, 'x')));
    }
    static void TearDownTestSuite() {
        delete g_dir;
        g_dir = nullptr;
    }
    void SetUp() override {
        SceneTest::SetUp();
        scenetest::ResetEngineFrame();
        APP_SetScriptActive(0);
        MES_Init();
        DBG_ResetWarningOnceForTests();
        plat::host::ClearBoxScript(); // the window's pictures are not in this folder
    }
    void TearDown() override {
        // These are the slots the tests write. A test that saves to another number must add it
        // here, or its file stays for the tests that follow.
        for (int s : {-1, 0, 3, 5, 7}) {
            char name[32];
            SCN_SlotFileName(s, name, sizeof name);
            FIL_DeleteFile(name);
        }
        SceneTest::TearDown();
    }
    // A running event: the script loaded and waiting, a date, some scene state of each owner.
    static void RunningScene() {
        LNG_BindContext(&MainContext);
        // A failed ASSERT in this helper returns only from the helper; the calling test would go
        // on without a loaded script.
        ASSERT_TRUE(LNG_LoadScript("EV_0301MORNING.sdt"));
        LNG_RunFrame(&MainContext); // resting in its frame wait
        APP_SetScriptActive(1);
        // Setting mode and next alike leaves no change waiting for the next SCN_CommitGameModes.
        ModeTable[0].mode = ModeTable[0].next = 1;
        ScriptFlags[0] = 3;
        ScriptFlags[1] = 1;
        ScriptFlags[2] = 2;
        // The marker of the load tests: they overwrite it after saving and expect 77 once the slot
        // has been read.
        ScriptFlags[300] = 77;
        GameSkipDate = SkipDateTarget{4, 5};
        SceneTime.weather = 1;
        MES_SetHeroName(kNameFamily, "ABCD");
        std::snprintf(HeroNames[kNameDefaultNick], kHeroNameBytes, "%s", "SIXTH"); // a slot of another run
        DefaultNameFlag = ScriptFlags[5] = 0;                                      // the names were changed
        g_voiceCharVolume[7] = 99;
        g_voiceScriptSuffix = 12;
        MapEvent e{};
        e.character = 1;
        e.place = 2;
        std::snprintf(e.script, sizeof e.script, "%s", "EV_0302MORNING.sdt");
        GameMapEvents.events[0] = e;
        GameMapEvents.count = 1;
    }
    // Gives the scene as flat bytes that can be compared by offset. The script context, the
    // script's name and the script flags have their own places in the slot and are not part of it,
    // so tests check those separately.
    static SaveState Capture() {
        SaveState s;
        SCN_CaptureGameState(s);
        return s;
    }
    // Taking the records also empties them, so each call returns only the boxes shown since the
    // one before. Tests rely on this to count the warnings of a single step.
    static std::vector<std::string> Boxes() {
        std::vector<std::string> out;
        for (const auto& b : plat::host::TakeBoxRecords()) out.push_back(b.text);
        return out;
    }
    // One frame of the parts of the main game the load sequence runs in.
    static void Frame() {
        // The commit comes last, so a mode requested during this frame is in force when the next
        // one starts. The stage checks after each Frame depend on that order.
        SCN_RunLoadSequence();
        BAK_UpdateScreenFade();
        SCN_CommitGameModes();
    }
    // A missing file and an empty one both give an empty string, so callers check the size before
    // they index into the result.
    static std::string ReadSlot(int32_t slot) {
        char name[32];
        SCN_SlotFileName(slot, name, sizeof name);
        FilBuffer b;
        const int n = FIL_LoadFile(name, b);
        return n > 0 ? std::string(reinterpret_cast<const char*>(b.data()), size_t(n)) : std::string();
    }
    // Writes past the engine's own save code, so the file can have any length and content, while
    // its name still comes from the engine.
    static void WriteSlot(int32_t slot, const std::string& bytes) {
        char name[32];
        SCN_SlotFileName(slot, name, sizeof name);
        ASSERT_TRUE(g_dir->WriteFile(std::string("game/") + name, bytes));
    }
};

// ModeTable[1].mode walks through the stages: 1 fades to black, 2 follows the rebuild, 3 fades in,
// and 0 ends the load. The frame counts matter, since each stage is checked right after the Frame
// that should reach it.
TEST_F(SaveLoadTest, ASavedSceneComesBackThroughTheWholeLoadSequence) {
    RunningScene();
    const SaveState before = Capture();
    ASSERT_EQ(SCN_WriteSaveSlot(3), 1);
    ASSERT_EQ(ReadSlot(3).size(), 30952u);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});

    // The game moves on, then the slot is loaded.
    ScriptFlags[300] = 1;
    // What the slot should restore is first changed to something else, so a load that did nothing
    // could not pass the comparisons at the end.
    GameSkipDate = SkipDateTarget{};
    GameMapEvents = MapEvents{};
    MES_ResetHeroNames();
    MES_SetHeroName(kNameFamily, "ZZ");
    DefaultNameFlag = 1;
    ASSERT_EQ(SCN_RequestLoad(3), 1);
    // The request only sets the next mode; this commit puts it in force. From here on the script
    // must stand still until the fade-in is over.
    SCN_CommitGameModes();
    EXPECT_EQ(SCN_IsLoading(), 1);
    EXPECT_FALSE(APP_IsScriptActive());
    int fadeFrames = 0;
    // Stops on the frame where the fade ends but the mode is still 1, so that the next single
    // Frame is the rebuild. The limit of 100 guards against a fade that never ends.
    while (ModeTable[1].mode == 1 && BAK_IsScreenFading() && fadeFrames < 100) {
        Frame();
        fadeFrames++;
        EXPECT_EQ(SCN_IsLoading(), 1);
    }
    EXPECT_GT(fadeFrames, 0) << "the fade to black";
    Frame(); // the rebuild
    EXPECT_EQ(ModeTable[1].mode, 2);
    // Rendering is directed to bitmap 225 for just this step. The next Frame must set it back to
    // -1, or later drawing would keep going there.
    EXPECT_EQ(DSP_GetRenderBmp(), 225);
    Frame(); // the fade-in starts
    EXPECT_EQ(ModeTable[1].mode, 3);
    EXPECT_TRUE(DSP_GetGraphicDisp(615));
    EXPECT_EQ(DSP_GetRenderBmp(), -1);
    int inFrames = 0;
    while (ModeTable[1].mode == 3 && inFrames < 200) {
        Frame();
        inFrames++;
    }
    EXPECT_GE(inFrames, 30);
    EXPECT_EQ(ModeTable[1].mode, 0);
    EXPECT_FALSE(DSP_IsGraphic(615));
    EXPECT_TRUE(APP_IsScriptActive());
    EXPECT_EQ(ModeTable[0].mode, 1);

    EXPECT_EQ(ScriptFlags[300], 77);
    EXPECT_EQ(GameSkipDate.month, 4);
    EXPECT_STREQ(HeroNames[kNameFamily], "ABCD");
    EXPECT_STREQ(HeroNames[kNameDefaultNick], "SIXTH") << "all six names come back";
    EXPECT_EQ(DefaultNameFlag, 0) << "and the names' default flag with flag 5";
    EXPECT_EQ(GameMapEvents.count, 1);
    EXPECT_STREQ(LNG_LoadedFileName(), "EV_0301MORNING.sdt");
    EXPECT_EQ(MainContext.state, LNG_STATE_FRAME_WAIT);
    const SaveState after = Capture();
    // The message owner recounts the typing steps from the text it gets back (an empty one counts 8).
    for (int32_t o = 0; o < SAVE_STATE_BYTES; o++) {
        // The range left out runs from SAVE_MES_SHOWN through the two bytes at SAVE_MES_TOTAL.
        if (o >= SAVE_MES_SHOWN && o < SAVE_MES_TOTAL + 2) continue;
        EXPECT_EQ(before.Bytes()[o], after.Bytes()[o]) << "scene byte " << o;
    }
}

TEST_F(SaveLoadTest, SlotMinusOneRoundTripsAndSlot100WritesNothing) {
    RunningScene();
    ASSERT_EQ(SCN_WriteSaveSlot(-1), 1);
    EXPECT_EQ(ReadSlot(-1).size(), 30952u);
    EXPECT_EQ(SCN_WriteSaveSlot(100), 0);
    EXPECT_FALSE(FIL_Exists("save_100.sav"));
    ScriptFlags[300] = 0;
    // A direct read applies the slot within the call, with no fades or frames in between, so the
    // flag can be checked at once.
    ASSERT_EQ(SCN_ReadSaveSlot(-1), 1);
    EXPECT_EQ(ScriptFlags[300], 77);
}

TEST_F(SaveLoadTest, ASavedMapScreenReturnsAsAFreshMapScreen) {
    RunningScene();
    // This is the one difference from the scene that came back in mode 1. A nonzero map state
    // makes the slot a map save: it gets the map caption and loads into mode 2 with the state back
    // at 0, while the event list is kept.
    GameMapEvents.state = 3;
    ASSERT_EQ(SCN_WriteSaveSlot(5), 1);
    char caption[32];
    ASSERT_EQ(SCN_ReadSaveSlotHeader(5, caption, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(std::string(caption), std::string(reinterpret_cast<const char*>(kMapCaption), 12));
    ASSERT_EQ(SCN_RequestLoad(5), 1);
    SCN_CommitGameModes();
    // Ends as soon as the rebuild has moved the mode on from 1; the fade-in is not waited for.
    for (int i = 0; i < 100 && ModeTable[1].mode == 1; i++) Frame();
    EXPECT_EQ(ModeTable[0].mode, 2);
    EXPECT_EQ(GameMapEvents.state, 0);
    EXPECT_EQ(GameMapEvents.count, 1);
}

TEST_F(SaveLoadTest, ATimeWaitOfAnotherRunEndsAtOnceAndAMissingScriptLeavesTheContextStopped) {
    RunningScene();
    MainContext.state = LNG_STATE_TIME_WAIT;
    MainContext.waitUntil = plat::NowMs() + 1000000; // far off in this run's clock
    ASSERT_EQ(SCN_WriteSaveSlot(7), 1);
    ASSERT_EQ(SCN_ReadSaveSlot(7), 1);
    EXPECT_EQ(MainContext.state, LNG_STATE_TIME_WAIT);
    // The signed difference stays right when the millisecond clock wraps: an end at 0xFFFFFFF0
    // seen at 0x10 gives -32, which is already due. Zero or less means the restored wait cannot
    // hold the script up.
    EXPECT_LE(int32_t(MainContext.waitUntil - plat::NowMs()), 0);

    // The script goes between the request and the rebuild.
    MainContext.state = LNG_STATE_FRAME_WAIT;
    ASSERT_EQ(SCN_WriteSaveSlot(7), 1);
    // The request has to come before the script is removed, because the gate refuses a slot whose
    // script is missing and the rebuild would never be reached.
    ASSERT_EQ(SCN_RequestLoad(7), 1);
    // The script is read into memory before it is deleted, so that the last line of the test can
    // write it back for the rest of the suite.
    const std::string path = g_dir->Join("game/sdt/EV_0301MORNING.sdt");
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string script;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) script.append(buf, n);
    std::fclose(f);
    std::remove(path.c_str());
    SCN_CommitGameModes();
    for (int i = 0; i < 100 && ModeTable[1].mode == 1; i++) Frame();
    // The rebuild goes on without the script: the flags are restored, but the context is stopped
    // and has no code to run.
    EXPECT_EQ(MainContext.state, LNG_STATE_STOPPED);
    EXPECT_EQ(MainContext.code, nullptr);
    EXPECT_EQ(ScriptFlags[0], 3) << "the restored date";
    int missing = 0;
    // Each comparison adds 0 or 1, so boxes that do not name the script leave the count alone.
    for (const std::string& b : Boxes()) missing += b.find("EV_0301MORNING.sdt") != std::string::npos;
    EXPECT_EQ(missing, 1) << "the loader's warning";
    ASSERT_TRUE(g_dir->WriteFile("game/sdt/EV_0301MORNING.sdt", script));
}

// ---- hostile files ----

TEST_F(SaveLoadTest, AFileTheGateRefusesGivesOneWarningAndChangesNothing) {
    RunningScene();
    ASSERT_EQ(SCN_WriteSaveSlot(0), 1);
    const std::string good = ReadSlot(0);
    ASSERT_EQ(good.size(), 30952u);
    // Each edit works on a fresh copy of the valid file, so a case differs from a loadable slot
    // only in what its edit changes.
    auto with = [&](const std::function<void(std::string&)>& edit) {
        std::string s = good;
        edit(s);
        return s;
    };
    // Writes little-endian like the file itself. The cast to unsigned turns -1 into four 0xFF
    // bytes.
    auto put32 = [](std::string& s, size_t o, int32_t v) {
        for (int i = 0; i < 4; i++) s[o + i] = char(uint32_t(v) >> (8 * i));
    };
    // Clears the field first, so nothing of the old name is left behind a shorter one. A name of
    // 64 bytes fills the field and leaves no room for a NUL.
    auto name = [&](const std::string& n) {
        return with([&](std::string& s) {
            std::memset(s.data() + SLOT_SCRIPT_NAME, 0, 64);
            std::memcpy(s.data() + SLOT_SCRIPT_NAME, n.data(), std::min<size_t>(n.size(), 64));
        });
    };
    const size_t st = SAVE_STATE_OFFSET;
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The sizes sit at the edges: 23 ends just before the caption, 14456 is the header alone, and
    // 30951 and 30953 miss the right size by one byte. The other cases keep the full size and
    // spoil the name, the context, the block or the state.
    const std::vector<Case> cases = {
        {"size 0", ""},
        {"size 23", good.substr(0, 23)},
        {"size 14456", good.substr(0, 14456)},
        {"size 30951", good.substr(0, 30951)},
        {"size 30953", good + "x"},
        {"1 MiB", good + std::string(1048576 - good.size(), 'x')},
        {"name without NUL", name(std::string(64, 'A'))},
        {"name ..\\x.sdt", name("..\\x.sdt")},
        {"name /x.sdt", name("/x.sdt")},
        {"name a\\b.sdt", name("a\\b.sdt")},
        {"missing script", name("EV_0909MORNING.sdt")},
        {"not a script", name("NOTSCRIPT.sdt")},
        {"state 9", with([](std::string& s) { s[SLOT_CONTEXT + 3296] = 9; })},
        {"sp 513", with([&](std::string& s) { put32(s, SLOT_CONTEXT + 3276, 513); })},
        {"sp -1", with([&](std::string& s) { put32(s, SLOT_CONTEXT + 3276, -1); })},
        {"pc -1", with([&](std::string& s) { put32(s, SLOT_CONTEXT + 3272, -1); })},
        {"pc at the code's end", with([&](std::string& s) {
             // The first position past the code, so the smallest pc that is too large. MainContext
             // still holds the script that the slot names, which makes its code_size the right
             // limit.
             put32(s, SLOT_CONTEXT + 3272, MainContext.code_size);
             s[SLOT_CONTEXT + 3296] = 1;
         })},
        {"curBlock 300", with([&](std::string& s) { put32(s, SLOT_BLOCK, 300); })},
        {"choices 9", with([&](std::string& s) {
             put32(s, st + SAVE_SELECT_ACTIVE, 1);
             put32(s, st + SAVE_SELECT_COUNT, 9);
         })},
        {"choices -1", with([&](std::string& s) {
             put32(s, st + SAVE_SELECT_ACTIVE, 1);
             put32(s, st + SAVE_SELECT_COUNT, -1);
         })},
        {"map count 17", with([&](std::string& s) { put32(s, st + SAVE_MAP_COUNT, 17); })},
        {"map place 40", with([&](std::string& s) { put32(s, st + SAVE_MAP_EVENTS + 4, 40); })},
    };
    const SaveState before = Capture();
    const int32_t pc = MainContext.pc, state = MainContext.state;
    // The cases run over the same scene with no reset between them, so a change let through by one
    // would also show in those after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSlot(0, c.bytes);
        EXPECT_EQ(SCN_RequestLoad(0), 0);
        EXPECT_EQ(Boxes(), std::vector<std::string>{"ファイルが開けないにょ[save_00.sav]"});
        // A request shows in next before any commit, so this is where an accepted load would be
        // seen first.
        EXPECT_EQ(ModeTable[1].next, 0);
        EXPECT_FALSE(BAK_IsScreenFading());
        EXPECT_TRUE(APP_IsScriptActive());
        EXPECT_EQ(MainContext.pc, pc);
        EXPECT_EQ(MainContext.state, state);
        EXPECT_STREQ(LNG_LoadedFileName(), "EV_0301MORNING.sdt");
        const SaveState after = Capture();
        EXPECT_EQ(std::memcmp(before.Bytes(), after.Bytes(), SAVE_STATE_BYTES), 0);
    }
}

// Unlike the cases above, these faults do not make the gate refuse the file. The part that owns
// the data cuts or drops it, and the read still returns 1.
TEST_F(SaveLoadTest, BadItemsAreDroppedByTheirOwnersAndTheRestLoads) {
    RunningScene();
    ASSERT_EQ(SCN_WriteSaveSlot(0), 1);
    std::string s = ReadSlot(0);
    const size_t st = SAVE_STATE_OFFSET;
    // Hero names of 13 bytes without NUL, and a message text without NUL.
    std::memset(s.data() + st + SAVE_HERO_NAMES, 'N', 13);
    s[st + 308] = 1;
    // Fills the text from 326 up to the spare bytes at 1350, so no NUL is left inside it.
    std::memset(s.data() + st + 326, 'M', 1024);
    // A SetBmp record in use with layer 200.
    uint8_t rec[SETBMP_BYTES];
    SetBmpSlot b{};
    b.used = 1;
    std::snprintf(b.name, sizeof b.name, "%s", "e0001.bmp");
    b.layer = 200;
    // The engine's own writer lays out the record, so the layer is all that is wrong with it.
    BAK_WriteBmpRecord(b, rec);
    std::memcpy(s.data() + st + SAVE_SETBMP, rec, SETBMP_BYTES);
    WriteSlot(0, s);
    ASSERT_EQ(SCN_ReadSaveSlot(0), 1);
    // Thirteen bytes went in and twelve remain, the last one having given way to the NUL.
    EXPECT_EQ(std::strlen(HeroNames[kNameFamily]), 12u);
    EXPECT_EQ(SetBmpSlots[0].used, 0);
    EXPECT_EQ(ScriptFlags[300], 77);
}

} // namespace

namespace {

TEST_F(SaveLoadTest, LoadingTheNextScriptReleasesASetBmpSlotLeftInUse) {
    RunningScene();
    SetBmpSlots[5].used = 1;
    std::snprintf(SetBmpSlots[5].name, sizeof SetBmpSlots[5].name, "%s", "e0105.bmp");
    // Throws away boxes from the set-up, so the next call returns only what the script load shows.
    Boxes();
    ASSERT_TRUE(LNG_LoadScriptFile("EV_0302MORNING"));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"SetBmpの解除し忘れ(5)e0105.bmp"});
    EXPECT_EQ(SetBmpSlots[5].used, 0);
    // The first load has already released the slot, so a second one finds nothing to warn about.
    ASSERT_TRUE(LNG_LoadScriptFile("EV_0301MORNING"));
    EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "once";
}

} // namespace
