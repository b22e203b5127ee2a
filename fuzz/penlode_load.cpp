// The script editor's loader on arbitrary bytes, then a save of the unchanged lines: each input is
// refused cleanly or comes back with byte-identical code.
#include "fuzz/fuzz.h"

#include <cstdlib>
#include <string>

#include "testkit/engine/sdt_builder.h"
#include "testkit/engine/sdt_samples.h"
#include "testkit/platform/tempdir.h"
#include "tools/scripteditor/fileio.h"
#include "tools/scripteditor/sdtscript.h"

namespace {

class Quiet : public penlode::MessageSink {
  public:
    void Message(const std::string&, const std::string&) override {}
};

void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tk::TempDir dir("penlode-fuzz");
    static const std::string path = dir.Join("f.sdt");
    const std::vector<uint8_t> input(data, data + size);
    Quiet quiet;
    penlode::SdtScript script(quiet);
    if (script.LoadSdtBytes(path, input) != penlode::LoadResult::Loaded) {
        Check(!script.IsLoaded() && script.LoadedLines().empty());
        return 0;
    }
    std::vector<uint8_t> built;
    if (!script.BuildFile(script.LoadedLines(), built)) return 0; // a bad target or an over-long line
    Check(built.size() == input.size());
    Check(std::equal(built.begin(), built.begin() + 4, input.begin()));
    Check(std::equal(built.begin() + 8, built.end(), input.begin() + 8));
    Check(tk::GetI32(built, 4) == static_cast<int32_t>(input.size()));
    // The same through the files: the script and its copy.
    Check(penlode::WriteWholeFile(path, input));
    Check(script.SaveSdtFile(script.LoadedLines()));
    std::vector<uint8_t> onDisk, bak;
    Check(penlode::ReadWholeFile(path, onDisk) && onDisk == built);
    Check(penlode::ReadWholeFile(path + ".bak", bak) && bak == input);
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    using tk::SdtArg;
    using tk::SdtBuilder;
    std::vector<std::vector<uint8_t>> seeds;
    const std::vector<uint8_t> sample = tk::SjisSampleScript();
    seeds.push_back(sample);
    seeds.push_back(SdtBuilder().Build());
    // Cut short at every length, so that each field of each record ends the file once.
    for (size_t n = 0; n < sample.size(); ++n) seeds.emplace_back(sample.begin(), sample.begin() + n);
    SdtBuilder b;
    int32_t at = b.SetMessage2("x");
    b.Calc(1, {1, 2});
    b.SLoad("a.sdt");
    b.Command(76, {SdtArg::Expr("1+reg2")});
    b.IfElseV(1, 0, 2, at, at);
    b.Goto(3); // inside a record
    seeds.push_back(b.Build());
    SdtBuilder neg;
    neg.Goto(-1);
    seeds.push_back(neg.Build());
    SdtBuilder blk;
    blk.End();
    blk.SetBlockRaw(0, 2);
    seeds.push_back(blk.Build());
    SdtBuilder end;
    int32_t g = end.Goto(0);
    end.SetTarget(g, 0, end.Here());
    seeds.push_back(end.Build());
    SdtBuilder ops;
    ops.Internal(50);
    seeds.push_back(ops.Build());
    SdtBuilder magic;
    magic.SetMagic({0, 0, 0, 0});
    seeds.push_back(magic.Build());
    return seeds;
}
