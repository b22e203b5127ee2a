/*
 * Runs dialogs from scripts of user actions, and checks which addresses and files are handed on
 * and how images are created and destroyed. A dialog test queues actions under a dialog number,
 * calls RunDialog, and compares its result with the events Proc logged through the user pointer
 * and, in the first test, with the host's record of the run. Scripts and opened targets are held
 * by the host and not by a test, so leftovers are cleared before they could be counted.
 */
#include "platform/host/dialog.h"
#include "platform/host/host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace h = plat::host;
namespace act = plat::host::act;

namespace {

// Clearing on both sides of a test keeps unused actions, such as those queued for dialog 43 below,
// from reaching a later run.
class HostDialogTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string why;
        ASSERT_TRUE(h::Init(&why)) << why;
    }
    void SetUp() override { h::ClearDialogScript(); }
    void TearDown() override { h::ClearDialogScript(); }
};

struct Log {
    std::vector<std::string> events;
};

// A kind not listed becomes "?", so an unexpected message shows up in the compared log.
std::string Name(h::DlgMsg m) {
    switch (m) {
    case h::DlgMsg::Init:
        return "init";
    case h::DlgMsg::Command:
        return "command";
    case h::DlgMsg::HScroll:
        return "hscroll";
    case h::DlgMsg::Close:
        return "close";
    case h::DlgMsg::Edit:
        return "edit";
    }
    return "?";
}

// Records what it hears; 1 ends with 1, Close ends with 2; a tick on 5 greys button 1.
void Proc(h::Dlg dlg, h::DlgMsg msg, int control, void* user) {
    // Used without a null check: a run with this procedure must pass a Log that outlives
    // RunDialog.
    auto* log = static_cast<Log*>(user);
    log->events.push_back(Name(msg) + " " + std::to_string(control));
    if (msg == h::DlgMsg::Init) {
        // The slider runs from 0 to 16 and starts at 3, so a scripted move to 20 stops at 16.
        h::SetTrackbarRange(dlg, 4, 0, 16);
        h::SetTrackbarPos(dlg, 4, 3);
    }
    // Reads the box's state after the tick: ticked disables button 1, unticked enables it again.
    if (msg == h::DlgMsg::Command && control == 5) h::EnableItem(dlg, 1, !h::IsChecked(dlg, 5));
    if (msg == h::DlgMsg::HScroll)
        log->events.push_back("pos " + std::to_string(h::TrackbarPos(dlg, control)));
    // The number given to EndDialog comes back as RunDialog's result, which tells a press (1) from
    // a close (2).
    if (msg == h::DlgMsg::Command && control == 1) h::EndDialog(dlg, 1);
    if (msg == h::DlgMsg::Close) h::EndDialog(dlg, 2);
}

// Scripts find this dialog by its number, 42. Records list the controls in the order given here,
// not by id: controls[2] is the slider with id 4.
const h::DialogTemplate kTemplate{42,
                                  "标题",
                                  {{1, h::CtlKind::DefaultButton, "OK"},
                                   {3, h::CtlKind::Edit, "x"},
                                   {4, h::CtlKind::Trackbar, ""},
                                   {5, h::CtlKind::CheckBox, "box"},
                                   {-1, h::CtlKind::Static, "label"}},
                                  {2}};

TEST_F(HostDialogTest, ScriptedActionsReachTheProcedureAsAUsersWould) {
    Log log;
    // The first press comes while button 1 is greyed and leaves no event; the untick enables it,
    // and the second press ends the run. The log goes from "init 0" straight to "edit 3", so
    // setting the slider in Init is not heard as a scroll.
    h::QueueDialogScript(42, {act::Type(3, "名前"), act::Move(4, 20), act::Tick(5, true), act::Press(1),
                              act::Tick(5, false), act::Press(1)});
    EXPECT_EQ(h::RunDialog(h::kNoWnd, kTemplate, Proc, &log), 1);
    // Typing is heard as an edit; the slider keeps to its range; a press on the greyed button is not heard.
    EXPECT_EQ(log.events, (std::vector<std::string>{"init 0", "edit 3", "hscroll 4", "pos 16", "command 5",
                                                    "command 5", "command 1"}));
    const auto records = h::TakeDialogRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].caption, "标题");
    EXPECT_EQ(records[0].result, 1);
    EXPECT_TRUE(records[0].ended_by_procedure);
    ASSERT_EQ(records[0].controls.size(), 5u);
    EXPECT_EQ(records[0].controls[1].text, "名前");
    EXPECT_EQ(records[0].controls[2].trackbar.pos, 16);
    EXPECT_EQ(records[0].controls[4].text, "label");
}

