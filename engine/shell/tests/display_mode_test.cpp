// The display set-up on a fake desktop, the palette and its tables, and the window helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/display/blit8_16/bb.h"
#include "engine/display/convert.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/services/registry.h"
#include "engine/shell/tests/window_fixture.h"
#include "engine/shell/menus/commands.h"
#include "engine/shell/dialog_ids.h"
#include "platform/system/registry.h"

namespace {

namespace h = plat::host;
namespace act = plat::host::act;
constexpr const char* kCheckKey = "SoftWare\\Brindel\\Velquor Fulvane\\config";

// Runs the display set-up on a fake desktop whose depth the test picks. At 32 and 16 bits the
// 24-bit composition image borrows the window image's pixels; at 8 bits it has pixels of its own
// and is converted through the palette.
class DisplayMode : public wintest::ShellWindow {
  protected:
    // Runs the set-up as a new start would (the first-set-up flag back on).
    void Start(int32_t depth) {
        desktop.depth = depth;
        FirstSetup = 1;
        ASSERT_EQ(APP_SetupDisplay(0, 24), 1);
    }
    // Returns the ids in the order the dialogs ran and empties the records, so each call covers
    // what happened since the last one.
    static std::vector<int> Dialogs() {
        std::vector<int> ids;
        for (const auto& r : h::TakeDialogRecords()) ids.push_back(r.id);
        return ids;
    }
    // -1 stands for a value that cannot be read, which keeps it apart from a stored 0. n goes in
    // as the size of v, 4 bytes.
    static int32_t Stored(const char* name) {
        int32_t v = -1;
        uint32_t n = 4;
        if (plat::reg::QueryValue(kCheckKey, name, nullptr, &v, &n) != plat::reg::kOk) return -1;
        return v;
    }
};

TEST_F(DisplayMode, ATrueColourDesktopComposesStraightIntoTheWindowSideImage) {
    Start(32);
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_TRUE(h::TakeBoxRecords().empty());
    EXPECT_EQ(WindowDepth, 32);
    EXPECT_EQ(CompositionDepth, 24);
    EXPECT_TRUE(ScreenImageF.borrowed);
    EXPECT_EQ(ScreenImageF.pixels, h::ImagePixels(ScreenDib));
    EXPECT_EQ(ScreenImageF.width, 800);
    EXPECT_EQ(ScreenImageF.height, 600);
    EXPECT_EQ(APP_GetPalette(), 0);
    EXPECT_EQ(APP_SelectPalette(ScreenContext), 0);
    EXPECT_EQ(ColorCube, nullptr);
    APP_ReleaseScreenDib();
    // The pixels were borrowed from ScreenDib, so the pointer must be cleared with it or
    // ScreenImageF would point at released memory.
    EXPECT_EQ(ScreenImageF.pixels, nullptr);
    EXPECT_EQ(h::LiveImageCount(), 0u);
}

// A tick takes effect at the next start: the second run still shows the dialog, and the third,
// with the flag in memory cleared, finds 1 in the registry and shows nothing.
TEST_F(DisplayMode, TheHighColourWarningShowsUntilItsBoxIsTicked) {
    Start(16);
    EXPECT_EQ(Dialogs(), std::vector<int>{104});
    EXPECT_EQ(Stored("high_check"), 0);
    h::QueueDialogScript(kDlgHighColorWarning, {act::Tick(kCtlDepthDontShow, 1), act::Press(kIdOk)});
    Start(16);
    EXPECT_EQ(Dialogs(), std::vector<int>{104});
    EXPECT_EQ(Stored("high_check"), 1);
    CheckHighColor = 0; // a new run reads it back
    Start(16);
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_EQ(CheckHighColor, 1);
    EXPECT_TRUE(ScreenImageF.borrowed); // 16 bits still shows the 24-bit image itself
}

TEST_F(DisplayMode, A256ColourDesktopWarnsEveryStartAndGoesThroughThePalette) {
    std::string act;
    // Three bytes an entry in the order R, G, B, 768 in all. The braces build each string from its
    // characters, so zero bytes are kept.
    for (int i = 0; i < 256; ++i) act += std::string{char(255 - i), char(i), char(i / 2)};
    ASSERT_TRUE(dir.WriteFile("game/grp/236.act", act));
    IMG_SetGrpDir("grp");
    // One script serves the first start; the second has none left and its dialog closes by itself.
    h::QueueDialogScript(kDlg256ColorWarning, {act::Press(kIdOk)});
    Start(8);
    Start(8);
    EXPECT_EQ(Dialogs(), (std::vector<int>{106, 106}));
    EXPECT_EQ(Stored("256_check"), 0);
    EXPECT_EQ(WindowDepth, 8);
    EXPECT_TRUE(ScreenImageB.borrowed);
    EXPECT_EQ(ScreenImageB.pixels, h::ImagePixels(ScreenDib));
    ASSERT_NE(ScreenImageB.palette, nullptr);
    EXPECT_EQ(ScreenImageB.palette[4 * 10 + 2], 245); // entry 10: R 245, G 10, B 5 as B, G, R, 0
    EXPECT_EQ(ScreenImageB.palette[4 * 10 + 1], 10);
    EXPECT_EQ(ScreenImageB.palette[4 * 10], 5);
    EXPECT_FALSE(ScreenImageF.borrowed); // composition goes to an image of its own
    EXPECT_NE(ScreenImageF.pixels, nullptr);
    EXPECT_EQ(ColorCube, PaletteCube);
    EXPECT_EQ(APP_GetPalette(), 1);
    EXPECT_EQ(APP_RealizePalette(ScreenContext), 1);

    // A frame through the cube into the window-side image.
    for (size_t i = 0; i < IMG_SizeF(&ScreenImageF); i += 3) {
        ScreenImageF.pixels[i] = 5;
        ScreenImageF.pixels[i + 1] = 10;
        ScreenImageF.pixels[i + 2] = 245;
    }
    ASSERT_EQ(DRW_ChangeBMP_F2B(&ScreenImageB, &ScreenImageF), 1);
    // The cube is indexed by the top 5 bits of each colour: 245, 10 and 5 become 30, 1 and 0,
    // which is entry 30752.
    EXPECT_EQ(ScreenImageB.pixels[0], PaletteCube[(245 >> 3) * 1024 + (10 >> 3) * 32 + (5 >> 3)]);
}

TEST_F(DisplayMode, NearestColourAndTheLookupTables) {
    std::vector<uint8_t> act(768, 255);
    // Entry 3 becomes black and entry 7 (10, 10, 10); the rest stay white, too far away to be
    // chosen below.
    for (int c = 0; c < 3; ++c) {
        act[3 * 3 + c] = 0;
        act[3 * 7 + c] = 10;
    }
    APP_ApplyPaletteFile(act.data(), act.size());
    // Entries 3 and 7 at the same distance from (5, 5, 5): the lower index wins.
    EXPECT_EQ(APP_NearestColor(5, 5, 5), 3);
    EXPECT_EQ(APP_NearestColor(6, 6, 6), 7);
    APP_ApplyPaletteFile(nullptr, 0); // the grey ramp
    ASSERT_EQ(APP_BuildPaletteTables(), 1);
    // In the grey ramp entry i is the grey i, so an index can be read as a colour. The cube keeps
    // 5 bits a channel, and these come back as multiples of 8: 12 * 8 = 96 and 31 * 8 = 248.
    EXPECT_EQ(PaletteCube[12 * 1024 + 12 * 32 + 12], 96);
    EXPECT_EQ(PaletteCube[31 * 1024 + 31 * 32 + 31], 248);
    // Blend level i weighs the source: level 16 of target 200 over source 0 gives 100 -> 5-bit 12.
    EXPECT_EQ(PaletteBlend[16 * 65536 + 200 * 256 + 0], 96);
    EXPECT_EQ(PaletteBlend[0 * 65536 + 200 * 256 + 40], 200 >> 3 << 3);
    // The tables are indexed by target * 256 + source, and results drop to 5 bits too: 100 + 50 =
    // 150, 150 / 8 gives 18, and 18 * 8 = 144.
    EXPECT_EQ(PaletteAdd[100 * 256 + 50], 144);
    EXPECT_EQ(PaletteAdd[200 * 256 + 200], 248); // clamped at 255
    EXPECT_EQ(PaletteSub[50 * 256 + 100], 0);    // clamped at 0
    EXPECT_EQ(PaletteSub[100 * 256 + 50], 48);
    EXPECT_EQ(PaletteLight[200 * 256 + 128], 200); // level 128 keeps the colour
    EXPECT_EQ(PaletteLight[200 * 256 + 0], 0);
    // The 8-bit blitter reads these tables: an Add of index 50 onto 100 is the table's entry.
    EXPECT_TRUE(DrwPaletteTablesB.Complete());
    EXPECT_EQ(DrwPaletteTablesB.add, PaletteAdd);
    EXPECT_EQ(DrwPaletteTablesB.palette, GamePalette);
    BmpB t, s;
    IMG_CreateB(&t, 5, 1, 0);
    IMG_CreateB(&s, 5, 1, 0);
    std::memset(t.pixels, 100, 5);
    std::memset(s.pixels, 50, 5);
    DrawParamB p;
    p.dst = &t;
    p.src = &s;
    p.width = 5;
    p.height = 1;
    p.modeWord = 1;
    // Target 100 and source 50 must give the table's 144; a plain sum would give 150.
    ASSERT_EQ(DRW_DrawBMP_BB(p), 1);
    for (int i = 0; i < 5; i++) EXPECT_EQ(t.pixels[i], 144) << i;
    APP_FreePaletteTables();
    EXPECT_EQ(PaletteCube, nullptr);
    // ColorCube and the blitter's set refer to the freed tables, so they must be cleared along
    // with them.
    EXPECT_EQ(ColorCube, nullptr);
    EXPECT_FALSE(DrwPaletteTablesB.Complete());
}

TEST_F(DisplayMode, ShortOrMissingPaletteFilesFallBackToTheGreyRamp) {
    struct Case {
        size_t size;
        int lastFromFile; // last entry read from the file, -1 for none
    };
    // Whole entries count: 100 bytes hold 33, so entry 32 is the last and the odd byte is ignored;
    // 767 bytes hold 255, so entry 254 is.
    for (const Case& c : {Case{0, -1}, Case{100, 32}, Case{767, 254}, Case{768, 255}}) {
        std::vector<uint8_t> bytes(c.size, 0x11);
        APP_ApplyPaletteFile(bytes.data(), bytes.size());
        // The probes lie on both sides of the limits, and 0x11 differs from each probed index, so
        // file and ramp cannot be confused.
        for (int i : {0, 32, 33, 254, 255}) {
            const uint8_t want = i <= c.lastFromFile ? 0x11 : static_cast<uint8_t>(i);
            EXPECT_EQ(GamePalette[4 * i], want) << c.size << " entry " << i;
            EXPECT_EQ(GamePalette[4 * i + 2], want) << c.size << " entry " << i;
            EXPECT_EQ(SystemPalette[4 * i], want) << c.size << " entry " << i;
        }
    }
    // Through the data lookup: no file gives its box and the ramp.
    IMG_SetGrpDir("grp");
    APP_CreatePalette();
    APP_SetPalette(nullptr, -5, 300);
    EXPECT_EQ(GamePalette[4 * 77], 77);
    const auto boxes = h::TakeBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("236.act"), std::string::npos);
}

