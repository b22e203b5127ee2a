// Loading compiled scripts from the "sdt" folder, starting blocks, the names a load accepts, and the
// context's save image.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "engine/script/cmd_dispatch.h"
#include "engine/script/lng.h"
#include "engine/script/tests/script_fixture.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/services/syssave.h"
#include "platform/system/debug.h"
#include "platform/system/files.h"
#include "testkit/platform/tempdir.h"

namespace {

using tk::SdtBuilder;

// The smallest script that loads and starts: block 0 at offset 0, 9 bytes of code behind a
// 1032-byte header (magic, size, 256 block entries), 1041 bytes in all. The tests damage copies of
// it at known offsets, such as the size field at byte 4.
std::vector<uint8_t> Simple() {
    SdtBuilder b;
    b.SetBlock(0, 0);
    b.MovV(1, 5);
    b.End();
    return b.Build();
}

// Gives each test its own game folder with an "sdt" folder in it, and a context bound as the
// current one, which LNG_LoadScript works on without being handed it.
class Loader : public ::testing::Test {
  protected:
    void SetUp() override {
        tk::ResetScene();
        game.MakeDir("game/sdt");
        LNG_BindContext(&ctx);
    }
    // The binding points at a member of the fixture, so it has to go before the fixture does.
    void TearDown() override {
        LNG_ResetContext(&ctx);
        LNG_BindContext(nullptr);
    }
    void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(game.WriteFile("game/sdt/" + name, bytes));
    }
    tk::TempGameDir game;
    LangContext ctx;
};

// A load must check the whole header before it touches the context: after a refusal the old code
// pointer, block table, registers and file name are all still there.
TEST_F(Loader, RefusesBadHeadersAndKeepsTheOldScript) {
    Put("old.sdt", Simple());
    ASSERT_EQ(LNG_LoadSdt("old.sdt", &ctx), 1);
    ASSERT_EQ(LNG_StartBlock(&ctx, 0), 1);
    // Set after LNG_StartBlock, which zeroes the registers.
    ctx.reg[3] = 33;
    const uint8_t* oldCode = ctx.code;
    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const std::vector<uint8_t> full = Simple();
    std::vector<uint8_t> wrongMagic = Simple();
    wrongMagic[2] = 0x47;
    std::vector<uint8_t> size1031 = Simple();
    tk::PutI32(size1031, 4, 1031);
    // The size field counts the whole file, header included, so one more than the real length is
    // already too much.
    std::vector<uint8_t> sizePastEnd = Simple();
    tk::PutI32(sizePastEnd, 4, int32_t(sizePastEnd.size()) + 1);
    std::vector<uint8_t> sizeMax = Simple();
    tk::PutI32(sizeMax, 4, 0x7FFFFFFF);
    // The two cut files keep whatever size field they still have. At 7 bytes that field itself is
    // incomplete; at 1031 the header lacks its last byte although the field still says 1041.
    const Bad bad[] = {{"wrong magic", wrongMagic},
                       {"size 1031", size1031},
                       {"size past the end", sizePastEnd},
                       {"size 0x7FFFFFFF", sizeMax},
                       {"7 bytes", std::vector<uint8_t>(full.begin(), full.begin() + 7)},
                       {"1031 bytes", std::vector<uint8_t>(full.begin(), full.begin() + 1031)}};
    for (const Bad& b : bad) {
        Put("bad.sdt", b.bytes);
        EXPECT_EQ(LNG_LoadSdt("bad.sdt", &ctx), 0) << b.what;
        // Boxes() hands over the warnings gathered so far and empties the list, so each round sees
        // just its own.
        EXPECT_EQ(scripttest::Boxes(), std::vector<std::string>{"スクリプトファイルではありません。"})
            << b.what;
        EXPECT_EQ(ctx.code, oldCode) << b.what;
        // Block entries hold the offset plus one, so 1 means offset 0.
        EXPECT_EQ(ctx.blocks[0], 1) << b.what;
        EXPECT_EQ(ctx.reg[3], 33) << b.what;
        EXPECT_STREQ(LNG_LoadedFileName(), "old.sdt");
    }
}

TEST_F(Loader, SizeFieldDecidesTheCodeLength) {
    std::vector<uint8_t> f = Simple();
    tk::PutI32(f, 4, 1032); // no code at all, the tail ignored
    Put("empty.sdt", f);
    ASSERT_EQ(LNG_LoadSdt("empty.sdt", &ctx), 1);
    EXPECT_EQ(ctx.code_size, 0);
    // The entry still says offset 0, but a start must lie below the code length, and 0 is not
    // below 0.
    EXPECT_EQ(LNG_StartBlock(&ctx, 0), 0); // block 0 lies past the code
}

