/*
 * Takes a compiled script apart into records, gathers its message texts as lines and builds a new
 * file from edited lines. Loading walks the code once, notes where each record starts and how long
 * it is, and keeps the lines in code order. Building copies the records with their new texts,
 * which shifts what follows them, and then translates jump targets and block entries from old to
 * new positions by way of record indexes. The loaded code and block table stay as they were, so
 * one load can be built from repeatedly. Saving writes a .bak copy before the script.
 */
#include "tools/scripteditor/sdtscript.h"

#include <algorithm>

#include "engine/script/format/cmdsig.h"
#include "platform/system/debug.h"
#include "platform/system/files.h"
#include "platform/system/signals.h"
#include "tools/scripteditor/codeconv.h"
#include "tools/scripteditor/fileio.h"

namespace penlode {

namespace {

// The longest text each rewritten length field may carry: the engine's short and long text buffers.
constexpr size_t kMaxText8 = 255;
constexpr size_t kMaxText16 = 1023;

// Little-endian: the hex bytes 10 01 00 00 give 272. Nothing is checked here, so the caller must
// know that four bytes exist at `at`.
int32_t ReadI32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t u =
        uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    return static_cast<int32_t>(u);
}

// Overwrites four bytes in place and never grows the vector, so they must already be there.
void WriteI32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

void PushU16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Whole length of a fixed-size machine instruction, 0 for the two with a count.
int FixedLength(int op) {
    if (op == 32 || op == 40) return 0;
    if (op == 0 || op == 1 || op == 33 || op == 34 || op == 36 || op == 39 || op == 41 || op == 42) return 2;
    if (op == 2 || op == 4 || op == 37 || op == 38 || (op >= 16 && op <= 30 && op % 2 == 0)) return 4;
    if (op == 3 || op == 10 || (op >= 17 && op <= 31 && op % 2 == 1)) return 7;
    if (op == 5 || op == 35 || (op >= 12 && op <= 15)) return 3;
    switch (op) {
    case 6:
        return 9;
    case 7:
        return 12;
    case 8:
        return 13;
    case 9:
        return 16;
    case 11:
        return 6;
    }
    // Opcodes 0 to 42 all have a length or a count above, and LoadSdtBytes sends no others here.
    return -1;
}

// Decides which commands own a line in the editor. Loading and rebuilding both ask this function
// and must agree, or lines would be paired with the wrong records.
bool IsListed(int op) {
    return (op >= LNG_OP_SETMESSAGE && op <= LNG_OP_ADDMESSAGE2) || op == LNG_OP_SETSELECTMES ||
           op == LNG_OP_SETSELECTMESEX;
}

} // namespace

// Gives where a record holds 32-bit jump targets, counted from its opcode, and returns how many
// entries of `offsets` were set. The last field ends with the record: opcode 8 is 13 bytes long,
// with targets in bytes 5 to 8 and 9 to 12. These offsets must stay in step with FixedLength.
int JumpFieldOffsets(int opcode, int offsets[2]) {
    switch (opcode) {
    case 6:
        offsets[0] = 5;
        return 1;
    case 7:
        offsets[0] = 8;
        return 1;
    case 8:
        offsets[0] = 5, offsets[1] = 9;
        return 2;
    case 9:
        offsets[0] = 8, offsets[1] = 12;
        return 2;
    case 10:
        offsets[0] = 3;
        return 1;
    case 11:
        offsets[0] = 2;
        return 1;
    }
    return 0;
}

// Leaves fileName_ and sink_ alone, so the name of a file that failed to load is still known
// afterwards.
void SdtScript::Clear() {
    loaded_ = false;
    magic_.clear();
    blocks_.clear();
    code_.clear();
    records_.clear();
    loadedLines_.clear();
    jumpTable_.clear();
    rebuilt_.clear();
    cur_ = 0;
}

namespace {
// When the program started: temporary files from before then are what a killed save left behind.
const int64_t kProgramStartNs = plat::WallClockNs();
} // namespace

LoadResult SdtScript::LoadSdtFile(const std::string& fileName) {
    const size_t slash = fileName.find_last_of("/\\");
    // The cleanup covers the script's own folder, "scripts" for "scripts/a.sdt" and the current
    // one for a bare name. The start time as limit spares files that this run has written.
    plat::RemoveLeftoverTempFiles(slash == std::string::npos ? "." : fileName.substr(0, slash),
                                  kProgramStartNs);
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(fileName, bytes)) {
        Clear();
        fileName_ = fileName;
        return LoadResult::ReadError;
    }
    return LoadSdtBytes(fileName, bytes);
}