TEST_F(DisplayMode, ResultCodesAndTheirTexts) {
    const std::pair<int32_t, const char*> rows[] = {
        {kDispChangeSuccessful, nullptr},
        {kDispChangeRestart, "变更画面模式时 要重新启动"},
        {kDispChangeBadFlags, "变更画面模式失败 (flag miss)"},
        {kDispChangeNotUpdated, "变更画面模式失败 (不清楚、NT用的？)"},
        {kDispChangeBadMode, "变更画面模式失败 (此模式不存在)"},
        {kDispChangeFailed, "变更画面模式失败 (显卡不支持此模式)"},
        {-99, "变更画面模式失败 (原因不明····)"},
    };
    for (const auto& [code, text] : rows) {
        // Success has no text, so a caller must expect nullptr; a code outside the list, such as
        // -99, gets the text for an unknown cause.
        const char* got = APP_DisplayChangeText(code);
        if (!text)
            EXPECT_EQ(got, nullptr);
        else
            EXPECT_STREQ(got, text) << code;
    }
}

TEST_F(DisplayMode, MoveWindowCentresOnTheOwnerWhenAskedWithANegativePosition) {
    // Half the spare width is added to the owner's position: 100 + (806 - 300) / 2 = 353.
    EXPECT_EQ(APP_CentreOn(100, 806, 300), 353);
    // (300 - 301) / 2 gives 0, so a window one wider than its owner does not land at -1.
    EXPECT_EQ(APP_CentreOn(0, 300, 301), 0); // integer division toward zero
    APP_MoveWindow(MainWindow, 120, 80);
    int x = 0, y = 0;
    ASSERT_TRUE(h::GetWindowPos(MainWindow, &x, &y));
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 80);
    APP_MoveWindow(MainWindow, -1, -1); // centred on itself: stays
    ASSERT_TRUE(h::GetWindowPos(MainWindow, &x, &y));
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 80);
}

