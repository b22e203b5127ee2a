// The save and load lists: the newest slot and its page, page turns, saving at once and over a used slot,
// the load list's yes/no box, the display rule of the fades, captions drawn as text, and a load from the
// title's list that runs no event before the rebuild.
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "engine/scenes/tests/system_screen_fixture.h"
#include "engine/script/lng_cmd.h"
#include "engine/shell/services/syssave.h"
#include "platform/system/files.h"

namespace {

using scenetest::Actions;
using scenetest::SystemScreenTest;

constexpr int32_t kG = 153; // the graphic base the main game gives the lists

class SaveListTest : public SystemScreenTest {
  protected:
    // A slot saved from the running event, its local time fields then set to `time`.
    void SaveAt(int32_t slot, std::vector<uint16_t> time) {
        ASSERT_EQ(SCN_WriteSaveSlot(slot), 1);
        std::string s = SlotBytes(slot);
        ASSERT_EQ(s.size(), 30952u);
        time.resize(8, 0);
        for (size_t i = 0; i < 8; i++) {
            s[8 + 2 * i] = char(time[i] & 0xFF);
            s[9 + 2 * i] = char(time[i] >> 8);
        }
        WriteSlot(slot, s);
    }
    void WriteSlot(int32_t slot, const std::string& bytes) {
        char name[32];
        SCN_SlotFileName(slot, name, sizeof name);
        ASSERT_TRUE(dir_->WriteFile(std::string("game/") + name, bytes));
    }
    static std::string Label() {
        const DspGraphic& g = Gr(kG + 11);
        return g.string ? g.string : "";
    }
    // Runs the list until it is choosing.
    static void UntilChoosing() {
        for (int i = 0; i < 40 && SaveList.state != 6; i++) Frame();
        ASSERT_EQ(SaveList.state, 6);
    }
    static std::vector<std::string> Boxes() {
        std::vector<std::string> out;
        for (const auto& b : plat::host::TakeBoxRecords()) out.push_back(b.text);
        return out;
    }
};

TEST_F(SaveListTest, TheNewestSlotByItsSaveTime) {
    RunningEvent();
    EXPECT_EQ(SCN_FindNewestSlot(0), 0) << "no slot";
    SCN_OpenSaveList(0, 66, kG, 34, 113, 14, 1, 0);
    EXPECT_EQ(Label(), "01/10");
    EXPECT_EQ(SaveList.page, 0);
    SCN_CloseSaveList();

    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, std::vector<uint16_t>>> slots;
        int32_t newest;
    };
    const Case cases[] = {
        {"one second", {{7, {2024, 5, 0, 6, 10, 20, 30, 1}}, {3, {2024, 5, 0, 6, 10, 20, 30, 900}}}, 3},
        {"years modulo 100", {{12, {2099, 12, 0, 31, 23, 59, 59}}, {25, {2100, 1, 0, 1, 0, 0, 0}}}, 12},
        {"past the 32-bit key", {{40, {2067, 1, 0, 1, 0, 0, 0}}, {41, {2066, 12, 0, 31, 23, 59, 59}}}, 40},
        {"every field at its top",
         {{50, {65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535}}, {51, {2024, 1, 0, 1, 0, 0, 0}}},
         50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t s = 0; s < 100; s++) {
            char name[32];
            SCN_SlotFileName(s, name, sizeof name);
            FIL_DeleteFile(name);
        }
        for (const auto& [slot, time] : c.slots) SaveAt(slot, time);
        EXPECT_EQ(SCN_FindNewestSlot(0), c.newest);
        SaveList.newest = 0;
        SCN_OpenSaveList(1, 66, kG, 34, 113, 14, 1, 0);
        EXPECT_EQ(SaveList.newest, c.newest);
        EXPECT_EQ(SaveList.page, c.newest / 10);
        char label[16];
        std::snprintf(label, sizeof label, "%02d/10", c.newest / 10 + 1);
        EXPECT_EQ(Label(), label);
        SCN_CloseSaveList();
    }
}

