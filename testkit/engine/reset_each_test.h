// Starts every test of a program from tk::ResetScene, fixture or none: one source file of the program's
// tests includes this header (each_test_resets.cpp beside them), and a listener runs the resets before each
// test is built. Fixtures that need the scene reset still call it themselves, so that they hold in any
// program; the listener covers the tests that have no fixture.
#pragma once

#include <gtest/gtest.h>

#include "testkit/engine/scene_reset.h"

namespace tk {

class ResetSceneBeforeEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { ResetScene(); }
};

inline const bool kResetSceneBeforeEachTest = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetSceneBeforeEachTest);
    return true;
}();

} // namespace tk
