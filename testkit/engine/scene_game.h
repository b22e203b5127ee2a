// A small game folder that builds a picture with the scene commands: its start script changes the
// background through a rule wipe, slides a character in, shows an overlay picture, lets petals fall and
// then a lens flare sweep (they share their graphics, so one after the other) and shakes the screen; then
// the scene stays. The command tests run it, and make_scene_demo writes it for the engine window.
#pragma once

#include <string>

#include "testkit/engine/sdt_builder.h"

namespace tk {

// Name of the start script in "sdt".
constexpr const char* kSceneGameScript = "EV_0301MORNING.sdt";

// Picture numbers and slots the script uses.
constexpr int kSceneFirstBack = 120;  // place 12, variant 0: shown at once
constexpr int kSceneSecondBack = 200; // place 20: reached through the rule wipe
constexpr int kSceneRuleWipe = 129;   // rule image "f0001.bmp"
constexpr int kSceneCharacter = 1;    // "c00100001.tga", slid in from the left to the centre
constexpr int kSceneOverlaySlot = 0;  // "panel.bmp" in the top left corner

// The start script.
SdtBuilder SceneGameScript();

// Writes the pictures into root/bak and root/grp and the start script into root/sdt (the folders are made
// when missing). False, with the reason in `error`, when a file cannot be written.
bool WriteSceneGame(const std::string& root, std::string* error);

} // namespace tk