TEST_F(SaveListTest, PagesWrapByTheButtonsAndThePageKeys) {
    RunningEvent();
    Open(1);
    UntilChoosing();
    struct Step {
        Actions input;
        int32_t page;
    };
    const Step steps[] = {
        {{10, true}, 9}, {{11, true}, 0}, {{-1, false, false, true}, 9}, {{-1, false, false, false, true}, 0},
        {{11, true}, 1}, {{10, true}, 0},
    };
    for (const Step& s : steps) {
        Frame(s.input);
        EXPECT_EQ(SaveList.page, s.page);
        Frame();
        char label[16];
        std::snprintf(label, sizeof label, "%02d/10", s.page + 1);
        EXPECT_EQ(Label(), label);
        EXPECT_EQ(SaveList.state, 6) << "page turns keep choosing";
    }
}

TEST_F(SaveListTest, SavingIntoAnEmptySlotWritesAtOnceAndLeavesToTheGame) {
    for (bool fromMenu : {false, true}) {
        SCOPED_TRACE(fromMenu);
        Reset();
        FIL_DeleteFile("save_03.sav");
        RunningEvent();
        if (fromMenu) {
            Open(0);
            Frames(15);
            Frame({0, true});
            Frames(10);
            ASSERT_EQ(SystemMenu.state, 5);
        } else {
            Open(1);
        }
        UntilChoosing();
        Frame({3, true});
        EXPECT_EQ(SlotBytes(3).size(), 30952u) << "written at once";
        EXPECT_EQ(SaveList.newest, 3);
        EXPECT_EQ(SaveList.used[3], 1) << "the cells are drawn again";
        EXPECT_EQ(SaveList.state, 2);
        EXPECT_EQ(SCN_IsSystemMenuOpen(), 0);
        for (int i = 0; i < 40 && ModeTable[0].mode != 1; i++) Frame();
        EXPECT_EQ(ModeTable[0].mode, 1) << "straight back to the game";
        EXPECT_EQ(SaveList.active, 0);
        EXPECT_TRUE(APP_IsScriptActive());
    }
}

// A save the disk does not take says so and changes nothing: the slot stays empty (a FIFO in its place stays
// a FIFO, and nothing waits on it), no temporary file is left, and the newest mark stays where it was.
TEST_F(SaveListTest, ASaveThatCannotBeWrittenWarnsAndChangesNothing) {
    struct Fault {
        const char* what;
        bool fifo;
    };
    for (const Fault f : {Fault{"a full disk", false}, Fault{"a FIFO in the slot's place", true}}) {
        SCOPED_TRACE(f.what);
        Reset();
        FIL_DeleteFile("save_03.sav");
        ASSERT_EQ(SCN_WriteSaveSlot(5), 1);
        RunningEvent();
        SYS_FlushSysSave();
        if (f.fifo) {
            ASSERT_EQ(mkfifo(dir_->Join("game/save_03.sav").c_str(), 0600), 0);
        }
        Open(1);
        UntilChoosing();
        ASSERT_EQ(SaveList.newest, 5);
        Boxes();
        if (!f.fifo) plat::SetFreeSpaceForTest(1000);
        Frame({3, true});
        plat::SetFreeSpaceForTest(-1);
        EXPECT_EQ(Boxes(), std::vector<std::string>{"ファイルが開けないにょ[save_03.sav]"});
        EXPECT_EQ(SaveList.newest, 5);
        EXPECT_EQ(SaveList.used[3], 0);
        struct stat st;
        ASSERT_EQ(lstat(dir_->Join("game/save_03.sav").c_str(), &st) == 0, f.fifo);
        if (f.fifo) {
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        }
        const auto names = plat::ListDirectory(".");
        ASSERT_TRUE(names);
        for (const auto& e : *names) EXPECT_NE(e.name.back(), '~') << e.name;
        SCN_CloseSaveList();
        FIL_DeleteFile("save_03.sav");
        FIL_DeleteFile("save_05.sav");
    }
}