// An entry is the code offset plus one, which leaves 0 and negative values to mean that there is
// no block. Entry 9 gives offset 8, the last byte of the 9 bytes of code; entry 10 gives offset 9
// and is refused.
TEST_F(Loader, BlockEntries) {
    SdtBuilder b;
    b.MovV(1, 1);
    b.End();
    b.SetBlockRaw(0, 1);  // offset 0
    b.SetBlockRaw(1, 0);  // none
    b.SetBlockRaw(2, -5); // none
    b.SetBlockRaw(3, 10); // offset 9 = the code length: none
    b.SetBlockRaw(4, 9);  // offset 8: the End
    Put("blocks.sdt", b.Build());
    ASSERT_EQ(LNG_LoadSdt("blocks.sdt", &ctx), 1);
    EXPECT_EQ(LNG_BlockStart(&ctx, 0), 0);
    // Numbers outside the table of 256 entries are answered with -1 as well, not read from beyond
    // it.
    for (int n : {1, 2, 3, -1, 256, 300}) EXPECT_EQ(LNG_BlockStart(&ctx, n), -1) << n;
    EXPECT_EQ(LNG_BlockStart(&ctx, 4), 7 + 1);
}

TEST_F(Loader, StartBlockOnlyFromStoppedOrLoaded) {
    Put("s.sdt", Simple());
    ASSERT_EQ(LNG_LoadSdt("s.sdt", &ctx), 1);
    for (int32_t state : {1, 2, 3}) {
        ctx.state = state;
        EXPECT_EQ(LNG_StartBlock(&ctx, 0), 0) << state;
        EXPECT_EQ(ctx.state, state);
    }
    // A start from 0 or 4 goes to state 1 with registers and stack pointer cleared. LangPrevBlock
    // keeps its 12, so a plain start does not record the block it came from.
    for (int32_t state : {0, 4}) {
        ctx.state = state;
        ctx.reg[7] = 9;
        ctx.sp = 3;
        LangPrevBlock = 12;
        EXPECT_EQ(LNG_StartBlock(&ctx, 0), 1) << state;
        EXPECT_EQ(ctx.state, 1);
        EXPECT_EQ(ctx.reg[7], 0);
        EXPECT_EQ(ctx.sp, 0);
        EXPECT_EQ(LangPrevBlock, 12);
        EXPECT_EQ(LangCurBlock, 0);
    }
}

// LNG_LoadScript loads and then starts block 0, so a file that is sound in itself still fails when
// it has code only under another block.
TEST_F(Loader, LoadScriptWithoutBlockZeroStops) {
    SdtBuilder b;
    b.End();
    b.SetBlock(1, 0);
    Put("noentry.sdt", b.Build());
    EXPECT_EQ(LNG_LoadScript("noentry.sdt"), 0);
    EXPECT_EQ(ctx.state, 0);
    EXPECT_EQ(scripttest::Boxes(), std::vector<std::string>{"Lang Call Error : LangBlock(0) Code None"});
}

TEST_F(Loader, SecondLoadClearsRegistersAndStackButNotFlags) {
    SdtBuilder first;
    first.SetBlock(0, 0);
    first.MovV(4, 44);
    // Leaves saved registers on the stack, so that the load has something to clear there.
    first.Internal(33); // Pusha
    first.SLoad("second.sdt");
    SdtBuilder second;
    second.SetBlock(0, 0);
    second.Wait(0);
    Put("first.sdt", first.Build());
    Put("second.sdt", second.Build());
    // Script flags and in-progress bytes are globals outside the context; they outlive a change of
    // script, and the test has to clear them itself at the end.
    ScriptFlags[10] = 5;
    OpFlags[197] = 1;
    ASSERT_EQ(LNG_LoadScript("first.sdt"), 1);
    EXPECT_EQ(LNG_RunFrame(&ctx), 1); // SLoad ends the frame; the new script waits at its block 0
    EXPECT_EQ(ctx.reg[4], 0);
    EXPECT_EQ(ctx.sp, 0);
    EXPECT_EQ(ctx.stack[0], 0);
    EXPECT_EQ(ctx.pc, 0);
    EXPECT_STREQ(LNG_LoadedFileName(), "second.sdt");
    EXPECT_EQ(ScriptFlags[10], 5);
    EXPECT_EQ(OpFlags[197], 1);
    // The new script's Wait runs only in this second frame, which is why pc was still 0 after the
    // first.
    EXPECT_EQ(LNG_RunFrame(&ctx), 2);
    ScriptFlags[10] = 0;
    LNG_ClearOpFlags();
}