// Refused means that the user has already been told why; ReadError is returned without a message.
// A failure at any point leaves the script cleared, never half loaded.
LoadResult SdtScript::LoadSdtBytes(const std::string& fileName, const std::vector<uint8_t>& bytes) {
    Clear();
    fileName_ = fileName;
    if (bytes.size() < 4) return LoadResult::ReadError;
    if (bytes[0] != SDT_MAGIC0 || bytes[1] != SDT_MAGIC1 || bytes[2] != SDT_MAGIC2 ||
        bytes[3] != SDT_MAGIC3) {
        sink_->Message("非法的文件格式", "错误");
        return LoadResult::Refused;
    }
    // From here on the whole header is present, so the unchecked ReadI32 calls below stay inside
    // it.
    if (bytes.size() < SDT_CODE_OFFSET) return LoadResult::ReadError;

    magic_.assign(bytes.begin(), bytes.begin() + 4);
    blocks_.resize(SDT_BLOCK_COUNT);
    for (int n = 0; n < SDT_BLOCK_COUNT; ++n) blocks_[n] = ReadI32(bytes, SDT_BLOCK_OFFSET + 4 * n);
    // The size field is not consulted: the code is whatever follows the header.
    code_.assign(bytes.begin() + SDT_CODE_OFFSET, bytes.end());

    cur_ = 0;
    while (cur_ < code_.size()) {
        SdtRecord rec;
        // Positions count from the start of the code, not of the file, as the jump targets do.
        rec.loadedPos = static_cast<int32_t>(cur_);
        if (code_.size() - cur_ < 2) {
            Clear();
            return LoadResult::ReadError;
        }
        // The low byte comes first: 20 00 in hex is opcode 32.
        rec.opcode = code_[cur_] | code_[cur_ + 1] << 8;
        cur_ += 2;
        bool ok;
        if (rec.opcode <= 42) {
            ok = SkipInternalOp(rec.opcode);
        } else if (rec.opcode >= LNG_CMD_FIRST && rec.opcode <= LNG_CMD_LAST) {
            ok = ParseCommand(rec.opcode);
        } else {
            sink_->Message("脚本错误", "");
            Clear();
            return LoadResult::Refused;
        }
        if (!ok) {
            Clear();
            return LoadResult::ReadError;
        }
        // The length includes the two opcode bytes, so records lie end to end and cover the code
        // without gaps.
        rec.length = static_cast<int32_t>(cur_) - rec.loadedPos;
        // Stored relative to the record, so it still fits when the record is addressed through its
        // own start.
        if (IsListed(rec.opcode)) rec.textAt = textAt_ - rec.loadedPos;
        records_.push_back(rec);
    }
    loaded_ = true;
    return LoadResult::Loaded;
}

// Moves cur_ past the operands; the opcode itself has already been read. False means that the code
// ends before the instruction does.
bool SdtScript::SkipInternalOp(int opcode) {
    size_t left = code_.size() - cur_;
    int len = FixedLength(opcode);
    if (len > 0) {
        // The fixed length counts the two opcode bytes: opcode 9 has 16 in all, so 14 more are
        // needed.
        if (left < size_t(len - 2)) return false;
        cur_ += len - 2;
        return true;
    }
    if (opcode == 32) { // register byte, uint16 count, tokens
        if (left < 3) return false;
        size_t n = code_[cur_ + 1] | code_[cur_ + 2] << 8;
        if (left - 3 < n) return false;
        // With a count of 5 this moves 8 bytes on, and the record is 10 long with its opcode.
        cur_ += 3 + n;
        return true;
    }
    // 40: uint8 count, name bytes
    if (left < 1) return false;
    size_t n = code_[cur_];
    if (left - 1 < n) return false;
    cur_ += 1 + n;
    return true;
}