// A slot file that is a link to a file outside the folder: the save puts a file of the folder's own in its
// place, and the file it named stays as it was.
TEST_F(SaveListTest, ASlotThatIsALinkIsReplacedNotWrittenThrough) {
    RunningEvent();
    ASSERT_TRUE(dir_->WriteFile("outside.sav", "keep"));
    ASSERT_EQ(symlink(dir_->Join("outside.sav").c_str(), dir_->Join("game/save_00.sav").c_str()), 0);
    ASSERT_EQ(SCN_WriteSaveSlot(0), 1);
    EXPECT_EQ(dir_->ReadFile("outside.sav"), "keep");
    struct stat st;
    ASSERT_EQ(lstat(dir_->Join("game/save_00.sav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(SlotBytes(0).size(), 30952u);
    FIL_DeleteFile("save_00.sav");
}

TEST_F(SaveListTest, SavingOverAUsedSlotThenNoLeavesTheFileAlone) {
    RunningEvent();
    ASSERT_EQ(SCN_WriteSaveSlot(0), 1);
    const std::string before = SlotBytes(0);
    ScriptFlags[300] = 5; // the game has moved on
    Open(1);
    UntilChoosing();
    Frame({0, true});
    EXPECT_EQ(SaveList.state, 3);
    EXPECT_EQ(SYS_GetHitPage(), 2) << "the box's page";
    EXPECT_TRUE(DSP_IsBmp(191));
    for (int i = 0; i < 8; i++) Frame();
    EXPECT_EQ(SaveList.state, 5);
    EXPECT_FALSE(DSP_GetGraphicDisp(kG)) << "the box covers the list";
    Frame({1, true});
    EXPECT_EQ(SaveList.state, 4);
    EXPECT_EQ(Gr(kG + 18).src[0].x, 130) << "the pressed no";
    EXPECT_EQ(Gr(kG + 18).src[0].y, 64);
    for (int i = 0; i < 8; i++) Frame();
    EXPECT_EQ(SaveList.state, 6);
    EXPECT_EQ(SYS_GetHitPage(), 1);
    EXPECT_EQ(SaveList.used[0], 1);
    EXPECT_EQ(SlotBytes(0), before);

    // Yes writes over it and leaves to the game.
    Frame({0, true});
    for (int i = 0; i < 8; i++) Frame();
    Frame({0, true});
    EXPECT_EQ(SaveList.state, 2);
    EXPECT_NE(SlotBytes(0), before);
    EXPECT_EQ(SystemScreenKind, 1);
}

TEST_F(SaveListTest, TheLoadListChoosesOnlyReadableSlotsAndYesRequestsTheLoad) {
    RunningEvent();
    ASSERT_EQ(SCN_WriteSaveSlot(1), 1);
    WriteSlot(2, "short");                       // no header
    WriteSlot(3, SlotBytes(1).substr(0, 14456)); // a header, but the gate refuses the file
    Open(0);
    Frames(15);
    Frame({1, true});
    Frames(10);
    ASSERT_EQ(SaveList.mode, 1);
    UntilChoosing();
    EXPECT_EQ(SaveList.used[0] + SaveList.used[1] * 10 + SaveList.used[2] * 100 + SaveList.used[3] * 1000,
              1010);
    EXPECT_EQ(SYS_IsHitAreaOn(2, 0), 0);
    EXPECT_EQ(SYS_IsHitAreaOn(2, 1), 1);
    EXPECT_EQ(SYS_IsHitAreaOn(2, 2), 0);
    Frame({0, true});
    Frame({2, true});
    EXPECT_EQ(SaveList.state, 6) << "an empty or unreadable slot cannot be chosen";

    // A file the gate refuses: one warning, and the list goes on as after "no".
    Frame({3, true});
    for (int i = 0; i < 8; i++) Frame();
    ASSERT_EQ(SaveList.state, 5);
    Boxes();
    Frame({0, true});
    EXPECT_EQ(Boxes(), std::vector<std::string>{"ファイルが開けないにょ[save_03.sav]"});
    EXPECT_EQ(SaveList.state, 4);
    EXPECT_EQ(ModeTable[1].next, 0);
    for (int i = 0; i < 8; i++) Frame();
    EXPECT_EQ(SaveList.state, 6);

    Frame({1, true});
    for (int i = 0; i < 8; i++) Frame();
    ASSERT_EQ(SaveList.state, 5);
    Press({0, true});
    EXPECT_EQ(SCN_RunSaveList(), -2);
    EXPECT_EQ(SaveList.active, 0);
    EXPECT_EQ(SaveList.loadRequested, 1);
    EXPECT_EQ(ModeTable[1].next, 1) << "the load sequence starts";
    EXPECT_EQ(SCN_IsSystemMenuOpen(), 0);
    EXPECT_FALSE(DSP_IsGraphic(kG));
    EXPECT_FALSE(DSP_IsGraphic(113));
    EXPECT_EQ(SCN_RunSaveList(), -1);
}

// The display rule: the list's level e and the box's level k from the state, the fade counter and the two
// durations.
TEST_F(SaveListTest, TheFadesFollowTheDisplayRule) {
    RunningEvent();
    ASSERT_EQ(SCN_WriteSaveSlot(0), 1);
    struct Row {
        int32_t state, counter;
        bool skip;
        int32_t result, nextState;
        int32_t backdrop; // -1 hidden, 0 copy, else the blend level
        int32_t cells;    // -1 hidden, 0 copy, else the blend level
        int32_t box;      // -1 hidden, 0 copy, else the blend level
    };
    const Row rows[] = {
        {1, 0, false, 1, 1, 34, -1, -1},   // e 17
        {1, 9, false, 2, 1, 0, 84, -1},    // e 170
        {1, 14, false, 2, 6, 0, 256, -1},  // e 256
        {2, 3, false, 2, 2, 0, 120, -1},   // e 188
        {2, 10, false, 1, 2, 138, -1, -1}, // e 69
        {2, 14, false, 0, 0, -1, -1, -1},  // closes
        {3, 3, false, 2, 3, 0, 0, 128},    // k 128
        {3, 7, false, 2, 5, -1, -1, 0},    // k 256
        {4, 1, false, 2, 4, 0, 0, 192},    // k 192
        {4, 7, false, 2, 6, 0, 256, -1},   // k 0: choosing again
        {1, 0, true, 2, 6, 0, 256, -1},    // d = 0
        {3, 0, true, 2, 5, -1, -1, 0},     // b = 0
        {4, 0, true, 2, 6, 0, 256, -1},
    };
    auto look = [](int32_t g) {
        if (!DSP_GetGraphicDisp(g)) return -1;
        return Mode(g) == SCN_MODE_COPY ? 0 : Level(g);
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << "state " << r.state << " counter " << r.counter << " skip " << r.skip);
        SCN_OpenSaveList(1, 66, kG, 34, 113, 14, 1, 0);
        if (r.state == 3 || r.state == 4) {
            ASSERT_EQ(SCN_PickSaveSlot(0), 1);
        }
        SaveList.state = r.state;
        SaveList.fade = r.counter;
        scenetest::SkipFlag() = r.skip;
        NoInput();
        EXPECT_EQ(SCN_RunSaveList(), r.result);
        scenetest::SkipFlag() = 0;
        EXPECT_EQ(SaveList.state, r.nextState);
        if (r.result != 0) {
            EXPECT_EQ(look(kG), r.backdrop);
            EXPECT_EQ(look(kG + 20), r.cells);
            EXPECT_EQ(look(kG + 30), r.box);
            SCN_CloseSaveList();
        } else {
            EXPECT_FALSE(DSP_IsGraphic(kG));
        }
        SCN_CloseSaveConfirm();
    }
}

// A save made from the list carries the screen as it was when the list opened, scaled to 80 x 60 by taking
// every tenth pixel of every tenth row; the list's cell then shows those same pixels.
TEST_F(SaveListTest, TheThumbnailIsTheSceneScaledDown) {
    RunningEvent();
    PlainPicture(0, 1, 0);
    BmpF& back = DSP_SlotRecord(0)->f;
    auto pixel = [](int32_t x, int32_t y, int32_t c) {
        return uint8_t(c == 0 ? x * 3 + y : c == 1 ? y * 5 + x / 7 : (x ^ y) + 17);
    };
    for (int32_t y = 0; y < DSP_SCREEN_H; y++)
        for (int32_t x = 0; x < DSP_SCREEN_W; x++)
            for (int32_t c = 0; c < 3; c++)
                back.pixels[(size_t(y) * DSP_SCREEN_W + x) * 3 + c] = pixel(x, y, c);
    // The frame on screen when the list opens is the one the copy is taken from.
    DSP_CreateBmp(255, IMG_FORMAT_F, DSP_SCREEN_W, DSP_SCREEN_H);
    BmpF& screen = DSP_SlotRecord(255)->f;
    DSP_RenderFrame(&screen, 24, 0, 0, 0);
    Open(1);
    DSP_RenderFrame(&screen, 24, 0, 0, 0);
    UntilChoosing();
    Frame({4, true}); // an empty slot: saved at once

    std::string want(size_t(SLOT_THUMB_BYTES), '\0');
    for (int32_t y = 0; y < SLOT_THUMB_H; y++)
        for (int32_t x = 0; x < SLOT_THUMB_W; x++)
            for (int32_t c = 0; c < 3; c++)
                want[(size_t(y) * SLOT_THUMB_W + x) * 3 + c] = char(pixel(x * 10, y * 10, c));
    const std::string file = SlotBytes(4);
    ASSERT_EQ(file.size(), 30952u);
    EXPECT_TRUE(file.substr(56, 14400) == want) << "the 14,400 thumbnail bytes are the picture's";

    // The cell of slot 4 (first column, fifth row) shows them at (16, 6) in both cell sheets.
    SCN_DrawSaveList();
    for (int32_t sheet : {67, 70}) {
        const BmpF& cells = DSP_SlotRecord(sheet)->f;
        int32_t wrong = 0;
        for (int32_t y = 0; y < SLOT_THUMB_H; y++)
            for (int32_t x = 0; x < SLOT_THUMB_W * 3; x++)
                wrong += cells.pixels[(size_t(4 * 76 + 6 + y) * cells.width + 16) * 3 + x] !=
                         uint8_t(want[size_t(y) * SLOT_THUMB_W * 3 + x]);
        EXPECT_EQ(wrong, 0) << "sheet " << sheet;
    }
}

// The system screens as the player hears them: the menu's change of panel 9108 and its choice 9014, the
// list's page button 9104 and its cancel 9107.
TEST_F(SaveListTest, TheSystemScreensAreHeardFromTheSoundDevice) {
    scenetest::EffectEar ear(dir_->GameDir(), {{9014, 500}, {9104, 700}, {9107, 900}, {9108, 1100}});
    ASSERT_TRUE(ear.Ok());
    using Set = std::set<int32_t>;
    RunningEvent();
    Open(0);
    Frames(15);
    ASSERT_EQ(SystemMenu.state, 3);
    ear.Heard();
    ear.Heard();
    Frame({0});
    EXPECT_EQ(ear.Heard(), Set{9108}) << "onto a panel";
    Frame({0});
    EXPECT_EQ(ear.Heard(), Set{}) << "staying on it";
    Frame({0, true});
    EXPECT_EQ(ear.Heard(), Set{9014}) << "the menu's choice";
    Frames(10);
    UntilChoosing();
    ear.Heard();
    Frame({11, true});
    EXPECT_EQ(ear.Heard(), Set{9104}) << "the next page";
    Frame({-1, false, true});
    EXPECT_EQ(ear.Heard(), Set{9107}) << "the list's cancel";
}

TEST_F(SaveListTest, CaptionsAreDrawnAsTextNeverAsAFormat) {
    RunningEvent();
    ASSERT_EQ(SCN_WriteSaveSlot(0), 1);
    std::string s = SlotBytes(0);
    const std::string format = "%s%n%s%n";
    std::memset(s.data() + 24, 0, 32);
    std::memcpy(s.data() + 24, format.data(), format.size());
    WriteSlot(0, s);
    std::memset(s.data() + 24, 'W', 32); // no NUL in its 32 bytes
    WriteSlot(1, s);
    char caption[32];
    ASSERT_EQ(SCN_ReadSaveSlotHeader(0, caption, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(std::string(caption), format);
    ASSERT_EQ(SCN_ReadSaveSlotHeader(1, caption, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(std::string(caption), std::string(31, 'W'));
    SCN_OpenSaveList(1, 66, kG, 34, 113, 14, 1, 0);
    EXPECT_EQ(SaveList.used[0] + SaveList.used[1], 2);
    EXPECT_FALSE(DSP_IsGraphic(423)) << "the borrowed graphic is given back";
    EXPECT_EQ(DSP_TextRecord(106)->used, 0) << "and the caption's text";
    EXPECT_FALSE(DSP_IsBmp(86));
    SCN_CloseSaveList();
}

// The title opens the load list over no running game; a load then enters the main game, whose first frame
// must not start the calendar's first event before the rebuild.
TEST_F(SaveListTest, ALoadFromTheTitleListRunsNoEventBeforeTheRebuild) {
    const tk::SdtBuilder b = tk::WaitingScript();
    ASSERT_TRUE(b.WriteFile(dir_->Join("game/sdt/EV_0305MORNING.sdt")));
    LNG_BindContext(&MainContext);
    ASSERT_TRUE(LNG_LoadScript("EV_0305MORNING.sdt"));
    LNG_RunFrame(&MainContext);
    ModeTable[0].mode = ModeTable[0].next = 1;
    ScriptFlags[0] = 3;
    ScriptFlags[1] = 5;
    ASSERT_EQ(SCN_WriteSaveSlot(0), 1);
    Reset();

    // The title: mode 2, its own bases and page.
    SCN_OpenSaveList(2, 40, 40, 40, -1, -1, 1, 0);
    EXPECT_EQ(SaveList.mode, 1);
    for (int i = 0; i < 40 && SaveList.state != 6; i++) {
        NoInput();
        SCN_RunSaveList();
    }
    Press({0, true});
    SCN_RunSaveList();
    for (int i = 0; i < 8; i++) {
        NoInput();
        SCN_RunSaveList();
    }
    Press({0, true});
    ASSERT_EQ(SCN_RunSaveList(), -2);
    NoInput();
    SCN_CommitGameModes();
    ModeTable[0].mode = ModeTable[0].next = 0; // the title hands over to the main game
    bool ranFirstEvent = false;
    for (int i = 0; i < 120 && (SCN_IsLoading() || i == 0); i++) {
        SCN_RunMainGame(MainContext.state);
        if (std::string(LNG_LoadedFileName()) == "EV_0301MORNING.sdt") ranFirstEvent = true;
    }
    EXPECT_FALSE(ranFirstEvent);
    EXPECT_EQ(SCN_IsLoading(), 0);
    EXPECT_STREQ(LNG_LoadedFileName(), "EV_0305MORNING.sdt");
    EXPECT_EQ(ScriptFlags[1], 5);
}

} // namespace
