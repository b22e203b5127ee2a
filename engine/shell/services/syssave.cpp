/*
 * Keeps the system save in memory as SysSaveData and mirrors it, region by region, in one file:
 * view flags, replays, game flags and read-text bits. The loaders fill memory from the file and
 * write out a region for which nothing came back. Setters change memory first and then hand the
 * bytes to the platform's deferred writer, while getters answer from memory. Read tracking turns a
 * script number into a row through ScriptIdTable and marks a message when the next one takes its
 * place. Failed writes surface later, through SYS_PollSysSave or a flush.
 */
#include "engine/shell/services/syssave.h"

#include "engine/shell/services/dbg.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/trace.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/system/debug.h"
#include "platform/system/deferred_write.h"
#include "platform/system/files.h"

const char* const kSysSaveName = "Sys.sav";
// The two %s are filled in this order by SYS_PollSysSave: the path, then the reason. A changed
// text must keep both and their order.
const char kSysSaveWriteFailedText[] = "无法写入“%s”：%s\n\n游戏可以继续，但已读记录和标志可能不会被保存。";

// The working copy that the rest of the module reads and changes. A change made here directly
// reaches the file only when some later call hands that region to the writer.
SysSaveDataT SysSaveData;

// Script numbers by read-text row. The row of a script is the first position holding its number, so the
// trailing zeros give script 0 (a file name without digits) row 790.
// clang-format off
const int32_t ScriptIdTable[kSysSaveReadRows] = {
    10301000, 10301100, 10301110, 10301200, 10301300, 10302000, 10302100, 10302101, 10302102, 10302103,  // 0-9
    10304000, 10304001, 10304002, 10304003, 10308000, 10308001, 10308002, 10308003, 10311000, 10311001,  // 10-19
    10311002, 10311003, 10312000, 10312001, 10312002, 10312100, 10313000, 10313100, 10317000, 10317001,  // 20-29
    10317002, 10317003, 10318000, 10318001, 10318002, 10318003, 10318004, 10319000, 10319100, 10319101,  // 30-39
    10319102, 10323000, 10324000, 10324001, 10408000, 10408100, 10408200, 10409000, 10409001, 10409002,  // 40-49
    10409003, 10409004, 10410000, 10410100, 10410101, 10410102, 10410103, 10410104, 10410200, 10410201,  // 50-59
    10410202, 10410203, 10412000, 10412100, 10412101, 10412102, 10412103, 10412200, 10413000, 10413100,  // 60-69
    10413101, 10413102, 10413200, 10413201, 10413202, 10414000, 10415100, 10415101, 10415102, 10415103,  // 70-79
    10416000, 10417000, 10417001, 10417002, 10417003, 10417004, 10419000, 10419100, 10420000, 10421000,  // 80-89
    10422000, 10422100, 10423000, 10424000, 10424010, 10424011, 10425000, 10426000, 10426100, 10426101,  // 90-99
    10426102, 10426103, 10426104, 10426105, 10427000, 10427001, 10427002, 10427003, 10427004, 10427005,  // 100-109
    10900000, 19901000, 20000100, 20000200, 20000300, 20000400, 20000401, 20000402, 20000403, 20000404,  // 110-119
    20000405, 20000500, 20000501, 20000502, 20000600, 20000700, 20000800, 20000900, 20000901, 20000902,  // 120-129
    20000903, 20001000, 20001100, 20001200, 20001300, 20001400, 20001500, 20001600, 20001700, 20001701,  // 130-139
    20001702, 20001800, 20001900, 20002000, 20002100, 20002200, 20002300, 20002400, 20002500, 20002600,  // 140-149
    20002700, 20002800, 20002900, 20002901, 20002902, 20002903, 20002904, 20003000, 20003001, 20003002,  // 150-159
    20003100, 20003101, 20003200, 20003300, 20003400, 20003500, 20003600, 20003700, 20003800, 20003900,  // 160-169
    20003901, 20003910, 20004000, 20900000, 30318000, 30320000, 30320100, 30321000, 30321001, 30321002,  // 170-179
    30321003, 30321004, 30322000, 30322001, 30322002, 30322003, 30322004, 30322005, 30322006, 30322007,  // 180-189
    30322008, 30323000, 30323001, 30407000, 30409000, 30412000, 30413000, 30415000, 30415001, 30415002,  // 190-199
    30415003, 30417000, 30417001, 30417002, 30418000, 30419000, 30419100, 30419200, 30419300, 30419500,  // 200-209
    30419501, 30419502, 30419503, 30419504, 30421000, 30421001, 30422000, 30422100, 30422200, 30422300,  // 210-219
    30425000, 30426000, 30426100, 30427000, 30427100, 30427200, 30430000, 30900000, 39999000, 40302000,  // 220-229
    40412000, 40413000, 40414000, 40414100, 40414200, 40414201, 40414202, 40415000, 40415100, 40415200,  // 230-239
    40415201, 40415202, 40415203, 40416000, 40416001, 40416002, 40416003, 40417000, 40419000, 40419001,  // 240-249
    40419002, 40420000, 40420001, 40420002, 40420003, 40420004, 40420100, 40420101, 40421000, 40421001,  // 250-259
    40421002, 40421100, 40422000, 40422001, 40422002, 40422100, 40423000, 40423001, 40423002, 40423100,  // 260-269
    40423101, 40423102, 40423103, 40425000, 40426000, 40426001, 40426002, 40426100, 40426200, 40426300,  // 270-279
    40507000, 40900000, 40900001, 50409000, 50412000, 50413000, 50413010, 50414000, 50414010, 50414011,  // 280-289
    50414012, 50415000, 50415010, 50415011, 50415012, 50415020, 50415030, 50416000, 50416010, 50417000,  // 290-299
    50417001, 50417002, 50417010, 50418000, 50418001, 50418002, 50418003, 50419000, 50419010, 50419020,  // 300-309
    50419030, 50419040, 50420000, 50420010, 50420020, 50420030, 50420031, 50420032, 50421000, 50421001,  // 310-319
    50421002, 50421010, 50421020, 50422000, 50422010, 50422020, 50422030, 50423000, 50423001, 50423002,  // 320-329
    50423010, 50423020, 50423030, 50424000, 50424010, 50424020, 50425000, 50425001, 50425002, 50426000,  // 330-339
    50426010, 50426020, 50427000, 50427001, 50427002, 50427010, 50427020, 50427021, 50427022, 50427023,  // 340-349
    50427024, 50428000, 50428001, 50428002, 50428010, 50428020, 50429000, 50430000, 50430001, 50430002,  // 350-359
    50430011, 50430012, 50430020, 50430030, 50501000, 50501001, 50501010, 50501020, 50501030, 50501040,  // 360-369
    50502000, 50502010, 50503000, 50503010, 50506010, 50900000, 59999000, 70000100, 70000200, 70000300,  // 370-379
    70000400, 70000401, 70000402, 70000403, 70000404, 70000405, 70000406, 70000407, 70000408, 70000409,  // 380-389
    70000410, 70000500, 70000501, 70000502, 70000600, 70000650, 70000660, 70000670, 70000700, 70000750,  // 390-399
    70000800, 70000801, 70000802, 70000900, 70000901, 70000902, 70000903, 70000904, 70000905, 70000906,  // 400-409
    70000909, 70001000, 70001100, 70001101, 70001102, 70001103, 70001109, 70001200, 70001300, 70001400,  // 410-419
    70001500, 70001600, 70001700, 70001800, 70001900, 70002000, 70002100, 70002200, 70002300, 70002400,  // 420-429
    70002500, 70002600, 70002700, 70002701, 70002702, 70002800, 70002900, 70002901, 70002902, 70003000,  // 430-439
    70003100, 70003200, 70003201, 70003203, 70003300, 70003400, 70003500, 70003600, 70003700, 70003800,  // 440-449
    70003900, 70004000, 70004100, 70004101, 70004200, 70004201, 70004300, 70004400, 70004401, 70004500,  // 450-459
    70004501, 70004600, 70004601, 70004602, 70004700, 70004701, 70004801, 70004802, 70004900, 70004901,  // 460-469
    70004902, 70010000, 70900000, 80305000, 80305100, 80306000, 80306001, 80306002, 80306003, 80306004,  // 470-479
    80306005, 80306006, 80308000, 80308100, 80308101, 80308102, 80309000, 80309100, 80309101, 80309102,  // 480-489
    80310000, 80311000, 80315000, 80315001, 80315002, 80315003, 80315004, 80316000, 80316100, 80316200,  // 490-499
    80316201, 80316202, 80317000, 80318000, 80319000, 80319100, 80320000, 80322000, 80324000, 80324001,  // 500-509
    80324002, 80325000, 80325001, 80325002, 80326000, 80327000, 80329000, 80329001, 80329002, 80330000,  // 510-519
    80331000, 80401000, 80401001, 80401002, 80401003, 80402000, 80407000, 80408000, 80408001, 80408002,  // 520-529
    80408003, 80408004, 80408005, 80408100, 80409000, 80410000, 80410001, 80410002, 80410100, 80411000,  // 530-539
    80411001, 80411002, 80411003, 80411004, 80411005, 80411100, 80412000, 80413000, 80414000, 80415000,  // 540-549
    80415001, 80415002, 80415100, 80416000, 80417000, 80418000, 80419000, 80420000, 80421000, 80422000,  // 550-559
    80423000, 80424000, 80425000, 80900000, 89901000, 90414000, 90414001, 90414002, 90414003, 90414004,  // 560-569
    90415000, 90415001, 90415002, 90415003, 90415004, 90416000, 90416001, 90416002, 90419000, 90421000,  // 570-579
    90421001, 90421002, 90422000, 90423000, 90423001, 90423100, 90423200, 90423300, 90426000, 90507000,  // 580-589
    90900000, 90900001, 100000100, 100000200, 100000300, 100000400, 100000500, 100000600, 100000700, 109901000,  // 590-599
    110000000, 110010000, 110010001, 110010100, 110011000, 110020000, 110020001, 110021000, 110022000, 110023000,  // 600-609
    110024000, 110025000, 110026000, 110026100, 110026200, 110026300, 110026900, 110027000, 110030000, 110031000,  // 610-619
    110032100, 110032200, 110033000, 110034000, 110035000, 110036000, 110036100, 110037000, 110037001, 110040000,  // 620-629
    110040100, 110040200, 110040300, 110041000, 110041010, 110041100, 110041200, 110043000, 110043100, 110044000,  // 630-639
    110044100, 110044200, 110044300, 110045000, 110046000, 110046500, 110047000, 110047010, 110048000, 110050000,  // 640-649
    110051000, 110052000, 110052100, 110054000, 110054900, 110055000, 110056000, 110056100, 110056110, 110056200,  // 650-659
    110056210, 110056220, 110056310, 110057000, 110058000, 110060000, 110070000, 110070100, 110070200, 110070300,  // 660-669
    110070400, 200303000, 200304000, 200306000, 200308000, 200309000, 200310000, 200311000, 200312000, 200315000,  // 670-679
    200315100, 200316000, 200317000, 200318000, 200322000, 200323000, 200324000, 200409000, 200409100, 200413000,  // 680-689
    200414000, 200415000, 200415100, 200416000, 200417000, 200420000, 200421000, 200421100, 200422000, 200423000,  // 690-699
    200424000, 200426000, 200427000, 200427100, 200428000, 200428100, 200430000, 200501000, 300301000, 300302000,  // 700-709
    300303000, 300304000, 300305000, 300306000, 300308000, 300309000, 300310000, 300311000, 300312000, 300315000,  // 710-719
    300316000, 300317000, 300318000, 300322000, 300323000, 300324000, 300407000, 300408000, 300409000, 300410000,  // 720-729
    300412000, 300413000, 300413001, 300413002, 300413003, 300413004, 300414000, 300415000, 300416000, 300417000,  // 730-739
    300419000, 300420000, 300421000, 300422000, 300423000, 300424000, 300426000, 300427000, 300428000, 300429000,  // 740-749
    300430000, 300501000, 300506000, 300507000, 300508000, 300510000, 300511000, 400307000, 400313000, 400314000,  // 750-759
    400401000, 400411000, 400418000, 400425000, 400429000, 400502000, 400502100, 500000000, 600000000, 800000010,  // 760-769
    800000020, 800000030, 800000040, 800000050, 800000070, 800000080, 800000090, 800000110, 999999001, 999999002,  // 770-779
    999999003, 999999004, 999999005, 999999007, 999999008, 999999009, 999999010, 999999020, 999999030, 999999040,  // 780-789
    // positions 790-999: 0
};
// clang-format on

