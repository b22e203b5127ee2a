// Parts of the demo game folder, each written by its own generator into an existing game folder.
#pragma once

#include <string>

#include "testkit/sdt_builder.h"

// Each returns true on success and prints its own error otherwise.
bool DEMO_WriteScripts(const std::string& root); // the event scripts in "sdt"
bool DEMO_WriteSound(const std::string& root);   // the sound archives
bool DEMO_WriteWindow(const std::string& root);  // the window pictures in "grp" and the fonts in "fon"
bool DEMO_WriteWindowPictures(const std::string& root);
bool DEMO_WriteFonts(const std::string& root);

// The start script "EV_0301MORNING": the window opens and the lines show the hero's names, a colour and a
// ruby tag and an added part; three choices follow (the pick lands in register 3 and is answered in a
// line), then "EV_0301NOON" is loaded.
testkit::SdtBuilder DEMO_MessageScript();
