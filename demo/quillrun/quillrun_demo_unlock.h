// Unlocks the mini-game's ten characters in the engine's system save of a game folder.
#pragma once

#include <string>

namespace tk {

// Sets the nine unlock flags of the engine's "Sys.sav" in the folder to 1 (the name found in any case).
// Only those words change in an existing file, which is replaced whole; a missing one is written as a
// fresh save with only those flags set. False when the file cannot be written.
bool UnlockAllCharacters(const std::string& engineFolder);

} // namespace tk