// Walks the operands by the command's signature, moving cur_ and joining the texts on the way. On
// success cur_ stands behind the record, and textAt_ holds the place of the first text's length
// field, or 0 if there was none.
bool SdtScript::ParseCommand(int opcode) {
    const CommandSignature* sig = LNG_GetSignature(opcode);
    const size_t end = code_.size();
    // Each step forward is checked with this first, so cur_ never passes `end` and the unsigned
    // subtraction cannot wrap.
    auto need = [&](size_t n) { return end - cur_ >= n; };
    // A value is a kind byte and its data. Kind 2 has a length byte and that many bytes, so 02 03
    // and three characters take 5 bytes; other kinds have four bytes of data.
    auto value = [&]() {
        if (!need(1)) return false;
        uint8_t kind = code_[cur_++];
        if (kind == 2) {
            if (!need(1)) return false;
            size_t n = code_[cur_++];
            if (!need(n)) return false;
            cur_ += n;
            return true;
        }
        if (!need(4)) return false;
        cur_ += 4;
        return true;
    };
    Line line;
    textAt_ = 0;
    for (int i = 0; i < LNG_SIG_ARGS; ++i) {
        int t = sig->args[i];
        if (t == LNG_ARG_END) break;
        switch (t) {
        case LNG_ARG_BYTE:
        case LNG_ARG_REG:
        case LNG_ARG_ADD:
            if (!need(1)) return false;
            cur_ += 1;
            break;
        case LNG_ARG_CNT:
        case LNG_ARG_VCNT:
            if (!need(2)) return false;
            cur_ += 2;
            break;
        case LNG_ARG_VALUE:
            if (!value()) return false;
            break;
        case LNG_ARG_TEXT8:
        case LNG_ARG_TEXT16: {
            // Only the first text is noted. Zero can stand for "none yet" because cur_ is already
            // at least 2 behind the opcode.
            if (textAt_ == 0) textAt_ = static_cast<int32_t>(cur_);
            size_t n;
            if (t == LNG_ARG_TEXT8) {
                if (!need(1)) return false;
                n = code_[cur_++];
            } else {
                if (!need(2)) return false;
                n = code_[cur_] | code_[cur_ + 1] << 8;
                cur_ += 2;
            }
            if (!need(n)) return false;
            // A command with several texts shows them as one line: "Go" and "next" become
            // "Gonext". RebuildStream has to take such a line apart again.
            line.append(reinterpret_cast<const char*>(code_.data() + cur_), n);
            cur_ += n;
            break;
        }
        case LNG_ARG_COND:
            if (!need(2)) return false;
            cur_ += 2;
            if (!value()) return false;
            break;
        default:
            return true; // no such type in the table; the row ends here
        }
    }
    // Exactly here the order of lines is fixed: the n-th listed record owns the n-th line. Texts
    // of other commands are dropped.
    if (IsListed(opcode)) loadedLines_.push_back(std::move(line));
    return true;
}

// Turns a loaded code position into a record index by binary search; records_ is sorted because
// loading appends in code order. With records at 0, 4 and 11 and 18 bytes of code, 4 gives 1, 18
// gives 3 (the end, a valid target) and 5 gives -1, as it lies inside a record.
int64_t SdtScript::FindRecord(int64_t pos) const {
    if (pos == static_cast<int64_t>(code_.size())) return static_cast<int64_t>(records_.size());
    auto it = std::lower_bound(records_.begin(), records_.end(), pos,
                               [](const SdtRecord& r, int64_t p) { return r.loadedPos < p; });
    if (it == records_.end() || it->loadedPos != pos) return -1;
    return it - records_.begin();
}

// The index one past the last record stands for the end of the code. The answer is right only
// after RebuildStream has gone through all records.
int32_t SdtScript::NewPosOf(int64_t index) const {
    if (index == static_cast<int64_t>(records_.size())) return static_cast<int32_t>(rebuilt_.size());
    return records_[static_cast<size_t>(index)].newPos;
}

namespace {

// Appends a record whose text at `at` (behind a length field of `lengthBytes` bytes) is `text`: the bytes
// before the field and after the old text are copied.
void PutWithText(std::vector<uint8_t>& out, const uint8_t* src, const SdtRecord& rec, size_t at,
                 int lengthBytes, const Line& text) {
    // The old length is read from the source record, to find where the bytes behind the old text
    // begin. For a one-byte field at 2 holding 3, they start at 2 + 1 + 3 = 6.
    const size_t oldLen = lengthBytes == 2 ? size_t(src[at] | src[at + 1] << 8) : size_t(src[at]);
    out.insert(out.end(), src, src + at);
    if (lengthBytes == 2)
        PushU16(out, static_cast<uint16_t>(text.size()));
    else
        out.push_back(static_cast<uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), src + at + lengthBytes + oldLen, src + rec.length);
}

} // namespace