namespace {

// Optional; called each time SYS_EnterReadScript makes a known script current.
void (*g_voiceIdReset)() = nullptr;

// Files whose failed write was already shown in a box this run; later failures go to the debug line.
std::vector<std::string> g_boxedFailures;

// The file the loaders read: "Sys.sav" of the current folder, made absolute when the first region is
// loaded, so that a setter on the frame path asks the system nothing. Empty before (and after a reset):
// the name is then taken in the current folder at each write.
std::string g_path;

// The regions of the file that bytes were handed to the writer for since the last flush, one bit each
// (view flags, replays, game flags, read-text bits).
uint32_t g_unflushed = 0;

// Gives the set of regions that a byte range touches, from its first to its last byte. A range
// that starts in the view flags and ends in the game flags gives 1 | 2 | 4 = 7.
uint32_t RegionBits(int32_t offset, int32_t size) {
    auto bit = [](int32_t at) {
        return at < kSysSaveReplayOffset ? 1u
               : at < kSysSaveFlagOffset ? 2u
               : at < kSysSaveReadOffset ? 4u
                                         : 8u;
    };
    // An empty range has no last byte; without this exit, offset + size - 1 would point before the
    // start.
    if (size <= 0) return 0;
    uint32_t bits = 0;
    // Doubling b steps to the next region, which works because the bits rise in the order of the
    // regions in the file. A new region needs its bit in that same order.
    for (uint32_t b = bit(offset); b <= bit(offset + size - 1); b <<= 1) bits |= b;
    return bits;
}

// Reads a region into a zeroed buffer; false when nothing came back. When bytes of the region were handed
// to the writer, they go to the disk first (at start-up each loader writes only its own missing region, so
// a first start waits for no disk).
bool ReadRegion(std::vector<uint8_t>& buf, int32_t offset, int32_t size) {
    // The flush has to come before the read, or the disk could still give the older bytes of a
    // region that waits in the writer. Regions without a pending mark skip it.
    if (g_unflushed & RegionBits(offset, size)) SYS_FlushSysSave();
    if (g_path.empty()) g_path = plat::CurrentDirectory() + "/" + kSysSaveName;
    // The buffer always has the full size, so the loaders can copy all of it without a check. If
    // the file ends inside the region, the rest loads as zeros.
    buf.assign(static_cast<size_t>(size), 0);
    // A region that was read only in part counts as found, so its loader does not write it out
    // again.
    return size > 0 && offset >= 0 &&
           plat::ReadFileAt(kSysSaveName, uint64_t(offset), buf.data(), size_t(size)) > 0;
}

// Hands the whole region to the writer thread, which rewrites it in the file (whole or not at all) soon.
void WriteRegion(const void* data, int32_t offset, int32_t size) {
    if (size < 0 || offset < 0) return;
    // The path falls back to the bare file name until a region has been loaded.
    plat::DeferFileRegion(g_path.empty() ? kSysSaveName : g_path.c_str(), uint64_t(offset), data,
                          size_t(size));
    // The mark stays until SYS_FlushSysSave or SYS_ResetSysSave clears it, even if the writer has
    // long finished. That costs at most one needless flush before a read.
    g_unflushed |= RegionBits(offset, size);
}

// Rebuilds the whole flag region from memory, so a caller must have stored its change in
// SysSaveData.flag first.
void WriteFlags() {
    uint8_t bytes[kSysSaveFlagSize];
    for (int i = 0; i < kSysSaveFlagCount; ++i) {
        const uint32_t v = static_cast<uint32_t>(SysSaveData.flag[i]);
        // Lowest byte first, the order SYS_LoadGameFlags reads: a flag of 258 becomes 2, 1, 0, 0.
        // The buffer needs four bytes for each flag.
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(v >> (8 * b));
    }
    WriteRegion(bytes, kSysSaveFlagOffset, kSysSaveFlagSize);
}

// Flags that only ever hold 0 or 1; anything else stored loads as 0.
bool IsSwitchFlag(int n) {
    // Asked on loading alone. SYS_SetGameFlag takes any value, so a 5 put in flag 20 stays 5 in
    // memory and turns into 0 at the next load. A flag that starts to hold larger values must
    // leave this list.
    return n == 20 || n == 21 || n == 22 || (n >= 81 && n <= 87) || n == 95 || n == 98 || n == 99 ||
           (n >= 128 && n <= 168);
}

// The read-text row of the current script, kept for its number: every marked message asks for it, and the
// table's search would touch memory that a frame's sleep has let go cold.
int32_t g_rowScript = 0;
// The start value differs from -1, which is a valid cached answer: the number is not in the table.
int32_t g_row = -2; // -2: not looked up yet

int32_t CurrentScriptRow() {
    // The cache is checked against the script number itself, so code that changes
    // SysSaveData.script has nothing to invalidate. The test for -2 is needed as well, since
    // script 0 would otherwise match the initial g_rowScript before any lookup.
    if (g_row == -2 || SysSaveData.script != g_rowScript) {
        g_rowScript = SysSaveData.script;
        g_row = SYS_ScriptRow(g_rowScript);
    }
    return g_row;
}

// Marking a message changes one script's row alone, so only those 64 bytes are handed on: the file's
// read-text region follows memory as it did with the whole region, at the cost of a row.
void RecordMessage(int32_t m) {
    // Marks message m as read for the current script, so the script field must still name the
    // script that m belongs to. An unknown script or a number out of range is ignored without a
    // message.
    const int32_t row = CurrentScriptRow();
    if (row < 0 || m < 0 || m >= kSysSaveMessages) return;
    // Rows lie one after another: with 64 bytes a row, row 3 starts at byte 192, and its message
    // 10 is a bit of byte 193.
    uint8_t* bits = SysSaveData.read + row * kSysSaveReadRowBytes;
    SYS_SetBits(bits, 1, m, 1);
    // The file offset repeats the row offset used in memory, so both layouts must stay the same.
    WriteRegion(bits, kSysSaveReadOffset + row * kSysSaveReadRowBytes, kSysSaveReadRowBytes);
}

// The ascending numbers at the table's start (the zeros after them end it).
int32_t AscendingPart() {
    // Counting starts at 1 because a single entry is in order by itself. The strict comparison
    // ends the run at the first zero, which gives 790 for this table, and would also end it at a
    // repeated number. Later entries are still found, but by the slower search in SYS_ScriptRow.
    int32_t n = 1;
    while (n < kSysSaveReadRows && ScriptIdTable[n] > ScriptIdTable[n - 1]) ++n;
    return n;
}

bool CheckRange(const char* fn, const char* what, int32_t value, int32_t limit) {
    // Accepts 0 to limit - 1. The caller has to return on false, since the value is about to be
    // used as an index.
    if (value >= 0 && value < limit) return true;
    DBG_Print("%s: %s %d out of range\n", fn, what, value);
    return false;
}

} // namespace