TEST_F(DisplayMode, ScreenMenuStates) {
    desktop.modes = wintest::Modes({60, 75, 85});
    APP_SyncMenu();
    struct Case {
        int32_t screen, grey;
        bool gItem0, gItem1, gItem2, gWindowed;
    };
    // With grey 1 all the items are disabled. With 0 the entry for the present mode alone is grey:
    // screen 2 greys the second item, screen 0 the windowed one.
    const Case cases[] = {
        {0, 1, true, true, true, true},
        {2, 1, true, true, true, true},
        {2, 0, false, true, false, false},
        {0, 0, false, false, false, true},
    };
    for (const Case& c : cases) {
        SysConfig.screen = c.screen;
        APP_EnableScreenMenu(c.grey);
        EXPECT_EQ(MNU_IsGreyed(kCmdScreenItemFirst), c.gItem0) << c.screen << "/" << c.grey;
        EXPECT_EQ(MNU_IsGreyed(kCmdScreenItemFirst + 1), c.gItem1) << c.screen << "/" << c.grey;
        EXPECT_EQ(MNU_IsGreyed(kCmdScreenItemFirst + 2), c.gItem2) << c.screen << "/" << c.grey;
        EXPECT_EQ(MNU_IsGreyed(kCmdWindowed), c.gWindowed) << c.screen << "/" << c.grey;
    }
    // Older systems: the plain item.
    APP_ResetWindowForTests();
    // With the NT5 switch at 0 a single full-screen item stands for the mode list, and the state
    // in use is the grey one.
    APP_SetWinNT5ForTests(0);
    SysConfig.screen = 1;
    APP_EnableScreenMenu(0);
    EXPECT_TRUE(MNU_IsGreyed(kCmdFullScreen));
    EXPECT_FALSE(MNU_IsGreyed(kCmdWindowed));
    SysConfig.screen = 0;
    APP_EnableScreenMenu(0);
    EXPECT_FALSE(MNU_IsGreyed(kCmdFullScreen));
    EXPECT_TRUE(MNU_IsGreyed(kCmdWindowed));
}

