// The high-score tables: places, insertion, the overall merge and "ranking.dat".
#include "minigame/game/play/ranking.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "minigame/framework/tables.h"
#include "testkit/minigame/quillrun_files.h"
#include "testkit/platform/tempdir.h"
#include "platform/system/gcc_restrict.h"

namespace {

// GCC 12 reads the inlined join below as an overlapping copy, placed at the function's end (gcc_restrict.h).
ORR_GCC_RESTRICT_OFF
// Every character list of every mode and level holding the same ten scores, names by character.
std::vector<std::vector<tk::RankingRecord>> FlatLists(int32_t top = 10000) {
    // The 60 lists are 2 modes of 3 levels of 10 characters, with the character counting fastest,
    // so list 13 is mode 0, level 1, character 3. With the default top the scores run 10000, 9000,
    // down to 1000, already in descending order.
    std::vector<std::vector<tk::RankingRecord>> lists(60);
    for (int list = 0; list < 60; ++list)
        for (int n = 0; n < 10; ++n)
            lists[size_t(list)].push_back({top - 1000 * n, "P" + std::to_string(list), list % 10});
    return lists;
}
ORR_GCC_RESTRICT_ON

} // namespace

// Levels run 0 to 2 and characters 0 to 9, but places count from 1 to 10. An argument outside its
// range makes the getters return -1.
TEST(Ranking, DefaultsFillEveryLevelAndTheOverallList) {
    CRanking r;
    for (int level = 0; level < 3; ++level) {
        EXPECT_EQ(r.GetCharacterScore(0, level, 5, 1), 150500);
        std::string name;
        EXPECT_EQ(r.GetCharacterName(1, level, 9, 10, &name), 0);
        EXPECT_EQ(name, "Gresto");
    }
    // Overall mode 0: Dwessa 160000, then character 1's 150900, 150800 of character 2, ...
    EXPECT_EQ(r.GetScore(0, 1, 1), 160000);
    EXPECT_EQ(r.GetCharacter(0, 1, 2), 1);
    // Each character has one default above 150000, which fills the ten places exactly: 160000,
    // then 150900 down to 150100 for characters 1 to 9.
    EXPECT_EQ(r.GetScore(0, 1, 10), 150100);
    EXPECT_EQ(r.GetCharacter(0, 1, 10), 9);
    EXPECT_EQ(r.GetScore(2, 0, 1), -1);
    EXPECT_EQ(r.GetScore(0, 3, 1), -1);
    EXPECT_EQ(r.GetScore(0, 0, 11), -1);
    EXPECT_EQ(r.GetCharacterScore(0, 0, 10, 1), -1);
    CRankingEntry e;
    EXPECT_EQ(r.GetEntry(0, 0, 0, &e), -1);
}

// The inserts build on one another, so their order matters. Tenth place goes from 30000 to 30010,
// and the new first place then pushes 30010 out, leaving the old ninth score, 40000, in tenth.
TEST(Ranking, PlacesAndInsertion) {
    CRanking r;
    // Character 0, mode 0: 160000 ... 30000.
    EXPECT_EQ(r.GetRank(0, 0, 160000), 2); // equal to the first ranks below it
    EXPECT_EQ(r.GetCharacterRank(0, 0, 160000, 0), 2);
    // A score equal to the tenth has no rank, so GetCharacterRank gives 0. Insert answers the same
    // tie with 11, one past the list, and gives 0 for a score below the tenth. Callers can't treat
    // every positive result of Insert as a place in the list.
    EXPECT_EQ(r.GetCharacterRank(0, 0, 30000, 0), 0);
    EXPECT_EQ(r.Insert(0, 0, 30000, "TIE", 0), 11);
    EXPECT_EQ(r.GetCharacterScore(0, 0, 0, 10), 30000);
    // The name pointer may be null when the caller needs just the return code.
    EXPECT_EQ(r.GetCharacterName(0, 0, 0, 10, nullptr), 0);
    EXPECT_EQ(r.Insert(0, 0, 29999, "LOW", 0), 0);
    EXPECT_EQ(r.Insert(0, 0, 30010, "TEN", 0), 10);
    EXPECT_EQ(r.GetCharacterScore(0, 0, 0, 10), 30010);
    EXPECT_EQ(r.Insert(0, 0, 200000, "Overlongname", 0), 1);
    std::string name;
    // Read through the overall list with no rebuild in between: Insert itself carries the new
    // entry there, with the name cut to eight characters.
    r.GetName(0, 0, 1, &name);
    EXPECT_EQ(name, "Overlong");
    EXPECT_EQ(r.GetCharacterScore(0, 0, 0, 10), 40000);
    EXPECT_EQ(r.Insert(0, 0, 1, "X", 10), -1);
    EXPECT_EQ(r.Insert(-1, 0, 1, "X", 0), -1);
}