void SYS_SetVoiceIdResetHook(void (*hook)()) {
    // nullptr removes the hook.
    g_voiceIdReset = hook;
}

int32_t SYS_ScriptRow(int32_t scriptNumber) {
    // Bisection over the ascending part (asked on every marked message), then the rest in order.
    static const int32_t ascending = AscendingPart();
    // The length is worked out once, on the first call, which is enough because the table is
    // constant.
    const int32_t* end = ScriptIdTable + ascending;
    // lower_bound gives the first entry that is not smaller, so equality still has to be tested.
    // For 10301050 it stops at row 1, which holds 10301100, and the number is not taken as found.
    const int32_t* at = std::lower_bound(ScriptIdTable, end, scriptNumber);
    if (at != end && *at == scriptNumber) return int32_t(at - ScriptIdTable);
    // Script 0 is found here: the bisection stops at row 0, which differs, and this loop meets the
    // first zero at row 790. An unknown number runs through the whole tail before the -1.
    for (int32_t i = ascending; i < kSysSaveReadRows; ++i)
        if (ScriptIdTable[i] == scriptNumber) return i;
    return -1;
}

void SYS_ResetSysSave() {
    // What is pending belongs to the state being left: written now, a failure only as a debug line.
    plat::FlushDeferredWrites();
    // Cleared together with the flush, so the next load does not flush again for writes of the old
    // state.
    g_unflushed = 0;
    for (const plat::DeferredWriteFailure& f : plat::TakeDeferredWriteFailures()) {
        DBG_Print("%s: not written (%s)\n", f.path.c_str(), plat::ErrorText(f.error).c_str());
    }
    // Filling with zero bytes is valid only while the record holds plain data; a member such as
    // std::string would be destroyed by it.
    std::memset(&SysSaveData, 0, sizeof SysSaveData);
    // A file that failed before gets its warning box again after a reset.
    g_boxedFailures.clear();
    g_path.clear();
}

