/*
 * Checks the expression evaluator, the hex reader, the modulo function, the table of random
 * numbers and the search for a volume window. The evaluator and the hex reader are driven by
 * tables of text and expected value, with malformed, overflowing and null input among them. The
 * random table is filled from the shared C generator, so its test sets the generator's state
 * before each fill.
 */
#include "engine/shell/services/eval.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/host.h"
#include "platform/system/crand.h"

namespace {

struct ExprCase {
    const char* text;
    int expected;
};

class EvalExprTest : public ::testing::TestWithParam<ExprCase> {};

TEST_P(EvalExprTest, GivesValueOfLongestWellFormedBeginning) {
    // Reading stops at the first character that does not fit, and the value so far counts: "1 + 2"
    // gives 1 because of the blank, "3+" gives 3. Square brackets group, and a missing "]" is
    // accepted. Division cuts towards zero, dividing by zero gives 0, and results wrap at 32 bits,
    // so 4294967297 gives 1.
    EXPECT_EQ(SYS_EvalExpr(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, EvalExprTest,
                         ::testing::Values(ExprCase{"1+2*3", 7}, ExprCase{"7-2-1", 4}, ExprCase{"-7/2", -3},
                                           ExprCase{"-7%3", -1}, ExprCase{"--5", 5}, ExprCase{"0x1F", 31},
                                           ExprCase{"0x1f", 31}, ExprCase{"0X1F", 0}, ExprCase{"[1+2]*3", 9},
                                           ExprCase{"[[1+2]*3]+1", 10}, ExprCase{"2*[3", 6},
                                           ExprCase{"1 + 2", 1}, ExprCase{"", 0}, ExprCase{"3+", 3},
                                           ExprCase{"5-[0-3]", 8}, ExprCase{"1]+5", 1}, ExprCase{"1/0", 0},
                                           ExprCase{"5%0", 0}, ExprCase{"-2147483648/-1", INT_MIN},
                                           ExprCase{"-2147483648%-1", 0}, ExprCase{"2147483647+1", INT_MIN},
                                           ExprCase{"4294967297", 1}, ExprCase{"0xFFFFFFFF", -1}));

TEST(EvalExpr, NullTextGivesZero) {
    EXPECT_EQ(SYS_EvalExpr(nullptr), 0);
}

TEST(EvalExpr, DeepGroupsEndTheTextWithoutFault) {
    EXPECT_EQ(SYS_EvalExpr(std::string(10000, '[').c_str()), 0);
    // 64 levels are evaluated; the 65th "[" ends the text, so "+1" inside it is never read.
    const std::string deep64 = std::string(64, '[') + "5" + std::string(64, ']') + "+1";
    EXPECT_EQ(SYS_EvalExpr(deep64.c_str()), 6);
    // The 65th "[" ends the text right after "2+", so the plus has no right side and 2 remains.
    const std::string deep65 = "2+" + std::string(65, '[') + "5";
    EXPECT_EQ(SYS_EvalExpr(deep65.c_str()), 2);
}

TEST(EvalExpr, ReadsAtMost255Characters) {
    // The whole text would be 301 characters with 151 ones. One digit and 127 pairs of "+1" make
    // 255 characters, so the limit falls just behind a complete number.
    std::string sum = "1";
    while (sum.size() < 300) sum += "+1";
    // The first 255 characters hold 128 ones.
    EXPECT_EQ(SYS_EvalExpr(sum.c_str()), 128);
}

TEST(ParseHex, Table) {
    // Unlike the evaluator, one wrong character makes the whole text 0, as in "1g". "1aF" is 256 +
    // 160 + 15 = 431.
    const ExprCase cases[] = {{"", 0}, {"1aF", 431}, {"1g", 0}, {"FFFFFFFF", -1}, {"7fffffff", INT_MAX}};
    for (const ExprCase& c : cases) EXPECT_EQ(SYS_ParseHex(c.text), c.expected) << c.text;
    EXPECT_EQ(SYS_ParseHex(nullptr), 0);
}

TEST(Modulo, ClosedFormOfTheRepeatedAddition) {
    // A positive b gives a result from 0 to b - 1, so -7 and 3 give 2. A negative b gives the
    // result for both signs turned round: 7 and -3 count as -7 and 3, again 2. A b of 0 gives 0.
    struct {
        int a, b, expected;
    } cases[] = {{-7, 3, 2}, {7, 3, 1},       {6, 3, 0},
                 {5, 0, 0},  {INT_MIN, 1, 0}, {INT_MIN, -1, 0},
                 {7, -3, 2}, {-7, -3, 1},     {INT_MAX, INT_MIN, 1}};
    for (const auto& c : cases) EXPECT_EQ(SYS_Modulo(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(RandTable, ContinuesTheSharedSequenceAndRepeatsPerStartUp) {
    plat::SetCRandState(1); // as at process start, with no earlier draw
    SYS_InitRandTable();
    const int32_t first[] = {41, 18467, 6334, 26500, 19169};
    for (int i = 0; i < 5; i++) EXPECT_EQ(RandTable[i], first[i]);
    const std::vector<int32_t> once(RandTable, RandTable + RAND_TABLE_SIZE);

    plat::SetCRandState(1);
    SYS_InitRandTable();
    EXPECT_EQ(std::vector<int32_t>(RandTable, RandTable + RAND_TABLE_SIZE), once);

    // Earlier draws shift the table along the same sequence.
    plat::SetCRandState(1);
    plat::CRand();
    plat::CRand();
    SYS_InitRandTable();
    EXPECT_EQ(RandTable[0], 6334);
    // Two draws were taken beforehand, so entry i now equals entry i + 2 of the first table, and
    // the last two entries have no partner there.
    EXPECT_EQ(RandTable[RAND_TABLE_SIZE - 3], once[RAND_TABLE_SIZE - 1]);
}

TEST(VolumeWindow, NoneOfTheProgramsWindowsIsAVolumeControl) {
    std::string why;
    ASSERT_TRUE(plat::host::Init(&why)) << why;
    EXPECT_EQ(SYS_FindVolumeWindow(), 0u);
}

} // namespace
