// A game folder with the sound archives, the memory sink as the sound device, a manual clock and the sound
// players' hooks captured: the engine's sound started in it and stopped again at the end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/media/sound.h"
#include "engine/media/sound_hooks.h"
#include "engine/media/sound_manager.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/state.h"
#include "platform/host/host.h"
#include "platform/sound/sound.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/ogg_writer.h"
#include "testkit/engine/sound_paks.h"
#include "testkit/platform/tempdir.h"
#include "testkit/platform/wave_writer.h"

namespace soundtest {

struct Captured {
    std::vector<std::string> log;
    std::vector<std::vector<int32_t>> backlog;
    int32_t skipping = 0;
    int32_t defaultName = 1;
};
Captured& Hooked();

class SoundFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the archives that are not empty and starts the sound.
    void Start(const tk::SoundMembers& bgm, const tk::SoundMembers& voice, const tk::SoundMembers& se);
    SoundManager& Mgr() { return *SND_Manager(); }
    // Renders interleaved stereo frames from the memory sink.
    std::vector<int16_t> Render(uint32_t frames) { return Mgr().Device()->Render(frames); }
    // The warning boxes shown so far (their texts).
    std::vector<std::string> Boxes();

    tk::TempGameDir dir_;
    tk::InstalledManualClock clock_;
    bool started_ = false;
};

} // namespace soundtest
