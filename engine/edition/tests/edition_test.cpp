// The later edition's lookup over a temporary game folder.
#include "engine/edition/edition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scenes/scn_title.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/datafiles/kcap.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/engine/kcap_builder.h"
#include "testkit/platform/tempdir.h"
#include "testkit/engine/scene_reset.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Copies the characters without a terminating zero, so sizes in the archives equal the text
// lengths.
Bytes Str(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

class LaterEdition : public ::testing::Test {
  protected:
    void SetUp() override {
        // The reset comes first so that it cannot undo the edition selected after it.
        tk::ResetScene();
        EDN_SelectLaterEdition();
    }
    void TearDown() override { tk::ResetScene(); }
    void Archive(const std::string& path, const std::string& member, const std::string& bytes,
                 bool packed = false) {
        tk::KcapBuilder b;
        // An unrelated member goes in first, so a lookup that ignored names and took the first
        // member would fail.
        b.Add("other", Str("other"));
        if (packed) {
            b.AddPacked(member, Str(bytes));
        } else {
            b.Add(member, Str(bytes));
        }
        ASSERT_TRUE(game_.WriteFile("game/" + path, b.Build()));
    }
    std::string Load(const char* dir, const char* name) {
        FilBuffer out;
        plat::ScopedDebugCapture quiet;
        const int n = FIL_LoadData(dir, name, out);
        // Only the first n bytes count as data; a failed load gives n = 0 and so an empty string.
        return std::string(out.begin(), out.begin() + n);
    }
    std::vector<std::string> Boxes() {
        std::vector<std::string> texts;
        // Taking the records also empties them: the last test expects a second call to show only
        // the newer box.
        for (const auto& b : plat::host::TakeBoxRecords()) texts.push_back(b.text);
        return texts;
    }
    tk::TempGameDir game_;
};

// The title's extras menu offers its replay item.
TEST_F(LaterEdition, TheTitleShowsTheReplayItem) {
    EXPECT_EQ(TitleLaterEdition, 1);
}

TEST_F(LaterEdition, HighestNumberedPatchArchiveWins) {
    Archive("nolpa.pak", "x", "base");
    Archive("grp.pak", "x", "folder");
    Archive("nolpa2.pak", "x", "patch two");
    // The upper-case name and the packed member check that the patch step ignores case and
    // unpacks.
    Archive("nolpa7.pak", "X", "patch seven", true);
    EXPECT_EQ(Load("grp", "x"), "patch seven");
    // The loose file beats every archive.
    ASSERT_TRUE(game_.WriteFile("game/grp/x", "loose"));
    EXPECT_EQ(Load("grp", "x"), "loose");
    // The base lookup, with the same files, takes nolpa.pak.
    FIL_ResetLookupSteps();
    // Without this delete the loose file would win again and hide the archive order.
    ASSERT_TRUE(plat::DeleteFile("grp/x"));
    EXPECT_EQ(Load("grp", "x"), "base");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(LaterEdition, PatchOnlyMemberLoadsButIsNeitherFoundNorStreamed) {
    Archive("nolpa1.pak", "x", "patch one");
    EXPECT_EQ(Load("grp", "x"), "patch one");
    // The patch step serves FIL_LoadData alone; the existence check and the stream opening below
    // do not use it.
    EXPECT_EQ(FIL_DataExists("grp", "x"), 0);
    KcapHandle h;
    FIL_KcapOpenStream("grp", "x", h);
    EXPECT_FALSE(h.IsOpen());
}

TEST_F(LaterEdition, WithoutFolderNoArchiveIsSearchedAndWarningsAreChinese) {
    Archive("nolpa3.pak", "x", "patch");
    EXPECT_EQ(Load(nullptr, "x"), "");
    EXPECT_EQ(Boxes(), std::vector<std::string>{"无法打开文件[x]"});
    EXPECT_EQ(Load("grp", "missing"), "");
    EXPECT_EQ(Boxes(), std::vector<std::string>{"无法打开文件[grp,missing]"});
    // A damaged patch archive is skipped like a missing one.
    ASSERT_TRUE(game_.WriteFile("game/nolpa9.pak", "KCAP\xff\xff\xff\xff"));
    // The search passes the damaged 9 and the absent 8 to 4 before it reaches 3.
    EXPECT_EQ(Load("grp", "x"), "patch");
}

} // namespace