void SYS_ResetSysSaveForTests() {
    SYS_ResetSysSave();
    // SYS_ResetSysSave can leave the row cache alone, since it depends on the constant table and
    // is checked by number. Here it goes back too, so that each test starts with a lookup.
    g_rowScript = 0;
    g_row = -2;
}

void SYS_FlushSysSave() {
    // The order matters: the flush finishes the pending writes, and the poll then reports those
    // that failed. The marks are cleared for failed writes as well, so a failed region is not
    // tried again until something hands it over anew.
    plat::FlushDeferredWrites();
    g_unflushed = 0;
    SYS_PollSysSave();
}

void SYS_PollSysSave() {
    // Leaves at once in the usual case, before any list or text is built.
    if (!plat::HasDeferredWriteFailures()) return;
    for (const plat::DeferredWriteFailure& f : plat::TakeDeferredWriteFailures()) {
        const std::string reason = plat::ErrorText(f.error);
        // Failures are compared by path. The first for a path opens a box, and a repeat prints a
        // debug line, so a disk that stays full does not bring up a box for every write.
        if (std::find(g_boxedFailures.begin(), g_boxedFailures.end(), f.path) == g_boxedFailures.end()) {
            // Recorded before the box opens, so a poll made while it is on screen would print a
            // line and not open a second box.
            g_boxedFailures.push_back(f.path);
            DBG_Warning(0, kSysSaveWriteFailedText, f.path.c_str(), reason.c_str());
        } else {
            DBG_Print("%s: not written (%s)\n", f.path.c_str(), reason.c_str());
        }
    }
}