TEST_F(Loader, DebugCopyIsMadeAndItsFailureIgnored) {
    Put("a.sdt", Simple());
    EXPECT_EQ(LNG_LoadScript("a.sdt"), 1); // no "buf" folder: the copy fails, the load does not
    game.MakeDir("game/sdt/buf");
    EXPECT_EQ(LNG_LoadScript("a.sdt"), 1);
    EXPECT_EQ(game.ReadFile("game/sdt/buf/a.sdt").size(), Simple().size());
    EXPECT_TRUE(scripttest::Boxes().empty());
}

// A "buf" folder or a copy in it that is a link out of the game folder (an unpacked archive may carry one):
// the copy is not made, the load goes on, and nothing outside changes.
TEST_F(Loader, DebugCopiesNeverGoThroughALink) {
    Put("a.sdt", Simple());
    tk::TempDir outside;
    ASSERT_EQ(symlink(outside.Path().c_str(), game.Join("game/sdt/buf").c_str()), 0);
    EXPECT_EQ(LNG_LoadScript("a.sdt"), 1);
    EXPECT_FALSE(plat::FileExists(outside.Join("a.sdt")));

    // Removes the link itself, not the folder it points to, so that a real "buf" can take its
    // place. The second case then has the link one level deeper, at the copy's own name.
    ASSERT_EQ(unlink(game.Join("game/sdt/buf").c_str()), 0);
    game.MakeDir("game/sdt/buf");
    ASSERT_TRUE(outside.WriteFile("kept.sdt", "keep"));
    ASSERT_EQ(symlink(outside.Join("kept.sdt").c_str(), game.Join("game/sdt/buf/a.sdt").c_str()), 0);
    EXPECT_EQ(LNG_LoadScript("a.sdt"), 1);
    EXPECT_EQ(outside.ReadFile("kept.sdt"), "keep");
    EXPECT_TRUE(scripttest::Boxes().empty());
}

// Files are written under "x" and the 64-character name, and "../sdt/x" leads back to that same
// "x", so the refusal comes from the name and not from a missing file. The warning is the one for
// a missing file.
TEST_F(Loader, RefusedNames) {
    Put("x", Simple());
    const std::string longName = std::string(60, 'a') + ".sdt";
    Put(longName, Simple());
    for (const std::string& name :
         {std::string("..\\x"), std::string("/x"), std::string("../sdt/x"), longName}) {
        EXPECT_EQ(LNG_LoadScript(name.c_str()), 0) << name;
        EXPECT_EQ(ctx.state, 0);
        auto boxes = scripttest::Boxes();
        ASSERT_EQ(boxes.size(), 1u) << name;
        EXPECT_EQ(boxes[0], "スクリプトファイルがありません[sdt\\" + name + "]");
    }
    // A name with a NUL inside, given by SLoad.
    SdtBuilder b;
    b.SetBlock(0, 0);
    // The explicit length 3 keeps the NUL, which a C string could not carry. Since "x" exists, a
    // name cut at the NUL would load it; instead the script stops with one warning.
    b.SLoad(std::string("x\0y", 3));
    Put("nul.sdt", b.Build());
    ASSERT_EQ(LNG_LoadScript("nul.sdt"), 1);
    EXPECT_EQ(LNG_RunFrame(&ctx), 0);
    EXPECT_EQ(scripttest::Boxes().size(), 1u);
}

// Argument 0 is the block to call and the next 14 go to registers 0 to 13. Register 14 is set
// after the load, which clears it, and must come through the call unchanged.
TEST_F(Loader, CallFuncFillsRegistersAndReturnsBehindItself) {
    SdtBuilder b;
    b.SetBlock(0, 0);
    std::vector<tk::SdtArg> args = {tk::SdtArg::Const(1)};
    for (int i = 0; i < 14; i++) args.push_back(tk::SdtArg::Const(100 + i));
    int32_t call = b.Command(134, args);
    int32_t behind = b.Here();
    b.Wait(0);
    b.SetBlock(1, b.Here());
    b.Internal(36); // Ret
    Put("call.sdt", b.Build());
    ASSERT_EQ(LNG_LoadScript("call.sdt"), 1);
    ctx.reg[14] = 77;
    LNG_RunFrame(&ctx);
    for (int i = 0; i < 14; i++) EXPECT_EQ(ctx.reg[i], 100 + i);
    EXPECT_EQ(ctx.reg[14], 77);
    EXPECT_EQ(call, 0);
    // Ret comes back to the Wait right behind the call, and that 4-byte command runs in the same
    // frame.
    EXPECT_EQ(ctx.pc, behind + 4);
    EXPECT_EQ(ctx.sp, 0);
}

