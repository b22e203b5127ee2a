// The title's extras: the gallery table and its file, the seen list, thumbnail and picture names, pages,
// opening and scrolling a picture, the replay list and the music room, driven frame by frame.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/scenes/scn_extras.h"
#include "engine/scenes/scn_title.h"
#include "engine/scenes/tests/system_screen_fixture.h"
#include "engine/shell/menus/menu.h"
#include "engine/shell/menus/commands.h"
#include "platform/system/debug.h"
#include "testkit/engine/title_pictures.h"

namespace {

using scenetest::Actions;
using scenetest::SystemScreenTest;

// These bases are handed to each screen when it opens. The tests then find picture slots at A plus
// an offset, graphics at G plus an offset and hit areas under P, so the offsets below must follow
// the screens' own layout.
constexpr int32_t A = 40, G = 40, P = 2;

// Copies by length, so no terminating zero is added and the parser sees exactly the bytes of the
// text.
std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}
// Counts newline characters, so a last line without one would not be counted.
int32_t Lines(const std::string& text) {
    return int32_t(std::count(text.begin(), text.end(), '\n'));
}

class ExtrasTest : public SystemScreenTest {
  protected:
    // The pictures are written before a test opens a screen. The gallery table is global and is
    // reset here, so rows read from one test's file do not reach the next.
    void SetUp() override {
        SystemScreenTest::SetUp();
        for (const auto& [name, bytes] : tk::ExtrasPictures())
            ASSERT_TRUE(dir_->WriteFile("game/grp/" + name, bytes));
        SCN_ResetGalleryTable();
        MNU_Load();
    }
    // A failed ASSERT here leaves only this helper; the calling test records the failure and goes
    // on.
    void Write(const std::string& name, const tk::ImageBytes& bytes) {
        ASSERT_TRUE(dir_->WriteFile("game/grp/" + name, bytes));
    }
    // The blue of a slot's first pixel: 90 for the locked cell, 200 for a thumbnail.
    static int32_t FirstBlue(int32_t slot) {
        // An empty slot gives -1, which no pixel byte can equal, so "nothing loaded" stays apart
        // from a dark picture.
        if (!DSP_IsBmp(slot)) return -1;
        return DSP_SlotRecord(slot)->f.pixels[0];
    }
    // Input lasts exactly one frame: it is pressed, the screen runs once, and it is released
    // before the result is returned. The values in Actions are the hit area pointed at (-1 for
    // none), then decide, cancel, page up and page down, so {2, true} decides on area 2.
    template <typename Run> static int32_t Step(Run run, const Actions& a = {}) {
        Press(a);
        const int32_t r = run();
        NoInput();
        return r;
    }
    static int32_t Gallery(const Actions& a = {}) { return Step(SCN_RunCgGallery, a); }
    static int32_t Replay(const Actions& a = {}) { return Step(SCN_RunReplaySelect, a); }
    static int32_t Music(const Actions& a = {}) { return Step(SCN_RunMusicRoom, a); }
    // Frames of a screen until its state is `state`.
    template <typename Run> static bool Until(Run run, const int32_t& state, int32_t want, int limit = 200) {
        // The state is taken by reference, so the loop sees the changes the screen makes; a copy
        // would never reach the wanted value. It is tested before each frame, so a state that
        // already matches runs no frame at all.
        for (int i = 0; i < limit && state != want; i++) Step(run);
        return state == want;
    }
};