TEST_F(HostDialogTest, ARunOutScriptClosesTheDialogAndAnUnendedOneReturnsZero) {
    Log log;
    // With nothing queued the dialog is sent Close, which Proc answers by ending with 2.
    EXPECT_EQ(h::RunDialog(h::kNoWnd, kTemplate, Proc, &log), 2);
    EXPECT_EQ(log.events, (std::vector<std::string>{"init 0", "close 0"}));
    h::TakeDialogRecords();
    // A procedure that never ends its dialog still comes back.
    EXPECT_EQ(h::RunDialog(
                  h::kNoWnd, kTemplate, [](h::Dlg, h::DlgMsg, int, void*) {}, nullptr),
              0);
    // Scripts belong to their dialog number.
    h::QueueDialogScript(43, {act::Press(1)});
    // Emptied so that the last event read below belongs to this run. Had the press meant for 43
    // been played here, the last event would be "command 1".
    log.events.clear();
    h::RunDialog(h::kNoWnd, kTemplate, Proc, &log);
    EXPECT_EQ(log.events.back(), "close 0");
    // Controls of a dialog that is not running answer nothing.
    EXPECT_FALSE(h::SetItemText(999, 3, "x"));
    EXPECT_EQ(h::ItemText(999, 3), "");
    EXPECT_EQ(h::TrackbarPos(999, 4), 0);
}

TEST(HostShell, OnlyWebAddressesAndExistingFilesAreHandedOn) {
    std::string why;
    ASSERT_TRUE(h::Init(&why)) << why;
    // Taking empties the list, so the count below covers this table alone.
    h::TakeOpenedTargets();
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {{"https://example.org/", true},
                 {"http://example.org/a?b=c", true},
                 {"HTTPS://EXAMPLE.ORG", true},
                 {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false},
                 {"ftp://example.org/", false},
                 {"https://", false},
                 {"", false},
                 {"example.org", false}};
    for (const Case& c : cases) EXPECT_EQ(h::OpenWebAddress(c.url), c.ok) << c.url;
    EXPECT_EQ(h::TakeOpenedTargets().size(), 3u);
    EXPECT_FALSE(h::OpenLocalFile("/no/such/file.html"));
    EXPECT_FALSE(h::OpenLocalFile("/tmp")); // a folder
    // Refused files leave no entry behind.
    EXPECT_TRUE(h::TakeOpenedTargets().empty());
}

TEST(HostImage, ImagesAreGapFreeAndEightBitOnesStartWithAGreyRamp) {
    const h::ImageHandle a = h::CreateImage(3, 2, 24);
    const h::ImageHandle b = h::CreateImage(5, 1, 8);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(h::ImageBits(a), 24);
    EXPECT_EQ(h::ImageColourTable(a), nullptr);
    const std::uint8_t* ramp = h::ImageColourTable(b);
    ASSERT_NE(ramp, nullptr);
    // Each table entry takes 4 bytes, so entry 200 starts at byte 800. Its first and third bytes
    // hold the grey level and its fourth is 0.
    EXPECT_EQ(ramp[4 * 200], 200);
    EXPECT_EQ(ramp[4 * 200 + 2], 200);
    EXPECT_EQ(ramp[4 * 200 + 3], 0);
    // 3 x 2 pixels of 3 bytes make 18 bytes when a row of 9 is not padded; a new image starts
    // zeroed.
    for (int i = 0; i < 18; ++i) EXPECT_EQ(h::ImagePixels(a)[i], 0);
    for (int bits : {0, 7, 12, 64}) EXPECT_EQ(h::CreateImage(4, 4, bits), 0u) << bits;
    EXPECT_EQ(h::CreateImage(0, 4, 24), 0u);
    EXPECT_EQ(h::CreateImage(4, 20000, 24), 0u);
    EXPECT_TRUE(h::DestroyImage(a));
    // A destroyed handle is refused a second time and yields no pixels.
    EXPECT_FALSE(h::DestroyImage(a));
    EXPECT_EQ(h::ImagePixels(a), nullptr);
    EXPECT_TRUE(h::DestroyImage(b));
}

} // namespace