// Writes the new code into rebuilt_ and sets each record's newPos. Jump targets are still the old
// ones afterwards. It needs one line for each listed record, which BuildFile checks; false means
// that the user has been told what is wrong.
bool SdtScript::RebuildStream(const std::vector<Line>& lines) {
    rebuilt_.clear();
    rebuilt_.reserve(code_.size() + code_.size() / 8);
    // Returns true after reporting the line, so callers stop at once. Sizes are in bytes, and a
    // line exactly at the limit passes.
    auto tooLong = [&](const Line& line, size_t limit) {
        if (line.size() <= limit) return false;
        sink_->Message("Too Long", "");
        return true;
    };
    size_t k = 0;
    for (SdtRecord& rec : records_) {
        // Must be taken before anything of this record is appended.
        rec.newPos = static_cast<int32_t>(rebuilt_.size());
        const uint8_t* src = code_.data() + rec.loadedPos;
        const int op = rec.opcode;
        if (!IsListed(op)) {
            rebuilt_.insert(rebuilt_.end(), src, src + rec.length);
            continue;
        }
        // Counts listed records only, which keeps the index in step with loadedLines_.
        const size_t index = k++;
        const Line& line = lines[index];
        // These commands have their text right behind the opcode, with a 16-bit length. The field
        // is written from the line even if nothing changed.
        if (op == LNG_OP_SETMESSAGE2 || op == LNG_OP_ADDMESSAGE2) {
            if (tooLong(line, kMaxText16)) return false;
            PutWithText(rebuilt_, src, rec, 2, 2, line);
        } else if (op == LNG_OP_SETSELECTMES) {
            if (tooLong(line, kMaxText8)) return false;
            PutWithText(rebuilt_, src, rec, 2, 1, line);
        } else {
            // The other listed commands are rewritten only where their line differs from the text the
            // file holds (an edit or a conversion), so a save changes nothing else of theirs.
            const size_t at = static_cast<size_t>(rec.textAt);
            const Line text(reinterpret_cast<const char*>(src + at + 1), src[at]);
            if (op != LNG_OP_SETSELECTMESEX) {
                if (line != text) {
                    if (tooLong(line, kMaxText8)) return false;
                    PutWithText(rebuilt_, src, rec, at, 1, line);
                } else {
                    rebuilt_.insert(rebuilt_.end(), src, src + rec.length);
                }
                continue;
            }
            // The line is the choice text and the name of the script the choice runs, joined: the name
            // must still end an edited line, and the rest becomes the choice text.
            const size_t second = at + 1 + src[at];
            // The name's length byte follows directly on the choice text, so its place depends on
            // the old text's length.
            const Line name(reinterpret_cast<const char*>(src + second + 1), src[second]);
            const bool endsWithName =
                line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0;
            if (line == text + name || (!endsWithName && line == loadedLines_[index])) {
                // Unchanged, or converted with a name that the conversion changed too: kept as it is.
                rebuilt_.insert(rebuilt_.end(), src, src + rec.length);
            } else if (endsWithName) {
                // With the name "b01", the line "Runb01" gives the choice "Run". An empty name
                // matches any line, and the whole line becomes the choice.
                const Line choice = line.substr(0, line.size() - name.size());
                if (tooLong(choice, kMaxText8)) return false;
                PutWithText(rebuilt_, src, rec, at, 1, choice);
            } else {
                // The line number counts from 0. The name is converted because the sink expects
                // UTF-8.
                sink_->Message("Line:" + std::to_string(index) + " 的末尾须保留脚本名“" + GbkToUtf8(name) +
                                   "”，修改无法写回",
                               "错误");
                return false;
            }
        }
    }
    return true;
}

// Looks up the record each jump leads to, in the loaded code, where the old targets still stand. A
// target that hits no record start, a negative one included, is reported and ends the build.
bool SdtScript::CollectJumpTargets() {
    jumpTable_.clear();
    int offs[2];
    for (const SdtRecord& rec : records_) {
        int n = JumpFieldOffsets(rec.opcode, offs);
        for (int i = 0; i < n; ++i) {
            int32_t target = ReadI32(code_, static_cast<size_t>(rec.loadedPos + offs[i]));
            int64_t index = FindRecord(target);
            if (index < 0) {
                sink_->Message("跳转目标错误: " + std::to_string(target), "错误");
                return false;
            }
            jumpTable_.push_back(index);
        }
    }
    return true;
}