// ---- loaders ----

void SYS_LoadViewFlags() {
    APP_Trace("SYS_LoadViewFlags");
    std::vector<uint8_t> buf;
    // The result says whether anything was read; the buffer is usable either way and holds zeros
    // when nothing was.
    const bool found = ReadRegion(buf, kSysSaveViewOffset, kSysSaveViewSize);
    std::memcpy(SysSaveData.view, buf.data(), kSysSaveViewSize);
    // Written after memory is filled, so file and memory start out equal. This makes the missing
    // region exist from the first start on.
    if (!found) WriteRegion(SysSaveData.view, kSysSaveViewOffset, kSysSaveViewSize);
}

void SYS_LoadReplayNos() {
    APP_Trace("SYS_LoadReplayNos");
    std::vector<uint8_t> buf;
    const bool found = ReadRegion(buf, kSysSaveReplayOffset, kSysSaveReplaySize);
    // Only a stored 1 counts as seen; a byte of 2 or 255 loads as 0, so SYS_GetReplayNo gives 0 or
    // 1 for a loaded region.
    for (int i = 0; i < kSysSaveReplaySize; ++i) SysSaveData.replay[i] = buf[i] == 1 ? 1 : 0;
    if (!found) WriteRegion(SysSaveData.replay, kSysSaveReplayOffset, kSysSaveReplaySize);
}

