// The registry of test resets: registrations from static initialisers, their order, and a module whose reset
// lies in an object file nothing calls.
#include "engine/shell/services/test_reset.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/shell/services/tests/reset_fixture/trf.h"

namespace {

std::vector<std::string>& Ran() {
    static std::vector<std::string> ran;
    return ran;
}

// The names of the registered resets, in the order they run, that start with prefix.
std::vector<std::string> Registered(const std::string& prefix) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < SYS_TestResetCount(); i++)
        if (std::string(SYS_TestResetName(i)).rfind(prefix, 0) == 0) names.push_back(SYS_TestResetName(i));
    return names;
}

} // namespace

// Registered here in an order unlike the one they run in: by order, then by name.
SYS_TEST_RESET(SYS_RESET_STORY, TRO_LateBForTests);
SYS_TEST_RESET(SYS_RESET_STORY, TRO_LateAForTests);
SYS_TEST_RESET(SYS_RESET_SERVICES, TRO_EarlyForTests);
void TRO_LateBForTests() {
    Ran().push_back("TRO_LateBForTests");
}
void TRO_LateAForTests() {
    Ran().push_back("TRO_LateAForTests");
}
void TRO_EarlyForTests() {
    Ran().push_back("TRO_EarlyForTests");
}

namespace {

TEST(TestReset, RegisteredResetsRunByOrderThenName) {
    const std::vector<std::string> order = {"TRO_EarlyForTests", "TRO_LateAForTests", "TRO_LateBForTests"};
    EXPECT_EQ(Registered("TRO_"), order);
    Ran().clear();
    SYS_RunTestResets();
    EXPECT_EQ(Ran(), order);
    EXPECT_EQ(SYS_TestResetName(SYS_TestResetCount()), nullptr);
}

TEST(TestReset, TheSameResetTwiceCountsOnce) {
    const int32_t count = SYS_TestResetCount();
    EXPECT_EQ(SYS_RegisterTestReset(SYS_RESET_STORY, "TRO_LateAForTests", TRO_LateAForTests), 1);
    EXPECT_EQ(SYS_TestResetCount(), count);
}

TEST(TestReset, AResetInAnObjectFileNothingCallsStillRuns) {
    // Only the record is used here; the header's registration pulls the reset's object file out of the
    // static library.
    TrfValue = 7;
    EXPECT_EQ(Registered("TRF_"), std::vector<std::string>{"TRF_ResetForTests"});
    SYS_RunTestResets();
    EXPECT_EQ(TrfValue, 0);
}

template <int N> void Filler() {}
template <int... N> void RegisterFillers(std::integer_sequence<int, N...>) {
    (SYS_RegisterTestReset(0, "Filler", Filler<N>), ...);
}

TEST(TestResetDeathTest, AFullTableEndsTheProgramInsteadOfDroppingAReset) {
    EXPECT_DEATH(RegisterFillers(std::make_integer_sequence<int, SYS_TEST_RESETS>()),
                 "more than " + std::to_string(SYS_TEST_RESETS) + " resets, Filler not registered");
}

} // namespace
