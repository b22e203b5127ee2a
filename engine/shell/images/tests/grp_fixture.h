// A temporary game folder with a "grp" picture folder, shared by the picture file tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/images/tone.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/engine/image_builder.h"
#include "testkit/engine/scene_reset.h"
#include "testkit/platform/tempdir.h"

// Loader tests share global state: the scene, the picture folder name and recorded message boxes.
// SetUp resets the scene first, then sets the folder.
class GrpFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tk::ResetScene();
        IMG_SetGrpDir("grp");
        ASSERT_TRUE(game_.MakeDir("game/grp"));
    }
    void Put(const std::string& name, const tk::ImageBytes& b) {
        // A failed assertion leaves only this helper, so the calling test still runs on.
        ASSERT_TRUE(game_.WriteFile("game/grp/" + name, b));
    }
    std::string Read(const std::string& name) { return game_.ReadFile("game/grp/" + name); }

    tk::TempGameDir game_;
    plat::ScopedDebugCapture debug_;
};