void SYS_LoadGameFlags() {
    APP_Trace("SYS_LoadGameFlags");
    std::vector<uint8_t> buf;
    const bool found = ReadRegion(buf, kSysSaveFlagOffset, kSysSaveFlagSize);
    for (int i = 0; i < kSysSaveFlagCount; ++i) {
        uint32_t v = 0;
        // Puts the four bytes together in the order WriteFlags took them apart. The cast comes
        // before the shift, so the top byte is shifted as unsigned.
        for (int b = 0; b < 4; ++b) v |= static_cast<uint32_t>(buf[i * 4 + b]) << (8 * b);
        int32_t f = static_cast<int32_t>(v);
        // A stored 5 in flag 20 becomes 0, not 1.
        if (IsSwitchFlag(i) && f != 1) f = 0;
        // For flag 80 a stored 9 is kept, while 10 or more loads as 0.
        if (i == 80 && f >= 10) f = 0;
        SysSaveData.flag[i] = f;
    }
    // Must follow the loop, because WriteFlags takes its bytes from SysSaveData.flag. A region
    // that was found is not rewritten, even when the loop changed some of its values.
    if (!found) WriteFlags();
}

void SYS_LoadReadFlags() {
    APP_Trace("SYS_LoadReadFlags");
    std::vector<uint8_t> buf;
    const bool found = ReadRegion(buf, kSysSaveReadOffset, kSysSaveReadSize);
    // Unlike the replays and the flags, these bits are copied unchecked, since any byte is a valid
    // row of marks.
    std::memcpy(SysSaveData.read, buf.data(), kSysSaveReadSize);
    if (!found) WriteRegion(SysSaveData.read, kSysSaveReadOffset, kSysSaveReadSize);
}

