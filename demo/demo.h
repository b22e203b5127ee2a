// Parts of the demo game folder, each written by its own generator into an existing game folder.
#pragma once

#include <string>

// Each returns true on success and prints its own error otherwise.
bool DEMO_WriteScripts(const std::string& root); // the event scripts in "sdt"
bool DEMO_WriteSound(const std::string& root);   // the sound archives
