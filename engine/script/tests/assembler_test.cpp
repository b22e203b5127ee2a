// The test assembler: exact bytes of a small script, listings of assembled scripts, and refusals.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/script/dbgwin.h"
#include "engine/script/lng.h"
#include "engine/script/tests/script_fixture.h"
#include "platform/host/listwindow.h"
#include "platform/system/debug.h"
#include "testkit/engine/sdt_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

using tk::SdtBuilder;
using tk::SdtVal;

// Compares the assembled bytes with a listing written out by hand, so a change in any
// instruction's layout shows up here first.
TEST(Assembler, TinyScriptBytes) {
    SdtBuilder b;
    b.StartBlock(0);
    tk::SdtLabel end = b.NewLabel();
    b.Op("MovV", {1, 5});
    b.Op("IfV", {1, 4, 5, end}); // forward reference
    b.Cmd("SetFlag", {5, SdtVal::Reg(1)});
    // The tokens are in postfix order, operands before their operator, and are stored in that same
    // order.
    b.CalcExpr(2, {"reg1", "2", "+"});
    b.Cmd("SetMessage2", {"你好", 0, 3});
    // The label lands at 7 + 12 + 12 + 14 + 11 = 56, the sum of the instructions before it. That
    // is the 0x38 which has to be filled into the earlier IfV once the position is known.
    b.Bind(end);
    b.Op("End");
    // Block 3 starts at the IfV, right after the 7 bytes of MovV. The table stores the offset plus
    // one, so 7 becomes 8 and block 0 at offset 0 becomes 1, which keeps zero free for blocks that
    // are not set.
    b.SetBlock(3, 7);

    // The code starts at 1032 = 8 + 256 * 4, after 8 leading bytes and the four-byte block
    // entries. Entries not filled in below must be zero.
    std::vector<uint8_t> expect(1032, 0);
    const uint8_t header[] = {0x4C, 0, 0x46, 0, 0x42, 0x04, 0, 0, 1, 0, 0, 0};
    std::copy(std::begin(header), std::end(header), expect.begin());
    expect[8 + 3 * 4] = 8; // block 3 at offset 7
    const std::vector<uint8_t> code = {
        3,    0, 1, 5, 0,    0,    0,                               // MovV r1, 5
        7,    0, 1, 4, 5,    0,    0,    0,    0x38, 0, 0, 0,       // IfV r1 == 5 -> 56
        0x80, 0, 1, 5, 0,    0,    0,    0,    1,    0, 0, 0,       // SetFlag 5, reg1
        32,   0, 2, 9, 0,    1,    1,    0,    2,    0, 0, 0, 2, 6, // Calc r2 = reg1 2 +
        0xC6, 0, 4, 0, 0xC4, 0xE3, 0xBA, 0xC3, 0,    3, 0,          // SetMessage2 "你好", ADD 0, CNT 3
        1,    0,                                                    // End
    };
    expect.insert(expect.end(), code.begin(), code.end());
    EXPECT_EQ(b.Build(), expect);

    tk::TempDir dir;
    ASSERT_TRUE(b.WriteFile(dir.Join("tiny.sdt")));
    // The expected string is built from iterators, because the data is full of zero bytes that
    // would end a plain C string.
    EXPECT_EQ(dir.ReadFile("tiny.sdt"), std::string(expect.begin(), expect.end()));
}