// Characters 0 and 1 tie at 5000 throughout, except for the 9000 that leads character 1's list.
// After "1:0" the other nine places go to character 0 in its own order, so none of character 1's
// remaining 5000s gets in.
TEST(Ranking, OverallMergeKeepsTheEarlierCharacterAndPlaceOnTies) {
    CRanking r;
    for (int c = 0; c < 10; ++c) {
        auto& list = r.characterLists[CRanking::ListNumber(1, 2, c)];
        list.clear();
        for (int n = 0; n < 10; ++n)
            list.push_back({c < 2 ? 5000 : 100, std::to_string(c) + ":" + std::to_string(n), c});
    }
    r.characterLists[CRanking::ListNumber(1, 2, 1)][0].score = 9000;
    // The lists were edited directly, which doesn't touch the overall list, so the merge has to be
    // asked for.
    r.RebuildOverall(1, 2);
    std::vector<std::string> names;
    for (int n = 1; n <= 10; ++n) {
        std::string s;
        r.GetName(1, 2, n, &s);
        names.push_back(s);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"1:0", "0:0", "0:1", "0:2", "0:3", "0:4", "0:5", "0:6", "0:7",
                                               "0:8"}));
}

// The file is 60 lists of 10 records of 16 bytes, 9600 in all, which leaves no room for the
// overall lists. Load has to derive them from the character lists, and comparing them after a
// second load checks that.
TEST(Ranking, SaveAndLoadByteForByte) {
    tk::TempDir dir("orr-ranking");
    auto lists = FlatLists();
    lists[5][0] = {50000, "abc", 12}; // character outside 0..9 in list 5
    lists[8][2] = {8200, "", 8};      // eight spaces
    const std::vector<uint8_t> file = tk::RankingFile(lists);
    ASSERT_EQ(file.size(), 9600u);
    ASSERT_TRUE(dir.WriteFile("ranking.dat", file));
    CRanking r;
    ASSERT_EQ(r.Load(dir.Join("ranking.dat")), 0);
    // The list a record stands in decides its character, so the stored 12 becomes 5, and the next
    // save writes the 5.
    EXPECT_EQ(r.characterLists[5][0].character, 5);
    EXPECT_EQ(r.characterLists[5][0].name, "abc     ");
    EXPECT_EQ(r.characterLists[8][2].name, "        ");
    EXPECT_EQ(r.GetScore(0, 0, 1), 50000);
    ASSERT_EQ(r.Save(dir.Join("again.dat")), 0);
    CRanking back;
    ASSERT_EQ(back.Load(dir.Join("again.dat")), 0);
    for (int l = 0; l < 60; ++l) EXPECT_EQ(back.characterLists[l], r.characterLists[l]) << l;
    for (int l = 0; l < 6; ++l) EXPECT_EQ(back.overallLists[l], r.overallLists[l]) << l;
    // The saved file is what the testkit writes from the lists as loaded.
    lists[5][0].character = 5;
    const std::vector<uint8_t> expected = tk::RankingFile(lists);
    EXPECT_EQ(dir.ReadFile("again.dat"), std::string(expected.begin(), expected.end()));
}

// A "ranking.dat" that is a link to a file outside the folder is read through, and the save puts a file of
// the folder's own in its place: the file the link named stays as it was.
TEST(Ranking, ALinkInTheFilesPlaceIsReplacedNotWrittenThrough) {
    tk::TempDir dir("orr-ranking"), outside("orr-outside");
    const std::vector<uint8_t> file = tk::RankingFile(FlatLists());
    ASSERT_TRUE(outside.WriteFile("kept.dat", file));
    std::filesystem::create_symlink(outside.Join("kept.dat"), dir.Join("ranking.dat"));
    CRanking r;
    ASSERT_EQ(r.Load(dir.Join("ranking.dat")), 0);
    EXPECT_EQ(r.Insert(0, 0, 20000, "New", 1), 1);
    ASSERT_EQ(r.Save(dir.Join("ranking.dat")), 0);
    EXPECT_EQ(outside.ReadFile("kept.dat"), std::string(file.begin(), file.end()));
    // symlink_status looks at the link itself. Plain status would follow it and report a regular
    // file even if the link were still there.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.Join("ranking.dat"))));
    CRanking back;
    ASSERT_EQ(back.Load(dir.Join("ranking.dat")), 0);
    EXPECT_EQ(back.GetScore(0, 0, 1), 20000);
}

