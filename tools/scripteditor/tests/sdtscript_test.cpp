/*
 * Checks that an .sdt script can be loaded, have its text lines replaced and be saved with the
 * remaining bytes intact. The fixture writes a script assembled by SdtBuilder to a temporary
 * folder, passes lines to the save, then reads back the script and its .bak, while the sink
 * collects messages for the user. Code positions count from byte 1032; the header before it holds
 * the file size at offset 4 and, from offset 8, int32 block entries storing position plus one. A
 * save needs a successful load first and one line per text record. The last test covers the
 * command signature table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/script/format/cmdsig.h"
#include "testkit/engine/sdt_builder.h"
#include "platform/system/files.h"
#include "testkit/platform/tempdir.h"
#include "tools/scripteditor/fileio.h"
#include "tools/scripteditor/sdtscript.h"
#include "tools/scripteditor/tests/support.h"
#include "platform/system/gcc_restrict.h"

namespace penlode {
namespace {

using test::Bytes;
using test::RecordingSink;
using tk::GetI32;
using tk::SdtArg;
using tk::SdtBuilder;

// State on disk after a save, filled in even when the save fails, so that tests can show a refused
// save changed nothing.
struct Saved {
    bool ok = false;
    std::vector<uint8_t> file;
    std::vector<uint8_t> bak;
    bool bakExists = false;
};

// Loads `original` from a file, saves `lines` (or the loaded lines) and returns what lies on disk.
class ScriptFile : public ::testing::Test {
  protected:
    // The path is the same for a whole test, so a second Load overwrites the script but leaves an
    // earlier .bak in place. Loops that check the backup write their own .bak first.
    LoadResult Load(const std::vector<uint8_t>& original) {
        path_ = dir_.Join("EV_0301MORNING.sdt");
        WriteWholeFile(path_, original);
        return script_.LoadSdtFile(path_);
    }
    // Null means a save without edits. An empty list is something else: it is passed on as it is
    // and fails if the script has text records.
    Saved Save(const std::vector<Line>* lines = nullptr) {
        Saved s;
        s.ok = script_.SaveSdtFile(lines ? *lines : script_.LoadedLines());
        ReadWholeFile(path_, s.file);
        s.bakExists = ReadWholeFile(path_ + ".bak", s.bak);
        return s;
    }
    tk::TempDir dir_{"penlode"};
    RecordingSink sink_;
    // Reports into sink_, which therefore has to be declared before it: members are built in this
    // order and destroyed in reverse.
    SdtScript script_{sink_};
    std::string path_;
};

TEST_F(ScriptFile, HeaderOnlyScriptLoadsEmptyAndSavesTheSameBytes) {
    SdtBuilder b;
    std::vector<uint8_t> original = b.Build();
    // Four bytes of magic and four of file size leave 1024 bytes up to the code, room for at most
    // 256 block entries.
    ASSERT_EQ(original.size(), 1032u);
    ASSERT_EQ(Load(original), LoadResult::Loaded);
    EXPECT_TRUE(script_.Records().empty());
    EXPECT_TRUE(script_.LoadedLines().empty());
    Saved s = Save();
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.file, original);
    EXPECT_EQ(GetI32(s.file, 4), 1032);
    EXPECT_EQ(s.bak, original);
}

// Every machine instruction, the eight listed commands and every argument type the table uses.
SdtBuilder EveryRecordKind() {
    SdtBuilder b;
    b.SetBlock(0, 0);
    // SetBlock fills the header, not the code, so start is 0. A target of 0 stays the same however
    // much the texts grow, which lets the test of edited lines compare the jump records byte for
    // byte.
    int32_t start = b.Here();
    for (int op = 0; op <= 42; ++op) {
        if (op == 32) {
            b.Calc(3, {1, 2, 3, 4});
        } else if (op == 40) {
            b.SLoad("EV_0002.sdt");
        } else if (op >= 6 && op <= 11) {
            // Jumps cannot take the filler used below: four bytes of 6 would read as target
            // 0x06060606, where no record starts, and the save would be refused.
            continue; // the jumps follow below
        } else {
            // Whole record lengths, opcode included, so opcode 3 gets 7 - 2 = 5 payload bytes. The
            // zeros belong to opcodes handled by the branches above; used here, one would turn -2
            // into a huge vector size.
            static const int lengths[43] = {2, 2, 4, 7, 4, 3, 0, 0, 0, 0, 0, 0, 3, 3, 3, 3, 4, 7, 4, 7, 4, 7,
                                            4, 7, 4, 7, 4, 7, 4, 7, 4, 7, 0, 2, 2, 3, 2, 4, 4, 2, 0, 2, 2};
            b.Internal(static_cast<uint16_t>(op), std::vector<uint8_t>(lengths[op] - 2, uint8_t(op)));
        }
    }
    b.IfR(1, 2, 3, start);
    b.IfV(1, 2, 99, start);
    b.IfElseR(1, 0, 2, start, start);
    b.IfElseV(1, 0, 7, start, start);
    b.Loop(4, start);
    b.Goto(start);
    b.SetMessage("\x82\xA0", 1);
    b.SetMessage2("long text", 2);
    // Arguments must follow the signature's type row in order. The row of 199 is 2, 2, 3, 2, 8:
    // the constant, the register and the expression each match a 2, the text the 3 and Cnt the 8.
    b.Command(199,
              {SdtArg::Const(1), SdtArg::Reg(2), SdtArg::Text8("ex"), SdtArg::Expr("reg1*2"), SdtArg::Cnt(3)},
              LNG_GetSignature(199)->args);
    b.Command(200, {SdtArg::Text8("chip"), SdtArg::Cnt(4)}, LNG_GetSignature(200)->args);
    b.Command(201, {SdtArg::Const(0), SdtArg::Text8("add")}, LNG_GetSignature(201)->args);
    b.AddMessage2("add2");
    b.SetSelectMes("choice");
    b.Command(207, {SdtArg::Text8("a"), SdtArg::Text8("b"), SdtArg::Const(-1), SdtArg::Const(-1)},
              LNG_GetSignature(207)->args);
    // Values of kind 2 (text) and of a kind other than 0 and 2 (a constant), a REG and a VCNT argument.
    b.Command(90, {SdtArg::Expr("[1+1]"), SdtArg::Const(5, 7)}, LNG_GetSignature(90)->args);
    b.Command(129, {SdtArg::Reg(1), SdtArg::RegOut(3)}, LNG_GetSignature(129)->args);
    b.Command(112, {SdtArg::Const(1), SdtArg::Const(2), SdtArg::Const(3), SdtArg::VCnt(4), SdtArg::Const(5)},
              LNG_GetSignature(112)->args);
    b.End();
    return b;
}

TEST_F(ScriptFile, UnchangedLinesGiveAByteIdenticalFile) {
    SdtBuilder b = EveryRecordKind();
    std::vector<uint8_t> original = b.Build();
    ASSERT_EQ(Load(original), LoadResult::Loaded);
    // Lines come in record order. The last one joins the two texts of command 207, "a" and "b",
    // while expressions and the SLoad name give no line. Bytes above 0x7F come through
    // unconverted.
    std::vector<Line> expected = {"\x82\xA0", "long text", "ex", "chip", "add", "add2", "choice", "ab"};
    EXPECT_EQ(script_.LoadedLines(), expected);
    // 41 fixed or counted machine records (0-42 without the six jumps), six jumps, 11 commands, End.
    EXPECT_EQ(script_.Records().size(), 37u + 6u + 11u + 1u);
    for (const SdtRecord& r : script_.Records())
        if (r.opcode == 32) {
            EXPECT_EQ(r.length, 4 + 5); // Calc with four token bytes
        }
    Saved s = Save();
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.file, original);
}

TEST_F(ScriptFile, LongerLineMovesTargetsAndBlocksBehindIt) {
    SdtBuilder b;
    // This record lies ahead of the edited message, so targets to it must stay at 0, while
    // everything behind the message moves by the 6 added bytes.
    int32_t back = b.MovV(1, 0);
    b.SetBlock(0, back);
    int32_t msg = b.SetMessage2("abcd");
    int32_t go = b.Goto(0), ifr = b.IfElseR(1, 0, 2, 0, 0), ifv = b.IfElseV(1, 0, 3, 0, 0);
    int32_t backJump = b.Goto(back);
    int32_t after = b.Wait(1);
    int32_t after2 = b.End();
    b.SetTarget(go, 0, after);
    b.SetTarget(ifr, 0, after), b.SetTarget(ifr, 1, after2);
    b.SetTarget(ifv, 0, after2), b.SetTarget(ifv, 1, after);
    b.SetBlock(1, after);
    ASSERT_EQ(Load(b.Build()), LoadResult::Loaded);

    std::vector<Line> lines = {"abcd123456"};
    Saved s = Save(&lines);
    ASSERT_TRUE(s.ok);
    auto code = [&](int32_t pos) { return GetI32(s.file, 1032 + pos); };
    EXPECT_EQ(GetI32(s.file, 4), static_cast<int32_t>(b.Build().size() + 6));
    // The 6 is how far the jump itself moved; the number after it is the target's offset in the
    // record. That is 2 for Goto, right behind the opcode, 5 and 9 for IfElseR, and 8 and 12 for
    // IfElseV, whose operands take three bytes more.
    EXPECT_EQ(code(go + 6 + 2), after + 6);
    EXPECT_EQ(code(ifr + 6 + 5), after + 6);
    EXPECT_EQ(code(ifr + 6 + 9), after2 + 6);
    EXPECT_EQ(code(ifv + 6 + 8), after2 + 6);
    EXPECT_EQ(code(ifv + 6 + 12), after + 6);
    EXPECT_EQ(code(backJump + 6 + 2), back);
    // Block entries hold position plus one, so block 0 still reads 0 + 1, while block 1 follows
    // its record to the new place.
    EXPECT_EQ(GetI32(s.file, 8), back + 1);
    EXPECT_EQ(GetI32(s.file, 12), after + 6 + 1);
    EXPECT_EQ(Bytes(std::vector<uint8_t>(s.file.begin() + 1032 + msg + 4, s.file.begin() + 1032 + msg + 14)),
              "abcd123456");
}

TEST_F(ScriptFile, EmptySetMessage2LineShrinksTheRecord) {
    SdtBuilder b;
    b.SetMessage2("hello", 7);
    b.End();
    ASSERT_EQ(Load(b.Build()), LoadResult::Loaded);
    // An empty line is a valid edit: the record stays with text length 0 and goes from 12 bytes to
    // 7.
    std::vector<Line> lines = {""};
    Saved s = Save(&lines);
    ASSERT_TRUE(s.ok);
    // opcode, uint16 0, end mode byte, uint16 message number, then End.
    std::vector<uint8_t> code(s.file.begin() + 1032, s.file.end());
    EXPECT_EQ(code, (std::vector<uint8_t>{198, 0, 0, 0, 0, 7, 0, 1, 0}));
}

struct LimitCase {
    const char* name;
    bool select; // SetSelectMes, else SetMessage2
    size_t length;
    bool written;
};

TEST_F(ScriptFile, TextLengthLimits) {
    // SetSelectMes stores its length in one byte, so 255 is the most that fits. SetMessage2 has a
    // uint16 length, yet its texts stop at 1023, so that limit does not follow from the field
    // width.
    const LimitCase cases[] = {
        {"select 255", true, 255, true},
        {"select 256", true, 256, false},
        {"message 1023", false, 1023, true},
        {"message 1024", false, 1024, false},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        SdtBuilder b;
        c.select ? b.SetSelectMes("x") : b.SetMessage2("x");
        std::vector<uint8_t> original = b.Build();
        ASSERT_EQ(Load(original), LoadResult::Loaded);
        // A marker that differs from the script: still there after a refused save, it shows the
        // backup was kept; after a good save the original script has taken its place.
        WriteWholeFile(path_ + ".bak", {1, 2, 3});
        sink_.shown.clear();
        std::vector<Line> lines = {std::string(c.length, 'y')};
        Saved s = Save(&lines);
        EXPECT_EQ(s.ok, c.written);
        if (c.written) {
            EXPECT_TRUE(sink_.shown.empty());
            EXPECT_EQ(s.file.size(), original.size() + c.length - 1);
            EXPECT_EQ(s.bak, original);
        } else {
            ASSERT_EQ(sink_.shown.size(), 1u);
            EXPECT_EQ(sink_.shown[0].first, "Too Long");
            EXPECT_EQ(s.file, original);
            EXPECT_EQ(s.bak, (std::vector<uint8_t>{1, 2, 3}));
        }
    }
}

TEST_F(ScriptFile, AnUneditedLineOfTheOtherCommandsKeepsItsBytes) {
    SdtBuilder b;
    int32_t first = b.SetMessage("old", 1);
    int32_t second = b.SetMessage2("two", 2);
    ASSERT_EQ(Load(b.Build()), LoadResult::Loaded);
    // Lines are matched to text records by position, so the unedited first line has to be passed
    // along to keep the second in its place.
    std::vector<Line> lines = {"old", "LINE1"};
    Saved s = Save(&lines);
    ASSERT_TRUE(s.ok);
    std::string code = Bytes(std::vector<uint8_t>(s.file.begin() + 1032, s.file.end()));
    EXPECT_EQ(code.substr(first, second - first),
              Bytes(std::vector<uint8_t>(b.Code().begin(), b.Code().begin() + second)));
    EXPECT_EQ(code.substr(second + 4, 5), "LINE1"); // the second line, not the first
}

// Every listed command takes its edited line: reloading gives the edits, and the bytes before each text
// and after it, and every other record, stay as they were.
TEST_F(ScriptFile, EditedLinesOfEveryListedCommandAreWritten) {
    SdtBuilder b = EveryRecordKind();
    ASSERT_EQ(Load(b.Build()), LoadResult::Loaded);
    const std::vector<Line> edits = {"SetMessage, edited",   "SetMessage2, edited",
                                     "SetMessageEx, edited", "SetChipMessage, edited",
                                     "AddMessage, edited",   "AddMessage2, edited",
                                     "SetSelectMes, edited", "SetSelectMesEx, edited b"}; // "b": its script
    Saved s = Save(&edits);
    ASSERT_TRUE(s.ok);
    SdtScript reread(sink_);
    ASSERT_EQ(reread.LoadSdtBytes(path_, s.file), LoadResult::Loaded);
    EXPECT_EQ(reread.LoadedLines(), edits);
    const std::vector<SdtRecord>& before = script_.Records();
    const std::vector<SdtRecord>& after = reread.Records();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        const SdtRecord &o = before[i], &n = after[i];
        const std::string was =
            Bytes({script_.Code().begin() + o.loadedPos, script_.Code().begin() + o.loadedPos + o.length});
        const std::string now =
            Bytes({reread.Code().begin() + n.loadedPos, reread.Code().begin() + n.loadedPos + n.length});
        // textAt is the offset of the text's length field within the record. 0 can stand for "no
        // editable text" because the opcode occupies that place.
        if (o.textAt == 0) {
            EXPECT_EQ(now, was);
            continue;
        }
        const bool wide = o.opcode == LNG_OP_SETMESSAGE2 || o.opcode == LNG_OP_ADDMESSAGE2;
        const size_t at = static_cast<size_t>(o.textAt), field = wide ? 2 : 1;
        // The length is little-endian, in one or two bytes. Where char is signed, a length byte of
        // 0x80 or more would turn negative without the uint8_t casts.
        const size_t oldText = uint8_t(was[at]) | (wide ? uint8_t(was[at + 1]) << 8 : 0);
        // Counts the bytes behind the text. For the SetMessage2 record with "long text" that is 16
        // - 2 - 2 - 9 = 3. For command 207 it also takes in the second text, which an edit must
        // leave alone.
        const size_t tail = was.size() - at - field - oldText;
        EXPECT_EQ(n.textAt, o.textAt);
        EXPECT_EQ(now.substr(0, at), was.substr(0, at));
        EXPECT_EQ(now.substr(now.size() - tail), was.substr(was.size() - tail));
    }
}

TEST_F(ScriptFile, AnEditedChoiceMustKeepTheScriptNameItRuns) {
    SdtBuilder b;
    b.Command(207, {SdtArg::Text8("go"), SdtArg::Text8("EV_02"), SdtArg::Const(3), SdtArg::Const(4)},
              LNG_GetSignature(207)->args);
    const std::vector<uint8_t> original = b.Build();
    ASSERT_EQ(Load(original), LoadResult::Loaded);
    ASSERT_EQ(script_.LoadedLines(), std::vector<Line>{"goEV_02"});
    // The loaded line is "go" and "EV_02" joined. This edit no longer ends in "EV_02", so it
    // cannot be split back into the command's two texts, and the save is refused with a message
    // naming the missing part.
    const std::vector<Line> lines = {"went away"};
    Saved s = Save(&lines);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.file, original);
    ASSERT_EQ(sink_.shown.size(), 1u);
    EXPECT_NE(sink_.shown[0].first.find("EV_02"), std::string::npos) << sink_.shown[0].first;
}

struct RefuseCase {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    std::string text, caption;
};

TEST_F(ScriptFile, RefusedLoads) {
    const RefuseCase cases[] = {
        {"opcode 50",
         [] {
             SdtBuilder b;
             b.SetMessage2("a");
             b.Internal(50);
             return b.Build();
         },
         "脚本错误", ""},
        {"opcode 298",
         [] {
             // The bad opcode stands behind End, so this case passes only if the loader walks the
             // code to its last byte instead of stopping at End.
             SdtBuilder b;
             b.End();
             b.Internal(298);
             return b.Build();
         },
         "脚本错误", ""},
        {"opcode 43",
         [] {
             SdtBuilder b;
             b.Internal(43);
             return b.Build();
         },
         "脚本错误", ""},
        {"wrong magic",
         [] {
             SdtBuilder b;
             b.SetMagic({0x4C, 0, 0x47, 0});
             return b.Build();
         },
         "非法的文件格式", "错误"},
    };
    for (const RefuseCase& c : cases) {
        SCOPED_TRACE(c.name);
        sink_.shown.clear();
        EXPECT_EQ(Load(c.make()), LoadResult::Refused);
        ASSERT_EQ(sink_.shown.size(), 1u);
        EXPECT_EQ(sink_.shown[0].first, c.text);
        EXPECT_EQ(sink_.shown[0].second, c.caption);
        EXPECT_FALSE(script_.IsLoaded());
        // An empty list would match a script without text records, so the save has to fail here
        // because nothing is loaded.
        EXPECT_FALSE(script_.SaveSdtFile({}));
    }
}

// Input that ends early gives ReadError without a message, unlike the refused scripts above, which
// show one.
TEST_F(ScriptFile, CutShortFilesAreReadErrors) {
    SdtBuilder full;
    full.End();
    std::vector<uint8_t> header = full.Build();
    auto cut = [](std::vector<uint8_t> v, size_t drop) {
        v.resize(v.size() - drop);
        return v;
    };
    auto built = [&](std::function<void(SdtBuilder&)> f, size_t drop) {
        SdtBuilder b;
        f(b);
        return cut(b.Build(), drop);
    };
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"0 bytes", {}},
        {"3 bytes", std::vector<uint8_t>(header.begin(), header.begin() + 3)},
        {"4 bytes", std::vector<uint8_t>(header.begin(), header.begin() + 4)},
        {"1031 bytes", std::vector<uint8_t>(header.begin(), header.begin() + 1031)},
        {"inside an opcode", built(
                                 [](SdtBuilder& b) {
                                     b.End();
                                     b.U8(1);
                                 },
                                 0)},
        {"inside a fixed record", built([](SdtBuilder& b) { b.Goto(0); }, 1)},
        {"inside a uint16 text length", built(
                                            [](SdtBuilder& b) {
                                                b.U16(198);
                                                b.U8(5);
                                            },
                                            0)},
        {"inside a text", built([](SdtBuilder& b) { b.SetMessage2("hello"); }, 6)},
        {"inside a kind-2 value", built([](SdtBuilder& b) { b.Command(76, {SdtArg::Expr("1+2")}); }, 2)},
        {"after a kind-2 length", built([](SdtBuilder& b) { b.Command(76, {SdtArg::Expr("1+2")}); }, 3)},
        {"inside a Calc count", built([](SdtBuilder& b) { b.Calc(1, {}); }, 1)},
        {"Calc count past the end", built(
                                        [](SdtBuilder& b) {
                                            b.Calc(1, {1, 2, 3});
                                        },
                                        1)},
        {"inside an SLoad count", built([](SdtBuilder& b) { b.SLoad(""); }, 1)},
        {"SLoad count past the end", built([](SdtBuilder& b) { b.SLoad("a.sdt"); }, 2)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        sink_.shown.clear();
        EXPECT_EQ(script_.LoadSdtBytes("x.sdt", bytes), LoadResult::ReadError);
        EXPECT_TRUE(sink_.shown.empty());
        EXPECT_FALSE(script_.IsLoaded());
        EXPECT_TRUE(script_.LoadedLines().empty());
    }
    EXPECT_EQ(script_.LoadSdtFile(dir_.Join("missing.sdt")), LoadResult::ReadError);
}

TEST_F(ScriptFile, TargetsThatAreNoRecord) {
    // In the middle of a record: refused, nothing written.
    SdtBuilder mid;
    mid.SetMessage2("abc");
    // Position 3 is the high byte of the message's length field, so no record starts there.
    // Loading accepts such a target; the check comes with the save and fails it even when no line
    // was edited.
    mid.Goto(3);
    std::vector<uint8_t> original = mid.Build();
    ASSERT_EQ(Load(original), LoadResult::Loaded);
    Saved s = Save();
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.file, original);
    EXPECT_FALSE(s.bakExists);
    ASSERT_EQ(sink_.shown.size(), 1u);
    EXPECT_EQ(sink_.shown[0], std::make_pair(std::string("跳转目标错误: 3"), std::string("错误")));

    // A negative target and a block entry in the middle of a record are refused the same way.
    SdtBuilder neg;
    neg.Goto(-8);
    ASSERT_EQ(Load(neg.Build()), LoadResult::Loaded);
    EXPECT_FALSE(Save().ok);
    SdtBuilder blk;
    blk.End();
    // Raw value 2 stands for position 1, the second byte of End.
    blk.SetBlockRaw(2, 2);
    ASSERT_EQ(Load(blk.Build()), LoadResult::Loaded);
    EXPECT_FALSE(Save().ok);

    // The code's length means the end and moves with it.
    SdtBuilder end;
    end.SetMessage2("ab");
    int32_t go = end.Goto(0);
    end.SetTarget(go, 0, end.Here());
    end.SetBlock(3, end.Here());
    ASSERT_EQ(Load(end.Build()), LoadResult::Loaded);
    std::vector<Line> lines = {"abcd"};
    s = Save(&lines);
    ASSERT_TRUE(s.ok);
    int32_t newLength = static_cast<int32_t>(s.file.size()) - 1032;
    // The first 2 is the growth from "ab" to "abcd", the second skips the opcode of the Goto.
    EXPECT_EQ(GetI32(s.file, 1032 + go + 2 + 2), newLength);
    EXPECT_EQ(GetI32(s.file, 8 + 3 * 4), newLength + 1);
}

TEST_F(ScriptFile, LargeScriptsHaveNoFixedLimits) {
    SdtBuilder b;
    std::vector<int32_t> jumps;
    // Gives 300 jumps and 5700 messages, which with End makes 6001 records.
    for (int i = 0; i < 6000; ++i) {
        // GCC 12 reads the inlined join below as an overlapping copy (see gcc_restrict.h).
        ORR_GCC_RESTRICT_OFF
        if (i % 20 == 0)
            jumps.push_back(b.Goto(0));
        else
            b.SetMessage2("m" + std::to_string(i));
        ORR_GCC_RESTRICT_ON
    }
    int32_t end = b.End();
    for (int32_t j : jumps) b.SetTarget(j, 0, end);
    ASSERT_EQ(jumps.size(), 300u);
    ASSERT_EQ(Load(b.Build()), LoadResult::Loaded);
    EXPECT_EQ(script_.Records().size(), 6001u);
    std::vector<Line> lines = script_.LoadedLines();
    for (Line& l : lines) l += "+";
    Saved s = Save(&lines);
    ASSERT_TRUE(s.ok);
    // Every jump now targets the moved End.
    int32_t newEnd = static_cast<int32_t>(s.file.size()) - 1032 - 2;
    // Each of the 5700 lines grew by one byte, and the two-byte End is still the last record, so
    // it moves by exactly 5700.
    EXPECT_EQ(newEnd, end + static_cast<int32_t>(lines.size()));
    for (const SdtRecord& r : script_.Records())
        if (r.opcode == 11) {
            // newPos is the record's place in the file just saved; loadedPos is the one that
            // indexes the loaded code.
            ASSERT_EQ(GetI32(s.file, 1032 + r.newPos + 2), newEnd);
        }
}

TEST_F(ScriptFile, SavingTwiceWritesTheSameBytes) {
    SdtBuilder b;
    b.SetMessage2("one");
    int32_t g = b.Goto(0);
    // The argument is evaluated before the call, so End is appended first and its position becomes
    // the target.
    b.SetTarget(g, 0, b.End());
    std::vector<uint8_t> original = b.Build();
    ASSERT_EQ(Load(original), LoadResult::Loaded);
    std::vector<Line> lines = {"one, longer"};
    Saved first = Save(&lines);
    // The lines are applied to the records as loaded, not to the output of the first save, so
    // nothing shifts twice. The backup does move on and now holds the first save's file.
    Saved second = Save(&lines);
    ASSERT_TRUE(first.ok && second.ok);
    EXPECT_EQ(first.bak, original);
    EXPECT_EQ(second.file, first.file);
    EXPECT_EQ(second.bak, first.file);
}

TEST_F(ScriptFile, LineListOfAnotherLengthFailsWithoutWriting) {
    SdtBuilder b;
    b.SetMessage2("one");
    std::vector<uint8_t> original = b.Build();
    ASSERT_EQ(Load(original), LoadResult::Loaded);
    for (const std::vector<Line>& lines : {std::vector<Line>{}, std::vector<Line>{"a", "b"}}) {
        Saved s = Save(&lines);
        EXPECT_FALSE(s.ok);
        EXPECT_EQ(s.file, original);
        EXPECT_FALSE(s.bakExists);
    }
}

TEST_F(ScriptFile, AFailedSaveKeepsTheScriptAndItsBackupAsTheyWere) {
    SdtBuilder b;
    b.SetMessage2("one");
    std::vector<uint8_t> original = b.Build();
    const std::vector<uint8_t> lastGood = {1, 2, 3};
    const std::vector<Line> lines = {"one, changed"};
    struct Case {
        const char* what;
        std::string locked; // made read-only before the save
    };
    ASSERT_EQ(Load(original), LoadResult::Loaded);
    // Writes end in a rename, which on POSIX needs write permission on the folder, not on the file
    // replaced. A read-only mode on the file would not stop it by itself, so the first two cases
    // depend on the save refusing such a file.
    const Case cases[] = {
        {"read-only script", path_}, {"read-only backup", path_ + ".bak"}, {"read-only folder", dir_.Path()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (geteuid() == 0 && c.locked == dir_.Path()) continue; // the super-user writes any folder
        ASSERT_TRUE(WriteWholeFile(path_, original));
        ASSERT_TRUE(WriteWholeFile(path_ + ".bak", lastGood));
        // The folder keeps its execute bit, since without it the files inside could not be opened
        // for the comparison. The mode is restored right after the save because the next round
        // rewrites these files.
        ASSERT_EQ(::chmod(c.locked.c_str(), c.locked == dir_.Path() ? 0500 : 0400), 0);
        Saved s = Save(&lines);
        ::chmod(c.locked.c_str(), c.locked == dir_.Path() ? 0700 : 0600);
        EXPECT_FALSE(s.ok);
        EXPECT_EQ(s.file, original);
        EXPECT_EQ(s.bak, lastGood);
    }
}

// Whole-file writes numbered from 1 in a save; those in the set fail just before their rename.
std::vector<int> g_failingWrites;
int g_writes = 0;
// Returning false makes the write fail. The count runs on until a test resets it, so both globals
// have to be set before the hook is installed.
bool FailChosenWrites(const char*, const char*) {
    ++g_writes;
    return std::find(g_failingWrites.begin(), g_failingWrites.end(), g_writes) == g_failingWrites.end();
}

// However the writes of a save fail, the script stays as it was and the user is told which file could
// not be written.
TEST_F(ScriptFile, AFailingWriteLeavesTheOldScriptAndSaysSo) {
    SdtBuilder b;
    b.SetMessage2("one");
    const std::vector<uint8_t> original = b.Build();
    const std::vector<uint8_t> lastGood = {1, 2, 3};
    const std::vector<Line> lines = {"one, changed"};
    ASSERT_EQ(Load(original), LoadResult::Loaded);
    // A save writes the backup first and the script second; if the script fails, a third write
    // puts the old backup back. With {2} that works and the backup is lastGood again. With {2, 3}
    // it fails too, so the backup keeps the copy of the original. The message names the script in
    // both cases.
    const struct {
        const char* what;
        std::vector<int> failing;
        std::string named;
        std::vector<uint8_t> bak;
    } cases[] = {
        {"the copy", {1}, path_ + ".bak", lastGood},
        {"the script", {2}, path_, lastGood},
        {"the script, and putting the copy back", {2, 3}, path_, original},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteWholeFile(path_, original));
        ASSERT_TRUE(WriteWholeFile(path_ + ".bak", lastGood));
        sink_.shown.clear();
        g_failingWrites = c.failing;
        g_writes = 0;
        // Installed after the test's own writes, so that number 1 is the save's first write. It is
        // removed before the checks because a failing ASSERT returns at once and would leave the
        // hook active for later tests.
        plat::SetBeforeRenameHook(FailChosenWrites);
        Saved s = Save(&lines);
        plat::SetBeforeRenameHook(nullptr);
        EXPECT_FALSE(s.ok);
        EXPECT_EQ(s.file, original);
        EXPECT_EQ(s.bak, c.bak);
        ASSERT_EQ(sink_.shown.size(), 1u);
        EXPECT_EQ(sink_.shown[0].second, "错误");
        EXPECT_EQ(sink_.shown[0].first.rfind("无法写入 " + c.named + "（", 0), 0u) << sink_.shown[0].first;
        EXPECT_NE(sink_.shown[0].first.find("脚本未修改"), std::string::npos);
    }
}

TEST_F(ScriptFile, LoadingRemovesWhatAKilledSaveLeftBehind) {
    // The name contains that of the script, so it has to agree with the one Load uses. The times
    // set below, some 11 days after the epoch, make the leftover an old file.
    const std::string left = dir_.Join(".EV_0301MORNING.sdt.0123456789abcdef~");
    const std::string other = dir_.Join("notes.txt");
    ASSERT_TRUE(WriteWholeFile(left, {1, 2}));
    ASSERT_TRUE(WriteWholeFile(other, {3}));
    const timespec old[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, left.c_str(), old, 0), 0);
    ASSERT_EQ(Load(SdtBuilder().Build()), LoadResult::Loaded);
    struct stat st;
    // A failing lstat means the leftover is gone; the other file must survive, as loading may not
    // sweep the whole folder.
    EXPECT_NE(::lstat(left.c_str(), &st), 0);
    EXPECT_EQ(::lstat(other.c_str(), &st), 0);
}

TEST(CommandSignatures, RowsTheEditorReliesOn) {
    const std::pair<int, std::vector<uint8_t>> rows[] = {
        {197, {2, 3, 8}},    {198, {4, 7, 8}},    {199, {2, 2, 3, 2, 8}},
        {200, {3, 8}},       {201, {2, 3}},       {202, {4, 7}},
        {206, {3, 2, 2, 2}}, {207, {3, 3, 2, 2}}, {64, {2, 2, 2, 2, 2, 2, 2}},
        {121, {9, 2, 2}},    {297, {5, 5, 5, 5}}, {68, {}},
    };
    for (const auto& [op, types] : rows) {
        const CommandSignature* sig = LNG_GetSignature(op);
        ASSERT_NE(sig, nullptr);
        std::vector<uint8_t> got;
        // A row ends at its first 0 or after 15 entries. The bound is needed because a full row,
        // such as that of 134, has no 0 to stop at.
        for (int i = 0; i < 15 && sig->args[i]; ++i) got.push_back(sig->args[i]);
        EXPECT_EQ(got, types) << op;
    }
    // 63 and 298 lie just outside the commands, which run from 64 to 297 without a gap; the last
    // loop relies on that when it uses each signature without a null check.
    EXPECT_EQ(LNG_GetSignature(63), nullptr);
    EXPECT_EQ(LNG_GetSignature(298), nullptr);
    EXPECT_EQ(LNG_GetSignature(134)->args[14], 2); // CallFunc fills the whole row
    EXPECT_EQ(LNG_GetSignature(206)->cont, 1);
    EXPECT_EQ(LNG_GetSignature(206)->omit, 3);
    EXPECT_STREQ(LNG_GetCommandName(297), "GetSystemTime");
    for (int op = 64; op <= 297; ++op)
        for (int i = 0; i < 15; ++i) EXPECT_LE(LNG_GetSignature(op)->args[i], 9);
}

} // namespace
} // namespace penlode