// Must visit the same fields in the same order as CollectJumpTargets, since j simply counts
// through jumpTable_. It runs after the whole stream is rebuilt, because a forward jump needs the
// newPos of a later record.
bool SdtScript::PatchJumpTargets() {
    size_t j = 0;
    int offs[2];
    for (const SdtRecord& rec : records_) {
        int n = JumpFieldOffsets(rec.opcode, offs);
        for (int i = 0; i < n; ++i)
            WriteI32(rebuilt_, static_cast<size_t>(rec.newPos + offs[i]), NewPosOf(jumpTable_[j++]));
    }
    return true;
}

// Block entries hold a position plus 1, and 0 marks an entry without one. An entry of 5 means
// position 4; if that record now starts at 6, the new entry is 7. The results go to `moved`, so
// blocks_ keeps the loaded values for the next build.
bool SdtScript::MoveBlockEntries(std::vector<int32_t>& moved) {
    moved.assign(blocks_.size(), 0);
    for (size_t n = 0; n < blocks_.size(); ++n) {
        if (blocks_[n] == 0) continue;
        // Widened before the subtraction, so that the lowest int32 value cannot overflow.
        int64_t index = FindRecord(int64_t(blocks_[n]) - 1);
        if (index < 0) {
            sink_->Message("跳转目标错误: " + std::to_string(int64_t(blocks_[n]) - 1), "错误");
            return false;
        }
        moved[n] = NewPosOf(index) + 1;
    }
    return true;
}

// Returns false without a message when nothing is loaded or the number of lines differs. `out` is
// written only after all steps have succeeded.
bool SdtScript::BuildFile(const std::vector<Line>& lines, std::vector<uint8_t>& out, MessageSink* sink) {
    if (!loaded_ || lines.size() != loadedLines_.size()) return false;
    // A given sink takes the messages of this one build; the own one is put back before either
    // return below.
    MessageSink* const own = sink_;
    if (sink) sink_ = sink;
    std::vector<int32_t> moved;
    const bool built =
        RebuildStream(lines) && CollectJumpTargets() && PatchJumpTargets() && MoveBlockEntries(moved);
    sink_ = own;
    if (!built) return false;
    // Header bytes that are not set below stay zero in the new file.
    out.assign(SDT_CODE_OFFSET, 0);
    std::copy(magic_.begin(), magic_.end(), out.begin());
    // The size field counts the header as well as the code.
    WriteI32(out, SDT_SIZE_OFFSET, static_cast<int32_t>(SDT_CODE_OFFSET + rebuilt_.size()));
    for (size_t n = 0; n < moved.size(); ++n) WriteI32(out, SDT_BLOCK_OFFSET + 4 * n, moved[n]);
    out.insert(out.end(), rebuilt_.begin(), rebuilt_.end());
    return true;
}

bool SdtScript::SaveSdtFile(const std::vector<Line>& lines) {
    std::vector<uint8_t> file;
    // Built completely in memory first, so a line that cannot be written back leaves both files
    // untouched.
    if (!BuildFile(lines, file)) return false;
    // Reads the last error code, so it must be called before another file operation can change it.
    auto fail = [&](const char* what, const std::string& path, const std::string& more) {
        sink_->Message(std::string(what) + path + "（" + plat::ErrorText(plat::LastErrorCode()) +
                           "）\n脚本未修改。" + more,
                       "错误");
        return false;
    };
    std::vector<uint8_t> current;
    // The copy is made from what is on disk now, which may differ from what was loaded.
    if (!ReadWholeFile(fileName_, current)) return fail("无法读取 ", fileName_, "");
    const std::string bak = fileName_ + ".bak";
    std::vector<uint8_t> lastGood;
    const bool hadBak = ReadWholeFile(bak, lastGood);
    // The copy first, then the script: each write is whole or nothing, so a save that fails never leaves
    // the script changed. When the script cannot be written, the copy of the last good save goes back.
    if (!WriteWholeFile(bak, current)) return fail("无法写入 ", bak, "");
    // write-through: the script is the one the person opened, their document wherever a link to it leads.
    if (WriteWholeFile(fileName_, file, plat::LinkRule::kWriteThrough)) return true;
    // Putting the copy back can change the last error, so the script's own error is kept aside and
    // restored for the message.
    const int error = plat::LastErrorCode();
    // Without an earlier copy the new one is deleted. If this step fails too, the message adds
    // that the .bak file now holds a copy of the script.
    const bool putBack = hadBak ? WriteWholeFile(bak, lastGood) : plat::DeleteFile(bak);
    plat::SetLastErrorCode(error);
    return fail("无法写入 ", fileName_, putBack ? "" : "\n" + bak + " 现为脚本的副本。");
}

} // namespace penlode