TEST_F(ExtrasTest, TheKnownRowsAndTheTableFile) {
    const std::vector<int32_t> known[] = {{1010, 1011}, {1020}, {1030, 1031, 1032, 1033, 1034, 1035, 1036}};
    auto Row = [](int32_t r) {
        std::vector<int32_t> v;
        // Unused places in a row hold 0 and are dropped, so rows compare by their real entries
        // only.
        for (int32_t n : GalleryTable[r])
            if (n) v.push_back(n);
        return v;
    };
    // Called again after each parse, because neither an accepted nor a refused file may alter the
    // built-in rows.
    auto KnownStand = [&] {
        for (int32_t r = 0; r < 3; r++) EXPECT_EQ(Row(r), known[r]) << r;
        EXPECT_EQ(Row(12), (std::vector<int32_t>{1130, 1131}));
        EXPECT_TRUE(Row(143).empty());
    };
    KnownStand();
    {
        plat::ScopedDebugCapture capture;
        // An accepted file may mix comments, CRLF and LF endings, blank lines and tabs. Its line
        // for row 12 hits a built-in row: the parse still returns 1, the row keeps 1130 and 1131,
        // and the debug text mentions it.
        const auto file =
            Bytes("# the game's own rows\r\n3 2000 2001\n\n139\t100200 100205 # tall\n12 5000\n");
        EXPECT_EQ(SCN_ParseGalleryTable(file.data(), file.size()), 1);
        EXPECT_EQ(Row(3), (std::vector<int32_t>{2000, 2001}));
        EXPECT_EQ(Row(139), (std::vector<int32_t>{100200, 100205}));
        KnownStand();
        EXPECT_NE(capture.Text().find("row 12"), std::string::npos) << capture.Text();
    }
    // Each text breaks one rule, among them a picture number too large, eleven entries, a row
    // given twice, a row outside 0 to 143, an entry of 0, a row without entries and a lone
    // carriage return. The text with a zero byte needs its length of 9 spelled out, or the string
    // would end at that byte. The last is one byte longer than 65536.
    const std::string refused[] = {
        "3 200000\n",
        "3 1 2 3 4 5 6 7 8 9 10 11\n",
        "3 5\n3 6\n",
        "-1 5\n",
        "144 5\n",
        "3 0\n",
        "3 1234567890123456789012345678901234567890\n",
        std::string("3 5\n4 6\0\n", 9),
        "3 5x\n",
        "3\n",
        "3 5\r4 6\n",
        std::string(65537, ' '),
    };
    // Refusal is all or nothing. In "3 5\n3 6\n" the first line is good, yet row 3 ends up empty,
    // and the first refusal also removes the 2000 and 2001 left there by the accepted file.
    for (const std::string& text : refused) {
        // Cut to 40 characters so that the 65537-byte text does not flood the failure message.
        SCOPED_TRACE(text.substr(0, 40));
        plat::ScopedDebugCapture capture;
        EXPECT_EQ(SCN_ParseGalleryTable(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0);
        EXPECT_TRUE(Row(3).empty());
        KnownStand();
        // A refused file is reported by exactly one line, however many lines it has.
        EXPECT_EQ(Lines(capture.Text()), 1) << capture.Text();
    }
    // From the game folder; no file, no box.
    SCN_LoadGalleryTable();
    EXPECT_TRUE(Row(3).empty());
    ASSERT_TRUE(dir_->WriteFile("game/grp/gallery.txt", std::string("3 2000\n")));
    SCN_LoadGalleryTable();
    EXPECT_EQ(Row(3), (std::vector<int32_t>{2000}));
    // Neither the load without a file nor the one with it may show a message box.
    EXPECT_TRUE(plat::host::TakeBoxRecords().empty());
}

// The thumbnail takes its name from the row's first entry, seen or not, and the picture from the
// first entry that was seen. Row 2 with 1032 and 1034 seen gives tv001030.tga and v001032.tga.
TEST_F(ExtrasTest, NamesOfTheFirstSeenPicture) {
    const auto file = Bytes("3 100200 100205\n");
    ASSERT_EQ(SCN_ParseGalleryTable(file.data(), file.size()), 1);
    for (int32_t n : {1011, 1032, 1034}) SYS_SetViewFlag(0, n);
    // Entries from 100000 up use the second flag group: 100205 is group 1, number 205, and its
    // files begin with "th" and "h" instead of "tv" and "v".
    SYS_SetViewFlag(1, 205);
    // The list has to be built after the flags are set, since the names and counts below are asked
    // of it.
    SCN_BuildSeenList();
    struct Case {
        int32_t row;
        const char *thumbnail, *picture;
    };
    for (const Case& c : {Case{0, "tv001010.tga", "v001011.tga"}, Case{2, "tv001030.tga", "v001032.tga"},
                          Case{3, "th000200.tga", "h000205.tga"}}) {
        char t[32], p[32];
        ASSERT_TRUE(SCN_GalleryNames(c.row, t, sizeof t, p, sizeof p)) << c.row;
        EXPECT_STREQ(t, c.thumbnail);
        EXPECT_STREQ(p, c.picture);
    }
    EXPECT_EQ(SCN_CountSeen(2), 2);
    EXPECT_EQ(SCN_CountSeen(1), 0);
    // A row number below the table counts as nothing seen.
    EXPECT_EQ(SCN_CountSeen(-1), 0);
    // Row 1 has an entry but none seen, so there is no name to give, and the call has to say so
    // even without buffers.
    EXPECT_FALSE(SCN_GalleryNames(1, nullptr, 0, nullptr, 0));
}

TEST_F(ExtrasTest, GalleryStepsThroughTheSeenVariants) {
    // Row 2 of seven with the 2nd, 4th and 7th seen.
    for (int32_t n : {1031, 1033, 1036}) SYS_SetViewFlag(0, n);
    Write("tv001030.tga", tk::GalleryThumbnail("1030"));
    for (const char* name : {"v001031.tga", "v001033.tga", "v001036.tga"})
        Write(name, tk::EventPicture(name));
    SCN_OpenCgGallery(A, G, 40, P);
    // The first run after opening builds the page, so slots and graphics can be looked at only
    // after it.
    EXPECT_EQ(Gallery(), -1); // the building frame
    // Thumbnail graphics come in two blocks of twelve, starting at offsets 3 and 15; a freshly
    // opened gallery uses the second.
    const int32_t set0 = 15;  // the first page's thumbnails
    EXPECT_EQ(FirstBlue(A + 11 + 2), 200) << "row 2 shows its first seen picture's thumbnail";
    EXPECT_EQ(FirstBlue(A + 11 + 0), 90) << "row 0: none seen, the locked cell";
    EXPECT_EQ(FirstBlue(A + 11 + 3), -1) << "row 3: no entries, nothing";
    EXPECT_EQ(DSP_IsGraphic(G + set0 + 3), 0);
    // A thumbnail not pointed at is drawn at 96 and rises to 128 when hovered, which is checked
    // further down.
    EXPECT_EQ(Gr(G + set0 + 2).colour[0].r, 96);
    std::vector<int32_t> results;
    while (CgGallery.screen.state != 4) results.push_back(Gallery());
    ASSERT_FALSE(results.empty());
    // The last result is left out, because it belongs to the frame that reached state 4, where the
    // list takes input.
    for (size_t i = 0; i + 1 < results.size(); i++) EXPECT_EQ(results[i], -1);
    EXPECT_EQ(Gallery({2}), 0);
    EXPECT_EQ(Gr(G + set0 + 2).colour[0].r, 128) << "the hovered thumbnail";
    // Decide opens the first seen; decide steps to the 4th, then the 7th, then closes.
    Gallery({2, true});
    // The states met from here are 6 while a picture opens, 8 while it stands, 9 while the next
    // variant comes in and 7 while it closes back to the list at 4.
    ASSERT_EQ(CgGallery.screen.state, 6);
    ASSERT_TRUE(Until(SCN_RunCgGallery, CgGallery.screen.state, 8));
    EXPECT_EQ(CgGallery.variant, 0);
    // The variant counts seen pictures, not places in the row: 1031, 1033 and 1036 are variants 0,
    // 1 and 2.
    for (int32_t v : {1, 2}) {
        Gallery({-1, true});
        ASSERT_EQ(CgGallery.screen.state, 9);
        ASSERT_TRUE(Until(SCN_RunCgGallery, CgGallery.screen.state, 8));
        EXPECT_EQ(CgGallery.variant, v);
    }
    // No seen variant follows the third, so the same press now closes the picture instead of
    // stepping on.
    Gallery({-1, true});
    EXPECT_EQ(CgGallery.screen.state, 7);
    ASSERT_TRUE(Until(SCN_RunCgGallery, CgGallery.screen.state, 4));
    EXPECT_EQ(DSP_IsGraphic(G + 37), 0);
    // Cancel closes: fading gives -1, the close 1.
    Gallery({-1, false, true});
    results.clear();
    // Stops at the first 1 or after 100 frames, so a close that never finishes fails the next
    // check instead of looping for ever.
    for (int i = 0; i < 100 && (results.empty() || results.back() != 1); i++) results.push_back(Gallery());
    ASSERT_EQ(results.back(), 1);
    for (size_t i = 0; i + 1 < results.size(); i++) EXPECT_EQ(results[i], -1);
    EXPECT_EQ(SYS_IsHitAreaOn(P, 14), 0);
    EXPECT_EQ(DSP_IsGraphic(G + 1), 0);
}

TEST_F(ExtrasTest, PagesWrapAndTheLastPageHasEightCells) {
    std::string file;
    // Rows 3 to 139 without the built-in row 12 are 136, and the four built-in rows make 140. At
    // twelve cells a page that is eleven full pages and a twelfth with 8. Opening the gallery is
    // what reads this file; the test does not load it itself.
    for (int32_t r = 3; r < 140; r++)
        if (r != 12) file += std::to_string(r) + " " + std::to_string(5000 + r) + "\n";
    ASSERT_TRUE(dir_->WriteFile("game/grp/gallery.txt", file));
    SCN_OpenCgGallery(A, G, 40, P);
    ASSERT_TRUE(Until(SCN_RunCgGallery, CgGallery.screen.state, 4));
    EXPECT_STREQ(Gr(G + 30).string, "01/12");
    Gallery({-1, false, false, true}); // page up from the first page
    // The page number counts from 0 and changes in the frame of the press, while the text counts
    // from 1 and is read once the list is ready again.
    EXPECT_EQ(CgGallery.galleryPage, 11);
    ASSERT_TRUE(Until(SCN_RunCgGallery, CgGallery.screen.state, 4));
    EXPECT_STREQ(Gr(G + 30).string, "12/12");
    // Turning a page can swap the two thumbnail blocks, so the one now in use has to be looked up
    // before the cells are counted.
    const int32_t set = CgGallery.set ? 3 : 15;
    for (int32_t k = 0; k < 12; k++) EXPECT_EQ(DSP_IsGraphic(G + set + k), k < 8 ? 1 : 0) << k;
    Gallery({13, true}); // the next arrow
    EXPECT_EQ(CgGallery.galleryPage, 0);
    ASSERT_TRUE(Until(SCN_RunCgGallery, CgGallery.screen.state, 4));
    Gallery({-1, false, false, false, true}); // page down
    EXPECT_EQ(CgGallery.galleryPage, 1);
}

TEST_F(ExtrasTest, PicturesGrowAndTallOnesScroll) {
    const auto file = Bytes("3 2000\n4 2001\n");
    ASSERT_TRUE(dir_->WriteFile("game/grp/gallery.txt", std::string(file.begin(), file.end())));
    SYS_SetViewFlag(0, 2000);
    SYS_SetViewFlag(0, 2001);
    Write("v002000.tga", tk::EventPicture("TALL", 1200));
    Write("v002001.tga", tk::EventPicture("MIDDLE", 900));
    SCN_OpenCgGallery(A, G, 40, P);
    ASSERT_TRUE(Until(SCN_RunCgGallery, CgGallery.screen.state, 4));
    // The ease-out at t = 0, halfway (t = 128 when the duration is even) and 256; cell 3 lies at (586, 114).
    const int32_t d = AVG_ScaleFrames(-1);
    // The same integer steps as the screen are needed, since rounding shows in the sizes. With d =
    // 16, t is 128 and e is 256 - 128 * 128 / 256 = 192, which gives a picture 640 by 480 at (147,
    // 29). With d = 15, t is 119 and e is 183.
    const int32_t t = (d / 2) * 256 / d, e = 256 - (256 - t) * (256 - t) / 256;
    if (d % 2 == 0) {
        EXPECT_EQ(e, 192);
    }
    Gallery({3, true});
    struct Size {
        int32_t f, x, y, w, h;
    };
    for (const Size& s :
         {Size{0, 586, 114, 160, 120},
          Size{d / 2, 586 - 586 * e / 256, 114 - 114 * e / 256, 160 + 640 * e / 256, 120 + 480 * e / 256},
          Size{d, 0, 0, 800, 600}}) {
        while (CgGallery.screen.frames < s.f) Gallery();
        // The frame counter has reached the wanted value, and this further run draws the picture
        // for that value.
        Gallery();
        const DspGraphic& g = Gr(G + 37);
        EXPECT_EQ(g.corner[0].x, s.x) << s.f;
        EXPECT_EQ(g.corner[0].y, s.y) << s.f;
        EXPECT_EQ(g.width, s.w) << s.f;
        EXPECT_EQ(g.height, s.h) << s.f;
        // A picture of 1200 rows in a 600-row view starts at its lower end, 1200 - 600 = 600, and
        // stays there while it grows.
        EXPECT_EQ(g.src[0].y, 600) << s.f;
    }
    ASSERT_EQ(CgGallery.screen.state, 8);
    Gallery({-1, true});
    // On a tall picture the first decide scrolls up, in state 10, instead of closing.
    ASSERT_EQ(CgGallery.screen.state, 10);
    const int32_t n = AVG_ScaleFramesFast(90);
    Gallery();
    EXPECT_EQ(Gr(G + 37).src[0].y, 600);
    // The first scrolling frame still shows 600. After n - 1 more the top is not yet reached, and
    // the next one lands exactly on 0, so the scroll takes n + 1 frames in all.
    for (int32_t f = 1; f < n; f++) Gallery();
    EXPECT_GT(Gr(G + 37).src[0].y, 0);
    Gallery();
    EXPECT_EQ(Gr(G + 37).src[0].y, 0);
    EXPECT_EQ(CgGallery.screen.state, 8);
    Gallery({-1, true}); // the second decide closes it
    EXPECT_EQ(CgGallery.screen.state, 7);
    ASSERT_TRUE(Until(SCN_RunCgGallery, CgGallery.screen.state, 4));
    // A 900-row picture starts at 300.
    Gallery({4, true});
    ASSERT_TRUE(Until(SCN_RunCgGallery, CgGallery.screen.state, 8));
    EXPECT_EQ(Gr(G + 37).src[0].y, 300);
}

TEST_F(ExtrasTest, ReplayListOpensOnlyRememberedScenes) {
    SCN_OpenReplaySelect(A, G, 40, P, 0);
    EXPECT_EQ(Replay(), -1);
    // Before any replay is remembered, all nine cells show the locked picture.
    for (int32_t k = 0; k < 9; k++) EXPECT_EQ(FirstBlue(A + 11 + k), 90) << k;
    ASSERT_TRUE(Until(SCN_RunReplaySelect, ReplaySelect.screen.state, 4));
    // Deciding on a locked cell gives the same 0 as an idle frame and leaves the list open.
    EXPECT_EQ(Replay({0, true}), 0);
    EXPECT_EQ(ReplaySelect.screen.state, 4);
    EXPECT_EQ(MNU_Text(kCmdBackToTitle).value_or(""), "タイトルへ戻る");
    Replay({-1, false, true});
    // The first list must have closed fully before it is opened again below.
    ASSERT_TRUE(Until(SCN_RunReplaySelect, ReplaySelect.screen.active, 0));

    // The number and its thumbnail are set up before opening, since the cells are filled in the
    // building frame. Replay 1 belongs to the first cell, so the second stays locked.
    SYS_SetReplayNo(1);
    Write("th001000.tga", tk::GalleryThumbnail("REPLAY 1"));
    SCN_OpenReplaySelect(A, G, 40, P, 0);
    Replay();
    EXPECT_EQ(FirstBlue(A + 11), 200);
    EXPECT_EQ(FirstBlue(A + 12), 90);
    ASSERT_TRUE(Until(SCN_RunReplaySelect, ReplaySelect.screen.state, 4));
    // An open cell answers in the frame of the press. The menu's return command then names the
    // replay list instead of the title, and the cell's hit area is off.
    EXPECT_EQ(Replay({0, true}), 12);
    EXPECT_EQ(MNU_Text(kCmdBackToTitle).value_or(""), "リプレイ選択画面に戻る");
    EXPECT_EQ(SYS_IsHitAreaOn(P, 0), 0);
}

TEST_F(ExtrasTest, MusicRoomPlaysTheTracksHeard) {
    // Track n is heard when game flag 128 + n is set. The first, the twentieth and the last track
    // set flags 128, 147 and 167.
    for (int32_t n : {0, 19, 39}) SYS_SetGameFlag(128 + n, 1);
    SCN_OpenMusicRoom(A, G, 40, P);
    EXPECT_EQ(Music(), -1);
    for (int32_t n = 0; n < 40; n++) {
        // A locked track gets neither a graphic nor a hit area.
        const bool open = n == 0 || n == 19 || n == 39;
        EXPECT_EQ(DSP_IsGraphic(G + 27 + n), open ? 1 : 0) << n;
        EXPECT_EQ(SYS_IsHitAreaOn(P, n), open ? 1 : 0) << n;
    }
    ASSERT_TRUE(Until(SCN_RunMusicRoom, MusicRoom.screen.state, 4));
    EXPECT_EQ(Music({5}), 0);
    EXPECT_EQ(DSP_GetGraphicDisp(G + 68), 0) << "a locked track takes no hover";
    struct Case {
        int32_t track, x, y, credit1, credit2;
    };
    // The positions fit columns of ten tracks, 192 apart, with rows 32 apart. Track 19 is column
    // 1, row 9: 26 + 192 = 218 and 164 + 9 * 32 = 452.
    for (const Case& c : {Case{0, 26, 164, 3, 5}, Case{19, 218, 452, 6, 4}, Case{39, 602, 452, 2, 5}}) {
        SCOPED_TRACE(c.track);
        Music({c.track, true});
        EXPECT_EQ(MusicRoom.playing, c.track);
        EXPECT_EQ(DSP_GetGraphicDisp(G + 68), 1);
        int32_t x, y;
        DSP_GetGraphicPos(G + 69, &x, &y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(Gr(G + 70).src[0].y, c.track * 24);
        EXPECT_EQ(Gr(G + 71).src[0].y, c.credit1 * 24);
        EXPECT_EQ(Gr(G + 72).src[0].y, c.credit2 * 24);
        EXPECT_EQ(Gr(G + 27 + c.track).colour[0].g, 121);
    }
    // A track's place in the list is not its music number: the last place, 39, plays 50.
    EXPECT_EQ(MusicTable[39].music, 50);
    Music({39, true}); // the playing track again: it fades out, nothing plays
    EXPECT_EQ(MusicRoom.playing, -1);
    // The stopped track is kept as the previous one while playing goes to -1.
    EXPECT_EQ(MusicRoom.previous, 39);
    EXPECT_EQ(DSP_GetGraphicDisp(G + 69), 0);
    Music({-1, false, true});
    std::vector<int32_t> results;
    for (int i = 0; i < 100 && (results.empty() || results.back() != 1); i++) results.push_back(Music());
    ASSERT_EQ(results.back(), 1);
    EXPECT_EQ(results.front(), -1);
    EXPECT_EQ(DSP_IsGraphic(G + 27), 0);
}

// The extras' closing sounds as the player hears them: back 9104, cancel 9107, in the gallery and the music
// room.
TEST_F(ExtrasTest, BackAndCancelAreHeardFromTheSoundDevice) {
    scenetest::EffectEar ear(dir_->GameDir(), {{9104, 500}, {9107, 700}});
    ASSERT_TRUE(ear.Ok());
    using Set = std::set<int32_t>;
    struct Case {
        const char* what;
        bool gallery;
        Actions close;
        int32_t effect;
    };
    // The back button comes after each screen's other areas: it is 14 in the gallery and 40 in the
    // music room, whose tracks take 0 to 39.
    const Case cases[] = {{"gallery back", true, {14, true}, 9104},
                          {"gallery cancel", true, {-1, false, true}, 9107},
                          {"music room back", false, {40, true}, 9104},
                          {"music room cancel", false, {-1, false, true}, 9107}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.gallery) {
            SCN_OpenCgGallery(A, G, 40, P);
            ASSERT_TRUE(Until(SCN_RunCgGallery, CgGallery.screen.state, 4));
        } else {
            SCN_OpenMusicRoom(A, G, 40, P);
            ASSERT_TRUE(Until(SCN_RunMusicRoom, MusicRoom.screen.state, 4));
        }
        // Two readings are thrown away before the press, so the set compared below comes from a
        // reading taken after it.
        ear.Heard();
        ear.Heard();
        c.gallery ? Gallery(c.close) : Music(c.close);
        // The whole set is compared, so an extra effect fails the case just as a missing one does.
        EXPECT_EQ(ear.Heard(), Set{c.effect});
        // The screen runs on until its close returns 1, so the next case does not open one over a
        // screen still fading.
        for (int i = 0; i < 100; i++)
            if ((c.gallery ? Gallery() : Music()) == 1) break;
    }
}

} // namespace