// "Ann" gains five spaces to fill the eight-byte field, and Load doesn't trim them, so a name
// compared after a reload must allow for the padding.
TEST(Ranking, AShortNameIsPaddedAndReadsBackWithItsSpaces) {
    tk::TempDir dir("orr-ranking");
    CRanking r;
    EXPECT_EQ(r.Insert(1, 1, 999999, "Ann", 3), 1);
    ASSERT_EQ(r.Save(dir.Join("r.dat")), 0);
    CRanking back;
    ASSERT_EQ(back.Load(dir.Join("r.dat")), 0);
    std::string name;
    back.GetCharacterName(1, 1, 3, 1, &name);
    EXPECT_EQ(name, "Ann     ");
}

// One byte short, one byte over and empty are all refused, since only the exact size is accepted.
TEST(Ranking, WrongSizesGiveTheDefaultsAndTheNextSaveIsWhole) {
    tk::TempDir dir("orr-ranking");
    std::vector<uint8_t> file = tk::RankingFile(FlatLists());
    for (size_t size : {size_t(9599), size_t(9601), size_t(0)}) {
        std::vector<uint8_t> cut = file;
        cut.resize(size, 0);
        ASSERT_TRUE(dir.WriteFile("ranking.dat", cut));
        CRanking r;
        // This entry shows that a failed Load resets the tables: first place must read 160000
        // afterwards, not the 999999 put in here.
        r.Insert(0, 0, 999999, "X", 0);
        EXPECT_EQ(r.Load(dir.Join("ranking.dat")), -1) << size;
        EXPECT_EQ(r.GetScore(0, 0, 1), 160000) << size;
        ASSERT_EQ(r.Save(dir.Join("saved.dat")), 0);
        EXPECT_EQ(dir.ReadFile("saved.dat").size(), 9600u);
    }
    CRanking r;
    EXPECT_EQ(r.Load(dir.Join("missing.dat")), -1);
}

// Ties keep one order throughout: the lower character comes first in the merge, and a new equal
// score ranks below both, hence 3 for a third 70000.
TEST(Ranking, EqualTopScoresShowTheLowerCharacterFirst) {
    tk::TempDir dir("orr-ranking");
    auto lists = FlatLists();
    lists[13][0].score = 70000; // mode 0, level 1, character 3
    lists[17][0].score = 70000; // character 7
    for (auto* rec : {&lists[13][0], &lists[17][0]}) rec->name = "TOP";
    ASSERT_TRUE(dir.WriteFile("ranking.dat", tk::RankingFile(lists)));
    CRanking r;
    ASSERT_EQ(r.Load(dir.Join("ranking.dat")), 0);
    EXPECT_EQ(r.GetCharacter(0, 1, 1), 3);
    EXPECT_EQ(r.GetCharacter(0, 1, 2), 7);
    EXPECT_EQ(r.GetRank(0, 1, 70000), 3);
}

// A zero byte is dropped rather than ending the name, so 'a', 0, 'b' loads as "ab" and an all-zero
// field as an empty name. Save pads with spaces, so such a file doesn't come back byte for byte.
TEST(Ranking, ZeroBytesInNamesAreSkipped) {
    tk::TempDir dir("orr-ranking");
    std::vector<uint8_t> file = tk::RankingFile(FlatLists());
    // List 7, place 2: "a", zero, "b", then zeros to the end of the field; list 8, place 3: all zeros.
    const uint8_t name7[8] = {'a', 0, 'b', 0, 0, 0, 0, 0};
    // The name field starts 4 bytes into its record: list 7, place 2 is record 71, so its name is
    // at 71 * 16 + 4 = 1140.
    std::copy(name7, name7 + 8, file.begin() + (7 * 10 + 1) * 16 + 4);
    std::fill_n(file.begin() + (8 * 10 + 2) * 16 + 4, 8, 0);
    ASSERT_TRUE(dir.WriteFile("ranking.dat", file));
    CRanking r;
    ASSERT_EQ(r.Load(dir.Join("ranking.dat")), 0);
    EXPECT_EQ(r.characterLists[7][1].name, "ab");
    EXPECT_EQ(r.characterLists[8][2].name, "");
    ASSERT_EQ(r.Save(dir.Join("again.dat")), 0);
    const std::string saved = dir.ReadFile("again.dat");
    EXPECT_EQ(saved.substr((8 * 10 + 2) * 16 + 4, 8), "        ");
    EXPECT_EQ(saved.substr((7 * 10 + 1) * 16 + 4, 8), "ab      ");
}