TEST(Assembler, RefusesWhatDoesNotFitTheLayouts) {
    struct Case {
        const char* what;
        std::function<void(SdtBuilder&)> write;
    };
    // Each row breaks one rule and is otherwise meant to be well formed. The limits are tried just
    // past the edge: a register takes one byte in MovV, so 256 is the first number that does not
    // fit.
    const Case cases[] = {
        {"unknown command", [](SdtBuilder& b) { b.Cmd("NoSuchCommand", {}); }},
        {"too few arguments", [](SdtBuilder& b) { b.Cmd("SetFlag", {5}); }},
        {"too many arguments",
         [](SdtBuilder& b) {
             b.Cmd("SetFlag", {5, 1, 2});
         }},
        {"number for a text",
         [](SdtBuilder& b) {
             b.Cmd("SetMessage2", {5, 0, 0});
         }},
        {"text for a value",
         [](SdtBuilder& b) {
             b.Cmd("SetFlag", {"x", 1});
         }},
        {"text outside 936",
         [](SdtBuilder& b) {
             b.Cmd("SetMessage", {0, "\xF0\x9F\x98\x80", 0});
         }},
        {"text of 256 bytes", [](SdtBuilder& b) { b.Cmd("LoadScript", {std::string(256, 'a')}); }},
        {"ADD out of range",
         [](SdtBuilder& b) {
             b.Cmd("AddMessage2", {"a", 256});
         }},
        {"unknown instruction", [](SdtBuilder& b) { b.Op("Jump", {0}); }},
        {"operand count", [](SdtBuilder& b) { b.Op("MovV", {1}); }},
        {"register out of range",
         [](SdtBuilder& b) {
             b.Op("MovV", {256, 1});
         }},
        {"comparison out of range",
         [](SdtBuilder& b) {
             b.Op("IfR", {1, 6, 2, 0});
         }},
        {"label for a register", [](SdtBuilder& b) { b.Op("Inc", {b.NewLabel()}); }},
        {"Calc by Op",
         [](SdtBuilder& b) {
             b.Op("Calc", {1, 0});
         }},
        {"Calc operator first", [](SdtBuilder& b) { b.CalcExpr(1, {"+"}); }},
        {"Calc bad token",
         [](SdtBuilder& b) {
             b.CalcExpr(1, {"1", "x", "+"});
         }},
        {"Calc operands left",
         [](SdtBuilder& b) {
             b.CalcExpr(1, {"1", "2"});
         }},
    };
    for (const Case& c : cases) {
        SdtBuilder b;
        // The two bytes of End give a known position. A refused call that had already written its
        // opcode would leave Here() beyond 2.
        b.Op("End");
        EXPECT_THROW(c.write(b), std::invalid_argument) << c.what;
        EXPECT_EQ(b.Here(), 2) << c.what << ": nothing is written";
    }
    SdtBuilder b;
    // An unbound label is legal while writing, as forward references need it, so the error can
    // come only from Build.
    b.Op("Goto", {b.NewLabel()});
    EXPECT_THROW(b.Build(), std::logic_error); // never bound
}

class AssembledListing : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string why;
        ASSERT_TRUE(plat::host::Init(&why)) << why;
    }
    void TearDown() override {
        // The window exists only once a listing was made, so a test that stops early has nothing
        // to destroy.
        if (DBG_ScriptListWindow()) plat::host::DestroyListWindow(DBG_ScriptListWindow());
        LNG_ResetContext(&ctx);
        // The context is a member of the fixture, so the binding must be dropped before it goes
        // away.
        LNG_BindContext(nullptr);
    }
    LangContext ctx;
};

TEST_F(AssembledListing, ListsBackAsWritten) {
    SdtBuilder b;
    b.StartBlock(0);
    tk::SdtLabel top = b.NewLabel();
    b.Op("MovV", {1, 3});
    b.Bind(top);
    b.Cmd("SetFlag", {5, 1});
    b.Cmd("B", {1, 2});
    b.Cmd("SetMessage2", {"你好", 1, 12});
    b.Cmd("SetSelectMes", {"はい"});
    b.Cmd("GetFlag", {5, SdtVal::Reg(7)});
    b.Cmd("Mov2", {SdtVal::Reg(2), SdtVal::Expr("reg1*2")});
    b.Op("Loop", {1, top});
    b.Op("End");
    scripttest::Install(ctx, b, false);
    // Listing does not run the script. The expression reg1*2 is worked out from the register's
    // present value, giving 8, where running the MovV first would have given 6.
    ctx.reg[1] = 4;
    plat::ScopedDebugCapture capture;
    DBG_ListScript();
    EXPECT_EQ(
        plat::host::ListLines(DBG_ScriptListWindow(), 1032),
        (std::vector<std::string>{"SetFlag( 5, 1 )", "B( 1, 2 )", "SetMessage2( 你好, ADD(1), CNT(12) )",
                                  "SetSelectMes( はい )", "GetFlag( 5, REG7 )", "Mov2( REG2, 8 )"}));
    // Commands go to the list window, while the Loop instruction is looked for in the debug
    // output.
    EXPECT_NE(capture.Text().find("Loop()\n"), std::string::npos);
}

} // namespace