// ---- setters and getters ----

void SYS_SetViewFlag(int32_t half, int32_t n) {
    // Both indexes are checked before the address is formed. The tests stop at the first failure,
    // so a call with two bad values prints one line.
    if (!CheckRange("SYS_SetViewFlag", "half", half, 2) ||
        !CheckRange("SYS_SetViewFlag", "picture", n, kSysSavePictures))
        return;
    // Each half is a block of kSysSaveViewHalf bytes with one bit per picture, and n counts from
    // the start of its own half.
    SYS_SetBits(SysSaveData.view + half * kSysSaveViewHalf, 1, n, 1);
    // The whole view region is handed on for a single bit, unlike the read marks, which pass one
    // row.
    WriteRegion(SysSaveData.view, kSysSaveViewOffset, kSysSaveViewSize);
}

int32_t SYS_GetViewFlag(int32_t half, int32_t n) {
    if (!CheckRange("SYS_GetViewFlag", "half", half, 2) ||
        !CheckRange("SYS_GetViewFlag", "picture", n, kSysSavePictures))
        return 0;
    return SYS_GetBits(SysSaveData.view + half * kSysSaveViewHalf, 1, n);
}

void SYS_SetReplayNo(int32_t n) {
    if (!CheckRange("SYS_SetReplayNo", "replay", n, kSysSaveReplays)) return;
    // Replays take one byte each, so no bit packing is needed here.
    SysSaveData.replay[n] = 1;
    WriteRegion(SysSaveData.replay, kSysSaveReplayOffset, kSysSaveReplaySize);
}

int32_t SYS_GetReplayNo(int32_t n) {
    if (!CheckRange("SYS_GetReplayNo", "replay", n, kSysSaveReplays)) return 0;
    return SysSaveData.replay[n];
}

void SYS_SetGameFlag(int32_t n, int32_t value) {
    if (!CheckRange("SYS_SetGameFlag", "flag", n, kSysSaveFlagCount)) return;
    // Memory comes first, since WriteFlags reads it back for the file.
    SysSaveData.flag[n] = value;
    WriteFlags();
}

