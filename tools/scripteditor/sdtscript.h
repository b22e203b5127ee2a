// The script module: one compiled script held in memory, its message lines, and the rewrite that puts
// edited lines back with every jump target and block entry moved to where its instruction now lies.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/scripteditor/messages.h"

namespace penlode {

// A line is the raw bytes of a text as the script holds it (no code-page conversion here).
using Line = std::string;

struct SdtRecord {
    int32_t loadedPos = 0; // offset of the first byte in the code as loaded
    int32_t newPos = 0;    // offset in the rebuilt code (set by every rebuild)
    int32_t length = 0;    // whole record, opcode included
    int32_t opcode = 0;
    int32_t textAt = 0; // a listed command's first text: offset of its length field in the record
};

enum class LoadResult {
    Loaded,
    Refused,   // wrong magic or a bad opcode; the message has been shown
    ReadError, // the file can't be read or a record runs past its end; nothing shown
};

class SdtScript {
  public:
    explicit SdtScript(MessageSink& sink) : sink_(&sink) {}

    // Loads a script file. Any failure leaves the module "not loaded". Temporary files that a save killed
    // before this program started left in the script's folder are removed first.
    LoadResult LoadSdtFile(const std::string& fileName);
    // The same from bytes already in memory.
    LoadResult LoadSdtBytes(const std::string& fileName, const std::vector<uint8_t>& bytes);

    // Rebuilds with `lines` (one per loaded line), keeps a ".bak" copy of the file as it is on disk and
    // writes the new script over it. False on any failure, with the script as it was (a failure to read
    // or write a file is shown); the ".bak" then holds what it held, or, when even that could not be put
    // back, a copy of the script.
    bool SaveSdtFile(const std::vector<Line>& lines);

    // The rebuild of a save without file I/O: the whole new file in `out`. Its messages go to `sink`
    // when one is given.
    bool BuildFile(const std::vector<Line>& lines, std::vector<uint8_t>& out, MessageSink* sink = nullptr);

    bool IsLoaded() const { return loaded_; }
    const std::string& FileName() const { return fileName_; }
    // The form may replace the contents, line for line (the list keeps its length).
    std::vector<Line>& LoadedLines() { return loadedLines_; }
    const std::vector<Line>& LoadedLines() const { return loadedLines_; }
    const std::vector<SdtRecord>& Records() const { return records_; }
    const std::vector<uint8_t>& Code() const { return code_; }
    const std::vector<int32_t>& BlockEntries() const { return blocks_; }

  private:
    // Walk steps of a load; false when a field runs past the end of the code.
    bool ParseCommand(int opcode);
    bool SkipInternalOp(int opcode);
    // Rewrite steps of a save, in this order; false stops the save.
    bool RebuildStream(const std::vector<Line>& lines);
    bool CollectJumpTargets();
    bool PatchJumpTargets();
    bool MoveBlockEntries(std::vector<int32_t>& moved);

    // Record index whose loaded position is `pos`; records_.size() for the end of the code; -1 for none.
    int64_t FindRecord(int64_t pos) const;
    int32_t NewPosOf(int64_t index) const;
    void Clear();

    MessageSink* sink_;
    std::string fileName_;
    bool loaded_ = false;
    std::vector<uint8_t> magic_;
    std::vector<int32_t> blocks_;
    std::vector<uint8_t> code_;
    std::vector<SdtRecord> records_;
    std::vector<Line> loadedLines_;
    std::vector<int64_t> jumpTable_; // record index per target field, in code order
    std::vector<uint8_t> rebuilt_;
    size_t cur_ = 0;     // walk cursor into code_
    int32_t textAt_ = 0; // where ParseCommand found the first text, from the record's start
};

// The jump-target fields of a machine instruction: offsets from its first byte (0, 1 or 2 of them).
int JumpFieldOffsets(int opcode, int offsets[2]);

} // namespace penlode