TEST_F(DisplayMode, ModeTableEndsInAZeroedRecord) {
    desktop.modes = wintest::Modes({60, 75}, 32);
    const DisplayModeRec* t = APP_ListDisplayModes();
    // The count leaves out the closing record, so t[2] may be read although there are 2 modes.
    ASSERT_EQ(APP_DisplayModeCount(), 2);
    EXPECT_EQ(t[1].rate, 75);
    EXPECT_EQ(t[2].bits, 0);
    EXPECT_EQ(t[2].width, 0);
    EXPECT_EQ(APP_Has24BitMode(), 0);
    desktop.modes.push_back({640, 480, 24, 60});
    // The mode was added after the list was made, so the function must look at the desktop afresh.
    EXPECT_EQ(APP_Has24BitMode(), 1);
    APP_FreeDisplayModes();
    EXPECT_EQ(APP_DisplayModeCount(), 0);
}

TEST_F(DisplayMode, ADepthChangeWarnsAndSetsTheImagesUpAgain) {
    Start(32);
    const h::ImageHandle first = ScreenDib;
    // The desktop must change too: the message announces the new depth, but the set-up takes it
    // from the desktop.
    desktop.depth = 16;
    h::Send(MainWindow, h::Msg::DisplayChange, 16, static_cast<h::LParam>(h::MakeLong(1920, 1080)));
    EXPECT_EQ(Dialogs(), std::vector<int>{104});
    EXPECT_NE(ScreenDib, first);
    // One live image shows that the old one was released when the new one was made.
    EXPECT_EQ(h::LiveImageCount(), 1u);
    EXPECT_EQ(ScreenImageF.pixels, h::ImagePixels(ScreenDib));
    // While minimized nothing is done, and the flag clears.
    h::Send(MainWindow, h::Msg::SysCommand, static_cast<h::WParam>(h::SysCmd::Minimize));
    h::Send(MainWindow, h::Msg::DisplayChange, 8, static_cast<h::LParam>(h::MakeLong(1920, 1080)));
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_EQ(WindowMinimized, 0);
}

} // namespace