int32_t SYS_GetGameFlag(int32_t n) {
    if (!CheckRange("SYS_GetGameFlag", "flag", n, kSysSaveFlagCount)) return 0;
    return SysSaveData.flag[n];
}

// ---- read-text tracking ----

void SYS_EnterReadScript(int32_t scriptNumber) {
    // The message being left belongs to the old script, so it is recorded before the script field
    // changes; done later, it would be marked in the new script's row. It is recorded even when
    // the new script turns out to be unknown.
    if (SysSaveData.message != -1) RecordMessage(SysSaveData.message);
    if (SYS_ScriptRow(scriptNumber) < 0) return; // unknown: the previous script stays current
    SysSaveData.script = scriptNumber;
    // Message 0 becomes current at once but is not marked yet; that happens when it is left.
    SysSaveData.message = 0;
    if (g_voiceIdReset) g_voiceIdReset();
}

void SYS_SetReadMessage(int32_t m) {
    // A number that is too high brings a warning and one below -1 a debug line. In both cases the
    // current message stays current and is not marked.
    if (m >= kSysSaveMessages) {
        DBG_Warning(0, "ちょぉいと文章が多過ぎやしませんか？[%d]", m);
        return;
    }
    // -1 is allowed and means that no message is current.
    if (m < -1) {
        DBG_Print("SYS_SetReadMessage: message %d out of range\n", m);
        return;
    }
    // A message is marked when it is left, not when it is shown, so SYS_IsMessageRead can still
    // tell whether the current one was read earlier. Calls with 4 and then 5 mark 4 on the second
    // call and leave 5 unmarked.
    if (SysSaveData.message != -1) RecordMessage(SysSaveData.message);
    SysSaveData.message = m;
}

int32_t SYS_IsMessageRead() {
    const int32_t m = SysSaveData.message;
    if (m >= kSysSaveMessages) {
        DBG_WarningOnce(0, "ちょぉいとシナリオブロックが多過ぎやしませんか？[%d]", m);
        return 0;
    }
    // Tested before the replay switch, so no current message counts as unread even during a
    // replay.
    if (m < 0) return 0;
    if (Play.replay_mode) return 1;
    const int32_t row = CurrentScriptRow();
    // A script without a row has no marks, so its messages count as unread.
    if (row < 0) return 0;
    return SYS_GetBits(SysSaveData.read + row * kSysSaveReadRowBytes, 1, m);
}

// ---- bit packing ----

int32_t SYS_GetBits(const uint8_t* data, int32_t w, int32_t n) {
    // These widths divide a byte evenly, so no entry spans two bytes; a width of 3 would need bits
    // from the next one.
    if (w != 1 && w != 2 && w != 4) return 0;
    // Multiplied in 64 bits, so a large n with w = 4 does not overflow. n itself is not checked
    // and must lie inside the caller's array.
    const int64_t bit = static_cast<int64_t>(n) * w;
    // Entries fill each byte from its high end. With w = 2 and n = 5 the entry starts at bit 10:
    // byte 1, shift 8 - 2 - 2 = 4, mask 3.
    const int shift = 8 - w - static_cast<int>(bit % 8);
    return (data[bit / 8] >> shift) & ((1 << w) - 1);
}

int32_t SYS_SetBits(uint8_t* data, int32_t w, int32_t n, int32_t value) {
    if (w != 1 && w != 2 && w != 4) return 0;
    const int64_t bit = static_cast<int64_t>(n) * w;
    const int shift = 8 - w - static_cast<int>(bit % 8);
    // The mask limits the change to one entry. With w = 4 and n = 3 the shift is 0 and the mask
    // 0x0F in byte 1, so the upper half of that byte is kept.
    const int mask = ((1 << w) - 1) << shift;
    uint8_t& b = data[bit / 8];
    // A value too wide for the entry is cut, not spread over its neighbours: 17 with w = 4 stores
    // 1.
    b = static_cast<uint8_t>((b & ~mask) | ((value << shift) & mask));
    // 1 means stored; the 0 above means the width was refused and nothing changed.
    return 1;
}