TEST_F(Loader, EditionTextsReplaceTheLoaderWarnings) {
    const char* texts[EDN_TEXT_COUNT] = {};
    texts[EDN_SDT_NOT_SCRIPT] = "not a script";
    // The two places take the folder and the file name, in that order.
    texts[EDN_SDT_MISSING] = "missing [%s|%s]";
    EDN_SetTexts(texts);
    std::vector<uint8_t> bad = Simple();
    bad[0] = 0;
    Put("bad.sdt", bad);
    EXPECT_EQ(LNG_LoadScript("bad.sdt"), 0);
    EXPECT_EQ(LNG_LoadScript("none.sdt"), 0);
    // The texts are global, so the built-in ones are put back before the test ends. The warnings
    // were formatted when they were raised and are not affected.
    EDN_SetTexts(nullptr);
    EXPECT_EQ(scripttest::Boxes(), (std::vector<std::string>{"not a script", "missing [sdt|none.sdt]"}));
}

// Pins the byte layout, since saved images depend on it: blocks at 0, 512 stack words at 1024, 50
// registers at 3072, then the single fields from 3272 on, with the state as one byte at 3296.
TEST(ContextImage, RoundTripsAtItsOffsets) {
    LangContext a;
    for (int i = 0; i < 256; i++) a.blocks[i] = i * 3 + 1;
    for (int i = 0; i < 512; i++) a.stack[i] = -i;
    for (int i = 0; i < 50; i++) a.reg[i] = i * 1000;
    a.pc = 0x01020304;
    a.sp = 17;
    a.waitCount = 5;
    a.waitFrames = 0xFFFFFFFE;
    a.waitUntil = 123456;
    a.state = 3;
    uint8_t code[4] = {};
    // A pointer means nothing in a saved image: it is set here to show that the image holds zero
    // at 3292 and that the context read back has no code.
    a.code = code;
    uint8_t img[kLangContextImageSize];
    LNG_WriteContextImage(a, img);
    // Reads a little-endian 32-bit value; the top byte is widened to unsigned first, so that
    // shifting it into the sign bit is well defined.
    auto at = [&](size_t off) {
        return int32_t(img[off] | img[off + 1] << 8 | img[off + 2] << 16 | uint32_t(img[off + 3]) << 24);
    };
    EXPECT_EQ(at(0), 1);
    EXPECT_EQ(at(4 * 255), 766);
    EXPECT_EQ(at(1024 + 4), -1);
    EXPECT_EQ(at(3072 + 4 * 49), 49000);
    EXPECT_EQ(at(3272), 0x01020304);
    EXPECT_EQ(at(3276), 17);
    EXPECT_EQ(at(3280), 5);
    EXPECT_EQ(at(3284), -2);
    EXPECT_EQ(at(3288), 123456);
    EXPECT_EQ(at(3292), 0);
    EXPECT_EQ(img[3296], 3);
    LangContext b;
    ASSERT_EQ(LNG_ReadContextImage(&b, img, sizeof img), 1);
    EXPECT_EQ(std::memcmp(a.blocks, b.blocks, sizeof a.blocks), 0);
    EXPECT_EQ(std::memcmp(a.stack, b.stack, sizeof a.stack), 0);
    EXPECT_EQ(std::memcmp(a.reg, b.reg, sizeof a.reg), 0);
    EXPECT_EQ(b.pc, a.pc);
    EXPECT_EQ(b.sp, 17);
    EXPECT_EQ(b.waitFrames, a.waitFrames);
    EXPECT_EQ(b.state, 3);
    EXPECT_EQ(b.code, nullptr);

    // Byte 3277 is the second byte of sp, so writing 2 there turns 17 into 2 * 256 + 17 = 529.
    for (auto [off, value] : {std::pair<size_t, uint8_t>{3277, 2}, {3296, 9}}) { // sp 529 (> 512), state 9
        uint8_t hostile[kLangContextImageSize];
        std::memcpy(hostile, img, sizeof img);
        hostile[off] = value;
        LangContext c;
        c.pc = 42;
        EXPECT_EQ(LNG_ReadContextImage(&c, hostile, sizeof hostile), 0);
        // A refused image leaves the context as it was, so the checks must come before the first
        // field is written.
        EXPECT_EQ(c.pc, 42);
    }
    EXPECT_EQ(LNG_ReadContextImage(&b, img, kLangContextImageSize - 1), 0);
}

} // namespace
