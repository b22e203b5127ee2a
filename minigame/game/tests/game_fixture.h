// A fresh game state and task manager for each test, and input back at rest.
#pragma once

#include <gtest/gtest.h>

#include "minigame/game/play/accessors.h"
#include "platform/input/input.h"

class GameStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CGameState::DestroyInstance();
        CTaskManager::DestroyInstance();
        plat::input::Reset();
    }
    void TearDown() override {
        CGameState::DestroyInstance();
        CTaskManager::DestroyInstance();
        plat::input::Reset();
    }
    CGameState& State() { return *CGameState::Instance(); }
    // One frame of live input with the window in front.
    int Poll(bool overlay = false) { return State().PollInput(nullptr, overlay); }
};
